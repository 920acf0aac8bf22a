// Bar and membrane models through the run driver and the console program:
// the hybrid solver is chosen, runs to its end and writes its elements to
// the result files; hexahedra in such a model are refused.

#include "mpm/Tolva.h"

#include "input/CaptureStreams.h"
#include "mpm/JobRunTestUtil.h"
#include "mpm/ProgramTestUtil.h"
#include "mpm/WriterTestUtil.h"
#include "body/Body.h"
#include "domain/Domain.h"
#include "domain/Grid.h"
#include "solver/HybridFEMPSolver.h"

#include <gtest/gtest.h>

#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkSmartPointer.h>
#include <vtkUnstructuredGrid.h>
#include <vtkXMLUnstructuredGridReader.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace programtest;
using namespace writertest;

namespace {

const std::string Example = std::string(ORVANTIDE_SOURCE_DIR) + "/examples/net-impact/net_impact.xmp";

// A particle block and, in other components, the structural bodies given.
std::string Model(const std::string& bodies)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide>
  <Header><Name value="hybrid"/></Header>
  <Material name="cord"><ReferenceDensity value="1000"/>
    <StrengthModel type="Elastic_1D" Young="1.0e9" Poisson="0"/></Material>
  <Material name="fabric"><ReferenceDensity value="1000"/>
    <StrengthModel type="Elastic_2D" Young="1.0e9" Poisson="0.3"/></Material>
  <Material name="steel"><ReferenceDensity value="7800"/>
    <StrengthModel type="IsoElastic" Young="2.0e11" Poisson="0.3"/></Material>
  <Component name="block">
    <Body name="block" type="Block" material="steel">
      <Geometry dp="0.001" x0="0.002" y0="0.002" z0="0.004" lx="0.002" ly="0.002" lz="0.002"/>
      <InitialVelocity vz="-50"/>
    </Body>
  </Component>
  <Component name="structure">
)" + bodies + R"(
  </Component>
  <Grid gimp="0">
    <Cell type="regular">
      <DCell dx="0.001" dy="0.001" dz="0.001"/>
      <XMin value="0" boundary="0"/> <XMax value="0.008" boundary="0"/>
      <YMin value="0" boundary="0"/> <YMax value="0.008" boundary="0"/>
      <ZMin value="0" boundary="0"/> <ZMax value="0.008" boundary="0"/>
    </Cell>
  </Grid>
  <Contact enable="1" contact_type="0"/>
  <Solution algorithm="MUSL" Integration="expl">
    <TimeStep factor="0.5"/>
    <EndTime value="2.0e-6"/>
  </Solution>
  <Output>
    <Console print_time="5.0e-7"/>
    <PostProcessing time_interval="1.0e-6" tecplot="0" vtk_data="2" var="pres|velocity_2|com"/>
  </Output>
</Orvantide>
)";
}

const char* kStructure = R"(
    <Body name="cords" type="PointForBar" material="cord">
      <Geometry>
        <Point x="0.001" y="0.003" z="0.0025"/><Point x="0.003" y="0.003" z="0.0025"/>
        <Point x="0.005" y="0.003" z="0.0025"/>
        <Element element_id="1" id0="1" id1="2" sectional_area="1e-6"/>
        <Element element_id="2" id0="2" id1="3" sectional_area="1e-6"/>
      </Geometry>
    </Body>
    <Body name="sheet" type="RectangluarForMembrane" material="fabric">
      <Geometry length_direction="0" length="0.004" length_dp="0.001" width_direction="1" width="0.002"
                width_dp="0.001" thickness="1e-4" x0="0.001" y0="0.005" z0="0.0015"/>
    </Body>
    <Body name="patch" type="PointForMembrane" material="fabric">
      <Geometry>
        <Point x="0.006" y="0.001" z="0.001"/><Point x="0.007" y="0.001" z="0.001"/>
        <Point x="0.006" y="0.002" z="0.001"/>
        <Element element_id="1" id0="1" id1="2" id2="3" id3="3" thickness="1e-4" area="5e-7"/>
      </Geometry>
    </Body>)";

// Runs the job on the input file with the console captured (its text in
// console): a success when it ran to its end in the hybrid solver.
testing::AssertionResult RunsInTheHybridSolver(CTOLVAPP& job, const std::string& path, std::string* console = nullptr)
{
    testing::AssertionResult ran = RunsWell(job, path, console);
    if (!ran)
        return ran;
    if (dynamic_cast<CHybridFEMPSolver*>(job.Solver) == nullptr)
        return testing::AssertionFailure() << "not run in the hybrid solver";
    return testing::AssertionSuccess();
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

TEST(HybridRun, BarsAndMembranesWithParticlesRunInTheHybridSolver)
{
    ScratchDir dir;
    std::ofstream(dir / "hybrid.xmp") << Model(kStructure);
    CTOLVAPP job;
    std::string console;
    ASSERT_TRUE(RunsInTheHybridSolver(job, dir / "hybrid.xmp", &console));
    EXPECT_EQ(console.find("not available yet"), std::string::npos) << console;
    EXPECT_GT(job.Solver->IStep, 5u);
    // One file per body: bars, quadrilateral membranes, the triangle.
    EXPECT_EQ(CellTypes(dir / "hybrid_vtu/hybrid_cords_0.vtu"), (std::map<int, int>{{3, 2}}));
    EXPECT_EQ(CellTypes(dir / "hybrid_vtu/hybrid_sheet_0.vtu"), (std::map<int, int>{{9, 8}}));
    EXPECT_EQ(CellTypes(dir / "hybrid_vtu/hybrid_patch_0.vtu"), (std::map<int, int>{{5, 1}}));
}

TEST(HybridRun, HexahedraInAHybridModelAreRefused)
{
    ScratchDir dir;
    std::ofstream(dir / "hex.xmp") << Model(std::string(kStructure) + R"(
    <Body name="brick" type="BlockForFEM" material="steel">
      <Geometry dp="0.001" x0="0.005" y0="0.005" z0="0.005" lx="0.002" ly="0.002" lz="0.002"/>
    </Body>)");
    CTOLVAPP job;
    CaptureStreams capture;
    job.run((dir / "hex.xmp").c_str());
    EXPECT_EQ(job.Status, CTOLVAPP::StatusInitError);
    EXPECT_NE(capture.Out().find("*** Input Error *** The hybrid solver takes particle, bar and membrane bodies only"),
              std::string::npos)
        << capture.Out();
}

TEST(HybridRun, TheNetExampleRunsWithTheConsoleProgram)
{
    ScratchDir dir;
    std::string text = ReadFile(Example);
    const std::string end = "<EndTime value=\"2.0e-4\"/>";
    const std::size_t at = text.find(end);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, end.size(), "<EndTime value=\"5.0e-5\"/>");
    std::ofstream(dir / "net_impact.xmp") << text;
    ASSERT_EQ(RunProgram({dir / "net_impact.xmp"}, dir / "console.txt"), 0)
        << ReadFile(dir / "console.txt") << ReadFile(dir / "console.txt.err");
    EXPECT_EQ(CellTypes(dir / "net_impact_vtu/net_impact_net_0.vtu"), (std::map<int, int>{{3, 2 * 21 * 40}}));
}

TEST(HybridRun, TheGridGrowsOverStructuralNodesThatReachItsFace)
{
    // A bar line flies through the face at XMax of a moving grid: the loop
    // widens the grid after the step that carried its nodes out, so that
    // no node is lost.
    std::string text = Model(R"(
    <Body name="cords" type="PointForBar" material="cord">
      <Geometry>
        <Point x="0.005" y="0.003" z="0.0025"/><Point x="0.0065" y="0.003" z="0.0025"/>
        <Point x="0.0078" y="0.003" z="0.0025"/>
        <Element element_id="1" id0="1" id1="2" sectional_area="1e-6"/>
        <Element element_id="2" id0="2" id1="3" sectional_area="1e-6"/>
      </Geometry>
      <InitialVelocity vx="1000"/>
    </Body>)");
    const std::string cellEnd = "    </Cell>\n";
    const std::size_t at = text.find(cellEnd);
    ASSERT_NE(at, std::string::npos);
    text.insert(at + cellEnd.size(), "    <MovingGrid enable=\"1\" x_max=\"1\"/>\n");
    ScratchDir dir;
    std::ofstream(dir / "moving.xmp") << text;
    CTOLVAPP job;
    ASSERT_TRUE(RunsInTheHybridSolver(job, dir / "moving.xmp"));
    EXPECT_GT(job.Domain->Grid->SpanU[0], 0.0078 + 1000 * 2.0e-6);
    const CBody& cords = *job.Domain->Bodies[1];
    for (const CMPMFENode& n : cords.Nodes)
        EXPECT_FALSE(n.OutOfGrid);
    EXPECT_NE(ReadFile(dir / "moving.out").find("Particle out of computational region, grid changed in step"),
              std::string::npos);
}

// A membrane strip and a cord moving at -10 m/s through the grid, alone: the
// hybrid step maps their nodes to the grid, so the grid's results (a probe
// point, a grid line, a profile line, the grid's VTK file) hold their
// motion, density and mass. Left out, every value was 0.
TEST(HybridRun, BarAndMembraneNodesReachTheGridResults)
{
    const struct {
        const char* Name;
        const char* Body;
        double Mass;
    } cases[] = {
        {"membrane",
         R"(<Body name="strip" type="RectangluarForMembrane" material="m">
      <Geometry x0="0.01" y0="0.00375" z0="0.005" length_direction="0" length="0.05" length_dp="0.000625"
                width_direction="1" width="0.0025" width_dp="0.000625" thickness="0.0025"/>)",
         0.05 * 0.0025 * 0.0025 * 1000},
        {"cord",
         R"(<Body name="bar" type="LineForBar" material="m">
      <Geometry x0="0.01" y0="0.005" z0="0.005" nb_lines="1" extend_direction="0" expand_direction="1"
                internal="0.001" length="0.05" element_size="0.000625" sectional_area="4.0e-6"/>)",
         0.05 * 4.0e-6 * 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string text = std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide>
  <Header><Name value="probe"/></Header>
  <Material name="m"><ReferenceDensity value="1000"/>
    <StrengthModel type="IsoElastic" Young="1.0e8" Poisson="0.3"/></Material>
  <Component name="strip">
    )") + c.Body + R"(
      <InitialVelocity vx="-10" vy="0" vz="0"/>
    </Body>
  </Component>
  <Grid gimp="0" mass_cutoff="1.0e-14">
    <Cell type="regular">
      <DCell dx="0.00125" dy="0.00125" dz="0.00125"/>
      <XMin value="0" boundary="1"/> <XMax value="0.07" boundary="0"/>
      <YMin value="0" boundary="0"/> <YMax value="0.01" boundary="0"/>
      <ZMin value="0" boundary="0"/> <ZMax value="0.01" boundary="0"/>
    </Cell>
  </Grid>
  <Solution algorithm="MUSL" Integration="expl">
    <TimeStep factor="0.5"/>
    <EndTime value="5e-5"/>
  </Solution>
  <Output>
    <Console print_time="2e-6"/>
    <PostProcessing time_interval="2.5e-5" tecplot="1" vtk_data="2" OutGridData="2" var="velocity_0|Mass"/>
    <TimeHistory var="pres|velocity_0|density"><Point x="0.03" y="0.005" z="0.005"/></TimeHistory>
    <GridLineResults normal="0" x="0.005" y="0.005"/>
    <ProfileLineResults normal="0" x="0.005" y="0.005"/>
  </Output>
</Orvantide>
)";
        ScratchDir dir;
        std::ofstream(dir / "job.xmp") << text;
        CTOLVAPP job;
        ASSERT_TRUE(RunsInTheHybridSolver(job, dir / "job.xmp"));

        // The probe's columns (Time, engk, engi, then pres, velocity_0 and
        // density at the point): the strip's velocity and density from the
        // first step on; in free flight, no pressure (to a millionth of
        // Young's modulus).
        const auto curve = TecplotRows(ReadFile(dir / "job_curv.dat"));
        ASSERT_GT(curve.size(), 10u);
        for (std::size_t r = 1; r < curve.size(); ++r) {
            ASSERT_EQ(curve[r].size(), 6u);
            EXPECT_NEAR(curve[r][3], 0.0, 100.0);
            EXPECT_NEAR(curve[r][4], -10.0, 1e-9);
            EXPECT_NEAR(curve[r][5], 1000.0, 1e-6);
        }
        // Grid line (X, mate, the three velocities, Mass) and profile line
        // (X, Den, Pre, Eng, Vel, Sxz): along the strip, away from its ends
        // (0.01 to 0.06 m, 0.5 mm less by the end), they move with it.
        const auto within = [](double x) { return x > 0.015 && x < 0.055; };
        std::size_t reached = 0;
        for (const auto& row : TecplotRows(ReadFile(dir / "job_line.dat"))) {
            ASSERT_EQ(row.size(), 6u);
            if (within(row[0])) {
                ++reached;
                EXPECT_GT(row[5], 0.0);
                EXPECT_NEAR(row[2], -10.0, 1e-9);
            }
        }
        EXPECT_GT(reached, 40u);
        reached = 0;
        for (const auto& row : TecplotRows(ReadFile(dir / "job_profile.dat"))) {
            ASSERT_EQ(row.size(), 6u);
            if (within(row[0])) {
                ++reached;
                EXPECT_NEAR(row[1], 1000.0, 1e-6);
                EXPECT_NEAR(row[4], -10.0, 1e-9);
            }
        }
        EXPECT_GT(reached, 20u);
        // The grid's VTK file after the first steps: its nodes hold the
        // mass the strip put on them, the strip's whole mass, and move with
        // it (nodes below 5 % of their neighbours' mass take their cell's
        // mean velocity, as with particles).
        double bodyMass = 0.0;
        for (const CMPMFENode& n : job.Domain->Bodies[0]->Nodes)
            bodyMass += n.Mass;
        EXPECT_NEAR(bodyMass, c.Mass, 1e-9 * c.Mass);
        auto reader = vtkSmartPointer<vtkXMLUnstructuredGridReader>::New();
        std::string last;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "job_vtu")) {
            const std::string name = entry.path().filename().string();
            if (name.compare(0, 9, "job_cell_") == 0 && name != "job_cell_0.vtu")
                last = entry.path().string();
        }
        ASSERT_FALSE(last.empty());
        reader->SetFileName(last.c_str());
        reader->Update();
        vtkDataArray* mass = reader->GetOutput()->GetPointData()->GetArray("Mass");
        vtkDataArray* velocity = reader->GetOutput()->GetPointData()->GetArray("velocity_0");
        ASSERT_NE(mass, nullptr);
        ASSERT_NE(velocity, nullptr);
        double sum = 0.0, most = 0.0;
        for (vtkIdType i = 0; i < mass->GetNumberOfTuples(); ++i) {
            sum += mass->GetTuple1(i);
            most = std::max(most, mass->GetTuple1(i));
        }
        // The nodes the strip gives half the largest mass or more (a filled
        // node's mean may take in empty neighbours).
        for (vtkIdType i = 0; i < mass->GetNumberOfTuples(); ++i)
            if (mass->GetTuple1(i) >= 0.5 * most)
                EXPECT_NEAR(velocity->GetTuple1(i), -10.0, 1e-5);
        EXPECT_NEAR(sum, c.Mass, 1e-9 * c.Mass);
    }
}
