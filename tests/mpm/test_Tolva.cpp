// Run driver and console solver: paths and extensions, failures and their
// texts, pause and resume, save hand-over, the interrupt flag, and the
// console program's command line, step limit and exit codes.

#include "mpm/Tolva.h"

#include "domain/AGrid.h"
#include "domain/Domain.h"
#include "input/CaptureStreams.h"
#include "mpm/Platform.h"
#include "mpm/WriteResult.h"
#include "mpm/ProgramTestUtil.h"
#include "mpm/WriterTestUtil.h"
#include "solver/Solver.h"

#include <gtest/gtest.h>

#include <hdf5.h>
#include <vtkCompositeDataSet.h>
#include <vtkDataArray.h>
#include <vtkFieldData.h>
#include <vtkInformation.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkPointData.h>
#include <vtkSmartPointer.h>
#include <vtkTecplotReader.h>
#include <vtkUnstructuredGrid.h>
#include <vtkXMLUnstructuredGridReader.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

using namespace programtest;
using namespace writertest;

namespace {

struct CaseOptions
{
    double endTime = 2.0e-6;
    double printTime = 2.5e-7;
    std::string integration = "expl";
    double vx = -100.0;
    std::string output = "tecplot=\"1\" vtk_data=\"1\" h5part=\"1\"";
    // Further elements of the Solution and Output sections.
    std::string solution;
    std::string outputExtra;
};

// A small elastic block (64 particles) moving onto the fixed x-low face.
std::string CaseText(const CaseOptions& o)
{
    std::ostringstream s;
    s << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<Orvantide>\n"
         "  <Header><Name value=\"job\"/></Header>\n"
         "  <Material name=\"steel\">\n"
         "    <ReferenceDensity value=\"7850\"/>\n"
         "    <StrengthModel type=\"IsoElastic\" Young=\"2.0e11\" Poisson=\"0.3\"/>\n"
         "  </Material>\n"
         "  <Component name=\"c\">\n"
         "    <Body name=\"block\" type=\"Block\" material=\"steel\">\n"
         "      <Geometry dp=\"0.001\" x0=\"0.001\" y0=\"0\" z0=\"0\" lx=\"0.004\" ly=\"0.004\" lz=\"0.004\"/>\n"
         "      <InitialVelocity vx=\""
      << o.vx
      << "\" vy=\"0\" vz=\"0\"/>\n"
         "    </Body>\n"
         "  </Component>\n"
         "  <Grid gimp=\"0\" mass_cutoff=\"1.0e-12\">\n"
         "    <Cell type=\"regular\">\n"
         "      <DCell dx=\"0.001\" dy=\"0.001\" dz=\"0.001\"/>\n"
         "      <XMin value=\"0\" boundary=\"1\"/>      <XMax value=\"0.008\" boundary=\"0\"/>\n"
         "      <YMin value=\"-0.002\" boundary=\"0\"/> <YMax value=\"0.006\" boundary=\"0\"/>\n"
         "      <ZMin value=\"-0.002\" boundary=\"0\"/> <ZMax value=\"0.006\" boundary=\"0\"/>\n"
         "    </Cell>\n"
         "  </Grid>\n"
         "  <Solution algorithm=\"MUSL\" Integration=\""
      << o.integration
      << "\">\n"
         "    <TimeStep factor=\"0.6\"/>\n"
      << o.solution
      << "    <EndTime value=\""
      << o.endTime
      << "\"/>\n"
         "  </Solution>\n"
         "  <Output>\n"
         "    <Console print_time=\""
      << o.printTime
      << "\"/>\n"
         "    <PostProcessing time_interval=\"1.0e-6\" "
      << o.output
      << " var=\"pres|velocity_0\"/>\n"
      << o.outputExtra << "  </Output>\n"
         "</Orvantide>\n";
    return s.str();
}

void WriteCase(const std::string& path, const CaseOptions& o = CaseOptions())
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << CaseText(o);
}

std::size_t LineCount(const std::string& path)
{
    return Lines(ReadFile(path)).size();
}

} // namespace

TEST(Tolva, RunsAnInputToItsEndAndLeavesTheResultFiles)
{
    ScratchDir dir;
    WriteCase(dir / "a.b/job.xmp");
    CTOLVAPP job;
    EXPECT_EQ(job.Status, CTOLVAPP::StatusRunning);
    {
        CaptureStreams capture;
        // No extension: the folder's dot is not taken for one.
        job.run((dir / "a.b/job").c_str());
    }
    ASSERT_EQ(job.Status, CTOLVAPP::StatusOk) << job.ErrorMessage;
    EXPECT_TRUE(job.finished());
    EXPECT_FALSE(job.Interrupted);
    const std::string out = ReadFile(dir / "a.b/job.out");
    EXPECT_EQ(out.compare(0, 68, std::string(68, '*')), 0);
    EXPECT_NE(out.find("Solution time B:"), std::string::npos);
    for (const char* name : {"job.sta", "job_curv.dat", "job_anim.dat", "job_vtu/job_0.vtu", "job.h5part"})
        EXPECT_TRUE(std::filesystem::exists(dir / (std::string("a.b/") + name))) << name;
    EXPECT_GE(LineCount(dir / "a.b/job.sta"), 3u);

    // A finished job ignores a further run.
    const std::uint32_t steps = job.Solver->IStep;
    job.run("anything.xyz");
    EXPECT_EQ(job.Status, CTOLVAPP::StatusOk);
    EXPECT_EQ(job.Solver->IStep, steps);
}

// A base name may hold dots: given with or without ".xmp", the case runs and
// its files keep the whole name; so under the console program.
TEST(Tolva, ACaseNameWithDotsRunsUnderTheLibraryAndTheConsoleProgram)
{
    ScratchDir dir;
    WriteCase(dir / "hex_cased_h0.5.xmp");
    for (const std::string given : {"hex_cased_h0.5", "hex_cased_h0.5.xmp"}) {
        SCOPED_TRACE(given);
        std::filesystem::remove(dir / "hex_cased_h0.5.sta");
        CTOLVAPP job;
        CaptureStreams capture;
        job.run((dir / given).c_str());
        ASSERT_EQ(job.Status, CTOLVAPP::StatusOk) << job.ErrorMessage;
        EXPECT_TRUE(job.finished());
        EXPECT_GE(LineCount(dir / "hex_cased_h0.5.sta"), 3u);
        EXPECT_TRUE(std::filesystem::exists(dir / "hex_cased_h0.5.h5part"));
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "hex_cased_h0.sta"));

    std::filesystem::remove(dir / "hex_cased_h0.5.sta");
    EXPECT_EQ(RunProgram({dir / "hex_cased_h0.5", "-nsteps", "2"}, dir / "run.log"), 0) << ReadFile(dir / "run.log");
    // The header line and two data lines.
    EXPECT_EQ(LineCount(dir / "hex_cased_h0.5.sta"), 3u);
}

TEST(Tolva, TheBlockImpactExampleRunsEndToEnd)
{
    ScratchDir dir;
    std::filesystem::copy_file(std::string(ORVANTIDE_SOURCE_DIR) + "/examples/block-impact/block_impact.xmp",
                               dir / "block_impact.xmp");
    CTOLVAPP job;
    {
        CaptureStreams capture;
        job.run((dir / "block_impact").c_str());
    }
    ASSERT_EQ(job.Status, CTOLVAPP::StatusOk) << job.ErrorMessage;
    EXPECT_TRUE(job.finished());
    const std::uint32_t last = job.Solver->IStep;
    // The block rebounds from the fixed face: its momentum turns positive.
    EXPECT_EQ(job.Domain->Bodies[0]->Particles.size(), 8000u);
    EXPECT_GT(job.Domain->Momentum[0], 0.0);

    auto reader = vtkSmartPointer<vtkXMLUnstructuredGridReader>::New();
    reader->SetFileName((dir / ("block_impact_vtu/block_impact_" + std::to_string(last) + ".vtu")).c_str());
    reader->Update();
    vtkUnstructuredGrid* g = reader->GetOutput();
    EXPECT_EQ(g->GetNumberOfPoints(), 8000);
    EXPECT_EQ(g->GetCellType(0), 1);
    EXPECT_NE(g->GetPointData()->GetArray("velocity"), nullptr);
    EXPECT_NE(g->GetPointData()->GetArray("pres"), nullptr);

    const hid_t f = H5Fopen((dir / "block_impact.h5part").c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    ASSERT_GE(f, 0);
    EXPECT_GT(H5Lexists(f, "Step#0", H5P_DEFAULT), 0);
    EXPECT_GT(H5Lexists(f, "Step#1", H5P_DEFAULT), 0);
    H5Fclose(f);
    for (const char* name : {"block_impact.sta", "block_impact_curv.dat", "block_impact_anim.dat",
                             "block_impact_vtu/block_impact_cell_0.vtu"})
        EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
    // The log names the VTK files each frame wrote.
    const std::string log = ReadFile(dir / "block_impact.out");
    EXPECT_NE(log.find("Write VTK Data animation data 8000 Particles\n   block_impact_0.vtu\n"), std::string::npos);
    EXPECT_NE(log.find(" Cells\n   block_impact_cell_0.vtu\n"), std::string::npos);
}

TEST(Tolva, TheImplicitColumnExampleSettlesOntoTheStaticSolution)
{
    ScratchDir dir;
    std::filesystem::copy_file(std::string(ORVANTIDE_SOURCE_DIR) + "/examples/implicit-column/implicit_column.xmp",
                               dir / "implicit_column.xmp");
    CTOLVAPP job;
    {
        CaptureStreams capture;
        job.run((dir / "implicit_column").c_str());
    }
    ASSERT_EQ(job.Status, CTOLVAPP::StatusOk) << job.ErrorMessage;
    EXPECT_TRUE(job.finished());
    // The top layer (z0 = 0.9875 m of H = 1 m) has settled by rho g (H z - z^2 / 2) / M.
    const double M = 1.0e7 * 0.7 / (1.3 * 0.4), H = 1.0, z = 0.9875;
    const double expected = 1000.0 * 9.8 * (H * z - 0.5 * z * z) / M;
    double top = 0.0;
    int n = 0;
    for (const CParticle& p : job.Domain->Bodies[0]->Particles)
        if (p.Position[2] > 0.975) {
            top += z - p.Position[2];
            ++n;
        }
    ASSERT_EQ(n, 16);
    EXPECT_NEAR(top / n, expected, 0.02 * expected);
}

TEST(Tolva, PointFilesAreReadFromTheFolderUpToTheLastSlash)
{
    ScratchDir dir;
    // A file name holding backslashes: its folder ends at the last "/".
    std::string text = CaseText(CaseOptions());
    const std::size_t from = text.find("<Body name=\"block\"");
    const std::size_t to = text.find("</Body>", from) + 7;
    text.replace(from, to - from,
                 "<Body name=\"points\" type=\"Point\" material=\"steel\"><Geometry file=\"pts.txt\"/></Body>");
    std::ofstream(dir / "odd\\name.xmp") << text;
    std::ofstream(dir / "pts.txt") << "1 0.003 0.001 0.001\n1 0.004 0.001 0.001\n1 0.005 0.001 0.001\n";
    CTOLVAPP job;
    CaptureStreams capture;
    job.run((dir / "odd\\name.xmp").c_str());
    ASSERT_EQ(job.Status, CTOLVAPP::StatusOk) << capture.Out();
    EXPECT_EQ(job.Domain->Bodies[0]->Particles.size(), 3u);
}

TEST(Tolva, FailuresGiveTheirStatusAndText)
{
    ScratchDir dir;
    std::ofstream(dir / "broken.xmp") << "<Orvantide><Header>";
    // An implicit run whose Newmark beta is not positive.
    WriteCase(dir / "impl.xmp", [] {
        CaseOptions o;
        o.integration = "impl";
        o.solution = "    <Implicit beta=\"0\"/>\n";
        return o;
    }());
    // An adaptive grid without the adaptive solver is refused.
    std::string adaptive = CaseText(CaseOptions());
    adaptive.replace(adaptive.find("type=\"regular\""), 14, "type=\"adaptive\"");
    std::ofstream(dir / "adaptive.xmp") << adaptive;
    // A value that is no finite number: the model cannot be built.
    std::string nan = CaseText(CaseOptions());
    nan.replace(nan.find("factor=\"0.6\""), 12, "factor=\"nan\"");
    std::ofstream(dir / "nan.xmp") << nan;
    struct Case {
        std::string path;
        std::int32_t status;
        std::string message;
    };
    const Case cases[] = {
        {dir / "missing.xmp", CTOLVAPP::StatusParseError, "Error in parsing input data file 'missing.xmp' !"},
        {dir / "broken", CTOLVAPP::StatusParseError, "Error in parsing input data file 'broken.xmp' !"},
        {dir / "impl.xmp", CTOLVAPP::StatusInitError, "Error in initializing Tolva !"},
        {dir / "adaptive.xmp", CTOLVAPP::StatusInitError, "Error in initializing Tolva !"},
        {dir / "nan.xmp", CTOLVAPP::StatusInitError, "Error in parsing input data file 'nan.xmp' !"},
        {dir / "job.txt", CTOLVAPP::StatusBadExtension, "Invalid file extension: txt"},
        // A name with a dot that names no file is a case's base name.
        {dir / "missing.5", CTOLVAPP::StatusParseError, "Error in parsing input data file 'missing.5.xmp' !"},
        {dir / "job.xq", CTOLVAPP::StatusLoadError, "Error in loading state file 'job.xq' !"},
        {dir / "case_a/job_12.xq", CTOLVAPP::StatusLoadError, "Error in loading state file 'job_12.xq' !"},
    };
    // A file of another kind is refused for its extension.
    std::ofstream(dir / "job.txt") << "text";
    for (const Case& c : cases) {
        CTOLVAPP job;
        CaptureStreams capture;
        job.run(c.path.c_str());
        EXPECT_EQ(job.Status, c.status) << c.path;
        if (c.path == dir / "missing.5") {
            EXPECT_NE(capture.Err().find("Error: File " + dir / "missing.5.xmp" + " does not exist !\n"),
                      std::string::npos)
                << capture.Err();
        }
        EXPECT_EQ(job.ErrorMessage, c.message) << c.path;
        EXPECT_EQ(job.Solver, nullptr) << c.path;
        EXPECT_EQ(job.Domain, nullptr) << c.path;
        EXPECT_FALSE(job.finished());
        if (c.status == CTOLVAPP::StatusBadExtension) {
            EXPECT_NE(capture.Out().find("MPM Error in src/mpm/Tolva line "), std::string::npos);
        }
        if (c.path == dir / "impl.xmp") {
            EXPECT_NE(capture.Out().find("*** Input Error *** Wrong Implicit parameter beta\n"), std::string::npos);
        }
        if (c.path == dir / "adaptive.xmp") {
            EXPECT_NE(capture.Out().find("*** Input Error *** An adaptive grid and the Solution attribute "
                                         "AdaptiveExplicit go together\n"),
                      std::string::npos);
        }
    }
    // The state file's step is read from its file name only.
    EXPECT_FALSE(std::filesystem::exists(dir / "case_0.out"));
    EXPECT_FALSE(std::filesystem::exists(dir / "case.out"));
}

TEST(Tolva, AnImplicitRunStepsByNewtonAndRefusesRestartDatabases)
{
    ScratchDir dir;
    const std::string path = dir / "job.xmp";
    WriteCase(path, [] {
        CaseOptions o;
        o.integration = "implicit";
        o.outputExtra = "    <Restart time_interval=\"1.0e-6\"/>\n";
        return o;
    }());
    CTOLVAPP job;
    CaptureStreams capture;
    job.run(path.c_str());
    ASSERT_EQ(job.Status, CTOLVAPP::StatusOk) << capture.Out();
    EXPECT_TRUE(job.finished());
    const std::string out = capture.Out();
    EXPECT_NE(out.find("dof = "), std::string::npos);
    EXPECT_NE(out.find("  ***Newton Iteration: "), std::string::npos);
    EXPECT_NE(out.find("    ***Conjugate Gradient Iteration: "), std::string::npos);
    // A database of an implicit run would continue as explicit MPM: none is
    // written; the set-up says so once and the run goes on.
    EXPECT_EQ(out.find("Can't write the '"), std::string::npos);
    const std::string warning =
        "*** Warning *** The implicit solver writes no restart database; the restart output is switched off";
    const std::size_t first = out.find(warning);
    EXPECT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find(warning, first + 1), std::string::npos) << out;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path))
        EXPECT_NE(entry.path().extension(), ".xq") << entry.path();
}

TEST(Tolva, AdaptiveInputsRunOrAreRefusedWithTheirMessage)
{
    ScratchDir dir;
    CaseOptions options;
    options.output += " OutGridData=\"1\"";
    const std::string base = CaseText(options);
    const auto variant = [&base](const std::vector<std::pair<std::string, std::string>>& edits) {
        std::string text = base;
        for (const auto& e : edits)
            text.replace(text.find(e.first), e.first.size(), e.second);
        return text;
    };
    const std::pair<std::string, std::string> grid{"type=\"regular\"", "type=\"adaptive\""};
    const std::pair<std::string, std::string> solver{"Integration=", "AdaptiveExplicit=\"1\" Integration="};
    const struct
    {
        const char* name;
        std::string text;
        std::string message;
    } cases[] = {
        {"runs", variant({grid, solver}), ""},
        {"solver without grid", variant({solver}),
         "*** Input Error *** An adaptive grid and the Solution attribute AdaptiveExplicit go together\n"},
        {"implicit", variant({grid, solver, {"\"expl\"", "\"impl\""}}),
         "*** Input Error *** The implicit MPM solver needs a regular grid\n"},
        {"near-boundary stop", variant({grid, solver, {"Integration=", "near_boundary_stop=\"1\" Integration="}}),
         "*** INPUT ERROR *** near_boundary_stop needs a regular grid\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / (std::string(c.name[0] == 'r' && c.name[1] == 'u' ? "run" : "bad") + ".xmp");
        std::ofstream(path) << c.text;
        CTOLVAPP job;
        CaptureStreams capture;
        job.run(path.c_str());
        if (c.message.empty()) {
            EXPECT_EQ(job.Status, CTOLVAPP::StatusOk) << capture.Out();
            EXPECT_TRUE(job.finished());
            for (const char* name :
                 {"run.sta", "run_curv.dat", "run_vtu/run_0.vtu", "run.h5part", "run_vtu/run_cell_0.vtu"})
                EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
            // The adaptive grid's files lie with the other VTK files; the
            // last one holds the final tree: a hexahedron per leaf over every
            // node.
            const CAGrid& grid = *job.Domain->AGrid;
            const std::string last = "run_vtu/run_cell_" + std::to_string(job.Solver->IStep) + ".vtu";
            EXPECT_FALSE(std::filesystem::exists(dir / ("run_cell_" + std::to_string(job.Solver->IStep) + ".vtu")));
            auto reader = vtkSmartPointer<vtkXMLUnstructuredGridReader>::New();
            reader->SetFileName((dir / last).c_str());
            reader->Update();
            vtkUnstructuredGrid* g = reader->GetOutput();
            ASSERT_GT(grid.LeafNum, 0u);
            EXPECT_EQ(g->GetNumberOfCells(), static_cast<vtkIdType>(grid.LeafNum));
            EXPECT_EQ(g->GetNumberOfPoints(), static_cast<vtkIdType>(grid.NodeNum));
            for (vtkIdType c = 0; c < g->GetNumberOfCells(); ++c)
                ASSERT_EQ(g->GetCellType(c), 12) << c;
            vtkDataArray* t = g->GetFieldData()->GetArray("TimeValue");
            ASSERT_NE(t, nullptr);
            EXPECT_DOUBLE_EQ(t->GetTuple1(0), job.Solver->CurrentTime.load());
            EXPECT_NE(capture.Out().find("Write VTK Data gird data " + std::to_string(grid.LeafNum) + " Cells\n"),
                      std::string::npos);
        } else {
            EXPECT_EQ(job.Status, CTOLVAPP::StatusInitError);
            EXPECT_NE(capture.Out().find(c.message), std::string::npos) << capture.Out();
        }
    }
}

TEST(Tolva, ARetryAfterAFailedSetUpStartsAfresh)
{
    ScratchDir dir;
    const std::string path = dir / "job.xmp";
    WriteCase(path, [] {
        CaseOptions o;
        o.integration = "impl";
        o.solution = "    <Implicit cg_eps=\"-1\"/>\n";
        return o;
    }());
    CTOLVAPP job;
    CaptureStreams capture;
    job.run(path.c_str());
    ASSERT_EQ(job.Status, CTOLVAPP::StatusInitError);
    WriteCase(path);
    job.run(path.c_str());
    ASSERT_EQ(job.Status, CTOLVAPP::StatusOk) << job.ErrorMessage;
    EXPECT_TRUE(job.finished());
    // The log of the second attempt holds one banner.
    const std::string out = ReadFile(dir / "job.out");
    EXPECT_EQ(out.find("Tolva - Three Dimensional"), out.rfind("Tolva - Three Dimensional"));
}

namespace {

// Runs job.run(path) while another thread calls `action` every few
// milliseconds until run returns (the job's calls are safe before its
// solver exists: they do nothing then).
template <class Action>
void RunWhile(CTOLVAPP& job, const std::string& path, Action action)
{
    std::atomic<bool> done{false};
    std::thread other([&] {
        while (!done.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!done.load())
                action();
        }
    });
    job.run(path.c_str());
    done = true;
    other.join();
}

} // namespace

TEST(Tolva, AStopFromAnotherThreadPausesAndASecondRunResumes)
{
    for (const char* integration : {"expl", "implicit"}) {
        SCOPED_TRACE(integration);
        ScratchDir dir;
        const std::string path = dir / "job.xmp";
        CaseOptions o;
        o.integration = integration;
        o.endTime = 1.0; // runs until stopped
        o.printTime = 1.0e-3;
        o.vx = 0.0; // the block rests where it is
        o.output = "tecplot=\"0\" vtk_data=\"0\" h5part=\"0\"";
        WriteCase(path, o);
        CTOLVAPP job;
        CaptureStreams capture;
        // Stops once the loop has taken a step (a stop before that would
        // hold the job before its first step).
        RunWhile(job, path, [&job] {
            CTOLVAPP::MonitorData data;
            if (job.ReadMonitor(data, false) && data.CurrentTime > 0.0)
                job.stop();
        });
        ASSERT_EQ(job.Status, CTOLVAPP::StatusOk);
        EXPECT_FALSE(job.finished());
        EXPECT_TRUE(job.pausedByStop());
        EXPECT_TRUE(job.Solver->Stopped);
        const std::uint32_t paused = job.Solver->IStep;
        const double pausedTime = job.Solver->CurrentTime.load();
        EXPECT_GT(paused, 0u);

        // Resume: the loop goes on from the paused step.
        RunWhile(job, path, [&job] { job.stop(); });
        EXPECT_EQ(job.Status, CTOLVAPP::StatusOk);
        EXPECT_GT(job.Solver->IStep, paused);
        EXPECT_GT(job.Solver->CurrentTime.load(), pausedTime);
        EXPECT_FALSE(job.finished());
    }
}

namespace {

// A resting block that runs for some seconds unless stopped.
std::string WriteLongCase(const ScratchDir& dir, double endTime = 1.0)
{
    const std::string path = dir / "job.xmp";
    CaseOptions o;
    o.endTime = endTime;
    o.printTime = 1.0e-5;
    o.vx = 0.0;
    o.output = "tecplot=\"0\" vtk_data=\"0\" h5part=\"0\"";
    WriteCase(path, o);
    return path;
}

} // namespace

// A stop asked at any moment of a run, from before it begins through parsing
// and set-up into the loop, makes it return before its next step, paused; the
// stop is then used up and the next run goes on.
TEST(Tolva, AStopAskedAtAnyMomentHoldsTheRunAndIsUsedUpByIt)
{
    ScratchDir dir;
    const std::string path = WriteLongCase(dir);
    CaptureStreams capture;
    {
        // Asked before run: the job is set up and held before its first step.
        CTOLVAPP job;
        CTOLVAPP::MonitorData data;
        EXPECT_FALSE(job.ReadMonitor(data, false));
        EXPECT_FALSE(data.HasSolver);
        job.stop();
        job.stop();
        job.run(path.c_str());
        ASSERT_EQ(job.Status, CTOLVAPP::StatusOk) << job.ErrorMessage;
        EXPECT_TRUE(job.pausedByStop());
        ASSERT_NE(job.Solver, nullptr);
        EXPECT_EQ(job.Solver->IStep, 0u);
        EXPECT_EQ(job.Solver->CurrentTime.load(), 0.0);
        // Both stops were used up by that run: the resumed one steps on
        // until it is stopped again from another thread.
        RunWhile(job, path, [&job] {
            CTOLVAPP::MonitorData d;
            if (job.ReadMonitor(d, false) && d.CurrentTime > 0.0)
                job.stop();
        });
        EXPECT_TRUE(job.pausedByStop());
        EXPECT_GT(job.Solver->IStep, 0u);
        EXPECT_FALSE(job.finished());
    }
    // Asked from another thread after a delay that falls into parsing,
    // set-up or the first steps: never lost (a lost stop would let the run go
    // on for its whole end time).
    for (int delayUs : {0, 200, 1000, 3000, 10000}) {
        SCOPED_TRACE(delayUs);
        CTOLVAPP job;
        std::thread other([&job, delayUs] {
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
            job.stop();
        });
        job.run(path.c_str());
        other.join();
        EXPECT_EQ(job.Status, CTOLVAPP::StatusOk) << job.ErrorMessage;
        EXPECT_FALSE(job.finished());
        if (job.Solver) {
            // Returned before the loop or on the stop inside it.
            EXPECT_TRUE(job.pausedByStop());
        }
    }
}

// A run that reaches its end is no pause, also when the stops were used up
// on the way; a finished job's next run returns at once.
TEST(Tolva, ARunThatEndsIsNoPause)
{
    ScratchDir dir;
    const std::string path = WriteLongCase(dir, 2.0e-5);
    CaptureStreams capture;
    CTOLVAPP job;
    job.run(path.c_str());
    ASSERT_EQ(job.Status, CTOLVAPP::StatusOk);
    EXPECT_TRUE(job.finished());
    EXPECT_FALSE(job.pausedByStop());
    const std::uint32_t steps = job.Solver->IStep;
    job.stop();
    job.run(path.c_str());
    EXPECT_FALSE(job.pausedByStop());
    EXPECT_EQ(job.Solver->IStep, steps);
}

// The monitor's copy: time, end time and the six series as the solver holds
// them; a particle frame is handed over once and the next one asked for.
TEST(Tolva, TheMonitorCopyMatchesTheSolverAndHandsOverOneFrame)
{
    ScratchDir dir;
    const std::string path = dir / "job.xmp";
    CaseOptions o;
    o.printTime = 2.5e-7;
    WriteCase(path, o);
    CTOLVAPP job;
    CaptureStreams capture;
    // Read from another thread while the job runs (ThreadSanitizer checks
    // the hand-over).
    std::size_t frames = 0;
    RunWhile(job, path, [&] {
        CTOLVAPP::MonitorData d;
        if (job.ReadMonitor(d, true) && d.HasFrame) {
            ++frames;
            EXPECT_EQ(d.Frame.size(), 64u);
        }
    });
    ASSERT_EQ(job.Status, CTOLVAPP::StatusOk);
    CTOLVAPP::MonitorData data;
    ASSERT_TRUE(job.ReadMonitor(data, false));
    EXPECT_TRUE(data.HasSolver);
    EXPECT_FALSE(data.HasFrame);
    const CSolver& solver = *job.Solver;
    EXPECT_EQ(data.CurrentTime, solver.CurrentTime.load());
    EXPECT_EQ(data.EndTime, static_cast<float>(o.endTime));
    const std::pair<const std::list<MonitorPoint>*, const std::list<MonitorPoint>*> series[] = {
        {&data.TotalEnergy, &solver.SeriesTotalEnergy}, {&data.KineticEnergy, &solver.SeriesKineticEnergy},
        {&data.InternalEnergy, &solver.SeriesInternalEnergy}, {&data.MomentumX, &solver.SeriesMomentumX},
        {&data.MomentumY, &solver.SeriesMomentumY}, {&data.MomentumZ, &solver.SeriesMomentumZ},
    };
    for (const auto& s : series) {
        ASSERT_GT(s.second->size(), 1u);
        ASSERT_EQ(s.first->size(), s.second->size());
        EXPECT_EQ(s.first->back().time, s.second->back().time);
        EXPECT_EQ(s.first->back().value, s.second->back().value);
    }
    // The momentum of the block moving in -x (64 particles of 1e-9 m3 steel
    // at -100 m/s) is the first point of the x series.
    EXPECT_NEAR(data.MomentumX.front().value, -64 * 7850.0 * 1.0e-9 * 100.0, 1e-6);

    // A frame waits after the run unless the monitor took the last one;
    // taking it re-arms the request.
    if (!solver.FrameRequest.load()) {
        CTOLVAPP::MonitorData d;
        ASSERT_TRUE(job.ReadMonitor(d, true));
        ASSERT_TRUE(d.HasFrame);
        ++frames;
        EXPECT_EQ(d.Frame.size(), 64u);
        EXPECT_EQ(d.FrameBodyNum, 1u);
    }
    EXPECT_TRUE(solver.FrameRequest.load());
    EXPECT_TRUE(job.ReadMonitor(data, true));
    EXPECT_FALSE(data.HasFrame);
    EXPECT_GE(frames, 1u);
}

// save gives no name without a solver or when the file cannot be written.
TEST(Tolva, ASaveThatWritesNothingGivesNoName)
{
    ScratchDir dir;
    const std::string path = WriteLongCase(dir, 2.0e-6);
    CaptureStreams capture;
    CTOLVAPP job;
    std::string name = "stale";
    job.save(name);
    EXPECT_EQ(name, "");
    job.run(path.c_str());
    ASSERT_TRUE(job.finished());
    job.save(name);
    EXPECT_TRUE(std::filesystem::exists(name)) << name;
    // The job's folder is gone: nothing can be written.
    std::filesystem::remove_all(dir.Path);
    job.save(name);
    EXPECT_EQ(name, "");
}

TEST(Tolva, ASaveDuringTheLoopIsHandedToTheLoopAndTheRunGoesOn)
{
    ScratchDir dir;
    const std::string path = dir / "job.xmp";
    CaseOptions o;
    o.endTime = 2.0e-4; // about two thousand steps
    o.vx = -1.0;        // slow enough to stay in the grid
    o.printTime = 1.0e-3;
    o.output = "tecplot=\"0\" vtk_data=\"0\" h5part=\"0\"";
    WriteCase(path, o);
    CTOLVAPP job;
    CaptureStreams capture;
    std::vector<std::string> names;
    RunWhile(job, path, [&] {
        std::string name;
        job.save(name);
        if (!name.empty())
            names.push_back(name);
    });
    EXPECT_EQ(job.Status, CTOLVAPP::StatusOk);
    // The saves did not end the run.
    EXPECT_TRUE(job.finished());
    for (const std::string& name : names) {
        EXPECT_EQ(name.compare(0, (dir / "job_").size(), dir / "job_"), 0) << name;
        EXPECT_EQ(name.substr(name.size() - 3), ".xq");
    }
    // With no loop running, save writes at once and names the current step.
    std::string name;
    job.save(name);
    EXPECT_EQ(name, dir / ("job_" + std::to_string(job.Solver->IStep) + ".xq"));
}

TEST(Tolva, TheInterruptFlagEndsTheLoopAndIsClearedForTheNextJob)
{
    ScratchDir dir;
    const std::string path = dir / "job.xmp";
    CaseOptions o;
    o.output = "tecplot=\"1\" vtk_data=\"0\" h5part=\"0\"";
    WriteCase(path, o);
    CTOLVAPP job;
    CaptureStreams capture;
    Platform::SetInterruptRequested(true);
    job.run(path.c_str());
    EXPECT_EQ(job.Status, CTOLVAPP::StatusOk);
    EXPECT_TRUE(job.Interrupted);
    EXPECT_EQ(job.Solver->IStep, 1u);
    EXPECT_TRUE(job.finished());
    EXPECT_FALSE(Platform::InterruptRequested());
    // The last-step output was written.
    EXPECT_NE(ReadFile(dir / "job.out").find("Solution time A:"), std::string::npos);

    CTOLVAPP next;
    next.run(path.c_str());
    EXPECT_FALSE(next.Interrupted);
    EXPECT_GT(next.Solver->IStep, 1u);
}

// The console solver loads the VTK and HDF5 writers with the first file that
// needs them: a run without .vtu or .h5part files loads neither (nor VTK or
// HDF5), a run with them loads the writer library and writes its files.
TEST(TolvaConsole, WriterLibraryIsLoadedOnlyForItsFiles)
{
    ScratchDir dir;
    struct Run {
        const char* name;
        std::string output;
        bool writers;
    };
    const Run runs[] = {{"plain", "tecplot=\"1\"", false},
                        {"vtk", "vtk_data=\"1\"", true},
                        {"h5", "h5part=\"1\"", true}};
    for (const Run& r : runs) {
        SCOPED_TRACE(r.name);
        const std::string folder = dir / r.name;
        std::filesystem::create_directories(folder);
        CaseOptions o;
        o.printTime = 0.0;
        o.output = r.output;
        WriteCase(folder + "/job.xmp", o);
        // The loader lists every library it loads on standard error.
        setenv("LD_DEBUG", "libs", 1);
        const int code = RunProgram({folder + "/job", "-nsteps", "2"}, folder + "/job.log");
        unsetenv("LD_DEBUG");
        ASSERT_EQ(code, 0) << ReadFile(folder + "/job.log");
        const std::string loads = ReadFile(folder + "/job.log.err");
        ASSERT_NE(loads.find("libtolvapp.so"), std::string::npos) << "no loader listing";
        EXPECT_EQ(loads.find("libtolvapp_writers.so") != std::string::npos, r.writers);
        EXPECT_EQ(loads.find("libvtkCommonCore") != std::string::npos, r.writers);
        EXPECT_EQ(loads.find("libhdf5") != std::string::npos, r.writers);
        bool vtu = false, h5 = false;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
            vtu = vtu || e.path().extension() == ".vtu";
            h5 = h5 || e.path().extension() == ".h5part";
        }
        EXPECT_EQ(vtu, std::string(r.name) == "vtk");
        EXPECT_EQ(h5, std::string(r.name) == "h5");
    }
}

TEST(TolvaConsole, StepLimitAndExitCodes)
{
    ScratchDir dir;
    CaseOptions o;
    o.printTime = 0.0;
    WriteCase(dir / "job.xmp", o);
    EXPECT_EQ(RunProgram({dir / "job", "-nsteps", "3"}, dir / "job.log"), 0);
    // The header line and three data lines.
    EXPECT_EQ(LineCount(dir / "job.sta"), 4u);
    EXPECT_EQ(ReadFile(dir / "job.log").compare(0, 68, std::string(68, '*')), 0);

    EXPECT_EQ(RunProgram({dir / "missing"}, dir / "missing.log"), 1);
    std::ofstream(dir / "job.txt") << "text";
    EXPECT_EQ(RunProgram({dir / "job.txt"}, dir / "ext.log"), 1);
    // Refused before any file of the job is touched: the usage on standard
    // error, status 2 (a modification file goes with a state file only).
    std::filesystem::remove(dir / "job.sta");
    const std::string rmp = "*** Error *** -rmp " + dir / "job.xmp" + " goes with a \".xq\" state file, not with '";
    const struct
    {
        std::vector<std::string> args;
        std::string reason;
    } bad[] = {
        {{}, ""},
        {{dir / "job", "-nsteps"}, ""},
        {{dir / "job", "-n", "3"}, ""},
        {{dir / "job", "-nsteps", "x"}, ""},
        {{dir / "job", "-nsteps", "0"}, ""},
        {{dir / "job", "-nsteps", "-3"}, ""},
        {{"--help"}, ""},
        {{dir / "job", "-rmp", dir / "job.xmp"}, rmp + dir / "job" + "'\n"},
        {{dir / "job.xmp", "-nsteps", "2", "-rmp", dir / "job.xmp"}, rmp + dir / "job.xmp" + "'\n"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.args.empty() ? std::string("no argument") : b.args.back());
        EXPECT_EQ(RunProgram(b.args, dir / "bad.log"), 2);
        const std::string err = ReadFile(dir / "bad.log.err");
        EXPECT_EQ(err.compare(0, b.reason.size() + 7, b.reason + "Usage: "), 0) << err;
        EXPECT_FALSE(std::filesystem::exists(dir / "job.sta"));
    }
}

// On the regular grid and on the adaptive one (which has no database to
// write: the last-step output, then the refusal line).
TEST(TolvaConsole, AnInterruptEndsTheRunAfterTheNextStepWithStatus130)
{
    for (const bool adaptive : {false, true}) {
        SCOPED_TRACE(adaptive ? "adaptive" : "regular");
        ScratchDir dir;
        CaseOptions o;
        o.endTime = 10.0; // far beyond the test
        o.vx = 0.0;       // at rest: a slow test cannot see the block leave the grid
        o.printTime = 1.0e-7;
        o.output = "tecplot=\"1\" vtk_data=\"0\" h5part=\"0\"";
        std::string text = CaseText(o);
        if (adaptive) {
            text.replace(text.find("type=\"regular\""), 14, "type=\"adaptive\"");
            text.replace(text.find("Integration="), 12, "AdaptiveExplicit=\"1\" Integration=");
        }
        std::ofstream(dir / "job.xmp") << text;
        const pid_t pid = Start({dir / "job.xmp"}, dir / "job.log");
        ASSERT_GT(pid, 0);
        // Wait until the time loop is running (the listing has data lines);
        // a bound only a run that hangs reaches.
        const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        while (LineCount(dir / "job.sta") < 3 && std::chrono::steady_clock::now() < bound)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const bool looping = LineCount(dir / "job.sta") >= 3;
        kill(pid, SIGINT);
        const int code = ExitCode(pid);
        ASSERT_TRUE(looping);
        const std::string log = ReadFile(dir / "job.log");
        EXPECT_EQ(code, 130) << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
        EXPECT_NE(log.find("Solution time A:"), std::string::npos);
        if (adaptive) {
            // Ctrl-C asks for a database, which this kind does not write: the
            // warning, once.
            const std::string warning = "*** Warning *** The adaptive solver writes no restart database; the "
                                        "restart output is switched off";
            const std::size_t first = log.find(warning);
            EXPECT_NE(first, std::string::npos) << log;
            EXPECT_EQ(log.find(warning, first + 1), std::string::npos) << log;
            for (const auto& entry : std::filesystem::directory_iterator(dir.Path))
                EXPECT_NE(entry.path().extension(), ".xq") << entry.path();
        }
    }
}

// Values that are no finite number, and quantities that must be positive but
// are not, are refused before the run: exit 1, the message names element
// and attribute, and nothing in the folder claims a result.
TEST(TolvaConsole, NonFiniteAndNonPositiveValuesAreRefused)
{
    ScratchDir dir;
    const std::string good = CaseText(CaseOptions());
    struct Case {
        const char* from;
        const char* to;
        const char* message;
    };
    const Case cases[] = {
        {"factor=\"0.6\"", "factor=\"-1\"", "*** Input Error *** TimeStep factor must be a positive number: '-1'"},
        {"factor=\"0.6\"", "factor=\"nan\"", "*** Input Error *** TimeStep factor is not a finite number: 'nan'"},
        {"<EndTime value=\"2e-06\"", "<EndTime value=\"-1e-6\"",
         "*** Input Error *** EndTime value must be a positive number: '-1e-06'"},
        {"<EndTime value=\"2e-06\"", "<EndTime value=\"inf\"",
         "*** Input Error *** EndTime value is not a finite number: 'inf'"},
        {"ReferenceDensity value=\"7850\"", "ReferenceDensity value=\"1e309\"",
         "*** Input Error *** ReferenceDensity value is not a finite number: '1e309'"},
        {"ReferenceDensity value=\"7850\"", "ReferenceDensity value=\"-7850\"",
         "*** Input Error *** ReferenceDensity value must be a positive number: '-7850'"},
        {"Young=\"2.0e11\"", "Young=\"-inf\"", "*** Input Error *** StrengthModel Young is not a finite number: '-inf'"},
        {"Young=\"2.0e11\"", "Young=\"-2e11\"",
         "*** Input Error *** StrengthModel Young must be a positive number: '-200000000000'"},
        {" Young=\"2.0e11\"", "", "*** Input Error *** StrengthModel Young is missing: it must be a positive number"},
        {"dx=\"0.001\"", "dx=\"NaN\"", "*** Input Error *** DCell dx is not a finite number: 'NaN'"},
        {"dx=\"0.001\"", "dx=\"-0.001\"", "*** Input Error *** DCell is mandatory for Grid input"},
        // A spacing below zero is refused by the reader, as the checker refuses it.
        {"dp=\"0.001\"", "dp=\"-0.001\"", "*** Input Error *** Body block Geometry dp must not be negative: '-0.001' (line "},
        {"dp=\"0.001\"", "dp=\"0\"", "*** Input Error *** Block body block: Geometry dp must be a positive number: '0'"},
        {"dp=\"0.001\"", "dp=\"inf\"", "*** Input Error *** Geometry dp is not a finite number: 'inf'"},
        {"x0=\"0.001\"", "x0=\"nan\"", "*** Input Error *** Geometry x0 is not a finite number: 'nan'"},
        // About four thousand million cells: far beyond the machine's memory.
        {"dx=\"0.001\" dy=\"0.001\" dz=\"0.001\"", "dx=\"5e-6\" dy=\"5e-6\" dz=\"5e-6\"",
         "*** Input Error *** The grid of 40"},
        {"vx=\"-100\"", "vx=\"-1e999\"", "*** Input Error *** InitialVelocity vx is not a finite number: '-1e999'"},
        {"<Geometry dp=\"0.001\" x0=\"0.001\" y0=\"0\" z0=\"0\" lx=\"0.004\" ly=\"0.004\" lz=\"0.004\"/>",
         "<Geometry><Point mass=\"-1\" x=\"0.003\" y=\"0.001\" z=\"0.001\"/></Geometry>",
         "body block: Point 1 mass must be a positive number: '-1'"},
    };
    int i = 0;
    for (const Case& c : cases) {
        std::string text = good;
        const std::size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, std::strlen(c.from), c.to);
        if (std::strstr(c.to, "<Point"))
            text.replace(text.find("type=\"Block\""), 12, "type=\"Point\"");
        const std::string folder = dir / ("case" + std::to_string(i++));
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/job.xmp") << text;
        EXPECT_EQ(RunProgram({folder + "/job"}, folder + "/console.log"), 1) << c.to;
        const std::string console = ReadFile(folder + "/console.log");
        EXPECT_NE(console.find(c.message), std::string::npos) << c.to << "\n" << console;
        // Only the logs of the attempt: no result file, no listing line, no closing times.
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "job.xmp" || name == "console.log" || name == "console.log.err" ||
                        name == "job.out" || name == "job.sta" || name == "job_curv.dat")
                << c.to << ": " << name;
        }
        if (std::filesystem::exists(folder + "/job.out")) {
            const std::string out = ReadFile(folder + "/job.out");
            EXPECT_EQ(out.find("Solution time"), std::string::npos) << c.to;
            EXPECT_NE(out.find("Error in initializing Tolva !"), std::string::npos) << c.to;
        }
        if (std::filesystem::exists(folder + "/job.sta")) {
            EXPECT_EQ(std::filesystem::file_size(folder + "/job.sta"), 0u) << c.to;
        }
    }
}

namespace {

// The zones of a Tecplot text file as its zone lines announce them: the
// title and the number of points (N= of a finite-element zone, else the
// data lines that follow the zone line).
std::vector<std::pair<std::string, vtkIdType>> TecplotZones(const std::string& path)
{
    std::vector<std::pair<std::string, vtkIdType>> zones;
    bool fe = false;
    for (const std::string& line : Lines(ReadFile(path))) {
        if (line.compare(0, 5, "ZONE ") == 0) {
            const std::size_t t = line.find("T=\"") + 3;
            zones.emplace_back(line.substr(t, line.find('"', t) - t), 0);
            const std::size_t n = line.find(" N=");
            fe = n != std::string::npos;
            if (fe)
                zones.back().second = std::stoll(line.substr(n + 3));
        } else if (!zones.empty() && !fe && line.find_first_not_of(' ') != std::string::npos) {
            ++zones.back().second;
        }
    }
    return zones;
}

} // namespace

namespace {

// The case text with `from` replaced by `to` (each pair once).
std::string Edited(const CaseOptions& o, const std::vector<std::pair<std::string, std::string>>& edits)
{
    std::string text = CaseText(o);
    for (const auto& e : edits) {
        const std::size_t at = text.find(e.first);
        if (at == std::string::npos)
            ADD_FAILURE() << "no " << e.first;
        else
            text.replace(at, e.first.size(), e.second);
    }
    return text;
}

// Last line of a file that holds text.
std::string LastLine(const std::string& path)
{
    std::vector<std::string> lines = Lines(ReadFile(path));
    while (!lines.empty() && lines.back().find_first_not_of(" \r") == std::string::npos)
        lines.pop_back();
    return lines.empty() ? std::string() : lines.back();
}

} // namespace

// Every Tecplot file of a run with all outputs on opens in VTK's Tecplot
// reader (the one viewers use) with all its zones and their point counts;
// every VTK file carries the time of its frame, as the H5Part steps do.
TEST(Tolva, ResultFilesOpenInTheirViewersReaders)
{
    ScratchDir dir;
    std::string text = ReadFile(std::string(ORVANTIDE_SOURCE_DIR) + "/examples/block-impact/block_impact.xmp");
    auto replace = [&text](const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replace("tecplot=\"1\"", "tecplot=\"1\" cellresult=\"1\" StaFragTimeInterval=\"1e-6\"");
    replace("material=\"steel\">", "material=\"steel\" CountFragDp=\"1\">");
    replace("<TimeHistory", "<BoundaryForce Output=\"1\"/>\n"
                            "    <GridLineResults normal=\"0\" x=\"0.005\" y=\"0.005\"/>\n"
                            "    <ProfileLineResults normal=\"0\" x=\"0.005\" y=\"0.005\"/>\n"
                            "    <TimeHistory");
    std::ofstream(dir / "job.xmp") << text;
    CTOLVAPP job;
    {
        CaptureStreams capture;
        job.run((dir / "job").c_str());
    }
    ASSERT_EQ(job.Status, CTOLVAPP::StatusOk) << job.ErrorMessage;

    vtkObject::GlobalWarningDisplayOff(); // the reader warns of zone keywords it passes over
    int files = 0;
    for (const char* name : {"job_anim.dat", "job_cellres.dat", "job_curv.dat", "job_BF.dat", "job_profile.dat",
                             "job_line.dat", "job_frag.dat"}) {
        const std::string path = dir / name;
        const auto zones = TecplotZones(path);
        ASSERT_FALSE(zones.empty()) << name;
        auto reader = vtkSmartPointer<vtkTecplotReader>::New();
        reader->SetFileName(path.c_str());
        reader->Update();
        vtkMultiBlockDataSet* blocks = reader->GetOutput();
        ASSERT_EQ(blocks->GetNumberOfBlocks(), zones.size()) << name;
        for (unsigned z = 0; z < zones.size(); ++z) {
            vtkDataSet* block = vtkDataSet::SafeDownCast(blocks->GetBlock(z));
            ASSERT_NE(block, nullptr) << name << " zone " << z;
            EXPECT_EQ(block->GetNumberOfPoints(), zones[z].second) << name << " zone " << z;
            EXPECT_GT(zones[z].second, 0) << name << " zone " << z;
            EXPECT_EQ(blocks->GetMetaData(z)->Get(vtkCompositeDataSet::NAME()), zones[z].first) << name;
        }
        ++files;
    }
    vtkObject::GlobalWarningDisplayOn();
    EXPECT_EQ(files, 7);
    EXPECT_EQ(TecplotZones(dir / "job_anim.dat")[0].second, 8000);
    EXPECT_EQ(TecplotZones(dir / "job_curv.dat")[0].second, LineCount(dir / "job_curv.dat") - 2);

    // TimeValue of every particle and grid file, against the H5Part step times.
    std::vector<double> h5Times;
    const hid_t f = H5Fopen((dir / "job.h5part").c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    ASSERT_GE(f, 0);
    for (int s = 0;; ++s) {
        const std::string group = "Step#" + std::to_string(s);
        if (H5Lexists(f, group.c_str(), H5P_DEFAULT) <= 0)
            break;
        double t = -1.0;
        const hid_t a = H5Aopen_by_name(f, group.c_str(), "TimeValue", H5P_DEFAULT, H5P_DEFAULT);
        H5Aread(a, H5T_NATIVE_DOUBLE, &t);
        H5Aclose(a);
        h5Times.push_back(t);
    }
    H5Fclose(f);
    std::map<unsigned, double> particleTimes, gridTimes;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "job_vtu")) {
        const std::string file = entry.path().filename().string();
        auto reader = vtkSmartPointer<vtkXMLUnstructuredGridReader>::New();
        reader->SetFileName(entry.path().c_str());
        reader->Update();
        vtkDataArray* t = reader->GetOutput()->GetFieldData()->GetArray("TimeValue");
        ASSERT_NE(t, nullptr) << file;
        ASSERT_EQ(t->GetNumberOfTuples(), 1) << file;
        const bool grid = file.compare(0, 9, "job_cell_") == 0;
        const unsigned step = static_cast<unsigned>(std::stoul(file.substr(grid ? 9 : 4)));
        (grid ? gridTimes : particleTimes)[step] = t->GetTuple1(0);
    }
    ASSERT_EQ(particleTimes.size(), h5Times.size());
    std::size_t i = 0;
    for (const auto& st : particleTimes) {
        EXPECT_EQ(st.second, h5Times[i++]) << st.first;
        EXPECT_EQ(gridTimes[st.first], st.second) << st.first;
    }
}

// A model that cannot run or stops running ends with exit 1 and its
// message; the run log ends on the error and the listing holds no line
// after the state the run reached.
TEST(TolvaConsole, RunsThatCannotGoOnExitWithTheirMessage)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> edits;
        CaseOptions options;
        const char* message;
        bool stepsTaken; // the listing ends on the last step reached
    };
    CaseOptions leaving;
    leaving.vx = 2000.0; // out of the grid's x-high face in about 3 microseconds
    leaving.endTime = 1.0e-5;
    CaseOptions farEnd;
    farEnd.endTime = 1.0e3; // some 1e10 steps away
    const Case cases[] = {
        {"outside", {{"x0=\"0.001\"", "x0=\"0.02\""}}, {}, "*** Input Error *** The body block lies outside the grid",
         false},
        {"leaves", {}, leaving, "*** ERROR *** Infinite time step or No particle in the computational grid", true},
        {"small step", {}, farEnd, " is too small to reach the end time", false},
        // A wave speed above the speed of light is refused before any step.
        {"stiffer than light", {{"Young=\"2.0e11\"", "Young=\"1.0e308\""}}, {},
         "constant Young gives a wave speed sqrt(Young / density) above the speed of light", false},
        // Faster than light: refused by the reader (before the logs are opened).
        {"faster than light",
         {{"vx=\"-100\"", "vx=\"1e200\""}, {"<TimeStep factor=\"0.6\"/>", "<TimeStep specified=\"1.0e-7\"/>"}},
         {},
         "*** Input Error *** Body block InitialVelocity vx is above the speed of light (299800000): '1e+200'",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string path = dir / "job.xmp";
        std::ofstream(path) << Edited(c.options, c.edits);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(RunProgram({path}, dir / "job.log"), 1);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        const std::string console = ReadFile(dir / "job.log") + ReadFile(dir / "job.log.err");
        EXPECT_NE(console.find(c.message), std::string::npos) << console;
        if (std::filesystem::exists(dir / "job.out")) {
            const std::string last = LastLine(dir / "job.out");
            EXPECT_TRUE(last.find("Error") != std::string::npos || last.find("ERROR") != std::string::npos) << last;
        }
        // No data line before a step was taken; after steps the last line
        // is the last step's.
        const std::vector<std::string> sta = Lines(ReadFile(dir / "job.sta"));
        if (!c.stepsTaken) {
            EXPECT_LE(sta.size(), 1u);
        } else {
            ASSERT_GE(sta.size(), 3u);
            EXPECT_GT(std::stoul(sta.back().substr(0, 13)), std::stoul(sta[sta.size() - 2].substr(0, 13)));
        }
    }
}

// "Statistics memory" gives the listing its Memory column; a free-fall
// curve's energy column belongs to the time of its row.
TEST(TolvaConsole, StatisticsMemoryAndCurveRowsOfTheirOwnTime)
{
    ScratchDir dir;
    CaseOptions o;
    o.vx = 0.0;
    o.endTime = 2.05e-6;
    o.printTime = 3.3e-7;
    const std::string path = dir / "job.xmp";
    std::ofstream(path) << Edited(
        o, {{"<TimeStep factor=\"0.6\"/>",
             "<TimeStep factor=\"0.6\" TimeStepByCp=\"1\"/>\n    <Gravity ax=\"0\" ay=\"0\" az=\"-9.8e6\"/>"},
            {"  </Output>", "    <Statistics memory=\"1\"/>\n"
                            "    <TimeHistory var=\"engk|velocity_2\"><Particle x=\"0.0015\" y=\"0.0005\" "
                            "z=\"0.0005\"/></TimeHistory>\n  </Output>"}});
    ASSERT_EQ(RunProgram({path}, dir / "job.log"), 0) << ReadFile(dir / "job.log");
    const std::vector<std::string> sta = Lines(ReadFile(dir / "job.sta"));
    ASSERT_GE(sta.size(), 3u);
    EXPECT_EQ(sta[0].compare(0, 26, "Step         Memory       "), 0) << sta[0];
    EXPECT_EQ(sta.back().size(), sta[0].size());

    const std::vector<std::string> curve = Lines(ReadFile(dir / "job_curv.dat"));
    ASSERT_GE(curve.size(), 6u);
    ASSERT_EQ(curve[0], "VARIABLES = \"Time\" \"engk\" \"engi\" \"engk 0\" \"velocity_2 0\" ");
    const double mass = 7850.0 * 0.004 * 0.004 * 0.004;
    // The kinetic energy of the instant, 1/2 m vz (vz + g dt) with the
    // velocity vz after the row's step and the one before it: g dt (the
    // step is constant) is the same on every row.
    double gdt = 0.0;
    for (std::size_t i = 2; i < curve.size(); ++i) {
        std::istringstream row(curve[i]);
        double t = 0, engk = 0, engi = 0, engk0 = 0, vz = 0;
        ASSERT_TRUE(row >> t >> engk >> engi >> engk0 >> vz) << curve[i];
        if (t == 0.0)
            continue; // the start, at rest
        ASSERT_LT(vz, 0.0) << curve[i];
        const double d = 2.0 * engk / (mass * vz) - vz;
        if (gdt == 0.0)
            gdt = d;
        // Four printed digits.
        EXPECT_NEAR(d, gdt, 4e-4 * std::fabs(vz)) << curve[i];
        EXPECT_GT(d, 0.0) << curve[i];
        EXPECT_LT(d, 0.5 * std::fabs(vz)) << curve[i];
    }
}
