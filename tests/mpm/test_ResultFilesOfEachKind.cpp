// Result files a solver kind has nothing for: fragment statistics asked of
// a kind that counts no fragments, grid files asked of the finite element
// solver, whose bodies never reach the grid. No such file is made; the run
// says so once, on the console and in its log, and goes on.

#include "mpm/Tolva.h"

#include "input/CaptureStreams.h"
#include "mpm/WriterTestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

using namespace writertest;

namespace {

std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// An example (below examples/, without ".xmp") with its end time and its
// Output section replaced; with fragments, the first body counts fragments
// of 1 m.
std::string ExampleWith(const std::string& example, const std::string& endTime, const std::string& output,
                        bool fragments)
{
    std::string text = ReadFile(std::string(ORVANTIDE_SOURCE_DIR) + "/examples/" + example + ".xmp");
    text = std::regex_replace(text, std::regex("<EndTime value=\"[^\"]*\"/>"),
                              "<EndTime value=\"" + endTime + "\"/>");
    const std::size_t from = text.find("<Output>"), to = text.find("</Output>");
    if (from == std::string::npos || to == std::string::npos)
        return std::string();
    text.replace(from, to + 9 - from, output);
    if (!fragments)
        return text;
    const std::size_t body = text.find("<Body ");
    if (body == std::string::npos)
        return std::string();
    text.insert(body + 6, "CountFragDp=\"1\" ");
    return text;
}

struct KindCase
{
    const char* Kind; // the solver kind's name in messages
    const char* Example;
    const char* EndTime;
    const char* Interval;
};

const KindCase kKinds[] = {
    {"explicit MPM", "block-impact/block_impact", "1.0e-6", "5.0e-7"},
    {"adaptive", "adaptive-impact/adaptive_impact", "1.0e-6", "5.0e-7"},
    {"implicit", "implicit-column/implicit_column", "0.02", "0.01"},
    {"finite element", "fem-bar-wall/fem_bar_wall", "2.0e-6", "1.0e-6"},
    {"finite element", "shell-cylinder/shell_cylinder", "2.0e-5", "1.0e-5"},
    {"coupled", "fe-mp-impact/fe_mp_impact", "1.0e-6", "5.0e-7"},
    {"hybrid", "net-impact/net_impact", "2.0e-5", "1.0e-5"},
};

struct RunResult
{
    bool Ok = false;
    std::string Console, Log;
};

RunResult RunText(const ScratchDir& dir, const std::string& text)
{
    RunResult r;
    std::ofstream(dir / "job.xmp") << text;
    CTOLVAPP job;
    std::ostringstream console;
    job.Console = &console;
    {
        CaptureStreams capture;
        job.run((dir / "job").c_str());
        r.Console = console.str() + capture.Out();
    }
    r.Ok = job.Status == CTOLVAPP::StatusOk;
    r.Log = ReadFile(dir / "job.out");
    return r;
}

} // namespace

TEST(ResultFilesOfEachKind, OnlyTheExplicitSolverWritesFragmentStatistics)
{
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(c.Example);
        ScratchDir dir;
        const std::string text =
            ExampleWith(c.Example, c.EndTime,
                        std::string("<Output><Console print_time=\"") + c.Interval +
                            "\"/><PostProcessing time_interval=\"" + c.Interval + "\" StaFragTimeInterval=\"" +
                            c.Interval + "\" var=\"pres\"/></Output>",
                        true);
        ASSERT_FALSE(text.empty());
        const RunResult r = RunText(dir, text);
        ASSERT_TRUE(r.Ok) << r.Console;
        const std::string warning =
            std::string("+++ Warning +++  The ") + c.Kind + " solver counts no fragments; no fragment statistics are written";
        if (std::string(c.Kind) == "explicit MPM") {
            EXPECT_GT(std::filesystem::file_size(dir / "job_frag.dat"), 0u);
            EXPECT_EQ(Count(r.Console, "solver counts no fragments"), 0u);
            continue;
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "job_frag.dat"));
        EXPECT_EQ(Count(r.Console, warning), 1u) << r.Console;
        EXPECT_EQ(Count(r.Log, warning), 1u);
    }
}

// The finite element solver moves its nodes without the grid: its grid
// files would hold zeros only. Kinds whose bodies reach the grid still
// write them.
TEST(ResultFilesOfEachKind, TheFiniteElementSolverWritesNoGridFiles)
{
    const char* const gridFiles[] = {"job_cellres.dat", "job_profile.dat", "job_line.dat", "job_BF.dat"};
    for (const KindCase& c : kKinds) {
        const std::string kind = c.Kind;
        if (kind != "finite element" && kind != "explicit MPM")
            continue;
        SCOPED_TRACE(c.Example);
        ScratchDir dir;
        const std::string text = ExampleWith(
            c.Example, c.EndTime,
            std::string("<Output><Console print_time=\"") + c.Interval + "\"/><PostProcessing time_interval=\"" +
                c.Interval + "\" tecplot=\"1\" cellresult=\"1\" var=\"pres\"/>"
                             "<BoundaryForce Output=\"1\"/>"
                             "<GridLineResults normal=\"0\" x=\"0.001\" y=\"0.001\"/>"
                             "<ProfileLineResults normal=\"0\" x=\"0.001\" y=\"0.001\"/></Output>",
            false);
        ASSERT_FALSE(text.empty());
        const RunResult r = RunText(dir, text);
        ASSERT_TRUE(r.Ok) << r.Console;
        const std::string warning = "+++ Warning +++  The finite element solver puts no body on the grid; no grid "
                                    "result file (cellresult, BoundaryForce, GridLineResults, ProfileLineResults) "
                                    "is written";
        const bool fe = kind == "finite element";
        for (const char* name : gridFiles)
            EXPECT_EQ(std::filesystem::exists(dir / name), !fe) << name;
        EXPECT_EQ(Count(r.Console, warning), fe ? 1u : 0u) << r.Console;
        EXPECT_EQ(Count(r.Log, warning), fe ? 1u : 0u);
        // The element nodes' own file is there.
        EXPECT_GT(std::filesystem::file_size(dir / "job_anim.dat"), 0u);
    }
}
