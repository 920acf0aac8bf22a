// Step base (volume updates, particle checks) and the particle operations of
// the MPM step: velocity cap, schemes, cell volume, split.

#include "solver/SolverHarness.h"

#include "domain/Exception.h"
#include "domain/GridNode.h"
#include "solver/step/MPMStep.h"
#include "solver/step/Step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

using namespace solvertest;

namespace {

// A particle whose table gives the three accumulated strains slots 0-2.
struct StrainParticle
{
    // Maps a property id to its slot in values. Slot -1 marks a property the particle does not
    // carry, so the table starts at -1 throughout and just the three strains get slots.
    std::int8_t table[MPM::ExtraParticlePropertySum];
    double values[3] = {0, 0, 0};
    CParticle p;
    StrainParticle()
    {
        for (auto& t : table)
            t = -1;
        table[MPM::StrainXX] = 0;
        table[MPM::StrainYY] = 1;
        table[MPM::StrainZZ] = 2;
        // The particle points into this struct's own arrays, so a copied StrainParticle would
        // still refer to the original's table and values.
        p.ExtraPropPos = table;
        p.ExtraProp = values;
    }
};

} // namespace

TEST(StepVolume, StrainIncrementRules)
{
    double V = 2.0;
    // The trace is 0.01 - 0.02 + 0.03 = 0.02, hence 1.02 V. The three shear entries of 5 would
    // swamp the result if they entered it.
    double de[6] = {0.01, -0.02, 0.03, 5, 5, 5};
    EXPECT_DOUBLE_EQ(CStep::UpdateVolume(V, de), 1.02 * V);
    // The normal increments cancel exactly, so V must come back unchanged to the last bit; the
    // shear entries again must not count.
    double zero[6] = {0.1, -0.1, 0, 1, 2, 3};
    EXPECT_EQ(CStep::UpdateVolume2(V, zero), V);
    // UpdateVolume3 takes the displacement gradient and adds the identity to it in place. A zero
    // gradient therefore returns as the unit matrix, and the same array cannot be passed again as
    // an increment.
    double L[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    EXPECT_EQ(CStep::UpdateVolume3(V, L), V);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(L[i][j], i == j ? 1.0 : 0.0);
    // With the identity added the matrix is upper triangular with diagonal 1, 1, 1.1. Its
    // determinant is 1.1, and the 0.5 off the diagonal adds nothing.
    double shear[3][3] = {{0, 0.5, 0}, {0, 0, 0}, {0, 0, 0.1}};
    EXPECT_DOUBLE_EQ(CStep::UpdateVolume3(V, shear), 1.1 * V);

    StrainParticle sp;
    sp.p.Mass = 3.0;
    double rho0 = 1.5;
    double none[6] = {0, 0, 0, 0, 0, 0};
    // The reference volume is mass over initial density, 3.0 / 1.5 = 2.0, and not a volume stored
    // on the particle.
    EXPECT_EQ(CStep::UpdateVolume4(rho0, none, &sp.p), 2.0);
    sp.values[0] = 0.1;
    double dx[6] = {0.1, 0, 0, 0, 0, 0};
    // The stored strain 0.1 and the increment 0.1 add up to 0.2 before the reference volume is
    // scaled: 2.0 * 1.2 = 2.4.
    EXPECT_DOUBLE_EQ(CStep::UpdateVolume4(rho0, dx, &sp.p), 2.0 * 1.2);
    EXPECT_EQ(sp.values[0], 0.1); // the increments are added by the caller
    // values is a member array, not heap memory, so the particle is detached from it before its
    // destructor runs.
    sp.p.ExtraProp = nullptr;
}

TEST(StepVolume, NegativeEnergyAndVolumeChecks)
{
    struct Case
    {
        double energy, volume;
        unsigned char level;
        // Expected counter values after one call. The counters rise even at level 0, where nothing
        // is printed.
        int ie, vol;
        const char* text;
    };
    // The energy limit is -0.01: -0.005 passes and -0.02 is counted. Level 1 prints the warning
    // and level 2 adds the error line. The last row shows that a negative energy at level 2 does
    // not keep the volume check from running.
    const Case cases[] = {
        {-0.005, 1.0, 1, 0, 0, ""},
        {-0.02, 1.0, 0, 1, 0, ""},
        {-0.02, 1.0, 1, 1, 0, "### Warning: ie < -0.01 at particle 4, body 2\n"},
        {0.0, -1.0, 2, 0, 1,
         "### Warning: Negative volume at particle 4, body 2\n*** ERROR ***: Negative volume, STOP! \n"},
        {-1.0, -1.0, 2, 1, 1,
         "### Warning: ie < -0.01 at particle 4, body 2\n*** ERROR ***: Negative internal energy, STOP! \n"
         "### Warning: Negative volume at particle 4, body 2\n*** ERROR ***: Negative volume, STOP! \n"},
    };
    for (const Case& c : cases) {
        // A new step for each row, so the counters start from zero.
        CStep step;
        std::ostringstream out;
        step.SetConsole(out);
        step.WarnIE = step.WarnVol = true;
        step.WarnLevel = c.level;
        CParticle p;
        p.InternalEnergy = c.energy;
        p.Volume = c.volume;
        int i = 4;
        unsigned b = 2;
        step.Warning_msg(&p, i, b);
        EXPECT_EQ(step.CounterWarnIE, c.ie);
        EXPECT_EQ(step.CounterWarnVol, c.vol);
        EXPECT_EQ(out.str(), c.text);
    }
}

TEST(StepVolume, ExactVolumeOfTheTrilinearCell)
{
    // Node order used by TrilinearCellVolume: 0 to 3 go round the lower face, 4 to 7 round the
    // upper face in the same sense, so node 6 is the corner (1, 1, 1).
    double x[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    EXPECT_NEAR(TrilinearCellVolume(x), 1.0, 1e-15);
    // With x = r + 0.3 r s t and y, z unchanged, the Jacobian is 1 + 0.3 s t. Its integral over
    // the unit cell is 1 + 0.3 / 4 = 1.075.
    x[6][0] += 0.3; // node 6 moved 0.3 along x: 1.075 (the two-term form gave 1.1)
    EXPECT_NEAR(TrilinearCellVolume(x), 1.075, 1e-15);
    // A sheared parallelepiped keeps its volume.
    double s[8][3] = {{0, 0, 0}, {2, 0, 0}, {2.5, 1, 0}, {0.5, 1, 0}, {0, 0, 3}, {2, 0, 3}, {2.5, 1, 3}, {0.5, 1, 3}};
    // Base 2, height 1 and depth 3 give 6; the 0.5 shift in x of the upper edge does not matter.
    EXPECT_NEAR(TrilinearCellVolume(s), 6.0, 1e-14);
}

TEST(StepVolume, CellVolumeUpdateThroughTheGrid)
{
    Harness h;
    h.SetGrid({0, 0, 0}, {2, 2, 2}, 1.0);
    h.AddIsoElastic(1000.0, 1.0e7, 0.3);
    h.AddBlock(Block(1, 1, {0, 0, 0}, {1, 1, 1}, 0.5));
    ASSERT_TRUE(h.Build());
    ASSERT_TRUE(h.MakeSolver());
    CMPMStep& step = *h.Solver->Step;
    // linearShape below writes node ids and shape values for the 8 nodes of a brick cell into
    // these scratch arrays, so they must exist first.
    step.AllocateScratch(8);
    h.Grid().NodeListClear(true);
    // Gives the nodes their mass, by which the momenta set below are scaled, and stores in the
    // particle the cell that linearShape needs.
    step.GridMomentumInitial(h.Domain.get(), 0);
    std::uint8_t n = 0;
    CParticle& p = h.Body(0).Particles[0];
    // Fills NodeIds with the corners of the first particle's cell; UpdateVolume1 moves exactly
    // these nodes.
    h.Grid().linearShape(p.NaturalCoord, step.NodeIds, n, step.ShapeN, step.ShapeDx, step.ShapeDy, step.ShapeDz, 0,
                         p.Cell);
    unsigned short com = 0;
    // The particle's volume (0.5 cubed), not the cell's. UpdateVolume1 scales it by the ratio of
    // the moved cell's volume to the old one.
    double V = 0.125;
    // Undeformed: zero nodal velocities keep the volume.
    EXPECT_NEAR(step.UpdateVolume1(V, com, step.NodeIds, 0.1, &h.Grid()), V, 1e-15);
    // Node 6 moving at 3 along x over dt 0.1: factor 1.075.
    CGridNodeProperty* q = h.Grid().Nodes[step.NodeIds[6]]->GetGridNodeByCom(0);
    // Momentum is set as velocity times mass, so the node velocity is 3 whatever mass was mapped.
    // Over dt 0.1 the node moves 0.3, the same case as in the trilinear test above.
    q->Momentum[0] = 3.0 * q->Mass;
    EXPECT_NEAR(step.UpdateVolume1(V, com, step.NodeIds, 0.1, &h.Grid()), 1.075 * V, 1e-14);
    // A collapsed cell: the message and the exception.
    q->Momentum[0] = -30.0 * q->Mass;
    // At -30 along each axis node 6 moves by -3 to (-2, -2, -2). The cell volume becomes 1 - 3 *
    // 3/4 = -1.25, well below zero rather than near the limit.
    q->Momentum[1] = -30.0 * q->Mass;
    q->Momentum[2] = -30.0 * q->Mass;
    // The message goes to standard output as well as into the exception, so the capture has to
    // span the throw and is read after the catch.
    testing::internal::CaptureStdout();
    try {
        step.UpdateVolume1(V, com, step.NodeIds, 0.1, &h.Grid());
        ADD_FAILURE() << "no exception";
    } catch (const CException& e) {
        EXPECT_EQ(e.Message, " *** ERROR *** negative cell volume in UpdateVolume1");
        EXPECT_EQ(e.SourceFile, "src/solver/step/MPMStep");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " *** ERROR *** negative cell volume in UpdateVolume1\n");
}

TEST(StepParticles, VelocityCapAndWhereThePositionChanges)
{
    // Scheme 2 updates stress first and writes Position at once. Schemes 0 and 1 keep the moved
    // point in NewPosition until ParticleStressUpdate commits it.
    for (unsigned char scheme : {0, 1, 2}) {
        SCOPED_TRACE(static_cast<int>(scheme));
        Harness h;
        h.SetGrid({0, 0, 0}, {4, 4, 4}, 1.0);
        h.AddIsoElastic(1000.0, 1.0e7, 0.3);
        // Each particle has the same velocity and no forces are mapped, so the nodes carry exactly
        // this velocity and the expected values need no shape functions.
        h.AddBlock(Block(1, 1, {1, 1, 1}, {2, 2, 2}, 0.5, {150, -150, 20}));
        ASSERT_TRUE(h.Build());
        ASSERT_TRUE(h.MakeSolver());
        CMPMStep& step = *h.Solver->Step;
        step.MPMScheme = scheme;
        step.MaxVelocity = 100.0;
        step.DTn1 = step.DTx = 1e-4;
        step.DTn1h = 0.5e-4;
        h.Grid().NodeListClear(true);
        step.GridMomentumInitial(h.Domain.get(), 0);
        const double x0 = h.Body(0).Particles[0].Position[0];
        step.ParticlePositionUpdate(h.Domain.get(), 0);
        const CParticle& p = h.Body(0).Particles[0];
        // The cap acts on each component by itself and keeps its sign: 150 becomes 100, -150
        // becomes -100 and 20 stays. The speed as a whole may still exceed MaxVelocity.
        EXPECT_DOUBLE_EQ(p.Velocity[0], 100.0);
        EXPECT_DOUBLE_EQ(p.Velocity[1], -100.0);
        EXPECT_DOUBLE_EQ(p.Velocity[2], 20.0);
        if (scheme == 2)
            EXPECT_NEAR(p.Position[0], x0 + 150 * 1e-4, 1e-12);
        else {
            // The move uses the uncapped nodal velocity, 150 * 1e-4 = 0.015; the capped one would
            // give 0.01.
            EXPECT_EQ(p.Position[0], x0);
            EXPECT_NEAR(p.NewPosition[0], x0 + 150 * 1e-4, 1e-12);
            step.ParticleStressUpdate(h.Domain.get(), 0);
            EXPECT_NEAR(p.Position[0], x0 + 150 * 1e-4, 1e-12);
        }
    }
    // No cap with MaxVelocity 0.
    Harness h;
    h.SetGrid({0, 0, 0}, {4, 4, 4}, 1.0);
    h.AddIsoElastic(1000.0, 1.0e7, 0.3);
    h.AddBlock(Block(1, 1, {1, 1, 1}, {2, 2, 2}, 0.5, {150, -150, 20}));
    ASSERT_TRUE(h.Build());
    ASSERT_TRUE(h.MakeSolver());
    CMPMStep& step = *h.Solver->Step;
    // Zero switches the cap off; it does not clamp the velocity to zero.
    step.MaxVelocity = 0.0;
    step.DTn1 = step.DTx = 1e-4;
    h.Grid().NodeListClear(true);
    step.GridMomentumInitial(h.Domain.get(), 0);
    step.ParticlePositionUpdate(h.Domain.get(), 0);
    EXPECT_NEAR(h.Body(0).Particles[0].Velocity[0], 150.0, 1e-9);
}

TEST(StepParticles, GridMappingOfMassMomentumAndCells)
{
    Harness h;
    h.SetGrid({0, 0, 0}, {4, 4, 4}, 1.0);
    h.AddIsoElastic(1000.0, 1.0e7, 0.3);
    h.AddBlock(Block(1, 1, {1, 1, 1}, {2, 2, 2}, 0.5, {2, 0, 0}));
    h.AddBlock(Block(1, 1, {3, 3, 3}, {4, 4, 4}, 0.5, {0, 0, 0}));
    ASSERT_TRUE(h.Build());
    // Body 1 is still passed to GridMomentumInitial below, which must skip it by itself.
    h.Body(1).Deactive = true;
    // The box ends at 4, so this particle has no cell and 7 of the 8 particles map.
    h.Body(0).Particles[7].Position[0] = 9.0; // outside the box
    h.Body(0).Particles[2].SoundSpeed = 77.0;
    ASSERT_TRUE(h.MakeSolver());
    CMPMStep& step = *h.Solver->Step;
    // The grid is cleared once, before the three calls, so the second pass over body 0 adds to the
    // first and the sums below carry a factor of 2.
    h.Grid().NodeListClear(true);
    step.GridMomentumInitial(h.Domain.get(), 0);
    step.GridMomentumInitial(h.Domain.get(), 1);
    step.GridMomentumInitial(h.Domain.get(), 0); // an out-of-grid particle is counted once
    double mass = 0.0, px = 0.0;
    // The shape values of a particle sum to 1, so the sum over the nodes must give back the
    // particle mass: 2 * 7 * 125 = 1750, and a momentum of 3500 at velocity 2.
    for (unsigned i = 0; i < h.Grid().NumNode; ++i) {
        CGridNodeProperty* q = h.Grid().Nodes[i]->GetGridNodeByCom(0);
        mass += q->Mass;
        px += q->Momentum[0];
    }
    const double m = 1000.0 * 0.125;
    EXPECT_NEAR(mass, 2 * 7 * m, 1e-9); // two passes of 7 particles, none of body 1
    EXPECT_NEAR(px, 2 * 7 * m * 2.0, 1e-9);
    EXPECT_EQ(h.Body(0).OutOfGridCount, 1u);
    EXPECT_TRUE(h.Body(0).Particles[7].OutOfGrid);
    EXPECT_TRUE(h.Body(0).Particles[7].OutOfRegion);
    // The mapping stored the cell index in the particle. The block fills one cell, so this cell
    // holds the mass of both passes.
    const CBrickCell* c = h.Grid().Cells[h.Body(0).Particles[2].Cell];
    EXPECT_TRUE(c->HasParticle);
    EXPECT_NEAR(c->Mass, 2 * 7 * m, 1e-9); // all in one cell
}

TEST(StepSplit, StretchedParticlesSplitAlongOneAxis)
{
    Harness h;
    h.SetGrid({0, 0, 0}, {4, 4, 4}, 1.0);
    h.AddIsoElastic(1000.0, 1.0e7, 0.3);
    h.AddBlock(Block(1, 1, {1, 1, 1}, {2, 1.5, 1.5}, 0.5)); // two particles
    ASSERT_TRUE(h.Build());
    // The new slot goes at the end: it takes the old count as its index, then the count grows by
    // one.
    CBody& body = h.Body(0);
    // Give the body the particle-size slot.
    body.ExtraParticlePropPos[MPM::ParticleSize] = static_cast<std::int8_t>(body.ExtraPropCount++);
    // The value arrays were sized for the old count, so they are rebuilt before the new slot is
    // written.
    for (CParticle& p : body.Particles) {
        p.Clear();
        p.CreateExtraProp(body.ExtraPropCount);
        p[MPM::ParticleSize] = 0.5;
    }
    body.Adaptive = true;
    // With cells of 1.0 the limit is 0.5. Particle 0 extends 0.5 * 1.2 = 0.6 in x and 0.65 in y,
    // both above it. The split takes x although y is longer, so axis order decides and not the
    // larger stretch.
    body.Alpha = 0.5;
    // Particle 0 stretched in x and y: splits along x; particle 1 at the
    // limit exactly: no split.
    body.Particles[0][MPM::StrainXX] = 0.2;
    body.Particles[0][MPM::StrainYY] = 0.3;
    const double x0 = body.Particles[0].Position[0];
    ASSERT_TRUE(h.MakeSolver());
    h.Solver->Step->ParticleSplit(h.Domain.get(), 0);
    // One half replaces the original at index 0 and the other is appended, so particle 1 keeps its
    // index. ParticleCount has to follow the vector's size.
    ASSERT_EQ(body.Particles.size(), 3u);
    EXPECT_EQ(body.ParticleCount, 3u);
    // References into the vector, taken after the split because growth can move its elements. The
    // second split below can do the same, so neither is used after it.
    const CParticle& a = body.Particles[0];
    const CParticle& b = body.Particles[2];
    const double m = 1000.0 * 0.125;
    for (const CParticle* p : {&a, &b}) {
        EXPECT_DOUBLE_EQ(p->Mass, m / 2);
        EXPECT_DOUBLE_EQ(p->Volume, 0.125 / 2);
        // 0.7937 is about the cube root of 1/2, matching the halved volume. The strains make up
        // for the smaller size: 0.7937 * 0.63 is about 0.5 along the split axis, and 0.7937 * 1.26
        // about 1 across it. The extents go from 0.6 to 0.3 in x and stay 0.65 in y.
        EXPECT_DOUBLE_EQ((*p)[MPM::ParticleSize], 0.7937 * 0.5);
        EXPECT_NEAR(1 + (*p)[MPM::StrainXX], 0.63 * 1.2, 1e-15);
        EXPECT_NEAR(1 + (*p)[MPM::StrainYY], 1.26 * 1.3, 1e-15);
    }
    // The shift of 0.125 is a quarter of the unstrained size 0.5, not of the stretched extent 0.6.
    EXPECT_DOUBLE_EQ(a.Position[0], x0 - 0.125);
    EXPECT_DOUBLE_EQ(b.Position[0], x0 + 0.125);
    // With a shared array, a strain update on one half would change the other.
    EXPECT_NE(a.ExtraProp, b.ExtraProp); // the copy has its own values
    EXPECT_EQ(body.Particles[1].Mass, m);
    // The next call splits the first half along y.
    h.Solver->Step->ParticleSplit(h.Domain.get(), 0);
    // Both halves, at index 0 and 2, are still 0.65 long in y and each splits once more: 3 + 2 =
    // 5.
    EXPECT_EQ(body.Particles.size(), 5u);
    EXPECT_NEAR(1 + body.Particles[0][MPM::StrainYY], 0.63 * 1.26 * 1.3, 1e-14);
}

TEST(StepParticles, NodeVelocityTableGivesTheSameDoubles)
{
    // Run with and without the per-step table of nodal velocities (with it,
    // MUSL moves and remaps each body in one pass): every particle value
    // agrees bit for bit. Cases: two bars in contact; the bars with a free
    // rigid block of a third component striking the second, a
    // plane-constrained first bar and a constant-velocity block sharing
    // component 1; the two bars on a GIMP grid.
    for (int variant = 0; variant < 3; ++variant)
        for (const char* scheme : {"USL", "MUSL", "USF"}) {
            SCOPED_TRACE(std::string(scheme) + " case " + std::to_string(variant));
            Harness runs[2];
            // Run 0 uses the table and run 1 does not; the models are otherwise built alike.
            for (int r = 0; r < 2; ++r) {
                Harness& h = runs[r];
                h.SetGrid({0, 0, 0}, {4, 0.2, 0.2}, 0.1, {}, variant == 2);
                h.AddIsoElastic(1000.0, 1.0e7, 0.3, 1.5, 0.06);
                h.SetComponents(variant == 1 ? 3 : 2);
                // The two bars meet at x = 2 and close at a relative speed of 2, so contact
                // matters from the start.
                h.AddBlock(Block(1, 1, {1, 0, 0}, {2, 0.2, 0.2}, 0.05, {1, 0.1, 0}));
                h.AddBlock(Block(1, 2, {2, 0, 0}, {3, 0.2, 0.2}, 0.05, {-1, 0, 0}));
                if (variant == 1) {
                    h.AddRigid(3000.0);
                    h.AddBlock(Block(2, 3, {3.05, 0.0, 0.0}, {3.35, 0.2, 0.2}, 0.05, {-2, 0, 0.2}));
                    h.AddBlock(Block(1, 1, {0.2, 0.0, 0.0}, {0.5, 0.2, 0.2}, 0.05, {0.5, 0, 0}));
                }
                h.Input.Contact = {{"enable", 1}, {"contact_type", 0}};
                h.Input.Solution.algorithm = scheme;
                ASSERT_TRUE(h.Build());
                // The flags need the bodies that Build creates, and are set before the solver is
                // made. Bodies are numbered in the order added: 0 and 1 the bars, 2 the rigid
                // block, 3 the constant-velocity block.
                if (variant == 1) {
                    h.Body(0).PlaneConstrained = true;
                    h.Body(0).Orientation[1] = 1.0;
                    h.Body(3).ConstantVelocity = true;
                }
                ASSERT_TRUE(h.MakeSolver());
                h.Start();
                // The hold of light nodes under USL reads the table: off in
                // both runs, as for the callers that go without the table.
                h.Solver->Step->HoldLightNodes = false;
                for (int i = 0; i < 40; ++i) {
                    h.Solver->Step->UseNodeMotionCache = r == 0;
                    h.Step();
                }
            }
            for (unsigned b = 0; b < runs[0].Domain->BodyNum; ++b) {
                // Equal counts come first, because the loop below pairs particles by index.
                ASSERT_EQ(runs[0].Body(b).Particles.size(), runs[1].Body(b).Particles.size());
                for (std::size_t i = 0; i < runs[0].Body(b).Particles.size(); ++i) {
                    const CParticle& p = runs[0].Body(b).Particles[i];
                    const CParticle& q = runs[1].Body(b).Particles[i];
                    for (int d = 0; d < 3; ++d) {
                        // Exact comparison is intended: a tolerance would hide a changed order of
                        // summation between the two paths.
                        ASSERT_EQ(p.Position[d], q.Position[d]);
                        ASSERT_EQ(p.Velocity[d], q.Velocity[d]);
                    }
                    ASSERT_EQ(p.Volume, q.Volume);
                    ASSERT_EQ(p.MeanStress, q.MeanStress);
                    // Bodies without deviatoric stress have no such slot to read.
                    if (p.HasExtraProp(MPM::DevStressXY)) {
                        ASSERT_EQ(p[MPM::DevStressXY], q[MPM::DevStressXY]);
                    }
                }
            }
        }
}

TEST(StepParticles, UsfStressesAndForcesInOnePassGiveTheSameDoubles)
{
    // Under USF each body's forces follow its stress update point by point
    // (ParticleStressAndForceUpdate): stresses and nodal forces are the
    // doubles of the two passes (every body's stresses, then every body's
    // forces). Two elastic bars flying across node planes under gravity
    // (points that crossed a plane since the last step, points within the
    // band of one), a free rigid block and a constant-velocity bar (these
    // two keep the two passes).
    Harness runs[2];
    // Both runs take the same 10 full steps. They differ just in the stress and force phase of the
    // step after that, which is driven by hand here.
    for (int r = 0; r < 2; ++r) {
        Harness& h = runs[r];
        h.SetGrid({0, 0, 0}, {4, 0.4, 0.4}, 0.1);
        h.AddIsoElastic(1000.0, 1.0e7, 0.3, 1.5, 0.06);
        h.AddRigid(3000.0);
        h.AddBlock(Block(1, 1, {1.02, 0.03, 0.0}, {1.52, 0.23, 0.2}, 0.05, {60, 5, 0}));
        h.AddBlock(Block(1, 1, {2.0, 0.0, 0.0}, {2.5, 0.2, 0.2}, 0.05, {-40, 0, 3}));
        h.AddBlock(Block(2, 1, {3.0, 0.0, 0.0}, {3.2, 0.2, 0.2}, 0.05, {-5, 0, 0}));
        h.AddBlock(Block(1, 1, {0.2, 0.0, 0.0}, {0.4, 0.2, 0.2}, 0.05, {10, 0, 0}));
        h.Input.Solution.algorithm = "USF";
        h.Input.Solution.Gravity = {{"ax", 0.0}, {"ay", -9.81}, {"az", 0.0}};
        ASSERT_TRUE(h.Build());
        h.Body(3).ConstantVelocity = true;
        ASSERT_TRUE(h.MakeSolver());
        h.Start();
        for (int i = 0; i < 10; ++i)
            h.Step();
        // The next step's mapping, then its stresses and forces either way.
        CDomain* domain = h.Domain.get();
        CMPMStep& step = *h.Solver->Step;
        // The cells as they were before the mapping rewrites them, listed by body and then by
        // particle. The counting loop below walks the same order with i.
        std::vector<unsigned> cells;
        for (unsigned b = 0; b < 2; ++b)
            for (const CParticle& p : h.Body(b).Particles)
                cells.push_back(p.Cell);
        h.Grid().NodeListClear(true);
        step.CommunicateWithSolution(h.Solver.get());
        // The bodies share their nodes here, so each body's mass and momentum must be on the grid
        // before the first stress update reads nodal velocities.
        for (unsigned b = 0; b < domain->BodyNum; ++b)
            step.GridMomentumInitial(domain, b);
        if (r == 0) {
            for (unsigned b = 0; b < domain->BodyNum; ++b)
                step.ParticleStressUpdate(domain, b);
            for (unsigned b = 0; b < domain->BodyNum; ++b)
                step.GridMomentumUpdate(domain, b);
            unsigned crossed = 0, band = 0, i = 0;
            // Natural coordinates run from -1 to 1 across a cell, so an absolute value above this
            // edge puts the point within the band of either face.
            const double edge = 1.0 - CMPMStep::UsfNodePlaneBand;
            for (unsigned b = 0; b < 2; ++b)
                for (const CParticle& p : h.Body(b).Particles) {
                    crossed += p.Cell != cells[i++];
                    band += std::fabs(p.NaturalCoord[0]) > edge || std::fabs(p.NaturalCoord[1]) > edge ||
                            std::fabs(p.NaturalCoord[2]) > edge;
                }
            // Without points that crossed a plane or lie in a band, the comparison would pass
            // without reaching those cases.
            EXPECT_GT(crossed, 0u);
            EXPECT_GT(band, 0u);
        } else {
            for (unsigned b = 0; b < domain->BodyNum; ++b)
                step.ParticleStressAndForceUpdate(domain, b);
        }
    }
    CGrid& g0 = runs[0].Grid();
    CGrid& g1 = runs[1].Grid();
    // The casts below hold just for nodes without contact, so the test stops here if the grid has
    // contact.
    ASSERT_FALSE(g0.Contact);
    unsigned loaded = 0;
    for (std::uint32_t i = 0; i < g0.NumNode; ++i) {
        // Null nodes are skipped. Both grids come from the same input, so one check serves the
        // pair.
        if (!g0.Nodes[i])
            continue;
        const CGridNodeProperty& a = static_cast<CGridNodeForNoContact*>(g0.Nodes[i])->Property;
        const CGridNodeProperty& c = static_cast<CGridNodeForNoContact*>(g1.Nodes[i])->Property;
        loaded += a.Force[0] != 0.0;
        for (int d = 0; d < 3; ++d)
            ASSERT_EQ(a.Force[d], c.Force[d]) << "node " << i;
    }
    // Guards against two grids that agree because no force was mapped at all.
    EXPECT_GT(loaded, 0u);
    for (unsigned b = 0; b < runs[0].Domain->BodyNum; ++b)
        for (std::size_t i = 0; i < runs[0].Body(b).Particles.size(); ++i) {
            const CParticle& p = runs[0].Body(b).Particles[i];
            const CParticle& q = runs[1].Body(b).Particles[i];
            ASSERT_EQ(p.Volume, q.Volume);
            ASSERT_EQ(p.MeanStress, q.MeanStress);
            ASSERT_EQ(p.SoundSpeed, q.SoundSpeed);
            if (p.HasExtraProp(MPM::DevStressXY)) {
                ASSERT_EQ(p[MPM::DevStressXY], q[MPM::DevStressXY]);
            }
        }
}
