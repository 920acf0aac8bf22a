#include "SolverHarness.h"

#include "domain/Exception.h"
#include "solver/ImplicitMPMSolver.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <unistd.h>

#include "domain/GZFile.h"

using namespace solvertest;

namespace {

// An elastic column of square section (one cell wide) on a fixed base: the
// lateral faces slide (code 2), the base is fixed (code 1). Two particles
// per cell and axis; nothing above the column but an empty cell layer.
struct Column {
    static constexpr double Rho = 1000.0, E = 1.0e7, Nu = 0.3, Dx = 0.05;
    static constexpr int Cells = 20;
    double H = Cells * Dx;
    double M = E * (1 - Nu) / ((1 + Nu) * (1 - 2 * Nu));
    double Cp = std::sqrt(M / Rho);

    bool Gimp = false;
    Harness h;
    std::unique_ptr<CImplicitMPMSolver> Solver;
    std::vector<double> Z0;

    // Builds the column with initial upward velocity v0 and sets the
    // implicit solver up; Solution settings may be changed by edit first.
    template <class Edit> bool Build(double v0, Edit edit)
    {
        try {
            return BuildOrThrow(v0, edit);
        } catch (const CException& e) {
            ADD_FAILURE() << e.Message << "\n" << h.Console.str();
            return false;
        }
    }
    template <class Edit> bool BuildOrThrow(double v0, Edit edit)
    {
        h.SetGrid({0, 0, 0}, {Dx, Dx, H + 4 * Dx}, Dx,
                  {{"XMin", 2}, {"XMax", 2}, {"YMin", 2}, {"YMax", 2}, {"ZMin", 1}}, Gimp);
        h.AddIsoElastic(Rho, E, Nu);
        h.AddBlock(Block(1, 1, {0, 0, 0}, {Dx, Dx, H}, Dx / 2, {0, 0, v0}));
        h.Input.Solution.Integration = "implicit";
        h.Input.Solution.UseImplicitSolver = true;
        edit(h.Input.Solution);
        if (!h.Build())
            return false;
        for (const CParticle& p : h.Body(0).Particles)
            Z0.push_back(p.Position[2]);
        Solver.reset(new CImplicitMPMSolver);
        Solver->SetConsole(h.Console);
        Solver->Initial(&h.Input, h.Log, 0, h.Domain.get());
        Solver->InitialMPMStep(Gimp ? 27 : 8);
        Solver->TimeIntegration(h.Log, h.Sta, h.Domain.get(), h.Result.get());
        return true;
    }
    bool Build(double v0)
    {
        return Build(v0, [](CParseXMP::SolutionProp&) {});
    }

    // One implicit step, as the time loop takes it.
    void Step()
    {
        try {
            StepOrThrow();
        } catch (const CException& e) {
            ADD_FAILURE() << e.Message << "\n" << h.Console.str().substr(0, 3000);
            throw;
        }
    }
    void StepOrThrow()
    {
        CImplicitMPMSolver& s = *Solver;
        if (!s.FixedDT)
            s.SetTimeStep(h.Log, h.Domain.get());
        ++s.IStep;
        s.CurrentTime = s.CurrentTime + s.DTn1;
        s.DTn = s.DTn1;
        s.ComputationalProcess(h.Domain.get());
    }
    double Time() const { return Solver->CurrentTime; }

    // Kinetic plus elastic energy of the particles, the elastic part from
    // their stresses: p^2 / 2K + s:s / 4G per unit volume.
    double Energy()
    {
        const double K = E / (3 * (1 - 2 * Nu)), G = E / (2 * (1 + Nu));
        const CBody& body = h.Body(0);
        double e = 0.0;
        for (const CParticle& p : body.Particles) {
            e += 0.5 * p.Mass * (p.Velocity[0] * p.Velocity[0] + p.Velocity[1] * p.Velocity[1] +
                                 p.Velocity[2] * p.Velocity[2]);
            double ss = 0.0;
            for (int k = 0; k < 6; ++k) {
                const double s = p[static_cast<MPM::ExtraParticleProperty>(MPM::DevStressXX + k)];
                ss += (k < 3 ? 1.0 : 2.0) * s * s;
            }
            e += p.Volume * (p.MeanStress * p.MeanStress / (2 * K) + ss / (4 * G));
        }
        return e;
    }
};

} // namespace

TEST(ImplicitMPM, ColumnVibratesWithItsPeriodAndKeepsItsEnergyAtFiveTimesTheExplicitStep)
{
    // No gravity, no damping, no bulk viscosity: a fixed-free bar, started
    // either with a uniform upward velocity v0 or in its first mode,
    // v0 sin(pi z / 2H). Its mean velocity changes sign every 2H/c_p.
    // Newmark's trapezoidal rule solved with the particles' mass matrix
    // keeps kinetic plus elastic energy for a linear material; what is left
    // comes from the iterations' tolerances and the change of shape of the
    // cells within a step. With node masses in its place the uniform start
    // kept 0.83 of its energy after 10 periods, and killing the velocity
    // the mapping puts on the fixed base nodes made it grow. Under GIMP the
    // one-cell section leaves support nodes without mass: given degrees of
    // freedom, they broke the mass solve and the energy grew by 60 %.
    const struct {
        const char* Start;
        bool Mode;
        bool Gimp;
    } cases[] = {{"uniform", false, false}, {"first mode", true, false}, {"uniform, GIMP", false, true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Start);
        const double v0 = 0.01;
        Column c;
        c.Gimp = k.Gimp;
        ASSERT_TRUE(c.Build(v0, [](CParseXMP::SolutionProp& s) {
            s.TimeStepFactor = 5.0;
            s.EndTime = -1.0; // the harness drives the steps
        }));
        const double period = 4.0 * c.H / c.Cp;
        double E0 = 0.0;
        for (CParticle& p : c.h.Domain->Bodies[0]->Particles) {
            if (k.Mode)
                p.Velocity[2] = v0 * std::sin(3.141592653589793 * p.Position[2] / (2 * c.H));
            E0 += 0.5 * p.Mass * p.Velocity[2] * p.Velocity[2];
        }
        EXPECT_NEAR(c.Solver->DTn1, 5.0 * c.Dx / (c.Cp + v0), 1e-12 * c.Dx / c.Cp);
        std::vector<double> crossings;
        double last = c.h.MeanVelocity(0, 2);
        double drift = 0.0;
        while (c.Time() < 10.0 * period) {
            const double t0 = c.Time();
            c.Step();
            const double v = c.h.MeanVelocity(0, 2);
            if ((v < 0) != (last < 0))
                crossings.push_back(t0 + (c.Time() - t0) * last / (last - v));
            last = v;
            drift = std::max(drift, std::fabs(c.Energy() / E0 - 1.0));
        }
        ASSERT_GE(crossings.size(), 19u);
        const double measured = 2.0 * (crossings.back() - crossings.front()) / (crossings.size() - 1);
        EXPECT_NEAR(measured, period, 0.03 * period);
        EXPECT_LT(drift, 0.01);
        EXPECT_FALSE(HasFailure()) << c.h.Console.str().substr(0, 400);
    }
}

TEST(ImplicitMPM, ColumnSettlesUnderGravityOntoTheStaticSolution)
{
    Column c;
    ASSERT_TRUE(c.Build(0.0, [&](CParseXMP::SolutionProp& s) {
        s.TimeStepFactor = 5.0;
        s.EndTime = -1.0;
        // A force per unit velocity of about half the critical damping of
        // the first mode for each particle.
        const double dp = Column::Dx / 2;
        s.DynamicRelax["damping"] = Column::Rho * dp * dp * dp * 3.14159 * c.Cp / (2.0 * c.H);
    }));
    c.h.Domain->GravityEnabled = true;
    const double g = 9.8;
    c.h.Domain->GravityAcceleration[2] = -g;
    // 150 steps of 5 explicit limits: about 10 periods of the first mode.
    for (int i = 0; i < 150; ++i)
        c.Step();
    const double top = Column::Rho * g * c.H * c.H / (2.0 * c.M);
    const auto& particles = c.h.Body(0).Particles;
    double worst = 0.0;
    for (std::size_t i = 0; i < particles.size(); ++i) {
        const double z = c.Z0[i];
        const double expected = Column::Rho * g * (c.H * z - 0.5 * z * z) / c.M;
        worst = std::max(worst, std::fabs(c.Z0[i] - particles[i].Position[2] - expected));
    }
    EXPECT_LT(worst, 0.02 * top);
    EXPECT_LT(std::fabs(c.h.MeanVelocity(0, 2)), 1e-3 * g * c.H / c.Cp);
    // At rest on its base the residual is rounding: Newton stops on it
    // rather than running to its cap.
    const long newton = c.Solver->TotalNewtonIterations;
    for (int i = 0; i < 50; ++i)
        c.Step();
    EXPECT_LE(c.Solver->TotalNewtonIterations - newton, 3 * 50);
    EXPECT_EQ(c.h.Console.str().find("reached its limit"), std::string::npos);
}

TEST(ImplicitMPM, DampedColumnSettlesWithoutGainingEnergyAtTheImplicitSteps)
{
    // The column of the settling test at 20 to 50 times the explicit limit,
    // damped by 3 to 25 per particle (c dt / m from 0.8 to 34, the particle
    // mass being 0.0156 kg): kinetic + elastic + gravity's potential energy
    // may only fall, and the column comes to the static settlement. Damping
    // taken at the step's start velocity runs away once c dt / m passes 2
    // (factor 40, damping 2.8: 24 times the start energy in 0.2 s).
    const double g = 9.8;
    for (double factor : {20.0, 30.0, 40.0, 50.0})
        for (double damping : {3.0, 10.0, 15.0, 25.0}) {
            SCOPED_TRACE("factor " + std::to_string(factor) + ", damping " + std::to_string(damping));
            Column c;
            ASSERT_TRUE(c.Build(0.0, [&](CParseXMP::SolutionProp& s) {
                s.TimeStepFactor = factor;
                s.EndTime = -1.0;
                s.DynamicRelax["damping"] = damping;
            }));
            c.h.Domain->GravityEnabled = true;
            c.h.Domain->GravityAcceleration[2] = -g;
            const auto total = [&]() {
                double e = c.Energy();
                for (const CParticle& p : c.h.Body(0).Particles)
                    e += p.Mass * g * p.Position[2];
                return e;
            };
            const double E0 = total();
            const double top = Column::Rho * g * c.H * c.H / (2.0 * c.M);
            // What the column gives up on its way to rest: its weight times
            // the mean settlement, a third of the top's, less the elastic
            // energy it stores (half of that).
            const double released = 0.5 * c.h.BodyMass(0) * g * top / 1.5;
            double last = E0, rise = 0.0;
            while (c.Time() < 1.0) {
                c.Step();
                const double e = total();
                rise = std::max(rise, e - last);
                last = e;
            }
            EXPECT_LT(rise, 0.01 * released);
            EXPECT_LT(last, E0);
            const auto& particles = c.h.Body(0).Particles;
            double worst = 0.0;
            for (std::size_t i = 0; i < particles.size(); ++i) {
                const double z = c.Z0[i];
                const double expected = Column::Rho * g * (c.H * z - 0.5 * z * z) / c.M;
                worst = std::max(worst, std::fabs(c.Z0[i] - particles[i].Position[2] - expected));
            }
            EXPECT_LT(worst, 0.02 * top);
            EXPECT_LT(std::fabs(c.h.MeanVelocity(0, 2)), 1e-3 * g * c.H / c.Cp);
        }
}


namespace {

// A one-cell model for the edge cases: the faces given fixed (code 1) or
// slipping (code 2), a block of 8 particles filling the cell, solved with
// the given Solution edits. Returns false when the set-up throws.
struct Cube {
    bool Gimp = false;
    Harness h;
    std::unique_ptr<CImplicitMPMSolver> Solver;
    std::string Error;

    template <class Edit> bool Build(const std::map<std::string, double>& faces, double vz, Edit edit)
    {
        h.SetGrid({0, 0, 0}, {1, 1, 1}, 1.0, faces);
        h.AddIsoElastic(1000.0, 1.0e6, 0.3);
        h.AddBlock(Block(1, 1, {0, 0, 0}, {1, 1, 1}, 0.5, {0, 0, vz}));
        h.Input.Solution.Integration = "implicit";
        h.Input.Solution.EndTime = -1.0;
        edit(h.Input.Solution);
        if (!h.Build())
            return false;
        Solver.reset(new CImplicitMPMSolver);
        Solver->SetConsole(h.Console);
        try {
            Solver->Initial(&h.Input, h.Log, 0, h.Domain.get());
            Solver->TimeIntegration(h.Log, h.Sta, h.Domain.get(), h.Result.get());
        } catch (const CException& e) {
            Error = e.Message;
            return false;
        }
        return true;
    }
    void Step()
    {
        CImplicitMPMSolver& s = *Solver;
        s.SetTimeStep(h.Log, h.Domain.get());
        ++s.IStep;
        s.CurrentTime = s.CurrentTime + s.DTn1;
        s.ComputationalProcess(h.Domain.get());
    }
    std::size_t Count(const std::string& text) const
    {
        const std::string out = h.Console.str();
        std::size_t n = 0;
        for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1))
            ++n;
        return n;
    }
};

const std::map<std::string, double> AllFixed = {{"XMin", 1}, {"XMax", 1}, {"YMin", 1},
                                                {"YMax", 1}, {"ZMin", 1}, {"ZMax", 1}};
const std::map<std::string, double> SlipSides = {{"XMin", 2}, {"XMax", 2}, {"YMin", 2}, {"YMax", 2}, {"ZMin", 1}};

} // namespace

TEST(ImplicitMPM, EdgeCasesOfTheStep)
{
    const auto none = [](CParseXMP::SolutionProp&) {};
    {
        SCOPED_TRACE("every node fixed: no degree of freedom, nothing solved");
        Cube c;
        ASSERT_TRUE(c.Build(AllFixed, 1.0, none)) << c.Error;
        c.Step();
        EXPECT_EQ(c.Count("dof = 0\n"), 1u);
        EXPECT_EQ(c.Count("Conjugate Gradient Iteration"), 0u);
        EXPECT_EQ(c.Count("  ***Newton Iteration: 1\n"), 1u);
        EXPECT_TRUE(c.Solver->Displacement.empty());
    }
    {
        SCOPED_TRACE("a balanced model at rest: no conjugate gradient");
        Cube c;
        ASSERT_TRUE(c.Build(SlipSides, 0.0, none)) << c.Error;
        c.Step();
        EXPECT_EQ(c.Count("dof = 4\n"), 1u);
        EXPECT_EQ(c.Count("Conjugate Gradient Iteration"), 0u);
        for (double u : c.Solver->Displacement)
            EXPECT_EQ(u, 0.0);
    }
    {
        SCOPED_TRACE("a fixed direction gets no dof and ends with zero momentum and force");
        Cube c;
        ASSERT_TRUE(c.Build(SlipSides, 1.0, none)) << c.Error;
        c.Step();
        EXPECT_EQ(c.Count("dof = 4\n"), 1u);
        CGrid& grid = c.h.Grid();
        for (std::uint32_t i = 0; i < grid.NumNode; ++i) {
            CGridPoint* node = grid.Nodes[i];
            CGridNodeProperty* prop = node ? node->GetGridNodeByCom(0) : nullptr;
            if (!prop || !prop->GetParticleExist())
                continue;
            for (int d = 0; d < 3; ++d)
                if (node->IsConstrained(d)) {
                    EXPECT_EQ(prop->DofID[d], 0u);
                    EXPECT_EQ(prop->Momentum[d], 0.0);
                    EXPECT_EQ(prop->Force[d], 0.0);
                } else {
                    EXPECT_GT(prop->DofID[d], 0u);
                }
        }
        // The free top moved up; nothing moved sideways.
        EXPECT_GT(c.h.MeanVelocity(0, 2), 0.0);
        EXPECT_EQ(c.h.MeanVelocity(0, 0), 0.0);
    }
    {
        SCOPED_TRACE("with TimeStepByCp the velocities do not change the step");
        Cube slow, fast;
        const auto byCp = [](CParseXMP::SolutionProp& s) { s.TimeStepByCp = true; };
        ASSERT_TRUE(slow.Build(SlipSides, 0.0, byCp));
        ASSERT_TRUE(fast.Build(SlipSides, 500.0, byCp));
        EXPECT_EQ(slow.Solver->TimeStepSize(slow.h.Domain.get()), fast.Solver->TimeStepSize(fast.h.Domain.get()));
        EXPECT_EQ(slow.Count("Calculate the time step only by sound speed !\n"), 1u);
    }
}

TEST(ImplicitMPM, DefaultsAndRefusedSettings)
{
    CParseXMP::SolutionProp defaults;
    EXPECT_EQ(defaults.newton_eps, 1e-4);
    EXPECT_EQ(defaults.cg_eps, 1e-3);
    EXPECT_EQ(defaults.h, 1e-5);
    EXPECT_TRUE(defaults.Precondition);
    EXPECT_EQ(defaults.beta, 0.25);
    EXPECT_EQ(defaults.gamma, 0.5);
    struct Case {
        const char* Name;
        std::function<void(CParseXMP::SolutionProp&)> Edit;
    };
    const std::vector<Case> cases = {
        {"newton_eps", [](CParseXMP::SolutionProp& s) { s.newton_eps = 0.0; }},
        {"cg_eps", [](CParseXMP::SolutionProp& s) { s.cg_eps = -1e-3; }},
        {"h", [](CParseXMP::SolutionProp& s) { s.h = 0.0; }},
        {"beta", [](CParseXMP::SolutionProp& s) { s.beta = std::nan(""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Cube cube;
        EXPECT_FALSE(cube.Build(SlipSides, 0.0, c.Edit));
        const std::string message = std::string("*** Input Error *** Wrong Implicit parameter ") + c.Name;
        EXPECT_EQ(cube.Error, message);
        EXPECT_EQ(cube.Count(message + "\n"), 1u);
    }
    // Bodies that would stay frozen: structural ones, and particle bodies on
    // their own contact components (the degrees of freedom are component 0's).
    {
        Cube contact;
        contact.h.Input.Contact["enable"] = 1;
        contact.h.SetComponents(2);
        EXPECT_FALSE(contact.Build(SlipSides, 0.0, [](CParseXMP::SolutionProp&) {}));
        EXPECT_EQ(contact.Error, "*** Input Error *** The implicit MPM solver takes no grid contact");
    }
    Cube cube;
    cube.h.SetGrid({0, 0, 0}, {1, 1, 1}, 1.0, SlipSides);
    cube.h.AddIsoElastic(1000.0, 1.0e6, 0.3);
    cube.h.AddBlock(Block(1, 1, {0, 0, 0}, {1, 1, 1}, 0.5));
    ASSERT_TRUE(cube.h.Build());
    cube.h.Body(0).ElementType = 3;
    CImplicitMPMSolver solver;
    solver.SetConsole(cube.h.Console);
    try {
        solver.Initial(&cube.h.Input, cube.h.Log, 0, cube.h.Domain.get());
        ADD_FAILURE() << "not refused";
    } catch (const CException& e) {
        EXPECT_EQ(e.Message, "*** Input Error *** The implicit MPM solver takes particle bodies only");
    }
}

TEST(ImplicitMPM, CappedConjugateGradientWarnsOnceAndANaNStressDiverges)
{
    // A tolerance of 1e-300 of the residual is below what rounding lets the
    // column's conjugate gradient reach: it stops at its cap of 1000
    // iterations, once per Newton correction, and warns once in the step.
    Column c;
    ASSERT_TRUE(c.Build(0.01, [](CParseXMP::SolutionProp& s) {
        s.cg_eps = 1e-300;
        s.TimeStepFactor = 5.0;
        s.EndTime = -1.0;
    }));
    c.Step();
    const std::string warning = "*** Warning *** Conjugate Gradient iteration reached its limit of 1000 at step 1\n";
    const std::string out = c.h.Console.str();
    EXPECT_NE(out.find(warning), std::string::npos) << out.substr(0, 600);
    EXPECT_EQ(out.find(warning), out.rfind(warning));
    EXPECT_NE(c.h.Log.str().find(warning), std::string::npos);
    EXPECT_GT(c.h.MeanVelocity(0, 2), 0.0);

    Cube nan;
    ASSERT_TRUE(nan.Build(SlipSides, 1.0, [](CParseXMP::SolutionProp&) {}));
    nan.h.Body(0).Particles[3][MPM::DevStressZZ] = std::numeric_limits<double>::quiet_NaN();
    try {
        nan.Step();
        ADD_FAILURE() << "no divergence reported";
    } catch (const CException& e) {
        EXPECT_EQ(e.Message, "*** ERROR *** The implicit iteration diverged at step 1");
    }
}

TEST(ImplicitMPM, SolverRecordRoundTrip)
{
    Cube c;
    ASSERT_TRUE(c.Build(SlipSides, 0.0, [](CParseXMP::SolutionProp& s) {
        s.TimeStepByCp = true;
        s.LimitVelocity = 12.5;
        s.near_boundary_stop = true;
    }));
    c.Solver->IStep = 7;
    EXPECT_FALSE(c.Solver->HasRestartRecord());
    char name[] = "/tmp/orvantide_implicitXXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string path = std::string(name) + ".xq";
    std::remove(name);
    {
        CDatabaseFile out;
        ASSERT_TRUE(out.Open(path, CGZFile::Write));
        EXPECT_TRUE(c.Solver->Serialize(out));
        ASSERT_TRUE(out.Close());
    }
    CImplicitMPMSolver back;
    {
        CDatabaseFile in;
        ASSERT_TRUE(in.Open(path, CGZFile::Read));
        EXPECT_TRUE(back.UnSerialize(in));
    }
    std::remove(path.c_str());
    EXPECT_EQ(back.IStep, 7u);
    EXPECT_TRUE(back.TimeStepByCp);
    EXPECT_EQ(back.MaxVelocity, 12.5);
    EXPECT_TRUE(back.NearBoundaryStop);
    EXPECT_EQ(back.MPMScheme, 1);
    EXPECT_EQ(back.MPMClearGridInterval, c.Solver->MPMClearGridInterval);
}

// The listing gives the energy of the step's end: the trapezoidal rule
// keeps kinetic plus internal energy there, velocities and stresses of one
// time. The column ringing for 10 periods at one and five times the
// explicit step keeps its listed energy within 2e-4 (1.6e-4 reached).
// Paired across the step as the explicit solvers list theirs (1/2 m v.v'
// with the stresses of the step's end), it would swing from 0.94 to 1.03
// and from 0.67 to 1.13.
TEST(ImplicitMPM, ListedEnergyOfTheStepEndsHoldsOnAVibratingColumn)
{
    for (const double factor : {1.0, 5.0}) {
        SCOPED_TRACE(testing::Message() << "step factor " << factor);
        Column c;
        ASSERT_TRUE(c.Build(0.01, [&](CParseXMP::SolutionProp& s) {
            s.TimeStepFactor = factor;
            s.EndTime = -1.0;
        }));
        const double period = 4.0 * c.H / c.Cp;
        CDomain& d = *c.h.Domain;
        d.Statistic(2);
        const double E0 = d.TotalEnergy;
        double low = E0, high = E0, internal = 0.0;
        while (c.Time() < 10.0 * period) {
            c.Step();
            d.Statistic(2);
            low = std::min(low, d.TotalEnergy);
            high = std::max(high, d.TotalEnergy);
            internal = std::max(internal, d.InternalEnergy);
        }
        EXPECT_GT(internal, 0.5 * E0);
        EXPECT_GE(low, E0 * (1.0 - 2e-4));
        EXPECT_LE(high, E0 * (1.0 + 2e-4));
    }
}
