// The checker program started as a user would: its command line, exit
// codes and messages, the shipped specification on every input file of the
// repository, and the messages for single faults in a real case.

#include "CheckerTestUtil.h"

#include <algorithm>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves the declaration of environ to the program. Start and the last test hand it to
// posix_spawn, so the child gets this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using checkertest::ReadFile;
using checkertest::ScratchFolder;
using checkertest::WriteFile;

// The result of a program run as a process. It carries an exit code where checkertest::Outcome has
// a bool, and that other type is not imported here, so the plain name means this one.
struct Outcome
{
    // Stays -1 if the process could not be started or waited for. An exit code lies between 0 and
    // 255, so -1 cannot be mistaken for one.
    int code = -1;
    std::string out;
    std::string err;
};

// Starts program with args in the folder cwd and waits for it.
Outcome Start(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd)
{
    // The output goes to files, not pipes, so the child can write any amount while this process
    // sits in waitpid; a pipe that nobody empties would block it once full.
    const fs::path out = cwd / ".scrutel.out", err = cwd / ".scrutel.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in the order added, so the folder changes before the two files
    // are opened. As their paths are built from cwd, cwd must be absolute, and so must program.
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    // posix_spawn takes char* but does not change the strings, which is what permits the cast. The
    // pointers are borrowed from program and args, both of which outlive the call.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // The argument vector must end in a null pointer; without it the child's arguments would run
    // on into whatever follows in memory.
    argv.push_back(nullptr);
    Outcome run;
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself. Without a child there is nothing to wait for,
    // so the caller gets code -1 and two empty texts.
    if (rc != 0)
        return run;
    int status = 0;
    // A child ended by a signal is given 128 plus the signal's number, as shells do: a
    // segmentation fault, signal 11, becomes 139. A crash thus cannot pass for one of the
    // program's own codes 0, 100, 110 and 120.
    if (waitpid(pid, &status, 0) == pid)
        run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    // Removed once read, so the folder holds only what the test and the program under test put
    // there.
    fs::remove(out);
    fs::remove(err);
    return run;
}

// SCRUTEL_PROGRAM is a macro the build must define. File names in args are resolved by the child,
// hence against cwd and not against the folder of this test.
Outcome Scrutel(const std::vector<std::string>& args, const fs::path& cwd) { return Start(SCRUTEL_PROGRAM, args, cwd); }

const fs::path Source = ORVANTIDE_SOURCE_DIR;

// Entry i holds line i + 1 of the text, without its line end. A final line end adds no empty
// entry, so "a\nb\n" gives two; empty lines in the middle are kept, which keeps the numbers in
// step with the checker's messages.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// text with its first from replaced by to; from must be there.
std::string With(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    // EXPECT and not ASSERT, because googletest's fatal checks need a function that returns void.
    // A missing text is recorded as a failure, and the caller goes on with the text unchanged.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// Undoes Lines: each entry gets its line end back, so an entry's index still tells its line in the
// written file.
std::string Join(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

} // namespace

// The program adds ".xmp" to a name without an extension and shows the completed name in its
// message. A verdict goes to standard output, a file that cannot be opened is reported on standard
// error, and each row checks both streams so that a text on the wrong one fails.
TEST(ScrutelProgram, CommandLine)
{
    const fs::path folder = ScratchFolder();
    const std::string job = ReadFile(Source / "examples/block-impact/block_impact.xmp");
    // The dot here stands in a folder name. "v1.0/job" has no extension, so the case expects
    // ".xmp" to be added and then code 120 for the absent file; a search for the dot through the
    // whole path would find one and end with 110.
    fs::create_directories(folder / "work" / "v1.0");
    fs::create_directories(folder / "cases");
    WriteFile(folder / "work" / "job.xmp", job);
    WriteFile(folder / "cases" / "job.xmp", job);
    WriteFile(folder / "work" / "open.xmp", "<Orvantide>\n  <Header>\n  </Header>\n");
    // A folder with a valid input name: the name exists, but there is no file to read, and the
    // program must answer as for a missing one.
    fs::create_directories(folder / "work" / "dir.xmp");
    const fs::path work = folder / "work";

    const struct {
        std::vector<std::string> args;
        // The codes used: 0 for a conforming input, 100 for a wrong number of arguments, 110 for
        // another extension, 120 for an input that is refused or cannot be read. The extension
        // depends on case, so "job.XMP" gets 110.
        int code;
        const char* out;
        const char* err;
    } cases[] = {
        {{}, 100, "Usage: Scrutel InputFileName\n", ""},
        {{"job", "job"}, 100, "Usage: Scrutel InputFileName\n", ""},
        {{"job"}, 0, "Have checked the input file 'job.xmp' successfully!\n", ""},
        {{"job.xmp"}, 0, "Have checked the input file 'job.xmp' successfully!\n", ""},
        {{"job.XMP"}, 110, "Invalid file extension: XMP\n", ""},
        {{"job.xml"}, 110, "Invalid file extension: xml\n", ""},
        {{"../cases/job"}, 0, "Have checked the input file '../cases/job.xmp' successfully!\n", ""},
        {{"v1.0/job"}, 120, "", "Error: Cannot open the input file.\n"},
        {{"missing"}, 120, "", "Error: Cannot open the input file.\n"},
        {{"dir.xmp"}, 120, "", "Error: Cannot open the input file.\n"},
        {{"open"}, 120, "The input file has error in line 4.\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args[0]);
        const Outcome run = Scrutel(c.args, work);
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

// The program looks for the specification beside its own executable, so a copy alone in a fresh
// folder finds none. The input is a shipped example that passes elsewhere, which leaves the
// specification as the cause of the 120.
TEST(ScrutelProgram, NoSpecificationBesideTheProgram)
{
    const fs::path folder = ScratchFolder();
    fs::copy_file(SCRUTEL_PROGRAM, folder / "Scrutel");
    WriteFile(folder / "job.xmp", ReadFile(Source / "examples/block-impact/block_impact.xmp"));
    const Outcome run = Start((folder / "Scrutel").string(), {"job"}, folder);
    EXPECT_EQ(run.code, 120);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Error: Cannot open the specification file.\n");
}

TEST(ScrutelProgram, JunkAndDeepNestingEndWithOneMessage)
{
    const fs::path folder = ScratchFolder();
    std::string junk;
    for (int i = 0; i < 4096; ++i)
        junk += static_cast<char>((i * 37 + 11) & 0xff);
    WriteFile(folder / "junk.xmp", junk);
    std::string deep = "<Orvantide>";
    // 200000 elements inside one another on a single line. A parser or checker that called itself
    // once per level could exhaust its stack here; the run would then end by a signal and show a
    // code above 128 instead of 120.
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";
    for (int i = 0; i < 200000; ++i)
        deep += "</a>";
    deep += "</Orvantide>\n";
    WriteFile(folder / "deep.xmp", deep);
    // Cuts the nest in its closing half. The text has 1400024 characters, so 700012 are kept: the
    // root tag (11), the opening tags (600000) and 100001 characters of closing tags. About 175000
    // elements stay open. The file is thus not well formed and has elements unknown to the
    // specification; the case expects the first of these to be reported.
    WriteFile(folder / "open.xmp", deep.substr(0, deep.size() / 2));

    const struct {
        const char* file;
        const char* out;
    } cases[] = {
        {"junk", "The input file has error in line 1.\n"},
        {"deep", "The element 'a' is an extra parameter in line 1.\n"},
        {"open", "The input file has error in line 1.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Outcome run = Scrutel({c.file}, folder);
        EXPECT_EQ(run.code, 120);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
    }
}

// The list is collected from the folders at run time, so a new example or fixture is covered
// without a change here. The order in which the iterator gives the files is unspecified, and
// nothing below depends on it.
TEST(ScrutelProgram, EveryShippedInputFilePasses)
{
    std::vector<fs::path> files;
    for (const fs::path& root : {Source / "examples", Source / "tests"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const fs::path& p = entry.path();
            if (!entry.is_regular_file() || p.extension() != ".xmp")
                continue;
            // The generic form has forward slashes on every platform, which the searches for
            // "/fixtures/" and "/bad/" need.
            const std::string text = p.generic_string();
            const bool fixture = text.find("/fixtures/") != std::string::npos;
            // Files below a "bad" folder are left out under both roots. Below tests, only files
            // under a "fixtures" folder count; below examples, every other .xmp file does.
            if (text.find("/bad/") != std::string::npos || (root == Source / "tests" && !fixture))
                continue;
            files.push_back(p);
        }
    }
    // Keeps the test from passing on an empty list, for instance after the folders were moved or
    // renamed.
    ASSERT_GE(files.size(), 5u);
    const fs::path folder = ScratchFolder();
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        // The child runs in the scratch folder, so Source has to be an absolute path for these
        // names to be found. The message repeats the path as it was given.
        const Outcome run = Scrutel({file.string()}, folder);
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.out, "Have checked the input file '" + file.string() + "' successfully!\n");
    }
}

// Each row makes one change to a case that passes as shipped, so the one message must come from
// that change. The checker stops at the first fault, which is why out can be compared as a whole.
TEST(ScrutelProgram, SingleFaultsInRealCases)
{
    const std::vector<std::string> block = Lines(ReadFile(Source / "examples/block-impact/block_impact.xmp"));
    const std::vector<std::string> bars = Lines(ReadFile(Source / "examples/two-bars/two_bars.xmp"));
    const std::vector<std::string> wall = Lines(ReadFile(Source / "examples/fem-bar-wall/fem_bar_wall.xmp"));
    // The rows address lines by number. If an example gains or loses a line, the test stops here
    // instead of failing row by row with misplaced edits.
    ASSERT_EQ(block.size(), 36u);
    ASSERT_EQ(bars.size(), 43u);

    // Replaces from by to in the given 1-based line; the text must be there.
    auto edit = [](std::vector<std::string> lines, std::size_t line, const std::string& from, const std::string& to) {
        // lines is a copy, so the example stays whole for the next row. at() throws if the line
        // number lies outside the file.
        std::string& text = lines.at(line - 1);
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
        return lines;
    };
    auto erase = [](std::vector<std::string> lines, std::size_t first, std::size_t last) {
        lines.erase(lines.begin() + static_cast<long>(first - 1), lines.begin() + static_cast<long>(last));
        return lines;
    };
    auto insertAfter = [](std::vector<std::string> lines, std::size_t line, const std::string& text) {
        lines.insert(lines.begin() + static_cast<long>(line), text);
        return lines;
    };

    const struct {
        const char* change;
        std::vector<std::string> lines;
        const char* message;
    } cases[] = {
        {"delete line 26 (EndTime)", erase(block, 26, 26),
         "The number of element 'EndTime' is incorrect in line 26."},
        {"delete lines 24-27 (Solution)", erase(block, 24, 27),
         "The number of element 'Solution' is incorrect in line 32."},
        {"insert <Foo/> after line 13", insertAfter(block, 13, "      <Foo/>"),
         "The element 'Foo' is an extra parameter in line 14."},
        {"line 8: Poisson=\"abc\"", edit(block, 8, "Poisson=\"0.3\"", "Poisson=\"abc\""),
         "The attribute 'Poisson' value must be a number in line 8."},
        {"line 8: Young renamed Youngs", edit(block, 8, "Young=", "Youngs="), "Youngs is an extra attribute in line 8."},
        {"line 8: type=\"IsoElastik\"", edit(block, 8, "IsoElastic", "IsoElastik"),
         "The attribute 'type' value is out of range in line 8."},
        {"line 7: value removed", edit(block, 7, " value=\"7850\"", ""), "The attribute 'value' is required in line 7."},
        {"line 19: XMin boundary=\"5\"", edit(block, 19, "boundary=\"1\"", "boundary=\"5\""),
         "The attribute 'boundary' value must be between 0 and 4 in line 19."},
        {"line 26: value=\"\"", edit(block, 26, "value=\"5.0e-6\"", "value=\"\""),
         "The attribute 'value' must have value in line 26."},
        // The solver takes a text beginning with expl or impl, in lower case.
        {"line 24: Integration=\"Implicit\"", edit(block, 24, "Integration=\"expl\"", "Integration=\"Implicit\""),
         "The attribute 'Integration' value is out of range in line 24."},
        {"line 24: Integration=\"exp\"", edit(block, 24, "Integration=\"expl\"", "Integration=\"exp\""),
         "The attribute 'Integration' value is out of range in line 24."},
        {"two bars, line 30: contact_type=\"3\"", edit(bars, 30, "contact_type=\"0\"", "contact_type=\"3\""),
         "The attribute 'contact_type' value must be between 0 and 2 in line 30."},
        // The finite element step holds one rigid wall, as the solver reads it.
        {"bar and wall, a second RigidWall after line 29",
         insertAfter(wall, 29, "      <RigidWall RigidnDir=\"-1\" RigidCoor=\"0.03\"/>"),
         "The number of element 'RigidWall' is incorrect in line 32."},
    };
    const fs::path folder = ScratchFolder();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        WriteFile(folder / "job.xmp", Join(c.lines));
        const Outcome run = Scrutel({"job"}, folder);
        EXPECT_EQ(run.code, 120);
        EXPECT_EQ(run.out, std::string(c.message) + "\n");
        EXPECT_EQ(run.err, "");
    }
}

TEST(ScrutelProgram, AJohnsonCookMaterialWithoutAConstantItNeedsIsRefusedAsTheSolverRefusesIt)
{
    // The strength model's element closes on line 10.
    const std::string steel = ReadFile(Source / "examples/steel-impact/steel_impact.xmp");
    const fs::path folder = ScratchFolder();
    for (const char* constant : {" m=\"1.03\"", " SpecHeat=\"477\"", " epso=\"1.0\"", " Yield0=\"7.92e8\""}) {
        SCOPED_TRACE(constant);
        std::string text = steel;
        const std::size_t at = text.find(constant);
        ASSERT_NE(at, std::string::npos);
        // The leading blank goes too, and it also keeps " m=" from matching the end of a longer
        // attribute name. The position was asserted above; erase would throw on npos.
        text.erase(at, std::string(constant).size());
        WriteFile(folder / "job.xmp", text);
        const Outcome run = Scrutel({"job"}, folder);
        // Takes the attribute's name from between the blank and the equals sign. For " SpecHeat="
        // the sign is at 9, so 8 characters from position 1 give "SpecHeat".
        const std::string name = std::string(constant).substr(1, std::string(constant).find('=') - 1);
        EXPECT_EQ(run.code, 120);
        EXPECT_EQ(run.out, "The attribute '" + name + "' is required in line 10.\n");
    }
}

// A shell body whose material's strength model has no sound update under the
// shell's plane kinematics is refused by the checker with the solver's own
// message, whichever element comes first; the same model on a hexahedron or
// particle body, and a shell model on the shell, pass.
TEST(ScrutelProgram, AShellBodyOfAModelTheSolverRefusesOnShellsIsRefused)
{
    const std::string cylinder = ReadFile(Source / "examples/shell-cylinder/shell_cylinder.xmp");
    // This must equal the example's text character for character, as it is searched for and
    // replaced. The assertion below stops the test if the example is reworded.
    const std::string shellModel = "<StrengthModel type=\"ShellIsoElastic\" Young=\"7.0e10\" Poisson=\"0.3\" Kappa=\"0.8333333\"/>";
    const std::string jc = "<StrengthModel type=\"JohnsonCook\" Young=\"7.0e10\" Poisson=\"0.3\" Yield0=\"3.24e8\" "
                           "B=\"1.14e8\" n=\"0.42\" C=\"0.002\" m=\"1.34\" epso=\"1.0\" melt=\"925\" roomt=\"293\" "
                           "SpecHeat=\"885\"/>";
    const std::string simJc = "<StrengthModel type=\"SimJohnsonCook\" Young=\"7.0e10\" Poisson=\"0.3\" "
                              "Yield0=\"3.24e8\" B=\"1.14e8\" n=\"0.42\" C=\"0.002\" epso=\"1.0\"/>";
    ASSERT_NE(cylinder.find(shellModel), std::string::npos);
    // The model is replaced first, then the optional second pair is searched for in the changed
    // text. A from text that is not there makes replace throw std::out_of_range, which googletest
    // reports as a failure of the test.
    auto with = [&](const std::string& model, const std::string& from = "", const std::string& to = "") {
        std::string text = cylinder;
        text.replace(text.find(shellModel), shellModel.size(), model);
        if (!from.empty())
            text.replace(text.find(from), from.size(), to);
        return text;
    };
    // The body before its material: the verdict waits for the whole file.
    std::string bodyFirst = with(jc);
    const std::size_t material = bodyFirst.find("  <Material");
    // 12 is the length of "</Material>\n", so the cut ends behind the line end and leaves no empty
    // line.
    const std::size_t materialEnd = bodyFirst.find("</Material>\n") + 12;
    const std::string materialText = bodyFirst.substr(material, materialEnd - material);
    bodyFirst.erase(material, materialEnd - material);
    // The place of the Grid is searched for after the erase. A position found earlier would be too
    // far by the length of the removed text.
    bodyFirst.insert(bodyFirst.find("  <Grid"), materialText);
    // The table keeps only a pointer to this string, so it must be declared before the table and
    // live as long.
    const std::string refusal =
        "*** Input Error *** Material aluminium (JohnsonCook) cannot be used by the CylinderForFEM body can\n";
    const struct {
        const char* name;
        std::string text;
        const char* message; // empty: passes
    } cases[] = {
        {"Johnson-Cook shell cylinder", with(jc), refusal.c_str()},
        {"its material after its body", bodyFirst, refusal.c_str()},
        {"Johnson-Cook hexahedron block", with(jc, "type=\"CylinderForFEM\" material=\"aluminium\" ElementType=\"Shell201\" nbGaussPoint=\"3\"", "type=\"BlockForFEM\" material=\"aluminium\""), ""},
        {"simplified Johnson-Cook shell cylinder", with(simJc), ""},
        {"shell model", cylinder, ""},
    };
    const fs::path folder = ScratchFolder();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(folder / "job.xmp", c.text);
        const Outcome run = Scrutel({"job.xmp"}, folder);
        if (*c.message == '\0') {
            EXPECT_EQ(run.code, 0) << run.out;
            // An accepted case is judged by its code and by the absence of an input error, not by
            // the whole text.
            EXPECT_EQ(run.out.find("Input Error"), std::string::npos) << run.out;
        } else {
            EXPECT_EQ(run.code, 120);
            EXPECT_EQ(run.out, c.message);
        }
    }
}

// The models of the total deformation gradient (Cauchy elasticity,
// Mooney-Rivlin) on element bodies: the hexahedra advance the gradient and
// take them; shell layers, bars and membranes have none, so the checker and
// the solver refuse the body with one message before the first step (they
// ran with no stress at all, a struck shell grinding at steps of 1e-11 s).
TEST(ScrutelProgram, DeformationGradientModelsOnElementBodiesGetOneVerdictFromBoth)
{
    const std::string cylinder = ReadFile(Source / "examples/shell-cylinder/shell_cylinder.xmp");
    const std::string bar = ReadFile(Source / "examples/fem-bar-wall/fem_bar_wall.xmp");
    const std::string shellModel =
        "<StrengthModel type=\"ShellIsoElastic\" Young=\"7.0e10\" Poisson=\"0.3\" Kappa=\"0.8333333\"/>";
    const std::string barModel = "<StrengthModel type=\"IsoElastic\" Young=\"2.0e11\" Poisson=\"0.0\" bq1=\"0\" bq2=\"0\"/>";
    ASSERT_NE(cylinder.find(shellModel), std::string::npos);
    ASSERT_NE(bar.find(barModel), std::string::npos);
    // A bar or membrane body of material "steel" on a grid of its own.
    auto structural = [](const std::string& body) {
        // Builds a complete small input around one body and leaves the word MODEL where the
        // strength model belongs. The loop below replaces it in the same way as it replaces the
        // model text of a shipped example. The grid spans 0 to 0.008 in each direction with cells
        // of 0.001, and the bodies given to it are placed inside.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvantide><Header><Name value=\"job\"/></Header>\n"
               "<Material name=\"steel\"><ReferenceDensity value=\"7850\"/>" + std::string("MODEL") +
               "</Material>\n<Component name=\"c\">" + body +
               "</Component>\n<Grid gimp=\"0\"><Cell type=\"regular\"><DCell dx=\"0.001\" dy=\"0.001\" dz=\"0.001\"/>"
               "<XMin value=\"0\" boundary=\"0\"/><XMax value=\"0.008\" boundary=\"0\"/>"
               "<YMin value=\"0\" boundary=\"0\"/><YMax value=\"0.008\" boundary=\"0\"/>"
               "<ZMin value=\"0\" boundary=\"0\"/><ZMax value=\"0.008\" boundary=\"0\"/></Cell></Grid>\n"
               "<Solution algorithm=\"MUSL\" Integration=\"expl\"><EndTime value=\"1e-6\"/></Solution>\n"
               "<Output><Console print_time=\"1e-6\"/><PostProcessing time_interval=\"1\" var=\"pres\"/></Output>"
               "</Orvantide>\n";
    };
    const struct {
        const char* kind;
        std::string text;
        // The text to look for in the row's input: the example's own strength model, or the word
        // MODEL in the inputs from structural.
        std::string model;    // replaced by the model under test
        std::string material; // the material's name
        // The kind and name of the body as they stand at the end of the refusal. Only the
        // hexahedra row leaves it empty and so expects both programs to accept the model.
        const char* body;     // empty: the body takes the model
    } bodies[] = {
        {"hexahedra", bar, barModel, "steel", ""},
        {"shells", cylinder, shellModel, "aluminium", "CylinderForFEM body can"},
        {"bars",
         structural("<Body name=\"b\" type=\"LineForBar\" material=\"steel\"><Geometry nb_lines=\"1\" "
                    "extend_direction=\"0\" expand_direction=\"1\" length=\"0.004\" element_size=\"0.001\" "
                    "sectional_area=\"1e-6\" x0=\"0.002\" y0=\"0.004\" z0=\"0.004\"/></Body>"),
         "MODEL", "steel", "LineForBar body b"},
        {"membranes",
         structural("<Body name=\"b\" type=\"RectangluarForMembrane\" material=\"steel\"><Geometry "
                    "length_direction=\"0\" length=\"0.004\" length_dp=\"0.001\" width_direction=\"1\" "
                    "width=\"0.003\" width_dp=\"0.001\" thickness=\"1e-4\" x0=\"0.002\" y0=\"0.002\" "
                    "z0=\"0.004\"/></Body>"),
         "MODEL", "steel", "RectangluarForMembrane body b"},
    };
    const struct {
        const char* keyword;
        const char* model;
    } models[] = {
        {"CauchyElastic", "<StrengthModel type=\"CauchyElastic\" Young=\"2e11\" Poisson=\"0.3\"/>"},
        {"MooneyRivlin", "<StrengthModel type=\"MooneyRivlin\" Mr_A2=\"2e5\" Mr_B2=\"5e4\" Poisson=\"0.49\"/>"},
    };
    const fs::path folder = ScratchFolder();
    // Four bodies by two models give eight pairs. Each starts from the untouched text of its row
    // and overwrites job.xmp, so no pair sees the model of another.
    for (const auto& b : bodies)
        for (const auto& m : models) {
            SCOPED_TRACE(std::string(m.keyword) + " on " + b.kind);
            std::string text = b.text;
            text.replace(text.find(b.model), b.model.size(), m.model);
            WriteFile(folder / "job.xmp", text);
            const Outcome check = Scrutel({"job"}, folder);
            const Outcome run = Start(TOLVAPP_PROGRAM, {"job", "-nsteps", "1"}, folder);
            if (*b.body == '\0') {
                EXPECT_EQ(check.code, 0) << check.out;
                EXPECT_EQ(run.code, 0) << run.out << run.err;
                continue;
            }
            const std::string refusal = "*** Input Error *** Material " + b.material + " (" + m.keyword +
                                        ") cannot be used by the " + b.body + "\n";
            EXPECT_EQ(check.code, 120);
            EXPECT_EQ(check.out, refusal);
            EXPECT_NE(run.code, 0);
            // The solver may print more than the refusal, and on either stream, so the line is
            // searched for in both together. The checker's output above has to match exactly.
            EXPECT_NE((run.out + run.err).find(refusal), std::string::npos) << run.out << run.err;
            // No "step=" in the output shows that the refusal came before a step was reported.
            EXPECT_EQ((run.out + run.err).find("step="), std::string::npos);
        }
}

// A PostProcessing var list that selects more columns than the result files
// hold (the material number is always written, "all" is twenty with it, a
// velocity component all three, the lists of several Output elements count
// together) is refused by the checker and by the solver before its run,
// naming the count and the limit once; a list of twenty passes both.
TEST(ScrutelProgram, MoreOutputVariablesThanTheSolverTakesAreRefusedByBoth)
{
    const std::string block = ReadFile(Source / "examples/block-impact/block_impact.xmp");
    const std::string var = "var=\"pres|seqv|velocity_0|body\"";
    const std::string outputEnd = "  </Output>\n";
    ASSERT_NE(block.find(var), std::string::npos);
    // Eighteen names that make twenty variables, because velocity_0 brings in all three
    // components. With the material number that is 21, one too many. Cutting the text at its last
    // bar drops "com" and gives 20, which passes, with or without "mat" in front.
    const std::string twenty = "seqv|epef|pres|density|engk|engi|velocity_0|kelv|fail|sigy|damg|cp|tria|exx|eyy|ezz|body|com";
    const std::string twelve = "seqv|epef|pres|density|engk|engi|kelv|fail|sigy|damg|cp|tria";
    // Twelve names, none of them in twelve. Given in a second Output element they make 12 + 12 + 1
    // = 25 columns. The other second list shares pres and seqv with the first, so it adds four
    // names and three velocity components: 12 + 7 + 1 = 20, just accepted.
    const std::string others = "exx|eyy|ezz|body|com|posx|posy|posz|vol|Mass|PointIdFlags|fvoid";
    const struct {
        std::string list;
        std::string second; // the var list of a second Output element (after the first)
        // The count both programs must name, the material number included. A repeated name counts
        // once: "all|all|velocity_2|pres|seqv" stays at 20, while "Mass|all" makes 21.
        unsigned count;     // 0: accepted
        int line;
    } cases[] = {
        {"all|Mass|vol|com|posx|posy|posz", "", 26, 31},
        {"Mass|all", "", 21, 31},
        {"all|all|velocity_2|pres|seqv", "", 0, 0},
        {"all|mat", "", 0, 0},
        {"com|posx|posy|posz|vol|Mass|PointIdFlags|fvoid|lam|shat|SigmaX|SigmaY|SigmaZ|SigmaXY|SigmaYZ|SigmaXZ|pres|"
         "seqv|velocity_1",
         "", 22, 31},
        // 19 names besides the material number, one repeated: 20 columns.
        {"com|posx|posy|posz|vol|Mass|PointIdFlags|fvoid|lam|shat|SigmaX|SigmaY|SigmaZ|SigmaXY|SigmaYZ|SigmaXZ|pres|"
         "seqv|epef|seqv",
         "", 0, 0},
        // Twenty variables without the material number: 21 columns.
        {twenty, "", 21, 31},
        {"mat|" + twenty.substr(0, twenty.rfind('|')), "", 0, 0},
        {twenty.substr(0, twenty.rfind('|')), "", 0, 0},
        {twelve, others, 25, 37},
        {twelve, "ezz|body|com|posx|pres|seqv|velocity_2", 0, 0},
    };
    const fs::path folder = ScratchFolder();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list + " / " + c.second);
        std::string text = block;
        text.replace(text.find(var), var.size(), "var=\"" + c.list + "\"");
        if (!c.second.empty())
            text.insert(text.find(outputEnd) + outputEnd.size(),
                        "  <Output>\n    <PostProcessing time_interval=\"1.0e-6\" var=\"" + c.second +
                            "\"/>\n  </Output>\n");
        WriteFile(folder / "job.xmp", text);
        // An accepted case before this one may have left a job.out. Without the removal, the check
        // at the end that a refused run writes none could fail on the old file.
        fs::remove(folder / "job.out");
        const Outcome check = Scrutel({"job"}, folder);
        const Outcome run = Start(TOLVAPP_PROGRAM, {"job", "-nsteps", "1"}, folder);
        if (c.count == 0) {
            EXPECT_EQ(check.code, 0) << check.out;
            EXPECT_EQ(run.code, 0) << run.out << run.err;
            continue;
        }
        const std::string n = std::to_string(c.count), line = std::to_string(c.line);
        EXPECT_EQ(check.code, 120);
        EXPECT_EQ(check.out, "The attribute 'var' value selects " + n +
                                 " output variables with the material number, more than the 20 the solver takes "
                                 "in line " + line + ".\n");
        EXPECT_EQ(run.code, 1);
        // Compared as a whole: the solver may print these two lines and nothing else, so the
        // reason appears once and nothing of a run comes before it.
        EXPECT_EQ(run.out + run.err, "*** INPUT ERROR *** Maximum number of output variables exceeded: PostProcessing "
                                     "var selects " + n + " with the material number, at most 20 (line " + line + ")\n"
                                     "Error in parsing input data file 'job.xmp' !\n");
        EXPECT_FALSE(fs::exists(folder / "job.out"));
    }
}

// A gas run of more steps than the limit is refused by both programs with
// one text, the lattice worked out from the file as the grid lays it (with
// and without GIMP's extra layer); a run the checker cannot judge (a result
// file larger than the disk) is the solver's alone.
TEST(ScrutelProgram, AGasRunOfMoreStepsThanTheLimitIsRefusedByBothWithOneText)
{
    const std::string gas = ReadFile(Source / "examples/gas-blast/gas_blast.xmp");
    const std::string end = "<EndTime value=\"0.05\"/>", interval = "time_interval=\"0.01\"";
    const std::string steps = "*** Input Error *** The gas solver would take ";
    const struct {
        const char* name;
        std::string text;
        // Besides a message or nothing, it can hold the marker "disk": the checker must then pass
        // the file, and the solver is not started in this test.
        std::string refusal; // empty: both run it
    } cases[] = {
        {"the example", gas, ""},
        {"print_time 1e-30", With(gas, "print_time=\"0.01\"", "print_time=\"1e-30\""), ""},
        {"time_interval 1e-30", With(gas, interval, "time_interval=\"1e-30\""),
         steps + "5e+28 steps to the end time 0.05 (its step 0.005071 at t = 0, a result zone every 1e-30), more than 1e8"},
        {"end time 1e6", With(gas, end, "<EndTime value=\"1e6\"/>"),
         steps + "2e+08 steps to the end time 1e+06 (its step 0.005071 at t = 0, a result zone every 0.01), more than "
                 "1e8"},
        {"end time 4e5", With(gas, end, "<EndTime value=\"4e5\"/>"), "disk"},
        {"end time 4e5, GIMP and a coarser grid",
         With(With(With(gas, end, "<EndTime value=\"4e5\"/>"), "gimp=\"0\"", "gimp=\"1\""),
              "dx=\"0.01\" dy=\"0.01\" dz=\"0.01\"", "dx=\"0.005\" dy=\"0.02\" dz=\"0.02\""),
         steps + "1.6e+08 steps to the end time 4e+05 (its step 0.002535 at t = 0, a result zone every 0.01), more "
                 "than 1e8"},
    };
    const fs::path folder = ScratchFolder();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(folder / "job.xmp", c.text);
        const Outcome check = Scrutel({"job"}, folder);
        if (c.refusal.empty() || c.refusal == "disk") {
            EXPECT_EQ(check.code, 0) << check.out;
            if (c.refusal.empty()) {
                // Accepted rows are started with -nsteps 1, which is enough to show that the
                // solver takes the file.
                const Outcome run = Start(TOLVAPP_PROGRAM, {"job", "-nsteps", "1"}, folder);
                EXPECT_EQ(run.code, 0) << run.out << run.err;
            }
            continue;
        }
        EXPECT_EQ(check.code, 120);
        EXPECT_EQ(check.out, c.refusal + "\n");
        // Started without -nsteps, unlike the accepted rows, so that the solver faces the run to
        // the full end time, which is what it must refuse.
        const Outcome run = Start(TOLVAPP_PROGRAM, {"job"}, folder);
        EXPECT_EQ(run.code, 1);
        EXPECT_NE((run.out + run.err).find(c.refusal + "\n"), std::string::npos) << run.out << run.err;
    }
}

// What the model set-up refuses for a cause the file shows (a body's
// material that no Material defines or whose strength model has no update
// for the body's points, more time-history curves than the writer holds,
// particle bodies beside finite-element bodies that are not coupled to
// them, values its reader refuses, materials built without a constant or
// an equation of state they need, a grid turned inside out, the implicit
// solver on what it cannot move, a block none of whose points lies in the
// grid), the checker refuses with the solver's own line; the neighbours that
// the solver runs pass both.
TEST(ScrutelProgram, WhatTheModelSetUpRefusesIsRefusedWithTheSolversReason)
{
    const std::string block = ReadFile(Source / "examples/block-impact/block_impact.xmp");
    const std::string coupled = ReadFile(Source / "examples/fe-mp-impact/fe_mp_impact.xmp");
    const std::string hexahedra = ReadFile(Source / "examples/fem-bar-wall/fem_bar_wall.xmp");
    const std::string net = ReadFile(Source / "examples/net-impact/net_impact.xmp");
    const std::string column = ReadFile(Source / "examples/implicit-column/implicit_column.xmp");
    const std::string bars = ReadFile(Source / "examples/two-bars/two_bars.xmp");
    const std::string adaptive = ReadFile(Source / "examples/adaptive-impact/adaptive_impact.xmp");
    // Makes the edits in the order given, each at the first match in the text as already changed.
    // An edit may therefore look for text that an earlier one put in. A missing text fails the
    // test but leaves the other edits in effect.
    auto with = [](std::string text, const std::vector<std::pair<std::string, std::string>>& edits) {
        for (const auto& e : edits) {
            const std::size_t at = text.find(e.first);
            EXPECT_NE(at, std::string::npos) << e.first;
            if (at != std::string::npos)
                text.replace(at, e.first.size(), e.second);
        }
        return text;
    };
    // Has to match the strength model in the block example exactly. It is both the text that rows
    // replace and a valid model that rows build extra materials from.
    const std::string iso = "<StrengthModel type=\"IsoElastic\" Young=\"2.0e11\" Poisson=\"0.3\"/>";
    // One whole line of the example with its indentation and line end. It serves to find the
    // original time history and is then repeated to make many curves.
    const std::string probe = "      <Particle x=\"0.00075\" y=\"0.005\" z=\"0.005\"/>\n";
    // Curves are counted as variables times particles, summed over the histories, plus the two
    // energy curves. A variable named twice counts once, so "pres|velocity_0|pres" with 127
    // particles gives 2 * 127 + 2 = 256 and is refused. Two histories of "pres|seqv" with 64
    // particles each give 258, while one variable with 253 particles gives exactly 255 and runs.
    auto probes = [&](const char* var, int n, int histories = 1) {
        std::string history;
        for (int h = 0; h < histories; ++h) {
            history += "    <TimeHistory var=\"" + std::string(var) + "\">\n";
            for (int i = 0; i < n; ++i)
                history += probe;
            history += "    </TimeHistory>\n";
        }
        return with(block, {{"    <TimeHistory var=\"pres|velocity_0\">\n" + probe + "    </TimeHistory>\n", history}});
    };
    const std::string coupling = "<FEMSetting CoupleFEM_MPM=\"1\">";
    const struct {
        const char* name;
        // For the rows that move the block, work out its first point: it lies half a cell,
        // 0.00025, beyond x0. With x0 = 0.0149 it is at 0.01515, past the grid's face at 0.015, so
        // the body counts as outside although its edge is within. With x0 = 0.01475 the point
        // falls on the face itself, and that is accepted.
        std::string text;
        // The whole line without its line end. It is the solver's wording, which the checker must
        // give unchanged, so a change of the text in one program has to be made in the other as
        // well.
        const char* refusal; // empty: both run it
    } cases[] = {
        {"a particle block of a material no Material defines", with(block, {{"material=\"steel\"", "material=\"iron\""}}),
         "Can't find the material iron at the body block"},
        {"a hexahedron body of a material no Material defines",
         with(hexahedra, {{"material=\"steel\"", "material=\"aluminium\""}}),
         "Can't find the material aluminium at the body bar"},
        {"Elastic_1D on a particle block", with(block, {{iso, "<StrengthModel type=\"Elastic_1D\" Young=\"2.0e11\" Poisson=\"0\"/>"}}),
         "*** Input Error *** Material steel (Elastic_1D) cannot be used by the Block body block"},
        {"Elastic_2D on a particle block", with(block, {{iso, "<StrengthModel type=\"Elastic_2D\" Young=\"2.0e11\" Poisson=\"0.3\"/>"}}),
         "*** Input Error *** Material steel (Elastic_2D) cannot be used by the Block body block"},
        {"Elastic_1D on a particle sphere beside a net", with(net, {{"type=\"Sphere\" material=\"steel\"", "type=\"Sphere\" material=\"nylon\""}}),
         "*** Input Error *** Material nylon (Elastic_1D) cannot be used by the Sphere body sphere"},
        {"Elastic_1D on the net's bars", net, ""},
        {"256 curves: the energies and 127 particles of two variables", probes("pres|velocity_0|pres", 127),
         "*** INPUT ERROR *** More than 255 time-history curves of particles, the 2 energy curves counted"},
        {"258 curves: the energies and two time histories", probes("pres|seqv", 64, 2),
         "*** INPUT ERROR *** More than 255 time-history curves of particles, the 2 energy curves counted"},
        {"255 curves: the energies and 253 particles of one variable", probes("pres", 253), ""},
        {"particles beside hexahedra, not coupled", with(coupled, {{coupling, "<FEMSetting>"}}),
         "*** Input Error *** Particle bodies together with finite-element bodies need FEMSetting CoupleFEM_MPM"},
        {"particles beside hexahedra, coupling 0", with(coupled, {{coupling, "<FEMSetting CoupleFEM_MPM=\"0\">"}}),
         "*** Input Error *** Particle bodies together with finite-element bodies need FEMSetting CoupleFEM_MPM"},
        {"particles beside hexahedra, coupled", coupled, ""},
        // Only the explicit solver holds a free particle body under USL.
        {"USL for the net and the sphere (hybrid)", with(net, {{"algorithm=\"MUSL\"", "algorithm=\"USL\""}}),
         "*** Input Error *** USL is not offered for particle bodies by the hybrid solver: a free body's stress grows "
         "without bound where a node holds a sliver of a point's mass; use MUSL"},
        {"USL for the net alone (hybrid)",
         with(net, {{"algorithm=\"MUSL\"", "algorithm=\"USL\""},
                    {"type=\"Sphere\" material=\"steel\"", "type=\"Sphere\" material=\"steel\" ForBoolBody=\"1\""}}),
         ""},
        {"USL on the adaptive grid", with(adaptive, {{"algorithm=\"MUSL\"", "algorithm=\"USL\""}}),
         "*** Input Error *** USL is not offered for particle bodies by the adaptive solver: a free body's stress "
         "grows without bound where a node holds a sliver of a point's mass; use MUSL"},
        {"USL for the block (explicit)", with(block, {{"algorithm=\"MUSL\"", "algorithm=\"USL\""}}), ""},
        // Values the solver's reader refuses, each at and beyond its limit.
        {"coupling -1", with(coupled, {{coupling, "<FEMSetting CoupleFEM_MPM=\"-1\">"}}),
         "*** Input Error *** FEMSetting CoupleFEM_MPM must be between 0 and 4294967295: '-1'"},
        {"coupling 0.5", with(coupled, {{coupling, "<FEMSetting CoupleFEM_MPM=\"0.5\">"}}),
         "*** Input Error *** FEMSetting CoupleFEM_MPM is not an integer: '0.5'"},
        {"coupling 1e-9", with(coupled, {{coupling, "<FEMSetting CoupleFEM_MPM=\"1e-9\">"}}),
         "*** Input Error *** FEMSetting CoupleFEM_MPM is not an integer: '1e-9'"},
        {"coupling 99999999999", with(coupled, {{coupling, "<FEMSetting CoupleFEM_MPM=\"99999999999\">"}}),
         "*** Input Error *** FEMSetting CoupleFEM_MPM is not an integer: '99999999999'"},
        {"coupling 2", with(coupled, {{coupling, "<FEMSetting CoupleFEM_MPM=\"2\">"}}), ""},
        {"explicit step factor 1", with(block, {{"factor=\"0.6\"", "factor=\"1\""}}), ""},
        {"explicit step factor 1.001", with(block, {{"factor=\"0.6\"", "factor=\"1.001\""}}),
         "*** Input Error *** TimeStep factor must be at most 1 for an explicit solver: '1.001'"},
        {"implicit step factor 100", with(column, {{"factor=\"5\"", "factor=\"100\""}}), ""},
        {"implicit step factor 100.5", with(column, {{"factor=\"5\"", "factor=\"100.5\""}}),
         "*** Input Error *** TimeStep factor must be at most 100 for the implicit solver: '100.5'"},
        {"a material defined twice",
         with(block, {{"  <Component", "  <Material name=\"steel\"><ReferenceDensity value=\"7850\"/>" + iso +
                                           "</Material>\n  <Component"}}),
         "*** Input Error *** Material steel is defined twice (line 10)"},
        {"Young missing", with(block, {{" Young=\"2.0e11\"", ""}}),
         "*** Input Error *** StrengthModel Young is missing: it must be a positive number"},
        {"Young missing from a material no body uses",
         with(block, {{"  <Component", "  <Material name=\"spare\"><ReferenceDensity value=\"7850\"/>"
                                           "<StrengthModel type=\"IsoElastic\" Poisson=\"0.3\"/></Material>\n  <Component"}}),
         "*** Input Error *** StrengthModel Young is missing: it must be a positive number"},
        {"RHT without an equation of state", with(block, {{iso, "<StrengthModel type=\"RHT\" Young=\"2.0e11\" Poisson=\"0.3\"/>"}}),
         "*** Input Error *** EOS is mandatory for RHT material model"},
        {"TCK_RHT without an equation of state", with(block, {{iso, "<StrengthModel type=\"TCK_RHT\" Young=\"2.0e11\" Poisson=\"0.3\"/>"}}),
         "*** Input Error *** EOS is mandatory for TCK_RHT material model"},
        {"a grid whose low x bound lies above its high one", with(block, {{"<XMin value=\"0\"", "<XMin value=\"0.016\""}}),
         "*** Input Error *** The low boundary of the grid is higher than the up one! "},
        {"a grid of no width in x", with(block, {{"<XMin value=\"0\"", "<XMin value=\"0.015\""}}),
         "*** Input Error *** The low boundary of the grid is higher than the up one! "},
        {"implicit on hexahedra", with(hexahedra, {{"Integration=\"expl\"", "Integration=\"impl\""}}),
         "*** Input Error *** The implicit MPM solver takes particle bodies only"},
        {"implicit on particles beside hexahedra", with(coupled, {{"Integration=\"expl\"", "Integration=\"impl\""}}),
         "*** Input Error *** The implicit MPM solver takes particle bodies only"},
        {"implicit on a net", with(net, {{"Integration=\"expl\"", "Integration=\"impl\""}}),
         "*** Input Error *** The implicit MPM solver takes particle bodies only"},
        {"implicit with grid contact", with(bars, {{"Integration=\"expl\"", "Integration=\"impl\""}}),
         "*** Input Error *** The implicit MPM solver takes no grid contact"},
        {"implicit on the adaptive grid", with(adaptive, {{"Integration=\"expl\"", "Integration=\"impl\""}}),
         "*** Input Error *** The implicit MPM solver needs a regular grid"},
        {"coupling on a net", with(net, {{"<Solution algorithm=\"MUSL\" Integration=\"expl\">",
                                          "<Solution algorithm=\"MUSL\" Integration=\"expl\"><FEMSetting CoupleFEM_MPM=\"1\"/>"}}),
         "*** Input Error *** The coupled finite element / material point solver takes particle and hexahedron bodies only"},
        {"an adaptive grid without its solver", with(adaptive, {{" AdaptiveExplicit=\"1\"", ""}}),
         "*** Input Error *** An adaptive grid and the Solution attribute AdaptiveExplicit go together"},
        // The grid spans x from 0 to 0.015; the block's points lie at the
        // centres of its 0.0005 cells, so a block may reach into the grid
        // and still have none of them inside.
        {"a block wholly beyond the grid's high x face", with(block, {{"x0=\"0.0005\"", "x0=\"0.02\""}}),
         "*** Input Error *** The body block lies outside the grid"},
        {"a block wholly below the grid's low x face", with(block, {{"x0=\"0.0005\"", "x0=\"-0.0105\""}}),
         "*** Input Error *** The body block lies outside the grid"},
        {"a block partly inside the grid", with(block, {{"x0=\"0.0005\"", "x0=\"0.01\""}}), ""},
        {"a block touching the grid's high x face", with(block, {{"x0=\"0.0005\"", "x0=\"0.015\""}}),
         "*** Input Error *** The body block lies outside the grid"},
        {"a block reaching into the grid less than half its spacing",
         with(block, {{"x0=\"0.0005\"", "x0=\"0.0149\""}}), "*** Input Error *** The body block lies outside the grid"},
        {"a block whose first points lie on the grid's high x face",
         with(block, {{"x0=\"0.0005\"", "x0=\"0.01475\""}}), ""},
        {"a block wholly outside a GIMP grid's inner box",
         with(block, {{"x0=\"0.0005\"", "x0=\"0.015\""}, {"gimp=\"0\"", "gimp=\"1\""}}),
         "*** Input Error *** The body block lies outside the grid"},
        // Every body kind is made as the set-up makes it and judged by its
        // points: particles, or the nodes of elements.
        {"a net typed a unit off (x0 1.25, the grid to 0.1125)", with(net, {{"x0=\"0.00125\"", "x0=\"1.25\""}}),
         "*** Input Error *** The body net lies outside the grid"},
        {"a sphere beyond the grid beside a net", with(net, {{"x0=\"0.05125\"", "x0=\"0.2\""}}),
         "*** Input Error *** The body sphere lies outside the grid"},
        {"the coupled plate beyond the grid (x0 0.058, the grid to 0.018)",
         with(coupled, {{"x0=\"0\" y0=\"0\" z0=\"0\"", "x0=\"0.058\" y0=\"0\" z0=\"0\""}}),
         "*** Input Error *** The body plate lies outside the grid"},
        // The coupled solver maps a hexahedron node less than a cell past a
        // face onto the face.
        {"the coupled plate half a cell past the grid's face",
         with(coupled, {{"x0=\"0\" y0=\"0\" z0=\"0\"", "x0=\"0.0185\" y0=\"0\" z0=\"0\""}}), ""},
        {"hexahedra beyond the grid (finite element solver)", with(hexahedra, {{"x0=\"0\"", "x0=\"0.03\""}}),
         "*** Input Error *** The body bar lies outside the grid"},
        {"contact asked of the finite element solver",
         with(hexahedra, {{"  <Solution", "  <Contact enable=\"1\" ContactType=\"1\"/>\n  <Solution"}}),
         "*** Input Error *** The finite element solver has no contact between bodies (Contact enable, FEMSetting "
         "FEMContact): bodies that meet need the coupled solver, FEMSetting CoupleFEM_MPM=\"1\""},
        {"FEMContact asked of the finite element solver",
         with(hexahedra, {{"<FEMSetting>", "<FEMSetting FEMContact=\"1\">"}}),
         "*** Input Error *** The finite element solver has no contact between bodies (Contact enable, FEMSetting "
         "FEMContact): bodies that meet need the coupled solver, FEMSetting CoupleFEM_MPM=\"1\""},
        {"contact in the coupled solver", coupled, ""},
    };
    const fs::path folder = ScratchFolder();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(folder / "job.xmp", c.text);
        const Outcome check = Scrutel({"job"}, folder);
        // The solver runs for refused rows too. A row thus shows that both programs agree and not
        // only that the checker has an opinion.
        const Outcome run = Start(TOLVAPP_PROGRAM, {"job", "-nsteps", "1"}, folder);
        if (*c.refusal == '\0') {
            EXPECT_EQ(check.code, 0) << check.out;
            EXPECT_EQ(run.code, 0) << run.out << run.err;
            continue;
        }
        EXPECT_EQ(check.code, 120);
        // The checker must print this one line and nothing more. From the solver it is enough that
        // the line occurs among its output and that the code is not 0.
        EXPECT_EQ(check.out, std::string(c.refusal) + "\n");
        EXPECT_NE(run.code, 0);
        EXPECT_NE((run.out + run.err).find(std::string(c.refusal) + "\n"), std::string::npos) << run.out << run.err;
    }
}

// Values the checker refuses, the solver refuses too (each with its own
// text): a negative time between outputs or reports, friction coefficient or
// detonation time, an output variable written in another case or naming
// none, and a file without an end time. Before, the solver ran each: a
// negative gas interval with a tenth of the end time, friction -0.5 as
// none, "Density" left out of the frames, no end time for one step. Their
// neighbours at 0 and in the right case pass both.
TEST(ScrutelProgram, ValuesTheCheckerRefusesTheSolverRefuses)
{
    const std::string block = ReadFile(Source / "examples/block-impact/block_impact.xmp");
    const std::string gas = ReadFile(Source / "examples/gas-blast/gas_blast.xmp");
    const std::string grid = "  <Grid gimp=";
    const std::string output = "  </Output>";
    const struct {
        const char* name;
        std::string text;
        // The message of the checker's own rule for the value, with its line in the file. It also
        // steers the loop: if it is empty, both programs must accept the row and solver is not
        // looked at.
        std::string checker; // empty: both run it
        // The solver words its refusal differently, so it has a text of its own. For the negative
        // times it shows the number it read and not the characters of the file: "-1.0e-6" comes
        // back as '-1e-06'.
        std::string solver;
    } cases[] = {
        {"print_time -2.5e-7", With(block, "print_time=\"2.5e-7\"", "print_time=\"-2.5e-7\""),
         "The attribute 'print_time' value must be positive in line 29.",
         "*** Input Error *** Console print_time must not be negative: '-2.5e-07'"},
        {"time_interval -1e-6", With(block, "time_interval=\"1.0e-6\"", "time_interval=\"-1.0e-6\""),
         "The attribute 'time_interval' value must be positive in line 31.",
         "*** Input Error *** PostProcessing time_interval must not be negative: '-1e-06'"},
        {"gas time_interval -0.01", With(gas, "time_interval=\"0.01\"", "time_interval=\"-0.01\""),
         "The attribute 'time_interval' value must be positive in line 30.",
         "*** Input Error *** PostProcessing time_interval must not be negative: '-0.01'"},
        {"gas time_interval 0: a tenth of the end time", With(gas, "time_interval=\"0.01\"", "time_interval=\"0\""),
         "", ""},
        {"Restart time_interval -1e-6", With(block, output, "    <Restart time_interval=\"-1e-6\"/>\n" + output),
         "The attribute 'time_interval' value must be positive in line 35.",
         "*** Input Error *** Restart time_interval must not be negative: '-1e-06'"},
        {"friction -0.5",
         With(block, grid, "  <Friction><Coefficient value=\"-0.5\" mat1=\"steel\" mat2=\"steel\"/></Friction>\n" + grid),
         "The attribute 'value' value must be positive in line 16.",
         "*** Input Error *** Friction Coefficient value must not be negative: '-0.5'"},
        {"friction 0",
         With(block, grid, "  <Friction><Coefficient value=\"0\" mat1=\"steel\" mat2=\"steel\"/></Friction>\n" + grid),
         "", ""},
        {"detonation time -1e-6",
         With(block, grid, "  <Detonation><Item type=\"point\" time=\"-1e-6\" x=\"0\" y=\"0\" z=\"0\"/></Detonation>\n" + grid),
         "The attribute 'time' value must be positive in line 16.",
         "*** Input Error *** Detonation Item time must not be negative: '-1e-06'"},
        {"detonation time 0",
         With(block, grid, "  <Detonation><Item type=\"point\" time=\"0\" x=\"0\" y=\"0\" z=\"0\"/></Detonation>\n" + grid),
         "", ""},
        {"var Density", With(block, "var=\"pres|seqv", "var=\"Density|pres|seqv"),
         "The attribute 'var' value is out of range in line 31.",
         "*** Input Error *** PostProcessing var names no output variable: 'Density' (line 31); the name is 'density'"},
        {"var pressure", With(block, "var=\"pres|seqv", "var=\"pressure|seqv"),
         "The attribute 'var' value is out of range in line 31.",
         "*** Input Error *** PostProcessing var names no output variable: 'pressure' (line 31)"},
        {"var density", With(block, "var=\"pres|seqv", "var=\"density|pres|seqv"), "", ""},
        {"time-history var Pres", With(block, "<TimeHistory var=\"pres|", "<TimeHistory var=\"Pres|"),
         "The attribute 'var' value is out of range in line 32.",
         "*** Input Error *** TimeHistory var names no output variable: 'Pres' (line 32); the name is 'pres'"},
        {"no EndTime", With(block, "    <EndTime value=\"5.0e-6\"/>\n", ""),
         "The number of element 'EndTime' is incorrect in line 26.",
         "*** Input Error *** The input has no EndTime element: the Solution element must give the run's end time"},
        {"gas without EndTime", With(gas, "<EndTime value=\"0.05\"/>", ""),
         "The number of element 'EndTime' is incorrect in line 27.",
         "*** Input Error *** The input has no EndTime element: the Solution element must give the run's end time"},
    };
    const fs::path folder = ScratchFolder();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(folder / "job.xmp", c.text);
        const Outcome check = Scrutel({"job"}, folder);
        const Outcome run = Start(TOLVAPP_PROGRAM, {"job", "-nsteps", "1"}, folder);
        if (c.checker.empty()) {
            EXPECT_EQ(check.code, 0) << check.out;
            EXPECT_EQ(run.code, 0) << run.out << run.err;
            continue;
        }
        EXPECT_EQ(check.code, 120);
        EXPECT_EQ(check.out, c.checker + "\n");
        EXPECT_EQ(run.code, 1);
        EXPECT_NE((run.out + run.err).find(c.solver + "\n"), std::string::npos) << run.out << run.err;
        // No "T=" in the output: the solver must refuse before it reports a time of the run, not
        // stop during it.
        EXPECT_EQ((run.out + run.err).find("T="), std::string::npos) << run.out;
    }
}

// The explicit solver reads the contact type from Contact contact_type, the
// coupled, hybrid and adaptive solvers from ContactType. A contact type
// given under the other key is left out: both programs say so in one text
// (the checker before its verdict, the run at its set-up, in its log too),
// and the run goes on. Before, a model copied between the kinds ran another
// contact with no word.
TEST(ScrutelProgram, AContactTypeUnderAKeyTheSolverDoesNotReadIsSaidByBoth)
{
    const std::string bars = ReadFile(Source / "examples/two-bars/two_bars.xmp");
    const std::string net = ReadFile(Source / "examples/net-impact/net_impact.xmp");
    const std::string coupled = ReadFile(Source / "examples/fe-mp-impact/fe_mp_impact.xmp");
    // The contact attribute as the examples spell it. two_bars uses the key of the explicit
    // solver; the net and the coupled example use the other one, so that swapping the text gives a
    // solver the key it does not read.
    const std::string explicitType = "contact_type=\"0\"", hybridType = "ContactType=\"1\"";
    const std::string warning = "+++ Warning +++  The ";
    const struct {
        const char* name;
        std::string text;
        // The warning without its line end. It names the value left out and what is used instead:
        // contact type 0 if the right key is absent, or the value of the right key if both are
        // given. With enable="0" nothing is said, as no contact is asked for.
        std::string said; // empty: nothing
    } cases[] = {
        {"explicit, contact_type", bars, ""},
        {"explicit, ContactType", With(bars, explicitType, "ContactType=\"1\""),
         warning + "explicit MPM solver reads the contact type from Contact contact_type, not ContactType: "
                   "ContactType=\"1\" is left out and contact type 0 is used"},
        {"explicit, both", With(bars, explicitType, "contact_type=\"1\" ContactType=\"2\""),
         warning + "explicit MPM solver reads the contact type from Contact contact_type, not ContactType: "
                   "ContactType=\"2\" is left out and contact type 1 is used"},
        {"explicit, ContactType with contact off", With(bars, "enable=\"1\" " + explicitType, "enable=\"0\" ContactType=\"1\""),
         ""},
        {"hybrid, ContactType", net, ""},
        {"hybrid, contact_type", With(net, hybridType, "contact_type=\"1\""),
         warning + "hybrid solver reads the contact type from Contact ContactType, not contact_type: "
                   "contact_type=\"1\" is left out and its one contact is used whatever the type"},
        {"coupled, contact_type", With(coupled, hybridType, "contact_type=\"2\""),
         warning + "coupled solver reads the contact type from Contact ContactType, not contact_type: "
                   "contact_type=\"2\" is left out and its one contact is used whatever the type"},
    };
    const fs::path folder = ScratchFolder();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(folder / "job.xmp", c.text);
        const Outcome check = Scrutel({"job"}, folder);
        const Outcome run = Start(TOLVAPP_PROGRAM, {"job", "-nsteps", "1"}, folder);
        // The warning changes no verdict: both programs must end with 0 in every row, with or
        // without it.
        EXPECT_EQ(check.code, 0) << check.out;
        EXPECT_EQ(run.code, 0) << run.out << run.err;
        const std::string passed = "Have checked the input file 'job.xmp' successfully!\n";
        if (c.said.empty()) {
            EXPECT_EQ(check.out, passed);
            // Searches for the opening words only, so a warning of this kind about any solver
            // would be found.
            EXPECT_EQ((run.out + run.err).find("+++ Warning +++  The " ), std::string::npos) << run.out;
            continue;
        }
        // Compared as a whole, which fixes the order too: the warning comes first and the verdict
        // is the last line.
        EXPECT_EQ(check.out, c.said + "\n" + passed);
        // Looked for on the solver's standard output alone. The same line must also be in job.out,
        // which the solver writes into the folder it runs in.
        EXPECT_NE(run.out.find(c.said + "\n"), std::string::npos) << run.out << run.err;
        EXPECT_NE(ReadFile(folder / "job.out").find(c.said + "\n"), std::string::npos);
    }
}

// A verdict that cannot be written (standard output on a full device, or a
// pipe whose reader went away) is no success: the program says so on
// standard error and ends with 120, never by SIGPIPE. The child gets the
// default action for SIGPIPE whatever this test program's setting.
TEST(ScrutelProgram, AVerdictThatCannotBeWrittenIsNoSuccess)
{
    const fs::path folder = ScratchFolder();
    fs::copy_file(Source / "examples/block-impact/block_impact.xmp", folder / "job.xmp");
    const fs::path err = folder / "err.txt";
    posix_spawnattr_t attributes;
    // One attribute object serves all four starts and is destroyed after the loops.
    posix_spawnattr_init(&attributes);
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &pipeSignal);
    // The set of signals takes effect only with this flag. Without it the child would inherit an
    // ignored SIGPIPE from this process, and the test could not tell whether the program itself
    // deals with the signal.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    const std::string program = SCRUTEL_PROGRAM;
    for (const bool pipe : {false, true}) {
        // Two verdicts with different codes: "job" conforms, while "job.txt" is refused for its
        // extension. Together with the two kinds of output this makes four runs.
        for (const char* name : {"job", "job.txt"}) {
            SCOPED_TRACE(std::string(name) + (pipe ? " to a pipe whose reader went away" : " to /dev/full"));
            int ends[2] = {-1, -1};
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
            if (pipe) {
                // The read end is closed before the child starts, so no process holds it and a
                // write to the pipe must fail. Closed only later, the child's text could still fit
                // into the pipe's buffer and the write would succeed.
                ASSERT_EQ(::pipe(ends), 0);
                ::close(ends[0]);
                posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
            } else {
                // On Linux, /dev/full can be opened for writing but fails each write with "no
                // space left on device". The open thus succeeds and the error shows only when the
                // program writes or flushes its text.
                posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
            }
            posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(name), nullptr};
            pid_t pid = -1;
            const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
            posix_spawn_file_actions_destroy(&actions);
            // The child has its own copy of the write end. This one is closed before the assertion
            // below, which may leave the test, so the descriptor does not stay open.
            if (pipe)
                ::close(ends[1]);
            ASSERT_EQ(spawned, 0);
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            // Death by a signal, SIGPIPE above all, ends the test here with the signal's number.
            // The exit status is defined only for a child that exited by itself, so this has to
            // come before it is read.
            ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
            // The conforming file's 0 turns into 120; a refusal keeps its code.
            EXPECT_EQ(WEXITSTATUS(status), std::string(name) == "job" ? 120 : 110);
            // Each start truncates the file, so it holds the text of this run only: one line, the
            // same for both verdicts and both kinds of output.
            EXPECT_EQ(ReadFile(err), "Error: Cannot write the standard output.\n");
        }
    }
    posix_spawnattr_destroy(&attributes);
}
