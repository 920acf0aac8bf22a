#pragma once
// The item dialog of a component: its body list, the normal-vector weight
// that the writer puts on the Component element, display settings pushed to
// all its bodies, the view's background, and the Fill tab that hands one
// material, velocity and adaptive split down to every body.
#include "LathwerkDialog.h"

#include <memory>

namespace Ui {
class ComponentDialog;
}

class LATHWERK_EXPORT LathwerkComponentDialog : public LathwerkDialog
{
    Q_OBJECT
public:
    LathwerkComponentDialog();
    ~LathwerkComponentDialog() override;

    void Render(vtkRenderer*) override {}
    void setMaterialList() override;
    void renameMaterial(const QString& from, const QString& to) override;
    void SerialModelState(LathwerkXmlElement* state) override;
    void UnSerialModelState(LathwerkXmlElement* component) override;
    // The writer's way to the weight.
    void OutPutPrestysDataFile(QTextStream& out) override;
    // Refilled when the component is selected.
    void updateData() override { UpDateBody(); }

    // The weight text while "Normal vector weight" is checked, else empty.
    QString OutPutComponentWeight() const;
    // Refills the body list from the component's rows.
    void UpDateBody();

public slots:
    void VisibilityType(int) {}
    void VisibilityEnable(int state);
    void SetBodySurfaceColor() {}
    void SetBodyEdgeColor() {}
    void SetBodyPointColor();
    void SetBackground();
    void SetBodyPointSize(int size);
    void SetBodyLineWidth(int) {}
    // "Apply": the Fill values to every body of the component.
    void applyFill();

private:
    std::unique_ptr<Ui::ComponentDialog> ui;
};
