// Hexahedron bodies of the coupled solver meeting head on and running on
// after they part: their momentum, their energy after parting and their
// velocities against the same bodies made of particles.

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
#include <string>
#include <type_traits>

using namespace solvertest;

namespace {

// A stepped run (the coupled solver, or the explicit solver for the same
// problem made of particles) with the two bodies' totals.
template <class TSolver> struct HeadOnRun : SolverRun<TSolver>
{
    using SolverRun<TSolver>::Body;
    // Kinetic plus internal energy, momentum and mean velocity along z of
    // the two bodies (momentum and energy summed).
    void Totals(double& energy, double (&momentum)[3], double (&vz)[2], double& mass)
    {
        energy = mass = 0.0;
        momentum[0] = momentum[1] = momentum[2] = 0.0;
        for (unsigned b = 0; b < 2; ++b) {
            CBody& body = Body(b);
            body.BodyStatistic();
            energy += body.KineticEnergy + body.InternalEnergy;
            mass += body.Mass;
            for (int d = 0; d < 3; ++d)
                momentum[d] += body.Momentum[d];
            vz[b] = body.Momentum[2] / body.Mass;
        }
    }
};

// What a run's energy and momentum did over its steps, against the start:
// the highest energy from HighFrom on, the lowest from LowFrom on, the
// largest rise over the lowest value since Parted, and the largest
// momentum component over m v0.
struct Watched
{
    double HighFrom = 0.0, LowFrom = 0.0, Parted = 0.0;
    double Highest = 0.0, Lowest = 2.0, Rise = 0.0, Drift = 0.0;
};

// Steps run to end, filling w; vz takes the cubes' last velocities.
template <class TSolver> void WatchToEnd(HeadOnRun<TSolver>& run, double v0, double end, Watched& w, double (&vz)[2])
{
    double e0, e, p[3], mass, since = 2.0;
    run.Totals(e0, p, vz, mass);
    while (run.Solver.CurrentTime < end) {
        run.Step();
        run.Totals(e, p, vz, mass);
        for (double x : p)
            w.Drift = std::max(w.Drift, std::fabs(x) / (mass * v0));
        const double t = run.Solver.CurrentTime;
        if (t >= w.HighFrom)
            w.Highest = std::max(w.Highest, e / e0);
        if (t >= w.LowFrom)
            w.Lowest = std::min(w.Lowest, e / e0);
        if (t >= w.Parted) {
            since = std::min(since, e / e0);
            w.Rise = std::max(w.Rise, e / e0 - since);
        }
    }
}

// Two 1 mm Johnson-Cook steel cubes meeting at +-v0 along z, the centre of
// mass at rest, cells of the given size (0.25 mm: 4 x 4 x 4 hexahedra in
// the coupled solver, 8 x 8 x 8 particles in the explicit solver); their
// faces a quarter of a cell off the node planes, or on node planes a cell
// apart (planes); the upper cube moved offsetX along x and lift up.
std::string CubesInput(bool hexahedra, double v0, double end, double offsetX = 0.0, double cell = 0.00025,
                       bool planes = false, double lift = 0.0)
{
    std::ostringstream o;
    o.precision(17);
    const char* type = hexahedra ? "BlockForFEM" : "Block";
    const double dp = hexahedra ? cell : 0.5 * cell;
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvantide><Header><Name value=\"cubes\"/></Header>\n"
      << "<Material name=\"m\"><ReferenceDensity value=\"7850.0\"/><StrengthModel type=\"JohnsonCook\" "
         "Young=\"2.0e11\" Poisson=\"0.29\" Yield0=\"7.92e8\" B=\"5.10e8\" n=\"0.26\" C=\"0.014\" m=\"1.03\" "
         "epso=\"1.0\" melt=\"1793\" roomt=\"293\" SpecHeat=\"477\"/><EquationOfState type=\"Gruneisen\" "
         "C0=\"4569\" S1=\"1.49\" gamma0=\"2.17\" E0=\"0\"/></Material>\n";
    const double z0[2] = {planes ? cell : (cell == 0.00025 ? 6.25e-05 : 0.25 * cell), planes ? -0.001 : (cell == 0.00025 ? -0.0010625 : -(0.001 + 0.25 * cell))};
    for (int b = 0; b < 2; ++b)
        o << "<Component name=\"c" << b << "\"><Body name=\"c" << b << "\" type=\"" << type
          << "\" material=\"m\"><Geometry dp=\"" << dp << "\" x0=\"" << (b == 0 ? offsetX : 0.0)
          << "\" y0=\"0\" z0=\"" << (b == 0 ? z0[b] + lift : z0[b])
          << "\" lx=\"0.001\" ly=\"0.001\" lz=\"0.001\"/><InitialVelocity vx=\"0\" vy=\"0\" vz=\""
          << (b == 0 ? -v0 : v0) << "\"/></Body></Component>\n";
    o << "<Contact enable=\"1\" " << (hexahedra ? "ContactType" : "contact_type") << "=\""
      << (hexahedra ? 1 : 0) << "\"/>\n"
      << "<Grid gimp=\"0\" mass_cutoff=\"1e-14\"><Cell type=\"regular\"><DCell dx=\"" << cell << "\" dy=\"" << cell
      << "\" dz=\"" << cell << "\"/><XMin value=\"-0.002\" boundary=\"0\"/><XMax value=\"0.003\" boundary=\"0\"/>"
         "<YMin value=\"-0.002\" boundary=\"0\"/><YMax value=\"0.003\" boundary=\"0\"/><ZMin value=\"-0.004\" "
         "boundary=\"0\"/><ZMax value=\"0.004\" boundary=\"0\"/></Cell></Grid>\n"
      << "<Solution algorithm=\"MUSL\" Integration=\"expl\"><TimeStep factor=\"0.5\"/><EndTime value=\"" << end
      << "\"/>";
    if (hexahedra)
        o << "<FEMSetting CoupleFEM_MPM=\"1\"><Hourglass HGMethod=\"2\" Qhg=\"0.1\"/></FEMSetting>";
    o << "</Solution>\n<Output><Console print_time=\"1e-07\"/><PostProcessing time_interval=\"1\" tecplot=\"0\" "
         "vtk_data=\"0\" h5part=\"0\"/></Output></Orvantide>\n";
    return o.str();
}

} // namespace

// The cubes at +-1 km/s, run to 6 us. Their elements have all turned into
// particles by 1 us and the cubes part by 2-3 us (the particle cubes'
// velocities hold from about 2.5 us on). Met as two hexahedron bodies, such
// cubes of converted particles went on gaining from 1.054 of the start at
// 1.8 us to 1.095 at 6 us and left at +-146 m/s where the particle cubes
// leave at +-69; now they rise by 0.001 after 2 us and leave at +-39 m/s.
// Held: from 2 us on no rise above the lowest value since of more than 0.01
// of the start; each cube's velocity within 0.05 v0 of the particle cubes';
// the momentum, on which nothing external acts, to 1e-8 of m v0.
// Open (not held here): the energy reaches 1.018 of the start while the
// face elements are first crushed and converted (0.04-0.14 us).
TEST(FEMPHeadOn, JohnsonCookHexahedronCubesLeaveAsParticleCubesWithoutGainingAfterTheyPart)
{
    const double v0 = 1000.0, end = 6e-6, parted = 2e-6;
    HeadOnRun<CMPMSolver> particles;
    ASSERT_TRUE(particles.Load(CubesInput(false, v0, end))) << particles.Error << particles.Console.str();
    while (particles.Solver.CurrentTime < end)
        particles.Step();
    double e, p[3], reference[2], m;
    particles.Totals(e, p, reference, m);

    HeadOnRun<CFEMPSolver> run;
    ASSERT_TRUE(run.Load(CubesInput(true, v0, end))) << run.Error << run.Console.str();
    double e0, vz[2], mass;
    run.Totals(e0, p, vz, mass);
    double lowest = 2.0, rise = 0.0, drift = 0.0;
    while (run.Solver.CurrentTime < end) {
        run.Step();
        run.Totals(e, p, vz, mass);
        for (double x : p)
            drift = std::max(drift, std::fabs(x) / (mass * v0));
        if (run.Solver.CurrentTime >= parted) {
            lowest = std::min(lowest, e / e0);
            rise = std::max(rise, e / e0 - lowest);
        }
    }
    // The case is the one of cubes turned wholly into particles.
    for (unsigned b = 0; b < 2; ++b)
        EXPECT_TRUE(run.Body(b).AllElementsConverted()) << "cube " << b;
    EXPECT_LE(rise, 0.01);
    EXPECT_LE(drift, 1e-8);
    for (unsigned b = 0; b < 2; ++b)
        EXPECT_NEAR(vz[b], reference[b], 0.05 * v0) << "cube " << b;
    // The cubes have parted and move apart.
    EXPECT_GT(vz[0], 0.0);
    EXPECT_LT(vz[1], 0.0);
}

// The cubes at +-1 km/s to 2 us, while they press and part. Once their
// faces had met, the face elements sprang back and threw their face nodes
// back into their own cubes, whose next steps crushed them from both ends:
// the energy climbed from 1.009 of the start at 0.06 us to 1.043 by 2 us
// (1.0445 at 6 us). The contact now holds the two faces together while the
// cubes still close, and books the kinetic energy its pulls take as heat.
// Held: from 0.15 us on (past the faces' stop and the face elements' first
// crush, which book their own open share) at most 1.01 of the start and no
// rise of more than 0.01 over the lowest value since; the momentum, on which
// nothing external acts, to 1e-8 of m v0.
TEST(FEMPHeadOn, JohnsonCookHexahedronCubesGainNothingWhileTheirFacesAreHeldTogether)
{
    const double v0 = 1000.0, end = 2e-6;
    HeadOnRun<CFEMPSolver> run;
    ASSERT_TRUE(run.Load(CubesInput(true, v0, end))) << run.Error << run.Console.str();
    Watched w;
    w.HighFrom = w.LowFrom = w.Parted = 1.5e-7;
    double vz[2];
    WatchToEnd(run, v0, end, w, vz);
    EXPECT_LE(w.Highest, 1.01);
    EXPECT_LE(w.Rise, 0.01);
    EXPECT_LE(w.Drift, 1e-8);
}

// The cubes at +-300 m/s head on and offset by half a cube along x, and at
// +-1 km/s head on, from their first step through their parting. The faces'
// stop is an inelastic impact: the pair contact stops the two face layers
// of nodes, and in these plastic bodies that loss is the struck elements'
// heat. Held: at every step within 0.95-1.01 of the start, from 1.5 us on
// (they have parted) no rise of more than 0.01 over the lowest since, the
// momentum to 1e-8 of m v0. At 1 km/s the highest is held from 0.15 us on
// (up to 1.011 while the face elements are first crushed and converted,
// an open fault the README names), and the lowest just below these cells'
// own 0.930 (0.983 with the cells halved), as the sweep's own bounds are.
TEST(FEMPHeadOn, JohnsonCookHexahedronCubesBookTheirFacesStopAsHeat)
{
    struct Case
    {
        double V0, OffsetX;
        // The time from which the highest energy is held.
        double Held;
        double Highest, Lowest;
    };
    for (const Case& k : {Case{300.0, 0.0, 0.0, 1.01, 0.95}, Case{300.0, 0.0005, 0.0, 1.01, 0.95},
                          Case{1000.0, 0.0, 1.5e-7, 1.01, 0.92}}) {
        SCOPED_TRACE(testing::Message() << k.V0 << " m/s, offset " << k.OffsetX);
        const double end = 3e-6;
        HeadOnRun<CFEMPSolver> run;
        ASSERT_TRUE(run.Load(CubesInput(true, k.V0, end, k.OffsetX))) << run.Error << run.Console.str();
        Watched w;
        w.HighFrom = k.Held;
        w.Parted = 1.5e-6;
        double vz[2];
        WatchToEnd(run, k.V0, end, w, vz);
        EXPECT_LE(w.Highest, k.Highest);
        EXPECT_GE(w.Lowest, k.Lowest);
        EXPECT_LE(w.Rise, 0.01);
        EXPECT_LE(w.Drift, 1e-8);
    }
}

// The cubes whose face layers turn into particles while they still press:
// at +-1 km/s with their faces on node planes a cell apart, and at +-300 m/s
// with the cells halved (8^3 hexahedra), so and offset by half a cube. Held
// jointly by the pair solve where both sides were mostly such particles,
// they climbed to 1.125 and 1.048 and left 0.150 v0 off the particle cubes.
// Held: from 0.15 us on within 0.95-1.01 of the start, once parted no rise
// of more than 0.01, the momentum to 1e-8 of m v0, offset each cube's mean
// velocity within 0.05 v0 of the particle cubes'. The lowest at 1 km/s is
// these cells' own, 0.943 (at half and a quarter of the step 0.950 / 0.945;
// with the cells halved 0.981).
TEST(FEMPHeadOn, JohnsonCookHexahedronCubesWhoseFaceLayersTurnIntoParticlesGainNothing)
{
    struct Case
    {
        double V0, Cell, OffsetX;
        bool Planes;
        double Lowest;
    };
    for (const Case& k : {Case{1000.0, 0.00025, 0.0, true, 0.94}, Case{300.0, 0.000125, 0.0, true, 0.95},
                          Case{300.0, 0.000125, 0.0005, false, 0.95}}) {
        SCOPED_TRACE(testing::Message() << k.V0 << " m/s, cell " << k.Cell << ", offset " << k.OffsetX);
        const double end = 4e-6;
        HeadOnRun<CFEMPSolver> run;
        ASSERT_TRUE(run.Load(CubesInput(true, k.V0, end, k.OffsetX, k.Cell, k.Planes)))
            << run.Error << run.Console.str();
        Watched w;
        w.HighFrom = w.LowFrom = 1.5e-7;
        w.Parted = 2e-6;
        double vz[2];
        WatchToEnd(run, k.V0, end, w, vz);
        EXPECT_LE(w.Highest, 1.01);
        EXPECT_GE(w.Lowest, k.Lowest);
        EXPECT_LE(w.Rise, 0.01);
        EXPECT_LE(w.Drift, 1e-8);
        if (k.OffsetX == 0.0)
            continue;
        HeadOnRun<CMPMSolver> particles;
        ASSERT_TRUE(particles.Load(CubesInput(false, k.V0, end, k.OffsetX, k.Cell, k.Planes)))
            << particles.Error << particles.Console.str();
        while (particles.Solver.CurrentTime < end)
            particles.Step();
        for (unsigned b = 0; b < 2; ++b) {
            CBody& hex = run.Body(b);
            CBody& part = particles.Body(b);
            part.BodyStatistic();
            for (int d = 0; d < 3; ++d)
                EXPECT_NEAR(hex.Momentum[d] / hex.Mass, part.Momentum[d] / part.Mass, 0.05 * k.V0)
                    << "cube " << b << ", axis " << d;
        }
    }
}

namespace {

// One of the cubes above (4 x 4 x 4 hexahedra, Poisson `nu`) moving at -v0
// onto the z-low face of the grid at z = 0, of code `code` (1 fixed, 2 slip,
// 4 one-sided), its face `offset` of a cell above the face; `length` long
// along z (a bar of such cubes, the grid three times as high).
std::string CubeOnFaceInput(int code, double v0, double offset, double nu, double end, double length = 0.001)
{
    std::string text = CubesInput(true, v0, end);
    // Replaces the value of the attribute `name` that follows `after`.
    auto set = [&text](const std::string& after, const std::string& name, const std::string& value) {
        const std::size_t from = text.find(name + "=\"", text.find(after)) + name.size() + 2;
        text.replace(from, text.find('"', from) - from, value);
    };
    // The lower cube goes, the upper one is put `offset` above the face.
    const std::size_t lower = text.find("<Component name=\"c1\"");
    text.erase(lower, text.find("</Component>\n", lower) + 13 - lower);
    set("<Component name=\"c0\"", "z0", std::to_string(offset * 0.00025));
    set("<StrengthModel", "Poisson", std::to_string(nu));
    set("<ZMin", "value", "0");
    set("<ZMin", "boundary", std::to_string(code));
    if (length != 0.001) {
        set("<Component name=\"c0\"", "lz", std::to_string(length));
        set("<ZMax", "value", std::to_string(3.0 * length));
    }
    return text;
}

} // namespace

// The cube striking a held face at 1 km/s, off the node planes. The face
// holds the nodes that the step took past its plane and stops them; it put
// them back on the plane too, a compression of their elements that no
// velocity made, whose stresses and energy the elements booked: the energy
// rose to 1.016 (fixed), 1.043 (slip, one-sided) of the start a twelfth of
// a cell off the planes and ran away two fifths of a cell off (1.098 at 5 us
// on a fixed face, 1.135 and the watch's stop on a slip or one-sided face).
// Held: at no step above the start; the face's stop of the struck face
// layer is the energy's only loss (an eighth of it on these cubes). At
// 3 km/s the face crushed the elements behind the struck layer within a
// step, and the next step, set by their sound speed before the crush, ran
// away (millions of times the start on the node plane, 6 times 0.4 of a
// cell off).
TEST(FEMPHeadOn, AJohnsonCookHexahedronCubeStrikingAHeldFaceGainsNothing)
{
    struct Row
    {
        int Code;
        double Offset, Nu, Speed;
    } rows[] = {{1, 0.08, 0.29, 1000.0}, {1, 0.4, 0.29, 1000.0}, {2, 0.08, 0.29, 1000.0},
                {2, 0.4, 0.29, 1000.0},  {2, 0.4, 0.0, 1000.0},  {4, 0.08, 0.29, 1000.0},
                {4, 0.4, 0.29, 1000.0},  {1, 0.0, 0.29, 3000.0}, {2, 0.4, 0.29, 3000.0},
                {4, 0.0, 0.29, 3000.0}};
    const double end = 1e-6;
    for (const Row& row : rows) {
        SCOPED_TRACE("face code " + std::to_string(row.Code) + ", " + std::to_string(row.Offset) +
                     " of a cell off, Poisson " + std::to_string(row.Nu) + ", " + std::to_string(row.Speed) +
                     " m/s");
        SolverRun<CFEMPSolver> run;
        ASSERT_TRUE(run.Load(CubeOnFaceInput(row.Code, row.Speed, row.Offset, row.Nu, end))) << run.Error
                                                                                       << run.Console.str();
        auto energy = [&run] {
            CBody& body = run.Body(0);
            body.BodyStatistic();
            return body.KineticEnergy + body.InternalEnergy;
        };
        const double e0 = energy();
        double highest = 0.0, lowest = 2.0;
        while (run.Solver.CurrentTime < end) {
            run.Step();
            const double e = energy() / e0;
            highest = std::max(highest, e);
            lowest = std::min(lowest, e);
        }
        EXPECT_LE(highest, 1.0 + 1e-9);
        // The cube has struck the face.
        EXPECT_LT(lowest, 0.9);
    }
}

// A bar of four such cubes (1 x 1 x 4 mm, 4 x 4 x 16 hexahedra) striking a
// fixed face on the node plane at 2 km/s, run on to 6 us; its elements have
// all turned into particles by about 1 us. Those particles booked their
// bulk viscosity with the viscosity out of the step over the whole step,
// where the elements they came from book the mean of the viscosity into and
// out of it: the bar, stopped on the face, climbed back over its start
// (1.0045 by 6 us; two cubes meeting at +-2 km/s peaked at 1.049 where they
// now peak at 1.031). Held: at no step above the start.
TEST(FEMPHeadOn, AJohnsonCookHexahedronBarTurnedIntoParticlesOnAFixedFaceGainsNothing)
{
    const double v0 = 2000.0, end = 6e-6;
    SolverRun<CFEMPSolver> run;
    ASSERT_TRUE(run.Load(CubeOnFaceInput(1, v0, 0.0, 0.29, end, 0.004))) << run.Error << run.Console.str();
    auto energy = [&run] {
        CBody& body = run.Body(0);
        body.BodyStatistic();
        return body.KineticEnergy + body.InternalEnergy;
    };
    const double e0 = energy();
    double highest = 0.0;
    while (run.Solver.CurrentTime < end) {
        run.Step();
        highest = std::max(highest, energy() / e0);
    }
    EXPECT_LE(highest, 1.0 + 1e-9);
    EXPECT_TRUE(run.Body(0).AllElementsConverted());
}

// The cubes at +-2 and +-3 km/s, half a cell apart (they meet in the first
// step), and at 2 km/s half a millimetre farther apart, run to 1 us through
// the first crush of their faces. The pair contact stops both face layers
// at once and the nodes behind them crush the face elements within the
// step, by the step times the speed over the element's length: at the step
// of the elements' sound speed that crush was a sixth to a quarter of them,
// and the next step's pressure threw the energy to 1.36 of the start at
// 2 km/s (1.26 from afar) and ran it away at 3 km/s (an element turned
// inside out in the third step). An element where two hexahedron bodies
// are about to meet now takes the sound speed of the shock of their
// closing speed. Held: at every step at most 1.01 of the start; the
// momentum, on which nothing external acts, to 1e-8 of m v0.
TEST(FEMPHeadOn, JohnsonCookHexahedronCubesAtKilometresPerSecondCrushTheirFacesWithoutGaining)
{
    struct Case
    {
        double V0, Lift;
    };
    for (const Case& k : {Case{2000.0, 0.0}, Case{3000.0, 0.0}, Case{2000.0, 0.0005}}) {
        SCOPED_TRACE(testing::Message() << k.V0 << " m/s, lifted " << k.Lift);
        const double end = 1e-6;
        HeadOnRun<CFEMPSolver> run;
        ASSERT_TRUE(run.Load(CubesInput(true, k.V0, end, 0.0, 0.00025, false, k.Lift)))
            << run.Error << run.Console.str();
        Watched w;
        double vz[2];
        WatchToEnd(run, k.V0, end, w, vz);
        EXPECT_LE(w.Highest, 1.01);
        EXPECT_LE(w.Drift, 1e-8);
    }
}

// Cubes meeting squarely, at +-300 m/s a quarter of a cell off the node
// planes and with their faces on node planes a cell apart, and at +-1 km/s,
// run to 2 us. The joint solve that holds the two faces solved its
// equations, singular where more grid nodes are held than there are face
// nodes to move them, node after node: the answer hung on the nodes' order
// and the mirror halves of each cube parted, which went sideways at up to
// 1.5e-3 of v0 by the runs' end. Held: each cube's mean velocity across
// the strike within 1e-8 of v0.
TEST(FEMPHeadOn, HexahedronCubesMeetingSquarelyStayOnTheirAxis)
{
    struct Case
    {
        double V0;
        bool Planes;
    };
    for (const Case& k : {Case{300.0, false}, Case{300.0, true}, Case{1000.0, false}}) {
        SCOPED_TRACE(testing::Message() << k.V0 << " m/s, planes " << k.Planes);
        const double end = 2e-6;
        HeadOnRun<CFEMPSolver> run;
        ASSERT_TRUE(run.Load(CubesInput(true, k.V0, end, 0.0, 0.00025, k.Planes))) << run.Error << run.Console.str();
        while (run.Solver.CurrentTime < end)
            run.Step();
        for (unsigned b = 0; b < 2; ++b) {
            CBody& cube = run.Body(b);
            cube.BodyStatistic();
            for (int d = 0; d < 2; ++d)
                EXPECT_LE(std::fabs(cube.Momentum[d] / cube.Mass), 1e-8 * k.V0) << "cube " << b << ", axis " << d;
        }
    }
}
