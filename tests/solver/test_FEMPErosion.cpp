// Erosion in the coupled finite element / material point solver: eroded
// points leave the computation with the momentum and energy they hold, so a
// free impact keeps its momentum and gains no energy as points erode.

#include "SolverHarness.h"
#include "SteppedRun.h"

#include "body/Body.h"
#include "domain/Exception.h"
#include "solver/FEMPSolver.h"
#include "solver/MPMSolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <type_traits>

using namespace solvertest;

namespace {

template <class TSolver> using ErosionRun = SolverRun<TSolver>;

// Momentum, mass, energy and eroded points of all bodies.
struct Sums
{
    double Momentum[3] = {0, 0, 0};
    double Mass = 0, Energy = 0;
    unsigned Eroded = 0;
};
Sums Total(CDomain& domain)
{
    Sums s;
    for (unsigned b = 0; b < domain.BodyNum; ++b) {
        CBody& body = *domain.Bodies[b];
        body.BodyStatistic();
        for (int k = 0; k < 3; ++k)
            s.Momentum[k] += body.Momentum[k];
        s.Mass += body.Mass;
        s.Energy += body.KineticEnergy + body.InternalEnergy;
        s.Eroded += body.ErodedCount;
    }
    return s;
}

// A Johnson-Cook steel sphere (d 1 mm, points 0.125 mm) at V0 down onto a
// Johnson-Cook aluminium plate (2 x 2 x 1 mm; hexahedra of 0.25 mm or
// particles of 0.125 mm) on a grid of 0.25 mm cells with free faces far
// from the bodies; each body erodes at the plastic strain given (0: never;
// the hexahedra turn into particles at 0.5), both bodies moved Off cells
// along each axis.
struct ErodingStrike
{
    double V0;
    bool HexahedronPlate;
    double PlateErodes, SphereErodes;
    double Off = 0.0;
    bool GIMP = false;
    const char* Algorithm = "MUSL";
    // The highest energy allowed over the start.
    double Highest = 1.01;
};

std::string Failure(double epmax)
{
    if (epmax <= 0.0)
        return "";
    std::ostringstream o;
    o << R"(<FailureModel type="PlaStrain" epmax=")" << epmax << R"(" Erosion="1"/>)";
    return o.str();
}

std::string ErodingStrikeInput(const ErodingStrike& k, bool coupled)
{
    const double off = k.Off * 0.00025;
    std::ostringstream o;
    o.precision(17);
    o << R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide><Header><Name value="eroding"/></Header>
<Material name="steel"><ReferenceDensity value="7850"/><StrengthModel type="JohnsonCook" Young="2.0e11" Poisson="0.29" Yield0="7.92e8" B="5.10e8" n="0.26" C="0.014" m="1.03" epso="1.0" melt="1793" roomt="293" SpecHeat="477"/><EquationOfState type="Gruneisen" C0="4569" S1="1.49" gamma0="2.17" E0="0"/>)"
      << Failure(k.SphereErodes) << R"(</Material>
<Material name="al"><ReferenceDensity value="2700"/><StrengthModel type="JohnsonCook" Young="6.9e10" Poisson="0.33" Yield0="3.24e8" B="1.14e8" n="0.42" C="0.002" m="1.34" epso="1.0" melt="925" roomt="293" SpecHeat="885"/><EquationOfState type="Gruneisen" C0="5240" S1="1.4" gamma0="1.97" E0="0"/>)"
      << Failure(k.PlateErodes) << R"(</Material>
<Component name="proj"><Body name="proj" type="Sphere" material="steel"><Geometry dp="0.000125" discretization="0" x0=")"
      << 0.001 + off << R"(" y0=")" << 0.001 + off << R"(" z0=")" << 0.0015625 + off
      << R"(" Outer_Radius="0.0005" Inner_Radius="0" angle="360"/><InitialVelocity vx="0" vy="0" vz=")" << -k.V0
      << R"("/></Body></Component>
<Component name="plate"><Body name="plate" type=")"
      << (k.HexahedronPlate ? "BlockForFEM" : "Block") << R"(" material="al"><Geometry dp=")"
      << (k.HexahedronPlate ? 0.00025 : 0.000125) << R"(" x0=")" << off << R"(" y0=")" << off << R"(" z0=")" << off
      << R"(" lx="0.002" ly="0.002" lz="0.001"/></Body></Component>
<Contact enable="1" )"
      << (coupled ? R"(ContactType="1")" : R"(contact_type="0")") << R"(/>
<Grid gimp=")" << (k.GIMP ? 1 : 0)
      << R"(" mass_cutoff="1e-14"><Cell type="regular"><DCell dx="0.00025" dy="0.00025" dz="0.00025"/><XMin value="-0.003" boundary="0"/><XMax value="0.005" boundary="0"/><YMin value="-0.003" boundary="0"/><YMax value="0.005" boundary="0"/><ZMin value="-0.005" boundary="0"/><ZMax value="0.0036" boundary="0"/></Cell></Grid>
<Solution algorithm=")"
      << k.Algorithm << R"(" Integration="expl"><TimeStep factor="0.5"/><EndTime value="1e-06"/>)"
      << (coupled ? R"(<FEMSetting CoupleFEM_MPM="1"><Hourglass HGMethod="2" Qhg="0.1"/></FEMSetting>)" : "")
      << R"(</Solution>
<Output><Console print_time="1e-07"/><PostProcessing time_interval="1" tecplot="0" vtk_data="0" h5part="0"/></Output></Orvantide>
)";
    return o.str();
}

// What a run of an eroding strike shows over its steps: the largest change
// of the momentum along any axis over m v0, the highest energy over the
// start, and how many points eroded.
struct ErosionFigures
{
    double Momentum = 0.0, Highest = 1.0;
    unsigned Eroded = 0;
};
template <class TSolver> ErosionFigures RunErodingStrike(const ErodingStrike& k, double end)
{
    ErosionFigures f;
    ErosionRun<TSolver> run;
    const bool coupled = !ErosionRun<TSolver>::Explicit;
    if (!run.Load(ErodingStrikeInput(k, coupled))) {
        ADD_FAILURE() << run.Error << run.Console.str();
        return f;
    }
    const Sums start = Total(*run.Domain);
    const double scale = start.Mass * k.V0;
    while (run.Solver.CurrentTime < end) {
        try {
            run.Step();
        } catch (const CException& e) {
            ADD_FAILURE() << e.Message << " at " << run.Solver.CurrentTime.load();
            return f;
        }
        const Sums now = Total(*run.Domain);
        for (int a = 0; a < 3; ++a)
            f.Momentum = std::max(f.Momentum, std::fabs(now.Momentum[a] - start.Momentum[a]) / scale);
        f.Highest = std::max(f.Highest, now.Energy / start.Energy);
        f.Eroded = now.Eroded;
    }
    return f;
}

} // namespace

// The plate of hexahedra eroding (its converted particles erode), the
// sphere eroding, both, at 1 to 5 km/s, on and off the node planes, with
// linear and GIMP functions, the plate's elements eroding (at 0.3) before
// they convert (at 0.5), and a particle plate: no face acts, so the
// momentum holds on every axis to rounding (1e-8 of m v0), and the plastic
// impact gains no energy: at most 1.01 of the start at every step (the
// particle plate peaks at 1.0123 without erosion too), the rows eroding
// before they convert within their own bounds set just above today's peaks
// (the contact's first exchange is booked as the struck layers' heat, so
// the crush after it shows). An eroded point leaves with its energy after
// taking its share of the grid's answer.
TEST(FEMPErosion, ErodingStrikesKeepTheirMomentumAndGainNoEnergy)
{
    ErodingStrike cases[] = {
        {3000.0, true, 1.5, 0.0},       {1000.0, true, 0.0, 0.6},       {2000.0, true, 1.0, 1.0},
        {3000.0, true, 1.5, 0.0, 0.5},  {3000.0, true, 1.5, 0.0, 0.0, true}, {3000.0, true, 0.3, 0.0},
        {3000.0, false, 1.5, 0.0},      {1000.0, true, 0.3, 0.0},       {3000.0, true, 0.3, 0.0, 0.0, true},
        {5000.0, true, 0.3, 0.0},
    };
    cases[6].Highest = 1.013;
    // In the energy of the instant these two peak at 1.0026 and 1.0032 in
    // the first steps of the crush (1.001 in the listing of the velocities
    // after the step).
    for (std::size_t i : {std::size_t{7}, std::size_t{8}})
        cases[i].Highest = 1.004;
    cases[5].Highest = 1.008;
    cases[9].Highest = 1.003;
    for (const ErodingStrike& k : cases) {
        SCOPED_TRACE(testing::Message() << k.V0 << " m/s, " << (k.HexahedronPlate ? "hexahedron" : "particle")
                                        << " plate eroding at " << k.PlateErodes << ", sphere at " << k.SphereErodes
                                        << ", " << k.Off << " cell off, GIMP " << k.GIMP);
        const ErosionFigures f = RunErodingStrike<CFEMPSolver>(k, 0.6e-6);
        EXPECT_GT(f.Eroded, 0u);
        EXPECT_LE(f.Momentum, 1e-8);
        EXPECT_LE(f.Highest, k.Highest);
    }
}

// The explicit solver's step that updates the stresses first: a point that
// erodes there was mapped to the step's grid and takes its share of the
// grid's answer before it leaves (eroded at once, the sphere and particle
// plate at 3 km/s drifted by 3.1e-4 of m v0). MUSL, whose stress update
// ends the step, held it already. Erosion adds no energy to the scheme's
// own swing: the highest as the same strike's without erosion (MUSL 1.024
// at its highest step).
TEST(FEMPErosion, ExplicitStepsThatUpdateStressesFirstKeepTheMomentumOfErodingPoints)
{
    for (const char* algorithm : {"USF", "MUSL"}) {
        SCOPED_TRACE(algorithm);
        ErodingStrike k{3000.0, false, 1.5, 0.0};
        k.Algorithm = algorithm;
        ErodingStrike intact = k;
        intact.PlateErodes = 0.0;
        const ErosionFigures f = RunErodingStrike<CMPMSolver>(k, 0.6e-6);
        const ErosionFigures g = RunErodingStrike<CMPMSolver>(intact, 0.6e-6);
        EXPECT_GT(f.Eroded, 0u);
        EXPECT_LE(f.Momentum, 1e-8);
        EXPECT_LE(f.Highest, std::max(1.01, g.Highest + 0.001));
    }
}
