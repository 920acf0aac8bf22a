// The 3-D preview on a real OpenGL window (Xvfb).
#include "vtkCactorView.h"
#include "vtkCubeActor.h"
#include "vtkCubePointActor.h"
#include "vtkCylinderPointActor.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <vtkActor.h>
#include <vtkAxesActor.h>
#include <vtkCamera.h>
#include <vtkImageData.h>
#include <vtkOrientationMarkerWidget.h>
#include <vtkPNGWriter.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>
#include <vtkPointData.h>
#include <vtkWindowToImageFilter.h>

#include <cmath>

namespace {
// A shown view holding a unit cube placed at (1, 2, 3)..(3, 6, 9) as the
// current item.
struct ViewFixture : ::testing::Test
{
    // The window is shown and its events handled before the first updateData, so each test starts
    // with a live view that already holds the cube.
    ViewFixture()
    {
        // Take adopts the reference that New returned; a plain assignment would add a second one
        // and the cube would never be freed.
        cube = vtkSmartPointer<vtkCubeActor>::Take(vtkCubeActor::New());
        const double corner[3] = {1, 2, 3};
        cube->SetCenter(corner, 2, 4, 6);
        cube->SetXLength(2), cube->SetYLength(4), cube->SetZLength(6);
        // The result tells the view whether there is a current item. hasItem is read on each call,
        // so a test can take the item away later without setting a new callback.
        view.setCurrentItemRenderer([this](vtkRenderer* r) {
            if (!hasItem)
                return false;
            r->AddViewProp(cube);
            return true;
        });
        view.resize(400, 300);
        view.show();
        QApplication::processEvents();
        view.updateData();
    }

    bool Holds(vtkProp* p) const { return view.getRenderer()->HasViewProp(p); }

    vtkCactorView view;
    vtkSmartPointer<vtkCubeActor> cube;
    bool hasItem = true;
};

// Both arguments must point at three doubles, as the pointers from the camera's getters do.
void ExpectNear3(const double* a, const double* b, double tol)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], b[i], tol) << "component " << i;
}
} // namespace

TEST_F(ViewFixture, StartsWithDefaultsAndCornerAxes)
{
    const double* bg = view.getRenderer()->GetBackground();
    EXPECT_NEAR(bg[0], 82.0 / 255, 1e-12);
    EXPECT_NEAR(bg[1], 87.0 / 255, 1e-12);
    EXPECT_NEAR(bg[2], 110.0 / 255, 1e-12);
    vtkOrientationMarkerWidget* axes = view.getOrientationAxes();
    EXPECT_TRUE(axes->GetEnabled());
    EXPECT_FALSE(axes->GetInteractive());
    // The viewport is xmin, ymin, xmax, ymax in fractions of the window, so 0.25 is where the
    // inset ends to the right and at the top. The snapshot test searches that same quarter.
    const double* vp = axes->GetViewport();
    EXPECT_EQ(vp[2], 0.25);
    EXPECT_EQ(vp[3], 0.25);
    EXPECT_EQ(view.getOrientationAxesActor()->GetYAxisShaftProperty()->GetColor()[1], 1.0);
    EXPECT_EQ(view.getOrientationAxesActor()->GetZAxisShaftProperty()->GetColor()[2], 1.0);
    view.setOrientationAxesVisibility(false);
    EXPECT_FALSE(axes->GetEnabled());
    view.setOrientationAxesVisibility(true);
    EXPECT_TRUE(axes->GetEnabled());
}

TEST_F(ViewFixture, CameraPresetsLookAlongEachAxis)
{
    // Each row gives the axis, the side of the focal point on which the camera sits, and the up
    // vector. PosX looks towards +x, so the camera stands at smaller x and the sign is -1. The z
    // presets need y as up, because z would be parallel to the line of sight.
    const struct
    {
        const char* name;
        void (vtkCactorView::*preset)();
        int axis;
        double sign;
        double up[3];
    } presets[] = {
        {"PosX", &vtkCactorView::resetViewDirectionPosX, 0, -1, {0, 0, 1}},
        {"NegX", &vtkCactorView::resetViewDirectionNegX, 0, +1, {0, 0, 1}},
        {"PosY", &vtkCactorView::resetViewDirectionPosY, 1, -1, {0, 0, 1}},
        {"NegY", &vtkCactorView::resetViewDirectionNegY, 1, +1, {0, 0, 1}},
        {"PosZ", &vtkCactorView::resetViewDirectionPosZ, 2, -1, {0, 1, 0}},
        {"NegZ", &vtkCactorView::resetViewDirectionNegZ, 2, +1, {0, 1, 0}},
    };
    vtkCamera* camera = view.getRenderer()->GetActiveCamera();
    for (const auto& p : presets) {
        SCOPED_TRACE(p.name);
        (view.*p.preset)();
        const double* f = camera->GetFocalPoint();
        const double d = camera->GetDistance();
        // The camera has to lie on the axis through the focal point. With focal point (2, 4, 6)
        // and distance 10, PosX expects (-8, 4, 6) and NegX (12, 4, 6).
        double expected[3] = {f[0], f[1], f[2]};
        expected[p.axis] += p.sign * d;
        // The tolerance grows with the distance, as the rounding error of the position does.
        ExpectNear3(camera->GetPosition(), expected, 1e-9 * d);
        ExpectNear3(camera->GetViewUp(), p.up, 1e-12);
        EXPECT_GT(d, 0);
    }

    // PosX then NegX: same focal point, opposite side, same distance.
    view.resetViewDirectionPosX();
    // The values are copied because the getter returns a pointer into the camera, whose contents
    // the next preset overwrites.
    const double f1[3] = {camera->GetFocalPoint()[0], camera->GetFocalPoint()[1], camera->GetFocalPoint()[2]};
    const double p1x = camera->GetPosition()[0];
    view.resetViewDirectionNegX();
    ExpectNear3(camera->GetFocalPoint(), f1, 1e-12);
    EXPECT_NEAR(camera->GetPosition()[0] - f1[0], f1[0] - p1x, 1e-9);
}

TEST_F(ViewFixture, UpdateDataShowsOnlyTheCurrentItem)
{
    EXPECT_TRUE(Holds(cube));
    EXPECT_TRUE(Holds(view.getCenterAxesActor()));
    auto extra = vtkSmartPointer<vtkActor>::New();
    view.setData(extra);
    EXPECT_TRUE(Holds(extra));
    // setData only adds to what is shown, while updateData rebuilds the scene from the callback;
    // that drops the extra actor and brings the cube back.
    view.updateData();
    EXPECT_FALSE(Holds(extra));
    EXPECT_TRUE(Holds(cube));

    // Hidden centre axes come back hidden.
    view.setCenterAxesVisibility(false);
    view.updateData();
    EXPECT_TRUE(Holds(view.getCenterAxesActor()));
    EXPECT_FALSE(view.getCenterAxesActor()->GetVisibility());

    // Without a current item nothing changes, not even through removeActor.
    hasItem = false;
    view.setData(extra);
    view.updateData();
    view.removeActor();
    EXPECT_TRUE(Holds(extra));
    hasItem = true;
    // With an item present, removeActor clears the renderer completely, the centre axes included.
    view.removeActor();
    EXPECT_EQ(view.getRenderer()->GetViewProps()->GetNumberOfItems(), 0);
}

TEST_F(ViewFixture, SnapshotShowsTheCubeAndTheCornerAxes)
{
    const double white[3] = {1, 1, 1};
    // A white surface is shaded to nearly equal red, green and blue, which is what the pixel test
    // below looks for.
    cube->SetBodySurfaceColor(white);
    view.setCenterAxesVisibility(false);
    // An oblique view, so that no axis of the corner inset points at the eye.
    view.resetViewDirectionNegZ();
    view.getRenderer()->GetActiveCamera()->Azimuth(30);
    view.getRenderer()->GetActiveCamera()->Elevation(30);
    // The camera has moved, so near and far planes fitted to the old position could cut the cube.
    view.getRenderer()->ResetCameraClippingRange();
    QApplication::processEvents();
    view.getRenwin()->Render();

    auto grab = vtkSmartPointer<vtkWindowToImageFilter>::New();
    grab->SetInput(view.getRenwin());
    grab->SetInputBufferTypeToRGB();
    // The picture just rendered is read from the back buffer; the front buffer may still hold an
    // older one or be covered by another window.
    grab->ReadFrontBufferOff();
    grab->Update();
    vtkImageData* image = grab->GetOutput();
    int dims[3];
    image->GetDimensions(dims);
    ASSERT_GT(dims[0], 100);
    ASSERT_GT(dims[1], 100);
    auto* rgb = vtkUnsignedCharArray::SafeDownCast(image->GetPointData()->GetScalars());
    ASSERT_TRUE(rgb);
    // Pixels lie row by row with three bytes each: at a width of 400, pixel (5, 2) starts at byte
    // 3 * (2 * 400 + 5) = 2415. The cast keeps the product in the wider index type.
    const auto pixel = [&](int x, int y) { return rgb->GetPointer(3 * (static_cast<vtkIdType>(y) * dims[0] + x)); };

    // The cube fills the centre (white under the headlight: a light grey).
    int cubeLike = 0, checked = 0;
    for (int y = dims[1] / 2 - 5; y <= dims[1] / 2 + 5; ++y) {
        for (int x = dims[0] / 2 - 5; x <= dims[0] / 2 + 5; ++x) {
            const unsigned char* p = pixel(x, y);
            ++checked;
            // Grey: the background (82, 87, 110) is bluer than this allows.
            cubeLike += p[0] > 90 && std::abs(p[0] - p[1]) < 12 && std::abs(p[1] - p[2]) < 12;
        }
    }
    // The square is 11 by 11, so checked is 121; 121 * 9 / 10 is 108 in integers, and at least 109
    // pixels must be grey.
    EXPECT_GT(cubeLike, checked * 9 / 10);

    // The corner axes (image rows start at the bottom): green and blue shafts.
    int green = 0, blue = 0;
    for (int y = 0; y < dims[1] / 4; ++y) {
        for (int x = 0; x < dims[0] / 4; ++x) {
            const unsigned char* p = pixel(x, y);
            // Clearly green or blue against the grey-blue background.
            green += p[1] > p[0] + 60 && p[1] > p[2] + 60;
            // The background's blue, 110, is only 28 above its red and 23 above its green, so it
            // stays far below the margin of 60 and is never counted.
            blue += p[2] > p[0] + 60 && p[2] > p[1] + 60;
        }
    }
    EXPECT_GT(green, 5);
    EXPECT_GT(blue, 5);
    // The picture is kept only when a check has already failed; the ADD_FAILURE below then just
    // puts its path into the report.
    if (HasFailure()) {
        auto writer = vtkSmartPointer<vtkPNGWriter>::New();
        const QString path = qEnvironmentVariable("TEST_TMPDIR", "/tmp/") + "view-snapshot.png";
        writer->SetFileName(path.toLocal8Bit().constData());
        writer->SetInputData(image);
        writer->Write();
        ADD_FAILURE() << "picture written to " << path.toStdString();
    }
}

TEST_F(ViewFixture, LatticePreviewsFollowTheirMode)
{
    // The block lattice is drawn only in points mode; the cylinder surface
    // in every mode.
    auto lattice = vtkSmartPointer<vtkCubePointActor>::Take(vtkCubePointActor::New());
    auto cylinder = vtkSmartPointer<vtkCylinderPointActor>::Take(vtkCylinderPointActor::New());
    view.setData(lattice);
    view.setData(cylinder);
    // The counts are read only after a render, because a change of mode shows in them once the
    // props have been drawn.
    view.getRenwin()->Render();
    EXPECT_EQ(lattice->GetPointsNum(), 0);
    EXPECT_EQ(cylinder->GetPointsNum(), 120);
    // Mode 3 is the points mode; going to mode 1 afterwards must bring the count back to 0, not
    // leave the old points.
    lattice->VisibilityType(3);
    view.getRenwin()->Render();
    EXPECT_EQ(lattice->GetPointsNum(), 1000);
    lattice->VisibilityType(1);
    view.getRenwin()->Render();
    EXPECT_EQ(lattice->GetPointsNum(), 0);
}
