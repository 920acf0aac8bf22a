// The conservation watch books the work of every load in the step that
// applies it, so its balance does not depend on the report interval: sound
// runs under pulses, braking and harmonic loads, and loads on hexahedra (in
// the finite element and coupled solvers) and shells, end without a word at
// every report interval; the last row is judged; a model that starts with no
// energy is judged against its floor; a held body at rest leaves the balance
// on; transmitting faces act on every axis; a stopped run lists its last
// step once.

#include "mpm/Tolva.h"
#include "body/Body.h"
#include "domain/Domain.h"
#include "domain/Exception.h"
#include "input/CaptureStreams.h"
#include "mpm/JobRunTestUtil.h"
#include "mpm/WriterTestUtil.h"
#include "solver/Solver.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace writertest;

namespace {

const char* const kEnergyWarning = "+++ Warning +++  The total energy ";
const char* const kMomentumWarning = "+++ Warning +++  The total momentum";
const char* const kRanAway = ": the step ran away";

std::string Fixture(const std::string& name)
{
    return ReadFile(std::string(ORVANTIDE_SOURCE_DIR) + "/tests/solver/fixtures/watch/" + name + ".xmp");
}

// The input with its reports every printTime (and its end time, when given).
std::string WithReports(std::string text, const std::string& printTime, const std::string& endTime = "")
{
    text = std::regex_replace(text, std::regex("print_time=\"[^\"]*\""), "print_time=\"" + printTime + "\"");
    if (!endTime.empty())
        text = std::regex_replace(text, std::regex("<EndTime value=\"[^\"]*\"/>"),
                                  "<EndTime value=\"" + endTime + "\"/>");
    return text;
}

std::string Edited(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << "the edit missed its place: " << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// A soft block rebounding from a fixed face and ringing on through many
// cells under USF at the step factor 0.6, which climbs without bound (the
// scheme's own gain on a ringing body: 1.05 of its start by 0.1 ms, 1.11 by
// 0.23 ms); the input's fixture or the same block beside a held body.
std::string RunawayBlock(const std::string& fixture)
{
    return Edited(ReadFile(std::string(ORVANTIDE_SOURCE_DIR) + "/tests/solver/fixtures/watch/" + fixture + ".xmp"),
                  "algorithm=\"MUSL\"", "algorithm=\"USF\"");
}

// The input on the adaptive grid (whose output steps take a half kick of
// the velocities, loads included, for the output only).
std::string Adaptive(const std::string& text)
{
    return Edited(Edited(text, "<Cell type=\"regular\">", "<Cell type=\"adaptive\">"), "Integration=\"expl\">",
                  "Integration=\"expl\" AdaptiveExplicit=\"1\">");
}

using Outcome = JobOutcome;

// The first number of each row of the step listing (its step).
std::vector<long> ListedSteps(const std::string& sta)
{
    std::vector<long> steps;
    std::istringstream in(sta);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream row(line);
        double step = 0.0;
        if (row >> step)
            steps.push_back(static_cast<long>(step));
    }
    return steps;
}

void ExpectSound(const Outcome& o)
{
    EXPECT_EQ(o.Status, CTOLVAPP::StatusOk) << o.Error;
    EXPECT_EQ(o.Console.find(kEnergyWarning), std::string::npos) << o.Console.substr(0, 4000);
    EXPECT_EQ(o.Console.find(kMomentumWarning), std::string::npos) << o.Console.substr(0, 4000);
}

} // namespace

// A soft block pushed by a 0.5 ms pulse, a block braked by a 2 us pulse (and
// sped up by it), and a block shaken by a harmonic load: each run is right
// (the pushed block's energy is 1/2 m (a t)^2), and ends without a warning
// whether it reports every step, a few times or only at its end.
TEST(WatchBooking, LoadsThatChangeBetweenReportsAreBookedAtEveryInterval)
{
    const std::string braking = Fixture("braking_pulse");
    const struct
    {
        std::string Name, Text;
        const char* EndTime;
        std::vector<const char*> PrintTimes;
    } cases[] = {
        {"pulse", Fixture("load_pulse"), "0.002", {"1e-9", "1e-4", "3e-4", "1e-3", "0.002"}},
        {"braking", braking, "5e-5", {"1e-9", "1e-6", "1e-5", "5e-5"}},
        {"sped up", Edited(braking, "ax=\"-100000\"", "ax=\"100000\""), "5e-5", {"1e-5", "5e-5"}},
        {"harmonic", Fixture("harmonic_load"), "0.002", {"1e-9", "1e-4", "7e-4", "1.5e-3", "0.002"}},
        {"harmonic, USF", Edited(Fixture("harmonic_load"), "algorithm=\"MUSL\"", "algorithm=\"USF\""), "0.002",
         {"7e-4"}},
        {"pulse, USF", Edited(Fixture("load_pulse"), "algorithm=\"MUSL\"", "algorithm=\"USF\""), "0.002", {"3e-4"}},
        {"pulse, gravity", Edited(Fixture("load_pulse"), "</Solution>", "<Gravity ax=\"0\" ay=\"0\" az=\"-9.8\"/></Solution>"),
         "0.002", {"3e-4"}},
        {"pulse, adaptive grid", Adaptive(Fixture("load_pulse")), "0.002", {"1e-9", "3e-4", "0.002"}},
        {"harmonic, adaptive grid", Adaptive(Fixture("harmonic_load")), "0.002", {"7e-4"}},
    };
    for (const auto& c : cases)
        for (const char* print : c.PrintTimes) {
            SCOPED_TRACE(c.Name + std::string(", reports every ") + print);
            ScratchDir dir;
            ExpectSound(RunJob(dir, WithReports(c.Text, print, c.EndTime)));
        }
}

// The finite element step applies a hexahedron or shell body's load as a
// force on each node, the coupled step too on a hexahedron body's nodes: the
// watch books that force's work, and the runs end without a word.
TEST(WatchBooking, LoadsOnHexahedraAndShellsAreBookedAsNodeForces)
{
    const std::string hexahedra = Fixture("hexahedron_bar_load");
    const struct
    {
        std::string Name, Text;
        std::vector<const char*> PrintTimes;
    } cases[] = {
        {"hexahedra", hexahedra, {"2e-7", "1.6e-5"}},
        {"hexahedra, sideways",
         std::regex_replace(Edited(hexahedra, "ay=\"0\" az=\"0\" arx", "ay=\"3\" az=\"-2\" arx"),
                            std::regex("cy=\"0\" cz=\"0\""), "cy=\"1\" cz=\"1\""),
         {"2e-7"}},
        {"coupled hexahedra", WithReports(Fixture("coupled_hexahedron_load"), "1e-4", "0.001"), {"1e-4", "0.001"}},
        {"shells", Fixture("shell_load"), {"2e-6", "1e-4"}},
        // A bar's load is booked roughly: a gain beside it is only warned of.
        {"bars (hybrid)",
         std::regex_replace(
             Edited(ReadFile(std::string(ORVANTIDE_SOURCE_DIR) + "/examples/net-impact/net_impact.xmp"),
                    "sectional_area=\"2.0e-6\"/>",
                    "sectional_area=\"2.0e-6\"/><PrescribedAcceleration ax=\"0\" ay=\"0\" az=\"500\" arx=\"0\" "
                    "ary=\"0\" arz=\"0\"><Coefficient time=\"0\" cx=\"0\" cy=\"0\" cz=\"1\" crx=\"0\" cry=\"0\" "
                    "crz=\"0\"/><Coefficient time=\"1\" cx=\"0\" cy=\"0\" cz=\"1\" crx=\"0\" cry=\"0\" "
                    "crz=\"0\"/></PrescribedAcceleration>"),
             std::regex("<EndTime value=\"[^\"]*\"/>"), "<EndTime value=\"5.0e-5\"/>"),
         {"1e-6"}},
    };
    for (const auto& c : cases)
        for (const char* print : c.PrintTimes) {
            SCOPED_TRACE(c.Name + std::string(", reports every ") + print);
            ScratchDir dir;
            ExpectSound(RunJob(dir, WithReports(c.Text, print)));
        }
}

// The row at the end time is judged as a report is: the ringing block under
// USF (RunawayBlock) and the USF Johnson-Cook bar struck onto a
// fixed face at the step factor 0.7 (1.098; 1.058 at its own 0.5) are warned
// of when they report only at their end, and a gain that lasts from a report
// to the end row stops the run.
TEST(WatchBooking, TheEndRowIsJudged)
{
    {
        SCOPED_TRACE("ringing block, one report");
        ScratchDir dir;
        const Outcome o = RunJob(dir, RunawayBlock("ringing_block"));
        EXPECT_NE(o.Console.find(kEnergyWarning), std::string::npos) << o.Console;
    }
    {
        SCOPED_TRACE("USF bar, one report");
        ScratchDir dir;
        const Outcome o =
            RunJob(dir, Edited(WithReports(Fixture("usf_bar_on_fixed_face"), "6e-6"), "factor=\"0.5\"", "factor=\"0.7\""));
        EXPECT_NE(o.Console.find(kEnergyWarning), std::string::npos) << o.Console;
    }
    {
        SCOPED_TRACE("ringing block, a report before the end");
        ScratchDir dir;
        const Outcome o = RunJob(dir, WithReports(RunawayBlock("ringing_block"), "0.0014"));
        EXPECT_EQ(o.Status, CTOLVAPP::StatusRunError) << o.Console;
        EXPECT_NE(o.Error.find(kRanAway), std::string::npos) << o.Error;
    }
}

// A model at rest with nothing acting on it that gains energy from nothing
// (here: every particle of the resting block set moving after two steps) is
// stopped, measured against the floor of all its mass at its wave speed; at
// rest, left alone, it ends without a word. A block pushed from rest is
// judged against the load's work.
TEST(WatchBooking, AModelThatStartsWithNoEnergyIsJudged)
{
    const std::string still = Edited(WithReports(Fixture("ringing_block"), "2e-5", "2e-4"), "vx=\"-30.0\"", "vx=\"0\"");
    for (double speed : {0.0, 0.5}) {
        SCOPED_TRACE(speed);
        ScratchDir dir;
        const Outcome o = RunJob(dir, still, [speed](CDomain& domain) {
            for (unsigned b = 0; b < domain.BodyNum; ++b)
                for (CParticle& p : domain.Bodies[b]->Particles)
                    p.Velocity[1] = speed;
        });
        if (speed == 0.0) {
            ExpectSound(o);
            continue;
        }
        EXPECT_EQ(o.Status, CTOLVAPP::StatusRunError) << o.Console;
        EXPECT_NE(o.Error.find("in a model that has no source of energy: the step ran away"), std::string::npos)
            << o.Error;
    }
    // The pushed block set moving sideways after two steps: its gain is
    // measured against the load's work.
    ScratchDir dir;
    const Outcome o = RunJob(dir, WithReports(Fixture("load_pulse"), "1e-4", "0.001"), [](CDomain& domain) {
        for (CParticle& p : domain.Bodies[0]->Particles)
            p.Velocity[1] = 0.5;
    });
    EXPECT_EQ(o.Status, CTOLVAPP::StatusRunError) << o.Console;
    EXPECT_NE(o.Error.find(" plus the work done on the model "), std::string::npos) << o.Error;
    EXPECT_NE(o.Error.find(kRanAway), std::string::npos) << o.Error;
}

// Transmitting faces damp the particles beside them along every axis: a
// sphere striking a plate whose sides are such faces changes the total
// momentum along its path without a warning.
TEST(WatchBooking, TransmittingFacesActOnEveryAxis)
{
    ScratchDir dir;
    const Outcome o = RunJob(dir, WithReports(Fixture("transmitting_faces"), "1e-7", "1.2e-6"));
    EXPECT_EQ(o.Status, CTOLVAPP::StatusOk) << o.Error;
    EXPECT_EQ(o.Console.find(kMomentumWarning), std::string::npos) << o.Console;
}

// A body held at rest does no work: beside it the ringing block's runaway
// under USF is stopped as it is alone, and the stopped run lists its last
// step once.
TEST(WatchBooking, AHeldBodyAtRestLeavesTheBalanceOn)
{
    ScratchDir dir;
    const Outcome o = RunJob(dir, RunawayBlock("ringing_block_beside_held_body"));
    EXPECT_EQ(o.Status, CTOLVAPP::StatusRunError) << o.Console;
    EXPECT_NE(o.Error.find("in a model that has no source of energy: the step ran away"), std::string::npos)
        << o.Error;
    const std::vector<long> steps = ListedSteps(o.Sta);
    ASSERT_GE(steps.size(), 2u);
    EXPECT_LT(steps[steps.size() - 2], steps.back()) << "the last step is listed twice";
    // Held moving, its work is not booked: the energy is not judged.
    ScratchDir moving;
    const Outcome m = RunJob(moving, Edited(Fixture("ringing_block_beside_held_body"),
                                         "PrescribedVelocity vx=\"0\"", "PrescribedVelocity vx=\"1\""));
    EXPECT_EQ(m.Status, CTOLVAPP::StatusOk) << m.Error;
}
