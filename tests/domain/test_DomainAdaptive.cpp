// Model building on the adaptive grid, the particles' root cells and the
// refinement of the trees with particle splitting.

#include "AdaptiveTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>

namespace {

// Per body: mass, volume, internal energy, momentum x, y, z.
std::vector<std::array<double, 6>> Totals(CDomain& d)
{
    std::vector<std::array<double, 6>> t(d.BodyNum, std::array<double, 6>{});
    for (std::uint16_t b = 0; b < d.BodyNum; ++b)
        for (const CParticle& p : d.Bodies[b]->Particles) {
            t[b][0] += p.Mass;
            t[b][1] += p.Volume;
            t[b][2] += p.InternalEnergy;
            for (int a = 0; a < 3; ++a)
                t[b][3 + a] += p.Mass * p.Velocity[a];
        }
    return t;
}

// How often each particle (body, index) is listed in a leaf.
std::map<std::pair<std::uint32_t, std::uint32_t>, int> LeafListings(CAGrid& g)
{
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> seen;
    std::vector<AdaptCell*> leaves;
    g.CollectLeaves(leaves);
    EXPECT_EQ(leaves.size(), g.LeafNum);
    for (const AdaptCell* leaf : leaves) {
        EXPECT_EQ(leaf->ParID.size(), static_cast<std::size_t>(leaf->ParNum));
        for (std::int32_t k = 0; k < leaf->ParNum; ++k)
            ++seen[{leaf->BodyID[k], leaf->ParID[k]}];
    }
    return seen;
}

// A row of root cells of size 1: a hot particle (mass 1000: volume 1, size
// 1) at the centre of root 0 and a cold one at the centre of each further
// occupied root.
struct HotRow : AdaptiveModel
{
    HotRow(unsigned roots, unsigned occupied, double hot = 1.0) : AdaptiveModel(roots, 1, 1)
    {
        AddPoints("hot", {{1000.0, 0.5, 0.5, 0.5}});
        CParseXMP::BodyProp& cold = AddPoints("cold", {});
        for (unsigned r = 1; r < occupied; ++r)
            cold.Points.push_back({{"mass", 1000.0}, {"x", r + 0.5}, {"y", 0.5}, {"z", 0.5}});
        EXPECT_TRUE(Build()) << Err.str();
        Body(0).Particles[0].InternalEnergy = hot;
        Enter();
    }
};

} // namespace

TEST(DomainAdaptiveSetUp, RefusedInputs)
{
    const struct
    {
        const char* name;
        std::function<void(AdaptiveModel&)> edit;
        std::string message;
    } cases[] = {
        {"Boolean body", [](AdaptiveModel& m) { m.AddBody("Bool", "b"); }, "Can't find the body type Bool\n"},
        {"element body", [](AdaptiveModel& m) { m.AddBody("BlockForFEM", "b"); },
         "Can't find the body type BlockForFEM\n"},
        {"strength model outside the 22",
         [](AdaptiveModel& m) {
             m.In.Materials[0].StrengthModel = "Viscoelastic";
             m.AddPoints("p", {{1, 0.5, 0.5, 0.5}});
         },
         "Can't find Viscoelastic strength model\n"},
        {"unknown material", [](AdaptiveModel& m) { m.AddPoints("p", {{1, 0.5, 0.5, 0.5}}, "steel"); },
         "Can't find the material steel at the body p\n"},
        {"bad body parameters", [](AdaptiveModel& m) { m.AddBody("Block", "b", {{"dp", 0}}); },
         "Can't create body b which is because the parameter for this body is wrong! \n"},
        {"regular grid", [](AdaptiveModel& m) { m.In.Grids[0].CellType = "regular"; },
         "Can't find the grid type regular\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AdaptiveModel m(2, 2, 2, 0.5);
        c.edit(m);
        EXPECT_FALSE(m.Build());
        EXPECT_NE(m.Err.str().find(c.message), std::string::npos) << m.Err.str();
    }
}

TEST(DomainAdaptiveSetUp, StartValuesCutOffAndRootCells)
{
    const struct
    {
        double cell;
        double cutOff;
    } cutOffs[] = {
        {0.1, 2.220446049250313e-16},        // one cell of 1000 kg/m3 holds 1 kg: kept
        {0.2, 2.220446049250313e-16 * 8.0},  // 8 kg: scaled
    };
    for (const auto& c : cutOffs) {
        SCOPED_TRACE(c.cell);
        AdaptiveModel m(10, 10, 10, c.cell);
        m.AddBody("Block", "b", {{"dp", c.cell / 2}, {"lx", 3 * c.cell}, {"ly", c.cell}, {"lz", c.cell}});
        m.AddPoints("outside", {{1.0, -0.5, 0.5, 0.5}, {1.0, 0.5 * c.cell, 0.5 * c.cell, 0.5 * c.cell}});
        ASSERT_TRUE(m.Build()) << m.Err.str();
        EXPECT_DOUBLE_EQ(m.Grid().MassCutOff, c.cutOff);
        EXPECT_NE(m.Out.str().find(" ----- Body 1\n"), std::string::npos);
        for (std::uint16_t b = 0; b < 2; ++b)
            for (const CParticle& p : m.Body(b).Particles) {
                ASSERT_TRUE(p.HasExtraProp(MPM::ParticleSize) && p.HasExtraProp(MPM::SplitCount));
                EXPECT_DOUBLE_EQ(p[MPM::ParticleSize], std::cbrt(p.Volume));
                EXPECT_EQ(p[MPM::SplitCount], 0.0);
                EXPECT_DOUBLE_EQ(p.Volume, p.Mass / 1000.0);
            }

        m.Enter();
        EXPECT_TRUE(m.Body(1).Particles[0].OutOfGrid);
        EXPECT_FALSE(m.Body(1).Particles[1].OutOfGrid);
        std::size_t listed = 0;
        for (std::uint32_t r = 0; r < m.Grid().RootCellNum; ++r) {
            listed += m.Dom.RootParID[r].size();
            ASSERT_EQ(m.Dom.RootParID[r].size(), m.Dom.RootBodyID[r].size());
        }
        EXPECT_EQ(listed, m.Body(0).Particles.size() + 1);
        EXPECT_EQ(m.Dom.RootParID[0].size(), 8u + 1u);
        EXPECT_EQ(m.Dom.RootBodyID[0].back(), 1u);
    }
}

TEST(DomainAdaptiveRefinement, WhenCellsRefineAndParticlesSplit)
{
    {
        SCOPED_TRACE("no occupied root cell");
        AdaptiveModel m(2, 1, 1);
        m.AddPoints("p", {{1000.0, -3.0, 0.5, 0.5}});
        ASSERT_TRUE(m.Build());
        m.Body(0).Particles[0].InternalEnergy = 1.0;
        m.Enter();
        m.FullUpdate(true);
        EXPECT_EQ(m.Dom.MeanCellEnergy, 0.0);
        EXPECT_EQ(m.Grid().LeafNum, 2u);
    }
    {
        SCOPED_TRACE("reference value at 1e-10");
        HotRow m(2, 2, 2e-10); // mean 1e-10
        m.FullUpdate(true);
        EXPECT_DOUBLE_EQ(m.Dom.MeanCellEnergy, 1e-10);
        EXPECT_EQ(m.Grid().LeafNum, 2u);
    }
    {
        SCOPED_TRACE("a particle near the faces is not split while its cell refines");
        HotRow m(2, 2);
        m.Body(0).Particles[0].Position[0] = 0.2; // size 1: its split would leave the cell
        m.FullUpdate(true);
        ASSERT_NE(m.Grid().RootCells[0]->FirstChild, nullptr);
        EXPECT_EQ(m.Body(0).Particles.size(), 1u);
        EXPECT_EQ(m.Body(0).Particles[0][MPM::SplitCount], 0.0);
        EXPECT_EQ(m.Grid().LeafNum, 8u + 7u + 1u); // child 0 holds it all and refines too
    }
    {
        SCOPED_TRACE("a particle on the box's upper faces goes to the last child");
        HotRow m(2, 2);
        CBody& hot = m.Body(0);
        hot.Particles.push_back(hot.Particles[0]);
        hot.Particles.back().ExtraProp = nullptr;
        hot.Particles.back().CopyExtraProp(hot.ExtraPropCount, hot.Particles[0].ExtraProp);
        hot.Particles.back().InternalEnergy = 0.0;
        hot.Particles.back().Position[0] = 0.25;
        hot.Particles.back().Position[1] = hot.Particles.back().Position[2] = 1.0;
        hot.ParticleCount = 2;
        m.Enter();
        m.FullUpdate(true);
        const AdaptCell* last = m.Grid().RootCells[0]->FirstChild;
        for (int c = 0; c < 6; ++c)
            last = last->NextSibling;
        ASSERT_EQ(last->ID, 6); // (0, 1, 1)
        EXPECT_EQ(LeafListings(m.Grid()).count({0u, 1u}), 1u);
        EXPECT_NE(std::find(last->ParID.begin(), last->ParID.end(), 1u), last->ParID.end());
    }
    {
        SCOPED_TRACE("the seven split positions");
        HotRow m(2, 2);
        CParticle& hot = m.Body(0).Particles[0];
        hot[MPM::StrainXX] = 0.2;
        hot[MPM::StrainZZ] = -0.2;
        hot.Velocity[1] = 3.0;
        m.FullUpdate(true);
        const std::vector<CParticle>& ps = m.Body(0).Particles;
        ASSERT_EQ(ps.size(), 8u);
        EXPECT_EQ(m.Body(0).ParticleCount, 8u);
        const double L[3] = {1.2, 1.0, 0.8};
        const double q[3] = {0.5 - 0.3, 0.5 - 0.25, 0.5 - 0.2};
        const int offsets[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                   {1, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 1, 1}};
        for (int k = 0; k < 8; ++k) {
            SCOPED_TRACE(k);
            for (int a = 0; a < 3; ++a)
                EXPECT_NEAR(ps[k].Position[a], q[a] + offsets[k][a] * L[a] / 2, 1e-15);
            EXPECT_EQ(ps[k].Mass, 125.0);
            EXPECT_EQ(ps[k].Volume, 0.125);
            EXPECT_EQ(ps[k].InternalEnergy, 0.125);
            EXPECT_EQ(ps[k].Velocity[1], 3.0);
            EXPECT_EQ(ps[k][MPM::ParticleSize], 0.5);
            EXPECT_EQ(ps[k][MPM::SplitCount], 1.0);
            EXPECT_EQ(ps[k][MPM::StrainXX], 0.2);
            for (int j = 0; j < k; ++j)
                EXPECT_NE(ps[k].ExtraProp, ps[j].ExtraProp);
        }
        // Each split particle lies in its own child, which does not refine.
        EXPECT_EQ(m.Grid().LeafNum, 8u + 1u);
        for (const AdaptCell* c = m.Grid().RootCells[0]->FirstChild; c; c = c->NextSibling)
            EXPECT_EQ(c->ParNum, 1);
    }
    {
        SCOPED_TRACE("split again one level down, never twice at one level; coarsening keeps the splits");
        HotRow m(10, 10); // mean 0.1: a child with 1/8 of the energy refines
        m.FullUpdate(true);
        EXPECT_EQ(m.Body(0).Particles.size(), 64u);
        for (const CParticle& p : m.Body(0).Particles)
            EXPECT_EQ(p[MPM::SplitCount], 2.0);
        // Root 1 borders level-2 cells: it is refined too (its cold particle
        // split once), so that no leaf borders one two levels finer.
        EXPECT_EQ(m.Grid().LeafNum, 64u + 8u + 8u);
        EXPECT_EQ(m.Body(1).Particles.size(), 9u + 7u);
        m.FullUpdate(false);
        EXPECT_EQ(m.Body(0).Particles.size(), 64u);
        EXPECT_EQ(m.Grid().LeafNum, 64u + 8u + 8u);

        // The energy moves to root 5 (cold particle 4): roots 0 and 1 lose
        // their children, their particles stay split; root 5 refines twice,
        // its neighbours 4 and 6 once.
        for (CParticle& p : m.Body(0).Particles)
            p.InternalEnergy = 0.0;
        m.Body(1).Particles[4].InternalEnergy = 1.0;
        m.FullUpdate(false);
        EXPECT_EQ(m.Grid().RootCells[0]->FirstChild, nullptr);
        EXPECT_EQ(m.Grid().RootCells[1]->FirstChild, nullptr);
        ASSERT_NE(m.Grid().RootCells[5]->FirstChild, nullptr);
        EXPECT_NE(m.Grid().RootCells[5]->FirstChild->FirstChild, nullptr);
        EXPECT_NE(m.Grid().RootCells[4]->FirstChild, nullptr);
        EXPECT_NE(m.Grid().RootCells[6]->FirstChild, nullptr);
        EXPECT_EQ(m.Body(0).Particles.size(), 64u);
        EXPECT_EQ(m.Body(0).Particles[63][MPM::SplitCount], 2.0);
        EXPECT_EQ(m.Body(1).Particles.size(), 16u + 7u + 8u * 7u + 2u * 7u);
        EXPECT_EQ(m.Grid().RootCells[0]->ParNum, 64);
    }
}

TEST(DomainAdaptiveRefinement, SplittingConservesEveryBodyAndListsEachParticleOnce)
{
    AdaptiveModel m(4, 3, 2, 0.01);
    m.AddBody("Block", "a", {{"dp", 0.0025}, {"lx", 0.02}, {"ly", 0.02}, {"lz", 0.02}});
    m.AddBody("Block", "b", {{"dp", 0.0025}, {"x0", 0.02}, {"lx", 0.02}, {"ly", 0.03}, {"lz", 0.01}});
    ASSERT_TRUE(m.Build()) << m.Err.str();
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (std::uint16_t b = 0; b < 2; ++b)
        for (CParticle& p : m.Body(b).Particles) {
            // Energy gathers near the corner (0.02, 0.01, 0.01).
            const double r2 = std::pow(p.Position[0] - 0.02, 2) + std::pow(p.Position[1] - 0.01, 2) +
                              std::pow(p.Position[2] - 0.01, 2);
            p.InternalEnergy = std::exp(-r2 / 1e-5) * (0.5 + u(rng));
            for (int a = 0; a < 3; ++a)
                p.Velocity[a] = u(rng) - 0.5;
        }
    const auto before = Totals(m.Dom);
    m.Enter();
    for (int step = 0; step < 12; ++step) {
        SCOPED_TRACE(step);
        m.Dom.UpdateAdaptiveGrid(static_cast<std::uint32_t>(step));
        const auto after = Totals(m.Dom);
        for (std::uint16_t b = 0; b < 2; ++b)
            for (int i = 0; i < 6; ++i) {
                const double scale = i < 3 ? std::fabs(before[b][i]) : before[b][0]; // momentum: m x 1 m/s
                EXPECT_NEAR(after[b][i], before[b][i], 1e-12 * scale) << "body " << b << " value " << i;
            }
        const auto seen = LeafListings(m.Grid());
        std::size_t particles = 0;
        for (std::uint16_t b = 0; b < 2; ++b)
            for (std::uint32_t i = 0; i < m.Body(b).Particles.size(); ++i, ++particles) {
                const auto it = seen.find({b, i});
                ASSERT_TRUE(it != seen.end() && it->second == 1) << "body " << b << " particle " << i;
            }
        EXPECT_EQ(seen.size(), particles);
        // Trees are balanced: every hanging node of a leaf has its slot.
        std::vector<AdaptCell*> leaves;
        m.Grid().CollectLeaves(leaves);
        for (std::size_t l = 0; l < leaves.size(); ++l) {
            int slotted = 0;
            for (int k = 8; k < 26; ++k)
                slotted += leaves[l]->SlotNode[k] >= 0;
            EXPECT_EQ(slotted, leaves[l]->HangNodeNum) << "leaf " << l;
        }
        // Particles drift by a quarter of a level-2 cell between updates.
        for (std::uint16_t b = 0; b < 2; ++b)
            for (CParticle& p : m.Body(b).Particles)
                p.Position[0] = std::min(p.Position[0] + 0.0025 / 4, 0.04);
    }
    EXPECT_GT(m.Body(0).Particles.size() + m.Body(1).Particles.size(), 512u + 384u);
    EXPECT_GT(m.Grid().LeafNum, m.Grid().RootCellNum + 7);
}

namespace {

// Checks that grid `reach` (trees made on reach) holds what grid `whole`
// (made whole at set-up) holds wherever it made something; returns the
// number of root cells it made.
std::uint32_t ExpectMadeAsWhole(const CAGrid& reach, const CAGrid& whole)
{
    EXPECT_TRUE(reach.RootsOnReach());
    EXPECT_FALSE(whole.RootsOnReach());
    EXPECT_EQ(reach.NodeNum, whole.NodeNum);
    EXPECT_EQ(reach.LeafNum, whole.LeafNum);
    EXPECT_EQ(reach.Nodes.size(), whole.Nodes.size());
    // Nodes: every lattice node made is the whole grid's; every node made by
    // refinement has the id the whole grid gives it.
    for (std::size_t n = 0; n < std::min(reach.Nodes.size(), whole.Nodes.size()); ++n) {
        const CGridPoint* a = reach.Nodes[n];
        if (a == nullptr) {
            EXPECT_LT(n, reach.BasicNodeNum);
            continue;
        }
        const CGridPoint* b = whole.Nodes[n];
        for (int d = 0; d < 3; ++d) {
            EXPECT_EQ(a->Position[d], b->Position[d]) << "node " << n;
            EXPECT_EQ(a->Mode[d], b->Mode[d]) << "node " << n;
        }
    }
    std::uint32_t made = 0;
    std::vector<AdaptCell*> la, lb;
    for (std::uint32_t r = 0; r < whole.RootCellNum; ++r) {
        EXPECT_EQ(reach.RootNodeList[r], whole.RootNodeList[r]) << "root " << r;
        const AdaptCell* b = whole.RootCells[r];
        const AdaptCell* a = reach.RootCells[r];
        if (a == nullptr) {
            // Not made: a bare leaf without particles in the whole grid.
            EXPECT_EQ(b->FirstChild, nullptr) << "root " << r;
            EXPECT_EQ(b->ParNum, 0) << "root " << r;
            EXPECT_EQ(b->HangNodeNum, 0) << "root " << r;
            continue;
        }
        ++made;
        la.clear();
        lb.clear();
        const auto collect = [](const AdaptCell* c, std::vector<AdaptCell*>& out, const auto& self) -> void {
            if (c->FirstChild == nullptr) {
                out.push_back(const_cast<AdaptCell*>(c));
                return;
            }
            for (const AdaptCell* k = c->FirstChild; k; k = k->NextSibling)
                self(k, out, self);
        };
        collect(a, la, collect);
        collect(b, lb, collect);
        EXPECT_EQ(la.size(), lb.size()) << "root " << r;
        for (std::size_t l = 0; l < std::min(la.size(), lb.size()); ++l) {
            const AdaptCell& x = *la[l];
            const AdaptCell& y = *lb[l];
            EXPECT_EQ(x.Level, y.Level);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(x.Origin[k], y.Origin[k]);
            EXPECT_EQ(x.NodeIDSet, y.NodeIDSet) << "root " << r << " leaf " << l;
            for (int k = 0; k < 8; ++k)
                EXPECT_EQ(x.NodeID[k], y.NodeID[k]) << "root " << r << " leaf " << l;
            for (int s = 0; s < 26; ++s) {
                EXPECT_EQ(x.SlotNode[s], y.SlotNode[s]) << "root " << r << " leaf " << l;
                if (x.SlotNode[s] >= 0)
                    EXPECT_NE(reach.Nodes[static_cast<std::size_t>(x.SlotNode[s])], nullptr);
            }
            EXPECT_EQ(x.HangNode, y.HangNode);
            EXPECT_EQ(x.ParNum, y.ParNum);
            EXPECT_EQ(x.ParID, y.ParID);
            EXPECT_EQ(x.BodyID, y.BodyID);
        }
    }
    return made;
}

} // namespace

// The trees, root cells and lattice nodes made where the particles reach
// hold, where made, what the grid made whole at set-up holds (node ids and
// positions, face rules, leaves, slots, hanging nodes, particle lists), at
// the first update, at rebuilds and at the steps between, while the
// particles move into root cells not made before; a root cell never made is
// a bare leaf without particles in the whole grid. Cases: a hot point in the
// corner root cell on faces of each code and one in the middle, on and off
// the root node planes.
TEST(DomainAdaptiveRefinement, TreesMadeOnReachMatchTheWholeGridWhereReached)
{
    struct Case
    {
        const char* Name;
        double Hot[3];
        double Shift; // added to x between updates
    } cases[] = {{"corner, off the planes", {0.5, 0.5, 0.5}, 0.35},
                 {"middle, off the planes", {4.4, 3.6, 2.5}, 0.35},
                 {"middle, on a node plane", {4.0, 3.0, 2.0}, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto make = [&c](bool onReach) {
            std::unique_ptr<AdaptiveModel> m(new AdaptiveModel(9, 7, 5));
            m->In.Grids[0].Cells["XMin"]["boundary"] = 1;
            m->In.Grids[0].Cells["YMin"]["boundary"] = 2;
            m->In.Grids[0].Cells["ZMin"]["boundary"] = 4;
            m->AddPoints("hot", {{1000.0, c.Hot[0], c.Hot[1], c.Hot[2]}});
            m->AddPoints("cold", {{1000.0, c.Hot[0] + 1.0, c.Hot[1], c.Hot[2]},
                                  {1000.0, c.Hot[0], c.Hot[1] + 1.0, c.Hot[2]}});
            EXPECT_TRUE(m->Build()) << m->Err.str();
            m->Body(0).Particles[0].InternalEnergy = 1.0;
            m->Grid().CellsOnReach = onReach;
            m->Enter();
            return m;
        };
        std::unique_ptr<AdaptiveModel> reach = make(true), whole = make(false);
        ASSERT_TRUE(reach->Grid().RootsOnReach());
        for (std::uint32_t step : {0u, 1u, 2u, 3u, 11u, 12u}) {
            SCOPED_TRACE(step);
            if (step != 0)
                for (AdaptiveModel* m : {reach.get(), whole.get()})
                    for (std::uint16_t b = 0; b < m->Dom.BodyNum; ++b)
                        for (CParticle& p : m->Body(b).Particles)
                            p.Position[0] += c.Shift;
            reach->Dom.UpdateAdaptiveGrid(step);
            whole->Dom.UpdateAdaptiveGrid(step);
            const std::uint32_t made = ExpectMadeAsWhole(reach->Grid(), whole->Grid());
            // Made: the root cells near the points, not the box.
            EXPECT_GT(made, 2u);
            EXPECT_LT(made, reach->Grid().RootCellNum / 3);
        }
        // The hot point's root cell was refined, with hanging nodes beside.
        EXPECT_GT(whole->Grid().NodeNum, whole->Grid().BasicNodeNum);
        EXPECT_GT(whole->Grid().LeafNum, whole->Grid().RootCellNum);
    }
}
