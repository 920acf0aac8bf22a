// Restarts end to end: a run saved at a step (by the driver's save, by the
// restart interval, by Ctrl-C) and continued in a new process writes the
// same step listing as a run that never stopped; modification files; the
// driver's state-file paths and its refusals.

#include "mpm/Tolva.h"

#include "domain/Domain.h"
#include "domain/TestRestartFile.h"
#include "domain/Exception.h"
#include "domain/GZFile.h"
#include "input/CaptureStreams.h"
#include "mpm/WriteResult.h"
#include "mpm/ProgramTestUtil.h"
#include "mpm/WriterTestUtil.h"
#include "input/ParseXMP.h"
#include "solver/MPMSolver.h"
#include "solver/Solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

using namespace programtest;
using namespace writertest;

namespace {

struct Model
{
    double endTime = 1.0e-3;
    std::string restart;       // Restart element, when not empty
    std::string bodyAControl;  // BodyContrl element of body A, when not empty
    std::string bodyAName = "A";
    std::string bodyBName = "B";
    std::string outputInterval = "2.0e-6";
    bool secondGrid = false;
    std::string output = "vtk_data=\"1\" h5part=\"1\"";
    std::string tail;          // text added after the root element's start (for a damaged file)
    std::string algorithm = "MUSL";
    std::string contactType = "0";
};

// Two components in contact (an elastic aluminium bar and a Johnson-Cook
// steel bar with a Gruneisen equation of state), a free rigid block, a
// transmitting face and gravity; a status report every step.
std::string ModelText(const Model& m)
{
    std::ostringstream s;
    s << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvantide>\n" << m.tail
      << "  <Header><Name value=\"case\"/></Header>\n"
         "  <Material name=\"aluminium\">\n"
         "    <ReferenceDensity value=\"2700\"/>\n"
         "    <StrengthModel type=\"IsoElastic\" Young=\"7.0e10\" Poisson=\"0.3\"/>\n"
         "  </Material>\n"
         "  <Material name=\"steel\">\n"
         "    <ReferenceDensity value=\"7850\"/>\n"
         "    <StrengthModel type=\"JohnsonCook\" Young=\"2.0e11\" Poisson=\"0.29\" Yield0=\"3.0e8\" B=\"5.10e8\"\n"
         "                   n=\"0.26\" C=\"0.014\" m=\"1.03\" epso=\"1.0\" melt=\"1793\" roomt=\"293\" "
         "SpecHeat=\"477\"/>\n"
         "    <EquationOfState type=\"Gruneisen\" C0=\"4569\" S1=\"1.49\" gamma0=\"2.17\" E0=\"0\"/>\n"
         "  </Material>\n"
         "  <Material name=\"hard\">\n"
         "    <ReferenceDensity value=\"7800\"/>\n"
         "    <StrengthModel type=\"Rigid\"/>\n"
         "  </Material>\n"
         "  <Component name=\"left\">\n"
         "    <Body name=\""
      << m.bodyAName
      << "\" type=\"Block\" material=\"aluminium\">\n"
         "      <Geometry dp=\"0.001\" x0=\"0.002\" y0=\"0\" z0=\"0\" lx=\"0.006\" ly=\"0.004\" lz=\"0.004\"/>\n"
         "      <InitialVelocity vx=\"150\" vy=\"0\" vz=\"0\"/>\n"
      << m.bodyAControl
      << "    </Body>\n"
         "  </Component>\n"
         "  <Component name=\"right\">\n"
         "    <Body name=\""
      << m.bodyBName
      << "\" type=\"Block\" material=\"steel\">\n"
         "      <Geometry dp=\"0.001\" x0=\"0.0085\" y0=\"0\" z0=\"0\" lx=\"0.006\" ly=\"0.004\" lz=\"0.004\"/>\n"
         "      <InitialVelocity vx=\"-150\" vy=\"0\" vz=\"0\"/>\n"
         "    </Body>\n"
         "  </Component>\n"
         "  <Component name=\"free\">\n"
         "    <Body name=\"R\" type=\"Block\" material=\"hard\">\n"
         "      <Geometry dp=\"0.001\" x0=\"0.003\" y0=\"0.007\" z0=\"0\" lx=\"0.002\" ly=\"0.002\" lz=\"0.002\"/>\n"
         "      <InitialVelocity vx=\"20\" vy=\"-5\" vz=\"0\"/>\n"
         "    </Body>\n"
         "  </Component>\n";
    const int grids = m.secondGrid ? 2 : 1;
    for (int g = 0; g < grids; ++g)
        s << "  <Grid name=\"g" << g
          << "\" gimp=\"0\" mass_cutoff=\"1.0e-12\">\n"
             "    <Cell type=\"regular\">\n"
             "      <DCell dx=\"0.001\" dy=\"0.001\" dz=\"0.001\"/>\n"
             "      <XMin value=\"-0.002\" boundary=\"3\"/> <XMax value=\"0.018\" boundary=\"0\"/>\n"
             "      <YMin value=\"-0.002\" boundary=\"0\"/> <YMax value=\"0.012\" boundary=\"0\"/>\n"
             "      <ZMin value=\"-0.002\" boundary=\"0\"/> <ZMax value=\"0.006\" boundary=\"0\"/>\n"
             "    </Cell>\n"
             "  </Grid>\n";
    s << "  <Contact enable=\"1\" contact_type=\"" << m.contactType
      << "\"/>\n"
         "  <Solution algorithm=\""
      << m.algorithm
      << "\" Integration=\"expl\">\n"
         "    <TimeStep factor=\"0.6\"/>\n"
         "    <EndTime value=\""
      << m.endTime
      << "\"/>\n"
         "    <Gravity ax=\"0\" ay=\"-9.8\" az=\"0\"/>\n"
         "  </Solution>\n"
         "  <Output>\n"
         "    <Console print_time=\"0\"/>\n"
         "    <PostProcessing time_interval=\""
      << m.outputInterval << "\" " << m.output << " var=\"pres|velocity_0\"/>\n"
      << m.restart
      << "  </Output>\n"
         "</Orvantide>\n";
    return s.str();
}

void WriteModel(const std::string& path, const Model& m = Model())
{
    std::ofstream(path) << ModelText(m);
}

// Data lines of a step listing by step number (the header is skipped; a
// repeated step keeps its first line).
std::map<unsigned, std::string> DataLines(const std::string& path)
{
    std::map<unsigned, std::string> out;
    for (const std::string& line : Lines(ReadFile(path))) {
        std::istringstream in(line);
        unsigned step;
        if (in >> step)
            out.emplace(step, line);
    }
    return out;
}

// Compares the lines of steps first .. first+count-1.
void ExpectSameLines(const std::map<unsigned, std::string>& reference, const std::map<unsigned, std::string>& restarted,
                     unsigned first, unsigned count, const char* what)
{
    ASSERT_EQ(restarted.size(), count) << what;
    for (unsigned s = first; s < first + count; ++s) {
        const auto r = reference.find(s);
        const auto q = restarted.find(s);
        ASSERT_NE(r, reference.end()) << what << " step " << s;
        ASSERT_NE(q, restarted.end()) << what << " step " << s;
        ASSERT_EQ(q->second, r->second) << what << " step " << s;
    }
}

// Steps of the state files of the job `stem` in a folder.
std::vector<unsigned> StateFiles(const std::string& dir, const std::string& stem = "case")
{
    const std::string prefix = stem + "_";
    std::vector<unsigned> steps;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.size() > prefix.size() + 3 && name.compare(0, prefix.size(), prefix) == 0 &&
            name.substr(name.size() - 3) == ".xq")
            steps.push_back(static_cast<unsigned>(std::stoul(name.substr(prefix.size()))));
    }
    std::sort(steps.begin(), steps.end());
    return steps;
}

// Interrupts the running program (SIGINT) once its step listing holds
// `step`, however slow the machine (the bound is reached only by a run that
// hangs); its exit code, and in reached whether the step was there.
int InterruptAtStep(pid_t pid, const std::string& listing, unsigned step, bool& reached)
{
    const auto stepReached = [&] {
        const std::map<unsigned, std::string> lines = DataLines(listing);
        return !lines.empty() && lines.rbegin()->first >= step;
    };
    const auto running = [pid] {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    };
    const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (!stepReached() && running() && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    reached = stepReached();
    kill(pid, SIGINT);
    return ExitCode(pid);
}

// Starts the program on job (its output in log) and interrupts it once its
// step listing reaches step: it must have got there and ended with 130.
::testing::AssertionResult RunInterruptedAtStep(const std::string& job, const std::string& log, unsigned step)
{
    const pid_t pid = Start({job}, log);
    if (pid <= 0)
        return ::testing::AssertionFailure() << "the program did not start";
    bool reached = false;
    const int code = InterruptAtStep(pid, job + ".sta", step, reached);
    if (!reached)
        return ::testing::AssertionFailure() << "step " << step << " not reached: " << ReadFile(job + ".sta");
    if (code != 130)
        return ::testing::AssertionFailure() << "ended with " << code << ": " << ReadFile(log);
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(Restart, AContinuedRunWritesTheSameStepListing)
{
    ScratchDir dir;
    // The reference: 200 steps without a stop, with a database every 2.5 us.
    std::filesystem::create_directories(dir / "ref");
    Model withInterval;
    withInterval.restart = "    <Restart time_interval=\"2.5e-6\"/>\n";
    WriteModel(dir / "ref/case.xmp", withInterval);
    ASSERT_EQ(RunProgram({dir / "ref/case", "-nsteps", "200"}, dir / "ref.log"), 0) << ReadFile(dir / "ref.log");
    const std::map<unsigned, std::string> reference = DataLines(dir / "ref/case.sta");
    ASSERT_EQ(reference.size(), 200u);

    // 1. Saved by the driver after a limited run in this process.
    std::filesystem::create_directories(dir / "save");
    WriteModel(dir / "save/case.xmp");
    {
        CTOLVAPP job;
        job.TestSteps = 100;
        CaptureStreams capture;
        job.run((dir / "save/case.xmp").c_str());
        ASSERT_EQ(job.Status, CTOLVAPP::StatusOk);
        std::string name;
        job.save(name);
        EXPECT_EQ(name, dir / "save/case_100.xq");
    }
    ASSERT_EQ(RunProgram({dir / "save/case_100.xq", "-nsteps", "100"}, dir / "save.log"), 0) << ReadFile(dir / "save.log");
    ExpectSameLines(reference, DataLines(dir / "save/case_100.sta"), 100, 100, "driver save");

    // 2. Written by the restart interval in the middle of the reference run.
    const std::vector<unsigned> steps = StateFiles(dir / "ref");
    unsigned k = 0;
    for (unsigned s : steps)
        if (s > 40 && s < 160)
            k = s;
    ASSERT_NE(k, 0u);
    std::filesystem::create_directories(dir / "interval");
    const std::string state = "case_" + std::to_string(k) + ".xq";
    std::filesystem::copy_file(dir / ("ref/" + state), dir / ("interval/" + state));
    ASSERT_EQ(RunProgram({dir / ("interval/" + state), "-nsteps", std::to_string(200 - k)}, dir / "interval.log"), 0);
    ExpectSameLines(reference, DataLines(dir / ("interval/case_" + std::to_string(k) + ".sta")), k, 200 - k,
                    "restart interval");

    // 3. Left by Ctrl-C.
    std::filesystem::create_directories(dir / "ctrlc");
    Model longRun;
    longRun.endTime = 1.0;
    WriteModel(dir / "ctrlc/case.xmp", longRun);
    ASSERT_TRUE(RunInterruptedAtStep(dir / "ctrlc/case", dir / "ctrlc.log", 40));
    const std::vector<unsigned> left = StateFiles(dir / "ctrlc");
    ASSERT_EQ(left.size(), 1u);
    const unsigned c = left[0];
    ASSERT_GE(c, 40u);
    std::filesystem::create_directories(dir / "ctrlc2");
    WriteModel(dir / "ctrlc2/case.xmp", longRun); // however late the interrupt came
    ASSERT_EQ(RunProgram({dir / "ctrlc2/case", "-nsteps", std::to_string(c + 20)}, dir / "ctrlc2.log"), 0);
    ASSERT_EQ(RunProgram({dir / ("ctrlc/case_" + std::to_string(c) + ".xq"), "-nsteps", "20"}, dir / "ctrlc3.log"), 0)
        << ReadFile(dir / "ctrlc3.log");
    ExpectSameLines(DataLines(dir / "ctrlc2/case.sta"), DataLines(dir / ("ctrlc/case_" + std::to_string(c) + ".sta")),
                    c, 20, "Ctrl-C");
}

// A run continued from a state file in the folder of the run that wrote it
// names its VTK frames after the state's step: the first run's frames of the
// same steps are left as they were.
TEST(Restart, AContinuedRunKeepsTheFirstRunsFrames)
{
    ScratchDir dir;
    Model withInterval;
    withInterval.restart = "    <Restart time_interval=\"2.5e-6\"/>\n";
    WriteModel(dir / "case.xmp", withInterval);
    ASSERT_EQ(RunProgram({dir / "case", "-nsteps", "200"}, dir / "first.log"), 0)
        << ReadFile(dir / "first.log");
    std::map<std::string, std::string> first;
    unsigned lastFrame = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir / "case_vtu")) {
        const std::string name = e.path().filename().string();
        first[name] = ReadFile(e.path().string());
        lastFrame = std::max(lastFrame, static_cast<unsigned>(std::stoul(name.substr(5))));
    }
    // The first state (step 0) and one in the middle of the run.
    const std::vector<unsigned> states = StateFiles(dir.Path.string());
    ASSERT_GE(states.size(), 2u);
    for (const unsigned k : {states.front(), states[states.size() / 2]}) {
        ASSERT_LT(k, lastFrame);
        const std::string state = "case_" + std::to_string(k);
        ASSERT_EQ(RunProgram({dir / (state + ".xq"), "-nsteps", std::to_string(200 - k)}, dir / "second.log"), 0)
            << ReadFile(dir / "second.log");
        std::set<std::string> continued;
        for (const auto& e : std::filesystem::directory_iterator(dir / "case_vtu")) {
            const std::string name = e.path().filename().string();
            if (!first.count(name) && name.compare(0, state.size() + 1, state + "_") == 0)
                continued.insert(name);
        }
        EXPECT_TRUE(continued.count(state + "_" + std::to_string(lastFrame) + ".vtu"))
            << "from step " << k << "\n" << ReadFile(dir / "second.log");
    }
    for (const auto& [name, text] : first)
        EXPECT_EQ(ReadFile(dir / ("case_vtu/" + name)), text) << name;
}

namespace {

// The restart databases of a folder, by name, with their bytes.
std::map<std::string, std::string> Databases(const std::string& dir)
{
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".xq")
            out[e.path().filename().string()] = ReadFile(e.path().string());
    return out;
}

// The databases of now that are not in before, by their step after prefix
// ("<prefix><step>.xq").
std::vector<unsigned> NewDatabases(const std::map<std::string, std::string>& before,
                                   const std::map<std::string, std::string>& now, const std::string& prefix)
{
    std::vector<unsigned> steps;
    for (const auto& [name, bytes] : now) {
        if (before.count(name))
            continue;
        const std::string step =
            name.compare(0, prefix.size(), prefix) == 0 ? name.substr(prefix.size(), name.size() - prefix.size() - 3)
                                                        : std::string();
        if (step.empty() || step.find_first_not_of("0123456789") != std::string::npos)
            ADD_FAILURE() << name << " is not named " << prefix << "<step>.xq";
        else
            steps.push_back(static_cast<unsigned>(std::stoul(step)));
    }
    std::sort(steps.begin(), steps.end());
    return steps;
}

void ExpectUnchanged(const std::map<std::string, std::string>& before, const std::string& dir, const char* what)
{
    for (const auto& [name, bytes] : before)
        EXPECT_TRUE(ReadFile(dir + "/" + name) == bytes) << what << ": " << name << " was written over";
}

// Writes case.xmp (to 8 us, a frame and a restart database every 2 us) and
// runs it to its end; the log on failure. m is the model, for variants of it.
::testing::AssertionResult RunFirstJob(const ScratchDir& dir, Model& m)
{
    m.endTime = 8.0e-6;
    m.output = "vtk_data=\"1\" h5part=\"0\"";
    m.restart = "    <Restart time_interval=\"2.0e-6\"/>\n";
    WriteModel(dir / "case.xmp", m);
    if (RunProgram({dir / "case"}, dir / "first.log") == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the first run failed: " << ReadFile(dir / "first.log");
}

} // namespace

// A continued run names its databases after the state it started from, as
// its other files: the state itself and every database of the runs before it
// stay as they were, whatever a modification file changed. So a later plain
// continuation of the same state runs as the first run did, and a
// continuation of a continuation goes on from its own database.
TEST(Restart, AContinuedRunLeavesEveryEarlierDatabaseAsItWas)
{
    ScratchDir dir;
    Model m;
    ASSERT_TRUE(RunFirstJob(dir, m));
    const std::map<unsigned, std::string> reference = DataLines(dir / "case.sta");
    const std::map<std::string, std::string> first = Databases(dir.Path);
    const std::vector<unsigned> states = StateFiles(dir.Path.string());
    ASSERT_GE(states.size(), 4u);
    const unsigned k = states[1];
    const std::string state = "case_" + std::to_string(k);
    const unsigned last = reference.rbegin()->first;

    // With a modification file: body A deactivated and an earlier end.
    Model mod = m;
    mod.endTime = 5.0e-6;
    mod.bodyAControl = "      <BodyContrl Deactive=\"1\"/>\n";
    WriteModel(dir / "mod.xmp", mod);
    ASSERT_EQ(RunProgram({dir / (state + ".xq"), "-rmp", dir / "mod.xmp"}, dir / "mod.log"), 0)
        << ReadFile(dir / "mod.log");
    ExpectUnchanged(first, dir.Path, "-rmp");
    EXPECT_FALSE(NewDatabases(first, Databases(dir.Path), state + "_").empty());

    // Plain: the first run's own steps from the state on, to its end.
    for (const auto& [name, bytes] : Databases(dir.Path))
        if (!first.count(name))
            std::filesystem::remove(dir / name);
    ASSERT_EQ(RunProgram({dir / (state + ".xq")}, dir / "plain.log"), 0) << ReadFile(dir / "plain.log");
    ExpectUnchanged(first, dir.Path, "plain");
    ExpectSameLines(reference, DataLines(dir / (state + ".sta")), k, last - k + 1, "plain continuation");
    const std::map<std::string, std::string> second = Databases(dir.Path);
    const std::vector<unsigned> continued = NewDatabases(first, second, state + "_");
    ASSERT_GE(continued.size(), 2u);
    EXPECT_GT(continued.front(), k);

    // A continuation of the continuation, plain and with the modification file.
    const unsigned n = continued.front();
    const std::string next = state + "_" + std::to_string(n);
    ASSERT_EQ(RunProgram({dir / (next + ".xq")}, dir / "next.log"), 0) << ReadFile(dir / "next.log");
    ExpectUnchanged(second, dir.Path, "continuation of a continuation");
    ExpectSameLines(reference, DataLines(dir / (next + ".sta")), n, last - n + 1, "continuation of a continuation");
    const std::map<std::string, std::string> third = Databases(dir.Path);
    EXPECT_FALSE(NewDatabases(second, third, next + "_").empty());
    ASSERT_EQ(RunProgram({dir / (next + ".xq"), "-rmp", dir / "mod.xmp"}, dir / "next-mod.log"), 0)
        << ReadFile(dir / "next-mod.log");
    ExpectUnchanged(second, dir.Path, "continuation of a continuation with -rmp");
}

// A run continued from the database an interrupt wrote keeps the restart
// interval of the run before it: it writes its own databases, named after
// the state, and goes on from them in turn. A run without an interval
// writes none when continued.
TEST(Restart, AContinuationOfAnInterruptedRunWritesTheDatabasesOfItsInterval)
{
    for (const bool interval : {true, false}) {
        SCOPED_TRACE(interval ? "with a restart interval" : "without");
        ScratchDir dir;
        Model m;
        m.endTime = 1.0;
        m.output = "vtk_data=\"0\" h5part=\"0\"";
        if (interval)
            m.restart = "    <Restart time_interval=\"2.0e-6\"/>\n";
        WriteModel(dir / "case.xmp", m);
        ASSERT_TRUE(RunInterruptedAtStep(dir / "case", dir / "first.log", 30));
        const std::map<std::string, std::string> first = Databases(dir.Path);
        const std::vector<unsigned> states = StateFiles(dir.Path.string());
        ASSERT_FALSE(states.empty());
        // The interrupt's database is the last one.
        const std::string state = "case_" + std::to_string(states.back());
        ASSERT_EQ(RunProgram({dir / (state + ".xq"), "-nsteps", "100"}, dir / "second.log"), 0)
            << ReadFile(dir / "second.log");
        ExpectUnchanged(first, dir.Path, "continuation");
        const std::map<std::string, std::string> second = Databases(dir.Path);
        const std::vector<unsigned> written = NewDatabases(first, second, state + "_");
        if (!interval) {
            EXPECT_TRUE(written.empty()) << ReadFile(dir / "second.log");
            continue;
        }
        // About 20 steps a database: 100 steps write several.
        ASSERT_GE(written.size(), 3u) << ReadFile(dir / "second.log");
        EXPECT_GT(written.front(), states.back());
        const std::string next = state + "_" + std::to_string(written.front());
        ASSERT_EQ(RunProgram({dir / (next + ".xq"), "-nsteps", "60"}, dir / "third.log"), 0)
            << ReadFile(dir / "third.log");
        ExpectUnchanged(second, dir.Path, "continuation of a continuation");
        EXPECT_GE(NewDatabases(second, Databases(dir.Path), next + "_").size(), 2u) << ReadFile(dir / "third.log");
    }
}

namespace {

// Every row of a continued run's listing is the row of its step in the
// reference's, and its last step is the reference's last.
void ExpectRowsOfReference(const std::map<unsigned, std::string>& reference,
                           const std::map<unsigned, std::string>& continued, const std::string& what)
{
    ASSERT_FALSE(continued.empty()) << what;
    for (const auto& [step, line] : continued) {
        const auto r = reference.find(step);
        ASSERT_NE(r, reference.end()) << what << " step " << step;
        EXPECT_EQ(line, r->second) << what << " step " << step;
    }
    EXPECT_EQ(continued.rbegin()->first, reference.rbegin()->first) << what;
}

// Compares every frame "<run>_<rest>" of a continued run in folder with the
// reference's "case_<rest>" byte for byte (their float64 values bit for
// bit); the number compared.
unsigned ExpectFramesOfReference(const std::filesystem::path& folder, const std::string& run,
                                 const std::filesystem::path& referenceFolder)
{
    unsigned compared = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.compare(0, run.size() + 1, run + "_") != 0)
            continue;
        const std::string rest = name.substr(run.size() + 1);
        // Frames of a continuation of the continuation are not its own.
        if (rest.find_first_not_of("0123456789") < rest.find('_') && rest.find('_') != std::string::npos &&
            rest.compare(0, 5, "cell_") != 0)
            continue;
        EXPECT_TRUE(ReadFile(e.path().string()) == ReadFile((referenceFolder / ("case_" + rest)).string())) << name;
        ++compared;
    }
    return compared;
}

} // namespace

// A run continued from the state of its last step to a later end (what a
// modification file's end time is for) writes what a run to that end never
// stopped writes: the frame and the state of its first step were the first
// run's (a grid frame written there, before any mapping, held zeros), every
// frame after them is the longer run's byte for byte, and its listing opens
// with the header row the first run's has.
TEST(Restart, AFinishedRunContinuedToALaterEndWritesWhatTheLongerRunWrites)
{
    ScratchDir dir;
    Model m;
    // The end is a multiple of both intervals: the last step is due for a
    // frame and a state.
    m.endTime = 10.0e-6;
    m.output = "vtk_data=\"1\" OutGridData=\"2\" h5part=\"0\"";
    m.restart = "    <Restart time_interval=\"2.5e-6\"/>\n";
    Model longer = m;
    longer.endTime = 16.0e-6;
    std::filesystem::create_directories(dir / "first");
    std::filesystem::create_directories(dir / "longer");
    WriteModel(dir / "first/case.xmp", m);
    WriteModel(dir / "first/later.xmp", longer);
    WriteModel(dir / "longer/case.xmp", longer);
    ASSERT_EQ(RunProgram({dir / "first/case"}, dir / "first.log"), 0) << ReadFile(dir / "first.log");
    ASSERT_EQ(RunProgram({dir / "longer/case"}, dir / "longer.log"), 0) << ReadFile(dir / "longer.log");
    const unsigned last = StateFiles(dir / "first").back();
    const std::string run = "case_" + std::to_string(last);
    const std::string at = std::to_string(last);
    // The first run's frame of its last step is the longer run's.
    ASSERT_TRUE(std::filesystem::exists(dir / ("first/case_vtu/case_cell_" + at + ".vtu")));
    EXPECT_TRUE(ReadFile(dir / ("first/case_vtu/case_cell_" + at + ".vtu")) ==
                ReadFile(dir / ("longer/case_vtu/case_cell_" + at + ".vtu")));

    // Continued as it is, the finished run takes no step: it lists its step
    // and writes no frame and no state (they are the first run's).
    ASSERT_EQ(RunProgram({dir / ("first/" + run + ".xq")}, dir / "same.log"), 0) << ReadFile(dir / "same.log");
    EXPECT_EQ(DataLines(dir / ("first/" + run + ".sta")).size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir / ("first/case_vtu/" + run + "_" + at + ".vtu")));
    EXPECT_FALSE(std::filesystem::exists(dir / ("first/case_vtu/" + run + "_cell_" + at + ".vtu")));
    EXPECT_FALSE(std::filesystem::exists(dir / ("first/" + run + "_" + at + ".xq")));

    ASSERT_EQ(RunProgram({dir / ("first/" + run + ".xq"), "-rmp", dir / "first/later.xmp"}, dir / "second.log"), 0)
        << ReadFile(dir / "second.log");
    EXPECT_FALSE(std::filesystem::exists(dir / ("first/case_vtu/" + run + "_" + at + ".vtu")));
    EXPECT_FALSE(std::filesystem::exists(dir / ("first/case_vtu/" + run + "_cell_" + at + ".vtu")));
    EXPECT_FALSE(std::filesystem::exists(dir / ("first/" + run + "_" + at + ".xq")));
    EXPECT_GE(ExpectFramesOfReference(dir / "first/case_vtu", run, dir / "longer/case_vtu"), 4u);
    ExpectRowsOfReference(DataLines(dir / "longer/case.sta"), DataLines(dir / ("first/" + run + ".sta")), "later end");
    const std::vector<std::string> rows = Lines(ReadFile(dir / ("first/" + run + ".sta")));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], Lines(ReadFile(dir / "first/case.sta"))[0]);
    EXPECT_EQ(rows[0].compare(0, 4, "Step"), 0) << rows[0];
}

namespace {

// Two blocks meeting off the axes (steel at 300 m/s onto aluminium), two
// points a cell each way, under USF with contact of the given type; a state
// every 1 us.
std::string UsfContactModel(const char* type)
{
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide>
  <Header><Name value="case"/></Header>
  <Material name="steel"><ReferenceDensity value="7850"/><StrengthModel type="IsoElastic" Young="2.0e11" Poisson="0.3"/></Material>
  <Material name="al"><ReferenceDensity value="2700"/><StrengthModel type="IsoElastic" Young="7.0e10" Poisson="0.33"/></Material>
  <Component name="a">
    <Body name="a" type="Block" material="steel"><Geometry dp="0.0005" x0="0" y0="0" z0="0" lx="0.004" ly="0.004" lz="0.004"/><InitialVelocity vx="300" vy="30" vz="-20"/></Body>
  </Component>
  <Component name="b">
    <Body name="b" type="Block" material="al"><Geometry dp="0.0005" x0="0.0045" y0="0.0005" z0="0" lx="0.004" ly="0.004" lz="0.004"/><InitialVelocity vx="0" vy="0" vz="0"/></Body>
  </Component>
  <Grid gimp="0" mass_cutoff="1.0e-12"><Cell type="regular"><DCell dx="0.001" dy="0.001" dz="0.001"/>
    <XMin value="-0.002" boundary="0"/><XMax value="0.012" boundary="0"/><YMin value="-0.002" boundary="0"/>
    <YMax value="0.008" boundary="0"/><ZMin value="-0.002" boundary="0"/><ZMax value="0.008" boundary="0"/></Cell></Grid>
  <Contact enable="1" contact_type=")") +
           type + R"("/>
  <Solution algorithm="USF" Integration="expl"><TimeStep factor="0.5"/><EndTime value="4e-06"/></Solution>
  <Output><Console print_time="0"/>
    <PostProcessing time_interval="1e-06" vtk_data="1" h5part="0" var="Mass|velocity_0|pres"/>
    <Restart time_interval="1e-6"/>
  </Output>
</Orvantide>
)";
}

} // namespace

// Under USF the contact keeps from one step to the next where the bodies
// met, and the stress update the cell each point was last strained in: a
// state holds both, so that a run continued from any of its states is the
// run never stopped, bit for bit (the frames hold the points' float64
// values), with every contact type.
TEST(Restart, UsfRunsWithContactContinueBitForBit)
{
    for (const char* type : {"0", "1", "2"}) {
        SCOPED_TRACE(std::string("contact type ") + type);
        ScratchDir dir;
        std::ofstream(dir / "case.xmp") << UsfContactModel(type);
        ASSERT_EQ(RunProgram({dir / "case"}, dir / "first.log"), 0) << ReadFile(dir / "first.log");
        const std::map<unsigned, std::string> reference = DataLines(dir / "case.sta");
        const std::vector<unsigned> states = StateFiles(dir.Path.string());
        ASSERT_GE(states.size(), 4u);
        // The blocks meet at 1.7 us: the later states are in contact.
        for (std::size_t i = 1; i + 1 < states.size(); ++i) {
            const std::string run = "case_" + std::to_string(states[i]);
            ASSERT_EQ(RunProgram({dir / (run + ".xq")}, dir / "second.log"), 0) << ReadFile(dir / "second.log");
            ExpectRowsOfReference(reference, DataLines(dir / (run + ".sta")), run);
            EXPECT_GE(ExpectFramesOfReference(dir / "case_vtu", run, dir / "case_vtu"), 1u) << run;
        }
    }
}

namespace {

// Every file below a folder (paths relative to it) with its bytes.
std::map<std::string, std::string> FilesBelow(const std::filesystem::path& dir)
{
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            out[std::filesystem::relative(e.path(), dir).string()] = ReadFile(e.path().string());
    return out;
}

// The names below "<folder>/" that are "<run>_<step>.vtu".
std::vector<std::string> FramesOf(const std::map<std::string, std::string>& files, const std::string& folder,
                                  const std::string& run)
{
    std::vector<std::string> frames;
    const std::string prefix = folder + "/" + run + "_";
    for (const auto& [name, bytes] : files) {
        if (name.compare(0, prefix.size(), prefix) != 0 || name.size() < prefix.size() + 5 ||
            name.compare(name.size() - 4, 4, ".vtu") != 0)
            continue;
        const std::string step = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        if (step.find_first_not_of("0123456789") == std::string::npos)
            frames.push_back(name);
    }
    return frames;
}

} // namespace

// A run given "<name>_<s>.xq" writes its frames as "<name>_vtu/<name>_<s>_<step>.vtu",
// whoever wrote the state and under whatever name: a continuation, a
// continuation of it, a state copied under another name. Running the first
// job again replaces its own files only: every file of every continuation
// stays as it was.
TEST(Restart, ContinuedRunsNameTheirFramesAfterTheirStateAndNoRunRemovesAnothers)
{
    ScratchDir dir;
    Model m;
    ASSERT_TRUE(RunFirstJob(dir, m));
    const std::vector<unsigned> states = StateFiles(dir.Path.string());
    ASSERT_GE(states.size(), 3u);
    const std::map<std::string, std::string> first = Databases(dir.Path);
    const std::string state = "case_" + std::to_string(states[1]);

    ASSERT_EQ(RunProgram({dir / (state + ".xq")}, dir / "second.log"), 0) << ReadFile(dir / "second.log");
    EXPECT_FALSE(FramesOf(FilesBelow(dir.Path), "case_vtu", state).empty());
    const std::vector<unsigned> continued = NewDatabases(first, Databases(dir.Path), state + "_");
    ASSERT_FALSE(continued.empty());
    const std::string next = state + "_" + std::to_string(continued.front());
    ASSERT_EQ(RunProgram({dir / (next + ".xq")}, dir / "third.log"), 0) << ReadFile(dir / "third.log");
    EXPECT_FALSE(FramesOf(FilesBelow(dir.Path), state + "_vtu", next).empty());
    const std::string copy = "copy_" + std::to_string(states[1]);
    std::filesystem::copy_file(dir / (state + ".xq"), dir / (copy + ".xq"));
    ASSERT_EQ(RunProgram({dir / (copy + ".xq")}, dir / "copy.log"), 0) << ReadFile(dir / "copy.log");
    EXPECT_FALSE(FramesOf(FilesBelow(dir.Path), "copy_vtu", copy).empty());
    // Every frame is named after the run that wrote it.
    for (const auto& [name, bytes] : FilesBelow(dir.Path))
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".vtu") == 0) {
            const std::string folder = name.substr(0, name.find('/'));
            const std::string run = folder.substr(0, folder.size() - 4);
            EXPECT_EQ(name.compare(folder.size() + 1, run.size() + 1, run + "_"), 0) << name;
        }

    // The first job again: its own files go and come back; nothing else changes.
    std::map<std::string, std::string> others = FilesBelow(dir.Path);
    const std::vector<std::string> own = FramesOf(others, "case_vtu", "case");
    ASSERT_FALSE(own.empty());
    for (const std::string& name : own)
        others.erase(name);
    for (const std::string name : {"case.out", "case.sta", "case_curv.dat", "first.log", "first.log.err"})
        others.erase(name);
    for (const auto& [name, bytes] : first)
        others.erase(name);
    ASSERT_EQ(RunProgram({dir / "case", "-nsteps", "3"}, dir / "first.log"), 0) << ReadFile(dir / "first.log");
    const std::map<std::string, std::string> after = FilesBelow(dir.Path);
    for (const auto& [name, bytes] : others) {
        const auto it = after.find(name);
        if (it == after.end())
            ADD_FAILURE() << name << " was removed";
        else
            EXPECT_TRUE(it->second == bytes) << name << " was changed";
    }
}

namespace {

// One run of a sequence: its arguments (below the scratch folder; "-rmp"
// takes a model file written from rmp), the name its files carry, and the
// VTK series it writes: vtk 1 one file of all bodies, 2 one per body; grid
// the grid's files.
struct SeriesRun
{
    std::vector<std::string> args;
    std::string run;
    int vtk;
    bool grid;
    const Model* rmp = nullptr;
};

bool Digits(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The series a name below the scratch folder belongs to, when it is a file of
// the run `run`: "" for "<run>_<step>.vtu", the body part or "cell" for the
// others, "file" for the run's other files; "-" when it is another run's.
std::string SeriesOfRun(const std::string& name, const std::string& run)
{
    // "<name>_<state>" writes its frames to "<name>_vtu/".
    const std::string folder = (run == "case" ? run : run.substr(0, run.rfind('_'))) + "_vtu/";
    const bool frame = name.compare(0, folder.size(), folder) == 0;
    if (!frame && name.find('/') != std::string::npos)
        return "-";
    const std::string base = frame ? name.substr(folder.size()) : name;
    if (base == run + ".xq")
        return "-"; // the state it started from
    if (!frame && base.compare(0, run.size() + 1, run + ".") == 0)
        return "file";
    if (base.compare(0, run.size() + 1, run + "_") != 0)
        return "-";
    const std::string rest = base.substr(run.size() + 1);
    const std::size_t dot = rest.rfind('.');
    const std::string stem = rest.substr(0, dot);
    if (!frame)
        return Digits(stem) ? (rest.substr(dot) == ".xq" ? "file" : "-") : (Digits(stem.substr(0, 1)) ? "-" : "file");
    if (Digits(stem))
        return "";
    const std::size_t first = stem.find('_');
    if (Digits(stem.substr(0, first)))
        return "-"; // a continued run's
    return stem.substr(0, stem.rfind('_'));
}

} // namespace

// A rerun removes the frames an earlier run of its name left of a body it
// no longer has (removed or renamed), as it replaces its own series; the
// frames of a run continued from one of the earlier run's states stay.
TEST(Restart, ARerunRemovesTheFramesOfBodiesItNoLongerHas)
{
    ScratchDir dir;
    Model m;
    m.endTime = 4.0e-6;
    m.output = "vtk_data=\"2\" h5part=\"0\"";
    m.restart = "    <Restart time_interval=\"2.0e-6\"/>\n";
    WriteModel(dir / "case.xmp", m);
    ASSERT_EQ(RunProgram({dir / "case"}, dir / "first.log"), 0) << ReadFile(dir / "first.log");
    ASSERT_TRUE(std::filesystem::exists(dir / "case_vtu/case_B_0.vtu"));
    const std::vector<unsigned> states = StateFiles(dir.Path.string());
    ASSERT_GE(states.size(), 2u);
    const std::string state = "case_" + std::to_string(states[1]);
    ASSERT_EQ(RunProgram({dir / (state + ".xq")}, dir / "second.log"), 0) << ReadFile(dir / "second.log");
    std::map<std::string, std::string> continued;
    for (const auto& [name, bytes] : FilesBelow(dir / "case_vtu"))
        if (name.compare(0, state.size() + 1, state + "_") == 0)
            continued[name] = bytes;
    ASSERT_FALSE(continued.empty());

    m.bodyBName = "C";
    WriteModel(dir / "case.xmp", m);
    ASSERT_EQ(RunProgram({dir / "case"}, dir / "third.log"), 0) << ReadFile(dir / "third.log");
    const std::map<std::string, std::string> after = FilesBelow(dir / "case_vtu");
    for (const auto& [name, bytes] : after)
        EXPECT_NE(name.compare(0, 7, "case_B_"), 0) << name;
    EXPECT_TRUE(after.count("case_C_0.vtu"));
    for (const auto& [name, bytes] : continued) {
        ASSERT_TRUE(after.count(name)) << name;
        EXPECT_TRUE(after.at(name) == bytes) << name;
    }
}

// A run refused before its first step leaves the files of the earlier run
// of its name as they were: its refusal goes to the console and to its run
// log, every other file keeps its bytes (the listing and the curve file
// were emptied, the frames then had no listing). So too a continuation
// refused at any stage, whose run log is "<state>.out".
TEST(Restart, ARunRefusedBeforeItsFirstStepLeavesTheEarlierRunsFiles)
{
    ScratchDir dir;
    const std::filesystem::path job = dir / "job";
    std::filesystem::create_directories(job);
    Model m;
    m.endTime = 6.0e-6;
    m.output = "vtk_data=\"1\" OutGridData=\"2\" h5part=\"1\" tecplot=\"1\"";
    m.restart = "    <Restart time_interval=\"2.0e-6\"/>\n";
    const std::string model = ModelText(m);
    std::ofstream(job / "case.xmp") << model;
    ASSERT_EQ(RunProgram({job / "case"}, dir / "first.log"), 0) << ReadFile(dir / "first.log");
    const std::vector<unsigned> states = StateFiles(job.string());
    ASSERT_GE(states.size(), 2u);
    const std::string state = "case_" + std::to_string(states[1]);
    ASSERT_EQ(RunProgram({job / (state + ".xq")}, dir / "second.log"), 0) << ReadFile(dir / "second.log");

    const auto without = [&](const std::string& text) {
        std::string changed = model;
        const std::size_t at = changed.find(text);
        EXPECT_NE(at, std::string::npos) << text;
        return at == std::string::npos ? changed : changed.erase(at, text.size());
    };
    std::string badContact = model;
    badContact.replace(badContact.find("contact_type=\"0\""), 16, "contact_type=\"7\"");
    const std::string noYoung = without(" Young=\"7.0e10\"");
    const std::string unreadable = model.substr(0, model.size() / 2);
    Model unknownBody = m;
    unknownBody.bodyAName = "Z";
    struct Refusal
    {
        const char* stage;
        std::string input;               // written to case.xmp (and mod.xmp), when not empty
        std::vector<std::string> args;
        std::string log;                 // the run log that holds the refusal, empty for none
        bool hideState = false;          // the state is taken away during the run
    };
    const std::string xq = (job / (state + ".xq")).string();
    const std::vector<Refusal> refusals = {
        {"the reader", unreadable, {(job / "case").string()}, ""},
        {"the model set-up", noYoung, {(job / "case").string()}, "case.out"},
        {"the solver set-up", badContact, {(job / "case").string()}, "case.out"},
        {"a missing state", "", {xq}, state + ".out", true},
        {"an unreadable -rmp", unreadable, {xq, "-rmp", (job / "mod.xmp").string()}, state + ".out"},
        {"a -rmp refused at set-up", ModelText(unknownBody), {xq, "-rmp", (job / "mod.xmp").string()},
         state + ".out"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.stage);
        const std::map<std::string, std::string> before = FilesBelow(job);
        const bool rmp = r.args.size() == 3;
        if (!r.input.empty())
            std::ofstream(job / (rmp ? "mod.xmp" : "case.xmp")) << r.input;
        if (r.hideState)
            std::filesystem::rename(xq, dir / "kept.xq");
        EXPECT_NE(RunProgram(r.args, dir / "refused.log"), 0) << ReadFile(dir / "refused.log");
        if (r.hideState)
            std::filesystem::rename(dir / "kept.xq", xq);
        std::ofstream(job / "case.xmp") << model;
        std::filesystem::remove(job / "mod.xmp");
        const std::map<std::string, std::string> after = FilesBelow(job);
        for (const auto& [name, bytes] : before) {
            if (name == "mod.xmp" || name == r.log)
                continue;
            ASSERT_TRUE(after.count(name)) << name;
            EXPECT_TRUE(after.at(name) == bytes) << name << " changed";
        }
        for (const auto& [name, bytes] : after)
            EXPECT_TRUE(before.count(name) || name == r.log) << name << " made";
        if (!r.log.empty()) {
            EXPECT_TRUE(after.count(r.log)) << r.log;
        }
    }
}

// Every way a series gets frames, with bodies named plainly and with numbers
// and underscores: after each run, the VTK series named after it hold only
// its own frames (none left from an earlier run of the same name, beyond a
// shorter end, between the steps of another interval or of a series it no
// longer writes), and every file of every other run is as it was. A link at
// a frame's name is the user's: no run removes it.
TEST(Restart, EverySeriesARunWritesHoldsOnlyItsFrames)
{
    const std::pair<const char*, const char*> names[] = {{"A", "B"}, {"1_projectile", "2_target"}, {"71", "x_2"}};
    for (const auto& [a, b] : names) {
        SCOPED_TRACE(std::string("bodies ") + a + ", " + b);
        ScratchDir dir;
        Model m;
        m.bodyAName = a;
        m.bodyBName = b;
        m.endTime = 8.0e-6;
        m.output = "vtk_data=\"2\" OutGridData=\"1\" h5part=\"0\"";
        m.restart = "    <Restart time_interval=\"2.0e-6\"/>\n";
        WriteModel(dir / "case.xmp", m);
        ASSERT_EQ(RunProgram({dir / "case"}, dir / "first.log"), 0) << ReadFile(dir / "first.log");
        const std::vector<unsigned> states = StateFiles(dir.Path.string());
        ASSERT_GE(states.size(), 3u);
        const std::string state = "case_" + std::to_string(states[1]);
        ASSERT_EQ(RunProgram({dir / (state + ".xq")}, dir / "second.log"), 0) << ReadFile(dir / "second.log");
        std::vector<unsigned> continued;
        for (const auto& [name, bytes] : Databases(dir.Path))
            if (name.compare(0, state.size() + 1, state + "_") == 0)
                continued.push_back(static_cast<unsigned>(std::stoul(name.substr(state.size() + 1))));
        std::sort(continued.begin(), continued.end());

        Model shorter = m; // a deactivated body, an earlier end, all bodies in one file
        shorter.endTime = 5.0e-6;
        shorter.bodyAControl = "      <BodyContrl Deactive=\"1\"/>\n";
        shorter.output = "vtk_data=\"1\" OutGridData=\"1\" h5part=\"0\"";
        Model perBody = m; // another interval, a file per body, no grid files
        perBody.output = "vtk_data=\"2\" h5part=\"0\"";
        perBody.outputInterval = "3.0e-6";
        const std::string again = state + "_" + std::to_string(continued.empty() ? 0u : continued.front());
        const SeriesRun runs[] = {
            {{"case", "-nsteps", "40"}, "case", 2, true},
            {{state + ".xq"}, state, 1, true},
            {{again + ".xq"}, again, 1, true},
            {{state + ".xq", "-rmp"}, state, 1, true, &shorter},
            {{state + ".xq"}, state, 1, true},
            {{state + ".xq", "-rmp"}, state, 2, false, &perBody},
            {{"case"}, "case", 2, true},
        };
        // A link at a name of each series, at a step no run reaches.
        std::ofstream(dir / "linked.txt") << "the user's";
        const std::string links[] = {"case_vtu/case_cell_99999.vtu", "case_vtu/" + state + "_99999.vtu"};
        for (const std::string& link : links)
            std::filesystem::create_symlink("../linked.txt", dir / link);
        // One at a frame the first job writes: the frame is written through it.
        std::ofstream(dir / "case_cell_target.dat") << "the user's";
        std::filesystem::remove(dir / "case_vtu/case_cell_0.vtu");
        std::filesystem::create_symlink("../case_cell_target.dat", dir / "case_vtu/case_cell_0.vtu");

        unsigned k = 0;
        for (const SeriesRun& r : runs) {
            SCOPED_TRACE("run " + std::to_string(++k) + ": " + r.args[0]);
            std::map<std::string, std::string> before = FilesBelow(dir.Path);
            // Every file looks old: a frame this run writes is new.
            const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
            for (const auto& [name, bytes] : before)
                std::filesystem::last_write_time(dir / name, old);
            std::vector<std::string> args;
            for (const std::string& arg : r.args)
                args.push_back(arg[0] == '-' ? arg : Digits(arg) ? arg : dir / arg);
            if (r.rmp) {
                WriteModel(dir / "mod.xmp", *r.rmp);
                args.push_back(dir / "mod.xmp");
            }
            ASSERT_EQ(RunProgram(args, dir / "run.log"), 0) << ReadFile(dir / "run.log");
            const std::map<std::string, std::string> after = FilesBelow(dir.Path);
            std::map<std::string, unsigned> frames;
            for (const auto& [name, bytes] : after) {
                if (name == "run.log" || name == "run.log.err" || name == "mod.xmp") {
                    before.erase(name);
                    continue;
                }
                const std::string series = SeriesOfRun(name, r.run);
                if (series == "-") {
                    const auto it = before.find(name);
                    if (it == before.end())
                        ADD_FAILURE() << name << " was written by " << r.run;
                    else
                        EXPECT_TRUE(it->second == bytes) << name << " was changed";
                    before.erase(name);
                    continue;
                }
                before.erase(name);
                if (series == "file" || std::filesystem::is_symlink(dir / name))
                    continue;
                ++frames[series];
                EXPECT_NE(std::filesystem::last_write_time(dir / name), old) << name << " is an earlier run's";
            }
            for (const auto& [name, bytes] : before)
                if (SeriesOfRun(name, r.run) == "-")
                    ADD_FAILURE() << name << " of another run was removed";
            EXPECT_EQ(frames.size(), (r.vtk == 2 ? 3u : 1u) + (r.grid ? 1u : 0u));
            for (const std::string& link : links)
                EXPECT_TRUE(std::filesystem::is_symlink(dir / link)) << link;
            EXPECT_TRUE(std::filesystem::is_symlink(dir / "case_vtu/case_cell_0.vtu"));
            EXPECT_NE(ReadFile(dir / "case_cell_target.dat").find("<VTKFile"), std::string::npos);
            EXPECT_EQ(ReadFile(dir / "linked.txt"), "the user's");
        }
    }
}

// A run whose only VTK files are the grid's, continued from a state: its
// grid files go to the job's own folder, as the first run's, never to the
// folder the program was started in.
TEST(Restart, AContinuationWithGridFilesOnlyWritesThemBesideTheFirstRuns)
{
    ScratchDir dir;
    Model m;
    m.endTime = 8.0e-6;
    m.output = "vtk_data=\"0\" OutGridData=\"1\" h5part=\"0\"";
    m.restart = "    <Restart time_interval=\"2.0e-6\"/>\n";
    WriteModel(dir / "case.xmp", m);
    ASSERT_EQ(RunProgram({dir / "case"}, dir / "first.log"), 0) << ReadFile(dir / "first.log");
    const std::vector<unsigned> states = StateFiles(dir.Path.string());
    ASSERT_GE(states.size(), 3u);
    const std::string state = "case_" + std::to_string(states[1]);
    const auto stray = [&] {
        unsigned n = 0;
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::current_path()))
            n += e.path().filename().string().compare(0, state.size() + 6, state + "_cell_") == 0;
        return n;
    };
    const unsigned before = stray();
    ASSERT_EQ(RunProgram({dir / (state + ".xq")}, dir / "second.log"), 0) << ReadFile(dir / "second.log");
    EXPECT_EQ(stray(), before);
    unsigned frames = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir / "case_vtu"))
        frames += e.path().filename().string().compare(0, state.size() + 6, state + "_cell_") == 0;
    EXPECT_GT(frames, 0u);
}

namespace {

// A short model (to 3 us, no VTK or H5Part files) run for five steps in this
// process and saved as "<dir>/case_5.xq".
void SaveFiveSteps(const std::string& dir)
{
    Model m;
    m.endTime = 3.0e-6;
    m.output = "vtk_data=\"0\" h5part=\"0\"";
    WriteModel(dir + "/case.xmp", m);
    CTOLVAPP job;
    job.TestSteps = 5;
    CaptureStreams capture;
    job.run((dir + "/case.xmp").c_str());
    EXPECT_EQ(job.Status, CTOLVAPP::StatusOk);
    std::string name;
    job.save(name);
    EXPECT_EQ(name, dir + "/case_5.xq");
}

} // namespace

TEST(Restart, TheLoadedJobsStepLimitDecides)
{
    ScratchDir dir;
    SaveFiveSteps(dir.Path);
    // A database saved at the end of a limited run: without a limit of its
    // own, the loaded job runs to its end time.
    CTOLVAPP job;
    CaptureStreams capture;
    job.run((dir / "case_5.xq").c_str());
    EXPECT_EQ(job.Status, CTOLVAPP::StatusOk);
    EXPECT_TRUE(job.finished());
    EXPECT_GT(job.Solver->IStep, 10u);
    // With a limit, it stops after that many reports.
    CTOLVAPP limited;
    limited.TestSteps = 3;
    limited.run((dir / "case_5.xq").c_str());
    EXPECT_EQ(limited.Solver->IStep, 8u);
    EXPECT_FALSE(limited.finished());
}

TEST(Restart, AModificationFileChangesTheSettingsOnTheWay)
{
    ScratchDir dir;
    Model m;
    m.endTime = 2.0e-5;
    WriteModel(dir / "case.xmp", m);
    double savedTime = 0.0;
    std::vector<std::array<double, 3>> savedA;
    {
        CTOLVAPP job;
        job.TestSteps = 30;
        CaptureStreams capture;
        job.run((dir / "case.xmp").c_str());
        ASSERT_EQ(job.Status, CTOLVAPP::StatusOk);
        job.save();
        savedTime = job.Solver->CurrentTime;
        for (const CParticle& p : job.Domain->Bodies[0]->Particles)
            savedA.push_back({p.Position[0], p.Position[1], p.Position[2]});
    }
    // The original run's result files, byte for byte.
    std::map<std::string, std::string> original;
    for (const auto& e : std::filesystem::directory_iterator(dir / "case_vtu"))
        original[e.path().string()] = ReadFile(e.path().string());
    original[dir / "case.h5part"] = ReadFile(dir / "case.h5part");
    ASSERT_GT(original.size(), 2u);

    // Body "A" deactivated and an earlier end time.
    Model mod = m;
    mod.endTime = savedTime + 1.0e-6;
    mod.bodyAControl = "      <BodyContrl Deactive=\"1\"/>\n";
    WriteModel(dir / "mod.xmp", mod);
    CTOLVAPP job;
    job.RestartInputFile = dir / "mod.xmp";
    std::string out;
    {
        CaptureStreams capture;
        try {
            job.run((dir / "case_30.xq").c_str());
        } catch (const CException& e) {
            ADD_FAILURE() << e.Message << " " << e.SourceFile << " " << e.Line << "\n" << capture.Out();
        }
        out = capture.Out();
    }
    ASSERT_EQ(job.Status, CTOLVAPP::StatusOk) << out;
    EXPECT_TRUE(job.finished());
    EXPECT_GT(job.Solver->CurrentTime.load(), mod.endTime);
    EXPECT_LT(job.Solver->CurrentTime.load(), mod.endTime + 2.0e-7);
    CBody* a = job.Domain->Bodies[0];
    ASSERT_EQ(a->Title, "A");
    EXPECT_TRUE(a->Deactive);
    // "A" stayed where the saved run left it.
    ASSERT_EQ(a->Particles.size(), savedA.size());
    for (std::size_t i = 0; i < savedA.size(); ++i)
        for (int d = 0; d < 3; ++d)
            ASSERT_EQ(a->Particles[i].Position[d], savedA[i][d]);
    for (const auto& f : original)
        EXPECT_EQ(ReadFile(f.first), f.second) << f.first;

    // A modification file that fails to parse, and one naming an unknown body.
    struct Case
    {
        Model model;
        std::int32_t status;
        std::string message;
    };
    Model typo = m;
    typo.tail = "  <Header>\n";
    Model unknown = m;
    unknown.bodyAName = "Z";
    const Case cases[] = {{typo, CTOLVAPP::StatusParseError, "Error in parsing input data file 'bad.xmp' !"},
                          {unknown, CTOLVAPP::StatusInitError, "Error in initializing Tolva !"}};
    for (const Case& c : cases) {
        WriteModel(dir / "bad.xmp", c.model);
        CTOLVAPP bad;
        bad.RestartInputFile = dir / "bad.xmp";
        CaptureStreams capture;
        bad.run((dir / "case_30.xq").c_str());
        EXPECT_EQ(bad.Status, c.status);
        EXPECT_EQ(bad.ErrorMessage, c.message);
        if (c.status == CTOLVAPP::StatusInitError) {
            EXPECT_NE(capture.Err().find("Can't find the body Z\n"), std::string::npos);
        }
    }
}

TEST(Restart, StateFilePathsNamesAndConversion)
{
    ScratchDir dir;
    Model m;
    m.endTime = 3.0e-6;
    m.output = "vtk_data=\"0\" h5part=\"1\"";
    WriteModel(dir / "job.xmp", m);
    {
        CTOLVAPP job;
        job.TestSteps = 12;
        CaptureStreams capture;
        job.run((dir / "job.xmp").c_str());
        std::string name;
        job.save(name);
        EXPECT_EQ(name, dir / "job_12.xq");
    }
    // A state file opens its own log and listing and writer base and steps on;
    // its databases are named after it.
    {
        CTOLVAPP job;
        job.TestSteps = 3;
        CaptureStreams capture;
        job.run((dir / "job_12.xq").c_str());
        EXPECT_EQ(job.Status, CTOLVAPP::StatusOk);
        EXPECT_TRUE(std::filesystem::exists(dir / "job_12.out"));
        EXPECT_TRUE(std::filesystem::exists(dir / "job_12.sta"));
        EXPECT_EQ(job.Result->BasePath, dir / "job");
        EXPECT_NE(capture.Out().find(dir / "job_12.sta\n"), std::string::npos);
        std::string name;
        job.save(name);
        EXPECT_EQ(name, dir / "job_12_15.xq");
        EXPECT_TRUE(std::filesystem::exists(dir / "job_12_15.xq"));
        EXPECT_FALSE(std::filesystem::exists(dir / "job_15.xq"));
    }
    // No step in the name, a damaged file: status 1 with the texts.
    std::filesystem::copy_file(dir / "job_12_15.xq", dir / "job.xq");
    {
        std::ofstream(dir / "job_16.xq") << "not a database";
    }
    for (const char* name : {"job.xq", "job_16.xq"}) {
        CTOLVAPP job;
        CaptureStreams capture;
        job.run((dir / name).c_str());
        EXPECT_EQ(job.Status, CTOLVAPP::StatusLoadError) << name;
        EXPECT_EQ(job.ErrorMessage, std::string("Error in loading state file '") + name + "' !");
        if (std::string(name) == "job_16.xq") {
            EXPECT_NE(capture.Out().find("(Failed to load the '" + (dir / name) + "' file. )\n"), std::string::npos);
        }
    }
    EXPECT_EQ(RunProgram({dir / "job_16.xq"}, dir / "bad.log"), 1);
}

// The file named is the file read, and the run's files are named after it:
// a step written otherwise than a run writes it ("05") or a name without a
// step is refused, saying what names are taken, and writes nothing, not even
// over the files of the state its name could be read as.
TEST(Restart, AStateFileIsReadByTheNameGivenOrRefusedSayingWhatNamesAreTaken)
{
    ScratchDir dir;
    SaveFiveSteps(dir.Path);
    std::filesystem::create_directories(dir / "sub");
    const std::string others = "another run's";
    for (const char* name : {"j_5.out", "j_5.sta"})
        std::ofstream(dir / name) << others;
    struct Case
    {
        const char* state;  // a copy of the saved state under this name
        const char* logs;   // its run log and listing, without extension; "" when refused
    };
    const Case cases[] = {{"j_05.xq", ""},          {"j_005.xq", ""},         {"j.xq", ""},
                          {"sub/j.xq", ""},         {"j_.xq", ""},            {"_5.xq", ""},
                          {"j_-5.xq", ""},          {"j_+5.xq", ""},          {"j_5x.xq", ""},
                          {"j_4294967296.xq", ""},  {"sub/j_5.xq", "sub/j_5"}, {"j_5_7.xq", "j_5_7"},
                          {"j_0.xq", "j_0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        std::filesystem::copy_file(dir / "case_5.xq", dir / c.state);
        CTOLVAPP job;
        job.TestSteps = 2;
        CaptureStreams capture;
        job.run((dir / c.state).c_str());
        if (*c.logs) {
            EXPECT_EQ(job.Status, CTOLVAPP::StatusOk) << capture.Out();
            EXPECT_TRUE(std::filesystem::exists(dir / (std::string(c.logs) + ".out")));
            EXPECT_TRUE(std::filesystem::exists(dir / (std::string(c.logs) + ".sta")));
        } else {
            EXPECT_EQ(job.Status, CTOLVAPP::StatusLoadError);
            EXPECT_NE(capture.Out().find("(Input filename error: " + (dir / c.state) +
                                         ": a state file is named <name>_<step>.xq, the step a whole number as "
                                         "the run writes it (no sign, no leading zero), as in job_120.xq)\n"),
                      std::string::npos)
                << capture.Out();
        }
        std::filesystem::remove(dir / c.state);
    }
    // Only the runs taken wrote: j_5.xq was never given, and nothing was
    // written over its files.
    EXPECT_EQ(ReadFile(dir / "j_5.out"), others);
    EXPECT_EQ(ReadFile(dir / "j_5.sta"), others);
    for (const auto& e : std::filesystem::directory_iterator(dir.Path)) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name.compare(0, 4, "case") == 0 || name == "sub" || name.compare(0, 4, "j_5.") == 0 ||
                    name.compare(0, 6, "j_5_7.") == 0 || name.compare(0, 6, "j_5_7_") == 0 ||
                    name.compare(0, 4, "j_0.") == 0 || name.compare(0, 4, "j_0_") == 0)
            << name;
    }
}

TEST(Restart, ModelsOfSeveralGridsAreRefusedAtRunTime)
{
    ScratchDir dir;
    Model m;
    m.secondGrid = true;
    WriteModel(dir / "two.xmp", m);
    CTOLVAPP job;
    CaptureStreams capture;
    job.run((dir / "two.xmp").c_str());
    EXPECT_EQ(job.Status, CTOLVAPP::StatusInitError);
    EXPECT_NE(capture.Out().find("Models of several grids are not available yet"), std::string::npos);
    EXPECT_EQ(RunProgram({dir / "two.xmp"}, dir / "two.log"), 1);

    // A two-grid model stored in a database is read, then refused.
    {
        CParseXMP in;
        in.setFile(dir / "two.xmp");
        CaptureStreams capture;
        ASSERT_TRUE(in.parse());
        for (CParseXMP::BodyProp& b : in.Bodies)
            b.GridName = "g1";
        CDomain domain;
        std::ostringstream log;
        ASSERT_TRUE(domain.Initial_multigrid(&in, log, false)) << capture.Err();
        CWriteResult result(dir / "two", 0);
        CMPMSolver solver;
        solver.IStep = 4;
        ASSERT_TRUE(solver.SaveData(&domain, &result)) << capture.Out();
    }
    CTOLVAPP load;
    CaptureStreams capture2;
    load.run((dir / "two_4.xq").c_str());
    EXPECT_EQ(load.Status, CTOLVAPP::StatusLoadError);
    EXPECT_NE(capture2.Out().find("Models of several grids are not available yet"), std::string::npos);
    EXPECT_EQ(load.ErrorMessage, "Error in loading state file 'two_4.xq' !");
}

TEST(Restart, AFailedSaveInTheLoopIsReportedAndNotAnnounced)
{
    ScratchDir dir;
    Model m;
    m.output = "vtk_data=\"0\" h5part=\"0\"";
    m.restart = "    <Restart time_interval=\"1.0e-3\"/>\n";
    WriteModel(dir / "case.xmp", m);
    // A folder at the database's name: the database of step 0 cannot be written.
    std::filesystem::create_directories(dir / "case_0.xq");
    CTOLVAPP job;
    job.TestSteps = 2;
    CaptureStreams capture;
    job.run((dir / "case.xmp").c_str());
    EXPECT_NE(capture.Out().find("(Can't write the '" + (dir / "case_0.xq") + "' file. )\nIs a directory\n"),
              std::string::npos);
    EXPECT_EQ(capture.Out().find("Write MPMFile animation data"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "case_0.xq"));
    // The run went on to its step limit, then ends as failed, naming the
    // database last.
    EXPECT_EQ(job.Solver->IStep, 2u);
    EXPECT_EQ(job.Status, CTOLVAPP::StatusRunError);
    const std::string missing = "*** Error *** The restart database '" + (dir / "case_0.xq") + "' was not written";
    EXPECT_EQ(job.ErrorMessage, missing);
    const std::string out = capture.Out();
    EXPECT_EQ(out.substr(out.rfind('\n') + 1), missing);
    EXPECT_NE(ReadFile(dir / "case.out").find(missing + "\n"), std::string::npos);
}

// A full disk under the console program: the databases that cannot be
// written are reported as they fail, the run goes on to its end with its
// listing and the other databases, and the program ends with status 1 and a
// last line naming the missing ones.
TEST(Restart, DatabasesAFullDiskRefusesEndTheRunWithStatusOneAndTheirNames)
{
    ScratchDir dir;
    Model m;
    m.endTime = 4.0e-6;
    m.output = "vtk_data=\"0\" h5part=\"0\"";
    m.restart = "    <Restart time_interval=\"1.0e-6\"/>\n";
    WriteModel(dir / "ref.xmp", m);
    ASSERT_EQ(RunProgram({dir / "ref"}, dir / "ref.log"), 0) << ReadFile(dir / "ref.log");
    const std::vector<unsigned> due = StateFiles(dir.Path.string(), "ref");
    ASSERT_GE(due.size(), 4u);

    // Every write of the second and the last database meets a full disk
    // (a link at its name is written through).
    WriteModel(dir / "case.xmp", m);
    const std::vector<unsigned> full{due[1], due.back()};
    for (unsigned step : full)
        std::filesystem::create_symlink("/dev/full", dir / ("case_" + std::to_string(step) + ".xq"));
    EXPECT_EQ(RunProgram({dir / "case"}, dir / "case.log"), 1);
    const std::string log = ReadFile(dir / "case.log");
    std::string names;
    for (unsigned step : full) {
        const std::string name = dir / ("case_" + std::to_string(step) + ".xq");
        EXPECT_NE(log.find("(Can't write the '" + name + "' file. )\n"), std::string::npos) << log;
        EXPECT_TRUE(std::filesystem::is_symlink(name));
        EXPECT_FALSE(std::filesystem::exists(name + ".part"));
        names += (names.empty() ? "'" : ", '") + name + "'";
    }
    const std::vector<std::string> lines = Lines(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "*** Error *** The restart databases " + names + " were not written") << log;
    // The rest of the run is as without the full disk.
    EXPECT_EQ(ReadFile(dir / "case.sta"), ReadFile(dir / "ref.sta"));
    EXPECT_NE(log.find("Solution time A:"), std::string::npos);
    for (unsigned step : due) {
        if (step != full[0] && step != full[1]) {
            EXPECT_TRUE(std::filesystem::exists(dir / ("case_" + std::to_string(step) + ".xq"))) << step;
        }
    }
}

// A database with one byte of its record stream changed (and compressed
// again) loads and runs to its end, or is refused: exit 0 or 1 in bounded
// time, never a crash or a sanitizer report. ORVANTIDE_RESTART_FLIPS sets
// the number of flipped databases (spread over the stream); the suite runs
// sixteen, the sanitizer sweep by hand a thousand.
TEST(Restart, ADatabaseWithAFlippedByteLoadsAndEndsOrIsRefused)
{
    ScratchDir dir;
    SaveFiveSteps(dir.Path);
    ASSERT_FALSE(::testing::Test::HasFailure());
    const std::vector<unsigned char> bytes = testrestart::Gunzip(dir / "case_5.xq");
    ASSERT_GT(bytes.size(), 1000u);
    // The database as saved runs to its end.
    std::filesystem::create_directories(dir / "run");
    testrestart::Gzip(dir / "run/case_5.xq", bytes.data(), bytes.size());
    ASSERT_EQ(RunWithin({dir / "run/case_5.xq"}, dir / "run.log", 300), 0)
        << ReadFile(dir / "run.log") << ReadFile(dir / "run.log.err");

    const char* env = std::getenv("ORVANTIDE_RESTART_FLIPS");
    const std::size_t flips = env ? std::strtoul(env, nullptr, 10) : 16;
    std::map<int, unsigned> codes;
    for (std::size_t k = 0; k < flips; ++k) {
        std::vector<unsigned char> copy = bytes;
        const std::size_t at = (k * 7919u + k / 3) % copy.size();
        copy[at] ^= static_cast<unsigned char>(1 + (k * 37) % 255);
        testrestart::Gzip(dir / "run/case_5.xq", copy.data(), copy.size());
        const int code = RunWithin({dir / "run/case_5.xq"}, dir / "run.log", 300);
        ++codes[code];
        const std::string err = ReadFile(dir / "run.log.err");
        EXPECT_TRUE(code == 0 || code == 1) << "byte " << at << " gave " << code << "\n" << ReadFile(dir / "run.log");
        // A database that cannot be used is refused; a run that goes on prints
        // no error but the equation of state's, after which a run goes on by
        // design (the point fails).
        if (code == 0) {
            const std::string log = ReadFile(dir / "run.log");
            std::string errors;
            std::istringstream lines(log);
            for (std::string line; std::getline(lines, line);)
                if (line.rfind(" *** ERROR *** square root of negative number ", 0) != 0)
                    errors += line + "\n";
            EXPECT_EQ(errors.find("ERROR"), std::string::npos) << "byte " << at << "\n" << log;
            EXPECT_EQ(log.find("nan"), std::string::npos) << "byte " << at << "\n" << log;
        }
        EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << "byte " << at << "\n" << err;
        EXPECT_EQ(err.find("runtime error"), std::string::npos) << "byte " << at << "\n" << err;
        if (::testing::Test::HasFailure())
            break;
    }
    std::ostringstream summary;
    for (const auto& c : codes)
        summary << " exit " << c.first << ": " << c.second;
    std::cout << flips << " flipped databases:" << summary.str() << std::endl;
}

TEST(Restart, AStoredStateOutOfAnyPhysicalRangeIsRefusedBeforeTheRun)
{
    struct Case
    {
        const char* Name;
        void (*Damage)(CParticle&);
        std::string Message;
    };
    const Case cases[] = {
        {"velocity", [](CParticle& p) { p.Velocity[1] = 1e86; }, "has a velocity above the speed of light"},
        {"internal energy", [](CParticle& p) { p.InternalEnergy = 2.2e173; },
         "has an internal energy above its mass times the speed of light squared"},
        {"sound speed", [](CParticle& p) { p.SoundSpeed = -3.0; }, "has a sound speed below 0"},
        {"stress", [](CParticle& p) { p.MeanStress = std::nan(""); },
         "has a volume, stress, energy or sound speed that is not finite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ScratchDir dir;
        Model m;
        m.endTime = 3.0e-6;
        m.output = "vtk_data=\"0\" h5part=\"0\"";
        WriteModel(dir / "case.xmp", m);
        {
            CTOLVAPP job;
            job.TestSteps = 5;
            CaptureStreams capture;
            job.run((dir / "case.xmp").c_str());
            ASSERT_EQ(job.Status, CTOLVAPP::StatusOk);
            c.Damage(job.Domain->Bodies[1]->Particles[7]);
            std::string name;
            job.save(name);
            ASSERT_EQ(name, dir / "case_5.xq");
        }
        CTOLVAPP load;
        CaptureStreams capture;
        load.run((dir / "case_5.xq").c_str());
        EXPECT_EQ(load.Status, CTOLVAPP::StatusLoadError);
        EXPECT_NE(capture.Out().find("*** Error *** Body B particle 7 " + c.Message), std::string::npos)
            << capture.Out();
        EXPECT_NE(capture.Out().find("file is truncated or damaged."), std::string::npos) << capture.Out();
        EXPECT_EQ(RunProgram({dir / "case_5.xq"}, dir / "load.log"), 1);
    }
}
