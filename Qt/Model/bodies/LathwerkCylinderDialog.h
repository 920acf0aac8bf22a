#pragma once
// The item dialog of a cylinder body: a hollow, tapered tube of particles,
// optionally cut to a sector about its axis, with its bottom and top spacings;
// previewed as points.
#include "LathwerkBodyDialog.h"

#include <memory>

namespace Ui {
class CylinderDialog;
}
class vtkCylinderPointActor;

class LATHWERK_EXPORT LathwerkCylinderDialog : public LathwerkBodyDialog
{
    Q_OBJECT
public:
    LathwerkCylinderDialog();
    ~LathwerkCylinderDialog() override;

    void createParameterTable() { m_loads->createParameterTable(); }
    vtkCylinderPointActor* previewShape() const { return m_shape; }

protected:
    QVector<GeometryField> geometryFields() const override;
    void updatePreviewGeometry() override;
    QList<QPair<QString, QString>> stateAttributes() const override;

private:
    std::unique_ptr<Ui::CylinderDialog> ui;
    vtkCylinderPointActor* m_shape = nullptr;
};
