// Refusals name their own cause: an unknown strength model or equation of
// state, an element out of its place, text in the root element; and the
// messages a user sees carry no source-file locations.

#include "mpm/ProgramTestUtil.h"
#include "mpm/WriterTestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

using namespace programtest;
using namespace writertest;

namespace {

const std::string Block = ReadFile(std::string(ORVANTIDE_SOURCE_DIR) + "/examples/block-impact/block_impact.xmp");

std::string Changed(const std::string& from, const std::string& to)
{
    std::string text = Block;
    const std::size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// The block with each (from, to) replaced in turn.
std::string Changed(std::initializer_list<std::pair<const char*, const char*>> edits)
{
    std::string text = Block;
    for (const auto& [from, to] : edits) {
        const std::size_t at = text.find(from);
        if (at != std::string::npos)
            text.replace(at, std::string(from).size(), to);
    }
    return text;
}

// The number of times text occurs in all.
std::size_t Occurrences(const std::string& all, const std::string& text)
{
    std::size_t n = 0;
    for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size()))
        ++n;
    return n;
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A changed example and the message its refusal must give.
struct Refusal
{
    const char* Change;
    std::string Text;
    const char* Message;
};

// Writes text as dir/case.xmp, with no run log left from a case before, and
// runs the console program with args, which must end it with status 1: its
// console, standard output and error.
std::string RunRefused(const ScratchDir& dir, const std::string& text, const std::vector<std::string>& args)
{
    WriteText(dir / "case.xmp", text);
    std::filesystem::remove(dir / "case.out");
    EXPECT_EQ(RunProgram(args, dir / "case.log"), 1);
    return ReadFile(dir / "case.log") + ReadFile(dir / "case.log.err");
}

// Runs the console program for one step on the refusal's text: its console.
std::string RefusedConsole(const ScratchDir& dir, const Refusal& c)
{
    EXPECT_NE(c.Text, Block);
    return RunRefused(dir, c.Text, {dir / "case", "-nsteps", "1"});
}

} // namespace

TEST(RefusalCauses, EachRefusalNamesItsOwnCause)
{
    const Refusal cases[] = {
        {"an unknown strength model", Changed("type=\"IsoElastic\"", "type=\"Bogus\""),
         "*** Input Error *** Material steel: the strength model Bogus is unknown"},
        {"a strength model in the wrong case", Changed("type=\"IsoElastic\"", "type=\"isoelastic\""),
         "*** Input Error *** Material steel: the strength model isoelastic is unknown"},
        {"an unknown equation of state",
         Changed("Poisson=\"0.3\"/>", "Poisson=\"0.3\"/>\n    <EquationOfState type=\"Bogus\"/>"),
         "Can't find the EOS Bogus at "},
        {"an element moved inside XMin",
         Changed("<XMin value=\"0\" boundary=\"1\"/>", "<XMin value=\"0\" boundary=\"1\"><Name value=\"two\"/></XMin>"),
         "*** Input Error *** The element Name has no place in Cell (line 19)"},
        {"text in the root element", Changed("<Orvantide>", "<Orvantide>stray"),
         "*** Input Error *** The element Orvantide can't hold text: 'stray' (line 4)"},
    };
    ScratchDir dir;
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.Change);
        const std::string console = RefusedConsole(dir, c);
        EXPECT_NE(console.find(c.Message), std::string::npos) << console;
        EXPECT_EQ(console.find("cannot be used by"), std::string::npos) << console;
        EXPECT_EQ(console.find("is not a finite number"), std::string::npos) << console;
    }
}

// A result file the disk refuses ends the run naming the file, without the
// place in the source that raised it.
TEST(RefusalCauses, AUsersMessageHoldsNoSourceLocation)
{
    ScratchDir dir;
    WriteText(dir / "case.xmp", Block);
    std::filesystem::create_symlink("/dev/full", dir / "case_curv.dat");
    EXPECT_EQ(RunProgram({dir / "case", "-nsteps", "2"}, dir / "case.log"), 1);
    const std::string console = ReadFile(dir / "case.log") + ReadFile(dir / "case.log.err");
    EXPECT_NE(console.find("*** Error *** Can't write the result file '" + (dir / "case_curv.dat") + "'\n"),
              std::string::npos)
        << console;
    EXPECT_EQ(console.find("(src/"), std::string::npos) << console;
    EXPECT_EQ(console.find(" line "), std::string::npos) << console;
}

// A message that carries its own mark ("*** ERROR ***", "*** INPUT ERROR
// ***") reaches the console, standard error and the run log without a
// second mark before it.
TEST(RefusalCauses, AnErrorCarriesOneMark)
{
    std::string probes;
    for (int i = 0; i < 128; ++i)
        probes += "<Particle x=\"0.00075\" y=\"0.005\" z=\"0.005\"/>";
    const Refusal cases[] = {
        {"a step too small to reach the end", Changed("<TimeStep factor=\"0.6\"/>", "<TimeStep factor=\"1e-12\"/>"),
         "*** ERROR *** Time step "},
        {"256 curves of particles", Changed("<Particle x=\"0.00075\" y=\"0.005\" z=\"0.005\"/>", probes),
         "*** INPUT ERROR *** More than 255 time-history curves of particles"},
    };
    ScratchDir dir;
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.Change);
        const std::string all = RefusedConsole(dir, c) + ReadFile(dir / "case.out");
        EXPECT_NE(all.find(c.Message), std::string::npos) << all;
        EXPECT_EQ(all.find("*** Error *** *"), std::string::npos) << all;
        EXPECT_EQ(all.find("*** Error ***  *"), std::string::npos) << all;
    }
}

// One failure is one line under one mark: on the console and standard
// error together once, in the run log once and last, whether the run stopped it
// (no particle left in the grid, a step too small for the end time), the
// writer's set-up refused its input or the reader did.
TEST(RefusalCauses, AFailureIsOneLineUnderOneMark)
{
    std::string probes;
    for (int i = 0; i < 128; ++i)
        probes += "<Particle x=\"0.00075\" y=\"0.005\" z=\"0.005\"/>";
    const struct
    {
        const char* Change;
        std::string Text;
        const char* Message;
        bool Log;
        bool Run; // stopped in the run: the run log ends on it
    } cases[] = {
        {"the block leaves the grid",
         Changed({{"vx=\"-100\"", "vx=\"3000\""}, {"<EndTime value=\"5.0e-6\"/>", "<EndTime value=\"2.0e-5\"/>"}}),
         "Infinite time step or No particle in the computational grid", true, true},
        {"a step too small to reach the end", Changed("<TimeStep factor=\"0.6\"/>", "<TimeStep factor=\"1e-12\"/>"),
         "is too small to reach the end time", true, true},
        {"256 curves of particles", Changed("<Particle x=\"0.00075\" y=\"0.005\" z=\"0.005\"/>", probes),
         "More than 255 time-history curves of particles", true, false},
        {"26 output variables", Changed("var=\"pres|seqv|velocity_0|body\"", "var=\"all|Mass|vol|com|posx|posy|posz\""),
         "Maximum number of output variables exceeded", false, false},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Change);
        ASSERT_NE(c.Text, Block);
        const std::string console = RunRefused(dir, c.Text, {dir / "case"});
        EXPECT_EQ(Occurrences(console, c.Message), 1u) << console;
        EXPECT_EQ(Occurrences(ReadFile(dir / "case.out"), c.Message), c.Log ? 1u : 0u) << ReadFile(dir / "case.out");
        // A stopped run's log ends on it, after the run's last output.
        const std::vector<std::string> log = Lines(ReadFile(dir / "case.out"));
        if (c.Run) {
            ASSERT_FALSE(log.empty());
            EXPECT_NE(log.back().find(c.Message), std::string::npos) << log.back();
        }
    }
}

namespace {

// Runs the console program with standard output on /dev/full and standard
// error in err: its exit code.
int RunOnAFullConsole(const std::vector<std::string>& args, const std::string& err)
{
    const pid_t pid = Start(args, "/dev/full", err);
    return pid > 0 ? ExitCode(pid) : -1;
}

// Runs the console program with its standard stream fd closed, the other
// two in out and err: its exit code.
int RunWithAClosedStream(const std::vector<std::string>& args, int fd, const std::string& out,
                         const std::string& err)
{
    const pid_t pid = Start(args, out, err, fd);
    return pid > 0 ? ExitCode(pid) : -1;
}

} // namespace

// A standard stream the program was started without is not taken by the
// first file it opens: the run log holds the run's own lines only. With
// standard output closed the console text is lost, and the run ends with 1
// as on a full console.
TEST(RefusalCauses, AClosedStandardStreamIsNotTakenByAFile)
{
    ScratchDir dir;
    WriteText(dir / "case.xmp", Block);
    ASSERT_EQ(RunProgram({dir / "case", "-nsteps", "1"}, dir / "case.log"), 0);
    const std::size_t logLines = Lines(ReadFile(dir / "case.out")).size();
    ASSERT_GT(logLines, 0u);
    const struct
    {
        int Fd;
        int Exit;
    } cases[] = {{0, 0}, {1, 1}, {2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Fd);
        std::filesystem::remove(dir / "case.out");
        EXPECT_EQ(RunWithAClosedStream({dir / "case", "-nsteps", "1"}, c.Fd, dir / "case.log", dir / "case.err"),
                  c.Exit);
        // Without a console the log says so on a line of its own, last.
        const std::vector<std::string> log = Lines(ReadFile(dir / "case.out"));
        EXPECT_EQ(log.size(), logLines + (c.Fd == 1 ? 1 : 0)) << ReadFile(dir / "case.out");
        if (c.Fd == 1) {
            const std::vector<std::string> err = Lines(ReadFile(dir / "case.err"));
            ASSERT_FALSE(err.empty());
            EXPECT_EQ(err.back(), "*** Error *** The console output could not be written");
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.back(), err.back());
        }
    }
}

// With its standard output closed, a refused input and a failed run still
// tell their cause: the console text goes to standard error, and the
// program ends with 1.
TEST(RefusalCauses, AClosedStandardOutputKeepsTheCause)
{
    const struct
    {
        const char* Change;
        std::string Text;
        const char* Message;
    } cases[] = {
        {"a density that is not a number", Changed("<ReferenceDensity value=\"7850\"/>", "<ReferenceDensity value=\"nan\"/>"),
         "*** Input Error *** ReferenceDensity value is not a finite number: 'nan'\n"},
        {"an infinite density", Changed("<ReferenceDensity value=\"7850\"/>", "<ReferenceDensity value=\"1e999\"/>"),
         "*** Input Error *** ReferenceDensity value is not a finite number: '1e999'\n"},
        {"the block leaves the grid",
         Changed({{"vx=\"-100\"", "vx=\"3000\""}, {"<EndTime value=\"5.0e-6\"/>", "<EndTime value=\"2.0e-5\"/>"}}),
         "*** ERROR *** Infinite time step or No particle in the computational grid\n"},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Change);
        ASSERT_NE(c.Text, Block);
        WriteText(dir / "case.xmp", c.Text);
        EXPECT_EQ(RunWithAClosedStream({dir / "case.xmp"}, 1, dir / "case.log", dir / "case.err"), 1);
        const std::string err = ReadFile(dir / "case.err");
        EXPECT_EQ(Occurrences(err, c.Message), 1u) << err;
        const std::vector<std::string> lines = Lines(err);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "*** Error *** The console output could not be written");
    }
}

// The cause of a refusal reaches the user and the run log under its one
// mark: a model the domain's set-up refuses names its cause in the run log
// too, before the line that ends it; a console that cannot be written (a
// full device) gives the cause to standard error, before the line that says
// so.
TEST(RefusalCauses, TheCauseReachesAStreamTheUserSeesAndTheRunLog)
{
    const struct
    {
        const char* Change;
        std::string Text;
        const char* Message;
        bool FullConsole;
    } cases[] = {
        {"an unknown strength model", Changed("type=\"IsoElastic\"", "type=\"Bogus\""),
         "*** Input Error *** Material steel: the strength model Bogus is unknown\n", false},
        {"a body outside the grid", Changed("x0=\"0.0005\"", "x0=\"0.5\""),
         "*** Input Error *** The body block lies outside the grid\n", false},
        {"an unknown strength model, on a full console", Changed("type=\"IsoElastic\"", "type=\"Bogus\""),
         "*** Input Error *** Material steel: the strength model Bogus is unknown\n", true},
        {"a density that is not a number, on a full console",
         Changed("<ReferenceDensity value=\"7850\"/>", "<ReferenceDensity value=\"nan\"/>"),
         "*** Input Error *** ReferenceDensity value is not a finite number: 'nan'\n", true},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Change);
        ASSERT_NE(c.Text, Block);
        if (c.FullConsole) {
            WriteText(dir / "case.xmp", c.Text);
            EXPECT_EQ(RunOnAFullConsole({dir / "case.xmp"}, dir / "case.err"), 1);
            const std::string err = ReadFile(dir / "case.err");
            EXPECT_EQ(Occurrences(err, c.Message), 1u) << err;
            EXPECT_LT(err.find(c.Message), err.find("*** Error *** The console output could not be written\n")) << err;
            continue;
        }
        const std::string console = RunRefused(dir, c.Text, {dir / "case.xmp"});
        EXPECT_EQ(Occurrences(console, c.Message), 1u) << console;
        const std::string log = ReadFile(dir / "case.out");
        EXPECT_EQ(Occurrences(log, c.Message), 1u) << log;
        EXPECT_LT(log.find(c.Message), log.find("Error in initializing Tolva !")) << log;
    }
}

// The smaller faults of the same kind: a verdict lost on a full console, a
// NUL byte inside a name, a body faster than light.
TEST(RefusalCauses, AFullConsoleNulBytesAndSpeedsAboveLightAreRefused)
{
    ScratchDir dir;
    WriteText(dir / "case.xmp", Block);
    EXPECT_EQ(RunOnAFullConsole({dir / "case", "-nsteps", "1"}, dir / "case.err"), 1);
    EXPECT_EQ(ReadFile(dir / "case.err"), "*** Error *** The console output could not be written\n");

    const Refusal cases[] = {
        {"NUL bytes inside an attribute name", Changed("Integration=", std::string("Integra\0\0tion=", 15)),
         "*** Input Error *** The input file holds a NUL byte in line 24: it is not XML text"},
        {"an initial velocity above the speed of light", Changed("vx=\"-100\"", "vx=\"2147483648\""),
         "*** Input Error *** Body block InitialVelocity vx is above the speed of light (299800000): '2147483648'"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.Change);
        const std::string console = RefusedConsole(dir, c);
        EXPECT_NE(console.find(std::string(c.Message) + "\n"), std::string::npos) << console;
    }
}

// A gas law under a strength model: the gas's sound speed (0 for a cold
// gas) sets the step, which is then too long for the strength model's
// stiffness. The run goes on, but says so.
TEST(RefusalCauses, AnIdealGasUnderAStrengthModelIsWarnedOf)
{
    const std::string steel = ReadFile(std::string(ORVANTIDE_SOURCE_DIR) + "/examples/steel-impact/steel_impact.xmp");
    const std::string eos = "<EquationOfState type=\"Gruneisen\" C0=\"4569\" S1=\"1.49\" gamma0=\"2.17\" E0=\"0\"/>";
    ASSERT_NE(steel.find(eos), std::string::npos);
    ScratchDir dir;
    for (const bool gas : {false, true}) {
        SCOPED_TRACE(gas ? "IdealGas" : "Gruneisen");
        std::string text = steel;
        if (gas)
            text.replace(text.find(eos), eos.size(), "<EquationOfState type=\"IdealGas\" gamma0=\"2.17\" p0=\"0\"/>");
        WriteText(dir / "case.xmp", text);
        EXPECT_EQ(RunProgram({dir / "case", "-nsteps", "1"}, dir / "case.log"), 0);
        const std::string console = ReadFile(dir / "case.log") + ReadFile(dir / "case.log.err");
        const std::string warning = "+++ Warning +++ Material steel (JohnsonCook): its IdealGas equation of state "
                                    "gives a sound speed of 0, below the bar wave speed 5048 of its strength model";
        EXPECT_EQ(console.find(warning) != std::string::npos, gas) << console;
    }
}
