// The faces' reactions in "<job>_BF.dat": a block striking a held face gets
// from it, over the whole contact, the time integral of the face's force in
// the file (the block's momentum change), whatever the scheme, the face's
// code, the block's place against the node planes, its Poisson ratio, grid
// contact, and the solver kind that moves it; a column resting on its base
// under gravity puts its weight on the base's row.

#include "mpm/Tolva.h"

#include "body/Body.h"
#include "domain/Domain.h"
#include "input/CaptureStreams.h"
#include "mpm/WriterTestUtil.h"
#include "solver/Solver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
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
