// The balance of energy and momentum every solver kind keeps at its status
// reports, driven as the console program drives a job: a run whose energy
// rises beyond its start plus the work done on it stops with its error
// (status 1 of the console program), with gravity on or off; a smaller gain
// is warned of once; a sound run under gravity ends with neither.

#include "mpm/Tolva.h"
#include "body/Body.h"
#include "domain/Domain.h"
#include "domain/Exception.h"
#include "input/CaptureStreams.h"
#include "mpm/JobRunTestUtil.h"
#include "mpm/WriterTestUtil.h"
#include "solver/Solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

using namespace writertest;

namespace {

const char* const kGravity = "<Gravity ax=\"0\" ay=\"0\" az=\"-9.8\"/>";

struct KindCase
{
    const char* Name;
    const char* Example; // below examples/, without ".xmp"
    const char* EndTime;
    const char* PrintTime;
    std::vector<std::pair<std::string, std::string>> Edits;
};

std::string CaseText(const KindCase& c, bool gravity)
{
    std::string text = ReadFile(std::string(ORVANTIDE_SOURCE_DIR) + "/examples/" + c.Example + ".xmp");
    for (const auto& e : c.Edits) {
        const std::size_t at = text.find(e.first);
        if (at == std::string::npos)
            return std::string();
        text.replace(at, e.first.size(), e.second);
    }
    text = std::regex_replace(text, std::regex("<Gravity [^>]*/>"), "");
    if (gravity)
        text = std::regex_replace(text, std::regex("</Solution>"), std::string(kGravity) + "</Solution>");
    text = std::regex_replace(text, std::regex("<EndTime value=\"[^\"]*\"/>"),
                              std::string("<EndTime value=\"") + c.EndTime + "\"/>");
    const std::size_t from = text.find("<Output>"), to = text.find("</Output>");
    if (from == std::string::npos || to == std::string::npos)
        return std::string();
    text.replace(from, to + 9 - from,
                 std::string("<Output><Console print_time=\"") + c.PrintTime +
                     "\"/><PostProcessing time_interval=\"1\" tecplot=\"0\" vtk_data=\"0\" h5part=\"0\"/></Output>");
    return text;
}

// Every velocity of the model times boost.
void Kick(CDomain& domain, double boost)
{
    auto kick = [&](double* v) {
        for (int k = 0; k < 3; ++k)
            v[k] *= boost;
    };
    for (unsigned b = 0; b < domain.BodyNum; ++b) {
        CBody& body = *domain.Bodies[b];
        for (CParticle& p : body.Particles)
            kick(p.Velocity);
        for (CMPMFENode& n : body.Nodes)
            kick(n.Velocity);
        for (CMPMFENodeRot& n : body.RotNodes)
            kick(n.Velocity);
    }
}

using Outcome = JobOutcome;

// Runs the case to its second report, boosts its velocities, and runs it on
// to its end.
Outcome RunKicked(const ScratchDir& dir, const KindCase& c, bool gravity, double boost)
{
    const std::string text = CaseText(c, gravity);
    EXPECT_FALSE(text.empty()) << "an edit missed its place";
    const Outcome o = RunJob(dir, text, [boost](CDomain& domain) { Kick(domain, boost); });
    if (!o.Meddled)
        ADD_FAILURE() << "the first steps failed: " << o.Message << o.Error << o.Console;
    return o;
}

const KindCase kKinds[] = {
    {"explicit USF", "block-impact/block_impact", "2.0e-6", "1.0e-7",
     {{"algorithm=\"MUSL\"", "algorithm=\"USF\""}}},
    {"explicit MUSL", "block-impact/block_impact", "2.0e-6", "1.0e-7", {}},
    {"explicit USL", "block-impact/block_impact", "2.0e-6", "1.0e-7",
     {{"algorithm=\"MUSL\"", "algorithm=\"USL\""}}},
    {"adaptive", "adaptive-impact/adaptive_impact", "2.0e-6", "1.0e-7", {}},
    {"implicit", "implicit-column/implicit_column", "0.04", "0.004",
     {{"<DynamicRelax damping=\"2.8\"/>", ""},
      {"</Body>", "<InitialVelocity vx=\"0\" vy=\"0\" vz=\"0.1\"/></Body>"}}},
    {"finite element", "fem-bar-wall/fem_bar_wall", "4.0e-6", "2.0e-7", {}},
    {"coupled", "fe-mp-impact/fe_mp_impact", "1.0e-6", "5.0e-8", {}},
    {"hybrid", "net-impact/net_impact", "2.0e-5", "1.0e-6", {}},
};

const char* const kWarning = "+++ Warning +++  The total energy ";
const char* const kRanAway = ": the step ran away";

} // namespace

// Every kind, with gravity off and on: the velocities doubled after the
// reference stop the run at the next report, naming the step; without
// gravity with the closed model's message, with it against its start (the
// total holds gravity's potential, whose work is not added again). Left as
// it is under gravity, the run reaches its end without a word from the watch.
TEST(ConservationWatch, EveryKindStopsARunawayAndLetsASoundRunUnderGravityEnd)
{
    for (const KindCase& c : kKinds)
        for (bool gravity : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (gravity ? ", gravity" : ""));
            ScratchDir dir;
            const Outcome kicked = RunKicked(dir, c, gravity, 2.0);
            EXPECT_EQ(kicked.Status, CTOLVAPP::StatusRunError) << kicked.Console;
            EXPECT_NE(kicked.Error.find("*** ERROR *** The total energy "), std::string::npos) << kicked.Error;
            EXPECT_NE(kicked.Error.find(kRanAway), std::string::npos) << kicked.Error;
            const bool closedMessage = kicked.Error.find("in a model that has no source of energy") != std::string::npos;
            EXPECT_EQ(closedMessage, !gravity) << kicked.Error;
            if (gravity) {
                // The total holds gravity's potential: no work is added to
                // its start, and its figures agree with the gain.
                EXPECT_EQ(kicked.Error.find(" plus the work done"), std::string::npos) << kicked.Error;
                std::smatch m;
                const std::string number = "([-+.e0-9]+)";
                ASSERT_TRUE(std::regex_search(kicked.Error, m,
                                              std::regex("The total energy " + number + " exceeds its start " +
                                                         number + " by " + number)))
                    << kicked.Error;
                const double e = std::stod(m[1]), e0 = std::stod(m[2]), gain = std::stod(m[3]);
                EXPECT_NEAR(e - e0, gain, 1.0e-4 * std::max(std::fabs(e), std::fabs(e0))) << kicked.Error;
            }
            EXPECT_NE(kicked.Console.find(kicked.Error), std::string::npos);
            EXPECT_NE(kicked.Log.find(kicked.Error), std::string::npos);
            if (!gravity)
                continue;
            const Outcome sound = RunKicked(dir, c, true, 1.0);
            EXPECT_EQ(sound.Status, CTOLVAPP::StatusOk) << sound.Error << sound.Console;
            EXPECT_EQ(sound.Console.find("+++ Warning +++  The total"), std::string::npos) << sound.Console;
            EXPECT_EQ(sound.Log.find("+++ Warning +++  The total"), std::string::npos);
        }
}

// A gain of 8 % of the energy in play that stays is warned of once, on the
// console and in the run log, naming the step; it is not a runaway.
TEST(ConservationWatch, AGainBelowTheRunawayIsWarnedOfOnce)
{
    // Two bars in free flight towards each other.
    const KindCase c{"explicit MUSL", "two-bars/two_bars", "2.0e-6", "1.0e-7", {}};
    for (bool gravity : {false, true}) {
        SCOPED_TRACE(gravity ? "gravity" : "no gravity");
        ScratchDir dir;
        const Outcome o = RunKicked(dir, c, gravity, std::sqrt(1.08));
        EXPECT_EQ(o.Status, CTOLVAPP::StatusOk) << o.Error;
        const std::size_t at = o.Console.find(kWarning);
        ASSERT_NE(at, std::string::npos) << o.Console;
        EXPECT_EQ(o.Console.find(kWarning, at + 1), std::string::npos) << "warned more than once";
        const std::string line = o.Console.substr(at, o.Console.find('\n', at) - at);
        EXPECT_NE(line.find(" of the energy in play) at step "), std::string::npos) << line;
        EXPECT_NE(o.Log.find(line), std::string::npos);
    }
}

namespace {

// An elastic body (no bulk viscosity) that deforms, on 1 mm cells with two
// points a cell across, stepped under `scheme`.
std::string DeformingBody(const std::string& bodies, const std::string& material, int xLowFace, const char* factor,
                          const char* end, const char* print, const char* scheme)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvantide><Header><Name value=\"job\"/></Header>\n"
                       "<Material name=\"m\">") +
           material + "</Material>\n<Component name=\"c\">" + bodies +
           "</Component>\n<Grid gimp=\"0\" mass_cutoff=\"1e-12\"><Cell type=\"regular\"><DCell dx=\"0.001\" "
           "dy=\"0.001\" dz=\"0.001\"/><XMin value=\"0\" boundary=\"" +
           std::to_string(xLowFace) +
           "\"/><XMax value=\"0.06\" boundary=\"0\"/><YMin value=\"-0.002\" boundary=\"0\"/><YMax value=\"0.010\" "
           "boundary=\"0\"/><ZMin value=\"-0.002\" boundary=\"0\"/><ZMax value=\"0.010\" boundary=\"0\"/></Cell>"
           "</Grid>\n<Solution algorithm=\"" +
           scheme + "\" Integration=\"expl\"><TimeStep factor=\"" + factor + "\"/><EndTime value=\"" + end +
           "\"/></Solution>\n<Output><Console print_time=\"" + print +
           "\"/><PostProcessing time_interval=\"1\" tecplot=\"0\" vtk_data=\"0\" h5part=\"0\"/></Output></Orvantide>\n";
}

std::string BlockBody(const char* name, const char* x0, const char* lx, const char* vx)
{
    return std::string("<Body name=\"") + name + "\" type=\"Block\" material=\"m\"><Geometry dp=\"0.0005\" x0=\"" + x0 +
           "\" y0=\"0\" z0=\"0\" lx=\"" + lx + "\" ly=\"0.008\" lz=\"0.008\"/><InitialVelocity vx=\"" + vx +
           "\" vy=\"0\" vz=\"0\"/></Body>";
}

// The lowest total and internal energy of the step listing's rows, over the
// total energy of its first row.
void Lowest(const std::string& sta, double& total, double& internal)
{
    std::istringstream lines(sta);
    std::string line;
    std::getline(lines, line);
    double e0 = 0.0;
    bool first = true;
    total = internal = 1.0e300;
    while (std::getline(lines, line)) {
        std::istringstream row(line);
        double step, t, e, ie;
        if (!(row >> step >> t >> e >> ie))
            continue;
        if (first)
            e0 = e;
        first = false;
        total = std::min(total, e / e0);
        internal = std::min(internal, ie / e0);
    }
}

} // namespace

// USL loses the energy of an elastic body that deforms, where MUSL keeps it
// (within 0.94-1.10 at these cells; the soft block at the step factor 0.3,
// where MUSL keeps a ringing body flying through many cells): a run that loses more than a tenth of
// the energy in play says so once, naming the step and USL. A total
// internal energy below zero (a soft block ringing in free flight after it
// left a one-sided face: its points' stress law, which is not a function of
// their volume, gives back more work than it took as USL makes their volumes
// chatter) is said too, whatever the scheme. MUSL runs say neither.
TEST(ConservationWatch, AnEnergyTheSchemeLosesIsSaid)
{
    const std::string steel = "<ReferenceDensity value=\"7850\"/><StrengthModel type=\"IsoElastic\" Young=\"2.0e11\" "
                              "Poisson=\"0.3\" bq1=\"0\" bq2=\"0\"/>";
    const std::string soft = "<ReferenceDensity value=\"1000\"/><StrengthModel type=\"IsoElastic\" Young=\"1.0e8\" "
                             "Poisson=\"0.3\" bq1=\"0\" bq2=\"0\"/>";
    const std::string halves =
        BlockBody("a", "0.003", "0.004", "10") + BlockBody("b", "0.007", "0.004", "-10");
    const struct
    {
        const char* Name;
        std::string Bodies;
        const std::string& Material;
        int Face;
        const char* Factor;
        const char* End;
        const char* Print;
    } cases[] = {
        {"steel halves ringing in one component", halves, steel, 0, "0.6", "2.0e-5", "5.0e-7"},
        {"a steel block struck on a fixed face at 100 m/s", BlockBody("b", "0.0005", "0.004", "-100"), steel, 1, "0.6",
         "2.0e-5", "5.0e-7"},
        {"a soft block leaving a one-sided face at 30 m/s", BlockBody("b", "0.0005", "0.008", "-30"), soft, 4, "0.3",
         "7.0e-4", "1.0e-5"},
    };
    const std::string loss = "+++ Warning +++  The total energy ";
    const std::string lossTail = ": USL loses the energy of a deforming body; MUSL keeps it";
    const std::string negative = "+++ Warning +++  The total internal energy ";
    for (const auto& c : cases)
        for (const char* scheme : {"USL", "MUSL"}) {
            SCOPED_TRACE(std::string(c.Name) + ", " + scheme);
            ScratchDir dir;
            const Outcome o = RunJob(dir, DeformingBody(c.Bodies, c.Material, c.Face, c.Factor, c.End, c.Print, scheme));
            ASSERT_EQ(o.Status, CTOLVAPP::StatusOk) << o.Error << o.Console;
            double total = 0.0, internal = 0.0;
            Lowest(o.Sta, total, internal);
            const bool said = o.Console.find(lossTail) != std::string::npos;
            const bool saidNegative = o.Console.find(negative) != std::string::npos;
            if (std::string(scheme) == "MUSL") {
                EXPECT_GT(total, 0.94);
                EXPECT_GT(internal, -1.0e-3);
                EXPECT_FALSE(said) << o.Console;
                EXPECT_FALSE(saidNegative) << o.Console;
                continue;
            }
            // Each loss beyond a tenth is said (the runs end at 0.45-0.85).
            EXPECT_EQ(said, total < 0.9) << total << "\n" << o.Console;
            EXPECT_TRUE(total > 0.94 || said) << total;
            EXPECT_TRUE(internal > -0.005 || saidNegative) << internal << "\n" << o.Console;
            if (said) {
                const std::size_t at = o.Console.find(loss);
                ASSERT_NE(at, std::string::npos);
                EXPECT_NE(o.Log.find(o.Console.substr(at, o.Console.find('\n', at) - at)), std::string::npos);
            }
        }
}

// A drift that keeps growing after its first warning is warned of again at
// each tenfold growth, so the run's last word is never a tenth of the worst;
// where it grew beyond its last warning, the closing lines name the largest
// share and its step. Driven on a real model's domain with its sums set by
// hand, report after report.
TEST(ConservationWatch, AGrowingDriftIsWarnedAgainAndItsWorstClosesTheRun)
{
    ScratchDir dir;
    const KindCase c{"explicit MUSL", "two-bars/two_bars", "2.0e-6", "1.0e-7", {}};
    const Outcome o = RunJob(dir, CaseText(c, false), [](CDomain& domain) {
        CConservationWatch watch;
        CConservationWatch::Model model;
        model.WaveSpeed = 5000.0;
        watch.Prepare(domain, model);
        std::ostringstream format;
        const double e0 = domain.TotalEnergy;
        const double p0 = domain.Momentum[1];
        watch.Check(domain, 0, format);
        double mass = 0.0;
        for (unsigned b = 0; b < domain.BodyNum; ++b)
            mass += domain.Bodies[b]->Mass;
        const double inPlay = std::sqrt(2.0 * e0 * mass);
        // Shares of the momentum in play along y at successive reports, and
        // whether each is warned of: the first beyond 0.1 %, then each
        // tenfold growth of the share last warned at.
        const struct
        {
            double Share;
            bool Warned;
        } reports[] = {{5e-4, false}, {2e-3, true}, {1.5e-2, false}, {2.1e-2, true}, {0.15, false},
                       {0.25, true},  {0.9, false}, {0.4, false}};
        std::uint32_t step = 0;
        for (const auto& r : reports) {
            SCOPED_TRACE(r.Share);
            domain.Momentum[1] = p0 + r.Share * inPlay;
            const CConservationWatch::Finding f = watch.Check(domain, step += 10, format);
            EXPECT_EQ(f.Warnings.find("+++ Warning +++  The total momentum along y") != std::string::npos, r.Warned)
                << f.Warnings;
            EXPECT_TRUE(f.Stop.empty());
        }
        const std::string closing = watch.Summary(format);
        EXPECT_NE(closing.find("+++ Warning +++  The largest change of the total momentum along y over the run was "),
                  std::string::npos)
            << closing;
        EXPECT_NE(closing.find("(90 % of the momentum in play) at step 70\n"), std::string::npos) << closing;
        // A drift whose worst was warned of closes with nothing more.
        watch.Reset();
        watch.Check(domain, 80, format);
        domain.Momentum[1] += 0.01 * inPlay;
        EXPECT_FALSE(watch.Check(domain, 90, format).Warnings.empty());
        domain.Momentum[1] -= 0.005 * inPlay;
        EXPECT_TRUE(watch.Check(domain, 100, format).Warnings.empty());
        EXPECT_EQ(watch.Summary(format), "");
        domain.Momentum[1] = p0;
        domain.TotalEnergy = e0;
    });
    EXPECT_TRUE(o.Meddled) << o.Error << o.Console;
}

// A run that loses ever more energy under USL after its warning names the
// largest loss among its closing lines, on the console and in the log, at
// the lowest total its listing shows.
TEST(ConservationWatch, TheLargestLossOfAUslRunIsItsClosingWord)
{
    const std::string steel = "<ReferenceDensity value=\"7850\"/><StrengthModel type=\"IsoElastic\" Young=\"2.0e11\" "
                              "Poisson=\"0.3\" bq1=\"0\" bq2=\"0\"/>";
    ScratchDir dir;
    const Outcome o = RunJob(dir, DeformingBody(BlockBody("a", "0.003", "0.004", "10") +
                                                    BlockBody("b", "0.007", "0.004", "-10"),
                                                steel, 0, "0.6", "2.0e-5", "5.0e-7", "USL"));
    ASSERT_EQ(o.Status, CTOLVAPP::StatusOk) << o.Error << o.Console;
    double total = 0.0, internal = 0.0;
    Lowest(o.Sta, total, internal);
    ASSERT_LT(total, 0.8);
    const std::string head = "+++ Warning +++  The largest loss of the total energy over the run was ";
    const std::size_t at = o.Console.find(head);
    ASSERT_NE(at, std::string::npos) << o.Console;
    const std::string line = o.Console.substr(at, o.Console.find('\n', at) - at);
    EXPECT_NE(o.Log.find(line), std::string::npos);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m, std::regex("\\(([.0-9]+) % of the energy in play\\) at step [0-9]+$")))
        << line;
    // The energy in play is the start's: the share is the listing's lowest.
    EXPECT_NEAR(std::stod(m[1]) / 100.0, 1.0 - total, 2.0e-3) << line;
}
