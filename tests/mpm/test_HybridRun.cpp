// Bar and membrane models through the run driver and the console program:
// the hybrid solver is chosen, runs to its end and writes its elements to
// the result files; hexahedra in such a model are refused.

#include "mpm/Tolva.h"

#include "input/CaptureStreams.h"
#include "mpm/ProgramTestUtil.h"
#include "mpm/WriterTestUtil.h"
#include "body/Body.h"
#include "domain/Domain.h"
#include "domain/Grid.h"
#include "solver/HybridFEMPSolver.h"

#include <gtest/gtest.h>

#include <vtkSmartPointer.h>
#include <vtkUnstructuredGrid.h>
#include <vtkXMLUnstructuredGridReader.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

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
    {
        CaptureStreams capture;
        job.run((dir / "hybrid.xmp").c_str());
        EXPECT_EQ(capture.Out().find("not available yet"), std::string::npos) << capture.Out();
    }
    ASSERT_EQ(job.Status, CTOLVAPP::StatusOk) << job.ErrorMessage;
    EXPECT_NE(dynamic_cast<CHybridFEMPSolver*>(job.Solver), nullptr);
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
    {
        CaptureStreams capture;
        job.run((dir / "moving.xmp").c_str());
    }
    ASSERT_EQ(job.Status, CTOLVAPP::StatusOk) << job.ErrorMessage;
    ASSERT_NE(dynamic_cast<CHybridFEMPSolver*>(job.Solver), nullptr);
    EXPECT_GT(job.Domain->Grid->SpanU[0], 0.0078 + 1000 * 2.0e-6);
    const CBody& cords = *job.Domain->Bodies[1];
    for (const CMPMFENode& n : cords.Nodes)
        EXPECT_FALSE(n.OutOfGrid);
    EXPECT_NE(ReadFile(dir / "moving.out").find("Particle out of computational region, grid changed in step"),
              std::string::npos);
}
