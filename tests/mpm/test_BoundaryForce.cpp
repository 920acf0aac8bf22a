// The faces' reactions in "<job>_BF.dat": a block striking a held face gets
// from it, over the whole contact, the time integral of the face's force in
// the file (the block's momentum change), whatever the scheme, the face's
// code, the block's place against the node planes, its Poisson ratio, grid
// contact, and the solver kind that moves it; a column resting on its base
// under gravity puts its weight on the base's row.

#include "mpm/Tolva.h"

#include "body/Body.h"
#include "domain/Domain.h"
#include "domain/Exception.h"
#include "input/CaptureStreams.h"
#include "mpm/WriterTestUtil.h"
#include "solver/Solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace writertest;

namespace {

// Rows of "<job>_BF.dat": the time and the 18 force columns (x-low x, y,
// z, x-high x, ...).
std::vector<std::vector<double>> ForceRows(const std::string& path)
{
    std::vector<std::vector<double>> rows;
    for (const std::string& line : Lines(ReadFile(path))) {
        std::istringstream in(line);
        std::vector<double> row;
        std::string field;
        bool numbers = true;
        while (numbers && in >> field) {
            char* end = nullptr;
            row.push_back(std::strtod(field.c_str(), &end));
            numbers = *end == '\0';
        }
        if (numbers && row.size() == 19)
            rows.push_back(row);
    }
    return rows;
}

// The time integral of column c (1 + 3 face + axis) over the rows: each row
// holds the force of the step that ended at its time.
double Impulse(const std::vector<std::vector<double>>& rows, int c)
{
    double sum = 0.0;
    for (std::size_t k = 1; k < rows.size(); ++k)
        sum += rows[k][c] * (rows[k][0] - rows[k - 1][0]);
    return sum;
}

// Runs the input text as job.xmp in dir; false with the reason on failure.
bool RunJob(CTOLVAPP& job, const ScratchDir& dir, const std::string& text, std::string& console)
{
    std::ofstream(dir / "job.xmp") << text;
    std::ostringstream out;
    job.Console = &out;
    {
        CaptureStreams capture;
        job.run((dir / "job").c_str());
        console = out.str() + capture.Out();
    }
    return job.Status == CTOLVAPP::StatusOk;
}

struct StrikeCase
{
    const char* Name;
    const char* Kind;   // "explicit", "coupled" or "hybrid"
    const char* Scheme; // USF, USL, MUSL
    int Gimp;
    double X0;      // the body's low x: 0.5 mm puts its points off the node planes, 0.75 mm on them
    double Poisson;
    int Face;       // the x-low face's code: 1 fixed, 2 normal fixed, 4 one-sided
    bool Contact;   // grid contact on, a second body far from the face
    double EndTime = 3.0e-6;
};

// A steel block (4 mm, points 0.5 mm apart; for the hybrid kind a steel bar
// of 4 mm along x) at -100 m/s, starting at X0 from the x-low face of a grid
// of 1 mm cells, run until it has left the face again.
std::string StrikeInput(const StrikeCase& c)
{
    std::ostringstream o;
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvantide>\n<Header><Name value=\"strike\"/></Header>\n"
      << "<Material name=\"steel\"><ReferenceDensity value=\"7850\"/>"
      << "<StrengthModel type=\"" << (std::string(c.Kind) == "hybrid" ? "Elastic_1D" : "IsoElastic")
      << "\" Young=\"2.0e11\" Poisson=\"" << c.Poisson << "\"/></Material>\n"
      << "<Component name=\"striker\">";
    if (std::string(c.Kind) == "hybrid")
        o << "<Body name=\"striker\" type=\"LineForBar\" material=\"steel\"><Geometry nb_lines=\"1\""
          << " extend_direction=\"0\" expand_direction=\"1\" length=\"0.004\" element_size=\"0.0005\""
          << " sectional_area=\"1e-6\" x0=\"" << c.X0 << "\" y0=\"0.0025\" z0=\"0.0025\"/>";
    else
        o << "<Body name=\"striker\" type=\"Block\" material=\"steel\"><Geometry dp=\"0.0005\" x0=\"" << c.X0
          << "\" y0=\"0.001\" z0=\"0.001\" lx=\"0.004\" ly=\"0.004\" lz=\"0.004\"/>";
    o << "<InitialVelocity vx=\"-100\" vy=\"0\" vz=\"0\"/></Body></Component>\n";
    if (c.Contact)
        o << "<Component name=\"other\"><Body name=\"other\" type=\"Block\" material=\"steel\">"
          << "<Geometry dp=\"0.0005\" x0=\"0.008\" y0=\"0.001\" z0=\"0.001\" lx=\"0.001\" ly=\"0.001\" lz=\"0.001\"/>"
          << "</Body></Component>\n";
    if (std::string(c.Kind) == "coupled")
        o << "<Component name=\"plate\"><Body name=\"plate\" type=\"BlockForFEM\" material=\"steel\">"
          << "<Geometry dp=\"0.001\" x0=\"0.008\" y0=\"0.001\" z0=\"0.001\" lx=\"0.001\" ly=\"0.002\" lz=\"0.002\"/>"
          << "</Body></Component>\n";
    o << "<Grid gimp=\"" << c.Gimp << "\" mass_cutoff=\"1.0e-12\"><Cell type=\"regular\">"
      << "<DCell dx=\"0.001\" dy=\"0.001\" dz=\"0.001\"/>"
      << "<XMin value=\"0\" boundary=\"" << c.Face << "\"/><XMax value=\"0.01\" boundary=\"0\"/>"
      << "<YMin value=\"-0.002\" boundary=\"0\"/><YMax value=\"0.007\" boundary=\"0\"/>"
      << "<ZMin value=\"-0.002\" boundary=\"0\"/><ZMax value=\"0.007\" boundary=\"0\"/></Cell></Grid>\n";
    if (c.Contact)
        o << "<Contact enable=\"1\"/>\n";
    o << "<Solution algorithm=\"" << c.Scheme << "\" Integration=\"expl\"><TimeStep factor=\"0.5\"/>"
      << "<EndTime value=\"" << c.EndTime << "\"/>";
    if (std::string(c.Kind) == "coupled")
        o << "<FEMSetting CoupleFEM_MPM=\"1\"/>";
    o << "</Solution>\n"
      << "<Output><Console print_time=\"1.0e-12\"/><PostProcessing time_interval=\"1.0\" var=\"pres\"/>"
      << "<BoundaryForce Output=\"1\"/></Output>\n</Orvantide>\n";
    return o.str();
}

} // namespace

// The x-low force's time integral equals the striker's momentum change: the
// face's reaction is all the momentum the striker gets (its other faces and
// the far body never touch it).
TEST(BoundaryForce, AStrikerGetsTheImpulseOfTheFaceItStrikes)
{
    const StrikeCase cases[] = {
        {"MUSL, fixed face", "explicit", "MUSL", 0, 0.0005, 0.3, 1, false},
        {"USL, fixed face", "explicit", "USL", 0, 0.0005, 0.3, 1, false},
        {"USF, fixed face", "explicit", "USF", 0, 0.0005, 0.3, 1, false},
        {"MUSL, GIMP", "explicit", "MUSL", 1, 0.0005, 0.3, 1, false},
        {"MUSL, points on node planes", "explicit", "MUSL", 0, 0.00075, 0.3, 1, false},
        {"MUSL, Poisson 0", "explicit", "MUSL", 0, 0.0005, 0.0, 1, false},
        {"MUSL, a cell away", "explicit", "MUSL", 0, 0.0015, 0.3, 1, false, 1.2e-5},
        {"MUSL, normal-fixed face", "explicit", "MUSL", 0, 0.0005, 0.3, 2, false},
        {"MUSL, one-sided face", "explicit", "MUSL", 0, 0.0005, 0.3, 4, false},
        {"USF, one-sided face", "explicit", "USF", 0, 0.0005, 0.3, 4, false},
        {"USL, one-sided face, GIMP", "explicit", "USL", 1, 0.0005, 0.3, 4, false},
        {"MUSL, grid contact", "explicit", "MUSL", 0, 0.0005, 0.3, 1, true},
        {"USF, grid contact, one-sided face", "explicit", "USF", 0, 0.0005, 0.3, 4, true},
        // The coupled solver's sequence is the USF one.
        {"coupled", "coupled", "USF", 0, 0.0005, 0.3, 1, false},
        {"coupled, one-sided face, GIMP", "coupled", "USF", 1, 0.0005, 0.3, 4, false},
        {"hybrid bar", "hybrid", "MUSL", 0, 0.0005, 0.0, 1, false},
        {"hybrid bar, one-sided face", "hybrid", "USF", 0, 0.0005, 0.0, 4, false},
    };
    for (const StrikeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ScratchDir dir;
        CTOLVAPP job;
        std::string console;
        ASSERT_TRUE(RunJob(job, dir, StrikeInput(c), console)) << job.ErrorMessage << console;
        CBody& striker = *job.Domain->Bodies[0];
        striker.BodyStatistic();
        const double change = striker.Momentum[0] - striker.Mass * -100.0;
        const auto rows = ForceRows(dir / "job_BF.dat");
        ASSERT_GT(rows.size(), 10u);
        const double impulse = Impulse(rows, 1);
        // The striker has rebounded: it takes more than the momentum it came with.
        EXPECT_GT(change, striker.Mass * 100.0);
        // A row every step: the sum is the momentum given, up to the rows'
        // five digits (5e-5 seen; a step's force over the time it advances
        // instead of the velocities' step, half a step at the start, was
        // 1.4 % off under USF).
        EXPECT_NEAR(impulse / change, 1.0, 1e-3);
    }
}

// Under USL the block whose points lie on the node planes runs away as it
// leaves a one-sided face (a node holding a tiny share of a point's mass):
// its energy rose to 28.5 times the start in the last steps before the end
// time, before any value was infinite, and the run ended with status 0. It
// stops with the runaway error at the first report above 1.1 times its
// start, that report written; the block off the node planes holds.
TEST(BoundaryForce, AStrikeThatRunsAwayUnderUSLStopsWithItsError)
{
    const StrikeCase cases[] = {
        {"USL, points on node planes, one-sided face", "explicit", "USL", 0, 0.00075, 0.3, 4, false},
        {"USL, one-sided face", "explicit", "USL", 0, 0.0005, 0.3, 4, false},
    };
    for (const StrikeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const bool runsAway = c.X0 == 0.00075;
        ScratchDir dir;
        CTOLVAPP job;
        std::string console;
        bool ok = false;
        try {
            ok = RunJob(job, dir, StrikeInput(c), console);
        } catch (const CException&) {
            // A run error is passed on to the caller after its status is set.
        }
        EXPECT_EQ(ok, !runsAway) << job.ErrorMessage;
        std::ifstream sta(dir / "job.sta");
        std::string line, head;
        std::getline(sta, head);
        std::istringstream names(head);
        int column = 0;
        for (std::string name; names >> name && name != "TotalEnergy";)
            ++column;
        std::vector<double> energy;
        while (std::getline(sta, line)) {
            std::istringstream row(line);
            std::string value;
            for (int i = 0; i <= column && row >> value; ++i) {
            }
            energy.push_back(std::atof(value.c_str()));
        }
        ASSERT_GT(energy.size(), 2u);
        double peak = 0.0;
        for (double e : energy)
            peak = std::max(peak, e / energy.front());
        if (runsAway) {
            EXPECT_EQ(job.Status, CTOLVAPP::StatusRunError);
            EXPECT_NE(job.ErrorMessage.find(" is more than 1.1 times its start "), std::string::npos)
                << job.ErrorMessage;
            EXPECT_NE(job.ErrorMessage.find("in a model that has no source of energy: the step ran away"),
                      std::string::npos);
            // The row that shows it is the last one written.
            EXPECT_GT(energy.back() / energy.front(), 1.1);
        } else {
            EXPECT_LT(peak, 1.05);
        }
    }
}

namespace {

// An elastic column (0.1 x 0.1 x 0.5 m, density 1000) in a sliding sleeve
// (x and y faces fixed normal to themselves) on a fixed base, settling under
// gravity with dynamic-relaxation damping, by the implicit or the explicit
// solver.
std::string ColumnInput(bool implicit)
{
    std::ostringstream o;
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvantide>\n<Header><Name value=\"column\"/></Header>\n"
      << "<Material name=\"elastic\"><ReferenceDensity value=\"1000\"/>"
      << "<StrengthModel type=\"IsoElastic\" Young=\"1.0e7\" Poisson=\"0.3\"/></Material>\n"
      << "<Component name=\"column\"><Body name=\"column\" type=\"Block\" material=\"elastic\">"
      << "<Geometry dp=\"0.025\" x0=\"0\" y0=\"0\" z0=\"0\" lx=\"0.1\" ly=\"0.1\" lz=\"0.5\"/></Body></Component>\n"
      << "<Grid gimp=\"0\"><Cell type=\"regular\"><DCell dx=\"0.05\" dy=\"0.05\" dz=\"0.05\"/>"
      << "<XMin value=\"0\" boundary=\"2\"/><XMax value=\"0.1\" boundary=\"2\"/>"
      << "<YMin value=\"0\" boundary=\"2\"/><YMax value=\"0.1\" boundary=\"2\"/>"
      << "<ZMin value=\"0\" boundary=\"1\"/><ZMax value=\"0.6\" boundary=\"0\"/></Cell></Grid>\n"
      << "<Solution algorithm=\"MUSL\" Integration=\"" << (implicit ? "implicit" : "expl") << "\">"
      << "<TimeStep factor=\"" << (implicit ? "5" : "0.6") << "\"/>"
      << (implicit ? "<Implicit newton_eps=\"1e-4\" cg_eps=\"1e-3\"/>" : "")
      << "<Gravity ax=\"0\" ay=\"0\" az=\"-9.8\"/><DynamicRelax damping=\"2.8\"/>"
      << "<EndTime value=\"0.2\"/></Solution>\n"
      << "<Output><Console print_time=\"0.01\"/><PostProcessing time_interval=\"1.0\" var=\"pres\"/>"
      << "<BoundaryForce Output=\"1\"/></Output>\n</Orvantide>\n";
    return o.str();
}

} // namespace

// At rest the base carries the column's weight, m g = 49 N, and the sleeve's
// opposite faces push equally.
TEST(BoundaryForce, AColumnAtRestPutsItsWeightOnItsBase)
{
    for (bool implicit : {true, false}) {
        SCOPED_TRACE(implicit ? "implicit" : "explicit");
        ScratchDir dir;
        CTOLVAPP job;
        std::string console;
        ASSERT_TRUE(RunJob(job, dir, ColumnInput(implicit), console)) << job.ErrorMessage << console;
        CBody& column = *job.Domain->Bodies[0];
        column.BodyStatistic();
        const double weight = column.Mass * 9.8;
        EXPECT_NEAR(weight, 49.0, 1e-9);
        const auto rows = ForceRows(dir / "job_BF.dat");
        ASSERT_GT(rows.size(), 10u);
        const std::vector<double>& last = rows.back();
        EXPECT_NEAR(last[1 + 3 * 4 + 2] / weight, 1.0, 0.01);
        // The sleeve's x faces and its y faces balance.
        EXPECT_NEAR(last[1] + last[1 + 3], 0.0, 0.01 * weight);
        EXPECT_NEAR(last[1 + 6 + 1] + last[1 + 9 + 1], 0.0, 0.01 * weight);
    }
}

namespace {

// Where the body lies against the grid's faces.
enum class Place
{
    OneFace,    // on the z-low face, a cell and more from every other face
    FreeSides,  // its x and y sides on the grid's x and y faces, code 0
    SlipSides,  // ... code 2
    FixedSides, // ... code 1
    Corner,     // in the corner of the x-low, y-low (code 2) and z-low faces
};

struct FaceSumCase
{
    const char* Name;
    const char* Kind; // "explicit", "implicit", "coupled" or "hybrid"
    const char* Body; // "particles", "hexahedra" or "membrane"
    Place Where;
    const char* Scheme = "MUSL";
    int Base = 1; // the z-low face's code
    // Part of the impulse the faces' sum may be off. The implicit solver's
    // reaction is the force on the held directions at a step's start: during
    // an impact its sum is up to 5 % off the bodies' momentum change (at
    // rest it is the weight, see the column tests).
    double Tolerance = 0.01;
};

// The face codes x-low, x-high, y-low, y-high, z-low, z-high of a case.
std::vector<int> FaceCodes(const FaceSumCase& c)
{
    switch (c.Where) {
    case Place::FreeSides: return {0, 0, 0, 0, c.Base, 0};
    case Place::SlipSides: return {2, 2, 2, 2, c.Base, 0};
    case Place::FixedSides: return {1, 1, 1, 1, c.Base, 0};
    case Place::Corner: return {2, 0, 2, 0, c.Base, 0};
    default: return {0, 0, 0, 0, c.Base, 0};
    }
}

// A 4 mm steel block (points or hexahedra 0.5 mm apart) or a 4 x 4 mm steel
// membrane sheet, 0.5 mm (hexahedra 0.1 mm, the sheet 0.25 mm) above the
// z-low face, striking it at (20, 10, -100) m/s (into the
// corner at (-20, -10, -100)) under a gravity of 5e6 m/s^2 along -z, on a
// grid of 1 mm cells. With its sides on the grid's faces the grid's x and y
// extent is the block's.
std::string FaceSumInput(const FaceSumCase& c)
{
    const std::string kind = c.Kind, body = c.Body;
    const bool sides = c.Where == Place::FreeSides || c.Where == Place::SlipSides || c.Where == Place::FixedSides;
    const bool corner = c.Where == Place::Corner;
    const double x0 = sides || corner ? 0.0 : 0.001;
    const double lo = sides || corner ? 0.0 : -0.002, hi = sides ? 0.004 : 0.007;
    // Hexahedra meet the face with their nodes: they start nearer to it.
    const double z0 = body == "hexahedra" ? 0.0001 : body == "membrane" ? 0.00025 : 0.0005;
    const std::vector<int> code = FaceCodes(c);
    std::ostringstream o;
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvantide>\n<Header><Name value=\"faces\"/></Header>\n"
      << "<Material name=\"steel\"><ReferenceDensity value=\"7850\"/><StrengthModel type=\"IsoElastic\""
      << " Young=\"2.0e11\" Poisson=\"0.3\"/></Material>\n"
      << "<Material name=\"wire\"><ReferenceDensity value=\"7850\"/><StrengthModel type=\"Elastic_1D\""
      << " Young=\"2.0e11\" Poisson=\"0\"/></Material>\n"
      << "<Material name=\"sheet\"><ReferenceDensity value=\"7850\"/><StrengthModel type=\"Elastic_2D\""
      << " Young=\"2.0e11\" Poisson=\"0.3\"/></Material>\n<Component name=\"striker\">";
    if (body == "membrane")
        o << "<Body name=\"striker\" type=\"RectangluarForMembrane\" material=\"sheet\"><Geometry"
          << " length_direction=\"0\" length=\"0.004\" length_dp=\"0.0005\" width_direction=\"1\" width=\"0.004\""
          << " width_dp=\"0.0005\" thickness=\"1e-4\" x0=\"" << x0 << "\" y0=\"" << x0 << "\" z0=\"" << z0 << "\"/>";
    else
        o << "<Body name=\"striker\" type=\"" << (body == "hexahedra" ? "BlockForFEM" : "Block")
          << "\" material=\"steel\"><Geometry dp=\"0.0005\" x0=\"" << x0 << "\" y0=\"" << x0 << "\" z0=\"" << z0
          << "\" lx=\"0.004\" ly=\"0.004\" lz=\"0.004\"/>";
    o
      << "<InitialVelocity vx=\"" << (corner ? -20 : 20) << "\" vy=\"" << (corner ? -10 : 10)
      << "\" vz=\"-100\"/></Body></Component>\n";
    // The coupled solver runs with a hexahedron body, the hybrid one with a
    // bar: a small one far up.
    if (kind == "coupled" && body != "hexahedra")
        o << "<Component name=\"plate\"><Body name=\"plate\" type=\"BlockForFEM\" material=\"steel\">"
          << "<Geometry dp=\"0.001\" x0=\"" << x0 << "\" y0=\"" << x0 << "\" z0=\"0.0065\" lx=\"0.001\" ly=\"0.001\""
          << " lz=\"0.001\"/></Body></Component>\n";
    if (kind == "hybrid" && body != "membrane")
        o << "<Component name=\"bar\"><Body name=\"bar\" type=\"LineForBar\" material=\"wire\"><Geometry"
          << " nb_lines=\"1\" extend_direction=\"0\" expand_direction=\"1\" length=\"0.001\" element_size=\"0.0005\""
          << " sectional_area=\"1e-6\" x0=\"" << x0 + 0.0015 << "\" y0=\"" << x0 + 0.0015
          << "\" z0=\"0.0065\"/></Body></Component>\n";
    o << "<Grid gimp=\"0\" mass_cutoff=\"1.0e-12\"><Cell type=\"regular\">"
      << "<DCell dx=\"0.001\" dy=\"0.001\" dz=\"0.001\"/>"
      << "<XMin value=\"" << lo << "\" boundary=\"" << code[0] << "\"/><XMax value=\"" << hi << "\" boundary=\""
      << code[1] << "\"/>"
      << "<YMin value=\"" << lo << "\" boundary=\"" << code[2] << "\"/><YMax value=\"" << hi << "\" boundary=\""
      << code[3] << "\"/>"
      << "<ZMin value=\"0\" boundary=\"" << code[4] << "\"/><ZMax value=\"0.008\" boundary=\"" << code[5]
      << "\"/></Cell></Grid>\n"
      << "<Solution algorithm=\"" << c.Scheme << "\" Integration=\"" << (kind == "implicit" ? "implicit" : "expl")
      << "\"><TimeStep factor=\"0.5\"/>" << (kind == "implicit" ? "<Implicit newton_eps=\"1e-6\" cg_eps=\"1e-6\"/>" : "")
      << "<Gravity ax=\"0\" ay=\"0\" az=\"-5.0e6\"/><EndTime value=\"3.0e-6\"/>";
    if (kind == "coupled")
        o << "<FEMSetting CoupleFEM_MPM=\"1\"/>";
    o << "</Solution>\n"
      << "<Output><Console print_time=\"1.0e-12\"/><PostProcessing time_interval=\"1.0\" var=\"pres\"/>"
      << "<BoundaryForce Output=\"1\"/></Output>\n</Orvantide>\n";
    return o.str();
}

} // namespace

// Whatever faces a body lies on, each face reports only what it holds and
// the faces together give the body its momentum change less the impulse of
// gravity: a free face reports nothing, a slip face its normal only, and a
// node on an edge or in a corner counts once.
TEST(BoundaryForce, TheFacesTogetherGiveTheMomentumChangeLessGravitysImpulse)
{
    const FaceSumCase cases[] = {
        {"explicit, one face", "explicit", "particles", Place::OneFace},
        {"explicit, free sides", "explicit", "particles", Place::FreeSides},
        {"explicit, slip sides", "explicit", "particles", Place::SlipSides},
        {"explicit, fixed sides", "explicit", "particles", Place::FixedSides},
        {"explicit, corner", "explicit", "particles", Place::Corner},
        {"explicit USF, slip sides, one-sided base", "explicit", "particles", Place::SlipSides, "USF", 4},
        {"explicit USL, corner, slip base", "explicit", "particles", Place::Corner, "USL", 2},
        {"implicit, free sides", "implicit", "particles", Place::FreeSides, "MUSL", 1, 0.05},
        {"implicit, slip sides", "implicit", "particles", Place::SlipSides, "MUSL", 1, 0.05},
        {"implicit, corner", "implicit", "particles", Place::Corner, "MUSL", 1, 0.05},
        {"coupled particles, slip sides", "coupled", "particles", Place::SlipSides, "USF"},
        {"coupled hexahedra, one face", "coupled", "hexahedra", Place::OneFace},
        {"coupled hexahedra, free sides", "coupled", "hexahedra", Place::FreeSides},
        {"coupled hexahedra, slip sides", "coupled", "hexahedra", Place::SlipSides},
        {"coupled hexahedra, fixed sides", "coupled", "hexahedra", Place::FixedSides},
        {"coupled hexahedra, corner", "coupled", "hexahedra", Place::Corner},
        {"hybrid particles, one face", "hybrid", "particles", Place::OneFace},
        {"hybrid particles, slip sides", "hybrid", "particles", Place::SlipSides},
        {"hybrid particles, corner", "hybrid", "particles", Place::Corner},
        // A membrane sheet lying flat, its nodes on the grid's planes.
        {"hybrid membrane, one face", "hybrid", "membrane", Place::OneFace},
        {"hybrid membrane, slip sides", "hybrid", "membrane", Place::SlipSides},
        {"hybrid membrane, corner", "hybrid", "membrane", Place::Corner},
    };
    for (const FaceSumCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ScratchDir dir;
        CTOLVAPP job;
        std::string console;
        ASSERT_TRUE(RunJob(job, dir, FaceSumInput(c), console)) << job.ErrorMessage << console;
        CBody& striker = *job.Domain->Bodies[0];
        striker.BodyStatistic();
        const auto rows = ForceRows(dir / "job_BF.dat");
        ASSERT_GT(rows.size(), 10u);
        const double v0[3] = {c.Where == Place::Corner ? -20.0 : 20.0, c.Where == Place::Corner ? -10.0 : 10.0,
                              -100.0};
        // Gravity acts over the time the velocities advanced: the rows' time
        // less half the last step (the first step's half step).
        const double last = rows.back()[0] - rows[rows.size() - 2][0];
        const double g[3] = {0.0, 0.0, -5.0e6};
        const double span = rows.back()[0] - 0.5 * last;
        double needed[3], faces[3] = {0.0, 0.0, 0.0}, scale = 0.0;
        for (int d = 0; d < 3; ++d) {
            needed[d] = striker.Momentum[d] - striker.Mass * v0[d] - striker.Mass * g[d] * span;
            scale += needed[d] * needed[d];
        }
        scale = std::sqrt(scale);
        ASSERT_GT(scale, 0.5 * striker.Mass * 100.0);
        const std::vector<int> code = FaceCodes(c);
        for (int f = 0; f < 6; ++f)
            for (int d = 0; d < 3; ++d) {
                const double impulse = Impulse(rows, 1 + 3 * f + d);
                faces[d] += impulse;
                // A free face holds nothing; a slip or one-sided face only
                // its normal.
                if (code[f] == 0 || ((code[f] == 2 || code[f] == 4) && d != f / 2))
                    EXPECT_EQ(impulse, 0.0) << "face " << f << " axis " << d;
            }
        for (int d = 0; d < 3; ++d)
            EXPECT_NEAR(faces[d], needed[d], c.Tolerance * scale) << "axis " << d;
    }
}

// The implicit column example at rest: its base carries the weight and the
// sliding sleeve's walls, which hold only their normals, carry none of it.
TEST(BoundaryForce, TheImplicitColumnExampleRestsOnItsBaseAlone)
{
    std::string text =
        ReadFile(std::string(ORVANTIDE_SOURCE_DIR) + "/examples/implicit-column/implicit_column.xmp");
    const std::string end = "</Output>";
    ASSERT_NE(text.find(end), std::string::npos);
    text.insert(text.find(end), "<BoundaryForce Output=\"1\"/>");
    // Rows at every step; the result files are not looked at here.
    text.replace(text.find("print_time=\"0.02\""), 17, "print_time=\"1e-9\"");
    ScratchDir dir;
    CTOLVAPP job;
    std::string console;
    ASSERT_TRUE(RunJob(job, dir, text, console)) << job.ErrorMessage << console;
    CBody& column = *job.Domain->Bodies[0];
    column.BodyStatistic();
    const double weight = column.Mass * 9.8;
    const auto rows = ForceRows(dir / "job_BF.dat");
    ASSERT_GT(rows.size(), 10u);
    const std::vector<double>& last = rows.back();
    EXPECT_NEAR(last[1 + 3 * 4 + 2] / weight, 1.0, 0.005);
    for (int f = 0; f < 4; ++f) {
        EXPECT_EQ(last[1 + 3 * f + 2], 0.0) << "wall " << f;
        EXPECT_EQ(last[1 + 3 * f + (1 - f / 2)], 0.0) << "wall " << f;
    }
}
