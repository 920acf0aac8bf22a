#pragma once
// The workbench's 3-D preview: one renderer, corner orientation axes, centre
// axes at the origin and camera presets along the six coordinate directions.
#include "lathwerk_export.h"

#include <QVTKOpenGLNativeWidget.h>
#include <functional>
#include <vector>
#include <vtkSmartPointer.h>

class vtkActor;
class vtkAxes;
class vtkAxesActor;
class vtkGenericOpenGLRenderWindow;
class vtkOrientationMarkerWidget;
class vtkPolyDataMapper;
class vtkProp;
class vtkRenderer;
class vtkRenderWindow;

class LATHWERK_EXPORT vtkCactorView : public QVTKOpenGLNativeWidget
{
public:
    // The workbench default background, (82, 87, 110) / 255.
    static const double DefaultBackground[3];

    vtkCactorView();
    ~vtkCactorView() override;

    // Adds the current tree item's props to the renderer; false when there
    // is no current item.
    using CurrentItemRenderer = std::function<bool(vtkRenderer*)>;
    void setCurrentItemRenderer(CurrentItemRenderer hook) { m_currentItem = std::move(hook); }
    // Shows the document's current item: installs the current-item hook.
    void setDataModal(class pqCmodal* modal);

    void SetBackground(double r, double g, double b);
    const double* GetBackground() const { return m_background; }
    void setData(vtkProp* prop);
    // Shows only the current item's props plus the centre axes, then renders.
    // When the item shown is another one than before (other props), the
    // camera frames it, so that a selected item is always in view.
    void updateData();
    // When there is a current item: removes every prop; then renders.
    void removeActor();
    // Shows nothing but the centre axes (no job left), framed; then renders.
    void clearModel();
    // Frames the model: the shown props without the centre axes, which are
    // scaled to the model's size (only the axes shown: the axes).
    void resetCamera();
    // The bounds of the shown props other than the centre axes; false when
    // there are none.
    bool modelBounds(double bounds[6]) const;
    void resetViewDirectionPosX();
    void resetViewDirectionNegX();
    void resetViewDirectionPosY();
    void resetViewDirectionNegY();
    void resetViewDirectionPosZ();
    void resetViewDirectionNegZ();
    void setCenterAxesVisibility(bool visible);
    void setOrientationAxesVisibility(bool visible);
    vtkRenderWindow* getRenwin() const;
    vtkRenderer* getRenderer() const;
    vtkActor* getCenterAxesActor() const;
    vtkOrientationMarkerWidget* getOrientationAxes() const;
    vtkAxesActor* getOrientationAxesActor() const;

private:
    // Resets the camera, then puts it at the focal point moved by the
    // distance along `axis` with sign `sign`, with the given view-up.
    void resetViewDirection(int axis, double sign, const double viewUp[3]);
    void render();
    // Resets the camera on the model (see resetCamera) without drawing.
    void frameModel();
    // Asks the hook for the current item's props; null when there is none.
    vtkSmartPointer<vtkRenderer> currentItemProps() const;

    CurrentItemRenderer m_currentItem;
    // The props of the item last shown (compared by identity only).
    std::vector<const vtkProp*> m_shownProps;
    vtkSmartPointer<vtkGenericOpenGLRenderWindow> m_renderWindow;
    vtkSmartPointer<vtkRenderer> m_renderer;
    vtkSmartPointer<vtkAxesActor> m_axesActor;
    vtkSmartPointer<vtkOrientationMarkerWidget> m_orientationAxes;
    vtkSmartPointer<vtkAxes> m_centerAxes;
    vtkSmartPointer<vtkActor> m_centerAxesActor;
    vtkSmartPointer<vtkPolyDataMapper> m_centerAxesMapper;
    double m_background[3];
};
