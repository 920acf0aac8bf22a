#include "SolverHarness.h"

#include "domain/Exception.h"
#include "solver/ImplicitMPMSolver.h"

#include <algorithm>
#include <limits>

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
                  {{"XMin", 2}, {"XMax", 2}, {"YMin", 2}, {"YMax", 2}, {"ZMin", 1}});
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
        Solver->InitialMPMStep(8);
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
};

} // namespace

TEST(ImplicitMPM, ColumnVibratesWithItsPeriodAndAddsNoEnergyAtFiveTimesTheExplicitStep)
{
    // No gravity, no damping, no bulk viscosity: a fixed-free bar with a
    // uniform initial velocity. Its mean velocity changes sign every
    // 2H/c_p. The first step, 1/16 of a period, cannot resolve the front
    // that leaves the fixed base and its particles carry up to 6 % more
    // kinetic energy than the bar has; from there the elastic plus kinetic
    // energy never rises again and the particle-grid mapping loses about
    // 1 % a period.
    const double v0 = 0.01;
    Column c;
    ASSERT_TRUE(c.Build(v0, [](CParseXMP::SolutionProp& s) {
        s.TimeStepFactor = 5.0;
        s.EndTime = -1.0; // the harness drives the steps
    }));
    const double period = 4.0 * c.H / c.Cp;
    const double E0 = 0.5 * c.h.BodyMass(0) * v0 * v0;
    EXPECT_NEAR(c.Solver->DTn1, 5.0 * c.Dx / (c.Cp + v0), 1e-12 * c.Dx / c.Cp);
    std::vector<double> crossings;
    std::vector<double> periodMax(11, 0.0), periodMin(11, 1e30);
    double last = c.h.MeanVelocity(0, 2);
    while (c.Time() < 10.0 * period) {
        const double t0 = c.Time();
        c.Step();
        const double v = c.h.MeanVelocity(0, 2);
        if ((v < 0) != (last < 0))
            crossings.push_back(t0 + (c.Time() - t0) * last / (last - v));
        last = v;
        c.h.Domain->Statistic(2);
        const double e = (c.h.Domain->KineticEnergy + c.h.Domain->InternalEnergy) / E0;
        const std::size_t k = std::min<std::size_t>(10, static_cast<std::size_t>(c.Time() / period));
        periodMax[k] = std::max(periodMax[k], e);
        periodMin[k] = std::min(periodMin[k], e);
    }
    ASSERT_GE(crossings.size(), 19u);
    const double measured = 2.0 * (crossings.back() - crossings.front()) / (crossings.size() - 1);
    EXPECT_NEAR(measured, period, 0.03 * period);
    EXPECT_LT(periodMax[0], 1.07);
    for (std::size_t k = 1; k < 10; ++k) {
        SCOPED_TRACE(k);
        EXPECT_LE(periodMax[k], periodMax[k - 1]);
        EXPECT_GT(periodMin[k], 0.85);
    }
    EXPECT_FALSE(HasFailure()) << c.h.Console.str().substr(0, 400);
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
}

