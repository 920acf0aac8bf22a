// The explicit step on the adaptive grid, run pass by pass as the adaptive
// solver runs it, against closed forms: free fall, free translation through
// refined cells, momentum conservation of a collision, a spinning rigid body.

#include "domain/AdaptiveTestUtil.h"

#include "domain/Exception.h"
#include "solver/step/AMPMStep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// One step of scheme s (0 USL, 1 MUSL, 2 USF) with time step dt; with relist
// false the points stay listed in the leaves they were in.
void RunStep(CDomain& d, CAMPMStep& step, std::uint32_t istep, double dt, bool relist = true)
{
    CAGrid& g = *d.AGrid;
    if (relist)
        d.UpdateAdaptiveGrid(istep);
    step.DTn1 = step.DTx = dt;
    step.DTn1h = dt / 2;
    step.CurrentTime = istep * dt;
    const auto boundary = [&g] {
        for (CGridPoint* n : g.Nodes)
            if (!n->IsFree())
                n->ApplyBoundaryConditions();
    };
    step.GridMomentumInitial(&d);
    boundary();
    if (step.MPMScheme == 2)
        step.ParticleStressUpdate(&d);
    step.GridMomentumUpdate(&d);
    for (CGridPoint* n : g.Nodes)
        n->IntegrateMomentum(dt);
    step.ParticlePositionUpdate(&d);
    if (step.MPMScheme == 1) {
        for (CGridPoint* n : g.Nodes)
            n->InitiateMomentum();
        step.GridMomentumMUSL(&d);
        boundary();
    }
    if (step.MPMScheme != 2)
        step.ParticleStressUpdate(&d);
}

// A block of 4^3 particles in the 4 x 4 x 4 root grid of cells 0.01, with
// energy at one corner so that its cells are refined; one elastic material.
struct BlockModel : AdaptiveModel
{
    explicit BlockModel(unsigned scheme, double vx = 0.0) : AdaptiveModel(4, 4, 4, 0.01)
    {
        AddBody("Block", "b", {{"dp", 0.005}, {"x0", 0.01}, {"y0", 0.01}, {"z0", 0.01}, {"lx", 0.02}, {"ly", 0.02},
                               {"lz", 0.02}});
        EXPECT_TRUE(Build()) << Err.str();
        for (CParticle& p : Body(0).Particles) {
            p.InternalEnergy = p.Position[0] < 0.02 && p.Position[1] < 0.02 && p.Position[2] < 0.02 ? 1.0 : 0.0;
            p.Velocity[0] = vx;
        }
        Enter();
        Step.MPMScheme = static_cast<unsigned char>(scheme);
    }
    CAMPMStep Step;
};

} // namespace

TEST(AMPMStepPhysics, FreeFallAndTranslationThroughRefinedCells)
{
    for (unsigned scheme = 0; scheme < 3; ++scheme)
        for (unsigned volType : {0u, 1u}) {
            SCOPED_TRACE(::testing::Message() << "scheme " << scheme << " volume type " << volType);
            BlockModel m(scheme, 2.0);
            m.Dom.GravityEnabled = true;
            m.Dom.GravityAcceleration[2] = -9.81;
            m.Step.MPMVolType = static_cast<unsigned char>(volType);
            std::vector<std::array<double, 4>> start;
            for (const CParticle& p : m.Body(0).Particles)
                start.push_back({p.Position[0], p.Position[1], p.Position[2], p.Volume});
            const double dt = 1e-6; // a fifth of the level-2 cell transit time
            const int steps = 12;
            for (int s = 0; s < steps; ++s)
                RunStep(m.Dom, m.Step, static_cast<std::uint32_t>(s), dt);
            ASSERT_GT(m.Grid().LeafNum, m.Grid().RootCellNum); // refined around the hot corner
            ASSERT_GT(m.Body(0).Particles.size(), start.size()); // and split
            // Every particle falls with -g t; the block translates unstrained.
            for (const CParticle& p : m.Body(0).Particles) {
                EXPECT_NEAR(p.Velocity[0], 2.0, 1e-12);
                EXPECT_NEAR(p.Velocity[1], 0.0, 1e-12);
                EXPECT_NEAR(p.Velocity[2], -9.81 * steps * dt, 1e-12);
                EXPECT_NEAR(p.MeanStress, 0.0, 1e-3); // stress of a 1e-16 strain on a 1 GPa solid
            }
            // The particles never split keep their volume and move by the
            // exact displacement.
            // Each step moves by the grid velocity, which already holds the
            // step's gravity increment.
            double fall = 0.0;
            for (int s = 0; s < steps; ++s)
                fall += -9.81 * (s + 1) * dt * dt;
            for (std::size_t i = 0; i < start.size(); ++i) {
                const CParticle& p = m.Body(0).Particles[i];
                if (p[MPM::SplitCount] != 0.0)
                    continue;
                EXPECT_NEAR(p.Volume, start[i][3], 1e-12 * start[i][3]);
                EXPECT_NEAR(p.Position[0], start[i][0] + 2.0 * steps * dt, 1e-12);
                EXPECT_NEAR(p.Position[2], start[i][2] + fall, 1e-12);
            }
        }
}

TEST(AMPMStepPhysics, CollisionConservesMomentumAndMass)
{
    AdaptiveModel m(6, 3, 3, 0.01);
    m.AddBody("Block", "left", {{"dp", 0.005}, {"x0", 0.005}, {"y0", 0.01}, {"z0", 0.01}, {"lx", 0.02}, {"ly", 0.01},
                                {"lz", 0.01}});
    m.AddBody("Block", "right", {{"dp", 0.005}, {"x0", 0.0251}, {"y0", 0.01}, {"z0", 0.01}, {"lx", 0.02},
                                 {"ly", 0.01}, {"lz", 0.01}});
    ASSERT_TRUE(m.Build()) << m.Err.str();
    const double v0 = 50.0;
    double mass = 0.0;
    for (std::uint16_t b = 0; b < 2; ++b)
        for (CParticle& p : m.Body(b).Particles) {
            p.Velocity[0] = b == 0 ? v0 : -v0;
            mass += p.Mass;
        }
    m.Enter();
    CAMPMStep step;
    step.MPMScheme = 1;
    const double dt = 1e-7;
    bool refined = false;
    for (std::uint32_t s = 0; s < 60; ++s) {
        RunStep(m.Dom, step, s, dt);
        // Kinetic energy turns into internal energy where the blocks meet.
        refined = refined || m.Grid().LeafNum > m.Grid().RootCellNum;
        double total = 0.0, momentum[3] = {0, 0, 0};
        for (std::uint16_t b = 0; b < 2; ++b)
            for (const CParticle& p : m.Body(b).Particles) {
                total += p.Mass;
                for (int a = 0; a < 3; ++a)
                    momentum[a] += p.Mass * p.Velocity[a];
            }
        EXPECT_NEAR(total, mass, 1e-13 * mass);
        for (double c : momentum)
            EXPECT_LT(std::fabs(c), 1e-10 * mass * v0) << "step " << s;
    }
    EXPECT_TRUE(refined);
    double slowest = v0;
    for (const CParticle& p : m.Body(0).Particles)
        slowest = std::min(slowest, p.Velocity[0]);
    EXPECT_LT(slowest, 0.9 * v0); // the blocks did meet
}

TEST(AMPMStepPhysics, SpinningRigidBodyTurnsAboutItsAxis)
{
    AdaptiveModel m(4, 4, 4, 0.01);
    m.AddMaterial("r", "Rigid", 3000.0, {});
    CParseXMP::BodyProp& b = m.AddPoints("r", {{1.0, 0.015, 0.02, 0.02}, {1.0, 0.025, 0.02, 0.03},
                                               {1.0, 0.02, 0.015, 0.025}},
                                         "r");
    b.ConstrainRigidPosition = true;
    ASSERT_TRUE(m.Build()) << m.Err.str();
    m.Enter();
    CBody& body = m.Body(0);
    body.BodyStatistic();
    body.FindCentroid();
    const double w = 30.0, dt = 1e-4;
    body.AngularVelocity[0] = -w;
    const double c[3] = {body.Centroid[0], body.Centroid[1], body.Centroid[2]};
    std::vector<std::array<double, 3>> r0;
    for (const CParticle& p : body.Particles)
        r0.push_back({p.Position[0] - c[0], p.Position[1] - c[1], p.Position[2] - c[2]});
    CAMPMStep step;
    step.MPMScheme = 0;
    RunStep(m.Dom, step, 0, dt);
    const double th = -w * dt; // about +x by -w dt
    for (std::size_t i = 0; i < r0.size(); ++i) {
        const CParticle& p = body.Particles[i];
        const double* r = r0[i].data();
        // Velocity omega x r of the start position; position turned.
        EXPECT_NEAR(p.Velocity[0], 0.0, 1e-15);
        EXPECT_NEAR(p.Velocity[1], w * r[2], 1e-12);
        EXPECT_NEAR(p.Velocity[2], -w * r[1], 1e-12);
        EXPECT_NEAR(p.Position[1] - c[1], std::cos(th) * r[1] - std::sin(th) * r[2], 1e-15);
        EXPECT_NEAR(p.Position[2] - c[2], std::sin(th) * r[1] + std::cos(th) * r[2], 1e-15);
    }
}

TEST(AMPMStepVolume, UndeformedLeafKeepsVolumeAndInvertedLeafThrows)
{
    BlockModel m(1);
    m.Dom.UpdateAdaptiveGrid(0);
    CAGrid& g = m.Grid();
    const AdaptCell& leaf = *g.LeafCells[0];
    std::int32_t ids[26];
    double N[26], t[26];
    const double centre[3] = {0, 0, 0};
    CAGrid::ShapeFunction(centre, ids, N, t, t, t, 0, &leaf);
    EXPECT_DOUBLE_EQ(m.Step.UpdateVolume1(2.5, 0, g, ids, 1e-3, leaf), 2.5);
    // Corner (1,1,1) driven through the opposite one.
    CGridNodeProperty* prop = g.Nodes[ids[0]]->GetGridNodeByCom(0);
    prop->Mass = 1.0;
    prop->Momentum[0] = prop->Momentum[1] = prop->Momentum[2] = -3.0 * leaf.Size[0] / 1e-3;
    testing::internal::CaptureStdout();
    EXPECT_THROW(m.Step.UpdateVolume1(2.5, 0, g, ids, 1e-3, leaf), CException);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(" *** ERROR *** negative cell volume in UpdateVolume1"),
              std::string::npos);
}


// A point that has left its leaf since the leaves were listed has negative
// shape values at the leaf's far nodes, which cut their mass down to a sliver
// of what the points mapped there; read over that sliver, such a node moves
// many times faster than its points and crushes them, so the step reads it
// as light. Here one point of a block at rest moves at 1 m/s, shifted out of
// its leaf without a new listing so that a node keeps under 1/2.5 of its
// mapped mass: after one step the energy keeps within 0.2 of the point's
// kinetic energy (the point outside its leaf still strains its neighbours a
// little) and the momentum is exact. Both schemes the solver offers.
TEST(AMPMStepPhysics, NodesCutDownByPointsOutsideTheirLeafAreReadAsLight)
{
    struct Case
    {
        double Shift; // along x, m
        int Point;
    };
    const Case cases[] = {{-0.016, 0}, {-0.016, 14}, {-0.016, 63}, {0.008, 0}};
    for (unsigned scheme : {1u, 2u})
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "scheme " << scheme << " shift " << c.Shift << " point " << c.Point);
            BlockModel m(scheme);
            m.Dom.UpdateAdaptiveGrid(0);
            std::vector<CParticle>& points = m.Body(0).Particles;
            for (CParticle& p : points)
                p.InternalEnergy = 0.0;
            CParticle& q = points[c.Point];
            q.Position[0] += c.Shift;
            q.Velocity[0] = 1.0;
            const double e0 = 0.5 * q.Mass, p0 = q.Mass;
            RunStep(m.Dom, m.Step, 1, 1e-6, false);
            double cut = 1.0;
            m.Grid().ForEachUsedNode([&](CGridPoint* node) {
                const CGridNodeProperty* prop = node->GetGridNodeByCom(0);
                if (prop && prop->Mass > 0.0)
                    cut = std::max(cut, prop->ShapeMass / prop->Mass);
            });
            EXPECT_GT(cut, 2.5); // the fixture does cut a node down
            double e = 0.0, momentum[3] = {0.0, 0.0, 0.0};
            for (const CParticle& p : points) {
                e += p.InternalEnergy;
                for (int a = 0; a < 3; ++a) {
                    e += 0.5 * p.Mass * p.Velocity[a] * p.Velocity[a];
                    momentum[a] += p.Mass * p.Velocity[a];
                }
            }
            EXPECT_LT(e / e0, 1.2);
            EXPECT_NEAR(momentum[0], p0, 1e-12 * p0);
            EXPECT_NEAR(momentum[1], 0.0, 1e-12 * p0);
            EXPECT_NEAR(momentum[2], 0.0, 1e-12 * p0);
        }
}
