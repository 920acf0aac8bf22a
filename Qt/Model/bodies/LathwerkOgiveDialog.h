#pragma once
// The item dialog of an ogive body: a tangent-ogive nose of particles on its
// base circle, swept about its axis, with its bottom and top spacings;
// previewed as points.
#include "LathwerkBodyDialog.h"

#include <memory>

namespace Ui {
class OgiveDialog;
}
class vtkOgivePointActor;

class LATHWERK_EXPORT LathwerkOgiveDialog : public LathwerkBodyDialog
{
    Q_OBJECT
public:
    LathwerkOgiveDialog();
    ~LathwerkOgiveDialog() override;

    void createParameterTable() { m_loads->createParameterTable(); }
    vtkOgivePointActor* previewShape() const { return m_shape; }

protected:
    QVector<GeometryField> geometryFields() const override;
    void updatePreviewGeometry() override;
    QList<QPair<QString, QString>> stateAttributes() const override;

private:
    std::unique_ptr<Ui::OgiveDialog> ui;
    vtkOgivePointActor* m_shape = nullptr;
};
