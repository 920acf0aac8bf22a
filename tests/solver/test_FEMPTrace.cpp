// The coupled step's momentum book: a Johnson-Cook steel sphere striking a
// plate of aluminium hexahedra, the sphere's momentum change split by the
// phase and the kind of grid node that gave it, over windows of time. The
// split closes on the change and the plate takes what the sphere loses.

#include "SolverHarness.h"

#include "body/Body.h"
#include "domain/GridNode.h"
#include "solver/Contact.h"
#include "solver/FEMPSolver.h"
#include "solver/step/FEMPStep.h"
#include "solver/step/MPMStep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

using namespace solvertest;

namespace {

const char* const kMaterials =
    R"(<Material name="steel"><ReferenceDensity value="7850"/><StrengthModel type="JohnsonCook" Young="2.0e11" Poisson="0.29" Yield0="7.92e8" B="5.10e8" n="0.26" C="0.014" m="1.03" epso="1.0" melt="1793" roomt="293" SpecHeat="477"/><EquationOfState type="Gruneisen" C0="4569" S1="1.49" gamma0="2.17" E0="0"/></Material><Material name="al"><ReferenceDensity value="2700"/><StrengthModel type="JohnsonCook" Young="6.9e10" Poisson="0.33" Yield0="3.24e8" B="1.14e8" n="0.42" C="0.002" m="1.34" epso="1.0" melt="925" roomt="293" SpecHeat="885"/><EquationOfState type="Gruneisen" C0="5240" S1="1.4" gamma0="1.97" E0="0"/></Material>)";

std::string Model(double v0, double factor)
{
    std::ostringstream o;
    o.precision(17);
    o << R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide><Header><Name value="trace"/></Header>)"
      << kMaterials << R"(
<Component name="proj"><Body name="proj" type="Sphere" material="steel"><Geometry dp="0.000125" discretization="0" x0="0.003" y0="0.003" z0="0.0035625" Outer_Radius="0.0005" Inner_Radius="0" angle="360"/><InitialVelocity vx="0" vy="0" vz=")"
      << -v0 << R"("/></Body></Component><Component name="plate"><Body name="plate" type="BlockForFEM" material="al"><Geometry dp="0.00025" x0="0" y0="0" z0="0" lx="0.006" ly="0.006" lz="0.003"/></Body></Component><Contact enable="1" ContactType="1"/>
<Grid gimp="0" mass_cutoff="1.0e-14"><Cell type="regular"><DCell dx="0.00025" dy="0.00025" dz="0.00025"/><XMin value="-0.003" boundary="0"/><XMax value="0.009" boundary="0"/><YMin value="-0.003" boundary="0"/><YMax value="0.009" boundary="0"/><ZMin value="-0.003" boundary="0"/><ZMax value="0.006" boundary="0"/></Cell></Grid>
<Solution algorithm="MUSL" Integration="expl"><TimeStep factor=")"
      << factor << R"("/><EndTime value="3e-6"/><FEMSetting CoupleFEM_MPM="1"><Hourglass HGMethod="2" Qhg="0.1"/></FEMSetting></Solution>
<Output><Console print_time="1e-6"/><PostProcessing time_interval="1" var="pres"/></Output></Orvantide>
)";
    return o.str();
}

// The grid node's share of a component, or none where the node is not in use.
CGridNodeProperty* NodeProperty(const CGrid& grid, std::uint32_t id, std::uint16_t com)
{
    CGridPoint* n = grid.Nodes[id];
    return n ? n->GetGridNodeByCom(com) : nullptr;
}

// The two components' shares at a contact node where both have mass.
bool BothMeetAt(const CGrid& grid, std::uint32_t id, std::uint16_t a, std::uint16_t b, CGridNodeProperty*& A,
                CGridNodeProperty*& B)
{
    if (!grid.Nodes[id] || !grid.Nodes[id]->GetContactProp())
        return false;
    A = NodeProperty(grid, id, a);
    B = NodeProperty(grid, id, b);
    return A && B && A != B && A->Mass > 0.0 && B->Mass > 0.0;
}

struct TraceRun
{
    CParseXMP Input;
    std::unique_ptr<CDomain> Domain;
    std::unique_ptr<CWriteResult> Result;
    CFEMPSolver Solver;
    std::ostringstream Console, Log;
    bool Load(const std::string& text)
    {
        if (!LoadModel(Input, ScratchFile("trace.xmp", text), Domain, Result, Console, Log))
            return false;
        Solver.SetConsole(Console);
        Solver.Initial(&Input, Log, 0, Domain.get());
        Solver.Started = true;
        return true;
    }
    void Step()
    {
        Solver.SetTimeStep(Log, Domain.get());
        Solver.ComputationalProcessConvertFEMP(Domain.get());
        Solver.CurrentTime = Solver.CurrentTime + Solver.DTn1;
        ++Solver.IStep;
        Solver.DTn = Solver.DTn1;
    }
};

double ParticleMass(const CBody& b)
{
    double m = 0.0;
    for (const CParticle& q : b.Particles)
        m += q.Mass;
    return m;
}

double ParticleMomentumZ(const CBody& b)
{
    double p = 0.0;
    for (const CParticle& q : b.Particles)
        p += q.Mass * q.Velocity[2];
    return p;
}

double BodyMomentumZ(CBody& b)
{
    b.BodyStatistic();
    return b.Momentum[2];
}

// What gave the sphere its momentum change, in m/s of its velocity.
struct Channels
{
    // The exchange at the start of the step handed on to its points.
    double Handed = 0.0;
    // The force pass at the nodes where the hexahedra took a follow force,
    // and at the others.
    double Follow = 0.0, Force = 0.0;
    // The rest of the motion's change: its own grid forces' sum (nodes
    // below the mass cut-off, nodes the plate shares outside the contact).
    double Rest = 0.0;
    double Total = 0.0, Plate = 0.0;
    // The exchange at the contact nodes where the plate's converted
    // particles hold most of its mass (grid-side; Handed is its part that
    // the points take), node-steps there and the sphere's mass-weighted
    // approach along the strike at them before the exchange (summed m|w|
    // and m).
    double Converted = 0.0, NodeSteps = 0.0, ApproachMass = 0.0, Mass = 0.0;
    // Of what the points took there, what a mapping of them right after
    // (before they move) gives those nodes back.
    double Kept = 0.0;
    // The time integral of the sphere's velocity and the time.
    double VelocityTime = 0.0, Time = 0.0;
    int Steps = 0;
};

struct ChannelTrace
{
    std::vector<Channels> Windows;
    double Velocity = 0.0, Lowest = 1.0, Highest = 1.0;
    // The largest per-step mismatch of the sphere's and the plate's momentum
    // changes over the sphere's start momentum.
    double Unbalanced = 0.0;
};

const double kWindowEnds[] = {0.02e-6, 0.05e-6, 0.1e-6, 0.15e-6, 0.2e-6, 0.25e-6, 0.3e-6, 0.4e-6, 0.5e-6,
                              0.6e-6,  0.75e-6, 1e-6,   1.25e-6, 1.5e-6, 2e-6,    2.5e-6, 2.75e-6, 3e-6};

double Energy(CBody& b)
{
    b.BodyStatistic();
    return b.KineticEnergy + b.InternalEnergy;
}

ChannelTrace TraceChannels(double v0, double factor, bool handedByStep)
{
    ChannelTrace out;
    TraceRun run;
    EXPECT_TRUE(run.Load(Model(v0, factor))) << run.Console.str();
    if (!run.Domain)
        return out;
    run.Solver.HandedExchangeByStep = handedByStep;
    CBody& sphere = *run.Domain->Bodies[0];
    CBody& plate = *run.Domain->Bodies[1];
    const double ms = ParticleMass(sphere);
    CGrid* grid = run.Domain->Grid;
    const std::uint16_t cs = sphere.ComIDForContact;
    const std::uint16_t cp = plate.ComIDForContact;
    std::vector<double> f3(grid->NumNode, 0.0), p0(grid->NumNode, 0.0);
    std::vector<char> exchanged(grid->NumNode, 0);
    std::vector<std::uint32_t> exchangedList;
    std::vector<double> v1(sphere.Particles.size(), 0.0);
    double kept = 0.0;
    CMPMStep& mpm = *run.Solver.MPMStep;
    double p[8] = {};
    double ff = 0.0, fp = 0.0, xc = 0.0, wm = 0.0, mm = 0.0;
    int nx = 0;
    auto property = [&](std::uint32_t id, std::uint16_t com) { return NodeProperty(*grid, id, com); };
    run.Solver.PhaseTrace = [&](int phase) {
        p[phase] = ParticleMomentumZ(sphere);
        if (phase == 0) {
            for (std::uint32_t id : grid->UsedNodes()) {
                CGridNodeProperty* g = property(id, cs);
                p0[id] = g ? g->Momentum[2] : 0.0;
            }
        } else if (phase == 1) {
            xc = wm = mm = 0.0;
            nx = 0;
            for (std::uint32_t id : exchangedList)
                exchanged[id] = 0;
            exchangedList.clear();
            for (std::size_t i = 0; i < sphere.Particles.size(); ++i)
                v1[i] = sphere.Particles[i].Velocity[2];
            const auto& surface = run.Solver.FEMPStep->SurfaceShares();
            for (std::uint32_t id : grid->UsedNodes()) {
                CGridNodeProperty *g = nullptr, *h = nullptr;
                if (!BothMeetAt(*grid, id, cs, cp, g, h))
                    continue;
                const double d = g->Momentum[2] - p0[id];
                const double sm = id < surface.size() ? surface[id].Mass : 0.0;
                if (d == 0.0 || sm >= 0.5 * h->Mass)
                    continue;
                xc += d;
                exchanged[id] = 1;
                exchangedList.push_back(id);
                wm += g->Mass * std::fabs(p0[id] / g->Mass - (h->Momentum[2] + d) / h->Mass);
                mm += g->Mass;
                ++nx;
            }
        } else if (phase == 2) {
            kept = 0.0;
            for (std::size_t i = 0; i < sphere.Particles.size(); ++i) {
                const CParticle& q = sphere.Particles[i];
                const double dv = q.Velocity[2] - v1[i];
                if (dv == 0.0 || q.OutOfGrid)
                    continue;
                std::uint8_t count = 0;
                grid->ShapeFunction(q.NaturalCoord, mpm.NodeIds, count, mpm.ShapeN, mpm.ShapeDx, mpm.ShapeDy,
                                    mpm.ShapeDz, 0, q.Cell);
                for (unsigned k = 0; k < count; ++k)
                    if (mpm.NodeIds[k] < grid->NumNode && exchanged[mpm.NodeIds[k]])
                        kept += mpm.ShapeN[k] * q.Mass * dv;
            }
        } else if (phase == 3) {
            std::fill(f3.begin(), f3.end(), 0.0);
            for (std::uint32_t id : grid->UsedNodes())
                if (CGridNodeProperty* g = property(id, cs))
                    f3[id] = g->Force[2];
        } else if (phase == 4) {
            ff = fp = 0.0;
            for (std::uint32_t id : grid->UsedNodes())
                if (CGridNodeProperty* g = property(id, cs)) {
                    const double d = g->Force[2] - f3[id];
                    (run.Solver.MPMContact->FollowForce(id) ? ff : fp) += d;
                }
        }
    };
    const double start = std::fabs(ParticleMomentumZ(sphere));
    const double E0 = Energy(sphere) + Energy(plate);
    double last = ParticleMomentumZ(sphere);
    double lastPlate = BodyMomentumZ(plate);
    const int nw = static_cast<int>(sizeof(kWindowEnds) / sizeof(kWindowEnds[0]));
    out.Windows.resize(nw);
    while (run.Solver.CurrentTime < 3e-6) {
        const double t = run.Solver.CurrentTime;
        run.Step();
        const double dt = run.Solver.DTn1;
        int w = 0;
        while (w < nw - 1 && t >= kWindowEnds[w])
            ++w;
        Channels& a = out.Windows[w];
        const double now = ParticleMomentumZ(sphere);
        const double plateNow = BodyMomentumZ(plate);
        const double handed = p[2] - p[1];
        const double force = dt * (ff + fp);
        const double rest = (now - last) - handed - force;
        a.Handed += handed / ms;
        a.Follow += dt * ff / ms;
        a.Force += dt * fp / ms;
        a.Rest += rest / ms;
        a.Total += (now - last) / ms;
        a.Plate += (plateNow - lastPlate) / ms;
        a.Converted += xc / ms;
        a.Kept += kept / ms;
        a.NodeSteps += nx;
        a.ApproachMass += wm;
        a.Mass += mm;
        a.VelocityTime += dt * now / ms;
        a.Time += dt;
        ++a.Steps;
        out.Unbalanced = std::max(out.Unbalanced, std::fabs((now - last) + (plateNow - lastPlate)) / start);
        last = now;
        lastPlate = plateNow;
        const double e = (Energy(sphere) + Energy(plate)) / E0;
        out.Lowest = std::min(out.Lowest, e);
        out.Highest = std::max(out.Highest, e);
    }
    out.Velocity = BodyMomentumZ(sphere) / ms;
    std::printf("%.0f m/s, factor %.2f, exchange handed on by the step: %d; at 3 us %.1f m/s, energy %.4f-%.4f\n", v0,
                factor, handedByStep ? 1 : 0, out.Velocity, out.Lowest, out.Highest);
    std::printf("  to us  steps  handed  follow   force    rest   total | converted node-steps approach  mean v  kept\n");
    for (int w = 0; w < nw; ++w) {
        const Channels& a = out.Windows[w];
        std::printf("  %5.3f %5d %7.2f %7.2f %7.2f %7.2f %7.2f | %8.2f %8.0f %8.1f %8.1f %5.3f\n", kWindowEnds[w] * 1e6,
                    a.Steps, a.Handed, a.Follow, a.Force, a.Rest, a.Total, a.Converted, a.NodeSteps,
                    a.Mass > 0.0 ? a.ApproachMass / a.Mass : 0.0, a.Time > 0.0 ? a.VelocityTime / a.Time : 0.0,
                    a.Handed != 0.0 ? a.Kept / a.Handed : 0.0);
    }
    return out;
}

} // namespace

// The sphere at 3 km/s at the default step factor and at 0.3, and with the
// exchange handed on by the step: every step the plate takes the momentum
// the sphere loses (momentum is kept), the points take what the exchange
// moved at the converted particles' nodes, and the sphere's own grid forces
// move it by little (their sum is zero but at nodes below the mass cut-off
// and at nodes it shares with the plate outside the contact: within 10
// m/s by 3 us, a 250th of what the contact takes). It also prints the
// share of the handed exchange that a mapping of the sphere's points right
// after the hand-on gives the exchanged nodes back ("kept").
// The figures it prints are the trace in the notes of
// DISABLED_JohnsonCookSphereSlowsInAHexahedronPlateAsInAParticlePlateAt3KilometresASecond.
TEST(FEMPTrace, DISABLED_JohnsonCookSphereMomentumByChannel)
{
    struct Case
    {
        double V0, Factor;
        bool HandedByStep;
    };
    for (const Case& k : {Case{3000.0, 0.5, false}, Case{3000.0, 0.3, false}, Case{3000.0, 0.3, true}}) {
        SCOPED_TRACE(testing::Message() << k.V0 << " m/s, factor " << k.Factor << ", by the step " << k.HandedByStep);
        const ChannelTrace t = TraceChannels(k.V0, k.Factor, k.HandedByStep);
        EXPECT_LE(t.Unbalanced, 1e-9);
        double rest = 0.0, total = 0.0;
        for (const Channels& a : t.Windows) {
            rest += a.Rest;
            total += a.Total;
            // What the points take of the exchange is the exchange at the
            // converted particles' nodes (by the step: its share).
            const double share = k.HandedByStep ? std::min(1.0, k.Factor / 0.5) : 1.0;
            EXPECT_NEAR(a.Handed, share * a.Converted, 1e-9 * k.V0);
        }
        EXPECT_LE(std::fabs(rest), 0.01 * total);
        EXPECT_NEAR(-k.V0 + total, t.Velocity, 1e-6 * k.V0);
    }
}

namespace {

// The switches the coupled solver holds off, all on: the converted
// particles met as particle bodies meet, the transition nodes' own share
// of the grid force with linear functions, the bordering nodes on the grid
// and the hourglass work of the nodes moved with the grid at its velocity.
void EveryHeldRuleOn(CFEMPSolver& solver)
{
    solver.MeetConvertedAsParticles = true;
    solver.OwnGridShareWithLinear = true;
    solver.FEMPStep->BorderingNodesOnGrid = true;
    solver.FEMPStep->HourglassWorkAtGridVelocity = true;
}

// The model of Model() with the sphere and the plate each moved by its own
// offset (cells, per axis), the plate of hexahedra or of particles (two a
// cell).
std::string PlacedModel(double v0, double factor, const double (&sphere)[3], const double (&plate)[3],
                        bool particles)
{
    std::string text = Model(v0, factor);
    PlaceSphereAndPlate(text, sphere, plate, particles);
    return text;
}

// The kinds of grid node where the sphere and the plate both have mass:
// where the plate's surface nodes hold at least half its mass (the sphere
// follows the plate there), elsewhere by the share of the plate's mass
// that its converted particles hold (none: its nodes alone; below a half;
// below nine tenths; more). On the particle plate every such node is of
// the last kind.
enum NodeClass { kFollowed, kNodesOnly, kConvertedLess, kConvertedMost, kConvertedAll, kClasses };
const char* const kClassNames[kClasses] = {"followed", "nodes only", "conv. <0.5", "conv. <0.9", "conv. >=0.9"};

struct ClassBook
{
    // The force pass's impulse on the sphere along the strike (m/s of its
    // velocity) at nodes within 0.5 mm of its axis and farther, and the
    // node-steps where it acted.
    double Impulse[2] = {0.0, 0.0};
    double NodeSteps = 0.0;
    // The plate's mass summed over those node-steps (kg); the size of the
    // pass's impulse (summed per node); the impulse of the plate's own grid
    // forces along the strike there before the pass (what holds its mass
    // at the contact).
    double PlateMass = 0.0, Size = 0.0, Hold = 0.0;
};

struct ClassWindow
{
    ClassBook Class[kClasses];
    // The sphere's momentum change (m/s of its velocity): the exchange
    // handed on to its points, the force pass, the rest (its own grid
    // forces), the whole; the force pass at the nodes of no class.
    double Handed = 0.0, Force = 0.0, Rest = 0.0, Total = 0.0, Unclassed = 0.0;
    // Of the two bodies' own grid forces along the strike at the classed
    // nodes before the pass, the plate's weighted by the sphere's share of
    // their two masses and the sphere's by the plate's: a pass that gives
    // the two a common acceleration gives the sphere the first less the
    // second (the rest is the approach it stops).
    double HoldShare = 0.0, PushShare = 0.0;
    // Of the sphere's own grid forces there that push it into the plate:
    // their impulse, and its part that the plate's mass share weights (so
    // their ratio is the plate's mean share where the sphere pushes).
    double Push = 0.0, PushWeighted = 0.0;
    // The sphere's velocity at the window's end.
    double Velocity = 0.0;
    // Nodes that went from followed to one of the other classes, or back,
    // since the last step.
    double Switches = 0.0;
    // The largest mismatch of the sphere's and the plate's momentum changes
    // in a step, over the sphere's start momentum.
    double Unbalanced = 0.0;
    int Steps = 0;
};

std::vector<ClassWindow> TraceNodeClasses(double v0, double factor, const double (&sphereOff)[3],
                                          const double (&plateOff)[3], bool particles, double window, double& lowest)
{
    const int nw = static_cast<int>(std::lround(3e-6 / window));
    std::vector<ClassWindow> out(nw);
    TraceRun run;
    EXPECT_TRUE(run.Load(PlacedModel(v0, factor, sphereOff, plateOff, particles))) << run.Console.str();
    if (!run.Domain)
        return out;
    EveryHeldRuleOn(run.Solver);
    run.Solver.SolutionInitial(run.Log, run.Domain.get(), run.Result.get());
    CBody& sphere = *run.Domain->Bodies[0];
    CBody& plate = *run.Domain->Bodies[1];
    const double ms = ParticleMass(sphere);
    CGrid* grid = run.Domain->Grid;
    CMPMStep& mpm = *run.Solver.MPMStep;
    const std::uint16_t cs = sphere.ComIDForContact;
    const std::uint16_t cp = plate.ComIDForContact;
    const double axis[2] = {0.003 + sphereOff[0] * 0.00025, 0.003 + sphereOff[1] * 0.00025};
    // Per grid node: the sphere's force along x, y, z before the pass, the
    // class (-1: none), the last step's class and the plate's converted
    // particles' mass.
    std::vector<double> f0(grid->NumNode, 0.0), f1(grid->NumNode, 0.0), f2(grid->NumNode, 0.0);
    std::vector<signed char> kind(grid->NumNode, -1), before(grid->NumNode, -1);
    std::vector<double> converted(grid->NumNode, 0.0);
    std::vector<std::uint32_t> kinded, was, convertedAt;
    double p[8] = {};
    ClassBook step[kClasses];
    double force = 0.0, unclassed = 0.0, holdShare = 0.0, pushShare = 0.0, switches = 0.0;
    double push = 0.0, pushWeighted = 0.0;
    auto property = [&](std::uint32_t id, std::uint16_t com) { return NodeProperty(*grid, id, com); };
    run.Solver.PhaseTrace = [&](int phase) {
        p[phase] = ParticleMomentumZ(sphere);
        if (phase == 1) {
            for (std::uint32_t id : was)
                before[id] = -1;
            for (std::uint32_t id : kinded) {
                before[id] = kind[id];
                kind[id] = -1;
            }
            was.swap(kinded);
            kinded.clear();
            for (std::uint32_t id : convertedAt)
                converted[id] = 0.0;
            convertedAt.clear();
            if (!particles)
                for (const CParticle& q : plate.Particles) {
                    if (q.OutOfGrid)
                        continue;
                    std::uint8_t count = 0;
                    grid->ShapeFunction(q.NaturalCoord, mpm.NodeIds, count, mpm.ShapeN, mpm.ShapeDx, mpm.ShapeDy,
                                        mpm.ShapeDz, 0, q.Cell);
                    for (unsigned k = 0; k < count; ++k) {
                        const std::uint32_t id = mpm.NodeIds[k];
                        if (id >= grid->NumNode)
                            continue;
                        if (converted[id] == 0.0)
                            convertedAt.push_back(id);
                        converted[id] += mpm.ShapeN[k] * q.Mass;
                    }
                }
            const auto* surface = particles ? nullptr : &run.Solver.FEMPStep->SurfaceShares();
            switches = 0.0;
            for (std::uint32_t id : grid->UsedNodes()) {
                CGridNodeProperty *g = nullptr, *h = nullptr;
                if (!BothMeetAt(*grid, id, cs, cp, g, h))
                    continue;
                const double sm = surface && id < surface->size() ? (*surface)[id].Mass : 0.0;
                const double c = (particles ? h->Mass : converted[id]) / h->Mass;
                int k = kConvertedAll;
                if (sm >= CMPMContact::FollowSurfaceShare * h->Mass)
                    k = kFollowed;
                else if (!(c > 1e-9))
                    k = kNodesOnly;
                else if (c < 0.5)
                    k = kConvertedLess;
                else if (c < 0.9)
                    k = kConvertedMost;
                kind[id] = static_cast<signed char>(k);
                kinded.push_back(id);
                if (before[id] >= 0 && (before[id] == kFollowed) != (k == kFollowed))
                    switches += 1.0;
            }
        } else if (phase == 3) {
            holdShare = pushShare = push = pushWeighted = 0.0;
            for (ClassBook& c : step)
                c = ClassBook();
            for (std::uint32_t id : grid->UsedNodes()) {
                CGridNodeProperty* g = property(id, cs);
                if (!g)
                    continue;
                f0[id] = g->Force[0];
                f1[id] = g->Force[1];
                f2[id] = g->Force[2];
                CGridNodeProperty* h = property(id, cp);
                if (!h || h == g || kind[id] < 0)
                    continue;
                const double m = g->Mass + h->Mass;
                step[kind[id]].Hold += h->Force[2];
                holdShare += g->Mass / m * h->Force[2];
                pushShare += h->Mass / m * g->Force[2];
                if (g->Force[2] < 0.0) {
                    push -= g->Force[2];
                    pushWeighted -= h->Mass / m * g->Force[2];
                }
            }
        } else if (phase == 4) {
            force = unclassed = 0.0;
            for (std::uint32_t id : grid->UsedNodes()) {
                CGridNodeProperty* g = property(id, cs);
                if (!g)
                    continue;
                const double d[3] = {g->Force[0] - f0[id], g->Force[1] - f1[id], g->Force[2] - f2[id]};
                force += d[2];
                if (d[0] == 0.0 && d[1] == 0.0 && d[2] == 0.0)
                    continue;
                if (kind[id] < 0) {
                    unclassed += d[2];
                    continue;
                }
                ClassBook& c = step[kind[id]];
                const double* x = grid->Nodes[id]->Position;
                c.Impulse[std::hypot(x[0] - axis[0], x[1] - axis[1]) < 0.0005 ? 0 : 1] += d[2];
                c.Size += std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                c.NodeSteps += 1.0;
                if (CGridNodeProperty* h = property(id, cp))
                    c.PlateMass += h->Mass;
            }
        }
    };
    const double E0 = Energy(sphere) + Energy(plate);
    lowest = 1.0;
    double last = ParticleMomentumZ(sphere);
    double lastPlate = BodyMomentumZ(plate);
    const double start = std::fabs(last);
    while (run.Solver.CurrentTime < 3e-6) {
        const double t = run.Solver.CurrentTime;
        run.Step();
        const double dt = run.Solver.DTn1;
        const double now = ParticleMomentumZ(sphere);
        const double plateNow = BodyMomentumZ(plate);
        ClassWindow& a = out[std::min(nw - 1, static_cast<int>(t / window))];
        const double handed = p[2] - p[1];
        a.Handed += handed / ms;
        a.Force += dt * force / ms;
        a.Unclassed += dt * unclassed / ms;
        a.Rest += ((now - last) - handed - dt * force) / ms;
        a.Total += (now - last) / ms;
        a.HoldShare += dt * holdShare / ms;
        a.PushShare += dt * pushShare / ms;
        a.Push += dt * push / ms;
        a.PushWeighted += dt * pushWeighted / ms;
        a.Velocity = now / ms;
        a.Switches += switches;
        for (int k = 0; k < kClasses; ++k) {
            ClassBook& c = a.Class[k];
            c.Impulse[0] += dt * step[k].Impulse[0] / ms;
            c.Impulse[1] += dt * step[k].Impulse[1] / ms;
            c.NodeSteps += step[k].NodeSteps;
            c.PlateMass += step[k].PlateMass;
            c.Size += dt * step[k].Size / ms;
            c.Hold += dt * step[k].Hold / ms;
        }
        a.Unbalanced = std::max(a.Unbalanced, std::fabs((now - last) + (plateNow - lastPlate)) / start);
        ++a.Steps;
        last = now;
        lastPlate = plateNow;
        lowest = std::min(lowest, (Energy(sphere) + Energy(plate)) / E0);
    }
    return out;
}

void PrintNodeClasses(const char* name, const std::vector<ClassWindow>& w, double window, double lowest)
{
    std::printf("%s: at 3 us %.1f m/s, lowest energy %.4f\n", name, w.empty() ? 0.0 : w.back().Velocity, lowest);
    std::printf("  the sphere's change by channel, and the force pass by node class (axis, flank, node-steps):\n");
    std::printf("  to us       v  handed  force  rest |");
    for (const char* c : kClassNames)
        std::printf(" %-20s|", c);
    std::printf(" switches\n");
    for (std::size_t i = 0; i < w.size(); ++i) {
        const ClassWindow& a = w[i];
        std::printf("  %5.2f %7.1f %7.1f %6.1f %5.1f |", (i + 1) * window * 1e6, a.Velocity, a.Handed, a.Force,
                    a.Rest);
        for (const ClassBook& c : a.Class)
            std::printf(" %6.1f %6.1f %6.0f|", c.Impulse[0], c.Impulse[1], c.NodeSteps);
        std::printf(" %4.0f\n", a.Switches);
    }
    std::printf("  by node class: the plate's mass per step (ug), the pass's impulse size, the plate's hold;\n"
                "  the plate's hold by the sphere's mass share, the sphere's push by the plate's\n");
    for (std::size_t i = 0; i < w.size(); ++i) {
        const ClassWindow& a = w[i];
        const double steps = std::max(1, a.Steps);
        std::printf("  %5.2f mass", (i + 1) * window * 1e6);
        for (const ClassBook& c : a.Class)
            std::printf(" %6.0f", c.PlateMass / steps * 1e9);
        std::printf(" | size");
        for (const ClassBook& c : a.Class)
            std::printf(" %6.1f", c.Size);
        std::printf(" | hold");
        for (const ClassBook& c : a.Class)
            std::printf(" %6.1f", c.Hold);
        std::printf(" | shares %6.1f %6.1f | push %6.1f at share %.3f\n", a.HoldShare, a.PushShare, a.Push,
                    a.Push > 0.0 ? a.PushWeighted / a.Push : 0.0);
    }
}

} // namespace

// The 2 km/s sphere with every held rule on at the default step factor,
// both bodies half a cell off the node planes along all three axes (or as
// TRACE_SPHERE and TRACE_PLATE_AT in the environment place them, cells
// along x, y and the strike as "x,y,z"; TRACE_PLATE=hex or particles runs
// one plate alone), on the plate of hexahedra and on the same plate of
// particles, both in the coupled solver: the sphere's velocity and its
// momentum change by channel, and the force pass's impulse on it by the
// kind of contact node and by its place, in quarter microseconds. Every
// step the plate takes what the sphere loses, the classes close on the
// force pass and the rest (the sphere's own grid forces) stays within a
// fiftieth of the whole change.
TEST(FEMPTrace, DISABLED_HalfOffSphereWithEveryHeldRuleByNodeClass)
{
    const double window = 0.25e-6;
    auto placed = [](const char* name, double (&at)[3]) {
        const char* v = std::getenv(name);
        if (v)
            std::sscanf(v, "%lf,%lf,%lf", &at[0], &at[1], &at[2]);
    };
    double sphereOff[3] = {0.5, 0.5, 0.5}, plateOff[3] = {0.5, 0.5, 0.5};
    placed("TRACE_SPHERE", sphereOff);
    placed("TRACE_PLATE_AT", plateOff);
    const char* only = std::getenv("TRACE_PLATE");
    for (const bool particles : {false, true}) {
        if (only && (std::string(only) == "particles") != particles)
            continue;
        SCOPED_TRACE(particles ? "particle plate" : "hexahedron plate");
        double lowest = 1.0;
        const std::vector<ClassWindow> w =
            TraceNodeClasses(2000.0, 0.5, sphereOff, plateOff, particles, window, lowest);
        PrintNodeClasses(particles ? "particle plate" : "hexahedron plate", w, window, lowest);
        double rest = 0.0, total = 0.0;
        for (const ClassWindow& a : w) {
            EXPECT_LE(a.Unbalanced, 1e-9);
            double classed = a.Unclassed;
            for (const ClassBook& c : a.Class)
                classed += c.Impulse[0] + c.Impulse[1];
            EXPECT_NEAR(classed, a.Force, 1e-9 * 2000.0);
            rest += a.Rest;
            total += a.Total;
        }
        EXPECT_LE(std::fabs(rest), 0.02 * std::fabs(total));
    }
}
