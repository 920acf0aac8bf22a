// A Johnson-Cook sphere striking a plate of hexahedra of half a cell in the
// coupled solver with the bodies off the node planes: the strike gains no
// energy and keeps its momentum on every axis, as nothing external acts.

#include "SolverHarness.h"
#include "SteppedRun.h"

#include "body/Body.h"
#include "solver/FEMPSolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

using namespace solvertest;

namespace {

// A steel sphere (1 mm, points of 0.125 mm) at 2 km/s down onto an aluminium
// plate (3 x 3 x 1.5 mm) of hexahedra of 0.25 mm in cells of 0.5 mm, both
// Johnson-Cook; both bodies moved by the shares of a cell given along x, y
// and z, the faces of the grid free and far off.
// The two bodies' kinetic plus internal energy (the hourglass heat with it),
// momentum and mass.
void Totals(SolverRun<CFEMPSolver>& run, double& energy, double (&momentum)[3], double& mass)
{
    energy = mass = 0.0;
    momentum[0] = momentum[1] = momentum[2] = 0.0;
    for (unsigned b = 0; b < 2; ++b) {
        CBody& body = run.Body(b);
        body.BodyStatistic();
        energy += body.KineticEnergy + body.InternalEnergy;
        mass += body.Mass;
        for (int d = 0; d < 3; ++d)
            momentum[d] += body.Momentum[d];
    }
}

// Steps the run to its end: the highest energy over the start and the
// largest change of the momentum along any axis over m v0.
void RunToEnd(SolverRun<CFEMPSolver>& run, double end, double v0, double& highest, double& drift)
{
    double e0, p0[3], mass;
    Totals(run, e0, p0, mass);
    highest = drift = 0.0;
    while (run.Solver.CurrentTime < end) {
        run.Step();
        double e, p[3];
        Totals(run, e, p, mass);
        highest = std::max(highest, e / e0);
        for (int d = 0; d < 3; ++d)
            drift = std::max(drift, std::fabs(p[d] - p0[d]) / (mass * v0));
    }
}

std::string SphereInput(const double (&off)[3], double end)
{
    const double cell = 0.0005;
    std::ostringstream o;
    o.precision(17);
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvantide><Header><Name value=\"offplanes\"/></Header>\n"
      << "<Material name=\"steel\"><ReferenceDensity value=\"7850.0\"/><StrengthModel type=\"JohnsonCook\" "
         "Young=\"2.0e11\" Poisson=\"0.29\" Yield0=\"7.92e8\" B=\"5.10e8\" n=\"0.26\" C=\"0.014\" m=\"1.03\" "
         "epso=\"1.0\" melt=\"1793\" roomt=\"293\" SpecHeat=\"477\"/><EquationOfState type=\"Gruneisen\" "
         "C0=\"4569\" S1=\"1.49\" gamma0=\"2.17\" E0=\"0\"/></Material>\n"
      << "<Material name=\"al\"><ReferenceDensity value=\"2700.0\"/><StrengthModel type=\"JohnsonCook\" "
         "Young=\"6.9e10\" Poisson=\"0.33\" Yield0=\"3.24e8\" B=\"1.14e8\" n=\"0.42\" C=\"0.002\" m=\"1.34\" "
         "epso=\"1.0\" melt=\"925\" roomt=\"293\" SpecHeat=\"885\"/><EquationOfState type=\"Gruneisen\" "
         "C0=\"5240\" S1=\"1.4\" gamma0=\"1.97\" E0=\"0\"/></Material>\n"
      << "<Component name=\"proj\"><Body name=\"proj\" type=\"Sphere\" material=\"steel\"><Geometry "
         "dp=\"0.000125\" discretization=\"0\" x0=\""
      << 0.0015 + off[0] * cell << "\" y0=\"" << 0.0015 + off[1] * cell << "\" z0=\"" << 0.0020625 + off[2] * cell
      << "\" Outer_Radius=\"0.0005\" Inner_Radius=\"0\" angle=\"360\"/><InitialVelocity vx=\"0\" vy=\"0\" "
         "vz=\"-2000\"/></Body></Component>\n"
      << "<Component name=\"plate\"><Body name=\"plate\" type=\"BlockForFEM\" material=\"al\"><Geometry "
         "dp=\"0.00025\" x0=\""
      << off[0] * cell << "\" y0=\"" << off[1] * cell << "\" z0=\"" << off[2] * cell
      << "\" lx=\"0.003\" ly=\"0.003\" lz=\"0.0015\"/></Body></Component>\n"
      << "<Contact enable=\"1\" ContactType=\"1\"/>\n"
      << "<Grid gimp=\"0\" mass_cutoff=\"1e-14\"><Cell type=\"regular\"><DCell dx=\"0.0005\" dy=\"0.0005\" "
         "dz=\"0.0005\"/><XMin value=\"-0.002\" boundary=\"0\"/><XMax value=\"0.005\" boundary=\"0\"/>"
         "<YMin value=\"-0.002\" boundary=\"0\"/><YMax value=\"0.005\" boundary=\"0\"/><ZMin value=\"-0.001\" "
         "boundary=\"0\"/><ZMax value=\"0.0045\" boundary=\"0\"/></Cell></Grid>\n"
      << "<Solution algorithm=\"MUSL\" Integration=\"expl\"><TimeStep factor=\"0.5\"/><EndTime value=\"" << end
      << "\"/><FEMSetting CoupleFEM_MPM=\"1\"><Hourglass HGMethod=\"2\" Qhg=\"0.1\"/></FEMSetting></Solution>\n"
      << "<Output><Console print_time=\"1e-07\"/><PostProcessing time_interval=\"1\" tecplot=\"0\" "
         "vtk_data=\"0\" h5part=\"0\"/></Output></Orvantide>\n";
    return o.str();
}

} // namespace

// The plate's struck elements turn into particles from 0.2 us on, while the
// elements around them stay; the transition nodes between the two move with
// the grid velocity and their elements strain by it. They took no share of
// the grid's force where the plate's hybrid nodes were, which took it in
// their place: their velocity lagged the grid's they moved with, and the next
// mapping handed the lag back. The strike gained from 0.5 us on, to 1.168 /
// 1.170 / 1.134 of the start by 3 us off by a quarter / a third / half a
// cell (the watch stops such a run); now it stays at its start or below.
// Held at every step to 3 us: the energy at most 1.01 of the start (kinetic
// plus internal, the hourglass heat with it); the momentum along every axis
// to 1e-8 of m v0.
TEST(FEMPOffPlanes, JohnsonCookSphereIntoHexahedraOfHalfACellGainsNoEnergyOffTheNodePlanes)
{
    const double v0 = 2000.0, end = 3e-6;
    const struct
    {
        const char* Name;
        double Off[3];
    } cases[] = {
        {"both a quarter off", {0.25, 0.25, 0.25}},
        {"both a third off", {1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0}},
        {"both half off", {0.5, 0.5, 0.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        SolverRun<CFEMPSolver> run;
        ASSERT_TRUE(run.Load(SphereInput(c.Off, end))) << run.Error << run.Console.str();
        double highest, drift;
        RunToEnd(run, end, v0, highest, drift);
        unsigned converted = 0;
        for (const CHexahedronElement& h : run.Body(1).Hexahedra)
            converted += h.Converted ? 1u : 0u;
        // The case is one in which struck elements converted and others
        // stayed.
        EXPECT_GT(converted, 8u);
        EXPECT_LT(converted, run.Body(1).Hexahedra.size());
        EXPECT_LE(highest, 1.01);
        EXPECT_LE(drift, 1e-8);
    }
}

// The penetration example (a Johnson-Cook steel cylinder at 1.2 km/s into a
// plate of hexahedra of half a cell) with both bodies moved half a cell along
// x, y and z: it climbed to 1.023 of its start by 4 us, still rising (0.992
// on the node planes); now its highest is 1.007. Held: at most 1.01 of the
// start at every step; the momentum along every axis to 1e-8 of m v0.
TEST(FEMPOffPlanes, PenetrationExampleHalfACellOffTheNodePlanesGainsNoEnergy)
{
    std::ifstream in(std::string(ORVANTIDE_SOURCE_DIR) + "/examples/fe-mp-impact/fe_mp_impact.xmp");
    ASSERT_TRUE(in) << "the example is not found";
    std::stringstream text;
    text << in.rdbuf();
    std::string input = text.str();
    const std::pair<const char*, const char*> moves[] = {
        {"x0=\"0.008\" y0=\"0.008\" z0=\"0.0035\"", "x0=\"0.0085\" y0=\"0.0085\" z0=\"0.004\""},
        {"x0=\"0\" y0=\"0\" z0=\"0\"", "x0=\"0.0005\" y0=\"0.0005\" z0=\"0.0005\""},
        {"vtk_data=\"1\"", "vtk_data=\"0\""},
    };
    for (const auto& m : moves) {
        const std::size_t at = input.find(m.first);
        ASSERT_NE(at, std::string::npos) << m.first;
        input.replace(at, std::string(m.first).size(), m.second);
    }
    SolverRun<CFEMPSolver> run;
    ASSERT_TRUE(run.Load(input)) << run.Error << run.Console.str();
    double highest, drift;
    RunToEnd(run, 4e-6, 1200.0, highest, drift);
    EXPECT_LE(highest, 1.01);
    EXPECT_LE(drift, 1e-8);
}
