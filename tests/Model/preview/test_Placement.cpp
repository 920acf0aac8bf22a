// Placement of the surface previews and the actor base's display settings.
#include "vtkCubeActor.h"
#include "vtkCylinderActor.h"
#include "vtkCylinderPointActor.h"
#include "vtkOgivePointActor.h"
#include "vtkSphereActor.h"
#include "vtkSphereModelSource.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <vtkActor.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>

namespace {
// Take adopts the reference that New returns, so the smart pointer is the sole owner. Plain
// assignment would add a second reference and leak the actor.
template <class A> vtkSmartPointer<A> Make() { return vtkSmartPointer<A>::Take(A::New()); }

// Bounds are ordered xmin, xmax, ymin, ymax, zmin, zmax, and tol applies to each of the six
// separately.
void ExpectBounds(vtkModelProp3D* a, std::array<double, 6> expected, double tol = 1e-6)
{
    const double* b = a->GetBounds();
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(b[i], expected[static_cast<size_t>(i)], tol) << "bound " << i;
}

// The drawn position of the source point (0, 0, 0): the mapper's input.
std::array<double, 3> DrawnPoint(vtkModelProp3D* a, vtkIdType id)
{
    // The pipeline is lazy, so without this update the points read below could be missing or out
    // of date.
    a->GetMapper()->Update();
    double p[3];
    // The input must be polydata that contains id. Reading it here bypasses any matrix on the
    // actor, so a placement shows up only if it is already in the points.
    vtkPolyData::SafeDownCast(a->GetMapper()->GetInput())->GetPoint(id, p);
    return {p[0], p[1], p[2]};
}

vtkSmartPointer<vtkMatrix4x4> RotationZ(double degrees)
{
    vtkNew<vtkTransform> t;
    t->RotateZ(degrees);
    auto m = vtkSmartPointer<vtkMatrix4x4>::New();
    // A deep copy keeps the result independent of the local transform, which is destroyed on
    // return.
    m->DeepCopy(t->GetMatrix());
    return m;
}
} // namespace

TEST(Placement, CubeSpansCornerAndLengths)
{
    auto cube = Make<vtkCubeActor>();
    ExpectBounds(cube, {0, 1, 0, 1, 0, 1});
    const double corner[3] = {1, 2, 3};
    cube->SetCenter(corner, 2, 4, 6);
    // Setting the lengths one by one must leave the minimum corner in place: x still runs from 1
    // to 1 + 2 = 3, not around a centre.
    cube->SetXLength(2), cube->SetYLength(4), cube->SetZLength(6);
    ExpectBounds(cube, {1, 3, 2, 6, 3, 9});
}

TEST(Placement, RotationThenTranslationAndAccumulation)
{
    // setConvertPara with 90 degrees about z, then a translation by (1, 0, 0):
    // the source point (0, 0, 0) is drawn at (0, 1, 0). Tested on every
    // placed kind through the same cube corner.
    auto cube = Make<vtkCubeActor>();
    const double corner[3] = {0, 0, 0};
    cube->SetCenter(corner, 1, 1, 1);
    auto m = RotationZ(90);
    cube->setConvertPara(m);
    // The translation acts before the rotation: x in [0, 1] becomes [1, 2], then (x, y) goes to
    // (-y, x), giving x in [-1, 0] and y in [1, 2]. The opposite order would give x in [0, 1].
    cube->SetTranslateXYZ(1, 0, 0);
    ExpectBounds(cube, {-1, 0, 1, 2, 0, 1});
    // The same matrix again replaces the placement.
    cube->setConvertPara(m);
    // If the calls compounded, the rotation would no longer be 90 degrees and the earlier shift
    // would be counted again.
    cube->setConvertPara(m);
    cube->SetTranslateXYZ(1, 0, 0);
    ExpectBounds(cube, {-1, 0, 1, 2, 0, 1});

    auto twice = Make<vtkCubeActor>();
    twice->SetTranslateXYZ(1, 0, 0);
    // With no matrix set in between, shifts add up: 1 + 1 moves the unit cube to x in [2, 3].
    twice->SetTranslateXYZ(1, 0, 0);
    ExpectBounds(twice, {2, 3, 0, 1, 0, 1});

    auto cylinder = Make<vtkCylinderPointActor>();
    // The same matrix object serves several actors, so placing one must not alter it.
    cylinder->setConvertPara(m);
    cylinder->SetTranslateXYZ(1, 0, 0);
    const auto p = DrawnPoint(cylinder, 30); // source (1, 0, 0) -> rotated (0, 2, 0)
    EXPECT_NEAR(p[0], 0, 1e-6);
    EXPECT_NEAR(p[1], 2, 1e-6);

    auto ogive = Make<vtkOgivePointActor>();
    ogive->setConvertPara(m);
    ogive->SetTranslateXYZ(1, 0, 0);
    const auto q = DrawnPoint(ogive, 0); // source (1, 0, 0)
    EXPECT_NEAR(q[0], 0, 1e-6);
    EXPECT_NEAR(q[1], 2, 1e-6);

    // The cube's own origin moves, its transform does not.
    auto origin = Make<vtkCubeActor>();
    // One call sets all three coordinates, despite the X in its name.
    origin->OriginX(1, 2, 3);
    EXPECT_EQ(origin->GetOrigin()[1], 2);
    EXPECT_TRUE(origin->GetTransform()->GetMatrix()->IsIdentity());
}

TEST(Placement, SphereAndCylinderSurfaces)
{
    auto sphere = Make<vtkSphereActor>();
    // 24 rings 180/23 degrees apart: the ring nearest the equator lies
    // 180/46 degrees off it, so the widest extent is 0.5 cos(pi / 46).
    ExpectBounds(sphere, {-0.5, 0.5, -0.5, 0.5, -0.5, 0.5}, 0.5 * (1 - std::cos(M_PI / 46)) + 1e-9);
    EXPECT_EQ(sphere->GetSource()->GetThetaResolution(), 24);
    sphere->setAngle(180);
    const double* b = sphere->GetBounds();
    // Sine of single-precision pi is about -8.7e-8, which radius 0.5 halves to -4.4e-8, just
    // inside the tolerance.
    EXPECT_NEAR(b[2], 0.0, 1e-7); // the half with y >= 0 (single-precision pi)
    sphere->setAngle(400);
    // Angles above a full turn are clamped, not wrapped to 40.
    EXPECT_EQ(sphere->GetSource()->GetEndTheta(), 360);

    auto cylinder = Make<vtkCylinderActor>();
    const vtkMTimeType before = cylinder->GetMTime();
    cylinder->SetComponent(3);
    // Setting the component must not mark the actor as modified.
    EXPECT_EQ(cylinder->GetMTime(), before);
    ExpectBounds(cylinder, {-0.5, 0.5, -0.5, 0.5, -0.5, 0.5});
}

TEST(Placement, DisplaySettings)
{
    auto a = Make<vtkCubeActor>();
    // This pointer is fetched once and used throughout, so the setters must change this property
    // object rather than swap in another.
    vtkProperty* p = a->GetActor()->GetProperty();
    EXPECT_EQ(p->GetColor()[0], 1);
    EXPECT_EQ(p->GetColor()[1], 0);
    EXPECT_EQ(p->GetPointSize(), 5);
    EXPECT_EQ(p->GetRepresentation(), VTK_SURFACE);
    EXPECT_FALSE(p->GetEdgeVisibility());

    const struct
    {
        int type;
        int representation;
        // The order matters: type 2 turns edges on first, so type 1 must turn them off, and type 0
        // must restore the surface after points.
        bool edges;
    } cases[] = {{2, VTK_SURFACE, true}, {1, VTK_WIREFRAME, false}, {3, VTK_POINTS, false}, {0, VTK_SURFACE, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        a->VisibilityType(c.type);
        EXPECT_EQ(p->GetRepresentation(), c.representation);
        EXPECT_EQ(static_cast<bool>(p->GetEdgeVisibility()), c.edges);
    }
    // The loop ends with edges off. Turning them on first lets the checks show that type 7 leaves
    // the display untouched.
    a->VisibilityType(2);
    a->VisibilityType(7); // stored only
    EXPECT_EQ(a->GetVisibilityType(), 7);
    EXPECT_TRUE(p->GetEdgeVisibility());

    const double green[3] = {0, 1, 0}, blue[3] = {0, 0, 1};
    a->SetBodyPointColor(green);
    EXPECT_EQ(p->GetColor()[1], 1);
    // Point and surface colours share one property colour, so the last call wins and blue clears
    // the green. The edge colour is separate.
    a->SetBodySurfaceColor(blue);
    EXPECT_EQ(p->GetColor()[2], 1);
    EXPECT_EQ(p->GetColor()[1], 0);
    a->SetBodyEdgeColor(green);
    EXPECT_EQ(p->GetEdgeColor()[1], 1);
    a->SetBodyLineWidth(3);
    EXPECT_EQ(p->GetLineWidth(), 3);
}
