// Time loop, step-size control, status report, step listing and warnings of
// the explicit MPM solver.

#include "solver/SolverHarness.h"

#include "domain/Exception.h"
#include "mpm/Clock.h"
#include "mpm/Platform.h"
#include "solver/Contact.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

using namespace solvertest;

namespace {

// One elastic block of 2x2x2 particles in a 4-cell box; c = 1000 m/s.
void OneBlock(Harness& h, double endTime, std::initializer_list<double> v = {0, 0, 0})
{
    h.SetGrid({0, 0, 0}, {4, 4, 4}, 1.0);
    h.AddIsoElastic(1000.0, 1.0e9 * (1 + 0.25) * (1 - 0.5) / (1 - 0.25), 0.25);
    h.AddBlock(Block(1, 1, {1, 1, 1}, {2, 2, 2}, 0.5, v));
    h.Input.Solution.EndTime = endTime;
}

int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
        ++n;
    return n;
}

int Lines(const std::string& text)
{
    return CountOf(text, "\n");
}

} // namespace

TEST(MPMSolverLoop, EdgeCasesOfTheTimeLoop)
{
    struct Case
    {
        const char* name;
        double endTime;
        bool stop;
        bool interrupt;
        int testSteps;
        bool finished;
        bool stopped;
        unsigned steps; // 0 = do not check
    };
    const Case cases[] = {
        {"end time 0 runs one step", 0.0, false, false, 0, true, false, 1},
        {"stop on the last step is ignored", 0.0, true, false, 0, true, false, 1},
        {"stop before the end", 1.0, true, false, 0, false, true, 1},
        {"interrupt beats stop", 1.0, true, true, 0, true, false, 1},
        {"test limit of three reports", 1.0, false, false, 3, false, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        OneBlock(h, c.endTime);
        ASSERT_TRUE(h.Build());
        ASSERT_TRUE(h.MakeSolver(c.testSteps));
        h.Result->ReportTi = 0.0;
        h.Solver->StopRequested = c.stop;
        Platform::SetInterruptRequested(c.interrupt);
        h.Run();
        Platform::SetInterruptRequested(false);
        EXPECT_EQ(h.Solver->Finished, c.finished);
        EXPECT_EQ(h.Solver->Stopped, c.stopped);
        if (c.steps) {
            EXPECT_EQ(h.Solver->IStep, c.steps);
        }
        if (c.interrupt) {
            EXPECT_FALSE(h.Result->WriteMPMFile); // the last-step output took the database request
        }
        if (c.stopped && c.stop) {
            EXPECT_NE(h.Console.str().find("\nInterrupted by user !\n"), std::string::npos);
        }
        if (c.testSteps) {
            EXPECT_NE(h.Console.str().find("Test is completed at step=3 and time="), std::string::npos);
            // Header plus three data lines.
            EXPECT_EQ(Lines(h.Sta.str()), 4);
        }
    }
}

TEST(MPMSolverLoop, ResumeAfterStopContinuesFromTheSameTime)
{
    Harness h;
    OneBlock(h, 1.0);
    ASSERT_TRUE(h.Build());
    ASSERT_TRUE(h.MakeSolver());
    h.Solver->StopRequested = true;
    h.Run();
    const double t1 = h.Solver->CurrentTime;
    EXPECT_TRUE(h.Solver->Stopped);
    h.Solver->StopRequested = false;
    h.Solver->Stopped = false;
    h.Solver->EndTime = t1 + 1.5 * h.Solver->DTn1;
    h.Run();
    EXPECT_TRUE(h.Solver->Finished);
    EXPECT_GT(h.Solver->IStep, 1u);
    EXPECT_GT(h.Solver->CurrentTime.load(), t1);
}

// A model without a particle in the grid cannot run: the first step stops
// with the "infinite step" lines and a CException, before any step is
// taken or any listing line claims a state.
TEST(MPMSolverStep, NoParticleInTheGridStopsTheFirstStep)
{
    for (bool fixed : {false, true}) {
        SCOPED_TRACE(fixed);
        Harness h;
        h.SetGrid({0, 0, 0}, {4, 4, 4}, 1.0);
        h.AddIsoElastic(1000.0, 1.0e9, 0.25);
        h.AddBlock(Block(1, 1, {1, 1, 1}, {1, 1, 1}, 0.5)); // no particle
        h.Input.Solution.EndTime = 1.0;
        h.Input.Solution.TimeStepFactor = 0.5;
        h.Input.Solution.TimeStepConst = fixed;
        ASSERT_TRUE(h.Build());
        ASSERT_TRUE(h.MakeSolver());
        EXPECT_EQ(h.Solver->TimeStepSize(h.Domain.get()), 1.0e10);
        const std::string message = "*** ERROR *** Infinite time step or No particle in the computational grid";
        try {
            h.Run();
            FAIL() << "no exception";
        } catch (const CException& e) {
            EXPECT_EQ(e.Message, message);
        }
        EXPECT_FALSE(h.Solver->Finished);
        EXPECT_EQ(h.Solver->IStep, 0u);
        EXPECT_EQ(h.Sta.str().find('\n', h.Sta.str().find('\n') + 1), std::string::npos) << h.Sta.str();
        EXPECT_NE(h.Console.str().find(message + "\n"), std::string::npos);
        EXPECT_NE(h.Log.str().find(message + "\n"), std::string::npos);
    }
}

TEST(MPMSolverStep, ZeroStepThrowsInsteadOfEndingTheProcess)
{
    Harness h;
    OneBlock(h, 1.0);
    h.Input.Solution.TimeStepFactor = 0.0;
    ASSERT_TRUE(h.Build());
    ASSERT_TRUE(h.MakeSolver());
    h.Solver->SolutionInitial(h.Log, h.Domain.get(), h.Result.get());
    try {
        h.Solver->SetTimeStep(h.Log, h.Domain.get());
        FAIL() << "no exception";
    } catch (const CException& e) {
        EXPECT_EQ(e.Message, "*** ERROR *** Time step is zero");
        EXPECT_EQ(e.SourceFile, "src/solver/Solver");
    }
    EXPECT_NE(h.Console.str().find("*** ERROR *** Time step is zero\n"), std::string::npos);
    EXPECT_NE(h.Log.str().find("*** ERROR *** Time step is zero\n"), std::string::npos);
}

TEST(MPMSolverStep, StepSizeFollowsTheFastestParticleAndTheContactLimit)
{
    Harness h;
    OneBlock(h, 1.0, {0, -30, 10});
    h.Input.Solution.TimeStepFactor = 0.6;
    ASSERT_TRUE(h.Build());
    h.Body(0).Particles[5].Velocity[0] = 50.0; // fastest: c + 50
    ASSERT_TRUE(h.MakeSolver());
    const double c = h.Body(0).Particles[0].SoundSpeed;
    EXPECT_NEAR(h.Solver->TimeStepSize(h.Domain.get()), 1.0 / (c + 50.0), 1e-15);
    EXPECT_EQ(h.Solver->DTControlParticle, 5u);
    h.Solver->TimeStepByCp = true;
    EXPECT_NEAR(h.Solver->TimeStepSize(h.Domain.get()), 1.0 / c, 1e-15);
    EXPECT_EQ(h.Solver->DTControlParticle, 0u); // tie: the earlier particle stays
}

TEST(MPMSolverStep, TimeLoopFindsTheSameStepSizeAsAFullScan)
{
    // Inside the time loop the step's last pass over the points (the stress
    // update, under USF the move) finds the next step's largest wave speed;
    // after the loop the next step size (taken from that scan) must equal a
    // fresh scan of every point, controlling point included. Three
    // components (one rigid), an eroded fast point that must not count, and
    // a fast point late in the second body; both step-size rules.
    for (const char* scheme : {"MUSL", "USF"}) {
        for (bool byCp : {false, true}) {
            SCOPED_TRACE(std::string(scheme) + (byCp ? ", by cp" : ", by cp + |v|"));
            Harness h;
            h.SetGrid({0, 0, 0}, {4, 0.4, 0.4}, 0.1);
            h.AddIsoElastic(1000.0, 1.0e7, 0.3, 1.5, 0.06);
            h.AddIsoElastic(2000.0, 5.0e7, 0.25);
            h.AddRigid(3000.0);
            h.SetComponents(3);
            h.AddBlock(Block(1, 1, {1, 0, 0}, {2, 0.4, 0.4}, 0.05, {1, 0.1, 0}));
            h.AddBlock(Block(2, 2, {2, 0, 0}, {2.5, 0.4, 0.4}, 0.05, {-2, 0, 0}));
            h.AddBlock(Block(3, 3, {2.6, 0, 0}, {2.9, 0.4, 0.4}, 0.05, {-40, 0, 0}));
            h.Input.Contact = {{"enable", 1}, {"contact_type", 0}};
            h.Input.Solution.EndTime = 2.0e-3;
            h.Input.Solution.algorithm = scheme;
            ASSERT_TRUE(h.Build());
            h.Body(0).Particles[3].Eroded = true;
            h.Body(0).Particles[3].Velocity[0] = 1.0e4;
            h.Body(1).Particles[200].Velocity[2] = 30.0;
            ASSERT_TRUE(h.MakeSolver());
            h.Solver->TimeStepByCp = byCp;
            h.Run();
            ASSERT_GT(h.Solver->IStep, 3u);
            const double fromLoop = h.Solver->TimeStepSize(h.Domain.get());
            const double wave = h.Solver->MaxWaveSpeed;
            const unsigned body = h.Solver->DTControlBody, particle = h.Solver->DTControlParticle;
            h.Solver->DTControlBody = 99;
            h.Solver->DTControlParticle = 99;
            EXPECT_EQ(h.Solver->TimeStepSize(h.Domain.get()), fromLoop);
            EXPECT_EQ(h.Solver->MaxWaveSpeed, wave);
            EXPECT_EQ(h.Solver->DTControlBody, body);
            EXPECT_EQ(h.Solver->DTControlParticle, particle);
            EXPECT_EQ(body, 1u);
            if (!byCp) {
                EXPECT_EQ(particle, 200u);
            }
        }
    }
}

TEST(MPMSolverReport, EdgeCasesOfTheStatusReport)
{
    // Report interval 0: every step reports; the first line is at time 0.
    {
        Harness h;
        OneBlock(h, 0.002);
        ASSERT_TRUE(h.Build());
        ASSERT_TRUE(h.MakeSolver());
        h.Result->ReportTi = 0.0;
        h.Run();
        // The header, one line per step and the result writer's last-step line.
        EXPECT_EQ(Lines(h.Sta.str()), static_cast<int>(h.Solver->IStep) + 2);
        std::istringstream sta(h.Sta.str());
        std::string header, first;
        std::getline(sta, header);
        std::getline(sta, first);
        EXPECT_EQ(first.substr(0, 26), "            0   0.0000e+00");
        EXPECT_EQ(CountOf(h.Log.str(), "DT is controled by particle "), static_cast<int>(h.Solver->IStep));
    }
    // A specified step of 0.001 with "const" off still runs fixed and
    // prints no control lines.
    {
        Harness h;
        OneBlock(h, 0.0025);
        h.Input.Solution.TimeStepSpecified = 0.001;
        h.Input.Solution.TimeStepFactor = 0.6;
        ASSERT_TRUE(h.Build());
        ASSERT_TRUE(h.MakeSolver());
        h.Result->ReportTi = 0.0;
        h.Run();
        EXPECT_TRUE(h.Solver->FixedDT);
        EXPECT_EQ(h.Solver->DTn1, 0.001);
        EXPECT_EQ(h.Solver->IStep, 3u);
        EXPECT_EQ(h.Log.str().find("DT is controled by particle"), std::string::npos);
        EXPECT_NE(h.Log.str().find("Specifed time step is given\n"), std::string::npos);
    }
    // 100 bodies: no per-body columns; materials follow the totals.
    {
        Harness h;
        h.SetGrid({0, 0, 0}, {4, 4, 4}, 1.0);
        h.AddIsoElastic(1000.0, 1.0e9, 0.25);
        for (int b = 0; b < 100; ++b)
            h.AddBlock(Block(1, 1, {1, 1, 1}, {1.5, 1.5, 1.5}, 0.5));
        h.Input.Solution.EndTime = 0.0;
        ASSERT_TRUE(h.Build());
        ASSERT_TRUE(h.MakeSolver());
        h.Run();
        std::istringstream sta(h.Sta.str());
        std::string header, line;
        std::getline(sta, header);
        std::getline(sta, line);
        EXPECT_EQ(header.find("Body"), std::string::npos);
        EXPECT_EQ(header.substr(13 * 9, 13), "Mat1Energy   ");
        EXPECT_EQ(line.size(), 13u * (9 + 10));
    }
}

TEST(MPMSolverReport, StepListingOfATwoBodyModelByteForByte)
{
    Harness h;
    ASSERT_TRUE(h.Load(Fixture("two_blocks.xmp"))) << h.Console.str();
    ASSERT_TRUE(h.MakeSolver());
    h.Run();

    std::string header = "Step         Time         TotalEnergy  TotalIntErg  TotalKinErg  "
                         "TotalMass    TotalMemX    TotalMemY    TotalMemZ    ";
    for (int b = 1; b <= 2; ++b)
        for (const char* l : {"Energy  ", "IntErg  ", "KinErg  ", "Mass    ", "MemX    ", "MemY    ", "MemZ    ",
                              "VelX    ", "VelY    ", "VelZ    "})
            header += "Body" + std::to_string(b) + l;
    for (int m = 1; m <= 2; ++m)
        for (const char* l : {"Energy   ", "IntErg   ", "KinErg   ", "Mass     ", "MemX     ", "MemY     ",
                              "MemZ     ", "VelX     ", "VelY     ", "VelZ     "})
            header += "Mat" + std::to_string(m) + l;
    // Body 1: 2 particles of 125 kg at (2, 0, 0); body 2: one of 250 kg at (0, -1, 0).
    const std::string totals = "            0   0.0000e+00   6.2500e+02   0.0000e+00   6.2500e+02   5.0000e+02"
                               "   5.0000e+02  -2.5000e+02   0.0000e+00";
    const std::string body1 = "   5.0000e+02   0.0000e+00   5.0000e+02   2.5000e+02   5.0000e+02   0.0000e+00"
                              "   0.0000e+00   2.0000e+00   0.0000e+00   0.0000e+00";
    const std::string body2 = "   1.2500e+02   0.0000e+00   1.2500e+02   2.5000e+02   0.0000e+00  -2.5000e+02"
                              "   0.0000e+00   0.0000e+00  -1.0000e+00   0.0000e+00";
    // Two bodies, two materials: each material holds one body.
    const std::string expected = header + "\n" + totals + body1 + body2 + body1 + body2 + "\n";
    // The result writer's last-step line follows.
    EXPECT_EQ(h.Sta.str().substr(0, expected.size()), expected);
    EXPECT_EQ(Lines(h.Sta.str()), 3);
    // Status lines on the console and in the log.
    EXPECT_NE(h.Console.str().find("step=     0  T=0.0000e+00  DT="), std::string::npos);
    EXPECT_NE(h.Console.str().find("  K.E.=6.2500e+02  T.E.=6.2500e+02\n"), std::string::npos);
    EXPECT_NE(h.Log.str().find("Initial T.E. = 6.2500e+02\n\n"), std::string::npos);
    EXPECT_NE(h.Log.str().find("  T.M.X.=5.0000e+02  T.M.Y.=-2.5000e+02  T.M.Z.=0.0000e+00\n"), std::string::npos);
}

TEST(MPMSolverSetup, SwitchesFromTheSolutionSection)
{
    struct Case
    {
        const char* integration;
        std::vector<std::string> warn;
        double fraction;
        std::map<std::string, double> contact;
        std::uint8_t integrationCode;
        bool warnIE, warnVol;
        std::uint8_t contactMode;
        bool energyLine;
    };
    const Case cases[] = {
        {"Implicit", {"ie", "vol"}, 0.0, {}, 1, true, true, 0, false},
        {"implicit", {"IE"}, 0.1, {{"enable", 1.5}}, 2, false, false, 0, true},
        {"expl", {"vol"}, 0.0, {{"enable", 1}}, 1, false, true, 1, false},
        {"expl", {}, 0.0, {{"enable", 1}, {"contact_type", 1}}, 1, false, false, 2, false},
        {"expl", {}, 0.0, {{"enable", 1}, {"contact_type", 2.7}}, 1, false, false, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.integration);
        Harness h;
        OneBlock(h, 1.0);
        h.SetComponents(2);
        h.Input.Solution.Integration = c.integration;
        h.Input.Solution.WarnType = c.warn;
        h.Input.Solution.EnergyFraction = c.fraction;
        h.Input.Contact = c.contact;
        ASSERT_TRUE(h.Build());
        ASSERT_TRUE(h.MakeSolver());
        EXPECT_EQ(h.Solver->Integration, c.integrationCode);
        EXPECT_EQ(h.Solver->WarnIE, c.warnIE);
        EXPECT_EQ(h.Solver->WarnVol, c.warnVol);
        EXPECT_EQ(h.Solver->Contact, c.contactMode);
        EXPECT_EQ(h.Solver->ContactObject != nullptr, c.contactMode != 0);
        EXPECT_EQ(h.Console.str().find("Energy fraction: ") != std::string::npos, c.energyLine);
    }
    Harness h;
    OneBlock(h, 1.0);
    h.Input.Solution.algorithm = "USL";
    h.Input.Solution.LimitVelocity = 100;
    h.Input.Solution.VolumeUpdateType = 0x0102;
    h.Input.Grids.push_back(h.Input.Grids[0]);
    h.Input.Grids[1].clear_steps = 3;
    ASSERT_TRUE(h.Build());
    ASSERT_TRUE(h.MakeSolver());
    EXPECT_EQ(h.Solver->MPMScheme, 0);
    EXPECT_EQ(h.Solver->MPMVolType, 2);
    EXPECT_EQ(h.Solver->MPMClearGridInterval, 3u);
    EXPECT_EQ(h.Solver->Step->MPMScheme, 0);
    EXPECT_NE(h.Log.str().find("Volume update type: 2\n"), std::string::npos);
    EXPECT_NE(h.Console.str().find("MaxVelocity: 1.0000e+02\n"), std::string::npos);
}

TEST(MPMSolverSetup, UnknownContactTypeIsAnInputError)
{
    for (double type : {3.0, -1.0, std::nan("")}) {
        Harness h;
        OneBlock(h, 1.0);
        h.SetComponents(2);
        h.Input.Contact = {{"enable", 1}, {"contact_type", type}};
        ASSERT_TRUE(h.Build());
        EXPECT_FALSE(h.MakeSolver());
        EXPECT_EQ(h.Error, "*** INPUT ERROR *** contact_type must be 0, 1 or 2");
        EXPECT_NE(h.Console.str().find("*** INPUT ERROR *** contact_type must be 0, 1 or 2\n"), std::string::npos);
        EXPECT_EQ(h.Solver->ContactObject, nullptr);
    }
}

TEST(MPMSolverWarnings, EnergyDriftThrowsAndStepCountersReachTheSolver)
{
    {
        Harness h;
        OneBlock(h, 1.0, {1, 0, 0});
        h.Input.Solution.EnergyFraction = 0.01;
        ASSERT_TRUE(h.Build());
        ASSERT_TRUE(h.MakeSolver());
        // A resumed run: E0 is the domain's initial energy.
        h.Solver->Started = true;
        h.Solver->IStep = 5;
        h.Solver->TotalTime->Start();
        h.Solver->TotalTimeWithoutIO->Start();
        h.Solver->TotalTime->Stop();
        h.Solver->TotalTimeWithoutIO->Stop();
        h.Domain->InitTotalEnergy = 2.0 * h.Domain->TotalEnergy;
        try {
            h.Run();
            FAIL() << "no exception";
        } catch (const CException& e) {
            EXPECT_EQ(e.Message, "*** Energy Error limit reached in step 5");
            EXPECT_EQ(e.SourceFile, "src/solver/Solver");
        }
    }
    {
        // Particles with negative internal energy: the step counts them and
        // the solver prints the warning the input asked for.
        Harness h;
        OneBlock(h, 0.0);
        h.Input.Solution.WarnType = {"ie", "vol"};
        ASSERT_TRUE(h.Build());
        for (CParticle& p : h.Body(0).Particles)
            p.InternalEnergy = -1.0;
        ASSERT_TRUE(h.MakeSolver());
        h.Run();
        EXPECT_EQ(h.Solver->CounterWarnIE, 8u);
        EXPECT_EQ(h.Solver->CounterWarnVol, 0u);
        EXPECT_NE(h.Console.str().find("*** Warning *** 8 particles have negative internal energy at step 0\n"),
                  std::string::npos);
    }
}

TEST(MPMSolverMonitor, FrameHandOverAndSeries)
{
    Harness h;
    OneBlock(h, 0.0);
    ASSERT_TRUE(h.Build());
    ASSERT_TRUE(h.MakeSolver());
    std::deque<MonitorParticle> frame;
    std::uint32_t np = 0, nb = 0;
    EXPECT_FALSE(h.Solver->TakeFrame(frame, np, nb)); // requested, not yet handed over
    h.Run();
    ASSERT_TRUE(h.Solver->TakeFrame(frame, np, nb));
    EXPECT_EQ(frame.size(), 8u);
    EXPECT_EQ(np, 8u);
    EXPECT_EQ(nb, 1u);
    EXPECT_EQ(sizeof(MonitorParticle), 32u);
    std::list<MonitorPoint> s[6];
    h.Solver->CopySeries(s[0], s[1], s[2], s[3], s[4], s[5]);
    for (auto& series : s)
        EXPECT_EQ(series.size(), 3u); // the start point, one report and the last one, at the end of the loop
}

// A second thread polls the monitor as the workbench does; run under
// ThreadSanitizer (ORVANTIDE_TSAN) this checks the hand-over.
TEST(MPMSolverMonitor, ReaderThreadWhileRunning)
{
    Harness h;
    OneBlock(h, 0.02, {1, 0, 0});
    ASSERT_TRUE(h.Build());
    ASSERT_TRUE(h.MakeSolver());
    h.Result->ReportTi = 0.0;
    h.Result->OutTi = 0.0;
    std::atomic<bool> done{false};
    std::size_t frames = 0;
    std::thread reader([&] {
        std::deque<MonitorParticle> frame;
        std::list<MonitorPoint> s[6];
        std::uint32_t np, nb;
        while (!done.load()) {
            (void)h.Solver->getCurrentTime();
            (void)h.Solver->MonitorEndTime;
            h.Solver->CopySeries(s[0], s[1], s[2], s[3], s[4], s[5]);
            if (h.Solver->TakeFrame(frame, np, nb)) {
                frames += frame.size();
                h.Solver->RequestFrame();
            }
            std::this_thread::yield();
        }
    });
    h.Run();
    done = true;
    reader.join();
    EXPECT_TRUE(h.Solver->Finished);
    EXPECT_GT(frames + h.Solver->FrameQueue.size(), 0u);
}

// Every listing line, the last (written at the end time, off the report
// times) included, holds the state of its own time: a block in free fall
// has -g (t - dt/2) (the first step integrates half a step). The lines are
// read with seven digits (the widest that keeps the 13-character columns
// apart); the statistics behind the last line are checked to 1e-10.
TEST(MPMSolverReport, EveryListingLineHoldsTheStateOfItsOwnTime)
{
    const double g = 9.8;
    Harness h;
    h.SetGrid({0, 0, 0}, {4, 4, 8}, 0.5);
    h.AddIsoElastic(1000.0, 1.0e6, 0.3);
    h.AddBlock(Block(1, 1, {1, 1, 6}, {2, 2, 7}, 0.25));
    h.Input.Solution.TimeStepByCp = true; // a constant step: no strain, no sound-speed change
    ASSERT_TRUE(h.Build());
    h.Domain->GravityEnabled = true;
    h.Domain->GravityAcceleration[2] = -g;
    ASSERT_TRUE(h.MakeSolver());
    const double dt = h.Solver->TimeStepSize(h.Domain.get()) * h.Input.Solution.TimeStepFactor;
    h.Solver->EndTime = 40.5 * dt;
    h.Result->ReportTi = 7.3 * dt;
    h.Sta << std::setprecision(6);
    h.Run();
    ASSERT_TRUE(h.Solver->Finished);

    std::istringstream sta(h.Sta.str());
    std::string line;
    std::getline(sta, line);
    std::vector<std::string> names;
    {
        std::istringstream head(line);
        for (std::string w; head >> w;)
            names.push_back(w);
    }
    const auto column = [&names](const std::string& name) {
        return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
    };
    const std::size_t time = column("Time"), vz = column("Body1VelZ"), ke = column("TotalKinErg");
    ASSERT_LT(vz, names.size());
    const double mass = h.BodyMass(0);
    unsigned lines = 0;
    double lastTime = 0.0;
    while (std::getline(sta, line)) {
        std::istringstream in(line);
        std::vector<double> v;
        for (double x; in >> x;)
            v.push_back(x);
        ASSERT_EQ(v.size(), names.size()) << line;
        const double t = v[time];
        lastTime = t;
        if (v[0] == 0.0)
            continue; // before the first step
        ++lines;
        const double expected = -g * (t - dt / 2);
        EXPECT_NEAR(v[vz], expected, 1e-6 * std::fabs(expected)) << "t " << t;
        // The kinetic energy of the instant: of the velocities half a step
        // before and after it.
        const double instant = 0.5 * mass * expected * (expected + g * dt);
        EXPECT_NEAR(v[ke], instant, 2e-6 * instant) << "t " << t;
    }
    EXPECT_GE(lines, 6u);
    EXPECT_NEAR(lastTime, h.Time(), 1e-6 * h.Time());
    const double last = -g * (h.Time() - dt / 2);
    EXPECT_NEAR(h.Body(0).MeanVelocity[2], last, 1e-10 * std::fabs(last));
    const double lastInstant = 0.5 * mass * last * (last + g * dt);
    EXPECT_NEAR(h.Domain->KineticEnergy, lastInstant, 1e-10 * lastInstant);
}

TEST(MPMSolverReport, MemoryAndCellShareColumns)
{
    Harness h;
    OneBlock(h, 0.001);
    ASSERT_TRUE(h.Build());
    ASSERT_TRUE(h.MakeSolver());
    h.Result->OutputMemory = true; // the input's "Statistics memory"
    h.Result->OutputOccupiedCellPercentage = true;
    h.Result->ReportTi = 0.0;
    h.Run();
    std::istringstream sta(h.Sta.str());
    std::string header, line;
    std::getline(sta, header);
    std::getline(sta, line);
    EXPECT_EQ(std::stod(line.substr(26, 13)), 0.0); // at step 0 no cell holds particles yet
    std::getline(sta, line);
    EXPECT_EQ(header.substr(0, 52), "Step         Memory       CellPercent  Time         ");
    EXPECT_EQ(line.size(), header.size());
    EXPECT_GT(std::stod(line.substr(13, 13)), 0.0);                // megabytes in use
    EXPECT_DOUBLE_EQ(std::stod(line.substr(26, 13)), 1.0 / 64.0); // then one of 64 cells
}

TEST(MPMSolverLoop, GridCleanUpIntervalAndBoundaryStop)
{
    // A dynamic grid: with interval 1 the cells the block has left are
    // freed after every step; with 0 they stay.
    for (std::int32_t interval : {1, 0}) {
        SCOPED_TRACE(interval);
        Harness h;
        OneBlock(h, 1.0, {2000, 0, 0});
        h.Input.Grids[0].DynamicCellEnable = true;
        h.Input.Grids[0].clear_steps = interval;
        ASSERT_TRUE(h.Build());
        ASSERT_TRUE(h.MakeSolver());
        EXPECT_EQ(h.Solver->MPMClearGridInterval, static_cast<std::uint32_t>(interval));
        h.Start();
        unsigned most = 0, last = 0;
        for (int i = 0; i < 4; ++i) {
            h.Step();
            last = 0;
            for (unsigned c = 0; c < h.Grid().NumCell; ++c)
                last += h.Grid().Cells[c] != nullptr;
            most = std::max(most, last);
        }
        if (interval == 1)
            EXPECT_LE(last, 2u);
        else
            EXPECT_EQ(last, most);
    }
    // Particles within a cell of a free face end the run early.
    Harness h;
    h.SetGrid({0, 0, 0}, {4, 4, 4}, 1.0);
    h.AddIsoElastic(1000.0, 1.0e9, 0.25);
    h.AddBlock(Block(1, 1, {0.25, 1, 1}, {0.75, 2, 2}, 0.5));
    h.Input.Solution.EndTime = 1.0;
    h.Input.Solution.near_boundary_stop = true;
    ASSERT_TRUE(h.Build());
    ASSERT_TRUE(h.MakeSolver());
    h.Run();
    EXPECT_TRUE(h.Solver->Stopped);
    EXPECT_FALSE(h.Solver->Finished);
    EXPECT_EQ(h.Solver->IStep, 1u);
    EXPECT_NE(h.Console.str().find("\nThere are particles on the boundary.\n\nDump solution state: "),
              std::string::npos);
}
