// Bodies that make no particle, lengths below zero and a mass cut-off above
// what a node of the model can hold: an empty body is legal (the run goes
// on) but is named with the reason, a negative length is refused naming
// body, attribute and line, and a cut-off that leaves nodes out is warned of.

#include "mpm/ProgramTestUtil.h"
#include "mpm/WriterTestUtil.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace programtest;
using namespace writertest;

namespace {

void WriteModelText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

const std::string Plate = ReadFile(std::string(ORVANTIDE_SOURCE_DIR) + "/tests/Model/data/plate.xmp");
// The third block's element and its geometry, on line 29 of the file.
const std::string Block3 = "<Body name=\"Block3\" material=\"aluminium\" type=\"Block\">\n"
                           "      <Geometry dp=\"0.1\" x0=\"2\" y0=\"0\" z0=\"0\" lx=\"0.4\" ly=\"0.4\" lz=\"0.4\"/>";

std::string WithBlock3(const std::string& block)
{
    std::string text = Plate;
    const std::size_t at = text.find(Block3);
    if (at != std::string::npos)
        text.replace(at, Block3.size(), block);
    return text;
}

std::string Geometry(const std::string& type, const std::string& attributes)
{
    return "<Body name=\"Block3\" material=\"aluminium\" type=\"" + type + "\">\n      <Geometry " + attributes + "/>";
}

} // namespace

TEST(EmptyBodies, AnEmptyBodyRunsWithAWarningNamingItAndWhy)
{
    ASSERT_NE(Plate.find(Block3), std::string::npos);
    const std::string origin = "x0=\"2\" y0=\"0\" z0=\"0\" ";
    const struct
    {
        const char* Change;
        std::string Body;
        std::string Warning;
    } cases[] = {
        {"dp 1", Geometry("Block", "dp=\"1\" " + origin + "lx=\"0.4\" ly=\"0.4\" lz=\"0.4\""),
         "Body Block3 makes no particle: dp 1 is more than twice its lx 0.4"},
        {"dp 10", Geometry("Block", "dp=\"10\" " + origin + "lx=\"0.4\" ly=\"0.4\" lz=\"0.4\""),
         "Body Block3 makes no particle: dp 10 is more than twice its lx 0.4"},
        {"dp 1e300", Geometry("Block", "dp=\"1e300\" " + origin + "lx=\"0.4\" ly=\"0.4\" lz=\"0.4\""),
         "Body Block3 makes no particle: dp 1e+300 is more than twice its lx 0.4"},
        {"lx deleted", Geometry("Block", "dp=\"0.1\" " + origin + "ly=\"0.4\" lz=\"0.4\""),
         "Body Block3 makes no particle: it has no lx"},
        {"lz 0", Geometry("Block", "dp=\"0.1\" " + origin + "lx=\"0.4\" ly=\"0.4\" lz=\"0\""),
         "Body Block3 makes no particle: its lz is 0"},
        {"lz -0", Geometry("Block", "dp=\"0.1\" " + origin + "lx=\"0.4\" ly=\"0.4\" lz=\"-0\""),
         "Body Block3 makes no particle: its lz is -0"},
        {"a Block turned Sphere without its radius",
         Geometry("Sphere", "dp=\"0.1\" " + origin + "lx=\"0.4\" ly=\"0.4\" lz=\"0.4\""),
         "Body Block3 makes no particle: it has no Outer_Radius"},
        {"a Sphere of discretization 1",
         Geometry("Sphere", "dp=\"0.1\" " + origin + "Outer_Radius=\"0.2\" discretization=\"1\""),
         "Body Block3 makes no particle: its discretization is 1: a sphere is placed with 0 only"},
        {"a Block turned PointForBar", Geometry("PointForBar", "dp=\"0.1\" " + origin + "lx=\"0.4\""),
         "Body Block3 makes no node: its Geometry places none"},
        {"a Block turned Point", Geometry("Point", "dp=\"0.1\" " + origin + "lx=\"0.4\""),
         "Body Block3 makes no particle: its Geometry has no Point element"},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Change);
        const std::string text = WithBlock3(c.Body);
        ASSERT_NE(text, Plate);
        WriteModelText(dir / "case.xmp", text);
        EXPECT_EQ(RunProgram({dir / "case", "-nsteps", "1"}, dir / "case.log"), 0);
        const std::string console = ReadFile(dir / "case.log") + ReadFile(dir / "case.log.err");
        EXPECT_NE(console.find("+++ Warning +++ " + c.Warning + "\n"), std::string::npos) << console;
        EXPECT_NE(ReadFile(dir / "case.out").find("+++ Warning +++ " + c.Warning + "\n"), std::string::npos);
    }
    // The model as it is warns of nothing.
    WriteModelText(dir / "case.xmp", Plate);
    EXPECT_EQ(RunProgram({dir / "case", "-nsteps", "1"}, dir / "case.log"), 0);
    EXPECT_EQ((ReadFile(dir / "case.log") + ReadFile(dir / "case.log.err")).find("Warning"), std::string::npos);
}

// A length, radius or spacing below zero is refused by the solver's reader
// as the checker refuses it: naming the body, the attribute and the line.
TEST(EmptyBodies, ANegativeLengthIsRefusedNamingBodyAttributeAndLine)
{
    const std::string origin = "x0=\"2\" y0=\"0\" z0=\"0\" ";
    const struct
    {
        std::string Body;
        const char* Message;
    } cases[] = {
        {Geometry("Block", "dp=\"0.1\" " + origin + "lx=\"0.4\" ly=\"-2\" lz=\"0.4\""),
         "*** Input Error *** Body Block3 Geometry ly must not be negative: '-2' (line 29)"},
        {Geometry("Block", "dp=\"-0.1\" " + origin + "lx=\"0.4\" ly=\"0.4\" lz=\"0.4\""),
         "*** Input Error *** Body Block3 Geometry dp must not be negative: '-0.1' (line 29)"},
        {Geometry("Sphere", "dp=\"0.1\" " + origin + "Outer_Radius=\"0.2\" Inner_Radius=\"-1e-3\""),
         "*** Input Error *** Body Block3 Geometry Inner_Radius must not be negative: '-1e-3' (line 29)"},
        {Geometry("Cylinder", "dp_bottom=\"0.1\" dp_top=\"0.1\" " + origin + "height=\"-0.4\""),
         "*** Input Error *** Body Block3 Geometry height must not be negative: '-0.4' (line 29)"},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        WriteModelText(dir / "case.xmp", WithBlock3(c.Body));
        EXPECT_EQ(RunProgram({dir / "case", "-nsteps", "1"}, dir / "case.log"), 1);
        const std::string console = ReadFile(dir / "case.log") + ReadFile(dir / "case.log.err");
        EXPECT_NE(console.find(std::string(c.Message) + "\n"), std::string::npos) << console;
    }
}

// A cut-off above the mass a node takes from a full cell of the lightest
// material leaves such nodes out of every step: the run says so.
TEST(EmptyBodies, AMassCutOffAboveANodesMassIsWarnedOf)
{
    ScratchDir dir;
    const struct
    {
        const char* Cutoff;
        bool Warned;
    } cases[] = {{"", false}, {" mass_cutoff=\"1e-12\"", false}, {" mass_cutoff=\"0.1\"", false},
                 {" mass_cutoff=\"1\"", true}, {" mass_cutoff=\"1e10\"", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Cutoff);
        std::string text = Plate;
        text.replace(text.find("<Grid gimp=\"0\">"), 15, std::string("<Grid gimp=\"0\"") + c.Cutoff + ">");
        WriteModelText(dir / "case.xmp", text);
        EXPECT_EQ(RunProgram({dir / "case", "-nsteps", "1"}, dir / "case.log"), 0);
        const std::string console = ReadFile(dir / "case.log") + ReadFile(dir / "case.log.err");
        // A cell of 0.1 m of aluminium: 2.7 kg, 0.3375 kg a node; the
        // cut-off is the given fraction of a cell's mass above 1 kg.
        EXPECT_EQ(console.find("+++ Warning +++ The grid's mass cut-off ") != std::string::npos, c.Warned) << console;
        if (c.Warned) {
            EXPECT_NE(console.find("is above the mass 0.3375 a node takes from a full cell of the lightest material "
                                   "(density 2700): nodes of such cells take no part in the step\n"),
                      std::string::npos)
                << console;
        }
    }
}
