// Preview sources, checked through Update() without rendering.
#include "pqDetonationPointActor.h"
#include "pqDetonationRectActor.h"
#include "pqDetonationRectSource.h"
#include "vtkBgGridActor.h"
#include "vtkBgGridSource.h"
#include "vtkCubePointActor.h"
#include "vtkCubePointSource.h"
#include "vtkCylinderPointSource.h"
#include "vtkModelActorFactor.h"
#include "vtkPointSpriteDepthSort.h"
#include "vtkSphereModelSource.h"
#include "vtkSpherePointSource.h"
#include "vtkUserDefinedDataActor.h"
#include "vtkUserDefinedDataSource.h"
#include "vtkpqOgivePointSource.h"

#include <QTextStream>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkIdTypeArray.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>
#include <vtkStreamingDemandDrivenPipeline.h>
#include <vtkStructuredGrid.h>

namespace {
// Single-precision points: a tolerance of a few float ulps at the scale of 10.
constexpr double kTol = 2e-6;

// Compares one point with its expected coordinates, each axis on its own, so a failure names the
// point and shows which coordinate is off. The default tolerance suits float coordinates; callers
// pass their own where a sum or a large stride needs another.
void ExpectPoint(vtkDataSet* d, vtkIdType i, double x, double y, double z, double tol = kTol)
{
    // Guards the read below against an index past the last point. A failed ASSERT leaves this
    // helper alone, not the test that called it, so the caller goes on to its next check.
    ASSERT_LT(i, d->GetNumberOfPoints());
    double p[3];
    d->GetPoint(i, p);
    EXPECT_NEAR(p[0], x, tol) << "point " << i;
    EXPECT_NEAR(p[1], y, tol) << "point " << i;
    EXPECT_NEAR(p[2], z, tol) << "point " << i;
}

// Copies the point ids of one cell into a vector, which compares and prints well in EXPECT_EQ and
// outlives the local id list.
std::vector<vtkIdType> CellIds(vtkPolyData* d, vtkIdType cell)
{
    vtkNew<vtkIdList> ids;
    d->GetCellPoints(cell, ids);
    return std::vector<vtkIdType>(ids->GetPointer(0), ids->GetPointer(0) + ids->GetNumberOfIds());
}

// Runs the source and hands back its output. The source still owns the data, so the pointer is
// good while the source lives, and a test calls this again after each change of a setting.
template <class S> vtkPolyData* Output(S* source)
{
    source->Update();
    return source->GetOutput();
}

// Says whether each coordinate of each point is a finite number. A data set without points gives
// true, so the tests check the point count separately.
bool AllFinite(vtkDataSet* d)
{
    double p[3];
    for (vtkIdType i = 0; i < d->GetNumberOfPoints(); ++i) {
        d->GetPoint(i, p);
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
            return false;
    }
    return true;
}
} // namespace

// Pins the order of the lattice points, the meaning of the centre, the empty cases and the clamped
// lengths. Later steps reuse the one source, so each starts from the settings the step before left
// behind.
TEST(Sources, CubeLattice)
{
    vtkNew<vtkCubePointSource> s;
    vtkPolyData* out = Output(s.Get());
    ASSERT_EQ(out->GetNumberOfPoints(), 1000);
    EXPECT_EQ(out->GetNumberOfVerts(), 1000);
    // The ids run fastest along x, then z, then y: id = x + 10 z + 100 y. So id 10 is (0, 0, 1),
    // id 100 is (0, 1, 0), and id 999 = 9 + 90 + 900 is (9, 9, 9).
    const struct
    {
        vtkIdType id;
        double x, y, z;
    } expected[] = {{0, 0, 0, 0}, {1, 1, 0, 0}, {9, 9, 0, 0}, {10, 0, 0, 1}, {100, 0, 1, 0}, {999, 9, 9, 9}};
    for (const auto& e : expected)
        ExpectPoint(out, e.id, e.x, e.y, e.z);
    // Each point has a vertex cell of its own, in the order of the points, so cell 7 holds just
    // point 7.
    EXPECT_EQ(CellIds(out, 7), std::vector<vtkIdType>({7}));
    // Compares the pointers: the source hands out the very points object of its output, not a
    // copy.
    EXPECT_EQ(s->GetPoints(), out->GetPoints());

    // 3 x 1 x 2 points give 6. With a spacing of 0.5, x takes 1, 1.5 and 2 before z steps from 1
    // to 1.5.
    s->SetXEdgeNum(3), s->SetYEdgeNum(1), s->SetZEdgeNum(2);
    s->SetXEdgeDistance(0.5), s->SetYEdgeDistance(0.5), s->SetZEdgeDistance(0.5);
    // In this mode the centre is the first corner: point 0 lies on (1, 1, 1) and the lattice grows
    // from there towards larger coordinates.
    s->SetCenter(1, 1, 1);
    out = Output(s.Get());
    ASSERT_EQ(out->GetNumberOfPoints(), 6);
    const double six[6][3] = {{1, 1, 1}, {1.5, 1, 1}, {2, 1, 1}, {1, 1, 1.5}, {1.5, 1, 1.5}, {2, 1, 1.5}};
    for (int i = 0; i < 6; ++i)
        ExpectPoint(out, i, six[i][0], six[i][1], six[i][2]);

    // A count of 0 on one axis empties the whole lattice, whatever the other two counts are.
    s->SetXEdgeNum(0);
    EXPECT_EQ(Output(s.Get())->GetNumberOfPoints(), 0);

    s->SetType(1);
    EXPECT_EQ(Output(s.Get())->GetNumberOfPoints(), 0);
    // Outside the points mode there is no points object to hand out, so a caller has to be ready
    // for null.
    EXPECT_EQ(s->GetPoints(), nullptr);

    // Bounds: lengths (clamped) and the first corner.
    s->SetBounds(0, 2, 0, 4, 0, 6);
    EXPECT_EQ(s->GetXLength(), 2);
    EXPECT_EQ(s->GetZLength(), 6);
    // The centre set by the bounds is the middle of the range: y from 0 to 4 gives 2.
    EXPECT_EQ(s->GetCenter()[1], 2);
    s->SetXLength(-5);
    EXPECT_EQ(s->GetXLength(), 0);
}

// Two equal translations add up instead of the second replacing the first: 1 + 1 moves point 0 to
// x = 2. The rotation gets a source of its own because it would otherwise be combined with these
// moves.
TEST(Sources, CubeLatticeTransformAccumulates)
{
    vtkNew<vtkCubePointSource> moved;
    moved->SetTranslateXYZ(1, 0, 0);
    moved->SetTranslateXYZ(1, 0, 0);
    ExpectPoint(Output(moved.Get()), 0, 2, 0, 0);
    vtkNew<vtkCubePointSource> turned;
    turned->SetRotateXYZAngle(0, 0, 1, 90);
    // A quarter turn about z carries point 1 from (1, 0, 0) to (0, 1, 0).
    ExpectPoint(Output(turned.Get()), 1, 0, 1, 0);

    // The actor draws the lattice in points mode only and writes it as text.
    vtkSmartPointer<vtkCubePointActor> actor = vtkSmartPointer<vtkCubePointActor>::Take(vtkCubePointActor::New());
    actor->GetSource()->SetType(1);
    actor->GetSource()->Update();
    EXPECT_EQ(actor->GetPointsNum(), 0);
    actor->GetSource()->SetType(0);
    actor->SetXYZEdgeDistance(0.5);
    actor->GetSource()->Update();
    EXPECT_EQ(actor->GetPointsNum(), 1000);
    QString text;
    QTextStream stream(&text);
    // Writes one line per point: the value passed in, then x, y and z, parted by two spaces. With
    // the spacing 0.5 the second line ends in 0.5  0  0, and 1000 points give 1000 line ends, the
    // last line included.
    actor->OutPutBody(stream, 2.5);
    EXPECT_TRUE(text.startsWith("2.5  0  0  0\n2.5  0.5  0  0\n")) << text.left(40).toStdString();
    EXPECT_EQ(text.count('\n'), 1000);
}

// The 120 points are four rings of 30: inner and outer at z = 0, starting at ids 0 and 30, then
// inner and outer at z = 3, starting at ids 60 and 90.
TEST(Sources, CylinderSector)
{
    vtkNew<vtkCylinderPointSource> s;
    vtkPolyData* out = Output(s.Get());
    ASSERT_EQ(out->GetNumberOfPoints(), 120);
    EXPECT_EQ(out->GetNumberOfPolys(), 120);
    ExpectPoint(out, 0, 0.5, 0, 0);
    ExpectPoint(out, 30, 1, 0, 0);
    ExpectPoint(out, 60, 0.5, 0, 3);
    ExpectPoint(out, 90, 1, 0, 3);
    // 30 points span the angle in 29 steps, so on a full turn point 29 comes back to the place of
    // point 0. The seam point is repeated, not shared.
    ExpectPoint(out, 29, 0.5, 0, 0, 1e-6);

    s->SetAngle(90);
    out = Output(s.Get());
    // An open sector has 4 * 29 + 2 = 118 faces: 29 on each of the four surfaces and two flat
    // ends. The last cell is the end at 90 degrees, joining the last point of each ring: 29, 59,
    // 119 and 89.
    EXPECT_EQ(out->GetNumberOfPolys(), 118);
    EXPECT_EQ(CellIds(out, 117), std::vector<vtkIdType>({29, 59, 119, 89}));
    // Point 5 stands five of the 29 steps into the 90 degrees, at about 15.5 degrees.
    const double a = 5 * 90.0 / 29 * M_PI / 180;
    ExpectPoint(out, 5, 0.5 * std::cos(a), 0.5 * std::sin(a), 0);

    // The second pair of radii belongs to the end at z = 3, where the inner ring starts at id 60
    // and the outer at id 90. Setting them unlike the first pair makes the body taper.
    s->SetRadiusr2(0.2), s->SetRadiusR2(0.4);
    out = Output(s.Get());
    ExpectPoint(out, 60, 0.2, 0, 3);
    ExpectPoint(out, 90, 0.4, 0, 3);

    // Values out of range are pulled to the nearest limit, not refused: the angle to 0 to 360 and
    // the resolution to 2 to 512.
    s->SetAngle(400);
    EXPECT_EQ(s->GetAngle(), 360);
    s->SetAngle(-10);
    EXPECT_EQ(s->GetAngle(), 0);
    s->SetResolution(1);
    EXPECT_EQ(s->GetResolution(), 2);
    s->SetResolution(1000);
    EXPECT_EQ(s->GetResolution(), 512);
}

// Checks a unit lattice cut to a ball of radius 10. Component 0 keeps all of it, 1 the half with z
// < 0, and 2 the quarter with x < 0 and z < 0.
TEST(Sources, SphereLattice)
{
    const struct
    {
        int component;
        vtkIdType points;
        double first[3];
    } cases[] = {{0, 4166, {0, 0, -10}}, {1, 1926, {0, 0, -10}}, {2, 889, {-1, -4, -9}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.component);
        vtkNew<vtkSpherePointSource> s;
        s->SetComponent(c.component);
        vtkPolyData* out = Output(s.Get());
        ASSERT_EQ(out->GetNumberOfPoints(), c.points);
        EXPECT_EQ(out->GetNumberOfVerts(), c.points);
        ExpectPoint(out, 0, c.first[0], c.first[1], c.first[2]);
        double b[6];
        out->GetBounds(b);
        if (c.component != 0) {
            // Strictly below zero: the points on the cutting plane itself belong to neither half.
            EXPECT_LT(b[5], 0);
        }
        if (c.component == 2) {
            EXPECT_LT(b[1], 0);
        }
        if (c.component == 0) {
            // After the single point at z = -10 the next layer is z = -9, where x^2 + y^2 may
            // reach 19. It starts at y = -4, and there at x = -1.
            ExpectPoint(out, 1, -1, -4, -9);
            ExpectPoint(out, c.points - 1, 1, 4, 9);
        }
    }
    // The smallest case shows the half-open range: with radius 1 the lattice runs over -1 and 0 on
    // each axis, so (1, 0, 0), (0, 1, 0) and (0, 0, 1) are missing and 4 of 7 points remain.
    vtkNew<vtkSpherePointSource> unit;
    unit->SetRadius(1);
    vtkPolyData* out = Output(unit.Get());
    ASSERT_EQ(out->GetNumberOfPoints(), 4);
    const double four[4][3] = {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}, {0, 0, 0}};
    for (int i = 0; i < 4; ++i)
        ExpectPoint(out, i, four[i][0], four[i][1], four[i][2]);

    // A spacing of 0 or above the radius gives no points, never a runaway count.
    for (double spacing : {0.0, 20.0, -1.0}) {
        SCOPED_TRACE(spacing);
        vtkNew<vtkSpherePointSource> s;
        // One bad spacing is enough, so just the x spacing changes and the other two stay at 1.
        s->SetRectEdgeDisance(spacing, 1, 1);
        EXPECT_EQ(Output(s.Get())->GetNumberOfPoints(), 0);
    }
}

// The outline is an arc of radius 3 that meets the base at radius 1, turned about z. Its 676
// points are 26 meridians of 26 points, each running from the base to the tip.
TEST(Sources, Ogive)
{
    vtkNew<vtkpqOgivePointSource> s;
    vtkPolyData* out = Output(s.Get());
    ASSERT_EQ(out->GetNumberOfPoints(), 676);
    // 26 strips of 25 faces make the side, 650 cells; cell 650 is the base, one polygon through
    // the 26 points at the feet of the meridians.
    EXPECT_EQ(out->GetNumberOfPolys(), 651);
    ExpectPoint(out, 0, 1, 0, 0);
    // The tip stands at sqrt(3^2 - (3 - 1)^2) = sqrt(5), about 2.236.
    ExpectPoint(out, 25, 0, 0, 2.2360680);
    // The meridian is divided into equal angles of its arc, not equal heights. The arc covers
    // asin(sqrt(5) / 3) = 0.8411, so one of 25 steps is 0.03364 and z = 3 sin(0.03364) = 0.1009.
    ExpectPoint(out, 1, 0.9983024, 0, 0.1009092);
    // On a full turn the meridians are 360 / 26 degrees apart: the seam meridian is not repeated,
    // unlike the seam of the cylinder above.
    const double a = 2 * M_PI / 26;
    ExpectPoint(out, 26, std::cos(a), std::sin(a), 0);
    EXPECT_EQ(CellIds(out, 650).size(), 26u);

    s->SetrotateTheta(180);
    out = Output(s.Get());
    EXPECT_EQ(out->GetNumberOfPolys(), 651);
    // Point 650 = 25 * 26 is the foot of the last meridian. At a half turn it stands exactly at
    // 180 degrees, so an open body includes its end angle.
    ExpectPoint(out, 650, -1, 0, 0);

    s->SetrotateTheta(90);
    out = Output(s.Get());
    // A quarter turn adds one point, id 676 at the origin, and three flat faces after the 650 side
    // cells. Each face has 27 points, the extra one among them.
    EXPECT_EQ(out->GetNumberOfPoints(), 677);
    EXPECT_EQ(out->GetNumberOfPolys(), 653);
    for (vtkIdType c = 650; c < 653; ++c)
        EXPECT_EQ(CellIds(out, c).size(), 27u);
    ExpectPoint(out, 676, 0, 0, 0);

    s->SetrotateTheta(0);
    out = Output(s.Get());
    // At angle 0 the side cells stay but no flat face is added.
    EXPECT_EQ(out->GetNumberOfPolys(), 650);
    s->SetrotateTheta(500);
    EXPECT_EQ(s->GetrotateTheta(), 360);

    // Shapes that cannot exist and unknown axes give an empty output, no NaN.
    const struct
    {
        const char* what;
        double r, rho;
        int axis;
    } empty[] = {{"r > 2 rho", 7, 3, 2}, {"rho = 0", 1, 0, 2}, {"r < 0", -1, 3, 2},
                 {"rho < 0", 1, -3, 2}, {"axis 3", 1, 3, 3}, {"axis -1", 1, 3, -1}};
    for (const auto& e : empty) {
        SCOPED_TRACE(e.what);
        vtkNew<vtkpqOgivePointSource> bad;
        bad->SetRadiusr1(e.r);
        bad->SetRadiusR1(e.rho);
        bad->SetXYZDirection(e.axis);
        out = Output(bad.Get());
        EXPECT_EQ(out->GetNumberOfPoints(), 0);
        EXPECT_EQ(out->GetNumberOfCells(), 0);
    }
    // The limit r = 2 rho is a hemisphere: finite.
    vtkNew<vtkpqOgivePointSource> half;
    // At r = 2 rho that root is taken of exactly 0, the last value it has a result for, so the
    // full point count is still expected.
    half->SetRadiusr1(6);
    half->SetRadiusR1(3);
    out = Output(half.Get());
    EXPECT_EQ(out->GetNumberOfPoints(), 676);
    EXPECT_TRUE(AllFinite(out));
}

// Counts points and faces of an indexed sphere for whole, half and quarter turns. With resolutions
// of 24 there are 2 poles and 22 rings between them, which gives 2 + 24 * 22 = 530 points for the
// full sphere.
TEST(Sources, SphereSurface)
{
    const struct
    {
        const char* what;
        double endTheta;
        int latLong;
        vtkIdType points, triangles, quads;
        std::vector<vtkIdType> faceSizes;
    } cases[] = {
        {"full", 360, 0, 530, 1056, 0, {}},
        {"hemisphere", 180, 0, 576, 1056, 0, {24}},
        {"quarter", 90, 0, 602, 1056, 0, {25, 25}},
        {"lat-long", 360, 1, 530, 48, 504, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vtkNew<vtkSphereModelSource> s;
        s->SetThetaResolution(24);
        s->SetPhiResolution(24);
        s->SetEndTheta(c.endTheta);
        s->SetLatLongTessellation(c.latLong);
        vtkPolyData* out = Output(s.Get());
        ASSERT_EQ(out->GetNumberOfPoints(), c.points);
        vtkIdType triangles = 0, quads = 0;
        std::vector<vtkIdType> faces;
        // Sorts the cells by their number of points. What is neither triangle nor quad is a flat
        // closing face, and its size is kept in cell order for the comparison with faceSizes.
        for (vtkIdType i = 0; i < out->GetNumberOfCells(); ++i) {
            const size_t n = CellIds(out, i).size();
            triangles += n == 3;
            quads += n == 4;
            if (n > 4)
                faces.push_back(static_cast<vtkIdType>(n));
        }
        EXPECT_EQ(triangles, c.triangles);
        EXPECT_EQ(quads, c.quads);
        EXPECT_EQ(faces, c.faceSizes);
        // The two poles come first in the point list, before the rings, on a sphere of radius 0.5.
        ExpectPoint(out, 0, 0, 0, 0.5);
        ExpectPoint(out, 1, 0, 0, -0.5);
        EXPECT_EQ(out->GetPointData()->GetNormals(), nullptr);
        if (c.endTheta == 90) {
            // The second face is the first turned by 90 degrees about z.
            for (vtkIdType i = 0; i < 25; ++i) {
                double p[3], q[3];
                // The own points of the two faces follow the 552 surface points: 552 to 576 for
                // the first face and 577 to 601 for the second.
                out->GetPoint(552 + i, p);
                out->GetPoint(577 + i, q);
                // A turn by 90 degrees about z sends (x, y) to (-y, x) and leaves z alone, hence
                // the much tighter tolerance on z.
                EXPECT_NEAR(q[0], -p[1], 1e-6);
                EXPECT_NEAR(q[1], p[0], 1e-6);
                EXPECT_NEAR(q[2], p[2], 1e-12);
            }
        }
    }

    // Piece 1 of 4 covers azimuth 90 to 180 degrees: 6 columns plus the closing one.
    vtkNew<vtkSphereModelSource> s;
    s->SetThetaResolution(24);
    s->SetPhiResolution(24);
    s->UpdatePiece(1, 4, 0);
    vtkPolyData* piece = s->GetOutput();
    // Two poles, and 24 / 4 + 1 = 7 columns of 22 rings: 156 points. The closing column repeats
    // the first one of the next piece, so neighbouring pieces meet without a gap.
    EXPECT_EQ(piece->GetNumberOfPoints(), 2 + 7 * 22);
    double b[6];
    piece->GetBounds(b);
    EXPECT_LE(b[1], 1e-6);  // x <= 0 and y >= 0 between 90 and 180 degrees
    EXPECT_GE(b[2], -1e-6);
    // The 22 rings and 2 poles are 23 steps apart, an odd number, so no ring lies on the equator.
    // The nearest is half a step, pi / 46, away from it.
    EXPECT_NEAR(b[0], -0.5 * std::cos(M_PI / 46), 1e-6); // the ring nearest the equator
    // Piece 5 of 4 does not exist and gives an empty output.
    s->UpdatePiece(5, 4, 0);
    EXPECT_EQ(s->GetOutput()->GetNumberOfPoints(), 0);

    // Resolutions and the end angle are clamped on setting: at least 3 columns, at most 1024 rows,
    // and no negative angle.
    vtkNew<vtkSphereModelSource> clamps;
    clamps->SetThetaResolution(2);
    EXPECT_EQ(clamps->GetThetaResolution(), 3);
    clamps->SetPhiResolution(5000);
    EXPECT_EQ(clamps->GetPhiResolution(), 1024);
    clamps->SetEndTheta(-1);
    EXPECT_EQ(clamps->GetEndTheta(), 0);
    EXPECT_EQ(vtkSmartPointer<vtkSphereModelSource>::New()->GetThetaResolution(), 8);
}

// Varies the x axis and leaves y and z at their defaults of 0 to 10 with a cell of 1, so each grid
// that is drawn has 11 * 11 points for every plane on x.
TEST(Sources, BackgroundGrid)
{
    // The drawn lattice is the solver's: (hi - lo) / cell rounded to whole
    // cells, planes from lo to lo + n cell, so the drawn box is the grid's.
    const struct
    {
        const char* what;
        double lo, hi, cell;
        std::vector<double> xs; // the x coordinates drawn
    } cases[] = {
        {"defaults", 0, 10, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"cell 3", 0, 10, 3, {0, 3, 6, 9}},
        // 0.01 / 0.001 is 9.999999999999998: still ten cells.
        {"quotient just below whole", 0, 0.01, 0.001, {0, .001, .002, .003, .004, .005, .006, .007, .008, .009, .01}},
        {"negative lo", -0.002, 0.012, 0.002, {-.002, 0, .002, .004, .006, .008, .010, .012}},
        {"cell 0", 0, 10, 0, {}},
        {"cell 1e-6", 0, 10, 1e-6, {}}, // stride checked below
        {"inverted", 10, 0, 1, {}},
        {"below half a cell", 0, 0.4, 1, {}},
        {"cell inf", 0, 10, INFINITY, {}},
        {"cell nan", 0, 10, NAN, {}},
        {"bound inf", 0, INFINITY, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vtkNew<vtkBgGridSource> s;
        s->SetX0(c.lo);
        s->SetX1(c.hi);
        s->SetX(c.cell);
        s->Update();
        vtkStructuredGrid* g = s->GetOutput();
        EXPECT_TRUE(AllFinite(g));
        // The text is wrapped in a string because comparing two char pointers would compare their
        // addresses.
        if (std::string(c.what) == "cell 1e-6") {
            // 10^7 cells on x: every 100000th plane and the last, 101 points on that axis.
            int dims[3];
            g->GetDimensions(dims);
            EXPECT_EQ(dims[0], 101);
            EXPECT_EQ(g->GetNumberOfPoints(), 101 * 11 * 11);
            ExpectPoint(g, 1, 0.1, 0, 0, 1e-6);
            ExpectPoint(g, 100, 10, 0, 0, 1e-6);
            continue;
        }
        if (c.xs.empty()) {
            EXPECT_EQ(g->GetNumberOfPoints(), 0);
            continue;
        }
        const vtkIdType n = static_cast<vtkIdType>(c.xs.size());
        ASSERT_EQ(g->GetNumberOfPoints(), n * 11 * 11);
        // x runs fastest, so the first n points are the row along x at y = z = 0 and hold each
        // plane once.
        for (vtkIdType i = 0; i < n; ++i)
            ExpectPoint(g, i, c.xs[static_cast<size_t>(i)], 0, 0);
        // The last point is the far corner, which also fixes the order and the extent of the other
        // two axes.
        ExpectPoint(g, n * 11 * 11 - 1, c.xs.back(), 10, 10);
    }
    // All three axes tiny: at most 101 points per axis, the box kept.
    vtkNew<vtkBgGridSource> tiny;
    // 10 / 0.001 is 10000 cells on each axis, so every 100th plane is kept and, with the closing
    // one, 101 are drawn. Without such a stride the lattice would have about 10^12 points.
    tiny->SetX(0.001), tiny->SetY(0.001), tiny->SetZ(0.001);
    tiny->Update();
    EXPECT_EQ(tiny->GetOutput()->GetNumberOfPoints(), 101 * 101 * 101);
    double box[6];
    tiny->GetOutput()->GetBounds(box);
    // Bounds come as pairs of minimum and maximum: the odd entries are the upper ends.
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(box[i], i % 2 ? 10.0 : 0.0, 1e-5) << i;

    // Setting a bound to its present value does not mark the source modified;
    // the actor's setters reach the right bounds.
    vtkSmartPointer<vtkBgGridActor> actor = vtkSmartPointer<vtkBgGridActor>::Take(vtkBgGridActor::New());
    vtkBgGridSource* src = actor->GetSource();
    const vtkMTimeType before = src->GetMTime();
    // Back is the lower x bound, already 0 by default, so the modified time has to stay as it was.
    actor->SetBack(0);
    EXPECT_EQ(src->GetMTime(), before);
    // Nine different values show a setter wired to the wrong bound: back and front are x, left and
    // right y, bottom and top z.
    actor->SetBack(1), actor->SetFront(2), actor->SetLeft(3), actor->SetRight(4), actor->SetBottom(5);
    actor->SetTop(6), actor->SetCellSizeX(7), actor->SetCellSizeY(8), actor->SetCellSizeZ(9);
    EXPECT_EQ(std::vector<double>({src->GetX0(), src->GetX1(), src->GetY0(), src->GetY1(), src->GetZ0(),
                                   src->GetZ1(), src->GetX(), src->GetY(), src->GetZ()}),
              std::vector<double>({1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// Checks the corners of the plane marker for two normals, for swapped sides and for an unknown
// normal, then the sphere that marks a point.
TEST(Sources, DetonationMarkers)
{
    vtkSmartPointer<pqDetonationRectActor> plane = vtkSmartPointer<pqDetonationRectActor>::Take(pqDetonationRectActor::New());
    vtkPolyData* out = Output(plane->GetSource());
    ASSERT_EQ(out->GetNumberOfPoints(), 4);
    EXPECT_EQ(out->GetNumberOfPolys(), 1);
    const double square[4][3] = {{0, -1, 1}, {0, 1, 1}, {0, 1, -1}, {0, -1, -1}};
    for (int i = 0; i < 4; ++i)
        ExpectPoint(out, i, square[i][0], square[i][1], square[i][2]);

    const double lr[2] = {0, 4}, bt[2] = {1, 3};
    // Normal 2 is z, placed at 5. The first pair then spans x and the second y, and the corners
    // start at left and top: (0, 3), (4, 3), (4, 1), (0, 1).
    plane->SetPlanePos(2, 5, lr, bt);
    out = Output(plane->GetSource());
    const double corners[4][3] = {{0, 3, 5}, {4, 3, 5}, {4, 1, 5}, {0, 1, 5}};
    for (int i = 0; i < 4; ++i)
        ExpectPoint(out, i, corners[i][0], corners[i][1], corners[i][2]);
    // Normal 1 is y, placed at -2. The second pair spans z here, and the corners start at the
    // bottom instead: point 0 has z = 1 and the opposite point 2 has z = 3.
    plane->SetPlanePos(1, -2, lr, bt);
    out = Output(plane->GetSource());
    ExpectPoint(out, 0, 0, -2, 1);
    ExpectPoint(out, 2, 4, -2, 3);

    // Left beyond right: the same corners, in the opposite turn.
    const double rl[2] = {4, 0};
    plane->SetPlanePos(2, 5, rl, bt);
    out = Output(plane->GetSource());
    const double swapped[4][3] = {{4, 3, 5}, {0, 3, 5}, {0, 1, 5}, {4, 1, 5}};
    for (int i = 0; i < 4; ++i)
        ExpectPoint(out, i, swapped[i][0], swapped[i][1], swapped[i][2]);

    // Sets the position once to leave the swapped one, and then again with equal values: the
    // second call must not mark the source modified, which would cause a needless update.
    plane->SetPlanePos(1, -2, lr, bt);
    const vtkMTimeType before = plane->GetSource()->GetMTime();
    plane->SetPlanePos(1, -2, lr, bt);
    EXPECT_EQ(plane->GetSource()->GetMTime(), before);

    // Normals go from 0 to 2; the next number gives no marker at all.
    plane->GetSource()->SetNormal(3);
    EXPECT_EQ(Output(plane->GetSource())->GetNumberOfPoints(), 0);

    vtkSmartPointer<pqDetonationPointActor> point = vtkSmartPointer<pqDetonationPointActor>::Take(pqDetonationPointActor::New());
    EXPECT_EQ(point->GetSource()->GetRadius(), 0.5);
    point->SetCenter(1, 2, 3);
    double b[6];
    Output(point->GetSource())->GetBounds(b);
    EXPECT_NEAR((b[0] + b[1]) / 2, 1, 1e-6);
    EXPECT_NEAR((b[4] + b[5]) / 2, 3, 1e-6);
    // The height of the sphere is its diameter, 2 * 0.5 = 1.
    EXPECT_NEAR(b[5] - b[4], 1.0, 1e-6);
}

// Sorts points by their distance from a camera at z = 10 that looks at the origin, in both
// directions and for both point types, and then checks what is reused between calls.
TEST(Sources, DepthSort)
{
    vtkNew<vtkCamera> camera;
    camera->SetPosition(0, 0, 10);
    camera->SetFocalPoint(0, 0, 0);
    for (int type : {VTK_FLOAT, VTK_DOUBLE}) {
        SCOPED_TRACE(type);
        vtkNew<vtkPoints> points;
        points->SetDataType(type);
        points->InsertNextPoint(0, 0, 9); // distance 1
        points->InsertNextPoint(0, 0, 5); // 5
        points->InsertNextPoint(0, 0, 7); // 3
        vtkNew<vtkPointSpriteDepthSort> sort;
        sort->SetCamera(camera);
        vtkIdTypeArray* ids = sort->Sort(3, points);
        // Farthest first unless told otherwise: the distances 1, 5 and 3 give the ids 1, 2, 0. The
        // sorted points follow the same order, so the first has z = 5.
        EXPECT_EQ(std::vector<vtkIdType>(ids->GetPointer(0), ids->GetPointer(0) + 3),
                  std::vector<vtkIdType>({1, 2, 0}));
        EXPECT_EQ(sort->GetSortedPoints()->GetPoint(0)[2], 5);
        sort->SetDirectionToFrontToBack();
        ids = sort->Sort(3, points);
        EXPECT_EQ(std::vector<vtkIdType>(ids->GetPointer(0), ids->GetPointer(0) + 3),
                  std::vector<vtkIdType>({0, 2, 1}));
        EXPECT_EQ(sort->GetSortedPoints()->GetPoint(0)[2], 9);
        // The sorted copy keeps the number type of the input, so double coordinates are not cut to
        // float.
        EXPECT_EQ(sort->GetSortedPoints()->GetDataType(), type);
    }
    // A model transform moves the points before the camera sees them.
    vtkNew<vtkPointSpriteDepthSort> sort;
    sort->SetCamera(camera);
    // A new matrix is the identity, so this one entry makes a mirror in z: point 0 goes to z = 1,
    // 9 away from the camera, and point 1 to z = -1, 11 away.
    vtkNew<vtkMatrix4x4> flip;
    flip->SetElement(2, 2, -1);
    sort->SetModelTransform(flip);
    vtkNew<vtkPoints> points;
    points->InsertNextPoint(0, 0, -1);
    points->InsertNextPoint(0, 0, 1);
    vtkIdTypeArray* ids = sort->Sort(2, points);
    EXPECT_EQ(ids->GetValue(0), 1); // drawn at z = -1: farthest
    vtkPoints* sorted = sort->GetSortedPoints();
    sort->Sort(2, points);
    EXPECT_EQ(sort->GetSortedPoints(), sorted); // same type: reused

    // The same matrix again changes nothing, so the inverse is not recomputed.
    const vtkMTimeType model = sort->GetModelTransform()->GetMTime();
    const vtkMTimeType inverse = sort->GetInverseModelTransform()->GetMTime();
    // Equal content in another object: the sorter has to compare the entries, since comparing the
    // pointers would count this as a change.
    vtkNew<vtkMatrix4x4> same;
    same->DeepCopy(flip);
    sort->SetModelTransform(same);
    EXPECT_EQ(sort->GetModelTransform()->GetMTime(), model);
    EXPECT_EQ(sort->GetInverseModelTransform()->GetMTime(), inverse);
}

// Without a set the source makes one vertex at the origin. Type 0 shows the caller's points
// instead and stays empty until there are some.
TEST(Sources, UserDefinedPoints)
{
    vtkSmartPointer<vtkUserDefinedDataActor> actor =
        vtkSmartPointer<vtkUserDefinedDataActor>::Take(vtkUserDefinedDataActor::New());
    vtkUserDefinedDataSource* s = actor->GetSource();
    vtkPolyData* out = Output(s);
    ASSERT_EQ(out->GetNumberOfPoints(), 1);
    EXPECT_EQ(out->GetNumberOfVerts(), 1);
    ExpectPoint(out, 0, 0, 0, 0);

    s->SetGlyphType(0);
    EXPECT_EQ(Output(s)->GetNumberOfPoints(), 0); // no set given
    // Goes back to the single vertex, so that the actor's SetType() below has a real change of
    // type to make.
    s->SetGlyphTypeToVertex();

    {
        // The caller drops its set after handing it over: the source keeps it.
        vtkNew<vtkPoints> three;
        three->InsertNextPoint(1, 2, 3);
        three->InsertNextPoint(4, 5, 6);
        three->InsertNextPoint(7, 8, 9);
        actor->SetPoints(three);
        actor->SetType();
    }
    out = Output(s);
    ASSERT_EQ(out->GetNumberOfPoints(), 3);
    EXPECT_EQ(out->GetNumberOfVerts(), 3);
    ExpectPoint(out, 2, 7, 8, 9);
    EXPECT_EQ(CellIds(out, 1), std::vector<vtkIdType>({1}));

    // A second list replaces the first at the next update, with the glyph type unchanged.
    vtkNew<vtkPoints> two;
    two->InsertNextPoint(-1, 0, 0);
    two->InsertNextPoint(0, -1, 0);
    actor->SetPoints(two);
    actor->SetType();
    out = Output(s);
    ASSERT_EQ(out->GetNumberOfPoints(), 2);
    ExpectPoint(out, 1, 0, -1, 0);

    // A glyph type the source does not know gives no points, though the set handed over is still
    // there.
    s->SetGlyphType(5);
    EXPECT_EQ(Output(s)->GetNumberOfPoints(), 0);

    vtkNew<vtkPoints> points;
    vtkNew<vtkCellArray> cells;
    // The list already holds a point, so the new vertex has to refer to id 1. An id counted from 0
    // would point at the caller's own point.
    points->InsertNextPoint(5, 5, 5);
    s->CreateVertex(points, cells);
    EXPECT_EQ(points->GetNumberOfPoints(), 2);
    vtkNew<vtkIdList> ids;
    cells->GetCellAtId(0, ids);
    EXPECT_EQ(ids->GetId(0), 1);
}

// Makes actors by name from the one shared factory. Names must match in full and in case, and
// other words give null, which the caller has to test.
TEST(Sources, ActorFactory)
{
    vtkModelActorFactor* f = vtkModelActorFactor::instance();
    EXPECT_EQ(f, vtkModelActorFactor::instance());
    for (const char* none : {"cube", "Cylinder", "", "bggrid", "BGGRID", "Sphere"}) {
        SCOPED_TRACE(none);
        EXPECT_EQ(f->CreateActor(none), nullptr);
    }
    // Two of the names are checked for their exact actor class, the other two just for the common
    // base class.
    const std::pair<const char*, std::function<bool(vtkProp3D*)>> made[] = {
        {"BgGrid", [](vtkProp3D* p) { return dynamic_cast<vtkBgGridActor*>(p) != nullptr; }},
        {"CubePoint", [](vtkProp3D* p) { return dynamic_cast<vtkCubePointActor*>(p) != nullptr; }},
        {"SpherePoint", [](vtkProp3D* p) { return dynamic_cast<vtkModelProp3D*>(p) != nullptr; }},
        {"CylinderPoint", [](vtkProp3D* p) { return dynamic_cast<vtkModelProp3D*>(p) != nullptr; }},
    };
    for (const auto& m : made) {
        SCOPED_TRACE(m.first);
        vtkProp3D* p = f->CreateActor(m.first);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(m.second(p));
        // The factory hands over an object with one reference, so the caller has to give it up.
        p->Delete();
    }
    // A grid preview of the default grid: its box, 0 to 10.
    vtkProp3D* grid = f->CreateActor("BgGrid");
    // The bounds are stored inside the actor, so they have to be read before it is deleted.
    double* b = grid->GetBounds();
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[1], 10);
    EXPECT_EQ(b[5], 10);
    grid->Delete();
}
