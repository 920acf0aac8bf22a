// The run driver with the finite-difference gas solver: the example through
// the console program, the step limit, pause and resume, the interrupt, the
// monitor's time, the inputs the gas solver refuses, and the totals of the
// step listing and the curve file.

#include "mpm/Tolva.h"

#include "domain/Domain.h"
#include "domain/Grid.h"
#include "input/CaptureStreams.h"
#include "mpm/Platform.h"
#include "mpm/ProgramTestUtil.h"
#include "mpm/WriterTestUtil.h"
#include "solver/Solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

using namespace programtest;
using namespace writertest;

namespace {

struct GasOptions
{
    double endTime = 0.05;
    double printTime = 0.01;
    double timeInterval = 0.0; // the result zones' interval; none given when 0
    double dx = 0.04; // 13 nodes per axis with the padding layers
    double lo = 0.0, hi = 0.4; // the grid's box on every axis
    int gimp = 0;
    std::string solution = "RequestFDM=\"1\"";
    std::string component; // bodies of the component
    std::string grid;      // elements added to the Grid
    bool secondGrid = false;
};

std::string GridText(const GasOptions& o)
{
    std::ostringstream s;
    s << "  <Grid gimp=\"" << o.gimp << "\">\n" << o.grid << "    <Cell type=\"regular\">\n"
      << "      <DCell dx=\"" << o.dx << "\" dy=\"" << o.dx << "\" dz=\"" << o.dx << "\"/>\n";
    for (const char* a : {"X", "Y", "Z"})
        s << "      <" << a << "Min value=\"" << o.lo << "\"/> <" << a << "Max value=\"" << o.hi << "\"/>\n";
    s << "    </Cell>\n  </Grid>\n";
    return s.str();
}

void WriteGasCase(const std::string& path, const GasOptions& o = GasOptions())
{
    std::ofstream f(path);
    f << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvantide>\n"
      << "  <Header><Name value=\"gas\"/></Header>\n"
      << "  <Material name=\"air\"><ReferenceDensity value=\"1\"/>"
      << "<StrengthModel type=\"IsoElastic\" Young=\"1\" Poisson=\"0.3\"/></Material>\n"
      << "  <Component name=\"gas\">" << o.component << "</Component>\n"
      << GridText(o) << (o.secondGrid ? GridText(o) : std::string()) << "  <Solution " << o.solution << ">\n"
      << "    <TimeStep factor=\"0.6\"/>\n    <EndTime value=\"" << o.endTime << "\"/>\n  </Solution>\n"
      << "  <Output><Console print_time=\"" << o.printTime << "\"/>";
    if (o.timeInterval > 0.0)
        f << "<PostProcessing time_interval=\"" << o.timeInterval << "\"/>";
    f << "</Output>\n</Orvantide>\n";
}

std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::size_t Zones(const std::string& text)
{
    std::size_t n = 0;
    for (std::size_t at = text.find("ZONE "); at != std::string::npos; at = text.find("ZONE ", at + 1))
        ++n;
    return n;
}

std::size_t LineCount(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Lines and zone headers of a result file, read in blocks (the example's
// file is large).
struct FileShape
{
    std::size_t lines = 0, zones = 0, bytes = 0;
    bool operator==(const FileShape& o) const { return lines == o.lines && zones == o.zones && bytes == o.bytes; }
};

FileShape ShapeOf(const std::string& path)
{
    FileShape shape;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    bool lineStart = true;
    std::string head; // the first characters of the current line
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const std::size_t n = static_cast<std::size_t>(in.gcount());
        shape.bytes += n;
        for (std::size_t i = 0; i < n; ++i) {
            const char ch = block[i];
            if (lineStart || head.size() < 5) {
                head += ch;
                lineStart = false;
                if (head == "ZONE ")
                    ++shape.zones;
            }
            if (ch == '\n') {
                ++shape.lines;
                lineStart = true;
                head.clear();
            }
        }
    }
    return shape;
}

// Lines of one zone of the default case: its zone line and 13 x 13 x 13
// nodes; the file starts with two lines (title, variables).
const std::size_t kZoneLines = 13 * 13 * 13 + 1;
const std::size_t kHeadLines = 2;

} // namespace

TEST(TolvaGas, TheExampleRunsBesideItsInputAndASecondRunKeepsOnlyItsZones)
{
    ScratchDir dir;
    std::filesystem::copy_file(std::string(ORVANTIDE_SOURCE_DIR) + "/examples/gas-blast/gas_blast.xmp",
                               dir / "gas_blast.xmp");
    const bool strayBefore = std::filesystem::exists("result.plt");
    ASSERT_EQ(RunProgram({dir / "gas_blast"}, dir / "run.log"), 0) << ReadFile(dir / "run.log.err");
    const FileShape first = ShapeOf(dir / "result.plt");
    // Zone 0 and one per 0.01 up to the end time 0.05, where the last step
    // ends.
    EXPECT_EQ(first.zones, 6u);
    EXPECT_EQ(first.lines, kHeadLines + 6u * (43 * 43 * 43 + 1));
    std::string head(8, ' ');
    std::ifstream(dir / "result.plt").read(&head[0], 8);
    EXPECT_EQ(head, "TITLE = ");
    EXPECT_NE(ReadFile(dir / "run.log").find("T="), std::string::npos);
    ASSERT_EQ(RunProgram({dir / "gas_blast.xmp"}, dir / "run2.log"), 0);
    EXPECT_TRUE(ShapeOf(dir / "result.plt") == first);
    EXPECT_EQ(std::filesystem::exists("result.plt"), strayBefore);
}

// A step limit ends the run after its steps: a run that would need more
// than 1e8 steps to its end time runs as far as the limit (it was refused as
// the whole run), unless the limit itself allows more than 1e8.
TEST(TolvaGas, TheStepLimitCountsEveryStep)
{
    const struct
    {
        double endTime;
        const char* steps;
        bool runs;
    } rows[] = {{10.0, "3", true}, {1.0e7, "3", true}, {1.0e7, "200000000", false}};
    ScratchDir dir;
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.endTime) + " -nsteps " + r.steps);
        GasOptions o;
        o.endTime = r.endTime;
        WriteGasCase(dir / "gas.xmp", o);
        const int status = RunProgram({dir / "gas", "-nsteps", r.steps}, dir / "run.log");
        const std::string out = ReadFile(dir / "run.log");
        std::size_t steps = 0;
        for (const std::string& line : Lines(out))
            steps += line.compare(0, 2, "T=") == 0;
        if (!r.runs) {
            EXPECT_EQ(status, 1) << out;
            EXPECT_NE(out.find("*** Input Error *** The gas solver would take 4.93e+08 steps"), std::string::npos)
                << out;
            EXPECT_EQ(steps, 0u);
            continue;
        }
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(steps, 3u);
        EXPECT_NE(out.find("Test is completed at step=3 and time="), std::string::npos) << out;
    }
}

TEST(TolvaGas, AStopPausesTheRunAndASecondRunContinuesTheFile)
{
    ScratchDir dir;
    GasOptions o;
    // Far: the scheme's step is 0.02; every step is cut short to end on an
    // output time, a zone after every step (2,000 steps, 0.8 GB planned).
    o.endTime = 20.0;
    o.timeInterval = 0.01;
    WriteGasCase(dir / "gas.xmp", o);
    const std::size_t zoneLines = kZoneLines;
    CTOLVAPP job;
    std::ostringstream console;
    job.Console = &console;
    CaptureStreams capture;
    std::atomic<bool> done{false};
    auto runUntil = [&](auto action) {
        done = false;
        std::thread other([&] {
            while (!done.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (!done.load())
                    action();
            }
        });
        job.run((dir / "gas.xmp").c_str());
        done = true;
        other.join();
    };
    // Stops once the loop has taken a step (a stop before that holds the job
    // before its first step).
    runUntil([&job] {
        CTOLVAPP::MonitorData data;
        if (job.ReadMonitor(data, false) && data.CurrentTime > 0.0)
            job.stop();
    });
    ASSERT_EQ(job.Status, CTOLVAPP::StatusOk) << console.str() << capture.Out();
    ASSERT_TRUE(job.Solver->Stopped);
    EXPECT_FALSE(job.finished());
    const std::uint32_t paused = job.Solver->IStep;
    EXPECT_GT(paused, 0u);
    EXPECT_NE(console.str().find("\nInterrupted by user !"), std::string::npos);
    const std::string first = ReadFile(dir / "result.plt");
    EXPECT_EQ(LineCount(first), kHeadLines + (paused + 1) * zoneLines);

    // The resumed run goes on from the paused state and appends; the monitor
    // sees its time advance.
    std::vector<float> times;
    // Samples until the time has moved on (a loaded machine may take several
    // sampling periods per step), with a bound so a stuck run still ends.
    runUntil([&] {
        CTOLVAPP::MonitorData data;
        job.ReadMonitor(data, false);
        times.push_back(static_cast<float>(data.CurrentTime));
        if ((times.size() >= 2 && times.back() > times.front()) || times.size() >= 1000)
            job.stop();
    });
    EXPECT_EQ(job.Status, CTOLVAPP::StatusOk);
    EXPECT_GT(job.Solver->IStep, paused);
    ASSERT_GE(times.size(), 2u);
    EXPECT_LT(times.front(), times.back());
    const std::string both = ReadFile(dir / "result.plt");
    EXPECT_EQ(both.compare(0, first.size(), first), 0);
    EXPECT_EQ(LineCount(both), kHeadLines + (job.Solver->IStep + 1) * zoneLines);
}

TEST(TolvaGas, TheInterruptEndsTheRunWithTheStateReachedAsTheLastZone)
{
    ScratchDir dir;
    GasOptions o;
    o.endTime = 100.0; // far: 5,000 steps
    o.timeInterval = 100.0; // zone 0, then none before the end time
    o.dx = 0.02;
    WriteGasCase(dir / "gas.xmp", o);
    CTOLVAPP job;
    CaptureStreams capture;
    bool raised = false;
    std::atomic<bool> done{false};
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (done.load())
            return;
        raised = true;
        Platform::SetInterruptRequested(true);
        while (!done.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    job.run((dir / "gas.xmp").c_str());
    done = true;
    other.join();
    ASSERT_TRUE(raised);
    EXPECT_EQ(job.Status, CTOLVAPP::StatusOk);
    EXPECT_TRUE(job.Interrupted);
    EXPECT_TRUE(job.finished());
    EXPECT_FALSE(Platform::InterruptRequested());
    // Zone 0 and the state reached.
    EXPECT_EQ(Zones(ReadFile(dir / "result.plt")), 2u);
    // Ctrl-C asks for a restart database, which this kind does not write.
    EXPECT_EQ(Count(capture.Out(), "*** Warning *** The gas solver writes no restart database; the restart output "
                                   "is switched off"),
              1u);
    Platform::SetInterruptRequested(false);
}

TEST(TolvaGas, TheConsoleProgramEndsOnCtrlCWithStatus130AndAWholeLastZone)
{
    ScratchDir dir;
    GasOptions o;
    o.endTime = 100.0; // far: 5,000 steps
    o.timeInterval = 100.0;
    WriteGasCase(dir / "gas.xmp", o);
    const pid_t pid = Start({dir / "gas.xmp"}, dir / "run.log");
    ASSERT_GT(pid, 0);
    // Wait until the listing has the line of the first step: the loop is
    // running (a bound only a run that hangs reaches).
    const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (LineCount(ReadFile(dir / "gas.sta")) < 3 && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool looping = LineCount(ReadFile(dir / "gas.sta")) >= 3;
    kill(pid, SIGINT);
    const int code = ExitCode(pid);
    ASSERT_TRUE(looping);
    EXPECT_EQ(code, 130);
    const std::string text = ReadFile(dir / "result.plt");
    EXPECT_EQ(Zones(text), 2u);
    EXPECT_EQ(LineCount(text), kHeadLines + Zones(text) * kZoneLines);
}

// The console's print_time bears on no zone and no step: zones at t = 0,
// every time_interval and the end time, steps of the scheme's own size
// (0.02 at t = 0 on this grid). A run of more steps than the limit, or of
// more bytes than the disk has free, is refused before step 0, naming the
// figures, and writes no result file. A print_time of 1e-30 cut every step
// to it and wrote a zone at each: a run that never ended and filled the disk.
TEST(TolvaGas, ZonesFollowTheResultIntervalAndWhatCannotEndIsRefusedBeforeStepZero)
{
    const std::string steps = "*** Input Error *** The gas solver would take ";
    struct Row
    {
        const char* name;
        double printTime, timeInterval, endTime;
        std::size_t zones; // of a run that goes through
        std::string refusal;
    } rows[] = {
        {"print_time 1e-30", 1.0e-30, 0.01, 0.05, 6, ""},
        {"print_time 1e-5", 1.0e-5, 0.01, 0.05, 6, ""},
        {"print_time the end time", 0.05, 0.01, 0.05, 6, ""},
        {"no time_interval: a tenth of the end time", 1.0e-30, 0.0, 0.05, 11, ""},
        {"time_interval 1e-30",
         0.01, 1.0e-30, 0.05, 0,
         steps + "5e+28 steps to the end time 0.05 (its step 0.02028 at t = 0, a result zone every 1e-30), more than 1e8"},
        {"end time of 5e8 steps", 0.01, 0.0, 1.0e7, 0,
         steps + "4.93e+08 steps to the end time 1e+07 (its step 0.02028 at t = 0, a result zone every 1e+06), more than "
                 "1e8"},
        // 5e7 zones of 0.4 MB: 20 TB, more than a disk holds.
        {"time_interval 2e-3 to 1e5", 0.01, 2.0e-3, 1.0e5, 0,
         "*** Input Error *** The gas solver would write 5e+07 zones of 0.3978 MB to result.plt"},
    };
    ScratchDir dir;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::filesystem::remove(dir / "result.plt");
        GasOptions o;
        o.printTime = r.printTime;
        o.timeInterval = r.timeInterval;
        o.endTime = r.endTime;
        WriteGasCase(dir / "gas.xmp", o);
        const int status = RunProgram({dir / "gas"}, dir / "run.log");
        const std::string out = ReadFile(dir / "run.log");
        if (r.refusal.empty()) {
            ASSERT_EQ(status, 0) << out;
            EXPECT_EQ(Zones(ReadFile(dir / "result.plt")), r.zones);
            std::size_t stepLines = 0;
            for (const std::string& line : Lines(out))
                stepLines += line.compare(0, 2, "T=") == 0;
            // The scheme's steps, a few cut short to end on an output time.
            EXPECT_GE(stepLines, 3u);
            EXPECT_LE(stepLines, 2u + r.zones + static_cast<std::size_t>(r.endTime / 0.0150)) << out;
            continue;
        }
        EXPECT_EQ(status, 1) << out;
        EXPECT_NE(out.find(r.refusal), std::string::npos) << out;
        EXPECT_EQ(out.find("\nT="), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(dir / "result.plt"));
    }
}

TEST(TolvaGas, InputsTheGasSolverRefusesFailTheSetUp)
{
    const std::string bodies = "*** Input Error *** The finite-difference gas solver takes no bodies";
    const std::string grid =
        "*** Input Error *** The finite-difference gas solver needs one regular grid whose nodes all exist";
    struct Row
    {
        const char* name;
        std::function<void(GasOptions&)> change;
        std::string message;
    } rows[] = {
        {"a body",
         [](GasOptions& o) {
             o.component = "<Body name=\"b\" type=\"Block\" material=\"air\">"
                           "<Geometry dp=\"0.02\" x0=\"0.1\" y0=\"0.1\" z0=\"0.1\" lx=\"0.04\" ly=\"0.04\" lz=\"0.04\"/>"
                           "</Body>";
         },
         bodies},
        {"implicit", [](GasOptions& o) { o.solution += " Integration=\"implicit\""; }, grid},
        {"adaptive solver", [](GasOptions& o) { o.solution += " AdaptiveExplicit=\"1\""; }, grid},
        {"dynamic cells", [](GasOptions& o) { o.grid = "    <DynamicCell enable=\"1\"/>\n"; }, grid},
        {"two grids", [](GasOptions& o) { o.secondGrid = true; }, grid},
    };
    ScratchDir dir;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        GasOptions o;
        r.change(o);
        WriteGasCase(dir / "gas.xmp", o);
        CTOLVAPP job;
        std::ostringstream console;
        job.Console = &console;
        CaptureStreams capture;
        job.run((dir / "gas.xmp").c_str());
        EXPECT_EQ(job.Status, CTOLVAPP::StatusInitError);
        EXPECT_EQ(job.ErrorMessage, "Error in initializing Tolva !");
        EXPECT_NE(console.str().find(r.message), std::string::npos) << console.str();
        EXPECT_FALSE(std::filesystem::exists(dir / "result.plt"));
    }
}

namespace {

// The rows of a text file whose fields are all numbers.
std::vector<std::vector<double>> NumberRows(const std::string& text)
{
    std::vector<std::vector<double>> rows;
    for (const std::string& line : Lines(text)) {
        std::istringstream in(line);
        std::vector<double> row;
        std::string field;
        bool numbers = true;
        while (numbers && in >> field) {
            char* end = nullptr;
            row.push_back(std::strtod(field.c_str(), &end));
            numbers = *end == '\0';
        }
        if (numbers && !row.empty())
            rows.push_back(row);
    }
    return rows;
}

} // namespace

// The listing's and the curve file's totals are the gas in the grid's box of
// the input, not in the layer of cells the solver pads it with: a uniform gas
// holds its density (energy density) times the box's volume; the blast, on
// boxes on and off the origin and with GIMP's second layer, the sum over the
// box's cells of the mean of their corner nodes.
TEST(TolvaGas, TotalsAreThoseOfTheGasInTheModelBox)
{
    struct Row
    {
        const char* name;
        double lo, hi, dx;
        int gimp;
        bool uniform;
    } rows[] = {
        // Every node lies farther than 0.06 from the blast's centre: all outer gas.
        {"uniform gas", 0.0, 0.08, 0.02, 0, true},
        {"blast", 0.0, 0.4, 0.04, 0, false},
        {"blast, box off the origin", 0.1, 0.5, 0.04, 0, false},
        {"blast, GIMP", 0.0, 0.4, 0.04, 1, false},
    };
    ScratchDir dir;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        GasOptions o;
        o.lo = r.lo;
        o.hi = r.hi;
        o.dx = r.dx;
        o.gimp = r.gimp;
        o.endTime = 0.05;
        WriteGasCase(dir / "gas.xmp", o);
        CTOLVAPP job;
        std::ostringstream console;
        job.Console = &console;
        CaptureStreams capture;
        job.run((dir / "gas.xmp").c_str());
        ASSERT_EQ(job.Status, CTOLVAPP::StatusOk) << console.str();
        ASSERT_GT(job.Solver->IStep, 1u);

        // The gas in the box: its cells are those of the lattice less the
        // padding layers, each the mean of its corners times its volume.
        const CGrid& g = *job.Domain->Grid;
        const unsigned pad = 1 + r.gimp;
        const double volume = std::pow(r.hi - r.lo, 3);
        double mass = 0.0, energy = 0.0;
        const unsigned cells = static_cast<unsigned>(std::lround((r.hi - r.lo) / r.dx));
        ASSERT_EQ(g.NumCellX, cells + 2 * pad);
        for (unsigned k = pad; k < pad + cells; ++k)
            for (unsigned j = pad; j < pad + cells; ++j)
                for (unsigned i = pad; i < pad + cells; ++i)
                    for (unsigned c = 0; c < 8; ++c) {
                        const unsigned n = (i + (c & 1)) + g.NumNodeX * (j + (c >> 1 & 1)) + g.NumNodeXY * (k + (c >> 2));
                        mass += g.Nodes[n]->FdmValues[0] * volume / (8.0 * cells * cells * cells);
                        energy += g.Nodes[n]->FdmValues[4] * volume / (8.0 * cells * cells * cells);
                    }
        if (r.uniform) {
            EXPECT_NEAR(mass, 0.125 * volume, 1e-12 * volume);
            EXPECT_NEAR(energy, 0.25 * volume, 1e-12 * volume);
        }
        // The last rows (five significant digits): step, time, energy, mass;
        // time, mass, energy.
        const auto sta = NumberRows(ReadFile(dir / "gas.sta"));
        const auto curve = NumberRows(ReadFile(dir / "gas_curv.dat"));
        ASSERT_EQ(sta.size(), job.Solver->IStep + 1u);
        ASSERT_EQ(curve.size(), sta.size());
        ASSERT_EQ(sta.back().size(), 4u);
        ASSERT_EQ(curve.back().size(), 3u);
        EXPECT_NEAR(sta.back()[3], mass, 5e-5 * mass);
        EXPECT_NEAR(sta.back()[2], energy, 5e-5 * energy);
        EXPECT_NEAR(curve.back()[1], mass, 5e-5 * mass);
        EXPECT_NEAR(curve.back()[2], energy, 5e-5 * energy);
        if (r.uniform)
            for (const auto& row : sta) {
                EXPECT_NEAR(row[3], 0.125 * volume, 5e-5 * mass);
                EXPECT_NEAR(row[2], 0.25 * volume, 5e-5 * energy);
            }
    }
}
