// The adaptive solver's time loop: tree updates, the time step of the leaf
// cells, free fall against its closed form, a stop and a resume.

#include "domain/AdaptiveTestUtil.h"

#include "mpm/WriteResult.h"
#include "solver/AMPMSolver.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A small elastic block in free fall (gravity -9.81 in z), hot at one corner.
struct FallingBlock : AdaptiveModel
{
    CAMPMSolver Solver;
    CWriteResult Result;
    std::ostringstream Sta, Console;

    explicit FallingBlock(double endTime) : AdaptiveModel(4, 4, 4, 0.01)
    {
        AddBody("Block", "b", {{"dp", 0.005}, {"x0", 0.01}, {"y0", 0.01}, {"z0", 0.01}, {"lx", 0.02}, {"ly", 0.02},
                               {"lz", 0.02}});
        In.Solution.Gravity = {{"ax", 0.0}, {"ay", 0.0}, {"az", -9.81}};
        In.Solution.EndTime = endTime;
        In.Solution.TimeStepFactor = 0.5;
        In.Solution.TimeStepByCp = true; // a constant step
        In.Solution.algorithm = "MUSL";
        EXPECT_TRUE(Build()) << Err.str();
        for (CParticle& p : Body(0).Particles)
            p.InternalEnergy = p.Position[0] < 0.02 && p.Position[1] < 0.02 && p.Position[2] < 0.02 ? 1.0 : 0.0;
        Dom.Statistic(2);
        Dom.InitTotalEnergy = Dom.TotalEnergy;
        Solver.SetConsole(Console);
        Solver.Initial(&In, Log, 0, &Dom);
        Result.ReportTi = endTime / 4;
        Result.OutTi = 10 * endTime;
        Result.OutTime = 10 * endTime;
    }

    void Run()
    {
        testing::internal::CaptureStdout();
        Solver.TimeIntegration(Log, Sta, &Dom, &Result);
        testing::internal::GetCapturedStdout();
    }
};

} // namespace

TEST(AMPMSolver, FreeFallRefinesAndKeepsTheClosedForm)
{
    FallingBlock m(4e-5);
    m.Run();
    ASSERT_TRUE(m.Solver.Finished);
    EXPECT_GT(m.Solver.IStep, 11u);
    EXPECT_GT(m.Grid().LeafNum, m.Grid().RootCellNum);
    EXPECT_GT(m.Body(0).Particles.size(), 64u);
    // The first step's velocity step is half a step: v = -g (t - DTn1 / 2)
    // with a constant step.
    const double t = m.Solver.CurrentTime.load();
    for (const CParticle& p : m.Body(0).Particles)
        EXPECT_NEAR(p.Velocity[2], -9.81 * (t - m.Solver.DTn1 / 2), 1e-10 * 9.81 * t);
    // The time step is the smallest leaf edge over the fastest wave.
    EXPECT_NEAR(m.Solver.DTn1, 0.5 * 0.005 / m.Solver.MaxWaveSpeed, 1e-12 * m.Solver.DTn1);
}

TEST(AMPMSolver, StopAndResumeKeepTheTreesAndNodes)
{
    FallingBlock once(4e-5), twice(4e-5);
    once.Run();
    twice.Solver.StopRequested = true;
    twice.Run();
    ASSERT_TRUE(twice.Solver.Stopped);
    EXPECT_EQ(twice.Solver.IStep, 1u);
    twice.Solver.StopRequested = false;
    twice.Run();
    ASSERT_TRUE(twice.Solver.Finished);
    EXPECT_EQ(twice.Solver.IStep, once.Solver.IStep);
    EXPECT_EQ(twice.Grid().NodeNum, once.Grid().NodeNum);
    EXPECT_EQ(twice.Grid().LeafNum, once.Grid().LeafNum);
    ASSERT_EQ(twice.Body(0).Particles.size(), once.Body(0).Particles.size());
    for (std::size_t i = 0; i < once.Body(0).Particles.size(); ++i)
        EXPECT_EQ(twice.Body(0).Particles[i].Position[2], once.Body(0).Particles[i].Position[2]);
}
