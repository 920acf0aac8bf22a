// Pictures of the model library: each preview in the 3-D view.
#include "Screenshots.h"

#include "pqDetonationPointActor.h"
#include "pqDetonationRectActor.h"
#include "vtkBgGridActor.h"
#include "vtkCactorView.h"
#include "vtkCubeActor.h"
#include "vtkCubePointActor.h"
#include "vtkCylinderPointActor.h"
#include "vtkOgivePointActor.h"
#include "vtkSphereActor.h"
#include "vtkSpherePointActor.h"
#include "vtkUserDefinedDataActor.h"

#include <QApplication>
#include <cmath>
#include <vtkCamera.h>
#include <vtkPoints.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

namespace {
// New() returns an object that already carries one reference. Take() adopts it without adding
// another, so the actor is freed with its last smart pointer.
template <class A> vtkSmartPointer<A> Make() { return vtkSmartPointer<A>::Take(A::New()); }

// Shows the props as the current item of a view, looks at them from an
// oblique direction, resets the camera and writes the picture.
bool DrawView(const QString& path, const std::vector<vtkSmartPointer<vtkProp>>& props)
{
    vtkCactorView view;
    // The capture by reference holds because props belongs to the caller and outlives the local
    // view.
    view.setCurrentItemRenderer([&props](vtkRenderer* r) {
        for (const auto& p : props)
            r->AddViewProp(p);
        return true;
    });
    view.resize(800, 600);
    view.show();
    QApplication::processEvents();
    view.updateData();
    vtkCamera* camera = view.getRenderer()->GetActiveCamera();
    camera->SetFocalPoint(0, 0, 0);
    // Seen from the +x, -y side and from above, with z upwards. The point is only about 2.2 units
    // from the origin, too near for the larger props, so the camera reset has to follow these
    // settings.
    camera->SetPosition(1.0, -1.6, 1.1);
    camera->SetViewUp(0, 0, 1);
    view.resetCamera();
    QApplication::processEvents();
    return SaveRenderWindow(view.getRenwin(), path);
}

// The builder is copied into the closure, which outlives this call. It runs when the picture is
// drawn, not when it is registered, so each drawing gets new actors.
Picture View(const char* name, std::function<std::vector<vtkSmartPointer<vtkProp>>()> build)
{
    return {name, [build](const QString& path) { return DrawView(path, build()); }};
}
} // namespace

void AddModelPictures(PictureList& pictures)
{
    pictures.push_back(View("view-block", [] {
        auto a = Make<vtkCubeActor>();
        const double corner[3] = {0, 0, 0};
        // The lengths 4, 2 and 1 are given here and again through the setters below, so a change
        // of size belongs in both places.
        a->SetCenter(corner, 4, 2, 1);
        a->SetXLength(4), a->SetYLength(2), a->SetZLength(1);
        a->VisibilityType(2);
        // The returned vector holds its own reference, which keeps the actor alive after the local
        // pointer is gone.
        return std::vector<vtkSmartPointer<vtkProp>>{a};
    }));
    pictures.push_back(View("view-cylinder", [] {
        auto a = Make<vtkCylinderPointActor>();
        a->SetAngle(270);
        a->VisibilityType(2);
        return std::vector<vtkSmartPointer<vtkProp>>{a};
    }));
    pictures.push_back(View("view-sphere-90", [] {
        auto a = Make<vtkSphereActor>();
        a->SetRadius(2);
        a->setAngle(90);
        return std::vector<vtkSmartPointer<vtkProp>>{a};
    }));
    pictures.push_back(View("view-ogive", [] {
        auto a = Make<vtkOgivePointActor>();
        a->VisibilityType(2);
        return std::vector<vtkSmartPointer<vtkProp>>{a};
    }));
    pictures.push_back(View("view-ogive-90", [] {
        auto a = Make<vtkOgivePointActor>();
        // This angle is the one difference from view-ogive, so the two pictures can be compared
        // directly.
        a->SetrotateTheta(90);
        a->VisibilityType(2);
        return std::vector<vtkSmartPointer<vtkProp>>{a};
    }));
    pictures.push_back(View("view-userdefined", [] {
        // A helix of 200 particles.
        auto points = vtkSmartPointer<vtkPoints>::New();
        // t runs from 0 to 19.9, which gives a little over three turns of radius 1 (19.9 / 6.28 is
        // about 3.2) rising to z = 0.995.
        for (int i = 0; i < 200; ++i) {
            const double t = i * 0.1;
            points->InsertNextPoint(std::cos(t), std::sin(t), 0.05 * t);
        }
        auto a = Make<vtkUserDefinedDataActor>();
        a->SetPoints(points);
        a->SetType();
        return std::vector<vtkSmartPointer<vtkProp>>{a};
    }));
    pictures.push_back(View("view-grid", [] {
        auto a = Make<vtkBgGridActor>();
        a->SetFront(10), a->SetRight(6), a->SetTop(4);
        return std::vector<vtkSmartPointer<vtkProp>>{a};
    }));
    pictures.push_back(View("view-detonation", [] {
        auto point = Make<pqDetonationPointActor>();
        point->SetCenter(0, 0, 2);
        auto plane = Make<pqDetonationRectActor>();
        const double lr[2] = {-2, 2}, bt[2] = {-1, 1};
        plane->SetPlanePos(2, 0, lr, bt);
        // Two props share one view here; DrawView adds every entry of the vector to the same
        // renderer.
        return std::vector<vtkSmartPointer<vtkProp>>{point, plane};
    }));
    pictures.push_back(View("view-cubepoints", [] {
        auto a = Make<vtkCubePointActor>();
        a->SetXEdgeNum(8), a->SetYEdgeNum(5), a->SetZEdgeNum(3);
        a->VisibilityType(3);
        return std::vector<vtkSmartPointer<vtkProp>>{a};
    }));
    pictures.push_back(View("view-spherepoints", [] {
        // Unlike the block, cylinder and ogive pictures, no visibility type is set, so this one
        // shows the actor's default.
        auto a = Make<vtkSpherePointActor>();
        a->SetRadius(5);
        return std::vector<vtkSmartPointer<vtkProp>>{a};
    }));
}
