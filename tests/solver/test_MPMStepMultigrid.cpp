// Step operations on models of several grids: the multigrid family (one
// chosen grid, body by body) and the overlap-grid family (one grid, the
// domain's particle lists, per-grid scratch arrays).

#include "domain/DomainTestUtil.h"
#include "solver/step/MPMStep.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numeric>
#include <set>

namespace {

// Two grids over the same box with different cells; bodies "A" (two
// particles) and "B" (one particle) on grid 1 and grid 2, each its own component.
struct TwoGridModel
{
    ModelInput m{-1.0, 1.0, 0.5};
    CMPMStep step;

    TwoGridModel()
    {
        m.In.Grids[0].name = "g1";
        CParseXMP::GridProp g = m.In.Grids[0];
        g.name = "g2";
        g.Cells["DCell"] = {{"dx", 0.25}, {"dy", 0.25}, {"dz", 0.25}};
        m.In.Grids.push_back(g);
        m.In.GridIndex = {{"g1", 1}, {"g2", 2}};
        m.AddPoints("A", {{{1.0, 0.1, 0.1, 0.1}}, {{2.0, 0.3, 0.1, 0.1}}}).GridName = "g1";
        m.AddPoints("B", {{{3.0, 0.2, 0.2, 0.2}}}).GridName = "g2";
        CaptureStreams capture;
        EXPECT_TRUE(m.Dom.Initial_multigrid(&m.In, m.Log, false)) << m.Err.str();
        for (std::uint8_t k = 0; k < m.Dom.GridNum; ++k)
            m.Dom.Grids[k]->NodeListClear(true);
        for (unsigned b = 0; b < m.Dom.BodyNum; ++b)
            for (CParticle& p : m.Dom.Bodies[b]->Particles)
                p.Velocity[0] = 2.0;
        step.MPMScheme = 1;
        step.DTn1 = step.DTx = 1.0e-6;
        step.DTn1h = 0.5e-6;
    }

    CDomain& D() { return m.Dom; }

    // Sums of node mass and x momentum of grid g.
    void NodeSums(unsigned char g, double& mass, double& momentum)
    {
        mass = momentum = 0.0;
        CGrid& grid = *D().Grids[g];
        for (std::uint32_t i = 0; i < grid.NumNode; ++i)
            if (CGridPoint* n = grid.Nodes[i])
                for (std::uint16_t com = 0; com < (grid.Contact ? 4 : 1); ++com)
                    if (CGridNodeProperty* p = n->GetGridNodeByCom(com)) {
                        mass += p->Mass;
                        momentum += p->Momentum[0];
                    }
    }

    // The domain's lists for grid g: every particle of every body, in order.
    void ListAll(unsigned char g)
    {
        CDomain& d = D();
        std::vector<std::uint32_t> list, ends;
        for (unsigned b = 0; b < d.BodyNum; ++b) {
            for (std::uint32_t i = 0; i < d.Bodies[b]->Particles.size(); ++i)
                list.push_back(i);
            ends.push_back(static_cast<std::uint32_t>(list.size()));
        }
        d.GridParticles[g] = d.GridParticles2[g] = list;
        d.GridBodyEnds[g] = d.GridBodyEnds2[g] = ends;
    }
};

} // namespace

TEST(MPMStepMultigrid, MappingOnTheChosenGridConservesMassAndMomentumWithoutCellMass)
{
    TwoGridModel t;
    CDomain& d = t.D();
    t.step.GridMomentumInitial_multigrid(&d, 0, 1); // body A on grid 2
    double mass, momentum;
    t.NodeSums(1, mass, momentum);
    EXPECT_NEAR(mass, 3.0, 1e-12);
    EXPECT_NEAR(momentum, 6.0, 1e-12);
    t.NodeSums(0, mass, momentum);
    EXPECT_EQ(mass, 0.0);
    // The cells are flagged but carry no accumulated mass.
    CGrid& g = *d.Grids[1];
    const CParticle& p = d.Bodies[0]->Particles[0];
    ASSERT_NE(g.Cells[p.Cell], nullptr);
    EXPECT_TRUE(g.Cells[p.Cell]->HasParticle);
    for (std::uint32_t c = 0; c < g.NumCell; ++c) {
        if (g.Cells[c]) {
            EXPECT_EQ(g.Cells[c]->Mass, 0.0);
        }
    }
    // An invalid grid or body does nothing.
    t.step.GridMomentumInitial_multigrid(&d, 0, 2);
    t.step.GridMomentumInitial_multigrid(&d, 7, 0);
}

TEST(MPMStepMultigrid, AMultigridStepMovesTheBodyOnItsGridAndLeavesADeactivatedBody)
{
    TwoGridModel t;
    CDomain& d = t.D();
    CBody& a = *d.Bodies[0];
    const unsigned char g = static_cast<unsigned char>(a.GridIndex - 1);
    t.step.GridMomentumInitial_multigrid(&d, 0, g);
    t.step.GridMomentumUpdate_multigrid(&d, 0, g);
    t.step.ParticlePositionUpdate_multigrid(&d, 0, g);
    const double x0 = a.Particles[0].Position[0];
    t.step.ParticleStressUpdate_multigrid(&d, 0, g);
    // Free translation: every particle moves by v dt (MUSL commits the new position).
    EXPECT_NEAR(a.Particles[0].Position[0] - x0, 2.0e-6, 1e-15);
    EXPECT_NEAR(a.Particles[0].Velocity[0], 2.0, 1e-12);

    CBody& b = *d.Bodies[1];
    b.Deactive = true;
    const CParticle before = b.Particles[0];
    b.Particles[0].NewPosition[0] = 9.0;
    t.step.ParticleStressUpdate_multigrid(&d, 1, 1);
    EXPECT_EQ(b.Particles[0].Position[0], before.Position[0]);
    EXPECT_EQ(b.Particles[0].Volume, before.Volume);
    EXPECT_EQ(b.Particles[0].MeanStress, before.MeanStress);
}

TEST(MPMStepMultigrid, OverlapFamilyWalksTheListsOfItsGrid)
{
    TwoGridModel t;
    CDomain& d = t.D();
    EXPECT_EQ(t.step.GridCount, 0u);
    // Body A deactivated: body B after it is still reached.
    d.Bodies[0]->Deactive = true;
    t.ListAll(0);
    for (unsigned b = 0; b < d.BodyNum; ++b)
        for (CParticle& p : d.Bodies[b]->Particles)
            p.Cell = 0;
    t.step.GridMomentumInitial_overlapgrid(&d, 0);
    EXPECT_EQ(t.step.GridCount, 2u); // the step sized its own per-grid arrays
    double mass, momentum;
    t.NodeSums(0, mass, momentum);
    EXPECT_NEAR(mass, 3.0, 1e-12); // body B only
    EXPECT_NEAR(momentum, 6.0, 1e-12);
    t.step.GridMomentumUpdate_overlapgrid(&d, 0);
    t.step.ParticlePositionUpdate_overlapgrid(&d, 0);
    t.step.ParticleStressUpdate_overlapgrid(&d, 0);
    EXPECT_NEAR(d.Bodies[1]->Particles[0].Position[0], 0.2 + 2.0e-6, 1e-15);
    EXPECT_EQ(d.Bodies[0]->Particles[0].Position[0], 0.1);

    // A stored cell index other than 0 is used without a search: the
    // particle's mass lands on that cell's nodes of grid 2.
    TwoGridModel u;
    CDomain& e = u.D();
    u.ListAll(1);
    CGrid& g2 = *e.Grids[1];
    unsigned far = 0;
    const double corner[3] = {0.9, 0.9, 0.9};
    ASSERT_TRUE(g2.InWhichCell(corner, far));
    ASSERT_NE(far, 0u);
    CParticle& q = e.Bodies[1]->Particles[0];
    q.Cell = far;
    u.step.GridMomentumInitial_overlapgrid(&e, 1);
    EXPECT_EQ(q.Cell, far); // not rewritten
    double onFar = 0.0;
    for (unsigned k = 0; k < 8; ++k)
        if (CGridNodeProperty* p = g2.Nodes[g2.Cells[far]->Node[k]]->GetGridNodeByCom(e.Bodies[1]->ComIDForContact))
            onFar += p->Mass;
    EXPECT_NEAR(onFar, 3.0, 1e-12);
}

// A row of points exactly on the node planes of a grid, moving as a whole:
// each point lies on the near face of its cell, and the last one's body has
// no mass at that cell's far nodes, where its shape value is 0 but its
// gradient is not. The point's own velocity stands in for those nodes in
// both families: no point is strained, and the update-stress-first step,
// which maps the new stress at once, keeps every velocity and the momentum.
TEST(MPMStepMultigrid, PointsOnNodePlanesMovingAsAWholeStayUnstrainedInBothFamilies)
{
    for (const bool overlap : {true, false}) {
        SCOPED_TRACE(overlap ? "overlap grid" : "chosen grid");
        ModelInput m{-1.0, 1.0, 0.5};
        m.In.Grids[0].name = "g1";
        m.In.GridIndex = {{"g1", 1}};
        m.AddPoints("bar", {{{1.0, -0.5, 0.25, 0.25}}, {{1.0, 0.0, 0.25, 0.25}}, {{1.0, 0.5, 0.25, 0.25}}})
            .GridName = "g1";
        {
            CaptureStreams capture;
            ASSERT_TRUE(m.Dom.Initial_multigrid(&m.In, m.Log, false)) << m.Err.str();
        }
        CDomain& d = m.Dom;
        d.Grids[0]->NodeListClear(true);
        CBody& bar = *d.Bodies[0];
        std::vector<std::uint32_t> all(bar.Particles.size());
        std::iota(all.begin(), all.end(), 0u);
        d.GridParticles[0] = d.GridParticles2[0] = all;
        d.GridBodyEnds[0] = d.GridBodyEnds2[0] = {static_cast<std::uint32_t>(all.size())};
        const double v0 = 2.0;
        for (CParticle& p : bar.Particles) {
            p.Velocity[0] = v0;
            p.Cell = 0;
        }
        CMPMStep step;
        step.MPMScheme = 2;
        step.DTn1 = step.DTx = 1.0e-5;
        step.DTn1h = 0.5e-5;
        if (overlap) {
            step.GridMomentumInitial_overlapgrid(&d, 0);
            step.ParticleStressUpdate_overlapgrid(&d, 0);
            step.GridMomentumUpdate_overlapgrid(&d, 0);
            step.ParticlePositionUpdate_overlapgrid(&d, 0);
        } else {
            step.GridMomentumInitial_multigrid(&d, 0, 0);
            step.ParticleStressUpdate_multigrid(&d, 0, 0);
            step.GridMomentumUpdate_multigrid(&d, 0, 0);
            step.ParticlePositionUpdate_multigrid(&d, 0, 0);
        }
        for (const CParticle& p : bar.Particles) {
            SCOPED_TRACE(p.Position[0]);
            EXPECT_EQ(p.MeanStress, 0.0);
            EXPECT_EQ(p[MPM::DevStressXX], 0.0);
            EXPECT_NEAR(p.Velocity[0], v0, 1e-12 * v0);
        }
    }
}

// A particle passing from a grid of 0.5 cells to one of finer cells along
// some axes is halved along each such axis until the finer cells are at
// least half its extent: one halving for a ratio of 0.5, two for 0.25, none
// for ratios above 0.5. The pieces tile the particle's extent and keep its
// mass and volume.
TEST(MPMStepMultigrid, OverlapSplitHalvesAParticleUntilTheFinerGridHoldsItsPieces)
{
    const struct
    {
        const char* Name;
        double Ratio[3];
        int Halvings[3];
    } cases[] = {
        {"x", {0.5, 1.0, 1.0}, {1, 0, 0}},
        {"x and y", {0.5, 0.5, 2.0}, {1, 1, 0}},
        {"z twice", {1.0, 1.0, 0.25}, {0, 0, 2}},
        {"x twice, y once", {0.25, 0.5, 1.0}, {2, 1, 0}},
        {"all above 0.5", {1.0, 0.8, 2.0}, {0, 0, 0}},
    };
    const double s = 0.2, e0[3] = {0.1, -0.05, 0.2}, x0[3] = {0.1, 0.2, 0.3};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ModelInput m{-1.0, 1.0, 0.5};
        m.In.Grids[0].name = "coarse";
        CParseXMP::GridProp fine = m.In.Grids[0];
        fine.name = "fine";
        fine.Cells["DCell"] = {{"dx", 0.5 * c.Ratio[0]}, {"dy", 0.5 * c.Ratio[1]}, {"dz", 0.5 * c.Ratio[2]}};
        m.In.Grids.push_back(fine);
        m.In.GridIndex = {{"coarse", 1}, {"fine", 2}};
        m.AddPoints("A", {{{2.0, x0[0], x0[1], x0[2]}}, {{3.0, -0.6, -0.6, -0.6}}}).GridName = "coarse";
        {
            CaptureStreams capture;
            ASSERT_TRUE(m.Dom.Initial_multigrid(&m.In, m.Log, false)) << m.Err.str();
        }
        CBody& body = *m.Dom.Bodies[0];
        for (const std::uint8_t slot : {std::uint8_t(MPM::ParticleSize), std::uint8_t(MPM::StrainXX),
                                        std::uint8_t(MPM::StrainYY), std::uint8_t(MPM::StrainZZ)})
            if (body.ExtraParticlePropPos[slot] < 0)
                body.ExtraParticlePropPos[slot] = static_cast<std::int8_t>(body.ExtraPropCount++);
        for (CParticle& p : body.Particles) {
            p.CreateExtraProp(body.ExtraPropCount);
            p[MPM::ParticleSize] = s;
            for (int d = 0; d < 3; ++d)
                p[static_cast<std::uint8_t>(MPM::StrainXX + d)] = e0[d];
        }
        // The first particle passes from the coarse grid to the fine one;
        // the second lies in one grid only and is left alone.
        body.Particles[0].OverlapGrid[0] = 0;
        body.Particles[0].OverlapGrid[1] = 1;
        const double mass = body.Particles[0].Mass, volume = body.Particles[0].Volume;
        const std::uint32_t count = body.ParticleCount;
        ASSERT_EQ(count, 2u);
        CMPMStep step;

        // Nothing without Adaptive, nor for a deactivated body.
        step.ParticleSplit_overlapgrid(&m.Dom, 0);
        body.Adaptive = true;
        body.Deactive = true;
        step.ParticleSplit_overlapgrid(&m.Dom, 0);
        ASSERT_EQ(body.Particles.size(), 2u);
        body.Deactive = false;

        step.ParticleSplit_overlapgrid(&m.Dom, 0);
        const int n = c.Halvings[0] + c.Halvings[1] + c.Halvings[2];
        const std::size_t pieces = std::size_t(1) << n;
        ASSERT_EQ(body.Particles.size(), pieces + 1);
        EXPECT_EQ(body.ParticleCount, count + pieces - 1);
        EXPECT_EQ(body.Particles[1].Mass, 3.0);
        EXPECT_EQ(body.Particles[1][MPM::ParticleSize], s);

        double massSum = 0.0, volumeSum = 0.0;
        std::set<std::array<long, 3>> places;
        for (std::size_t i = 0; i < body.Particles.size(); ++i) {
            if (i == 1)
                continue;
            const CParticle& p = body.Particles[i];
            massSum += p.Mass;
            volumeSum += p.Volume;
            EXPECT_EQ(p.Mass, mass / double(pieces));
            EXPECT_NEAR(p[MPM::ParticleSize], s * std::pow(0.7937, n), 1e-15);
            std::array<long, 3> place{};
            for (int d = 0; d < 3; ++d) {
                const int k = c.Halvings[d];
                // 1 + e: 0.63 per halving along the axis, 1.26 per halving along another.
                EXPECT_NEAR(1.0 + p[static_cast<std::uint8_t>(MPM::StrainXX + d)],
                            (1.0 + e0[d]) * std::pow(0.63, k) * std::pow(1.26, n - k), 1e-12);
                // The piece's centre is that of one of the 2^k equal slices of
                // the extent s (1 + e) about the old centre: 0.7937 * 0.63 and
                // 0.7937 * 1.26 differ from 1/2 and 1 by 6.2e-5 of the extent
                // per halving.
                const double extent = s * (1.0 + e0[d]);
                const double slice = (p.Position[d] - (x0[d] - 0.5 * extent)) / extent * double(1 << k) - 0.5;
                place[d] = std::lround(slice);
                EXPECT_NEAR(slice, double(place[d]), 2e-4 * (1 << k) * n + 1e-12);
                EXPECT_GE(place[d], 0);
                EXPECT_LT(place[d], 1 << k);
                if (k == 0) {
                    EXPECT_EQ(p.Position[d], x0[d]);
                }
            }
            places.insert(place);
        }
        EXPECT_EQ(places.size(), pieces); // every slice once
        EXPECT_DOUBLE_EQ(massSum, mass);
        EXPECT_DOUBLE_EQ(volumeSum, volume);
    }
}
