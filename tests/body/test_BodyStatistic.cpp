/*
 * Checks the totals a body computes over its particles, nodes and elements. Bodies are mostly
 * filled by hand with small numbers, BodyStatistic is run, and the sums are compared with values
 * worked out on paper. FindCentroid is called after BodyStatistic throughout. ElementType decides
 * which records enter the sums, so there is a case for bars, hexahedra and shells besides
 * particles.
 */
#include "BodyTestUtil.h"

#include "body/BodyPoint.h"

#include <gtest/gtest.h>

namespace {

// Motion and position lie along x only, which keeps the expected sums easy to work out by hand.
CParticle Particle(double mass, double x, double vx, double energy)
{
    CParticle p;
    p.Mass = mass;
    p.Position[0] = x;
    p.Velocity[0] = vx;
    p.InternalEnergy = energy;
    return p;
}

TEST(BodyStatistic, SumsOfAParticleBody)
{
    CBodyPoint b;
    // The mass is 1 + 3 = 4, the kinetic energy 0.5 * 1 + 0.5 * 3 = 2, the momentum 1 - 3 = -2 and
    // the mean velocity -2 / 4 = -0.5.
    b.Particles = {Particle(1.0, 1.0, 1.0, 2.0), Particle(3.0, 3.0, -1.0, 5.0)};
    b.ParticleCount = 2;
    b.Particles[0].Eroded = true;
    b.Particles[1].Failed = true;
    b.Particles[1].OutOfGrid = true; // still counted in the sums
    // Only one particle has the flag, yet the count must stay 7: BodyStatistic recounts eroded and
    // failed particles but leaves this number alone.
    b.OutOfGridCount = 7;
    b.BodyStatistic();
    EXPECT_EQ(b.Mass, 4.0);
    EXPECT_EQ(b.KineticEnergy, 2.0);
    EXPECT_EQ(b.Momentum[0], -2.0);
    EXPECT_EQ(b.Momentum[1], 0.0);
    EXPECT_EQ(b.MeanVelocity[0], -0.5);
    EXPECT_EQ(b.InternalEnergy, 7.0);
    EXPECT_EQ(b.ErodedCount, 1u);
    EXPECT_EQ(b.FailedCount, 1u);
    EXPECT_EQ(b.OutOfGridCount, 7u);
    // A second call gives the same sums (nothing accumulates).
    b.BodyStatistic();
    EXPECT_EQ(b.Mass, 4.0);
    EXPECT_EQ(b.InternalEnergy, 7.0);
}

TEST(BodyStatistic, MovingBlockHasMomentumAndEnergyOfARigidBody)
{
    // lz is two and a half spacings, but the mass must still be that of the full block, 1000 *
    // 0.125 = 125.
    auto built = BuildBody("Block", {{"dp", 0.1}, {"lx", 1.0}, {"ly", 0.5}, {"lz", 0.25}}, 1000.0);
    ASSERT_TRUE(built->Ok);
    CBody& b = *built->Body;
    const double v[3] = {2.0, -1.0, 0.5};
    for (CParticle& p : b.Particles)
        for (int k = 0; k < 3; ++k)
            p.Velocity[k] = v[k];
    b.BodyStatistic();
    const double m = 1000.0 * 1.0 * 0.5 * 0.25;
    EXPECT_NEAR(b.Mass, m, 1e-9 * m);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(b.Momentum[k], m * v[k], 1e-9 * m);
        EXPECT_NEAR(b.MeanVelocity[k], v[k], 1e-12);
    }
    EXPECT_NEAR(b.KineticEnergy, 0.5 * m * (4.0 + 1.0 + 0.25), 1e-9 * m);
    b.FindCentroid();
    EXPECT_NEAR(b.Centroid[0], 0.5, 1e-12);
    EXPECT_NEAR(b.Centroid[1], 0.25, 1e-12);
    EXPECT_NEAR(b.Centroid[2], 0.125, 1e-12);
}

TEST(BodyStatistic, NodeBodies)
{
    CBodyPoint bars;
    bars.ElementType = BodyCode::Bars;
    bars.Nodes.resize(2);
    bars.NodeCount = 2;
    // The second node has no mass, so only the first one counts: 0.5 * 2 * 9 = 9 for the energy
    // and 2 * 3 = 6 for the momentum.
    bars.Nodes[0].Mass = 2.0;
    bars.Nodes[0].Velocity[1] = 3.0;
    bars.Bars.resize(1);
    bars.ElementCount = 1;
    bars.Bars[0].InternalEnergy = 4.0;
    bars.Bars[0].Failed = true;
    bars.Bars[0].Eroded = true;
    bars.BodyStatistic();
    EXPECT_EQ(bars.Mass, 2.0);
    EXPECT_EQ(bars.KineticEnergy, 9.0);
    EXPECT_EQ(bars.Momentum[1], 6.0);
    EXPECT_EQ(bars.InternalEnergy, 4.0);
    EXPECT_EQ(bars.FailedCount + bars.ErodedCount, 0u); // counted for particles only

    CBodyPoint hex;
    hex.ElementType = BodyCode::Hexahedra;
    hex.Hexahedra.resize(2);
    hex.ElementCount = 2;
    // A negative internal energy is set to zero in the element itself, not just left out of the
    // sum. The total is therefore 1.5 and not 1.2, and BodyStatistic changes the body it measures.
    hex.Hexahedra[0].GaussPoint->InternalEnergy = -0.3;
    hex.Hexahedra[1].GaussPoint->InternalEnergy = 1.5;
    hex.BodyStatistic();
    EXPECT_EQ(hex.Hexahedra[0].GaussPoint->InternalEnergy, 0.0);
    EXPECT_EQ(hex.InternalEnergy, 1.5);

    CBodyPoint shell;
    shell.ElementType = BodyCode::Shells;
    shell.RotNodes.resize(1);
    shell.RotNodes[0].Mass = 1.0;
    shell.NodeCount = 1;
    // Three layers are allocated and two are in use, so the sum is 2 and not 3.
    shell.nbGaussPoint = 2;
    shell.Shells.resize(1);
    shell.ShellCount = 1;
    shell.Shells[0].AllocateGaussPoints(3);
    for (int k = 0; k < 3; ++k)
        shell.Shells[0].GaussPoints[k].InternalEnergy = 1.0;
    shell.BodyStatistic();
    EXPECT_EQ(shell.Mass, 1.0);
    EXPECT_EQ(shell.InternalEnergy, 2.0);
}

// With no mass there is nothing to divide by. Mean velocity and centroid must come out as 0 and
// not as NaN, even though the particle moves and stands away from the origin.
TEST(BodyStatistic, MasslessBody)
{
    CBodyPoint b;
    b.Particles = {Particle(0.0, 1.0, 5.0, 0.0)};
    b.ParticleCount = 1;
    b.BodyStatistic();
    b.FindCentroid();
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(b.MeanVelocity[k], 0.0);
        EXPECT_EQ(b.Centroid[k], 0.0);
    }
}

TEST(BodyStatistic, CentroidAndSecondMoments)
{
    CBodyPoint b;
    b.Particles = {Particle(1.0, 1.0, 0.0, 0.0), Particle(1.0, 3.0, 0.0, 0.0)};
    b.ParticleCount = 2;
    b.BodyStatistic();
    b.FindCentroid();
    EXPECT_EQ(b.Centroid[0], 2.0);
    EXPECT_EQ(b.Centroid[1], 0.0);
    b.Inertia[2][2] = 99.0; // recomputed from zero
    b.ComputeMomentumOfInertia();
    // The entries are plain sums of m x_j x_k about the origin: 1 * 1 + 1 * 9 = 10. About the
    // centroid at x = 2 the result would be 2.
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(b.Inertia[j][k], j == 0 && k == 0 ? 10.0 : 0.0);
}

TEST(BodyStatistic, Report)
{
    CBodyPoint b;
    std::ostringstream console, log;
    b.Console = &console;
    b.Particles = {Particle(1.0, 1.0, 1.0, 2.0), Particle(3.0, 3.0, -1.0, 5.0)};
    b.ParticleCount = 2;
    b.Adaptive = true;
    b.Alpha = 0.5;
    // BodyStatistic was not called before, so Write has to work out the sums itself. The console
    // gets only the first two lines, the log also the sums and the particle positions.
    b.Write(log, true);
    EXPECT_EQ(console.str(), "Adaptive is on with alpha = 0.5\n      Particles:           2\n");
    EXPECT_EQ(log.str(), "Adaptive is on with alpha = 0.5\n"
                         "      Particles:           2\n"
                         "           Mass:           4\n"
                         "Internal Energy:           7\n"
                         " Kinetic Energy:           2\n"
                         "Momentum(x y z):          -2 0 0\n"
                         "\n"
                         "       0            1            0            0\n"
                         "       1            3            0            0\n");
}

} // namespace
