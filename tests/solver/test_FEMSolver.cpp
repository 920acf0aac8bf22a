// The explicit finite element step and solver: settings, element and
// external forces, hourglass control, the node update with rigid wall and
// fixed directions, the time step and loop, and an elastic bar hitting a
// rigid wall against its closed-form answer.

#include "FEMTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using namespace femtest;

namespace {

double MeanVelocityX(const CBody& b)
{
    double m = 0.0, p = 0.0;
    for (const CMPMFENode& n : b.Nodes) {
        m += n.Mass;
        p += n.Mass * n.Velocity[0];
    }
    return p / m;
}

double KineticEnergy(const CBody& b)
{
    double k = 0.0;
    for (const CMPMFENode& n : b.Nodes)
        for (int c = 0; c < 3; ++c)
            k += 0.5 * n.Mass * n.Velocity[c] * n.Velocity[c];
    return k;
}

// Kinetic energy at the full step of the central-difference scheme: the
// product of the velocities before and after it.
double CentredKineticEnergy(const CBody& b, const std::vector<double>& before)
{
    double k = 0.0;
    for (std::size_t i = 0; i < b.Nodes.size(); ++i)
        for (int c = 0; c < 3; ++c)
            k += 0.5 * b.Nodes[i].Mass * b.Nodes[i].Velocity[c] * before[3 * i + c];
    return k;
}

std::vector<double> Velocities(const CBody& b)
{
    std::vector<double> v;
    for (const CMPMFENode& n : b.Nodes)
        v.insert(v.end(), n.Velocity, n.Velocity + 3);
    return v;
}

double InternalEnergy(const CBody& b)
{
    double e = 0.0;
    for (const CHexahedronElement& h : b.Hexahedra)
        e += h.GaussPoint->InternalEnergy;
    return e;
}

double AxialStress(const CHexahedronElement& h)
{
    const CGaussPoint& g = *h.GaussPoint;
    return g[MPM::DevStressXX] + g.MeanStress - g.ArtificialViscosity;
}

} // namespace

// An elastic bar (nu = 0, no bulk viscosity) at -v0 onto a rigid wall: the
// wall holds it for 2 L / c with the stress rho c v0, then it leaves at +v0.
// The same for the models of the total deformation gradient (at 1 % strain
// they are linear with the same modulus E = 2 mu (1 + nu)): their hexahedra
// once held no stress at all and the bar lay on the wall with no internal
// energy.
TEST(FEMPhysics, ElasticBarReboundsFromTheRigidWall)
{
    // Material text, the share of the energy the hourglass control may take
    // and the peak stress's tolerance (the nonlinear rubber rings higher).
    const struct
    {
        const char* Name;
        std::string Material;
        double Hourglass, Peak;
    } models[] = {
        {"IsoElastic", "", 0.02, 0.1},
        {"CauchyElastic",
         "<StrengthModel type=\"CauchyElastic\" Young=\"2e11\" Poisson=\"0\" bq1=\"0\" bq2=\"0\"/>", 0.02, 0.1},
        // mu = 2 (A + B) = 1e11, so E = 2e11 at nu = 0.
        {"MooneyRivlin",
         "<StrengthModel type=\"MooneyRivlin\" Mr_A2=\"4e10\" Mr_B2=\"1e10\" Poisson=\"0\" bq1=\"0\" bq2=\"0\"/>",
         0.03, 0.15},
    };
    for (const auto& model : models) {
        SCOPED_TRACE(model.Name);
        FEMModel m;
        BarSpec s;
        s.Material = model.Material;
        ASSERT_TRUE(m.Load(s)) << m.Console.str();
        ASSERT_TRUE(m.MakeSolver()) << m.Error;
        CBody& bar = m.Body();
        const double v0 = -s.Velocity;
        const double c = std::sqrt(s.Young / s.Density);
        const double L = s.N[0] * s.Dp;
        const double transit = s.Dp / c;
        const double E0 = KineticEnergy(bar);
        const double sigma = s.Density * c * v0;

        double zeroCrossing = -1.0, peak = 0.0, maxEnergy = 0.0, maxInternal = 0.0;
        std::vector<std::pair<double, double>> history;
        while (m.Solver->CurrentTime < 3.0 * L / c) {
            const std::vector<double> before = Velocities(bar);
            m.Step();
            const double t = m.Solver->CurrentTime;
            const double v = MeanVelocityX(bar);
            history.emplace_back(t, v);
            if (zeroCrossing < 0.0 && v > 0.0)
                zeroCrossing = t;
            for (std::uint32_t e = 0; e < bar.ElementCount; e += s.N[0])
                peak = std::max(peak, std::fabs(AxialStress(bar.Hexahedra[e])));
            maxEnergy = std::max(maxEnergy, CentredKineticEnergy(bar, before) + InternalEnergy(bar));
            maxInternal = std::max(maxInternal, InternalEnergy(bar));
        }
        // The wall's impulse is constant while it holds the bar: the mean
        // velocity passes zero at L / c and reaches its final value at 2 L / c.
        EXPECT_NEAR(zeroCrossing, L / c, 2.0 * transit);
        const double final = history.back().second;
        EXPECT_NEAR(final, v0, 0.03 * v0);
        double release = -1.0;
        for (const auto& [t, v] : history)
            if (release < 0.0 && std::fabs(v - final) < 0.01 * v0)
                release = t;
        EXPECT_NEAR(release, 2.0 * L / c, 2.0 * transit);
        EXPECT_NEAR(peak, sigma, model.Peak * sigma);
        // At L / c the bar is at rest and compressed: its motion is strain
        // energy, but for the end layer of nodes the wall stops (1/40).
        EXPECT_GT(maxInternal, 0.9 * E0);
        // Neither the wall nor the hourglass control adds energy.
        EXPECT_LE(maxEnergy, E0 * (1.0 + 1e-3));
        EXPECT_GE(m.Solver->Step->HourglassWork, 0.0);
        EXPECT_LT(m.Solver->Step->HourglassWork, model.Hourglass * E0);
    }
}

namespace {

const char* const kJohnsonCookSteel =
    "<StrengthModel type=\"JohnsonCook\" Young=\"2.0e11\" Poisson=\"0.29\" Yield0=\"7.92e8\" B=\"5.10e8\" "
    "n=\"0.26\" C=\"0.014\" m=\"1.03\" epso=\"1.0\" melt=\"1793\" roomt=\"293\" SpecHeat=\"477\"/>"
    "<EquationOfState type=\"Gruneisen\" C0=\"4569\" S1=\"1.49\" gamma0=\"2.17\" E0=\"0\"/>";

// The Johnson-Cook bar of 2 x 2 x 20 hexahedra of 1 mm at v0 onto the rigid
// wall (RigidnDir wall: +1, the bar on x > 0 moving along -x onto x = 0;
// -1, mirrored at x = 0.03), at the step factor 0.6 for 13 us.
BarSpec JohnsonCookBarOnTheWall(double v0, int wall, const std::string& failure = "")
{
    BarSpec s;
    s.Velocity = -wall * v0;
    s.X0 = wall > 0 ? 0.0 : 0.01;
    s.FEMSetting = "<RigidWall RigidnDir=\"" + std::to_string(wall) + "\" RigidCoor=\"" + (wall > 0 ? "0" : "0.03") +
                   "\"/><Hourglass HGMethod=\"2\" Qhg=\"0.1\"/>";
    s.TimeStepFactor = 0.6;
    s.EndTime = 1.3e-5;
    s.Material = kJohnsonCookSteel + failure;
    return s;
}

// Highest and lowest energy over the start after each step (kinetic at the
// step's centre), and the largest rise over the lowest before.
struct EnergySpan
{
    double Highest = 0.0, Lowest = 2.0, Rise = 0.0;
};

// Loads s into m and runs it to its end; expects it at no step above the
// start nor more than 0.01 above the lowest before.
void RunWithoutGain(FEMModel& m, const BarSpec& s, EnergySpan& span)
{
    ASSERT_TRUE(m.Load(s)) << m.Console.str();
    ASSERT_TRUE(m.MakeSolver()) << m.Error;
    CBody& bar = m.Body();
    bar.BodyStatistic();
    const double E0 = bar.KineticEnergy + bar.InternalEnergy;
    while (m.Solver->CurrentTime < s.EndTime) {
        const std::vector<double> before = Velocities(bar);
        m.Step();
        bar.BodyStatistic();
        const double e = (CentredKineticEnergy(bar, before) + bar.InternalEnergy) / E0;
        span.Highest = std::max(span.Highest, e);
        span.Lowest = std::min(span.Lowest, e);
        span.Rise = std::max(span.Rise, e - span.Lowest);
    }
    EXPECT_LE(span.Highest, 1.0);
    EXPECT_LE(span.Rise, 0.01);
}

} // namespace

// The Johnson-Cook steel bar at 300 m/s to 3 km/s onto the rigid wall: the
// wall stops the end layer of nodes (1/40 of the energy), the rest goes into
// plastic work, heat and ringing. Held: at no step above the start, nor
// more than 0.01 above the lowest before. The first step 28 % too long and
// the crushed elements' viscosity booked over the whole step made it climb
// by 0.027 at 300 m/s and run away at 1 km/s. At 2 and 3 km/s the step
// after the wall crushed the end elements was set by their sound speed and
// volume before the crush, and the run went away at the second step; the
// wall on the far side (the bar moving along +x onto it) shows the speed
// into the wall is read with its sign.
TEST(FEMPhysics, JohnsonCookBarOnTheRigidWallGainsNothing)
{
    struct Case
    {
        double v0;
        int wall;
    } cases[] = {{300.0, 1}, {1000.0, 1}, {2000.0, 1}, {3000.0, 1}, {2000.0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v0 << " m/s, wall " << c.wall);
        FEMModel m;
        EnergySpan span;
        RunWithoutGain(m, JohnsonCookBarOnTheWall(c.v0, c.wall), span);
        EXPECT_GE(span.Lowest, 0.9);
    }
}

// The same bar eroding at a plastic strain of 0.5, at 1 km/s: its struck end
// erodes and leaves, its nodes flying on alone until the wall stops them
// (their motion goes, as the end layer's does). Held: at no step above the
// start nor rising, nothing across the strike, and some elements eroded.
// The eroded elements took part in the force pass with their failed
// points' pressure while the step scan left them out: the run ran away
// (62 000 times its start by 4.3 us; 1.5 at 2.6 us with the wall's step).
TEST(FEMPhysics, JohnsonCookBarErodingOnTheRigidWallGainsNothing)
{
    FEMModel m;
    EnergySpan span;
    const char* erosion = "<FailureModel type=\"PlaStrain\" epmax=\"0.5\" Erosion=\"1\"/>";
    RunWithoutGain(m, JohnsonCookBarOnTheWall(1000.0, 1, erosion), span);
    ASSERT_FALSE(HasFatalFailure());
    CBody& bar = m.Body();
    bar.BodyStatistic();
    std::size_t eroded = 0;
    for (const CHexahedronElement& h : bar.Hexahedra)
        eroded += h.GaussPoint->Eroded ? 1 : 0;
    EXPECT_GT(eroded, 0u);
    EXPECT_LT(eroded, bar.Hexahedra.size());
    const double mv0 = bar.Mass * 1000.0;
    EXPECT_LT(std::fabs(bar.Momentum[1]), 1e-8 * mv0);
    EXPECT_LT(std::fabs(bar.Momentum[2]), 1e-8 * mv0);
}

// The wall's shock sets the step of the elements that meet it within their
// step, not of a bar still flying towards it: the 3 km/s bar 10 mm off the
// wall keeps the step it has at rest, and at the wall its struck end takes
// the step of the shock (counted from afar, the flight took twice the steps).
TEST(FEMSolver, TheWallsShockSetsTheStepOnlyNearTheWall)
{
    auto firstStep = [](double v0, double x0) {
        FEMModel m;
        BarSpec s = JohnsonCookBarOnTheWall(v0, 1);
        s.X0 = x0;
        s.Velocity = -v0;
        EXPECT_TRUE(m.Load(s)) << m.Console.str();
        EXPECT_TRUE(m.MakeSolver()) << m.Error;
        return m.Solver ? m.Solver->TimeStepSize(m.Domain.get()) : 0.0;
    };
    const double rest = firstStep(0.0, 0.0);
    ASSERT_GT(rest, 0.0);
    EXPECT_NEAR(firstStep(3000.0, 0.01), rest, 1e-12 * rest);
    EXPECT_LT(firstStep(3000.0, 0.0), 0.5 * rest);
}

// ------------------------------------------------------------------ settings

TEST(FEMStep, SettingsFromTheFEMSettingRecord)
{
    struct Case
    {
        const char* femSetting;
        int method;
        double qhg;
        int wall;
        double wallCoor;
        const char* error; // empty: accepted
    } cases[] = {
        {"", 2, 0.2, 0, 0.0, ""},
        {"<Hourglass HGMethod=\"1\"/>", 1, 0.0, 0, 0.0, ""},
        {"<Hourglass HGMethod=\"0\" Qhg=\"0.3\"/><RigidWall RigidnDir=\"-2.7\" RigidCoor=\"0.5\"/>", 0, 0.3, -2, 0.5,
         ""},
        {"<Hourglass HGMethod=\"3\"/>", 0, 0.0, 0, 0.0, "***Error*** Invalid Hourglass control method"},
        {"<RigidWall RigidnDir=\"4\"/>", 0, 0.0, 0, 0.0, "Error: RigidnDir for RigidWall must be between -3 and 3!"},
        {"<GlobalBoundaryCond Normal=\"3\"/>", 0, 0.0, 0, 0.0,
         "Error: Normal for GlobalBoundaryCond must be smaller than 3!"},
        {"<GlobalBoundaryCond Normal=\"-1\"/>", 0, 0.0, 0, 0.0,
         "Error: Normal for GlobalBoundaryCond must be smaller than 3!"},
        {"<GlobalBoundaryCond Normal=\"1\" FixType=\"4\"/>", 0, 0.0, 0, 0.0,
         "Error: FixType for XDirection must be smaller than 4!"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.femSetting);
        FEMModel m;
        BarSpec s;
        s.N[0] = 2;
        s.FEMSetting = k.femSetting;
        ASSERT_TRUE(m.Load(s));
        m.Console.str("");
        const bool ok = m.MakeSolver();
        if (*k.error) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(m.Error, k.error);
            EXPECT_EQ(m.Console.str(), std::string(k.error) + "\n");
            continue;
        }
        ASSERT_TRUE(ok) << m.Error;
        const CFEMStep& step = *m.Solver->Step;
        EXPECT_EQ(step.HGMethod, k.method);
        EXPECT_EQ(step.Qhg, k.qhg);
        EXPECT_EQ(step.RigidnDir, k.wall);
        EXPECT_EQ(step.RigidCoor, k.wallCoor);
        EXPECT_FALSE(step.DampingOn);
    }
}

TEST(FEMStep, GlobalBoundaryConditionHoldsTheNodesOfItsSlab)
{
    FEMModel m;
    BarSpec s;
    s.N[0] = 4;
    s.Velocity = 10.0;
    s.FEMSetting = "<GlobalBoundaryCond Normal=\"0\" FixType=\"1\" Min=\"-0.0005\" Max=\"0.0015\"/>";
    s.Solution = "<DynamicRelax damping=\"2.5\"/>";
    ASSERT_TRUE(m.Load(s));
    ASSERT_TRUE(m.MakeSolver()) << m.Error;
    EXPECT_TRUE(m.Solver->Step->DampingOn);
    EXPECT_EQ(m.Solver->Step->Damping, 2.5);
    CBody& bar = m.Body();
    unsigned held = 0;
    for (const CMPMFENode& n : bar.Nodes) {
        const bool inSlab = n.Position[0] < 0.0015;
        EXPECT_EQ(n.Fixed[1], inSlab);
        EXPECT_FALSE(n.Fixed[0] || n.Fixed[2]);
        held += inSlab ? 1 : 0;
    }
    EXPECT_EQ(held, 18u);
}

TEST(FEMSolver, ParticleBodiesNeedTheCoupledSolver)
{
    FEMModel m;
    BarSpec s;
    s.N[0] = 2;
    s.MoreBodies = "<Body name=\"p\" type=\"Block\" material=\"steel\"><Geometry dp=\"0.001\" x0=\"0.004\" y0=\"0\" "
                   "z0=\"0\" lx=\"0.002\" ly=\"0.002\" lz=\"0.002\"/></Body>";
    ASSERT_TRUE(m.Load(s));
    EXPECT_TRUE(m.Input.Solution.UseFEMSolver);
    EXPECT_FALSE(m.MakeSolver());
    const std::string message =
        "*** Input Error *** Particle bodies together with finite-element bodies need FEMSetting CoupleFEM_MPM";
    EXPECT_EQ(m.Error, message);
    EXPECT_NE(m.Log.str().find(message), std::string::npos);
}

// The solver does not apply the grid's faces: a held or transmitting face is
// warned of before the first step (console and log), a free grid is not.
TEST(FEMSolver, GridFacesItDoesNotApplyAreWarnedOf)
{
    const std::string warning = "*** Warning *** The finite element solver does not apply the grid's boundary "
                                "faces: its bodies pass through them (a RigidWall holds a body)\n";
    for (const char* code : {"0", "1", "3"}) {
        SCOPED_TRACE(code);
        BarSpec s;
        s.N[0] = 2;
        std::string text = BarInput(s);
        const std::string face = "<XMin value=\"-0.01\" boundary=\"0\"/>";
        ASSERT_NE(text.find(face), std::string::npos);
        text.replace(text.find(face), face.size(), "<XMin value=\"-0.01\" boundary=\"" + std::string(code) + "\"/>");
        FEMModel m;
        ASSERT_TRUE(solvertest::LoadModel(m.Input, solvertest::ScratchFile("fem_faces.xmp", text), m.Domain, m.Result,
                                          m.Console, m.Log));
        ASSERT_TRUE(m.MakeSolver()) << m.Error;
        const bool held = std::string(code) != "0";
        EXPECT_EQ(m.Console.str().find(warning) != std::string::npos, held) << m.Console.str();
        EXPECT_EQ(m.Log.str().find(warning) != std::string::npos, held) << m.Log.str();
    }
}

// ------------------------------------------------------------ forces, nodes

namespace {

// One element (the unit of the bar spec), its solver set up, step sizes set.
struct OneElement
{
    FEMModel M;
    CFEMStep* Step = nullptr;
    explicit OneElement(const std::string& femSetting = "")
    {
        BarSpec s;
        s.N[0] = 1;
        s.N[1] = 1;
        s.N[2] = 1;
        s.Velocity = 0.0;
        s.FEMSetting = femSetting;
        EXPECT_TRUE(M.Load(s));
        EXPECT_TRUE(M.MakeSolver()) << M.Error;
        Step = M.Solver->Step;
        Step->DTn1 = Step->DTx = 1e-7;
        Step->DTn1h = 0.5e-7;
    }
    CBody& Body() { return M.Body(); }
    CDomain* Domain() { return M.Domain.get(); }
};

// Hourglass mode 1 in the x velocities of an element.
void HourglassVelocities(CBody& b, double amplitude)
{
    static constexpr double G1[8] = {1, 1, -1, -1, -1, -1, 1, 1};
    for (int a = 0; a < 8; ++a)
        b.Nodes[b.Hexahedra[0].Node[a]].Velocity[0] = amplitude * G1[a];
}

double Power(const CBody& b)
{
    double p = 0.0;
    for (const CMPMFENode& n : b.Nodes)
        for (int c = 0; c < 3; ++c)
            p += n.NodalForce[c] * n.Velocity[c];
    return p;
}

} // namespace

TEST(FEMStep, HourglassForcesResistOnlyHourglassModes)
{
    struct Case
    {
        const char* setting;
        bool resists;
    } cases[] = {
        {"<Hourglass HGMethod=\"0\" Qhg=\"0.2\"/>", false},
        {"<Hourglass HGMethod=\"1\"/>", false}, // no coefficient given: 0
        {"<Hourglass HGMethod=\"1\" Qhg=\"0.1\"/>", true},
        {"<Hourglass HGMethod=\"2\" Qhg=\"0.1\"/>", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.setting);
        OneElement one(k.setting);
        CBody& b = one.Body();
        HourglassVelocities(b, 1.0);
        one.Step->FEForce(one.Domain(), 0);
        // The hourglass mode has no strain rate: any force is hourglass
        // resistance, which balances and takes energy out.
        double sum[3] = {0, 0, 0};
        for (const CMPMFENode& n : b.Nodes)
            for (int c = 0; c < 3; ++c)
                sum[c] += n.NodalForce[c];
        for (double v : sum)
            EXPECT_NEAR(v, 0.0, 1e-9);
        if (k.resists) {
            EXPECT_LT(Power(b), 0.0);
            EXPECT_GT(one.Step->HourglassWork, 0.0);
        } else {
            EXPECT_EQ(Power(b), 0.0);
            EXPECT_EQ(one.Step->HourglassWork, 0.0);
        }
    }

    // The Flanagan-Belytschko form leaves linear fields alone, also on a
    // distorted element.
    OneElement one("<Hourglass HGMethod=\"2\" Qhg=\"0.3\"/>");
    CBody& b = one.Body();
    double x[3][8], v[3][8], f[3][8], G[9], rate[6], spin[3];
    for (int a = 0; a < 8; ++a) {
        CMPMFENode& n = b.Nodes[b.Hexahedra[0].Node[a]];
        n.Position[1] += 0.0002 * std::sin(3.0 * a);
        for (int c = 0; c < 3; ++c) {
            x[c][a] = n.Position[c];
            v[c][a] = 1.0 + 0.5 * c + 2.0 * n.Position[0] - 3.0 * n.Position[(c + 1) % 3];
        }
    }
    CHexahedronElement::InverseJacobian(x, G);
    CHexahedronElement::ComputeBMatrix(v, G, rate, spin, one.Step->B);
    one.Step->HGForceFlangan(v, x, 1e-9, 7850.0, 5000.0, f);
    for (int c = 0; c < 3; ++c)
        for (int a = 0; a < 8; ++a)
            EXPECT_NEAR(f[c][a], 0.0, 1e-12);
}

// A free element moving in an hourglass mode has no strain rate: only the
// hourglass viscosity acts, and what it takes from the nodes' motion is
// heat that the body's internal energy (the listing's) holds, so kinetic
// plus internal energy keeps its start to rounding while the mode dies
// away. Before, the hourglass work was counted nowhere and the listing lost
// it: a plate struck by a sphere in the coupled solver lost 9 % of the
// impact's energy there.
TEST(FEMPhysics, HourglassViscosityKeepsTheEnergyItTakesInTheBody)
{
    struct Case
    {
        const char* Setting;
        int Component;
    } cases[] = {
        {"<Hourglass HGMethod=\"1\" Qhg=\"0.1\"/>", 0},
        {"<Hourglass HGMethod=\"2\" Qhg=\"0.1\"/>", 0},
        {"<Hourglass HGMethod=\"2\" Qhg=\"0.2\"/>", 2},
    };
    static constexpr double G[8] = {1, -1, 1, -1, -1, 1, -1, 1};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Setting);
        FEMModel m;
        BarSpec s;
        s.N[0] = s.N[1] = s.N[2] = 1;
        s.Velocity = 0.0;
        s.Poisson = 0.3;
        // A lone element's own highest frequency is above the mesh's
        // estimate (its nodes hold an eighth of its mass): half the step.
        s.TimeStepFactor = 0.5;
        s.FEMSetting = k.Setting;
        ASSERT_TRUE(m.Load(s)) << m.Console.str();
        ASSERT_TRUE(m.MakeSolver()) << m.Error;
        CBody& b = m.Body();
        for (int a = 0; a < 8; ++a)
            b.Nodes[b.Hexahedra[0].Node[a]].Velocity[k.Component] = 1.0e-3 * G[a];
        b.BodyStatistic();
        const double E0 = b.KineticEnergy + b.InternalEnergy;
        for (int step = 0; step < 20; ++step) {
            m.Step();
            b.BodyStatistic();
            EXPECT_NEAR(b.KineticEnergy + b.InternalEnergy, E0, 1e-9 * E0) << "step " << step;
        }
        EXPECT_LT(b.KineticEnergy, 0.5 * E0);
        EXPECT_GT(b.HourglassEnergy, 0.5 * E0);
    }
}

// A block of 4 x 2 x 2 elements moving in its checkerboard hourglass mode
// (every node against its neighbours, along one axis), at rest otherwise,
// without bulk viscosity: only the hourglass viscosity acts, and it may only
// take energy, whatever the step factor. Its explicit update multiplies the
// mode by 1 - 16 Qhg c dt / h, so at a step above h / (8 Qhg c) it grew
// instead: the default coefficient 0.2 at factors 0.65 to 0.9 (the
// standard method as well) ran away to thousands of times the start until
// an element turned inside out and stopped the run. The step now keeps
// below that bound (a hundredth under it): the factor asked for where it
// does, 0.99 / (8 Qhg) of the elements' step where it does not.
TEST(FEMPhysics, AnHourglassModeDiesAwayAtEveryStepFactor)
{
    struct Row
    {
        int Method;
        double Qhg, Factor;
        int Axis;
    };
    const Row rows[] = {
        {2, 0.2, 0.6, 2}, {2, 0.2, 0.65, 0}, {2, 0.2, 0.7, 2}, {2, 0.2, 0.9, 1},
        {1, 0.2, 0.7, 2}, {1, 0.1, 0.9, 0}, {2, 0.1, 0.9, 2}, {2, 0.3, 0.6, 1},
    };
    for (const Row& r : rows) {
        std::ostringstream name;
        name << "method " << r.Method << ", Qhg " << r.Qhg << ", factor " << r.Factor << ", along " << r.Axis;
        SCOPED_TRACE(name.str());
        FEMModel m;
        BarSpec s;
        s.N[0] = 4;
        s.Velocity = 0.0;
        s.Poisson = 0.3;
        s.TimeStepFactor = r.Factor;
        std::ostringstream hourglass;
        hourglass << "<Hourglass HGMethod=\"" << r.Method << "\" Qhg=\"" << r.Qhg << "\"/>";
        s.FEMSetting = hourglass.str();
        ASSERT_TRUE(m.Load(s)) << m.Console.str();
        ASSERT_TRUE(m.MakeSolver()) << m.Error;
        CBody& b = m.Body();
        for (CMPMFENode& n : b.Nodes) {
            long sum = 0;
            for (int c = 0; c < 3; ++c)
                sum += std::lround(n.Position[c] / s.Dp);
            n.Velocity[r.Axis] = sum % 2 == 0 ? 1.0e-3 : -1.0e-3;
        }
        b.BodyStatistic();
        const double E0 = b.KineticEnergy + b.InternalEnergy;
        const double c = b.Hexahedra[0].GaussPoint->SoundSpeed;
        double highest = 0.0;
        try {
            for (int step = 0; step < 200; ++step) {
                m.Step();
                b.BodyStatistic();
                highest = std::max(highest, (b.KineticEnergy + b.InternalEnergy) / E0);
            }
        } catch (const CException& e) {
            FAIL() << e.Message;
        }
        EXPECT_LE(highest, 1.0 + 1e-9);
        EXPECT_LT(b.KineticEnergy, 0.01 * E0);
        EXPECT_GE(b.HourglassEnergy, 0.99 * E0);
        const double factor = std::min(r.Factor, 0.99 / (8.0 * r.Qhg));
        EXPECT_NEAR(m.Solver->DTn1, factor * s.Dp / c, 1e-9 * s.Dp / c);
    }
}

TEST(FEMStep, ExternalLoadsReachOnlyNodesWithElements)
{
    OneElement one;
    CBody& b = one.Body();
    // A ninth node that no element uses.
    b.Nodes.emplace_back();
    b.Nodes.back().Mass = 1.0;
    b.Nodes.back().Velocity[0] = 3.0;
    b.NodeCount = 9;
    for (CMPMFENode& n : b.Nodes)
        n.Velocity[2] = 2.0;
    // Without load, damping and gravity the pass adds nothing.
    one.Step->FEForce(one.Domain(), 0);
    for (const CMPMFENode& n : b.Nodes)
        for (double f : n.NodalForce)
            EXPECT_EQ(f, 0.0);

    one.Domain()->GravityEnabled = true;
    one.Domain()->GravityAcceleration[1] = -9.81;
    one.Step->DampingOn = true;
    one.Step->Damping = 4.0;
    one.Step->FEForce(one.Domain(), 0);
    for (std::uint32_t i = 0; i < 9; ++i) {
        const CMPMFENode& n = b.Nodes[i];
        SCOPED_TRACE(i);
        EXPECT_NEAR(n.NodalForce[0], 0.0, 1e-9);
        EXPECT_NEAR(n.NodalForce[1], i < 8 ? -9.81 * n.Mass : 0.0, 1e-12);
        EXPECT_NEAR(n.NodalForce[2], i < 8 ? -8.0 : 0.0, 1e-9);
    }

    // A converted element gives no force.
    for (CMPMFENode& n : b.Nodes)
        n.NodalForce[0] = n.NodalForce[1] = n.NodalForce[2] = 0.0;
    one.Step->DampingOn = false;
    one.Domain()->GravityEnabled = false;
    b.Hexahedra[0].Converted = true;
    b.Hexahedra[0].GaussPoint->MeanStress = 1e6;
    HourglassVelocities(b, 1.0);
    one.Step->FEForce(one.Domain(), 0);
    for (const CMPMFENode& n : b.Nodes)
        for (double f : n.NodalForce)
            EXPECT_EQ(f, 0.0);
}

TEST(FEMStep, NodeUpdateWithRigidWallAndFixedDirections)
{
    struct Case
    {
        const char* name;
        int wall;
        double wallCoor;
        double x, vx, fx;
        bool fixedX, hybrid;
        double expectedV, expectedX;
    } cases[] = {
        // dt = 0.1, mass 2: dv = 0.05 F.
        {"free node", 0, 0.0, 0.5, -1.0, 2.0, false, false, -0.9, 0.41},
        {"on the wall moving in", 1, 0.5, 0.5, -1.0, -2.0, false, false, 0.0, 0.5},
        {"on the wall moving away", 1, 0.5, 0.5, 1.0, 2.0, false, false, 1.1, 0.61},
        {"behind the wall pushed out", 1, 0.5, 0.4, -1.0, 2.0, false, false, 0.1, 0.41},
        {"off the wall", 1, 0.0, 0.5, -1.0, 0.0, false, false, -1.0, 0.4},
        {"wall from above", -1, 0.5, 0.5, 1.0, 2.0, false, false, 0.0, 0.5},
        {"hybrid node passes the wall", 1, 0.5, 0.5, -1.0, 0.0, false, true, -1.0, 0.4},
        {"fixed under force", 0, 0.0, 0.5, 0.0, 5.0, true, false, 0.0, 0.5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        OneElement one;
        CFEMStep& step = *one.Step;
        step.RigidnDir = k.wall;
        step.RigidCoor = k.wallCoor;
        step.DTn1 = step.DTx = 0.1;
        CMPMFENode& n = one.Body().Nodes[0];
        n.Mass = 2.0;
        n.Position[0] = k.x;
        n.Velocity[0] = k.vx;
        n.Velocity[1] = -1.0;
        n.NodalForce[0] = k.fx;
        n.Fixed[0] = k.fixedX;
        n.Hybrid = k.hybrid;
        const double y = n.Position[1];
        step.NodeMomentumUpdate(one.Domain(), 0);
        EXPECT_NEAR(n.Velocity[0], k.expectedV, 1e-15);
        EXPECT_NEAR(n.Position[0], k.expectedX, 1e-15);
        // The wall acts on its own axis only.
        EXPECT_EQ(n.Velocity[1], -1.0);
        EXPECT_NEAR(n.Position[1], y - 0.1, 1e-15);
        EXPECT_EQ(n.NodalForce[0], 0.0);
        EXPECT_FALSE(n.Hybrid);
    }

    // A node without mass keeps its velocity instead of dividing by zero.
    OneElement one;
    CBody& b = one.Body();
    b.Nodes.emplace_back();
    b.Nodes.back().Velocity[2] = 1.0;
    b.NodeCount = 9;
    one.Step->NodeMomentumUpdate(one.Domain(), 0);
    EXPECT_EQ(b.Nodes[8].Velocity[2], 1.0);
    EXPECT_NEAR(b.Nodes[8].Position[2], 1e-7, 1e-20);
}

TEST(FEMStep, CoupledVariantsOnHybridNodes)
{
    OneElement one("<Hourglass HGMethod=\"2\" Qhg=\"0.1\"/>");
    CBody& b = one.Body();
    CFEMStep& step = *one.Step;
    HourglassVelocities(b, 1.0);
    // The surface element's hourglass force reaches only the hybrid node.
    b.Hexahedra[0].GaussPoint->SoundSpeed = 5000.0;
    b.Nodes[b.Hexahedra[0].Node[2]].Hybrid = true;
    step.HourglassForce(one.Domain(), 0);
    for (std::uint32_t a = 0; a < 8; ++a) {
        if (a != 2) {
            EXPECT_EQ(b.Nodes[b.Hexahedra[0].Node[a]].NodalForce[0], 0.0) << a;
        }
    }
    const CMPMFENode& hybrid = b.Nodes[b.Hexahedra[0].Node[2]];
    EXPECT_LT(hybrid.NodalForce[0] * hybrid.Velocity[0], 0.0);

    // A hybrid node moves only by this step's velocity increment; a node
    // without elements is left alone.
    b.Nodes.emplace_back();
    b.Nodes.back().Velocity[0] = 7.0;
    b.NodeCount = 9;
    step.DTn1 = step.DTx = 0.1;
    CMPMFENode& n = b.Nodes[b.Hexahedra[0].Node[2]];
    n.Mass = 2.0;
    n.NodalForce[0] = 4.0;
    n.Velocity[0] = 1.0;
    const double x = n.Position[0];
    step.NodeMomentumUpdateForConvertMethod(one.Domain(), 0);
    EXPECT_NEAR(n.Velocity[0], 1.2, 1e-15);
    EXPECT_NEAR(n.Position[0], x + 0.2 * 0.1, 1e-15);
    EXPECT_FALSE(n.Hybrid);
    EXPECT_EQ(b.Nodes[8].Position[0], 0.0);

    // The two halves of the update: velocities (forces kept), then positions.
    n.NodalForce[0] = 4.0;
    step.NodeOnlyMomentumUpdate(one.Domain(), 0);
    EXPECT_NEAR(n.Velocity[0], 1.4, 1e-15);
    EXPECT_EQ(n.NodalForce[0], 4.0);
    const double x1 = n.Position[0];
    step.NodeOnlyPositionUpdate(one.Domain(), 0);
    EXPECT_NEAR(n.Position[0], x1 + 0.14, 1e-15);
    EXPECT_EQ(n.NodalForce[0], 0.0);
}

TEST(FEMStep, AnInvertedElementStopsTheRun)
{
    OneElement one;
    CBody& b = one.Body();
    // Swap the top and bottom faces: the element turns inside out.
    for (int a = 0; a < 4; ++a)
        std::swap(b.Hexahedra[0].Node[a], b.Hexahedra[0].Node[a + 4]);
    const std::string message = "*** Error *** Jacobian determinant of element 0 of body 0 is negative";
    try {
        one.Step->FEForce(one.Domain(), 0);
        FAIL() << "no exception";
    } catch (const CException& e) {
        EXPECT_EQ(e.Message, message);
    }
    EXPECT_NE(one.M.Console.str().find(message + "\n"), std::string::npos);
}

// ------------------------------------------------------------------ solver

TEST(FEMSolver, TimeStepAndLoop)
{
    {
        SCOPED_TRACE("time step: length over sound speed; deactivated bodies and shells take no part");
        FEMModel m;
        BarSpec s;
        s.N[0] = 2;
        s.MoreBodies = "<Body name=\"small\" type=\"BlockForFEM\" material=\"steel\" deactive=\"1\"><Geometry "
                       "dp=\"0.0001\" x0=\"0.01\" y0=\"0\" z0=\"0\" lx=\"0.0001\" ly=\"0.0001\" lz=\"0.0001\"/></Body>";
        ASSERT_TRUE(m.Load(s));
        ASSERT_TRUE(m.MakeSolver()) << m.Error;
        const double c = m.Body().Hexahedra[0].GaussPoint->SoundSpeed;
        ASSERT_GT(c, 0.0);
        ASSERT_TRUE(m.Body(1).Deactive);
        EXPECT_DOUBLE_EQ(m.Solver->TimeStepSize(m.Domain.get()), s.Dp / c);
        const double x = m.Body(1).Nodes[0].Position[0];
        m.Body(1).Nodes[0].Velocity[0] = 1.0;
        m.Step();
        EXPECT_EQ(m.Body(1).Nodes[0].Position[0], x);
        m.Body(0).ElementType = BodyCode::Shells;
        m.Body(1).ElementType = BodyCode::Shells;
        EXPECT_EQ(m.Solver->TimeStepSize(m.Domain.get()), 1e10);
    }
    struct Case
    {
        const char* name;
        double endTime;
        int testSteps;
        bool stop;
        std::uint32_t steps;
        bool finished;
        const char* message;
    } cases[] = {
        {"end before the start", -1.0, 0, false, 0, true, ""},
        {"test steps counted at reports", 1e-6, 1, false, 1, false, "Test is completed at step=1"},
        {"stop request at the end time", 0.0, 0, true, 1, true, ""},
        {"stop request before the end", 1e-6, 0, true, 1, false, "\nInterrupted by user !"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FEMModel m;
        BarSpec s;
        s.N[0] = 2;
        // An input end time below zero is refused: the solver is given it.
        s.EndTime = k.endTime < 0.0 ? 1e-6 : k.endTime;
        ASSERT_TRUE(m.Load(s));
        ASSERT_TRUE(m.MakeSolver(k.testSteps)) << m.Error;
        if (k.endTime < 0.0)
            m.Solver->EndTime = k.endTime;
        m.Solver->StopRequested = k.stop;
        m.Run();
        EXPECT_EQ(m.Solver->IStep, k.steps);
        EXPECT_EQ(m.Solver->Finished, k.finished);
        EXPECT_EQ(m.Solver->Stopped, !k.finished);
        if (*k.message) {
            EXPECT_NE(m.Log.str().find(k.message), std::string::npos);
        } else {
            EXPECT_EQ(m.Log.str().find("Interrupted by user"), std::string::npos);
        }
    }
}

// A run that cannot go on after its first steps ends with its error (the
// driver's status 1) and its last output, as the other solvers' runs do: the
// listing ends on the step reached, and a state that is no longer finite is
// never written.
TEST(FEMSolver, ARunThatStopsAfterItsFirstStepsWritesItsLastOutput)
{
    const struct
    {
        const char* Name;
        double Velocity;
        const char* Solution;
        const char* Message;
        bool LastStepListed;
    } cases[] = {
        // Out of the grid's x-high face (0.05) after some 100 steps.
        {"the bar leaves the grid", 5000.0, "", "*** ERROR *** Infinite time step or No particle in the computational grid",
         true},
        // The first step gives the nodes a velocity of some 1e301: the kinetic
        // energy is not finite, and the step-size scan finds no finite wave
        // speed; the last output then names the state.
        {"the state turns non-finite", 0.0, "<Gravity ax=\"1e308\" ay=\"0\" az=\"0\"/>",
         "*** ERROR *** The solution is not finite at step 1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FEMModel m;
        BarSpec s;
        s.N[0] = 2;
        s.N[1] = s.N[2] = 1;
        s.X0 = 0.001;
        s.Velocity = c.Velocity;
        s.EndTime = 1e-4;
        s.Solution = c.Solution;
        s.FEMSetting.clear();
        ASSERT_TRUE(m.Load(s));
        ASSERT_TRUE(m.MakeSolver()) << m.Error;
        std::string error;
        try {
            m.Run();
        } catch (const CException& e) {
            error = e.Message;
        }
        EXPECT_EQ(error, c.Message) << m.Log.str();
        ASSERT_GT(m.Solver->IStep, 0u);
        // The listing: its header, the report of step 0 and, when finite,
        // the line of the step reached.
        std::vector<std::string> lines;
        std::istringstream sta(m.Sta.str());
        for (std::string line; std::getline(sta, line);)
            lines.push_back(line);
        EXPECT_EQ(lines.size(), c.LastStepListed ? 3u : 2u) << m.Sta.str();
        if (lines.size() < 2)
            continue;
        EXPECT_EQ(std::stoul(lines[1].substr(0, 13)), 0u);
        if (c.LastStepListed && lines.size() == 3) {
            EXPECT_EQ(std::stoul(lines.back().substr(0, 13)), m.Solver->IStep);
        }
        EXPECT_EQ(m.Sta.str().find("nan"), std::string::npos);
        EXPECT_EQ(m.Sta.str().find("inf"), std::string::npos);
    }
}

// The listing (and the watch) give the energy of the instant: 1/2 m v.v' of
// the nodes' velocities before and after the step's update, with the
// internal energy of the stresses the step's forces came from (the
// elements' strain at the step's start) and the hourglass heat booked up to
// the instant, that is without the half the update booked at the new
// velocities. Held to rounding on a bar striking the rigid wall under both
// hourglass forms and with a slab of nodes held by the global boundary.
TEST(FEMSolver, ListingGivesTheEnergyOfTheInstant)
{
    const struct
    {
        const char* Name;
        std::string Setting;
        double Poisson;
    } cases[] = {
        {"Flanagan-Belytschko, Poisson 0.3", "<RigidWall RigidnDir=\"1\" RigidCoor=\"0\"/><Hourglass HGMethod=\"2\" "
                                            "Qhg=\"0.1\"/>", 0.3},
        {"standard, Poisson 0", "<RigidWall RigidnDir=\"1\" RigidCoor=\"0\"/><Hourglass HGMethod=\"1\" Qhg=\"0.1\"/>",
         0.0},
        {"held slab", "<Hourglass HGMethod=\"2\" Qhg=\"0.1\"/><GlobalBoundaryCond Normal=\"0\" FixType=\"3\" "
                      "Min=\"0.0155\" Max=\"0.1\"/>", 0.3},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        FEMModel m;
        BarSpec s;
        s.N[0] = 16;
        s.Poisson = k.Poisson;
        s.FEMSetting = k.Setting;
        ASSERT_TRUE(m.Load(s)) << m.Console.str();
        ASSERT_TRUE(m.MakeSolver()) << m.Error;
        CBody& bar = m.Body();
        bar.BodyStatistic();
        const double E0 = bar.KineticEnergy + bar.InternalEnergy;
        double strained = 0.0;
        for (int step = 0; step < 150; ++step) {
            const std::vector<double> before = Velocities(bar);
            m.Step();
            bar.BodyStatistic();
            // The heat the update booked at the new velocities.
            const std::vector<double>& H = m.Solver->Step->NodeHourglass[0];
            double ahead = 0.0;
            for (std::size_t i = 0; i < bar.Nodes.size(); ++i)
                for (int c = 0; c < 3; ++c)
                    ahead -= 0.5 * m.Solver->Step->DTx * H[3 * i + c] * bar.Nodes[i].Velocity[c];
            const double internal = InternalEnergy(bar) + bar.HourglassEnergy - ahead;
            EXPECT_NEAR(bar.KineticEnergy, CentredKineticEnergy(bar, before), 1e-12 * E0) << "step " << step;
            EXPECT_NEAR(bar.InternalEnergy, internal, 1e-12 * E0) << "step " << step;
            strained = std::max(strained, InternalEnergy(bar));
        }
        EXPECT_GT(strained, 0.3 * E0);
    }
}

// The elastic bar of the rebound above rings on the rigid wall for one and
// a half transits: its listing keeps the start but for the end layer of
// nodes the wall stops (1/40), at every step factor and Poisson 0 and 0.3.
// The listing of the velocities after the step swung from 0.961 to 1.022
// of the start on these bars.
TEST(FEMPhysics, ElasticBarOnTheRigidWallKeepsItsListedEnergy)
{
    for (const double poisson : {0.0, 0.3})
        for (const double factor : {0.9, 0.6, 0.3}) {
            SCOPED_TRACE(testing::Message() << "Poisson " << poisson << ", step factor " << factor);
            FEMModel m;
            BarSpec s;
            s.Poisson = poisson;
            s.TimeStepFactor = factor;
            ASSERT_TRUE(m.Load(s)) << m.Console.str();
            ASSERT_TRUE(m.MakeSolver()) << m.Error;
            CBody& bar = m.Body();
            bar.BodyStatistic();
            const double E0 = bar.KineticEnergy + bar.InternalEnergy;
            const double c = std::sqrt(s.Young / s.Density);
            double lowest = 1.0, highest = 1.0;
            while (m.Solver->CurrentTime < 3.0 * s.N[0] * s.Dp / c) {
                m.Step();
                bar.BodyStatistic();
                const double e = (bar.KineticEnergy + bar.InternalEnergy) / E0;
                lowest = std::min(lowest, e);
                highest = std::max(highest, e);
            }
            EXPECT_LE(highest, 1.0 + 1e-9);
            EXPECT_GE(lowest, 1.0 - 1.0 / 40.0 - 1e-3);
        }
}
