// Hexahedron models through the run driver and the console program: the
// finite element solver is chosen and runs to its end with the result files
// of the other solvers; its refusals give their status and text.

#include "mpm/Tolva.h"

#include "domain/Domain.h"
#include "input/CaptureStreams.h"
#include "mpm/ProgramTestUtil.h"
#include "mpm/WriterTestUtil.h"
#include "solver/FEMSolver.h"

#include <gtest/gtest.h>

#include <vtkCellData.h>
#include <vtkSmartPointer.h>
#include <vtkUnstructuredGrid.h>
#include <vtkXMLUnstructuredGridReader.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace programtest;
using namespace writertest;

namespace {

const std::string Example = std::string(ORVANTIDE_SOURCE_DIR) + "/examples/fem-bar-wall/fem_bar_wall.xmp";

// The example with one piece of text replaced.
std::string ExampleWith(const std::string& from, const std::string& to)
{
    std::string text = ReadFile(Example);
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

TEST(FEMRun, TheBarExampleRunsWithTheConsoleProgram)
{
    ScratchDir dir;
    std::filesystem::copy_file(Example, dir / "fem_bar_wall.xmp");
    ASSERT_EQ(RunProgram({dir / "fem_bar_wall.xmp"}, dir / "console.txt"), 0)
        << ReadFile(dir / "console.txt") << ReadFile(dir / "console.txt.err");
    for (const char* name : {"fem_bar_wall.sta", "fem_bar_wall_curv.dat", "fem_bar_wall_anim.dat",
                             "fem_bar_wall_FEMprofile.dat", "fem_bar_wall_vtu/fem_bar_wall_0.vtu"})
        EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;

    auto reader = vtkSmartPointer<vtkXMLUnstructuredGridReader>::New();
    reader->SetFileName((dir / "fem_bar_wall_vtu/fem_bar_wall_0.vtu").c_str());
    reader->Update();
    vtkUnstructuredGrid* g = reader->GetOutput();
    EXPECT_EQ(g->GetNumberOfPoints(), 21 * 3 * 3);
    ASSERT_EQ(g->GetNumberOfCells(), 20 * 2 * 2);
    for (vtkIdType c = 0; c < g->GetNumberOfCells(); ++c)
        EXPECT_EQ(g->GetCellType(c), 12) << c;
}

TEST(FEMRun, TheDriverChoosesTheFiniteElementSolver)
{
    ScratchDir dir;
    std::ofstream(dir / "bar.xmp") << ExampleWith("<EndTime value=\"1.6e-5\"/>", "<EndTime value=\"2.0e-6\"/>");
    CTOLVAPP job;
    {
        CaptureStreams capture;
        job.run((dir / "bar.xmp").c_str());
        EXPECT_EQ(capture.Out().find("not available yet"), std::string::npos);
    }
    ASSERT_EQ(job.Status, CTOLVAPP::StatusOk) << job.ErrorMessage;
    EXPECT_TRUE(job.finished());
    EXPECT_NE(dynamic_cast<CFEMSolver*>(job.Solver), nullptr);
    EXPECT_GT(job.Solver->IStep, 5u);
}

TEST(FEMRun, RefusalsGiveTheirStatusAndText)
{
    ScratchDir dir;
    const std::string particles =
        "<Body name=\"p\" type=\"Block\" material=\"steel\"><Geometry dp=\"0.001\" x0=\"0.022\" y0=\"0\" z0=\"0\" "
        "lx=\"0.002\" ly=\"0.002\" lz=\"0.002\"/></Body>\n  </Component>";
    std::ofstream(dir / "mixed.xmp") << ExampleWith("</Component>", particles);
    std::ofstream(dir / "hourglass.xmp") << ExampleWith("HGMethod=\"2\"", "HGMethod=\"5\"");
    struct Case
    {
        const char* file;
        const char* message;
    } cases[] = {
        {"mixed.xmp",
         "*** Input Error *** Particle bodies together with finite-element bodies need FEMSetting CoupleFEM_MPM"},
        {"hourglass.xmp", "***Error*** Invalid Hourglass control method"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        CTOLVAPP job;
        CaptureStreams capture;
        job.run((dir / k.file).c_str());
        EXPECT_EQ(job.Status, CTOLVAPP::StatusInitError);
        EXPECT_EQ(job.ErrorMessage, "Error in initializing Tolva !");
        EXPECT_NE(capture.Out().find(k.message), std::string::npos) << capture.Out();
    }
}

TEST(FEMRun, AnInvertedElementEndsTheRunWithAFailure)
{
    ScratchDir dir;
    // One element whose top and bottom faces are swapped.
    const std::string body =
        "<Body name=\"bar\" type=\"PointForFEM\" material=\"steel\"><Geometry>"
        "<Point x=\"0\" y=\"0\" z=\"0.001\"/><Point x=\"0.001\" y=\"0\" z=\"0.001\"/>"
        "<Point x=\"0.001\" y=\"0.001\" z=\"0.001\"/><Point x=\"0\" y=\"0.001\" z=\"0.001\"/>"
        "<Point x=\"0\" y=\"0\" z=\"0\"/><Point x=\"0.001\" y=\"0\" z=\"0\"/>"
        "<Point x=\"0.001\" y=\"0.001\" z=\"0\"/><Point x=\"0\" y=\"0.001\" z=\"0\"/>"
        "<Element id1=\"1\" id2=\"2\" id3=\"3\" id4=\"4\" id5=\"5\" id6=\"6\" id7=\"7\" id8=\"8\"/>"
        "</Geometry></Body>";
    std::string text = ReadFile(Example);
    const std::size_t from = text.find("<Body name=\"bar\"");
    const std::size_t to = text.find("</Body>", from) + 7;
    text.replace(from, to - from, body);
    std::ofstream(dir / "inverted.xmp") << text;
    EXPECT_EQ(RunProgram({dir / "inverted.xmp"}, dir / "console.txt"), 1);
    EXPECT_NE(ReadFile(dir / "console.txt").find("*** Error *** Jacobian determinant of element 0 of body 0 is negative"),
              std::string::npos);
}

TEST(FEMRun, RestartTimesAreSwitchedOffWithOneWarningAndLeaveNoFile)
{
    ScratchDir dir;
    std::string text = ExampleWith("<EndTime value=\"1.6e-5\"/>", "<EndTime value=\"1.0e-6\"/>");
    const std::size_t at = text.find("</Output>");
    text.insert(at, "<Restart time_interval=\"5.0e-7\"/>\n  ");
    std::ofstream(dir / "bar.xmp") << text;
    CTOLVAPP job;
    CaptureStreams capture;
    job.run((dir / "bar.xmp").c_str());
    ASSERT_EQ(job.Status, CTOLVAPP::StatusOk) << capture.Out();
    const std::string out = capture.Out();
    EXPECT_EQ(out.find("Can't write the '"), std::string::npos) << out;
    const std::string warning =
        "*** Warning *** The finite element solver writes no restart database; the restart output is switched off";
    const std::size_t first = out.find(warning);
    EXPECT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find(warning, first + 1), std::string::npos) << out;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path))
        EXPECT_NE(entry.path().extension(), ".xq") << entry.path();
}
