// The adaptive solver's time loop: tree updates, the time step of the leaf
// cells, free fall against its closed form, a stop and a resume.

#include "domain/AdaptiveTestUtil.h"

#include "domain/GZFile.h"
#include "mpm/WriteResult.h"
#include "solver/AMPMSolver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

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

TEST(AMPMSolver, RecordRoundTripKeepsTheLoopStateAndSettings)
{
    FallingBlock m(4e-5);
    m.Solver.StopRequested = true;
    m.Run();
    ASSERT_TRUE(m.Solver.Stopped);
    CAMPMSolver& s = m.Solver;
    s.MPMScheme = 2;
    s.MPMVolType = 1;
    s.MaxVelocity = 123.5;
    s.MinVolFactor = 0.25;
    s.MaxVolFactor = 4.5;
    s.MinVolFactorErosion = 0.125;
    s.EnableCorrectingVolume = true;
    s.MPMClearGridInterval = 7;
    s.NearBoundaryStop = true;

    const std::string path = testing::TempDir() + "adaptive_solver_record.xq";
    {
        CDatabaseFile out;
        ASSERT_TRUE(out.Open(path, CGZFile::Write));
        EXPECT_TRUE(s.Serialize(out));
        ASSERT_TRUE(out.Close());
    }
    CAMPMSolver back;
    {
        CDatabaseFile in;
        ASSERT_TRUE(in.Open(path, CGZFile::Read));
        EXPECT_TRUE(back.Unserialize(in));
    }
    std::remove(path.c_str());
    EXPECT_FALSE(back.HasRestartRecord());
    EXPECT_EQ(back.IStep, s.IStep);
    EXPECT_EQ(back.CurrentTime.load(), s.CurrentTime.load());
    EXPECT_EQ(back.EndTime, s.EndTime);
    EXPECT_EQ(back.ReportTime, s.ReportTime);
    EXPECT_EQ(back.FixedDT, s.FixedDT);
    // A varying step is taken anew; only a given one is stored.
    EXPECT_EQ(back.DTn, s.DTn);
    if (s.FixedDT)
        EXPECT_EQ(back.DTn1, s.DTn1);
    EXPECT_EQ(back.MPMScheme, 2);
    EXPECT_EQ(back.MPMVolType, 1);
    EXPECT_EQ(back.MaxVelocity, 123.5);
    EXPECT_EQ(back.MinVolFactor, 0.25);
    EXPECT_EQ(back.MaxVolFactor, 4.5);
    EXPECT_EQ(back.MinVolFactorErosion, 0.125);
    EXPECT_TRUE(back.EnableCorrectingVolume);
    EXPECT_EQ(back.MPMClearGridInterval, 7);
    EXPECT_TRUE(back.NearBoundaryStop);
    EXPECT_TRUE(back.TimeStepByCp);
    EXPECT_EQ(back.Contact, 0);
    EXPECT_EQ(back.ContactObject, nullptr);

    // A record without its base record, or with a scheme this build does not
    // know, cannot be continued.
    for (const bool withBase : {false, true}) {
        SCOPED_TRACE(withBase);
        {
            CDatabaseFile out;
            ASSERT_TRUE(out.Open(path, CGZFile::Write));
            if (withBase) {
                out.WriteNameAndType("SolverBaseInformation", CDatabaseFile::TypeEnd);
                s.CSolver::Serialize(out);
            }
            out.WriteNameAndType("MPMScheme", CDatabaseFile::TypeInt8);
            out.WriteUInt8(withBase ? 9 : 1);
            out.WriteNameAndType("End", CDatabaseFile::TypeEnd);
            ASSERT_TRUE(out.Close());
        }
        CAMPMSolver bad;
        CDatabaseFile in;
        ASSERT_TRUE(in.Open(path, CGZFile::Read));
        EXPECT_FALSE(bad.Unserialize(in));
        std::remove(path.c_str());
    }
}
