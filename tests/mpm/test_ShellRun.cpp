// Shell models through the console program and the run driver: a shell
// cylinder alone, and shells beside hexahedra.

#include "mpm/Tolva.h"

#include "mpm/JobRunTestUtil.h"
#include "mpm/ProgramTestUtil.h"
#include "mpm/WriterTestUtil.h"
#include "solver/FEMSolver.h"

#include <gtest/gtest.h>

#include <vtkSmartPointer.h>
#include <vtkUnstructuredGrid.h>
#include <vtkXMLUnstructuredGridReader.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace programtest;
using namespace writertest;

namespace {

const std::string Example = std::string(ORVANTIDE_SOURCE_DIR) + "/examples/shell-cylinder/shell_cylinder.xmp";

} // namespace

// Runs a shortened copy of the example as a separate process, then judges it only by the files it
// leaves: the .sta listing for progress and the first .vtu frame for the mesh.
TEST(ShellRun, TheCylinderExampleRunsWithTheConsoleProgram)
{
    ScratchDir dir;
    std::string text = ReadFile(Example);
    // The count 25 is the exact length of the searched tag. If the example's end time is reworded,
    // find gives npos and replace throws, so the test fails instead of running the full 1.0e-4 s.
    text.replace(text.find("<EndTime value=\"1.0e-4\"/>"), 25, "<EndTime value=\"2.0e-5\"/>");
    std::ofstream(dir / "shell_cylinder.xmp") << text;
    ASSERT_EQ(RunProgram({dir / "shell_cylinder.xmp"}, dir / "console.txt"), 0)
        << ReadFile(dir / "console.txt") << ReadFile(dir / "console.txt.err");
    // The listing's second row: a finite step was taken.
    std::istringstream sta(ReadFile(dir / "shell_cylinder.sta"));
    std::string line;
    std::getline(sta, line); // header
    std::getline(sta, line); // step 0
    std::getline(sta, line);
    // With no third line in the listing, nothing is extracted and both stay at -1, which fails the
    // checks below.
    double step = -1, time = -1;
    std::istringstream(line) >> step >> time;
    EXPECT_GT(step, 0.0);
    EXPECT_TRUE(std::isfinite(time) && time > 0.0);

    auto reader = vtkSmartPointer<vtkXMLUnstructuredGridReader>::New();
    reader->SetFileName((dir / "shell_cylinder_vtu/shell_cylinder_0.vtu").c_str());
    reader->Update();
    vtkUnstructuredGrid* g = reader->GetOutput();
    // 63 nodes around (r' = 0.05, dp = 0.005), 20 rings of elements.
    EXPECT_EQ(g->GetNumberOfPoints(), 62 * 21);
    ASSERT_EQ(g->GetNumberOfCells(), 62 * 20);
    // Cell type 9 is VTK_QUAD, so each shell element must be written as a four-node quadrilateral.
    for (vtkIdType c = 0; c < g->GetNumberOfCells(); ++c)
        EXPECT_EQ(g->GetCellType(c), 9) << c;
}

TEST(ShellRun, ShellsRunBesideHexahedra)
{
    ScratchDir dir;
    std::string text = ReadFile(Example);
    text.replace(text.find("<EndTime value=\"1.0e-4\"/>"), 25, "<EndTime value=\"5.0e-6\"/>");
    const std::string block = "<Body name=\"block\" type=\"BlockForFEM\" material=\"aluminium\">"
                              "<Geometry dp=\"0.005\" x0=\"-0.01\" y0=\"-0.01\" z0=\"0.02\" lx=\"0.02\" ly=\"0.02\" "
                              "lz=\"0.01\"/><InitialVelocity vx=\"0\" vy=\"0\" vz=\"-50\"/></Body>\n  </Component>";
    // The replacement ends with its own closing tag, so the 12 characters taken out are restored
    // and the block joins the first component.
    text.replace(text.find("</Component>"), 12, block);
    std::ofstream(dir / "mixed.xmp") << text;
    CTOLVAPP job;
    ASSERT_TRUE(RunsWell(job, dir / "mixed.xmp"));
    // The cast gives null for any other solver class, so this proves the mixed model was given to
    // the finite element solver.
    EXPECT_NE(dynamic_cast<CFEMSolver*>(job.Solver), nullptr);
    EXPECT_GT(job.Solver->IStep, 5u);
}
