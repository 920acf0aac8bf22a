#pragma once
// The item dialog of a sphere body: a solid or hollow sphere of particles, cut
// to a sector or an eighth, with its spacing; previewed as a sphere surface.
#include "LathwerkBodyDialog.h"

#include <memory>

namespace Ui {
class SphereDialog;
}
class vtkSphereActor;

class LATHWERK_EXPORT LathwerkSphereDialog : public LathwerkBodyDialog
{
    Q_OBJECT
public:
    LathwerkSphereDialog();
    ~LathwerkSphereDialog() override;

    void createParameterTable() { m_loads->createParameterTable(); }
    vtkSphereActor* previewShape() const { return m_shape; }

protected:
    QVector<GeometryField> geometryFields() const override;
    void updatePreviewGeometry() override;
    QList<QPair<QString, QString>> stateAttributes() const override;

private:
    std::unique_ptr<Ui::SphereDialog> ui;
    vtkSphereActor* m_shape = nullptr;
};
