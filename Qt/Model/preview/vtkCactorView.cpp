/*
 * Shows the current item in a VTK scene inside a Qt widget. The current-item hook fills a
 * throwaway renderer, whose props updateData() puts into the visible one beside the centre axes;
 * the camera is reframed there only when the props differ from those last shown. Framing measures
 * the model without the centre axes, sizes the axes to it and then resets the camera. The view
 * presets build on that framing, since they reuse its focal point and distance. Until a hook is
 * installed, updateData() just redraws.
 */
#include "vtkCactorView.h"

#include "pqBody.h"
#include "pqCmodal.h"

#include <QVTKInteractor.h>
#include <vtkActor.h>
#include <vtkAxes.h>
#include <vtkAxesActor.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkOrientationMarkerWidget.h>
#include <vtkPolyDataMapper.h>
#include <vtkProp.h>
#include <vtkPropCollection.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>

const double vtkCactorView::DefaultBackground[3] = {82.0 / 255.0, 87.0 / 255.0, 110.0 / 255.0};

vtkCactorView::vtkCactorView() : QVTKOpenGLNativeWidget(nullptr, Qt::WindowFlags())
{
    for (int i = 0; i < 3; ++i)
        m_background[i] = DefaultBackground[i];

    m_renderer = vtkSmartPointer<vtkRenderer>::New();
    m_renderWindow = vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New();
    m_renderWindow->AddRenderer(m_renderer);
    setRenderWindow(m_renderWindow);

    m_axesActor = vtkSmartPointer<vtkAxesActor>::New();
    m_axesActor->GetZAxisShaftProperty()->SetColor(0.0, 0.0, 1.0);
    m_axesActor->GetYAxisShaftProperty()->SetColor(0.0, 1.0, 0.0);
    m_orientationAxes = vtkSmartPointer<vtkOrientationMarkerWidget>::New();
    m_orientationAxes->SetOrientationMarker(m_axesActor);
    m_orientationAxes->SetDefaultRenderer(m_renderer);
    m_orientationAxes->SetViewport(0.0, 0.0, 0.25, 0.25);
    // The interactor comes from the render window set above, and the widget must have it before it
    // can be enabled.
    m_orientationAxes->SetInteractor(interactor());
    m_orientationAxes->SetEnabled(1);
    m_orientationAxes->InteractiveOff();

    m_centerAxes = vtkSmartPointer<vtkAxes>::New();
    m_centerAxes->SetOrigin(0.0, 0.0, 0.0);
    m_centerAxes->SymmetricOn();
    m_centerAxes->SetScaleFactor(1.0);
    m_centerAxes->ComputeNormalsOff();
    m_centerAxesMapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    m_centerAxesMapper->SetInputConnection(m_centerAxes->GetOutputPort());
    m_centerAxesActor = vtkSmartPointer<vtkActor>::New();
    m_centerAxesActor->SetMapper(m_centerAxesMapper);
    m_renderer->AddActor(m_centerAxesActor);

    m_renderer->ResetCamera();
    m_renderer->SetBackground(m_background);
    render();
    setWindowFlags(Qt::WindowMaximizeButtonHint);
}

// The widget is switched off while it still has its interactor, because VTK refuses to enable or
// disable it without one.
vtkCactorView::~vtkCactorView()
{
    m_orientationAxes->SetEnabled(0);
    m_orientationAxes->SetInteractor(nullptr);
}

void vtkCactorView::render() { m_renderWindow->Render(); }

void vtkCactorView::SetBackground(double r, double g, double b)
{
    m_background[0] = r;
    m_background[1] = g;
    m_background[2] = b;
    m_renderer->SetBackground(m_background);
}

// Adds to the scene without drawing. The prop stays only until the renderer is next emptied, by
// updateData() for instance.
void vtkCactorView::setData(vtkProp* prop)
{
    if (prop)
        m_renderer->AddViewProp(prop);
}

// The hook fills a separate renderer, so when it reports no item the visible scene is still as it
// was.
vtkSmartPointer<vtkRenderer> vtkCactorView::currentItemProps() const
{
    if (!m_currentItem)
        return nullptr;
    auto staging = vtkSmartPointer<vtkRenderer>::New();
    return m_currentItem(staging) ? staging : nullptr;
}

void vtkCactorView::updateData()
{
    if (vtkSmartPointer<vtkRenderer> staging = currentItemProps()) {
        m_renderer->RemoveAllViewProps();
        m_renderer->AddActor(m_centerAxesActor);
        // The order counts too: the same props in another order are taken for another item. An
        // edit that keeps the props keeps the user's camera.
        std::vector<const vtkProp*> shown;
        vtkPropCollection* props = staging->GetViewProps();
        props->InitTraversal();
        while (vtkProp* prop = props->GetNextProp()) {
            m_renderer->AddViewProp(prop);
            shown.push_back(prop);
        }
        // Another item: it is framed, not left outside the view.
        if (shown != m_shownProps) {
            m_shownProps = std::move(shown);
            frameModel();
        }
    }
    render();
}

// The centre axes go as well; clearModel(), or updateData() with an item, puts them back.
// Forgetting the shown props makes the next ones be framed even if they are the same.
void vtkCactorView::removeActor()
{
    if (currentItemProps()) {
        m_renderer->RemoveAllViewProps();
        m_shownProps.clear();
    }
    render();
}

void vtkCactorView::clearModel()
{
    m_renderer->RemoveAllViewProps();
    m_renderer->AddActor(m_centerAxesActor);
    m_shownProps.clear();
    frameModel();
    render();
}

bool vtkCactorView::modelBounds(double bounds[6]) const
{
    bool any = false;
    vtkPropCollection* props = m_renderer->GetViewProps();
    vtkCollectionSimpleIterator it;
    props->InitTraversal(it);
    while (vtkProp* prop = props->GetNextProp(it)) {
        if (prop == m_centerAxesActor.GetPointer() || !prop->GetVisibility() || !prop->GetUseBounds())
            continue;
        const double* b = prop->GetBounds();
        // Rejects empty bounds, which VTK gives as min 1, max -1; NaN fails the comparisons, and
        // an infinite bound makes the sum non-finite.
        if (!b || !(b[0] <= b[1] && b[2] <= b[3] && b[4] <= b[5]) || !std::isfinite(b[0] + b[1] + b[2] + b[3] + b[4] + b[5]))
            continue;
        for (int i = 0; i < 3; ++i) {
            bounds[2 * i] = any ? std::min(bounds[2 * i], b[2 * i]) : b[2 * i];
            bounds[2 * i + 1] = any ? std::max(bounds[2 * i + 1], b[2 * i + 1]) : b[2 * i + 1];
        }
        any = true;
    }
    return any;
}

void vtkCactorView::frameModel()
{
    double b[6];
    if (!modelBounds(b)) {
        m_centerAxes->SetScaleFactor(1.0);
        m_renderer->ResetCamera();
        return;
    }
    // The centre axes reach half the model's largest extent: seen, but never
    // larger than the model they mark.
    const double extent = std::max({b[1] - b[0], b[3] - b[2], b[5] - b[4]});
    // Extents of 4, 10 and 2 give a scale of 5, so the symmetric axes span 10. A single point has
    // extent 0 and gets 1, as a zero scale would collapse the axes.
    m_centerAxes->SetScaleFactor(extent > 0.0 ? 0.5 * extent : 1.0);
    // Explicit bounds keep the centre axes at the origin from widening the frame of a model far
    // away from it.
    m_renderer->ResetCamera(b);
}

void vtkCactorView::resetCamera()
{
    frameModel();
    render();
}

// With focal point (1, 2, 3), distance 10, axis 0 and sign -1 the camera goes to (-9, 2, 3) and
// looks along +x. viewUp must not be parallel to the axis, which is why the z presets pass y as
// up.
void vtkCactorView::resetViewDirection(int axis, double sign, const double viewUp[3])
{
    frameModel();
    vtkCamera* camera = m_renderer->GetActiveCamera();
    double f[3];
    camera->GetFocalPoint(f);
    const double d = camera->GetDistance();
    double p[3] = {f[0], f[1], f[2]};
    p[axis] += sign * d;
    camera->SetPosition(p);
    camera->SetViewUp(viewUp[0], viewUp[1], viewUp[2]);
    render();
}

namespace {
const double kUpZ[3] = {0.0, 0.0, 1.0};
const double kUpY[3] = {0.0, 1.0, 0.0};
} // namespace

void vtkCactorView::resetViewDirectionPosX() { resetViewDirection(0, -1.0, kUpZ); }
void vtkCactorView::resetViewDirectionNegX() { resetViewDirection(0, +1.0, kUpZ); }
void vtkCactorView::resetViewDirectionPosY() { resetViewDirection(1, -1.0, kUpZ); }
void vtkCactorView::resetViewDirectionNegY() { resetViewDirection(1, +1.0, kUpZ); }
void vtkCactorView::resetViewDirectionPosZ() { resetViewDirection(2, -1.0, kUpY); }
void vtkCactorView::resetViewDirectionNegZ() { resetViewDirection(2, +1.0, kUpY); }

void vtkCactorView::setCenterAxesVisibility(bool visible)
{
    m_centerAxesActor->SetVisibility(visible);
    render();
}

void vtkCactorView::setOrientationAxesVisibility(bool visible)
{
    m_orientationAxes->SetEnabled(visible ? 1 : 0);
    render();
}

vtkRenderWindow* vtkCactorView::getRenwin() const { return m_renderWindow; }

vtkRenderer* vtkCactorView::getRenderer() const { return m_renderer; }

vtkActor* vtkCactorView::getCenterAxesActor() const { return m_centerAxesActor; }

vtkOrientationMarkerWidget* vtkCactorView::getOrientationAxes() const { return m_orientationAxes; }

vtkAxesActor* vtkCactorView::getOrientationAxesActor() const { return m_axesActor; }

// The hook keeps the bare pointer, so modal must outlive it or be withdrawn by passing null. The
// current body is looked up on each call, so a changed selection needs only updateData().
void vtkCactorView::setDataModal(pqCmodal* modal)
{
    if (!modal) {
        m_currentItem = nullptr;
        return;
    }
    m_currentItem = [modal](vtkRenderer* renderer) {
        pqBody* item = modal->getCurrentBody();
        if (!item)
            return false;
        item->Render(renderer);
        return true;
    };
}
