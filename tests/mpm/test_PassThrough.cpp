// Two particle bodies under grid contact type 0 that the contact cannot
// hold at their cells go through each other: the run says so, naming the
// two bodies, the step and what to change; where they do not, it says
// nothing.

#include "mpm/Tolva.h"

#include "body/Body.h"
#include "domain/Domain.h"
#include "mpm/JobRunTestUtil.h"
#include "mpm/ProgramTestUtil.h"
#include "mpm/WriterTestUtil.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>

using namespace writertest;

namespace {

// The mass-weighted centre of a particle body along z.
double CentreZ(const CBody& body)
{
    double m = 0.0, mz = 0.0;
    for (const CParticle& p : body.Particles)
        if (!p.Eroded) {
            m += p.Mass;
            mz += p.Mass * p.Position[2];
        }
    return m > 0.0 ? mz / m : 0.0;
}

// A 1 mm steel cube of eight points a 0.25 mm cell, its low face at z0.
std::string Cube(double z0)
{
    std::ostringstream o;
    o << R"(type="Block" material="steel"><Geometry dp="0.000125" x0="0.0" y0="0.0" z0=")" << z0
      << R"(" lx="0.001" ly="0.001" lz="0.001"/>)";
    return o.str();
}

// The striker moving down onto the target at speed (and the target up at
// targetSpeed); extra: further components; solution: further settings of
// the Solution element.
std::string Model(const std::string& striker, const std::string& target, double speed, double targetSpeed = 0.0,
                  const std::string& extra = "", const std::string& solution = "")
{
    std::ostringstream o;
    o << R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide><Header><Name value="pair"/></Header>
<Material name="steel"><ReferenceDensity value="7850.0"/><StrengthModel type="JohnsonCook" Young="2.0e11" Poisson="0.29" Yield0="7.92e8" B="5.10e8" n="0.26" C="0.014" m="1.03" epso="1.0" melt="1793" roomt="293" SpecHeat="477"/><EquationOfState type="Gruneisen" C0="4569" S1="1.49" gamma0="2.17" E0="0"/></Material>
<Material name="cord"><ReferenceDensity value="1000"/><StrengthModel type="Elastic_1D" Young="1.0e9" Poisson="0"/></Material>
<Component name="up"><Body name="up" )"
      << striker << R"(<InitialVelocity vx="0.0" vy="0.0" vz=")" << -speed << R"("/></Body></Component>
<Component name="low"><Body name="low" )"
      << target << R"(<InitialVelocity vx="0.0" vy="0.0" vz=")" << targetSpeed << R"("/></Body></Component>
)" << extra << R"(
<Contact enable="1" contact_type="0"/>
<Grid gimp="0" mass_cutoff="1e-14"><Cell type="regular"><DCell dx="0.00025" dy="0.00025" dz="0.00025"/><XMin value="-0.004" boundary="0"/><XMax value="0.005" boundary="0"/><YMin value="-0.004" boundary="0"/><YMax value="0.005" boundary="0"/><ZMin value="-0.012" boundary="0"/><ZMax value="0.004" boundary="0"/></Cell></Grid>
<Solution algorithm="MUSL" Integration="expl"><TimeStep factor="0.5"/><EndTime value="2.0e-06"/>)" << solution << R"(</Solution>
<Output><Console print_time="2.5e-07"/><PostProcessing time_interval="1" tecplot="0" vtk_data="0" h5part="0"/></Output></Orvantide>
)";
    return o.str();
}

} // namespace

// A 1 mm steel cube (eight points a cell of 0.25 mm) striking the same cube
// at rest, head on, at 3, 4.5 and 6 km/s, with the facing faces a cell apart
// on node planes and a quarter and a half cell off them. Up to 3 km/s the
// contact holds them (they move on together); at 4.5 and 6 km/s it does
// not, and the striker's centre ends past the target's: then, and only
// then, the run says so once, naming the two bodies, and what to change. A
// sphere of 1 mm into a thicker block (3 x 3 x 2 mm) at 3 km/s stays above
// the block's centre and the run says nothing.
TEST(PassThrough, BodiesGoingThroughEachOtherAreNamedWithWhatToChange)
{
    const struct
    {
        const char* Name;
        std::string Striker, Target;
        double Speed;
        bool Through; // the contact is known not to hold them
    } cases[] = {
        {"3 km/s on node planes", Cube(0.00025), Cube(-0.001), 3000.0, false},
        {"3 km/s off node planes", Cube(0.000125), Cube(-0.0010625), 3000.0, false},
        {"4.5 km/s on node planes", Cube(0.00025), Cube(-0.001), 4500.0, true},
        {"4.5 km/s off node planes", Cube(0.000125), Cube(-0.0010625), 4500.0, true},
        {"6 km/s on node planes", Cube(0.00025), Cube(-0.001), 6000.0, true},
        {"6 km/s off node planes", Cube(0.000125), Cube(-0.0010625), 6000.0, true},
        {"6 km/s half a cell off", Cube(0.000125), Cube(-0.001125), 6000.0, true},
        {"a sphere into a thicker block", R"(type="Sphere" material="steel"><Geometry dp="0.000125" x0="0.0005" y0="0.0005" z0="0.00075" Outer_Radius="0.0005" Inner_Radius="0"/>)",
         R"(type="Block" material="steel"><Geometry dp="0.000125" x0="-0.001" y0="-0.001" z0="-0.002" lx="0.003" ly="0.003" lz="0.002"/>)",
         3000.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ScratchDir dir;
        std::ofstream(dir / "pair.xmp") << Model(c.Striker, c.Target, c.Speed);
        CTOLVAPP job;
        std::string console;
        ASSERT_TRUE(RunsWell(job, dir / "pair.xmp", &console));
        ASSERT_EQ(job.Domain->BodyNum, 2u);
        const bool through = CentreZ(*job.Domain->Bodies[0]) < CentreZ(*job.Domain->Bodies[1]);
        EXPECT_EQ(through, c.Through);
        const std::string log = ReadFile(dir / "pair.out");
        const std::string warning = "+++ Warning +++  Bodies up and low go through each other at step ";
        const std::string change = "contact type 0 cannot hold them at these cells; use contact type 1 or 2, or "
                                   "finer cells\n";
        for (const std::string* text : {static_cast<const std::string*>(&console), &log}) {
            const std::size_t at = text->find(warning);
            EXPECT_EQ(at != std::string::npos, through) << *text;
            if (at == std::string::npos)
                continue;
            EXPECT_NE(text->find(change, at), std::string::npos) << *text;
            EXPECT_EQ(text->find(warning, at + 1), std::string::npos) << "said once";
        }
    }
}

// The coupled and hybrid solvers meet particle bodies through the grid
// contact of contact type 0 and offer no other: the 1 mm steel cubes at
// 6 km/s go through each other there too, and the run says so with advice
// it can follow (finer cells); at 1 km/s they do not, and it says nothing.
// The hybrid model holds a bar body of its own far off.
TEST(PassThrough, TheCoupledAndHybridSolversNameBodiesGoingThroughEachOther)
{
    const std::string coupled = R"(<FEMSetting CoupleFEM_MPM="1"><Hourglass HGMethod="2" Qhg="0.1"/></FEMSetting>)";
    const std::string cords = R"(<Component name="cords"><Body name="cords" type="PointForBar" material="cord"><Geometry>
<Point x="0.003" y="0.003" z="0.0035"/><Point x="0.0035" y="0.003" z="0.0035"/>
<Element element_id="1" id0="1" id1="2" sectional_area="1e-8"/></Geometry></Body></Component>)";
    const struct
    {
        const char* Name;
        std::string Extra, Solution;
        double Speed;
        bool Through;
    } cases[] = {
        {"coupled, 6 km/s", "", coupled, 6000.0, true},
        {"coupled, 1 km/s", "", coupled, 1000.0, false},
        {"hybrid, 6 km/s", cords, "", 6000.0, true},
        {"hybrid, 1 km/s", cords, "", 1000.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ScratchDir dir;
        std::ofstream(dir / "pair.xmp") << Model(Cube(0.00025), Cube(-0.001), c.Speed, 0.0, c.Extra, c.Solution);
        CTOLVAPP job;
        std::string console;
        ASSERT_TRUE(RunsWell(job, dir / "pair.xmp", &console));
        EXPECT_EQ(CentreZ(*job.Domain->Bodies[0]) < CentreZ(*job.Domain->Bodies[1]), c.Through);
        const std::string log = ReadFile(dir / "pair.out");
        const std::string warning = "+++ Warning +++  Bodies up and low go through each other at step ";
        const std::string change = "the grid contact cannot hold them at these cells; use finer cells\n";
        for (const std::string* text : {static_cast<const std::string*>(&console), &log}) {
            const std::size_t at = text->find(warning);
            EXPECT_EQ(at != std::string::npos, c.Through) << *text;
            if (at != std::string::npos)
                EXPECT_NE(text->find(change, at), std::string::npos) << *text;
        }
    }
}

// 3,000 cubes of 64 points, each its own component, in a lattice two cells
// apart under contact type 0: the watch looks only at bodies whose boxes
// come within a cell of each other, so the run's peak memory is that of
// contact type 1 (no watch). Kept for every pair of bodies, it took 281 MiB
// more.
TEST(PassThrough, TheWatchOfManyBodiesTakesNoMemoryPerPair)
{
    auto model = [](int contactType) {
        std::ostringstream o;
        o << R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide><Header><Name value="many"/></Header>
<Material name="al"><ReferenceDensity value="2700"/><StrengthModel type="IsoElastic" Young="7.0e10" Poisson="0.33"/></Material>
)";
        const int side = 15, count = 3000;
        for (int k = 0; k < count; ++k)
            o << "<Component name=\"c" << k << "\"><Body name=\"b" << k
              << "\" type=\"Block\" material=\"al\"><Geometry dp=\"0.00025\" x0=\"" << 0.002 * (k / (side * side))
              << "\" y0=\"" << 0.002 * (k / side % side) << "\" z0=\"" << 0.002 * (k % side)
              << "\" lx=\"0.001\" ly=\"0.001\" lz=\"0.001\"/><InitialVelocity vx=\"" << (k % 7 - 3) * 10
              << "\"/></Body></Component>\n";
        o << R"(<Contact enable="1" contact_type=")" << contactType << R"("/>
<Grid gimp="0" mass_cutoff="1e-14"><Cell type="regular"><DCell dx="0.0005" dy="0.0005" dz="0.0005"/><XMin value="-0.002" boundary="0"/><XMax value="0.032" boundary="0"/><YMin value="-0.002" boundary="0"/><YMax value="0.032" boundary="0"/><ZMin value="-0.002" boundary="0"/><ZMax value="0.032" boundary="0"/></Cell></Grid>
<Solution algorithm="MUSL" Integration="expl"><TimeStep factor="0.5"/><EndTime value="2e-7"/></Solution>
<Output><Console print_time="1e-7"/></Output></Orvantide>
)";
        return o.str();
    };
    long peak[2] = {0, 0};
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        ScratchDir dir;
        std::ofstream(dir / "many.xmp") << model(type);
        const pid_t pid = programtest::Start({dir / "many.xmp"}, dir / "console.txt");
        ASSERT_GT(pid, 0);
        int status = 0;
        struct rusage usage {};
        ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(dir / "console.txt");
        peak[type] = usage.ru_maxrss;
    }
    EXPECT_LT(peak[0], peak[1] + 16L * 1024) << "peak resident kB, contact types 0 and 1";
}
