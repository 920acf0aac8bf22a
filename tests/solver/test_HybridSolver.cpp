// The hybrid solver against physics: two elastic bar lines meeting head on
// (contact time 2L/c, momentum kept), a membrane in free fall (exact
// velocity, no stress) and a membrane strip pulled apart (wave time L/2c,
// no energy gained when it goes slack); its refusal of hexahedra and the
// coupling step's element update on small fixtures.

#include "SolverHarness.h"
#include "SteppedRun.h"

#include "domain/BrickCell.h"
#include "domain/Exception.h"
#include "solver/HybridFEMPSolver.h"
#include "solver/step/FEMPStep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

using namespace solvertest;

namespace {

// Replaces the first `from` in a model text (a failure where it is missing).
void ReplaceIn(std::string& text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// A model loaded from input text and stepped by the hybrid solver as its
// time loop does, without output.
struct HybridRun : SolverRun<CHybridFEMPSolver>
{
    bool Load(const std::string& name, const std::string& text) { return LoadAs(name, text); }
    // Node mass and momentum of body b along axis.
    void Sums(unsigned b, int axis, double& mass, double& momentum) const
    {
        mass = momentum = 0.0;
        for (const CMPMFENode& n : Domain->Bodies[b]->Nodes) {
            mass += n.Mass;
            momentum += n.Mass * n.Velocity[axis];
        }
    }
    // The momentum of the first `bodies` bodies along axis, points and
    // nodes alike.
    double Momentum(unsigned bodies, int axis) const
    {
        double p = 0.0;
        for (unsigned b = 0; b < bodies; ++b) {
            for (const CParticle& q : Domain->Bodies[b]->Particles)
                p += q.Mass * q.Velocity[axis];
            for (const CMPMFENode& n : Domain->Bodies[b]->Nodes)
                p += n.Mass * n.Velocity[axis];
        }
        return p;
    }
    // The model's total energy now.
    double TotalEnergy()
    {
        Domain->Statistic(2);
        return Domain->TotalEnergy;
    }
    // The mass of body b's points.
    double PointMass(unsigned b) const
    {
        double m = 0.0;
        for (const CParticle& q : Domain->Bodies[b]->Particles)
            m += q.Mass;
        return m;
    }
    double KineticEnergy(unsigned b) const
    {
        double e = 0.0;
        for (const CMPMFENode& n : Domain->Bodies[b]->Nodes)
            e += 0.5 * n.Mass * (n.Velocity[0] * n.Velocity[0] + n.Velocity[1] * n.Velocity[1] +
                                 n.Velocity[2] * n.Velocity[2]);
        return e;
    }
    // The elastic energy the bars of body b hold, sigma^2 V / 2E (the
    // material's running sum of sigma de V takes each step's end stress,
    // and so grows a little whenever the bars vibrate).
    double StrainEnergy(unsigned b, double young) const
    {
        double e = 0.0;
        for (const CMPMBarElement& bar : Domain->Bodies[b]->Bars)
            e += bar.MeanStress * bar.MeanStress * bar.Volume / (2.0 * young);
        return e;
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
  <Contact enable="1" ContactType="1"/>
  <Solution algorithm="MUSL" Integration="expl">
    <TimeStep factor="0.5"/>
    <EndTime value="3.0e-5"/>
  </Solution>
</Orvantide>
)";

// The model above without its right bar line.
std::string LeftBarLineOnly()
{
    std::string text = kBars;
    const std::size_t right = text.find("  <Component name=\"right\">");
    text.erase(right, text.find("</Component>", right) + 13 - right);
    return text;
}

// The times a mean velocity, starting at from and heading for -from
// (direction sign: +1 upward), crosses from/2 and -from/2, interpolated
// linearly between steps; -1 until crossed.
struct Crossings
{
    Crossings(double from, double sign) : Level(from / 2), Sign(sign), Before(from) {}
    void Add(double t, double v)
    {
        auto crossed = [&](double level) { return Sign * (v - level) >= 0.0; };
        if (First < 0.0 && crossed(Level))
            First = TBefore + (t - TBefore) * (Level - Before) / (v - Before);
        if (First >= 0.0 && Second < 0.0 && crossed(-Level))
            Second = TBefore + (t - TBefore) * (-Level - Before) / (v - Before);
        Before = v;
        TBefore = t;
    }
    double Level, Sign, Before, TBefore = 0.0;
    double First = -1.0, Second = -1.0;
};

// Elastic steel and a cord for bars, and a grid of 0.5 mm cells around the
// origin, for the input texts of the structure tests.
// The momentum and energy of a run's first two bodies at its start, and the
// momentum's largest drift from it since (Take after each step).
struct TwoBodyBalance
{
    explicit TwoBodyBalance(HybridRun& run)
        : Run(run), P0{run.Momentum(2, 0), run.Momentum(2, 1), run.Momentum(2, 2)}, E0(run.TotalEnergy())
    {
    }
    void Take()
    {
        for (int a = 0; a < 3; ++a)
            Drift = std::max(Drift, std::fabs(Run.Momentum(2, a) - P0[a]));
    }
    HybridRun& Run;
    double P0[3];
    double E0;
    double Drift = 0.0;
};

const char* const kSteelAndCord =
    R"(<Material name="steel"><ReferenceDensity value="7850"/><StrengthModel type="IsoElastic" Young="2.0e11" )"
    R"(Poisson="0.3"/></Material>)"
    "\n"
    R"(<Material name="cord"><ReferenceDensity value="1140"/><StrengthModel type="Elastic_1D" Young="3.0e9" )"
    R"(Poisson="0"/></Material>)"
    "\n";
const char* const kHalfMillimetreGrid =
    R"(<Grid gimp="0" mass_cutoff="1e-14"><Cell type="regular"><DCell dx="0.0005" dy="0.0005" dz="0.0005"/>)"
    R"(<XMin value="-0.008" boundary="0"/><XMax value="0.01" boundary="0"/><YMin value="-0.008" boundary="0"/>)"
    R"(<YMax value="0.01" boundary="0"/><ZMin value="-0.016" boundary="0"/><ZMax value="0.016" boundary="0"/>)"
    R"(</Cell></Grid>)"
    "\n";

} // namespace

TEST(HybridSolver, BarLinesMeetingHeadOnReverseAfterTwoLengthsOverTheWaveSpeed)
{
    // Two equal bar lines in two components meet at +-v0. The meeting
    // point stays at rest; the compression wave runs to each free end and
    // back, and after 2L/c the lines part at -+v0. Each line's mean
    // velocity ramps from +-v0 to -+v0 meanwhile: its crossings of +-v0/2
    // lie L/c apart. The grid contact exchanges momentum between the lines
    // only, and gives them no energy.
    HybridRun run;
    ASSERT_TRUE(run.Load("bars.xmp", kBars)) << run.Error << run.Console.str();
    const double v0 = 50.0, L = 0.02, E = 7.0e10, c = std::sqrt(E / 2700.0);
    double m, p;
    run.Sums(0, 0, m, p);
    ASSERT_NEAR(m, 2700 * 1e-6 * L, 1e-12 * m);
    const double e0 = m * v0 * v0;
    run.Domain->Statistic(2);
    EXPECT_NEAR(run.Domain->TotalEnergy, e0, 1e-9 * e0);
    Crossings left(v0, -1.0), right(-v0, 1.0);
    double worst = 0.0, highest = 0.0, reportedHigh = 0.0, apart = 0.0;
    std::vector<double> before;
    while (run.Solver.CurrentTime < 3.0e-5) {
        // The energy of the instant: the kinetic energy over the node
        // velocities before and after the step, with the elastic energy of
        // the stresses its forces came from (those the last step left).
        before.clear();
        for (unsigned b = 0; b < 2; ++b)
            for (const CMPMFENode& n : run.Body(b).Nodes)
                before.push_back(n.Velocity[0]);
        const double elastic = run.StrainEnergy(0, E) + run.StrainEnergy(1, E);
        run.Step();
        double instant = elastic;
        std::size_t i = 0;
        for (unsigned b = 0; b < 2; ++b)
            for (const CMPMFENode& n : run.Body(b).Nodes)
                instant += 0.5 * n.Mass * before[i++] * n.Velocity[0];
        const double t = run.Solver.CurrentTime;
        left.Add(t, run.MeanVelocity(0, 0));
        right.Add(t, run.MeanVelocity(1, 0));
        double ml, pl, mr, pr;
        run.Sums(0, 0, ml, pl);
        run.Sums(1, 0, mr, pr);
        worst = std::max(worst, std::fabs(pl + pr));
        const double e = run.KineticEnergy(0) + run.KineticEnergy(1) + run.StrainEnergy(0, E) +
                         run.StrainEnergy(1, E);
        highest = std::max(highest, e);
        run.Domain->Statistic(2);
        reportedHigh = std::max(reportedHigh, run.Domain->TotalEnergy);
        apart = std::max(apart, std::fabs(run.Domain->TotalEnergy - instant));
    }
    EXPECT_LT(worst, 1e-10 * m * v0);
    for (const Crossings* line : {&left, &right}) {
        ASSERT_GT(line->First, 0.0);
        ASSERT_GT(line->Second, 0.0);
        EXPECT_NEAR(2.0 * (line->Second - line->First), 2.0 * L / c, 0.05 * 2.0 * L / c);
    }
    // The lines have turned round and part; the contact lets them go
    // within one step and takes part of the energy there (they leave at
    // 0.84 v0 at the step factor 0.5 used here, at 0.94 v0 at 0.1, with
    // little vibration left in them).
    EXPECT_LT(run.MeanVelocity(0, 0), -0.8 * v0);
    EXPECT_GT(run.MeanVelocity(1, 0), 0.8 * v0);
    // Kinetic plus elastic energy, the node velocities and the bar stresses
    // taken at the end of each explicit step, may swing by a fraction of
    // c dt / L (2.5 % here) about the energy the lines hold; it stays within
    // 1 % of the start, and ends lower.
    EXPECT_LE(highest, 1.01 * e0);
    EXPECT_LT(run.KineticEnergy(0) + run.KineticEnergy(1) + run.StrainEnergy(0, E) + run.StrainEnergy(1, E), e0);
    // The energy the run reports (the bars' internal energy summed from the
    // work of each step) is that kinetic plus elastic energy of the instant,
    // within the volume change of the work sum (a fraction v0 / c, 1 %, of
    // the elastic energy): it never rises above the start, and it shows the
    // energy the contact's release takes.
    EXPECT_LT(apart, 0.01 * e0);
    EXPECT_LE(reportedHigh, 1.01 * e0);
}

TEST(HybridSolver, FreeBarVibratingInItsFirstModeKeepsItsEnergy)
{
    // One free bar line of length L given the velocity of its first mode,
    // v(x) = v0 cos(pi x / L): it vibrates with the period 2L/c and no
    // energy leaves it. The energy the run reports (node kinetic energy
    // plus the bars' internal energy, summed from each step's work) stays
    // at the start over two periods; it also matches kinetic plus elastic
    // energy, sigma^2 V / 2E, at every step. The step's velocities lead its
    // positions by half a step, so the sum swings by omega dt / 2 about the
    // energy held: 0.8 % at the small step factor used here (4 % at 0.5).
    // (Over longer runs the grid's transfer of the node motion lets it
    // swing a little more: 2.5 % after five periods.)
    std::string text = LeftBarLineOnly();
    const std::string contact = "<Contact enable=\"1\" ContactType=\"1\"/>";
    text.erase(text.find(contact), contact.size());
    text.replace(text.find("factor=\"0.5\""), 12, "factor=\"0.1\"");
    HybridRun run;
    ASSERT_TRUE(run.Load("mode.xmp", text)) << run.Error << run.Console.str();
    const double v0 = 50.0, L = 0.02, E = 7.0e10, c = std::sqrt(E / 2700.0), x0 = 0.002;
    const double pi = std::acos(-1.0);
    CBody& bar = *run.Domain->Bodies[0];
    for (CMPMFENode& n : bar.Nodes)
        n.Velocity[0] = v0 * std::cos(pi * (n.Position[0] - x0) / L);
    run.Domain->Statistic(2);
    const double e0 = run.KineticEnergy(0);
    ASSERT_NEAR(run.Domain->TotalEnergy, e0, 1e-12 * e0);
    // The first mode holds m v0^2 / 4.
    double m, p;
    run.Sums(0, 0, m, p);
    ASSERT_NEAR(e0, 0.25 * m * v0 * v0, 0.01 * e0);
    const double period = 2.0 * L / c;
    double low = e0, high = e0, apart = 0.0;
    while (run.Solver.CurrentTime < 2.0 * period) {
        run.Step();
        run.Domain->Statistic(2);
        const double reported = run.Domain->TotalEnergy;
        low = std::min(low, reported);
        high = std::max(high, reported);
        apart = std::max(apart, std::fabs(reported - run.KineticEnergy(0) - run.StrainEnergy(0, E)));
    }
    EXPECT_LE(high, 1.01 * e0);
    EXPECT_GE(low, 0.99 * e0);
    // The work sum and sigma^2 V / 2E differ by the volume change, a
    // fraction of the strain (v0 / c, 1 % here) of the elastic energy.
    EXPECT_LT(apart, 0.01 * e0);
}

TEST(HybridSolver, BarLineBouncesOffAWallAfterTwoLengthsOverTheWaveSpeed)
{
    // One bar line of 40 mm moving at -v0 onto the one-sided wall at XMin;
    // the grid cells are small against the bar and the bar moves fast, so
    // the grid's smoothing of the impact stays short against 2L/c. The
    // velocity ramps from -v0 to v0 while the wave runs down the bar and
    // back: its crossings of -v0/2 and v0/2 lie L/c apart. A
    // three-dimensional elastic model at Poisson 0 has the bar's modulus E
    // under the bar's axial strain and must ring alike (its bar once pushed
    // with the mean stress alone, E/3, and gained energy).
    for (const char* model : {"Elastic_1D", "IsoElastic"}) {
        SCOPED_TRACE(model);
        std::string text = LeftBarLineOnly();
        auto replace = [&](const std::string& from, const std::string& to) { ReplaceIn(text, from, to); };
        replace("type=\"Elastic_1D\"", "type=\"" + std::string(model) + "\"");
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
        // Kinetic energy of the bar's nodes and internal energy of its bars.
        auto energy = [&] {
            double e = 0.0;
            for (const CMPMFENode& n : run.Domain->Bodies[0]->Nodes)
                e += 0.5 * n.Mass *
                     (n.Velocity[0] * n.Velocity[0] + n.Velocity[1] * n.Velocity[1] + n.Velocity[2] * n.Velocity[2]);
            for (const CMPMBarElement& b : run.Domain->Bodies[0]->Bars)
                e += b.InternalEnergy;
            return e;
        };
        const double E0 = 0.5 * m * v0 * v0;
        double high = E0;
        Crossings bar(-v0, 1.0);
        while (run.Solver.CurrentTime < 6.0e-5 && bar.Second < 0.0) {
            run.Step();
            bar.Add(run.Solver.CurrentTime, run.MeanVelocity(0, 0));
            high = std::max(high, energy());
        }
        ASSERT_GT(bar.First, 0.0);
        ASSERT_GT(bar.Second, 0.0) << "bar at " << run.MeanVelocity(0, 0);
        EXPECT_NEAR(2.0 * (bar.Second - bar.First), 2.0 * L / c, 0.05 * 2.0 * L / c);
        // The wall takes energy out or leaves it; it never adds any (the
        // kinetic energy is read between the half steps: 1 % covers it).
        for (int s = 0; s < 200; ++s) {
            run.Step();
            high = std::max(high, energy());
        }
        EXPECT_LE(high, 1.01 * E0);
        double kinetic = 0.0;
        for (const CMPMFENode& n : run.Domain->Bodies[0]->Nodes)
            kinetic += 0.5 * n.Mass * (n.Velocity[0] * n.Velocity[0] + n.Velocity[1] * n.Velocity[1] +
                                       n.Velocity[2] * n.Velocity[2]);
        EXPECT_LE(kinetic, 0.5 * m * v0 * v0);
        EXPECT_GT(run.MeanVelocity(0, 0), 0.8 * v0);
    }
}

namespace {

// A bar line or a membrane strip (Poisson 0) of L = 160 elements of 2^-12 m
// at -v0 = -200 m/s, 2^-13 m off the XMin face with the given code, on a
// grid of 0.5 mm cells that ends there; or (mirror) the same body and its
// mirror image across x = 0 at +v0 in one component, on a grid that takes
// x = 0 as a node plane and holds nothing there. (The sizes are binary
// fractions: the bodies keep their coordinates in single precision, and the
// image must mirror the body exactly.)
const double kFaceLength = 0.0390625;

std::string FaceModel(bool membrane, int code, bool mirror)
{
    const char* bar = R"(
    <Body name="%s" type="LineForBar" material="al">
      <Geometry nb_lines="1" extend_direction="0" expand_direction="1" length="0.0390625"
                element_size="0.000244140625" sectional_area="1e-6" x0="%s" y0="0.00025" z0="0.00025"/>
      <InitialVelocity vx="%s"/>
    </Body>)";
    const char* strip = R"(
    <Body name="%s" type="RectangluarForMembrane" material="al">
      <Geometry length_direction="0" length="0.0390625" length_dp="0.000244140625" width_direction="1"
                width="0.00048828125" width_dp="0.000244140625" thickness="1e-4" x0="%s" y0="0.00025"
                z0="0.00025"/>
      <InitialVelocity vx="%s"/>
    </Body>)";
    char body[2][512];
    std::snprintf(body[0], sizeof body[0], membrane ? strip : bar, "body", "0.0001220703125", "-200");
    std::snprintf(body[1], sizeof body[1], membrane ? strip : bar, "image", "-0.0391845703125", "200");
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide>
  <Header><Name value="face"/></Header>
  <Material name="al">
    <ReferenceDensity value="2700"/>
    <StrengthModel type=")") +
           (membrane ? "Elastic_2D" : "Elastic_1D") + R"(" Young="7.0e10" Poisson="0" bq1="0" bq2="0"/>
  </Material>
  <Component name="c">)" +
           body[0] + (mirror ? body[1] : "") + R"(
  </Component>
  <Grid gimp="0" mass_cutoff="1.0e-15">
    <Cell type="regular">
      <DCell dx="0.0005" dy="0.0005" dz="0.0005"/>
      <XMin value=")" +
           (mirror ? "-0.046" : "0") + R"(" boundary=")" + std::to_string(mirror ? 0 : code) +
           R"("/> <XMax value="0.046" boundary="0"/>
      <YMin value="-0.002" boundary="0"/> <YMax value="0.003" boundary="0"/>
      <ZMin value="-0.002" boundary="0"/> <ZMax value="0.003" boundary="0"/>
    </Cell>
  </Grid>
  <Solution algorithm="MUSL" Integration="expl">
    <TimeStep factor="0.5"/>
    <EndTime value="1.0e-4"/>
  </Solution>
</Orvantide>
)";
}

// The bodies and faces of the fixed-face tests.
struct FaceCase
{
    const char* name;
    bool membrane;
    int code;
};
const FaceCase kFaceCases[] = {{"bar, fixed face", false, 1},
                               {"bar, slip face", false, 2},
                               {"membrane strip, fixed face", true, 1},
                               {"membrane strip, slip face", true, 2}};

} // namespace

TEST(HybridSolver, BarAndMembraneStripReboundFromAFixedFaceAfterTwoLengthsOverTheWaveSpeed)
{
    // The face stops the motion into it: the compression wave runs down the
    // body and back, and after 2L/c the whole body moves at +v0, the energy
    // given back to its motion. The strip resists compression here, a bar
    // of its own. (A fixed face is a plane of symmetry: it then holds the
    // body's end as it holds a particle bar's last layer, and the body
    // swings back; a one-sided face lets it go.)
    for (const FaceCase& k : kFaceCases) {
        SCOPED_TRACE(k.name);
        HybridRun run;
        ASSERT_TRUE(run.Load("face.xmp", FaceModel(k.membrane, k.code, false))) << run.Error << run.Console.str();
        run.Solver.FEMPStep->MembraneCompression = true;
        const double v0 = 200.0, L = kFaceLength, c = std::sqrt(7.0e10 / 2700.0);
        double m, p;
        run.Sums(0, 0, m, p);
        ASSERT_NEAR(p, -m * v0, 1e-12 * m * v0);
        run.Domain->Statistic(2);
        const double e0 = 0.5 * m * v0 * v0;
        ASSERT_NEAR(run.Domain->TotalEnergy, e0, 1e-9 * e0);
        double low = e0, high = e0, peak = -v0, tPeak = 0.0;
        while (run.Solver.CurrentTime < 1.2 * 2.0 * L / c) {
            run.Step();
            run.Domain->Statistic(2);
            low = std::min(low, run.Domain->TotalEnergy);
            high = std::max(high, run.Domain->TotalEnergy);
            if (run.MeanVelocity(0, 0) > peak) {
                peak = run.MeanVelocity(0, 0);
                tPeak = run.Solver.CurrentTime;
            }
        }
        EXPECT_NEAR(peak, v0, 0.05 * v0);
        EXPECT_NEAR(tPeak, 2.0 * L / c, 0.05 * 2.0 * L / c);
        EXPECT_LE(high, 1.02 * e0);
        EXPECT_GE(low, 0.98 * e0);
    }
}

TEST(HybridSolver, BodiesOnAFixedFaceMoveAsHalfOfTheirMirrorPair)
{
    // A fixed face (code 1 or 2) is a plane of symmetry: a bar or membrane
    // strip striking it moves exactly as one half of the same body meeting
    // its mirror image on a grid with the plane between them. Where the
    // face holds the grid's momentum, or the image shares it, the nodes'
    // velocities take the grid's answer as their positions do, alike on
    // both sides of the comparison.
    for (const FaceCase& k : kFaceCases) {
        SCOPED_TRACE(k.name);
        HybridRun wall, pair;
        ASSERT_TRUE(wall.Load("face.xmp", FaceModel(k.membrane, k.code, false))) << wall.Error << wall.Console.str();
        ASSERT_TRUE(pair.Load("pair.xmp", FaceModel(k.membrane, k.code, true))) << pair.Error << pair.Console.str();
        const std::vector<CMPMFENode>& a = wall.Domain->Bodies[0]->Nodes;
        const std::vector<CMPMFENode>& b = pair.Domain->Bodies[0]->Nodes;
        ASSERT_EQ(a.size(), b.size());
        const double v0 = 200.0, L = kFaceLength, c = std::sqrt(7.0e10 / 2700.0);
        double velocity = 0.0, position = 0.0, energy = 0.0;
        while (wall.Solver.CurrentTime < 1.2 * 2.0 * L / c) {
            wall.Step();
            pair.Step();
            for (std::size_t i = 0; i < a.size(); ++i)
                for (int d = 0; d < 3; ++d) {
                    velocity = std::max(velocity, std::fabs(a[i].Velocity[d] - b[i].Velocity[d]));
                    position = std::max(position, std::fabs(a[i].Position[d] - b[i].Position[d]));
                }
            wall.Domain->Statistic(2);
            pair.Domain->Statistic(2);
            energy = std::max(energy, std::fabs(wall.Domain->TotalEnergy - 0.5 * pair.Domain->TotalEnergy));
        }
        double m, p;
        wall.Sums(0, 0, m, p);
        // Rounding only: 4e-12 v0 for the bars; the strips' slack modes let it
        // grow to 3e-9 v0.
        EXPECT_LT(velocity, 1e-6 * v0);
        EXPECT_LT(position, 1e-9 * L);
        EXPECT_LT(energy, 1e-6 * 0.5 * m * v0 * v0);
    }
}

TEST(HybridSolver, NodeVelocitiesAtAFixedFaceFollowTheGridAsThePositionsDo)
{
    // A strip that takes no compression (or a bar line) at -v0 onto a fixed
    // face: its nodes are free beads along the face's normal, each stopped
    // where it reaches the face, so the body's momentum falls as its nodes
    // arrive, -v0 (1 - (v0 t - gap) / L), and the energy of the arrived ones
    // is lost. The velocity the listing reports, the mean of the node
    // velocities, is the velocity with which the nodes really move (their
    // mass-weighted move over each step), to rounding: the face's hold of
    // the momentum reaches the node velocities as it reaches the positions,
    // on fixed and one-sided faces, with GIMP too. A bar line rebounds; its
    // reported velocity is as true.
    struct Case
    {
        const char* name;
        bool membrane = true;
        int code = 1;
        const char* scheme = "MUSL";
        bool gimp = false, onPlane = false;
        double poisson = 0.0;
    };
    const Case cases[] = {{"strip, fixed face"},
                          {"strip, slip face", true, 2},
                          {"strip on a node plane", true, 1, "MUSL", false, true},
                          {"strip, Poisson 0.3", true, 1, "MUSL", false, false, 0.3},
                          {"strip, USL", true, 1, "USL"},
                          {"strip, USF", true, 2, "USF"},
                          {"strip, GIMP", true, 1, "MUSL", true},
                          {"bar line, fixed face", false, 1},
                          {"bar line, slip face, USF", false, 2, "USF"},
                          {"strip, one-sided face", true, 4},
                          {"strip on a node plane, one-sided face", true, 4, "MUSL", false, true},
                          {"strip, one-sided face, Poisson 0.3", true, 4, "MUSL", false, false, 0.3},
                          {"strip, one-sided face, USL", true, 4, "USL"},
                          {"strip, one-sided face, USF", true, 4, "USF"},
                          {"bar line, one-sided face", false, 4},
                          {"bar line, one-sided face, USF", false, 4, "USF"}};
    const double v0 = 200.0, L = kFaceLength, gap = 0.0001220703125;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::string text = FaceModel(k.membrane, k.code, false);
        auto replace = [&](const std::string& from, const std::string& to) { ReplaceIn(text, from, to); };
        replace("algorithm=\"MUSL\"", std::string("algorithm=\"") + k.scheme + "\"");
        if (k.gimp)
            replace("gimp=\"0\"", "gimp=\"1\"");
        if (k.onPlane)
            replace("x0=\"0.0001220703125\"", "x0=\"0.0005\"");
        if (k.poisson > 0.0)
            replace("Poisson=\"0\"", "Poisson=\"0.3\"");
        HybridRun run;
        ASSERT_TRUE(run.Load("face.xmp", text)) << run.Error << run.Console.str();
        const CBody& body = *run.Domain->Bodies[0];
        double m, p;
        run.Sums(0, 0, m, p);
        run.Domain->Statistic(2);
        const double e0 = run.Domain->TotalEnergy, x0 = k.onPlane ? 0.0005 : gap;
        std::vector<double> before(body.Nodes.size());
        double apart = 0.0, high = e0, furthest = 0.0;
        // A bar line that leaves a one-sided face flies to the grid's far
        // face: the comparison ends a cell before it.
        auto front = [&]() {
            double x = 0.0;
            for (const CMPMFENode& node : body.Nodes)
                x = std::max(x, node.Position[0]);
            return x;
        };
        while (run.Solver.CurrentTime < 6.0e-5 && front() < 0.046 - 0.0005) {
            for (std::size_t i = 0; i < before.size(); ++i)
                before[i] = body.Nodes[i].Position[0];
            run.Step();
            double moved = 0.0;
            for (std::size_t i = 0; i < before.size(); ++i)
                moved += body.Nodes[i].Mass * (body.Nodes[i].Position[0] - before[i]);
            run.Domain->Statistic(2);
            apart = std::max(apart, std::fabs(body.MeanVelocity[0] - moved / (m * run.Solver.DTn1)));
            high = std::max(high, run.Domain->TotalEnergy);
            const double arrived = std::max(0.0, v0 * run.Solver.CurrentTime - x0) / L;
            furthest = std::max(furthest, std::fabs(body.MeanVelocity[0] + v0 * (1.0 - arrived)));
        }
        // Rounding (1e-13 v0; 6e-10 v0 with GIMP, whose weights reach the
        // face's nodes from two cells).
        EXPECT_LT(apart, 1e-6 * v0);
        EXPECT_LE(high, e0);
        if (!k.membrane)
            continue;
        // The beads stop within a cell of the face: the momentum follows
        // them within (cell + element) / L (1.9 %), and so does the kinetic
        // energy; the arrived ones keep none of it.
        EXPECT_LT(furthest, (0.0005 + 0.000244140625) / L * v0);
        const double arrived = (v0 * run.Solver.CurrentTime - x0) / L;
        EXPECT_NEAR(run.KineticEnergy(0), (1.0 - arrived) * e0, 0.019 * e0);
        // The strip holds no strain energy: its elements' work sums to
        // rounding (3e-9 e0 below zero where its nodes rest on a one-sided
        // face and leave it): the listing's total is its kinetic energy (that
        // of the instant).
        EXPECT_NEAR(run.Domain->TotalEnergy, body.KineticEnergy, (k.code == 4 ? 1e-8 : 1e-9) * e0);
    }
}

TEST(HybridSolver, ABarSharingItsComponentWithParticlesKeepsTheMomentumOfBoth)
{
    // A bar line and a particle block of one component meet head on in
    // one velocity field. Where the block's points share a grid node, the
    // bar's nodes keep their own velocities as the points do, so the
    // momentum of the two, which the grid exchanges through its forces
    // alone, is kept to rounding.
    std::string text = LeftBarLineOnly();
    const std::string contact = "<Contact enable=\"1\" ContactType=\"1\"/>";
    text.erase(text.find(contact), contact.size());
    const std::string end = "    </Body>\n  </Component>";
    text.replace(text.find(end), end.size(), R"(    </Body>
    <Body name="block" type="Block" material="solid">
      <Geometry dp="0.0005" x0="0.022" y0="0" z0="0" lx="0.004" ly="0.001" lz="0.001"/>
      <InitialVelocity vx="-50"/>
    </Body>
  </Component>)");
    text.replace(text.find("<Component"), 0,
                 "<Material name=\"solid\"><ReferenceDensity value=\"2700\"/>"
                 "<StrengthModel type=\"IsoElastic\" Young=\"7.0e10\" Poisson=\"0.3\"/></Material>\n");
    HybridRun run;
    ASSERT_TRUE(run.Load("shared.xmp", text)) << run.Error << run.Console.str();
    auto momentum = [&]() {
        double bar, mass;
        run.Sums(0, 0, mass, bar);
        double block = 0.0;
        for (const CParticle& p : run.Domain->Bodies[1]->Particles)
            block += p.Mass * p.Velocity[0];
        return bar + block;
    };
    double m, p;
    run.Sums(0, 0, m, p);
    const double p0 = momentum(), scale = 2.0 * std::fabs(p);
    double drift = 0.0;
    for (int s = 0; s < 150; ++s) {
        run.Step();
        drift = std::max(drift, std::fabs(momentum() - p0));
    }
    EXPECT_LT(drift, 1e-10 * scale);
    // They met: the bar has slowed.
    EXPECT_LT(run.MeanVelocity(0, 0), 45.0);
}

namespace {

// A membrane strip (4 x 2 mm, 0.1 mm thick, in an x-y plane), a 2 mm steel
// block of particles and five bar lines along x, in their own components
// on cells of 0.5 mm; the striker above the target along z.
struct StruckPair
{
    const char* name;
    // 'M' strip, 'P' block, 'B' bar lines, 'N' a net of bar lines a cell
    // apart both ways (4 x 4 mm, its lines on node planes x and y)
    char striker, target;
    double vStriker, vTarget;
    double off = 0.0; // the target's top off its node plane, in cells
    const char* scheme = "MUSL";
    double rise = 1e-9; // the energy's allowed rise over its start, a share
    // The target wider than the striker on every side (a strip of 4 x 4 mm,
    // nine bar lines a cell apart).
    bool wide = false;
};

std::string StruckPairModel(const StruckPair& k)
{
    auto body = [&k](char kind, const char* name, double z, double v) {
        const bool wide = k.wide && std::string(name) == "target";
        char text[640];
        if (kind == 'P')
            std::snprintf(text, sizeof text,
                          R"(<Body name="%s" type="Block" material="steel"><Geometry dp="0.00025" x0="0" y0="0" )"
                          R"(z0="%.17g" lx="0.002" ly="0.002" lz="0.002"/>)",
                          name, z);
        else if (kind == 'M')
            std::snprintf(text, sizeof text,
                          R"(<Body name="%s" type="RectangluarForMembrane" material="sheet"><Geometry x0="-0.001" )"
                          R"(y0="%s" z0="%.17g" length_direction="0" length="0.004" length_dp="0.00025" )"
                          R"(width_direction="1" width="%s" width_dp="0.00025" thickness="0.0001"/>)",
                          name, wide ? "-0.001" : "0", z, wide ? "0.004" : "0.002");
        else if (kind == 'N')
            std::snprintf(text, sizeof text,
                          R"(<Body name="%s" type="NettyForBar" material="cord"><Geometry x0="-0.001" y0="-0.001" )"
                          R"(z0="%.17g" nb_lines_x="9" nb_lines_y="9" nb_layers_z="1" internal_x="0.0005" )"
                          R"(internal_y="0.0005" element_size_x="0.00025" element_size_y="0.00025" )"
                          R"(sectional_area="1.0e-7"/>)",
                          name, z);
        else
            std::snprintf(text, sizeof text,
                          R"(<Body name="%s" type="LineForBar" material="cord"><Geometry nb_lines="%s" )"
                          R"(extend_direction="0" expand_direction="1" length="0.004" element_size="0.00025" )"
                          R"(sectional_area="1.0e-7" x0="-0.001" y0="%s" z0="%.17g"%s/>)",
                          name, wide ? "9" : "5", wide ? "-0.001" : "0", z, wide ? R"( internal="0.0005")" : "");
        return std::string("<Component name=\"") + name + "\">" + text + "<InitialVelocity vz=\"" +
               std::to_string(v) + "\"/></Body></Component>\n";
    };
    // The target's top at z = 2 mm (a node plane) and off cells up, the
    // striker's lowest point 0.75 mm above it.
    const double top = 0.002 + k.off * 0.0005;
    const double zTarget = k.target == 'P' ? top - 0.002 : top;
    const double zStriker = top + 0.00075;
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide><Header><Name value="pair"/></Header>
<Material name="steel"><ReferenceDensity value="7850"/><StrengthModel type="IsoElastic" Young="2.0e11" Poisson="0.3"/></Material>
<Material name="sheet"><ReferenceDensity value="1140"/><StrengthModel type="Elastic_2D" Young="3.0e9" Poisson="0.3"/></Material>
<Material name="cord"><ReferenceDensity value="1140"/><StrengthModel type="Elastic_1D" Young="3.0e9" Poisson="0"/></Material>
)") + body(k.striker, "striker", zStriker, k.vStriker) + body(k.target, "target", zTarget, k.vTarget) +
           R"(<Contact enable="1" ContactType="1"/>
<Grid gimp="0" mass_cutoff="1e-14"><Cell type="regular"><DCell dx="0.0005" dy="0.0005" dz="0.0005"/>
<XMin value="-0.006" boundary="0"/><XMax value="0.008" boundary="0"/><YMin value="-0.006" boundary="0"/>
<YMax value="0.008" boundary="0"/><ZMin value="-0.012" boundary="0"/><ZMax value="0.014" boundary="0"/></Cell></Grid>
<Solution algorithm=")" + std::string(k.scheme) +
           R"(" Integration="expl"><TimeStep factor="0.6"/><EndTime value="1"/></Solution></Orvantide>
)";
}

} // namespace

TEST(HybridSolver, MembranesMeetingParticlesOrBarsKeepTheMomentumOfBoth)
{
    // A membrane that takes no compression, or a bar, takes the contact's
    // correction of its mapped velocities (its nodes are beads where
    // pressed); the bodies it meets take theirs at the same nodes, so that
    // what the strip loses the block or the bars gain: the total momentum is kept to
    // rounding, and the strip's beads stop on the target (energy lost, none
    // gained). (Before, the strip lost its momentum to nothing: a strip at
    // 40 m/s onto a block at rest kept 2.5 % of it, the block barely moved;
    // struck by bars the strip gained 7 %.) The block strains by its own
    // motion where it meets the strip, which cannot push it along (before,
    // a block striking a strip off its node plane reached 1.23 times its
    // energy in five steps and ran away).
    const StruckPair cases[] = {
        {"strip onto a block at rest", 'M', 'P', -40.0, 0.0},
        {"strip onto a block coming at 5 m/s", 'M', 'P', -40.0, 5.0},
        {"strip onto bar lines at rest", 'M', 'B', -40.0, 0.0},
        {"bar lines onto a strip at rest", 'B', 'M', -40.0, 0.0},
        {"strip and bar lines meeting", 'M', 'B', -40.0, 40.0},
        {"block onto a strip 0.75 of a cell off its node plane", 'P', 'M', -40.0, 0.0, 0.75},
        {"the same under USF", 'P', 'M', -40.0, 0.0, 0.75, "USF"},
        {"block and strip meeting", 'P', 'M', -40.0, 40.0, 0.75},
        // A sheet or a row of lines lying on a node plane has no side there:
        // the block meets it along its own normal (before, the block went
        // through the strip and the bar lines untouched).
        {"block onto a wider strip on its node plane", 'P', 'M', -40.0, 0.0, 0.0, "MUSL", 1e-9, true},
        {"the same under USF", 'P', 'M', -40.0, 0.0, 0.0, "USF", 1e-9, true},
        // Bars are beads across their axis too (before, kept out of the
        // correction, the net's energy ran 3.0 % above its start).
        {"block onto a net of bar lines a cell apart on their node plane", 'P', 'B', -40.0, 0.0, 0.0, "MUSL", 1e-9,
         true},
        {"block onto a wider strip a quarter of a cell off its node plane", 'P', 'M', -40.0, 0.0, 0.25, "MUSL", 1e-9,
         true},
        // A net whose nodes lie exactly on the node plane (made in double
        // precision, unlike the lines above): its lines have no side across
        // the plane, and along each line it keeps the gradient of the line's
        // own ends (before, the block went through it at 40 m/s untouched).
        {"block onto a net exactly on its node plane", 'P', 'N', -40.0, 0.0, 0.0, "MUSL", 0.04},
        {"the same under USF", 'P', 'N', -40.0, 0.0, 0.0, "USF", 0.04},
        {"block onto a net a quarter of a cell off its node plane", 'P', 'N', -40.0, 0.0, 0.25, "MUSL", 0.04},
    };
    for (const StruckPair& k : cases) {
        SCOPED_TRACE(k.name);
        HybridRun run;
        ASSERT_TRUE(run.Load("pair.xmp", StruckPairModel(k))) << run.Error << run.Console.str();
        ASSERT_FALSE(run.Solver.FEMPStep->MembraneCompression);
        auto momentum = [&](unsigned b) {
            const CBody& body = *run.Domain->Bodies[b];
            double p = 0.0;
            for (const CParticle& q : body.Particles)
                p += q.Mass * q.Velocity[2];
            for (const CMPMFENode& n : body.Nodes)
                p += n.Mass * n.Velocity[2];
            return p;
        };
        const double target0 = momentum(1), p0 = momentum(0) + target0;
        const double scale = std::fabs(momentum(0)) + std::fabs(momentum(1));
        run.Domain->Statistic(2);
        const double e0 = run.Domain->TotalEnergy;
        double drift = 0.0, high = e0;
        while (run.Solver.CurrentTime < 60e-6) {
            run.Step();
            drift = std::max(drift, std::fabs(momentum(0) + momentum(1) - p0));
            run.Domain->Statistic(2);
            high = std::max(high, run.Domain->TotalEnergy);
        }
        EXPECT_LT(drift, 1e-10 * scale);
        EXPECT_LE(high, e0 * (1.0 + k.rise));
        // They met: the target's momentum has changed by a share of the
        // lighter body's momentum relative to the other.
        auto mass = [&](unsigned b) {
            double m = 0.0;
            for (const CParticle& q : run.Domain->Bodies[b]->Particles)
                m += q.Mass;
            for (const CMPMFENode& n : run.Domain->Bodies[b]->Nodes)
                m += n.Mass;
            return m;
        };
        const double relative = std::min(mass(0), mass(1)) * std::fabs(k.vStriker - k.vTarget);
        EXPECT_GT(std::fabs(momentum(1) - target0), 0.05 * relative);
    }
}

TEST(HybridSolver, MembraneBetweenTwoBlocksKeepsTheMomentumAndAddsNoEnergy)
{
    // A strip (or bars) at rest between two steel blocks of particles,
    // meeting at +-40 m/s or the upper pressing the strip onto the lower at
    // rest:
    // where the three meet at a node, each pair exchanges equal and
    // opposite momenta along its own normal, and the strip's exchanges alone
    // are handed on to the blocks' points. The total momentum is kept to
    // rounding along and across the strike, and the blocks meet as they do
    // without the strip: the energy rises no higher and falls no lower (a
    // few % of the start) than theirs, and they rebound or exchange their
    // velocities. (Before, on the node planes the momentum across the
    // strike grew to 15 % of the momentum in play and the blocks came back
    // at 40 % of their speed; the strip on a node plane was not met at all.)
    struct Sandwich
    {
        const char* name;
        double off; // the strip off its node plane, in cells
        const char* scheme;
        // The lower block at rest: the upper presses the strip onto it.
        bool rest = false;
        // The upper block's face above the strip's node plane (z = 2.5 mm).
        double above = 0.00025;
        // 'M' the strip, 'N' a net of bar lines a cell apart (4 x 4 mm),
        // 'B' five bar lines along x half a cell apart under the blocks.
        char structure = 'M';
    };
    const Sandwich cases[] = {
        // The blocks' faces 0.5 mm apart, the strip between them: their
        // face points share its nodes from the start.
        {"strip on its node plane", 0.0, "MUSL"},
        {"the same under USF", 0.0, "USF"},
        {"strip 0.3 of a cell off", 0.3, "MUSL"},
        {"the same under USF", 0.3, "USF"},
        {"strip half a cell off, on the upper block's face", 0.5, "MUSL"},
        {"a block pressing the strip onto a block at rest", 0.0, "MUSL", true},
        {"the same under USF", 0.0, "USF", true},
        {"the same with the strip 0.3 of a cell off", 0.3, "MUSL", true},
        {"the same under USF", 0.3, "USF", true},
        // The striker 1.5 cells above the strip, which lies half a cell
        // above the block at rest. Before, each block's face met the strip
        // from up to a cell away and was caught by it in every step, so that
        // through it the blocks were tied together: the two ended at
        // 0.52-0.78 of their start under USF, 0.54-0.89 under MUSL.
        {"a block striking the strip on a block at rest from 1.5 cells", 0.0, "MUSL", true, 0.00075},
        {"the same under USF", 0.0, "USF", true, 0.00075},
        {"the same with the strip a quarter of a cell off", 0.25, "MUSL", true, 0.00075},
        {"the same under USF", 0.25, "USF", true, 0.00075},
        {"the same with the strip half a cell off", 0.5, "MUSL", true, 0.00075},
        {"the same under USF", 0.5, "USF", true, 0.00075},
        // Bars are beads across their axis between two blocks too. (Before,
        // they kept the contact's correction out of their velocities there
        // and the blocks' face points strained by their velocity: a net a
        // quarter of a cell off climbed to 1.76 of the start.)
        {"a block striking a net on a block at rest from 1.5 cells", 0.0, "MUSL", true, 0.00075, 'N'},
        {"the same with the net a quarter of a cell off", 0.25, "MUSL", true, 0.00075, 'N'},
        {"the same under USF", 0.25, "USF", true, 0.00075, 'N'},
        {"the same with bar lines", 0.25, "MUSL", true, 0.00075, 'B'},
        {"the same under USF", 0.25, "USF", true, 0.00075, 'B'},
    };
    struct Result
    {
        double drift, low, high, end, upper, lower;
        // The structure's nodes under the blocks, and those of them that end
        // more than half a cell inside either block (gone into or through it).
        int under, inside;
    };
    // strip: the structure between the blocks; target: the lower block there
    // (without it, the upper block strikes the structure alone).
    auto run = [](const Sandwich& k, bool strip, bool target = true) {
        StruckPair pair{k.name, 'P', 'P', -40.0, k.rest ? 0.0 : 40.0, 0.0, k.scheme};
        std::string text = StruckPairModel(pair);
        const double plane = 0.0025, z = plane + k.off * 0.0005;
        auto setZ0 = [&](const char* body, double z0) {
            const std::size_t at = text.find(std::string("name=\"") + body + "\"");
            const std::size_t from = text.find("z0=\"", at) + 4;
            text.replace(from, text.find('"', from) - from, std::to_string(z0));
        };
        // The strip off its plane takes the blocks with it, so that the
        // gaps stay as they are on the plane.
        const double shift = k.above > 0.0005 ? k.off * 0.0005 : 0.0;
        setZ0("striker", plane + k.above + shift);
        setZ0("target", plane - 0.00025 - 0.002 + shift);
        if (strip) {
            char sheet[640];
            if (k.structure == 'N')
                std::snprintf(sheet, sizeof sheet,
                              R"(<Component name="strip"><Body name="strip" type="NettyForBar" material="cord">)"
                              R"(<Geometry x0="-0.001" y0="-0.001" z0="%.17g" nb_lines_x="9" nb_lines_y="9" )"
                              R"(nb_layers_z="1" internal_x="0.0005" internal_y="0.0005" element_size_x="0.00025" )"
                              R"(element_size_y="0.00025" sectional_area="1.0e-7"/><InitialVelocity vz="0"/>)"
                              R"(</Body></Component>)"
                              "\n",
                              z);
            else if (k.structure == 'B')
                std::snprintf(sheet, sizeof sheet,
                              R"(<Component name="strip"><Body name="strip" type="LineForBar" material="cord">)"
                              R"(<Geometry nb_lines="5" extend_direction="0" expand_direction="1" length="0.004" )"
                              R"(element_size="0.00025" sectional_area="1.0e-7" x0="-0.001" y0="0.0005" )"
                              R"(internal="0.00025" z0="%.17g"/>)"
                              R"(<InitialVelocity vz="0"/></Body></Component>)"
                              "\n",
                              z);
            else
                std::snprintf(sheet, sizeof sheet,
                              R"(<Component name="strip"><Body name="strip" type="RectangluarForMembrane" )"
                              R"(material="sheet"><Geometry x0="-0.001" y0="0" z0="%.17g" length_direction="0" )"
                              R"(length="0.004" length_dp="0.00025" width_direction="1" width="0.002" )"
                              R"(width_dp="0.00025" thickness="0.0001"/><InitialVelocity vz="0"/></Body></Component>)"
                              "\n",
                              z);
            ReplaceIn(text, "<Contact ", std::string(sheet) + "<Contact ");
        }
        if (!target) {
            const std::size_t from = text.find("<Component name=\"target\">");
            const std::size_t to = text.find("</Component>", from) + std::string("</Component>").size();
            text.erase(from, to - from);
        }
        HybridRun r;
        EXPECT_TRUE(r.Load("sandwich.xmp", text)) << r.Error << r.Console.str();
        auto momentum = [&](int axis) {
            double p = 0.0;
            for (unsigned b = 0; b < r.Domain->BodyNum; ++b) {
                for (const CParticle& q : r.Domain->Bodies[b]->Particles)
                    p += q.Mass * q.Velocity[axis];
                for (const CMPMFENode& n : r.Domain->Bodies[b]->Nodes)
                    p += n.Mass * n.Velocity[axis];
            }
            return p;
        };
        auto blockVelocity = [&](unsigned b) {
            double m = 0.0, p = 0.0;
            for (const CParticle& q : r.Domain->Bodies[b]->Particles) {
                m += q.Mass;
                p += q.Mass * q.Velocity[2];
            }
            return p / m;
        };
        double blockMass = 0.0;
        for (const CParticle& q : r.Domain->Bodies[0]->Particles)
            blockMass += q.Mass;
        const double scale = 2.0 * blockMass * 40.0;
        const double p0[3] = {momentum(0), momentum(1), momentum(2)};
        r.Domain->Statistic(2);
        const double e0 = r.Domain->TotalEnergy;
        Result out{0.0, 1.0, 1.0, 1.0, 0.0, 0.0, 0, 0};
        // Past the striker's way to the strip (19 us from 1.5 cells), the
        // contact (2L/c, 0.7 us) and 40 us of the blocks parting.
        const double end = k.above > 0.0005 ? 60e-6 : 20e-6;
        while (r.Solver.CurrentTime < end) {
            r.Step();
            for (int axis = 0; axis < 3; ++axis)
                out.drift = std::max(out.drift, std::fabs(momentum(axis) - p0[axis]) / scale);
            r.Domain->Statistic(2);
            out.high = std::max(out.high, r.Domain->TotalEnergy / e0);
            out.low = std::min(out.low, r.Domain->TotalEnergy / e0);
        }
        out.end = r.Domain->TotalEnergy / e0;
        out.upper = blockVelocity(0);
        if (!target)
            return out;
        out.lower = blockVelocity(1);
        if (strip) {
            double bottom = 1e30, top = -1e30;
            for (const CParticle& q : r.Domain->Bodies[0]->Particles)
                bottom = std::min(bottom, q.Position[2]);
            for (const CParticle& q : r.Domain->Bodies[1]->Particles)
                top = std::max(top, q.Position[2]);
            for (const CMPMFENode& n : r.Domain->Bodies[2]->Nodes)
                if (n.Position[0] >= 0.0 && n.Position[0] <= 0.002 && n.Position[1] >= 0.0 && n.Position[1] <= 0.002) {
                    ++out.under;
                    out.inside += n.Position[2] > bottom + 0.00025 || n.Position[2] < top - 0.00025 ? 1 : 0;
                }
        }
        return out;
    };
    for (const Sandwich& k : cases) {
        SCOPED_TRACE(k.name);
        // (The two blocks alone under USF end above their start: that is
        // the contact of two particle bodies under that scheme, not the
        // strip's.)
        const Result alone = run(k, false);
        const Result with = run(k, true);
        EXPECT_LT(with.drift, 1e-10);
        // Under USF the blocks meet only where their points touch, at the
        // nodes they share with the structure too (meeting there across
        // their gap, they peaked at 1.08-1.145 where alone they reach
        // 1.02-1.11, and ended up to 0.10 above their own end).
        EXPECT_LE(with.high, alone.high + 1e-3);
        EXPECT_LE(with.end, std::max(1.0, alone.end + 1e-3));
        // No lower than the blocks' own figures, nor than the upper block's
        // striking the structure alone (a net a quarter of a cell off its
        // plane takes 0.036 of the start at the first touch and 0.09 by the
        // end under USF, with or without the lower block).
        const double low = k.rest && k.above > 0.0005 ? run(k, true, false).low : 1.0;
        EXPECT_GE(with.low, std::min(alone.low, low) - 0.03);
        // The structure stays between the blocks.
        EXPECT_GT(with.under, 0);
        EXPECT_EQ(with.inside, 0);
        if (k.rest) {
            // The struck block takes the striker's momentum as it does
            // alone, within a tenth of v0 past a strip (by half a cell off
            // the plane under USF the blocks alone part at -17 and -23 m/s);
            // bars, which lose a tenth of the energy when struck by one
            // block, pass it on within a quarter of v0.
            EXPECT_LT(with.lower, alone.lower + (k.structure == 'M' ? 4.0 : 10.0));
            EXPECT_LT(with.lower, -20.0);
            EXPECT_GT(with.upper, -20.0);
        } else {
            // They rebound: the upper block (body 0) goes up, the lower down.
            EXPECT_GT(with.upper, 10.0);
            EXPECT_LT(with.lower, -10.0);
        }
    }
}

// Two elastic steel blocks of particles (two points a cell edge, cells h),
// "up" with its lower face at zUp moving down at v0, "low" with its upper
// face at zLow moving up, each side x side x tall; `extra` holds further
// components and the contact line. No face of the grid acts.
static std::string TwoSteelBlocksText(double poisson, double zUp, double zLow, double side, double tall, double v0,
                                      double h, const char* scheme, const std::string& extra)
{
    char text[4096];
    std::snprintf(text, sizeof text, R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide><Header><Name value="blocks"/></Header>
<Material name="steel"><ReferenceDensity value="7850"/><StrengthModel type="IsoElastic" Young="2.0e11" Poisson="%g"/></Material>
<Material name="sheet"><ReferenceDensity value="1140"/><StrengthModel type="Elastic_2D" Young="3.0e9" Poisson="0.3"/></Material>
<Component name="up"><Body name="up" type="Block" material="steel"><Geometry dp="0.000625" x0="0" y0="0" z0="%.17g"
  lx="%.17g" ly="%.17g" lz="%.17g"/><InitialVelocity vz="%g"/></Body></Component>
<Component name="low"><Body name="low" type="Block" material="steel"><Geometry dp="0.000625" x0="0" y0="0" z0="%.17g"
  lx="%.17g" ly="%.17g" lz="%.17g"/><InitialVelocity vz="%g"/></Body></Component>
%s
<Grid gimp="0" mass_cutoff="1e-14"><Cell type="regular"><DCell dx="%.17g" dy="%.17g" dz="%.17g"/>
  <XMin value="-0.01" boundary="0"/><XMax value="0.015" boundary="0"/><YMin value="-0.01" boundary="0"/>
  <YMax value="0.015" boundary="0"/><ZMin value="-0.015" boundary="0"/><ZMax value="0.02" boundary="0"/></Cell></Grid>
<Solution algorithm="%s" Integration="expl"><EndTime value="1"/></Solution>
</Orvantide>
)",
                  poisson, zUp, side, side, tall, -v0, zLow - tall, side, side, tall, v0, extra.c_str(), h, h, h, scheme);
    return text;
}

// The membrane strip far from the blocks that makes a model the hybrid
// solver's.
static const char* const FarMembrane =
    R"(<Component name="far"><Body name="far" type="RectangluarForMembrane" material="sheet">)"
    R"(<Geometry x0="0" y0="0" z0="0.012" length_direction="0" length="0.002" length_dp="0.000625" )"
    R"(width_direction="1" width="0.002" width_dp="0.000625" thickness="0.0001"/></Body></Component>)";

TEST(HybridSolver, ParticleBlocksMeetingACellApartKeepTheirEnergy)
{
    // Two 3.75 mm elastic steel blocks of particles (two points a cell
    // edge, cells 1.25 mm) in their own components, their faces a cell
    // apart, meet at +-40 m/s: their fields share a node from the start.
    // The energy of the instant (1/2 m v(n-1/2).v(n+1/2) with the internal
    // energy of the stress the step's force came from) holds through the
    // meeting and rebound within the scheme's own swing at these cells (the
    // explicit solver's same blocks: 1.020 under USF on a node plane, 1.048
    // a quarter of a cell off, 1.003 under MUSL); the momentum is kept to
    // rounding and the blocks rebound.
    struct Pair
    {
        const char* name;
        const char* scheme;
        double off; // the gap's middle off its node plane, in cells
        double poisson;
    };
    const Pair cases[] = {
        {"USF, the gap's middle on a node plane", "USF", 0.0, 0.3},
        {"USF, a quarter of a cell off", "USF", 0.25, 0.3},
        {"USF, Poisson 0", "USF", 0.0, 0.0},
        {"MUSL, the gap's middle on a node plane", "MUSL", 0.0, 0.3},
    };
    const double h = 0.00125, side = 3 * h, v0 = 40.0;
    for (const Pair& k : cases) {
        SCOPED_TRACE(k.name);
        const double mid = k.off * h;
        const std::string text = TwoSteelBlocksText(k.poisson, mid + 0.5 * h, mid - 0.5 * h, side, side, v0, h, k.scheme,
                                                    std::string(FarMembrane) + "\n<Contact enable=\"1\" ContactType=\"1\"/>");
        HybridRun run;
        ASSERT_TRUE(run.Load("blocks.xmp", text)) << run.Error << run.Console.str();
        ASSERT_TRUE(run.Solver.MPMContact);
        const bool usf = std::string(k.scheme) == "USF";
        const std::size_t n = run.Body(0).Particles.size() + run.Body(1).Particles.size();
        std::vector<double> before(3 * n);
        // The blocks' points in turn: f(point, its running index).
        auto eachPoint = [&](auto&& f) {
            std::size_t i = 0;
            for (unsigned b = 0; b < 2; ++b)
                for (const CParticle& p : run.Body(b).Particles)
                    f(p, i++);
        };
        auto internal = [&]() {
            double e = 0.0;
            eachPoint([&](const CParticle& p, std::size_t) { e += p.InternalEnergy; });
            return e;
        };
        double e0 = 0.0, mass = 0.0;
        eachPoint([&](const CParticle& p, std::size_t) {
            e0 += 0.5 * p.Mass * (p.Velocity[0] * p.Velocity[0] + p.Velocity[1] * p.Velocity[1] +
                                  p.Velocity[2] * p.Velocity[2]);
            mass += p.Mass;
        });
        double high = e0, drift = 0.0;
        while (run.Solver.CurrentTime < 40e-6) {
            eachPoint([&](const CParticle& p, std::size_t i) {
                for (int d = 0; d < 3; ++d)
                    before[3 * i + d] = p.Velocity[d];
            });
            // Under MUSL the step's force comes from the stress the last
            // step left; under USF from the stress this step updates first.
            const double ieBefore = internal();
            run.Step();
            double kinetic = 0.0, p[3] = {0.0, 0.0, 0.0};
            eachPoint([&](const CParticle& q, std::size_t i) {
                for (int d = 0; d < 3; ++d) {
                    kinetic += 0.5 * q.Mass * before[3 * i + d] * q.Velocity[d];
                    p[d] += q.Mass * q.Velocity[d];
                }
            });
            high = std::max(high, kinetic + (usf ? internal() : ieBefore));
            for (double c : p)
                drift = std::max(drift, std::fabs(c));
        }
        EXPECT_LE(high / e0, 1.05);
        EXPECT_LT(drift, 1e-10 * mass * v0);
        auto meanVz = [&](unsigned b) {
            double m = 0.0, pz = 0.0;
            for (const CParticle& q : run.Body(b).Particles) {
                m += q.Mass;
                pz += q.Mass * q.Velocity[2];
            }
            return pz / m;
        };
        EXPECT_GT(meanVz(0), 0.5 * v0);
        EXPECT_LT(meanVz(1), -0.5 * v0);
    }
}

TEST(HybridSolver, ParticleBlocksPartAtTheExplicitSolversSpeedAndEnergy)
{
    // Two 3.75 x 3.75 x 2.5 mm elastic steel blocks of particles (two points
    // a cell edge, cells 1.25 mm) meet at +-40 m/s under MUSL, their faces
    // half a cell apart, a membrane far from them. They part as the
    // explicit solver's same blocks do (its contact type 0; the hybrid
    // solver's contact is one class whatever the type): the hybrid solver
    // holds the pair while their points' stresses press them together and
    // their points approach, as the explicit solver's contact does. The end
    // speeds agree within 0.02 v0 and the end energies within 0.02 of the
    // start, about twice the two solvers' measured difference (0.005 v0 and
    // 0.003 on a node plane, 0.0104 of the energy half a cell off, where the
    // blocks ring; without the hold they parted 0.03-0.11 v0 slower). The
    // momentum is kept to rounding and the energy rises at most 0.005 above
    // the explicit solver's own swing at these cells (on a node plane 1.024
    // and 1.028 of the start: the explicit run's first step reads where the
    // blocks, within a cell of each other, are about to meet, which moved
    // its steps' sizes and its peak from 1.026; 1.034 and 1.032 while the
    // force pass gave a held pair's points its whole push on top of the
    // hold's pull).
    struct Pair
    {
        const char* name;
        const char* scheme;
        int type;   // contact type
        double off; // the gap's middle off its node plane, in cells
    };
    const Pair cases[] = {
        {"MUSL, type 0, on a node plane", "MUSL", 0, 0.0},
        {"MUSL, type 1", "MUSL", 1, 0.0},
        {"MUSL, type 2", "MUSL", 2, 0.0},
        {"MUSL, type 0, a quarter of a cell off", "MUSL", 0, 0.25},
        {"MUSL, type 1, a quarter of a cell off", "MUSL", 1, 0.25},
        {"MUSL, type 2, half a cell off", "MUSL", 2, 0.5},
    };
    const double h = 0.00125, side = 3 * h, tall = 2 * h, v0 = 40.0;
    struct Figures
    {
        double up, low, end, high, drift, mass;
    };
    // The blocks in the hybrid solver (with the far membrane) or in the
    // explicit solver (contact type 0 there: its other types are its own).
    auto run = [&](const Pair& k, bool hybrid) {
        const double mid = k.off * h;
        char contact[96];
        if (hybrid)
            std::snprintf(contact, sizeof contact, R"(<Contact enable="1" ContactType="%d"/>)", k.type);
        else
            std::snprintf(contact, sizeof contact, R"(<Contact enable="1" contact_type="0"/>)");
        const std::string text = TwoSteelBlocksText(0.3, mid + 0.25 * h, mid - 0.25 * h, side, tall, v0, h, k.scheme,
                                                    std::string(hybrid ? FarMembrane : "") + "\n" + contact);
        Figures out{0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        auto measure = [&](auto& r) {
            auto sums = [&](unsigned b, double& m, double& p) {
                m = p = 0.0;
                for (const CParticle& q : r.Body(b).Particles) {
                    m += q.Mass;
                    p += q.Mass * q.Velocity[2];
                }
            };
            double m0, p0, m1, p1;
            sums(0, m0, p0);
            sums(1, m1, p1);
            out.mass = m0 + m1;
            r.Domain->Statistic(2);
            const double e0 = r.Domain->TotalEnergy;
            out.high = 1.0;
            // The gap closes in 8 us, the blocks part 2 us later.
            while (r.Solver.CurrentTime < 30e-6) {
                r.Step();
                sums(0, m0, p0);
                sums(1, m1, p1);
                out.drift = std::max(out.drift, std::fabs(p0 + p1));
                r.Domain->Statistic(2);
                out.high = std::max(out.high, r.Domain->TotalEnergy / e0);
            }
            out.up = p0 / m0;
            out.low = p1 / m1;
            out.end = r.Domain->TotalEnergy / e0;
        };
        if (hybrid) {
            HybridRun r;
            EXPECT_TRUE(r.Load("blocks.xmp", text)) << r.Error << r.Console.str();
            measure(r);
        } else {
            SolverRun<CMPMSolver> r;
            EXPECT_TRUE(r.Load(text)) << r.Error << r.Console.str();
            measure(r);
        }
        return out;
    };
    for (const Pair& k : cases) {
        SCOPED_TRACE(k.name);
        const Figures e = run(k, false);
        const Figures y = run(k, true);
        EXPECT_LT(y.drift, 1e-12 * y.mass * v0);
        EXPECT_LE(y.high, std::max(1.0, e.high) + 5e-3);
        EXPECT_NEAR(y.up, e.up, 0.02 * v0);
        EXPECT_NEAR(y.low, e.low, 0.02 * v0);
        EXPECT_NEAR(y.end, e.end, 0.02);
    }
}

TEST(HybridSolver, JohnsonCookParticleBodiesMeetingAtKmPerSecondKeepTheirEnergy)
{
    // A 4340 steel sphere of 1 mm radius (two points a cell edge of 1 mm)
    // strikes a 6 x 6 x 3 mm 4340 block at rest under contact type 0, MUSL,
    // a membrane strip far from them making the model the hybrid solver's.
    // The plastic points booked their bulk viscosity's work with the
    // viscosity out of the step over the whole step, twice its share in a
    // crush's first step: 0.1 mm above at 1 km/s the energy stood at 1.102
    // of its start, a cell above at 3 km/s at 1.082 (both warned; touching at
    // 3 km/s the watch stopped it at 1.27). Booked with the mean of the
    // viscosity into and out of the step, as the explicit solver's points do,
    // they peak at 1.033 and 1.032. Touching at 3 km/s it still stood at
    // 1.105 while the first step was the sound speed's; it now reads where
    // the bodies are about to meet (1.018). Held: the Johnson-Cook bound of
    // the physics sweep, 1.05, and the momentum along the strike to rounding.
    struct Case
    {
        double V, Above;
    };
    const Case cases[] = {{1000.0, 0.0001}, {3000.0, 0.001}, {3000.0, 0.0001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.V) + " m/s, " + std::to_string(c.Above * 1e3) + " mm above");
        char text[4096];
        std::snprintf(text, sizeof text, R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide><Header><Name value="sphere"/></Header>
<Material name="S"><ReferenceDensity value="7830"/><StrengthModel type="JohnsonCook" Young="2.0e11" Poisson="0.29"
  Yield0="7.92e8" B="5.10e8" n="0.26" C="0.014" m="1.03" epso="1.0" melt="1793" roomt="294" SpecHeat="477"/>
  <EquationOfState type="Gruneisen" C0="4578" S1="1.33" gamma0="1.67" E0="0"/></Material>
<Material name="sheet"><ReferenceDensity value="1140"/><StrengthModel type="Elastic_2D" Young="3.0e9" Poisson="0.3"/></Material>
<Component name="t"><Body name="target" type="Block" material="S"><Geometry dp="0.0005" x0="0" y0="0" z0="-0.003"
  lx="0.006" ly="0.006" lz="0.003"/></Body></Component>
<Component name="p"><Body name="proj" type="Sphere" material="S"><Geometry dp="0.0005" discretization="0" x0="0.003"
  y0="0.003" z0="%.17g" Outer_Radius="0.001" Inner_Radius="0" angle="360"/><InitialVelocity vz="%g"/></Body></Component>
<Component name="far"><Body name="far" type="RectangluarForMembrane" material="sheet"><Geometry x0="0" y0="0"
  z0="0.005" length_direction="0" length="0.002" length_dp="0.000625" width_direction="1" width="0.002"
  width_dp="0.000625" thickness="0.0001"/></Body></Component>
<Contact enable="1" ContactType="0"/>
<Grid gimp="0" mass_cutoff="1e-14"><Cell type="regular"><DCell dx="0.001" dy="0.001" dz="0.001"/>
  <XMin value="-0.002" boundary="0"/><XMax value="0.008" boundary="0"/><YMin value="-0.002" boundary="0"/>
  <YMax value="0.008" boundary="0"/><ZMin value="-0.008" boundary="0"/><ZMax value="0.008" boundary="0"/></Cell></Grid>
<Solution algorithm="MUSL" Integration="expl"><EndTime value="1"/></Solution>
</Orvantide>
)",
                      c.Above + 0.001, -c.V);
        HybridRun r;
        ASSERT_TRUE(r.Load("sphere.xmp", text)) << r.Error << r.Console.str();
        const double e0 = r.TotalEnergy(), p0 = r.Momentum(2, 2);
        double mass = 0.0;
        for (const CParticle& q : r.Domain->Bodies[1]->Particles)
            mass += q.Mass;
        double highest = 1.0, drift = 0.0;
        // The sphere crosses its gap and sinks a radius into the block.
        const double end = (c.Above + 0.001) / c.V + 1.0e-6;
        while (r.Solver.CurrentTime < end) {
            r.Step();
            highest = std::max(highest, r.TotalEnergy() / e0);
            drift = std::max(drift, std::fabs(r.Momentum(2, 2) - p0));
        }
        EXPECT_LE(highest, 1.05);
        EXPECT_LT(drift, 1e-12 * mass * c.V);
    }
}

TEST(HybridSolver, BlockStrikingABarLineCarriesItWithoutGainingEnergy)
{
    // A 2 mm steel block of particles strikes a single bar line at rest
    // (4 mm along x under the block's middle, on the node plane z = 0 or
    // off it), each in its own component. The line has no stiffness across
    // its axis: the block can only take it along, so the total energy never
    // rises above its start, the momentum along and across the strike is
    // kept to rounding, the line never runs far ahead of the block and is
    // not left behind its face. (Before, the block's face points strained
    // by the line's velocity at the nodes they share with it and their
    // stress flung it: from below at 40 m/s the line took 4.3 times the
    // block's speed and the energy reached 1.11 times its start; at 1 km/s
    // from above the block went through it.)
    struct Strike
    {
        const char* scheme;
        double off; // the line above its node plane, in cells
        double v;   // the block's velocity along z (> 0: from below)
    };
    const Strike cases[] = {
        {"MUSL", 0.0, 40.0},   {"USF", 0.0, 40.0},    {"MUSL", 0.25, 40.0}, {"USF", 0.25, -40.0},
        {"MUSL", 0.0, 400.0},  {"USF", 0.5, 400.0},   {"MUSL", 0.0, -1000.0}, {"MUSL", 0.25, -1000.0},
        {"USF", 0.0, 1000.0},
    };
    const double h = 0.0005;
    for (const Strike& k : cases) {
        char name[96];
        std::snprintf(name, sizeof name, "%s, line %.2f of a cell off, block at %.0f m/s", k.scheme, k.off, k.v);
        SCOPED_TRACE(name);
        const double zLine = k.off * h, v = k.v, speed = std::fabs(v);
        // The block's face 1.5 cells from the line; the run ends when the
        // block has moved those and then 1.5 times its length.
        const double z0 = v > 0.0 ? zLine - 1.5 * h - 0.002 : zLine + 1.5 * h;
        char text[2048];
        std::snprintf(
            text, sizeof text,
            R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide><Header><Name value="line"/></Header>
%s<Component name="line"><Body name="line" type="LineForBar" material="cord"><Geometry nb_lines="1" extend_direction="0" expand_direction="1" length="0.004" element_size="0.00025" sectional_area="1.0e-8" x0="-0.001" y0="0.001" z0="%.17g"/></Body></Component>
<Component name="block"><Body name="block" type="Block" material="steel"><Geometry dp="0.00025" x0="0" y0="0" z0="%.17g" lx="0.002" ly="0.002" lz="0.002"/><InitialVelocity vx="0" vy="0" vz="%.17g"/></Body></Component>
<Contact enable="1" ContactType="1"/>
%s<Solution algorithm="%s" Integration="expl"><EndTime value="1"/></Solution></Orvantide>
)",
            kSteelAndCord, zLine, z0, v, kHalfMillimetreGrid, k.scheme);
        HybridRun run;
        ASSERT_TRUE(run.Load("line.xmp", text)) << run.Error << run.Console.str();
        TwoBodyBalance balance(run);
        const double mv0 = run.PointMass(1) * speed, e0 = balance.E0;
        double high = e0, low = e0, fastest = 0.0;
        const double end = (1.5 * h + 0.003) / speed;
        while (run.Solver.CurrentTime < end) {
            run.Step();
            balance.Take();
            run.Domain->Statistic(2);
            high = std::max(high, run.Domain->TotalEnergy);
            low = std::min(low, run.Domain->TotalEnergy);
            double mean = 0.0, mass = 0.0;
            for (const CMPMFENode& n : run.Body(0).Nodes) {
                mean += n.Mass * n.Velocity[2];
                mass += n.Mass;
            }
            fastest = std::max(fastest, std::fabs(mean / mass));
        }
        EXPECT_LT(balance.Drift, 1e-10 * mv0);
        EXPECT_LE(high, 1.02 * e0);
        // The line is 1/1400 of the block's mass: caught inelastically it
        // takes about that share of the energy, which its nodes lose as
        // they meet the block (kept within a thousandth).
        EXPECT_GE(low, 0.999 * e0);
        // Taken along, the line moves at about the block's speed, never at
        // several times it (an elastic rebound of a light bead off the
        // heavy block gives it twice the block's speed at most).
        EXPECT_LT(fastest, 2.0 * speed);
        // Not gone through: every node under the block's x-y extent lies
        // ahead of its leading face, or less than half a cell behind it.
        double lead = v > 0.0 ? -1e30 : 1e30, x0 = 1e30, x1 = -1e30;
        for (const CParticle& q : run.Body(1).Particles) {
            lead = v > 0.0 ? std::max(lead, q.Position[2]) : std::min(lead, q.Position[2]);
            x0 = std::min(x0, q.Position[0]);
            x1 = std::max(x1, q.Position[0]);
        }
        int behind = 0;
        for (const CMPMFENode& n : run.Body(0).Nodes) {
            if (n.Position[0] < x0 || n.Position[0] > x1)
                continue;
            const double ahead = v > 0.0 ? n.Position[2] - lead : lead - n.Position[2];
            behind += ahead < -0.5 * h ? 1 : 0;
        }
        EXPECT_EQ(behind, 0);
    }
}

TEST(HybridSolver, StructuresInABlocksVelocityFieldAreCarriedWithoutGainingEnergy)
{
    // A 2 mm steel block of particles strikes a membrane strip, a bar line
    // or a net of bars at rest in its own component: one velocity field, no
    // contact. The structure's nodes, 17 times lighter than the block's
    // points, feed the grid nodes the block's face points reach; the step
    // takes in how fast they ring there. The structure is carried at about
    // the block's speed, the momentum is kept to rounding, and the energy
    // rises above its start only by the scheme's lag at the first touch
    // (under 0.3 %) and ends within 0.2 % of it.
    struct Strike
    {
        char structure; // 'M' strip, 'B' bar line, 'N' net of bars
        const char* scheme;
        double off; // the structure above its node plane, in cells
        double v;   // the block's velocity along z (> 0: from below)
    };
    const Strike cases[] = {
        {'M', "MUSL", 0.0, -40.0}, {'M', "USF", 0.0, -40.0},  {'B', "MUSL", 0.0, -40.0},
        {'B', "USF", 0.0, -40.0},  {'N', "USF", 0.5, -40.0},  {'N', "MUSL", 0.25, 40.0},
        {'M', "USF", 0.25, 40.0},  {'B', "MUSL", 0.25, 40.0}, {'M', "USF", 0.0, -1000.0},
        {'N', "MUSL", 0.5, 400.0},
    };
    const double h = 0.0005;
    for (const Strike& k : cases) {
        char name[96];
        std::snprintf(name, sizeof name, "%c, %s, %.2f of a cell off, block at %.0f m/s", k.structure, k.scheme, k.off,
                      k.v);
        SCOPED_TRACE(name);
        const double z = k.off * h, v = k.v, speed = std::fabs(v);
        const double z0 = v > 0.0 ? z - 1.5 * h - 0.002 : z + 1.5 * h;
        // The block moves 1.5 cells to the structure and then 1.5 times its
        // length.
        const double end = (1.5 * h + 0.003) / speed;
        char structure[512];
        if (k.structure == 'M')
            std::snprintf(structure, sizeof structure,
                          R"(<Body name="s" type="RectangluarForMembrane" material="sheet"><Geometry x0="-0.001" )"
                          R"(y0="0" z0="%.17g" length_direction="0" length="0.004" length_dp="0.00025" )"
                          R"(width_direction="1" width="0.002" width_dp="0.00025" thickness="0.0001"/></Body>)",
                          z);
        else if (k.structure == 'B')
            std::snprintf(structure, sizeof structure,
                          R"(<Body name="s" type="LineForBar" material="cord"><Geometry nb_lines="1" )"
                          R"(extend_direction="0" expand_direction="1" length="0.004" element_size="0.00025" )"
                          R"(sectional_area="1.0e-8" x0="-0.001" y0="0.001" z0="%.17g"/></Body>)",
                          z);
        else
            std::snprintf(structure, sizeof structure,
                          R"(<Body name="s" type="NettyForBar" material="cord"><Geometry x0="-0.001" y0="-0.001" )"
                          R"(z0="%.17g" nb_lines_x="9" nb_lines_y="9" nb_layers_z="1" internal_x="0.0005" )"
                          R"(internal_y="0.0005" element_size_x="0.00025" element_size_y="0.00025" )"
                          R"(sectional_area="1.0e-8"/></Body>)",
                          z);
        char text[3072];
        std::snprintf(
            text, sizeof text,
            R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide><Header><Name value="field"/></Header>
<Material name="sheet"><ReferenceDensity value="1140"/><StrengthModel type="Elastic_2D" Young="3.0e9" Poisson="0.3"/></Material>
%s<Component name="all">%s<Body name="block" type="Block" material="steel"><Geometry dp="0.00025" x0="0" y0="0" z0="%.17g" lx="0.002" ly="0.002" lz="0.002"/><InitialVelocity vx="0" vy="0" vz="%.17g"/></Body></Component>
%s<Solution algorithm="%s" Integration="expl"><EndTime value="%.17g"/></Solution></Orvantide>
)",
            kSteelAndCord, structure, z0, v, kHalfMillimetreGrid, k.scheme, end);
        HybridRun run;
        ASSERT_TRUE(run.Load("field.xmp", text)) << run.Error << run.Console.str();
        TwoBodyBalance balance(run);
        const double mv0 = run.PointMass(1) * speed, e0 = balance.E0;
        double high = e0, fastest = 0.0;
        while (run.Solver.CurrentTime < end) {
            run.Step();
            balance.Take();
            run.Domain->Statistic(2);
            high = std::max(high, run.Domain->TotalEnergy);
            fastest = std::max(fastest, std::fabs(run.MeanVelocity(0, 2)));
        }
        EXPECT_LT(balance.Drift, 1e-10 * mv0);
        EXPECT_LE(high, 1.005 * e0);
        EXPECT_LE(run.Domain->TotalEnergy, 1.002 * e0);
        // Caught, the structure moves at about the block's speed, never at
        // several times it (a light bead bouncing elastically off the heavy
        // block takes twice its speed at most).
        EXPECT_LT(fastest, 2.0 * speed);
        EXPECT_GT(std::fabs(run.MeanVelocity(0, 2)), 0.5 * speed);
    }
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
    text.replace(at, from.size(), R"(<Body name="right" type="BlockForFEM" material="solid">
      <Geometry dp="0.001" x0="0.025" y0="0" z0="0" lx="0.004" ly="0.001" lz="0.001"/>)");
    // A three-dimensional material: the bar material serves bars only.
    text.replace(text.find("<Component"), 0,
                 "<Material name=\"solid\"><ReferenceDensity value=\"2700\"/>"
                 "<StrengthModel type=\"IsoElastic\" Young=\"7.0e10\" Poisson=\"0.3\"/></Material>\n");
    HybridRun run;
    EXPECT_FALSE(run.Load("hex.xmp", text));
    EXPECT_EQ(run.Error, "*** Input Error *** The hybrid solver takes particle, bar and membrane bodies only");
    EXPECT_NE(run.Console.str().find(run.Error), std::string::npos);
}

namespace {

// Inline bodies in a 8 mm grid with the given XMin boundary code.
std::string StepModel(const std::string& bodies, int xmin = 0)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide>
  <Header><Name value="step"/></Header>
  <Material name="cord"><ReferenceDensity value="1000"/>
    <StrengthModel type="Elastic_1D" Young="1.0e9" Poisson="0" bq1="0" bq2="0"/></Material>
  <Material name="fabric"><ReferenceDensity value="1000"/>
    <StrengthModel type="Elastic_2D" Young="1.0e9" Poisson="0.25" bq1="0" bq2="0"/></Material>
  <Component name="c">)" +
           bodies + R"(</Component>
  <Grid gimp="0">
    <Cell type="regular">
      <DCell dx="0.001" dy="0.001" dz="0.001"/>
      <XMin value="0" boundary=")" +
           std::to_string(xmin) + R"("/> <XMax value="0.008" boundary="0"/>
      <YMin value="0" boundary="0"/> <YMax value="0.008" boundary="0"/>
      <ZMin value="0" boundary="0"/> <ZMax value="0.008" boundary="0"/>
    </Cell>
  </Grid>
  <Solution algorithm="MUSL" Integration="expl"><TimeStep factor="0.5"/><EndTime value="1"/></Solution>
</Orvantide>
)";
}

// A star of three bars from node 1 at (4, 4, 4) mm.
const char* kStar = R"(
    <Body name="star" type="PointForBar" material="cord"><Geometry>
      <Point x="0.004" y="0.004" z="0.004"/><Point x="0.005" y="0.004" z="0.004"/>
      <Point x="0.004" y="0.005" z="0.004"/><Point x="0.004" y="0.004" z="0.005"/>
      <Element id0="1" id1="2" sectional_area="1e-6"/><Element id0="1" id1="3" sectional_area="1e-6"/>
      <Element id0="1" id1="4" sectional_area="1e-6"/>
    </Geometry></Body>)";

void Prepare(HybridRun& run)
{
    run.Solver.SetTimeStep(run.Log, run.Domain.get());
    run.Solver.FEMPStep->CommunicateWithSolution(&run.Solver);
}

} // namespace

TEST(FEMPStep, StretchedBarPullsItsNodesTogether)
{
    HybridRun run;
    ASSERT_TRUE(run.Load("stretch.xmp", StepModel(kStar))) << run.Error << run.Console.str();
    Prepare(run);
    CBody& star = *run.Domain->Bodies[0];
    for (CMPMFENode& n : star.Nodes)
        std::copy(n.Position, n.Position + 3, n.NewPosition);
    star.Nodes[1].NewPosition[0] = 0.004 + 0.00101; // bar 0 from 1 mm to 1.01 mm
    const double vOld = star.Bars[0].Volume;
    run.Solver.FEMPStep->ParticleStressUpdate(run.Domain.get(), 0);
    const CMPMBarElement& bar = star.Bars[0];
    EXPECT_NEAR(bar.Length, 0.00101, 1e-15);
    EXPECT_NEAR(bar.Volume, vOld * 1.01, 1e-12 * vOld);
    const double P = 1.0e9 * 0.01 * 1e-6;
    EXPECT_NEAR(bar.MeanStress, 1.0e9 * 0.01, 1e-3);
    EXPECT_NEAR(star.Nodes[0].NodalForce[0], -P, 1e-9 * P);
    EXPECT_NEAR(star.Nodes[1].NodalForce[0], P, 1e-9 * P);
    EXPECT_EQ(star.Nodes[0].NodalForce[1], 0.0);
    // The unstretched bars add nothing.
    EXPECT_EQ(star.Nodes[2].NodalForce[1], 0.0);
}

TEST(FEMPStep, FailedBarsRetireTheirNodes)
{
    HybridRun run;
    ASSERT_TRUE(run.Load("retire.xmp", StepModel(kStar))) << run.Error << run.Console.str();
    Prepare(run);
    CBody& star = *run.Domain->Bodies[0];
    for (CMPMFENode& n : star.Nodes)
        std::copy(n.Position, n.Position + 3, n.NewPosition);
    ASSERT_EQ(star.Nodes[0].ElementCount, 3);
    // A node off the grid fails its bar: the centre keeps two bars.
    star.Nodes[1].OutOfGrid = true;
    run.Solver.FEMPStep->ParticleStressUpdate(run.Domain.get(), 0);
    EXPECT_TRUE(star.Bars[0].Eroded);
    EXPECT_EQ(star.Nodes[0].ElementCount, 2);
    EXPECT_FALSE(star.Nodes[0].Detached);
    EXPECT_TRUE(star.Nodes[1].Detached);
    // The second failure breaks the centre and leaves its count.
    star.Nodes[2].OutOfGrid = true;
    run.Solver.FEMPStep->ParticleStressUpdate(run.Domain.get(), 0);
    EXPECT_EQ(star.Nodes[0].ElementCount, 2);
    EXPECT_TRUE(star.Nodes[0].Detached);
    // The lone end node of the intact bar drops out of the force phase once broken.
    star.Nodes[3].Detached = true;
    run.Solver.FEMPStep->GridMomentumInitial(run.Domain.get(), 0);
    run.Solver.FEMPStep->GridMomentumUpdate(run.Domain.get(), 0);
    EXPECT_EQ(star.Nodes[3].ElementCount, 0);
}

TEST(FEMPStep, StretchedTriangleAndQuadrilateralGiveTheSameStress)
{
    // A square and a triangle of the same material under the same uniform
    // stretch rate: vx = r x, vy = r y / 2, the motion the grid gives their
    // nodes over the step.
    const std::string bodies = R"(
    <Body name="quad" type="PointForMembrane" material="fabric"><Geometry>
      <Point x="0.002" y="0.002" z="0.004"/><Point x="0.003" y="0.002" z="0.004"/>
      <Point x="0.003" y="0.003" z="0.004"/><Point x="0.002" y="0.003" z="0.004"/>
      <Element id0="1" id1="2" id2="3" id3="4" thickness="1e-4" area="1e-6"/>
    </Geometry></Body>
    <Body name="tri" type="PointForMembrane" material="fabric"><Geometry>
      <Point x="0.005" y="0.002" z="0.004"/><Point x="0.006" y="0.002" z="0.004"/>
      <Point x="0.005" y="0.003" z="0.004"/>
      <Element id0="1" id1="2" id2="3" id3="3" thickness="1e-4" area="5e-7"/>
    </Geometry></Body>)";
    HybridRun run;
    ASSERT_TRUE(run.Load("membranes.xmp", StepModel(bodies))) << run.Error << run.Console.str();
    Prepare(run);
    const double r = 100.0;
    for (unsigned b = 0; b < 2; ++b) {
        CBody& body = *run.Domain->Bodies[b];
        ASSERT_EQ(body.MembraneCount, 1u);
        for (CMPMFENode& n : body.Nodes) {
            n.Velocity[0] = r * n.Position[0];
            n.Velocity[1] = r * n.Position[1] / 2;
            for (int d = 0; d < 3; ++d)
                n.NewPosition[d] = n.Position[d] + run.Solver.DTn1 * n.Velocity[d];
        }
        run.Solver.FEMPStep->ParticleStressUpdate(run.Domain.get(), b);
    }
    const CMembraneElement& q = run.Domain->Bodies[0]->Membranes[0];
    const CMembraneElement& t = run.Domain->Bodies[1]->Membranes[0];
    EXPECT_TRUE(t.Triangle);
    EXPECT_GT(q.MeanStress, 0.0);
    EXPECT_NEAR(t.MeanStress, q.MeanStress, 1e-9 * q.MeanStress);
    EXPECT_NEAR(t[MPM::DevStressXX], q[MPM::DevStressXX], 1e-9 * q.MeanStress);
    EXPECT_NEAR(t[MPM::DevStressYY], q[MPM::DevStressYY], 1e-9 * q.MeanStress);
    EXPECT_NEAR(t[MPM::DevStressXY], 0.0, 1e-9 * q.MeanStress);
    // Both thin by the material's Poisson ratio.
    EXPECT_LT(t.Thickness, 1e-4);
    EXPECT_NEAR(t.Thickness, q.Thickness, 1e-15);
    // The triangle's stress pulls its corners inward: the internal force
    // (which the grid takes with the opposite sign) points outward, as at
    // the square's matching corner.
    EXPECT_LT(run.Domain->Bodies[1]->Nodes[0].NodalForce[0], 0.0);
    EXPECT_LT(run.Domain->Bodies[0]->Nodes[0].NodalForce[0], 0.0);
}

TEST(FEMPStep, MembranesThatTakeNoCompressionCarryTensionAlongTheStretch)
{
    // A 1 mm square (E = 1 GPa, nu = 0.25) strained in one step by a uniform
    // motion; the resultants that reach its nodes, read back from the forces
    // of its first two corners, against the tension-field answers in
    // units of E e t (e = r dt): stretched both ways it carries its elastic
    // stress; stretched along x and squeezed across it wrinkles and carries
    // the uniaxial tension E e1 t along x (not the E e t / (1 + nu) its
    // elastic stress holds there); sheared it wrinkles along the diagonal;
    // squeezed both ways it is slack.
    struct Case
    {
        const char* name;
        double gxx, gxy, gyx, gyy; // velocity gradient over r
        double nxx, nyy, nxy;      // resultants over E e t
    };
    const double nu = 0.25, plane = 1.0 / (1.0 - nu * nu);
    const Case cases[] = {
        {"taut", 1.0, 0.0, 0.0, 0.5, plane * (1.0 + nu / 2), plane * (0.5 + nu), 0.0},
        {"wrinkled across", 1.0, 0.0, 0.0, -1.0, 1.0, 0.0, 0.0},
        {"wrinkled on the diagonal", 0.0, 1.0, 1.0, 0.0, 0.5, 0.5, 0.5},
        {"slack", -1.0, 0.0, 0.0, -0.5, 0.0, 0.0, 0.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        HybridRun run;
        ASSERT_TRUE(run.Load("square.xmp", StepModel(R"(
    <Body name="quad" type="PointForMembrane" material="fabric"><Geometry>
      <Point x="0.002" y="0.002" z="0.004"/><Point x="0.003" y="0.002" z="0.004"/>
      <Point x="0.003" y="0.003" z="0.004"/><Point x="0.002" y="0.003" z="0.004"/>
      <Element id0="1" id1="2" id2="3" id3="4" thickness="1e-4" area="1e-6"/>
    </Geometry></Body>)")))
            << run.Error << run.Console.str();
        Prepare(run);
        CBody& body = *run.Domain->Bodies[0];
        const double r = 100.0, dt = run.Solver.DTn1, a = 0.001, t = 1e-4, E = 1.0e9;
        for (CMPMFENode& n : body.Nodes) {
            const double x = n.Position[0] - 0.002, y = n.Position[1] - 0.002;
            n.Velocity[0] = r * (k.gxx * x + k.gxy * y);
            n.Velocity[1] = r * (k.gyx * x + k.gyy * y);
            for (int d = 0; d < 3; ++d)
                n.NewPosition[d] = n.Position[d] + dt * n.Velocity[d];
        }
        run.Solver.FEMPStep->ParticleStressUpdate(run.Domain.get(), 0);
        // Corner forces of a square of side a: f0 = -(Nxx + Nxy, Nxy + Nyy) a/2,
        // f1 = (Nxx - Nxy, Nxy - Nyy) a/2.
        const double* f0 = body.Nodes[0].NodalForce;
        const double* f1 = body.Nodes[1].NodalForce;
        const double unit = E * r * dt * t;
        const double nxy = -(f0[0] + f1[0]) / a, nxx = (f1[0] - f0[0]) / a, nyy = -(f0[1] + f1[1]) / a;
        EXPECT_NEAR(nxx / unit, k.nxx, 1e-4);
        EXPECT_NEAR(nyy / unit, k.nyy, 1e-4);
        EXPECT_NEAR(nxy / unit, k.nxy, 1e-4);
    }
}

TEST(FEMPStep, ForceFirstMembraneStrainsWithTheMoveOfItsNodesSinceTheLastStressUpdate)
{
    // With USF the stress update opens the step, before the nodes move. A
    // 1 mm square whose nodes carry a stretch along x in the grid's
    // velocity, but have not moved, stays unstrained; moved by a stretch e
    // along y, it carries the resultants of that move (E e t / (1 - nu^2)
    // across, nu times that along), whatever velocity the grid holds.
    HybridRun run;
    ASSERT_TRUE(run.Load("square.xmp", StepModel(R"(
    <Body name="quad" type="PointForMembrane" material="fabric"><Geometry>
      <Point x="0.002" y="0.002" z="0.004"/><Point x="0.003" y="0.002" z="0.004"/>
      <Point x="0.003" y="0.003" z="0.004"/><Point x="0.002" y="0.003" z="0.004"/>
      <Element id0="1" id1="2" id2="3" id3="4" thickness="1e-4" area="1e-6"/>
    </Geometry></Body>)")))
        << run.Error << run.Console.str();
    Prepare(run);
    CFEMPStep& step = *run.Solver.FEMPStep;
    step.MPMScheme = 2;
    CBody& body = *run.Domain->Bodies[0];
    const double r = 100.0, a = 0.001, t = 1e-4, E = 1.0e9, nu = 0.25, e = 1e-4;
    for (CMPMFENode& n : body.Nodes)
        n.Velocity[0] = r * (n.Position[0] - 0.002);
    run.Domain->Grid->NodeListClear(false);
    step.GridMomentumInitial(run.Domain.get(), 0);
    step.ParticleStressUpdate(run.Domain.get(), 0);
    for (const CMPMFENode& n : body.Nodes)
        for (int d = 0; d < 3; ++d)
            EXPECT_EQ(n.NodalForce[d], 0.0);

    for (CMPMFENode& n : body.Nodes) {
        n.Position[1] = 0.002 + (1.0 + e) * (n.Position[1] - 0.002);
        n.NodalForce[0] = n.NodalForce[1] = n.NodalForce[2] = 0.0;
    }
    step.ParticleStressUpdate(run.Domain.get(), 0);
    // Corner forces of an a x b rectangle: f0 = -(Nxx b + Nxy a, Nxy b + Nyy a)/2,
    // f1 = (Nxx b - Nxy a, Nxy b - Nyy a)/2.
    const double* f0 = body.Nodes[0].NodalForce;
    const double* f1 = body.Nodes[1].NodalForce;
    const double b = (1.0 + e) * a, unit = E * e * t / (1.0 - nu * nu);
    EXPECT_NEAR((f1[0] - f0[0]) / b / unit, nu, 1e-3);
    EXPECT_NEAR(-(f0[1] + f1[1]) / a / unit, 1.0, 1e-3);
    EXPECT_NEAR(-(f0[0] + f1[0]) / a / unit, 0.0, 1e-3);
}

TEST(FEMPStep, NodePhasesLeaveTheNodeVelocityNextToAFixedFaceAndCapIt)
{
    HybridRun run;
    std::string star = kStar;
    // The star near the fixed face x = 0.
    const std::pair<std::string, std::string> moves[] = {{"x=\"0.004\"", "x=\"0.0003\""},
                                                         {"x=\"0.005\"", "x=\"0.0013\""}};
    for (const auto& m : moves)
        for (std::size_t at = star.find(m.first); at != std::string::npos; at = star.find(m.first))
            star.replace(at, m.first.size(), m.second);
    ASSERT_TRUE(run.Load("fixed.xmp", StepModel(star, 1))) << run.Error << run.Console.str();
    Prepare(run);
    CBody& body = *run.Domain->Bodies[0];
    for (CMPMFENode& n : body.Nodes)
        n.Velocity[0] = n.Velocity[1] = 5.0;
    run.Domain->Grid->NodeListClear(false);
    run.Solver.FEMPStep->GridMomentumInitial(run.Domain.get(), 0);
    // Node 1 sits in the first cell, next to the fixed face: like a particle
    // there it keeps its own velocity (the face acts on the grid nodes, not
    // on the structure's nodes), and maps it to the grid.
    for (const CMPMFENode& n : body.Nodes) {
        EXPECT_EQ(n.Velocity[0], 5.0);
        EXPECT_EQ(n.Velocity[1], 5.0);
    }
    CGrid& grid = *run.Domain->Grid;
    const CGridNodeProperty* face = grid.Nodes[grid.Cells[body.Nodes[0].Cell]->Node[0]]->GetGridNodeByCom(0);
    ASSERT_NE(face, nullptr);
    EXPECT_GT(face->Mass, 0.0);
    EXPECT_NEAR(face->Momentum[0], 5.0 * face->Mass, 1e-12 * face->Mass);
    // The face's rules then hold the node on it: no momentum, no force.
    grid.Nodes[grid.Cells[body.Nodes[0].Cell]->Node[0]]->ApplyBoundaryConditions();
    EXPECT_EQ(face->Momentum[0], 0.0);

    run.Solver.FEMPStep->MaxVelocity = 1.0;
    run.Solver.FEMPStep->ParticlePositionUpdate(run.Domain.get(), 0);
    for (const CMPMFENode& n : body.Nodes)
        for (int d = 0; d < 3; ++d)
            EXPECT_LE(std::fabs(n.Velocity[d]), 1.0);
}

namespace {

// A free membrane strip of length L by 1 mm in square elements of the given
// size, lying across 1 mm grid cells in the plane z = 2.5 mm.
std::string StripModel(const char* scheme, double factor, double poisson, double element, double length)
{
    char geometry[300];
    std::snprintf(geometry, sizeof geometry,
                  R"(<Geometry length_direction="0" length="%g" length_dp="%g" width_direction="1" width="0.001"
                width_dp="%g" thickness="1e-4" x0="0.002" y0="0.0022" z0="0.0025"/>)",
                  length, element, element);
    char material[200];
    std::snprintf(material, sizeof material,
                  R"(<StrengthModel type="Elastic_2D" Young="7.0e10" Poisson="%g" bq1="0" bq2="0"/>)", poisson);
    // A factor of 0 leaves the step at the default factor.
    char step[60] = "";
    if (factor > 0.0)
        std::snprintf(step, sizeof step, R"(<TimeStep factor="%g"/>)", factor);
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide>
  <Header><Name value="strip"/></Header>
  <Material name="sheet"><ReferenceDensity value="2700"/>
    )") + material + R"(</Material>
  <Component name="strip">
    <Body name="strip" type="RectangluarForMembrane" material="sheet">
      )" + geometry + R"(
    </Body>
  </Component>
  <Grid gimp="0" mass_cutoff="1.0e-15">
    <Cell type="regular">
      <DCell dx="0.001" dy="0.001" dz="0.001"/>
      <XMin value="-0.004" boundary="0"/> <XMax value="0.048" boundary="0"/>
      <YMin value="-0.002" boundary="0"/> <YMax value="0.006" boundary="0"/>
      <ZMin value="0" boundary="0"/>      <ZMax value="0.005" boundary="0"/>
    </Cell>
  </Grid>
  <Solution algorithm=")" + scheme + R"(" Integration="expl">
    )" + step + R"(
    <EndTime value="1"/>
  </Solution>
</Orvantide>
)";
}

} // namespace

TEST(HybridSolver, MembraneStripPulledApartGoesSlackWithoutGainingEnergy)
{
    // The two halves of a free strip move apart at v0. A tension wave of
    // rho c v0 runs from the middle to each free end (c = sqrt(E/rho) in a
    // strip free at its sides), reflects there as the release, and after
    // L/c each half moves back at v0 without stress; the halves then push
    // into each other, which a membrane that takes no compression does not
    // resist. The mean velocity of the left half ramps from -v0 to v0 over
    // L/c: its crossings of -v0/2 and v0/2 lie L/(2c) apart. Kinetic energy
    // turns into strain energy and back; the strip's total energy, the
    // kinetic energy of its nodes plus the work stored in its elements,
    // never rises above its start.
    struct Case
    {
        const char* scheme;
        double factor, poisson, element;
        bool compression = false;
    };
    const double v0 = 50.0, L = 0.04, E = 7.0e10, rho = 2700.0, c = std::sqrt(E / rho);
    for (const Case& k : {Case{"MUSL", 0.5, 0.0, 0.0005}, Case{"MUSL", 0.5, 0.3, 0.0005}, Case{"USL", 0.5, 0.3, 0.0005},
                          Case{"MUSL", 0.3, 0.3, 0.0005}, Case{"MUSL", 0.5, 0.3, 0.00025},
                          // The force-first step strains its elements with the
                          // move their nodes made since the last stress update;
                          // with the grid velocity before the step's forces it
                          // gained energy in proportion to the step (1.029 at
                          // 0.5, 1.038 at the default factor).
                          Case{"USF", 0.15, 0.3, 0.0005}, Case{"USF", 0.5, 0.3, 0.0005},
                          Case{"USF", 0.0, 0.3, 0.0005}, Case{"USF", 0.5, 0.0, 0.0005},
                          // A membrane that resists compression stays
                          // elastic: the halves meet, and a compression wave
                          // turns them round again.
                          Case{"MUSL", 0.5, 0.3, 0.0005, true}}) {
        SCOPED_TRACE(std::string(k.scheme) + " factor " + std::to_string(k.factor) + " Poisson " +
                     std::to_string(k.poisson) + " element " + std::to_string(k.element) +
                     (k.compression ? " resisting compression" : ""));
        HybridRun run;
        ASSERT_TRUE(run.Load("strip.xmp", StripModel(k.scheme, k.factor, k.poisson, k.element, L)))
            << run.Error << run.Console.str();
        run.Solver.FEMPStep->MembraneCompression = k.compression;
        CBody& strip = *run.Domain->Bodies[0];
        ASSERT_EQ(strip.MembraneCount, static_cast<unsigned>(std::lround(L / k.element) * std::lround(0.001 / k.element)));
        const double middle = 0.002 + L / 2;
        double leftMass = 0.0;
        for (CMPMFENode& n : strip.Nodes) {
            const bool left = n.Position[0] < middle - 1e-9;
            n.Velocity[0] = left ? -v0 : v0;
            if (left)
                leftMass += n.Mass;
        }
        const double e0 = run.KineticEnergy(0);
        auto leftVelocity = [&]() {
            double p = 0.0;
            for (const CMPMFENode& n : strip.Nodes)
                if (n.Position[0] < middle - 1e-9)
                    p += n.Mass * n.Velocity[0];
            return p / leftMass;
        };
        Crossings left(-v0, 1.0);
        double highest = 0.0, fastest = 0.0;
        while (run.Solver.CurrentTime < 1.6 * L / c) {
            run.Step();
            double work = 0.0;
            for (const CMembraneElement& e : strip.Membranes)
                work += e.InternalEnergy;
            highest = std::max(highest, (run.KineticEnergy(0) + work) / e0);
            left.Add(run.Solver.CurrentTime, leftVelocity());
            for (const CMPMFENode& n : strip.Nodes)
                for (int d = 0; d < 3; ++d)
                    fastest = std::max(fastest, std::fabs(n.Velocity[d]));
        }
        // Sampled at the end of each explicit step, kinetic and strain
        // energy may swing by a fraction of c dt / L about what the strip
        // holds (1.4 % here at the factor 0.5).
        EXPECT_LE(highest, 1.02);
        // The grid's smoothing of the velocity jump overshoots at the
        // middle (to 1.5 v0); a strip that makes energy runs far beyond.
        EXPECT_LT(fastest, 2.0 * v0);
        ASSERT_GT(left.First, 0.0);
        ASSERT_GT(left.Second, 0.0);
        EXPECT_NEAR(left.Second - left.First, L / (2.0 * c), 0.05 * L / (2.0 * c));
        // The halves move back at v0, less what the release leaves in the
        // grid's transfer and, with a Poisson ratio, in the strip's
        // breathing across its width (0.93-0.95 v0 with 0.3). Resisting
        // compression, the left half's velocity ramps down again from v0
        // at L/c, to -v0 at 2L/c.
        const double end = run.Solver.CurrentTime;
        const double expected = k.compression ? v0 * (3.0 - 2.0 * end * c / L) : v0;
        EXPECT_NEAR(leftVelocity(), expected, (k.poisson > 0.0 ? 0.08 : 0.05) * v0);
    }
}

namespace {

// Two bar lines (Elastic_1D, E 1e8, rho 1000, 2.5 mm square) of length L in
// 0.625 mm bars, one per component, at +vLeft and -vRight meeting at x = 0
// along the line y = z = at, on a grid of 1.25 mm cells; the y and z faces
// lie at lo and hi with the given code.
struct BarPairCase
{
    const char* name;
    double length, at, lo, hi;
    int code;
    const char* scheme = "MUSL";
    int gimp = 0;
    double vLeft = 1.0, vRight = 1.0;
    bool membrane = false;
    double poisson = 0.0;
    // A strip's first width node: off the node planes y = const by default.
    double widthFrom = -0.0009;
    // The sideways momentum either body may take, over m v0.
    double sideways = 1e-10;
};

std::string BarPairModel(const BarPairCase& k)
{
    const double h = 0.00125, xEnd = k.length + 4 * h;
    // A bar line along x, or a membrane strip 2.5 mm wide along y, in the
    // plane z = at, its nodes off the node planes y = const.
    auto body = [&](const char* name, double x0, double vx) {
        char text[1024];
        if (k.membrane)
            std::snprintf(text, sizeof text, R"(
    <Body name="%s" type="RectangluarForMembrane" material="cord">
      <Geometry length_direction="0" length="%.17g" length_dp="0.000625" width_direction="1" width="0.0025"
                width_dp="0.000625" thickness="0.0025" x0="%.17g" y0="%.17g" z0="%.17g"/>
      <InitialVelocity vx="%.17g"/>
    </Body>)",
                          name, k.length, x0, k.widthFrom, k.at, vx);
        else
            std::snprintf(text, sizeof text, R"(
    <Body name="%s" type="LineForBar" material="cord">
      <Geometry nb_lines="1" extend_direction="0" expand_direction="1" length="%.17g" element_size="0.000625"
                sectional_area="6.25e-6" x0="%.17g" y0="%.17g" z0="%.17g"/>
      <InitialVelocity vx="%.17g"/>
    </Body>)",
                          name, k.length, x0, k.at, k.at, vx);
        return std::string(text);
    };
    char grid[1024];
    std::snprintf(grid, sizeof grid, R"(
  <Grid gimp="%d" mass_cutoff="1.0e-15">
    <Cell type="regular">
      <DCell dx="0.00125" dy="0.00125" dz="0.00125"/>
      <XMin value="%.17g" boundary="0"/> <XMax value="%.17g" boundary="0"/>
      <YMin value="%.17g" boundary="%d"/> <YMax value="%.17g" boundary="%d"/>
      <ZMin value="%.17g" boundary="%d"/> <ZMax value="%.17g" boundary="%d"/>
    </Cell>
  </Grid>
  <Contact enable="1" ContactType="1"/>
  <Solution algorithm="%s" Integration="expl">
    <EndTime value="1"/>
  </Solution>
</Orvantide>
)",
                  k.gimp, -xEnd, xEnd, k.lo - (k.membrane ? 0.00125 : 0.0), k.code, k.hi + (k.membrane ? 0.00125 : 0.0),
                  k.code, k.lo, k.code, k.hi, k.code, k.scheme);
    char material[300];
    std::snprintf(material, sizeof material, R"(<StrengthModel type="%s" Young="1.0e8" Poisson="%g" bq1="0" bq2="0"/>)",
                  k.membrane ? "Elastic_2D" : "Elastic_1D", k.poisson);
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide>
  <Header><Name value="bars"/></Header>
  <Material name="cord">
    <ReferenceDensity value="1000"/>
    )") + material + R"(
  </Material>
  <Component name="left">)" + body("left", -k.length, k.vLeft) + R"(
  </Component>
  <Component name="right">)" + body("right", 0.0, -k.vRight) + R"(
  </Component>)" + grid;
}

} // namespace

TEST(HybridSolver, BarLinesMeetingOnAnyLineOfTheGridExchangeTheirVelocities)
{
    // Two equal bodies in two components meet head on: after 2L/c they
    // part with their velocities exchanged, wherever their common line lies
    // in the grid and whatever faces lie beside it. Their momentum is kept,
    // nothing moves them sideways, and the contact adds no energy. The rows
    // are the placements where rounding in the contact normal could grow:
    // bars on a node line, strips in a node plane or with their width nodes
    // on node planes, where a node an ulp across a plane turns its one-sided
    // mass gradient round in one body and not in the other.
    const double h = 0.00125;
    const BarPairCase cases[] = {
        {"node line, slip faces a cell away, 0.1 m", 0.1, 0.0, -h, h, 2},
        {"node line, slip faces a cell away, 0.05 m", 0.05, 0.0, -h, h, 2},
        {"node line, slip faces a cell away, 0.2 m", 0.2, 0.0, -h, h, 2},
        {"node line, free faces far, 0.05 m", 0.05, 0.0, -6 * h, 6 * h, 0},
        {"node line, free faces far, 0.1 m", 0.1, 0.0, -6 * h, 6 * h, 0},
        {"node line, free faces far, 0.2 m", 0.2, 0.0, -6 * h, 6 * h, 0},
        {"node line on slip faces", 0.1, 0.0, 0.0, 2 * h, 2},
        {"node line, slip faces a cell away, USL", 0.1, 0.0, -h, h, 2, "USL"},
        {"node line, slip faces a cell away, USF", 0.1, 0.0, -h, h, 2, "USF"},
        {"node line, slip faces a cell away, GIMP", 0.1, 0.0, -h, h, 2, "MUSL", 1},
        {"node line, free faces far, USF", 0.1, 0.0, -6 * h, 6 * h, 0, "USF"},
        {"node line, free faces far, GIMP", 0.1, 0.0, -6 * h, 6 * h, 0, "MUSL", 1},
        {"node line, slip faces a cell away, target at rest", 0.1, 0.0, -h, h, 2, "MUSL", 0, 1.0, 0.0},
        {"0.01 cell off a node line", 0.1, 0.01 * h, -6 * h, 6 * h, 0},
        {"0.1 cell off a node line", 0.1, 0.1 * h, -6 * h, 6 * h, 0},
        {"0.3 cell off a node line, USF", 0.1, 0.3 * h, -6 * h, 6 * h, 0, "USF"},
        {"cell centre, free faces far", 0.1, 0.5 * h, -6 * h, 6 * h, 0},
        {"cell centre, slip faces a cell away", 0.1, 0.5 * h, -h, 2 * h, 2},
        {"cell centre, slip faces on its cell's sides", 0.1, 0.5 * h, 0.0, h, 2},
        {"strip at a cell centre", 0.1, 0.5 * h, -6 * h, 6 * h, 0, "MUSL", 0, 1.0, 1.0, true},
        {"strip on a node plane", 0.1, 0.0, -6 * h, 6 * h, 0, "MUSL", 0, 1.0, 1.0, true},
        {"strip on a node plane, slip faces a cell away", 0.1, 0.0, -h, h, 2, "MUSL", 0, 1.0, 1.0, true},
        {"strip on a node plane, USF", 0.1, 0.0, -6 * h, 6 * h, 0, "USF", 0, 1.0, 1.0, true},
        {"strip at a cell centre, Poisson 0.3", 0.1, 0.5 * h, -6 * h, 6 * h, 0, "MUSL", 0, 1.0, 1.0, true, 0.3},
        {"strip on a node plane, Poisson 0.3", 0.1, 0.0, -6 * h, 6 * h, 0, "MUSL", 0, 1.0, 1.0, true, 0.3},
        {"strip at a cell centre, slip faces a cell away, Poisson 0.3", 0.1, 0.5 * h, -h, 2 * h, 2, "MUSL", 0, 1.0, 1.0,
         true, 0.3},
        {"width nodes on node planes", 0.1, 0.5 * h, -6 * h, 6 * h, 0, "MUSL", 0, 1.0, 1.0, true, 0.0, -h},
        {"width nodes on node planes, strip on a node plane", 0.1, 0.0, -6 * h, 6 * h, 0, "MUSL", 0, 1.0, 1.0, true, 0.0,
         -h},
        {"width nodes on node planes, slip faces a cell away", 0.1, 0.0, -h, h, 2, "MUSL", 0, 1.0, 1.0, true, 0.0, -h},
        {"width nodes on node planes, USF", 0.1, 0.0, -6 * h, 6 * h, 0, "USF", 0, 1.0, 1.0, true, 0.0, -h},
        {"width nodes on node planes, Poisson 0.3", 0.1, 0.0, -6 * h, 6 * h, 0, "MUSL", 0, 1.0, 1.0, true, 0.3, -h},
        // The slip faces take sideways momentum of both strips alike as
        // their edges spread (3e-8 m v0, not the contact's: that would
        // part them); GIMP's trace shares of a node beyond a strip's end
        // tilt the normal a little (5e-9 m v0).
        {"width nodes on node planes, slip faces a cell away, Poisson 0.3", 0.1, 0.0, -h, h, 2, "MUSL", 0, 1.0, 1.0, true,
         0.3, -h, 1e-6},
        {"width nodes on node planes, GIMP", 0.1, 0.0, -6 * h, 6 * h, 0, "MUSL", 1, 1.0, 1.0, true, 0.0, -h, 1e-6},
        {"width nodes a tenth of a cell off node planes", 0.1, 0.0, -6 * h, 6 * h, 0, "MUSL", 0, 1.0, 1.0, true, 0.0,
         -0.9 * h},
    };
    const double c = std::sqrt(1.0e8 / 1000.0);
    for (const BarPairCase& k : cases) {
        SCOPED_TRACE(k.name);
        HybridRun run;
        ASSERT_TRUE(run.Load("pair.xmp", BarPairModel(k))) << run.Error << run.Console.str();
        // The strips resist compression: plates of their own in their plane.
        run.Solver.FEMPStep->MembraneCompression = true;
        double mLeft, pLeft, mRight, pRight;
        run.Sums(0, 0, mLeft, pLeft);
        run.Sums(1, 0, mRight, pRight);
        const double v0 = std::max(k.vLeft, k.vRight), m = mLeft + mRight, p0 = pLeft + pRight;
        run.Domain->Statistic(2);
        const double e0 = run.Domain->TotalEnergy;
        double high = e0, swing = 0.0, drift = 0.0, side = 0.0;
        while (run.Solver.CurrentTime < 1.2 * 2.0 * k.length / c) {
            run.Step();
            run.Domain->Statistic(2);
            high = std::max(high, run.Domain->TotalEnergy);
            swing = std::max(swing, c * run.Solver.DTn1 / k.length);
            run.Sums(0, 0, mLeft, pLeft);
            run.Sums(1, 0, mRight, pRight);
            drift = std::max(drift, std::fabs(pLeft + pRight - p0));
            for (int a : {1, 2}) {
                run.Sums(0, a, mLeft, pLeft);
                run.Sums(1, a, mRight, pRight);
                side = std::max({side, std::fabs(pLeft), std::fabs(pRight)});
            }
        }
        EXPECT_NEAR(run.MeanVelocity(0, 0), -k.vRight, 0.05 * v0);
        EXPECT_NEAR(run.MeanVelocity(1, 0), k.vLeft, 0.05 * v0);
        // Grid nodes below the mass cut-off (a trace of an end node's mass a
        // cell on) drop their share of the force: up to 7e-10 m v0.
        EXPECT_LT(drift, 1e-8 * m * v0);
        EXPECT_LT(side, k.sideways * m * v0);
        // The reported energy (kinetic energy of the nodes, a half step
        // ahead of the work summed in the elements) swings by up to c dt / L
        // about what the bodies hold (1 % for the 0.05 m bars); the release
        // takes a few percent.
        EXPECT_LE(high, (1.0 + swing) * e0);
        EXPECT_LE(run.Domain->TotalEnergy, e0);
        EXPECT_GE(run.Domain->TotalEnergy, 0.95 * e0);
    }
}

TEST(HybridSolver, GimpBarsAndStripsStopAtTheFacePlane)
{
    // With GIMP weights a node on a face's plane still takes a sixteenth of
    // the velocity of the free grid node a cell inside (the padding node
    // beyond the plane is held at rest), so a node pressed against a held
    // face could cross the plane, where the grid's mapping box ends. A node
    // never passes the plane of a fixed, slip or one-sided face: it stops on
    // it, and the face takes the momentum of the motion it cut, so the
    // body's energy never rises above its start, its reported velocity is
    // the one its nodes move with (to 2e-9 v0), and the face's impulse is
    // its momentum change. Bodies starting on the face's plane keep their
    // end nodes.
    struct Case
    {
        const char* name;
        bool membrane = true;
        int code = 4;
        double v0 = 200.0;
        const char* x0 = "0.0001220703125"; // a quarter cell off the face's plane
        double poisson = 0.0;
        const char* scheme = "MUSL";
    };
    const char* onFace = "0";         // the end node on the face's plane
    const char* cellAway = "0.0005";  // on the node plane a cell inside
    const Case cases[] = {
        {"strip, one-sided face"},
        {"strip, one-sided face, 1 m/s", true, 4, 1.0},
        {"strip on the face plane, one-sided face", true, 4, 200.0, onFace},
        {"strip on the face plane, one-sided face, 1 m/s", true, 4, 1.0, onFace},
        {"strip on a node plane a cell away, one-sided face", true, 4, 200.0, cellAway},
        {"strip, one-sided face, Poisson 0.3", true, 4, 200.0, "0.0001220703125", 0.3},
        {"strip, one-sided face, Poisson 0.3, 1 m/s", true, 4, 1.0, "0.0001220703125", 0.3},
        {"strip on the face plane, one-sided face, Poisson 0.3", true, 4, 200.0, onFace, 0.3},
        {"strip, one-sided face, USF", true, 4, 200.0, "0.0001220703125", 0.0, "USF"},
        {"strip, one-sided face, USL", true, 4, 200.0, "0.0001220703125", 0.0, "USL"},
        {"strip, fixed face", true, 1},
        {"strip, fixed face, 1 m/s", true, 1, 1.0},
        {"strip on the face plane, fixed face, Poisson 0.3", true, 1, 200.0, onFace, 0.3},
        {"strip, slip face", true, 2},
        {"strip, slip face, 1 m/s, USF", true, 2, 1.0, "0.0001220703125", 0.0, "USF"},
        {"strip on the face plane, slip face", true, 2, 200.0, onFace},
        {"bar line, one-sided face", false},
        {"bar line, one-sided face, 1 m/s", false, 4, 1.0},
        {"bar line on the face plane, one-sided face", false, 4, 200.0, onFace},
        {"bar line on the face plane, one-sided face, 1 m/s", false, 4, 1.0, onFace},
        {"bar line on a node plane a cell away, one-sided face, USF", false, 4, 200.0, cellAway, 0.0, "USF"},
        {"bar line, fixed face", false, 1},
        {"bar line on the face plane, fixed face, 1 m/s", false, 1, 1.0, onFace},
        {"bar line, slip face", false, 2},
        {"bar line, slip face, 1 m/s, USF", false, 2, 1.0, "0.0001220703125", 0.0, "USF"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::string text = FaceModel(k.membrane, k.code, false);
        auto replace = [&](const std::string& from, const std::string& to) { ReplaceIn(text, from, to); };
        replace("gimp=\"0\"", "gimp=\"1\"");
        replace("algorithm=\"MUSL\"", std::string("algorithm=\"") + k.scheme + "\"");
        replace("x0=\"0.0001220703125\"", std::string("x0=\"") + k.x0 + "\"");
        if (k.poisson > 0.0)
            replace("Poisson=\"0\"", "Poisson=\"0.3\"");
        // The slow rows: a softer, lighter material (wave speed 316 m/s), so
        // that the nodes reach the face in a few thousand steps.
        const bool slow = k.v0 < 10.0;
        if (slow) {
            replace("vx=\"-200\"", "vx=\"-1\"");
            replace("value=\"2700\"", "value=\"1000\"");
            replace("Young=\"7.0e10\"", "Young=\"1.0e8\"");
        }
        replace("</Orvantide>", "  <Output><BoundaryForce Output=\"1\"/></Output>\n</Orvantide>");
        HybridRun run;
        ASSERT_TRUE(run.Load("face.xmp", text)) << run.Error << run.Console.str();
        ASSERT_TRUE(run.Solver.CalBoundaryForce);
        const CBody& body = *run.Domain->Bodies[0];
        const CGrid& grid = *run.Domain->Grid;
        double m, p0;
        run.Sums(0, 0, m, p0);
        run.Domain->Statistic(2);
        const double e0 = run.Domain->TotalEnergy;
        std::vector<double> before(body.Nodes.size());
        double apart = 0.0, high = e0, lowest = 1.0, impulse = 0.0;
        bool left = false;
        const double end = slow ? 1.0e-3 : 3.0e-5;
        auto front = [&]() {
            double x = 0.0;
            for (const CMPMFENode& node : body.Nodes)
                x = std::max(x, node.Position[0]);
            return x;
        };
        while (run.Solver.CurrentTime < end && front() < 0.046 - 0.0005) {
            for (std::size_t i = 0; i < before.size(); ++i)
                before[i] = body.Nodes[i].Position[0];
            try {
                run.Step();
            } catch (const CException& e) {
                ADD_FAILURE() << e.Message << " at step " << run.Solver.IStep;
                break;
            }
            double moved = 0.0;
            for (std::size_t i = 0; i < before.size(); ++i) {
                const CMPMFENode& node = body.Nodes[i];
                moved += node.Mass * (node.Position[0] - before[i]);
                lowest = std::min(lowest, node.Position[0]);
                left = left || node.OutOfGrid;
            }
            impulse += grid.BoundaryForce[0][0] * run.Solver.DTn1;
            run.Domain->Statistic(2);
            apart = std::max(apart, std::fabs(body.MeanVelocity[0] - moved / (m * run.Solver.DTn1)));
            high = std::max(high, run.Domain->TotalEnergy);
            // A run that gained energy has failed: it is not followed further.
            if (!(high < 1.1 * e0))
                break;
        }
        double m1, p1;
        run.Sums(0, 0, m1, p1);
        EXPECT_FALSE(left);
        EXPECT_GE(lowest, 0.0);
        EXPECT_LE(high, e0);
        EXPECT_LT(apart, 1e-6 * k.v0);
        EXPECT_GT(p1 - p0, 0.01 * m * k.v0);
        EXPECT_NEAR(impulse / (p1 - p0), 1.0, 1e-3);
    }
}

TEST(HybridSolver, StripsAndBarLinesLeavingThroughAFreeFaceGainNoEnergy)
{
    // A body at -200 m/s flies out of the grid through a free face: each node
    // that finds no cell leaves the computation, and so do its elements. A
    // membrane element kept straining with the velocity of a node that had
    // left, though that node no longer moved: the strip's energy rose
    // (linear weights: 1.00024 of the start by 100 us; GIMP: 1e19 times,
    // the run stopped on a step of 3e-17 s).
    struct Case
    {
        const char* name;
        bool membrane = true;
        bool gimp = true;
        const char* scheme = "MUSL";
        bool poisson = false;
    };
    const Case cases[] = {{"strip"},
                          {"strip, linear weights", true, false},
                          {"strip, USF", true, true, "USF"},
                          {"strip, USL, Poisson 0.3", true, true, "USL", true},
                          {"bar line", false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::string text = FaceModel(k.membrane, 0, false);
        auto replace = [&](const std::string& from, const std::string& to) { ReplaceIn(text, from, to); };
        if (k.gimp)
            replace("gimp=\"0\"", "gimp=\"1\"");
        replace("algorithm=\"MUSL\"", std::string("algorithm=\"") + k.scheme + "\"");
        if (k.poisson)
            replace("Poisson=\"0\"", "Poisson=\"0.3\"");
        HybridRun run;
        ASSERT_TRUE(run.Load("leave.xmp", text)) << run.Error << run.Console.str();
        run.Domain->Statistic(2);
        const double e0 = run.Domain->TotalEnergy;
        double high = e0;
        while (run.Solver.CurrentTime < 1.0e-4 && high < 1.1 * e0) {
            try {
                run.Step();
            } catch (const CException& e) {
                ADD_FAILURE() << e.Message << " at step " << run.Solver.IStep;
                break;
            }
            run.Domain->Statistic(2);
            high = std::max(high, run.Domain->TotalEnergy);
        }
        std::size_t out = 0;
        for (const CMPMFENode& node : run.Domain->Bodies[0]->Nodes)
            out += node.OutOfGrid ? 1 : 0;
        // About half of the body has left.
        EXPECT_GT(out, run.Domain->Bodies[0]->Nodes.size() / 3);
        EXPECT_LE(high, e0 * (1.0 + 1e-12));
    }
}

namespace {

// Two membrane strips of one material, 0.05 m by 2.5 mm, at +-v0 head on
// along axis `along`, their width along axis `across`, in a grid of
// 1.25 mm cells, as a user writes them. `gap` parts their ends, `shift`
// moves both along their length, `lift` moves their plane off the node
// plane through it.
struct HeadOnStrips
{
    const char* name;
    double poisson = 0.0;
    const char* scheme = "MUSL";
    int gimp = 0, contactType = 1, along = 0, across = 1;
    double gap = 0.0, shift = 0.0, lift = 0.0;
};

std::string HeadOnStripsModel(const HeadOnStrips& k)
{
    const int normal = 3 - k.along - k.across;
    const char* axis[3] = {"x", "y", "z"};
    auto strip = [&](const char* name, double start, double v) {
        double x[3];
        x[k.along] = start + k.shift;
        x[k.across] = 0.00375;
        x[normal] = 0.005 + k.lift;
        std::string s = std::string("<Component name=\"") + name + "\"><Body name=\"" + name +
                        "\" type=\"RectangluarForMembrane\" material=\"m\"><Geometry";
        for (int d = 0; d < 3; ++d)
            s += std::string(" ") + axis[d] + "0=\"" + std::to_string(x[d]) + "\"";
        s += " length_direction=\"" + std::to_string(k.along) + "\" length=\"0.05\" length_dp=\"0.000625\"" +
             " width_direction=\"" + std::to_string(k.across) +
             "\" width=\"0.0025\" width_dp=\"0.000625\" thickness=\"0.0025\"/><InitialVelocity";
        for (int d = 0; d < 3; ++d)
            s += std::string(" v") + axis[d] + "=\"" + (d == k.along ? std::to_string(v) : "0") + "\"";
        return s + "/></Body></Component>\n";
    };
    std::string cell;
    for (int d = 0; d < 3; ++d) {
        const std::string A = d == 0 ? "X" : (d == 1 ? "Y" : "Z");
        const bool length = d == k.along;
        cell += "<" + A + "Min value=\"" + (length ? "-0.07" : "0") + "\" boundary=\"0\"/><" + A + "Max value=\"" +
                (length ? "0.07" : "0.01") + "\" boundary=\"0\"/>";
    }
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide><Header><Name value="strips"/></Header><Material name="m"><ReferenceDensity value="1000"/>)") +
           "<StrengthModel type=\"IsoElastic\" Young=\"1.0e8\" Poisson=\"" + std::to_string(k.poisson) +
           "\" bq1=\"0\" bq2=\"0\"/></Material>\n" + strip("a", -0.05, 1.0) + strip("b", k.gap, -1.0) +
           "<Contact enable=\"1\" ContactType=\"" + std::to_string(k.contactType) + "\"/>\n<Grid gimp=\"" +
           std::to_string(k.gimp) +
           "\" mass_cutoff=\"1.0e-14\"><Cell type=\"regular\"><DCell dx=\"0.00125\" dy=\"0.00125\" dz=\"0.00125\"/>" +
           cell + "</Cell></Grid>\n<Solution algorithm=\"" + k.scheme +
           "\" Integration=\"expl\"><TimeStep factor=\"0.6\"/><EndTime value=\"1\"/></Solution></Orvantide>\n";
}

} // namespace

TEST(HybridSolver, MembraneStripsMeetingHeadOnReportTheMotionOfTheirNodes)
{
    // Membranes as the input makes them take no compression: each strip's
    // nodes are beads along its length, and the contact stops each bead
    // where the two fronts meet, so each strip's momentum falls as its
    // beads arrive, v0 (1 - (v0 t - gap / 2) / L) (the contact takes them
    // from up to a cell ahead of the front), the two strips' momenta stay
    // opposite and the arrived beads' energy is lost. The velocity the
    // listing reports for each strip, the mean of its node velocities, is
    // the one its nodes move with (their mass-weighted move over each
    // step). (The contact's correction of each strip's mapped momentum
    // reached the node positions and never their velocities: both strips
    // reported +-v0 and their whole energy to the end, while the fronts
    // piled up and strip a moved at 0.968 v0 by 0.5 ms.)
    const double h = 0.00125;
    const HeadOnStrips cases[] = {
        {"width nodes on node planes"},
        {"Poisson 0.3", 0.3},
        {"USF", 0.0, "USF"},
        {"USL", 0.0, "USL"},
        {"GIMP", 0.0, "MUSL", 1},
        {"contact type 0", 0.0, "MUSL", 0, 0},
        {"contact type 2", 0.0, "MUSL", 0, 2},
        {"a gap of 0.4 cell", 0.0, "MUSL", 0, 1, 0, 1, 0.4 * h},
        {"ends 0.3 cell off a node plane", 0.0, "MUSL", 0, 1, 0, 1, 0.0, 0.3 * h},
        {"along y", 0.0, "MUSL", 0, 1, 1, 0},
        {"width along z", 0.0, "MUSL", 0, 1, 0, 2},
        {"strips' plane at a cell centre, Poisson 0.3, USF", 0.3, "USF", 0, 1, 0, 1, 0.0, 0.0, 0.5 * h},
    };
    const double v0 = 1.0, L = 0.05;
    for (const HeadOnStrips& k : cases) {
        SCOPED_TRACE(k.name);
        HybridRun run;
        ASSERT_TRUE(run.Load("strips.xmp", HeadOnStripsModel(k))) << run.Error << run.Console.str();
        ASSERT_FALSE(run.Solver.FEMPStep->MembraneCompression);
        const int a = k.along;
        double m, p;
        run.Sums(0, a, m, p);
        ASSERT_NEAR(p, m * v0, 1e-12 * m * v0);
        run.Domain->Statistic(2);
        const double e0 = run.Domain->TotalEnergy;
        std::vector<double> before[2];
        double apart = 0.0, high = e0, drift = 0.0, early = 0.0, late = 0.0;
        while (run.Solver.CurrentTime < 1.5e-3) {
            for (unsigned b = 0; b < 2; ++b) {
                const CBody& body = *run.Domain->Bodies[b];
                before[b].resize(body.Nodes.size());
                for (std::size_t i = 0; i < body.Nodes.size(); ++i)
                    before[b][i] = body.Nodes[i].Position[a];
            }
            run.Step();
            run.Domain->Statistic(2);
            for (unsigned b = 0; b < 2; ++b) {
                const CBody& body = *run.Domain->Bodies[b];
                double moved = 0.0;
                for (std::size_t i = 0; i < body.Nodes.size(); ++i)
                    moved += body.Nodes[i].Mass * (body.Nodes[i].Position[a] - before[b][i]);
                apart = std::max(apart, std::fabs(body.MeanVelocity[a] - moved / (m * run.Solver.DTn1)));
            }
            high = std::max(high, run.Domain->TotalEnergy);
            double pa, pb;
            run.Sums(0, a, m, pa);
            run.Sums(1, a, m, pb);
            drift = std::max(drift, std::fabs(pa + pb));
            const double arrived = std::max(0.0, v0 * run.Solver.CurrentTime - 0.5 * k.gap) / L;
            const double beads = v0 * (1.0 - arrived), va = pa / m;
            early = std::max(early, beads - va);
            late = std::max(late, va - beads);
        }
        EXPECT_LT(apart, 1e-6 * v0);
        EXPECT_LT(drift, 1e-10 * m * v0);
        EXPECT_LE(high, e0 * (1.0 + 1e-12));
        EXPECT_LT(run.Domain->TotalEnergy, 0.99 * e0);
        // Beads stop from up to a cell and a half ahead of the front (two
        // and a half with GIMP's wider weights), none passes it.
        EXPECT_LT(early, (k.gimp ? 2.5 : 1.5) * h / L * v0);
        EXPECT_LT(late, 1e-9 * v0);
    }
}

TEST(HybridSolver, ListingGivesTheEnergyOfTheInstantOfPointsAndStructures)
{
    // The listing's total energy is the energy of the instant of the whole
    // model: the kinetic energy 1/2 m v(n-1/2).v(n+1/2) of every particle and
    // structure node over its velocities before and after the step, with the
    // internal energy of the stresses the step's forces came from (those
    // the last step left under MUSL, those this step updated first under
    // USF). A steel block strikes a second block, a membrane strip or a bar
    // line at 40 m/s, in its own component or in the block's; the listing
    // follows that energy to rounding wherever the velocity update alone
    // changes the velocities. Where a structure takes the contact's answer,
    // the contact sets its nodes' velocities at the mapping, before the
    // update, and the listing is held to the bounds of an elastic strike.
    struct Strike
    {
        char partner; // 'P' a block of particles, 'M' a membrane strip, 'B' a bar line
        const char* scheme;
        double off;   // the partner's face above its node plane, in cells
        bool contact; // the partner in its own component
    };
    const Strike cases[] = {
        {'P', "MUSL", 0.0, true},  {'P', "USF", 0.25, true},  {'M', "MUSL", 0.0, false}, {'M', "USF", 0.25, false},
        {'B', "MUSL", 0.25, false}, {'B', "USF", 0.0, false}, {'M', "MUSL", 0.0, true},  {'M', "USF", 0.25, true},
        {'B', "MUSL", 0.25, true}, {'B', "USF", 0.0, true},
    };
    const double h = 0.0005, v = -40.0;
    for (const Strike& k : cases) {
        char name[64];
        std::snprintf(name, sizeof name, "%c, %s, %.2f of a cell off, %s", k.partner, k.scheme, k.off,
                      k.contact ? "contact" : "one field");
        SCOPED_TRACE(name);
        const double z = k.off * h;
        char partner[512];
        if (k.partner == 'P')
            std::snprintf(partner, sizeof partner,
                          R"(<Body name="s" type="Block" material="steel"><Geometry dp="0.00025" x0="-0.0005" )"
                          R"(y0="-0.0005" z0="%.17g" lx="0.003" ly="0.003" lz="0.001"/></Body>)",
                          z - 0.001);
        else if (k.partner == 'M')
            std::snprintf(partner, sizeof partner,
                          R"(<Body name="s" type="RectangluarForMembrane" material="sheet"><Geometry x0="-0.001" )"
                          R"(y0="0" z0="%.17g" length_direction="0" length="0.004" length_dp="0.00025" )"
                          R"(width_direction="1" width="0.002" width_dp="0.00025" thickness="0.0001"/></Body>)",
                          z);
        else
            std::snprintf(partner, sizeof partner,
                          R"(<Body name="s" type="LineForBar" material="cord"><Geometry nb_lines="1" )"
                          R"(extend_direction="0" expand_direction="1" length="0.004" element_size="0.00025" )"
                          R"(sectional_area="1.0e-8" x0="-0.001" y0="0.001" z0="%.17g"/></Body>)",
                          z);
        const std::string components =
            k.contact ? std::string("<Component name=\"partner\">") + partner + "</Component>\n<Component name=\"block\">"
                      : std::string("<Component name=\"block\">") + partner + "\n";
        char text[3072];
        std::snprintf(text, sizeof text,
                      R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide><Header><Name value="instant"/></Header>
<Material name="sheet"><ReferenceDensity value="1140"/><StrengthModel type="Elastic_2D" Young="3.0e9" Poisson="0.3"/></Material>
%s%s<Body name="block" type="Block" material="steel"><Geometry dp="0.00025" x0="0" y0="0" z0="%.17g" lx="0.002" ly="0.002" lz="0.002"/><InitialVelocity vx="0" vy="0" vz="%g"/></Body></Component>
<Contact enable="1" ContactType="1"/>
%s<Solution algorithm="%s" Integration="expl"><EndTime value="1e-4"/></Solution></Orvantide>
)",
                      kSteelAndCord, components.c_str(), z + 0.5 * h, v, kHalfMillimetreGrid, k.scheme);
        HybridRun run;
        ASSERT_TRUE(run.Load("instant.xmp", text)) << run.Error << run.Console.str();
        const bool usf = std::string(k.scheme) == "USF";
        auto internal = [&]() {
            double e = 0.0;
            for (unsigned b = 0; b < 2; ++b) {
                for (const CParticle& p : run.Body(b).Particles)
                    e += p.InternalEnergy;
                for (const CMPMBarElement& bar : run.Body(b).Bars)
                    e += bar.InternalEnergy;
                for (const CMembraneElement& m : run.Body(b).Membranes)
                    e += m.InternalEnergy;
            }
            return e;
        };
        const double e0 = run.TotalEnergy();
        double apart = 0.0, high = e0;
        // The block moves half a cell to its partner, then two cells on.
        const double end = 2.5 * h / std::fabs(v);
        while (run.Solver.CurrentTime < end) {
            const double ieBefore = internal();
            const double kinetic = run.StepForInstantKinetic(2);
            const double instant = kinetic + (usf ? internal() : ieBefore);
            const double listed = run.TotalEnergy();
            apart = std::max(apart, std::fabs(listed - instant));
            high = std::max(high, listed);
        }
        if (k.partner == 'P' || !k.contact) {
            EXPECT_LT(apart, 1e-9 * e0);
        }
        EXPECT_LT(high, 1.02 * e0);
    }
}
