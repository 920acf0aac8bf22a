// The coupled finite element / material point solver through the run driver
// and the console program: FEMSetting CoupleFEM_MPM selects it, the
// penetration example runs to its end with a constant total mass while plate
// elements turn into particles, and its refusals give their status and text.

#include "mpm/Tolva.h"

#include "body/Body.h"
#include "domain/Domain.h"
#include "input/CaptureStreams.h"
#include "mpm/JobRunTestUtil.h"
#include "mpm/ProgramTestUtil.h"
#include "mpm/WriterTestUtil.h"
#include "solver/FEMPSolver.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <hdf5.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkSmartPointer.h>
#include <vtkUnstructuredGrid.h>
#include <vtkXMLUnstructuredGridReader.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

using namespace programtest;
using namespace writertest;

namespace {

const std::string Example = std::string(ORVANTIDE_SOURCE_DIR) + "/examples/fe-mp-impact/fe_mp_impact.xmp";

// The example with pieces of text replaced.
std::string ExampleWith(std::initializer_list<std::pair<std::string, std::string>> changes)
{
    std::string text = ReadFile(Example);
    for (const auto& c : changes) {
        const std::size_t at = text.find(c.first);
        EXPECT_NE(at, std::string::npos) << c.first;
        if (at != std::string::npos)
            text.replace(at, c.first.size(), c.second);
    }
    return text;
}

// Cell types of a written .vtu file with their counts.
std::map<int, int> CellTypes(const std::filesystem::path& file)
{
    auto reader = vtkSmartPointer<vtkXMLUnstructuredGridReader>::New();
    reader->SetFileName(file.c_str());
    reader->Update();
    std::map<int, int> types;
    vtkUnstructuredGrid* g = reader->GetOutput();
    for (vtkIdType c = 0; c < g->GetNumberOfCells(); ++c)
        ++types[g->GetCellType(c)];
    return types;
}

} // namespace

TEST(FEMPRun, ThePenetrationExampleKeepsItsMassWhileElementsTurnIntoParticles)
{
    ScratchDir dir;
    std::filesystem::copy_file(Example, dir / "fe_mp_impact.xmp");
    CTOLVAPP job;
    ASSERT_TRUE(RunsWell(job, dir / "fe_mp_impact.xmp"));
    ASSERT_NE(dynamic_cast<CFEMPSolver*>(job.Solver), nullptr);
    const CBody& plate = *job.Domain->Bodies[1];
    ASSERT_EQ(plate.ElementType, BodyCode::Hexahedra);
    const std::size_t converted = plate.Particles.size();
    EXPECT_GT(converted, 0u) << "no element reached the conversion strain";
    EXPECT_EQ(converted % 8, 0u);

    // TotalMass (the sixth column) is the same at every report. The
    // momentum along the strike (TotalMemZ, the ninth) stays the
    // projectile's m v0 and the total energy (the third) never exceeds its
    // start: the contact, the hybrid and transition nodes and the converted
    // particles only pass momentum on (5 digits are listed; before, the
    // z momentum drifted by 3 %).
    const std::vector<std::string> lines = Lines(ReadFile(dir / "fe_mp_impact.sta"));
    ASSERT_GT(lines.size(), 10u);
    std::string first;
    double energy0 = 0.0, momentum0 = 0.0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::istringstream in(lines[i]);
        std::string column[9];
        for (std::string& c : column)
            in >> c;
        const double energy = std::stod(column[2]), momentum = std::stod(column[8]);
        if (first.empty()) {
            first = column[5];
            energy0 = energy;
            momentum0 = momentum;
        }
        EXPECT_EQ(column[5], first) << "report " << i;
        EXPECT_LE(energy, energy0) << "report " << i;
        EXPECT_NEAR(momentum, momentum0, 2e-5 * std::fabs(momentum0)) << "report " << i;
    }
    // At the end, to round-off of the sums.
    double momentum = 0.0;
    for (unsigned b = 0; b < job.Domain->BodyNum; ++b) {
        job.Domain->Bodies[b]->BodyStatistic();
        momentum += job.Domain->Bodies[b]->Momentum[2];
    }
    const double mv0 = job.Domain->Bodies[0]->Mass * -1200.0;
    EXPECT_NEAR(momentum, mv0, 1e-6 * std::fabs(mv0));
    // The converted particles show as vertices beside the remaining
    // hexahedra (the projectile's particles are vertices too).
    std::string last;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "fe_mp_impact_vtu")) {
        const std::string name = entry.path().filename().string();
        if (name.find("cell") == std::string::npos && (last.empty() || name.size() > last.size() ||
                                                        (name.size() == last.size() && name > last)))
            last = name;
    }
    ASSERT_FALSE(last.empty());
    const std::map<int, int> types = CellTypes(dir / ("fe_mp_impact_vtu/" + last));
    std::size_t hexahedra = 0;
    for (const CHexahedronElement& h : plate.Hexahedra)
        hexahedra += !h.Converted;
    EXPECT_EQ(types.at(12), static_cast<int>(hexahedra)) << last;
    EXPECT_GE(types.at(1), static_cast<int>(job.Domain->Bodies[0]->Particles.size() + converted) / 2) << last;
}

namespace {

// Runs the input text through the console solver's library: the
// projectile's mean z velocity at the end, and the lowest and highest
// TotalEnergy report over the first.
double RunForProjectileSpeed(const std::string& text, double& lowest, double& highest)
{
    ScratchDir dir;
    std::ofstream(dir / "run.xmp") << text;
    CTOLVAPP job;
    EXPECT_TRUE(RunsWell(job, dir / "run.xmp"));
    const std::vector<std::string> lines = Lines(ReadFile(dir / "run.sta"));
    lowest = 2.0;
    highest = 0.0;
    double energy0 = 0.0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::istringstream in(lines[i]);
        std::string step, time, energy;
        in >> step >> time >> energy;
        if (i == 1)
            energy0 = std::stod(energy);
        lowest = std::min(lowest, std::stod(energy) / energy0);
        highest = std::max(highest, std::stod(energy) / energy0);
    }
    if (!job.Domain || job.Domain->BodyNum < 1)
        return 0.0;
    CBody& projectile = *job.Domain->Bodies[0];
    projectile.BodyStatistic();
    return projectile.Momentum[2] / projectile.Mass;
}

// The example's plate made of particles (two a cell along each axis) in the
// explicit solver.
std::string ExampleOnAParticlePlate(const char* gimp)
{
    return ExampleWith({{"gimp=\"0\"", gimp},
                        {"type=\"BlockForFEM\"", "type=\"Block\""},
                        {"<Contact enable=\"1\" ContactType=\"1\"/>", "<Contact enable=\"1\" contact_type=\"0\"/>"},
                        {"<FEMSetting CoupleFEM_MPM=\"1\">", "<!--"},
                        {"</FEMSetting>", "-->"}});
}

} // namespace

// The penetration example against the same plate as particles (two a cell
// along each axis) in the explicit solver: the projectile is slowed alike
// (1200 to about 910 m/s by 4 us, within 2 % of the strike speed), and the
// coupled run keeps its energy within 0.99-1.01 of its start. The contact's
// first exchange, half a cell before the projectile's points reach the
// plate's face, is booked as the struck layers' heat; the projectile's
// particles follow the plate's hexahedra where their surface nodes hold the
// plate's mass at a contact node, and meet the particles of its converted
// elements as particle bodies meet.
TEST(FEMPRun, ThePenetrationExampleSlowsTheProjectileAsAPlateOfParticlesDoes)
{
    double coupledLowest = 0.0, coupledHighest = 0.0, particlesLowest = 0.0, particlesHighest = 0.0;
    const double coupled = RunForProjectileSpeed(ReadFile(Example), coupledLowest, coupledHighest);
    const double particles =
        RunForProjectileSpeed(ExampleOnAParticlePlate("gimp=\"0\""), particlesLowest, particlesHighest);
    EXPECT_LT(particles, -800.0);
    EXPECT_NEAR(coupled, particles, 0.02 * 1200.0);
    EXPECT_GE(coupledLowest, 0.99);
    EXPECT_LE(coupledHighest, 1.01);
}

// The same with GIMP functions (the grid's one attribute flipped): the
// coupled run stays within 0.99-1.005 of its start (0.992-1.0032) and slows
// the projectile as the plate of particles with GIMP does (898 against 913
// m/s; that run peaks at 1.0026 in the energy of the instant the explicit
// solver lists, 1.013 with the velocities half a step on). Before, it climbed steadily from 1 us on
// to 1.079 at 4 us: the converted elements' transition nodes, moved with
// the grid among the particles, took no share of the grid force where the
// plate's hybrid nodes had one, and handed their lagging velocity back to
// the grid at the next mapping.
TEST(FEMPRun, ThePenetrationExampleWithGIMPFunctionsGainsNoEnergy)
{
    double coupledLowest = 0.0, coupledHighest = 0.0, particlesLowest = 0.0, particlesHighest = 0.0;
    const double coupled =
        RunForProjectileSpeed(ExampleWith({{"gimp=\"0\"", "gimp=\"1\""}}), coupledLowest, coupledHighest);
    const double particles =
        RunForProjectileSpeed(ExampleOnAParticlePlate("gimp=\"1\""), particlesLowest, particlesHighest);
    EXPECT_LT(particles, -800.0);
    EXPECT_NEAR(coupled, particles, 0.02 * 1200.0);
    EXPECT_GE(coupledLowest, 0.99);
    EXPECT_LE(coupledHighest, 1.005);
    EXPECT_LE(particlesHighest, 1.005);
}

// Particles of every step of an H5Part file.
std::vector<hsize_t> H5PartCounts(const std::string& path)
{
    std::vector<hsize_t> counts;
    const hid_t f = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    EXPECT_GE(f, 0) << path;
    if (f < 0)
        return counts;
    for (int s = 0;; ++s) {
        const std::string group = "Step#" + std::to_string(s) + "/Coords_0";
        if (H5Lexists(f, ("Step#" + std::to_string(s)).c_str(), H5P_DEFAULT) <= 0)
            break;
        const hid_t d = H5Dopen2(f, group.c_str(), H5P_DEFAULT);
        const hid_t space = H5Dget_space(d);
        hsize_t n = 0;
        H5Sget_simple_extent_dims(space, &n, nullptr);
        H5Sclose(space);
        H5Dclose(d);
        counts.push_back(n);
    }
    H5Fclose(f);
    return counts;
}

// With one file per body, the plate's file holds its remaining hexahedra,
// the nodes they use and every particle its elements turned into: the two
// bodies' files together hold the H5Part file's particles and the plate's
// live nodes. A node left without an element stays out (it kept its first
// position and drew the plate's face over the crater); every point of the
// plate's file belongs to a cell.
TEST(FEMPRun, PerBodyFilesHoldTheConvertedParticlesAndNoOrphanedNodes)
{
    ScratchDir dir;
    std::ofstream(dir / "plate.xmp") << ExampleWith(
        {{"<EndTime value=\"4.0e-6\"/>", "<EndTime value=\"2.0e-6\"/>"},
         {"vtk_data=\"1\"", "vtk_data=\"2\" h5part=\"1\""}});
    CTOLVAPP job;
    ASSERT_TRUE(RunsWell(job, dir / "plate.xmp"));
    const CBody& projectile = *job.Domain->Bodies[0];
    const CBody& plate = *job.Domain->Bodies[1];
    ASSERT_GT(plate.Particles.size(), 0u) << "no element reached the conversion strain";
    std::set<std::uint32_t> live;
    std::size_t hexahedra = 0;
    for (const CHexahedronElement& h : plate.Hexahedra)
        if (!h.Converted && !h.GaussPoint->Eroded) {
            ++hexahedra;
            live.insert(h.Node, h.Node + 8);
        }
    ASSERT_LT(live.size(), plate.Nodes.size()) << "conversion left no node without an element";

    const std::vector<hsize_t> counts = H5PartCounts(dir / "plate.h5part");
    ASSERT_FALSE(counts.empty());
    const std::string step = std::to_string(job.Solver->IStep);
    auto read = [&](const std::string& body) {
        auto reader = vtkSmartPointer<vtkXMLUnstructuredGridReader>::New();
        reader->SetFileName((dir / ("plate_vtu/plate_" + body + "_" + step + ".vtu")).c_str());
        reader->Update();
        vtkSmartPointer<vtkUnstructuredGrid> g = reader->GetOutput();
        return g;
    };
    vtkSmartPointer<vtkUnstructuredGrid> p = read("projectile"), q = read("plate");
    EXPECT_EQ(static_cast<hsize_t>(p->GetNumberOfPoints() + q->GetNumberOfPoints()), counts.back() + live.size());
    EXPECT_EQ(static_cast<std::size_t>(q->GetNumberOfPoints()), live.size() + plate.Particles.size());
    EXPECT_EQ(static_cast<std::size_t>(p->GetNumberOfPoints()), projectile.Particles.size());

    std::map<int, int> types;
    std::vector<int> uses(static_cast<std::size_t>(q->GetNumberOfPoints()), 0);
    for (vtkIdType c = 0; c < q->GetNumberOfCells(); ++c) {
        ++types[q->GetCellType(c)];
        vtkIdType n;
        const vtkIdType* ids;
        q->GetCellPoints(c, n, ids);
        for (vtkIdType i = 0; i < n; ++i)
            ++uses[static_cast<std::size_t>(ids[i])];
    }
    EXPECT_EQ(types[12], static_cast<int>(hexahedra));
    EXPECT_EQ(types[1], static_cast<int>(plate.Particles.size()));
    EXPECT_EQ(std::count(uses.begin(), uses.end(), 0), 0) << "points no cell uses";
    // The first points are the live nodes in node order (points are
    // single precision).
    std::size_t i = 0;
    for (std::uint32_t n : live) {
        double x[3];
        q->GetPoint(static_cast<vtkIdType>(i++), x);
        for (int a = 0; a < 3; ++a)
            ASSERT_EQ(static_cast<float>(x[a]), static_cast<float>(plate.Nodes[n].Position[a])) << "node " << n;
    }
}

TEST(FEMPRun, BarBodiesAreRefused)
{
    ScratchDir dir;
    std::ofstream(dir / "bar.xmp") << ExampleWith({{"</Component>\n  <Grid", R"(</Component>
  <Component name="cord">
    <Body name="cord" type="LineForBar" material="aluminium">
      <Geometry nb_lines="1" extend_direction="0" expand_direction="1" length="0.004" element_size="0.001"
                sectional_area="1e-6" x0="0.001" y0="0.001" z0="0.006"/>
    </Body>
  </Component>
  <Grid)"}});
    CTOLVAPP job;
    CaptureStreams capture;
    job.run((dir / "bar.xmp").c_str());
    EXPECT_EQ(job.Status, CTOLVAPP::StatusInitError);
    EXPECT_NE(capture.Out().find("*** Input Error *** The coupled finite element / material point solver takes "
                                 "particle and hexahedron bodies only"),
              std::string::npos)
        << capture.Out();
}

TEST(FEMPRun, RestartTimesAreSwitchedOffWithOneWarningAndLeaveNoFile)
{
    ScratchDir dir;
    std::ofstream(dir / "plate.xmp") << ExampleWith(
        {{"<EndTime value=\"4.0e-6\"/>", "<EndTime value=\"2.0e-7\"/>"},
         {"</Output>", "<Restart time_interval=\"1.0e-7\"/>\n  </Output>"}});
    ASSERT_EQ(RunProgram({dir / "plate.xmp"}, dir / "console.txt"), 0) << ReadFile(dir / "console.txt");
    const std::string out = ReadFile(dir / "console.txt");
    EXPECT_EQ(out.find("Can't write the '"), std::string::npos) << out;
    const std::string warning =
        "*** Warning *** The coupled solver writes no restart database; the restart output is switched off";
    const std::size_t first = out.find(warning);
    EXPECT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find(warning, first + 1), std::string::npos) << out;
    EXPECT_NE(ReadFile(dir / "plate.out").find(warning), std::string::npos);
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path))
        EXPECT_NE(entry.path().extension(), ".xq") << entry.path();
}

// A small body in a grid of hundreds of millions of nodes: the coupled
// solver's tables per grid node (88 bytes a node for the hexahedra's surface
// shares, 30 GB here) take memory only where the bodies reach, as the other
// kinds' do, and no longer fail at step 0 with "Memory exhausted" on a
// machine with less memory than their length. The explicit MUSL run of an
// 850^3 grid failed alike (48 bytes a node). Each run, as a child process,
// stays within 200 MB.
TEST(FEMPRun, ASmallBodyInAHugeGridRunsInLittleMemory)
{
    const char* kBodies[] = {
        // 500 particles above 500 hexahedra, the particles moving onto them.
        R"(<Component name="points"><Body name="points" type="Block" material="soft">
      <Geometry dp="0.0005" x0="0.35" y0="0.35" z0="0.3535" lx="0.005" ly="0.005" lz="0.0025"/>
      <InitialVelocity vx="0" vy="0" vz="-10"/></Body></Component>
  <Component name="plate"><Body name="plate" type="BlockForFEM" material="soft">
      <Geometry dp="0.0005" x0="0.35" y0="0.35" z0="0.35" lx="0.005" ly="0.005" lz="0.0025"/></Body></Component>)",
        // 1000 particles alone.
        R"(<Component name="body"><Body name="block" type="Block" material="soft">
      <Geometry dp="0.0005" x0="0.42275" y0="0.42275" z0="0.42275" lx="0.005" ly="0.005" lz="0.005"/>
      <InitialVelocity vx="5.0" vy="2.5" vz="1.25"/></Body></Component>)",
    };
    const struct {
        const char* Name;
        const char* Bodies;
        const char* Span;
        const char* Contact;
        const char* Coupling;
    } cases[] = {
        {"coupled, 700^3 cells", kBodies[0], "0.7", R"(<Contact enable="1" ContactType="1"/>)",
         R"(<FEMSetting CoupleFEM_MPM="1"/>)"},
        {"explicit MUSL, 850^3 cells", kBodies[1], "0.85", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string span = c.Span;
        const std::string text = std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide>
  <Header><Name value="huge"/></Header>
  <Material name="soft"><ReferenceDensity value="2700"/>
    <StrengthModel type="IsoElastic" Young="7.0e10" Poisson="0.33"/></Material>
  )") + c.Bodies + R"(
  <Grid gimp="0" mass_cutoff="1.0e-12">
    <Cell type="regular">
      <DCell dx="0.001" dy="0.001" dz="0.001"/>
      <XMin value="0" boundary="0"/> <XMax value=")" + span + R"(" boundary="0"/>
      <YMin value="0" boundary="0"/> <YMax value=")" + span + R"(" boundary="0"/>
      <ZMin value="0" boundary="0"/> <ZMax value=")" + span + R"(" boundary="0"/>
    </Cell>
  </Grid>
  )" + c.Contact + R"(
  <Solution algorithm="MUSL" Integration="expl">
    <TimeStep factor="0.5"/>
    <EndTime value="2.0e-7"/>
    )" + c.Coupling + R"(
  </Solution>
  <Output><Console print_time="1e-7"/></Output>
</Orvantide>
)";
        ScratchDir dir;
        std::ofstream(dir / "huge.xmp") << text;
        const pid_t pid = Start({dir / "huge.xmp"}, dir / "console.txt");
        ASSERT_GT(pid, 0);
        int status = 0;
        struct rusage usage {};
        ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
        const std::string console = ReadFile(dir / "console.txt");
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << console;
        EXPECT_EQ(console.find("Memory exhausted"), std::string::npos) << console;
        // The run went to its end time.
        EXPECT_NE(console.find("Solution time A"), std::string::npos) << console;
        EXPECT_LT(usage.ru_maxrss, 200L * 1024) << "peak resident kB";
    }
}

// A plate of 4 x 4 x 2 hexahedra (8.64e-5 kg) moving at 10 m/s beside a
// pellet of particles at rest (2.7e-6 kg): the coupled kind's grid results
// hold the hexahedron nodes as the hybrid kind's hold its bar and membrane
// nodes. The grid's VTK files hold the listing's total mass (the shape
// values of a point sum to one) and the plate's momentum, at t = 0 and
// after the steps; a probe point, a grid line and a profile line through
// the plate, and the cell file, read its mass, velocity and density. Left
// out, the grid held the pellet's 2.7e-6 kg and no momentum, and the probe
// and the line read 0.
TEST(FEMPRun, TheGridResultsHoldTheHexahedronNodes)
{
    const std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide>
  <Header><Name value="cg"/></Header>
  <Material name="al"><ReferenceDensity value="2700"/>
    <StrengthModel type="IsoElastic" Young="7.0e10" Poisson="0.33"/></Material>
  <Component name="plate"><Body name="plate" type="BlockForFEM" material="al">
    <Geometry dp="0.001" x0="0" y0="0" z0="0" lx="0.004" ly="0.004" lz="0.002"/>
    <InitialVelocity vx="10" vy="0" vz="0"/></Body></Component>
  <Component name="pellet"><Body name="pellet" type="Block" material="al">
    <Geometry dp="0.0005" x0="0" y0="0" z0="0.005" lx="0.001" ly="0.001" lz="0.001"/></Body></Component>
  <Grid gimp="0" mass_cutoff="1.0e-12"><Cell type="regular"><DCell dx="0.001" dy="0.001" dz="0.001"/>
    <XMin value="-0.002" boundary="0"/> <XMax value="0.006" boundary="0"/>
    <YMin value="-0.002" boundary="0"/> <YMax value="0.006" boundary="0"/>
    <ZMin value="-0.002" boundary="0"/> <ZMax value="0.008" boundary="0"/></Cell></Grid>
  <Solution Integration="expl"><TimeStep factor="0.5"/><EndTime value="1.0e-6"/>
    <FEMSetting CoupleFEM_MPM="1"><Hourglass HGMethod="2" Qhg="0.1"/></FEMSetting></Solution>
  <Output><Console print_time="2.5e-7"/>
    <PostProcessing time_interval="5e-7" vtk_data="1" OutGridData="2" cellresult="1" var="Mass|velocity_0|density"/>
    <TimeHistory var="Mass|velocity_0"><Point x="0.002" y="0.002" z="0.001"/></TimeHistory>
    <ProfileLineResults normal="0" x="0.002" y="0.001"/>
    <GridLineResults normal="0" x="0.002" y="0.001"/>
  </Output>
</Orvantide>
)";
    ScratchDir dir;
    std::ofstream(dir / "cg.xmp") << text;
    CTOLVAPP job;
    ASSERT_TRUE(RunsWell(job, dir / "cg.xmp"));
    ASSERT_NE(dynamic_cast<CFEMPSolver*>(job.Solver), nullptr);
    const double plate = 2700.0 * 0.004 * 0.004 * 0.002, pellet = 2700.0 * 1e-9;

    // The listing's total mass at t = 0 (its sixth column).
    const auto listing = TecplotRows(ReadFile(dir / "cg.sta").substr(ReadFile(dir / "cg.sta").find('\n') + 1));
    ASSERT_FALSE(listing.empty());
    ASSERT_GE(listing[0].size(), 6u);
    const double total = listing[0][5];
    EXPECT_NEAR(total, plate + pellet, 1e-4 * total);

    std::vector<std::string> grids;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "cg_vtu"))
        if (entry.path().filename().string().compare(0, 8, "cg_cell_") == 0)
            grids.push_back(entry.path().string());
    ASSERT_GE(grids.size(), 2u);
    for (const std::string& file : grids) {
        SCOPED_TRACE(file);
        auto reader = vtkSmartPointer<vtkXMLUnstructuredGridReader>::New();
        reader->SetFileName(file.c_str());
        reader->Update();
        vtkDataArray* mass = reader->GetOutput()->GetPointData()->GetArray("Mass");
        vtkDataArray* velocity = reader->GetOutput()->GetPointData()->GetArray("velocity_0");
        ASSERT_NE(mass, nullptr);
        ASSERT_NE(velocity, nullptr);
        double sum = 0.0, momentum = 0.0;
        for (vtkIdType i = 0; i < mass->GetNumberOfTuples(); ++i) {
            sum += mass->GetTuple1(i);
            momentum += mass->GetTuple1(i) * velocity->GetTuple1(i);
        }
        EXPECT_NEAR(sum, total, 1e-9 * total);
        EXPECT_NEAR(momentum, 10.0 * plate, 1e-6 * 10.0 * plate);
    }

    // The probe inside the plate (columns Time, engk, engi, Mass, velocity_0)
    // from the first step on: the mass of the plate's node there (2.7e-6 kg,
    // moved 1 % of a cell by the end) and its velocity.
    const auto curve = TecplotRows(ReadFile(dir / "cg_curv.dat"));
    ASSERT_GE(curve.size(), 3u);
    for (std::size_t r = 1; r < curve.size(); ++r) {
        ASSERT_EQ(curve[r].size(), 5u);
        EXPECT_NEAR(curve[r][3], 2700.0 * 1e-9, 0.02 * 2700.0 * 1e-9);
        EXPECT_NEAR(curve[r][4], 10.0, 1e-6);
    }
    // The profile line (X, mate, Mass, the three velocities, Density) and the
    // grid line (X, Den, Pre, Eng, Vel, Sxz) inside the plate, off its ends.
    std::size_t inside = 0;
    for (const auto& row : TecplotRows(ReadFile(dir / "cg_line.dat"))) {
        ASSERT_EQ(row.size(), 7u);
        if (row[0] > 0.0005 && row[0] < 0.0035) {
            ++inside;
            EXPECT_GT(row[2], 0.0);
            EXPECT_NEAR(row[3], 10.0, 1e-6);
            EXPECT_NEAR(row[6], 2700.0, 1e-3);
        }
    }
    EXPECT_GE(inside, 3u);
    inside = 0;
    for (const auto& row : TecplotRows(ReadFile(dir / "cg_profile.dat"))) {
        ASSERT_EQ(row.size(), 6u);
        if (row[0] > 0.0005 && row[0] < 0.0035) {
            ++inside;
            EXPECT_NEAR(row[1], 2700.0, 1e-3);
            EXPECT_NEAR(row[4], 10.0, 1e-6);
        }
    }
    EXPECT_GE(inside, 3u);
    // The cell file's density column (X, Y, Z, pressure, density, energy) at
    // the plate's middle node.
    bool middle = false;
    for (const auto& row : TecplotRows(ReadFile(dir / "cg_cellres.dat")))
        if (row.size() == 6u && std::fabs(row[0] - 0.002) < 1e-9 && std::fabs(row[1] - 0.002) < 1e-9 &&
            std::fabs(row[2] - 0.001) < 1e-9) {
            middle = true;
            EXPECT_NEAR(row[4], 2700.0, 1e-3);
        }
    EXPECT_TRUE(middle);
}

namespace {

// A grid .vtu file's nodes: position, mass and velocity along z, and the
// time it was written at.
struct GridFile
{
    double Time = 0.0;
    std::vector<std::array<double, 3>> Position;
    std::vector<double> Mass, VelocityZ;
};

GridFile ReadGridFile(const std::string& path)
{
    GridFile g;
    auto reader = vtkSmartPointer<vtkXMLUnstructuredGridReader>::New();
    reader->SetFileName(path.c_str());
    reader->Update();
    vtkUnstructuredGrid* u = reader->GetOutput();
    vtkDataArray* mass = u->GetPointData()->GetArray("Mass");
    vtkDataArray* velocity = u->GetPointData()->GetArray("velocity_2");
    vtkDataArray* time = u->GetFieldData()->GetArray("TimeValue");
    if (!mass || !velocity || !time)
        return g;
    g.Time = time->GetTuple1(0);
    for (vtkIdType i = 0; i < u->GetNumberOfPoints(); ++i) {
        double x[3];
        u->GetPoint(i, x);
        g.Position.push_back({x[0], x[1], x[2]});
        g.Mass.push_back(mass->GetTuple1(i));
        g.VelocityZ.push_back(velocity->GetTuple1(i));
    }
    return g;
}

// The mass the grid file gives the node at x (-1 where it has none).
double NodeMass(const GridFile& g, double x, double y, double z)
{
    for (std::size_t i = 0; i < g.Position.size(); ++i)
        if (std::fabs(g.Position[i][0] - x) < 1e-9 && std::fabs(g.Position[i][1] - y) < 1e-9 &&
            std::fabs(g.Position[i][2] - z) < 1e-9)
            return g.Mass[i];
    return -1.0;
}

} // namespace

// The penetration example, in which plate elements turn into particles
// (8,423 particles at the first output, 18,279 at the last), with grid
// files, a probe and a profile line through the crater's axis: every grid
// file holds the listing's total mass and momentum (the shape values of a
// point sum to one; nothing external acts), and the probe and the line, at
// a node, read the mass the grid file gives it. Without the converted
// particles the grid held 0.982 of the mass at t = 0 and 0.855 at the end.
TEST(FEMPRun, TheGridResultsHoldTheParticlesOfConvertedElements)
{
    ScratchDir dir;
    std::ofstream(dir / "pen.xmp") << ExampleWith(
        {{R"(tecplot="0" vtk_data="1" var="pres|seqv|epef|velocity_0"/>)",
          R"(vtk_data="1" OutGridData="2" var="Mass|velocity_2"/>
    <TimeHistory var="Mass|velocity_2"><Point x="0.008" y="0.008" z="0.002"/></TimeHistory>
    <ProfileLineResults normal="2" x="0.008" y="0.008"/>)"}});
    CTOLVAPP job;
    ASSERT_TRUE(RunsWell(job, dir / "pen.xmp"));
    const std::string sta = ReadFile(dir / "pen.sta");
    // The listing's rows by step: Step, Time, energies, TotalMass, TotalMemX..Z.
    std::map<int, std::vector<double>> listing;
    for (const auto& row : TecplotRows(sta.substr(sta.find('\n') + 1)))
        if (row.size() >= 9)
            listing[static_cast<int>(row[0])] = row;
    ASSERT_FALSE(listing.empty());
    const auto curve = TecplotRows(ReadFile(dir / "pen_curv.dat"));
    // The profile line's zones (X, mate, Mass, three velocities) by time.
    std::map<double, std::vector<std::vector<double>>> line;
    {
        double time = -1.0;
        for (const std::string& text : Lines(ReadFile(dir / "pen_line.dat"))) {
            const std::size_t at = text.find("SOLUTIONTIME=");
            if (text.compare(0, 4, "ZONE") == 0 && at != std::string::npos)
                time = std::stod(text.substr(at + 13));
            else if (time >= 0.0 && !text.empty() && text.compare(0, 9, "VARIABLES") != 0)
                line[time].push_back(TecplotRows(text).at(0));
        }
    }
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "pen_vtu")) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, 9, "pen_cell_") != 0)
            continue;
        SCOPED_TRACE(name);
        ++files;
        const int step = std::stoi(name.substr(9));
        ASSERT_EQ(listing.count(step), 1u);
        const double total = listing[step][5], momentum = listing[step][8];
        const GridFile g = ReadGridFile(entry.path().string());
        ASSERT_FALSE(g.Mass.empty());
        double m = 0.0, p = 0.0;
        for (std::size_t i = 0; i < g.Mass.size(); ++i) {
            m += g.Mass[i];
            p += g.Mass[i] * g.VelocityZ[i];
        }
        EXPECT_NEAR(m, total, 1e-9 * total);
        EXPECT_NEAR(p, momentum, 1e-6 * std::fabs(momentum));
        if (step == 0)
            continue; // the probe and the line read nothing before the first step
        // The probe's row of this time (Time, engk, engi, Mass, velocity_2).
        bool probed = false;
        for (const auto& row : curve)
            if (row.size() == 5u && std::fabs(row[0] - g.Time) < 1e-4 * g.Time) {
                probed = true;
                EXPECT_NEAR(row[3], NodeMass(g, 0.008, 0.008, 0.002), 1e-3 * row[3]);
            }
        EXPECT_TRUE(probed);
        // The line's rows at the nodes along the crater's axis.
        const auto zone = line.lower_bound(g.Time * (1.0 - 1e-9));
        ASSERT_NE(zone, line.end());
        int nodes = 0;
        for (const auto& row : zone->second) {
            const double node = NodeMass(g, 0.008, 0.008, row[0]);
            if (node < 0.0)
                continue;
            ++nodes;
            EXPECT_NEAR(row[2], node, 1e-3 * node + 1e-12) << "z = " << row[0];
        }
        EXPECT_GE(nodes, 10);
    }
    EXPECT_EQ(files, 5);
}
