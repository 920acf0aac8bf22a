#include "domain/GZFile.h"
#include "domain/Grid.h"
#include "domain/MemoryBudget.h"
#include "domain/GridTestUtil.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace gridtest;

namespace {

// --- nodes reached by a step ---------------------------------------------------

// Everything a reset or a node pass may change in one node, as text.
std::string NodeState(CGridPoint* n, bool contact)
{
    std::ostringstream o;
    if (!n)
        return "none";
    auto prop = [&o](const CGridNodeProperty& p) {
        o << p.Mass << ' ' << p.ShapeMass << ' ' << int(p.OnWall) << ' ' << p.ParticleExist << ' '
          << p.FailureParticleExist << ' ' << p.ConstantRigid;
        for (int d = 0; d < 3; ++d)
            o << ' ' << p.Momentum[d] << ' ' << p.Force[d] << ' ' << p.Held[d];
        o << ';';
    };
    if (!contact) {
        prop(static_cast<CGridNodeForNoContact*>(n)->Property);
        return o.str();
    }
    CGridNodeForContact* c = static_cast<CGridNodeForContact*>(n);
    o << c->FirstCom << ':';
    if (c->SingleProp)
        prop(*c->SingleProp);
    if (c->ContactProp) {
        o << "map " << c->ContactProp->ContactFlag << ' ';
        for (std::uint16_t i = 0; i < c->ContactProp->Map.size(); ++i) {
            o << c->ContactProp->Map.GetKey(i) << '=';
            prop(*c->ContactProp->Map.GetValue(i));
        }
    }
    return o.str();
}

std::string CellState(const CBrickCell* c)
{
    if (!c)
        return "none";
    std::ostringstream o;
    o << c->HasParticle << ' ' << c->ContactFlag << ' ' << c->Mass << ' ' << c->SoundSpeed;
    return o.str();
}

// A grid that tracks the nodes its steps reach clears, lists and updates
// them exactly as one that walks every node: the same random steps (mapping
// to the nodes around random points near walls, boundary rules, momentum
// integration, flagged cells, resets that keep or free storage) leave both
// grids node for node and cell for cell alike.
TEST(GridTracking, ListedStepsMatchWholeGridSteps)
{
    for (bool contact : {false, true})
        for (bool dynamic : {false, true}) {
            SCOPED_TRACE(std::string(contact ? "contact" : "single") + (dynamic ? " dynamic" : " static"));
            std::unique_ptr<CUniformGrid> grids[2];
            for (auto& g : grids) {
                CParseXMP in;
                FillInput(in, 0.0, 1.0, 0.125, false, dynamic);
                if (contact) {
                    in.ComponentNum = 3;
                    in.Contact = {{"enable", 1}};
                }
                in.Grids[0].Cells["XMin"]["boundary"] = 4;
                in.Grids[0].Cells["YMin"]["boundary"] = 2;
                in.Grids[0].Cells["ZMin"]["boundary"] = 4;
                g = MakeGrid(in);
                ASSERT_TRUE(g);
                ASSERT_EQ(g->Contact, contact);
            }
            CGrid& tracked = *grids[0];
            CGrid& swept = *grids[1];
            tracked.TrackUsedNodes();
            unsigned seed = 12345;
            auto next = [&seed]() {
                seed = seed * 1103515245u + 12345u;
                return (seed >> 8) & 0xFFFFu;
            };
            for (int step = 0; step < 40; ++step) {
                const bool keep = !dynamic || step % 7 != 6;
                tracked.NodeListClear(keep);
                swept.NodeListClear(keep);
                // Mapping: a few points, in a region that drifts so that
                // nodes are left behind.
                const int points = 1 + static_cast<int>(next() % 6);
                for (int k = 0; k < points; ++k) {
                    double x[3];
                    for (int a = 0; a < 3; ++a)
                        x[a] = 0.01 + (next() % 1000) / 1000.0 * 0.3 + 0.01 * (step % 10);
                    const std::uint16_t com = contact ? static_cast<std::uint16_t>(next() % 3) : 0;
                    const double m = 1.0 + next() % 7, v[3] = {next() % 5 - 2.0, next() % 5 - 2.5, next() % 3 - 1.0};
                    for (CGrid* g : {&tracked, &swept}) {
                        unsigned cell = 0;
                        ASSERT_TRUE(g->InWhichCell(x, cell));
                        CBrickCell* c = g->Cells[cell];
                        if (g == &tracked)
                            g->MarkCell(cell, c);
                        c->HasParticle = true;
                        c->Mass += m;
                        for (int i = 0; i < 8; ++i) {
                            if (g == &tracked)
                                g->MarkNode(c->Node[i]);
                            CGridNodeProperty* p = g->Nodes[c->Node[i]]->FirstGetGridNodeByCom(com, false, false);
                            p->Mass += m;
                            for (int d = 0; d < 3; ++d) {
                                p->Momentum[d] += m * v[d];
                                p->Force[d] += 0.5 * v[(d + 1) % 3];
                            }
                        }
                    }
                }
                // A flagged cell that may hold no particle.
                if (step % 3 == 0) {
                    const unsigned cell = next() % tracked.NumCell;
                    for (CGrid* g : {&tracked, &swept})
                        if (CBrickCell* c = g->Cells[cell]) {
                            if (g == &tracked)
                                g->MarkCell(cell, c);
                            c->ContactFlag = true;
                        }
                }
                // Node passes: the tracked grid walks its list.
                ASSERT_TRUE(tracked.UsedNodesKnown() || step == 0);
                tracked.ForEachUsedNode([&](CGridPoint* n) {
                    if (!n->IsFree())
                        n->ApplyBoundaryConditions();
                    n->IntegrateMomentum(1.0e-3);
                });
                for (std::uint32_t i = 0; i < swept.NumNode; ++i)
                    if (CGridPoint* n = swept.Nodes[i]) {
                        if (!n->IsFree())
                            n->ApplyBoundaryConditions();
                        n->IntegrateMomentum(1.0e-3);
                    }
                if (tracked.UsedNodesKnown()) {
                    const std::vector<std::uint32_t>& used = tracked.UsedNodes();
                    EXPECT_TRUE(std::is_sorted(used.begin(), used.end()));
                    EXPECT_TRUE(std::adjacent_find(used.begin(), used.end()) == used.end());
                }
                tracked.CalBoundaryForce();
                swept.CalBoundaryForce();
                for (int f = 0; f < 6; ++f)
                    for (int d = 0; d < 3; ++d)
                        ASSERT_EQ(tracked.BoundaryForce[f][d], swept.BoundaryForce[f][d]) << "step " << step;
                for (std::uint32_t i = 0; i < tracked.NumNode; ++i)
                    ASSERT_EQ(NodeState(tracked.Nodes[i], contact), NodeState(swept.Nodes[i], contact))
                        << "step " << step << " node " << i;
            }
            // After the last reset too.
            tracked.NodeListClear(true);
            swept.NodeListClear(true);
            for (std::uint32_t i = 0; i < tracked.NumNode; ++i)
                ASSERT_EQ(NodeState(tracked.Nodes[i], contact), NodeState(swept.Nodes[i], contact)) << "node " << i;
            for (std::uint32_t i = 0; i < tracked.NumCell; ++i)
                ASSERT_EQ(CellState(tracked.Cells[i]), CellState(swept.Cells[i])) << "cell " << i;
            EXPECT_TRUE(tracked.UsedNodes().empty());
        }
}

// A grid made anew (its storage allocated again) starts its node lists over.
TEST(GridTracking, NewStorageForgetsTheLists)
{
    CParseXMP in;
    FillInput(in, 0.0, 1.0, 0.25);
    auto g = MakeGrid(in);
    ASSERT_TRUE(g);
    g->TrackUsedNodes();
    g->NodeListClear(true);
    g->MarkNode(7);
    g->MarkNode(3);
    g->MarkNode(124);
    ASSERT_TRUE(g->UsedNodesKnown());
    EXPECT_EQ(g->UsedNodes(), (std::vector<std::uint32_t>{3, 7, 124}));
    g->Create(true);
    EXPECT_TRUE(g->TracksUsedNodes());
    EXPECT_FALSE(g->UsedNodesKnown());
    EXPECT_TRUE(g->UsedNodes().empty());
    unsigned visited = 0;
    g->ForEachUsedNode([&](CGridPoint*) { ++visited; });
    EXPECT_EQ(visited, g->NumNode);
}

// On a grid of more than 2 x 262,144 nodes (where the words that summarise
// the marks are found through a summary of their own) every reset, whether
// it keeps or frees storage, forgets the step's marks wherever they lie, and
// each step lists exactly its own marks, in node order.
TEST(GridTracking, ListsOfALargeGridHoldEachStepsMarks)
{
    for (bool dynamic : {false, true}) {
        SCOPED_TRACE(dynamic ? "dynamic" : "static");
        CParseXMP in;
        FillInput(in, 0.0, 1.0, 1.0 / 80, false, dynamic);
        auto g = MakeGrid(in, false);
        ASSERT_TRUE(g);
        ASSERT_GT(g->NumNode, 2u * 262144u);
        g->TrackUsedNodes();
        const std::uint32_t last = g->NumNode - 1;
        const std::vector<std::vector<std::uint32_t>> steps = {
            {262145, 0, 63, 64, 4095, 4096, 262143, 262144, last, 64},
            {1, 300000, last - 1},
            {},
            {524288, 4095, 262144},
            {last}};
        for (std::size_t s = 0; s < steps.size(); ++s) {
            SCOPED_TRACE(s);
            g->NodeListClear(s % 2 == 0);
            EXPECT_TRUE(g->UsedNodes().empty());
            for (std::uint32_t id : steps[s])
                g->MarkNode(id);
            std::vector<std::uint32_t> expected = steps[s];
            std::sort(expected.begin(), expected.end());
            expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
            EXPECT_EQ(g->UsedNodes(), expected);
        }
    }
}

// --- cells -------------------------------------------------------------------

TEST(GridCells, InsideTestAndUpperFace)
{
    CParseXMP in;
    FillInput(in, 0.0, 1.0, 0.25);
    auto g = MakeGrid(in);
    ASSERT_TRUE(g);
    struct Case {
        double x, y, z;
        bool inside;
        unsigned ix, iy, iz;
    };
    const Case cases[] = {
        {0.0, 0.0, 0.0, true, 0, 0, 0},   // lower faces
        {1.0, 1.0, 1.0, true, 3, 3, 3},   // upper faces: last cell
        {0.5, 0.26, 0.999, true, 2, 1, 3},
        {-1e-12, 0.5, 0.5, false, 0, 0, 0},
        {0.5, 1.0000001, 0.5, false, 0, 0, 0},
        {std::nan(""), 0.5, 0.5, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const double p[3] = {c.x, c.y, c.z};
        unsigned cell = 12345;
        EXPECT_EQ(g->InWhichCell(p, cell), c.inside) << c.x << " " << c.y << " " << c.z;
        if (c.inside)
            EXPECT_EQ(cell, c.ix + 4 * c.iy + 16 * c.iz);
        else
            EXPECT_EQ(cell, 12345u);
    }
}

TEST(GridCells, GimpPaddingLayerIsOutside)
{
    CParseXMP in;
    FillInput(in, 0.0, 1.0, 0.25, true); // -0.25 .. 1.25, 6 cells
    auto g = MakeGrid(in);
    ASSERT_TRUE(g);
    ASSERT_EQ(g->NumCellX, 6u);
    unsigned cell = 0;
    const double pad[3] = {-0.1, 0.5, 0.5};
    EXPECT_FALSE(g->InWhichCell(pad, cell));
    const double low[3] = {0.0, 0.0, 0.0};
    ASSERT_TRUE(g->InWhichCell(low, cell));
    EXPECT_EQ(cell, 1u + 6u + 36u);
    const double high[3] = {1.0, 1.0, 1.0}; // upper inner face: last inner cell
    ASSERT_TRUE(g->InWhichCell(high, cell));
    EXPECT_EQ(cell, 4u + 6u * 4u + 36u * 4u);
}

TEST(GridCells, DynamicCellsAreCreatedAndFreedOnDemand)
{
    CParseXMP in;
    FillInput(in, 0.0, 1.0, 0.25, false, true);
    auto g = MakeGrid(in);
    ASSERT_TRUE(g);
    EXPECT_EQ(CountCells(*g), 0u);
    EXPECT_EQ(CountNodes(*g), 0u);
    unsigned c1, c2;
    const double p1[3] = {0.1, 0.1, 0.1};
    ASSERT_TRUE(g->InWhichCell(p1, c1));
    EXPECT_EQ(CountCells(*g), 1u);
    EXPECT_EQ(CountNodes(*g), 8u);
    const double p2[3] = {0.3, 0.1, 0.1};
    ASSERT_TRUE(g->InWhichCell(p2, c2));
    EXPECT_EQ(CountCells(*g), 2u);
    EXPECT_EQ(CountNodes(*g), 12u);
    // Positions follow the lattice.
    const double* corner = g->GetCellPositionPointer(c2);
    EXPECT_DOUBLE_EQ(corner[0], 0.25);
    EXPECT_DOUBLE_EQ(corner[1], 0.0);

    // A step in which only the first cell holds a particle.
    for (int i = 0; i < 8; ++i)
        g->Nodes[g->Cells[c1]->Node[i]]->FirstGetGridNodeByCom(0, false, false);
    g->Cells[c1]->HasParticle = true;
    g->NodeListClear(true);
    EXPECT_EQ(CountCells(*g), 2u);
    for (int i = 0; i < 8; ++i)
        g->Nodes[g->Cells[c1]->Node[i]]->FirstGetGridNodeByCom(0, false, false);
    g->Cells[c1]->HasParticle = true;
    g->NodeListClear(false);
    EXPECT_EQ(CountCells(*g), 1u);
    EXPECT_EQ(CountNodes(*g), 8u);
    EXPECT_FALSE(g->Cells[c1]->HasParticle);
    // Next step nothing: everything goes, and comes back on demand.
    g->NodeListClear(false);
    EXPECT_EQ(CountCells(*g), 0u);
    EXPECT_EQ(CountNodes(*g), 0u);
    ASSERT_TRUE(g->InWhichCell(p2, c2));
    EXPECT_EQ(CountNodes(*g), 8u);
}

TEST(GridCells, DynamicGimpCreatesTheNeighbourhood)
{
    CParseXMP in;
    FillInput(in, 0.0, 1.0, 0.25, true, true);
    auto g = MakeGrid(in);
    ASSERT_TRUE(g);
    unsigned cell;
    const double p[3] = {0.5, 0.5, 0.5};
    ASSERT_TRUE(g->InWhichCell(p, cell));
    EXPECT_EQ(CountCells(*g), 27u);
    EXPECT_EQ(CountNodes(*g), 64u);
}

TEST(GridCells, StaticGridFreesNothing)
{
    CParseXMP in;
    FillInput(in, 0.0, 1.0, 0.25);
    auto g = MakeGrid(in);
    ASSERT_TRUE(g);
    const unsigned cells = CountCells(*g), nodes = CountNodes(*g);
    EXPECT_EQ(cells, 64u);
    EXPECT_EQ(nodes, 125u);
    g->Cells[3]->Mass = 2.0;
    g->NodeListClear(false);
    g->NodeListClear(true);
    EXPECT_EQ(CountCells(*g), cells);
    EXPECT_EQ(CountNodes(*g), nodes);
    EXPECT_EQ(g->Cells[3]->Mass, 0.0);
    // Node lists and positions of the static lattice.
    const CBrickCell* c = g->Cells[1 + 4 + 16];
    EXPECT_EQ(c->Node[0], 1u + 5u + 25u);
    EXPECT_EQ(c->Node[6], 1u + 5u + 25u + 25u + 5u + 1u);
    EXPECT_DOUBLE_EQ(g->Nodes[c->Node[6]]->Position[2], 0.5);
}

// Static cells made where the bodies reach hold what the whole lattice holds
// there: a located point makes the cells one layer around its cell (two with
// GIMP) with their nodes, bit for bit as the grid made whole at set-up (which
// a run whose results read every cell asks for) has them, on faces of every
// code, and nothing else; a second point shares what exists.
TEST(GridCells, StaticCellsMadeOnReachMatchTheWholeLattice)
{
    for (bool gimp : {false, true}) {
        SCOPED_TRACE(gimp ? "GIMP" : "linear");
        auto input = [gimp](bool whole, CParseXMP& in) {
            FillInput(in, 0.0, 1.0, 0.1, gimp);
            in.Grids[0].Cells["XMin"]["boundary"] = 1;
            in.Grids[0].Cells["XMax"]["boundary"] = 2;
            in.Grids[0].Cells["YMin"]["boundary"] = 3;
            in.Grids[0].Cells["ZMax"]["boundary"] = 4;
            in.Output.cellresult = whole;
        };
        CParseXMP wholeIn, reachIn;
        input(true, wholeIn);
        input(false, reachIn);
        auto whole = MakeGrid(wholeIn, false);
        auto reach = MakeGrid(reachIn, false);
        ASSERT_TRUE(whole && reach);
        EXPECT_FALSE(whole->CellsOnReach);
        EXPECT_TRUE(reach->CellsOnReach);
        EXPECT_EQ(CountCells(*whole), whole->NumCell);
        EXPECT_EQ(CountCells(*reach), 0u);
        EXPECT_EQ(CountNodes(*reach), 0u);

        // A point in the corner cell on the fixed, held and transmitting
        // faces, then one in the middle of the box.
        const double corner[3] = {0.01, 0.01, 0.99};
        const double middle[3] = {0.55, 0.45, 0.52};
        unsigned cw = 0, cr = 0;
        ASSERT_TRUE(whole->InWhichCell(corner, cw));
        ASSERT_TRUE(reach->InWhichCell(corner, cr));
        EXPECT_EQ(cw, cr);
        const unsigned r = gimp ? 2 : 1;
        const unsigned n = reach->NumCellX;
        auto blockCells = [&](unsigned cell) {
            const unsigned ix = cell % n, iy = (cell / n) % n, iz = cell / (n * n);
            auto span = [&](unsigned i) { return std::min(i + r, n - 1) - (i > r ? i - r : 0) + 1; };
            return span(ix) * span(iy) * span(iz);
        };
        EXPECT_EQ(CountCells(*reach), blockCells(cr));
        const unsigned afterCorner = CountCells(*reach);
        ASSERT_TRUE(reach->InWhichCell(middle, cr));
        ASSERT_TRUE(reach->InWhichCell(middle, cr)); // found again: nothing new
        EXPECT_EQ(CountCells(*reach), afterCorner + blockCells(cr));

        // The records lie in index order whatever order the points reached
        // them in (the middle's block, made second, holds lower indices than
        // the corner's): a pass over the points walks them as it walks the
        // records made at set-up.
        ASSERT_NE(dynamic_cast<CGridNodeForNoContact*>(reach->Nodes[reach->Cells[cr]->Node[0]]), nullptr);
        unsigned pairs = 0;
        for (unsigned i = 0; i + 1 < reach->NumNode; ++i)
            if (reach->Nodes[i] && reach->Nodes[i + 1]) {
                ++pairs;
                ASSERT_EQ(reinterpret_cast<const char*>(reach->Nodes[i + 1]) -
                              reinterpret_cast<const char*>(reach->Nodes[i]),
                          static_cast<std::ptrdiff_t>(sizeof(CGridNodeForNoContact)))
                    << "node " << i;
            }
        for (unsigned c = 0; c + 1 < reach->NumCell; ++c)
            if (reach->Cells[c] && reach->Cells[c + 1]) {
                ++pairs;
                ASSERT_EQ(reach->Cells[c + 1], reach->Cells[c] + 1) << "cell " << c;
            }
        EXPECT_GT(pairs, 0u);

        for (unsigned c = 0; c < reach->NumCell; ++c) {
            const CBrickCell* a = reach->Cells[c];
            if (!a)
                continue;
            const CBrickCell* b = whole->Cells[c];
            for (int k = 0; k < 8; ++k) {
                ASSERT_EQ(a->Node[k], b->Node[k]) << "cell " << c;
                // Every node of a made cell exists.
                ASSERT_NE(reach->Nodes[a->Node[k]], nullptr);
            }
            for (int d = 0; d < 3; ++d)
                EXPECT_EQ(a->Boundary[d], b->Boundary[d]) << "cell " << c;
            EXPECT_EQ(a->Mass, 0.0);
            EXPECT_FALSE(a->HasParticle);
        }
        unsigned nodes = 0;
        for (unsigned i = 0; i < reach->NumNode; ++i) {
            const CGridPoint* a = reach->Nodes[i];
            if (!a)
                continue;
            ++nodes;
            const CGridPoint* b = whole->Nodes[i];
            for (int d = 0; d < 3; ++d) {
                EXPECT_EQ(std::memcmp(&a->Position[d], &b->Position[d], sizeof(double)), 0) << "node " << i;
                EXPECT_EQ(a->Mode[d], b->Mode[d]) << "node " << i;
            }
        }
        EXPECT_GT(nodes, 0u);
        EXPECT_LT(CountCells(*reach), reach->NumCell / 4);

        // Resets keep what was made; a new storage starts empty again.
        reach->NodeListClear(false);
        EXPECT_EQ(CountCells(*reach), afterCorner + blockCells(cr));
        // A pass over the whole grid has it made whole, as at set-up.
        reach->MakeEveryCell();
        EXPECT_EQ(CountCells(*reach), reach->NumCell);
        EXPECT_EQ(CountNodes(*reach), reach->NumNode);
        for (unsigned i = 0; i < reach->NumNode; ++i)
            for (int d = 0; d < 3; ++d) {
                ASSERT_EQ(std::memcmp(&reach->Nodes[i]->Position[d], &whole->Nodes[i]->Position[d], sizeof(double)), 0);
                ASSERT_EQ(reach->Nodes[i]->Mode[d], whole->Nodes[i]->Mode[d]);
            }
        reach->Create(true);
        EXPECT_EQ(CountCells(*reach), 0u);
        EXPECT_EQ(CountNodes(*reach), 0u);
    }
}

// A grid whose records are made on reach is refused only when its index
// tables do not fit: the same box with every record made at set-up is
// refused within a budget that takes the index easily.
TEST(GridSetup, MemoryCheckCountsTheRecordsMadeAtSetUp)
{
    Tolva::ScopedMemoryBudget budget(64.0 * 1024 * 1024);
    for (bool whole : {true, false}) {
        CParseXMP in;
        FillInput(in, 0.0, 1.0, 0.01); // 100^3 cells
        in.Output.cellresult = whole;
        CUniformGrid g;
        testing::internal::CaptureStdout();
        const bool ok = g.Initial(&in, 0);
        const std::string text = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ok, !whole);
        EXPECT_EQ(text.find("*** Input Error *** The grid of 1000000 cells needs") != std::string::npos, whole)
            << text;
    }
}

// The results that read every cell or node, a moving grid and several grids
// keep the whole lattice made at set-up.
TEST(GridCells, WholeGridResultsKeepTheWholeLattice)
{
    std::vector<std::function<void(CParseXMP&)>> asks = {
        [](CParseXMP& in) { in.Output.OutGridData = 1; },
        [](CParseXMP& in) { in.Output.cell_occupy = true; },
        [](CParseXMP& in) { in.Output.BoundaryForce = true; },
        [](CParseXMP& in) { in.Output.StaFragTimeInterval = 1.0e-6; },
        [](CParseXMP& in) { in.Output.GridLineResults["x"] = 0.5; },
        [](CParseXMP& in) { in.Output.ProfileLineResults["x"] = 0.5; },
        [](CParseXMP& in) {
            in.Output.TimeHistories.emplace_back();
            in.Output.TimeHistories.back().Points.push_back({{"x", 0.5}, {"y", 0.5}, {"z", 0.5}});
        },
        [](CParseXMP& in) { in.Grids[0].Cells["MovingGrid"]["enable"] = 1.0; },
        [](CParseXMP& in) { in.Solution.RequestFDM = true; },
    };
    for (std::size_t k = 0; k < asks.size(); ++k) {
        SCOPED_TRACE(k);
        CParseXMP in;
        FillInput(in, 0.0, 1.0, 0.25);
        asks[k](in);
        auto g = MakeGrid(in, false);
        ASSERT_TRUE(g);
        EXPECT_FALSE(g->CellsOnReach);
        EXPECT_EQ(CountCells(*g), g->NumCell);
        EXPECT_EQ(CountNodes(*g), g->NumNode);
    }
    // A time history of points on the particles only reads no grid.
    CParseXMP in;
    FillInput(in, 0.0, 1.0, 0.25);
    in.Output.TimeHistories.emplace_back();
    in.Output.TimeHistories.back().Particles.push_back({{"x", 0.5}, {"y", 0.5}, {"z", 0.5}});
    auto g = MakeGrid(in, false);
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->CellsOnReach);
    EXPECT_EQ(CountCells(*g), 0u);
}

TEST(GridCells, TransmittingFaceFlagsTheCellLayer)
{
    for (bool gimp : {false, true}) {
        for (bool dynamic : {false, true}) {
            CParseXMP in;
            FillInput(in, 0.0, 1.0, 0.25, gimp, dynamic);
            in.Grids[0].Cells["XMax"]["boundary"] = 3;
            auto g = MakeGrid(in);
            ASSERT_TRUE(g);
            EXPECT_TRUE(g->FlagBoundaryCells);
            const unsigned last = gimp ? g->NumCellX - 2 : g->NumCellX - 1;
            unsigned cell;
            const double p[3] = {0.99, 0.5, 0.5};
            ASSERT_TRUE(g->InWhichCell(p, cell));
            EXPECT_TRUE(g->Cells[cell]->Boundary[0]) << gimp << dynamic;
            EXPECT_FALSE(g->Cells[cell]->Boundary[1]);
            const double q[3] = {0.7, 0.5, 0.5};
            ASSERT_TRUE(g->InWhichCell(q, cell));
            EXPECT_FALSE(g->Cells[cell]->Boundary[0]);
            if (!dynamic && gimp) { // the padding layer carries no flag
                EXPECT_FALSE(g->Cells[last + 1 + g->NumCellX * 2 + g->NumCellXY * 2]->Boundary[0]);
            }
        }
    }
}

// --- set-up from input ---------------------------------------------------------

TEST(GridSetup, LatticeSnapsToWholeCellsAndPads)
{
    struct Case {
        double hi;
        bool gimp;
        unsigned cells;
        double lo, up;
    };
    const Case cases[] = {
        {1.04, false, 10, 0.0, 1.0},
        {1.06, false, 11, 0.0, 1.1},
        {1.04, true, 12, -0.1, 1.1},
    };
    for (const Case& c : cases) {
        CParseXMP in;
        FillInput(in, 0.0, c.hi, 0.1, c.gimp);
        auto g = MakeGrid(in);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->NumCellX, c.cells);
        EXPECT_EQ(g->NumNodeX, c.cells + 1);
        EXPECT_EQ(g->NumCell, c.cells * c.cells * c.cells);
        EXPECT_EQ(g->NumNode, (c.cells + 1) * (c.cells + 1) * (c.cells + 1));
        EXPECT_NEAR(g->SpanL[0], c.lo, 1e-12);
        EXPECT_NEAR(g->SpanU[0], c.up, 1e-12);
        EXPECT_EQ(g->CellType, c.gimp ? "Brick GIMP" : "Brick Linear");
        EXPECT_EQ(g->NodesPerCell, c.gimp ? 27 : 8);
        EXPECT_DOUBLE_EQ(g->NaturalScale[0], 20.0);
        EXPECT_DOUBLE_EQ(g->GradScale[1], 2.5);
        EXPECT_DOUBLE_EQ(g->InvDCell[2], 10.0);
        EXPECT_DOUBLE_EQ(g->MeanCellSize, 0.1);
    }
}

TEST(GridSetup, FaceCodesSetNodeFlags)
{
    for (bool gimp : {false, true}) {
        CParseXMP in;
        FillInput(in, 0.0, 1.0, 0.25, gimp);
        in.Grids[0].Cells["XMin"]["boundary"] = 2;
        auto g = MakeGrid(in);
        ASSERT_TRUE(g);
        EXPECT_TRUE(g->NoMoving[0]);
        EXPECT_FALSE(g->NoMoving[1]);
        const unsigned mid = g->NumNodeY / 2;
        for (unsigned jx = 0; jx < g->NumNodeX; ++jx) {
            const CGridPoint* n = g->Nodes[jx + g->NumNodeX * mid + g->NumNodeXY * mid];
            const bool onFace = jx == 0 || (gimp && jx == 1);
            EXPECT_EQ(n->Mode[0], onFace ? CGridPoint::AxisFixed : CGridPoint::AxisFree)
                << "gimp " << gimp << " jx " << jx;
            EXPECT_EQ(n->Mode[1], CGridPoint::AxisFree);
            EXPECT_EQ(n->Mode[2], CGridPoint::AxisFree);
        }
    }

}

// Every axis of an edge or corner node keeps the mode of the face normal to
// it, whatever order the faces are applied in; code 1 fixes all three axes
// and a fixed axis is never loosened by a one-sided face.
TEST(GridSetup, EdgeAndCornerNodesKeepAModePerAxis)
{
    const std::uint8_t F = CGridPoint::AxisFree, X = CGridPoint::AxisFixed, B = CGridPoint::AxisWallBelow,
                       A = CGridPoint::AxisWallAbove;
    struct Case {
        const char* what;
        std::map<std::string, double> codes;
        // Node lattice position (0 = low face, 2 = middle, 4 = high face).
        unsigned j[3];
        std::uint8_t mode[3];
    };
    const Case cases[] = {
        {"x-low 4 meets y-low 2", {{"XMin", 4}, {"YMin", 2}}, {0, 0, 2}, {B, X, F}},
        {"x-low 4 meets y-high 4", {{"XMin", 4}, {"YMax", 4}}, {0, 4, 2}, {B, A, F}},
        {"x-high 4 meets y-low 4 and z-high 4", {{"XMax", 4}, {"YMin", 4}, {"ZMax", 4}}, {4, 0, 4}, {A, B, A}},
        {"x-low 1 meets y-low 4", {{"XMin", 1}, {"YMin", 4}}, {0, 0, 2}, {X, X, X}},
        {"y-low 4 meets z-low 1", {{"YMin", 4}, {"ZMin", 1}}, {2, 0, 0}, {X, X, X}},
        {"x-low 4 face node", {{"XMin", 4}, {"YMin", 2}}, {0, 2, 2}, {B, F, F}},
        {"y-low 2 face node", {{"XMin", 4}, {"YMin", 2}}, {2, 0, 2}, {F, X, F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CParseXMP in;
        FillInput(in, 0.0, 1.0, 0.25);
        for (const auto& code : c.codes)
            in.Grids[0].Cells[code.first]["boundary"] = code.second;
        auto g = MakeGrid(in);
        ASSERT_TRUE(g);
        const CGridPoint* n = g->Nodes[c.j[0] + g->NumNodeX * c.j[1] + g->NumNodeXY * c.j[2]];
        ASSERT_NE(n, nullptr);
        for (int a = 0; a < 3; ++a)
            EXPECT_EQ(n->Mode[a], c.mode[a]) << "axis " << a;
    }
}

TEST(GridSetup, ContactSettingsAndMessages)
{
    struct Case {
        int components;
        double enable, failure;
        bool contact, failedToCom;
        const char* text;
    };
    const Case cases[] = {
        {1, 1.0, 1.0, false, true, "Disable contact method. \n"},
        {2, 1.0, 1.0, true, true, "Enable contact method. \n"},
        {2, 1.0, 0.0, true, false, "Enable contact method. \n"},
        {2, 0.0, 1.0, false, false, "Disable contact method. \n"},
    };
    for (const Case& c : cases) {
        CParseXMP in;
        FillInput(in, 0.0, 1.0, 0.5);
        in.ComponentNum = c.components;
        in.Contact["enable"] = c.enable;
        in.Contact["failure_to_component"] = c.failure;
        CUniformGrid g;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(g.Initial(&in, 0));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);
        EXPECT_EQ(g.Contact, c.contact);
        EXPECT_EQ(g.FailedParticleToCom, c.failedToCom);
        // The node class of the nodes a point reaches.
        const double p[3] = {0.25, 0.25, 0.25};
        unsigned cell = 0;
        ASSERT_TRUE(g.InWhichCell(p, cell));
        ASSERT_NE(g.Nodes[0], nullptr);
        EXPECT_NE(dynamic_cast<CGridNodeForContact*>(g.Nodes[0]) != nullptr, !c.contact);
    }
}

TEST(GridSetup, OptionsFromTheRecord)
{
    CParseXMP in;
    FillInput(in, 0.0, 1.0, 0.5);
    EXPECT_EQ(in.Grids[0].mass_cutoff, 2.220446049250313e-16);
    {
        auto g = MakeGrid(in);
        EXPECT_EQ(g->MassCutOff, 2.220446049250313e-16);
        EXPECT_TRUE(g->FixedGridSize);
        EXPECT_FALSE(g->FragmentStat);
    }
    in.Grids[0].mass_cutoff = 0.0;
    auto& mg = in.Grids[0].Cells["MovingGrid"];
    mg["enable"] = 1;
    mg["x_min"] = -5;
    mg["z_max"] = 7;
    mg["consider_failure_particle"] = 1;
    mg["time_step_factor"] = 0.5;
    in.Output.StaFragTimeInterval = 1e-6;
    in.Solution.RequestFDM = true;
    auto g = MakeGrid(in);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->MassCutOff, 0.0);
    EXPECT_FALSE(g->FixedGridSize);
    EXPECT_EQ(g->MovingSpanL[0], -5.0);
    EXPECT_EQ(g->MovingSpanL[1], -std::numeric_limits<double>::max());
    EXPECT_EQ(g->MovingSpanU[2], 7.0);
    EXPECT_FALSE(g->MovingWithoutFailedParticle);
    EXPECT_EQ(g->MovingTimeFactor, 0.5);
    EXPECT_EQ(g->NumCellX, 4u); // two cells of input, one finite-difference layer each side
    EXPECT_DOUBLE_EQ(g->SpanL[0], -0.5);
    ASSERT_TRUE(g->FragmentStat);
    for (unsigned i = 0; i < g->NumCell; ++i) {
        ASSERT_NE(g->Cells[i]->Frag, nullptr);
        EXPECT_EQ(g->Cells[i]->Frag->ID, -1);
    }
}

TEST(GridSetup, BadInputIsRefusedWithoutAllocation)
{
    const std::string box = "*** Input Error *** The low boundary of the grid is higher than the up one! \n";
    const std::string dcell = "*** Input Error *** DCell is mandatory for Grid input\n";
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double lo, hi, d;
        std::string text;
    };
    const Case cases[] = {
        {0.0, 1.0, 0.0, dcell},  {0.0, 1.0, -0.1, dcell}, {0.0, 1.0, nan, dcell},
        {0.0, 1.0, inf, dcell},  {1.0, 0.0, 0.1, box},    {0.0, 0.0, 0.1, box},
        {nan, 1.0, 0.1, box},    {0.0, inf, 0.1, box},
    };
    for (const Case& c : cases) {
        CParseXMP in;
        FillInput(in, c.lo, c.hi, c.d);
        CUniformGrid g;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(g.Initial(&in, 0));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text) << c.lo << " " << c.hi << " " << c.d;
        EXPECT_EQ(g.Nodes, nullptr);
        EXPECT_EQ(g.Cells, nullptr);
        EXPECT_EQ(g.NodeMark, nullptr);
    }
    // Lattices that do not fit 32-bit counts, or hold no whole cell.
    for (double d : {1e-6, 1e-12, 0.9}) {
        CParseXMP in;
        FillInput(in, 0.0, d == 0.9 ? 0.4 : 1.0, d);
        CUniformGrid g;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(g.Initial(&in, 0));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.rfind("*** Input Error *** ", 0), 0u) << out;
        EXPECT_EQ(g.Nodes, nullptr);
    }
    // A grid index the input does not have.
    CParseXMP in;
    FillInput(in, 0.0, 1.0, 0.1);
    CUniformGrid g;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(g.Initial(&in, 3));
    testing::internal::GetCapturedStdout();
}

TEST(GridSetup, BoundaryForcePerFace)
{
    CParseXMP in;
    FillInput(in, 0.0, 1.0, 0.5);
    in.Grids[0].Cells["XMin"]["boundary"] = 1;
    in.Grids[0].Cells["ZMax"]["boundary"] = 2;
    auto g = MakeGrid(in);
    ASSERT_TRUE(g);
    for (unsigned i = 0; i < g->NumNode; ++i) {
        CGridNodeProperty* p = g->Nodes[i]->FirstGetGridNodeByCom(0, false, false);
        p->Force[0] = 1.0;
        p->Force[1] = 2.0;
        p->Force[2] = 4.0;
    }
    g->CalBoundaryForce();
    // Each held axis of a node counts once, on the face that holds it: x-low
    // (fixed) takes its 9 nodes' x and y and the z of the 6 it does not share
    // with z-high; z-high (normal fixed) takes the z of its 9 nodes.
    EXPECT_EQ(g->BoundaryForce[0][0], -9.0);
    EXPECT_EQ(g->BoundaryForce[0][1], -18.0);
    EXPECT_EQ(g->BoundaryForce[0][2], -24.0);
    EXPECT_EQ(g->BoundaryForce[5][2], -36.0);
    EXPECT_EQ(g->BoundaryForce[5][0], 0.0);
    EXPECT_EQ(g->BoundaryForce[5][1], 0.0);
    // Free faces hold nothing, also where they meet the held faces.
    for (int f : {1, 2, 3, 4})
        for (int d = 0; d < 3; ++d)
            EXPECT_EQ(g->BoundaryForce[f][d], 0.0) << "face " << f << " axis " << d;
    // The faces' sum is the held nodes' whole reaction: x and y of the 15
    // fixed nodes, z of all 15 (9 + 6).
    double sum[3] = {0.0, 0.0, 0.0};
    for (int f = 0; f < 6; ++f)
        for (int d = 0; d < 3; ++d)
            sum[d] += g->BoundaryForce[f][d];
    EXPECT_EQ(sum[0], -9.0);
    EXPECT_EQ(sum[1], -18.0);
    EXPECT_EQ(sum[2], -60.0);
}

// The face that takes a held axis of an edge or corner node: the face normal
// to the axis when it holds it, else the node's first fixed face in the
// order x, y, z; none where no face holds the axis.
TEST(GridSetup, ReactionFaceOfEdgeAndCornerNodes)
{
    CParseXMP in;
    FillInput(in, 0.0, 1.0, 0.5);
    const char* faces[] = {"XMin", "XMax", "YMin", "YMax", "ZMin", "ZMax"};
    struct Row
    {
        int Codes[6];
        int On[3];      // fx, fy, fz
        int Expect[3];  // the face of x, y, z
    };
    const Row rows[] = {
        {{1, 0, 0, 0, 1, 0}, {0, -1, 0}, {0, 0, 4}},    // two fixed faces: each its normal, y to x-low
        {{2, 0, 0, 0, 1, 0}, {0, -1, 0}, {0, 4, 4}},    // slip side on a fixed base
        {{0, 0, 0, 0, 1, 0}, {0, -1, 0}, {4, 4, 4}},    // free side on a fixed base
        {{2, 0, 2, 0, 1, 0}, {0, 0, 0}, {0, 2, 4}},     // corner of two slip sides and the base
        {{2, 0, 2, 0, 2, 0}, {0, 0, 0}, {0, 2, 4}},     // corner of three slip faces
        {{0, 2, 0, 0, 0, 0}, {1, -1, -1}, {1, -1, -1}}, // a slip face alone: its normal
        {{0, 0, 0, 4, 0, 1}, {-1, 1, 1}, {5, 3, 5}},    // one-sided side on a fixed top
        {{3, 0, 0, 0, 0, 0}, {0, -1, -1}, {-1, -1, -1}}, // transmitting
        {{0, 0, 0, 0, 0, 0}, {0, 0, 0}, {-1, -1, -1}},  // free corner
    };
    for (const Row& r : rows) {
        for (int f = 0; f < 6; ++f)
            in.Grids[0].Cells[faces[f]]["boundary"] = r.Codes[f];
        auto g = MakeGrid(in);
        ASSERT_TRUE(g);
        for (int d = 0; d < 3; ++d)
            EXPECT_EQ(g->ReactionFace(r.On[0], r.On[1], r.On[2], d), r.Expect[d])
                << "codes " << r.Codes[0] << r.Codes[1] << r.Codes[2] << r.Codes[3] << r.Codes[4] << r.Codes[5]
                << " axis " << d;
    }
}

TEST(GridSetup, OverlapMarks)
{
    CParseXMP in;
    FillInput(in, 0.0, 1.0, 0.25);
    CUniformGrid g;
    g.OverlapRole = 1;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(g.Initial(&in, 0));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(g.NumCellX, 8u); // 4 + two overlap layers each side
    EXPECT_EQ(g.Cells[0]->OverlapMark[1], 1);
    EXPECT_EQ(g.Cells[0]->OverlapMark[0], 0);
    const unsigned inner = 1 + 8 + 64;
    EXPECT_EQ(g.Cells[inner]->OverlapMark[0], 1);
    EXPECT_EQ(g.Cells[inner + 1]->OverlapMark[0], 0);
    EXPECT_EQ(*g.Nodes[g.NumNode - 1]->OverlapMark, 1);
    EXPECT_EQ(*g.Nodes[4]->OverlapMark, 0);
}

TEST(GridRecords, DynamicCellsGetAndReleaseTheirRecords)
{
    CParseXMP in;
    FillInput(in, 0.0, 1.0, 0.25, false, true);
    in.Output.StaFragTimeInterval = 1e-3;
    CUniformGrid g;
    g.OverlapRole = 1;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(g.Initial(&in, 0));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(g.NumCellX, 8u);
    unsigned cell;
    const double corner[3] = {-0.45, -0.45, -0.45}; // cell (0, 0, 0)
    ASSERT_TRUE(g.InWhichCell(corner, cell));
    ASSERT_EQ(cell, 0u);
    CBrickCell* c = g.Cells[cell];
    ASSERT_NE(c->Frag, nullptr);
    EXPECT_EQ(c->Frag->ID, -1);
    ASSERT_NE(c->OverlapMark, nullptr);
    EXPECT_EQ(c->OverlapMark[1], 1);
    EXPECT_EQ(*g.Nodes[c->Node[6]]->OverlapMark, 1);
    c->Frag->ID = 5;
    c->Frag->Count = 9;
    // A moving-grid refresh re-initialises the record in place.
    g.Create(false);
    EXPECT_EQ(g.Cells[cell]->Frag->ID, -1);
    g.Cells[cell]->Frag->ID = 5;
    // Freed with its cell, fresh when the cell comes back.
    g.NodeListClear(false);
    EXPECT_EQ(g.Cells[cell], nullptr);
    ASSERT_TRUE(g.InWhichCell(corner, cell));
    EXPECT_EQ(g.Cells[cell]->Frag->ID, -1);
    EXPECT_EQ(g.Cells[cell]->Frag->Count, 0u);
    const double inner[3] = {-0.2, -0.2, -0.2}; // cell (1, 1, 1)
    ASSERT_TRUE(g.InWhichCell(inner, cell));
    EXPECT_EQ(g.Cells[cell]->OverlapMark[0], 1);
    EXPECT_EQ(g.Cells[cell]->OverlapMark[1], 0);
    // A second full set-up on the same grid starts over cleanly.
    g.Create(true);
    EXPECT_EQ(CountCells(g), 0u);
}

// --- restart records -------------------------------------------------------------

std::string TempPath(const std::string& name)
{
    return ::testing::TempDir() + "grid_" + name + ".xq";
}

std::vector<unsigned char> Gunzip(const std::string& path)
{
    std::vector<unsigned char> out;
    gzFile f = gzopen(path.c_str(), "rb");
    unsigned char buf[4096];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0)
        out.insert(out.end(), buf, buf + n);
    gzclose(f);
    return out;
}

void Gzip(const std::string& path, const unsigned char* bytes, size_t n)
{
    gzFile f = gzopen(path.c_str(), "wb1");
    if (n)
        gzwrite(f, bytes, static_cast<unsigned>(n));
    gzclose(f);
}

bool Save(CGrid& g, const std::string& path)
{
    CDatabaseFile db;
    if (!db.Open(path, CGZFile::Write))
        return false;
    const bool ok = g.Serialize(db);
    return db.Close() && ok;
}

bool Load(CGrid& g, const std::string& path)
{
    CDatabaseFile db;
    if (!db.Open(path, CGZFile::Read))
        return false;
    const bool ok = g.Unserialize(db);
    db.Close();
    return ok;
}

TEST(GridRestart, RoundTripKeepsTheGrid)
{
    CParseXMP in;
    FillInput(in, 0.0, 1.04, 0.1, true);
    in.Grids[0].Cells["XMin"]["boundary"] = 4;
    in.Grids[0].Cells["YMax"]["boundary"] = 3;
    in.Grids[0].Cells["MovingGrid"]["enable"] = 1;
    in.Grids[0].Cells["MovingGrid"]["x_max"] = 3;
    auto a = MakeGrid(in);
    ASSERT_TRUE(a);
    a->NoMoving[4] = true;
    const std::string path = TempPath("roundtrip");
    ASSERT_TRUE(Save(*a, path));

    CUniformGrid b;
    ASSERT_TRUE(Load(b, path));
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(b.SpanL[k], a->SpanL[k]);
        EXPECT_EQ(b.SpanU[k], a->SpanU[k]);
        EXPECT_EQ(b.DCell[k], a->DCell[k]);
        EXPECT_EQ(b.InitDCell[k], a->InitDCell[k]);
        EXPECT_EQ(b.MovingSpanL[k], a->MovingSpanL[k]);
        EXPECT_EQ(b.MovingSpanU[k], a->MovingSpanU[k]);
    }
    EXPECT_EQ(b.NumCellX, 12u); // no second padding
    EXPECT_EQ(b.NumNode, a->NumNode);
    for (int f = 0; f < 6; ++f) {
        EXPECT_EQ(b.Boundary[f], a->Boundary[f]);
        EXPECT_EQ(b.NoMoving[f], a->NoMoving[f]);
    }
    EXPECT_EQ(b.Boundary[0], 4);
    EXPECT_TRUE(b.GIMP);
    EXPECT_EQ(b.NodesPerCell, 27);
    EXPECT_EQ(b.CellType, "Brick GIMP");
    EXPECT_FALSE(b.FixedGridSize);
    EXPECT_EQ(b.MassCutOff, a->MassCutOff);
    EXPECT_EQ(b.MovingTimeFactor, a->MovingTimeFactor);
    // The transmitting face keeps its cell flags and node flags come back.
    EXPECT_TRUE(b.FlagBoundaryCells);
    unsigned cell;
    const double p[3] = {0.5, 0.99, 0.5};
    ASSERT_TRUE(b.InWhichCell(p, cell));
    EXPECT_TRUE(b.Cells[cell]->Boundary[1]);
    EXPECT_TRUE(b.Nodes[1 + b.NumNodeX * 5 + b.NumNodeXY * 5]->IsConstrained(0));
    EXPECT_NE(dynamic_cast<CGridNodeForNoContact*>(b.Nodes[0]), nullptr);
    EXPECT_EQ(dynamic_cast<CThermalGridNodeForNoContact*>(b.Nodes[0]), nullptr);

    // Heat data switch on the thermal node class.
    a->HeatCondition = true;
    ASSERT_TRUE(Save(*a, path));
    CUniformGrid c;
    ASSERT_TRUE(Load(c, path));
    EXPECT_TRUE(c.HeatCondition);
    EXPECT_NE(dynamic_cast<CThermalGridNodeForNoContact*>(c.Nodes[0]), nullptr);
}

TEST(GridRestart, SparseRecordsAndUnknownNames)
{
    const std::string path = TempPath("sparse");
    {
        CDatabaseFile db;
        ASSERT_TRUE(db.Open(path, CGZFile::Write));
        db.WriteNameAndType("DCell", CDatabaseFile::TypeGroup);
        db.BeginWritingGroup();
        for (int a = 0; a < 3; ++a)
            db.WriteFloat64(0.5);
        db.EndWritingGroup();
        db.WriteNameAndType("FutureRecord", CDatabaseFile::TypeString);
        db.WriteString("something new");
        db.WriteNameAndType("FutureGroup", CDatabaseFile::TypeGroup);
        db.BeginWritingGroup();
        db.WriteFloat64(1.0);
        db.EndWritingGroup();
        db.WriteNameAndType("Span", CDatabaseFile::TypeGroup);
        db.BeginWritingGroup();
        for (int a = 0; a < 3; ++a) {
            db.WriteFloat64(0.0);
            db.WriteFloat64(2.0);
        }
        db.EndWritingGroup();
        db.WriteNameAndType("End", CDatabaseFile::TypeEnd);
        ASSERT_TRUE(db.Close());
    }
    CUniformGrid g;
    g.FixedGridSize = false;
    ASSERT_TRUE(Load(g, path));
    EXPECT_TRUE(g.FixedGridSize);
    EXPECT_EQ(g.NumCellX, 4u);
    EXPECT_EQ(g.SpanU[2], 2.0);
}

TEST(GridRestart, DamagedRecordsAreRefused)
{
    CParseXMP in;
    FillInput(in, 0.0, 1.0, 0.25);
    auto a = MakeGrid(in);
    ASSERT_TRUE(a);
    const std::string path = TempPath("full");
    ASSERT_TRUE(Save(*a, path));
    const std::vector<unsigned char> bytes = Gunzip(path);
    ASSERT_GT(bytes.size(), 100u);
    const std::string cut = TempPath("cut");
    for (size_t n = 0; n < bytes.size(); ++n) {
        Gzip(cut, bytes.data(), n);
        CUniformGrid g;
        EXPECT_FALSE(Load(g, cut)) << "truncated to " << n;
        EXPECT_EQ(g.Nodes, nullptr);
    }
    Gzip(cut, bytes.data(), bytes.size());
    CUniformGrid whole;
    EXPECT_TRUE(Load(whole, cut));

    // Without "DCell", with a zero cell size, an inverted box or a short
    // "DCell" group: refused.
    for (int variant = 0; variant < 4; ++variant) {
        const std::string p = TempPath("bad");
        CDatabaseFile db;
        ASSERT_TRUE(db.Open(p, CGZFile::Write));
        if (variant != 0) {
            db.WriteNameAndType("DCell", CDatabaseFile::TypeGroup);
            db.BeginWritingGroup();
            for (int k = 0; k < (variant == 3 ? 2 : 3); ++k)
                db.WriteFloat64(variant == 1 ? 0.0 : 0.5);
            db.EndWritingGroup();
        }
        db.WriteNameAndType("Span", CDatabaseFile::TypeGroup);
        db.BeginWritingGroup();
        for (int k = 0; k < 3; ++k) {
            db.WriteFloat64(variant == 2 ? 2.0 : 0.0);
            db.WriteFloat64(variant == 2 ? 0.0 : 2.0);
        }
        db.EndWritingGroup();
        db.WriteNameAndType("End", CDatabaseFile::TypeEnd);
        ASSERT_TRUE(db.Close());
        CUniformGrid g;
        EXPECT_FALSE(Load(g, p)) << "variant " << variant;
        EXPECT_EQ(g.Nodes, nullptr);
    }
}

TEST(GridRestart, SerializeReportsAFailedStream)
{
    CParseXMP in;
    FillInput(in, 0.0, 1.0, 0.5);
    auto a = MakeGrid(in);
    ASSERT_TRUE(a);
    CDatabaseFile db; // never opened: nothing can be written
    EXPECT_FALSE(a->Serialize(db));
}

TEST(GridReport, WriteListsOptions)
{
    CParseXMP in;
    FillInput(in, 0.0, 1.0, 0.5, true);
    auto g = MakeGrid(in);
    ASSERT_TRUE(g);
    std::ostringstream log;
    testing::internal::CaptureStdout();
    g->write(log);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(console, "GIMP option on\n\nStatic cell\n\n");
    const std::string text = log.str();
    EXPECT_EQ(text.rfind("Number of Grid nodes: 125\nNumber of cells: 4 x 4 x 4: [-0.5, 1.5] ", 0), 0u)
        << text;
    EXPECT_NE(text.find("\nGIMP option on\n\nStatic cell\n\nCell Type: Brick GIMP\n\n"), std::string::npos);
}

} // namespace
