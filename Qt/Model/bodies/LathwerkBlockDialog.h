#pragma once
// The item dialog of a block body: a box of particles given by its minimum
// corner and edge lengths in the frame of an optional work plane, with its
// particle spacing; previewed as a box surface.
#include "LathwerkBodyDialog.h"

#include <memory>

namespace Ui {
class BlockDialog;
}
class pqBodyPropertyPass;
class vtkCubeActor;

class LATHWERK_EXPORT LathwerkBlockDialog : public LathwerkBodyDialog
{
    Q_OBJECT
public:
    LathwerkBlockDialog();
    ~LathwerkBlockDialog() override;

    void createParameterTable();
    vtkCubeActor* cubeActor() const { return m_cube; }

    // Density of the body's material in the job's set times dp cubed; 0 for
    // a material the set does not hold.
    double GetMass() const;

protected:
    QVector<GeometryField> geometryFields() const override;
    void updatePreviewGeometry() override;
    QList<QPair<QString, QString>> stateAttributes() const override;

private:
    static void updateEvent(void*) {}

    std::unique_ptr<Ui::BlockDialog> ui;
    pqBodyPropertyPass* m_binder = nullptr;
    vtkCubeActor* m_cube = nullptr;
};
