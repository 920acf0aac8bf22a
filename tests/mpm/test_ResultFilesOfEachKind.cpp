// Result files a solver kind has nothing for: fragment statistics asked of
// a kind that counts no fragments, grid files asked of the finite element
// solver, whose bodies never reach the grid. No such file is made; the run
// says so once, on the console and in its log, and goes on.

#include "mpm/Tolva.h"

#include "input/CaptureStreams.h"
#include "mpm/WriterTestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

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

namespace {

// The cells of the README's output-table row whose first cell starts with
// `head` (the file cell first, then one per kind in the table's order).
std::vector<std::string> ReadmeRow(const std::string& head)
{
    const std::string readme = ReadFile(std::string(ORVANTIDE_SOURCE_DIR) + "/README.md");
    std::istringstream in(readme);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("| " + head, 0) != 0)
            continue;
        std::vector<std::string> cells;
        std::size_t from = 1;
        for (std::size_t bar = line.find('|', from); bar != std::string::npos; bar = line.find('|', from)) {
            std::string cell = line.substr(from, bar - from);
            cell.erase(0, cell.find_first_not_of(' '));
            cell.erase(cell.find_last_not_of(' ') + 1);
            cells.push_back(cell);
            from = bar + 1;
        }
        return cells;
    }
    return {};
}

} // namespace

// With every grid writer and the finite element profile asked for, each kind
// writes the files the README's output table gives it, and no others.
TEST(ResultFilesOfEachKind, TheReadmeTableTellsWhichGridFilesEachKindWrites)
{
    const char* const kinds[] = {"explicit MPM", "adaptive", "implicit", "finite element", "coupled", "hybrid"};
    struct Row
    {
        const char* Head;
        std::vector<std::string> Files; // without "job"
    };
    const Row rows[] = {{"`<job>_cellres.dat`", {"_cellres.dat", "_profile.dat", "_line.dat"}},
                        {"`<job>_FEMprofile.dat`", {"_FEMprofile.dat"}},
                        {"`<job>_BF.dat`", {"_BF.dat"}}};
    struct Lines
    {
        const char* Kind;
        const char* Example;
        const char* EndTime;
        const char* Line; // the attributes of the three lines
    };
    const Lines cases[] = {
        {"explicit MPM", "block-impact/block_impact", "1.0e-6", "normal=\"0\" x=\"0.005\" y=\"0.005\""},
        {"adaptive", "adaptive-impact/adaptive_impact", "1.0e-6", "normal=\"0\" x=\"0.005\" y=\"0.005\""},
        {"implicit", "implicit-column/implicit_column", "0.02", "normal=\"2\" x=\"0.05\" y=\"0.05\""},
        {"finite element", "fem-bar-wall/fem_bar_wall", "2.0e-6", "normal=\"0\" x=\"0.001\" y=\"0.001\""},
        {"coupled", "fe-mp-impact/fe_mp_impact", "1.0e-6", "normal=\"2\" x=\"0.008\" y=\"0.008\""},
        {"hybrid", "net-impact/net_impact", "2.0e-5", "normal=\"2\" x=\"0.05\" y=\"0.05\""},
    };
    for (const Lines& c : cases) {
        SCOPED_TRACE(c.Example);
        std::size_t column = 0;
        for (std::size_t k = 0; k < std::size(kinds); ++k)
            if (std::string(kinds[k]) == c.Kind)
                column = k + 1;
        ASSERT_GT(column, 0u);
        ScratchDir dir;
        const std::string line = c.Line;
        const std::string text = ExampleWith(
            c.Example, c.EndTime,
            std::string("<Output><Console print_time=\"1.0\"/><PostProcessing time_interval=\"1.0\" tecplot=\"1\""
                        " cellresult=\"1\" var=\"pres\"/><BoundaryForce Output=\"1\"/>") +
                "<GridLineResults " + line + "/><ProfileLineResults " + line + "/><FEMProfileResults " + line +
                "/></Output>",
            false);
        ASSERT_FALSE(text.empty());
        const RunResult r = RunText(dir, text);
        ASSERT_TRUE(r.Ok) << r.Console;
        EXPECT_EQ(Count(r.Console, "meets no"), 0u) << r.Console;
        EXPECT_EQ(Count(r.Console, "abled only"), 0u) << r.Console;
        for (const Row& row : rows) {
            const std::vector<std::string> cells = ReadmeRow(row.Head);
            ASSERT_GT(cells.size(), column) << row.Head;
            const std::string& cell = cells[column];
            for (const std::string& file : row.Files) {
                // "yes", "no ..." or the files named in backquotes.
                const bool listed = cell.rfind("yes", 0) == 0 ||
                                    (cell.rfind("no", 0) != 0 && cell.find("`" + file + "`") != std::string::npos);
                const std::string path = dir / ("job" + file);
                EXPECT_EQ(std::filesystem::exists(path), listed) << file << " against the README's \"" << cell << "\"";
                if (listed && std::filesystem::exists(path))
                    EXPECT_GT(std::filesystem::file_size(path), 0u) << file;
            }
        }
    }
}

// The adaptive grid has no faces and no regular cells: its kind answers the
// regular-grid requests as the finite element kind does, with one warning
// and no file, and runs.
TEST(ResultFilesOfEachKind, TheAdaptiveSolverAnswersRegularGridRequestsWithOneWarning)
{
    ScratchDir dir;
    const std::string text = ExampleWith(
        "adaptive-impact/adaptive_impact", "1.0e-6",
        "<Output><Console print_time=\"5.0e-7\"/><PostProcessing time_interval=\"5.0e-7\" cellresult=\"1\""
        " var=\"pres\"/><Statistics cell_occupy=\"1\"/><BoundaryForce Output=\"1\"/>"
        "<GridLineResults normal=\"0\" x=\"0.005\" y=\"0.005\"/><TimeHistory var=\"pres|velocity_0\">"
        "<Point x=\"0.001\" y=\"0.005\" z=\"0.005\"/><Point x=\"0.002\" y=\"0.005\" z=\"0.005\"/>"
        "<Particle x=\"0.00075\" y=\"0.005\" z=\"0.005\"/></TimeHistory></Output>",
        false);
    ASSERT_FALSE(text.empty());
    const RunResult r = RunText(dir, text);
    ASSERT_TRUE(r.Ok) << r.Console;
    for (const char* warning : {"+++ Warning +++  The adaptive solver has no regular grid; no cellresult, "
                                "BoundaryForce, cell_occupy, GridLineResults output is written",
                                "+++ Warning +++  The adaptive solver has no regular grid; the time histories at "
                                "points (TimeHistory Point) are not written"}) {
        EXPECT_EQ(Count(r.Console, warning), 1u) << r.Console;
        EXPECT_EQ(Count(r.Log, warning), 1u);
    }
    // The particle's curves are written.
    EXPECT_NE(ReadFile(dir / "job_curv.dat").find("\"pres "), std::string::npos);
    EXPECT_EQ(Count(r.Console, "src/"), 0u) << r.Console;
    for (const char* name : {"job_BF.dat", "job_cellres.dat", "job_profile.dat"})
        EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
    EXPECT_GT(std::filesystem::file_size(dir / "job.sta"), 0u);
}

// What the finite element kind cannot give is left out with one warning
// naming it: node values of the grid files (its bodies never reach the
// grid) and time histories at points; no array or column of zeros.
TEST(ResultFilesOfEachKind, TheFiniteElementSolverWritesNoZerosForGridValues)
{
    auto curveColumns = [](const std::string& path) {
        for (const std::string& line : Lines(ReadFile(path)))
            if (line.rfind("VARIABLES", 0) == 0)
                return Count(line, "\"") / 2;
        return std::size_t(0);
    };
    const std::string base = "<Output><Console print_time=\"1.0e-6\"/><PostProcessing time_interval=\"1.0e-6\""
                             " vtk_data=\"1\" OutGridData=\"2\" var=\"pres|Mass|SigmaX\"/>";
    ScratchDir dir, plain;
    const RunResult r = RunText(dir, ExampleWith("fem-bar-wall/fem_bar_wall", "2.0e-6",
                                                 base +
                                                     "<TimeHistory var=\"pres|velocity_0\"><Point x=\"0.005\""
                                                     " y=\"0.001\" z=\"0.001\"/></TimeHistory></Output>",
                                                 false));
    ASSERT_TRUE(r.Ok) << r.Console;
    const RunResult q = RunText(plain, ExampleWith("fem-bar-wall/fem_bar_wall", "2.0e-6", base + "</Output>", false));
    ASSERT_TRUE(q.Ok) << q.Console;
    for (const char* warning :
         {"+++ Warning +++  The finite element solver puts no body on the grid; the grid files (OutGridData) hold "
          "no node values",
          "+++ Warning +++  The finite element solver puts no body on the grid; the time histories at points "
          "(TimeHistory Point) are not written"}) {
        EXPECT_EQ(Count(r.Console, warning), 1u) << r.Console;
        EXPECT_EQ(Count(r.Log, warning), 1u);
    }
    // The probe adds no column.
    EXPECT_EQ(curveColumns(dir / "job_curv.dat"), curveColumns(plain / "job_curv.dat"));
    // The grid files hold the grid without node values.
    std::size_t gridFiles = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "job_vtu")) {
        const std::string file = entry.path().filename().string();
        if (file.rfind("job_cell_", 0) != 0)
            continue;
        ++gridFiles;
        const std::string xml = ReadFile(entry.path().string());
        EXPECT_NE(xml.find("<Points>"), std::string::npos) << file;
        EXPECT_EQ(xml.find("Name=\"pres\""), std::string::npos) << file;
        EXPECT_EQ(xml.find("Name=\"Mass\""), std::string::npos) << file;
    }
    EXPECT_GT(gridFiles, 0u);
}
