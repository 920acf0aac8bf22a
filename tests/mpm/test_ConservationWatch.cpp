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
