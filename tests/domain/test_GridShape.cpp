/*
 * Checks the grid's shape functions, which turn a point's natural coordinates (-1 to 1 across its
 * cell) into node numbers, weights and gradients. Each test builds a grid, finds the point's cell
 * with InWhichCell, and passes that cell number with the natural coordinates to the shape call
 * under test. The 8-node linear form is compared with closed-form values, with its alternative
 * forms and with a deformed cell. The GIMP form is checked for how its node list grows from 8 to
 * 27 near cell faces. The last test holds both families to the same consistency conditions at
 * random points.
 */
#include "domain/Grid.h"
#include "domain/GridTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace gridtest;

namespace {

// Output buffers sized for the largest support, 27 nodes. Only count starts with a value, so array
// entries mean nothing until a shape call or Fill writes them.
struct ShapeOut {
    unsigned nodes[27];
    std::uint8_t count = 0;
    double N[27], dx[27], dy[27], dz[27];
    // Presets weights and gradients with a marker value, so a test can tell which arrays a call
    // wrote; nodes and count are left alone.
    void Fill(double v)
    {
        for (int i = 0; i < 27; ++i)
            N[i] = dx[i] = dy[i] = dz[i] = v;
    }
};

// Every test gets a freshly built grid, so degree-of-freedom numbers written by one test do not
// reach another. If an assertion in SetUp fails, the test body does not run.
class LinearShapeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FillInput(in, 0.0, 1.0, 0.25);
        grid = MakeGrid(in);
        ASSERT_TRUE(grid);
        const double p[3] = {0.3, 0.6, 0.8};
        ASSERT_TRUE(grid->InWhichCell(p, cell));
    }
    CParseXMP in;
    std::unique_ptr<CUniformGrid> grid;
    unsigned cell = 0;
};

TEST_F(LinearShapeTest, CentreAndCornerValues)
{
    ShapeOut o;
    const double centre[3] = {0, 0, 0};
    grid->linearShape(centre, o.nodes, o.count, o.N, o.dx, o.dy, o.dz, 2, cell);
    ASSERT_EQ(o.count, 8);
    // Gradient magnitude at the centre: 1/8 from the trilinear product times 2/h from natural to
    // physical coordinates, that is 0.25/h, or 1 for h = 0.25.
    const double g = 0.25 / 0.25;
    EXPECT_EQ(grid->GradScale[0], g);
    // Signs of the natural coordinates of the eight cell nodes: around the low z face first, then
    // the high z face in the same order. At the centre each gradient component has the sign of its
    // node's coordinate.
    static const double sx[8] = {-1, 1, 1, -1, -1, 1, 1, -1};
    static const double sy[8] = {-1, -1, 1, 1, -1, -1, 1, 1};
    static const double sz[8] = {-1, -1, -1, -1, 1, 1, 1, 1};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(o.nodes[i], grid->Cells[cell]->Node[i]);
        EXPECT_EQ(o.N[i], 0.125);
        EXPECT_EQ(o.dx[i], sx[i] * g);
        EXPECT_EQ(o.dy[i], sy[i] * g);
        EXPECT_EQ(o.dz[i], sz[i] * g);
    }
    // The natural corner (-1, -1, -1) is node 0, which must take the whole weight.
    const double corner[3] = {-1, -1, -1};
    grid->linearShape(corner, o.nodes, o.count, o.N, o.dx, o.dy, o.dz, 0, cell);
    EXPECT_EQ(o.N[0], 1.0);
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(o.N[i], 0.0);
}

TEST_F(LinearShapeTest, ModeSelectsOutputs)
{
    // The point is off the centre and inside the cell on each axis, so no symmetry or zero weight
    // can hide a mix-up.
    const double nat[3] = {0.2, -0.4, 0.7};
    ShapeOut o;
    o.Fill(42.0);
    // Mode 0 writes weights only, mode 1 gradients only and mode 2 both; arrays not asked for must
    // keep the marker 42.
    grid->linearShape(nat, o.nodes, o.count, o.N, o.dx, o.dy, o.dz, 0, cell);
    for (int i = 0; i < 8; ++i) {
        EXPECT_NE(o.N[i], 42.0);
        EXPECT_EQ(o.dx[i], 42.0);
        EXPECT_EQ(o.dy[i], 42.0);
        EXPECT_EQ(o.dz[i], 42.0);
    }
    // The marker has to be set again, as the mode 0 call has overwritten N.
    o.Fill(42.0);
    grid->linearShape(nat, o.nodes, o.count, o.N, o.dx, o.dy, o.dz, 1, cell);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(o.N[i], 42.0);
        EXPECT_NE(o.dx[i], 42.0);
    }
    // The factor form and the dispatcher give the same numbers.
    ShapeOut a, b;
    grid->linearShape(nat, a.nodes, a.count, a.N, a.dx, a.dy, a.dz, 2, cell);
    grid->LMPMShape(nat, b.nodes, b.count, b.N, b.dx, b.dy, b.dz, 2, cell);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(a.nodes[i], b.nodes[i]);
        EXPECT_DOUBLE_EQ(a.N[i], b.N[i]);
        EXPECT_DOUBLE_EQ(a.dx[i], b.dx[i]);
        EXPECT_DOUBLE_EQ(a.dy[i], b.dy[i]);
        EXPECT_DOUBLE_EQ(a.dz[i], b.dz[i]);
    }
    grid->ShapeFunction(nat, b.nodes, b.count, b.N, b.dx, b.dy, b.dz, 2, cell);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(a.dz[i], b.dz[i]);
}

TEST_F(LinearShapeTest, DisplacedCellFollowsTheChainRule)
{
    // Number the degrees of freedom of the cell's nodes 1..24.
    const CBrickCell* c = grid->Cells[cell];
    for (int i = 0; i < 8; ++i) {
        CGridPoint* node = grid->Nodes[c->Node[i]];
        CGridNodeProperty* p = node->FirstGetGridNodeByCom(0, false, false);
        // Numbers start at 1, while the displacement vector is indexed from 0: node 2, axis 1 has
        // number 3 * 2 + 1 + 1 = 8 and its displacement is u[7].
        for (int a = 0; a < 3; ++a)
            p->DofID[a] = 3 * i + a + 1;
    }
    const double nat[3] = {0.3, -0.6, 0.45};
    ShapeOut plain, disp;
    grid->linearShape(nat, plain.nodes, plain.count, plain.N, plain.dx, plain.dy, plain.dz, 2, cell);

    // With zero displacement the displaced form must fall back to the plain gradients.
    double u[24] = {0};
    grid->linearShape(nat, disp.nodes, disp.count, disp.N, disp.dx, disp.dy, disp.dz, 2, cell, u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(disp.dx[i], plain.dx[i], 1e-12);
        EXPECT_NEAR(disp.dy[i], plain.dy[i], 1e-12);
        EXPECT_NEAR(disp.dz[i], plain.dz[i], 1e-12);
        EXPECT_EQ(disp.N[i], plain.N[i]);
    }

    // A homogeneous deformation x' = F X: the current-configuration gradients
    // are the reference gradients times F^-1, i.e. grad' = F^-T grad.
    const double F[3][3] = {{1.0, 0.3, 0.1}, {0.05, 1.2, 0.2}, {0.0, 0.1, 0.9}};
    // Trilinear interpolation reproduces this linear map exactly, so the deformation gradient is F
    // throughout the cell and the check holds at any natural point.
    for (int i = 0; i < 8; ++i) {
        const double* X = grid->Nodes[c->Node[i]]->Position;
        for (int a = 0; a < 3; ++a) {
            double x = 0.0;
            for (int b = 0; b < 3; ++b)
                x += F[a][b] * X[b];
            u[3 * i + a] = x - X[a];
        }
    }
    // Mode 1 is enough here, since only the gradients depend on the displacement.
    grid->linearShape(nat, disp.nodes, disp.count, disp.N, disp.dx, disp.dy, disp.dz, 1, cell, u);
    // Check grad_ref = F^T grad_cur for every node.
    for (int i = 0; i < 8; ++i) {
        const double gc[3] = {disp.dx[i], disp.dy[i], disp.dz[i]};
        const double gr[3] = {plain.dx[i], plain.dy[i], plain.dz[i]};
        for (int b = 0; b < 3; ++b) {
            double v = 0.0;
            for (int a = 0; a < 3; ++a)
                v += F[a][b] * gc[a];
            EXPECT_NEAR(v, gr[b], 1e-12) << "node " << i << " axis " << b;
        }
    }
}

TEST(GimpShape, CentreAndNearFaceEntries)
{
    CParseXMP in;
    FillInput(in, 0.0, 1.0, 0.1, true);
    auto grid = MakeGrid(in);
    ASSERT_TRUE(grid);
    const double p[3] = {0.55, 0.55, 0.55};
    unsigned cell;
    ASSERT_TRUE(grid->InWhichCell(p, cell));
    ShapeOut o;

    const double centre[3] = {0, 0, 0}; // local 0.5
    grid->gimpShape1p25(centre, o.nodes, o.count, o.N, o.dx, o.dy, o.dz, 0, cell);
    ASSERT_EQ(o.count, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_DOUBLE_EQ(o.N[i], 0.125);

    // Local x = 0.1: a layer of four nodes at x - dx joins.
    const double nearLow[3] = {2 * 0.1 - 1, 0, 0};
    // The expected x weights follow from a particle reaching a quarter cell to each side. At local
    // 0.1 it spans -0.15 to 0.35, giving 0.15² = 0.0225 to the node below, 0.35² = 0.1225 to the
    // node above and the remaining 0.855 to the near node.
    grid->gimpShape1p25(nearLow, o.nodes, o.count, o.N, o.dx, o.dy, o.dz, 0, cell);
    ASSERT_EQ(o.count, 12);
    const double* p0 = grid->Nodes[o.nodes[0]]->Position;
    double sum = 0.0;
    for (int i = 0; i < 12; ++i) {
        const double x = grid->Nodes[o.nodes[i]]->Position[0] - p0[0];
        double fx;
        if (std::fabs(x) < 1e-9)
            fx = 0.855;
        else if (std::fabs(x - 0.1) < 1e-9)
            fx = 0.1225;
        else {
            EXPECT_NEAR(x, -0.1, 1e-9);
            EXPECT_GE(i, 8); // the extra layer follows the cell nodes
            fx = 0.0225;
        }
        // Y and z sit at the cell centre, where each axis contributes 0.5, hence the factor 0.25.
        EXPECT_NEAR(o.N[i], fx * 0.25, 1e-15);
        sum += o.N[i];
    }
    EXPECT_NEAR(o.N[8], 0.005625, 1e-15);
    EXPECT_NEAR(sum, 1.0, 1e-14);

    // Exactly a quarter or three quarters in: no extra node.
    for (double local : {0.25, 0.75}) {
        // At these positions the particle's edge just touches a cell face, so the comparison that
        // adds a layer must be strict. Both natural values, -0.5 and 0.5, are exact in binary.
        const double nat[3] = {2 * local - 1, 2 * local - 1, 2 * local - 1};
        grid->gimpShape1p25(nat, o.nodes, o.count, o.N, o.dx, o.dy, o.dz, 0, cell);
        EXPECT_EQ(o.count, 8) << local;
    }
    // Two and three near axes.
    const double two[3] = {-0.9, 0.9, 0.0};
    // Each axis near a face has three node layers instead of two: 3 * 3 * 2 = 18 here, and 3 * 3 *
    // 3 = 27 below.
    grid->gimpShape1p25(two, o.nodes, o.count, o.N, o.dx, o.dy, o.dz, 0, cell);
    EXPECT_EQ(o.count, 18);
    const double three[3] = {-0.9, 0.9, -0.95};
    grid->gimpShape1p25(three, o.nodes, o.count, o.N, o.dx, o.dy, o.dz, 0, cell);
    EXPECT_EQ(o.count, 27);
    // No node may be listed twice, or its contribution would be counted twice.
    for (int i = 0; i < 27; ++i)
        for (int k = 0; k < i; ++k)
            EXPECT_NE(o.nodes[i], o.nodes[k]);
}

// Missing nodes of a dynamic grid are marked NumNode + 1 and carry nothing.
TEST(GimpShape, MissingNodesAreMarkedAndWeightless)
{
    CParseXMP in;
    FillInput(in, 0.0, 1.0, 0.1, true, true);
    auto grid = MakeGrid(in);
    ASSERT_TRUE(grid);
    const double p[3] = {0.51, 0.55, 0.55};
    unsigned cell;
    ASSERT_TRUE(grid->InWhichCell(p, cell));
    // Drop the node layer at x - dx behind the grid's back.
    const CBrickCell* c = grid->Cells[cell];
    // Node numbers run fastest along x, so the number before the cell's first node is its
    // neighbour at x - dx.
    const unsigned victim = c->Node[0] - 1;
    ASSERT_NE(grid->Nodes[victim], nullptr);
    CGridPoint* saved = grid->Nodes[victim];
    grid->Nodes[victim] = nullptr;
    ShapeOut o;
    // Natural x of -0.8 is local 0.1, matching the point at 0.51, and needs the low x layer.
    const double nat[3] = {-0.8, 0.0, 0.0};
    grid->gimpShape1p25(nat, o.nodes, o.count, o.N, o.dx, o.dy, o.dz, 2, cell);
    // Put back before the next assertion that can leave the test, so the grid holds its own
    // pointer again on every path.
    grid->Nodes[victim] = saved;
    ASSERT_EQ(o.count, 12);
    int marked = 0;
    for (int i = 8; i < 12; ++i)
        if (o.nodes[i] == grid->NumNode + 1) {
            ++marked;
            EXPECT_EQ(o.N[i], 0.0);
            EXPECT_EQ(o.dx[i], 0.0);
            EXPECT_EQ(o.dy[i], 0.0);
            EXPECT_EQ(o.dz[i], 0.0);
        }
    // One pointer was cleared, so one of the four extra entries is marked while the count stays
    // 12.
    EXPECT_EQ(marked, 1);
}

// Partition of unity, linear reproduction and their gradient forms, for
// random points of both families.
TEST(ShapePhysics, ReproduceConstantsAndLinearFields)
{
    for (bool gimp : {false, true}) {
        CParseXMP in;
        FillInput(in, 0.0, 1.0, 0.1, gimp);
        auto grid = MakeGrid(in);
        ASSERT_TRUE(grid);
        std::mt19937 rng(7);
        // Points keep one cell width from the domain faces, so the extra GIMP layer still falls
        // inside the domain. The fixed seed makes a failure repeatable.
        std::uniform_real_distribution<double> u(0.1, 0.9);
        for (int k = 0; k < 500; ++k) {
            const double p[3] = {u(rng), u(rng), u(rng)};
            unsigned cell;
            ASSERT_TRUE(grid->InWhichCell(p, cell));
            double nat[3];
            Natural(*grid, cell, p, nat);
            ShapeOut o;
            grid->ShapeFunction(nat, o.nodes, o.count, o.N, o.dx, o.dy, o.dz, 2, cell);
            double sumN = 0, x[3] = {0, 0, 0}, g[3] = {0, 0, 0}, I[3][3] = {{0}};
            for (int i = 0; i < o.count; ++i) {
                // Guards the lookup below, since a missing node would carry a number past the end.
                ASSERT_LE(o.nodes[i], grid->NumNode);
                const double* xi = grid->Nodes[o.nodes[i]]->Position;
                const double grad[3] = {o.dx[i], o.dy[i], o.dz[i]};
                sumN += o.N[i];
                for (int a = 0; a < 3; ++a) {
                    x[a] += o.N[i] * xi[a];
                    g[a] += grad[a];
                    for (int b = 0; b < 3; ++b)
                        I[a][b] += xi[a] * grad[b];
                }
            }
            EXPECT_NEAR(sumN, 1.0, 1e-12);
            // The weights must return the point itself, the gradients must sum to zero, and the
            // sum of node position times gradient must be the identity, which is the derivative of
            // the first condition.
            for (int a = 0; a < 3; ++a) {
                EXPECT_NEAR(x[a], p[a], 1e-12);
                EXPECT_NEAR(g[a], 0.0, 1e-12);
                for (int b = 0; b < 3; ++b)
                    EXPECT_NEAR(I[a][b], a == b ? 1.0 : 0.0, 1e-12) << "gimp " << gimp;
            }
        }
    }
}

} // namespace
