// Physics of the explicit MPM step checked against analytic answers and
// conservation laws: free translation, free fall, elastic rebound on a wall,
// bar-bar contact in the three contact modes, Coulomb friction, sphere
// impact and free rigid-body rotation.

#include "solver/SolverHarness.h"

#include "solver/step/MPMStep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace solvertest;

namespace {

double PWave(double E, double nu, double rho)
{
    return std::sqrt(E * (1 - nu) / ((1 + nu) * (1 - 2 * nu) * rho));
}

} // namespace

// A block flying alone keeps its velocity, its path and its energy. At the
// default step factor, through several cells, with its faces on and off the
// node planes: under USL the end points' share of a node falls to a sliver
// as the faces cross the planes, where rounding used to grow into a runaway.
TEST(MPMPhysics, FreeTranslationUnderEverySchemeAndWithGimp)
{
    const double v0[3] = {10, 4, 2};
    struct Case
    {
        const char* Scheme;
        bool Gimp;
        double Spacing; // particle spacing; the cells are 0.5
        double Offset;  // of the block's faces from the node planes
    };
    std::vector<Case> cases;
    for (const char* scheme : {"USL", "MUSL", "USF"})
        for (bool gimp : {false, true})
            for (double spacing : {0.5, 0.25, 0.125})
                for (double offset : {0.0, 0.05, 0.125})
                    cases.push_back({scheme, gimp, spacing, offset});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Scheme) + (c.Gimp ? " GIMP" : "") + " spacing " + std::to_string(c.Spacing) +
                     " offset " + std::to_string(c.Offset));
        Harness h;
        h.SetGrid({0, 0, 0}, {16, 8, 8}, 0.5, {}, c.Gimp);
        h.AddIsoElastic(1000.0, 1.0e7, 0.3);
        const double o = c.Offset;
        h.AddBlock(Block(1, 1, {2 + o, 2 + o, 2 + o}, {4 + o, 4 + o, 4 + o}, c.Spacing, {v0[0], v0[1], v0[2]}));
        h.Input.Solution.algorithm = c.Scheme;
        ASSERT_TRUE(h.Build());
        std::vector<CParticle> start = h.Body(0).Particles;
        ASSERT_TRUE(h.MakeSolver());
        h.Start();
        // About 6 m along x: twelve cells.
        while (h.Time() < 0.6)
            ASSERT_NO_THROW(h.Step());
        const double t = h.Time();
        double kinetic = 0.0, internal = 0.0, mass = 0.0;
        for (std::size_t i = 0; i < start.size(); ++i) {
            const CParticle& p = h.Body(0).Particles[i];
            for (int a = 0; a < 3; ++a) {
                EXPECT_NEAR(p.Velocity[a], v0[a], 1e-9 * v0[a]);
                EXPECT_NEAR(p.Position[a], start[i].Position[a] + v0[a] * t, 1e-9 * 8.0);
            }
            kinetic += 0.5 * p.Mass *
                       (p.Velocity[0] * p.Velocity[0] + p.Velocity[1] * p.Velocity[1] + p.Velocity[2] * p.Velocity[2]);
            internal += p.InternalEnergy;
            mass += p.Mass;
        }
        const double e0 = 0.5 * mass * (v0[0] * v0[0] + v0[1] * v0[1] + v0[2] * v0[2]);
        EXPECT_NEAR(kinetic + internal, e0, 1e-6 * e0);
        EXPECT_LT(std::fabs(internal), 1e-6 * e0);
        for (CParticle& p : start)
            p.ExtraProp = nullptr; // the copies share the body's arrays
    }
}

TEST(MPMPhysics, FreeFallFollowsGravityWithTheHalfFirstStep)
{
    Harness h;
    h.SetGrid({0, 0, 0}, {4, 4, 8}, 0.5);
    h.AddIsoElastic(1000.0, 1.0e6, 0.3);
    h.AddBlock(Block(1, 1, {1, 1, 6}, {2, 2, 7}, 0.25));
    ASSERT_TRUE(h.Build());
    h.Domain->GravityEnabled = true;
    h.Domain->GravityAcceleration[2] = -9.8;
    ASSERT_TRUE(h.MakeSolver());
    h.Start();
    for (int i = 0; i < 60; ++i)
        h.Step();
    const double expected = -9.8 * (h.Time() - h.Solver->DTn1 / 2.0);
    EXPECT_NEAR(h.MeanVelocity(0, 2), expected, 1e-10 * std::fabs(expected));
}

TEST(MPMPhysics, ElasticBlockReboundsFromAWall)
{
    const double rho = 1000.0, nu = 0.3, E = 1.0e7, L = 1.0, dx = 0.025, v0 = 1.0;
    const double cp = PWave(E, nu, rho);
    Harness h;
    // Slip walls (code 2) on the y and z faces and on the x-low face.
    h.SetGrid({0, 0, 0}, {2, dx, dx}, dx,
              {{"XMin", 2}, {"YMin", 2}, {"YMax", 2}, {"ZMin", 2}, {"ZMax", 2}});
    h.AddIsoElastic(rho, E, nu);
    h.AddBlock(Block(1, 1, {0, 0, 0}, {L, dx, dx}, dx / 2, {-v0, 0, 0}));
    ASSERT_TRUE(h.Build());
    ASSERT_TRUE(h.MakeSolver());
    h.Start();
    const double tContact = 2 * L / cp;
    double tZero = -1.0, tLeave = -1.0, peak = -1.0;
    std::vector<double> plateau;
    while (h.Time() < 1.3 * tContact) {
        h.Step();
        const double v = h.MeanVelocity(0, 0);
        peak = std::max(peak, v);
        if (tZero < 0 && v > 0)
            tZero = h.Time();
        if (tLeave < 0 && v > 0.95 * v0)
            tLeave = h.Time();
        // Stress next to the face while the whole block is loaded.
        if (h.Time() > 0.3 * tContact && h.Time() < 0.9 * tContact) {
            double s = 0.0;
            int n = 0;
            for (const CParticle& p : h.Body(0).Particles)
                if (p.Position[0] < dx) {
                    s += p.MeanStress + p[MPM::DevStressXX];
                    ++n;
                }
            plateau.push_back(s / n);
        }
    }
    // The momentum reverses linearly over the contact: the mean velocity
    // crosses zero after L/c_p and is back at +v0 after 2L/c_p, when the
    // unloading wave returns. (A code-2 face holds the last particle layer
    // until it leaves the first cell, so the peak is the rebound velocity.)
    EXPECT_NEAR(tZero, tContact / 2, 2 * dx / cp);
    EXPECT_NEAR(tLeave, tContact, 2 * dx / cp);
    EXPECT_NEAR(peak, v0, 0.05 * v0);
    ASSERT_FALSE(plateau.empty());
    double mean = 0.0;
    for (double s : plateau)
        mean += s;
    mean /= plateau.size();
    EXPECT_NEAR(std::fabs(mean), rho * cp * v0, 0.1 * rho * cp * v0);
}

namespace {

struct WallBounce
{
    double peak = -1.0;     // highest mean velocity reached
    double final = 0.0;     // mean velocity at the end
    double maxEnergy = 0.0; // highest total energy over the first one
};

// An elastic bar (no bulk viscosity) moving at -v0 onto the x-low face, run
// for twice its contact time. The bar fills a channel one cell wide, or
// (gap) lies in the middle of a channel three cells wide, clear of its sides.
WallBounce BounceOffXLow(const std::map<std::string, double>& codes, bool gap, const char* scheme = "MUSL",
                         double stepFactor = 0.6)
{
    const double rho = 1000.0, nu = 0.3, E = 1.0e7, L = 1.0, dx = 0.025, v0 = 1.0;
    const double cp = PWave(E, nu, rho);
    const double w = gap ? 3 * dx : dx, lo = gap ? dx : 0.0;
    Harness h;
    h.SetGrid({0, 0, 0}, {3, w, w}, dx, codes);
    h.AddIsoElastic(rho, E, nu);
    h.AddBlock(Block(1, 1, {0, lo, lo}, {L, lo + dx, lo + dx}, dx / 2, {-v0, 0, 0}));
    h.Input.Solution.algorithm = scheme;
    h.Input.Solution.TimeStepFactor = stepFactor;
    WallBounce r;
    if (!h.Build() || !h.MakeSolver())
        return r;
    h.Start();
    const double e0 = h.Domain->TotalEnergy;
    while (h.Time() < 4 * L / cp) {
        h.Step();
        h.Domain->Statistic(2);
        r.maxEnergy = std::max(r.maxEnergy, h.Domain->TotalEnergy / e0);
        r.peak = std::max(r.peak, h.MeanVelocity(0, 0));
    }
    r.final = h.MeanVelocity(0, 0);
    return r;
}

} // namespace

// A bar leaves a fixed (code 2) or one-sided (code 4) face at its arrival
// speed. A one-sided face lets it fly on; a fixed face holds its last
// particle layer, so the bar swings back. Neither gives the bar energy.
TEST(MPMPhysics, BarReboundsOffFixedAndOneSidedFacesWithoutGainingEnergy)
{
    const std::map<std::string, double> sides = {{"YMin", 2}, {"YMax", 2}, {"ZMin", 2}, {"ZMax", 2}};
    for (double code : {2.0, 4.0}) {
        SCOPED_TRACE(code);
        std::map<std::string, double> codes = sides;
        codes["XMin"] = code;
        const WallBounce r = BounceOffXLow(codes, false);
        EXPECT_NEAR(r.peak, 1.0, 0.05);
        if (code == 4.0) {
            EXPECT_GT(r.final, 0.9);
        }
        EXPECT_LT(r.maxEnergy, 1.02);
    }
}

namespace {

std::map<std::string, double> OneSidedBox()
{
    std::map<std::string, double> codes;
    for (const char* face : {"XMin", "XMax", "YMin", "YMax", "ZMin", "ZMax"})
        codes[face] = 4;
    return codes;
}

} // namespace

// With one-sided faces all round, a bar filling a one-cell channel (its
// sides pressed on their walls while it is compressed) leaves the x-low
// face at its arrival speed and flies on. Clear of the side walls, the bar
// leaves at least as fast as it leaves a fixed face, which holds its last
// particle layer as the bar goes (the one-sided face holds it like a fixed
// one only while it presses on it). (There the bar's own lateral vibration
// keeps about 7 % of the energy, so it leaves at 0.95 v0.) The particles
// next to a held node keep their own velocity into the wall; when the bar
// pulls off, the wall takes that momentum, so the bar leaves whatever the
// step size (else a small step's force could not outweigh it).
TEST(MPMPhysics, BarReboundsInsideABoxOfOneSidedFaces)
{
    for (double factor : {0.6, 0.2}) {
        SCOPED_TRACE(factor);
        const WallBounce r = BounceOffXLow(OneSidedBox(), false, "MUSL", factor);
        EXPECT_NEAR(r.peak, 1.0, 0.05);
        EXPECT_GT(r.final, 0.9);
    }

    std::map<std::string, double> fixedLow = OneSidedBox();
    fixedLow["XMin"] = 2;
    const WallBounce clear = BounceOffXLow(OneSidedBox(), true);
    EXPECT_GE(clear.peak, BounceOffXLow(fixedLow, true).peak - 1e-3);
    EXPECT_GT(clear.final, 0.9);
}

// The compressed bar's wall nodes carry small momenta of either sign about
// zero; a one-sided face must hold a node resting on it whatever the sign,
// or the strains see a compression the particles never made. The USF step
// with a bar filling the channel is left out: it gains about 4 % there
// with fixed faces too (at the free end, not at a wall). Clear of the
// sides the USF step's own error shows as well: on a fixed face, where the
// bar moves as one half of its mirror pair, its energy peaks 2.6 % above
// the start (1.8 % at the step factor 0.4, 0.9 % at 0.2), so there the
// one-sided face is held to adding nothing to what the fixed face shows.
TEST(MPMPhysics, BarGainsNoEnergyInsideABoxOfOneSidedFaces)
{
    struct Case {
        const char* scheme;
        bool gap;
    };
    for (const Case& c : {Case{"MUSL", true}, Case{"MUSL", false}, Case{"USF", true}}) {
        SCOPED_TRACE(std::string(c.scheme) + (c.gap ? " clear of the sides" : " filling the channel"));
        const WallBounce r = BounceOffXLow(OneSidedBox(), c.gap, c.scheme);
        double limit = 1.02;
        if (std::string(c.scheme) == "USF") {
            std::map<std::string, double> fixedLow = OneSidedBox();
            fixedLow["XMin"] = 2;
            limit = BounceOffXLow(fixedLow, c.gap, c.scheme).maxEnergy + 1e-3;
        }
        EXPECT_LT(r.maxEnergy, limit);
        EXPECT_GT(r.peak, 0.94);
    }
}

// A particle whose nodes are all fixed in x stays where it is in x and
// keeps its own x velocity, as between two planes of symmetry: the nodes
// keep no x momentum and get no x force. Its y motion is free.
TEST(MPMPhysics, FixedNodesHoldAParticleInPlaceWithoutTouchingItsVelocity)
{
    const double dx = 0.1;
    for (const char* scheme : {"USL", "MUSL", "USF"}) {
        SCOPED_TRACE(scheme);
        Harness h;
        h.SetGrid({0, 0, 0}, {dx, 4 * dx, 4 * dx}, dx, {{"XMin", 2}, {"XMax", 2}});
        h.AddIsoElastic(1000.0, 1.0e7, 0.3);
        h.AddBlock(Block(1, 1, {0, dx, dx}, {dx, 2 * dx, 2 * dx}, dx / 2, {-1.0, 0.5, 0}));
        h.Input.Solution.algorithm = scheme;
        ASSERT_TRUE(h.Build());
        std::vector<double> x, y;
        for (const CParticle& p : h.Body(0).Particles) {
            x.push_back(p.Position[0]);
            y.push_back(p.Position[1]);
        }
        ASSERT_TRUE(h.MakeSolver());
        h.Start();
        h.Step();
        const double dt = h.Time();
        for (std::size_t i = 0; i < x.size(); ++i) {
            const CParticle& p = h.Body(0).Particles[i];
            EXPECT_NEAR(p.Velocity[0], -1.0, 1e-12);
            EXPECT_NEAR(p.Velocity[1], 0.5, 1e-12);
            EXPECT_NEAR(p.Position[0], x[i], 1e-15);
            EXPECT_NEAR(p.Position[1], y[i] + 0.5 * dt, 1e-12);
        }
    }
}

namespace {

// Kinetic energy and mean x velocity of a block moving at -v0 onto the
// x-low face, step by step; or (mirror) of one half of the same block
// meeting its mirror image, moving at +v0, on a grid with the plane x = 0
// between them (the half's share: half the pair's kinetic energy, the
// momentum of the half at x > 0).
struct MirrorTrack
{
    std::vector<double> ke, v, t;
};

MirrorTrack BlockOnFace(double code, bool freeSides, const char* scheme, bool mirror)
{
    const double rho = 1000.0, nu = 0.3, E = 1.0e7, dx = 0.1, L = 0.8, v0 = 1.0;
    // The block: 8 x 4 x 4 cells, two particles a cell along each axis; free
    // sides leave it a cell of room all round, else it fills a channel with
    // slip walls.
    const double lo = freeSides ? -dx : 0.0, hi = freeSides ? 5 * dx : 4 * dx;
    std::map<std::string, double> codes;
    if (!freeSides)
        codes = {{"YMin", 2}, {"YMax", 2}, {"ZMin", 2}, {"ZMax", 2}};
    if (!mirror)
        codes["XMin"] = code;
    Harness h;
    h.SetGrid({mirror ? -1.2 : 0.0, lo, lo}, {1.2, hi, hi}, dx, codes);
    h.AddIsoElastic(rho, E, nu);
    h.AddBlock(Block(1, 1, {0, 0, 0}, {L, 4 * dx, 4 * dx}, dx / 2, {-v0, 0, 0}));
    if (mirror)
        h.AddBlock(Block(1, 1, {-L, 0, 0}, {0, 4 * dx, 4 * dx}, dx / 2, {v0, 0, 0}));
    h.Input.Solution.algorithm = scheme;
    h.Input.Solution.TimeStepSpecified = 2.0e-4;
    MirrorTrack r;
    if (!h.Build() || !h.MakeSolver())
        return r;
    h.Start();
    for (bool first = true; h.Time() < 0.02; first = false) {
        if (!first)
            h.Step();
        double ke = 0.0;
        for (unsigned b = 0; b < h.Domain->BodyNum; ++b)
            for (const CParticle& p : h.Body(b).Particles)
                ke += 0.5 * p.Mass *
                      (p.Velocity[0] * p.Velocity[0] + p.Velocity[1] * p.Velocity[1] + p.Velocity[2] * p.Velocity[2]);
        r.ke.push_back(mirror ? ke / 2 : ke);
        r.v.push_back(h.MeanVelocity(0, 0));
        r.t.push_back(h.Time());
    }
    return r;
}

} // namespace

// A slip face (code 2) is a plane of symmetry: a block on it moves exactly
// as one half of the same block meeting its mirror image, where the nodes of
// the plane keep no normal momentum and get no normal force. A fixed face
// (code 1) does the same for a block held laterally by slip walls, and a
// one-sided face (code 4) while the block presses on it (the pair sticks
// together on the grid afterwards, the block leaves its wall). The block
// meets the face at 1 m/s; c dt / dx is about 0.23, 2L/c about 14 to 16 ms.
TEST(MPMPhysics, BlockOnAFixedFaceMovesAsHalfOfItsMirrorPair)
{
    struct Case {
        double code;
        bool freeSides;
        const char* scheme;
        double until; // compared up to this time
    };
    const Case cases[] = {{2, true, "MUSL", 0.02}, {2, true, "USL", 0.02}, {2, true, "USF", 0.02},
                          {2, false, "MUSL", 0.02}, {1, false, "USL", 0.02}, {4, true, "MUSL", 0.01},
                          {4, true, "USL", 0.01}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scheme) + " code " + std::to_string(static_cast<int>(c.code)) +
                     (c.freeSides ? " free sides" : " slip sides"));
        const MirrorTrack wall = BlockOnFace(c.code, c.freeSides, c.scheme, false);
        const MirrorTrack pair = BlockOnFace(c.code, c.freeSides, c.scheme, true);
        ASSERT_FALSE(wall.ke.empty());
        ASSERT_EQ(wall.ke.size(), pair.ke.size());
        const double ke0 = wall.ke.front(), v0 = 1.0;
        double worstKe = 0.0, worstV = 0.0;
        for (std::size_t i = 0; i < wall.ke.size() && wall.t[i] <= c.until; ++i) {
            worstKe = std::max(worstKe, std::fabs(wall.ke[i] - pair.ke[i]));
            worstV = std::max(worstV, std::fabs(wall.v[i] - pair.v[i]));
        }
        EXPECT_LT(worstKe, 1e-3 * ke0);
        EXPECT_LT(worstV, 1e-3 * v0);
        // The block has turned round on the face.
        EXPECT_GT(*std::max_element(wall.v.begin(), wall.v.end()), 0.5 * v0);
    }
}

namespace {

struct BarResult
{
    double maxMomentum = 0.0;
    double maxOverlap = 0.0;
    double v1 = 0.0, v2 = 0.0;
    double m = 0.0;
};

BarResult CollideBars(double contactType, const char* scheme = "MUSL")
{
    const double rho = 1000.0, nu = 0.3, E = 1.0e7, L = 1.0, dx = 0.025, v0 = 1.0;
    const double cp = PWave(E, nu, rho);
    Harness h;
    h.SetGrid({0, 0, 0}, {4, dx, dx}, dx, {{"YMin", 2}, {"YMax", 2}, {"ZMin", 2}, {"ZMax", 2}});
    h.AddIsoElastic(rho, E, nu);
    h.SetComponents(2);
    h.AddBlock(Block(1, 1, {1, 0, 0}, {1 + L, dx, dx}, dx / 2, {v0, 0, 0}));
    h.AddBlock(Block(1, 2, {1 + L, 0, 0}, {1 + 2 * L, dx, dx}, dx / 2, {-v0, 0, 0}));
    h.Input.Contact = {{"enable", 1}, {"contact_type", contactType}};
    h.Input.Solution.algorithm = scheme;
    BarResult r;
    if (!h.Build() || !h.MakeSolver())
        return r;
    h.Start();
    r.m = h.BodyMass(0);
    while (h.Time() < 2.0 * L / cp + 6 * dx / cp) {
        h.Step();
        r.maxMomentum = std::max(r.maxMomentum, std::fabs(h.BodyMomentum(0, 0) + h.BodyMomentum(1, 0)));
        double right1 = -1e300, left2 = 1e300;
        for (const CParticle& p : h.Body(0).Particles)
            right1 = std::max(right1, p.Position[0]);
        for (const CParticle& p : h.Body(1).Particles)
            left2 = std::min(left2, p.Position[0]);
        r.maxOverlap = std::max(r.maxOverlap, right1 - left2);
    }
    r.v1 = h.MeanVelocity(0, 0);
    r.v2 = h.MeanVelocity(1, 0);
    return r;
}

} // namespace

TEST(MPMPhysics, TwoBarsExchangeVelocitiesInEveryContactMode)
{
    const double v0 = 1.0, dx = 0.025;
    BarResult base;
    for (double type : {0.0, 1.0, 2.0}) {
        SCOPED_TRACE(type);
        const BarResult r = CollideBars(type);
        ASSERT_GT(r.m, 0.0);
        EXPECT_LT(r.maxMomentum, 1e-10 * r.m * v0);
        EXPECT_LT(r.maxOverlap, dx);
        if (type == 2.0) {
            // The normal-force law of this mode removes the approach
            // momentum at the grid twice (the momentum pass and D/dt in the
            // force), so the interface chatters and dissipates: the bars
            // separate at about 0.7 v0 on this grid.
            EXPECT_LT(r.v1, -0.6 * v0);
            EXPECT_GT(r.v2, 0.6 * v0);
            EXPECT_GT(r.v1, -v0);
            continue;
        }
        EXPECT_NEAR(r.v1, -v0, 0.05 * v0);
        EXPECT_NEAR(r.v2, v0, 0.05 * v0);
        if (type == 0.0)
            base = r;
        else {
            EXPECT_NEAR(r.v1, base.v1, 0.05 * v0);
            EXPECT_NEAR(r.v2, base.v2, 0.05 * v0);
        }
    }
}

TEST(MPMPhysics, CoulombFrictionDeceleratesASlidingBlock)
{
    const double mu = 0.3, g = 9.8, v0 = 1.0, dx = 0.1;
    Harness h;
    h.SetGrid({0, 0, 0}, {3, dx, 1.0}, dx, {{"YMin", 2}, {"YMax", 2}});
    const int soft = h.AddIsoElastic(1000.0, 2.0e5, 0.3);
    const int hard = h.AddRigid(1000.0);
    h.SetComponents(2);
    h.AddBlock(Block(hard, 1, {0, 0, 0.2}, {3, dx, 0.4}, dx / 2));
    h.AddBlock(Block(soft, 2, {0.4, 0, 0.4}, {1.4, dx, 0.6}, dx / 2, {v0, 0, 0}));
    h.Input.Contact = {{"enable", 1}, {"contact_type", 0}};
    // The flat slab gives the contact normal.
    h.Input.NormalVectorWeight = {-16000, 100, 0};
    h.Input.Frictions.push_back({mu, "mat1", "mat2"});
    ASSERT_TRUE(h.Build());
    h.Body(0).ConstrainRigidPosition = true;
    h.Domain->GravityEnabled = true;
    h.Domain->GravityAcceleration[2] = -g;
    ASSERT_TRUE(h.MakeSolver());
    h.Start();
    // Least-squares slope of the mean x velocity while it slides.
    double st = 0, sv = 0, stt = 0, stv = 0;
    int n = 0;
    double tStop = -1.0;
    while (h.Time() < 0.6) {
        h.Step();
        const double v = h.MeanVelocity(1, 0);
        if (v > 0.15 * v0 && h.Time() > 0.02) {
            const double t = h.Time();
            st += t;
            sv += v;
            stt += t * t;
            stv += t * v;
            ++n;
        }
        if (tStop < 0 && v < 0.01 * v0)
            tStop = h.Time();
    }
    ASSERT_GT(n, 10);
    const double slope = (n * stv - st * sv) / (n * stt - st * st);
    EXPECT_NEAR(slope, -mu * g, 0.05 * mu * g);
    EXPECT_GT(tStop, 0.0);
    EXPECT_LT(std::fabs(h.MeanVelocity(1, 0)), 0.05 * v0); // it stays stopped
}

TEST(MPMPhysics, TwoSpheresConserveMomentumAndRecoverEnergy)
{
    const double rho = 1000.0, nu = 0.3, E = 1.0e7, R = 0.4, dx = 0.1, v0 = 1.0;
    Harness h;
    h.SetGrid({0, 0, 0}, {2.8, 1.0, 1.0}, dx);
    h.AddIsoElastic(rho, E, nu, 1.5, 0.06);
    h.SetComponents(2);
    BlockSpec a = Block(1, 1, {0.6, 0.1, 0.1}, {1.4, 0.9, 0.9}, dx / 2, {v0, 0, 0});
    BlockSpec b = Block(1, 2, {1.45, 0.1, 0.1}, {2.25, 0.9, 0.9}, dx / 2, {-v0, 0, 0});
    a.SphereRadius = b.SphereRadius = R;
    h.AddBlock(a);
    h.AddBlock(b);
    h.Input.Contact = {{"enable", 1}, {"contact_type", 0}};
    ASSERT_TRUE(h.Build());
    ASSERT_TRUE(h.MakeSolver());
    h.Start();
    const double m = h.BodyMass(0);
    const double ke0 = h.Domain->KineticEnergy;
    double maxMomentum = 0.0;
    // Approach over the 0.05 gap, then a Hertz contact of about 0.04 s.
    while (h.Time() < 0.2) {
        h.Step();
        maxMomentum = std::max(maxMomentum, std::fabs(h.BodyMomentum(0, 0) + h.BodyMomentum(1, 0)));
    }
    h.Domain->Statistic(2);
    EXPECT_LT(maxMomentum, 1e-10 * m * v0);
    EXPECT_LT(h.MeanVelocity(0, 0), 0.0); // they bounced
    EXPECT_GE(h.Domain->KineticEnergy, 0.9 * ke0);
}

TEST(MPMPhysics, FreeRigidCubeTurnsByTheInverseInertiaTimesTorque)
{
    Harness h;
    h.SetGrid({0, 0, 0}, {4, 4, 4}, 0.5);
    const int rigid = h.AddRigid(1000.0);
    h.AddBlock(Block(rigid, 1, {1, 1, 1}, {2, 2, 2}, 0.25));
    h.AddBlock(Block(rigid, 1, {1, 1, 3}, {2, 1.25, 3.25}, 0.25)); // a plate one layer thick
    ASSERT_TRUE(h.Build());
    ASSERT_TRUE(h.MakeSolver());
    h.Start();
    CMPMStep& step = *h.Solver->Step;
    h.Grid().NodeListClear(true);
    step.CommunicateWithSolution(h.Solver.get());
    step.GridMomentumInitial(h.Domain.get(), 0);
    step.GridMomentumInitial(h.Domain.get(), 1);
    // An off-centre force on one node of each body: +x at a node above the centre.
    CBody& cube = h.Body(0);
    const unsigned cell = cube.Particles.back().Cell; // upper corner cell of the cube
    const unsigned nodeId = h.Grid().Cells[cell]->Node[6];
    CGridPoint* node = h.Grid().Nodes[nodeId];
    CGridNodeProperty* prop = node->GetGridNodeByCom(cube.ComIDForContact);
    ASSERT_NE(prop, nullptr);
    prop->Force[0] = 100.0;
    step.ParticlePositionUpdate(h.Domain.get(), 0);

    // Reference: J about the centroid from the particles, torque r x F.
    double J[3][3] = {}, c[3] = {0, 0, 0}, M = 0;
    for (const CParticle& p : cube.Particles) {
        M += p.Mass;
        for (int a = 0; a < 3; ++a)
            c[a] += p.Mass * p.Position[a];
    }
    for (double& x : c)
        x /= M;
    for (const CParticle& p : cube.Particles) {
        double r[3], r2 = 0;
        for (int a = 0; a < 3; ++a) {
            r[a] = p.Position[a] - c[a];
            r2 += r[a] * r[a];
        }
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k)
                J[i][k] += p.Mass * ((i == k ? r2 : 0.0) - r[i] * r[k]);
    }
    double r[3];
    for (int a = 0; a < 3; ++a)
        r[a] = node->Position[a] - c[a];
    const double F[3] = {100.0, 0, 0};
    const double T[3] = {r[1] * F[2] - r[2] * F[1], r[2] * F[0] - r[0] * F[2], r[0] * F[1] - r[1] * F[0]};
    // A cube: J is isotropic, alpha = T / J00.
    const double dtx = step.DTx;
    for (int a = 0; a < 3; ++a) {
        const double alpha = T[a] / J[0][0];
        EXPECT_NEAR(cube.AngularVelocity[a], dtx * alpha, 1e-12 * std::fabs(dtx * T[1] / J[0][0]) + 1e-300);
    }
    // Torque about +y (force +x above the centre): it turns about +y.
    EXPECT_GT(cube.AngularVelocity[1], 0.0);
    EXPECT_NEAR(cube.RigidVelocity[0], dtx * 100.0 / M, 1e-12);

    // The one-layer plate: its inertia has no zero direction about the
    // centroid, but the old form about the origin was singular-prone; the
    // plate must stay finite under any force.
    CBody& plate = h.Body(1);
    for (unsigned i = 0; i < h.Grid().NumNode; ++i) {
        CGridPoint* n = h.Grid().Nodes[i];
        CGridNodeProperty* q = n ? n->GenerallyGetGridNodeByCom(plate.ComIDForContact) : nullptr;
        if (q && q->ParticleExist)
            q->Force[2] = 50.0;
    }
    step.ParticlePositionUpdate(h.Domain.get(), 1);
    for (int a = 0; a < 3; ++a) {
        EXPECT_TRUE(std::isfinite(plate.AngularVelocity[a]));
        EXPECT_TRUE(std::isfinite(plate.RigidVelocity[a]));
    }
    for (const CParticle& p : plate.Particles)
        for (int a = 0; a < 3; ++a)
            EXPECT_TRUE(std::isfinite(p.NewPosition[a]));
}

TEST(MPMRigidBody, AngularAccelerationLeavesOutDirectionsWithoutInertia)
{
    // Collinear body along x: no inertia about x; a torque about x gives no
    // alpha, a torque about y gives T / J_yy.
    const double inertia[3][3] = {{2.0 * (1 + 9), 0, 0}, {0, 0, 0}, {0, 0, 0}}; // points (1,0,0) and (3,0,0), m = 2
    const double centroid[3] = {2, 0, 0};
    double alpha[3];
    RigidAngularAcceleration(inertia, 4.0, centroid, {5.0, 3.0, 0.0}, alpha);
    // S = inertia - M c c^T = diag(4, 0, 0); J = tr(S) I - S = diag(0, 4, 4).
    EXPECT_EQ(alpha[0], 0.0);
    EXPECT_NEAR(alpha[1], 3.0 / 4.0, 1e-15);
    EXPECT_EQ(alpha[2], 0.0);
    // A single point: no inertia at all, never NaN.
    const double point[3][3] = {{1, 2, 3}, {2, 4, 6}, {3, 6, 9}};
    const double at[3] = {1, 2, 3};
    RigidAngularAcceleration(point, 1.0, at, {1.0, 1.0, 1.0}, alpha);
    for (double a : alpha)
        EXPECT_EQ(a, 0.0);
}

TEST(MPMPhysics, TwoBarsFromAnInputFile)
{
    // Two identical bars in components 1 and 2 at +-1 m/s (contact type 0),
    // run by the solver's own time loop to just past 2L/c_p.
    Harness h;
    ASSERT_TRUE(h.Load(Fixture("two_bars.xmp"))) << h.Console.str();
    ASSERT_EQ(h.Domain->BodyNum, 2);
    ASSERT_TRUE(h.MakeSolver());
    EXPECT_EQ(h.Solver->Contact, 1);
    h.Run();
    EXPECT_TRUE(h.Solver->Finished);
    const double m = h.BodyMass(0), v0 = 1.0;
    // TotalMemX (the seventh field) at every report.
    std::istringstream sta(h.Sta.str());
    std::string line;
    std::getline(sta, line);
    int reports = 0;
    while (std::getline(sta, line)) {
        ASSERT_GE(line.size(), 7u * 13u);
        const double memX = std::stod(line.substr(6 * 13, 13));
        EXPECT_LT(std::fabs(memX), 1e-10 * m * v0) << line.substr(0, 13);
        ++reports;
    }
    EXPECT_GE(reports, 30);
    EXPECT_NEAR(h.MeanVelocity(0, 0), -v0, 0.05 * v0);
    EXPECT_NEAR(h.MeanVelocity(1, 0), v0, 0.05 * v0);
}

TEST(MPMRigidBody, PrescribedMotionLoadsTheNodesWithTheCentripetalTerm)
{
    // One particle of a prescribed-motion rigid body, 1 from the centroid
    // along x, spinning about z at 2 rad/s with a = (0, 0, 3) and
    // alpha = (0, 0, 5): a_p = a + alpha x r + omega x (omega x r)
    // = (-4, 5, 3); the nodes receive m a_p in total.
    Harness h;
    h.SetGrid({0, 0, 0}, {4, 4, 4}, 1.0);
    const int rigid = h.AddRigid(1000.0);
    h.AddBlock(Block(rigid, 1, {1.5, 1.5, 1.5}, {2, 2, 2}, 0.5));
    ASSERT_TRUE(h.Build());
    CBody& body = h.Body(0);
    body.ConstrainRigidPosition = true;
    body.ExternalForce = new double[6]{0, 0, 3, 0, 0, 5};
    body.TimeFunction.resize(2);
    body.TimeFunction.Times = {0.0, 10.0};
    body.TimeFunction.Rows = {{1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}};
    ASSERT_TRUE(h.MakeSolver());
    CMPMStep& step = *h.Solver->Step;
    h.Grid().NodeListClear(true);
    step.CommunicateWithSolution(h.Solver.get());
    step.GridMomentumInitial(h.Domain.get(), 0);
    const CParticle& p = body.Particles[0];
    body.Centroid[0] = p.Position[0] - 1.0;
    body.Centroid[1] = p.Position[1];
    body.Centroid[2] = p.Position[2];
    body.AngularVelocity[2] = 2.0;
    step.GridMomentumUpdate(h.Domain.get(), 0);
    double F[3] = {0, 0, 0};
    for (unsigned i = 0; i < h.Grid().NumNode; ++i) {
        CGridNodeProperty* q = h.Grid().Nodes[i]->GetGridNodeByCom(0);
        for (int d = 0; d < 3; ++d)
            F[d] += q->Force[d];
    }
    const double m = p.Mass;
    EXPECT_NEAR(F[0], -4.0 * m, 1e-9 * m);
    EXPECT_NEAR(F[1], 5.0 * m, 1e-9 * m);
    EXPECT_NEAR(F[2], 3.0 * m, 1e-9 * m);
}


namespace {

// A Johnson-Cook block (flow stress A, no hardening, no rate or heat
// terms), 2 x 1 x 1 mm on 0.5 mm cells, squeezed along x between two
// platens a cell wider than the block on each side, moving towards each
// other at v each: deformable ones given a prescribed velocity, or rigid
// ones with a constrained motion.
struct Squeeze
{
    double A = 2.0e8, E = 2.0e10, nu = 0.3, rho = 7850.0;
    double v = 1.0;
    double Length = 0.002, Side = 0.001;
    double Cell = 0.0005;
    bool Rigid = false;
    bool Gimp = false;
    std::string Algorithm = "MUSL";
    int ContactType = 0;

    std::string Input() const
    {
        std::ostringstream o;
        o.precision(17);
        o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvantide><Header><Name value=\"squeeze\"/></Header>\n"
          << "<Material name=\"soft\"><ReferenceDensity value=\"" << rho << "\"/>"
          << "<StrengthModel type=\"JohnsonCook\" Young=\"" << E << "\" Poisson=\"" << nu << "\" Yield0=\"" << A
          << "\" B=\"0\" n=\"1\" C=\"0\" m=\"1\" epso=\"1\" melt=\"1.0e6\" roomt=\"293\" SpecHeat=\"477\"/>"
          << "</Material>\n<Material name=\"driver\"><ReferenceDensity value=\"" << rho << "\"/>"
          << "<StrengthModel type=\"IsoElastic\" Young=\"" << E << "\" Poisson=\"0.3\"/>"
          << "</Material>\n<Material name=\"rigid\"><ReferenceDensity value=\"" << rho
          << "\"/><StrengthModel type=\"Rigid\"/></Material>\n<Component name=\"block\"><Body name=\"block\" type=\"Block\" material=\"soft\">"
          << "<Geometry dp=\"" << Cell / 2.0 << "\" x0=\"0\" y0=\"0\" z0=\"0\" lx=\"" << Length << "\" ly=\"" << Side << "\" lz=\""
          << Side << "\"/></Body></Component>\n";
        const double dp = Cell / 2.0, t = Cell, wide = Side + 2.0 * Cell;
        for (int side = 0; side < 2; ++side) {
            const double x0 = side == 0 ? -t : Length;
            const double vx = side == 0 ? v : -v;
            o << "<Component name=\"platen" << side << "\"><Body name=\"platen" << side << "\" type=\"Block\" material=\""
              << (Rigid ? "rigid" : "driver") << "\"><Geometry dp=\"" << dp << "\" x0=\"" << x0 << "\" y0=\"" << -Cell
              << "\" z0=\"" << -Cell << "\" lx=\"" << t << "\" ly=\"" << wide << "\" lz=\"" << wide << "\"/>";
            if (Rigid)
                o << "<ConstrainRigidPosition value=\"1\"/><InitialVelocity vx=\"" << vx << "\" vy=\"0\" vz=\"0\"/>";
            else
                o << "<PrescribedVelocity vx=\"" << vx << "\" vy=\"0\" vz=\"0\"/>";
            o << "</Body></Component>\n";
        }
        o << "<Grid gimp=\"" << (Gimp ? 1 : 0) << "\" mass_cutoff=\"1.0e-15\"><Cell type=\"regular\">"
          << "<DCell dx=\"" << Cell << "\" dy=\"" << Cell << "\" dz=\"" << Cell << "\"/>"
          << "<XMin value=\"" << -3 * Cell << "\" boundary=\"0\"/><XMax value=\"" << Length + 3 * Cell
          << "\" boundary=\"0\"/>"
          << "<YMin value=\"" << -3 * Cell << "\" boundary=\"0\"/><YMax value=\"" << Side + 3 * Cell
          << "\" boundary=\"0\"/>"
          << "<ZMin value=\"" << -3 * Cell << "\" boundary=\"0\"/><ZMax value=\"" << Side + 3 * Cell
          << "\" boundary=\"0\"/></Cell></Grid>\n"
          << "<Contact enable=\"1\" contact_type=\"" << ContactType << "\"/>\n"
          << "<Solution algorithm=\"" << Algorithm << "\" Integration=\"expl\"><TimeStep factor=\"0.5\"/><EndTime value=\"1\"/>"
          << "</Solution>\n<Output><Console print_time=\"1\"/><PostProcessing time_interval=\"1\" var=\"pres\"/>"
          << "</Output></Orvantide>\n";
        return o.str();
    }
};

// Mean axial stress of the particles of a body's middle half (along x),
// away from the platens' faces.
double MeanAxialStress(CBody& body)
{
    const int pos = body.ExtraParticlePropPos[MPM::DevStressXX];
    double lo = 1.0, hi = -1.0;
    for (const CParticle& p : body.Particles) {
        lo = std::min(lo, p.Position[0]);
        hi = std::max(hi, p.Position[0]);
    }
    double s = 0.0, m = 0.0;
    for (const CParticle& p : body.Particles) {
        if (std::fabs(p.Position[0] - 0.5 * (lo + hi)) > 0.25 * (hi - lo))
            continue;
        s += p.Mass * (p.MeanStress + (pos >= 0 ? p.ExtraProp[pos] : 0.0));
        m += p.Mass;
    }
    return s / m;
}

// How far the block's particles reach past the platens' innermost ones.
double Passed(CDomain& domain)
{
    double left = -1.0, right = 1.0, lo = 1.0, hi = -1.0;
    for (const CParticle& p : domain.Bodies[1]->Particles)
        left = std::max(left, p.Position[0]);
    for (const CParticle& p : domain.Bodies[2]->Particles)
        right = std::min(right, p.Position[0]);
    for (const CParticle& p : domain.Bodies[0]->Particles) {
        lo = std::min(lo, p.Position[0]);
        hi = std::max(hi, p.Position[0]);
    }
    return std::max(left - lo, hi - right);
}

} // namespace

TEST(MPMPhysics, PrescribedVelocityPlatensSqueezeABlockToItsFlowStress)
{
    // Deformable platens with a prescribed velocity drive the block as
    // rigid ones would: the block reaches its flow stress A (uniaxial: the
    // axial stress is -A once it flows); no particle passes a platen.
    Squeeze sq;
    Harness h;
    ASSERT_TRUE(h.Load(ScratchFile("squeeze.xmp", sq.Input()))) << h.Console.str();
    ASSERT_TRUE(h.MakeSolver()) << h.Error;
    h.Start();
    // Past the yield strain A / E (the grid contact's oblique normals at
    // the block's edges confine it a little and raise the axial stress
    // slowly beyond A as the squeeze goes on: 10 % at three times).
    const double tEnd = 1.3 * sq.A / sq.E * sq.Length / (2.0 * sq.v);
    double passed = -1.0, driverChange = 0.0;
    int contacts = 0;
    while (h.Time() < tEnd) {
        h.Step();
        passed = std::max(passed, Passed(*h.Domain));
        // Where the contact acted, the platens' nodal velocities are still
        // the prescribed ones: the block took the whole correction.
        CGrid& grid = h.Grid();
        for (std::uint32_t i = 0; i < grid.NumNode; ++i) {
            CGridPoint* g = grid.Nodes[i];
            CContactProperty* cp = g ? g->GetContactProp() : nullptr;
            if (!cp || !cp->ContactFlag)
                continue;
            ++contacts;
            for (unsigned b = 1; b < h.Domain->BodyNum; ++b) {
                CContactGridNodeProperty* st = cp->Map.find(h.Body(b).ComIDForContact);
                if (st && st->Mass > grid.MassCutOff)
                    driverChange = std::max(driverChange, std::fabs(st->Momentum[0] / st->Mass -
                                                                    h.Body(b).Particles[0].Velocity[0]));
            }
        }
    }
    const double s = MeanAxialStress(h.Body(0));
    EXPECT_NEAR(s, -sq.A, 0.05 * sq.A);
    EXPECT_LT(passed, 0.0) << "a block particle passed a platen by " << passed;
    EXPECT_GT(contacts, 0);
    EXPECT_LT(driverChange, 1e-12 * sq.v);
    // The platens kept their velocity.
    EXPECT_NEAR(h.MeanVelocity(1, 0), sq.v, 1e-12);
    EXPECT_NEAR(h.MeanVelocity(2, 0), -sq.v, 1e-12);
}

namespace {

// What a slow squeeze to a true strain did to the block: the worst kinetic
// energy and the worst energy gain beyond the platens' work, each over the
// work, once the first waves have crossed it (strain 0.01); its flow stress
// at the end; how far its points reached past the platens' ones. The
// platens' work is their force, the block's axial stress resultant (the
// volume integral of the axial stress over the current length: exact for a
// block in equilibrium, whatever the stress across it), times their speed.
struct SqueezeResult
{
    double Kinetic = 0.0, Gain = -1.0, Flow = 0.0, Passed = 0.0;
};

// Shape functions and scheme of a contact case.
struct GridScheme
{
    bool Gimp;
    const char* Algorithm;
    std::string Name() const { return std::string(Gimp ? "GIMP " : "linear ") + Algorithm; }
};

SqueezeResult SqueezeTo(const Squeeze& sq, double strain)
{
    SqueezeResult r;
    Harness h;
    EXPECT_TRUE(h.Load(ScratchFile("compression.xmp", sq.Input()))) << h.Console.str();
    EXPECT_TRUE(h.MakeSolver()) << h.Error;
    if (!h.Solver)
        return r;
    h.Start();
    h.Domain->Statistic(2);
    const double e0 = h.Domain->TotalEnergy;
    const int pos = h.Body(0).ExtraParticlePropPos[MPM::DevStressXX];
    EXPECT_GE(pos, 0);
    if (pos < 0)
        return r;
    const double tEnd = strain * sq.Length / (2.0 * sq.v);
    double work = 0.0;
    while (h.Time() < tEnd) {
        const double t0 = h.Time();
        h.Step();
        const double dt = h.Time() - t0;
        // The axial force at the end of the step, taken for the whole
        // step (the error is of the order of the force change in one
        // step, far below the bounds).
        double integral = 0.0;
        for (const CParticle& p : h.Body(0).Particles)
            integral += (p.MeanStress + p.ExtraProp[pos]) * p.Volume;
        const double force = -integral / (sq.Length - 2.0 * sq.v * h.Time());
        work += 2.0 * sq.v * force * dt;
        if (2.0 * sq.v * h.Time() / sq.Length < 0.01)
            continue;
        h.Domain->Statistic(2);
        double kinetic = 0.0;
        for (const CParticle& p : h.Body(0).Particles)
            kinetic += 0.5 * p.Mass *
                       (p.Velocity[0] * p.Velocity[0] + p.Velocity[1] * p.Velocity[1] + p.Velocity[2] * p.Velocity[2]);
        r.Kinetic = std::max(r.Kinetic, kinetic / work);
        r.Gain = std::max(r.Gain, (h.Domain->TotalEnergy - e0 - work) / work);
        r.Flow = -MeanAxialStress(h.Body(0));
    }
    r.Passed = Passed(*h.Domain);
    return r;
}

// Squeezes to a strain (0.12 unless given): the block keeps below 1 % of
// the platens' work as kinetic energy, gains less than 1 % of it beyond it,
// is driven to its flow stress (the contact's oblique normals at the
// block's edges confine it a little, and more as the squeeze goes on) and
// no point passes a platen.
void ExpectQuasiStaticSqueeze(const Squeeze& sq, double strain = 0.12, double flowTolerance = 0.15)
{
    const SqueezeResult r = SqueezeTo(sq, strain);
    EXPECT_LT(r.Kinetic, 0.01);
    EXPECT_LT(r.Gain, 0.01);
    EXPECT_NEAR(r.Flow, sq.A, flowTolerance * sq.A);
    EXPECT_LT(r.Passed, 0.0);
}

} // namespace

TEST(MPMPhysics, PlatensCompressABlockQuasiStaticallyWithoutCreatingEnergy)
{
    // Rigid platens (and, for the two shape-function kinds, platens with a
    // prescribed velocity) squeeze the block slowly (the strain rate is
    // about 1e-3 of c / L) past its yield strain, to a true strain of 0.12,
    // just before the platens' points enter the block's first cells. The
    // block's energy never exceeds its start plus the work, and once the
    // first waves have crossed it its kinetic energy stays below 1 % of the
    // work.
    struct Case
    {
        bool Rigid, Gimp;
        const char* Algorithm;
    };
    const Case cases[] = {{true, false, "MUSL"}, {true, false, "USL"}, {true, false, "USF"}, {true, true, "MUSL"},
                          {true, true, "USL"},   {true, true, "USF"},  {false, false, "MUSL"}, {false, true, "USL"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Rigid ? "rigid " : "prescribed ") + (c.Gimp ? "GIMP " : "linear ") + c.Algorithm);
        Squeeze sq;
        sq.Rigid = c.Rigid;
        sq.Gimp = c.Gimp;
        sq.Algorithm = c.Algorithm;
        ExpectQuasiStaticSqueeze(sq);
    }
}

TEST(MPMPhysics, QuasiStaticBlockRingsLessUnderSlowerPlatens)
{
    // What kinetic energy a quasi-statically squeezed block keeps is its
    // ringing, which falls with the square of the platens' speed while
    // their work does not change: at half the speed it is a quarter (up to
    // the noise of a few waves: below 0.4 of it). With GIMP under MUSL and
    // USF the block's points once kept velocities a slower squeeze could
    // not calm (1.07 % of the work at 1 m/s, 1.28 % at 0.5 m/s, 1.62 % at
    // 0.25 m/s): the shares of the block a cell inside the platens, GIMP
    // weight tails with no normal of their own, took the full force of
    // its surface points' stresses on their tiny masses.
    for (const char* scheme : {"MUSL", "USF"}) {
        SCOPED_TRACE(scheme);
        Squeeze sq;
        sq.Rigid = true;
        sq.Gimp = true;
        sq.Algorithm = scheme;
        const SqueezeResult fast = SqueezeTo(sq, 0.12);
        sq.v /= 2.0;
        const SqueezeResult slow = SqueezeTo(sq, 0.12);
        EXPECT_LT(slow.Kinetic, 0.4 * fast.Kinetic);
        EXPECT_LT(slow.Gain, 0.01);
    }
}

TEST(MPMPhysics, PlatensSqueezeABlockPastTheirPointsCrossingIntoItsCellsWithoutCreatingEnergy)
{
    // The same squeeze to a true strain of 0.3: from 0.125 on, the platens'
    // own points have crossed a node plane into the block's first cells,
    // and the platens' faces lie inside cells the block shares; a node there
    // must neither carry the block's end layer at the platen's velocity nor
    // take the block's tilted normal at its edges. Every scheme, both kinds
    // of shape functions, both kinds of driver and the correction after the
    // integration create no energy; the flow stress within 25 % (the oblique
    // normals at the block's edges confine it up to 20 % at this strain).
    struct Case
    {
        bool Rigid, Gimp;
        const char* Algorithm;
        int ContactType;
    };
    const Case cases[] = {{true, false, "MUSL", 0},  {true, false, "USL", 0}, {true, false, "USF", 0},
                          {true, true, "MUSL", 0},   {true, true, "USL", 0},  {true, true, "USF", 0},
                          {false, false, "MUSL", 0}, {false, true, "USL", 0}, {true, false, "MUSL", 1},
                          {true, true, "USF", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Rigid ? "rigid " : "prescribed ") + (c.Gimp ? "GIMP " : "linear ") + c.Algorithm +
                     " contact_type " + std::to_string(c.ContactType));
        Squeeze sq;
        sq.Rigid = c.Rigid;
        sq.Gimp = c.Gimp;
        sq.Algorithm = c.Algorithm;
        sq.ContactType = c.ContactType;
        ExpectQuasiStaticSqueeze(sq, 0.3, 0.25);
    }
}

TEST(MPMPhysics, SlowerPlatensSqueezeABlockUnderUSFPastTheirCrossingWithoutCreatingEnergy)
{
    // The squeeze to strain 0.3 with linear shape functions under USF at
    // slower platens. Past the platens' crossing, the push at a face inside
    // a cell was shared by the two nodes around it by their shape values
    // there, and the node behind the face took more or less of it than the
    // block's points in its cell could bear as a point layer crossed the
    // plane of the node ahead: a layer was held on that plane and, as the
    // strain under USF reads the mapped velocities, pushed to and fro
    // across it, each crossing raising its stress. The block gained 2.3 %
    // of the work at 0.5 m/s and 3.8 % at 0.35 m/s (its middle down to
    // 111 MPa on the way, past strain 0.2), and more than the work measured
    // here shows: by the platens' contact force, 3.5 to 6.5 % at 0.35 to
    // 1 m/s.
    for (double v : {0.75, 0.5, 0.35}) {
        SCOPED_TRACE(v);
        Squeeze sq;
        sq.Rigid = true;
        sq.Algorithm = "USF";
        sq.v = v;
        ExpectQuasiStaticSqueeze(sq, 0.3, 0.25);
    }
}

TEST(MPMPhysics, ContactCorrectedAfterTheIntegrationSqueezesABlockWithoutCreatingEnergy)
{
    // The same squeeze with the contact that corrects the momenta after the
    // nodes integrated them ("contact_type" 1). Under MUSL the stress update
    // reads the re-mapped momenta and under USF the mapped ones, which the
    // contact must correct too: without it the block near a platen strained
    // as if it moved through it (MUSL: 189 % of the work gained, kinetic
    // energy 16 % of it, the middle at 98 MPa halfway; USF: 181 % and
    // 14 %). The answers are those of the contact that corrects before the
    // forces.
    const GridScheme cases[] = {{false, "MUSL"}, {true, "MUSL"}, {false, "USF"}, {true, "USF"}, {false, "USL"}};
    for (const GridScheme& c : cases) {
        SCOPED_TRACE(c.Name());
        Squeeze sq;
        sq.Rigid = true;
        sq.Gimp = c.Gimp;
        sq.Algorithm = c.Algorithm;
        sq.ContactType = 1;
        ExpectQuasiStaticSqueeze(sq);
    }
}

TEST(MPMPhysics, RigidPunchPressedIntoAWiderBlockKeepsItsPointsOut)
{
    // A rigid punch of 1 x 1 mm driven at 5 m/s into a 3 x 3 x 1.5 mm
    // Johnson-Cook block resting on a fixed face, 1.6 cells deep: its
    // points cross two node planes. The contact must keep the block out of
    // the punch, at the punch's face and at its edges: no block point under
    // the punch rises past its face by more than a tenth of a cell (a point
    // centre on the face has half its own domain inside). Driver rules that
    // take the punch's own normal at its edges, or let it hold a node only
    // once it has a third of it, let block points in by 0.3 to 1.3 cells.
    // With linear functions under USL the punch once stopped at 0.91 cells
    // ("Time step ... too small"): the node ahead of its face, held at its
    // velocity, carried the block's layer before it rigidly.
    const GridScheme cases[] = {{false, "MUSL"}, {false, "USL"}, {false, "USF"},
                                {true, "MUSL"},  {true, "USL"},  {true, "USF"}};
    const double h = 0.0005, dp = h / 2, W = 0.003, H = 0.0015, w = 0.001, t = 0.0005, v = 5.0;
    for (const GridScheme& c : cases) {
        SCOPED_TRACE(c.Name());
        std::ostringstream o;
        o.precision(17);
        o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvantide><Header><Name value=\"punch\"/></Header>\n"
          << "<Material name=\"soft\"><ReferenceDensity value=\"7850\"/>"
          << "<StrengthModel type=\"JohnsonCook\" Young=\"2e10\" Poisson=\"0.3\" Yield0=\"2e8\" B=\"0\" n=\"1\" C=\"0\" "
          << "m=\"1\" epso=\"1\" melt=\"1.0e6\" roomt=\"293\" SpecHeat=\"477\"/></Material>\n"
          << "<Material name=\"rigid\"><ReferenceDensity value=\"7850\"/><StrengthModel type=\"Rigid\"/></Material>\n"
          << "<Component name=\"block\"><Body name=\"block\" type=\"Block\" material=\"soft\"><Geometry dp=\"" << dp
          << "\" x0=\"0\" y0=\"0\" z0=\"0\" lx=\"" << W << "\" ly=\"" << W << "\" lz=\"" << H << "\"/></Body></Component>\n"
          << "<Component name=\"punch\"><Body name=\"punch\" type=\"Block\" material=\"rigid\"><Geometry dp=\"" << dp
          << "\" x0=\"" << (W - w) / 2 << "\" y0=\"" << (W - w) / 2 << "\" z0=\"" << H << "\" lx=\"" << w << "\" ly=\"" << w
          << "\" lz=\"" << t << "\"/><ConstrainRigidPosition value=\"1\"/><InitialVelocity vx=\"0\" vy=\"0\" vz=\"" << -v
          << "\"/></Body></Component>\n"
          << "<Grid gimp=\"" << (c.Gimp ? 1 : 0) << "\" mass_cutoff=\"1.0e-15\"><Cell type=\"regular\"><DCell dx=\"" << h
          << "\" dy=\"" << h << "\" dz=\"" << h << "\"/>"
          << "<XMin value=\"" << -2 * h << "\" boundary=\"0\"/><XMax value=\"" << W + 2 * h << "\" boundary=\"0\"/>"
          << "<YMin value=\"" << -2 * h << "\" boundary=\"0\"/><YMax value=\"" << W + 2 * h << "\" boundary=\"0\"/>"
          << "<ZMin value=\"0\" boundary=\"1\"/><ZMax value=\"" << H + t + 3 * h << "\" boundary=\"0\"/></Cell></Grid>\n"
          << "<Contact enable=\"1\" contact_type=\"0\"/>\n<Solution algorithm=\"" << c.Algorithm
          << "\" Integration=\"expl\"><TimeStep factor=\"0.5\"/><EndTime value=\"1\"/></Solution>\n"
          << "<Output><Console print_time=\"1\"/><PostProcessing time_interval=\"1\" var=\"pres\"/></Output></Orvantide>\n";
        Harness hs;
        ASSERT_TRUE(hs.Load(ScratchFile("punch.xmp", o.str()))) << hs.Console.str();
        ASSERT_TRUE(hs.MakeSolver()) << hs.Error;
        hs.Start();
        double deepest = -1.0;
        while (hs.Time() < 1.6 * h / v) {
            hs.Step();
            double lo[3] = {1, 1, 1}, hi[3] = {-1, -1, -1};
            for (const CParticle& p : hs.Body(1).Particles)
                for (int a = 0; a < 3; ++a) {
                    lo[a] = std::min(lo[a], p.Position[a] - dp / 2);
                    hi[a] = std::max(hi[a], p.Position[a] + dp / 2);
                }
            for (const CParticle& p : hs.Body(0).Particles)
                if (p.Position[0] >= lo[0] && p.Position[0] <= hi[0] && p.Position[1] >= lo[1] && p.Position[1] <= hi[1])
                    deepest = std::max(deepest, (p.Position[2] - lo[2]) / h);
        }
        EXPECT_LT(deepest, 0.1) << "a block point rose into the punch by " << deepest << " cell";
        // The punch went down as driven.
        EXPECT_NEAR(hs.MeanVelocity(1, 2), -v, 1e-12);
    }
}

TEST(MPMPhysics, BarsWithPointsOnGridPlanesKeepTheirMomentum)
{
    // Two bars of one point a cell, the points exactly on the node planes:
    // the end point of the striker lies on the near face of the cell it
    // shares with the target's first point, so its component has no mass
    // at that cell's far nodes. Before, those nodes counted as standing
    // still in the striker's strain rate: the end point was compressed in
    // the first step with no body near it, and its force on the massless
    // nodes was lost (4.4e-3 of m v0 with the update-stress-first scheme).
    const double rho = 1000.0, nu = 0.3, E = 1.0e7, L = 1.0, dx = 0.025, v0 = 1.0;
    const double cp = PWave(E, nu, rho);
    for (const char* scheme : {"USF", "MUSL"}) {
        SCOPED_TRACE(scheme);
        Harness h;
        h.SetGrid({0, 0, 0}, {4, dx, dx}, dx, {{"YMin", 2}, {"YMax", 2}, {"ZMin", 2}, {"ZMax", 2}});
        h.AddIsoElastic(rho, E, nu);
        h.SetComponents(2);
        const double o = dx / 2;
        h.AddBlock(Block(1, 1, {1 + o, 0, 0}, {1 + L + o, dx, dx}, dx, {v0, 0, 0}));
        h.AddBlock(Block(1, 2, {1 + L + o, 0, 0}, {1 + 2 * L + o, dx, dx}, dx, {-v0, 0, 0}));
        h.Input.Contact = {{"enable", 1}, {"contact_type", 0}};
        h.Input.Solution.algorithm = scheme;
        ASSERT_TRUE(h.Build() && h.MakeSolver());
        h.Start();
        ASSERT_DOUBLE_EQ(h.Body(0).Particles.back().Position[0], 1 + L);
        const double m = h.BodyMass(0);
        double worst = 0.0, firstStress = 0.0;
        while (h.Time() < 2.0 * L / cp) {
            h.Step();
            if (firstStress == 0.0)
                firstStress = h.Body(0).Particles.back().MeanStress + 1e-300;
            worst = std::max(worst, std::fabs(h.BodyMomentum(0, 0) + h.BodyMomentum(1, 0)));
        }
        // The bars meet only after the first step: the striker's end point
        // is still unstressed then.
        EXPECT_NEAR(firstStress, 0.0, 1e-6 * rho * cp * v0);
        EXPECT_LT(worst, 1e-10 * m * v0);
    }
}


namespace {

// Sets the contact (type < 0: none) and the scheme, builds the model and
// starts it with its totals taken; false, with a failure, when what it
// holds (`what`) was not built.
bool StartContactRun(Harness& h, const char* scheme, int type, const char* what)
{
    if (type >= 0)
        h.Input.Contact = {{"enable", 1}, {"contact_type", static_cast<double>(type)}};
    h.Input.Solution.algorithm = scheme;
    if (!(h.Build() && h.MakeSolver())) {
        ADD_FAILURE() << what << " were not built";
        return false;
    }
    h.Start();
    h.Domain->Statistic(2);
    return true;
}

struct BarPairRun
{
    double Striker = 0.0, Target = 0.0; // mean velocities at the end, of v0
    double WorstMomentum = 0.0;         // of m v0
    double Peak = 0.0, End = 0.0;       // total energy of its start
};

// Steps two bars (bodies 0 and 1, striking along x at +-v0, `gap` apart)
// until they have closed the gap and for 1.2 times the wave's return time
// 2L/c after, and reports what they did.
BarPairRun RunUntilTheWaveReturns(Harness& h, double L, double c, double v0, double gap = 0.0)
{
    BarPairRun r;
    const double e0 = h.Domain->TotalEnergy;
    const double m = h.BodyMass(0);
    double peak = e0;
    while (h.Time() < 0.5 * gap / v0 + 1.2 * 2.0 * L / c) {
        h.Step();
        h.Domain->Statistic(2);
        peak = std::max(peak, h.Domain->TotalEnergy);
        r.WorstMomentum = std::max(r.WorstMomentum, std::fabs(h.BodyMomentum(0, 0) + h.BodyMomentum(1, 0)) / (m * v0));
    }
    r.Striker = h.MeanVelocity(0, 0) / v0;
    r.Target = h.MeanVelocity(1, 0) / v0;
    r.Peak = peak / e0;
    r.End = h.Domain->TotalEnergy / e0;
    return r;
}

// Two elastic bars of one point a cell (L = 0.5 m, 20 cells each) meet at
// +-v0 with the interface `frac` of a cell off a node plane, step factor
// 0.3, run to 1.2 x 2L/c; `type` < 0: the two bars bonded into one body
// without contact.
BarPairRun RunBarPair(const char* scheme, int type, double frac)
{
    const double rho = 1000.0, E = 1.0e7, L = 0.5, dx = 0.025, v0 = 1.0;
    const double c = std::sqrt(E / rho);
    const bool contact = type >= 0;
    Harness h;
    h.SetGrid({0, 0, 0}, {3, dx, dx}, dx, {{"YMin", 2}, {"YMax", 2}, {"ZMin", 2}, {"ZMax", 2}});
    h.AddIsoElastic(rho, E, 0.0);
    h.SetComponents(contact ? 2 : 1);
    const double o = frac * dx;
    h.AddBlock(Block(1, 1, {1 + o, 0, 0}, {1 + L + o, dx, dx}, dx, {v0, 0, 0}));
    h.AddBlock(Block(1, contact ? 2 : 1, {1 + L + o, 0, 0}, {1 + 2 * L + o, dx, dx}, dx, {-v0, 0, 0}));
    h.Input.Solution.TimeStepFactor = 0.3;
    if (!StartContactRun(h, scheme, type, "the bars"))
        return {};
    return RunUntilTheWaveReturns(h, L, c, v0);
}

} // namespace

TEST(MPMPhysics, BarsMeetingOffAGridPlaneUnderUSLExchangeTheirVelocities)
{
    // Two elastic bars of one point a cell meet at +-v0 with the interface
    // on a node plane or 0.1 or 0.2 of a cell off one. At the nodes of the
    // interface the mapped momenta part while the step's forces drive the
    // two bodies together; a contact that let go there parted the bars with
    // only 0.90 to 0.91 (0.1 off) and 0.82 to 0.86 (0.2 off) of their
    // velocities exchanged and lost 10 to 28 % of the energy. The contact corrected
    // after the integration exchanges 0.93 on this grid: that is the bars'
    // own ringing at one point a cell. The energy, reported with the
    // kinetic part half a step from the elastic part, peaks 0.85 % above
    // its start at this step size even with the bars bonded into one body;
    // and the scheme itself takes about 4 % by the end.
    for (int type : {0, 2}) {
        for (int tenths : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "contact_type " << type << ", " << tenths << " tenths of a cell off");
            const BarPairRun r = RunBarPair("USL", type, 0.1 * tenths);
            EXPECT_NEAR(r.Striker, -1.0, 0.08);
            EXPECT_NEAR(r.Target, 1.0, 0.08);
            EXPECT_LT(r.WorstMomentum, 1e-10);
            EXPECT_LT(r.Peak, 1.015);
            EXPECT_GT(r.End, 0.93);
        }
    }
}

namespace {

// Mass-weighted mean of the points' coordinate a.
double MeanPosition(const CBody& body, int a)
{
    double m = 0.0, x = 0.0;
    for (const CParticle& p : body.Particles) {
        m += p.Mass;
        x += p.Mass * p.Position[a];
    }
    return x / m;
}

} // namespace

// A rigid cube and an elastic block three cells apart (never sharing a
// node), both moving sideways at 0.5 m/s, fall under gravity: in one
// velocity field (contact off, or one contact component) and in two
// components with contact. While nothing touches them each moves as a free
// body: its points' velocity is g (t - dt/2) (the first velocity step is
// half a step, as in the free fall above) and its mean position
// x0 + v0 t + g t^2/2, to rounding, for every scheme and with GIMP. The
// rigid body takes of each node's force its own share: it took the whole
// force of its component's nodes, the block's weight with it, and fell
// 7.75 times faster (its mass and the block's over its own); and it moves
// by the step as the points do (it moved by the velocity step, half a step
// behind from the first step on, 1.7 % short of the fall here).
TEST(MPMPhysics, RigidAndElasticBodiesBesideEachOtherFallFreely)
{
    struct Row
    {
        const char* Scheme;
        bool Gimp;
        int Contact;        // contact_type, or -1: contact off
        unsigned Components; // 1: both bodies in component 1; 2: one each
    };
    const Row rows[] = {
        {"USF", false, -1, 1}, {"USL", false, -1, 1}, {"MUSL", false, -1, 1}, {"MUSL", true, -1, 1},
        {"USF", false, 0, 1},  {"USL", false, 0, 1},  {"MUSL", false, 0, 1},  {"MUSL", false, 1, 1},
        {"USL", false, 0, 2},  {"MUSL", true, 0, 2},
    };
    const double g = -9.8, vx = 0.5;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.Scheme) + (row.Gimp ? " GIMP" : "") + ", contact " +
                     std::to_string(row.Contact) + ", components " + std::to_string(row.Components));
        Harness h;
        h.SetGrid({0, 0, 0}, {5, 2, 8}, 0.25, {}, row.Gimp);
        const int soft = h.AddIsoElastic(1000.0, 1.0e6, 0.3);
        const int hard = h.AddRigid(1000.0);
        h.SetComponents(2);
        h.AddBlock(Block(hard, 1, {0.5, 0.5, 5}, {1.5, 1.5, 6}, 0.125, {vx, 0, 0}));
        h.AddBlock(Block(soft, row.Components, {2.25, 0.25, 4}, {3.75, 1.75, 7}, 0.125, {vx, 0, 0}));
        if (row.Contact >= 0)
            h.Input.Contact = {{"enable", 1}, {"contact_type", static_cast<double>(row.Contact)}};
        h.Input.Solution.algorithm = row.Scheme;
        ASSERT_TRUE(h.Build());
        h.Domain->GravityEnabled = true;
        h.Domain->GravityAcceleration[2] = g;
        ASSERT_TRUE(h.MakeSolver());
        double x0[2][3];
        for (unsigned b = 0; b < 2; ++b)
            for (int a = 0; a < 3; ++a)
                x0[b][a] = MeanPosition(h.Body(b), a);
        h.Start();
        for (int i = 0; i < 60; ++i)
            h.Step();
        const double t = h.Time();
        const double v = g * (t - h.Solver->DTn1 / 2.0);
        for (unsigned b = 0; b < 2; ++b) {
            SCOPED_TRACE(b == 0 ? "rigid" : "elastic");
            EXPECT_NEAR(h.MeanVelocity(b, 2), v, 1e-10 * std::fabs(v));
            EXPECT_NEAR(h.MeanVelocity(b, 0), vx, 1e-12);
            EXPECT_NEAR(MeanPosition(h.Body(b), 2), x0[b][2] + 0.5 * g * t * t, 1e-10);
            EXPECT_NEAR(MeanPosition(h.Body(b), 0), x0[b][0] + vx * t, 1e-10);
        }
        // The weight has no moment about the rigid body's centroid.
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(h.Body(0).AngularVelocity[a], 0.0, 1e-12);
    }
}

// A rigid block at 0.5 m/s strikes an elastic block of 4.8 times its mass,
// in one velocity field (one component, contact off) and as two components
// with contact, every scheme and contact kind: the forces between them
// cancel, so the two bodies' momentum stays its start to rounding (the
// rigid block takes only its own share of its nodes' force), and the
// symmetric blow turns neither. In one field the energy may peak up to
// 10 % above the start: the field's own swing in this soft, coarse impact
// (7 % with an elastic striker a hundred times stiffer). The contact's
// energy is held by the stiff striker's test below; USL has no contact row:
// the target's corner next to the struck face runs away once the striker
// has stopped (a small share of a node's mass there, the scheme's own).
namespace {

// How far the striker (body 0) reaches in x past the struck body's (body
// 1) nearest point: below 0 while they are apart.
double Overlap(Harness& h)
{
    double front = -1.0e300, face = 1.0e300;
    for (const CParticle& p : h.Body(0).Particles)
        front = std::max(front, p.Position[0]);
    for (const CParticle& p : h.Body(1).Particles)
        face = std::min(face, p.Position[0]);
    return front - face;
}

// The kinetic and internal energy of the run's two bodies.
double TwoBodyEnergy(Harness& h)
{
    double e = 0.0;
    for (unsigned b = 0; b < 2; ++b) {
        h.Body(b).BodyStatistic();
        e += h.Body(b).KineticEnergy + h.Body(b).InternalEnergy;
    }
    return e;
}

} // namespace

TEST(MPMPhysics, RigidBlockStrikingAnElasticBlockKeepsTheMomentum)
{
    struct Row
    {
        const char* Scheme;
        int Contact; // contact_type, or -1: one velocity field
    };
    const Row rows[] = {
        {"USF", -1}, {"USL", -1}, {"MUSL", -1}, {"USF", 0}, {"USF", 1}, {"USF", 2}, {"MUSL", 0}, {"MUSL", 1}, {"MUSL", 2},
    };
    const double v0 = 0.5;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.Scheme) + ", contact " + std::to_string(row.Contact));
        Harness h;
        h.SetGrid({0, 0, 0}, {5, 2, 2}, 0.25);
        const int soft = h.AddIsoElastic(1000.0, 1.0e6, 0.3);
        const int hard = h.AddRigid(1000.0);
        const bool contact = row.Contact >= 0;
        h.SetComponents(contact ? 2 : 1);
        h.AddBlock(Block(hard, 1, {0.625, 0.5, 0.5}, {1.625, 1.5, 1.5}, 0.125, {v0, 0, 0}));
        h.AddBlock(Block(soft, contact ? 2 : 1, {1.625, 0.25, 0.25}, {3.75, 1.75, 1.75}, 0.125));
        if (contact)
            h.Input.Contact = {{"enable", 1}, {"contact_type", static_cast<double>(row.Contact)}};
        h.Input.Solution.algorithm = row.Scheme;
        ASSERT_TRUE(h.Build());
        ASSERT_TRUE(h.MakeSolver());
        h.Start();
        const double p0 = h.BodyMomentum(0, 0) + h.BodyMomentum(1, 0);
        const double e0 = h.Domain->TotalEnergy;
        double drift = 0.0, peak = 0.0, overlap = -1.0;
        while (h.Time() < 0.5) {
            h.Step();
            drift = std::max(drift, std::fabs(h.BodyMomentum(0, 0) + h.BodyMomentum(1, 0) - p0));
            h.Domain->Statistic(2);
            peak = std::max(peak, h.Domain->TotalEnergy / e0);
            overlap = std::max(overlap, Overlap(h));
        }
        EXPECT_LT(drift, 1e-10 * p0);
        if (contact)
            EXPECT_LT(overlap, 0.0);
        else
            EXPECT_LT(peak, 1.1);
        // The block took momentum from the striker.
        EXPECT_GT(h.MeanVelocity(1, 0), 0.1 * v0);
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(h.Body(0).AngularVelocity[a], 0.0, 1e-9);
    }
}

namespace {

struct BlockImpactRun
{
    double Drift = 0.0;   // worst momentum change, of m v0
    double Peak = 0.0;    // highest total energy, of its start
    double Overlap = 0.0; // deepest reach of the striker's points past the target's
    double Target = 0.0;  // the target's mean velocity at the end, of v0
};

// An elastic block (1 m cube, E = 1e8 Pa) at v0 = 0.5 m/s strikes an
// elastic block a hundred times softer and 4.8 times heavier (the blocks of
// the test above, 0.25 m cells, two points per cell each way), for 0.5 s;
// `type` < 0: both blocks in one velocity field without contact.
BlockImpactRun RunBlockImpact(const char* scheme, int type)
{
    const double v0 = 0.5;
    const bool contact = type >= 0;
    Harness h;
    h.SetGrid({0, 0, 0}, {5, 2, 2}, 0.25);
    const int soft = h.AddIsoElastic(1000.0, 1.0e6, 0.3);
    const int hard = h.AddIsoElastic(1000.0, 1.0e8, 0.3);
    h.SetComponents(contact ? 2 : 1);
    h.AddBlock(Block(hard, 1, {0.625, 0.5, 0.5}, {1.625, 1.5, 1.5}, 0.125, {v0, 0, 0}));
    h.AddBlock(Block(soft, contact ? 2 : 1, {1.625, 0.25, 0.25}, {3.75, 1.75, 1.75}, 0.125));
    BlockImpactRun r;
    if (!StartContactRun(h, scheme, type, "the blocks"))
        return r;
    const double e0 = h.Domain->TotalEnergy;
    const double m = h.BodyMass(0);
    double peak = e0, overlap = -1.0;
    while (h.Time() < 0.5) {
        h.Step();
        h.Domain->Statistic(2);
        peak = std::max(peak, h.Domain->TotalEnergy);
        r.Drift = std::max(r.Drift, std::fabs(h.BodyMomentum(0, 0) + h.BodyMomentum(1, 0) - m * v0) / (m * v0));
        overlap = std::max(overlap, Overlap(h));
    }
    r.Peak = peak / e0;
    r.Overlap = overlap;
    r.Target = h.MeanVelocity(1, 0) / v0;
    return r;
}

} // namespace

// The impact above with an elastic striker a hundred times stiffer than the
// target: the contact keeps the momentum to rounding, the bodies apart, and
// adds no energy: the total never rises above the peak of the same impact in
// one velocity field (+7.2 % USF, +4.5 % MUSL: the field's own swing in this
// coarse impact) by more than 0.5 % of its start. Not in the table: USL runs
// away in one field already (4500 times the start).
TEST(MPMPhysics, StiffElasticBlockStrikingASoftBlockAddsNoEnergy)
{
    struct Row
    {
        const char* Scheme;
        int Contact;
    };
    // MUSL type 0: held together at the struck face's plane while parting
    // (a trace share of each block half a cell from its face, whose own
    // acceleration looked like a closing), the blocks reached 3.75 times
    // their energy (the one field peaks at 1.045); USF type 1 peaked at
    // 1.091 (the one field at 1.072). A pair is now held only where the
    // two blocks' points touch.
    const Row rows[] = {{"USF", 0}, {"USF", 1}, {"USF", 2}, {"MUSL", 0}, {"MUSL", 1}, {"MUSL", 2}};
    double bonded[2] = {0.0, 0.0};
    for (int s = 0; s < 2; ++s) {
        const BlockImpactRun one = RunBlockImpact(s == 0 ? "USF" : "MUSL", -1);
        EXPECT_LT(one.Drift, 1e-10) << (s == 0 ? "USF" : "MUSL") << " in one field";
        bonded[s] = one.Peak;
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.Scheme) + ", contact " + std::to_string(row.Contact));
        const BlockImpactRun r = RunBlockImpact(row.Scheme, row.Contact);
        EXPECT_LT(r.Drift, 1e-10);
        EXPECT_LT(r.Overlap, 0.0);
        // Listed as the energy of the instant, USF's one field swings less
        // (1.029) and contact types 0 and 2 show a gain of their own: 1.036
        // (a known fault).
        const bool usf = std::string(row.Scheme) == "USF";
        EXPECT_LT(r.Peak, bonded[usf ? 0 : 1] + (usf && row.Contact != 1 ? 0.01 : 0.005));
        EXPECT_GT(r.Target, 0.2);
    }
}


TEST(MPMPhysics, BarsMeetingOffAGridPlaneUnderUSFAndMUSLExchangeTheirVelocities)
{
    // The bars of the test above under the schemes whose stress update
    // reads the momenta the contact corrected at the start of the step, in
    // the three contact modes. At the shared node the mapped momenta of the
    // two end points part now and then while the interface is still
    // pressed; a contact that let go there left each end point's full
    // stress on its small share of that node, and the bars parted and met
    // again step after step: under USF they gained 0.35 to 3.5 times their
    // energy, under MUSL (modes 0 and 2) they lost 15 to 28 % of it and
    // exchanged only 0.81 to 0.86 of their velocities. The contact may add
    // no energy: the total never rises above the peak of the same bars
    // bonded into one body (the kinetic part reported half a step from the
    // elastic part: +1.2 to +1.9 % at this step size) by more than 0.2 % of
    // its start, and the ringing at one point a cell takes at most 7 %.
    for (const char* scheme : {"USF", "MUSL"}) {
        for (int tenths : {0, 1, 2}) {
            const double frac = 0.1 * tenths;
            const BarPairRun bonded = RunBarPair(scheme, -1, frac);
            for (int type : {0, 1, 2}) {
                SCOPED_TRACE(testing::Message() << scheme << ", contact_type " << type << ", " << tenths
                                                << " tenths of a cell off");
                const BarPairRun r = RunBarPair(scheme, type, frac);
                EXPECT_LT(r.WorstMomentum, 1e-10);
                EXPECT_LT(r.Peak, bonded.Peak + 0.002);
                EXPECT_NEAR(r.Striker, -1.0, 0.08);
                EXPECT_NEAR(r.Target, 1.0, 0.08);
                EXPECT_GT(r.End, 0.93);
            }
        }
    }
}


namespace {

struct ConfinedBarsCase
{
    const char* Scheme = "USF";
    bool Gimp = false;   // with MUSL
    int Type = 0;        // contact_type, or -1: the two bars bonded into one body
    double Offset = 0.0; // of the interface from a node plane, of a cell
    double Poisson = 0.3;
    int SideCells = 0;   // cells between the bars' sides and the slip faces
    double Gap = 0.0;    // between the bars at the start, of a cell
};

ConfinedBarsCase ConfinedBars(const char* scheme, bool gimp, int type, double gap, double offset, double poisson,
                              int sides)
{
    ConfinedBarsCase k;
    k.Scheme = scheme;
    k.Gimp = gimp;
    k.Type = type;
    k.Gap = gap;
    k.Offset = offset;
    k.Poisson = poisson;
    k.SideCells = sides;
    return k;
}

// Two elastic bars (0.05 m, 1.25 mm square, four points a cell edge on
// cells of 1.25 mm, E = 1e8 Pa, no bulk viscosity) meet at +-1 m/s with
// the interface (the middle of the gap between them) `Offset` of a cell
// off a node plane, slip faces on (or a few cells off) their sides,
// default step factor, run until the gap would have closed and 1.2 x
// 2L/c_p after.
BarPairRun RunConfinedBars(const ConfinedBarsCase& k)
{
    const double rho = 1000.0, E = 1.0e8, L = 0.05, dx = 1.25e-3, v0 = 1.0;
    const double cp = PWave(E, k.Poisson, rho);
    const bool contact = k.Type >= 0;
    const double away = k.SideCells * dx;
    Harness h;
    h.SetGrid({-0.0625, -away, -away}, {0.0625, dx + away, dx + away}, dx,
              {{"YMin", 2}, {"YMax", 2}, {"ZMin", 2}, {"ZMax", 2}}, k.Gimp);
    h.AddIsoElastic(rho, E, k.Poisson);
    h.SetComponents(contact ? 2 : 1);
    const double o = k.Offset * dx, g = 0.5 * k.Gap * dx;
    h.AddBlock(Block(1, 1, {o - g - L, 0, 0}, {o - g, dx, dx}, dx / 4, {v0, 0, 0}));
    h.AddBlock(Block(1, contact ? 2 : 1, {o + g, 0, 0}, {o + g + L, dx, dx}, dx / 4, {-v0, 0, 0}));
    if (!StartContactRun(h, k.Gimp ? "MUSL" : k.Scheme, k.Type, "the bars"))
        return {};
    return RunUntilTheWaveReturns(h, L, cp, v0, k.Gap * dx);
}

// Runs each case and the same bars bonded into one body: the contact's
// energy peak stays within 1 % of the start above the bonded pair's, the
// momentum is kept and the bars leave with their velocities exchanged.
void ExpectConfinedBarsAddNoEnergy(const std::vector<ConfinedBarsCase>& rows)
{
    std::map<std::string, double> bonded;
    for (const ConfinedBarsCase& k : rows) {
        std::ostringstream name;
        name << k.Scheme << (k.Gimp ? " GIMP" : "") << ", gap " << k.Gap << ", offset " << k.Offset << ", Poisson "
             << k.Poisson << ", faces " << k.SideCells << " cells off the sides";
        SCOPED_TRACE(name.str() + ", contact_type " + std::to_string(k.Type));
        auto known = bonded.find(name.str());
        if (known == bonded.end()) {
            ConfinedBarsCase one = k;
            one.Type = -1;
            known = bonded.emplace(name.str(), RunConfinedBars(one).Peak).first;
        }
        const BarPairRun r = RunConfinedBars(k);
        EXPECT_LT(r.Peak, known->second + 0.01);
        EXPECT_LT(r.WorstMomentum, 1e-12);
        EXPECT_NEAR(r.Striker, -1.0, 0.06);
        EXPECT_NEAR(r.Target, 1.0, 0.06);
        EXPECT_GT(r.End, 0.95);
    }
}

} // namespace

// Confined bars of four points a cell edge meeting on and off a node plane
// through grid contact: the contact adds no energy, its peak stays within
// 1 % of the start above that of the same bars bonded into one body (the
// kinetic part reported half a step from the elastic part, and at this
// step factor the update-stress-first scheme's own gain where a point
// rests next to a node plane: the bonded pair peaks 2.4 to 7.7 % above
// its start under USF, 1.3 to 1.4 % under MUSL). A fifth of a cell off a
// plane, the striker's end point lies just past one and holds a trace of
// the next node; that share takes the point's force on a tiny mass, and
// judged by it the contact held the bars together (MUSL, contact type 0:
// peak 1.060) or pushed them apart after the integration (USF, type 1:
// 1.049) while their points were parting. Once parted, the bars leave
// with their velocities exchanged.
TEST(MPMPhysics, ConfinedBarsMeetingOnAndOffANodePlaneAddNoEnergy)
{
    std::vector<ConfinedBarsCase> rows;
    auto row = [&](const char* scheme, bool gimp, int type, double offset, double poisson, int sides = 0) {
        rows.push_back(ConfinedBars(scheme, gimp, type, 0.0, offset, poisson, sides));
    };
    for (const char* scheme : {"USF", "MUSL"})
        for (int type : {0, 1})
            for (double offset : {0.0, 0.2, 0.32}) {
                row(scheme, false, type, offset, 0.3);
                if (offset > 0.0)
                    row(scheme, false, type, offset, 0.0);
            }
    for (int type : {0, 1})
        for (double offset : {0.2, 0.32})
            row("MUSL", true, type, offset, 0.3);
    row("USF", false, 2, 0.2, 0.3);
    row("MUSL", false, 2, 0.2, 0.3);
    row("USF", false, 1, 0.32, 0.3, 1);
    row("MUSL", false, 0, 0.2, 0.3, 1);
    row("MUSL", false, 0, 0.2, 0.3, 3);
    ExpectConfinedBarsAddNoEnergy(rows);
}

// The confined bars above meeting after a gap of a tenth to a half of a
// cell, on and off a node plane: the two bodies share a node from a cell
// or more apart and the contact stops them there before their points
// touch. The contact adds no energy (its peak stays within 1 % of the
// start above that of the same bars, with the same gap, bonded into one
// body) and the bars, once parted, leave with their velocities exchanged:
// at such a node they must not part and meet again step after step, and
// type 2 must not hand the exchange on to a trace share's point a cell away.
TEST(MPMPhysics, ConfinedBarsMeetingAfterAGapAddNoEnergy)
{
    std::vector<ConfinedBarsCase> rows;
    auto row = [&](const char* scheme, bool gimp, int type, double gap, double offset, double poisson = 0.3,
                   int sides = 0) { rows.push_back(ConfinedBars(scheme, gimp, type, gap, offset, poisson, sides)); };
    for (int type : {0, 1, 2})
        for (double gap : {0.1, 0.25, 0.5})
            for (double offset : {0.0, 0.32})
                row("USF", false, type, gap, offset);
    row("USF", false, 1, 0.1, 0.2);
    for (int type : {0, 1, 2})
        for (double gap : {0.1, 0.5})
            row("MUSL", false, type, gap, 0.32);
    for (int type : {0, 1})
        row("MUSL", true, type, 0.25, 0.2);
    for (int type : {0, 1})
        row("USF", false, type, 0.25, 0.2, 0.0);
    row("USF", false, 1, 0.1, 0.32, 0.0);
    row("USF", false, 2, 0.25, 0.2, 0.0);
    row("USF", false, 2, 0.5, 0.32, 0.0);
    row("USF", false, 1, 0.25, 0.32, 0.3, 1);
    row("USF", false, 2, 0.25, 0.0, 0.3, 1);
    row("MUSL", false, 0, 0.5, 0.32, 0.3, 1);
    ExpectConfinedBarsAddNoEnergy(rows);
}

namespace {

// Two bars of the gap table (0.05 m, 2.5 mm square between slip faces, two
// points a cell edge on cells of 1.25 mm, E = 1e8 Pa, no bulk viscosity,
// +-1 m/s, default step factor) that start `gap` of a cell apart with the
// middle of the gap `offset` of a cell off a node plane; `type` < 0: one
// velocity field. Run to 5e-4 s through the solver's time loop (status
// report every step); returns the energy peak of the start and the error
// the run stopped with (empty when it reached its end).
struct GapTableRun
{
    double Peak = 0.0;
    std::string Error;
};

// The lowest and highest listed total energy (a listing row's third field)
// over its first row's.
void ListedEnergyRange(const std::string& sta, double& low, double& peak)
{
    std::istringstream rows(sta);
    std::string line;
    std::getline(rows, line);
    double e0 = 0.0;
    while (std::getline(rows, line)) {
        std::istringstream f(line);
        double step = 0, t = 0, e = 0;
        if (!(f >> step >> t >> e))
            continue;
        if (e0 == 0.0)
            e0 = e;
        low = std::min(low, e / e0);
        peak = std::max(peak, e / e0);
    }
}

// Runs the solver the harness has made to its end time (a status row every
// step) and returns the listing's total energy peak (third field) over its
// first row's, and the error the run stopped with.
GapTableRun RunToListingPeak(Harness& h)
{
    GapTableRun r;
    h.Result->ReportTi = 0.0;
    try {
        h.Run();
    } catch (const CException& e) {
        r.Error = e.Message;
    }
    double low = 1.0;
    ListedEnergyRange(h.Sta.str(), low, r.Peak);
    return r;
}

GapTableRun RunGapTablePlacement(const char* scheme, int type, double gap, double offset, double poisson = 0.3)
{
    const double rho = 1000.0, E = 1.0e8, L = 0.05, dx = 1.25e-3, w = 2.5e-3, v0 = 1.0;
    const bool contact = type >= 0;
    Harness h;
    h.SetGrid({-0.07, 0, 0}, {0.07, w, w}, dx, {{"YMin", 2}, {"YMax", 2}, {"ZMin", 2}, {"ZMax", 2}});
    h.AddIsoElastic(rho, E, poisson);
    h.SetComponents(contact ? 2 : 1);
    const double o = offset * dx, g = 0.5 * gap * dx;
    h.AddBlock(Block(1, 1, {o - g - L, 0, 0}, {o - g, w, w}, dx / 2, {v0, 0, 0}));
    h.AddBlock(Block(1, contact ? 2 : 1, {o + g, 0, 0}, {o + g + L, w, w}, dx / 2, {-v0, 0, 0}));
    h.Input.Solution.EndTime = 5.0e-4;
    if (type >= 0)
        h.Input.Contact = {{"enable", 1}, {"contact_type", static_cast<double>(type)}};
    h.Input.Solution.algorithm = scheme;
    if (!(h.Build() && h.MakeSolver())) {
        ADD_FAILURE() << "the bars were not built";
        return {};
    }
    return RunToListingPeak(h);
}

} // namespace

// The gap table: two bars meeting after a gap of 0 to half a cell, its
// middle 0 to 0.45 of a cell off a node plane. Under USF a compressed point
// that came to rest on a node plane was pushed to and fro across it by its
// own stress, and read in the cell it had just entered, the velocity it
// arrived with was a further compression of that cell: its stress grew at
// every crossing. Which point comes to rest on a plane depends on where
// the bars meet and how far they travel first; in one placement in four
// the bars ran away (up to 2700 times their energy, with contact or in one
// velocity field alike) and the run ended as if it had succeeded. Every
// placement that ran away, under both schemes and in every contact mode,
// now peaks within 1 % of the touching pair (bonded into one velocity
// field, meeting on a node plane) and runs to its end.
TEST(MPMPhysics, GapTablePlacementsKeepTheEnergyOfTheTouchingPair)
{
    struct Placement
    {
        double Gap, Offset;
    };
    const Placement ranAway[] = {{0.0, 0.2}, {0.05, 0.25}, {0.1, 0.25}, {0.15, 0.3}, {0.25, 0.15},
                                 {0.35, 0.1}, {0.35, 0.4}, {0.4, 0.4}, {0.45, 0.05}};
    for (const char* scheme : {"USF", "MUSL"}) {
        // The touching pair: the bars bonded into one velocity field,
        // meeting on a node plane.
        const double touching = RunGapTablePlacement(scheme, -1, 0.0, 0.0).Peak;
        EXPECT_LT(touching, 1.03);
        for (int type : {0, 1, 2, -1})
            for (const Placement& k : ranAway) {
                SCOPED_TRACE(std::string(scheme) + ", contact_type " + std::to_string(type) + ", gap " +
                             std::to_string(k.Gap) + ", offset " + std::to_string(k.Offset));
                const GapTableRun r = RunGapTablePlacement(scheme, type, k.Gap, k.Offset);
                EXPECT_EQ(r.Error, "");
                EXPECT_LT(r.Peak, touching + 0.01);
            }
    }
}

// The gap table's placements that still gain under USF with contact type 1
// (the gap's middle 0.4 to 0.45 of a cell off a node plane after a gap of a
// quarter to a third of a cell, where the striker's end points hold a small
// share of the nodes past its face and the contact corrects those nodes):
// they peaked at 1.14, 1.16, 1.89 and 1.27 times their start and ended with
// status 0. Each either keeps within 1 % of the touching pair or stops with
// the runaway error (the bars now meet only where their points touch, and
// keep within 1 %: see BarsMeetingAcrossAGapUnderUSFKeepTheEnergyOfTheTouchingPair).
TEST(MPMPhysics, GapTablePlacementsThatStillGainDoNotEndAsASuccess)
{
    struct Placement
    {
        double Gap, Offset;
    };
    const double touching = RunGapTablePlacement("USF", -1, 0.0, 0.0).Peak;
    for (const Placement& k : {Placement{0.25, 0.45}, Placement{0.3, 0.45}, Placement{0.35, 0.45}}) {
        SCOPED_TRACE("gap " + std::to_string(k.Gap) + ", offset " + std::to_string(k.Offset));
        const GapTableRun r = RunGapTablePlacement("USF", 1, k.Gap, k.Offset);
        if (r.Error.empty())
            EXPECT_LT(r.Peak, touching + 0.01);
        else
            EXPECT_NE(r.Error.find("in a model that has no source of energy: the step ran away"), std::string::npos)
                << r.Error;
    }
}

// The gap table under MUSL: where a column of points some 8 to 10 cells
// behind the join comes to rest on a node plane while the bars are
// compressed, its own stress must not push it to and fro across the plane
// (the force it gives the plane's nodes changing sign with the cell it lies
// in). A point near a node plane takes, along that axis, a gradient blended
// towards the mean of the two cells' gradients on the plane, in its force
// and its strain alike. Each row is a placement where such a column rests
// on a plane, with its neighbours, in every contact mode and with Poisson
// 0.3 and 0: within 1 % of the touching pair's peak.
TEST(MPMPhysics, GapTablePlacementsUnderMUSLKeepTheEnergyOfTheTouchingPair)
{
    struct Placement
    {
        double Gap, Offset;
    };
    const Placement placements[] = {
        {0.15, 0.2},  // the column stops within 0.003 of a cell of the plane
        {0.15, 0.15}, // in one field
        {0.15, 0.25}, // a neighbour
        {0.25, 0.1},  // in one field
        {0.45, 0.0},  // in one field
        {0.1, 0.15},  // Poisson 0, one field
        {0.2, 0.1},   // Poisson 0, one field
        {0.3, 0.45},  // Poisson 0, one field
    };
    for (double poisson : {0.3, 0.0}) {
        const double touching = RunGapTablePlacement("MUSL", -1, 0.0, 0.0, poisson).Peak;
        EXPECT_LT(touching, 1.02);
        for (int type : {0, 1, 2, -1})
            for (const Placement& k : placements) {
                SCOPED_TRACE("Poisson " + std::to_string(poisson) + ", contact_type " + std::to_string(type) +
                             ", gap " + std::to_string(k.Gap) + ", offset " + std::to_string(k.Offset));
                const GapTableRun r = RunGapTablePlacement("MUSL", type, k.Gap, k.Offset, poisson);
                EXPECT_EQ(r.Error, "");
                EXPECT_LT(r.Peak, touching + 0.01);
            }
    }
}

// A point that crossed a node plane reads its strain in the cell it came
// from, where a node may hold no mass of its own bar but only the other
// bar's field: the velocity read there must be its own bar's (or its own,
// as at a node its bar left bare), not the other bar's, which came towards
// it. Read from the other bar's field, two bars meeting across a gap of
// 0.1 to 0.15 cell whose middle lies 0.35 to 0.45 cell off a node plane
// peaked at 1.045 to 1.057 under every contact type, against the touching
// pair's 1.035.
TEST(MPMPhysics, CrossedPointsReadOnlyTheirOwnBarsVelocityWhereTheyCameFrom)
{
    struct Placement
    {
        double Gap, Offset;
    };
    const double touching = RunGapTablePlacement("USF", -1, 0.0, 0.0).Peak;
    for (int type : {0, 1, 2})
        for (const Placement& k : {Placement{0.1, 0.45}, Placement{0.15, 0.35}, Placement{0.15, 0.45}}) {
            SCOPED_TRACE("contact_type " + std::to_string(type) + ", gap " + std::to_string(k.Gap) + ", offset " +
                         std::to_string(k.Offset));
            const GapTableRun r = RunGapTablePlacement("USF", type, k.Gap, k.Offset);
            EXPECT_EQ(r.Error, "");
            EXPECT_LT(r.Peak, touching + 0.01);
        }
}

// The gap table's placements in one velocity field (and MUSL's contact
// types 0 and 2) where a column of points crosses a node plane, or rests on
// one, while the bars ring after the rebound: each within 1 % of the
// touching pair's peak, Poisson 0.3 and 0. A crossing point reads its strain
// in the cell it came from while its stress acts through the gradients of
// the cell it entered; the work its stress stores then differs from the
// work its force takes by its stress times the second difference of the
// nodal velocities. The blend of a point's gradients towards the mean of
// the two cells' on a node plane, within 0.16 of a cell of it, leaves no
// such jump.
TEST(MPMPhysics, GapTableInOneVelocityFieldKeepsTheEnergyOfTheTouchingPair)
{
    struct Placement
    {
        const char* Scheme;
        int Type;
        double Poisson, Gap, Offset;
    };
    std::vector<Placement> rows;
    const double usf3[][2] = {{0.05, 0.15}, {0.15, 0.1}, {0.2, 0.1},  {0.2, 0.4},   {0.25, 0.05}, {0.25, 0.4},
                              {0.25, 0.45}, {0.3, 0.0},  {0.3, 0.45}, {0.35, 0.45}, {0.4, 0.45},  {0.45, 0.45}};
    const double usf0[][2] = {{0.1, 0.15}, {0.2, 0.45},  {0.25, 0.05}, {0.25, 0.4}, {0.25, 0.45},
                              {0.3, 0.05}, {0.3, 0.15},  {0.3, 0.4},   {0.3, 0.45}, {0.35, 0.0},
                              {0.35, 0.45}, {0.4, 0.0},  {0.4, 0.45},  {0.45, 0.0}, {0.45, 0.45}};
    for (const auto& k : usf3)
        rows.push_back({"USF", -1, 0.3, k[0], k[1]});
    for (const auto& k : usf0)
        rows.push_back({"USF", -1, 0.0, k[0], k[1]});
    for (int type : {-1, 0, 2})
        for (const auto& k : {std::array<double, 2>{0.15, 0.15}, std::array<double, 2>{0.15, 0.2},
                              std::array<double, 2>{0.25, 0.1}, std::array<double, 2>{0.45, 0.0}})
            rows.push_back({"MUSL", type, 0.3, k[0], k[1]});
    for (const auto& k : {std::array<double, 2>{0.1, 0.15}, std::array<double, 2>{0.2, 0.1},
                          std::array<double, 2>{0.3, 0.45}})
        rows.push_back({"MUSL", -1, 0.0, k[0], k[1]});
    std::map<std::string, double> touching;
    for (const Placement& k : rows) {
        const std::string key = std::string(k.Scheme) + " " + std::to_string(k.Poisson);
        if (!touching.count(key))
            touching[key] = RunGapTablePlacement(k.Scheme, -1, 0.0, 0.0, k.Poisson).Peak;
        SCOPED_TRACE(std::string(k.Scheme) + ", contact_type " + std::to_string(k.Type) + ", Poisson " +
                     std::to_string(k.Poisson) + ", gap " + std::to_string(k.Gap) + ", offset " +
                     std::to_string(k.Offset));
        const GapTableRun r = RunGapTablePlacement(k.Scheme, k.Type, k.Gap, k.Offset, k.Poisson);
        EXPECT_EQ(r.Error, "");
        EXPECT_LT(r.Peak, touching[key] + 0.01);
    }
}

// Under USF two bars that start a fraction of a cell apart share the nodes
// of the cell their end points share long before their points touch. The
// contact lets them fly on until their points touch, so that no bar's
// small share of a node past its face takes the other bar's velocity and
// squeezes its end point across the empty gap, and type 2 hands no
// exchange on to the points at the first touch. Each row is a placement
// where the bars met across the gap (the comments: which), within 1 % of
// the touching pair's peak in every contact type, Poisson 0.3 and 0.
TEST(MPMPhysics, BarsMeetingAcrossAGapUnderUSFKeepTheEnergyOfTheTouchingPair)
{
    struct Placement
    {
        double Gap, Offset;
    };
    const Placement placements[] = {
        {0.15, 0.45}, // across the gap, types 0 and 1
        {0.2, 0.4},   // across the gap; type 1 runs away
        {0.2, 0.45},  // across the gap
        {0.25, 0.4},  // across the gap
        {0.25, 0.45}, // across the gap; type 1 runs away
        {0.3, 0.15},  // across the gap, Poisson 0 most
        {0.3, 0.45},  // across the gap; type 1 runs away
        {0.35, 0.45}, // across the gap; type 1 runs away
        {0.15, 0.25}, // bars let go at the first touch meet again step after step
        {0.1, 0.25},  // type 2's exchange handed on at the first touch
    };
    const double touching = RunGapTablePlacement("USF", -1, 0.0, 0.0).Peak;
    for (double poisson : {0.3, 0.0})
        for (int type : {0, 1, 2})
            for (const Placement& k : placements) {
                SCOPED_TRACE("Poisson " + std::to_string(poisson) + ", contact_type " + std::to_string(type) +
                             ", gap " + std::to_string(k.Gap) + ", offset " + std::to_string(k.Offset));
                const GapTableRun r = RunGapTablePlacement("USF", type, k.Gap, k.Offset, poisson);
                EXPECT_EQ(r.Error, "");
                EXPECT_LT(r.Peak, touching + 0.01);
            }
}

namespace {

// One bar of twice the gap table's length (one body, no gap) whose left
// half flies at +1 m/s and right half at -1 m/s, its middle `offset` of a
// cell off a node plane: the two bars of the gap table bonded from the
// start. Run to `endTime`; returns the listing's energy peak over its start
// and the error the run stopped with.
GapTableRun RunBondedBar(const char* scheme, double offset, double poisson, double endTime)
{
    const double rho = 1000.0, E = 1.0e8, L = 0.05, dx = 1.25e-3, w = 2.5e-3, v0 = 1.0;
    Harness h;
    h.SetGrid({-0.07, 0, 0}, {0.07, w, w}, dx, {{"YMin", 2}, {"YMax", 2}, {"ZMin", 2}, {"ZMax", 2}});
    h.AddIsoElastic(rho, E, poisson);
    const double o = offset * dx;
    h.AddBlock(Block(1, 1, {o - L, 0, 0}, {o + L, w, w}, dx / 2, {v0, 0, 0}));
    h.Input.Solution.EndTime = endTime;
    h.Input.Solution.algorithm = scheme;
    if (!h.Build()) {
        ADD_FAILURE() << "the bar was not built";
        return {};
    }
    for (CParticle& p : h.Body(0).Particles)
        if (p.Position[0] > o)
            p.Velocity[0] = -v0;
    h.Domain->Statistic(2);
    h.Domain->InitTotalEnergy = h.Domain->TotalEnergy;
    if (!h.MakeSolver()) {
        ADD_FAILURE() << "the bar was not built";
        return {};
    }
    return RunToListingPeak(h);
}

} // namespace

// A bar ringing in one velocity field (the gap table's two bars bonded
// from the start into one, its points where either bar's lie) keeps within
// 1 % of the touching pair's peak wherever its points lie against the node
// planes. Each row places a column of points whose swing turns on a node
// plane, so that it crosses the plane while the bar rings in tension: the
// blend of a point's gradients towards the mean of the two cells' on the
// plane leaves its stress's work and its force's work alike. The gap
// table's gains in one field were such crossings, not the bars' meeting.
// Left open: MUSL's band is narrower (see NodePlaneBand), and its bar 0.2
// cell off run to 5 ms peaks at 1.075; a band of 0.07 of a cell holds it,
// but a cube striking a particle plate at 2 km/s then swings 0.3 % above
// its bound.
TEST(MPMPhysics, ABarRingingInOneFieldKeepsItsEnergyWhereverItsPointsLie)
{
    struct Row
    {
        const char* Scheme;
        double Poisson, Offset, End;
    };
    const Row rows[] = {
        {"USF", 0.3, 0.215, 5e-4},  {"USF", 0.3, 0.23, 5e-4},   {"USF", 0.3, 0.245, 5e-4},
        {"USF", 0.3, 0.265, 5e-4},  {"USF", 0.0, 0.22, 5e-4},   {"USF", 0.0, 0.255, 5e-4},
        {"USF", 0.3, 0.2, 2e-3},    {"USF", 0.0, 0.15, 5e-3},   {"MUSL", 0.3, 0.23, 5e-4},
        {"MUSL", 0.3, 0.255, 5e-4}, {"MUSL", 0.0, 0.235, 5e-4}, {"MUSL", 0.0, 0.255, 5e-4},
    };
    std::map<std::string, double> touching;
    for (const Row& k : rows) {
        const std::string key = std::string(k.Scheme) + " " + std::to_string(k.Poisson);
        if (!touching.count(key))
            touching[key] = RunGapTablePlacement(k.Scheme, -1, 0.0, 0.0, k.Poisson).Peak;
        SCOPED_TRACE(key + ", offset " + std::to_string(k.Offset) + ", to " + std::to_string(k.End) + " s");
        const GapTableRun r = RunBondedBar(k.Scheme, k.Offset, k.Poisson, k.End);
        EXPECT_EQ(r.Error, "");
        // USF's touching pair keeps its start (1.0005; it gained 0.009 in its
        // first two steps while they strained the starting velocities over a
        // whole step): the bars' crossings keep their own gain, 0.005-0.013
        // over 0.5 ms, and the bar 0.15 of a cell off at Poisson 0 climbs to
        // 1.019 over 5 ms (a known fault; 1.014 while the first steps gained).
        const bool usf = std::string(k.Scheme) == "USF";
        const bool climbs = usf && k.Poisson == 0.0 && k.Offset == 0.15;
        EXPECT_LT(r.Peak, touching[key] + (climbs ? 0.02 : (usf ? 0.013 : 0.01)));
    }
}

// Two 4 x 8 x 8 mm elastic steel halves pressed together at +-10 m/s in one
// velocity field ring in place (1 mm cells, two points a cell edge, the
// default step factor, no viscosity). With every face a quarter of a cell
// off the node planes, half the points lie on node planes and the face
// points swing across them, where the blend of their gradients changes;
// faces on the planes are the neighbour. Within 3 % of the start over
// 60 us and 1.5 % over 150 us, Poisson 0 and 0.3; momentum to rounding.
TEST(MPMPhysics, HalvesRingingWithTheirFacePointsOnNodePlanesKeepTheirEnergy)
{
    struct Row
    {
        const char* Scheme;
        double Offset, Poisson, End, Band;
    };
    const Row rows[] = {{"MUSL", 0.25, 0.3, 6e-5, 0.03},    {"MUSL", 0.25, 0.0, 6e-5, 0.03},
                        {"MUSL", 0.0, 0.3, 6e-5, 0.03},     {"MUSL", 0.25, 0.0, 1.5e-4, 0.015},
                        {"MUSL", 0.25, 0.3, 1.5e-4, 0.015}, {"MUSL", 0.0, 0.0, 1.5e-4, 0.015}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.Scheme) + " offset " + std::to_string(r.Offset) + " Poisson " +
                     std::to_string(r.Poisson) + " to " + std::to_string(r.End) + " s");
        const double mm = 1e-3, s = r.Offset * mm, v0 = 10.0;
        Harness h;
        h.SetGrid({0, -2 * mm, -2 * mm}, {14 * mm, 10 * mm, 10 * mm}, mm);
        h.AddIsoElastic(7850.0, 2.0e11, r.Poisson);
        h.AddBlock(Block(1, 1, {3 * mm + s, s, s}, {7 * mm + s, 8 * mm + s, 8 * mm + s}, 0.5 * mm, {v0, 0, 0}));
        h.AddBlock(Block(1, 1, {7 * mm + s, s, s}, {11 * mm + s, 8 * mm + s, 8 * mm + s}, 0.5 * mm, {-v0, 0, 0}));
        h.Input.Solution.algorithm = r.Scheme;
        h.Input.Solution.EndTime = r.End;
        ASSERT_TRUE(h.Build() && h.MakeSolver()) << h.Error;
        const GapTableRun run = RunToListingPeak(h);
        EXPECT_EQ(run.Error, "");
        EXPECT_TRUE(h.Solver->Finished);
        double low = 1.0, peak = 0.0;
        ListedEnergyRange(h.Sta.str(), low, peak);
        EXPECT_LE(peak, 1.0 + r.Band);
        EXPECT_GE(low, 1.0 - r.Band);
        double momentum[3] = {0, 0, 0}, mass = 0.0;
        for (unsigned b = 0; b < 2; ++b)
            for (const CParticle& p : h.Body(b).Particles) {
                for (int a = 0; a < 3; ++a)
                    momentum[a] += p.Mass * p.Velocity[a];
                mass += p.Mass;
            }
        for (int a = 0; a < 3; ++a)
            EXPECT_LE(std::fabs(momentum[a]), 1e-10 * mass * v0) << "axis " << a;
    }
}

// Confined bars meeting off a node plane with the GIMP functions: a node at
// the edge of a point's reach takes a share of its mass that is the square
// of the share of its force; below the mass cut-off the points left that
// force out of their velocities, and the bars lost up to 7e-8 of their
// momentum (1e-10 to 1e-9 in most placements; on a node plane, where no
// point reaches that far, 1e-14). Every node's force now reaches the points,
// and the momentum is kept to rounding in every contact mode and in one
// velocity field.
TEST(MPMPhysics, GimpBarsOffANodePlaneKeepTheirMomentum)
{
    struct Placement
    {
        double Offset, Gap;
    };
    for (int type : {0, 1, 2, -1})
        for (const Placement& k : {Placement{0.1, 0.0}, Placement{0.2, 0.25}, Placement{0.32, 0.25}}) {
            SCOPED_TRACE("contact_type " + std::to_string(type) + ", offset " + std::to_string(k.Offset) + ", gap " +
                         std::to_string(k.Gap));
            const BarPairRun r = RunConfinedBars(ConfinedBars("MUSL", true, type, k.Gap, k.Offset, 0.3, 0));
            EXPECT_LT(r.WorstMomentum, 1e-12);
            EXPECT_LT(r.Peak, 1.02);
        }
}

// Whatever a scheme may still do somewhere: a run in a model that nothing
// feeds with energy stops with its error at the first report whose total
// energy exceeds its start by more than the step's own swing (the row is
// written first), rather than ending as a success; with gravity the same
// gain over its start plus gravity's work stops it too (it used to end
// without an error). Stopped only at twice the start, the gap table's bars that
// gained 1.14 to 1.9 times their energy ended with status 0; under USL a
// run whose energy rose before any value was infinite did, and under MUSL
// (which had no stop) bars that gained 13 %.
TEST(MPMPhysics, RunawayInAClosedModelStopsWithItsError)
{
    // Half the block's points sped up by `boost` after the first step.
    auto run = [](const char* scheme, bool gravity, double boost, std::string& error) {
        Harness h;
        h.SetGrid({0, 0, 0}, {0.02, 0.01, 0.01}, 0.0025);
        h.AddIsoElastic(1000.0, 1.0e8, 0.3);
        h.AddBlock(Block(1, 1, {0.005, 0.0025, 0.0025}, {0.01, 0.0075, 0.0075}, 0.00125, {1, 0, 0}));
        h.Input.Solution.algorithm = scheme;
        h.Input.Solution.EndTime = 2.0e-5;
        if (!h.Build()) {
            ADD_FAILURE() << "the block was not built";
            return 0.0;
        }
        if (gravity) {
            h.Domain->GravityEnabled = true;
            h.Domain->GravityAcceleration[2] = -9.81;
        }
        if (!h.MakeSolver()) {
            ADD_FAILURE() << "the block was not built";
            return 0.0;
        }
        h.Result->ReportTi = 0.0;
        h.Start();
        // A state that nothing in the model could have given it: the
        // reference is the energy of the first report.
        h.Step();
        for (CParticle& p : h.Body(0).Particles)
            p.Velocity[0] *= p.Position[0] < 0.0075 ? boost : 1.0;
        try {
            h.Run();
        } catch (const CException& e) {
            error = e.Message;
        }
        return h.Solver->RunawayEnergyFactor;
    };
    struct Row
    {
        const char* Scheme;
        bool Gravity;
        double Boost; // energy (1 + boost^2) / 2 of the start
        bool Stops;
    };
    const Row rows[] = {
        {"USF", false, 2.0, true},   // 2.5 times the start
        {"USF", false, 1.2, true},   // 1.22
        {"USF", false, 1.05, false}, // 1.051, within the step's own swing
        {"USF", true, 2.0, true},
        {"USL", false, 2.0, true},
        {"USL", false, 1.2, true},
        {"USL", false, 1.05, false},
        {"USL", true, 2.0, true},
        {"MUSL", false, 2.0, true},
        {"MUSL", false, 1.2, true},
        {"MUSL", false, 1.05, false},
        {"MUSL", true, 2.0, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.Scheme) + (r.Gravity ? ", gravity" : "") + ", boost " + std::to_string(r.Boost));
        std::string error;
        const double factor = run(r.Scheme, r.Gravity, r.Boost, error);
        EXPECT_EQ(factor, 1.1);
        if (r.Stops && r.Gravity) {
            EXPECT_NE(error.find("*** ERROR *** The total energy"), std::string::npos) << error;
            // The total holds gravity's potential: no work is added to its start.
            EXPECT_NE(error.find(" exceeds its start "), std::string::npos) << error;
            EXPECT_EQ(error.find(" plus the work done"), std::string::npos) << error;
            EXPECT_NE(error.find(": the step ran away"), std::string::npos) << error;
        } else if (r.Stops) {
            EXPECT_NE(error.find("*** ERROR *** The total energy"), std::string::npos) << error;
            EXPECT_NE(error.find(" is more than 1.1 times its start "), std::string::npos) << error;
            EXPECT_NE(error.find("in a model that has no source of energy: the step ran away"), std::string::npos);
        } else {
            EXPECT_EQ(error, "");
        }
    }
}

// Bars that touch a quarter of a cell off a node plane (two points a cell
// edge): the end points of the striker lie on the plane, where their shape
// values at the cell's far nodes are 0 but not their gradients. Those nodes
// hold none of the striker's mass, so the force its stress put there
// reached no point, and with contact the bars lost 1.1e-3 of their momentum
// in the first step. The force of such a node is the point's own.
TEST(MPMPhysics, BarsWhosePointsLieOnANodePlaneKeepTheirMomentum)
{
    const double rho = 1000.0, E = 1.0e8, L = 0.05, dx = 1.25e-3, w = 2.5e-3, v0 = 1.0;
    for (const char* scheme : {"USF", "MUSL", "USL"})
        for (int type : {0, 1, 2}) {
            SCOPED_TRACE(std::string(scheme) + ", contact_type " + std::to_string(type));
            Harness h;
            h.SetGrid({-0.07, 0, 0}, {0.07, w, w}, dx, {{"YMin", 2}, {"YMax", 2}, {"ZMin", 2}, {"ZMax", 2}});
            h.AddIsoElastic(rho, E, 0.3);
            h.SetComponents(2);
            const double o = 0.25 * dx;
            h.AddBlock(Block(1, 1, {o - L, 0, 0}, {o, w, w}, dx / 2, {v0, 0, 0}));
            h.AddBlock(Block(1, 2, {o, 0, 0}, {o + L, w, w}, dx / 2, {-v0, 0, 0}));
            if (!StartContactRun(h, scheme, type, "the bars"))
                continue;
            const double m = h.BodyMass(0);
            double worst = 0.0;
            for (int n = 0; n < 40; ++n) {
                h.Step();
                worst = std::max(worst, std::fabs(h.BodyMomentum(0, 0) + h.BodyMomentum(1, 0)) / (m * v0));
            }
            EXPECT_LT(worst, 1e-12);
        }
}

namespace {

// Two 1 mm Johnson-Cook steel cubes of particles (two points a cell of
// 0.25 mm) flying at each other along z at +-v with the grid contact
// (type 0), the upper one's lower face at zUp, the lower one's upper face
// at zLow; the step factor 0.5.
std::string SteelCubesInput(const char* scheme, double zUp, double zLow, double v, double end)
{
    const double h = 0.00025, L = 0.001;
    std::ostringstream o;
    o.precision(17);
    auto cube = [&](const char* name, double z0, double vz) {
        o << "<Component name=\"" << name << "\"><Body name=\"" << name
          << "\" type=\"Block\" material=\"steel\"><Geometry dp=\"" << h / 2 << "\" x0=\"0\" y0=\"0\" z0=\"" << z0
          << "\" lx=\"" << L << "\" ly=\"" << L << "\" lz=\"" << L << "\"/><InitialVelocity vx=\"0\" vy=\"0\" vz=\"" << vz
          << "\"/></Body></Component>\n";
    };
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvantide><Header><Name value=\"cubes\"/></Header>\n"
      << "<Material name=\"steel\"><ReferenceDensity value=\"7850\"/><StrengthModel type=\"JohnsonCook\" "
      << "Young=\"2.0e11\" Poisson=\"0.29\" Yield0=\"7.92e8\" B=\"5.10e8\" n=\"0.26\" C=\"0.014\" m=\"1.03\" "
      << "epso=\"1.0\" melt=\"1793\" roomt=\"293\" SpecHeat=\"477\"/><EquationOfState type=\"Gruneisen\" "
      << "C0=\"4569\" S1=\"1.49\" gamma0=\"2.17\" E0=\"0\"/></Material>\n";
    cube("up", zUp, -v);
    cube("low", zLow - L, v);
    o << "<Contact enable=\"1\" contact_type=\"0\"/>\n"
      << "<Grid gimp=\"0\" mass_cutoff=\"1e-14\"><Cell type=\"regular\"><DCell dx=\"" << h << "\" dy=\"" << h
      << "\" dz=\"" << h << "\"/><XMin value=\"-0.004\" boundary=\"0\"/><XMax value=\"0.005\" boundary=\"0\"/>"
      << "<YMin value=\"-0.004\" boundary=\"0\"/><YMax value=\"0.005\" boundary=\"0\"/>"
      << "<ZMin value=\"-0.008\" boundary=\"0\"/><ZMax value=\"0.009\" boundary=\"0\"/></Cell></Grid>\n"
      << "<Solution algorithm=\"" << scheme << "\" Integration=\"expl\"><TimeStep factor=\"0.5\"/><EndTime value=\""
      << end << "\"/></Solution>\n"
      << "<Output><Console print_time=\"1\"/><PostProcessing time_interval=\"1\"/></Output></Orvantide>\n";
    return o.str();
}

} // namespace

TEST(MPMPhysics, SteelCubesMeetingFromACellApartGainNothingOnceTheirFacesStop)
{
    // Two 1 mm Johnson-Cook steel cubes of particles (two points a cell of
    // 0.25 mm) flying at each other with the grid contact, their faces on
    // node planes a cell apart or a quarter of a cell farther. The contact
    // stops the nodes the two cubes come to share at once and crushes the
    // points next to them within the step; at the step of their sound speed
    // the crushed points' pressure and viscosity outran the step: at 1 km/s
    // the energy stood at 1.04-1.07 of the start from 0.3 us on, at 2 km/s
    // the watch stopped the run within 0.15 us. A point about to meet
    // another body now takes the sound speed of the shock of its speed
    // relative to it (1.001-1.013 and 1.006-1.026). Held: the run goes on;
    // from 0.3 us on (past the faces' first crush, booked a step before
    // their stop takes the cubes' motion) at most 1.03 of the start; the
    // momentum along the strike, on which nothing acts, to 1e-8 of m v0.
    struct Strike
    {
        double Gap; // beyond a cell, in cells
        double V;
    };
    const Strike cases[] = {{0.0, 1000.0}, {0.25, 1000.0}, {0.0, 2000.0}, {0.25, 2000.0}};
    const double h = 0.00025, end = 0.6e-6;
    for (const Strike& c : cases) {
        SCOPED_TRACE("gap " + std::to_string(1.0 + c.Gap) + " cells at " + std::to_string(c.V));
        Harness hs;
        const std::string input = SteelCubesInput("MUSL", h * (1.0 + c.Gap), 0.0, c.V, end);
        ASSERT_TRUE(hs.Load(ScratchFile("cubes.xmp", input))) << hs.Console.str();
        ASSERT_TRUE(hs.MakeSolver()) << hs.Error;
        hs.Start();
        const double m = hs.BodyMass(0) + hs.BodyMass(1);
        auto energy = [&]() { return TwoBodyEnergy(hs); };
        const double e0 = energy();
        double highest = 0.0, drift = 0.0;
        while (hs.Time() < end) {
            try {
                hs.Step();
            } catch (const CException& e) {
                FAIL() << e.Message << " at " << hs.Time();
            }
            drift = std::max(drift, std::fabs(hs.BodyMomentum(0, 2) + hs.BodyMomentum(1, 2)) / (m * c.V));
            if (hs.Time() >= 0.3e-6)
                highest = std::max(highest, energy() / e0);
        }
        EXPECT_LE(highest, 1.03);
        EXPECT_LE(drift, 1e-8);
    }
}

TEST(MPMPhysics, SteelCubesCrushedToTwoCellsDoNotPassThroughEachOther)
{
    // Two 1 mm Johnson-Cook steel cubes of particles (two points a cell of
    // 0.25 mm) meeting head on with the grid contact: crushed to about two
    // cells where they meet, one cube's face points hold only a trace of
    // the nodes inside the other, where both bodies' normals can point the
    // same way. There the contact lost its direction and the cubes went
    // through each other (at 2 km/s the centres had passed by 0.7 us and
    // were 11.7 mm past by 15 us). The centre of the upper cube must stay
    // above the lower one's, and the momentum along the strike stay zero.
    struct Strike
    {
        const char* Scheme;
        double V;
    };
    const Strike cases[] = {{"MUSL", 1500.0}, {"MUSL", 2000.0}, {"USF", 2000.0}};
    const double h = 0.00025;
    for (const Strike& c : cases) {
        SCOPED_TRACE(std::string(c.Scheme) + " " + std::to_string(c.V));
        // The faces a quarter and half a cell off the node planes, as the
        // physics sweep's cubes.
        const std::string input = SteelCubesInput(c.Scheme, h / 2, -h / 4, c.V, 3.1e-6);
        Harness hs;
        ASSERT_TRUE(hs.Load(ScratchFile("cubes.xmp", input))) << hs.Console.str();
        ASSERT_TRUE(hs.MakeSolver()) << hs.Error;
        hs.Start();
        const double m = hs.BodyMass(0) + hs.BodyMass(1);
        double closest = 1.0;
        while (hs.Time() < 3e-6) {
            try {
                hs.Step();
            } catch (const CException& e) {
                FAIL() << e.Message << " at " << hs.Time();
            }
            double z[2] = {0.0, 0.0};
            for (unsigned b = 0; b < 2; ++b) {
                for (const CParticle& p : hs.Body(b).Particles)
                    z[b] += p.Position[2];
                z[b] /= static_cast<double>(hs.Body(b).Particles.size());
            }
            closest = std::min(closest, z[0] - z[1]);
            ASSERT_NEAR(hs.BodyMomentum(0, 2) + hs.BodyMomentum(1, 2), 0.0, 1e-8 * m * c.V);
        }
        EXPECT_GT(closest, 0.0) << "the cubes' centres passed each other by " << -closest * 1e3 << " mm";
    }
}

namespace {

// The grid of 1 mm cells around the first-contact targets, MUSL to `end`
// and a status report every step: the input text's closing lines.
std::string MillimetreGridMusl(double end)
{
    std::ostringstream o;
    o.precision(17);
    o << "<Grid gimp=\"0\" mass_cutoff=\"1e-14\"><Cell type=\"regular\"><DCell dx=\"0.001\" dy=\"0.001\" "
      << "dz=\"0.001\"/><XMin value=\"-0.002\" boundary=\"0\"/><XMax value=\"0.008\" boundary=\"0\"/>"
      << "<YMin value=\"-0.002\" boundary=\"0\"/><YMax value=\"0.008\" boundary=\"0\"/>"
      << "<ZMin value=\"-0.008\" boundary=\"0\"/><ZMax value=\"0.006\" boundary=\"0\"/></Cell></Grid>\n"
      << "<Solution algorithm=\"MUSL\" Integration=\"expl\"><EndTime value=\"" << end << "\"/></Solution>\n"
      << "<Output><Console print_time=\"1\"/><PostProcessing time_interval=\"1\"/></Output></Orvantide>\n";
    return o.str();
}

// A 4340 steel projectile (a 2 mm block or a sphere of 1 mm radius, two
// points a cell edge of 1 mm) whose lowest face lies gap above a 6 x 6 x 3
// mm 4340 block at rest, whose top face lies on a node plane, striking it at
// v; in one component or with contact type 1, MUSL, no step factor given.
std::string FirstContactInput(bool sphere, bool oneComponent, double gap, double v, double end)
{
    std::ostringstream o;
    o.precision(17);
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvantide><Header><Name value=\"first\"/></Header>\n"
      << "<Material name=\"S4340\"><ReferenceDensity value=\"7830\"/><StrengthModel type=\"JohnsonCook\" "
      << "Young=\"2.0e11\" Poisson=\"0.29\" Yield0=\"7.92e8\" B=\"5.10e8\" n=\"0.26\" C=\"0.014\" m=\"1.03\" "
      << "epso=\"1.0\" melt=\"1793\" roomt=\"294\" SpecHeat=\"477\"/><EquationOfState type=\"Gruneisen\" "
      << "C0=\"4578\" S1=\"1.33\" gamma0=\"1.67\" E0=\"0\"/></Material>\n";
    const std::string target = "<Body name=\"target\" type=\"Block\" material=\"S4340\"><Geometry dp=\"0.0005\" "
                               "x0=\"0\" y0=\"0\" z0=\"-0.003\" lx=\"0.006\" ly=\"0.006\" lz=\"0.003\"/></Body>";
    std::ostringstream p;
    p.precision(17);
    if (sphere)
        p << "<Body name=\"proj\" type=\"Sphere\" material=\"S4340\"><Geometry dp=\"0.0005\" discretization=\"0\" "
          << "x0=\"0.003\" y0=\"0.003\" z0=\"" << gap + 0.001 << "\" Outer_Radius=\"0.001\" Inner_Radius=\"0\" "
          << "angle=\"360\"/>";
    else
        p << "<Body name=\"proj\" type=\"Block\" material=\"S4340\"><Geometry dp=\"0.0005\" x0=\"0.002\" "
          << "y0=\"0.002\" z0=\"" << gap << "\" lx=\"0.002\" ly=\"0.002\" lz=\"0.002\"/>";
    p << "<InitialVelocity vx=\"0\" vy=\"0\" vz=\"" << -v << "\"/></Body>";
    if (oneComponent)
        o << "<Component name=\"all\">" << target << p.str() << "</Component>\n";
    else
        o << "<Component name=\"t\">" << target << "</Component><Component name=\"p\">" << p.str()
          << "</Component>\n<Contact enable=\"1\" contact_type=\"1\"/>\n";
    o << MillimetreGridMusl(end);
    return o.str();
}

} // namespace

TEST(MPMPhysics, BodiesMeetingInOneFieldAtThreeKmPerSecondRunAtTheDefaultStepFactor)
{
    // 4340 steel projectiles striking a 4340 block at 3 km/s in one
    // component at the solver's own step factor, starting 0.1 mm (within a
    // cell: they meet in the first step) or a cell above it. The step that
    // saw the closing speed of two bodies about to meet only once they
    // shared nodes was the long one of their sound speed: the points they
    // first share a cell with were squeezed by a fifth in one step, their
    // pressure and viscosity booked before any motion was taken, and the
    // runs stood at 1.22-1.32 of their start within a step, where the watch
    // stops a run. The step now sees the speed at which neighbouring nodes
    // of the one field close; the first step reads it from the mapped
    // bodies. Held: the peak stays below 1.18 (now 1.07-1.16: the one
    // field's own crush, for at the step factor 0.3 the same runs peaked at
    // 1.08-1.12 before).
    struct Case
    {
        bool Sphere, One;
        double Gap, Bound;
    };
    const Case cases[] = {{false, true, 0.0001, 1.18}, {false, true, 0.001, 1.18}, {true, true, 0.0001, 1.18}};
    const double v = 3000.0, end = 0.4e-6;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Sphere ? "sphere " : "block ") + (c.One ? "one component " : "contact type 1 ") +
                     std::to_string(c.Gap * 1e3) + " mm above");
        Harness hs;
        ASSERT_TRUE(hs.Load(ScratchFile("first.xmp", FirstContactInput(c.Sphere, c.One, c.Gap, v, end))))
            << hs.Console.str();
        ASSERT_TRUE(hs.MakeSolver()) << hs.Error;
        hs.Start();
        const double e0 = TwoBodyEnergy(hs);
        double highest = 0.0;
        const std::string stopped =
            hs.StepUntil(end, [&]() { highest = std::max(highest, TwoBodyEnergy(hs) / e0); });
        ASSERT_EQ(stopped, "");
        EXPECT_LE(highest, c.Bound);
    }
}

namespace {

// A steel sphere of 1 mm radius (two points a cell edge of 1 mm, elastic or
// Johnson-Cook 4340) 0.1 mm above a 6 x 6 x 3 mm block of the same steel at
// rest, struck at v in two components under the given contact type, MUSL,
// no step factor given.
std::string SphereOverBlockInput(bool elastic, int contactType, double v, double end)
{
    std::ostringstream o;
    o.precision(17);
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvantide><Header><Name value=\"sphere\"/></Header>\n";
    if (elastic)
        o << "<Material name=\"S\"><ReferenceDensity value=\"7850\"/><StrengthModel type=\"IsoElastic\" "
          << "Young=\"2.0e11\" Poisson=\"0.29\"/></Material>\n";
    else
        o << "<Material name=\"S\"><ReferenceDensity value=\"7830\"/><StrengthModel type=\"JohnsonCook\" "
          << "Young=\"2.0e11\" Poisson=\"0.29\" Yield0=\"7.92e8\" B=\"5.10e8\" n=\"0.26\" C=\"0.014\" "
          << "m=\"1.03\" epso=\"1.0\" melt=\"1793\" roomt=\"294\" SpecHeat=\"477\"/><EquationOfState "
          << "type=\"Gruneisen\" C0=\"4578\" S1=\"1.33\" gamma0=\"1.67\" E0=\"0\"/></Material>\n";
    o << "<Component name=\"t\"><Body name=\"target\" type=\"Block\" material=\"S\"><Geometry dp=\"0.0005\" "
      << "x0=\"0\" y0=\"0\" z0=\"-0.003\" lx=\"0.006\" ly=\"0.006\" lz=\"0.003\"/></Body></Component>"
      << "<Component name=\"p\"><Body name=\"proj\" type=\"Sphere\" material=\"S\"><Geometry dp=\"0.0005\" "
      << "discretization=\"0\" x0=\"0.003\" y0=\"0.003\" z0=\"0.0011\" Outer_Radius=\"0.001\" "
      << "Inner_Radius=\"0\" angle=\"360\"/><InitialVelocity vx=\"0\" vy=\"0\" vz=\"" << -v
      << "\"/></Body></Component>\n<Contact enable=\"1\" contact_type=\"" << contactType << "\"/>\n"
      << MillimetreGridMusl(end);
    return o.str();
}

// Runs the sphere over the block to `end` under the given contact type: the
// run ends with no error and the momentum along the strike is kept to 1e-12
// of the sphere's (failures otherwise); returns the energy's peak over its
// start.
double SphereOverBlockPeak(bool elastic, int contactType, double v, double end)
{
    Harness hs;
    if (!hs.Load(ScratchFile("sphere.xmp", SphereOverBlockInput(elastic, contactType, v, end))) ||
        !hs.MakeSolver()) {
        ADD_FAILURE() << hs.Console.str() << hs.Error;
        return 0.0;
    }
    hs.Start();
    auto momentum = [&]() { return hs.BodyMomentum(0, 2) + hs.BodyMomentum(1, 2); };
    const double e0 = TwoBodyEnergy(hs), p0 = momentum();
    const double mv = hs.BodyMass(1) * v;
    double highest = 0.0, drift = 0.0;
    const std::string stopped = hs.StepUntil(end, [&]() {
        highest = std::max(highest, TwoBodyEnergy(hs) / e0);
        drift = std::max(drift, std::fabs(momentum() - p0));
    });
    EXPECT_EQ(stopped, "");
    EXPECT_LE(drift, 1e-12 * mv);
    return highest;
}

} // namespace

TEST(MPMPhysics, RingingSphereMeetingTheBlockAgainGainsNoEnergy)
{
    // After the first impact at 100 m/s the sphere flies off ringing, and
    // its rim swings back to the block's nodes for a step now and then while
    // the two part there at 40-80 m/s. The hold judges such a pair pressed
    // (its points' stresses would turn the parting within the step) and
    // brings the nodes' momenta together; the points, which keep their
    // velocities, took the force pass's whole push on top and were driven
    // further apart: the energy rose by 0.6-1.3 % at each such step, to
    // 1.033 of the start (one component peaks at 1.006, at the first
    // contact's step). Held: below 1.02 (now 1.013; the first contact's step
    // gives 0.8 % of it), and the momentum is kept exactly.
    struct Case
    {
        bool Elastic;
        int Type;
    };
    const Case cases[] = {{true, 0}, {false, 0}, {true, 2}};
    const double v = 100.0, end = 30e-6;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Elastic ? "elastic" : "Johnson-Cook") + ", contact type " +
                     std::to_string(c.Type));
        EXPECT_LE(SphereOverBlockPeak(c.Elastic, c.Type, v, end), 1.02);
    }
}

TEST(MPMPhysics, BodiesMeetingInTheFirstStepGainNothingUnderContactTypesZeroAndTwo)
{
    // A steel sphere 0.1 mm above the block at 3 km/s meets it in the first
    // step. Taken at the sound speed's length, that step crushed the struck
    // layers before the step saw the closing speed: the Johnson-Cook sphere
    // stood at 1.120 of the start under contact type 0 and 1.069 under type
    // 2, where the same sphere a cell or more above peaks at 1.02. The first
    // step now reads where the bodies are about to meet, as one velocity
    // field's does. Held: the peak below 1.04 (now 1.029 and 1.019; the
    // elastic sphere 1.000), and the momentum kept exactly.
    struct Case
    {
        bool Elastic;
        int Type;
    };
    const Case cases[] = {{false, 0}, {true, 0}, {false, 2}};
    const double v = 3000.0, end = 1e-6;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Elastic ? "elastic" : "Johnson-Cook") + ", contact type " +
                     std::to_string(c.Type));
        EXPECT_LE(SphereOverBlockPeak(c.Elastic, c.Type, v, end), 1.04);
    }
}

namespace {

// An elastic tungsten cube of 1 mm whose lowest face lies gap above an
// elastic 2 x 2 x 1 mm steel block at rest (top face on a node plane), both
// with ten points a cell edge of 1 mm (the workbench's spacing), struck at v
// in one component, MUSL, no bulk viscosity, no step factor given.
std::string TenPointCubeInput(double gap, double v, double end)
{
    std::ostringstream o;
    o.precision(17);
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvantide><Header><Name value=\"cube\"/></Header>\n"
      << "<Material name=\"steel\"><ReferenceDensity value=\"7830\"/><StrengthModel type=\"IsoElastic\" "
      << "Young=\"2.0e11\" Poisson=\"0.29\" bq1=\"0\" bq2=\"0\"/></Material>\n"
      << "<Material name=\"W\"><ReferenceDensity value=\"17000\"/><StrengthModel type=\"IsoElastic\" "
      << "Young=\"3.6e11\" Poisson=\"0.29\" bq1=\"0\" bq2=\"0\"/></Material>\n"
      << "<Component name=\"all\"><Body name=\"target\" type=\"Block\" material=\"steel\"><Geometry dp=\"0.0001\" "
      << "x0=\"0.0015\" y0=\"0.0015\" z0=\"-0.001\" lx=\"0.002\" ly=\"0.002\" lz=\"0.001\"/></Body>"
      << "<Body name=\"proj\" type=\"Block\" material=\"W\"><Geometry dp=\"0.0001\" x0=\"0.002\" y0=\"0.002\" z0=\""
      << gap << "\" lx=\"0.001\" ly=\"0.001\" lz=\"0.001\"/><InitialVelocity vx=\"0\" vy=\"0\" vz=\"" << -v
      << "\"/></Body></Component>\n"
      << MillimetreGridMusl(end);
    return o.str();
}

} // namespace

namespace {

// The energies of a stepped explicit run's first two bodies: their points'
// own internal energy, their statistics (the listing's and the watch's
// energy) and the kinetic energy of the instant between two readings of
// their velocities (1/2 m v.v').
struct TwoBodyEnergies
{
    using Velocities = std::vector<std::array<double, 4>>;
    Harness& Run;

    double Internal() const
    {
        double e = 0.0;
        for (unsigned b = 0; b < 2; ++b)
            for (const CParticle& p : Run.Body(b).Particles)
                e += p.InternalEnergy;
        return e;
    }
    double Statistics() const
    {
        double e = 0.0;
        for (unsigned b = 0; b < 2; ++b) {
            Run.Body(b).BodyStatistic();
            e += Run.Body(b).InternalEnergy + Run.Body(b).KineticEnergy;
        }
        return e;
    }
    Velocities Read() const
    {
        Velocities u;
        for (unsigned b = 0; b < 2; ++b)
            for (const CParticle& p : Run.Body(b).Particles)
                u.push_back({p.Mass, p.Velocity[0], p.Velocity[1], p.Velocity[2]});
        return u;
    }
    static double InstantKinetic(const Velocities& before, const Velocities& after)
    {
        double kinetic = 0.0;
        for (std::size_t i = 0; i < after.size(); ++i)
            kinetic += 0.5 * after[i][0] *
                       (after[i][1] * before[i][1] + after[i][2] * before[i][2] + after[i][3] * before[i][3]);
        return kinetic;
    }
};

} // namespace

TEST(MPMPhysics, TenPointCubeMeetingABlockInOneFieldKeepsItsTimeCentredEnergy)
{
    // Bodies within a cell of each other share its nodes from the first
    // step: the step books the crush of the cube's points in their internal
    // energy while their velocities are still half a step old, so the listed
    // energy of the velocities half a step on stood above the start (1.17
    // after the first step at 100 m/s). The energy of the instant (internal energy plus the kinetic energy of
    // the product of the velocities half a step before and after) is what
    // the scheme keeps; a step that created energy where the bodies meet
    // fails here, the half step does not.
    struct Case
    {
        double V, Bound;
    };
    const Case cases[] = {{100.0, 1.0e-2}, {1000.0, 2.0e-2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.V) + " m/s");
        Harness hs;
        ASSERT_TRUE(hs.Load(ScratchFile("cube.xmp", TenPointCubeInput(0.0001, c.V, 1.0)))) << hs.Console.str();
        ASSERT_TRUE(hs.MakeSolver()) << hs.Error;
        hs.Start();
        // Internal() is the points' own internal energy: the statistics
        // leave out what the stress update booked after the velocity update.
        const TwoBodyEnergies energies{hs};
        double ie = energies.Internal();
        const double e0 = energies.Statistics();
        TwoBodyEnergies::Velocities before = energies.Read();
        double worst = 0.0, listed = 0.0;
        // Twenty steps: the cube's first crush and its ringing.
        for (int n = 0; n < 20; ++n) {
            try {
                hs.Step();
            } catch (const CException& e) {
                FAIL() << e.Message << " at " << hs.Time();
            }
            const TwoBodyEnergies::Velocities after = energies.Read();
            const double kinetic = TwoBodyEnergies::InstantKinetic(before, after);
            // The step before's internal energy with the kinetic energy of
            // its instant.
            if (n > 0)
                worst = std::max(worst, std::fabs((ie + kinetic) / e0 - 1.0));
            // The statistics (the listing's and the watch's energy) are
            // that energy.
            listed = std::max(listed, std::fabs(energies.Statistics() - (ie + kinetic)) / e0);
            ie = energies.Internal();
            before = after;
        }
        EXPECT_LE(worst, c.Bound);
        EXPECT_LE(listed, 1e-12);
    }
}

namespace {

// Two elastic steel halves of 4 x 8 x 8 mm (1 mm cells, two points a cell
// edge) in one component, pressed together at +-10 m/s along x across the
// node plane x = 7 mm, USF, no step factor given.
std::string UsfHalvesInput(double poisson)
{
    std::ostringstream o;
    o.precision(17);
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvantide><Header><Name value=\"halves\"/></Header>\n"
      << "<Material name=\"m\"><ReferenceDensity value=\"7850\"/><StrengthModel type=\"IsoElastic\" "
      << "Young=\"2.0e11\" Poisson=\"" << poisson << "\"/></Material>\n<Component name=\"c\">";
    const double x0[2] = {0.003, 0.007}, v[2] = {10.0, -10.0};
    for (int i = 0; i < 2; ++i)
        o << "<Body name=\"" << (i ? "b" : "a") << "\" type=\"Block\" material=\"m\"><Geometry dp=\"0.0005\" x0=\""
          << x0[i] << "\" y0=\"0\" z0=\"0\" lx=\"0.004\" ly=\"0.008\" lz=\"0.008\"/><InitialVelocity vx=\"" << v[i]
          << "\" vy=\"0\" vz=\"0\"/></Body>";
    o << "</Component>\n<Grid gimp=\"0\" mass_cutoff=\"1e-12\"><Cell type=\"regular\"><DCell dx=\"0.001\" "
      << "dy=\"0.001\" dz=\"0.001\"/><XMin value=\"0\" boundary=\"0\"/><XMax value=\"0.014\" boundary=\"0\"/>"
      << "<YMin value=\"-0.002\" boundary=\"0\"/><YMax value=\"0.01\" boundary=\"0\"/><ZMin value=\"-0.002\" "
      << "boundary=\"0\"/><ZMax value=\"0.01\" boundary=\"0\"/></Cell></Grid>\n<Solution algorithm=\"USF\" "
      << "Integration=\"expl\"><EndTime value=\"2e-5\"/></Solution>\n<Output><Console print_time=\"0\"/>"
      << "<PostProcessing time_interval=\"1\"/></Output></Orvantide>\n";
    return o.str();
}

} // namespace

// Under USF the stress update strains the points with the velocities mapped
// at the step's start, before the velocity update: the energy the scheme
// keeps is the internal energy after the step's stress update with the
// kinetic energy of the velocities before and after the step's update
// (1/2 m v.v'). Listed with the velocities after the step alone, two halves
// ringing in one component swung to 1.21 (Poisson 0) and 1.16 (0.3) of
// their start. The statistics (the listing's and the watch's energy) are
// that energy, and the ringing keeps it: the first step strains nothing (its
// velocities are those of the start's instant) and each later one strains
// over the step its points moved over, so the halves read 1.001 after two
// steps (1.08 when the first step strained the starting velocities over a
// whole step) and peak at 1.005 (Poisson 0) and 1.004 (0.3) over five
// passages of the wave, where their face points swing across the node plane.
TEST(MPMPhysics, UsfRingingHalvesListTheEnergyOfTheInstant)
{
    for (const double nu : {0.0, 0.3}) {
        SCOPED_TRACE("Poisson " + std::to_string(nu));
        Harness h;
        ASSERT_TRUE(h.Load(ScratchFile("halves.xmp", UsfHalvesInput(nu)))) << h.Console.str();
        ASSERT_TRUE(h.MakeSolver()) << h.Error;
        h.Start();
        const TwoBodyEnergies energies{h};
        const double e0 = energies.Statistics();
        TwoBodyEnergies::Velocities before = energies.Read();
        double second = 0.0, highest = 0.0, listed = 0.0;
        // About five passages of the wave through a half.
        for (int n = 1; n <= 150; ++n) {
            try {
                h.Step();
            } catch (const CException& e) {
                FAIL() << e.Message << " at " << h.Time();
            }
            const TwoBodyEnergies::Velocities after = energies.Read();
            const double kinetic = TwoBodyEnergies::InstantKinetic(before, after);
            const double instant = (energies.Internal() + kinetic) / e0;
            if (n == 2)
                second = instant;
            else if (n > 2)
                highest = std::max(highest, instant);
            listed = std::max(listed, std::fabs(energies.Statistics() / e0 - instant));
            before = after;
        }
        EXPECT_LE(listed, 1e-12);
        EXPECT_NEAR(second, 1.0, 0.002);
        EXPECT_LE(highest, 1.0065);
    }
}

// The listing's energy is that of the instant the leapfrog keeps: the
// internal energy of the strain at a step's start with the kinetic energy of
// the velocities before and after the step's update. A ten-point tungsten
// cube 0.1 mm above a steel block in one velocity field, elastic, without
// viscosity, creates nothing: the velocities half a step on with the strain
// the stress update of USL and MUSL has already booked read 1.15 of the start
// after the first step (the field squeezes the points of the cells the
// bodies share), and 0.96 to 1.15 over twenty steps.
TEST(MPMPhysics, ElasticCubeStrikingABlockListsTheEnergyOfTheInstant)
{
    struct Row
    {
        const char* Scheme;
        unsigned Steps; // status rows judged after the start's
        double Low, High;
    };
    // MUSL over the whole run (0.992-1.003); USL over the steps before its
    // own loss of the crush sets in (it ends at 0.61 of the start, as it did
    // with the listing of before).
    const Row rows[] = {{"MUSL", 20, 0.99, 1.01}, {"USL", 2, 0.999, 1.001}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Scheme);
        Harness h;
        ASSERT_TRUE(h.Load(Fixture("cube_ten_points.xmp"))) << h.Console.str();
        h.Input.Solution.algorithm = r.Scheme;
        ASSERT_TRUE(h.MakeSolver()) << h.Error;
        h.Result->ReportTi = 0.0;
        h.Run();
        EXPECT_TRUE(h.Solver->Finished);
        std::istringstream listing(h.Sta.str());
        std::string line;
        std::getline(listing, line);
        double e0 = 0.0, low = 1.0, high = 1.0;
        unsigned n = 0;
        while (n <= r.Steps && std::getline(listing, line)) {
            std::istringstream f(line);
            double step = 0, t = 0, e = 0;
            if (!(f >> step >> t >> e))
                continue;
            if (n++ == 0) {
                e0 = e;
                continue;
            }
            low = std::min(low, e / e0);
            high = std::max(high, e / e0);
        }
        EXPECT_EQ(n, r.Steps + 1);
        EXPECT_GE(low, r.Low);
        EXPECT_LE(high, r.High);
    }
}

// A 2 mm 4340 Johnson-Cook cube one cell above a 4340 plate at 3 km/s in one
// velocity field, MUSL, at the default step factor: its energy stays within
// the Johnson-Cook bounds (0.95-1.05 of the start) to the end. Listed with
// the velocities half a step on and the viscosity's work booked with the
// viscosity out of the step, it read up to 1.13.
TEST(MPMPhysics, JohnsonCookCubeStrikingAPlateAtTheDefaultFactorKeepsItsEnergy)
{
    Harness h;
    ASSERT_TRUE(h.Load(Fixture("jc_cube_3kms.xmp"))) << h.Console.str();
    ASSERT_TRUE(h.MakeSolver()) << h.Error;
    const GapTableRun r = RunToListingPeak(h);
    EXPECT_EQ(r.Error, "");
    EXPECT_TRUE(h.Solver->Finished);
    EXPECT_LE(r.Peak, 1.05);
    double low = 1.0, peak = 0.0;
    ListedEnergyRange(h.Sta.str(), low, peak);
    EXPECT_GE(low, 0.95);
}

// An elastic steel block of 2 mm striking a 6 x 6 x 3 mm block at 1 km/s
// from one or three cells above it (1 mm cells, two points a cell edge,
// MUSL, the default step factor and bulk viscosity). As the rebounding
// block parts from the target in one velocity field, no step adds
// energy: the listing keeps at or below its start to 12 us (at least
// 0.95: the viscosity's heat); with contact type 1 too (that contact
// takes up to 16 % of what it holds together). Momentum to rounding.
TEST(MPMPhysics, ElasticBlockReboundingFromABlockCreatesNoEnergy)
{
    struct Row
    {
        const char* Gap;   // the projectile's low face, m
        bool Contact;      // two components, contact type 1
        double Low;
    };
    const Row rows[] = {{"0.001", false, 0.95}, {"0.003", false, 0.95}, {"0.001", true, 0.8}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string("low face at ") + r.Gap + (r.Contact ? " m, contact type 1" : " m, one field"));
        std::ifstream in(Fixture("block_gap_1kms.xmp"));
        std::stringstream text;
        text << in.rdbuf();
        std::string xmp = text.str();
        auto replace = [&](const std::string& from, const std::string& to) {
            const std::size_t at = xmp.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            xmp.replace(at, from.size(), to);
        };
        replace("z0=\"0.001\"", std::string("z0=\"") + r.Gap + "\"");
        replace("<EndTime value=\"4e-06\"/>", "<EndTime value=\"1.2e-05\"/>");
        if (r.Contact) {
            replace("<Component name=\"all\">", "<Component name=\"t\">");
            replace("<Body name=\"proj\"", "</Component><Component name=\"p\"><Body name=\"proj\"");
            replace("</Component><Grid", "</Component><Contact enable=\"1\" contact_type=\"1\"/><Grid");
        }
        const std::string path = testing::TempDir() + "block_gap_1kms_row.xmp";
        std::ofstream(path) << xmp;
        Harness h;
        ASSERT_TRUE(h.Load(path)) << h.Console.str();
        ASSERT_TRUE(h.MakeSolver()) << h.Error;
        const GapTableRun run = RunToListingPeak(h);
        EXPECT_EQ(run.Error, "");
        EXPECT_TRUE(h.Solver->Finished);
        EXPECT_LE(run.Peak, 1.001);
        double low = 1.0, peak = 0.0;
        ListedEnergyRange(h.Sta.str(), low, peak);
        EXPECT_GE(low, r.Low);
        double momentum[3] = {0, 0, 0}, mass = 0.0, start = 0.0;
        for (unsigned b = 0; b < 2; ++b)
            for (const CParticle& p : h.Body(b).Particles) {
                for (int a = 0; a < 3; ++a)
                    momentum[a] += p.Mass * p.Velocity[a];
                mass += p.Mass;
                if (b == 1)
                    start -= 1000.0 * p.Mass;
            }
        EXPECT_NEAR(momentum[0], 0.0, 1e-10 * mass * 1000.0);
        EXPECT_NEAR(momentum[1], 0.0, 1e-10 * mass * 1000.0);
        EXPECT_NEAR(momentum[2], start, 1e-10 * mass * 1000.0);
    }
}

// A 4 mm elastic steel cube (1 mm cells, two points a cell edge) whose face
// lies on the grid's fixed low z face, struck onto it at 100 m/s under USF
// at the default step factor, run until it has moved 3 mm (some 310 steps):
// the listing's energy stays within 0.99-1.011 of its start from its first
// step to its end (it climbs slowly to 1.009 at Poisson 0.29 and 1.008 at
// 0 as the wave rings through it), and the momentum along x and y, where
// nothing acts, stays zero to rounding. When the first stress update
// strained the starting velocities over a whole step, the cube read 1.078
// after two steps and the watch stopped it at 1.104.
TEST(MPMPhysics, UsfBlockStruckOnAFixedFaceKeepsItsEnergyFromItsFirstStep)
{
    for (const double nu : {0.29, 0.0}) {
        SCOPED_TRACE("Poisson " + std::to_string(nu));
        const double mm = 1e-3, v0 = 100.0;
        Harness h;
        h.SetGrid({-4 * mm, -4 * mm, 0}, {8 * mm, 8 * mm, 8 * mm}, mm, {{"ZMin", 1}});
        h.AddIsoElastic(7850.0, 2.0e11, nu);
        h.AddBlock(Block(1, 1, {0, 0, 0}, {4 * mm, 4 * mm, 4 * mm}, 0.5 * mm, {0, 0, -v0}));
        h.Input.Solution.algorithm = "USF";
        h.Input.Solution.EndTime = 3 * mm / v0;
        ASSERT_TRUE(h.Build() && h.MakeSolver()) << h.Error;
        const double mass = h.BodyMass(0);
        const GapTableRun r = RunToListingPeak(h);
        EXPECT_EQ(r.Error, "");
        double low = 1.0, peak = 0.0;
        ListedEnergyRange(h.Sta.str(), low, peak);
        EXPECT_GT(low, 0.99);
        EXPECT_LT(peak, 1.011);
        for (int a : {0, 1})
            EXPECT_LT(std::fabs(h.BodyMomentum(0, a)) / (mass * v0), 1e-12);
    }
}
