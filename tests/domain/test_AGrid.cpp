// The adaptive grid: set-up from the input, cell trees and node numbering,
// the 26-slot shape functions and the boundary flags of its nodes.

#include "AdaptiveTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>

namespace {

// Position of node id.
const double* At(CAGrid& g, std::int64_t id) { return g.Nodes[static_cast<std::size_t>(id)]->Position; }

// Leaf holding point x (walking down from its root cell).
AdaptCell* LeafAt(CAGrid& g, const double* x)
{
    std::uint32_t root = 0;
    // A point outside the box has no root cell, and the caller gets null.
    if (!g.InWhichCell(x, root))
        return nullptr;
    AdaptCell* cell = g.RootCells[root];
    while (cell->FirstChild) {
        AdaptCell* c = cell->FirstChild;
        // The first child lies at the low corner, so its far planes are the middle planes of the
        // parent. The three tests add 1, 2 and 4 for x, y and z, which gives the position in the
        // sibling list: high x, low y and high z is child 5. A point on a middle plane goes to the
        // upper child.
        const int i = (x[0] >= c->Origin[0] + c->Size[0]) + 2 * (x[1] >= c->Origin[1] + c->Size[1]) +
                      4 * (x[2] >= c->Origin[2] + c->Size[2]);
        for (int k = 0; k < i; ++k)
            c = c->NextSibling;
        cell = c;
    }
    return cell;
}

// Maps the leaf to -1..1 on each axis, the low face to -1 and the far face to +1. Nothing is
// clamped, so a point just outside gives a value just beyond that range.
void Natural(const AdaptCell* leaf, const double* x, double* xi)
{
    for (int a = 0; a < 3; ++a)
        xi[a] = (x[a] - leaf->Origin[a]) * leaf->InvHalfSize[a] - 1.0;
}

// Interpolates nodal values f at x within leaf.
double Interpolate(const AdaptCell* leaf, const double* x, const std::function<double(std::int32_t)>& f)
{
    double xi[3], N[26], dx[26], dy[26], dz[26];
    std::int32_t ids[26];
    Natural(leaf, x, xi);
    CAGrid::ShapeFunction(xi, ids, N, dx, dy, dz, 0, leaf);
    double v = 0.0;
    // A negative id marks a slot without a node. It must be skipped before f is called, since f
    // may use the id as an array index.
    for (int s = 0; s < 26; ++s)
        if (ids[s] >= 0)
            v += N[s] * f(ids[s]);
    return v;
}

// Every root cell refined once, root 0's first child once more: leaves of
// levels 0, 1 and 2 with and without hanging nodes.
struct MixedTree : AdaptiveModel
{
    MixedTree() : AdaptiveModel(3, 1, 1, 0.004)
    {
        // EXPECT instead of ASSERT, because the fatal form returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(Build());
        Enter();
        CAGrid& g = Grid();
        // Roots 0 and 1 are split before the third call, which needs the children of root 0. Root
        // 2 stays whole, so the leaves measure 4, 2 and 1 mm.
        g.CreatNewLev(g.RootCells[0]);
        g.CreatNewLev(g.RootCells[1]);
        g.CreatNewLev(g.RootCells[0]->FirstChild->NextSibling); // child 1: touches root 1
        // Node ids and the leaf list are brought up to date once, after the last split. Tests that
        // loop over LeafCells depend on it.
        Renumber();
    }
};

// Four root cells in a 2 x 2 x 1 block, roots 1 (+x of root 0) and 2 (+y of
// root 0) refined: root 0 has hanging nodes on two faces and on the edge
// between them, root 3 on the other sides of the same faces.
struct TwoRefinedSides : AdaptiveModel
{
    TwoRefinedSides() : AdaptiveModel(2, 2, 1, 0.004)
    {
        EXPECT_TRUE(Build());
        Enter();
        CAGrid& g = Grid();
        // Roots 0 and 3 stay whole and meet only along the edge between the two refined roots. The
        // grid has 8 + 8 + 2 = 18 leaves.
        g.CreatNewLev(g.RootCells[1]);
        g.CreatNewLev(g.RootCells[2]);
        Renumber();
    }
};

} // namespace

TEST(AGridSetUp, ReadsTheBoxCellsAndContactOptions)
{
    struct Case
    {
        const char* name;
        // Runs on the default model before it is built; check then sees the finished grid and the
        // console text.
        std::function<void(AdaptiveModel&)> edit;
        std::function<void(const CAGrid&, const std::string&)> check;
    };
    const std::vector<Case> cases = {
        {"box rounded to whole cells, halves up, upper corner moved",
         [](AdaptiveModel& m) {
             m.In.Grids[0].Cells["XMax"]["value"] = 1.05; // 10.5 cells
             m.In.Grids[0].Cells["YMax"]["value"] = 1.04;
             m.In.Grids[0].Cells["ZMax"]["value"] = 0.96;
         },
         [](const CAGrid& g, const std::string&) {
             // 1.05 / 0.1 = 10.5 rounds up to 11 cells, 10.4 goes down to 10 and 9.6 up to 10.
             // XMax follows the cells to 11 x 0.1 = 1.1, while SpanLength keeps the 1.05 that was
             // entered.
             EXPECT_EQ(g.CellNum[0], 11u);
             EXPECT_EQ(g.CellNum[1], 10u);
             EXPECT_EQ(g.CellNum[2], 10u);
             EXPECT_DOUBLE_EQ(g.XMax, 1.1);
             EXPECT_DOUBLE_EQ(g.YMax, 1.0);
             EXPECT_DOUBLE_EQ(g.SpanLength[0], 1.05);
             EXPECT_EQ(g.RootCellNum, 1100u);
             // The lattice has one node more than cells on each axis.
             EXPECT_EQ(g.BasicNodeNum, 12u * 11u * 11u);
         }},
        {"distance type 3 and a negative distance become 0",
         [](AdaptiveModel& m) {
             // Contact needs a second component; with the single one of the default model it is
             // switched off, as a later case shows.
             m.In.ComponentNum = 2;
             m.In.Contact = {{"enable", 1}, {"distance_type", 3}, {"min_distance", -1}};
         },
         [](const CAGrid& g, const std::string& out) {
             EXPECT_TRUE(g.Contact);
             EXPECT_EQ(g.ContactDistanceType, 0);
             EXPECT_EQ(g.MinBoundaryDistance, 0.0);
             EXPECT_NE(out.find("Enable contact method. \n"), std::string::npos);
         }},
        {"distance type 1 lifts a small distance to 0.5",
         [](AdaptiveModel& m) {
             m.In.ComponentNum = 2;
             m.In.Contact = {{"enable", 1}, {"distance_type", 1}, {"min_distance", 0.2}};
         },
         [](const CAGrid& g, const std::string& out) {
             EXPECT_EQ(g.MinBoundaryDistance, 0.5);
             EXPECT_NE(out.find("MinBoundaryDistance was reset to 0.5 because the ContactDistanceType is 1\n"),
                       std::string::npos);
         }},
        {"one component switches contact off",
         [](AdaptiveModel& m) { m.In.Contact = {{"enable", 1}}; },
         [](const CAGrid& g, const std::string& out) {
             EXPECT_FALSE(g.Contact);
             EXPECT_NE(out.find("Disable contact method. \n"), std::string::npos);
         }},
        {"failure to component implies normals without failed particles",
         [](AdaptiveModel& m) {
             m.In.ComponentNum = 2;
             m.In.Contact = {{"enable", 1}, {"failure_to_component", 1}};
         },
         [](const CAGrid& g, const std::string&) {
             EXPECT_TRUE(g.FailedParticleToCom);
             // Only failure_to_component is in the input, so this flag has to come from the set-up
             // itself.
             EXPECT_TRUE(g.NoFailureNormal);
         }},
        {"face codes",
         [](AdaptiveModel& m) {
             m.In.Grids[0].Cells["YMax"]["boundary"] = 3;
             m.In.Grids[0].Cells["XMin"]["boundary"] = 1;
         },
         [](const CAGrid& g, const std::string&) {
             EXPECT_TRUE(g.CellFlagFace);
             // Entry 0 belongs to XMin and entry 3 to YMax, the two faces given a code above.
             // Entry 1 is XMax, which keeps code 0 and stays clear.
             EXPECT_TRUE(g.NoMoving[0]);
             EXPECT_FALSE(g.NoMoving[1]);
             EXPECT_TRUE(g.NoMoving[3]);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh model of 10 x 10 x 10 cells, so no edit carries over to
        // the next.
        AdaptiveModel m(10, 10, 10, 0.1);
        c.edit(m);
        ASSERT_TRUE(m.Build()) << m.Out.str() << m.Err.str();
        c.check(m.Grid(), m.Out.str());
    }
}

TEST(AGridSetUp, InputErrorsFailTheSetUpWithTheirMessage)
{
    const std::string box = "*** Input Error *** The low boundary of the grid is higher than the up one! \n";
    const std::string dcell = "*** Input Error *** DCell is mandatory for Grid input\n";
    // Each edit spoils one thing in a valid record. The tiny size asks for 1 / 1e-300 = 1e300
    // cells along x, far beyond what an integer count can hold.
    const struct
    {
        const char* name;
        std::function<void(CParseXMP::GridProp&)> edit;
        std::string message;
    } cases[] = {
        {"upper below lower", [](CParseXMP::GridProp& g) { g.Cells["YMax"]["value"] = -1; }, box},
        {"no cell size", [](CParseXMP::GridProp& g) { g.Cells["DCell"]["dy"] = 0; }, dcell},
        {"negative cell size", [](CParseXMP::GridProp& g) { g.Cells["DCell"]["dz"] = -0.1; }, dcell},
        {"tiny cell size", [](CParseXMP::GridProp& g) { g.Cells["DCell"] = {{"dx", 1e-300}, {"dy", 1e-300}, {"dz", 1}}; },
         "*** Input Error *** The adaptive grid has too many cells\n"},
        {"dynamic cells", [](CParseXMP::GridProp& g) { g.DynamicCellEnable = true; },
         "*** Input Error *** DynamicCell is not available on the adaptive grid\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AdaptiveModel m(2, 2, 2, 0.5);
        // With a valid body in the input, the null check on Bodies below shows that the set-up
        // stopped at the grid and did not merely find nothing to build.
        m.AddPoints("p", {{1.0, 0.5, 0.5, 0.5}});
        c.edit(m.In.Grids[0]);
        EXPECT_FALSE(m.Build());
        EXPECT_NE(m.Out.str().find(c.message), std::string::npos) << m.Out.str();
        EXPECT_EQ(m.Dom.Bodies, nullptr); // nothing built after the grid
    }
}

TEST(AGridTree, LeafCountsAndSharedNodes)
{
    {
        SCOPED_TRACE("single root cell");
        AdaptiveModel m(1, 1, 1);
        ASSERT_TRUE(m.Build());
        m.Enter();
        // Nothing has been split yet, so the lattice nodes made by Enter stand and only the leaf
        // list is missing.
        m.Grid().CreatCellList();
        EXPECT_EQ(m.Grid().LeafNum, 1u);
        EXPECT_EQ(m.Grid().NodeNum, 8u);

        SCOPED_TRACE("one refined root");
        m.Grid().CreatNewLev(m.Grid().RootCells[0]);
        m.Renumber();
        EXPECT_EQ(m.Grid().LeafNum, 8u);
        // Eight children share a 3 x 3 x 3 lattice of 27 nodes, 8 of them the old corners. The
        // size of Nodes must agree, so no stale entries are left behind.
        EXPECT_EQ(m.Grid().NodeNum, 27u);
        EXPECT_EQ(m.Grid().Nodes.size(), 27u);
    }
    {
        SCOPED_TRACE("two refined neighbours share their face nodes; a coarse third gets hanging nodes");
        AdaptiveModel m(3, 1, 1, 0.002); // millimetre cells: distinct nodes 0.5 mm apart
        ASSERT_TRUE(m.Build());
        m.Enter();
        CAGrid& g = m.Grid();
        g.CreatNewLev(g.RootCells[0]);
        g.CreatNewLev(g.RootCells[1]);
        m.Renumber();
        EXPECT_EQ(g.LeafNum, 17u);
        // 16 lattice nodes, 19 new in root 0, 14 more in root 1 (5 shared).
        EXPECT_EQ(g.NodeNum, 16u + 19u + 14u);
        std::set<std::array<long long, 3>> positions;
        for (std::uint32_t id = 0; id < g.NodeNum; ++id) {
            const double* x = At(g, id);
            // Positions are rounded to a raster of 0.5 mm, half the 1 mm between the closest nodes
            // here. Round-off cannot make two entries of one node, and two different nodes cannot
            // fall on one entry.
            positions.insert({std::llround(x[0] / 0.0005), std::llround(x[1] / 0.0005), std::llround(x[2] / 0.0005)});
        }
        EXPECT_EQ(positions.size(), g.NodeNum);

        // The coarse root gets the four edge midpoints and the face centre
        // of its face x = 2 d, never one of its corners.
        const AdaptCell* coarse = g.RootCells[2];
        ASSERT_EQ(coarse->HangNodeNum, 5);
        for (std::uint32_t id : coarse->HangNode) {
            EXPECT_NEAR(At(g, id)[0], 0.004, 1e-12);
            for (std::uint32_t corner : coarse->NodeID)
                EXPECT_NE(id, corner);
        }
        const int expected[] = {9, 13, 17, 18, 21}; // (-,0,+), (-,0,-), (-,+,0), (-,-,0), (-,0,0)
        // Slots 0 to 7 are the corners, so the check for hanging nodes starts at 8. A slot must
        // hold a node exactly when it is in the list.
        for (int s = 8; s < 26; ++s)
            EXPECT_EQ(coarse->SlotNode[s] >= 0, std::count(std::begin(expected), std::end(expected), s) == 1) << s;

        // Level-1 leaves of a root whose list holds only its own 19 nodes get none.
        for (int r = 0; r < 2; ++r) {
            // 27 nodes less the 8 lattice corners leave 19. The face shared by the two roots
            // counts in both lists.
            EXPECT_EQ(g.RootNodeList[r].size(), 19u);
            for (const AdaptCell* c = g.RootCells[r]->FirstChild; c; c = c->NextSibling)
                EXPECT_EQ(c->HangNodeNum, 0);
        }
    }
}

TEST(AGridTree, ChildNumberingCornerAndSlotOrder)
{
    MixedTree m;
    CAGrid& g = m.Grid();
    int c = 0;
    for (const AdaptCell* child = g.RootCells[0]->FirstChild; child; child = child->NextSibling, ++c) {
        SCOPED_TRACE(c);
        // The bits of the child number are its steps in x, y and z: child 5 is binary 101 and sits
        // at (1, 0, 1).
        const int i[3] = {c & 1, (c >> 1) & 1, (c >> 2) & 1};
        EXPECT_EQ(child->ID, c);
        EXPECT_EQ(child->Level, 1);
        // Path starts with the number of the root cell and adds one child number for each level
        // below it.
        EXPECT_EQ(child->Path[0], 0);
        EXPECT_EQ(child->Path[1], c);
        for (int a = 0; a < 3; ++a)
            EXPECT_DOUBLE_EQ(child->Origin[a], i[a] * 0.002);
        // The low corner of the child in the 3 x 3 x 3 lattice of its parent, with x running
        // fastest. Child 6 at (0, 1, 1) gives 3 + 9 = 12.
        EXPECT_EQ(child->LocalNode[0], i[0] + 3 * i[1] + 9 * i[2]);
    }
    EXPECT_EQ(c, 8);
    // Root 0 keeps 7 level-1 leaves and gains 8 of level 2, root 1 has 8, and root 2 is a leaf
    // itself: 24.
    EXPECT_EQ(g.LeafNum, 7u + 8u + 8u + 1u);

    // Brick corner order of NodeID and the natural position of every slot.
    static const int corner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                     {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    for (std::uint32_t l = 0; l < g.LeafNum; ++l) {
        // Corners run around the lower face and then around the upper one, so corner 2 is (1, 1,
        // 0), whereas child 2 is (0, 1, 0). The two numberings must not be mixed.
        const AdaptCell* leaf = g.LeafCells[l];
        for (int k = 0; k < 8; ++k)
            for (int a = 0; a < 3; ++a)
                EXPECT_NEAR(At(g, leaf->NodeID[k])[a], leaf->Origin[a] + corner[k][a] * leaf->Size[a], 1e-15);
        for (int s = 0; s < 26; ++s) {
            if (leaf->SlotNode[s] < 0)
                continue;
            // A slot sign of -1, 0 or 1 becomes 0, 0.5 or 1 of the leaf size: the low side, the
            // middle or the high side.
            for (int a = 0; a < 3; ++a)
                EXPECT_NEAR(At(g, leaf->SlotNode[s])[a],
                            leaf->Origin[a] + 0.5 * (1 + CAGrid::SlotSign[s][a]) * leaf->Size[a], 1e-15)
                    << "slot " << s;
        }
    }
    EXPECT_EQ(g.RootCells[0]->FirstChild->NextSibling->FirstChild->Path[2], 0);
}

TEST(AGridTree, FullyRefinedRootIsBuiltAndReleased)
{
    AdaptiveModel m(2, 1, 1);
    ASSERT_TRUE(m.Build());
    m.Enter();
    CAGrid& g = m.Grid();
    // The second round repeats the first on a tree that has been released, so cells or nodes left
    // over from round one would show up in the counts.
    for (int round = 0; round < 2; ++round) {
        g.CreatNewLev(g.RootCells[0]);
        // Splitting a child adds cells below it and leaves the sibling chain alone, so the chain
        // can be walked meanwhile.
        for (AdaptCell* c = g.RootCells[0]->FirstChild; c; c = c->NextSibling)
            g.CreatNewLev(c);
        m.Renumber();
        EXPECT_EQ(g.LeafNum, 65u);
        // 5^3 nodes in root 0 and the far face of root 1.
        EXPECT_EQ(g.NodeNum, 125u + 4u);
        // Root 1 sees the 5 x 5 nodes of its face but its 4 corners.
        EXPECT_EQ(g.RootCells[1]->HangNodeNum, 21);
        g.DeleteChidCells(g.RootCells[0]->FirstChild);
        // The root must forget its children before Renumber walks the trees, or the walk would
        // enter released cells. With a null FirstChild the root is a leaf again.
        g.RootCells[0]->FirstChild = nullptr;
        m.Renumber();
        EXPECT_EQ(g.LeafNum, 2u);
        // Back to the bare lattice of 3 x 2 x 2 nodes.
        EXPECT_EQ(g.NodeNum, 12u);
    }
    // The subtree is rebuilt and left for the grid's destructor.
    g.CreatNewLev(g.RootCells[0]);
    for (AdaptCell* c = g.RootCells[0]->FirstChild; c; c = c->NextSibling)
        g.CreatNewLev(c);
    m.Renumber();
}

TEST(AGridShape, PartitionLinearReproductionAndGradients)
{
    MixedTree m;
    CAGrid& g = m.Grid();
    // A fixed seed repeats the same points on every run, so a failure can be reproduced.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    int withHanging = 0;
    for (std::uint32_t l = 0; l < g.LeafNum; ++l) {
        const AdaptCell* leaf = g.LeafCells[l];
        withHanging += leaf->HangNodeNum > 0;
        for (int trial = 0; trial < 20; ++trial) {
            const double xi[3] = {u(rng), u(rng), u(rng)};
            double N[26], dx[26], dy[26], dz[26];
            std::int32_t ids[26];
            // The argument 2 asks for values and gradients; the calls with 0 below use the values
            // alone.
            CAGrid::ShapeFunction(xi, ids, N, dx, dy, dz, 2, leaf);
            double sum = 0.0, grad[3] = {0, 0, 0}, x[3] = {0, 0, 0}, jac[3][3] = {};
            for (int s = 0; s < 26; ++s) {
                if (ids[s] < 0) {
                    // An empty slot must still be written, with exactly zero, so that code summing
                    // over all 26 slots gets the right result.
                    EXPECT_EQ(N[s], 0.0);
                    continue;
                }
                sum += N[s];
                const double d[3] = {dx[s], dy[s], dz[s]};
                for (int a = 0; a < 3; ++a) {
                    grad[a] += d[a];
                    x[a] += N[s] * At(g, ids[s])[a];
                    // Builds the gradient of the position itself. If the functions reproduce
                    // linear fields, this is the unit matrix.
                    for (int b = 0; b < 3; ++b)
                        jac[a][b] += At(g, ids[s])[a] * d[b];
                }
            }
            // As the values add up to one everywhere, their gradients must add up to zero.
            EXPECT_NEAR(sum, 1.0, 1e-14);
            for (int a = 0; a < 3; ++a) {
                // Gradients carry 1/h (h = 1 mm): scaled round-off.
                EXPECT_NEAR(grad[a] * leaf->Size[a], 0.0, 1e-14);
                // The nodal positions weighted by the values must return the point itself: xi = 0
                // is the middle of the leaf, and xi = 1 its far face.
                EXPECT_NEAR(x[a], leaf->Origin[a] + 0.5 * (xi[a] + 1.0) * leaf->Size[a], 1e-12);
                for (int b = 0; b < 3; ++b)
                    EXPECT_NEAR(jac[a][b], a == b ? 1.0 : 0.0, 1e-12);
            }
            // Central differences of the values.
            const double h = 1e-6;
            for (int a = 0; a < 3; ++a) {
                double xp[3] = {xi[0], xi[1], xi[2]}, xm[3] = {xi[0], xi[1], xi[2]};
                xp[a] += h;
                xm[a] -= h;
                double Np[26], Nm[26], t[26];
                // The gradient arrays are of no interest here, so one scratch array stands in for
                // all three. The ids are written again, with the same leaf as before.
                CAGrid::ShapeFunction(xp, ids, Np, t, t, t, 0, leaf);
                CAGrid::ShapeFunction(xm, ids, Nm, t, t, t, 0, leaf);
                const double* d = a == 0 ? dx : a == 1 ? dy : dz;
                // The difference is taken in natural coordinates, and the factor InvHalfSize turns
                // it into a gradient in space. For a 1 mm leaf the factor is 2000, and the
                // tolerance grows along with it.
                for (int s = 0; s < 26; ++s)
                    EXPECT_NEAR((Np[s] - Nm[s]) / (2 * h) * leaf->InvHalfSize[a], d[s], 1e-6 * leaf->InvHalfSize[a]);
            }
        }
    }
    // Makes sure the tree really has leaves with hanging nodes; otherwise only the plain functions
    // would have been tested.
    EXPECT_GT(withHanging, 2);
}

// Every value lies in [0, 1], so a particle never gives a node a negative
// share of its mass, also in a leaf whose hanging nodes sit on two faces and
// on the edge they share.
TEST(AGridShape, ValuesStayWithinZeroAndOneBesideTwoRefinedSides)
{
    TwoRefinedSides m;
    CAGrid& g = m.Grid();
    const AdaptCell* corner = g.RootCells[0];
    // The case is only worth testing if both faces and their common edge hold hanging nodes, so
    // this is settled first.
    ASSERT_GE(corner->SlotNode[20], 0); // face +x
    ASSERT_GE(corner->SlotNode[22], 0); // face +y
    ASSERT_GE(corner->SlotNode[16], 0); // their edge (+x, +y)
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (std::uint32_t l = 0; l < g.LeafNum; ++l) {
        const AdaptCell* leaf = g.LeafCells[l];
        // The extremes start at the wrong ends of the range, so that samples replace them. The
        // point of the lowest value is kept for the failure message.
        double lowest = 1.0, highest = 0.0, worst[3] = {0, 0, 0};
        for (int trial = 0; trial < 200; ++trial) {
            double xi[3] = {u(rng), u(rng), u(rng)};
            // Random points practically never hit the centre, so the first trial is placed there.
            if (trial == 0)
                xi[0] = xi[1] = xi[2] = 0.0; // the leaf's centre
            double N[26], t[26];
            std::int32_t ids[26];
            CAGrid::ShapeFunction(xi, ids, N, t, t, t, 0, leaf);
            double sum = 0.0;
            for (int s = 0; s < 26; ++s) {
                if (N[s] < lowest) {
                    lowest = N[s];
                    std::copy(xi, xi + 3, worst);
                }
                highest = std::max(highest, N[s]);
                sum += N[s];
            }
            EXPECT_NEAR(sum, 1.0, 1e-14);
        }
        // No tolerance here: even a tiny negative value would give a node negative mass.
        EXPECT_GE(lowest, 0.0) << "leaf " << l << " at " << worst[0] << ", " << worst[1] << ", " << worst[2];
        EXPECT_LE(highest, 1.0) << "leaf " << l;
    }
}

TEST(AGridShape, FieldsAreContinuousAcrossCoarseFineFaces)
{
    MixedTree m;
    CAGrid& g = m.Grid();
    // Arbitrary nodal values: the coarse side must match the fine side on
    // the faces they share.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // One value per node, looked up by id, so both sides of a face read the same number at a node
    // they share.
    std::vector<double> values(g.NodeNum);
    for (double& v : values)
        v = u(rng);
    const auto value = [&values](std::int32_t id) { return values[static_cast<std::size_t>(id)]; };
    const double d = 0.004;
    struct Face
    {
        const char* name;
        int axis;
        // The bounds apply to the two axes after the normal in cyclic order. For a normal along y
        // they are z first and then x, so the third face covers z from 0 to d/2 and x from d/2 to
        // d.
        double at, lo[2], hi[2];
    };
    const Face faces[] = {
        {"coarse root 2 / refined root 1", 0, 2 * d, {0, 0}, {d, d}},
        {"level-1 leaf of root 1 / level-2 leaves of root 0", 0, d, {0, 0}, {d / 2, d / 2}},
        {"level-1 sibling in +y / level-2 leaves", 1, d / 2, {0, d / 2}, {d / 2, d}},
        {"level-1 sibling in -x / level-2 leaves", 0, d / 2, {0, 0}, {d / 2, d / 2}},
    };
    for (const Face& f : faces) {
        SCOPED_TRACE(f.name);
        for (int trial = 0; trial < 50; ++trial) {
            // One point on the face, evaluated from the leaf on each side.
            double x[3], below[3];
            const int a1 = (f.axis + 1) % 3, a2 = (f.axis + 2) % 3;
            x[f.axis] = f.at;
            x[a1] = f.lo[0] + u(rng) * (f.hi[0] - f.lo[0]);
            x[a2] = f.lo[1] + u(rng) * (f.hi[1] - f.lo[1]);
            // Only the search point moves, by 4 micrometres towards the low side. The thinnest
            // leaf is 1 mm, so the step lands in the direct neighbour. The unmoved point lies on
            // the plane and goes to the upper leaf.
            for (int a = 0; a < 3; ++a)
                below[a] = x[a] - (a == f.axis ? 1e-3 * d : 0.0);
            AdaptCell* a = LeafAt(g, below);
            AdaptCell* b = LeafAt(g, x);
            ASSERT_TRUE(a && b);
            // Equal levels would mean the point missed the jump in cell size, and the comparison
            // would say nothing about hanging nodes.
            ASSERT_NE(a->Level, b->Level);
            // Both leaves are evaluated at the same x on the face, not at the shifted point.
            EXPECT_NEAR(Interpolate(a, x, value), Interpolate(b, x, value), 1e-13);
        }
    }
}

TEST(AGridShape, FaceCentreAndTrilinearLeaves)
{
    MixedTree m;
    CAGrid& g = m.Grid();
    const AdaptCell* coarse = g.RootCells[2];
    ASSERT_GE(coarse->SlotNode[21], 0);
    const double centre[3] = {-1.0, 0.0, 0.0};
    double N[26], t[26];
    std::int32_t ids[26];
    CAGrid::ShapeFunction(centre, ids, N, t, t, t, 0, coarse);
    // At its own node a function is one and all the others vanish, so the corners and edge
    // midpoints of the face get nothing here.
    EXPECT_NEAR(N[21], 1.0, 1e-15);
    for (int s = 0; s < 26; ++s)
        if (s != 21) {
            EXPECT_NEAR(N[s], 0.0, 1e-15) << s;
        }

    // A leaf without hanging nodes gives the trilinear values.
    const AdaptCell* plain = g.RootCells[1]->FirstChild->NextSibling; // root 1, child 1: far from root 0
    // The last level-1 leaf without hanging nodes wins; the starting choice only matters if there
    // is none, and the assertion below checks whichever was taken.
    for (std::uint32_t l = 0; l < g.LeafNum; ++l)
        if (g.LeafCells[l]->HangNodeNum == 0 && g.LeafCells[l]->Level == 1)
            plain = g.LeafCells[l];
    ASSERT_EQ(plain->HangNodeNum, 0);
    const double xi[3] = {0.3, -0.7, 0.1};
    double tri[8];
    CAGrid::StaShapeFunction(xi, tri);
    CAGrid::ShapeFunction(xi, ids, N, t, t, t, 0, plain);
    // Translates the brick corner order of StaShapeFunction to slots. Corner 0, low on all axes,
    // is slot 6, and corner 6, high on all axes, is slot 0.
    static const int slotOfCorner[8] = {6, 7, 4, 5, 2, 3, 0, 1};
    for (int k = 0; k < 8; ++k)
        EXPECT_DOUBLE_EQ(N[slotOfCorner[k]], tri[k]);
}

TEST(AGridBoundary, FlagsPointLocationAndUpperFaces)
{
    AdaptiveModel m(2, 2, 2, 0.5);
    CParseXMP::GridProp& grid = m.In.Grids[0];
    grid.Cells["XMin"]["boundary"] = 1;
    grid.Cells["YMin"]["boundary"] = 4;
    grid.Cells["ZMax"]["boundary"] = 2;
    grid.Cells["XMax"]["value"] = 1.2; // 2.4 cells: the box moves to 1.0
    ASSERT_TRUE(m.Build());
    m.Enter();
    CAGrid& g = m.Grid();
    ASSERT_DOUBLE_EQ(g.XMax, 1.0);
    // The code is set directly on the built grid; the nodes flagged in the loop below are created
    // after this.
    g.Boundary[1] = 2; // XMax

    const std::uint8_t F = CGridPoint::AxisFree, X = CGridPoint::AxisFixed, B = CGridPoint::AxisWallBelow;
    const struct
    {
        const char* name;
        double x[3];
        // Code 1 fixes all three axes, code 2 only the axis normal to its face, and code 4 puts a
        // one-sided wall on the normal axis. On the edge of XMin and YMin the fixed state prevails
        // over the wall.
        std::uint8_t mode[3];
    } cases[] = {
        {"edge of XMin (1) and YMin (4): the wall keeps y fixed", {0.0, 0.0, 0.5}, {X, X, X}},
        {"YMin (4) alone", {0.5, 0.0, 0.5}, {F, B, F}},
        {"ZMax (2)", {0.5, 0.5, 1.0}, {F, F, X}},
        {"moved XMax (2)", {1.0, 0.5, 0.5}, {X, F, F}},
        {"interior", {0.25, 0.5, 0.75}, {F, F, F}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new node for each case, so flags set by one position cannot show up in the next.
        CGridNodeForNoContact node;
        for (int a = 0; a < 3; ++a)
            node.Position[a] = c.x[a];
        g.ApplyBoundaryCondition(&node);
        for (int a = 0; a < 3; ++a)
            EXPECT_EQ(node.Mode[a], c.mode[a]) << a;
    }
    // The lattice corner (0, 0, 0) by its indices: XMin then YMin.
    const CGridPoint& corner = *g.Nodes[0];
    for (int a = 0; a < 3; ++a)
        EXPECT_EQ(corner.Mode[a], X);

    // Point location: the lower faces belong to the first cell, the upper
    // faces to the last one.
    const struct
    {
        double x[3];
        bool inside;
        // Roots are numbered with x fastest: (0.5, 0.49, 0.51) lies in column 1, row 0 and layer
        // 1, which is 1 + 4 = 5. A point on an inner plane belongs to the cell above it.
        std::uint32_t root;
    } points[] = {
        {{0.0, 0.0, 0.0}, true, 0},      {{1.0, 0.2, 0.2}, true, 1}, {{1.0, 1.0, 1.0}, true, 7},
        {{0.5, 0.49, 0.51}, true, 5},    {{1.0 + 1e-12, 0.2, 0.2}, false, 0}, {{-1e-12, 0.2, 0.2}, false, 0},
    };
    for (const auto& p : points) {
        // 99 is not a root of this grid, so a call that reports success without setting the number
        // is caught. For points outside, the number is not checked.
        std::uint32_t root = 99;
        EXPECT_EQ(g.InWhichCell(p.x, root), p.inside);
        if (p.inside) {
            EXPECT_EQ(root, p.root);
        }
    }
}
