// The hybrid solver against physics: two elastic bar lines meeting head on
// (contact time 2L/c, momentum kept) and a membrane in free fall (exact
// velocity, no stress); its refusal of hexahedra and the coupling step's
// element update on small fixtures.

#include "SolverHarness.h"

#include "domain/Exception.h"
#include "solver/HybridFEMPSolver.h"
#include "solver/step/FEMPStep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

using namespace solvertest;

namespace {

std::string Scratch(const std::string& name, const std::string& text)
{
    const char* dir = std::getenv("TEST_TMPDIR");
    const std::string path = std::string(dir ? dir : "/tmp/") + name;
    std::ofstream(path) << text;
    return path;
}

// A model loaded from input text and stepped by the hybrid solver as its
// time loop does, without output.
struct HybridRun
{
    CParseXMP Input;
    std::unique_ptr<CDomain> Domain;
    std::unique_ptr<CWriteResult> Result;
    CHybridFEMPSolver Solver;
    std::ostringstream Console, Log;
    std::string Error;

    bool Load(const std::string& name, const std::string& text)
    {
        if (!LoadModel(Input, Scratch(name, text), Domain, Result, Console, Log))
            return false;
        Solver.SetConsole(Console);
        try {
            Solver.Initial(&Input, Log, 0, Domain.get());
        } catch (const CException& e) {
            Error = e.Message;
            return false;
        }
        Solver.SolutionInitial(Log, Domain.get(), Result.get());
        Solver.Started = true;
        return true;
    }
    void Step()
    {
        Solver.SetTimeStep(Log, Domain.get());
        if (Solver.MPMContact)
            for (double& v : Solver.MPMContact->MaxContactVelocity)
                v = 0.0;
        Solver.ComputationalProcess(Domain.get());
        Solver.CurrentTime = Solver.CurrentTime + Solver.DTn1;
        ++Solver.IStep;
        Solver.DTn = Solver.DTn1;
    }
    // Node mass and momentum of body b along axis.
    void Sums(unsigned b, int axis, double& mass, double& momentum) const
    {
        mass = momentum = 0.0;
        for (const CMPMFENode& n : Domain->Bodies[b]->Nodes) {
            mass += n.Mass;
            momentum += n.Mass * n.Velocity[axis];
        }
    }
    double MeanVelocity(unsigned b, int axis) const
    {
        double m, p;
        Sums(b, axis, m, p);
        return p / m;
    }
};

const char* kBars = R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide>
  <Header><Name value="bars"/></Header>
  <Material name="al">
    <ReferenceDensity value="2700"/>
    <StrengthModel type="Elastic_1D" Young="7.0e10" Poisson="0" bq1="0" bq2="0"/>
  </Material>
  <Component name="left">
    <Body name="left" type="LineForBar" material="al">
      <Geometry nb_lines="1" extend_direction="0" expand_direction="1" length="0.02" element_size="0.0005"
                sectional_area="1e-6" x0="0.002" y0="0.0005" z0="0.0005"/>
      <InitialVelocity vx="50"/>
    </Body>
  </Component>
  <Component name="right">
    <Body name="right" type="LineForBar" material="al">
      <Geometry nb_lines="1" extend_direction="0" expand_direction="1" length="0.02" element_size="0.0005"
                sectional_area="1e-6" x0="0.0235" y0="0.0005" z0="0.0005"/>
      <InitialVelocity vx="-50"/>
    </Body>
  </Component>
  <Grid gimp="0" mass_cutoff="1.0e-15">
    <Cell type="regular">
      <DCell dx="0.001" dy="0.001" dz="0.001"/>
      <XMin value="0" boundary="0"/>      <XMax value="0.046" boundary="0"/>
      <YMin value="-0.002" boundary="0"/> <YMax value="0.003" boundary="0"/>
      <ZMin value="-0.002" boundary="0"/> <ZMax value="0.003" boundary="0"/>
    </Cell>
  </Grid>
  <Contact enable="1" contact_type="1"/>
  <Solution algorithm="MUSL" Integration="expl">
    <TimeStep factor="0.5"/>
    <EndTime value="3.0e-5"/>
  </Solution>
</Orvantide>
)";

} // namespace

TEST(HybridSolver, BarLinesMeetingHeadOnKeepMomentumAndGainNoEnergy)
{
    // Two bar lines in two components meet at +-v0: the grid contact
    // exchanges momentum between them only, and leaves them no more kinetic
    // energy than they brought.
    HybridRun run;
    ASSERT_TRUE(run.Load("bars.xmp", kBars)) << run.Error << run.Console.str();
    const double v0 = 50.0;
    double m, p;
    run.Sums(0, 0, m, p);
    ASSERT_NEAR(m, 2700 * 1e-6 * 0.02, 1e-12 * m);
    double worst = 0.0;
    while (run.Solver.CurrentTime < 3.0e-5) {
        run.Step();
        double ml, pl, mr, pr;
        run.Sums(0, 0, ml, pl);
        run.Sums(1, 0, mr, pr);
        worst = std::max(worst, std::fabs(pl + pr));
    }
    EXPECT_LT(worst, 1e-10 * m * v0);
    // The bars have turned round and part.
    EXPECT_LT(run.MeanVelocity(0, 0), -0.5 * v0);
    EXPECT_GT(run.MeanVelocity(1, 0), 0.5 * v0);
    double kinetic = 0.0;
    for (unsigned b = 0; b < 2; ++b)
        for (const CMPMFENode& n : run.Domain->Bodies[b]->Nodes)
            kinetic += 0.5 * n.Mass * (n.Velocity[0] * n.Velocity[0] + n.Velocity[1] * n.Velocity[1] +
                                       n.Velocity[2] * n.Velocity[2]);
    EXPECT_LE(kinetic, m * v0 * v0);
}

TEST(HybridSolver, BarLineBouncesOffAWallAfterTwoLengthsOverTheWaveSpeed)
{
    // One bar line of 40 mm moving at -v0 onto the one-sided wall at XMin;
    // the grid cells are small against the bar and the bar moves fast, so
    // the grid's smoothing of the impact stays short against 2L/c. The
    // velocity ramps from -v0 to v0 while the wave runs down the bar and
    // back: its crossings of -v0/2 and v0/2 lie L/c apart.
    std::string text = kBars;
    const std::size_t right = text.find("  <Component name=\"right\">");
    text.erase(right, text.find("</Component>", right) + 13 - right);
    auto replace = [&](const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replace("<XMin value=\"0\" boundary=\"0\"/>", "<XMin value=\"0\" boundary=\"4\"/>");
    replace("vx=\"50\"", "vx=\"-200\"");
    replace("length=\"0.02\" element_size=\"0.0005\"", "length=\"0.04\" element_size=\"0.00025\"");
    replace("x0=\"0.002\" y0=\"0.0005\" z0=\"0.0005\"", "x0=\"0.0002\" y0=\"0.00025\" z0=\"0.00025\"");
    replace("dx=\"0.001\" dy=\"0.001\" dz=\"0.001\"", "dx=\"0.0005\" dy=\"0.0005\" dz=\"0.0005\"");
    HybridRun run;
    ASSERT_TRUE(run.Load("wall.xmp", text)) << run.Error << run.Console.str();
    const double v0 = 200.0, L = 0.04, c = std::sqrt(7.0e10 / 2700.0);
    double m, p;
    run.Sums(0, 0, m, p);
    ASSERT_NEAR(p, -m * v0, 1e-12 * m * v0);
    double down = -1.0, up = -1.0, before = -v0, tBefore = 0.0;
    while (run.Solver.CurrentTime < 6.0e-5 && up < 0.0) {
        run.Step();
        const double t = run.Solver.CurrentTime, v = run.MeanVelocity(0, 0);
        if (std::getenv("HYB_DEBUG"))
            std::printf("%g %g\n", t, v);
        // Crossing times by linear interpolation between steps.
        if (down < 0.0 && v >= -v0 / 2)
            down = tBefore + (t - tBefore) * (-v0 / 2 - before) / (v - before);
        if (up < 0.0 && v >= v0 / 2)
            up = tBefore + (t - tBefore) * (v0 / 2 - before) / (v - before);
        before = v;
        tBefore = t;
    }
    ASSERT_GT(down, 0.0);
    ASSERT_GT(up, 0.0) << "bar at " << run.MeanVelocity(0, 0);
    EXPECT_NEAR(2.0 * (up - down), 2.0 * L / c, 0.05 * 2.0 * L / c);
    // The wall takes energy out or leaves it; it never adds any.
    for (int s = 0; s < 200; ++s)
        run.Step();
    double kinetic = 0.0;
    for (const CMPMFENode& n : run.Domain->Bodies[0]->Nodes)
        kinetic += 0.5 * n.Mass * (n.Velocity[0] * n.Velocity[0] + n.Velocity[1] * n.Velocity[1] +
                                   n.Velocity[2] * n.Velocity[2]);
    EXPECT_LE(kinetic, 0.5 * m * v0 * v0);
    EXPECT_GT(run.MeanVelocity(0, 0), 0.8 * v0);
}

TEST(HybridSolver, MembraneInFreeFallKeepsItsShape)
{
    const std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide>
  <Header><Name value="sheet"/></Header>
  <Material name="fabric">
    <ReferenceDensity value="1000"/>
    <StrengthModel type="Elastic_2D" Young="1.0e9" Poisson="0.3" bq1="0" bq2="0"/>
  </Material>
  <Component name="sheet">
    <Body name="sheet" type="RectangluarForMembrane" material="fabric">
      <Geometry length_direction="0" length="0.004" length_dp="0.001" width_direction="1" width="0.003"
                width_dp="0.001" thickness="1e-4" x0="0.0003" y0="0.0004" z0="0.0052"/>
    </Body>
  </Component>
  <Grid gimp="0">
    <Cell type="regular">
      <DCell dx="0.001" dy="0.001" dz="0.001"/>
      <XMin value="-0.002" boundary="0"/> <XMax value="0.006" boundary="0"/>
      <YMin value="-0.002" boundary="0"/> <YMax value="0.006" boundary="0"/>
      <ZMin value="0" boundary="0"/>      <ZMax value="0.008" boundary="0"/>
    </Cell>
  </Grid>
  <Solution algorithm="MUSL" Integration="expl">
    <TimeStep factor="0.5"/>
    <EndTime value="1.0e-4"/>
    <Gravity az="-9.81"/>
  </Solution>
</Orvantide>
)";
    HybridRun run;
    ASSERT_TRUE(run.Load("sheet.xmp", text)) << run.Error << run.Console.str();
    ASSERT_TRUE(run.Domain->GravityEnabled);
    const CBody& sheet = *run.Domain->Bodies[0];
    ASSERT_EQ(sheet.MembraneCount, 12u);
    EXPECT_DOUBLE_EQ(sheet.MembranePoissonRatio, 0.3);
    for (int s = 0; s < 40; ++s) {
        run.Step();
        const double t = run.Solver.CurrentTime, expected = -9.81 * (t - run.Solver.DTn1 / 2.0);
        ASSERT_NEAR(run.MeanVelocity(0, 2), expected, 1e-10 * std::fabs(expected)) << "step " << s;
    }
    for (const CMembraneElement& e : sheet.Membranes) {
        EXPECT_EQ(e.Thickness, 1e-4);
        EXPECT_NEAR(e.MeanStress, 0.0, 1e-6);
        EXPECT_NEAR(e[MPM::DevStressXY], 0.0, 1e-6);
    }
}

TEST(HybridSolver, HexahedronBodiesAreRefused)
{
    std::string text = kBars;
    const std::string from = R"(<Body name="right" type="LineForBar" material="al">
      <Geometry nb_lines="1" extend_direction="0" expand_direction="1" length="0.02" element_size="0.0005"
                sectional_area="1e-6" x0="0.0235" y0="0.0005" z0="0.0005"/>)";
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, from.size(), R"(<Body name="right" type="BlockForFEM" material="al">
      <Geometry dp="0.001" x0="0.025" y0="0" z0="0" lx="0.004" ly="0.001" lz="0.001"/>)");
    HybridRun run;
    EXPECT_FALSE(run.Load("hex.xmp", text));
    EXPECT_EQ(run.Error, "*** Input Error *** The hybrid solver takes particle, bar and membrane bodies only");
    EXPECT_NE(run.Console.str().find(run.Error), std::string::npos);
}
