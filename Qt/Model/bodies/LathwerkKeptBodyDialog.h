#pragma once
// The dialog of a body that the workbench has no dialog for (the structural
// kinds: bars, nets, membranes, shells, hexahedra, and any other keyword). It
// keeps the body's element as the file has it and writes it back unchanged;
// the item can be selected, hidden and deleted, not edited. A body whose
// Geometry gives a box (x0, y0, z0, lx, ly, lz) is previewed as that box,
// one that gives a cylinder (x0, y0, z0, radius, height,
// generatrix_direction) as that cylinder.
#include "LathwerkDialog.h"

#include <memory>

namespace Ui {
class KeptBodyDialog;
}
class vtkPlacedModelProp3D;

class LATHWERK_EXPORT LathwerkKeptBodyDialog : public LathwerkDialog
{
    Q_OBJECT
public:
    LathwerkKeptBodyDialog();
    ~LathwerkKeptBodyDialog() override;

    int GetMaterialIndex() override;
    void OutPutBody(LathwerkXmlElement* body) override;
    void OutPutMaterial(LathwerkXmlElement* root, bool write) override;
    void SerialModelState(LathwerkXmlElement* state) override;
    void UnSerialModelState(LathwerkXmlElement* body) override;
    void renameMaterial(const QString& from, const QString& to) override;

    // The body's "type" keyword and material name as the file has them.
    QString keyword() const;
    QString material() const;
    const LathwerkXmlElement* element() const { return m_element.get(); }
    Ui::KeptBodyDialog* form() const { return m_ui.get(); }

private:
    std::unique_ptr<Ui::KeptBodyDialog> m_ui;
    std::unique_ptr<LathwerkXmlElement> m_element;
    // The preview: a box, or a cylinder (CylinderForFEM and its kin).
    vtkPlacedModelProp3D* m_box = nullptr;
};
