// Bad input for every solver kind: a material on a body whose points it does
// not serve, runs that would never end, nonsense values and codes, refusals
// with their reasons, and restart databases out of any physical range.

#include "mpm/Tolva.h"

#include "domain/Domain.h"
#include "input/CaptureStreams.h"
#include "material/MatGeneric.h"
#include "mpm/WriterTestUtil.h"
#include "solver/Solver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace writertest;

namespace {

// A material of each strength model keyword, with constants it runs with:
// the StrengthModel attributes, the equation of state element (or none) and
// the reference density.
struct MaterialCase
{
    // The StrengthModel type, also passed to MaterialServes and searched for in the refusal
    // message, so it must match the program's own spelling exactly.
    const char* Keyword;
    // Written inside the StrengthModel tag after one space, so the text starts with an attribute
    // and carries no leading space. It is empty for Rigid, which runs without constants.
    std::string Attributes;
    // A whole EquationOfState element, placed after StrengthModel in the material, or empty for a
    // model that is given none here.
    std::string Eos;
    // Streamed as a plain number into ReferenceDensity. It also takes part in the limit on the
    // wave speed sqrt(Young / density), so density and Young have to fit each other.
    double Density;
};

// Elastic constants and first yield stress shared by the metal models. The string ends without a
// space, so each row that appends constants starts its own text with one; otherwise two attributes
// would run together and the XML would not parse.
const std::string kMetal = "Young=\"2e11\" Poisson=\"0.3\" Yield0=\"4e8\"";
// Shared by RHT and TCK_RHT, the latter adding its k, m, KIC and SFMax behind a leading space. A
// change here alters both rows.
const std::string kRht =
    "Young=\"3.5e10\" Poisson=\"0.2\" fc=\"35e6\" ft_fc=\"0.1\" fs_fc=\"0.18\" A=\"1.6\" N=\"0.61\" Q20=\"0.6805\" "
    "BQ=\"0.0105\" TENSRAT=\"0.7\" COMPRAT=\"0.53\" PREFACT=\"2\" B=\"1.6\" M=\"0.61\" alpha=\"0.032\" "
    "delta=\"0.036\" epso=\"1\" CapFlag=\"1\" D1=\"0.04\" D2=\"1\" EFMin=\"0.01\" SHRATD=\"0.13\"";
// The equation of state of both RHT rows, which differ only in their strength attributes.
const std::string kConcreteEos = "<EquationOfState type=\"Gruneisen\" C0=\"3000\" S1=\"1.5\" gamma0=\"0\"/>";

// The order of the rows is part of the contract: later tests pick rows by index, 0 for IsoElastic,
// 7 for ShellIsoElastic, 13 for Elastic_1D and 17 for Elastic_2D. Add new rows at the end, or
// adjust those indices, since the edits made on these models search for the exact attribute text
// of the row.
const std::vector<MaterialCase>& MaterialCases()
{
    // Built on the first call, which comes from a running test and so after the namespace strings
    // above are initialised. Being static, the table also lets callers keep references to its
    // rows.
    static const std::vector<MaterialCase> cases = {
        {"IsoElastic", "Young=\"2e11\" Poisson=\"0.3\"", "", 7800},
        {"HighExpBurn", "D=\"6930\" PCJ=\"2.1e10\" beta=\"0\"",
         "<EquationOfState type=\"JWL\" A=\"3.712e11\" B=\"3.231e9\" R1=\"4.15\" R2=\"0.95\" w=\"0.3\"/>", 1630},
        {"Null", "pmin=\"-1e5\"", "<EquationOfState type=\"Gruneisen\" C0=\"1480\" S1=\"1.75\" gamma0=\"0.5\"/>",
         1000},
        {"CauchyElastic", "Young=\"2e11\" Poisson=\"0.3\"", "", 7800},
        {"MooneyRivlin", "Mr_A2=\"2e5\" Mr_B2=\"5e4\" Poisson=\"0.49\"", "", 1100},
        {"Rigid", "", "", 7800},
        {"Viscoelastic", "Young=\"3e9\" Poisson=\"0.35\" G0=\"2e9\" Ginf=\"1e9\" beta=\"100\"", "", 1200},
        {"ShellIsoElastic", "Young=\"7e10\" Poisson=\"0.33\" Kappa=\"0.8333\"", "", 2700},
        {"ElaPlastic", kMetal, "", 7800},
        {"IsoHarden", kMetal + " TangMod=\"1e10\"", "", 7800},
        {"ShellIsoHarden", kMetal + " TangMod=\"1e10\" Kappa=\"0.8\"", "", 7800},
        {"JohnsonCook",
         kMetal + " B=\"5.1e8\" n=\"0.26\" C=\"0.014\" m=\"1.03\" epso=\"1\" melt=\"1793\" SpecHeat=\"477\"", "",
         7800},
        {"SimJohnsonCook", kMetal + " B=\"5.1e8\" n=\"0.26\" C=\"0.014\" epso=\"1\"", "", 7800},
        {"Elastic_1D", "Young=\"2e11\" Poisson=\"0.3\"", "", 7800},
        {"LinHarElaPlastic_1D", kMetal + " TangMod=\"1e10\"", "", 7800},
        {"SimJohnsonCook_1D", kMetal + " B=\"5.1e8\" n=\"0.26\" C=\"0.014\" epso=\"1\"", "", 7800},
        {"JohnsonCook_1D",
         kMetal + " B=\"5.1e8\" n=\"0.26\" C=\"0.014\" m=\"1.03\" epso=\"1\" melt=\"1793\" roomt=\"293\" "
                  "plaworkcoef=\"0.9\"",
         "", 7800},
        {"Elastic_2D", "Young=\"2e11\" Poisson=\"0.3\"", "", 7800},
        {"Gurson",
         kMetal + " q1=\"1.5\" q2=\"1\" fc=\"0.15\" ffa=\"0.25\" f0=\"0.01\" fN=\"0.04\" sN=\"0.1\" eN=\"0.3\" "
                  "B=\"3e8\" C=\"0.02\" n=\"0.4\" epmax=\"0.8\"",
         "", 7800},
        {"HolmquistJohnsonCook",
         "Young=\"3.5e10\" Poisson=\"0.2\" A=\"0.79\" B=\"1.6\" N=\"0.61\" C=\"0.007\" fc=\"48e6\" SMax=\"7\" "
         "EFMin=\"0.01\" D1=\"0.04\" D2=\"1\" T=\"4e6\" epso=\"1\"",
         "<EquationOfState type=\"HolmquistJohnsonCook\" PCrush=\"16e6\" MuCrush=\"0.001\" K1=\"85e9\" "
         "K2=\"-171e9\" K3=\"208e9\" PLock=\"800e6\" MuLock=\"0.1\"/>",
         2400},
        {"JH2",
         "Young=\"3e11\" Poisson=\"0.22\" A=\"0.93\" B=\"0.31\" C=\"0.1\" M=\"0.6\" N=\"0.6\" epso=\"1\" "
         "T=\"0.2e9\" Shel=\"2e9\" Phel=\"1.46e9\" beta=\"1\" D1=\"0.005\" D2=\"1\" K2=\"-160e9\" K3=\"2774e9\"",
         "", 3700},
        {"RHT", kRht, kConcreteEos, 2300},
        {"TCK",
         "Young=\"5e10\" Poisson=\"0.25\" Cohesion=\"20e6\" FrictionAngle=\"0.5\" OuterVertex=\"0\" k=\"1e24\" "
         "m=\"6\" KIC=\"1e6\"",
         "", 2600},
        {"TCK_HJC",
         "Young=\"3.5e10\" Poisson=\"0.2\" A=\"0.79\" B=\"1.6\" C=\"0.007\" N=\"0.61\" epso=\"1\" SFMax=\"7\" "
         "fc=\"48e6\" T=\"4e6\" D1=\"0.04\" D2=\"1\" EFMin=\"0.01\" PCrush=\"16e6\" MuCrush=\"0.001\" "
         "PLock=\"800e6\" MuLock=\"0.1\" K1=\"85e9\" K2=\"-171e9\" K3=\"208e9\" k=\"1e24\" m=\"6\" KIC=\"1e6\"",
         "", 2400},
        {"TCK_RHT", kRht + " k=\"1e24\" m=\"6\" KIC=\"1e6\" SFMax=\"3\"", kConcreteEos, 2300},
        {"DruckerPrager",
         "Young=\"1e8\" Poisson=\"0.3\" qfai=\"0.3\" kfai=\"1e6\" qpsi=\"0.1\" ten_f=\"5e5\"", "", 1800},
        {"DFFoam",
         "Young=\"1e8\" Poisson=\"0\" Yield0=\"1e6\" alfa=\"2\" epsud=\"0.8\" alal=\"2e6\" gama=\"5e6\" bebe=\"2\" "
         "vole=\"0.5\"",
         "", 300},
    };
    // A reference to the static table, valid for the rest of the program.
    return cases;
}

// A body kind of the table: its keyword, the body element's inside, and
// whether it stands on the adaptive grid.
struct BodyCase
{
    // Used in test traces only. It tells apart the two Block rows, which share keyword, points and
    // geometry.
    const char* Name;
    // The type attribute of the Body element, and the word the refusal message prints before the
    // body's name.
    const char* Keyword;
    // The kind of point the body is made of, as a bit that is tested against the mask from
    // MaterialServes. It never reaches the model text.
    unsigned Points;
    // Everything between the Body tags: the geometry and the initial velocity. Its text is what
    // the edits of later tests search for.
    std::string Inside;
    // Switches two places of the model together: the cell type becomes adaptive and Solution gains
    // AdaptiveExplicit="1".
    bool Adaptive;
};

// Later tests index this table too: 0 plain particles, 2 hexahedra, 3 shells, 4 bars, 5 membranes.
// Keep the order when adding a kind.
const std::vector<BodyCase>& BodyCases()
{
    // One geometry serves the particle, adaptive and hexahedron rows. With a size of 0.002 and a
    // spacing of 0.001 it gives two divisions on each axis, so a run of a few steps is cheap. It
    // lies well inside the 0.008 grid box of ModelText.
    const std::string block = "<Geometry dp=\"0.001\" x0=\"0.002\" y0=\"0.002\" z0=\"0.002\" lx=\"0.002\" "
                              "ly=\"0.002\" lz=\"0.002\"/><InitialVelocity vx=\"-20\" vy=\"0\" vz=\"0\"/>";
    // In the shell row the node_id values count from 0, but the element's id0 to id3 count points
    // from 1. The ids 1, 2, 4, 3 therefore walk round the square: (0.002, 0.002), (0.004, 0.002),
    // (0.004, 0.004), (0.002, 0.004). In the order 1, 2, 3, 4 the outline would cross itself.
    static const std::vector<BodyCase> cases = {
        {"particles", "Block", PointKind::Particle, block, false},
        {"adaptive particles", "Block", PointKind::Particle, block, true},
        {"hexahedra", "BlockForFEM", PointKind::Hexahedron, block, false},
        {"shells", "PointForShell", PointKind::ShellLayer,
         "<Geometry Thickness=\"0.0005\">"
         "<Point node_id=\"0\" x=\"0.002\" y=\"0.002\" z=\"0.004\" DispBC=\"0\" RotBC=\"0\"/>"
         "<Point node_id=\"1\" x=\"0.004\" y=\"0.002\" z=\"0.004\" DispBC=\"0\" RotBC=\"0\"/>"
         "<Point node_id=\"2\" x=\"0.002\" y=\"0.004\" z=\"0.004\" DispBC=\"0\" RotBC=\"0\"/>"
         "<Point node_id=\"3\" x=\"0.004\" y=\"0.004\" z=\"0.004\" DispBC=\"0\" RotBC=\"0\"/>"
         "<Element element_id=\"0\" id0=\"1\" id1=\"2\" id2=\"4\" id3=\"3\"/></Geometry>"
         "<InitialVelocity vx=\"0\" vy=\"0\" vz=\"-20\"/>",
         false},
        {"bars", "LineForBar", PointKind::Bar,
         "<Geometry nb_lines=\"1\" extend_direction=\"0\" expand_direction=\"1\" length=\"0.004\" "
         "element_size=\"0.001\" sectional_area=\"1e-6\" x0=\"0.002\" y0=\"0.004\" z0=\"0.004\"/>"
         "<InitialVelocity vx=\"0\" vy=\"0\" vz=\"-20\"/>",
         false},
        {"membranes", "RectangluarForMembrane", PointKind::Membrane,
         "<Geometry length_direction=\"0\" length=\"0.004\" length_dp=\"0.001\" width_direction=\"1\" "
         "width=\"0.003\" width_dp=\"0.001\" thickness=\"1e-4\" x0=\"0.002\" y0=\"0.002\" z0=\"0.004\"/>"
         "<InitialVelocity vx=\"0\" vy=\"0\" vz=\"-20\"/>",
         false},
    };
    // The local block string is made again on each call, but the table keeps its own copies from
    // the first one.
    return cases;
}

// Joins one material and one body into a complete input. The names are fixed, mat for the material
// and body for the body, and the expected messages quote them. The result is also the raw text
// that Edit works on, so rewording an attribute here can break edits far below.
std::string ModelText(const MaterialCase& m, const BodyCase& b)
{
    std::ostringstream o;
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvantide>\n<Header><Name value=\"job\"/></Header>\n"
      << "<Material name=\"mat\"><ReferenceDensity value=\"" << m.Density << "\"/><StrengthModel type=\""
      << m.Keyword << "\" " << m.Attributes << "/>" << m.Eos << "</Material>\n"
      << "<Component name=\"c\"><Body name=\"body\" type=\"" << b.Keyword << "\" material=\"mat\">" << b.Inside
      << "</Body></Component>\n<Grid gimp=\"0\" mass_cutoff=\"1.0e-12\"><Cell type=\""
      << (b.Adaptive ? "adaptive" : "regular") << "\"><DCell dx=\"0.001\" dy=\"0.001\" dz=\"0.001\"/>"
      << "<XMin value=\"0\" boundary=\"0\"/><XMax value=\"0.008\" boundary=\"0\"/>"
      << "<YMin value=\"0\" boundary=\"0\"/><YMax value=\"0.008\" boundary=\"0\"/>"
      << "<ZMin value=\"0\" boundary=\"0\"/><ZMax value=\"0.008\" boundary=\"0\"/></Cell></Grid>\n"
      << "<Solution algorithm=\"MUSL\" Integration=\"expl\"" << (b.Adaptive ? " AdaptiveExplicit=\"1\"" : "")
      << "><TimeStep factor=\"0.5\"/><EndTime value=\"1e-5\"/></Solution>\n"
      << "<Output><Console print_time=\"1e-6\"/><PostProcessing time_interval=\"1e-5\" tecplot=\"0\" "
         "h5part=\"0\" vtk_data=\"0\" var=\"pres\"/></Output>\n</Orvantide>\n";
    // The end time of 1e-5 s is a loose upper bound here; callers cut the run shorter through the
    // step limit they give to RunJob.
    return o.str();
}

// Runs a job in this process for at most `steps` steps: its status, with the
// console's text in out.
std::int32_t RunJob(const std::string& path, int steps, std::string& out)
{
    // A new program object for each job, so no state of an earlier model, such as its status, is
    // carried into the next.
    CTOLVAPP job;
    // A limit of 0 lets the job run to its own end time, which the shell energy test relies on.
    job.TestSteps = steps;
    // Has to be in place before run starts, since the reader's messages are printed during run and
    // the tests look for them in the captured text.
    CaptureStreams capture;
    try {
        // A CException is swallowed here, because the verdict is read from the job's status and
        // printed text. An exception of another type is not caught and fails the test.
        job.run(path.c_str());
    } catch (const CException&) {
    }
    // Taken after the try block, so the text printed before a throw is kept as well. Standard
    // error is appended behind standard output, so positions in out do not show the order in which
    // the two streams were written.
    out = capture.Out() + capture.Err();
    return job.Status;
}

} // namespace

// Tries the full product of both tables, 27 materials by 6 body kinds or 162 pairs. MaterialServes
// decides which outcome is expected, so the test holds the program's behaviour against the
// program's own table of what serves what.
TEST(BadInput, EveryMaterialOnEveryBodyKindRunsCleanOrIsRefusedByName)
{
    ScratchDir dir;
    std::size_t refused = 0, ran = 0;
    for (const MaterialCase& m : MaterialCases()) {
        // A mask with one bit for each kind of point the model can serve. Zero would mean no kind
        // at all and turn all six pairs into expected refusals, so the test stops there instead of
        // counting them.
        const unsigned serves = MaterialServes(m.Keyword);
        ASSERT_NE(serves, 0u) << m.Keyword;
        for (const BodyCase& b : BodyCases()) {
            SCOPED_TRACE(std::string(m.Keyword) + " on " + b.Name);
            // The same file is overwritten for each pair, which keeps the scratch folder small.
            const std::string path = dir / "job.xmp";
            // The stream is a temporary, so it is flushed and closed at the end of this statement.
            // Held in a named variable, the text could still sit in its buffer when the job opens
            // the file.
            std::ofstream(path) << ModelText(m, b);
            std::string out;
            const std::int32_t status = RunJob(path, 3, out);
            // The full line with its newline, so the material's name, the model, the body type and
            // the body's name all have to agree.
            const std::string refusal = "*** Input Error *** Material mat (" + std::string(m.Keyword) +
                                        ") cannot be used by the " + b.Keyword + " body body\n";
            // No common bit means the body's points are not served: the run must stop in the
            // set-up and give exactly the reason built above.
            if ((serves & b.Points) == 0) {
                EXPECT_EQ(status, CTOLVAPP::StatusInitError) << out;
                EXPECT_NE(out.find(refusal), std::string::npos) << out;
                ++refused;
                continue;
            }
            // A served pair must not get this refusal, whatever else happens to it.
            EXPECT_EQ(out.find(refusal), std::string::npos) << out;
            // The adaptive solver takes a shorter list of strength models.
            if (b.Adaptive && out.find("Can't find " + std::string(m.Keyword) + " strength model") != std::string::npos) {
                // Such a pair adds to neither total, which is why refused and ran together can
                // stay below 162.
                EXPECT_EQ(status, CTOLVAPP::StatusInitError);
                continue;
            }
            EXPECT_EQ(status, CTOLVAPP::StatusOk) << out;
            // A plain search in lower case through all captured text, so a printed value that is
            // not a number fails the pair even when the status is good. A new console message
            // containing these three letters would fail it too.
            EXPECT_EQ(out.find("nan"), std::string::npos) << out;
            EXPECT_EQ(out.find("*** ERROR ***"), std::string::npos) << out;
            ++ran;
        }
    }
    // The one-, two-dimensional and shell models each leave most body kinds.
    EXPECT_GT(refused, 30u);
    // Lower bounds that keep the loop from passing emptily. Out of 162 pairs at least 31 must be
    // refused and 81 must run; if a change in MaterialServes moved many pairs from one side to the
    // other, one of the two would fail.
    EXPECT_GT(ran, 80u);
}

// The model joins a finite element plate of elastic steel with a particle block of the rigid
// material, and CoupleFEM_MPM="1" asks for the coupled solver. The refusal has to name the ball
// and its material, not the plate, whose material is acceptable.
TEST(BadInput, ARigidMaterialIsRefusedByTheCoupledSolver)
{
    ScratchDir dir;
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvantide><Header><Name value=\"job\"/></Header>\n"
        "<Material name=\"wall\"><ReferenceDensity value=\"7800\"/><StrengthModel type=\"Rigid\"/></Material>\n"
        "<Material name=\"steel\"><ReferenceDensity value=\"7800\"/>"
        "<StrengthModel type=\"IsoElastic\" Young=\"2e11\" Poisson=\"0.3\"/></Material>\n"
        "<Component name=\"c\"><Body name=\"plate\" type=\"BlockForFEM\" material=\"steel\">"
        "<Geometry dp=\"0.001\" x0=\"0.002\" y0=\"0.002\" z0=\"0.002\" lx=\"0.002\" ly=\"0.002\" lz=\"0.001\"/>"
        "</Body></Component>\n<Component name=\"d\"><Body name=\"ball\" type=\"Block\" material=\"wall\">"
        "<Geometry dp=\"0.001\" x0=\"0.002\" y0=\"0.002\" z0=\"0.004\" lx=\"0.002\" ly=\"0.002\" lz=\"0.002\"/>"
        "<InitialVelocity vz=\"-20\"/></Body></Component>\n"
        "<Grid gimp=\"0\"><Cell type=\"regular\"><DCell dx=\"0.001\" dy=\"0.001\" dz=\"0.001\"/>"
        "<XMin value=\"0\" boundary=\"0\"/><XMax value=\"0.008\" boundary=\"0\"/>"
        "<YMin value=\"0\" boundary=\"0\"/><YMax value=\"0.008\" boundary=\"0\"/>"
        "<ZMin value=\"0\" boundary=\"0\"/><ZMax value=\"0.008\" boundary=\"0\"/></Cell></Grid>\n"
        "<Contact enable=\"1\" contact_type=\"2\"/>\n"
        "<Solution Integration=\"expl\"><TimeStep factor=\"0.5\"/><EndTime value=\"1e-5\"/>"
        "<FEMSetting CoupleFEM_MPM=\"1\"/></Solution>\n"
        "<Output><Console print_time=\"1e-6\"/><PostProcessing time_interval=\"1e-5\" tecplot=\"0\" var=\"pres\"/>"
        "</Output></Orvantide>\n";
    const std::string path = dir / "job.xmp";
    std::ofstream(path) << text;
    std::string out;
    // The limit of 3 steps only comes into play if the model is accepted after all; the refusal
    // belongs to the set-up.
    EXPECT_EQ(RunJob(path, 3, out), CTOLVAPP::StatusInitError);
    EXPECT_NE(out.find("*** Input Error *** Material wall (Rigid) cannot be used by the Block body ball\n"),
              std::string::npos)
        << out;
}

namespace {

// A small elastic block in a grid box; each case edits this text.
std::string BaseText()
{
    // IsoElastic on the plain particle block. The edits of the tests below count on its exact
    // text, such as Young="2e11" or vx="-20".
    return ModelText(MaterialCases()[0], BodyCases()[0]);
}

// Each edit replaces the first match only, and works on the result of the edits before it. Order
// therefore counts: a material swap must come before a change to one of the new constants.
// Repeating an edit reaches the next match, as when four equal edits raise the four points of a
// shell. Text that is not found fails the test but leaves the model as it was, and the remaining
// edits still run.
std::string Edit(std::string text, const std::vector<std::pair<std::string, std::string>>& edits)
{
    // The text came in by value, so the caller's base model stays unchanged and can serve the next
    // case.
    for (const auto& e : edits) {
        const std::size_t at = text.find(e.first);
        if (at == std::string::npos)
            ADD_FAILURE() << "no '" << e.first << "' in the model";
        else
            text.replace(at, e.first.size(), e.second);
    }
    return text;
}

// One model and the way it must end. The same type also carries runs that start and then stop with
// an error, through another Status.
struct RefusalCase
{
    const char* Name;
    // The complete input, already edited, not a list of changes.
    std::string Text;
    // Tells a fault found while parsing from one found in the set-up or in the run, so a check
    // that moves to another stage shows up here.
    std::int32_t Status;
    // Searched for as a part of the output. A newline at its end pins the message to the end of
    // its line; without one, further text may follow, as with a file path.
    std::string Message;
};

// Writes and runs the cases one after another in a single scratch folder that is removed on
// return. The folder's name comes from the process and the running test, so a caller must not hold
// a ScratchDir of its own during this call: both would be the same folder, and creating or
// destroying one would empty the other.
void ExpectRefusals(const std::vector<RefusalCase>& cases)
{
    ScratchDir dir;
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = dir / "job.xmp";
        std::ofstream(path) << c.Text;
        std::string out;
        // At most 30 steps, so a model that is wrongly accepted ends soon with another status
        // instead of running on.
        EXPECT_EQ(RunJob(path, 30, out), c.Status) << out;
        EXPECT_NE(out.find(c.Message), std::string::npos) << out;
        // Every refusal says why before the closing line.
        EXPECT_NE(out.find(c.Message), out.find("Error in initializing Tolva !")) << out;
    }
}

// Starts with the type attribute, unlike the rows of MaterialCases, because it replaces the base
// material's type and constants in one edit. Constants are then changed or removed singly; removal
// takes the leading space along, which leaves the tag well formed.
const std::string kJohnsonCook =
    "type=\"JohnsonCook\" Young=\"2e11\" Poisson=\"0.3\" Yield0=\"4e8\" B=\"5.1e8\" n=\"0.26\" C=\"0.014\" "
    "m=\"1.03\" epso=\"1\" melt=\"1793\" SpecHeat=\"477\"";

} // namespace

TEST(BadInput, NonsenseValuesAndCodesAreRefusedNamingElementAndAttribute)
{
    // Shared by the cases; each one gets its own edited copy.
    const std::string base = BaseText();
    // The first edit of a case on a Johnson-Cook constant. It has to stand before the edit of that
    // constant, which does not exist in the elastic base text.
    const std::pair<std::string, std::string> jc{"type=\"IsoElastic\" Young=\"2e11\" Poisson=\"0.3\"", kJohnsonCook};
    // Two stages refuse input. Structure, such as a repeated element or a material defined twice,
    // fails as a parse error, while most bad values fail in the set-up.
    const std::int32_t init = CTOLVAPP::StatusInitError, parse = CTOLVAPP::StatusParseError;
    // Text that is no number or no integer is quoted as written ('abc', '1e30'), while a number
    // outside its range is printed again from its value, so 2e21 appears as '2e+21'. For
    // Young="2e21" at density 7800 the wave speed is sqrt(2e21 / 7800), about 5.1e8 m/s, above the
    // limit of 299800000. StaFragSize="300" is a valid integer but over the 255 its type holds.
    ExpectRefusals({
        {"text as a number", Edit(base, {{"factor=\"0.5\"", "factor=\"abc\""}}), init,
         "*** Input Error *** TimeStep factor is not a finite number: 'abc'\n"},
        {"empty number", Edit(base, {{"print_time=\"1e-6\"", "print_time=\"\""}}), parse,
         "Console must have not empty 'print_time' attribute"},
        {"explicit factor above 1", Edit(base, {{"factor=\"0.5\"", "factor=\"5\""}}), init,
         "*** Input Error *** TimeStep factor must be at most 1 for an explicit solver: '5'\n"},
        {"huge factor", Edit(base, {{"factor=\"0.5\"", "factor=\"2147483648\""}}), init,
         "*** Input Error *** TimeStep factor must be at most 1 for an explicit solver: '2147483648'\n"},
        {"implicit factor above 100",
         Edit(base, {{"factor=\"0.5\"", "factor=\"1e308\""}, {"Integration=\"expl\"", "Integration=\"impl\""}}),
         init, "*** Input Error *** TimeStep factor must be at most 100 for the implicit solver: '1e+308'\n"},
        {"overflowing switch", Edit(base, {{"<Solution ", "<Solution RequestFDM=\"1e30\" "}}), init,
         "*** Input Error *** Solution RequestFDM is not an integer: '1e30'\n"},
        {"switch out of its list", Edit(base, {{"gimp=\"0\"", "gimp=\"2\""}}), init,
         "*** Input Error *** Grid gimp must be one of 0, 1: '2'\n"},
        {"switch as text", Edit(base, {{"material=\"mat\"", "material=\"mat\" deactive=\"yes\""}}), init,
         "*** Input Error *** Body deactive is not a finite number: 'yes'\n"},
        {"overflowing integer", Edit(base, {{"tecplot=\"0\"", "tecplot=\"0\" StaFragSize=\"99999999999\""}}), init,
         "*** Input Error *** PostProcessing StaFragSize is not an integer: '99999999999'\n"},
        {"integer out of its type", Edit(base, {{"tecplot=\"0\"", "tecplot=\"0\" StaFragSize=\"300\""}}), init,
         "*** Input Error *** PostProcessing StaFragSize must be between 0 and 255: '300'\n"},
        {"boundary code", Edit(base, {{"<XMin value=\"0\" boundary=\"0\"/>", "<XMin value=\"0\" boundary=\"7\"/>"}}),
         init, "*** Input Error *** XMin boundary must be one of 0, 1, 2, 3, 4: '7'\n"},
        {"volume update code", Edit(base, {{"<EndTime ", "<Volume update_type=\"9\"/><EndTime "}}), init,
         "*** Input Error *** Volume update_type must be one of 0, 1, 2, 3, 4: '9'\n"},
        {"profile normal", Edit(base, {{"</Output>", "<FEMProfileResults normal=\"3\" x=\"0\" y=\"0\"/></Output>"}}),
         init, "*** Input Error *** FEMProfileResults normal must be one of 0, 1, 2: '3'\n"},
        {"repeated strength model",
         Edit(base, {{"</Material>", "<StrengthModel type=\"IsoElastic\" Young=\"1e9\" Poisson=\"0.3\"/></Material>"}}),
         parse, "*** Input Error *** Material mat has more than one StrengthModel element"},
        {"repeated material",
         Edit(base, {{"<Component ", "<Material name=\"mat\"><ReferenceDensity value=\"1\"/>"
                                     "<StrengthModel type=\"Rigid\"/></Material><Component "}}),
         parse, "*** Input Error *** Material mat is defined twice"},
        {"repeated name", Edit(base, {{"</Header>", "<Name value=\"other\"/></Header>"}}), parse,
         "*** Input Error *** Header has more than one Name element"},
        {"yield below zero", Edit(base, {jc, {"Yield0=\"4e8\"", "Yield0=\"-1\""}}), init,
         "*** Input Error *** Material mat (JohnsonCook) constant Yield0 must be above 0: '-1'\n"},
        {"sound speed above the speed of light",
         Edit(base, {{"</Material>", "<EquationOfState type=\"Gruneisen\" C0=\"2147483648\" S1=\"1.49\" "
                                     "gamma0=\"2.17\"/></Material>"}}),
         init,
         "*** Input Error *** Material mat (IsoElastic) constant C0 of Gruneisen must be below the speed of light "
         "(299800000): '2147483648'\n"},
        // A wave speed above the speed of light: steps of 1e-14 s or less.
        {"Young's modulus of 2e21", Edit(base, {{"Young=\"2e11\"", "Young=\"2e21\""}}), init,
         "*** Input Error *** Material mat (IsoElastic) constant Young gives a wave speed sqrt(Young / density) above "
         "the speed of light (299800000): '2e+21'\n"},
        {"softening exponent", Edit(base, {jc, {"m=\"1.03\"", "m=\"1e-300\""}}), init,
         "*** Input Error *** Material mat (JohnsonCook) constant m must be at least 0.01: '1e-300'\n"},
        // A constant the model cannot do without, missing, is refused as a bad one.
        {"softening exponent missing", Edit(base, {jc, {" m=\"1.03\"", ""}}), init,
         "*** Input Error *** Material mat (JohnsonCook) constant m is missing: it must be at least 0.01\n"},
        {"yield stress missing", Edit(base, {jc, {" Yield0=\"4e8\"", ""}}), init,
         "*** Input Error *** Material mat (JohnsonCook) constant Yield0 is missing: it must be above 0\n"},
        {"specific heat missing", Edit(base, {jc, {" SpecHeat=\"477\"", ""}}), init,
         "*** Input Error *** SpecHeat is mandatory for Johnson-Cook material model\n"},
        {"heating without a specific heat",
         Edit(base, {{"type=\"IsoElastic\"", "type=\"IsoHarden\" Yield0=\"4e8\" TangMod=\"1e9\" ComputeTemperature=\"1\""}}),
         init,
         "*** Input Error *** SpecHeat is mandatory for ISO-Plasticity: Isotropic hardening plasticity when "
         "ComputeTemperature is on\n"},
        {"empty number", Edit(base, {{"vx=\"-20\"", "vx=\"\""}}), init,
         "*** Input Error *** InitialVelocity vx has no value: it must be a number (line 5)\n"},
        {"empty switch", Edit(base, {{"gimp=\"0\"", "gimp=\"\""}}), init,
         "*** Input Error *** Grid gimp has no value: it must be a number (line 6)\n"},
        {"repeated end time", Edit(base, {{"<EndTime value=\"1e-5\"/>", "<EndTime value=\"1e-5\"/><EndTime value=\"2e-5\"/>"}}),
         parse, "*** Input Error *** Solution has more than one EndTime element (line 7)"},
        {"repeated grid face",
         Edit(base, {{"<XMin value=\"0\" boundary=\"0\"/>", "<XMin value=\"0\" boundary=\"0\"/><XMin value=\"-1\" boundary=\"0\"/>"}}),
         parse, "*** Input Error *** Cell has more than one XMin element (line 6)"},
        {"Integration of neither solver", Edit(base, {{"Integration=\"expl\"", "Integration=\"Implicit\""}}), init,
         "*** Input Error *** Solution Integration must be a text beginning with expl (explicit) or impl (implicit): "
         "'Implicit'\n"},
        // At -1 the shear modulus, and so the sound speed, is infinite: the
        // first step would be of zero length.
        {"Poisson's ratio of -1", Edit(base, {{"Poisson=\"0.3\"", "Poisson=\"-1\""}}), init,
         "*** Input Error *** StrengthModel Poisson must lie between -1 and 0.5: '-1'\n"},
        {"Poisson's ratio of -1 on bars",
         Edit(ModelText(MaterialCases()[13], BodyCases()[4]), {{"Poisson=\"0.3\"", "Poisson=\"-1\""}}), init,
         "*** Input Error *** StrengthModel Poisson must lie between -1 and 0.5: '-1'\n"},
    });
}

// An unknown scheme name is not an error: the job runs with USF and ends well. The three known
// names must run without this warning.
TEST(BadInput, AnAlgorithmOfNoSchemeRunsUSFAndSaysSo)
{
    ScratchDir dir;
    // The whole message, including the rejected name and the scheme that takes its place.
    const std::string warning = "+++ Warning +++  Solution algorithm 'MUSLX' is none of USF, MUSL, USL: the USF "
                                "scheme runs\n";
    for (const char* algorithm : {"MUSLX", "USF", "USL", "MUSL"}) {
        SCOPED_TRACE(algorithm);
        const std::string path = dir / "job.xmp";
        std::ofstream(path) << Edit(BaseText(), {{"algorithm=\"MUSL\"", "algorithm=\"" + std::string(algorithm) + "\""}});
        std::string out;
        EXPECT_EQ(RunJob(path, 3, out), CTOLVAPP::StatusOk) << out;
        // Looks for the beginning that all warnings of this sort share, without a name, so the
        // known schemes are checked against a warning about whichever name.
        const std::size_t at = out.find("+++ Warning +++  Solution algorithm");
        if (std::string(algorithm) == "MUSLX") {
            EXPECT_EQ(out.find(warning), at) << out;
            EXPECT_EQ(out.find(warning, at + 1), std::string::npos) << out;
        } else {
            EXPECT_EQ(at, std::string::npos) << out;
        }
    }
}

// Leaves out whole parts of the model or asks for a body that has nothing to work on. These inputs
// are well-formed XML, so the refusal comes from the set-up and not from the parser.
TEST(BadInput, RefusalsOfTheModelSetUpSayWhy)
{
    const std::string base = BaseText();
    // The 7 is the length of the closing tag, which makes gridEnd the first character behind the
    // element. Cutting from grid to gridEnd removes it completely and leaves valid XML.
    const std::size_t grid = base.find("<Grid "), gridEnd = base.find("</Grid>") + 7;
    // The same cut for the component with its body, whose closing tag has 12 characters. The
    // material stays in the model, so the missing body is the only reason to refuse.
    const std::size_t body = base.find("<Component "), bodyEnd = base.find("</Component>") + 12;
    const std::int32_t init = CTOLVAPP::StatusInitError;
    ExpectRefusals({
        {"no grid", base.substr(0, grid) + base.substr(gridEnd), init,
         "*** Input Error *** The input has no Grid element\n"},
        {"no body", base.substr(0, body) + base.substr(bodyEnd), init,
         "*** Input Error *** No solver fits the model: it has no body, and Solution RequestFDM is not 1\n"},
        {"Boolean body without operands",
         Edit(base, {{"type=\"Block\" material=\"mat\"", "type=\"Bool\" material=\"mat\" BoolType=\"subtract\""}}),
         init, "*** Input Error *** Bool body body has no operand bodies: no body has ForBoolBody=\"1\"\n"},
    });
}

// Each message must name the body type, the body and the attribute at fault. The materials are
// chosen to suit the body kinds; with one that does not serve the points, the job would be refused
// for the material instead.
TEST(BadInput, BodiesThatCannotBeBuiltSayWhichAttributeIsWrong)
{
    // Rows by position: 0 is IsoElastic for particles and hexahedra, 7 the shell model, 13 the
    // one-dimensional model for bars and 17 the two-dimensional one for membranes.
    const MaterialCase& steel = MaterialCases()[0];
    const MaterialCase& shellSteel = MaterialCases()[7];
    const MaterialCase& bar = MaterialCases()[13];
    const MaterialCase& membrane = MaterialCases()[17];
    const std::vector<BodyCase>& kinds = BodyCases();
    const std::string block = ModelText(steel, kinds[0]);
    // Turns the bar model into a net by changing the body type and the attributes of lines and
    // elements. The sectional area and the origin stay from the bar row, so later edits can still
    // find sectional_area="1e-6". The first attribute text must match the row in BodyCases
    // character for character.
    const std::string net = Edit(ModelText(bar, kinds[4]),
                                 {{"type=\"LineForBar\"", "type=\"NettyForBar\""},
                                  {"nb_lines=\"1\" extend_direction=\"0\" expand_direction=\"1\" length=\"0.004\" "
                                   "element_size=\"0.001\"",
                                   "nb_lines_x=\"3\" nb_lines_y=\"3\" nb_layers_z=\"1\" internal_x=\"0.001\" "
                                   "internal_y=\"0.001\" element_size_x=\"0.001\" element_size_y=\"0.001\""}});
    const std::int32_t init = CTOLVAPP::StatusInitError;
    // The common start of the messages. The point file case leaves it out and gives only the part
    // before the path, since the path depends on the scratch folder.
    const std::string why = "*** Input Error *** ";
    // The spacing of 1e-9 on a side of 0.002 gives 2e6 particles along each axis, or 8e18 in all,
    // far above the 4294967295 a 32-bit count can hold; it has to be refused before anything of
    // that size is allocated. The shell element's id2="5" is one past its four points, and the
    // message calls element_id 0 Element 1 because it counts from 1.
    ExpectRefusals({
        {"particle spacing", Edit(block, {{"dp=\"0.001\"", "dp=\"0\""}}), init,
         why + "Block body body: Geometry dp must be a positive number: '0'\n"},
        {"particle count", Edit(block, {{"dp=\"0.001\"", "dp=\"1e-9\""}}), init,
         why + "Block body body: Geometry gives more than 4294967295 particles: the spacing is too small for the size\n"},
        {"point file", Edit(block, {{"type=\"Block\"", "type=\"Point\""}, {"<Geometry ", "<Geometry file=\"none.txt\" "}}),
         init, "Geometry file cannot be read: '"},
        {"hexahedron boundary",
         Edit(ModelText(steel, kinds[2]), {{"</Body>", "<LocalBoundaryCond Normal=\"3\" FixedDirection=\"1\"/></Body>"}}),
         init, why + "BlockForFEM body body: LocalBoundaryCond Normal must be one of 0, 1, 2: '3'\n"},
        {"shell element", Edit(ModelText(shellSteel, kinds[3]), {{"id2=\"4\"", "id2=\"5\""}}), init,
         why + "PointForShell body body: Element 1 id2 must be a point of the list (1 to 4): '5'\n"},
        {"bar directions", Edit(ModelText(bar, kinds[4]), {{"expand_direction=\"1\"", "expand_direction=\"0\""}}), init,
         why + "LineForBar body body: Geometry extend_direction and expand_direction must be two different codes of 0, "
               "1, 2: '0', '0'\n"},
        {"net layers", Edit(net, {{"nb_layers_z=\"1\"", "nb_layers_z=\"0\""}}), init,
         why + "NettyForBar body body: Geometry nb_layers_z must be a whole number from 1 to 255: '0'\n"},
        {"membrane spacing", Edit(ModelText(membrane, kinds[5]), {{"length_dp=\"0.001\"", "length_dp=\"0.01\""}}),
         init, why + "RectangluarForMembrane body body: Geometry length_dp must be above 0 and at most length: '0.01'\n"},
        // A negative area gave the net a negative mass and ran to its end; a
        // zero area ended in a solution that is not finite.
        {"net area below zero", Edit(net, {{"sectional_area=\"1e-6\"", "sectional_area=\"-1\""}}), init,
         why + "NettyForBar body body: Geometry sectional_area must be a positive number: '-1'\n"},
        {"bar area of zero", Edit(ModelText(bar, kinds[4]), {{"sectional_area=\"1e-6\"", "sectional_area=\"0\""}}),
         init, why + "LineForBar body body: Geometry sectional_area must be a positive number: '0'\n"},
        {"membrane thickness below zero", Edit(ModelText(membrane, kinds[5]), {{"thickness=\"1e-4\"", "thickness=\"-1\""}}),
         init, why + "RectangluarForMembrane body body: Geometry thickness must be a positive number: '-1'\n"},
    });
    // The net as written is built: the table's edits are what it refuses.
    ScratchDir dir;
    // This folder bears the same name as the one ExpectRefusals used, so it may only be created
    // after that call has returned and removed its own.
    std::ofstream(dir / "net.xmp") << net;
    std::string out;
    // If the unedited net were refused too, the net cases above would not show that their edits
    // are the cause.
    EXPECT_EQ(RunJob(dir / "net.xmp", 2, out), CTOLVAPP::StatusOk) << out;
}

// Covers two ways a run could go on without end: a step far too short for the end time, and a
// speed that shrinks the step. Some are refused while reading, the others stop in the run with an
// error.
TEST(BadInput, RunsThatCouldNeverEndAreRefusedOrEndInSeconds)
{
    const std::string base = BaseText();
    const BodyCase& hexahedra = BodyCases()[2];
    const BodyCase& shells = BodyCases()[3];
    const MaterialCase& steel = MaterialCases()[0];
    const MaterialCase& shellSteel = MaterialCases()[7];
    // These cases pass the set-up and fail later, unlike the ones faster than light, which give
    // StatusInitError.
    const std::int32_t run = CTOLVAPP::StatusRunError;
    // In the first case steps of about 1e-7 s would need some 1e10 of them to reach 1000 s. A
    // speed of 1e8 m/s is below the limit of 299800000 and is accepted, but the hexahedra start
    // 0.002 from the face at x = 0 and cross that distance in 2e-11 s. The four equal edits of z
    // each raise one of the shell's four points.
    ExpectRefusals({
        // About 1e-7 s steps to an end time of 1000 s.
        {"far end time", Edit(base, {{"<EndTime value=\"1e-5\"/>", "<EndTime value=\"1000\"/>"}}), run,
         "is too small to reach the end time\n"},
        // The shell's step follows its speed: far too many steps to the end.
        // Faster than light: refused by the reader, as a restart database
        // holding such a point is.
        {"shell at 1e30 m/s", Edit(ModelText(shellSteel, shells), {{"vz=\"-20\"", "vz=\"-1e30\""}}),
         CTOLVAPP::StatusInitError, "*** Input Error *** Body body InitialVelocity vz is above the speed of light "
                                    "(299800000): '-1e+30'\n"},
        // Slower, it leaves the grid (0.2 mm above it), as particles do.
        {"shell at 1e6 m/s",
         Edit(ModelText(shellSteel, shells), {{"vz=\"-20\"", "vz=\"1e6\""},
                                              {"z=\"0.004\"", "z=\"0.0078\""},
                                              {"z=\"0.004\"", "z=\"0.0078\""},
                                              {"z=\"0.004\"", "z=\"0.0078\""},
                                              {"z=\"0.004\"", "z=\"0.0078\""}}),
         run,
         "*** ERROR *** Infinite time step or No particle in the computational grid\n"},
        {"hexahedra at 1e10 m/s", Edit(ModelText(steel, hexahedra), {{"vx=\"-20\"", "vx=\"-1e10\""}}),
         CTOLVAPP::StatusInitError, "*** Input Error *** Body body InitialVelocity vx is above the speed of light "
                                    "(299800000): '-10000000000'\n"},
        // Below it, the hexahedra leave the grid at once.
        {"hexahedra at 1e8 m/s", Edit(ModelText(steel, hexahedra), {{"vx=\"-20\"", "vx=\"-1e8\""}}), run,
         "*** ERROR *** Infinite time step or No particle in the computational grid\n"},
    });
}

// Every strength model on a free shell cylinder (64 x 20 four-node shells of
// three layers, nothing acting), at rest and moving at 50 m/s along its axis:
// a model a shell body takes keeps the energy, at rest 0 J and moving its
// start (the shell does not strain; 1e-9 of the start covers the sums'
// rounding), at every status line over 20 us. A model without a sound update
// under the shell's plane kinematics is refused before the first step, with
// a message naming the body and the model (the Johnson-Cook model gained
// 1.5 kJ from rest and its kinetic energy with it).
TEST(BadInput, EveryStrengthModelAShellTakesKeepsAFreeShellsEnergy)
{
    ScratchDir dir;
    // Counts runs, not models: a model that passes at both speeds adds two.
    std::size_t kept = 0;
    for (const MaterialCase& m : MaterialCases()) {
        // Decided by the shell bit alone, so the expectation follows MaterialServes here as well.
        const bool served = (MaterialServes(m.Keyword) & PointKind::ShellLayer) != 0;
        for (const double v : {0.0, 50.0}) {
            SCOPED_TRACE(std::string(m.Keyword) + " at " + std::to_string(v) + " m/s");
            // Writes its own model instead of using ModelText, since it needs a larger grid and a
            // status line each microsecond. A spacing of 0.005 on the circumference of 2 pi times
            // 0.0505, about 0.317, gives the 64 shells around, and the height of 0.1 gives 20
            // along the axis. At 50 m/s the can moves 1 mm in 20 us, so from z = 0.0002 it stays
            // far above the grid's lower face at -0.02.
            std::ostringstream o;
            o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvantide><Header><Name value=\"job\"/></Header>\n"
              << "<Material name=\"mat\"><ReferenceDensity value=\"" << m.Density << "\"/><StrengthModel type=\""
              << m.Keyword << "\" " << m.Attributes << "/>" << m.Eos << "</Material>\n"
              << "<Component name=\"can\"><Body name=\"can\" type=\"CylinderForFEM\" material=\"mat\" "
                 "ElementType=\"Shell201\" nbGaussPoint=\"3\"><Geometry x0=\"0\" y0=\"0\" z0=\"0.0002\" "
                 "radius=\"0.0505\" thickness=\"0.001\" radian=\"360\" height=\"0.1\" dp=\"0.005\" "
                 "generatrix_direction=\"2\"/><InitialVelocity vx=\"0\" vy=\"0\" vz=\""
              << -v << "\"/></Body></Component>\n"
              << "<Grid gimp=\"0\" mass_cutoff=\"1.0e-12\"><Cell type=\"regular\"><DCell dx=\"0.01\" dy=\"0.01\" "
                 "dz=\"0.01\"/><XMin value=\"-0.07\" boundary=\"0\"/><XMax value=\"0.07\" boundary=\"0\"/>"
                 "<YMin value=\"-0.07\" boundary=\"0\"/><YMax value=\"0.07\" boundary=\"0\"/>"
                 "<ZMin value=\"-0.02\" boundary=\"0\"/><ZMax value=\"0.12\" boundary=\"0\"/></Cell></Grid>\n"
                 "<Solution Integration=\"expl\"><EndTime value=\"2.0e-5\"/></Solution>\n"
                 "<Output><Console print_time=\"1.0e-6\"/><PostProcessing time_interval=\"1\" tecplot=\"0\" "
                 "vtk_data=\"0\" h5part=\"0\" var=\"pres\"/></Output></Orvantide>\n";
            const std::string path = dir / "shell.xmp";
            std::ofstream(path) << o.str();
            std::string out;
            // No step limit: the energy has to hold up to the end time, where a slow drift would
            // show.
            const std::int32_t status = RunJob(path, 0, out);
            if (!served) {
                EXPECT_EQ(status, CTOLVAPP::StatusInitError) << out;
                EXPECT_NE(out.find("*** Input Error *** Material mat (" + std::string(m.Keyword) +
                                   ") cannot be used by the CylinderForFEM body can\n"),
                          std::string::npos)
                    << out;
                // The status lines contain this text, so its absence shows that the refusal came
                // before a step was reported.
                EXPECT_EQ(out.find("step="), std::string::npos) << out;
                continue;
            }
            // Ends the whole test at the first served model that does not run to its end, as its
            // output would give no energies to compare.
            ASSERT_EQ(status, CTOLVAPP::StatusOk) << out;
            std::vector<double> energy;
            // Collects the total energy from each status line. The 5 is the length of the label,
            // so strtod starts right behind it and skips any spaces before the number.
            for (std::size_t at = out.find("T.E.="); at != std::string::npos; at = out.find("T.E.=", at + 1))
                energy.push_back(std::strtod(out.c_str() + at + 5, nullptr));
            // Guards front() below against an empty list. One line per microsecond over 20 us
            // gives about 20 values, and half of them are enough.
            ASSERT_GE(energy.size(), 10u) << out;
            // The reference is the first printed value, not one worked out from mass and speed.
            const double start = energy.front();
            if (v == 0.0)
                EXPECT_EQ(start, 0.0);
            else
                EXPECT_GT(start, 0.0);
            // At rest start is 0, so the tolerance is 0 too and each value must be exactly 0. In
            // motion it scales with the energy: steel of 7800 has a mass of about 0.25 kg, or 309
            // J at 50 m/s, which allows about 3e-7 J. A value that is not a number fails the
            // comparison as well.
            for (double e : energy)
                EXPECT_LE(std::fabs(e - start), 1e-9 * start) << "start " << start;
            // Reached after the energy checks even if one of them failed, since they do not stop
            // the test. The final count therefore tells how many served runs were completed, at
            // least 15 models at two speeds each.
            ++kept;
        }
    }
    // The shell models and most solid models keep it.
    EXPECT_GE(kept, 2u * 15u);
}
