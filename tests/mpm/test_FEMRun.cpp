// Hexahedron models through the run driver and the console program: the
// finite element solver is chosen and runs to its end with the result files
// of the other solvers; its refusals give their status and text.

#include "mpm/Tolva.h"

#include "body/Body.h"
#include "domain/Domain.h"
#include "input/CaptureStreams.h"
#include "mpm/ProgramTestUtil.h"
#include "mpm/WriterTestUtil.h"
#include "solver/FEMSolver.h"

#include <gtest/gtest.h>

#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkDataSet.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkPointData.h>
#include <vtkSmartPointer.h>
#include <vtkTecplotReader.h>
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

// Runs a bar model striking a wall end to end and checks what comes out: result files, printed
// text, status or exit code. Inputs are derived from one example by text substitution and written
// to a scratch directory. Two tests start the console program and read its captured output; the
// others run the driver in process, so that the solver and bodies left in the job can be compared
// with the files. Files are therefore read only after the run has returned, and the substitutions
// depend on the example's exact wording.
const std::string Example = std::string(ORVANTIDE_SOURCE_DIR) + "/examples/fem-bar-wall/fem_bar_wall.xmp";

// The example with one piece of text replaced.
std::string ExampleWith(const std::string& from, const std::string& to)
{
    // Only the first match is replaced. The check is an EXPECT because a fatal ASSERT cannot be
    // used in a function that returns a value; when the text is missing, the test is marked failed
    // and the example comes back unchanged.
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
    // Later checks read files the run must have produced, so a nonzero exit stops the test here
    // and prints both captured streams.
    ASSERT_EQ(RunProgram({dir / "fem_bar_wall.xmp"}, dir / "console.txt"), 0)
        << ReadFile(dir / "console.txt") << ReadFile(dir / "console.txt.err");
    for (const char* name : {"fem_bar_wall.sta", "fem_bar_wall_curv.dat", "fem_bar_wall_anim.dat",
                             "fem_bar_wall_FEMprofile.dat", "fem_bar_wall_vtu/fem_bar_wall_0.vtu"})
        EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;

    auto reader = vtkSmartPointer<vtkXMLUnstructuredGridReader>::New();
    reader->SetFileName((dir / "fem_bar_wall_vtu/fem_bar_wall_0.vtu").c_str());
    reader->Update();
    vtkUnstructuredGrid* g = reader->GetOutput();
    // The mesh is 20 x 2 x 2 elements, so it has one more node than elements along each axis: 21 x
    // 3 x 3 = 189 nodes and 80 cells.
    EXPECT_EQ(g->GetNumberOfPoints(), 21 * 3 * 3);
    ASSERT_EQ(g->GetNumberOfCells(), 20 * 2 * 2);
    // 12 is VTK's cell type number for a linear hexahedron.
    for (vtkIdType c = 0; c < g->GetNumberOfCells(); ++c)
        EXPECT_EQ(g->GetCellType(c), 12) << c;
}

// The bar of the example 1 us after it meets the wall, with the element
// values asked for in every file. Poisson's ratio 0 makes the bar's
// stress uniaxial: behind the front it is -rho c v (c = sqrt(E / rho)) along
// x and nothing across, and the specific energy v^2 / 2 the bar's motion
// gave up; ahead of what the explicit step can have carried (one element per
// step, a step is 0.9 of an element's transit) the elements are untouched.
TEST(FEMRun, ElementBodiesWriteTheirElementsValues)
{
    ScratchDir dir;
    // With c about 5048 m/s the front travels about 5 mm in 1 us, a quarter of the 20 mm bar, so
    // the far end has not yet felt the wall.
    std::string text = ExampleWith("<EndTime value=\"1.6e-5\"/>", "<EndTime value=\"1.0e-6\"/>");
    const std::string vars = "var=\"pres|seqv|velocity_0|body\"/>";
    // The search text includes the closing of its element, so the replacement can close that
    // element itself and add a TimeHistory element as its sibling.
    const std::size_t at = text.find(vars);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, vars.size(),
                 "var=\"pres|density|Mass|vol|engi|SigmaX|SigmaY|SigmaXY\"/>\n"
                 "<TimeHistory var=\"pres\"><Particle x=\"0\" y=\"0.001\" z=\"0.001\"/></TimeHistory>");
    std::ofstream(dir / "bar.xmp") << text;
    CTOLVAPP job;
    {
        CaptureStreams capture;
        job.run((dir / "bar.xmp").c_str());
        ASSERT_EQ(job.Status, CTOLVAPP::StatusOk) << job.ErrorMessage << capture.Out();
    }
    const double rho = 7850.0, v = 50.0, c = std::sqrt(2.0e11 / rho), volume = 1.0e-9;
    // With these numbers the stress is about -1.98e9 Pa and the specific energy 1250 J/kg.
    const double stress = -rho * c * v, energy = 0.5 * v * v;
    const CBody& bar = *job.Domain->Bodies[0];
    // Averages the eight nodes' positions at the end of the run, so the zones below are chosen by
    // where an element is then, not where it started.
    auto centre = [&](const CHexahedronElement& h) {
        double x = 0.0;
        for (std::uint32_t n : h.Node)
            x += bar.Nodes[n].Position[0] / 8.0;
        return x;
    };

    auto reader = vtkSmartPointer<vtkXMLUnstructuredGridReader>::New();
    // The frame's name carries the step number; taking it from the solver picks the final frame,
    // which matches the nodes and elements still in memory.
    reader->SetFileName((dir / ("bar_vtu/bar_" + std::to_string(job.Solver->IStep) + ".vtu")).c_str());
    reader->Update();
    vtkUnstructuredGrid* g = reader->GetOutput();
    ASSERT_EQ(g->GetNumberOfCells(), static_cast<vtkIdType>(bar.Hexahedra.size()));
    vtkDataArray* cell[8];
    // The order fixes the indices used below: 0 pres, 1 density, 2 mass, 3 volume, 4 internal
    // energy, 5 to 7 stresses. Density is requested in lower case but its array is named with a
    // capital.
    const char* names[8] = {"pres", "Density", "Mass", "vol", "engi", "SigmaX", "SigmaY", "SigmaXY"};
    for (int k = 0; k < 8; ++k) {
        cell[k] = g->GetCellData()->GetArray(names[k]);
        ASSERT_NE(cell[k], nullptr) << names[k];
    }
    int untouched = 0, compressed = 0;
    double sx = 0.0, e = 0.0;
    // Cell i is taken to be element i of the body, so the writer must keep the body's element
    // order. Elements between 3 and 12 mm, where the front may be, are checked for mass only.
    for (vtkIdType i = 0; i < g->GetNumberOfCells(); ++i) {
        SCOPED_TRACE(i);
        const double x = centre(bar.Hexahedra[static_cast<std::size_t>(i)]);
        EXPECT_NEAR(cell[2]->GetTuple1(i), rho * volume, 1e-6 * rho * volume); // the element's mass stays
        if (x > 0.012) {
            ++untouched;
            EXPECT_NEAR(cell[1]->GetTuple1(i), rho, 1e-6 * rho);
            EXPECT_NEAR(cell[3]->GetTuple1(i), volume, 1e-6 * volume);
            EXPECT_EQ(cell[4]->GetTuple1(i), 0.0);
            EXPECT_EQ(cell[5]->GetTuple1(i), 0.0);
        } else if (x < 0.003) {
            ++compressed;
            // Stress and energy are summed here and compared as means after the loop, so a single
            // element may stray from the plane-wave value by more than the 5 % allowed for the
            // mean.
            sx += cell[5]->GetTuple1(i);
            e += cell[4]->GetTuple1(i);
            EXPECT_GT(cell[1]->GetTuple1(i), rho);
            EXPECT_LT(cell[3]->GetTuple1(i), volume);
            // Nothing across the bar: the stress is along x only.
            EXPECT_LT(std::fabs(cell[6]->GetTuple1(i)), 1e-6 * std::fabs(stress));
            EXPECT_LT(std::fabs(cell[7]->GetTuple1(i)), 1e-6 * std::fabs(stress));
            // The mean stress is a third of the axial one.
            EXPECT_NEAR(cell[5]->GetTuple1(i), -3.0 * cell[0]->GetTuple1(i), 1e-9 * std::fabs(stress));
        }
    }
    // Without these counts, a mesh with no element in a zone would skip that zone's checks
    // unnoticed, and the means below would divide by zero.
    ASSERT_GT(untouched, 0);
    ASSERT_GT(compressed, 0);
    EXPECT_NEAR(sx / compressed, stress, 0.05 * std::fabs(stress));
    EXPECT_NEAR(e / compressed, energy, 0.05 * energy);

    // The nodes: the mass each holds, the density of their elements.
    vtkDataArray* nodeDensity = g->GetPointData()->GetArray("Density");
    vtkDataArray* nodeMass = g->GetPointData()->GetArray("Mass");
    ASSERT_NE(nodeDensity, nullptr);
    ASSERT_NE(nodeMass, nullptr);
    for (std::size_t n = 0; n < bar.Nodes.size(); ++n) {
        const vtkIdType id = static_cast<vtkIdType>(n);
        EXPECT_DOUBLE_EQ(nodeMass->GetTuple1(id), bar.Nodes[n].Mass) << n;
        // The limit lies 1 mm beyond the one for elements because a node's density draws on the
        // elements on both sides: the centre behind a node is half an element, 0.5 mm, nearer the
        // wall and must still be untouched.
        if (bar.Nodes[n].Position[0] > 0.013) {
            EXPECT_NEAR(nodeDensity->GetTuple1(id), rho, 1e-6 * rho) << n;
        }
    }

    // The animation file's last zone: the same columns at the nodes.
    vtkObject::GlobalWarningDisplayOff();
    auto tecplot = vtkSmartPointer<vtkTecplotReader>::New();
    tecplot->SetFileName((dir / "bar_anim.dat").c_str());
    tecplot->Update();
    vtkObject::GlobalWarningDisplayOn();
    vtkMultiBlockDataSet* blocks = tecplot->GetOutput();
    vtkDataSet* last = vtkDataSet::SafeDownCast(blocks->GetBlock(blocks->GetNumberOfBlocks() - 1));
    ASSERT_NE(last, nullptr);
    ASSERT_EQ(last->GetNumberOfPoints(), static_cast<vtkIdType>(bar.Nodes.size()));
    vtkDataArray* animDensity = last->GetPointData()->GetArray("Density");
    vtkDataArray* animSigma = last->GetPointData()->GetArray("SigmaX");
    ASSERT_NE(animDensity, nullptr);
    ASSERT_NE(animSigma, nullptr);
    // Starts at zero and keeps the most compressive node value on the struck face. Half the
    // plane-wave stress, about -0.99e9 Pa, is enough to show that the column carries the stress.
    double wall = 0.0;
    for (std::size_t n = 0; n < bar.Nodes.size(); ++n) {
        const vtkIdType id = static_cast<vtkIdType>(n);
        if (bar.Nodes[n].Position[0] > 0.013) {
            EXPECT_NEAR(animDensity->GetTuple1(id), rho, 1e-4 * rho) << n; // five digits
        }
        if (bar.Nodes[n].Position[0] < 1e-4)
            wall = std::min(wall, animSigma->GetTuple1(id));
    }
    EXPECT_LT(wall, 0.5 * stress);

    // The probe on the end face's middle node records the pressure of the
    // four elements around it.
    const std::vector<std::string> curve = Lines(ReadFile(dir / "bar_curv.dat"));
    ASSERT_GT(curve.size(), 3u);
    const std::string& head = curve[0];
    // The column title holds the number of the node the probe chose. The offset 6 skips the quote,
    // the four letters and the space, and stoul stops at the first character that is not a digit.
    const std::size_t name = head.find("\"pres ");
    ASSERT_NE(name, std::string::npos) << head;
    const std::uint32_t node = static_cast<std::uint32_t>(std::stoul(head.substr(name + 6)));
    ASSERT_LT(node, bar.Nodes.size());
    EXPECT_LT(bar.Nodes[node].Position[0], 1e-4);
    double sum = 0.0;
    int around = 0;
    for (const CHexahedronElement& h : bar.Hexahedra)
        for (std::uint32_t n : h.Node)
            if (n == node) {
                // Pressure counts compression as positive: the artificial viscosity minus the mean
                // stress. The node's value is the plain average over the elements that list it.
                sum += h.GaussPoint->ArtificialViscosity - h.GaussPoint->MeanStress;
                ++around;
            }
    ASSERT_EQ(around, 4);
    // The last row is read because it is compared with the element state left at the end of the
    // run.
    std::istringstream row(curve.back());
    double t, engk, engi, pres;
    ASSERT_TRUE(row >> t >> engk >> engi >> pres) << curve.back();
    EXPECT_NEAR(pres, sum / around, 1e-4 * std::fabs(sum / around));
    EXPECT_GT(pres, 0.0);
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
    // A step is about 0.18 us, so 2 us takes about eleven; more than five shows that the solver
    // really advanced in time.
    EXPECT_GT(job.Solver->IStep, 5u);
}

TEST(FEMRun, RefusalsGiveTheirStatusAndText)
{
    ScratchDir dir;
    // The text replaces the first closing Component tag and ends with one itself, so the particle
    // block joins the bar's component. It starts at x = 22 mm, clear of the bar.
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
        // The stored message is the same for both refusals; the specific reason is found only in
        // the printed output.
        EXPECT_EQ(job.ErrorMessage, "Error in initializing Tolva !");
        EXPECT_NE(capture.Out().find(k.message), std::string::npos) << capture.Out();
    }
}

TEST(FEMRun, AnInvertedElementEndsTheRunWithAFailure)
{
    // Points 1 to 4 lie at z = 1 mm and 5 to 8 at z = 0, so the edge from 1 to 5 runs along -z
    // while the other two run along +x and +y, which makes the determinant negative. Element ids
    // count points from 1, but the expected message counts elements and bodies from 0.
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
    // The 7 is the length of the closing tag, so the whole original body is cut out.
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
    // An interval of half the run's length makes a restart fall due during the run, so the absence
    // of a file means something.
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
    // Searching again from one character past the first match finds any repeat of the warning.
    EXPECT_EQ(out.find(warning, first + 1), std::string::npos) << out;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path))
        EXPECT_NE(entry.path().extension(), ".xq") << entry.path();
}
