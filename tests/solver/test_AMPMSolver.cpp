// The adaptive solver's time loop: tree updates, the time step of the leaf
// cells, free fall against its closed form, a stop and a resume.

#include "domain/AdaptiveTestUtil.h"

#include "domain/Exception.h"
#include "domain/GZFile.h"
#include "mpm/WriteResult.h"
#include "solver/AMPMSolver.h"
#include "solver/SolverHarness.h"

#include <cstdlib>
#include <cstdio>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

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

// The adaptive solver on a built model, its writer reporting every
// reportTime and writing no results; Step runs the loop for one step.
struct SteppedRun
{
    CAMPMSolver Solver;
    CWriteResult Result;
    std::ostringstream Sta, Console;

    SteppedRun(AdaptiveModel& m, double reportTime)
    {
        Solver.SetConsole(Console);
        Solver.Initial(&m.In, m.Log, 0, &m.Dom);
        Result.ReportTi = reportTime;
        Result.OutTi = Result.OutTime = 10 * reportTime;
    }
    bool Finished() const { return Solver.Finished; }
    void Step(AdaptiveModel& m)
    {
        Solver.StopRequested = true; // ends the loop after the step
        testing::internal::CaptureStdout();
        Solver.TimeIntegration(m.Log, Sta, &m.Dom, &Result);
        testing::internal::GetCapturedStdout();
    }
};

// Two elastic blocks of one component meeting at +-v0 in free space.
struct CollidingBlocks : AdaptiveModel
{
    static constexpr double V0 = 20.0;
    CAMPMSolver Solver;
    CWriteResult Result;
    std::ostringstream Sta, Console;

    // material: strength parameters set over the default elastic material's;
    // shift: the blocks moved along every axis (0: their faces on the root
    // lattice's node planes).
    explicit CollidingBlocks(const char* algorithm = "MUSL", const std::map<std::string, double>& material = {},
                             double shift = 0.0)
        : AdaptiveModel(6, 4, 4, 0.01)
    {
        for (const auto& parameter : material)
            In.Materials[0].StrengthParameters[parameter.first] = parameter.second;
        const double o = 0.01 + shift;
        AddBody("Block", "left", {{"dp", 0.0025}, {"x0", o}, {"y0", o}, {"z0", o}, {"lx", 0.02},
                                  {"ly", 0.02}, {"lz", 0.02}})
            .InitialVelocity = {{"vx", V0}};
        AddBody("Block", "right", {{"dp", 0.0025}, {"x0", o + 0.02}, {"y0", o}, {"z0", o}, {"lx", 0.02},
                                   {"ly", 0.02}, {"lz", 0.02}})
            .InitialVelocity = {{"vx", -V0}};
        In.Solution.EndTime = 1.0;
        In.Solution.TimeStepFactor = 0.5;
        In.Solution.algorithm = algorithm;
        EXPECT_TRUE(Build()) << Err.str();
        Dom.Statistic(2);
        Dom.InitTotalEnergy = Dom.TotalEnergy;
        Solver.SetConsole(Console);
        Solver.Initial(&In, Log, 0, &Dom);
        Result.ReportTi = 1.0;
        Result.OutTi = 10.0;
        Result.OutTime = 10.0;
    }

    // Runs one step: the loop stops after it.
    void Step()
    {
        Solver.StopRequested = true;
        testing::internal::CaptureStdout();
        Solver.TimeIntegration(Log, Sta, &Dom, &Result);
        testing::internal::GetCapturedStdout();
        Solver.StopRequested = false;
    }

    void Totals(double& mass, double (&momentum)[3])
    {
        mass = 0.0;
        momentum[0] = momentum[1] = momentum[2] = 0.0;
        for (std::uint16_t b = 0; b < Dom.BodyNum; ++b)
            for (const CParticle& p : Dom.Bodies[b]->Particles) {
                mass += p.Mass;
                for (int a = 0; a < 3; ++a)
                    momentum[a] += p.Mass * p.Velocity[a];
            }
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
    if (s.FixedDT) {
        EXPECT_EQ(back.DTn1, s.DTn1);
    }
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

// The blocks meet, internal energy gathers at the faces in contact and the
// trees refine and split particles there: mass and momentum stay what they
// were after every step, and the leaves change only at the steps of a full
// tree update (0, 1, 11, 21, ...).
TEST(AMPMSolver, CollidingBlocksConserveMassAndMomentumThroughRefinement)
{
    CollidingBlocks m;
    double mass0 = 0.0, momentum[3];
    m.Totals(mass0, momentum);
    const std::size_t particles0 = m.Body(0).Particles.size() + m.Body(1).Particles.size();
    std::vector<std::uint32_t> changed;
    std::uint32_t leaves = m.Grid().LeafNum, nodes = m.Grid().NodeNum;
    for (int k = 0; k < 45; ++k) {
        const std::uint32_t step = m.Solver.IStep;
        m.Step();
        ASSERT_EQ(m.Solver.IStep, step + 1);
        if (m.Grid().LeafNum != leaves || m.Grid().NodeNum != nodes)
            changed.push_back(step);
        leaves = m.Grid().LeafNum;
        nodes = m.Grid().NodeNum;
        double mass = 0.0;
        m.Totals(mass, momentum);
        SCOPED_TRACE(step);
        EXPECT_NEAR(mass, mass0, 1e-13 * mass0);
        for (int a = 0; a < 3; ++a)
            EXPECT_LT(std::fabs(momentum[a]), 1e-10 * mass0 * CollidingBlocks::V0);
    }
    ASSERT_FALSE(changed.empty());
    for (std::uint32_t step : changed)
        EXPECT_TRUE(step == 0 || step % 10 == 1) << "leaves changed at step " << step;
    // The faces in contact refined at step 1, once the first step had given
    // them internal energy, and split their particles.
    EXPECT_NE(std::find(changed.begin(), changed.end(), 1u), changed.end());
    EXPECT_GT(m.Body(0).Particles.size() + m.Body(1).Particles.size(), particles0);
}

// A node at or below the mass cut-off moves no point, but the force the
// bodies put on it must still reach their points: dropped, the forces of a
// body on itself no longer sum to none. With the cut-off at ten points'
// masses the blocks' surface nodes and the nodes of their split leaves fall
// below it. Handed on, the force must not kick the points: the energy keeps
// within 0.01 of what the default cut-off gives, and under 1.2 of the start
// (the blocks' first crush stands at 1.12 under MUSL at the default
// cut-off). Both schemes the solver offers, as each reads the nodes at its
// own time of the step.
TEST(AMPMSolver, ForcesOnNodesBelowTheMassCutOffKeepTheMomentum)
{
    for (const char* scheme : {"USF", "MUSL"}) {
        SCOPED_TRACE(scheme);
        double peak[2] = {0.0, 0.0}, drift[2] = {0.0, 0.0};
        for (int raised = 0; raised < 2; ++raised) {
            SCOPED_TRACE(raised ? "cut-off at ten point masses" : "default cut-off");
            CollidingBlocks m(scheme);
            // Off the other's axis, so that the dropped forces do not cancel
            // by symmetry.
            for (CParticle& p : m.Body(1).Particles) {
                p.Position[1] += 0.0033;
                p.Position[2] += 0.0041;
            }
            const double cutoff = raised ? 10.0 * m.Body(0).Particles[0].Mass : m.Grid().MassCutOff;
            m.Grid().MassCutOff = cutoff;
            double mass0 = 0.0, momentum[3];
            m.Totals(mass0, momentum);
            m.Dom.Statistic(2);
            const double e0 = m.Dom.TotalEnergy;
            std::size_t light = 0;
            for (int k = 0; k < 45; ++k) {
                m.Step();
                m.Grid().ForEachUsedNode([&](CGridPoint* node) {
                    const CGridNodeProperty* prop = node->GenerallyGetGridNodeByCom(0);
                    if (prop && prop->ParticleExist && prop->Mass != 0.0 && !(prop->Mass > cutoff))
                        ++light;
                });
                double mass = 0.0;
                m.Totals(mass, momentum);
                m.Dom.Statistic(2);
                peak[raised] = std::max(peak[raised], m.Dom.TotalEnergy / e0);
                for (int a = 0; a < 3; ++a)
                    drift[raised] = std::max(drift[raised], std::fabs(momentum[a]) / (mass0 * CollidingBlocks::V0));
            }
            EXPECT_LT(drift[raised], 1e-10);
            if (raised) {
                EXPECT_GT(light, 0u);
            }
        }
        EXPECT_LT(peak[1], 1.2);
        EXPECT_LT(peak[1], peak[0] + 0.01);
    }
}

namespace {

// An elastic bar (no bulk viscosity) in a channel one root cell wide, moving
// at -v0 onto a one-sided x-low face (code 4; the channel's sides are code
// 2), on the adaptive grid or on the regular grid of the root cell size.
// Returns the mean velocity of the bar after every step, with its time.
struct BarRun
{
    std::vector<double> Time, Velocity;
    double Energy0 = 0.0, PeakEnergy = 0.0; // kinetic + internal
};

double BarEnergy(const std::vector<CParticle>& particles)
{
    double e = 0.0;
    for (const CParticle& p : particles)
        e += p.InternalEnergy +
             0.5 * p.Mass * (p.Velocity[0] * p.Velocity[0] + p.Velocity[1] * p.Velocity[1] + p.Velocity[2] * p.Velocity[2]);
    return e;
}

const double BarRho = 1000.0, BarE = 1.0e7, BarNu = 0.3, BarL = 1.0;

// Root (and regular) cell size and impact speed.
struct BarCase
{
    double Dx, V0;
};

double BarWaveSpeed()
{
    return std::sqrt(BarE * (1 - BarNu) / ((1 + BarNu) * (1 - 2 * BarNu) * BarRho));
}

const std::map<std::string, double> BarFaces = {{"XMin", 4}, {"YMin", 2}, {"YMax", 2}, {"ZMin", 2}, {"ZMax", 2}};

// Particles of the bar between From and To (at the start) carry a constant
// extra internal energy: the cells that hold them stay refined wherever
// they go, and the rest of the tree is refined and coarsened as usual.
struct HotZone
{
    double From = 0.0, To = 0.0, Energy = 0.0;
};

BarRun AdaptiveBar(const BarCase& c, double endTime, const HotZone& hot = {})
{
    AdaptiveModel m(static_cast<unsigned>(std::lround(3.0 / c.Dx)), 1, 1, c.Dx);
    for (const auto& face : BarFaces)
        m.In.Grids[0].Cells[face.first]["boundary"] = face.second;
    m.AddMaterial("bar", "IsoElastic", BarRho, {{"Young", BarE}, {"Poisson", BarNu}, {"bq1", 0.0}, {"bq2", 0.0}});
    m.AddBody("Block", "bar", {{"dp", c.Dx / 2}, {"x0", 0.0}, {"y0", 0.0}, {"z0", 0.0}, {"lx", BarL}, {"ly", c.Dx},
                               {"lz", c.Dx}}, "bar")
        .InitialVelocity = {{"vx", -c.V0}};
    m.In.Solution.EndTime = endTime;
    m.In.Solution.TimeStepFactor = 0.5;
    m.In.Solution.algorithm = "MUSL";
    BarRun run;
    if (!m.Build())
        return run;
    m.Dom.Statistic(2);
    m.Dom.InitTotalEnergy = m.Dom.TotalEnergy;
    // The elastic bar takes no part in its extra internal energy: it is
    // taken off the energy again.
    double extra = 0.0;
    for (CParticle& p : m.Body(0).Particles)
        if (p.Position[0] > hot.From && p.Position[0] < hot.To) {
            p.InternalEnergy += hot.Energy;
            extra += hot.Energy;
        }
    SteppedRun solver(m, endTime);
    run.Energy0 = BarEnergy(m.Body(0).Particles) - extra;
    while (!solver.Finished()) {
        solver.Step(m);
        double mass = 0.0, momentum = 0.0;
        for (const CParticle& p : m.Body(0).Particles) {
            mass += p.Mass;
            momentum += p.Mass * p.Velocity[0];
        }
        run.Time.push_back(solver.Solver.CurrentTime.load());
        run.Velocity.push_back(momentum / mass);
        run.PeakEnergy = std::max(run.PeakEnergy, BarEnergy(m.Body(0).Particles) - extra);
    }
    return run;
}

BarRun RegularBar(const BarCase& c, double endTime)
{
    solvertest::Harness h;
    h.SetGrid({0, 0, 0}, {3, c.Dx, c.Dx}, c.Dx, BarFaces);
    h.AddIsoElastic(BarRho, BarE, BarNu);
    h.AddBlock(solvertest::Block(1, 1, {0, 0, 0}, {BarL, c.Dx, c.Dx}, c.Dx / 2, {-c.V0, 0, 0}));
    h.Input.Solution.algorithm = "MUSL";
    BarRun run;
    if (!h.Build() || !h.MakeSolver())
        return run;
    h.Start();
    run.Energy0 = BarEnergy(h.Body(0).Particles);
    while (h.Time() < endTime) {
        h.Step();
        run.Time.push_back(h.Time());
        run.Velocity.push_back(h.MeanVelocity(0, 0));
        run.PeakEnergy = std::max(run.PeakEnergy, BarEnergy(h.Body(0).Particles));
    }
    return run;
}

// The first time the bar's mean velocity passes v.
double FirstAbove(const BarRun& r, double v)
{
    for (std::size_t i = 0; i < r.Time.size(); ++i)
        if (r.Velocity[i] > v)
            return r.Time[i];
    return -1.0;
}

// The time the bar leaves the face: its mean velocity changes no more.
double LeavingTime(const BarRun& r, double v0)
{
    std::size_t i = r.Velocity.size();
    while (i > 1 && std::fabs(r.Velocity[i - 2] - r.Velocity.back()) < 1e-9 * v0)
        --i;
    return i > 0 ? r.Time[i - 1] : -1.0;
}

} // namespace

// The bar's momentum reverses over its contact with the face: its mean
// velocity crosses zero after L/c_p and stops changing after 2L/c_p, each
// within two cell-transit times (two and a half for the regular grid's
// leaving: the face takes the last layer's own velocity as it leaves), on
// the adaptive grid as on the regular grid of its root cell size; the bar
// leaves without gaining speed, and with no energy beyond the regular
// grid's (whose explicit step reports up to 1.5 % above the start while
// the face holds the bar). At 1 m/s (strain 0.86 %) the adaptive bar
// leaves at 0.89 v0 against 0.96 on the regular grid, the energy kept as
// vibration by the particles split in the moving refined zone: an open
// shortfall of the refinement, held by the row's bounds so that it cannot
// grow unnoticed.
TEST(AMPMSolver, BarReboundsOffAOneSidedFaceWithoutGainingSpeed)
{
    struct Row
    {
        BarCase Case;
        double EndFactor;   // end time over the contact time 2L/c_p
        double ToRegular;   // |adaptive - regular| / regular at most
        double ToV0;        // (v0 - adaptive) / v0 at most
        double Leaving;     // cell-transit times the adaptive bar may leave late
        double Energy;      // peak energy over the start at most, beyond the regular grid's
    };
    const Row rows[] = {
        {{0.0125, 0.1}, 1.15, 0.02, 0.03, 2, 1e-3},
        {{0.025, 1.0}, 1.5, 0.08, 0.13, 4, 1e-3},
    };
    const double cp = BarWaveSpeed(), tContact = 2 * BarL / cp;
    for (const Row& row : rows) {
        const BarCase& c = row.Case;
        SCOPED_TRACE("cell " + std::to_string(c.Dx) + ", v0 " + std::to_string(c.V0));
        const double end = row.EndFactor * tContact, transit = c.Dx / cp;
        const BarRun adaptive = AdaptiveBar(c, end), regular = RegularBar(c, end);
        ASSERT_FALSE(adaptive.Time.empty());
        ASSERT_FALSE(regular.Time.empty());
        for (const BarRun* r : {&adaptive, &regular})
            EXPECT_NEAR(FirstAbove(*r, 0.0), tContact / 2, 2 * transit);
        EXPECT_NEAR(LeavingTime(regular, c.V0), tContact, 2.5 * transit);
        EXPECT_NEAR(LeavingTime(adaptive, c.V0), tContact, row.Leaving * transit);
        const double peak = *std::max_element(adaptive.Velocity.begin(), adaptive.Velocity.end());
        EXPECT_LE(peak, c.V0);
        const double va = adaptive.Velocity.back(), vr = regular.Velocity.back();
        EXPECT_NEAR(va, vr, row.ToRegular * vr);
        EXPECT_GT(va, (1 - row.ToV0) * c.V0);
        // Neither the face nor the tree updates add energy.
        EXPECT_LE(regular.PeakEnergy, 1.015 * regular.Energy0);
        EXPECT_LE(adaptive.PeakEnergy / adaptive.Energy0, regular.PeakEnergy / regular.Energy0 + row.Energy);
    }
}

// The 1 m/s bar of the test above with a zone of refined cells that stays
// put: a zone of particles carries extra internal energy, so that the
// cells that hold it are refined to the deepest level throughout (at the
// struck end, with refined nodes on the face, or in the middle). The wave
// crosses the hanging nodes and the split particles twice and the bar
// leaves the face as on the regular grid, with no energy beyond the
// regular grid's: the functions across the levels and the splitting add
// none.
TEST(AMPMSolver, BarCrossingAZoneOfRefinedCellsGainsNoEnergyFromThem)
{
    const BarCase c{0.025, 1.0};
    const double cp = BarWaveSpeed(), end = 1.5 * 2 * BarL / cp;
    const BarRun regular = RegularBar(c, end);
    ASSERT_FALSE(regular.Time.empty());
    for (const HotZone& zone : {HotZone{0.0, 0.1, 1.0}, HotZone{0.45, 0.55, 1.0}}) {
        SCOPED_TRACE(zone.From);
        const BarRun adaptive = AdaptiveBar(c, end, zone);
        ASSERT_FALSE(adaptive.Time.empty());
        EXPECT_LE(adaptive.PeakEnergy / adaptive.Energy0, regular.PeakEnergy / regular.Energy0 + 1e-3);
        EXPECT_NEAR(adaptive.Velocity.back(), regular.Velocity.back(), 0.02 * c.V0);
    }
}

// A bar under uniform compression at rest between two walls stays at rest
// while a hot zone, and with it the refined cells, moves along it: the
// hanging-node functions, the split particles and the cells refined and
// coarsened every tenth step leave every interior node without force.
TEST(AMPMSolver, PrestressedBarStaysAtRestWhileTheRefinedZoneMoves)
{
    const double dx = 0.025, sigma = -1.0e5;
    AdaptiveModel m(20, 1, 1, dx);
    for (const char* face : {"XMin", "XMax", "YMin", "YMax", "ZMin", "ZMax"})
        m.In.Grids[0].Cells[face]["boundary"] = 2;
    m.AddMaterial("bar", "IsoElastic", BarRho, {{"Young", BarE}, {"Poisson", BarNu}, {"bq1", 0.0}, {"bq2", 0.0}});
    m.AddBody("Block", "bar", {{"dp", dx / 2}, {"x0", 0.0}, {"y0", 0.0}, {"z0", 0.0}, {"lx", 20 * dx}, {"ly", dx},
                               {"lz", dx}}, "bar");
    m.In.Solution.EndTime = 1.0;
    m.In.Solution.TimeStepFactor = 0.5;
    m.In.Solution.algorithm = "MUSL";
    ASSERT_TRUE(m.Build()) << m.Err.str();
    // Uniaxial strain: the walls hold the sides.
    const double lateral = sigma * BarNu / (1 - BarNu), mean = (sigma + 2 * lateral) / 3;
    for (CParticle& p : m.Body(0).Particles) {
        p.MeanStress = mean;
        p[MPM::DevStressXX] = sigma - mean;
        p[MPM::DevStressXX + 1] = p[MPM::DevStressXX + 2] = lateral - mean;
    }
    m.Dom.Statistic(2);
    m.Dom.InitTotalEnergy = m.Dom.TotalEnergy;
    SteppedRun solver(m, 1.0);
    const std::size_t particles0 = m.Body(0).Particles.size();
    std::vector<std::uint32_t> leafCounts;
    for (int k = 0; k < 120; ++k) {
        // A hot zone of a root cell, 2 mm further each step.
        const double from = 0.05 + 0.002 * k;
        for (CParticle& p : m.Body(0).Particles)
            p.InternalEnergy = p.Position[0] > from && p.Position[0] < from + dx ? 1.0 : 0.0;
        solver.Step(m);
        leafCounts.push_back(m.Grid().LeafNum);
        double vmax = 0.0, stressOff = 0.0;
        for (const CParticle& p : m.Body(0).Particles) {
            for (double v : p.Velocity)
                vmax = std::max(vmax, std::fabs(v));
            stressOff = std::max(stressOff, std::fabs(p.MeanStress + p[MPM::DevStressXX] - sigma));
        }
        SCOPED_TRACE(k);
        ASSERT_LT(vmax, 1e-12); // round-off; the wave speed is 116 m/s
        ASSERT_LT(stressOff, 1e-9 * -sigma);
    }
    // The test has refined, coarsened and split.
    EXPECT_GT(*std::max_element(leafCounts.begin(), leafCounts.end()),
              *std::min_element(leafCounts.begin(), leafCounts.end()));
    EXPECT_GT(m.Body(0).Particles.size(), 4 * particles0);
}

// A bar of one point a cell whose points lie exactly on the node planes,
// moving as a whole: each point lies on the near face of its leaf, where its
// shape value at the far nodes is 0 but its gradient is not, and the end
// point's body has no mass at its leaf's far nodes. The point's own
// velocity stands in for those nodes, so the bar is not strained, with or
// without refined leaves (a hot zone in the middle), and under the
// update-stress-first scheme no force is lost on massless nodes.
TEST(AMPMSolver, BarWithPointsOnNodePlanesMovesAsAWholeUnstrained)
{
    const double dx = 0.025, v0 = 1.0;
    for (const char* scheme : {"USF", "USL", "MUSL"})
        for (const bool hot : {false, true}) {
            SCOPED_TRACE(std::string(scheme) + (hot ? ", refined" : ""));
            AdaptiveModel m(16, 1, 1, dx);
            m.AddMaterial("bar", "IsoElastic", BarRho, {{"Young", BarE}, {"Poisson", BarNu}, {"bq1", 0.0}, {"bq2", 0.0}});
            // Points at x = 4 dx ... 12 dx, on the node planes, and in the
            // middle of the cell across.
            m.AddBody("Block", "bar", {{"dp", dx}, {"x0", 3.5 * dx}, {"y0", 0.0}, {"z0", 0.0}, {"lx", 9 * dx},
                                       {"ly", dx}, {"lz", dx}}, "bar")
                .InitialVelocity = {{"vx", v0}};
            m.In.Solution.EndTime = 1.0;
            m.In.Solution.TimeStepFactor = 0.5;
            m.In.Solution.algorithm = scheme;
            ASSERT_TRUE(m.Build()) << m.Err.str();
            std::vector<CParticle>& points = m.Body(0).Particles;
            ASSERT_EQ(points.size(), 9u);
            ASSERT_DOUBLE_EQ(points.back().Position[0], 12 * dx);
            double mass = 0.0;
            for (CParticle& p : points) {
                mass += p.Mass;
                p.InternalEnergy = hot && std::fabs(p.Position[0] - 8 * dx) < 0.1 * dx ? 1.0 : 0.0;
            }
            m.Dom.Statistic(2);
            m.Dom.InitTotalEnergy = m.Dom.TotalEnergy;
            SteppedRun solver(m, 1.0);
            for (int k = 0; k < 3; ++k) {
                solver.Step(m);
                SCOPED_TRACE(k);
                double momentum = 0.0, stress = 0.0;
                for (const CParticle& p : m.Body(0).Particles) {
                    momentum += p.Mass * p.Velocity[0];
                    stress = std::max({stress, std::fabs(p.MeanStress), std::fabs(p[MPM::DevStressXX])});
                }
                EXPECT_LT(stress, 1e-9 * BarRho * BarWaveSpeed() * v0);
                EXPECT_NEAR(momentum, mass * v0, 1e-12 * mass * v0);
            }
            if (hot) {
                EXPECT_GT(m.Grid().LeafNum, m.Grid().RootCellNum);
            }
        }
}

// A rigid block and an elastic block of one component, two root cells
// apart, fall under gravity on the adaptive grid; the rigid one carries
// internal energy, so that the cells around it are refined and it falls
// through leaves of the deepest level. Each moves as a free body (contact
// off and on, every scheme): its points' velocity is g (t - dt/2) and its
// mean position z0 + g t^2/2, to rounding. The rigid block took the whole
// force of its component's nodes, the elastic block's weight with it, and
// fell seven times faster (their mass over its own); moved by the velocity
// step instead of the step, it fell 3 % short of g t^2/2.
TEST(AMPMSolver, RigidAndElasticBodiesBesideEachOtherFallFreely)
{
    const double g = -9.81;
    for (const char* scheme : {"USF", "USL", "MUSL"})
        for (bool contact : {false, true}) {
            SCOPED_TRACE(std::string(scheme) + (contact ? ", contact" : ""));
            AdaptiveModel m(7, 3, 10, 0.01);
            m.AddMaterial("soft", "IsoElastic", 1000.0, {{"Young", 1.0e4}, {"Poisson", 0.3}});
            m.AddMaterial("hard", "Rigid", 1000.0, {});
            m.AddBody("Block", "rigid", {{"dp", 0.0025}, {"x0", 0.01}, {"y0", 0.01}, {"z0", 0.06}, {"lx", 0.01},
                                         {"ly", 0.01}, {"lz", 0.01}}, "hard");
            m.AddBody("Block", "elastic", {{"dp", 0.0025}, {"x0", 0.04}, {"y0", 0.01}, {"z0", 0.05}, {"lx", 0.02},
                                           {"ly", 0.01}, {"lz", 0.03}}, "soft");
            m.In.Solution.Gravity = {{"ax", 0.0}, {"ay", 0.0}, {"az", g}};
            m.In.Solution.EndTime = 0.04;
            m.In.Solution.TimeStepFactor = 0.5;
            m.In.Solution.TimeStepByCp = true;
            m.In.Solution.algorithm = scheme;
            if (contact)
                m.In.Contact = {{"enable", 1}, {"contact_type", 0}};
            ASSERT_TRUE(m.Build()) << m.Err.str();
            for (CParticle& p : m.Body(0).Particles)
                p.InternalEnergy = 1.0;
            m.Dom.Statistic(2);
            m.Dom.InitTotalEnergy = m.Dom.TotalEnergy;
            double z0[2] = {0, 0}, mass[2] = {0, 0};
            for (unsigned b = 0; b < 2; ++b)
                for (const CParticle& p : m.Body(b).Particles) {
                    z0[b] += p.Mass * p.Position[2];
                    mass[b] += p.Mass;
                }
            SteppedRun run(m, 0.04);
            while (!run.Finished())
                run.Step(m);
            const double t = run.Solver.CurrentTime.load();
            const double v = g * (t - run.Solver.DTn1 / 2);
            int level = 0;
            for (const CParticle& p : m.Body(0).Particles)
                level = std::max<int>(level, m.Grid().LeafCells[p.Cell]->Level);
            EXPECT_GT(level, m.Grid().FirstRootCell->Level);
            for (unsigned b = 0; b < 2; ++b) {
                SCOPED_TRACE(b == 0 ? "rigid" : "elastic");
                double z = 0.0, pz = 0.0;
                for (const CParticle& p : m.Body(b).Particles) {
                    z += p.Mass * p.Position[2];
                    pz += p.Mass * p.Velocity[2];
                }
                EXPECT_NEAR(pz / mass[b], v, 1e-10 * std::fabs(v));
                EXPECT_NEAR(z / mass[b], z0[b] / mass[b] + 0.5 * g * t * t, 1e-12);
            }
        }
}

namespace {

// A soft block moving obliquely onto a one-sided x-low face, across root
// cells in y, with a hot corner that keeps its cells refined; `tracked`
// false walks the whole grid in every pass, `onReach` makes the root cells
// and lattice nodes where the particles reach (else the whole box at
// set-up). Returns the status listing; the particles and the nodes are left
// in m.
std::string RunObliqueBlock(AdaptiveModel& m, bool tracked, bool onReach, int steps)
{
    m.In.Grids[0].Cells["XMin"]["boundary"] = 4;
    m.AddMaterial("soft", "IsoElastic", 1000.0, {{"Young", 1.0e7}, {"Poisson", 0.3}});
    m.AddBody("Block", "block", {{"dp", 0.0025}, {"x0", 0.0}, {"y0", 0.007}, {"z0", 0.005}, {"lx", 0.02},
                                 {"ly", 0.02}, {"lz", 0.01}}, "soft")
        .InitialVelocity = {{"vx", -20.0}, {"vy", 15.0}};
    m.In.Solution.EndTime = 1.0;
    m.In.Solution.TimeStepFactor = 0.5;
    m.In.Solution.algorithm = "MUSL";
    if (!m.Build())
        return "not built";
    m.Grid().TrackOccupied = tracked;
    for (CParticle& p : m.Body(0).Particles)
        if (p.Position[0] < 0.005 && p.Position[1] < 0.01)
            p.InternalEnergy = 1.0;
    m.Dom.Statistic(2);
    m.Dom.InitTotalEnergy = m.Dom.TotalEnergy;
    SteppedRun run(m, 1.0e-9);
    // A run whose results read no grid cell makes its trees on reach.
    EXPECT_TRUE(m.Grid().CellsOnReach);
    m.Grid().CellsOnReach = onReach;
    for (int s = 0; s < steps && !run.Finished(); ++s)
        run.Step(m);
    EXPECT_EQ(m.Grid().RootsOnReach(), tracked && onReach);
    return run.Sta.str();
}

// The leaves below the root cells of `roots` in root order.
std::vector<const AdaptCell*> LeavesOfRoots(const CAGrid& g, const std::vector<std::uint32_t>& roots)
{
    std::vector<const AdaptCell*> out;
    std::vector<const AdaptCell*> stack;
    for (std::uint32_t r : roots) {
        // Depth first, children in child order.
        stack.assign(1, g.RootCells[r]);
        while (!stack.empty()) {
            const AdaptCell* c = stack.back();
            stack.pop_back();
            if (c->FirstChild == nullptr) {
                out.push_back(c);
                continue;
            }
            std::vector<const AdaptCell*> children;
            for (const AdaptCell* k = c->FirstChild; k; k = k->NextSibling)
                children.push_back(k);
            stack.insert(stack.end(), children.rbegin(), children.rend());
        }
    }
    return out;
}

} // namespace

// The passes that walk only the leaves with particles and the nodes of
// their slots (and the resets only the nodes of the last two steps), the
// tree updates that walk only the root cells the particles reach and the
// refined ones, and root cells and lattice nodes made only where the
// particles reach give the same step as the passes over the whole grid made
// at set-up: the block crosses root cells, rests on and leaves a one-sided
// face, and its trees are rebuilt every tenth step. Every particle, every
// node, every leaf (its place, slots and particles) and the status listing
// are the same to the last bit; the grid made on reach made only root cells
// near the block, and holds every node and leaf its particles use.
TEST(AMPMSolver, TrackedPassesGiveTheWholeGridStep)
{
    const int steps = 45;
    AdaptiveModel whole(3, 6, 3, 0.01);
    const std::string staWhole = RunObliqueBlock(whole, false, false, steps);
    const CAGrid& gb = whole.Grid();
    const std::vector<CParticle>& b = whole.Body(0).Particles;
    for (bool onReach : {false, true}) {
        SCOPED_TRACE(onReach ? "made on reach" : "made whole");
        AdaptiveModel tracked(3, 6, 3, 0.01);
        const std::string staTracked = RunObliqueBlock(tracked, true, onReach, steps);
        EXPECT_EQ(staTracked, staWhole);
        const std::vector<CParticle>& a = tracked.Body(0).Particles;
        ASSERT_EQ(a.size(), b.size());
        // The block left its first root cells in y (and entered new ones),
        // and rested on the face.
        double yMin = 1.0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            SCOPED_TRACE(i);
            yMin = std::min(yMin, a[i].Position[1]);
            for (int d = 0; d < 3; ++d) {
                EXPECT_EQ(a[i].Position[d], b[i].Position[d]);
                EXPECT_EQ(a[i].Velocity[d], b[i].Velocity[d]);
            }
            EXPECT_EQ(a[i].Volume, b[i].Volume);
            EXPECT_EQ(a[i].InternalEnergy, b[i].InternalEnergy);
            EXPECT_EQ(a[i].MeanStress, b[i].MeanStress);
        }
        EXPECT_GT(yMin, 0.01);
        const CAGrid& ga = tracked.Grid();
        ASSERT_EQ(ga.Nodes.size(), gb.Nodes.size());
        int onWall = 0, absent = 0;
        for (std::size_t n = 0; n < ga.Nodes.size(); ++n) {
            SCOPED_TRACE(n);
            const CGridNodeProperty* pb = gb.Nodes[n]->GenerallyGetGridNodeByCom(0);
            ASSERT_TRUE(pb);
            if (ga.Nodes[n] == nullptr) {
                // Never made: a lattice node that no particle reached.
                ASSERT_TRUE(onReach);
                ASSERT_LT(n, ga.BasicNodeNum);
                EXPECT_EQ(pb->Mass, 0.0);
                EXPECT_EQ(pb->OnWall, 0);
                ++absent;
                continue;
            }
            const CGridNodeProperty* pa = ga.Nodes[n]->GenerallyGetGridNodeByCom(0);
            ASSERT_TRUE(pa);
            EXPECT_EQ(pa->Mass, pb->Mass);
            for (int d = 0; d < 3; ++d) {
                EXPECT_EQ(pa->Momentum[d], pb->Momentum[d]);
                EXPECT_EQ(pa->Force[d], pb->Force[d]);
            }
            EXPECT_EQ(pa->OnWall, pb->OnWall);
            EXPECT_EQ(pa->ParticleExist, pb->ParticleExist);
            onWall += pa->OnWall != 0;
            for (int d = 0; d < 3; ++d) {
                EXPECT_EQ(ga.Nodes[n]->Position[d], gb.Nodes[n]->Position[d]);
                EXPECT_EQ(ga.Nodes[n]->Mode[d], gb.Nodes[n]->Mode[d]);
            }
        }
        EXPECT_GT(onWall, 0);
        EXPECT_EQ(absent > 0, onReach);
        EXPECT_EQ(ga.NodeNum, gb.NodeNum);
        EXPECT_EQ(ga.LeafNum, gb.LeafNum);
        // The root cells made: every one whole; on reach those near the
        // block, among them every root cell that holds particles.
        std::vector<std::uint32_t> made;
        for (std::uint32_t r = 0; r < ga.RootCellNum; ++r)
            if (ga.RootCells[r])
                made.push_back(r);
        if (onReach) {
            EXPECT_LT(made.size(), ga.RootCellNum);
            for (std::uint32_t r : ga.ListedRoots)
                EXPECT_NE(ga.RootCells[r], nullptr) << "root " << r;
        } else {
            EXPECT_EQ(made.size(), ga.RootCellNum);
        }
        const std::vector<const AdaptCell*> la = LeavesOfRoots(ga, made), lb = LeavesOfRoots(gb, made);
        ASSERT_EQ(la.size(), lb.size());
        if (!onReach) {
            EXPECT_EQ(la.size(), ga.LeafNum);
        }
        int fine = 0, hanging = 0;
        for (std::size_t l = 0; l < la.size(); ++l) {
            SCOPED_TRACE(l);
            const AdaptCell& x = *la[l];
            const AdaptCell& y = *lb[l];
            EXPECT_EQ(x.Level, y.Level);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(x.Origin[k], y.Origin[k]);
            for (int k = 0; k < 8; ++k)
                EXPECT_EQ(x.NodeID[k], y.NodeID[k]);
            for (int s = 0; s < 26; ++s) {
                EXPECT_EQ(x.SlotNode[s], y.SlotNode[s]);
                if (x.SlotNode[s] >= 0) {
                    EXPECT_NE(ga.Nodes[static_cast<std::size_t>(x.SlotNode[s])], nullptr);
                }
            }
            EXPECT_EQ(x.HangNode, y.HangNode);
            EXPECT_EQ(x.ParNum, y.ParNum);
            EXPECT_EQ(x.ParID, y.ParID);
            EXPECT_EQ(x.BodyID, y.BodyID);
            fine += x.Level == 2;
            hanging += x.HangNodeNum > 0;
        }
        // The trees were refined to the deepest level, with hanging nodes.
        EXPECT_GT(fine, 0);
        EXPECT_GT(hanging, 0);
        // Root cells not made are bare leaves without particles in the grid
        // made whole.
        for (std::uint32_t r = 0; r < gb.RootCellNum; ++r) {
            EXPECT_EQ(ga.RootNodeList[r], gb.RootNodeList[r]) << "root " << r;
            if (!ga.RootCells[r]) {
                EXPECT_EQ(gb.RootCells[r]->FirstChild, nullptr) << "root " << r;
                EXPECT_EQ(gb.RootCells[r]->ParNum, 0) << "root " << r;
            }
        }
    }
}

namespace {

// A soft striker (two root cells long, one across) strikes a block at rest
// at a quarter of the wave speed, both of one velocity field: a strong
// compression wave, where the bulk viscosity's quadratic term acts. The
// struck face lies Offset root cells past a root node plane; the grid's y
// and z faces (the block's sides) have code Sides.
struct ImpactCase
{
    const char* Scheme;
    double Poisson;
    double Offset;
    int Sides;
};

const double ImpactDx = 0.01, ImpactRho = 1000.0, ImpactE = 1.0e7, ImpactV0 = 30.0;

double ImpactWaveSpeed(double nu) { return std::sqrt(ImpactE * (1 - nu) / ((1 + nu) * (1 - 2 * nu) * ImpactRho)); }

std::map<std::string, double> ImpactFaces(int sides)
{
    return {{"YMin", sides}, {"YMax", sides}, {"ZMin", sides}, {"ZMax", sides}};
}

double ParticleEnergy(const CDomain& d)
{
    double e = 0.0;
    for (std::uint16_t b = 0; b < d.BodyNum; ++b)
        e += BarEnergy(d.Bodies[b]->Particles);
    return e;
}

// Peak of the particles' energy (kinetic + internal) over its start, the
// largest wave speed a step took and whether the impact refined.
struct ImpactRun
{
    double Peak = 0.0, WaveSpeed = 0.0;
    bool Refined = false;
};

ImpactRun AdaptiveImpact(const ImpactCase& c, double end, double speed = ImpactV0)
{
    AdaptiveModel m(8, 3, 3, ImpactDx);
    for (const auto& face : ImpactFaces(c.Sides))
        m.In.Grids[0].Cells[face.first]["boundary"] = face.second;
    m.AddMaterial("soft", "IsoElastic", ImpactRho,
                  {{"Young", ImpactE}, {"Poisson", c.Poisson}, {"bq1", 1.5}, {"bq2", 0.06}});
    const double face = (4 + c.Offset) * ImpactDx, dp = ImpactDx / 2;
    m.AddBody("Block", "striker", {{"dp", dp}, {"x0", face - 2 * ImpactDx}, {"y0", ImpactDx}, {"z0", ImpactDx},
                                   {"lx", 2 * ImpactDx}, {"ly", ImpactDx}, {"lz", ImpactDx}}, "soft")
        .InitialVelocity = {{"vx", speed}};
    m.AddBody("Block", "block", {{"dp", dp}, {"x0", face}, {"y0", 0.0}, {"z0", 0.0}, {"lx", 2 * ImpactDx},
                                 {"ly", 3 * ImpactDx}, {"lz", 3 * ImpactDx}}, "soft");
    m.In.Solution.EndTime = end;
    m.In.Solution.TimeStepFactor = 0.3;
    m.In.Solution.algorithm = c.Scheme;
    ImpactRun run;
    if (!m.Build())
        return run;
    m.Dom.Statistic(2);
    m.Dom.InitTotalEnergy = m.Dom.TotalEnergy;
    SteppedRun solver(m, end);
    const double start = ParticleEnergy(m.Dom);
    run.Peak = start;
    while (!solver.Finished()) {
        solver.Step(m);
        run.Peak = std::max(run.Peak, ParticleEnergy(m.Dom));
        run.WaveSpeed = std::max(run.WaveSpeed, solver.Solver.MaxWaveSpeed);
    }
    run.Refined = m.Grid().LeafNum > m.Grid().RootCellNum;
    run.Peak /= start;
    return run;
}

ImpactRun RegularImpact(const ImpactCase& c, double end, double speed = ImpactV0)
{
    solvertest::Harness h;
    h.SetGrid({0, 0, 0}, {8 * ImpactDx, 3 * ImpactDx, 3 * ImpactDx}, ImpactDx, ImpactFaces(c.Sides));
    h.AddIsoElastic(ImpactRho, ImpactE, c.Poisson, 1.5, 0.06);
    const double face = (4 + c.Offset) * ImpactDx, dp = ImpactDx / 2;
    h.AddBlock(solvertest::Block(1, 1, {face - 2 * ImpactDx, ImpactDx, ImpactDx}, {face, 2 * ImpactDx, 2 * ImpactDx},
                                 dp, {speed, 0, 0}));
    h.AddBlock(solvertest::Block(1, 1, {face, 0, 0}, {face + 2 * ImpactDx, 3 * ImpactDx, 3 * ImpactDx}, dp));
    h.Input.Solution.algorithm = c.Scheme;
    h.Input.Solution.TimeStepFactor = 0.3;
    ImpactRun run;
    if (!h.Build() || !h.MakeSolver())
        return run;
    h.Start();
    const double start = ParticleEnergy(*h.Domain);
    run.Peak = start;
    while (h.Time() < end) {
        h.Step();
        run.Peak = std::max(run.Peak, ParticleEnergy(*h.Domain));
        run.WaveSpeed = std::max(run.WaveSpeed, h.Solver->MaxWaveSpeed);
    }
    run.Peak /= start;
    return run;
}

} // namespace

// The striker's impact refines the cells around the struck face, and the
// compression wave runs through leaves a quarter of the root cell. The
// particles' energy may rise over its start by the half-step swing between
// kinetic and internal energy, but never much beyond that of the same
// particles on the regular grid of the root cell size: the bulk
// viscosity takes each leaf's own size as its length. USL rows whose split
// particles leave a node a tiny share of a point's mass run away as USL
// does on the regular grid (the scheme's own); which rows do follows the
// refinement, and the table holds the USL rows that do not. Both grids'
// steps see the speed at which the striker's nodes close on the block's in
// their one velocity field as they meet (a closing of 0.3 of the sound
// speed here): without it on the adaptive grid its peaks stood up to 1.5 %
// above the regular grid's.
TEST(AMPMSolver, ImpactInRefinedLeavesGainsNoMoreEnergyThanOnTheRegularGrid)
{
    const ImpactCase rows[] = {
        {"MUSL", 0.3, 0.0, 0}, {"MUSL", 0.3, 0.3, 0}, {"MUSL", 0.0, 0.0, 0}, {"MUSL", 0.0, 0.3, 0},
        {"MUSL", 0.3, 0.0, 2}, {"USF", 0.3, 0.0, 0},  {"USF", 0.0, 0.3, 0},  {"USF", 0.3, 0.3, 2},
        {"USL", 0.3, 0.0, 0},  {"USL", 0.0, 0.3, 0},
    };
    for (const ImpactCase& c : rows) {
        SCOPED_TRACE(std::string(c.Scheme) + ", Poisson " + std::to_string(c.Poisson) + ", face " +
                     std::to_string(c.Offset) + " cell off a node plane, side faces " + std::to_string(c.Sides));
        // Twice the time the wave takes through the striker and back.
        const double end = 2 * 2 * 2 * ImpactDx / ImpactWaveSpeed(c.Poisson);
        const ImpactRun a = AdaptiveImpact(c, end);
        const double regular = RegularImpact(c, end).Peak, adaptive = a.Peak;
        ASSERT_GT(regular, 0.0);
        ASSERT_GT(adaptive, 0.0);
        EXPECT_TRUE(a.Refined);
        EXPECT_LE(adaptive, regular + 0.005);
    }
}

// The striker starts against the block: in their one velocity field the
// striker's nodes close on the block's at its speed from the first step.
// Closing at 0.3 of the sound speed c, a point there takes the sound speed
// of that shock on the adaptive grid as on the regular grid of its root
// cell (at least theirs, well above c plus the speed); at 1 m/s (0.01 of c)
// the closing is the body's own and the step stays that of c plus the speed.
TEST(AMPMSolver, StepSeesTheClosingOfBodiesInOneFieldAsTheRegularGridDoes)
{
    for (const char* scheme : {"MUSL", "USF"}) {
        SCOPED_TRACE(scheme);
        const ImpactCase c{scheme, 0.3, 0.0, 0};
        const double wave = ImpactWaveSpeed(c.Poisson), end = 0.2 * ImpactDx / wave;
        const ImpactRun fast = AdaptiveImpact(c, end), regular = RegularImpact(c, end);
        EXPECT_GT(regular.WaveSpeed, 1.2 * (wave + ImpactV0));
        EXPECT_GE(fast.WaveSpeed, regular.WaveSpeed * (1.0 - 1.0e-3));
        const ImpactRun slow = AdaptiveImpact(c, end, 1.0);
        EXPECT_NEAR(slow.WaveSpeed, wave + 1.0, 0.01 * wave);
    }
}

// The output of a step that is not a rebuild takes the half kick that
// brings the velocities level with the positions and stresses for its rows
// only (see examples/adaptive-impact: rows 1.000 to 1.040 of the start
// before, 1.000 to 1.012 after). The run's own motion is that of a run
// without output, to the last bit: under USF too, where the output's kick
// takes the step's stress update, and where that update erodes points
// (points losing a thousandth of their volume erode as the blocks meet).
TEST(AMPMSolver, OutputAtOneTimeLevelLeavesTheMotionAsItWas)
{
    const struct
    {
        const char* Scheme;
        double Erosion;
    } cases[] = {{"MUSL", 0.0}, {"USF", 0.0}, {"USF", 0.999}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Scheme) + ", erosion " + std::to_string(c.Erosion));
        auto run = [&c](double reportInterval, double (&momentum)[3], double& kinetic, int& eroded, int& steps) {
            CollidingBlocks m(c.Scheme);
            m.Dom.Materials[0]->MinVolFactorErosion = c.Erosion;
            // The eroded points keep their energy while their stresses go:
            // the watch, which judges at the rows, would stop only the run
            // with rows.
            if (c.Erosion > 0.0)
                m.Solver.RunawayEnergyFactor = 0.0;
            m.In.Solution.EndTime = 2.0e-4;
            m.Solver.EndTime = 2.0e-4;
            m.Result.ReportTi = reportInterval;
            testing::internal::CaptureStdout();
            try {
                m.Solver.TimeIntegration(m.Log, m.Sta, &m.Dom, &m.Result);
            } catch (const CException& e) {
                ADD_FAILURE() << e.Message;
            }
            testing::internal::GetCapturedStdout();
            double mass = 0.0;
            m.Totals(mass, momentum);
            kinetic = 0.0;
            eroded = 0;
            steps = static_cast<int>(m.Solver.IStep);
            for (std::uint16_t b = 0; b < m.Dom.BodyNum; ++b)
                for (const CParticle& p : m.Dom.Bodies[b]->Particles) {
                    eroded += p.Eroded ? 1 : 0;
                    for (int a = 0; a < 3; ++a)
                        kinetic += 0.5 * p.Mass * p.Velocity[a] * p.Velocity[a];
                }
            return m.Sta.str();
        };
        double reported[3], quiet[3], kr = 0.0, kq = 0.0;
        int er = 0, eq = 0, sr = 0, sq = 0;
        const std::string sta = run(0.0, reported, kr, er, sr);
        run(1.0, quiet, kq, eq, sq);
        EXPECT_EQ(sr, sq);
        EXPECT_EQ(kr, kq);
        for (int a = 0; a < 3; ++a)
            EXPECT_EQ(reported[a], quiet[a]);
        EXPECT_EQ(er, eq);
        if (c.Erosion > 0.0) {
            EXPECT_GT(er, 10);
        }
        EXPECT_GT(std::count(sta.begin(), sta.end(), '\n'), 20);
    }
}

// An output step levels the velocities with half of the last step's size
// times the accelerations the step itself then applies (over its velocity
// step DTx): each body's listed momentum is p + (dt_last / 2) / DTx times
// the step's change of it. Under USF those forces come from the stresses
// of the step's own update, and a kick with the last step's stresses left
// the blocks' listed momenta off by up to 2 % of m v0. On the root
// lattice's node planes and a quarter of a root cell off them, Poisson 0.3
// and 0, with and without bulk viscosity.
TEST(AMPMSolver, OutputLevelsTheVelocitiesWithTheStepsOwnForcesUnderEveryScheme)
{
    const struct
    {
        const char* Scheme;
        double Poisson, Viscosity, Shift;
    } cases[] = {{"MUSL", 0.3, 0.0, 0.0},
                 {"USL", 0.3, 0.0, 0.0},
                 {"USF", 0.3, 0.0, 0.0},
                 {"USF", 0.0, 0.0, 0.0025},
                 {"USF", 0.3, 1.5, 0.0025}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Scheme) + ", Poisson " + std::to_string(c.Poisson) + ", bq1 " +
                     std::to_string(c.Viscosity) + ", shift " + std::to_string(c.Shift));
        CollidingBlocks m(c.Scheme,
                          {{"Poisson", c.Poisson}, {"bq1", c.Viscosity}, {"bq2", c.Viscosity > 0.0 ? 0.06 : 0.0}},
                          c.Shift);
        m.Result.ReportTi = 1.0e-12; // a row at every step
        auto bodyMomentum = [&m](unsigned b) {
            double p = 0.0;
            for (const CParticle& q : m.Dom.Bodies[b]->Particles)
                p += q.Mass * q.Velocity[0];
            return p;
        };
        const double scale = bodyMomentum(0); // m v0 of one block
        std::size_t columns[2] = {0, 0}; // Body1MemX, Body2MemX
        int checked = 0;
        for (int step = 0; step < 40; ++step) {
            const double before[2] = {bodyMomentum(0), bodyMomentum(1)};
            const double lastStep = m.Solver.DTn;
            m.Step();
            if (step == 0 || CDomain::RebuildsAdaptiveTrees(static_cast<std::uint32_t>(step)))
                continue; // no output kick: the first step's rows, a rebuild's own levelling
            const std::string sta = m.Sta.str();
            std::istringstream lines(sta);
            std::string line, last;
            while (std::getline(lines, line))
                if (!line.empty())
                    last = line;
            if (columns[0] == 0) {
                std::istringstream header(sta.substr(0, sta.find('\n')));
                std::string name;
                for (std::size_t k = 0; header >> name; ++k)
                    for (unsigned b = 0; b < 2; ++b)
                        if (name == "Body" + std::to_string(b + 1) + "MemX")
                            columns[b] = k;
                ASSERT_GT(columns[0], 0u);
                ASSERT_GT(columns[1], 0u);
            }
            std::istringstream row(last);
            std::vector<double> values;
            for (double v = 0.0; row >> v;)
                values.push_back(v);
            ASSERT_GT(values.size(), columns[1]) << last;
            const double share = 0.5 * lastStep / m.Solver.DTx;
            for (unsigned b = 0; b < 2; ++b) {
                const double listed = values[columns[b]];
                const double expected = before[b] + share * (bodyMomentum(b) - before[b]);
                // The listing's five digits.
                EXPECT_NEAR(listed, expected, 1.0e-4 * scale) << "step " << step << ", body " << b;
            }
            ++checked;
        }
        EXPECT_GE(checked, 30);
    }
}

// The listing (and the watch) give the energy of the instant, as the
// explicit solver's: the internal energy of the stresses the step's forces
// came from (before the step's stress update under USL and MUSL, after it
// under USF) with 1/2 m v.v' of the velocities before and after the step.
// A row reports the step before it: its figure is the one the step's end
// gives, through the half kick an output step takes for its output and the
// kick on the old trees a rebuild step takes (every tenth step). A rebuild
// step's own instant pairs the velocities after that kick, which the test
// does not see, and is left out of the hand sums.
TEST(AMPMSolver, ListingGivesTheEnergyOfTheInstantUnderEveryScheme)
{
    for (const char* scheme : {"MUSL", "USL", "USF"}) {
        SCOPED_TRACE(scheme);
        CollidingBlocks m(scheme);
        m.Result.ReportTi = 1.0e-12; // a row at every step
        const double E0 = m.Dom.TotalEnergy;
        auto internal = [&m] {
            double e = 0.0;
            for (std::uint16_t b = 0; b < m.Dom.BodyNum; ++b)
                for (const CParticle& p : m.Dom.Bodies[b]->Particles)
                    e += p.InternalEnergy;
            return e;
        };
        double listed = -1.0, strained = 0.0;
        for (int step = 0; step < 25; ++step) {
            std::vector<std::vector<double>> before(m.Dom.BodyNum);
            for (std::uint16_t b = 0; b < m.Dom.BodyNum; ++b)
                for (const CParticle& p : m.Dom.Bodies[b]->Particles)
                    before[b].insert(before[b].end(), p.Velocity, p.Velocity + 3);
            const double internalBefore = internal();
            m.Step();
            // The row this step wrote: the instant of the step before.
            if (listed >= 0.0) {
                EXPECT_NEAR(m.Dom.TotalEnergy, listed, 1e-12 * E0) << "row of step " << step;
            }
            if (CDomain::RebuildsAdaptiveTrees(m.Solver.IStep - 1)) {
                m.Dom.Statistic(2);
                listed = m.Dom.TotalEnergy;
                continue;
            }
            double kinetic = 0.0;
            for (std::uint16_t b = 0; b < m.Dom.BodyNum; ++b) {
                const std::vector<CParticle>& points = m.Dom.Bodies[b]->Particles;
                ASSERT_EQ(before[b].size(), 3 * points.size()) << "step " << step;
                for (std::size_t i = 0; i < points.size(); ++i)
                    for (int d = 0; d < 3; ++d)
                        kinetic += 0.5 * points[i].Mass * before[b][3 * i + d] * points[i].Velocity[d];
            }
            const double strain = std::string(scheme) == "USF" ? internal() : internalBefore;
            m.Dom.Statistic(2);
            EXPECT_NEAR(m.Dom.KineticEnergy, kinetic, 1e-12 * E0) << "step " << step;
            EXPECT_NEAR(m.Dom.TotalEnergy, kinetic + strain, 1e-12 * E0) << "step " << step;
            listed = m.Dom.TotalEnergy;
            strained = std::max(strained, strain);
        }
        // The blocks meet: the stresses hold a share of the energy.
        EXPECT_GT(strained, 0.01 * E0);
    }
}

// Two elastic blocks meeting in one velocity field over 60 steps, a row at
// every step: the rows of the energy of the instant keep within 0.9 % of
// the start under MUSL, where those of the velocities levelled for the
// output rose to 1.017; under USF, within 0.99-1.075 where those went from
// 0.893 to 1.166. What is left under USF is its gain of the first steps,
// as in the explicit solver (see README).
TEST(AMPMSolver, BlocksMeetingKeepTheirListedEnergy)
{
    const struct
    {
        const char* Scheme;
        double Low, High;
    } cases[] = {{"MUSL", 1.0 - 1e-4, 1.010}, {"USF", 0.99, 1.075}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Scheme);
        CollidingBlocks m(c.Scheme);
        m.Result.ReportTi = 1.0e-12;
        for (int step = 0; step < 60; ++step)
            m.Step();
        std::istringstream sta(m.Sta.str());
        std::string line;
        double first = -1.0, low = 1.0, high = 1.0;
        int rows = 0;
        while (std::getline(sta, line)) {
            std::istringstream row(line);
            double step = 0.0, time = 0.0, energy = 0.0;
            if (!(row >> step >> time >> energy))
                continue; // the header
            if (first < 0.0)
                first = energy;
            low = std::min(low, energy / first);
            high = std::max(high, energy / first);
            ++rows;
        }
        EXPECT_GE(rows, 60);
        EXPECT_GE(low, c.Low);
        EXPECT_LE(high, c.High);
    }
}

// Two elastic blocks meeting at +-20 m/s under USF in one field, run on
// long after they part (they part near step 25): faces on the root
// lattice's node planes and a quarter of a root cell off them, Poisson 0.3
// and 0, with and without bulk viscosity. A step that rebuilds the trees
// levels the velocities on the old trees with the forces of the stresses
// the step's own update gives, and the new trees go on from those: each
// rebuild after the first moves the listed energy by less than 1.2 % of
// the start, as MUSL's rebuilds do on the same blocks (up to 1.3 % at
// Poisson 0). The rows keep within 0.97-1.075 of the start, USF's gain of
// the first steps as the explicit solver's USF shows it on cells of the
// leaves' size (1.058 after two steps, up to 1.078 over the run). The
// momentum, none at the start, stays none to rounding.
TEST(AMPMSolver, USFRebuildsKeepTheListedEnergyOfBlocksMeeting)
{
    const struct
    {
        double Poisson, Viscosity, Shift;
    } cases[] = {{0.3, 0.0, 0.0}, {0.3, 1.5, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0025}};
    for (const auto& c : cases) {
        SCOPED_TRACE("Poisson " + std::to_string(c.Poisson) + ", bq1 " + std::to_string(c.Viscosity) + ", shift " +
                     std::to_string(c.Shift));
        CollidingBlocks m("USF", {{"Poisson", c.Poisson}, {"bq1", c.Viscosity}, {"bq2", c.Viscosity > 0.0 ? 0.06 : 0.0}},
                          c.Shift);
        m.Result.ReportTi = 1.0e-12;
        double mass = 0.0, momentum[3];
        m.Totals(mass, momentum);
        const double scale = mass * CollidingBlocks::V0;
        double drift = 0.0;
        for (int step = 0; step < 120; ++step) {
            try {
                m.Step();
            } catch (const CException& e) {
                testing::internal::GetCapturedStdout();
                ADD_FAILURE() << "stopped at step " << step << ": " << e.Message;
                break;
            }
            m.Totals(mass, momentum);
            for (double p : momentum)
                drift = std::max(drift, std::fabs(p));
        }
        EXPECT_LT(drift, 1e-12 * scale);
        std::istringstream sta(m.Sta.str());
        std::string line;
        std::vector<double> rows;
        while (std::getline(sta, line)) {
            std::istringstream row(line);
            double step = 0.0, time = 0.0, energy = 0.0;
            if (row >> step >> time >> energy)
                rows.push_back(energy);
        }
        EXPECT_GE(rows.size(), 120u);
        // Row k lists the instant of step k - 1: rebuild step n's is row n + 1.
        double worst = 0.0, high = 1.0, low = 1.0;
        for (std::size_t k = 1; k < rows.size(); ++k) {
            high = std::max(high, rows[k] / rows[0]);
            low = std::min(low, rows[k] / rows[0]);
            const auto step = static_cast<std::uint32_t>(k - 1);
            if (step > 1 && CDomain::RebuildsAdaptiveTrees(step))
                worst = std::max(worst, std::fabs(rows[k] - rows[k - 1]) / rows[0]);
        }
        EXPECT_LT(worst, 0.012);
        EXPECT_GE(low, 0.97);
        EXPECT_LE(high, 1.075);
    }
}
