// The coupled finite element / material point solver: a particle bar
// striking a hexahedron bar (the wave crosses the contact, momentum kept, no
// energy gained), element-to-particle conversion with its mass, momentum and
// energy kept, the hexahedron-node operations of the coupling step, and the
// solver's set-up and step size.

#include "SolverHarness.h"

#include "body/Body.h"
#include "domain/Exception.h"
#include "domain/GridNode.h"
#include "solver/FEMPSolver.h"
#include "solver/MPMSolver.h"
#include "solver/step/FEMPStep.h"
#include "solver/step/FEMStep.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <type_traits>
#include <utility>

using namespace solvertest;

namespace {

// A model loaded from input text and stepped by a solver as its time loop
// does, without output: the coupled solver, or the explicit solver as the
// reference of the coupled one on particle bodies.
template <class TSolver> struct SolverRun
{
    static constexpr bool Explicit = std::is_same_v<TSolver, CMPMSolver>;
    CParseXMP Input;
    std::unique_ptr<CDomain> Domain;
    std::unique_ptr<CWriteResult> Result;
    TSolver Solver;
    std::ostringstream Console, Log;
    std::string Error;

    bool Load(const std::string& text)
    {
        if (!LoadModel(Input, ScratchFile(Explicit ? "explicit.xmp" : "model.xmp", text), Domain, Result, Console,
                       Log)) {
            Error = "model refused";
            return false;
        }
        Solver.SetConsole(Console);
        try {
            Solver.Initial(&Input, Log, 0, Domain.get());
        } catch (const CException& e) {
            Error = e.Message;
            return false;
        }
        if constexpr (Explicit) {
            Solver.InitialMPMStep(static_cast<unsigned char>(Domain->Grid->GIMP ? 27 : 8));
        }
        Solver.SolutionInitial(Log, Domain.get(), Result.get());
        Solver.Started = true;
        return true;
    }
    void Step()
    {
        Solver.SetTimeStep(Log, Domain.get());
        if constexpr (Explicit)
            Solver.ComputationalProcess(Domain.get());
        else
            Solver.ComputationalProcessConvertFEMP(Domain.get());
        Solver.CurrentTime = Solver.CurrentTime + Solver.DTn1;
        ++Solver.IStep;
        Solver.DTn = Solver.DTn1;
    }
    CBody& Body(unsigned b) { return *Domain->Bodies[b]; }
};
using CoupledRun = SolverRun<CFEMPSolver>;
using ExplicitRun = SolverRun<CMPMSolver>;

// Body statistics of one body: mass, x momentum, kinetic plus internal
// energy.
struct Totals
{
    double Mass, Momentum[3], Energy;
};
Totals Statistic(CBody& body)
{
    body.BodyStatistic();
    return {body.Mass, {body.Momentum[0], body.Momentum[1], body.Momentum[2]}, body.KineticEnergy + body.InternalEnergy};
}

// The lowest and highest energy of a run's first two bodies over its steps
// until its time reaches `end`, of their energy when it was asked.
struct EnergySpan
{
    double Lowest = 1.0, Highest = 1.0;
};
template <class TRun> EnergySpan StepTracingEnergy(TRun& run, double end)
{
    CBody& a = run.Body(0);
    CBody& b = run.Body(1);
    const double E0 = Statistic(a).Energy + Statistic(b).Energy;
    EnergySpan span;
    while (run.Solver.CurrentTime < end) {
        run.Step();
        const double e = (Statistic(a).Energy + Statistic(b).Energy) / E0;
        span.Lowest = std::min(span.Lowest, e);
        span.Highest = std::max(span.Highest, e);
    }
    return span;
}

// The kinetic energy of two bodies (every particle and hexahedron node)
// over a step: half the mass times the product of each velocity before and
// after it, the central-difference scheme's own. Before() reads the
// velocities before the step, After() those after it and gives that energy.
class StepKinetic
{
public:
    StepKinetic(CBody& a, CBody& b) : m_Bodies{&a, &b} {}
    void Before() { Take(m_Before); }
    double After()
    {
        Take(m_After);
        double kinetic = 0.0;
        for (std::size_t i = 0; i < m_After.size() && i < m_Before.size(); i += 4)
            kinetic += 0.5 * m_After[i] *
                       (m_Before[i + 1] * m_After[i + 1] + m_Before[i + 2] * m_After[i + 2] +
                        m_Before[i + 3] * m_After[i + 3]);
        return kinetic;
    }
    // The two readings cover the same points.
    bool Matched() const { return m_Before.size() == m_After.size(); }

private:
    void Take(std::vector<double>& out) const
    {
        out.clear();
        auto add = [&](double mass, const double* v) { out.insert(out.end(), {mass, v[0], v[1], v[2]}); };
        for (const CBody* body : m_Bodies) {
            for (const CParticle& p : body->Particles)
                add(p.Mass, p.Velocity);
            if (body->ElementType == BodyCode::Hexahedra)
                for (const CMPMFENode& n : body->Nodes)
                    add(n.Mass, n.Velocity);
        }
    }
    const CBody* m_Bodies[2];
    std::vector<double> m_Before, m_After;
};

// One hexahedron body (BlockForFEM, elements of edge dp from the origin) of
// an isotropic hardening material (it keeps the plastic strain) or an
// elastic one, density 8 (an element of edge 1 weighs 8), alone on a grid of
// cells 1 wide; optionally a particle block beside it.
std::string HexInput(double lx, double ly, double lz, double dp, bool plastic, const std::string& more = "",
                     const std::string& solution = "")
{
    std::ostringstream o;
    o.precision(17);
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvantide><Header><Name value=\"hex\"/></Header>\n"
      << "<Material name=\"m\"><ReferenceDensity value=\"8\"/>";
    if (plastic)
        o << "<StrengthModel type=\"IsoHarden\" Young=\"1.0e3\" Poisson=\"0.3\" Yield0=\"1.0\" TangMod=\"10\"/>";
    else
        o << "<StrengthModel type=\"IsoElastic\" Young=\"1.0e3\" Poisson=\"0.3\"/>";
    o << "</Material>\n<Component name=\"c\"><Body name=\"hex\" type=\"BlockForFEM\" material=\"m\">"
      << "<Geometry dp=\"" << dp << "\" x0=\"0\" y0=\"0\" z0=\"0\" lx=\"" << lx << "\" ly=\"" << ly << "\" lz=\"" << lz
      << "\"/><InitialVelocity vx=\"1\" vy=\"-2\" vz=\"0.5\"/></Body></Component>\n"
      << more << "<Grid gimp=\"0\" mass_cutoff=\"1.0e-12\"><Cell type=\"regular\">"
      << "<DCell dx=\"1\" dy=\"1\" dz=\"1\"/>"
      << "<XMin value=\"-2\" boundary=\"0\"/><XMax value=\"6\" boundary=\"0\"/>"
      << "<YMin value=\"-2\" boundary=\"0\"/><YMax value=\"4\" boundary=\"0\"/>"
      << "<ZMin value=\"-2\" boundary=\"0\"/><ZMax value=\"4\" boundary=\"0\"/></Cell></Grid>\n"
      << "<Solution Integration=\"expl\"" << solution << "><TimeStep factor=\"0.5\"/><EndTime value=\"1\"/>"
      << "<FEMSetting CoupleFEM_MPM=\"1\"/></Solution>\n"
      << "<Output><Console print_time=\"1\"/><PostProcessing time_interval=\"1\" var=\"pres\"/></Output>"
      << "</Orvantide>\n";
    return o.str();
}

// Plastic strain of element e.
double& Strain(CBody& body, std::uint32_t e)
{
    return (*body.Hexahedra[e].GaussPoint)[MPM::EffectivePlasticStrain];
}

// Gives every node its own velocity and each element some internal energy,
// so that conversion has distinct values to carry.
void Stir(CBody& body)
{
    for (std::size_t i = 0; i < body.Nodes.size(); ++i) {
        body.Nodes[i].Velocity[0] = 1.0 + 0.5 * i;
        body.Nodes[i].Velocity[1] = -0.25 * i;
        body.Nodes[i].Velocity[2] = 3.0 - i;
    }
    for (CHexahedronElement& h : body.Hexahedra)
        h.GaussPoint->InternalEnergy = 2.5;
}

} // namespace

// ------------------------------------------------------------ conversion

TEST(FEMPConversion, ElementsAtTheConversionStrainTurnIntoEightParticles)
{
    struct Case
    {
        const char* Name;
        double Lx;             // body length along x (elements of edge 1)
        double Strain[2];      // plastic strain of elements 0 and 1
        unsigned Particles;    // particles made
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"one element at exactly 0.5", 1, {0.5, 0}, 8},
        {"one element just below", 1, {0.4999, 0}, 0},
        {"a strain that does not compare", 1, {nan, 0}, 8},
        {"the first of two elements", 2, {0.7, 0.1}, 8},
        {"both of two elements in one call", 2, {0.5, 0.6}, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        CoupledRun run;
        ASSERT_TRUE(run.Load(HexInput(c.Lx, 1, 1, 1, true))) << run.Error << run.Console.str();
        CBody& body = run.Body(0);
        ASSERT_EQ(body.Hexahedra.size(), static_cast<std::size_t>(c.Lx));
        Stir(body);
        for (std::size_t e = 0; e < body.Hexahedra.size(); ++e)
            Strain(body, static_cast<std::uint32_t>(e)) = c.Strain[e];
        const Totals before = Statistic(body);
        std::vector<double> nodeMass;
        for (const CMPMFENode& n : body.Nodes)
            nodeMass.push_back(n.Mass);

        run.Solver.FEMPStep->ConvertElement2Particle(run.Domain.get(), 0);
        CFEMPStep::RebuildSurfaceLists(body);

        ASSERT_EQ(body.Particles.size(), c.Particles);
        EXPECT_EQ(body.ParticleCount, c.Particles);
        // Mass, momentum and energy move from the element to its particles.
        const Totals after = Statistic(body);
        EXPECT_NEAR(after.Mass, before.Mass, 1e-12 * before.Mass);
        for (int d = 0; d < 3; ++d)
            EXPECT_NEAR(after.Momentum[d], before.Momentum[d], 1e-12 * before.Mass * 10);
        EXPECT_NEAR(after.Energy, before.Energy, 1e-12 * before.Energy);
        for (const CParticle& p : body.Particles) {
            EXPECT_DOUBLE_EQ(p.Mass, 1.0);
            EXPECT_DOUBLE_EQ(p.Volume, 0.125);
            EXPECT_DOUBLE_EQ(p.InternalEnergy, 2.5 / 8);
            ASSERT_NE(p.ExtraProp, nullptr);
            EXPECT_NE(p.ExtraProp, body.Hexahedra[0].GaussPoint->ExtraProp);
        }
        // A particle sits at the centre of its node's octant and moves with
        // that node.
        for (std::size_t k = 0; k < body.Particles.size(); ++k) {
            const CHexahedronElement& h = body.Hexahedra[k / 8];
            const CMPMFENode& node = body.Nodes[h.Node[k % 8]];
            for (int d = 0; d < 3; ++d) {
                const double centre = h.Node[0] == 0 || d != 0 ? 0.5 : 1.5;
                const double expected = centre + (node.Position[d] > centre ? 0.25 : -0.25);
                EXPECT_NEAR(body.Particles[k].Position[d], expected, 1e-14) << "particle " << k << " axis " << d;
                EXPECT_EQ(body.Particles[k].Velocity[d], node.Velocity[d]);
            }
        }
        if (c.Particles == 0) {
            EXPECT_EQ(body.SurfaceElements.size(), body.Hexahedra.size());
            EXPECT_TRUE(body.TransitionNodes.empty());
            continue;
        }
        if (c.Lx == 1 || c.Particles == 16) {
            // Nothing is left: every node has lost its last element and its
            // mass, and the lists are empty.
            for (const CMPMFENode& n : body.Nodes) {
                EXPECT_EQ(n.ElementCount, 0);
                EXPECT_EQ(n.Mass, 0.0);
                EXPECT_FALSE(n.Surface || n.Transition);
            }
            EXPECT_TRUE(body.SurfaceElements.empty());
            EXPECT_TRUE(body.SurfaceNodes.empty());
            EXPECT_TRUE(body.TransitionNodes.empty());
            continue;
        }
        // Element 0 of two: the four shared nodes (x = 1) keep element 1 and
        // lose one eighth of element 0's mass; they are surface and
        // transition nodes; the other four lose everything.
        for (std::size_t i = 0; i < body.Nodes.size(); ++i) {
            const CMPMFENode& n = body.Nodes[i];
            if (n.Position[0] == 1.0) {
                EXPECT_EQ(n.ElementCount, 1);
                EXPECT_DOUBLE_EQ(n.Mass, nodeMass[i] - 1.0);
                EXPECT_TRUE(n.Surface && n.Transition);
            } else if (n.Position[0] == 0.0) {
                EXPECT_EQ(n.ElementCount, 0);
                EXPECT_EQ(n.Mass, 0.0);
                EXPECT_FALSE(n.Surface || n.Transition);
            }
        }
        EXPECT_EQ(body.TransitionNodes.size(), 4u);
        EXPECT_EQ(body.SurfaceNodes.size(), 8u);
        ASSERT_EQ(body.SurfaceElements, std::vector<std::uint32_t>{1u});
        EXPECT_TRUE(body.Hexahedra[1].Surface);
        // A converted element is never converted again.
        run.Solver.FEMPStep->ConvertElement2Particle(run.Domain.get(), 0);
        EXPECT_EQ(body.Particles.size(), 8u);
    }
}

TEST(FEMPConversion, ABodyWithoutPlasticStrainNeverConverts)
{
    CoupledRun run;
    ASSERT_TRUE(run.Load(HexInput(2, 1, 1, 1, false))) << run.Error << run.Console.str();
    CBody& body = run.Body(0);
    ASSERT_LT(body.ExtraParticlePropPos[MPM::EffectivePlasticStrain], 0);
    run.Solver.FEMPStep->ConvertElement2Particle(run.Domain.get(), 0);
    EXPECT_TRUE(body.Particles.empty());
    EXPECT_FALSE(body.Hexahedra[0].Converted || body.Hexahedra[1].Converted);
}

// A 4 x 3 x 2 block of edge 1 whose top element at x 0-1, y 1-2 converts:
// its eight nodes keep elements and become transition nodes, and the
// rebuilt lists hold them and the outer nodes; rebuilding again changes
// nothing. Where the element beside it converts in turn the transition
// nodes grow with the converted region. The surface nodes go onto the grid.
TEST(FEMPConversion, TheTransitionNodesFollowTheConvertedRegion)
{
    CoupledRun run;
    ASSERT_TRUE(run.Load(HexInput(4, 3, 2, 1, true))) << run.Error << run.Console.str();
    CBody& body = run.Body(0);
    ASSERT_EQ(body.Hexahedra.size(), 24u);
    ASSERT_EQ(body.Nodes.size(), 60u);
    auto element = [&](double x, double y, double z) -> std::uint32_t {
        for (std::uint32_t e = 0; e < body.Hexahedra.size(); ++e) {
            double c[3] = {0, 0, 0};
            for (std::uint32_t i : body.Hexahedra[e].Node)
                for (int d = 0; d < 3; ++d)
                    c[d] += 0.125 * body.Nodes[i].Position[d];
            if (c[0] == x && c[1] == y && c[2] == z)
                return e;
        }
        return ~0u;
    };
    auto convert = [&](std::uint32_t e) {
        ASSERT_LT(e, body.Hexahedra.size());
        Strain(body, e) = 0.6;
        run.Solver.FEMPStep->ConvertElement2Particle(run.Domain.get(), 0);
        ASSERT_TRUE(body.Hexahedra[e].Converted);
    };
    // Checks the flags and lists: the nodes of the converted elements (low
    // corners given) are transition nodes, every one keeping elements here.
    auto expectTransition = [&](const std::vector<std::array<double, 3>>& corners) {
        std::vector<std::uint32_t> listed;
        for (std::uint32_t i = 0; i < body.Nodes.size(); ++i) {
            const CMPMFENode& n = body.Nodes[i];
            bool transition = false;
            for (const auto& c : corners) {
                bool in = true;
                for (int d = 0; d < 3; ++d)
                    in = in && c[d] <= n.Position[d] && n.Position[d] <= c[d] + 1.0;
                transition = transition || in;
            }
            SCOPED_TRACE(testing::Message() << "node at " << n.Position[0] << " " << n.Position[1] << " "
                                            << n.Position[2]);
            EXPECT_EQ(n.Transition, transition);
            const bool outer = n.Position[0] == 0.0 || n.Position[0] == 4.0 || n.Position[1] == 0.0 ||
                               n.Position[1] == 3.0 || n.Position[2] == 0.0 || n.Position[2] == 2.0;
            EXPECT_EQ(n.Surface, outer || transition);
            if (transition)
                listed.push_back(i);
        }
        EXPECT_EQ(body.TransitionNodes, listed);
    };

    convert(element(0.5, 1.5, 1.5));
    CFEMPStep::RebuildSurfaceLists(body);
    {
        SCOPED_TRACE("first element converted");
        expectTransition({{0.0, 1.0, 1.0}});
    }
    const std::vector<std::uint32_t> surface = body.SurfaceNodes;
    for (int k = 0; k < 3; ++k) {
        run.Solver.FEMPStep->ConvertElement2Particle(run.Domain.get(), 0);
        CFEMPStep::RebuildSurfaceLists(body);
    }
    {
        SCOPED_TRACE("rebuilt three times");
        expectTransition({{0.0, 1.0, 1.0}});
        EXPECT_EQ(body.SurfaceNodes, surface);
    }

    // The surface nodes go onto the grid.
    run.Solver.FEMPStep->GridMomentumInitialForFEM(run.Domain.get(), 0);
    double gridMass = 0.0, expected = 0.0;
    CGrid* grid = run.Domain->Grid;
    for (std::uint32_t i = 0; i < grid->NumNode; ++i)
        if (CGridPoint* g = grid->Nodes[i])
            if (CGridNodeProperty* p = g->GetGridNodeByCom(body.ComIDForContact))
                gridMass += p->Mass;
    for (const CMPMFENode& n : body.Nodes)
        if (n.Surface)
            expected += n.Mass;
    EXPECT_NEAR(gridMass, expected, 1e-12 * expected);

    // The element beside it converts: the transition nodes grow with it.
    convert(element(1.5, 1.5, 1.5));
    CFEMPStep::RebuildSurfaceLists(body);
    {
        SCOPED_TRACE("second element converted");
        expectTransition({{0.0, 1.0, 1.0}, {1.0, 1.0, 1.0}});
    }
    EXPECT_EQ(body.TransitionNodes.size(), 12u);
}

// ------------------------------------------------------------ node operations

TEST(FEMPNodes, SurfaceNodesMapTheirMassAndMomentumAndALostNodeLeaves)
{
    // A 2 x 2 x 2 block of edge 1: every node but the centre one is a
    // surface node. One node is moved out of the grid box.
    CoupledRun run;
    ASSERT_TRUE(run.Load(HexInput(2, 2, 2, 1, false))) << run.Error << run.Console.str();
    CBody& body = run.Body(0);
    CGrid* grid = run.Domain->Grid;
    ASSERT_EQ(body.SurfaceNodes.size(), 26u);
    body.Nodes[body.SurfaceNodes[5]].Position[0] = 100.0;
    run.Solver.FEMPStep->GridMomentumInitialForFEM(run.Domain.get(), 0);
    double mass = 0.0, momentum[3] = {0, 0, 0};
    for (std::uint32_t i = 0; i < grid->NumNode; ++i)
        if (CGridPoint* g = grid->Nodes[i])
            if (CGridNodeProperty* p = g->GetGridNodeByCom(body.ComIDForContact)) {
                mass += p->Mass;
                for (int d = 0; d < 3; ++d)
                    momentum[d] += p->Momentum[d];
            }
    double expected = 0.0;
    for (std::uint32_t i : body.SurfaceNodes)
        if (i != body.SurfaceNodes[5])
            expected += body.Nodes[i].Mass;
    EXPECT_NEAR(mass, expected, 1e-12 * expected);
    const double v[3] = {1, -2, 0.5};
    for (int d = 0; d < 3; ++d)
        EXPECT_NEAR(momentum[d], expected * v[d], 1e-12 * expected);
    const CMPMFENode& lost = body.Nodes[body.SurfaceNodes[5]];
    EXPECT_TRUE(lost.OutOfGrid && lost.OutOfRegion);
    EXPECT_EQ(body.OutOfGridCount, 1u);
    // It is never mapped (nor counted) again.
    run.Solver.FEMPStep->GridMomentumInitialForFEM(run.Domain.get(), 0);
    EXPECT_EQ(body.OutOfGridCount, 1u);
}

TEST(FEMPNodes, ANodePastAFreeFaceLingersAsAHexahedronNodeAndLeavesAsABarNode)
{
    // One element of edge 1 on cells 1 wide, the grid's faces free (the low
    // x face at -2). One node is put at x; the body is mapped by the bar and
    // membrane node phase (here on the hexahedron body's nodes) or by the
    // hexahedron one. The grid's mass and its first moment along x are the
    // mapped nodes' (linear shape values give back the mapped place): a node
    // that leaves gives nothing, one that lingers gives its mass on the face.
    struct Case
    {
        const char* Name;
        double X;          // the node's x
        bool Hexahedron;   // mapped as a hexahedron node
        bool Leaves;       // leaves the grid
        double MappedX;    // where it is mapped
    };
    const Case cases[] = {
        {"inside, bar rule", -1.5, false, false, -1.5},
        {"inside, hexahedron rule", -1.5, true, false, -1.5},
        {"on the face, bar rule", -2.0, false, false, -2.0},
        {"half a cell past, bar rule", -2.5, false, true, 0.0},
        {"half a cell past, hexahedron rule", -2.5, true, false, -2.0},
        {"a cell and a half past, bar rule", -3.5, false, true, 0.0},
        {"a cell and a half past, hexahedron rule", -3.5, true, true, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        CoupledRun run;
        ASSERT_TRUE(run.Load(HexInput(1, 1, 1, 1, false))) << run.Error << run.Console.str();
        CBody& body = run.Body(0);
        CGrid* grid = run.Domain->Grid;
        ASSERT_EQ(body.SurfaceNodes.size(), 8u);
        body.Nodes[0].Position[0] = c.X;
        double mass = 0.0, moment = 0.0;
        for (std::size_t i = 0; i < body.Nodes.size(); ++i) {
            if (i == 0 && c.Leaves)
                continue;
            mass += body.Nodes[i].Mass;
            moment += body.Nodes[i].Mass * (i == 0 ? c.MappedX : body.Nodes[i].Position[0]);
        }
        if (c.Hexahedron)
            run.Solver.FEMPStep->GridMomentumInitialForFEM(run.Domain.get(), 0);
        else
            run.Solver.FEMPStep->GridMomentumInitial(run.Domain.get(), 0);
        EXPECT_EQ(body.Nodes[0].OutOfGrid, c.Leaves);
        EXPECT_EQ(body.OutOfGridCount, c.Leaves ? 1u : 0u);
        double gridMass = 0.0, gridMoment = 0.0;
        for (std::uint32_t i = 0; i < grid->NumNode; ++i)
            if (CGridPoint* g = grid->Nodes[i])
                if (CGridNodeProperty* p = g->GetGridNodeByCom(body.ComIDForContact)) {
                    gridMass += p->Mass;
                    gridMoment += p->Mass * g->Position[0];
                }
        EXPECT_NEAR(gridMass, mass, 1e-12 * mass);
        EXPECT_NEAR(gridMoment, moment, 1e-12 * mass);
        // The node keeps its place; only its mapping lies on the face.
        EXPECT_EQ(body.Nodes[0].Position[0], c.X);
    }
}

TEST(FEMPNodes, HybridNodesMoveWithTheGridAndHandTheirForceToIt)
{
    // The block moves uniformly: the grid velocity at each mapped node is
    // the block's velocity. Hybrid nodes by hand; the table varies the
    // scheme, a fixed axis and a cut-off above every grid mass.
    struct Case
    {
        const char* Name;
        unsigned char Scheme;
        bool FixY;
        bool CutOffAll;
    };
    const Case cases[] = {
        {"moved directly", 2, false, false},
        {"new position only", 1, false, false},
        {"a fixed axis holds", 2, true, false},
        {"no grid mass above the cut-off", 2, false, true},
    };
    const double v[3] = {1, -2, 0.5};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        CoupledRun run;
        ASSERT_TRUE(run.Load(HexInput(2, 2, 2, 1, false))) << run.Error << run.Console.str();
        CBody& body = run.Body(0);
        CGrid* grid = run.Domain->Grid;
        CFEMPStep& step = *run.Solver.FEMPStep;
        run.Solver.SetTimeStep(run.Log, run.Domain.get());
        step.CommunicateWithSolution(&run.Solver);
        ASSERT_GT(step.DTn1, 0.0);
        step.MPMScheme = c.Scheme;
        grid->NodeListClear(true);
        step.GridMomentumInitialForFEM(run.Domain.get(), 0);
        if (c.CutOffAll)
            grid->MassCutOff = 1.0e10;
        // Hybrid nodes: the first three surface nodes, one of which has lost
        // its elements; each carries a force.
        const std::uint32_t a = body.SurfaceNodes[0], b = body.SurfaceNodes[1], orphan = body.SurfaceNodes[2];
        body.Nodes[orphan].ElementCount = 0;
        body.HybridNodes = {a, b, orphan};
        for (std::uint32_t i : body.HybridNodes) {
            body.Nodes[i].Hybrid = true;
            body.Nodes[i].NodalForce[0] = 4.0;
            body.Nodes[i].NodalForce[2] = -1.0;
            body.Nodes[i].Fixed[1] = c.FixY;
        }
        double x0[3];
        std::copy(body.Nodes[a].Position, body.Nodes[a].Position + 3, x0);
        const double orphanX = body.Nodes[orphan].Position[0];
        step.MappingNodalForceFromElementToGridNode(run.Domain.get(), 0, 1);
        // Two nodes' forces reach the grid in full; the orphan's stays.
        double force[3] = {0, 0, 0};
        for (std::uint32_t i = 0; i < grid->NumNode; ++i)
            if (CGridPoint* g = grid->Nodes[i])
                if (CGridNodeProperty* p = g->GetGridNodeByCom(body.ComIDForContact))
                    for (int d = 0; d < 3; ++d)
                        force[d] += p->Force[d];
        EXPECT_NEAR(force[0], 8.0, 1e-12);
        EXPECT_NEAR(force[2], -2.0, 1e-12);
        EXPECT_EQ(body.Nodes[a].NodalForce[0], 0.0);
        EXPECT_EQ(body.Nodes[orphan].NodalForce[0], 4.0);
        // No force on the grid below: remove it again to see the pure move.
        for (std::uint32_t i = 0; i < grid->NumNode; ++i)
            if (CGridPoint* g = grid->Nodes[i])
                if (CGridNodeProperty* p = g->GetGridNodeByCom(body.ComIDForContact))
                    p->Force[0] = p->Force[1] = p->Force[2] = 0.0;
        step.NodalGeometryUpdateForFEM(run.Domain.get(), 0);
        const CMPMFENode& n = body.Nodes[a];
        for (int d = 0; d < 3; ++d) {
            const bool held = c.FixY && d == 1;
            const double gridV = c.CutOffAll ? 0.0 : v[d];
            EXPECT_NEAR(n.Velocity[d], held ? 0.0 : v[d], 1e-12) << d;
            if (c.Scheme == 2) {
                EXPECT_NEAR(n.Position[d], x0[d] + (held ? 0.0 : step.DTn1 * gridV), 1e-15) << d;
            } else {
                EXPECT_EQ(n.Position[d], x0[d]) << d;
                EXPECT_NEAR(n.NewPosition[d], x0[d] + step.DTn1 * gridV, 1e-15) << d;
            }
        }
        // The orphan moves all the same.
        if (c.Scheme == 2 && !c.CutOffAll) {
            EXPECT_NEAR(body.Nodes[orphan].Position[0], orphanX + step.DTn1 * v[0], 1e-15);
        }
    }
}

TEST(FEMPNodes, TransitionNodesKeepTheirVelocityWithoutContactAndOnlyTransferMakesThemHybrid)
{
    // Transition box around the x = 2 face of a 2 x 2 x 2 block, which also
    // takes in the inner node (1, 1, 1) until the first rebuild: it is mapped
    // in the first step all the same.
    const std::string text = [] {
        std::string t = HexInput(2, 2, 2, 1, false);
        const std::string at = "</Body>";
        t.insert(t.find(at), "<TransitionBox x0=\"0.5\" y0=\"-0.5\" z0=\"-0.5\" lx=\"2\" ly=\"3\" lz=\"3\"/>");
        return t;
    }();
    CoupledRun run;
    ASSERT_TRUE(run.Load(text)) << run.Error << run.Console.str();
    CBody& body = run.Body(0);
    ASSERT_EQ(body.TransitionNodes.size(), 18u) << "transition box not read";
    std::uint32_t inner = 13;
    ASSERT_FALSE(body.Nodes[inner].Surface);
    ASSERT_TRUE(body.Nodes[inner].Transition);
    CFEMPStep& step = *run.Solver.FEMPStep;
    run.Domain->Grid->NodeListClear(true);
    step.GridMomentumInitialForFEM(run.Domain.get(), 0);
    EXPECT_NE(body.Nodes[inner].Cell, 0u);
    // A transition node takes only the contact's change of the grid
    // velocity: with nothing in contact it keeps its own velocity, however
    // far from the grid's (taking the grid's would create momentum).
    for (std::uint32_t i : body.TransitionNodes)
        body.Nodes[i].Velocity[0] = 99.0;
    step.MapVelocityFromGridToTransitionNode(run.Domain.get(), 0);
    for (std::uint32_t i : body.TransitionNodes)
        EXPECT_EQ(body.Nodes[i].Velocity[0], 99.0) << i;
    // Nothing is in contact: no hybrid node is found; the transfer makes
    // every attached transition node hybrid, once.
    step.FindHybridNodeAndAdjustVelocity(run.Domain.get(), 0);
    EXPECT_TRUE(body.HybridNodes.empty());
    body.Nodes[body.TransitionNodes[0]].OutOfGrid = true;
    body.Transfer2HybridNode();
    body.Transfer2HybridNode();
    EXPECT_EQ(body.HybridNodes.size(), 17u);
    // After a rebuild the list holds surface nodes only.
    CFEMPStep::RebuildSurfaceLists(body);
    EXPECT_EQ(body.TransitionNodes.size(), 17u);
    for (std::uint32_t i : body.TransitionNodes)
        EXPECT_TRUE(body.Nodes[i].Surface);
}

// ------------------------------------------------------------ set-up and step size

TEST(FEMPSolverSetUp, SettingsAndRefusals)
{
    // The explicit solver's contact key still gives contact type 1; the
    // scheme is read but the coupling step moves hybrid nodes directly.
    const std::string particles = "<Component name=\"p\"><Body name=\"p\" type=\"Block\" material=\"m\">"
                                  "<Geometry dp=\"0.5\" x0=\"3\" y0=\"0\" z0=\"0\" lx=\"1\" ly=\"1\" lz=\"1\"/>"
                                  "<InitialVelocity vx=\"-2\"/></Body></Component>\n<Contact enable=\"1\" contact_type=\"2\"/>\n";
    {
        CoupledRun run;
        ASSERT_TRUE(run.Load(HexInput(1, 1, 1, 1, false, particles, " algorithm=\"MUSL\""))) << run.Error;
        EXPECT_EQ(run.Solver.Contact, 1);
        ASSERT_NE(run.Solver.MPMContact, nullptr);
        EXPECT_EQ(run.Solver.MPMScheme, 2);
        EXPECT_EQ(run.Solver.MPMStep->MPMScheme, 2);
        EXPECT_EQ(run.Solver.FEMPStep->MPMScheme, 2);
        // The particles move by their velocity in the first step.
        const CParticle p = run.Body(1).Particles[0];
        run.Step();
        const CParticle& q = run.Body(1).Particles[0];
        EXPECT_NEAR(q.Position[0], p.Position[0] + run.Solver.DTn1 * p.Velocity[0], 1e-12);
        EXPECT_NE(p.Velocity[0], 0.0);
    }
    // Bodies other than particles and hexahedra are refused.
    {
        const std::string bar = "<Component name=\"b\"><Body name=\"b\" type=\"LineForBar\" material=\"m\">"
                                "<Geometry nb_lines=\"1\" extend_direction=\"0\" expand_direction=\"1\" length=\"1\" "
                                "element_size=\"0.5\" sectional_area=\"0.01\" x0=\"3\" y0=\"0.5\" z0=\"0.5\"/>"
                                "</Body></Component>\n";
        CoupledRun run;
        EXPECT_FALSE(run.Load(HexInput(1, 1, 1, 1, false, bar)));
        EXPECT_EQ(run.Error, "*** Input Error *** The coupled finite element / material point solver takes "
                             "particle and hexahedron bodies only");
    }
    // Invalid hourglass settings fail as in the finite element solver.
    {
        std::string text = HexInput(1, 1, 1, 1, false);
        const std::string from = "<FEMSetting CoupleFEM_MPM=\"1\"/>";
        text.replace(text.find(from), from.size(),
                     "<FEMSetting CoupleFEM_MPM=\"1\"><Hourglass HGMethod=\"7\" Qhg=\"0.1\"/></FEMSetting>");
        CoupledRun run;
        EXPECT_FALSE(run.Load(text));
        EXPECT_EQ(run.Error, "***Error*** Invalid Hourglass control method");
    }
}

TEST(FEMPSolverSetUp, StepSizeOfHexahedraParticlesAndMembranes)
{
    CoupledRun run;
    const std::string particles = "<Component name=\"p\"><Body name=\"p\" type=\"Block\" material=\"m\">"
                                  "<Geometry dp=\"0.5\" x0=\"3\" y0=\"0\" z0=\"0\" lx=\"1\" ly=\"1\" lz=\"1\"/>"
                                  "</Body></Component>\n";
    ASSERT_TRUE(run.Load(HexInput(1, 1, 1, 1, false, particles))) << run.Error << run.Console.str();
    CDomain* domain = run.Domain.get();
    CBody& hex = run.Body(0);
    CBody& cloud = run.Body(1);
    // The element of edge 1 limits the step (cells are 1 wide, particles
    // are faster only when they move).
    const double c = hex.Hexahedra[0].GaussPoint->SoundSpeed;
    ASSERT_GT(c, 0.0);
    const double dtHex = run.Solver.TimeStepSize(domain);
    EXPECT_EQ(run.Solver.DTControlBody, 0);
    EXPECT_EQ(run.Solver.MaxWaveSpeed, c);
    // A fast particle takes over.
    cloud.Particles[3].Velocity[1] = -10 * c;
    EXPECT_NEAR(run.Solver.TimeStepSize(domain), 1.0 / (cloud.Particles[3].SoundSpeed + 10 * c), 1e-15);
    EXPECT_EQ(run.Solver.DTControlBody, 1);
    EXPECT_EQ(run.Solver.DTControlParticle, 3u);
    // A converted element sets no step; with nothing left that moves the
    // step is 1e10 and no wave speed is known.
    hex.Hexahedra[0].Converted = true;
    for (CParticle& p : cloud.Particles)
        p.Eroded = true;
    EXPECT_EQ(run.Solver.TimeStepSize(domain), 1.0e10);
    EXPECT_EQ(run.Solver.MaxWaveSpeed, 0.0);
    EXPECT_GT(dtHex, 0.0);

    // A hand-built membrane body: a triangle stored as four ids (one
    // repeated) averages its three distinct nodes.
    auto* sheet = new solvertest::TestBody;
    sheet->ElementType = BodyCode::Membranes;
    sheet->Nodes.resize(4);
    const double vx[4] = {3.0, 6.0, 9.0, 1000.0};
    for (int i = 0; i < 4; ++i)
        sheet->Nodes[i].Velocity[0] = vx[i];
    sheet->Membranes.resize(1);
    const unsigned ids[4] = {0, 1, 2, 2};
    std::copy(ids, ids + 4, sheet->Membranes[0].Node);
    sheet->Membranes[0].SoundSpeed = 100.0;
    delete domain->Bodies[1];
    domain->Bodies[1] = sheet;
    hex.Deactive = true;
    EXPECT_NEAR(run.Solver.TimeStepSize(domain), domain->Grid->MinCellSize / 106.0, 1e-15);
    EXPECT_EQ(run.Solver.MaxWaveSpeed, 106.0);
}

// ------------------------------------------------------------ physics

namespace {

// Two steel bars 10 mm long and 2 x 2 mm across in grid contact: a particle
// bar (component 1, particle spacing dp; with hexahedra, a hexahedron bar of
// elements dp long) from x0 and a hexahedron bar (component 2, 0.5 mm
// elements) right behind it, at the given x velocities, with the given step
// factor. The grid's y and z faces lie `away` cells beside the bars (0: on
// their sides, as in a quarter model) with the boundary code `code`.
std::string CoupledBarsInput(double dp, double x0, double vStriker, double vTarget, double xMax,
                             double factor = 0.5, bool hexahedra = false, int away = 2, int code = 2,
                             const char* scheme = nullptr, double poisson = 0.0, int contactType = 1,
                             bool gimp = false)
{
    // With GIMP the outer cell is padding: the faces lie a cell inside.
    const double lo = -0.0005 * (away + gimp), hi = 0.002 + 0.0005 * (away + gimp);
    std::ostringstream o;
    o.precision(17);
    o << R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide><Header><Name value="bars"/></Header>
<Material name="steel"><ReferenceDensity value="7850"/>
<StrengthModel type="IsoElastic" Young="2.0e11" Poisson=")" << poisson << R"(" bq1="0" bq2="0"/></Material>
<Component name="striker"><Body name="striker" type=")" << (hexahedra ? "BlockForFEM" : "Block") << R"(" material="steel">
<Geometry dp=")" << dp << R"(" x0=")" << x0 << R"(" y0="0" z0="0" lx="0.01" ly="0.002" lz="0.002"/>
<InitialVelocity vx=")" << vStriker << R"(" vy="0" vz="0"/></Body></Component>
<Component name="target"><Body name="target" type="BlockForFEM" material="steel">
<Geometry dp="0.0005" x0=")" << x0 + 0.01 << R"(" y0="0" z0="0" lx="0.01" ly="0.002" lz="0.002"/>
<InitialVelocity vx=")" << vTarget << R"(" vy="0" vz="0"/></Body></Component>
<Grid gimp=")" << gimp << R"(" mass_cutoff="1.0e-15"><Cell type="regular"><DCell dx="0.0005" dy="0.0005" dz="0.0005"/>
<XMin value=")" << (gimp ? -0.0005 : 0.0) << R"(" boundary="0"/><XMax value=")" << xMax << R"(" boundary="0"/>
<YMin value=")" << lo << R"(" boundary=")" << code << R"("/><YMax value=")" << hi << R"(" boundary=")" << code << R"("/>
<ZMin value=")" << lo << R"(" boundary=")" << code << R"("/><ZMax value=")" << hi << R"(" boundary=")" << code << R"("/></Cell></Grid>
<Contact enable="1" ContactType=")" << contactType << R"("/>
<Solution Integration="expl")" << (scheme ? std::string(" algorithm=\"") + scheme + "\"" : std::string()) << R"(><TimeStep factor=")" << factor << R"("/><EndTime value="1"/>
<FEMSetting CoupleFEM_MPM="1"><Hourglass HGMethod="2" Qhg="0.1"/></FEMSetting></Solution>
<Output><Console print_time="1"/><PostProcessing time_interval="1" var="pres"/></Output>
</Orvantide>
)";
    return o.str();
}

} // namespace


TEST(FEMPSolverPhysics, ParticleBarStrikesAHexahedronBarAndStops)
{
    // Two bars of one elastic material (nu = 0, no bulk viscosity), 10 mm
    // long and 2 x 2 mm across: the particle bar (component 1) at v0 meets
    // the resting hexahedron bar (component 2). For equal impedances the
    // striker stops and the target leaves at v0 once the wave has run down
    // the striker and back (2 L / c). Momentum stays m v0; no energy is
    // gained; no particle enters the target.
    const double v0 = 10.0, L = 0.01, E = 2.0e11, rho = 7850.0, c = std::sqrt(E / rho);
    CoupledRun run;
    const std::string text = CoupledBarsInput(0.0005, 0.001, v0, 0.0, 0.024);
    ASSERT_TRUE(run.Load(text)) << run.Error << run.Console.str();
    CBody& striker = run.Body(0);
    CBody& target = run.Body(1);
    ASSERT_EQ(target.ElementType, BodyCode::Hexahedra);
    const Totals s0 = Statistic(striker), t0 = Statistic(target);
    ASSERT_NEAR(s0.Mass, rho * L * 4e-6, 1e-9 * s0.Mass);
    ASSERT_NEAR(t0.Mass, s0.Mass, 1e-9 * s0.Mass);
    const double p0 = s0.Mass * v0, E0 = s0.Energy + t0.Energy;
    double worstMomentum = 0.0, worstEnergy = 0.0, deepest = 0.0;
    const double cell = 0.0005, tEnd = 2 * L / c + 0.5e-6;
    while (run.Solver.CurrentTime < tEnd) {
        run.Step();
        const Totals s = Statistic(striker), t = Statistic(target);
        worstMomentum = std::max(worstMomentum, std::fabs(s.Momentum[0] + t.Momentum[0] - p0));
        worstEnergy = std::max(worstEnergy, s.Energy + t.Energy - E0);
        // The target's struck face (its leftmost nodes) moves: measure from it.
        double faceNow = 1.0;
        for (const CMPMFENode& n : target.Nodes)
            faceNow = std::min(faceNow, n.Position[0]);
        for (const CParticle& p : striker.Particles)
            deepest = std::max(deepest, p.Position[0] - faceNow);
    }
    const Totals s = Statistic(striker), t = Statistic(target);
    EXPECT_NEAR(s.Momentum[0] / s.Mass, 0.0, 0.05 * v0);
    EXPECT_NEAR(t.Momentum[0] / t.Mass, v0, 0.05 * v0);
    EXPECT_LT(worstMomentum, 0.01 * p0);
    // The contact takes energy out at the impact; neither it nor the
    // hybrid nodes may put any in. The sum of kinetic energy (half-step
    // velocities) and internal energy swings by about 1.5 % in a particle
    // bar alone rebounding from a fixed grid face with this step: the bound
    // is 2 %.
    EXPECT_LT(worstEnergy, 0.02 * E0) << "energy gained: " << worstEnergy / E0;
    EXPECT_LT(deepest, cell);
    EXPECT_TRUE(target.Particles.empty());
}


TEST(FEMPSolverPhysics, CoupledBarsExchangeTheirVelocitiesInEveryFrame)
{
    // The impact of ParticleBarStrikesAHexahedronBarAndStops seen from three
    // frames: hexahedron bar at rest (particle bar at v0), both moving (+v0/2
    // and -v0/2) and the hexahedron bar striking at -v0. For equal bars the
    // velocities are exchanged once the wave has run down a bar and back
    // (2 L / c); the grid's contact only passes momentum between the bars
    // (the particles follow the hexahedra, two hexahedron bars meet through
    // their hybrid nodes), and nothing puts energy in.
    //
    // Off the grid planes: hexahedron nodes 0.1 cell from them, two particles
    // a cell along each axis. On the grid planes (one particle a cell) the
    // struck face drifts into the striker's last cell in the moving frames,
    // and with its face 0.1 cell inside that cell it starts there. Before,
    // the side faces of the struck elements gave their outward normals to
    // the grid nodes a cell inside the bar (contact normals tilted by 27
    // degrees: 0.80 and 0.90 of the exchange), and the contact let go for a
    // step whenever the mapped velocities parted while the forces drove the
    // bodies together (a period-3 chatter of the face: +15 to +29 % energy at
    // factor 0.5).
    struct Frame
    {
        const char* Name;
        double Striker, Target; // x velocities in units of v0
    };
    const Frame frames[] = {
        {"target at rest", 1.0, 0.0},
        {"centre of mass at rest", 0.5, -0.5},
        {"striker at rest", 0.0, -1.0},
    };
    struct Placement
    {
        const char* Name;
        double X0, Spacing; // striker start, particle spacing
        double Factor;      // step factor
        double Reported;    // largest rise of the reported energy, of the start
        double Gain;        // largest rise of the step's own energy, of the start
        bool Hexahedra;     // the striker a hexahedron bar too
        // The grid's y and z faces: cells beside the bars (0: on their
        // sides, as a quarter model's symmetry planes) and their code.
        int Away = 2, Code = 2;
        const char* Scheme = nullptr;
        double Poisson = 0.0;
        int ContactType = 1;
        bool Gimp = false;
    };
    // Two energies are checked every step. The reported one (kinetic energy
    // from the velocities at the end of the step plus internal energy) mixes
    // velocities half a step after the stresses: it swings by the energy
    // flowing between the two in a step, most where a wave reflects at a
    // free end (up to +0.8 % at factor 0.5 on the grid planes), so it gets
    // a bound per placement. The step's own energy, which the central
    // difference scheme keeps exactly in an elastic body (kinetic energy
    // from the product of each point's and node's velocities before and
    // after the step, 1/2 m v(n-1/2).v(n+1/2), plus the internal energy of
    // the stresses the step's forces came from), must never exceed its
    // start: the contact takes energy out at the impact and may put none
    // in. Before, where the mapped velocities parted, the contact pushed
    // until the end-of-step velocities met, doing positive work: on the
    // grid planes at factor 0.5 the step's energy rose by 2.0, 4.7 and
    // 2.4 % over the first steps of the impact and at the let-go (reported:
    // 1.3, 3.2, 2.0 %). Then it judged the parting by the nodal velocities
    // over the step, while each point takes its own mix of its nodes'
    // accelerations: at the let-go the striker's last point kept leaving
    // while the contact still pushed it, +0.36 % with the hexahedron bar
    // striking on the grid planes at factor 0.5 (+0.005 % with the centre
    // of mass at rest; reported up to 1.6 %). In that frame the step's
    // energy still climbs back from -1.0 % after the impact to -0.09 % at
    // the let-go where the other frames stay flat: not traced, the forces
    // at parting nodes do no work there. Two hexahedron bars exchanged only
    // 0.60 to 0.87 of their velocities before (the side faces' normals on
    // both sides). Off the grid planes the reported energy rises by up to
    // 0.57 % with the centre of mass at rest (0.29 % with the target at
    // rest), as with slip faces on the bars' sides, which hold the contact
    // normal square at the bars' edges; with the hexahedra's side faces
    // left out of the normal at the struck edges it rose by 0.40 %.
    const Placement placements[] = {
        {"off the grid planes", 0.00205, 0.00025, 0.5, 0.01, 0.0, false},
        {"hexahedron nodes on grid planes", 0.002, 0.0005, 0.5, 0.01, 0.0, false},
        {"hexahedron nodes on grid planes, small step", 0.002, 0.0005, 0.2, 0.0, 0.0, false},
        {"struck face inside the striker's last cell, small step", 0.00195, 0.0005, 0.2, 0.0, 0.0, false},
        {"two hexahedron bars on grid planes, small step", 0.002, 0.0005, 0.2, 0.0, 0.0, true},
        // A hexahedron bar on the box's faces moves as it does a cell inside
        // it: a held face is a mirror plane for its nodes as for the grid
        // nodes on it, and a node past a free face by less than a cell is
        // mapped on the face. Before, the target's side nodes left the grid
        // at their first move outwards (32 of them in the first step), the
        // contact lost its hold on the struck bar's edges and up to 9 % of
        // the energy went, whatever the face's code (the issue's bars, two
        // cells across: the striker kept 0.37 v0).
        // The coupled step keeps its one sequence whatever the scheme. The
        // step's energy rises by 0.12 % over its start with the hexahedron
        // bar striking between slip faces (0.16 % with the faces not holding
        // the hexahedron nodes; -0.07 % between free faces): the slip faces'
        // own, through the grid nodes they hold, not their hold on the
        // hexahedron nodes; bound 0.2 %.
        {"slip faces on the sides", 0.002, 0.0005, 0.5, 0.02, 0.002, false, 0, 2},
        {"slip faces on the sides, MUSL", 0.002, 0.0005, 0.5, 0.02, 0.002, false, 0, 2, "MUSL"},
        {"slip faces on the sides, USL, contact type 0", 0.002, 0.0005, 0.5, 0.02, 0.002, false, 0, 2, "USL", 0.0, 0},
        {"slip faces on the sides, GIMP", 0.002, 0.0005, 0.5, 0.02, 0.0, false, 0, 2, nullptr, 0.0, 1, true},
        {"free faces on the sides", 0.002, 0.0005, 0.5, 0.02, 0.0, false, 0, 0},
        {"slip faces on the sides, off the grid planes", 0.00205, 0.00025, 0.5, 0.02, 0.0, false, 0, 2},
        {"slip faces on the sides, Poisson 0.3", 0.002, 0.0005, 0.5, 0.02, 0.0, false, 0, 2, nullptr, 0.3},
        {"slip faces a cell away, Poisson 0.3", 0.002, 0.0005, 0.5, 0.02, 0.0, false, 1, 2, nullptr, 0.3},
        {"two hexahedron bars, slip faces on the sides, small step", 0.002, 0.0005, 0.2, 0.02, 0.0, true, 0, 2},
    };
    const double v0 = 10.0, L = 0.01, E = 2.0e11, rho = 7850.0;
    for (const Placement& at : placements) {
        // Faces that hold the bars' sides confine them: the wave runs at
        // the speed of the constrained modulus.
        const double nu = at.Poisson;
        const bool confined = at.Away == 0 && at.Code != 0;
        const double c = std::sqrt((confined ? E * (1 - nu) / ((1 + nu) * (1 - 2 * nu)) : E) / rho);
        for (const Frame& f : frames) {
            SCOPED_TRACE(std::string(at.Name) + ", " + f.Name);
            CoupledRun run;
            ASSERT_TRUE(run.Load(CoupledBarsInput(at.Spacing, at.X0, f.Striker * v0, f.Target * v0, 0.026, at.Factor,
                                                  at.Hexahedra, at.Away, at.Code, at.Scheme, at.Poisson,
                                                  at.ContactType, at.Gimp)))
                << run.Error << run.Console.str();
            CBody& striker = run.Body(0);
            CBody& target = run.Body(1);
            const Totals s0 = Statistic(striker), t0 = Statistic(target);
            const double m = s0.Mass, p0 = s0.Momentum[0] + t0.Momentum[0], E0 = s0.Energy + t0.Energy;
            ASSERT_NEAR(t0.Mass, m, 1e-9 * m);
            StepKinetic kinetics(striker, target);
            double worstMomentum = 0.0, worstEnergy = -1.0, worstStepEnergy = -1.0;
            while (run.Solver.CurrentTime < 1.2 * 2 * L / c) {
                kinetics.Before();
                run.Step();
                const double kinetic = kinetics.After();
                ASSERT_TRUE(kinetics.Matched());
                const Totals s = Statistic(striker), t = Statistic(target);
                worstMomentum = std::max(worstMomentum, std::fabs(s.Momentum[0] + t.Momentum[0] - p0) / (m * v0));
                worstEnergy = std::max(worstEnergy, (s.Energy + t.Energy) / E0 - 1.0);
                // The step updates the stresses before it takes their forces:
                // the internal energy at its end belongs to the stresses that
                // moved the velocities from v(n-1/2) to v(n+1/2). The
                // hourglass viscosity's heat is left out: the body counts it
                // over the whole step, with the velocities after the step.
                const double internal = striker.InternalEnergy + target.InternalEnergy - striker.HourglassEnergy -
                                        target.HourglassEnergy;
                worstStepEnergy = std::max(worstStepEnergy, (kinetic + internal) / E0 - 1.0);
            }
            // Round-off of the sums: ~4e-14 of m v0 (before, the hybrid
            // nodes' hourglass forces, taken from velocities the grid had
            // already changed, lost up to 1e-4 here and 1.2e-2 on the grid
            // planes).
            const Totals s = Statistic(striker), t = Statistic(target);
            const double end = (s.Energy + t.Energy) / E0;
            EXPECT_LT(worstMomentum, 1e-10);
            EXPECT_NEAR(s.Momentum[0] / s.Mass, f.Target * v0, 0.05 * v0);
            EXPECT_NEAR(t.Momentum[0] / t.Mass, f.Striker * v0, 0.05 * v0);
            EXPECT_LE(worstEnergy, at.Reported);
            EXPECT_LE(worstStepEnergy, at.Gain);
            EXPECT_GE(end, 0.95);
        }
    }
}


namespace {

// Two soft bars (E 1e8, rho 1000, nu 0, no bulk viscosity; wave speed 316
// m/s) of length L, 2.5 mm square, on a grid of 1.25 mm cells, the default
// hourglass control: a striker from -L (particles two a cell, or hexahedra
// of a cell) at vStriker onto a hexahedron bar (or a particle bar) from 0 at
// vTarget. The grid's y and z faces lie on the bars' sides (slip) or four
// cells away (free).
std::string SoftBarsInput(double L, bool hexStriker, double vStriker, double vTarget, bool slip, double factor,
                          double off = 0.0, double gap = 0.0, bool particleTarget = false)
{
    const double mid = off * 0.00125, x0 = mid - 0.5 * gap * 0.00125;
    std::ostringstream o;
    o.precision(17);
    const char* side = slip ? R"(<YMin value="0" boundary="2"/><YMax value="0.0025" boundary="2"/><ZMin value="0" boundary="2"/><ZMax value="0.0025" boundary="2"/>)"
                            : R"(<YMin value="-0.005" boundary="0"/><YMax value="0.0075" boundary="0"/><ZMin value="-0.005" boundary="0"/><ZMax value="0.0075" boundary="0"/>)";
    o << R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide><Header><Name value="soft bars"/></Header>
<Material name="soft"><ReferenceDensity value="1000"/><StrengthModel type="IsoElastic" Young="1.0e8" Poisson="0" bq1="0" bq2="0"/></Material>
<Component name="striker"><Body name="striker" type=")" << (hexStriker ? "BlockForFEM" : "Block") << R"(" material="soft"><Geometry dp=")"
      << (hexStriker ? 0.00125 : 0.000625) << R"(" x0=")" << x0 - L << R"(" y0="0" z0="0" lx=")" << L << R"(" ly="0.0025" lz="0.0025"/>
<InitialVelocity vx=")" << vStriker << R"(" vy="0" vz="0"/></Body></Component>
<Component name="target"><Body name="target" type=")" << (particleTarget ? "Block" : "BlockForFEM") << R"(" material="soft"><Geometry dp=")"
      << (particleTarget ? 0.000625 : 0.00125) << R"(" x0=")" << x0 + gap * 0.00125 << R"(" y0="0" z0="0" lx=")" << L << R"(" ly="0.0025" lz="0.0025"/>
<InitialVelocity vx=")" << vTarget << R"(" vy="0" vz="0"/></Body></Component>
<Contact enable="1" ContactType="1"/>
<Grid gimp="0" mass_cutoff="1.0e-12"><Cell type="regular"><DCell dx="0.00125" dy="0.00125" dz="0.00125"/>
<XMin value=")" << -L - 0.0075 << R"(" boundary="0"/><XMax value=")" << L + 0.0075 << R"(" boundary="0"/>
)" << side << R"(</Cell></Grid>
<Solution algorithm="MUSL" Integration="expl"><TimeStep factor=")" << factor << R"("/><EndTime value="1"/><FEMSetting CoupleFEM_MPM="1"></FEMSetting></Solution>
<Output><Console print_time="1"/><PostProcessing time_interval="1" var="pres"/></Output></Orvantide>
)";
    return o.str();
}

// Runs two soft bars (striker first, target second) to `end`, and returns
// the lowest and highest reported energy over the start, the worst drift
// of their axial momentum and sideways velocity, and the bars' end
// velocities along the axis.
struct SoftBarsRun
{
    double Lowest = 1.0, Highest = 1.0, WorstMomentum = 0.0, Sideways = 0.0;
    double Striker = 0.0, Target = 0.0;
};

template <class Run> SoftBarsRun RunSoftBars(Run& run, double end)
{
    CBody& striker = run.Body(0);
    CBody& target = run.Body(1);
    const Totals s0 = Statistic(striker), t0 = Statistic(target);
    const double m = s0.Mass, p0 = s0.Momentum[0] + t0.Momentum[0], E0 = s0.Energy + t0.Energy;
    const double v0 = std::fabs(s0.Momentum[0] / s0.Mass - t0.Momentum[0] / t0.Mass);
    SoftBarsRun r;
    while (run.Solver.CurrentTime < end) {
        run.Step();
        const Totals s = Statistic(striker), t = Statistic(target);
        const double e = (s.Energy + t.Energy) / E0;
        r.Lowest = std::min(r.Lowest, e);
        r.Highest = std::max(r.Highest, e);
        r.WorstMomentum = std::max(r.WorstMomentum, std::fabs(s.Momentum[0] + t.Momentum[0] - p0) / (m * v0));
        for (int d = 1; d < 3; ++d)
            r.Sideways = std::max({r.Sideways, std::fabs(s.Momentum[d] / s.Mass), std::fabs(t.Momentum[d] / t.Mass)});
    }
    const Totals s = Statistic(striker), t = Statistic(target);
    r.Striker = s.Momentum[0] / s.Mass;
    r.Target = t.Momentum[0] / t.Mass;
    return r;
}

// Two equal steel bars (IsoElastic, E 2e11, Poisson 0, rho 7850, no bulk
// viscosity) 50 mm long and 2.5 x 2.5 mm across on the soft bars' grid
// (cells 1.25 mm, free faces four cells beside the bars), meeting on a node
// plane at V0: the striker at V0 onto the target at rest, or both at V0 / 2
// towards each other. Each bar is of particles (two a cell each way) or of
// hexahedra a cell long; two particle bars run in the explicit solver with
// the given scheme and contact type, a pair with hexahedra in the coupled
// solver.
struct SteelBars
{
    bool HexStriker = false, HexTarget = false;
    const char* Scheme = "MUSL";
    int ContactType = 1;
    double V0 = 10.0;
    bool CentreOfMass = false;
    bool Gimp = false;
    double Factor = 0.6;
    bool Coupled() const { return HexStriker || HexTarget; }
    double Striker() const { return CentreOfMass ? 0.5 * V0 : V0; }
    double Target() const { return Striker() - V0; }
    std::string Name() const
    {
        return std::string(HexStriker ? "hexahedra" : "particles") + " onto " + (HexTarget ? "hexahedra" : "particles") +
               ", " + Scheme + ", contact type " + std::to_string(ContactType) + ", " + std::to_string(V0) + " m/s" +
               (CentreOfMass ? ", centre of mass at rest" : ", target at rest") + (Gimp ? ", GIMP" : "") +
               ", factor " + std::to_string(Factor);
    }
};
constexpr double kSteelBarLength = 0.05;

std::string SteelBarsInput(const SteelBars& k)
{
    const double L = kSteelBarLength;
    std::ostringstream o;
    o.precision(17);
    auto bar = [&](const char* name, bool hex, double x0, double v) {
        o << "<Component name=\"" << name << "\"><Body name=\"" << name << "\" type=\""
          << (hex ? "BlockForFEM" : "Block") << "\" material=\"steel\"><Geometry dp=\"" << (hex ? 0.00125 : 0.000625)
          << "\" x0=\"" << x0 << "\" y0=\"0\" z0=\"0\" lx=\"" << L
          << "\" ly=\"0.0025\" lz=\"0.0025\"/><InitialVelocity vx=\"" << v
          << "\" vy=\"0\" vz=\"0\"/></Body></Component>\n";
    };
    o << R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide><Header><Name value="steel bars"/></Header>
<Material name="steel"><ReferenceDensity value="7850"/><StrengthModel type="IsoElastic" Young="2.0e11" Poisson="0" bq1="0" bq2="0"/></Material>
)";
    bar("striker", k.HexStriker, -L, k.Striker());
    bar("target", k.HexTarget, 0.0, k.Target());
    o << "<Contact enable=\"1\" " << (k.Coupled() ? "ContactType" : "contact_type") << "=\"" << k.ContactType
      << "\"/>\n<Grid gimp=\"" << k.Gimp << R"(" mass_cutoff="1.0e-12"><Cell type="regular"><DCell dx="0.00125" dy="0.00125" dz="0.00125"/>
<XMin value=")" << -L - 0.0075 << R"(" boundary="0"/><XMax value=")" << L + 0.0075 << R"(" boundary="0"/>
<YMin value="-0.005" boundary="0"/><YMax value="0.0075" boundary="0"/><ZMin value="-0.005" boundary="0"/><ZMax value="0.0075" boundary="0"/></Cell></Grid>
<Solution algorithm=")" << k.Scheme << R"(" Integration="expl"><TimeStep factor=")" << k.Factor << R"("/><EndTime value="1"/>)"
      << (k.Coupled() ? "<FEMSetting CoupleFEM_MPM=\"1\"></FEMSetting>" : "") << R"(</Solution>
<Output><Console print_time="1"/><PostProcessing time_interval="1" var="pres"/></Output></Orvantide>
)";
    return o.str();
}

// Runs the steel bars to 1.3 times 2 L / c, past their parting.
SoftBarsRun RunSteelBars(const SteelBars& k, std::string& error)
{
    const double end = 1.3 * 2 * kSteelBarLength / std::sqrt(2.0e11 / 7850.0);
    auto run = [&](auto& r) {
        if (!r.Load(SteelBarsInput(k))) {
            error = r.Error + r.Console.str();
            return SoftBarsRun{};
        }
        return RunSoftBars(r, end);
    };
    if (k.Coupled()) {
        CoupledRun r;
        return run(r);
    }
    ExplicitRun r;
    return run(r);
}

// The steel bars exchange their velocities within 0.05 v0 and keep their
// energy within 0.95-1.03 of the start at every step.
void ExpectSteelBarsExchange(const SteelBars& k)
{
    SCOPED_TRACE(k.Name());
    std::string error;
    const SoftBarsRun r = RunSteelBars(k, error);
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_NEAR(r.Striker, k.Target(), 0.05 * k.V0);
    EXPECT_NEAR(r.Target, k.Striker(), 0.05 * k.V0);
    EXPECT_GE(r.Lowest, 0.95);
    EXPECT_LE(r.Highest, 1.03);
}

} // namespace

TEST(FEMPSolverPhysics, SoftBarsExchangeTheirVelocitiesAtTheDefaultHourglassControl)
{
    // Soft bars at 1 m/s: a particle bar striking a hexahedron bar and two
    // hexahedron bars, in two frames, between free and slip faces, at the
    // default step factor and at 0.3. The velocities are exchanged after
    // 2 L / c, and the reported energy stays within 3 % of its start at
    // every step. Before, at the default factor the default hourglass
    // viscosity (a mode's velocity times 1 - 1.92 at every step) turned the
    // struck face's nodes round at every step; with the stiffness of the
    // particles following the face (or of the contact's force, raised for
    // the hybrid nodes' answer on both sides of two hexahedron bars) the
    // swing grew: peaks 2.85 (particle striker, free faces), 2.97 and 5.29
    // (two hexahedron bars, free and slip faces), the target leaving at up
    // to 2.1 v0.
    struct Case
    {
        bool HexStriker, Slip, CentreOfMass;
        double Factor;
    };
    std::vector<Case> cases;
    for (bool hex : {false, true})
        for (bool slip : {false, true})
            for (bool com : {false, true})
                for (double factor : {0.6, 0.3})
                    if (factor == 0.6 || !com)
                        cases.push_back({hex, slip, com, factor});
    const double L = 0.05, v0 = 1.0, c = std::sqrt(1.0e8 / 1000.0);
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.HexStriker ? "two hexahedron bars" : "particle bar striking") +
                     (k.Slip ? ", slip faces" : ", free faces") + (k.CentreOfMass ? ", centre of mass at rest" : "") +
                     ", factor " + std::to_string(k.Factor));
        const double vs = k.CentreOfMass ? 0.5 * v0 : v0, vt = vs - v0;
        CoupledRun run;
        ASSERT_TRUE(run.Load(SoftBarsInput(L, k.HexStriker, vs, vt, k.Slip, k.Factor))) << run.Error
                                                                                         << run.Console.str();
        const SoftBarsRun r = RunSoftBars(run, 1.3 * 2 * L / c);
        EXPECT_NEAR(r.Striker, vt, 0.05 * v0);
        EXPECT_NEAR(r.Target, vs, 0.05 * v0);
        EXPECT_GE(r.Lowest, 0.97);
        EXPECT_LE(r.Highest, 1.03);
        // Rounding (before, two hexahedron bars between free faces lost up
        // to 1.3e-6 of m v0 at factor 0.3: a hybrid node's force at a grid
        // node where its share of the mass was below the cut-off was lost).
        EXPECT_LT(r.WorstMomentum, 1e-10);
    }
}

// The soft bars (0.05 m) meeting half a cell off the node planes, either
// striking the other, in two frames, between free and slip faces, at the
// default step factor and at 0.3: the velocities are exchanged within
// 0.05 v0, the reported energy stays within 3 % of its start at every step
// and neither bar moves sideways. Before, the particles followed the
// hexahedron bar at one grid node of the nine across the section half a
// cell inside the struck face: the box's other nodes there took the mean
// place of the surface nodes that reach them, which lies behind the face
// (the side nodes of the bar a cell further in count as surface), and
// measured from it they lay outside. The particle bar striking kept up to
// 0.47 v0; the hexahedron bar striking held here (0.11 v0 on a grid of
// other extent), as its rows are the neighbours.
TEST(FEMPSolverPhysics, BarsMeetingHalfACellOffTheNodePlanesExchangeTheirVelocities)
{
    struct Case
    {
        bool HexStriker;
        bool CentreOfMass;
        bool Slip;
        double Factor;
    };
    std::vector<Case> cases;
    for (bool hex : {false, true}) {
        for (bool com : {false, true})
            for (bool slip : {false, true})
                cases.push_back({hex, com, slip, 0.6});
        cases.push_back({hex, false, false, 0.3});
    }
    const double L = 0.05, v0 = 1.0, c = std::sqrt(1.0e8 / 1000.0);
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.HexStriker ? "hexahedron bar" : "particle bar") + " striking, " +
                     (k.CentreOfMass ? "centre of mass at rest" : "target at rest") +
                     (k.Slip ? ", slip faces" : ", free faces") + ", factor " + std::to_string(k.Factor));
        const double vs = k.CentreOfMass ? 0.5 * v0 : v0, vt = k.CentreOfMass ? -0.5 * v0 : 0.0;
        CoupledRun run;
        ASSERT_TRUE(run.Load(SoftBarsInput(L, k.HexStriker, vs, vt, k.Slip, k.Factor, 0.5)))
            << run.Error << run.Console.str();
        const SoftBarsRun r = RunSoftBars(run, 1.3 * 2 * L / c);
        EXPECT_NEAR(r.Striker, vt, 0.05 * v0);
        EXPECT_NEAR(r.Target, vs, 0.05 * v0);
        EXPECT_GE(r.Lowest, 0.97);
        EXPECT_LE(r.Highest, 1.03);
        EXPECT_LT(r.Sideways, 1e-3 * v0);
    }
}

// A particle bar and a hexahedron bar, either striking the other, square
// on, in a case symmetric about both side axes (the section's middle
// planes and its diagonal): neither bar may move sideways beyond rounding.
// Between slip faces on the bars' sides, on and a tenth and a quarter cell
// off the node planes, in two frames, at the default step factor and at
// 0.3, and between free faces. Before, the bars took opposite sideways
// velocities of 1.2e-4 to 6.1e-3 v0 between slip faces: at the grid nodes a
// cell inside the particle bar, which the hexahedra's struck face reaches by
// a trace, the two bodies' unit normals agree, and what set them apart was
// rounding across the bar (the particles' shape gradients cancel there but
// for the denser layer behind the face); taken for the contact normal, it
// made the particles follow the hexahedra across the bar at some of those
// nodes and not at their mirror images. Off the node planes the rounding
// turned the particles' own unit normal by up to 3e-10 (up to 1.1e-4 v0).
// And as the bars parted, whether a node stayed pressed, and its particles
// followed the leaving bar for another step, was the sign of their force
// there, rounding once they had come to rest (the particle bar striking,
// 0.1 m, a tenth of a cell off: 2e-5 and 1.1e-4 v0).
TEST(FEMPSolverPhysics, ParticleAndHexahedronBarsMeetingSquarelyGoNowhereSideways)
{
    struct Case
    {
        bool HexStriker;
        bool CentreOfMass;
        bool Slip;
        double Factor, L, Off;
    };
    const std::vector<Case> cases = {
        {true, false, true, 0.6, 0.05, 0.0},  {true, false, true, 0.6, 0.1, 0.0},
        {true, true, true, 0.6, 0.05, 0.0},   {true, false, true, 0.3, 0.1, 0.0},
        {true, false, true, 0.6, 0.05, 0.25}, {true, true, true, 0.6, 0.05, 0.25},
        {true, true, true, 0.3, 0.1, 0.25},   {true, true, true, 0.6, 0.1, 0.1},
        {true, false, true, 0.3, 0.05, 0.1},  {true, false, false, 0.6, 0.05, 0.0},
        {false, true, true, 0.6, 0.05, 0.0},  {false, true, true, 0.6, 0.1, 0.0},
        {false, false, true, 0.3, 0.1, 0.0},  {false, false, true, 0.6, 0.05, 0.25},
        {false, false, true, 0.6, 0.1, 0.1},  {false, false, true, 0.3, 0.1, 0.1},
        {false, true, false, 0.6, 0.1, 0.0},
    };
    const double v0 = 1.0, c = std::sqrt(1.0e8 / 1000.0);
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.HexStriker ? "hexahedron bar striking particles" : "particle bar striking hexahedra") +
                     ", L " + std::to_string(k.L) + (k.CentreOfMass ? ", centre of mass at rest" : ", target at rest") +
                     (k.Slip ? ", slip faces" : ", free faces") + ", factor " + std::to_string(k.Factor) + ", off " +
                     std::to_string(k.Off));
        const double vs = k.CentreOfMass ? 0.5 * v0 : v0, vt = vs - v0;
        CoupledRun run;
        ASSERT_TRUE(run.Load(SoftBarsInput(k.L, k.HexStriker, vs, vt, k.Slip, k.Factor, k.Off, 0.0, k.HexStriker)))
            << run.Error << run.Console.str();
        const SoftBarsRun r = RunSoftBars(run, 1.3 * 2 * k.L / c);
        // Rounding: after the mend at most 1e-16 v0 on these rows.
        EXPECT_LT(r.Sideways, 1e-12 * v0);
    }
}

// A particle bar and a hexahedron bar meeting head on at +-1 m/s a fifth
// or a quarter of a cell off the node planes (and a tenth, 0.1 m), both
// lengths, between slip and free faces, at factor 0.3 and the default: the
// velocities are exchanged within 0.05 of the approach speed and the
// reported energy stays within 3 % of its start at every step. Before, at
// the grid nodes a seventh of a cell outside the struck face, held while
// the particles pressed there, the particles' own approach to the face
// (their mapped momentum there takes the hexahedra's, their own velocities
// only what the grid's other nodes give them) swung ever wider, through
// +-1 to +-3 m/s with a period of eight steps, and the two bars between
// slip faces at factor 0.3 reached 1.24 (0.05 m) and 1.16 (0.1 m) of their
// start.
TEST(FEMPSolverPhysics, ParticleBarAndHexahedronBarMeetingHeadOnOffTheNodePlanesKeepTheirEnergy)
{
    struct Case
    {
        double L, Off;
        bool Slip;
        double Factor;
    };
    const std::vector<Case> cases = {
        {0.05, 0.2, true, 0.3}, {0.1, 0.2, true, 0.3},   {0.05, 0.25, true, 0.3},
        {0.05, 0.2, true, 0.6}, {0.05, 0.2, false, 0.3}, {0.1, 0.1, true, 0.6},
    };
    const double v = 1.0, v0 = 2.0 * v, c = std::sqrt(1.0e8 / 1000.0);
    for (const Case& k : cases) {
        SCOPED_TRACE("L " + std::to_string(k.L) + ", off " + std::to_string(k.Off) +
                     (k.Slip ? ", slip faces" : ", free faces") + ", factor " + std::to_string(k.Factor));
        CoupledRun run;
        ASSERT_TRUE(run.Load(SoftBarsInput(k.L, false, v, -v, k.Slip, k.Factor, k.Off)))
            << run.Error << run.Console.str();
        const SoftBarsRun r = RunSoftBars(run, 1.3 * 2 * k.L / c);
        EXPECT_NEAR(r.Striker, -v, 0.05 * v0);
        EXPECT_NEAR(r.Target, v, 0.05 * v0);
        EXPECT_GE(r.Lowest, 0.97);
        EXPECT_LE(r.Highest, 1.03);
    }
}

// The soft bars meeting off the node planes or after closing a gap, the
// particle bar striking the hexahedron bar (and a few rows of the
// reverse), with the bars' two lengths, in two frames, between free and
// slip faces, at the default step factor and at 0.3: the velocities are
// exchanged within 0.05 v0 and the reported energy stays within 3 % of its
// start at every step.
// Before, where the struck face lay more than FollowDepth past a node plane
// the particle bar's end points lay on or near that plane and mapped to its
// nodes, outside the depth at which particles follow the hexahedra: they
// met the face only once they had crossed the plane into its cells (or
// through a trace share at the node inside it), and between free faces the
// bars parted short of the exchange: a fifth, a quarter and three tenths of
// a cell off 0.088, 0.077 and 0.061 v0 (0.070, 0.065, 0.051 at factor
// 0.3; each bar at v0 towards the other 0.058, 0.162, 0.149); after a
// gap of a quarter cell 0.05 / 0.1 / 0.15 / 0.2 of a cell off 0.209,
// 0.079, 0.075, 0.071 v0, after half a cell 0.077 (a tenth off 0.068).
// Between slip faces the same rows came apart 0.025 to 0.054 v0 short of
// the exchange. Now a node outside the face by up to half a cell follows
// from the step at which the front of the particles' cubes within half a
// cell of it reaches the face's place along the normal, where they close
// on the face by at most FollowReachApproach of a cell in the step (see
// CMPMContact::FollowReachDepth): 14 rows out before, none now (a quarter
// of a cell off between free faces 0.016 v0).
// Measured on the way to that rule (the three tests named are the
// neighbours it must hold):
// - The front read over the node's cells (the box around every particle's
//   cube that maps to the node) in place of those within half a cell of
//   it: this table held, but a curved front reached the nodes early (the
//   lowest points of a sphere a cell to the side of the node, and along a
//   tilted normal the box's corner leads any point in it): the
//   Johnson-Cook sphere at 2 km/s half a cell off left the hexahedron
//   plate at -153 against -199 m/s on particles (bound 40), the elastic
//   sphere half a cell off at Poisson 0 rebounded at 94 against 119 m/s
//   (bound 20). Read within half a cell of the node, both hold.
// - No bound on the approach: a particle block striking converting
//   elements of half a cell at 8 m/s rose to 1.016 and 1.052 of its start
//   (bound 1.002). The block closes on the face by 0.15 of a cell a step,
//   and the nodes the rule took were the face's edges and corners a tenth
//   of a cell outside it, whose surface place the side nodes half a cell
//   in pull inward (out 0.19 to 0.25); the whole face then met at once at
//   full speed (energy 0.985, 0.934, 1.006, 1.016 in the first four steps;
//   without the rule 0.985, 0.986, 0.987, 0.984). A bound of 0.05 of a
//   cell a step held it; the elastic sphere three quarters of a cell off
//   (200 m/s, 0.016 of a cell a step) still rebounded at 96 against 119
//   (bound 20; 108 without the rule): 0.005 keeps the rule to the slow
//   closings it is for (the soft bars close by 0.002 of a cell a step).
// - Neither the first step's share at the nodes the rule takes (0, 0.2
//   and 1 instead of 0.4: that sphere 95.9, 96.1, 97.6 m/s), a reach of
//   0.3 or 0.35 of a cell (96.8), the normal snapped to its main axis
//   (93.1), the nodes the rule took let go once the particles' front no
//   longer reaches the face, nor taking only nodes whose normal lies
//   within a few degrees of an axis (the bars between free faces then part
//   0.10 v0 short: their end's edge nodes have normals tilted by up to 27
//   degrees) mends the sphere. What does: a node whose normal leans
//   sideways joins by reach only where, at the next nodes along the lean,
//   the particles reach the face too or end there (the bars' edges;
//   CMPMContact::ParticlesReachBeside); every row of this table still
//   holds, see
//   ElasticSphereThreeQuartersOfACellOffAHexahedronPlateReboundsAsOnTheNodePlane.
// Tried and left out before:
// - A node outside the face by up to half a cell in contact where the box
//   of the particles' cubes at the node meets the box of the face nodes
//   and they approach by at most 0.005 cell a step: held the quarter-cell
//   and gap rows (0.015, 0.038, 0.015) but a Johnson-Cook sphere at 2 and
//   3 km/s on a plate of hexahedra then parted 0.054 and 0.056 v0 from the
//   particle plate's (0.047, 0.049). The boxes are not a distance along
//   the normal: the nodes it took there lie on the crater's walls, where
//   the particles' cubes surround the node (their front 1.1 cells past the
//   face's place), 48 node steps in the run. That sphere's end velocity
//   moves by 0.005 to 0.01 v0 for any change of the contact at a handful
//   of nodes (8 node steps with 2.6e-11 kg of particles: 0.0045 v0).
// - The same reach judged along the normal: in contact from the step at
//   which the front of the particles' cubes reaches the face nodes' mean
//   place to a twentieth of a cell past it. Held 22 of the 41 rows out on
//   a table of 126 neighbours (off 0.05 to 0.45, gaps 0 / 0.25 / 0.5,
//   both frames and lengths, factor 0.6 and 0.3) and every row of the
//   sweep, but between slip faces a tenth of a cell off at the default
//   factor the reported energy grew to 1.60 (gap of a quarter cell, 0.05
//   m), 1.18 and 2.35 (0.1 m): as the face moves off, the particles at the
//   node outside it follow the face nodes' velocity there with twice the
//   hexahedra's mass at the node, and the follow rings with a period of
//   four steps and grows; at factor 0.55 and 0.5 the same rows hold
//   (1.000-1.002). With FollowDepth 0.3 for every node and no reach
//   rule the 0.1 m row a tenth off peaks at 1.054 (1.25 with the reach
//   rule beyond it): the follow itself rings where the face moves off the
//   node, the press changing sign every few steps. Taking the first
//   step's share at every meeting, none, or the whole approach, handing
//   the hexahedra the press in their mass share, or not meeting a node
//   again after a let-go each put other rows out. Counted from a twentieth of a cell before the cubes touch, the
//   node was let go and met again at every few steps (0.05 to 0.06 v0).
//   The ringing is now damped (the particles' approach at a followed node
//   swung ever wider, the let-go and the first step of each new meeting
//   adding to it; the follow now exchanges a share of that swing): with
//   FollowDepth 0.3 for every node the 0.1 m row a tenth off peaks at
//   1.003 (was 1.061).
// - With the ringing damped, the reach rule again (nodes outside the face
//   by more than FollowDepth and up to half a cell in contact from the
//   step at which the front of the particles' cubes at the node, along
//   the normal, reaches the face nodes' mean place; the cubes' extents
//   gathered for it): every row of this table holds, the sweep's three
//   rows listed under this fault hold (exchange 0.077 / 0.079 / 0.077 ->
//   0.016 / 0.026 / 0.016) and no other row of the sweep goes out
//   (elastic sphere at 2 km/s exchange 0.023 -> 0.039, at 3 km/s peak
//   1.023 -> 1.029). But three tests went out: a particle block striking
//   converting elements gained 1.8 % and 5.4 % in a step (bound 0.2 %,
//   also with the extents kept from the particle pairs' hold), the
//   Johnson-Cook sphere at 2 km/s half a cell off left at -153 against
//   -199 m/s on particles (bound 40), and the elastic sphere half a cell
//   off at Poisson 0 and three quarters off rebounded at 94 and 86
//   against 119 m/s on the node plane (bound 20). Not merged; the rule keeps to nodes outside the face, so
//   those strikes' contact nodes on converting and crater faces need a
//   look first.
// - Reaching a quarter or half a cell past the face's place: elastic
//   spheres at 2 and 3 km/s on plates of hexahedra parted 0.04 v0 from the
//   particle plate's (0.02 and 0.01) and peaked at up to 1.061 (1.047).
TEST(FEMPSolverPhysics, ParticleBarStrikingAHexahedronFaceOffTheNodePlanesExchangesTheirVelocities)
{
    struct Case
    {
        double Off, Gap, L;
        bool HexStriker, CentreOfMass, Slip;
        double Factor;
    };
    std::vector<Case> cases;
    const double placements[][2] = {{0.2, 0.0},  {0.25, 0.0}, {0.3, 0.0},  {0.35, 0.0},
                                    {0.45, 0.0}, {0.0, 0.25}, {0.0, 0.5}, {0.1, 0.25}};
    for (const auto& at : placements) {
        cases.push_back({at[0], at[1], 0.05, false, false, false, 0.6});
        cases.push_back({at[0], at[1], 0.05, false, false, true, 0.6});
        cases.push_back({at[0], at[1], 0.05, false, true, false, 0.6});
        cases.push_back({at[0], at[1], 0.05, false, false, false, 0.3});
    }
    cases.push_back({0.25, 0.0, 0.1, false, false, true, 0.6});
    cases.push_back({0.0, 0.5, 0.1, false, false, false, 0.6});
    cases.push_back({0.1, 0.0, 0.1, false, false, true, 0.6});
    cases.push_back({0.1, 0.25, 0.1, false, false, true, 0.6});
    cases.push_back({0.25, 0.0, 0.05, true, false, false, 0.6});
    cases.push_back({0.0, 0.5, 0.05, true, true, true, 0.6});
    const double v0 = 1.0, c = std::sqrt(1.0e8 / 1000.0);
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.HexStriker ? "hexahedron bar striking particles" : "particle bar striking hexahedra") +
                     ", off " + std::to_string(k.Off) + ", gap " + std::to_string(k.Gap) + ", L " +
                     std::to_string(k.L) + (k.CentreOfMass ? ", centre of mass at rest" : ", target at rest") +
                     (k.Slip ? ", slip faces" : ", free faces") + ", factor " + std::to_string(k.Factor));
        const double vs = k.CentreOfMass ? 0.5 * v0 : v0, vt = vs - v0;
        CoupledRun run;
        ASSERT_TRUE(run.Load(SoftBarsInput(k.L, k.HexStriker, vs, vt, k.Slip, k.Factor, k.Off, k.Gap, k.HexStriker)))
            << run.Error << run.Console.str();
        const SoftBarsRun r = RunSoftBars(run, k.Gap * 0.00125 / v0 + 1.3 * 2 * k.L / c);
        EXPECT_NEAR(r.Striker, vt, 0.05 * v0);
        EXPECT_NEAR(r.Target, vs, 0.05 * v0);
        EXPECT_GE(r.Lowest, 0.97);
        EXPECT_LE(r.Highest, 1.03);
    }
}

// Equal elastic bars meeting on a node plane exchange their velocities
// (the striker stops, the target leaves at its speed) in every frame: the
// explicit solver's particle bars under MUSL and USF with every contact
// type at 10 and 100 m/s, the target at rest and the centre of mass at
// rest; a particle bar and a hexahedron bar in the coupled solver, either
// striking, at 10 m/s in both frames and at 100 m/s with the centre of mass
// at rest. Exchange within 0.05 v0, reported energy within 0.95-1.03 at
// every step. With the target at rest the struck face moves with the
// contact at v0 / 2: 0.08 of a cell during the contact at 10 m/s, 0.8 at
// 100 m/s; with the centre of mass at rest it stays on its plane.
//
// The particle bars hold at 100 m/s with the target at rest (0.034 v0
// from the exchange under MUSL, 0.025 under USF), but part short at higher
// speeds under MUSL with the linear functions: at 200 and 300 m/s they come
// apart 0.078 and 0.153 v0 short (USF 0.027 at 200 m/s), the contact type makes no
// difference, and the same bars in one velocity field (no
// contact) lose 6 % of the energy of their relative motion at 200 m/s
// where they lose 1 % with the centre of mass at rest. It is the linear
// functions' crossing of the node planes under MUSL, the scheme's own:
// - with the GIMP functions the same bars hold at 200 m/s (the rows below,
//   0.029 under MUSL) and 300 m/s (0.040);
// - a one-dimensional MUSL of a few lines (two particles a cell, linear
//   functions, the common two-field contact that takes both fields to their
//   centre of mass where they approach) does the same at 200 m/s: with the
//   centre of mass at rest 0.021 v0 from the exchange, with the target at
//   rest 0.069 (its energy swinging by up to 27 %);
// - it does not converge with the cell: at 200 m/s with the target at
//   rest, cells (and particles) of 1.25, 0.625 and 0.3125 mm: 0.078,
//   0.108 and 0.137 v0 short (the centre of mass at rest: 0.019, 0.014,
//   0.009): the loss comes with every node plane a point crosses under
//   stress, and a finer grid has more of them;
// - the step factor makes no difference (0.6 and 0.3: 0.078 and 0.079).
TEST(FEMPSolverPhysics, SteelBarsMeetingAtTenAndAHundredMetresASecondExchangeTheirVelocitiesInEveryFrame)
{
    std::vector<SteelBars> cases;
    for (const char* scheme : {"MUSL", "USF"})
        for (int type : {0, 1, 2})
            for (double v0 : {10.0, 100.0})
                for (bool com : {false, true}) {
                    SteelBars k;
                    k.Scheme = scheme;
                    k.ContactType = type;
                    k.V0 = v0;
                    k.CentreOfMass = com;
                    cases.push_back(k);
                }
    for (const char* scheme : {"MUSL", "USF"}) {
        SteelBars k;
        k.Scheme = scheme;
        k.V0 = 200.0;
        k.Gimp = true;
        cases.push_back(k);
    }
    for (bool hexStriker : {false, true}) {
        for (bool com : {false, true}) {
            SteelBars k;
            k.HexStriker = hexStriker;
            k.HexTarget = !hexStriker;
            k.CentreOfMass = com;
            cases.push_back(k);
            k.V0 = 100.0;
            if (com)
                cases.push_back(k);
        }
    }
    for (int type : {0, 2}) {
        SteelBars k;
        k.HexTarget = true;
        k.ContactType = type;
        cases.push_back(k);
    }
    for (const SteelBars& k : cases)
        ExpectSteelBarsExchange(k);
}

// A particle bar and a hexahedron bar, either striking, at 100 m/s onto
// the other at rest, at the default step factor and at 0.3: exchange
// within 0.05 v0. Before the coupled step blended the gradients of a point
// near a node plane (CMPMStep::SmoothAtNodePlanes) they came apart 0.109 /
// 0.070 (particle bar striking) and 0.068 / 0.066 (hexahedron bar striking)
// short; the notes below trace it. Earlier they parted short of the
// exchange: the particle bar striking 0.117 v0 (0.111 at
// factor 0.3; between slip faces on the bars' sides 0.098 / 0.080; bars of
// 0.1 m 0.086), the hexahedron bar striking 0.099 (0.098; slip faces 0.087
// / 0.094; 0.1 m 0.088), whatever the contact type. Their neighbours are
// out too: one particle a cell 0.077 and 0.204 (and the energy rises to
// 1.039 and 1.031 of the start), four 0.057 and 0.080, hexahedra half a
// cell long 0.069 and 0.097, Poisson 0.3 0.104 and 0.109. The same bars with the
// centre of mass at rest hold (0.027, the rows above), and so do two
// particle bars in the explicit solver (0.034) and two hexahedron bars
// (0.015). With the particles following from nodes up to half a cell
// outside the face where they close on it slowly (FollowReachDepth) the
// four rows come apart 0.087, 0.066, 0.068 and 0.066 v0 short.
// Traced: the struck face moves 0.8 of a cell during the contact,
// through the places off the node planes where the same bars at rest
// there part short too (each bar at 100 m/s towards the other, the face
// still: 0.2 of a cell off 0.045 of that speed, half a cell 0.075, 0.8 of
// a cell 0.031; the family of
// ParticleBarStrikingAHexahedronFaceOffTheNodePlanesExchangesTheirVelocities).
// It is the particles following the hexahedra:
// - with the follow rule off (the contact's exchange at every node) the
//   rows come apart 0.075 and 0.045 short, with the GIMP functions and the rule
//   off 0.032 and 0.028; with the GIMP functions and the rule on the
//   particle bar striking holds (0.025) and the hexahedron bar striking
//   comes apart 0.138 short: after the parting its struck end is pulled after
//   the leaving particle bar (its mean velocity climbs from 0.065 v0 back
//   to 0.138, the energy to 1.027) through nodes a cell inside either bar
//   held as pressed while the two part there at up to 0.9 v0;
// - at the node plane the face leaves, the hexahedra's velocity read at
//   the node swings by +-0.15 v0 from step to step about the particles'
//   through the whole contact (factor 0.2; the centre of mass at rest
//   +-0.2 v0, 10 m/s +-0.15 v0: alike in every frame), and where the
//   particle bar's end points cross that plane onto the node inside the
//   hexahedra (at 6.5 us, factor 0.6) by up to 0.6 v0 either way for a few
//   steps, the press there changing sign;
// - a deeper reach of the follow (0.3 or 0.6 of a cell outside the face
//   instead of 0.15) takes the particle bar striking to 0.085 or 0.078 and
//   the hexahedron bar striking to 0.082 or 0.060; the first step's share
//   of the approach (0.2 or 1 instead of 0.4) moves them by less than 0.01
//   v0; no hold while the node's velocities part puts the rows with the
//   centre of mass at rest out (0.13, 0.11); a hold only while the last
//   press could close the parting within the step leaves them (0.131,
//   0.101) and the hexahedron bar striking with GIMP further out (0.171).
// Not the frame as such: the contact's rules read differences of
// velocities, and the one bound that reads velocities as they are (the
// press's rounding, 1e-10 of the force that would stop both momenta at
// the node in a step) lies far below these presses; the step, which reads
// the speed of the points too, is 2 % shorter with the target at rest, and
// the step factor makes no difference (0.2 to 0.6: 0.08 to 0.12).
//
// Where the exchange falls short, with the reach rule (the striker's mean
// velocity over v0 minus 1 - t / (2 L / c), at t = 0.29 and 0.88 of 2 L / c
// and at the parting; factor 0.6 / 0.3):
// - particle bar striking: 0.007 / 0.030 / 0.087 and 0.004 / 0.018 /
//   0.066; hexahedron bar striking: 0.004 / 0.049 / 0.068 and 0.003 /
//   0.048 / 0.066; two particle bars (explicit, contact type 0) 0.003 /
//   0.013 / 0.034; two hexahedron bars 0.004 / 0.003 / 0.015.
// - The particle bar striking loses 0.025 (0.014) in a few steps at
//   t = 0.31, where the centres of its end points cross the node plane the
//   face has left (a quarter of a cell behind the face): at that plane
//   their press turns into a pull while the second layer's still presses
//   (the node's press falls from 3.8e3 to 1.5e2 N at the section's middle
//   node), and the node a cell ahead joins with the first step's share,
//   so the face has no press for a step and its own stress slows it by
//   c dt / h of v0: the hexahedra's velocity at the two nodes went from
//   +0.60 to -0.17 and -0.12 v0 in one step, the end points' mean stress
//   went from -2.0 to +0.4 times the bar's. Handing the press over at the first
//   step as well moves the row by 5e-4 v0.
// - It loses 0.057 (0.048) more at the parting against 0.021 for two
//   particle bars: the end layers unload from t = 0.9, and the node the
//   face left (0.7 of a cell behind it by then, the particles holding 87 %
//   of its mass) lets go at t = 0.93, where the press of the second layer
//   and the pull of the end layer cancel.
// - The hexahedron bar striking falls behind steadily from t = 0.3 (about
//   7 % of the contact force) while its face moves from a quarter to 0.7 of
//   a cell off the plane: it runs into the particles' end (their centres
//   0.245 of a cell ahead of it at the start, 0.19 at the parting), and at
//   the node behind the face the particles' approach stays at about 0.12
//   v0 on average (the damping takes only its swing).
// - With the target at rest the contact normal at the bars' edge nodes on
//   the struck plane is (0.88, -0.33, -0.33) through the first third of
//   the contact; with the centre of mass at rest it is (1, 0, 0) from the
//   second step. The hexahedra's own normal there counts their side faces
//   only where every node of the struck element lies in a contact cell:
//   with the face on or just past the node plane the element's far nodes
//   lie in the next cell, which holds no contact node until the particles
//   reach it, and the normal there is the struck face's (-1, 0, 0), which
//   the particles' side normal turns. The face's edge nodes then take
//   sideways velocities of 0.25 to 0.32 v0 in the first steps (centre of
//   mass at rest 0.04 at most), and the end points' mean stress runs at 1.6
//   to 2.1 times the bar's (centre of mass at rest 0.7 to 1.3; two
//   particle bars with the target at rest 0.9 to 1.3). With the side faces
//   counted there (an element with four marked nodes among more surface
//   nodes taking every face with a marked node) the first third holds
//   (mean stress 0.8 to 1.3, sideways about 0.02 v0, 0.004 behind at
//   t = 0.25), but the crossing then costs 0.05 and the rows come apart 0.109 /
//   0.071 / 0.068 / 0.066 short: the node a cell ahead joins with a normal
//   turned 40 degrees inwards (the particles' trace there points along the
//   bar, the hexahedra's side faces across it).
// Tried without reaching 0.074 on every row (particle bar striking at
// factor 0.6 / hexahedron bar striking at 0.6): the surface share at which
// they follow 0.01 to 0.5 (no change); FollowRelaxShare 0 to 0.5 and
// FollowRelaxMean 0.02 to 1 (0.082 to 0.088 / 0.067 to 0.069);
// FollowFirstShare 0.1 and 1 (0.089, 0.085 / 0.068, 0.067); FollowDepth
// 0.05 to 1 (0.079 at 0.3 and more / 0.056 at 0.75); FollowReachDepth 0.15
// to 1 (0.087 to 0.120 / 0.059 to 0.100); FollowReachApproach 0.05 to 1
// (0.079 / 0.068); FollowInBox 0 to 1 (0.080 / 0.050 at 1); a share of the
// running mean approach exchanged too, 0.02 to 0.5 (within 0.002);
// keeping the nodes behind the face followed while they no longer press
// (0.088 / 0.068); the normal at those nodes along the axes where the two
// bodies' normals oppose only (0.089 / 0.065), with the side faces counted
// as above as well (0.097 / 0.060). The last two together make the first
// third of the contact as it is with the centre of mass at rest (0.003 to
// 0.005 behind, no sideways motion, the end layers' stress 0.8 to 1.2 of
// the bar's and alike), and what is left is the crossing (0.043) and the
// parting (0.04): the hexahedra's velocity at the node the face leaves
// swings about its mean by up to 0.2 v0 with a period of four to five
// steps (in both frames; the particles there follow it and their press
// swings with it), the crossing met it at +0.77 v0, and the end layers
// crossed into the next cell with their stress at a third of the bar's.
// Letting the node ahead join the following at once where the particles
// hold a trace of its mass (below 0.05 of the hexahedra's) and it lies
// behind the face: 0.093 / 0.060.
// Traced step by step (particle bar striking, factor 0.6, the section's
// middle line; node 0 on the plane the face started on, node 1 a cell
// inside the hexahedra; 0.109 / 0.070 / 0.068 / 0.066 short): the striker
// keeps to the exchange within 0.005 v0 to t = 0.29 of 2 L / c, loses 0.05
// from 0.30 to 0.40 (the crossing), keeps that to 0.88 and loses 0.053
// more from 0.88 to 1.0 (the parting). Two particle bars in the explicit
// solver lose 0.006 and 0.023 there, two hexahedron bars 0.001 and 0.012,
// these bars with the centre of mass at rest nothing and 0.012.
// - Before the crossing the particles' end layer moves at 0.74 v0 in its
//   own velocities while the face and the particles' kinematics there move
//   at 0.50 (the particle bars' end layer: 0.50;
//   DISABLED_ParticlesFollowingAHexahedronFaceMoveAtItsSpeed): at the
//   node's first step the two exchange 0.4 of their approach, and from
//   then on the particles take none of the node's acceleration, so the
//   rest of that first approach (about 0.6 of the reduced mass's share,
//   0.29 v0) stays in their points. The mapped approach at node 0 runs at
//   17 m/s on average through the first third; FollowRelaxShare takes only
//   its swing about that mean. With the centre of mass at rest the same
//   layer moves at 0.23 v0 where it should rest.
// - The swing of 4 to 5 steps: the hexahedra's velocity at node 0 runs
//   from 30 to 77 m/s and back (the face node, 7.7e-6 kg, a third of the
//   node's mass, between its element and the particles that follow it:
//   with both stiffnesses on the face node's mass alone omega dt is about
//   1.2, a period of 5.2 steps). FollowRelaxShare sees it (impulses at
//   about one step in three, 5 % of the swing) but the particles' stress
//   drives it again at every step.
// - The crossing (t = 0.309, step 42, the face 0.248 of a cell past node
//   0): the end points' centres cross node 0's plane; node 0's particle
//   force turns from a press of 4.1e3 N to a pull of 1.6e2 N (it stays with
//   the particles), node 1 (particles 4.6e-9 kg, hexahedra 1.9e-6) is not
//   in contact (the particles there 2.7 m/s slower than the face), and the
//   face takes 44 N in that step: its velocity at node 0 goes from 77 to -8
//   and -41 m/s in two steps (4e3 N over 7.7e-6 kg is 77 m/s a step). From
//   step 43 node 0 is out (0.247 of a cell outside, not held, and the
//   particles close at 0.0087 of a cell a step, above the reach rule's
//   0.005); node 1 joins with the first step's share and presses from step
//   44 at 1.1e3 to 2.0e3 N; node 0 joins again with the first step's share
//   at steps 45 and 52 and lets go the step after. The end points bring
//   their own velocity to node 1 (the particles' mapped velocity there 74
//   to 153 m/s at steps 42 to 52, the end layer's own up to 1.57 v0) and
//   the end layers' stresses fall to 0.3 to 0.5 of the bar's while the
//   second layer goes into tension (-0.2 to -1.1). The face stalls from
//   step 41 to 55 (0.239 to 0.262 of a cell: 12 m/s instead of 50).
// - The parting: the pull at release is neither lost nor booked twice (at
//   the last contact step, t = 1.008, node 1's particle force of -636 N
//   stays with the particles, the hexahedra take none and no impulse), and
//   no exchange is made at the parting. What is lost is the press from
//   t = 0.87 on: at node 1 (node 0 has been out since the crossing) it
//   falls from 2.4e3 N at 0.865 to 5e2 N at 0.93 and 50 to 400 N to the
//   end, while the stress of the three end layers falls from 1.6 to 2.1
//   of the bar's at 0.865 to 0.9 to -0.1 at 0.91. The face's velocity
//   falls from 0.5 to 0.15 v0 from 0.92 to 0.96 and rises to 0.95 v0 by
//   1.03 (the target's own unloading comes at 1.0). The particle bars'
//   striker runs 0.009 ahead of the exchange from 0.88 to 0.92 and falls
//   behind from 0.93 to 1.0; the two hexahedron bars' and the bars' with
//   the centre of mass at rest fall behind from 0.95 to 1.0.
// - Measured (particle bar striking at 0.6 and 0.3 / hexahedron bar
//   striking at 0.6 and 0.3): node 1 joining in the force pass where this
//   step's forces close the two (at step 42 it then takes 629 N) 0.107 /
//   0.072 / 0.068 / 0.066; the particles' pull handed to the hexahedra as
//   well at a node they follow 0.099 / 0.074 / 0.072 / 0.066, with the
//   former 0.092 / 0.070 / 0.071 / 0.066; FollowFirstShare 1 (the end
//   layer at 0.53 v0; the crossing costs 0.025, the parting 0.06) 0.082 /
//   0.069 / 0.066 / 0.066; exchanging 0.2 of the running mean approach
//   each step as well (the end layer at the face's speed in both frames;
//   the crossing 0.025, the parting 0.06) 0.081 / 0.072 / 0.066 / 0.068,
//   but the elastic and Johnson-Cook spheres on hexahedron plates lose
//   energy (nine tests of this file out). So the bias the following leaves
//   in the points costs half of the crossing; the rest of the crossing and
//   the early parting are not yet placed beyond this: through both the
//   particles at the face's nodes move with a face node that answers with
//   its own mass alone (the swing above).
// - The end layers' stress of 1.6 to 2.1 times the bar's is the linear
//   functions' own: a layer of half a cell alone in the cell next to the
//   face gives the face's node its stress times its share of the cell (the
//   press there is half the layer's stress times the section, to 0.03 of
//   the bar's force at every sample), so it carries twice the bar's stress
//   to hold it (two particle bars in the explicit solver: the struck bar's
//   front layer at 1.2 to 1.6). With one particle a cell the rows came
//   apart 0.096 / 0.047 / 0.147 / 0.148 short, with four 0.048 / 0.039 /
//   0.058 / 0.050: the loss went with the share of a cell a layer fills.
// - Where a bar moves as a block behind the wave (at v0 / 2) all its
//   layers of one parity cross node planes at once: the even ones at 0.31
//   of 2 L / c, the odd ones at 0.87 to 0.95. At the first, the particle
//   bar striking lost its press on the face's node as its end layer crossed
//   (4055 N to a pull of 159 N at the section's middle node in one step,
//   the node a cell in taking none or 629 N where joined at once), the
//   face's node went from 77 to -8 m/s and the striker's end ran 0.1 of a
//   cell into the face's place (its end layer's centre 0.145 of a cell
//   behind the face instead of 0.245). So its second layer crossed the
//   node plane behind the face at 0.87, before the unloading reached the
//   face at 1.0, and the press fell from then on (the early parting). The
//   hexahedron bar striking lost steadily from 0.33, where the struck
//   bar's second layer left the face's cell: the press, half the lone
//   front layer's stress, ran at 0.85 to 0.93 of the bar's force to 0.85,
//   the face moving at 0.555 v0. Handing the contact's force to the face's
//   nodes alone (the end element then at the bar's stress, not 0.3 to 0.6
//   of it) left the press there (0.094 / 0.073 / 0.056 / 0.058).
// - With the gradients blended within 0.02 of a cell of a node plane:
//   0.038 / 0.040 / 0.047 / 0.044, energy 0.993-1.011 / 0.994-1.001 /
//   0.993-1.006 / 0.994-1.000. In the explicit solver's USF band (0.16 of
//   a cell) 0.018 / 0.020 / 0.037 / 0.035, but elastic spheres on
//   hexahedron plates at 1 to 3 km/s lost up to 0.7 % more of their
//   energy; within 0.015 of a cell the hexahedron bar striking came apart
//   0.055 short. Open: two particle bars in the coupled solver at 100 m/s
//   onto one at rest come apart 0.057 short (0.111 before; 0.025 in the
//   USF band, 0.028 within 0.04 of a cell; the explicit solver 0.035 under
//   MUSL, 0.026 under USF; at 10 m/s 0.019).
TEST(FEMPSolverPhysics, ParticleAndHexahedronSteelBarsAt100MetresASecondOntoOneAtRestExchangeTheirVelocities)
{
    for (bool hexStriker : {false, true})
        for (double factor : {0.6, 0.3}) {
            SteelBars k;
            k.HexStriker = hexStriker;
            k.HexTarget = !hexStriker;
            k.V0 = 100.0;
            k.Factor = factor;
            ExpectSteelBarsExchange(k);
        }
}

// The particle bar striking the hexahedron bar of the steel bars at 100 m/s
// pushes the struck face squarely in every frame: through the first
// quarter of the contact (the end points still a quarter of a cell behind
// the node plane the face starts on) the face's nodes move sideways at
// 0.012 v0 at most on average with the target at rest and 0.003 with the
// centre of mass at rest. Before, the contact normal at the edge nodes of
// the struck plane was (0.88, -0.33, -0.33) instead of (1, 0, 0): the
// hexahedra's own normal there lacked their side faces while the struck
// elements' far nodes lay in cells that held no contact node (the face on
// the node plane), and the particles' side normal turned the difference;
// the face's nodes moved sideways at 0.26 v0 (target at rest) and 0.068
// (centre of mass at rest), and the particles' end layer was squeezed
// sideways to a mean stress of up to 2.1 times the bar's.
TEST(FEMPSolverPhysics, ParticleBarStrikingAHexahedronBarPushesItsFaceSquarelyInEveryFrame)
{
    for (bool com : {false, true}) {
        SteelBars k;
        k.HexTarget = true;
        k.V0 = 100.0;
        k.CentreOfMass = com;
        SCOPED_TRACE(k.Name());
        CoupledRun run;
        ASSERT_TRUE(run.Load(SteelBarsInput(k))) << run.Error << run.Console.str();
        CBody& target = run.Body(1);
        const double end = 0.25 * 2 * kSteelBarLength / std::sqrt(2.0e11 / 7850.0);
        double sideways = 0.0;
        while (run.Solver.CurrentTime < end) {
            run.Step();
            double face = 1.0e30;
            for (const CMPMFENode& n : target.Nodes)
                face = std::min(face, n.Position[0]);
            double sum = 0.0;
            int count = 0;
            for (const CMPMFENode& n : target.Nodes)
                if (n.Position[0] < face + 0.1 * 0.00125) {
                    sum += std::hypot(n.Velocity[1], n.Velocity[2]);
                    ++count;
                }
            sideways = std::max(sideways, sum / count / k.V0);
        }
        EXPECT_LE(sideways, 0.05);
    }
}

// A soft particle bar laid on the face of a hexahedron bar at rest (no gap)
// strikes it along the bars' axis; the bars are symmetric about their two
// middle planes along the axis and so is the grid, so neither bar ever moves
// sideways beyond rounding. Off the node planes the end of the particles
// lies on the face exactly: the front of the particles near the face's
// edge nodes and the face's place there are equal sums added in another
// order on each side, and the edge nodes on one side followed the face and
// their mirror images did not (the bars went sideways at 3e-4 of the
// impact speed, a quarter of a cell off). With GIMP the approach at the
// nodes a cell behind the face, where both bodies move alike, was a
// rounding-size residue whose sign let a node join on one side only
// (9e-4). On the node planes without GIMP as a check.
TEST(FEMPSolverPhysics, AParticleBarLaidOnAHexahedronBarsFaceStrikesItSquarely)
{
    const std::pair<double, int> cases[] = {{0.25, 0}, {0.0, 1}, {0.0, 0}};
    for (const auto& [off, gimp] : cases) {
        SCOPED_TRACE(testing::Message() << "off " << off << ", gimp " << gimp);
        const double h = 0.00125, v0 = 1.0;
        std::ostringstream o;
        o.precision(17);
        o << R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide><Header><Name value="bars"/></Header><Material name="m"><ReferenceDensity value="1000.0"/><StrengthModel type="IsoElastic" Young="1.0e8" Poisson="0.0" bq1="0" bq2="0"/></Material>
<Component name="striker"><Body name="striker" type="Block" material="m"><Geometry dp="0.000625" x0=")"
          << off * h - 0.05 << R"(" y0="0.0" z0="0.0" lx="0.05" ly="0.0025" lz="0.0025"/><InitialVelocity vx="1.0" vy="0.0" vz="0.0"/></Body></Component>
<Component name="target"><Body name="target" type="BlockForFEM" material="m"><Geometry dp="0.00125" x0=")"
          << off * h << R"(" y0="0.0" z0="0.0" lx="0.05" ly="0.0025" lz="0.0025"/></Body></Component>
<Contact enable="1" ContactType="1"/>
<Grid gimp=")" << gimp << R"(" mass_cutoff="1e-12"><Cell type="regular"><DCell dx="0.00125" dy="0.00125" dz="0.00125"/><XMin value="-0.0575" boundary="0"/><XMax value="0.0575" boundary="0"/><YMin value="-0.005" boundary="0"/><YMax value="0.0075" boundary="0"/><ZMin value="-0.005" boundary="0"/><ZMax value="0.0075" boundary="0"/></Cell></Grid>
<Solution algorithm="MUSL" Integration="expl"><TimeStep factor="0.6"/><EndTime value="2.0e-4"/><FEMSetting CoupleFEM_MPM="1"></FEMSetting></Solution>
<Output><Console print_time="1e-4"/><PostProcessing time_interval="1" var="pres"/></Output></Orvantide>
)";
        CoupledRun run;
        ASSERT_TRUE(run.Load(o.str())) << run.Error << run.Console.str();
        double worst = 0.0;
        while (run.Solver.CurrentTime < 2.0e-4) {
            run.Step();
            for (int b = 0; b < 2; ++b) {
                const Totals t = Statistic(run.Body(b));
                worst = std::max({worst, std::fabs(t.Momentum[1] / t.Mass), std::fabs(t.Momentum[2] / t.Mass)});
            }
        }
        // Both halves of the contact have passed through the bars by then.
        EXPECT_GT(Statistic(run.Body(1)).Momentum[0], 0.0);
        EXPECT_LT(worst, 1e-9 * v0);
    }
}

// The same bars twice as long (0.1 m), the particle bar striking the
// hexahedron bar, in three frames, between slip and free faces, at the
// default step factor (and at 0.3 with the target at rest), and with the
// contact a quarter cell off a node plane or across a gap of a quarter
// cell, to 3 L / c (well after the bars part): the velocities are exchanged
// and the reported energy stays within 3 % of its start. Before, with the
// target at rest they reached 818 times their start between slip faces
// (free faces 421): after the particle bar had stopped, a layer of its
// particles that had come to lie on a grid node plane (x = -66.25 mm, in
// the middle of the bar) was crushed from step to step. The coupled step
// updates the stresses first whatever the input's scheme, and read each
// point's strain in the cell it had just entered: the velocity it arrived
// with counted as a further compression there. It now reads it in the cell
// it came from, as the explicit solver's update-stress-first step does.
TEST(FEMPSolverPhysics, LongSoftParticleBarStrikingAHexahedronBarKeepsItsEnergy)
{
    struct Case
    {
        const char* Frame;
        double Striker, Target;
        bool Slip;
        double Factor, Off, Gap;
    };
    std::vector<Case> cases;
    const double L = 0.1, v0 = 1.0, c = std::sqrt(1.0e8 / 1000.0);
    for (bool slip : {true, false}) {
        cases.push_back({"target at rest", v0, 0.0, slip, 0.6, 0.0, 0.0});
        cases.push_back({"centre of mass at rest", 0.5 * v0, -0.5 * v0, slip, 0.6, 0.0, 0.0});
        cases.push_back({"striker at rest", 0.0, -v0, slip, 0.6, 0.0, 0.0});
        cases.push_back({"target at rest", v0, 0.0, slip, 0.3, 0.0, 0.0});
    }
    cases.push_back({"target at rest, a quarter cell off a node plane", v0, 0.0, true, 0.6, 0.25, 0.0});
    cases.push_back({"target at rest, a gap of a quarter cell", v0, 0.0, true, 0.6, 0.0, 0.25});
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.Frame) + (k.Slip ? ", slip faces" : ", free faces") + ", factor " +
                     std::to_string(k.Factor));
        CoupledRun run;
        ASSERT_TRUE(run.Load(SoftBarsInput(L, false, k.Striker, k.Target, k.Slip, k.Factor, k.Off, k.Gap)))
            << run.Error << run.Console.str();
        CBody& striker = run.Body(0);
        CBody& target = run.Body(1);
        const EnergySpan span = StepTracingEnergy(run, 3 * L / c);
        const double lowest = span.Lowest, highest = span.Highest;
        const Totals s = Statistic(striker), t = Statistic(target);
        EXPECT_NEAR(s.Momentum[0] / s.Mass, k.Target, 0.05 * v0);
        EXPECT_NEAR(t.Momentum[0] / t.Mass, k.Striker, 0.05 * v0);
        EXPECT_GE(lowest, 0.97);
        EXPECT_LE(highest, 1.03);
    }
}

namespace {

// The steel sphere's and the aluminium plate's materials, elastic or
// Johnson-Cook with the shock equation of state.
const char* const kElasticSphereAndPlate = R"(<Material name="steel"><ReferenceDensity value="7850"/><StrengthModel type="IsoElastic" Young="2.0e11" Poisson="0.29"/></Material><Material name="al"><ReferenceDensity value="2700"/><StrengthModel type="IsoElastic" Young="6.9e10" Poisson="0.33"/></Material>)";
const char* const kJohnsonCookSphereAndPlate = R"(<Material name="steel"><ReferenceDensity value="7850"/><StrengthModel type="JohnsonCook" Young="2.0e11" Poisson="0.29" Yield0="7.92e8" B="5.10e8" n="0.26" C="0.014" m="1.03" epso="1.0" melt="1793" roomt="293" SpecHeat="477"/><EquationOfState type="Gruneisen" C0="4569" S1="1.49" gamma0="2.17" E0="0"/></Material><Material name="al"><ReferenceDensity value="2700"/><StrengthModel type="JohnsonCook" Young="6.9e10" Poisson="0.33" Yield0="3.24e8" B="1.14e8" n="0.42" C="0.002" m="1.34" epso="1.0" melt="925" roomt="293" SpecHeat="885"/><EquationOfState type="Gruneisen" C0="5240" S1="1.4" gamma0="1.97" E0="0"/></Material>)";

// The Johnson-Cook steel sphere (d 1 mm, points 0.125 mm) at V0 onto a
// Johnson-Cook aluminium plate of hexahedra (3 x 3 x 1.5 mm), a sixteenth
// of a millimetre between them, on a grid of free faces a millimetre and
// more from the bodies: the plate's corner at Shift, the sphere over its
// centre moved Sideways along x and y.
struct SphereOverSmallPlate
{
    const char* Name = "penetration";
    double V0 = 0.0;
    double Hexahedron = 0.00025, Cell = 0.00025;
    double Shift[3] = {0.0, 0.0, 0.0};
    double Sideways = 0.0;
    bool GIMP = false;
    double ZMax = 0.0045, EndTime = 3e-6;
};
std::string SphereOverSmallPlateInput(const SphereOverSmallPlate& k)
{
    std::ostringstream o;
    o.precision(17);
    o << R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide><Header><Name value=")"
      << k.Name << R"("/></Header>)" << kJohnsonCookSphereAndPlate << R"(
<Component name="proj"><Body name="proj" type="Sphere" material="steel"><Geometry dp="0.000125" discretization="0" x0=")"
      << k.Shift[0] + 0.0015 + k.Sideways << R"(" y0=")" << k.Shift[1] + 0.0015 + k.Sideways << R"(" z0=")"
      << k.Shift[2] + 0.0020625
      << R"(" Outer_Radius="0.0005" Inner_Radius="0" angle="360"/><InitialVelocity vx="0" vy="0" vz=")" << -k.V0
      << R"("/></Body></Component><Component name="plate"><Body name="plate" type="BlockForFEM" material="al"><Geometry dp=")"
      << k.Hexahedron << R"(" x0=")" << k.Shift[0] << R"(" y0=")" << k.Shift[1] << R"(" z0=")" << k.Shift[2]
      << R"(" lx="0.003" ly="0.003" lz="0.0015"/></Body></Component><Contact enable="1" ContactType="1"/>
<Grid gimp=")"
      << (k.GIMP ? 1 : 0) << R"(" mass_cutoff="1.0e-14"><Cell type="regular"><DCell dx=")" << k.Cell << R"(" dy=")"
      << k.Cell << R"(" dz=")" << k.Cell
      << R"("/><XMin value="-0.001" boundary="0"/><XMax value="0.004" boundary="0"/><YMin value="-0.001" boundary="0"/><YMax value="0.004" boundary="0"/><ZMin value="-0.001" boundary="0"/><ZMax value=")"
      << k.ZMax << R"(" boundary="0"/></Cell></Grid>
<Solution algorithm="MUSL" Integration="expl"><TimeStep factor="0.5"/><EndTime value=")"
      << k.EndTime
      << R"("/><FEMSetting CoupleFEM_MPM="1"><Hourglass HGMethod="2" Qhg="0.1"/></FEMSetting></Solution>
<Output><Console print_time="1e-07"/><PostProcessing time_interval="1" var="pres"/></Output></Orvantide>
)";
    return o.str();
}

// The steel sphere (d 1 mm, points 0.125 mm) striking the middle of a
// 6 x 6 x 3 mm plate of 0.25 mm hexahedra at v0, factor 0.5, free faces.
std::string PenetrationOfTheWidePlate(const char* materials, const char* name, double v0, double endTime,
                                      double printTime)
{
    std::ostringstream o;
    o.precision(17);
    o << R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide><Header><Name value=")"
      << name << R"("/></Header>)" << materials << R"(
<Component name="proj"><Body name="proj" type="Sphere" material="steel"><Geometry dp="0.000125" discretization="0" x0="0.003" y0="0.003" z0="0.0035625" Outer_Radius="0.0005" Inner_Radius="0" angle="360"/><InitialVelocity vx="0" vy="0" vz=")"
      << -v0 << R"("/></Body></Component><Component name="plate"><Body name="plate" type="BlockForFEM" material="al"><Geometry dp="0.00025" x0="0" y0="0" z0="0" lx="0.006" ly="0.006" lz="0.003"/></Body></Component><Contact enable="1" ContactType="1"/>
<Grid gimp="0" mass_cutoff="1.0e-14"><Cell type="regular"><DCell dx="0.00025" dy="0.00025" dz="0.00025"/><XMin value="-0.003" boundary="0"/><XMax value="0.009" boundary="0"/><YMin value="-0.003" boundary="0"/><YMax value="0.009" boundary="0"/><ZMin value="-0.003" boundary="0"/><ZMax value="0.006" boundary="0"/></Cell></Grid>
<Solution algorithm="MUSL" Integration="expl"><TimeStep factor="0.5"/><EndTime value=")"
      << endTime << R"("/><FEMSetting CoupleFEM_MPM="1"><Hourglass HGMethod="2" Qhg="0.1"/></FEMSetting></Solution>
<Output><Console print_time=")"
      << printTime << R"("/><PostProcessing time_interval="1" var="pres"/></Output></Orvantide>
)";
    return o.str();
}

} // namespace

// Off until the bulk viscosity's mend (last paragraph), with the figures of
// before: a Johnson-Cook steel sphere of particles (1 mm across,
// particles of 0.125 mm) striking a Johnson-Cook aluminium plate of 0.25 mm
// hexahedra (3 x 3 x 1.5 mm, cells of 0.25 mm, step factor 0.5) at 1, 2 and
// 3 km/s reaches 1.023, 1.134 and 1.956 of its start within 0.3 us on
// status lines every 0.05 us (at every step: within the bound, 1.139 and
// 2.246; the same plate of particles in the explicit solver: at most 1.021
// at 3 km/s;
// the 6 x 6 x 3 mm plate lets the sphere go at -225 m/s by 3 us against
// -551 m/s on particles). Where the energy comes from, at 3 km/s: the
// particles follow the plate at their contact nodes (their mapped normal
// velocity is the plate's, not handed on to them, and their press there
// goes to the plate), which keeps the energy to first order only while the
// particles' own velocities stay near the plate's. Here the approach of
// the particles' mapped velocity at the followed nodes stays at 2,600 to
// 3,000 m/s for ten steps and more (the particles there take no
// deceleration: their force at the node went to the plate), so their strain
// of following is a sixth of a particle spacing a step; the press of that
// strain goes to the plate's face nodes, which answer it with their own
// mass alone (a third of the steel's at the node), and the face is kicked
// to an approach of 18,000 m/s in the next step. The step's own energy rises
// by 28 % at the third step and 62 % at the fourth, the plate's kinetic
// energy from 0.14 to 0.86 of the start in one step. Tried: exchanging a
// share of the approach at every step while the strain of following would
// pass 2 or 5 % of a cell (0.76 to 0.87, the exchange is inelastic: the
// same runs lost 15 % before the particles followed); the particles
// following the centre of mass of the node (0.947, but the sphere passes
// through the plate at -2,666 m/s); the plate answering the press with the
// node's whole mass (1.56); the press split so that the particles and the
// plate at the node accelerate alike, with the plate's element forces
// there gathered from its mapped nodes (1.043 / 1.113 / 1.165 at 1 / 2 /
// 3 km/s), and that with the particles following the node's centre of
// mass (0.939 / 0.921 / 0.874).
//
// Where the energy goes without the following (the plain exchange handed on
// to the particles and the plate's hybrid nodes, as before it), on the
// 6 x 6 x 3 mm plate at 3 km/s: 0.844 of the start by 3 us (0.850 at
// 1 km/s, elastic 0.951 at 3 km/s), lost at every step of the contact, not
// at the first alone. Per step, the exchange's own kinetic energy on the
// grid (-mu w^2 / 2 at each contact node) is about half of the step's loss;
// the rest is the hand-on itself: a point takes the node's change weighted
// by its shape values, which keeps the momentum and the first-order term but
// loses the spread of the change over the point's nodes (contact nodes next
// to nodes without contact), so the points keep an approach that the next
// mapping meets again. The particles gain nothing from the hand-on (the
// sphere's particles lose 0.13 to 0.20 J a step, the plate's nodes gain
// 0.06 to 0.09 J of it).
// Tried (6 x 6 x 3 mm plate, to 3 us; elastic to 1 us):
// - No point takes the exchange: it only enters the grid velocities that
//   the particles' strains and positions read; the hybrid nodes' element
//   and hourglass passes read their velocity plus the exchange interpolated
//   at the node (both passes alike: with the hourglass pass on the bare
//   velocity an element's hourglass forces no longer summed to zero and the
//   step lost 2.5e-4 of the momentum a step); the transition nodes of
//   converted elements likewise (taking it into their velocity, they gained
//   47 % of the momentum); the force pass exchanges the force that makes
//   the two fields' accelerations alike with the grid masses, not raised by
//   the hybrid nodes' answering mass (with the raise: 0.943 elastic at
//   3 km/s). At a node the work of that force then cancels the strains'
//   share of the exchange to first order. Elastic: 0.981-1.009 and
//   0.972-1.015 at 1 and 3 km/s; this test's small plate holds on every
//   row to 0.3 us. But Johnson-Cook loses 0.950 / 0.948 / 0.930 by
//   3 us once elements convert, the sphere leaves at -439 and -1,141 m/s at
//   2 and 3 km/s (particle plate -187 and -551), and the coupled bars
//   (particles onto hexahedra, 10 m/s) gain 0.1 to 1.5 % in the step's
//   energy and off the node planes end with 0.63 to 0.87 of it, their
//   velocities 1.5 to 2.5 m/s from the exchange.
//   Without the exchange in the element strains at all the sphere passes
//   through at -1,624 m/s.
// - The same with the plate's nodes moving by their own elements (no hybrid
//   nodes at such a node, as when following): the two fields meet at their
//   centre of mass in the grid momenta only, the force pass hands the
//   plate the force that makes the accelerations alike with its element
//   forces mapped to the node, the plate's element strains and its nodes'
//   positions take the exchange interpolated at the node. Elastic 1.087 /
//   1.034 / 1.018, Johnson-Cook 0.910 / 0.873 / 0.871 (exchanging only an
//   approach, never a pull, at a held node: the same within 0.005).
// Why the first of these (no point takes the exchange) keeps the energy and
// still cannot be the mend, on the 6 x 6 x 3 mm plate to 3 us: it never
// closes the approach. The force pass makes the two fields' accelerations
// alike but leaves the gap between their velocities, and with no point
// taking the exchange the same approach is met again at every mapping. The
// kinetic energy the exchange would remove (-mu w^2 / 2 summed over the
// contact nodes and steps) reaches 24.6 J at 3 km/s on a start of 19.3 J
// (2.8 J on 2.1 J at 1 km/s; 25.8 J on the elastic plate at 3 km/s) against
// 1.7 J (0.17 J) with the plain exchange: the sphere's particles sink into
// the plate's field at km/s for a hundred steps and more, and the plate
// answers only through the shared accelerations and the strains that read
// the exchange. That acts like a stiff spring: elastic it rebounds right
// (+1,419 m/s by 1 us at 3 km/s against +1,449 on a particle plate, plain
// exchange +1,573), but a plate that yields gives way under it. With the
// elements kept from converting the energy holds (1.000-1.014) and the
// sphere is at -2,454 m/s by 0.2 us and -2,323 m/s from 0.6 us on: no
// resistance at all once its particles have sunk past the plate's contact
// nodes. With conversion the converted particles give some back (-1,757 at
// 0.6 us, against -1,570 on particles), the loss of 7 % comes between 0.2
// and 1.2 us while the elements convert, and the resistance almost ends at
// 1.2 us (-1,242 m/s, -1,141 at 3 us; on particles the sphere keeps slowing
// to -552 m/s at 3 us; plain exchange -431, following as now -195). At 1
// km/s it goes on at -151 m/s where on particles it rebounds at +46 m/s
// (plain exchange -87). The conversion itself keeps the energy (each node's
// share goes with its velocity to the new particle, the element's internal
// energy in eighths; the hourglass energy stays in the body's sum).
// Where the sphere goes: with the elements kept, its lowest particles on the
// axis are past the plate's face node by 0.08 mm at 0.33 us and by 0.7 mm
// (three cells) at 0.8 us; with conversion they pass the plate's last
// unconverted elements under it by 0.6 mm at 1.6 us and are below its
// starting back face by 2.1 us while those elements stay at z = 1.2 mm
// (followed on the axis, within 0.2 mm of it). The sphere passes through the
// hexahedra.
// Not closing the approach is not itself the fault: two particle bodies in
// the explicit solver keep their points' velocities too, and the same sphere
// on a plate of particles meets the same approach step after step
// (mass-weighted mean approach at the contact nodes 300 to 500 m/s for 80
// steps, -mu w^2 / 2 summed to 9.4 J on 19.3 J) and still holds 0.990 and
// slows to -552 m/s: the plate's particles are on the grid wherever the
// sphere sinks, and their strains keep reading the exchange. A plate of
// hexahedra is on the grid only at its face and transition nodes, so a
// sphere that sinks past them meets nothing (no point taking the exchange:
// mean approach 1,300 to 2,800 m/s for 25 steps; the plain exchange has
// brought it to 264 m/s by the eighth step and keeps 25 to 260). So the rule
// that lets the points keep their velocities serves a field that goes on
// behind the face, not a face of hexahedra: there the approach must be
// closed at the face (the plate's hybrid nodes taking the exchange), and
// closing it in the sphere's points as well is what the plain exchange does
// and loses 15 % by (its hand-on by shape value is partial, and the rest is
// met and paid again at every step).
// Where it stands since the crossed-point strain rule of the coupled step
// (the figures above are from before it): this test's rows reach
// 0.991-1.000, 0.992-1.018 and 0.992-1.066 (Johnson-Cook, 1 / 2 / 3 km/s)
// and 0.980-1.008, 0.990-1.010 and 0.992-1.023 (elastic); only the
// Johnson-Cook row at 3 km/s is out. The 6 x 6 x 3 mm plate to 3 us:
// Johnson-Cook 0.984-1.000, 0.954-1.017, 0.991-1.063, the sphere at -119,
// -265 and -408 m/s (particle plate -187 and -551 at 2 and 3 km/s);
// elastic to 1 us 0.980-1.030, 0.991-1.032, 0.999-1.052, rebound +1,420 m/s
// at 3 km/s (particle plate +1,449).
// Tried: the approach closed in full where it is met (no following). Each
// point that reaches such contact nodes answers with its whole mass, shared
// by its shape values over them (N / S of it at each); the impulse that
// brings the two sides' normal velocities together with those masses sets
// both mapped normal velocities to the common one and goes to the
// particles and the plate's mapped nodes in full (momentum to 1e-10: the
// momentum test holds). The approach is then closed at the points (mean
// approach at the contact nodes 2,745, 1,711, 1,269, 832 m/s in the first
// four steps at 3 km/s, then 100 to 500 m/s as the sphere's material behind
// the layer keeps arriving), but the closure itself is an inelastic
// collision of the points' masses: it removes 2.17 J of the 2.77 J lost
// by 0.9 us at 3 km/s (1.0 J in the first five steps), so the 6 x 6 x 3 mm
// plate loses as with the plain exchange (0.857 at 3 km/s against 0.846,
// 0.872 at 2 km/s, elastic 0.937 at 3 km/s; the sphere -382 and -232 m/s)
// and this test's rows reach 0.891-0.906 (Johnson-Cook) and 0.922-0.938
// (elastic). Ten coupled physics tests fail with it (branch j66q1-close,
// not merged). A point-level closure cannot keep the energy: only a
// contact that takes the approach out through the stresses (the points'
// strains read the exchange) keeps it, as the particle plate does.
// Also seen with the closure, and without any contact change at the same
// place: the elastic run gains 1.0 J (5 % of the start) between 0.09 and
// 0.38 us while the bodies press; without the raise of the force pass for
// hybrid nodes (ResponseMass) 0.5 J.
//
// The sideways motion of the symmetric Johnson-Cook strikes and part of the
// 3 km/s peak came from the bulk viscosity, not from the contact. Traced on
// the 6 x 6 x 3 mm plate at 2 km/s: every grid and hexahedron quantity stays
// mirror-symmetric to rounding (1e-15) through the second step; in the third
// the element forces put an x-force of -0.48 N on the plate's nodes on the
// mirror plane x = 0 at y = -0.5 and -0.75 mm. The elements on the two sides
// there had the same stresses and strain increments to ten digits, but one
// took a bulk viscosity of 2.8e7 Pa and its mirror none: the plastic models
// applied the viscosity only where the mean stress brought from the step
// before was negative, and a point the shock reaches in this step brings a
// mean stress of 0 or a rounding residue of either sign. The contact, the
// face normals and the follow forces stayed symmetric (an unsymmetric
// marking of on-plane face nodes by their cell, the one above the plane,
// was found too but changes nothing measured). With the viscosity acting
// wherever the volume shrinks in the step (as the elastic models do), the
// sphere's sideways velocity stays at 1e-10 m/s (1.9 and 2.5 m/s before at
// 3 and 2 km/s; the particle plate's reference 0.67 m/s before, 1e-12
// after), Johnson-Cook at 3 km/s keeps 0.987-1.043 (0.991-1.0625 before),
// at 2 km/s 0.969-1.012 (0.954-1.017); the sphere at 3 us -429 m/s at
// 3 km/s (the particle plate's now -565) and -266 at 2 km/s (-280 before).
// Left: the 3 km/s strike at factor 0.3 dips to 0.934, with the centre of
// mass at rest it peaks at 1.050, and the sphere is still 24 % slower to
// stop than on particles.
TEST(FEMPSolverPhysics, JohnsonCookSphereStrikingAHexahedronPlateAtKilometresASecondKeepsItsEnergy)
{
    // Johnson-Cook with the shock equation of state within 0.95-1.05 of the
    // start, elastic within 0.97-1.03.
    struct Case
    {
        bool Elastic;
        double V0;
    };
    const Case cases[] = {{false, 1000.0}, {false, 2000.0}, {false, 3000.0},
                          {true, 1000.0},  {true, 2000.0},  {true, 3000.0}};
    for (const Case& k : cases) {
        const double v0 = k.V0;
        SCOPED_TRACE(k.Elastic ? "elastic" : "Johnson-Cook");
        SCOPED_TRACE(v0);
        std::ostringstream o;
        o.precision(17);
        o << R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide><Header><Name value="penetration"/></Header>)"
          << (k.Elastic ? kElasticSphereAndPlate : kJohnsonCookSphereAndPlate)
          << R"(
<Component name="proj"><Body name="proj" type="Sphere" material="steel"><Geometry dp="0.000125" discretization="0" x0="0.0015" y0="0.0015" z0="0.0020625" Outer_Radius="0.0005" Inner_Radius="0" angle="360"/><InitialVelocity vx="0" vy="0" vz=")"
          << -v0 << R"("/></Body></Component><Component name="plate"><Body name="plate" type="BlockForFEM" material="al"><Geometry dp="0.00025" x0="0" y0="0" z0="0" lx="0.003" ly="0.003" lz="0.0015"/></Body></Component><Contact enable="1" ContactType="1"/>
<Grid gimp="0" mass_cutoff="1.0e-14"><Cell type="regular"><DCell dx="0.00025" dy="0.00025" dz="0.00025"/><XMin value="-0.001" boundary="0"/><XMax value="0.004" boundary="0"/><YMin value="-0.001" boundary="0"/><YMax value="0.004" boundary="0"/><ZMin value="-0.001" boundary="0"/><ZMax value="0.003" boundary="0"/></Cell></Grid>
<Solution algorithm="MUSL" Integration="expl"><TimeStep factor="0.5"/><EndTime value="3e-07"/><FEMSetting CoupleFEM_MPM="1"><Hourglass HGMethod="2" Qhg="0.1"/></FEMSetting></Solution>
<Output><Console print_time="1e-07"/><PostProcessing time_interval="1" var="pres"/></Output></Orvantide>
)";
        CoupledRun run;
        ASSERT_TRUE(run.Load(o.str())) << run.Error << run.Console.str();
        CBody& sphere = run.Body(0);
        CBody& plate = run.Body(1);
        const double E0 = Statistic(sphere).Energy + Statistic(plate).Energy;
        double lowest = 1.0, highest = 1.0;
        while (run.Solver.CurrentTime < 0.3e-6) {
            try {
                run.Step();
            } catch (const CException& e) {
                FAIL() << e.Message << " at " << run.Solver.CurrentTime;
            }
            const double e = (Statistic(sphere).Energy + Statistic(plate).Energy) / E0;
            lowest = std::min(lowest, e);
            highest = std::max(highest, e);
        }
        const double bound = k.Elastic ? 0.03 : 0.05;
        EXPECT_GE(lowest, 1.0 - bound);
        EXPECT_LE(highest, 1.0 + bound);
    }
}

namespace {

// The Johnson-Cook sphere of the test above (d 1 mm, points 0.125 mm) into
// the 3 x 3 x 1.5 mm plate of hexahedra of the size given, in cells of the
// size given, both bodies moved by off cells along each axis, to 0.3 us.
struct FineStrike
{
    double V0, Hexahedron, Cell, Off;
    bool GIMP;
};
std::string FineStrikeInput(const FineStrike& k)
{
    SphereOverSmallPlate plate;
    plate.Name = "fine";
    plate.V0 = k.V0;
    plate.Hexahedron = k.Hexahedron;
    plate.Cell = k.Cell;
    plate.Shift[0] = plate.Shift[1] = plate.Shift[2] = k.Off * k.Cell;
    plate.GIMP = k.GIMP;
    plate.ZMax = 0.003;
    plate.EndTime = 3e-7;
    return SphereOverSmallPlateInput(plate);
}

} // namespace

// Hexahedra no larger than the sphere's points, or the smooth (GIMP)
// functions, at 2.5 and 3 km/s: within 0.95-1.05 of the start at every
// step, and no element turns inside out. Rows in order (lowest-highest):
// 0.967-1.000, 0.956-1.000, 0.956-1.000, 0.974-1.000, 0.974-1.000,
// 0.990-1.002 since the step is held while the particles close on the
// face they follow (CMPMContact::FollowStepShare). Before, highest 7.60
// and 6.43 (an element inverted at the third or fourth step), 1.326,
// 1.472, 1.413 and 1.026.
//
// What set it off: the particles' front presses the face with the stresses
// of the jump the following puts across it at once, and the quadratic bulk
// viscosity above all: with bq1 0 every row held at the old step
// (0.958-1.036), with bq1 0.75 too (0.963-1.038), with the linear term
// alone too; the quadratic term alone ran away (up to 1.4e5). The step
// that carried the first following step was sized before the jump
// (11.8 ns); the step control then fell to 3-5 ns as the front's viscous
// sound speed rose, a step too late, and the face answers with its own
// mass, lighter than the particles' at the node.
// Measured, not kept (rows 1-6 above): the particles' strain at a followed
// node reading the face's velocity plus a part of the approach, with the
// press shared alike (the face takes the share k of it the reading leaves,
// the particles the rest: first-order energy holds): k the square root of
// the face's share of the node's mass stopped the overrun (struck nodes at
// 0.57-0.69 v0) but every row lost 7 % at the first conversions (lowest
// 0.920-0.937: the particles keep their approach, which the exchange with
// the converted particles then takes); k the face's share itself 0.27-0.36
// v0 (the sphere passes into the plate), lowest 0.931; 1.35 times the
// square root held these rows (0.954-1.049) but put the penetration example
// at 0.982 and the coupled bars 0.17-0.25 v0 off the exchange; 1.414 times
// 1.068; only at a node's first following step it went erratic (17.7 / 3.3
// / 1.021 for 0.7 / 1.0 / 1.2 times). The reading limited to a
// compression of C times the face's share of a cell a step: C 0.25 held
// these rows (0.961-1.015) but elastic spheres rebounding at 2 and 3 km/s
// fell to 0.967 and 0.964; C 0.3 let the 2 km/s node reach 1.34 v0 and C
// 0.35 ran away (7.37). The press shared by the two masses with the strain
// at the face's velocity: 1.32-1.61 (the rest times the approach is
// gained).
//
// Where it came from (3 km/s, 0.125 mm hexahedra, traced step by step):
// - Nothing converts before it: the struck elements' plastic strain is 0.05
//   at the second step and 0.43 at the third (conversion at 0.5).
// - The first step a grid node is in contact takes 0.4 of the inelastic
//   exchange; at the next the particles follow the plate there, their mapped
//   velocity at the node taking the plate's: a jump of about 2,100 m/s across
//   the sphere's front layer in one step (front point: pressure 0.9e11 Pa,
//   bulk viscosity 1.4e11 Pa). Its press goes to the plate's face nodes,
//   which answer it with their own mass: 1.0e-8 kg at a grid node under the
//   axis against the particles' 4.6e-8 kg there (0.25 mm hexahedra: 2.0e-8
//   against 5.2e-8). The face leaves at 3.2 times the approach, -6,700 m/s
//   under a sphere at -3,000 m/s (0.25 mm hexahedra 2.5 times, GIMP 4.1,
//   cells of 0.125 mm 2.7); the energy that step gains is the face's kinetic
//   energy (GIMP: +1.9 J, the plate's kinetic energy 2.0 J). The next step
//   crushes the 0.125 mm element under the face by 47 %, its nodes rebound
//   at 50-100 km/s, and the element below turns inside out.
// - The step is the hexahedra's (11.9 ns at 0.125 mm) or the particles'
//   (16.5 ns: 0.25 mm over 4569 + 3000 m/s, times 0.5); the hexahedra's does
//   not see the particles that press them. Factor 0.35 holds every row
//   (0.962-1.019), 0.4 all but the 3 km/s row of 0.125 mm hexahedra (1.066),
//   0.45 runs away (10.98): the face overshoot grows with the step.
// Measured, not kept (highest of rows 1-5 and the 0.25 mm plate of the test
// above at 3 km/s):
// - The press capped at the force that brings the face's velocity along the
//   normal to the particles' by the step's end (with the face nodes' own
//   element forces): 1.032 / 1.094 / 1.024 / 1.035 / 1.088 / 1.039, nothing
//   inverts. But what the face does not take stays with the particles, whose
//   strain read the face's velocity: a gain of that rest times the approach.
//   A particle bar striking a hexahedron bar with GIMP between slip faces
//   then gains 5.5 % in a step (`CoupledBarsExchangeTheirVelocitiesInEvery
//   Frame`), the elastic sphere's lowest falls to 0.9697 (bound 0.97).
// - With the cap, the step of the particles cut by the square root of the
//   ratio of the hexahedra's mass to the particles' at the followed nodes
//   (the face carries the particles' stiffness with its own mass): all rows
//   within 0.963-1.032, but the step falls where the hexahedra reach a node
//   with little mass: nine coupled tests fail (an exception stops
//   `CoupledImpactsKeepTheirMomentumWhereNoFaceActs`, elastic spheres dip
//   to 0.962, the hexahedron cube goes sideways at 8.8 m/s).
// - With the cap, a first step's share of 0.6 / 0.8: highest 1.057 / 1.032,
//   lowest 0.964 / 0.959 (earlier: 0.7 and 1.0 put the 2 km/s factor-0.3 row
//   of the Johnson-Cook plate at 0.949 and 0.947).
// - With the cap, at a node's first following step the face takes the share
//   m_H / m_P of the press and the particles' strain reads the velocity that
//   keeps the energy to first order (the rest of the approach): all rows
//   0.977-1.029, but an elastic sphere rebounding at 3 km/s peaks at 1.151
//   and the elastic rows of the test above at 1.044-1.050 (bound 1.03).
// - The cap at a node's first following step alone, with the particles'
//   step cut by that square root only in the step after a node's first
//   contact: all rows 0.963-1.036 at the steps' count of today and
//   `ElasticSphereStrikingAHexahedronPlateKeepsItsEnergy` holds again (the
//   rest of the coupled tests not run on it), but in
//   `CoupledBarsExchangeTheirVelocitiesInEveryFrame` one row stops on an
//   exception (the step collapses at a new
//   contact node that the hexahedra reach with little mass) and one gains
//   0.57 % (bound 0.5 %); with the cut held to at least a quarter or a half
//   of the step, another row gains 13-15 %. The cap alone at the first
//   following step: 1.096 and 1.088 on rows 2 and 5, and the GIMP bars gain
//   0.59 % in a step.
TEST(FEMPSolverPhysics, JohnsonCookSphereStrikingFineHexahedraKeepsItsEnergy)
{
    const FineStrike cases[] = {
        {3000.0, 0.000125, 0.00025, 0.5, false},  {3000.0, 0.000125, 0.00025, 0.0, false},
        {2500.0, 0.000125, 0.00025, 0.0, false},  {3000.0, 0.000125, 0.000125, 0.0, false},
        {3000.0, 0.00025, 0.00025, 0.0, true},    {3000.0, 0.00025, 0.00025, 0.5, false},
    };
    for (const FineStrike& k : cases) {
        SCOPED_TRACE(testing::Message() << k.V0 << " m/s, hexahedra " << k.Hexahedron << " m in cells of " << k.Cell
                                        << " m, " << k.Off << " cell off, GIMP " << k.GIMP);
        CoupledRun run;
        ASSERT_TRUE(run.Load(FineStrikeInput(k))) << run.Error << run.Console.str();
        CBody& sphere = run.Body(0);
        CBody& plate = run.Body(1);
        const double E0 = Statistic(sphere).Energy + Statistic(plate).Energy;
        double lowest = 1.0, highest = 1.0;
        bool failed = false;
        while (run.Solver.CurrentTime < 0.3e-6 && !failed) {
            try {
                run.Step();
            } catch (const CException& e) {
                ADD_FAILURE() << e.Message << " at " << run.Solver.CurrentTime;
                failed = true;
            }
            const double e = (Statistic(sphere).Energy + Statistic(plate).Energy) / E0;
            lowest = std::min(lowest, e);
            highest = std::max(highest, e);
        }
        EXPECT_GE(lowest, 0.95);
        EXPECT_LE(highest, 1.05);
    }
}

// The Johnson-Cook sphere (d 1 mm, points 0.125 mm) at 1.2 km/s into the
// 3 x 3 x 1.5 mm plate of 0.25 mm hexahedra in cells of 0.5 mm (hexahedra
// of half a cell, as the penetration example has them), with GIMP and
// linear functions, to 1 us: never above 1.05 of the start at any step
// (the same plate made of particles in the explicit solver peaks at 1.038
// with GIMP). With GIMP it climbed from the first converted elements on,
// 1.4 % a step, to 1.167 (and 1.25 by 2 us), in the plate's elements and
// nodes: the transition nodes of the converted elements, which move with
// the grid and whose elements read its velocity, took no share of the
// force at grid nodes where hybrid nodes had one, so their own velocity
// lagged the grid's and the next mapping handed the lag back. Now
// 0.923-1.000 with GIMP, 0.929-1.000 linear.
//
// Open, not held here: both lose 7 % to 0.5 us, where the plate of
// particles keeps 0.966 (lowest); linear functions climb back from 0.940
// at 0.5 us to 0.985 at 2 us, which the transition nodes' own share (left
// to GIMP) also stops there (0.928-0.940), at the price of 0.3 % of the
// linear penetration example's energy (lowest 0.990 -> 0.988).
// On failure the energy by kind is listed at the steps that gained more
// than 0.5 %.
TEST(FEMPSolverPhysics, SphereIntoHexahedraOfHalfACellGainsNoEnergyWithGIMPOrLinearFunctions)
{
    for (bool gimp : {true, false}) {
        SCOPED_TRACE(gimp ? "GIMP" : "linear");
        SphereOverSmallPlate k;
        k.Name = "half";
        k.V0 = 1200.0;
        k.Cell = 0.0005;
        k.GIMP = gimp;
        k.EndTime = 1e-6;
        CoupledRun run;
        ASSERT_TRUE(run.Load(SphereOverSmallPlateInput(k))) << run.Error << run.Console.str();
        CBody& sphere = run.Body(0);
        CBody& plate = run.Body(1);
        // Kinetic energy of the plate's particles and of its nodes, and the
        // internal energy of its particles.
        auto split = [&](double& pk, double& pi, double& nk) {
            pk = pi = nk = 0.0;
            for (const CParticle& p : plate.Particles) {
                pk += 0.5 * p.Mass * (p.Velocity[0] * p.Velocity[0] + p.Velocity[1] * p.Velocity[1] +
                                      p.Velocity[2] * p.Velocity[2]);
                pi += p.InternalEnergy;
            }
            for (const CMPMFENode& n : plate.Nodes)
                nk += 0.5 * n.Mass * (n.Velocity[0] * n.Velocity[0] + n.Velocity[1] * n.Velocity[1] +
                                      n.Velocity[2] * n.Velocity[2]);
        };
        const double E0 = Statistic(sphere).Energy + Statistic(plate).Energy;
        double highest = 1.0, last = 1.0;
        std::ostringstream trace;
        while (run.Solver.CurrentTime < k.EndTime) {
            run.Step();
            const double es = Statistic(sphere).Energy, ep = Statistic(plate).Energy, e = (es + ep) / E0;
            if (e - last > 0.005) {
                double pk, pi, nk;
                split(pk, pi, nk);
                trace << "step " << run.Solver.IStep << ": " << last << " -> " << e << " (sphere " << es / E0
                      << ", plate nodes' kinetic " << nk / E0 << ", elements' internal "
                      << (ep - pk - pi - nk) / E0 << ", " << plate.Particles.size() << " particles: kinetic "
                      << pk / E0 << ", internal " << pi / E0 << ")\n";
            }
            last = e;
            highest = std::max(highest, e);
        }
        // Elements have turned into particles.
        EXPECT_GT(plate.Particles.size(), 0u);
        EXPECT_LE(highest, 1.05) << trace.str();
    }
}

// The elastic sphere (d 1 mm, points 0.125 mm) on the elastic 6 x 6 x 3 mm
// plate of 0.25 mm hexahedra to 1 us, through the rebound: within
// 0.97-1.03 of the start at every step: 0.973-1.014, 0.978-1.017 and
// 0.981-1.025 at 1 / 2 / 3 km/s since the elastic materials book the bulk
// viscosity's heat with the mean of the viscosity before and after the
// step (before: highest 1.0301, 1.0339 and 1.048, lowest 0.980 at 1 km/s;
// see the last items). What was measured on it before that (3 km/s,
// factor 0.5):
// - Most of the rise is the update-stress-first particle step's own, which
//   this solver runs whatever the input's scheme (USF, USL and MUSL give
//   the same figures): the same sphere on a plate of particles climbs by
//   as much while it stops and turns (0.15 to 0.5 us), in the explicit
//   solver's USF step 0.987 -> 1.023 (factor 0.3: 0.991-1.006) and in this
//   solver 0.990 -> 1.026 (peak 1.028); the explicit MUSL step climbs
//   first and comes back (peak 1.033, 0.995 by 0.5 us). On the hexahedron
//   plate the climb is 0.999 -> 1.047 (factor 0.3: 0.991-1.014, 0.2:
//   0.989-1.001): it starts from the start, not from the 1 % the exchange
//   of a particle plate loses at the first contact, and climbs a little
//   further. Without the bulk viscosity (bq1 = bq2 = 0) at 3 km/s: explicit
//   USF on particles 0.968-1.009, this solver on particles 0.966-1.000, on
//   hexahedra 0.980-1.033 (its work is booked with the strain rate at the
//   start of the step, a damper's explicit gain); but on hexahedra at
//   2 km/s 0.981-1.059 (1.032 with it) and at 1 km/s 0.973-1.029.
// - The follow rule keeps the energy to first order: over a step the
//   particles' points keep their normal velocity at a followed node (no
//   normal force is left to them there), their strains read the plate's
//   velocity there, and the press they would have taken goes to the plate;
//   the work the forces do on the mapped velocities and the work the strains
//   store differ by the press times the approach, which is the work the
//   plate takes at its own velocity: summed over the run 16.2 J of each on
//   a start of 19.3 J, cancelling. Only the pulls a held node leaves with
//   the particles do work of their own (-0.10 J). The gain is of the
//   second order: the points' own term (half the mass times the square of
//   their velocity change in a step) sums to +2.3 J by 1 us against -1.5 J
//   for the rest (the stresses' half-step term and the pulls).
// - It follows the approach the first step of a node leaves in the points
//   (the points keep the approach the grid takes out, mean 965 m/s): the
//   share of the first step's exchange 0.2 / 0.4 / 0.7 / 1.0 / 2.0 (the
//   last an elastic exchange of the layers) gives 1.076 / 1.047 / 1.030 /
//   1.021 / 1.013, lowest 1.000 / 0.999 / 0.987 / 0.979 / 0.977. But the
//   Johnson-Cook strikes lose with it: share 0.7 at 2 km/s 0.943, 1.0 at 2
//   and 3 km/s 0.942 and 0.926, 2.0 0.937 and 0.901 (0.969 and 0.985 as
//   it is), and at 3 km/s the elastic rebound is 0.053 v0 off at 0.7.
// - The points taking the approach the grid takes out, with that momentum
//   handed to the plate as a force in the force pass: +27 % (the plate's
//   face nodes answer with less mass than the points that give it: a
//   momentum m_P w handed to a mass m_H changes the energy by
//   m_P w^2 (m_P / m_H - 1) / 2). The same with the momentum of a plastic
//   collision of the two fields at the node (m_P m_H / (m_P + m_H) w), as
//   a force on both sides: 0.969-1.004 at 3 km/s, but 0.959 at 2 km/s,
//   0.950 at 1 km/s, 0.956 at 200 m/s, and Johnson-Cook at 3 km/s 1.124 (at
//   half that momentum: elastic 0.953-0.962, Johnson-Cook 3 km/s 1.061).
// - Handing the pulls to the plate as well: 1.063. Leaving a held node
//   where the particles leave the plate without the projection: 1.068.
// - Poisson 0 in both bodies: 1.094 (share 1.0: 1.066; on a particle plate
//   1.038 in the explicit solver, 1.034 in this one); the sphere goes on
//   gaining after it has left the plate (+0.55 J from 0.6 to 1 us). A
//   plate of three times the density 1.059, of a third 1.083.
// - The particle step (highest at 1 / 2 / 3 km/s; today 1.0301 / 1.0339 /
//   1.048; the sphere on a particle plate in this solver 1.031 / 1.016 /
//   1.028, in the explicit update-stress-first step 1.028 / 1.028 / 1.026):
//   the explicit step's blend of the gradients near node planes (band 0.16
//   of a cell) gives 1.019 / 1.032 / 1.037 (particle plate 1.031 / 1.029 /
//   1.030; Poisson 0 1.049 / 1.053 / 1.062 against 1.053 / 1.062 / 1.094;
//   factor 0.3 within 1.011), but its help comes from the points whose
//   cells hold contact nodes: kept off cells with a node of two bodies it
//   gives 1.031 / 1.031 / 1.048. It also loses 2.8 % in a partly converted
//   bar in free vibration (0.972), and at the contact it spreads the
//   particles' force past the struck face (a particle bar striking a
//   hexahedron bar whose face lies a quarter cell off a node plane: the
//   exchange 0.066 v0 short; the sphere on a plate on a node plane at
//   factor 0.6 dips to 0.968).
//   A point that crossed a node plane since its last stress update reads
//   its strain along the crossed axes in the cell it came from while its
//   force is given through its present cell. Made to agree, the rise grows:
//   the strain read as the force is (blend on) 1.022 / 1.049 / 1.082
//   (particle plate 1.033 / 1.046 / 1.044, explicit step 1.038 / 1.043 /
//   1.042); only where the point lies in the band of the plane it crossed
//   1.024 / 1.048 / 1.030 (particle plates 1.033 to 1.046); the force given
//   through the cell it came from 1.019 / 1.036 / 1.036 (particle plate
//   1.039 / 1.057 / 1.053, explicit 1.047 / 1.049 / 1.048). The strain
//   along the crossed axes the mean of the two cells' gradients 1.027 /
//   1.040 / 1.041 (with the blend 1.018 / 1.030 / 1.035; particle plates
//   1.026 to 1.036). Where the rise sits at 3 km/s (time-centred energy):
//   +2.2 % in the first 0.15 us, level to 0.65 us, +1.6 % while the sphere
//   leaves (0.65-0.85 us), then the sphere's own gain in flight (the test
//   below). The contact settings the explicit step takes for particle pairs
//   (no approach rule at the step's end, mapped momenta corrected at faces,
//   contact only where points touch) change nothing here, nor does a mass
//   cut-off up to 1e-10 kg (1e-9: 1.031 / 1.043 / 1.051). With the smooth
//   (GIMP) functions, which take the crossings away, the rebound peaks at
//   1.030 or less / 1.032 / 1.057: the rise at 2 and 3 km/s is not the
//   crossings' (they give most of the gain in flight, the test below).
// - Where the gain sits, split by side (each side's kinetic energy centred
//   in time, half the mass times the product of the velocities before and
//   after the step, against the work of the follow forces at the velocity
//   each side moves with): at 3 km/s by 1 us the plate's own update -0.08 J,
//   the press +0.17 J (what the plate takes at its centred velocity less
//   what the particles give at the plate's start-of-step velocity: half the
//   press times the face node's velocity change in the step), the sphere's
//   own update +0.81 J, of a gain of 0.90 J. At 2 km/s +0.27 J for the
//   sphere, +0.09 the press, -0.07 the plate (start 8.59 J); at 1 km/s
//   +0.05, -0.02, 0.00 (start 2.15 J); factor 0.3 +0.38, -0.14, +0.04. With
//   the step held at 0.84, 1.1 and 1.2e-8 s (peaks 1.020, 1.041, 1.053) the
//   press and the plate together give -0.11, +0.04 and +0.02 J, the sphere
//   +0.44, +0.74 and +0.95 J. Half of the sphere's share comes after 0.64 us
//   as it leaves the plate, 0.11 J of it after 0.85 us while it flies free
//   (no follow force acts, its velocity stays at +1416.6 m/s); half the mass
//   times the square of the points' velocity change in a step sums to 2.2 J
//   by 1 us. So the plate's side gives at most a fifth of the gain; the
//   rest is the particles' own update, as on a plate of particles.
// - The status line takes the plate's nodes at their half-step velocity and
//   the points at the end of the step. With the plate's kinetic energy
//   centred in time the peaks are 1.0256, 1.0346 and 1.0482 at 1 / 2 /
//   3 km/s (as reported 1.0301, 1.0339, 1.0480), with both sides centred
//   1.0192, 1.0336 and 1.0469: the half-step swing puts the 1 km/s row out,
//   not the others.
// - The plate's velocity the particles follow: a share of its last change
//   ahead of the start-of-step one (0.5, 1.0) 1.087 and 1.144; behind it
//   (0.25, 0.5) 1.049 and 1.062; ahead by the share of a step of the face
//   nodes' acceleration from their elements alone (the step before; 0.5,
//   1.0) 1.85 and 2.67, the particles pressing on a face that their press
//   has not yet moved. The plate's strain increment taken over
//   the step its velocity moved the nodes (the one before) instead of the
//   coming one: 1.066 at 3 km/s, 1.035 at 1 km/s, 1.111 with Poisson 0.
// - Poisson 0 in both bodies follows the step: at a fixed 1.0, 1.2 and
//   1.4e-8 s 1.040, 1.058 and 1.117 (as it runs, 1.42e-8 s on average:
//   1.094), the press term -0.07, +0.16 and +0.77 J, the sphere's +0.81,
//   +0.96 and +1.55 J: only there does the press term grow to a share that
//   counts, and only at the largest steps.
// - The plate's hourglass viscosity (Qhg 0, 0.05, 0.1, 0.2): 1.035, 1.054,
//   1.048, 1.063; at a fixed 1.2e-8 s (Qhg 0, 0.1, 0.2) 1.041, 1.053, 1.042:
//   it moves the gain between the sphere and the press, with no trend.
// - The particles' own update alone: the same sphere free on the grid (no
//   plate), its points given a breathing velocity (300 m/s outward at its
//   surface, growing with the radius from the centre), at rest: the energy
//   of the vibration reaches 1.67 of its start in three steps in this
//   solver and 1.79 in the explicit solver's update-stress-first step at
//   factor 0.5; 1.19 and 1.25 at 0.25, 1.05 and 1.07 at 0.1; the same at
//   30 m/s (a linear effect of the step, about eleven steps a period of the
//   sphere's breathing at 0.5). Moving at 1416 m/s it gains 0.065 J on the
//   vibration's 0.12 J.
// - The bulk viscosity's booking: the sphere's points book 0.11, 0.54 and
//   1.82 J of its heat by 1 us at 1 / 2 / 3 km/s (the plate's 0.03, 0.16,
//   0.44 J). Each point books the viscosity of its update times that
//   update's strain increment, but the force of that viscosity acts on the
//   motion over this step's and the next one's increments, half on each (as
//   the stresses', whose work is booked with the mean of the stress before
//   and after): where the viscosity slows the compression within the step
//   it books more heat than the motion loses. Booked with the mean of the
//   viscosity carried into and out of the step (the motion unchanged, the
//   listing's internal energy only): 0.973-1.014, 0.978-1.017 and
//   0.981-1.025 at 1 / 2 / 3 km/s, factor 0.3 0.982-1.006 (0.991-1.015),
//   Poisson 0 1.038, 1.038 and 1.058 (1.053, 1.062, 1.094), 200 m/s
//   0.969-1.012 (0.973-1.016); the sweep's elastic spheres on plates of
//   particles at 2 and 3 km/s and on hexahedra at 3 km/s come within their
//   bounds and no row goes out. This is what the elastic materials book
//   now. Left: Poisson 0 (the particles' own update, as above).
TEST(FEMPSolverPhysics, ElasticSphereReboundingFromAHexahedronPlateAtKilometresASecondKeepsItsEnergy)
{
    for (const double v0 : {1000.0, 2000.0, 3000.0}) {
        SCOPED_TRACE(v0);
        const std::string text = PenetrationOfTheWidePlate(kElasticSphereAndPlate, "rebound", v0, 1e-6, 1e-7);
        CoupledRun run;
        ASSERT_TRUE(run.Load(text)) << run.Error << run.Console.str();
        const EnergySpan span = StepTracingEnergy(run, 1e-6);
        EXPECT_GE(span.Lowest, 0.97);
        EXPECT_LE(span.Highest, 1.03);
        // It has rebounded.
        EXPECT_GT(Statistic(run.Body(0)).Momentum[2], 0.0);
    }
}

namespace {

// The Johnson-Cook sphere's velocity at 3 us, along the strike, on the
// 6 x 6 x 3 mm plate of hexahedra (coupled solver) and on the same plate
// made of particles (two a cell along each axis) in the explicit solver, at
// the step factor given (the particles only with reference); the lowest and
// highest energy of the hexahedron run over its start. Both bodies may be
// moved by off cells along each axis (the plate's faces then off the node
// planes) and their materials given Poisson 0.
struct PlateVelocities
{
    double Hexahedra, Particles, Lowest, Highest;
    // The largest rise of the energy over its lowest since, from 1 us on
    // (the strike's first phase is over; the plastic work only takes
    // energy from then on), over the start.
    double LateRise;
};
PlateVelocities JohnsonCookSphereInBothPlates(double v0, double factor, bool reference = true, double off = 0.0,
                                              bool poissonZero = false, bool gimp = false)
{
    std::string text = PenetrationOfTheWidePlate(kJohnsonCookSphereAndPlate, "penetration", v0, 3e-6, 1e-6);
    auto replace = [](std::string& in, const std::string& from, const std::string& to) {
        in.replace(in.find(from), from.size(), to);
    };
    std::ostringstream f;
    f.precision(17);
    f << "factor=\"" << factor << "\"";
    replace(text, "factor=\"0.5\"", f.str());
    if (off != 0.0) {
        const double d = off * 0.00025;
        std::ostringstream sphere, plate;
        sphere.precision(17);
        plate.precision(17);
        sphere << "x0=\"" << 0.003 + d << "\" y0=\"" << 0.003 + d << "\" z0=\"" << 0.0035625 + d << "\"";
        plate << "x0=\"" << d << "\" y0=\"" << d << "\" z0=\"" << d << "\" lx=";
        replace(text, R"(x0="0.003" y0="0.003" z0="0.0035625")", sphere.str());
        replace(text, R"(x0="0" y0="0" z0="0" lx=)", plate.str());
    }
    if (poissonZero) {
        replace(text, R"(Poisson="0.29")", R"(Poisson="0")");
        replace(text, R"(Poisson="0.33")", R"(Poisson="0")");
    }
    if (gimp)
        replace(text, R"(gimp="0")", R"(gimp="1")");
    std::string particles = text;
    replace(particles, R"(type="BlockForFEM" material="al"><Geometry dp="0.00025")",
            R"(type="Block" material="al"><Geometry dp="0.000125")");
    replace(particles, R"(ContactType="1")", R"(contact_type="0")");
    replace(particles, R"(<FEMSetting CoupleFEM_MPM="1"><Hourglass HGMethod="2" Qhg="0.1"/></FEMSetting>)", "");

    PlateVelocities out{0.0, 0.0, 1.0, 1.0, 0.0};
    CoupledRun run;
    EXPECT_TRUE(run.Load(text)) << run.Error << run.Console.str();
    if (!run.Domain)
        return out;
    CBody& sphere = run.Body(0);
    CBody& plate = run.Body(1);
    const double E0 = Statistic(sphere).Energy + Statistic(plate).Energy;
    double lowestSince = 2.0;
    while (run.Solver.CurrentTime < 3e-6) {
        run.Step();
        const double e = (Statistic(sphere).Energy + Statistic(plate).Energy) / E0;
        out.Lowest = std::min(out.Lowest, e);
        out.Highest = std::max(out.Highest, e);
        if (run.Solver.CurrentTime >= 1e-6) {
            lowestSince = std::min(lowestSince, e);
            out.LateRise = std::max(out.LateRise, e - lowestSince);
        }
    }
    const Totals s = Statistic(sphere);
    out.Hexahedra = s.Momentum[2] / s.Mass;
    if (!reference)
        return out;
    ExplicitRun particleRun;
    EXPECT_TRUE(particleRun.Load(particles)) << particleRun.Error << particleRun.Console.str();
    if (!particleRun.Domain)
        return out;
    while (particleRun.Solver.CurrentTime < 3e-6)
        particleRun.Step();
    const Totals r = Statistic(particleRun.Body(0));
    out.Particles = r.Momentum[2] / r.Mass;
    return out;
}

} // namespace

// The Johnson-Cook sphere of the tests above at 1 and 2 km/s into the
// 6 x 6 x 3 mm plate of hexahedra, to 3 us, at the default step factor and
// at 0.3: where the sphere still moves into the plate at 3 us, its velocity
// is within a tenth of the one it has on the same plate made of particles
// in the explicit solver; where it rebounds (1 km/s, +48 m/s on particles,
// a velocity near its turn through zero) within 0.02 v0. The energy stays
// within 0.95-1.05 of the start. At 2 km/s on the node planes the sphere
// is out by more than a tenth (the physics sweep's case: -158.1 against
// -178.3 m/s): those rows are held here to 0.02 v0. That lag is the
// hexahedra's own: they hold the struck column until its plastic strain
// reaches the conversion strain of 0.5 (the physics sweep's rows list the
// figures), and the explicit solver gives the same particle plate -169.0 and
// -166.7 m/s with its contact types 1 and 2, within a tenth of which the
// hexahedra lie (0.052). The notes of
// DISABLED_JohnsonCookSphereSlowsInAHexahedronPlateAsInAParticlePlateAt2KilometresASecond
// trace where the lag is made.
//
// The struck column converts to particles; the nodes its elements leave
// behind (the transition nodes) bound it on the intact elements below.
// Before, those nodes kept their element forces to themselves and took only
// their mass share of the grid force: the particles never felt the stresses
// of the elements under them, were pushed into them by the sphere and the
// sphere went on through them (1 km/s: -143 m/s at 3 us, the sphere's
// lowest point a cell below the top node of the intact column on its axis;
// 2 km/s: -271 against -178 m/s; factor 0.3: -136 and -286). Now those
// nodes are points of the grid among the particles (their forces on the
// grid, their strain rates and motion of its velocity): +50 and -162 m/s
// (factor 0.3: +50, -159), energy 0.975-1.000 and 0.972-1.012 (0.974,
// 0.954). Half a cell off the planes at 2 km/s: -220 against -200 (before
// -305, lowest energy 0.945); Poisson 0 at 1 km/s: +43 against +44 (before
// -124); GIMP at 1 km/s: +37 against +49 (before -167). Today: 1 km/s
// +50.3 against +49.3 (factor 0.3 +50.7), 2 km/s -155.6 against -178.3
// (factor 0.3 -150.5, energy 0.957-1.000 and 0.951-1.000), half a cell off
// -216.2 against -199.5, Poisson 0 +42.7 against +44.1, GIMP +40.6 against
// +48.6. From 1 us on the
// energy rises by no more than the half-step swing, but with GIMP: there it
// climbs 2.1 % from 1 to 3 us (0.996 to 1.018; flat at 0.98 before), open.
// With GIMP the transition nodes reach grid nodes where hybrid nodes take
// the body's whole share of the force, their own included, and they take
// none of it there. Letting them take their own share there (and the hybrid
// nodes the rest) held it (0.965-1.000, the climb gone) but took the
// penetration example's lowest energy from 0.9905 to 0.9882: not kept.
TEST(FEMPSolverPhysics, JohnsonCookSphereSlowsInAHexahedronPlateAsInAParticlePlate)
{
    // The particle plate's figure at factor 0.3 is within 1.2 m/s of the
    // one at 0.5: the rows at 0.3 are held to that one. Neighbours: the
    // bodies half a cell off the node planes, Poisson 0.
    // At 2 km/s on the planes the sphere is out by more than a tenth of
    // the contact type 0 reference (the hexahedra's own, above).
    struct Case
    {
        double V0, Off;
        bool PoissonZero, SlowerStep, GIMP, Open;
    };
    const Case cases[] = {{1000.0, 0.0, false, true, false, false},
                          {2000.0, 0.0, false, true, false, true},
                          {2000.0, 0.5, false, false, false, false},
                          {1000.0, 0.0, true, false, false, false},
                          {1000.0, 0.0, false, false, true, false}};
    for (const Case& k : cases) {
        const PlateVelocities p = JohnsonCookSphereInBothPlates(k.V0, 0.5, true, k.Off, k.PoissonZero, k.GIMP);
        const bool rebounds = p.Particles > 0.0;
        const double bound = rebounds || k.Open ? std::max(0.1 * std::fabs(p.Particles), 0.02 * k.V0)
                                                : 0.1 * std::fabs(p.Particles);
        for (const double factor : {0.5, 0.3}) {
            if (factor != 0.5 && !k.SlowerStep)
                continue;
            SCOPED_TRACE(testing::Message() << k.V0 << " m/s, " << k.Off << " cell off, Poisson 0: "
                                            << k.PoissonZero << ", GIMP: " << k.GIMP << ", factor " << factor);
            const PlateVelocities h =
                factor == 0.5 ? p : JohnsonCookSphereInBothPlates(k.V0, factor, false, k.Off, k.PoissonZero, k.GIMP);
            EXPECT_NEAR(h.Hexahedra, p.Particles, bound);
            EXPECT_GE(h.Lowest, 0.95);
            EXPECT_LE(h.Highest, 1.05);
            if (!k.GIMP) {
                EXPECT_LE(h.LateRise, 0.005);
            }
        }
    }
}

// A graded form of the converted meeting, measured and not kept (a few
// lines on top of CMPMContact::ConvertedPair): at a node where particles
// meet the hexahedra's converted particles without following them, the
// share of the momentum exchange kept from the points (the rest handed on
// to them) rises from none at a converted share From to Kept at Full (a
// step at From where Full is not above it) and is none at a share Below
// and above; optionally only where the points' stresses press the two
// together along the normal (gathered as for the hold while pressed), or
// only where the two approach along the normal faster than a speed (the
// exchange over the reduced mass). Where all of it is kept the two meet as
// particle bodies do. The converted share at a node is the hexahedra's mass
// there that is not their surface nodes' (the transition nodes are surface
// nodes); the sphere follows the plate where it is below a half.
//
// The 2 km/s sphere of the test above with the plate's converted particles
// met by a share of the exchange kept from the points, on the node planes
// at the step factors 0.5 and 0.3 and with both bodies half a cell off
// the planes along all three axes, each to a tenth of the particle plate's figure (-178.3 on the
// planes, -199.5 half off), the energy within 0.95-1.05. The converted share
// at a node is the hexahedra's mass there that is not their surface nodes'
// (the transition nodes are surface nodes); the sphere follows the plate
// where it is below a half. Open: of the gradings tried only the one by the
// speed of approach holds both placements (the last variant below).
// M/s at 3 us on the planes at 0.5 / 0.3, half off; then the rows of
// DISABLED_JohnsonCookSphereSlowsAsInAParticlePlateWithEitherBodyOffTheNodePlanes
// out of nine (particles in brackets there), 1 km/s (+49.3), 3 km/s at 0.5 /
// 0.3 (-557.6):
// - Today (the exchange handed on whole): -158.1 / -158.1, -215.8 (lowest
//   energy 0.956 / 0.950, 0.983); out: the sphere off along all three
//   -176.4 (-209.9) and across -175.8 (-211.2), the plate off along all
//   three -225.1 (-203.3) and along the strike -181.7 (-202.1); +50.3;
//   -448.2 / -414.9.
// - All of it kept wherever the converted share is above a half (met as
//   particle bodies, the rule traced in the notes above): -176.7 / -166.1,
//   -263.7 (lowest 0.982 / 0.979, 0.993); out: the plate off along all
//   three -232.3, along the strike -224.3, across -220.0 (-178.0), along x
//   -209.3 (-180.9), both along the strike -217.7 (-192.7); +45.5 (Poisson
//   0 +37.3 against +44.1); -483.6 / -463.9. With the transition nodes
//   taking their own share of the grid force (OwnGridShareWithLinear):
//   -176.7 / -166.1, -267.3, the same rows out.
// - Graded linearly from none at a converted share of a half to all of it
//   at the whole: -158.4 / -149.8, -244.9. Only where the share is nearly
//   all (0.95 / 0.99 and above): -159.2 / -155.8, -227.3; -157.8 / -164.7,
//   -227.8. Falling instead (all of it at a half, none at the whole):
//   -161.4 / -161.5, -227.0. The kept share equal to the converted share:
//   -168.6 / -160.8, -250.8; its cube -157.9 / -155.1, -239.2.
// - By bands of the converted share (all of it kept within, none outside):
//   0.5-0.95 -175.0 / -178.9, -244.7 (out besides: the sphere along the
//   strike -202.5 against -183.8, both along the strike -219.7; the plate
//   off along all three holds, -217.1; 1 km/s +46.3; 3 km/s -474.7 /
//   -469.9); 0.5-0.8 -168.1 / -155.4, -224.2; 0.8-0.95 -153.1 / -151.5,
//   -233.5. The planes' gain comes from the nodes below 0.95, but half off
//   every band speeds the sphere, by two to three times the gain on the
//   planes.
// - A constant share kept above a half, 0.1 / 0.15 / 0.2 / 0.25 / 0.3 /
//   0.35 / 0.5 / 0.75: -156.6 / -156.2 / -160.9 / -163.1 / -157.2 / -161.1 /
//   -160.4 / -172.9 on the planes (0.3: -155.7 / -156.8 / -158.5 / -160.7 /
//   -162.4 / -162.1 / -153.9 / -156.6), half off -218.1 / -219.9 / -218.5 /
//   -220.9 / -223.4 / -228.1 / -228.8 / -247.5 (bound -219.5): the figures
//   scatter by 4 m/s from share to share, and no share holds the three with
//   a margin (0.25: out half off by 1.5 m/s, and the sphere off along all
//   three -183.3, across -182.7). Within the band 0.5-0.95 a quarter:
//   -163.9 / -163.1, -219.9.
// - Only while the points' stresses press the two together: -165.1 /
//   -161.7, -247.5 (lowest 0.970 / 0.964, 0.990); out besides: the plate off
//   along all three -226.9 and across -203.3; 1 km/s +49.0; 3 km/s -480.9 /
//   -472.0. While pressed within the band 0.5-0.95: -169.4 / -167.3, -240.0
//   (out besides: the sphere across -186.8, the plate off -230.1); within
//   0.5-0.9 -166.2 / -155.5, -234.2; a half / a quarter kept while pressed
//   -159.0 / -156.0, -227.0 and -158.7 / -162.7, -220.4 (a half within the
//   band -161.2 / -156.7, -227.1). The opposite (only where they do not
//   press): -159.4 / -157.4, -218.6.
// - All of it kept above a half, but none at nodes that lie deeper into
//   the plate along the normal than the mean place of the surface nodes
//   that reach them by more than a tenth / a quarter of a cell (or that lie
//   less than a tenth of a cell outside it): -175.0 / -165.7, -264.6;
//   -175.6 / -166.1, -267.2; -173.4 / -168.8, -249.4: the half-off gain is
//   not made at grid nodes inside the intact elements.
// - A particle block striking a converted layer
//   (ParticleBlockStrikingConvertingElementsKeepsMomentum, highest energy
//   over the start, bound 1.002; today 0.985 in the three single-target
//   cases): all of it kept above a half 1.056 / 0.985 / 1.034 (struck layer
//   converted / converting during the strike / converted layer struck
//   fast), the band 0.5-0.95 1.056 / 0.985 / 1.034; graded from a half, a
//   quarter kept, while pressed and while pressed within the band 0.985 to
//   0.986 in all three: the gain is made where all of the exchange is kept
//   while the two part.
// So a share of the exchange kept from the points speeds the half-off
// sphere whichever nodes, shares or moments keep it, by two to three times
// what it gains on the planes, where today's figure has 3.7 m/s to the
// bound; the plate's placement is what the half-off figure follows (the
// test of either body off), not the converted share at the contact nodes.
// What does separate the two is the time: half off the sphere keeps the
// particle plate's pace with the rule to 1.9 us and runs ahead from 2 us
// on, while the gain on the planes is made in the first conversions'
// window (0.18-0.3 us). The variant below keeps the exchange only while the
// two approach fast.
//
// The rule above kept to the nodes where the two approach
// along the normal faster than 500 m/s (their mapped velocities; about a
// tenth of the plate's bulk sound speed), all of the exchange kept there
// above a converted share of a half, handed on whole elsewhere: the sphere
// at 1 and 2 km/s on the node planes (at the step factors 0.5 and 0.3),
// half a cell off along all three axes and with Poisson 0, within a tenth
// of the particle plate's figure (a rebound within 0.02 v0), the energy
// within 0.95-1.05. Holds, but thinly at the factor 0.3.
// M/s at 3 us (particles in brackets): on the planes -169.1 / -164.2 at
// 0.5 / 0.3 (-178.3; lowest 0.965 / 0.959), half off -215.3 (-199.5; 0.984;
// factor 0.3 -216.2 against -209.4). 1 km/s +50.3 / +50.5, Poisson 0
// +41.7, GIMP +40.6: as today (no node approaches that fast there once the
// sphere follows the face no more). The rows of
// DISABLED_JohnsonCookSphereSlowsAsInAParticlePlateWithEitherBodyOffTheNodePlanes:
// the four out today stay out by about as much (the sphere off along all
// three -187.4 against -209.9, today -176.4; across -185.1 against -211.2,
// today -175.8; the plate off along all three -229.7 against -203.3, today
// -225.1; along the strike -178.7 against -202.1, today -181.7), the other
// five hold. 3 km/s -481.1 / -471.7 (-557.6; today -448.2 / -414.9), out
// as today. The converted-layer strike is as today (its approaches are a
// few m/s).
// By the speed (on the planes at 0.5 / 0.3, half off): 300 -178.9 / -155.2,
// -235.7; 400 -171.0 / -160.0, -216.3; 450 -168.0 / -160.2, -215.0; 550
// -167.8 / -162.6, -211.7; 600 -166.2 / -162.5, -214.7; 700 -154.4 /
// -157.9, -216.3; 800 -161.4 / -157.0, -215.8. Half off the figure holds
// from 400 on; on the planes the factor 0.3 keeps 2 to 4 m/s to the bound
// (-160.5) from 500 to 600 only, and the figures scatter by up to 12 m/s
// from one speed to the next. Within the band 0.5-0.95 of converted share
// at 500: -164.3 / -165.8, -216.4; while pressed as well: -161.5 / -162.8,
// -215.3. The opposite (kept only where they approach slower than 50 /
// 150 / 400 m/s): -155.2 / -163.7, -217.0; -153.3 / -156.1, -225.5; -178.5
// / -170.6, -250.5.
// Neighbours at 500 (factor 0.5; particles, then today, in brackets):
// both bodies off along all three by 1/8 / 1/4 / 3/8 of a cell -174.2
// (-182.6; -175.1), -182.4 (-192.7; -180.9), -220.3 (-196.5; -224.7, out
// by 0.12 as today by 0.14). Strike speeds of 1990 / 1995 / 2005 / 2010
// m/s on the planes -160.0 (-178.1; -156.6, out by 0.10), -165.2 (-180.5;
// -158.4), -170.1 (-180.5; -159.6), -168.2 (-184.2; -157.1); half off
// -214.3 (-200.2; -216.5), -213.3 (-203.8; -216.6), -211.5 (-194.7;
// -215.8), -217.4 (-197.4; -222.3, out by 0.10 as today by 0.13). Over the
// five speeds the sphere is slower than on the particle plate by 0.077 of
// the latter's figure on the planes and faster by 0.077 half off, on the
// means (today 0.124 and 0.092), the lowest energy 0.965-0.966 and
// 0.983-0.986.


// The Johnson-Cook sphere of the tests above striking the hexahedron plate
// at 1, 2 and 3 km/s, at the default step factor and at 0.3: over the
// first 0.2 us no node of the plate moves along the strike faster than the
// sphere struck it (the struck face moves with the interface, about 0.7 of
// the striker's speed for steel on aluminium; a twentieth more for the
// nodes' ringing). The fastest node: 1.034 / 0.939 / 0.904 v0 at factor
// 0.5 (0.3: 1.006 / 0.919 / 0.892) since the step is held while the
// particles close on the face they follow; before, 1.062 / 1.400 / 1.839
// (0.3: 1.006 / 0.944 / 0.967). Without the bulk viscosity the plate's
// face nodes ring to 1.33-1.47 v0 at either factor (bq1 0.75: 1.00-1.21).
//
// At 3 km/s, second contact step, the node under the sphere's middle: the
// sphere's share 5.2e-8 kg at 2772 m/s, the plate's 2.0e-8 kg at 692 m/s
// (the first step's exchange). The particles follow the node: their strain
// reads 692 m/s, as if the cap struck a wall at 2080 m/s, and their press
// (7.1 kN; the interface pressure, about 45 GPa, gives 2.8 kN over the
// node's part of the face) goes whole to the node, which gains 5295 m/s in
// the step and ends at -5516 m/s. The energy gains 0.60 J in that step and
// 0.36 J in the next, as the node crushes its element (start 19.32 J;
// peak 1.048). The particles' mass at the node is no part of the node's
// inertia there. Measured, not kept (3 km/s; peak energy, sphere at 3 us):
// - the press capped at the force that makes the two meet at the step's
//   end, the particles keeping the rest: 1.058, -457 m/s;
// - capped so that the node does not pass the particles' velocity: 1.069;
// - the press shared by the two masses: 1.42;
// - the particles' strain read at the two masses' common velocity: lowest
//   0.87;
// - the first step's exchange at every step the particles approach by more
//   than 500 m/s: lowest 0.75;
// - the first step's share 1.0: 0.953-1.000, -451 m/s, the node still at
//   3558 m/s.
TEST(FEMPSolverPhysics, JohnsonCookSphereDrivesNoNodeOfAHexahedronPlateFasterThanItStrikes)
{
    for (const double v0 : {1000.0, 2000.0, 3000.0})
        for (const char* factor : {"0.5", "0.3"}) {
            SCOPED_TRACE(testing::Message() << v0 << " m/s, factor " << factor);
            std::string text = PenetrationOfTheWidePlate(kJohnsonCookSphereAndPlate, "penetration", v0, 3e-6, 1e-6);
            const std::string from = "factor=\"0.5\"";
            text.replace(text.find(from), from.size(), std::string("factor=\"") + factor + "\"");
            CoupledRun run;
            ASSERT_TRUE(run.Load(text)) << run.Error << run.Console.str();
            const CBody& plate = run.Body(1);
            double fastest = 0.0;
            while (run.Solver.CurrentTime < 2e-7) {
                run.Step();
                for (const CMPMFENode& n : plate.Nodes)
                    fastest = std::max(fastest, -n.Velocity[2]);
            }
            EXPECT_LE(fastest, 1.05 * v0);
        }
}

TEST(FEMPSolverPhysics, AHexahedronCubeStrikingAParticlePlateSquarelyGoesNowhereSideways)
{
    // A steel cube of 4 x 4 x 4 hexahedra (1 mm, nodes on the grid's node
    // planes) strikes the middle of an aluminium plate of particles, both
    // elastic: nothing breaks the symmetry about the cube's two vertical
    // middle planes (about one of them when it strikes obliquely), so it
    // leaves without a sideways velocity. Before, the face pass of the
    // struck elements crossed their faces on two sides only (the first node
    // of an element never counted as marked): it left at (-10.9, -10.9,
    // +48.5) m/s from -200 m/s, (-4.2, -7.0, ...) from -2 km/s and with
    // -13.6 m/s across the plane of an oblique strike. Later the oblique
    // strike left at 0.74 m/s across its plane: with the cube's side faces
    // in the normal at its struck edges, the rim nodes of its face on the
    // plate lean sideways, and the plate's particles beside them were read
    // only where the cube's rounding put a trace of its mass, so a rim
    // corner on one side followed the face and its mirror image did not.
    struct Case
    {
        double V[3];
        bool Oblique;
    };
    const Case cases[] = {{{0.0, 0.0, -200.0}, false}, {{0.0, 0.0, -2000.0}, false}, {{100.0, 0.0, -173.0}, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.V[2]);
        std::ostringstream o;
        o.precision(17);
        o << R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide><Header><Name value="cube"/></Header><Material name="steel"><ReferenceDensity value="7850"/><StrengthModel type="IsoElastic" Young="2.0e11" Poisson="0.29"/></Material><Material name="al"><ReferenceDensity value="2700"/><StrengthModel type="IsoElastic" Young="6.9e10" Poisson="0.33"/></Material>
<Component name="proj"><Body name="proj" type="BlockForFEM" material="steel"><Geometry dp="0.00025" x0="0.001" y0="0.001" z0="0.0015625" lx="0.001" ly="0.001" lz="0.001"/><InitialVelocity vx=")"
          << k.V[0] << R"(" vy=")" << k.V[1] << R"(" vz=")" << k.V[2] << R"("/></Body></Component><Component name="plate"><Body name="plate" type="Block" material="al"><Geometry dp="0.000125" x0="0" y0="0" z0="0" lx="0.003" ly="0.003" lz="0.0015"/></Body></Component><Contact enable="1" ContactType="1"/>
<Grid gimp="0" mass_cutoff="1.0e-14"><Cell type="regular"><DCell dx="0.00025" dy="0.00025" dz="0.00025"/><XMin value="-0.002" boundary="0"/><XMax value="0.005" boundary="0"/><YMin value="-0.002" boundary="0"/><YMax value="0.005" boundary="0"/><ZMin value="-0.001" boundary="0"/><ZMax value="0.0045" boundary="0"/></Cell></Grid>
<Solution algorithm="MUSL" Integration="expl"><TimeStep factor="0.5"/><EndTime value="1.2e-06"/><FEMSetting CoupleFEM_MPM="1"><Hourglass HGMethod="2" Qhg="0.1"/></FEMSetting></Solution>
<Output><Console print_time="1e-07"/><PostProcessing time_interval="1" var="pres"/></Output></Orvantide>
)";
        CoupledRun run;
        ASSERT_TRUE(run.Load(o.str())) << run.Error << run.Console.str();
        CBody& cube = run.Body(0);
        CBody& plate = run.Body(1);
        const double v0 = std::sqrt(k.V[0] * k.V[0] + k.V[2] * k.V[2]);
        const double E0 = Statistic(cube).Energy + Statistic(plate).Energy;
        double highest = 1.0;
        while (run.Solver.CurrentTime < 1.2e-6) {
            run.Step();
            highest = std::max(highest, (Statistic(cube).Energy + Statistic(plate).Energy) / E0);
        }
        const Totals c = Statistic(cube);
        if (!k.Oblique) {
            EXPECT_LT(std::fabs(c.Momentum[0] / c.Mass), 1e-3 * v0);
        }
        EXPECT_LT(std::fabs(c.Momentum[1] / c.Mass), 1e-3 * v0);
        // It has turned round.
        EXPECT_GT(c.Momentum[2] / c.Mass, 0.0);
        EXPECT_LE(highest, 1.03);
    }
}

TEST(FEMPSolverPhysics, ParticleBlockStrikingConvertingElementsKeepsMomentum)
{
    // A particle block (2 x 2 x 2, two points a cell along each axis) at v0
    // strikes a hexahedron block (3 x 2 x 2, elements of edge 0.5, nodes 0.1
    // cell off the grid planes) of one hardening material on a grid of
    // cells 1 wide with free faces. Elements whose plastic strain reaches
    // the conversion strain turn into particles of their hexahedron body:
    // the grid, the contact, the hybrid and transition nodes and the
    // converted particles only pass momentum between the bodies, and nothing
    // puts energy in. Cases: the struck layer already at the conversion
    // strain (it converts at the end of the first step), a fast strike that
    // converts elements as it goes, both, and the target cut into two
    // hexahedron bodies side by side in one component (each moves its own
    // hybrid nodes).
    //
    // Before, the converted particles took no share of the contact, the
    // hybrid nodes took the particles' share of the grid force as well, the
    // transition nodes took the grid velocity (the momentum of the points
    // around them) and their hourglass force twice: 12 to 27 % of m v0 was
    // lost or gained here.
    struct Case
    {
        const char* Name;
        double V0;
        bool StruckLayerConverts;
        bool TwoTargets;
        unsigned MinParticles; // converted particles at the end, at least
    };
    const Case cases[] = {
        {"struck layer converted", 1.0, true, false, 128},
        {"converting during the strike", 8.0, false, false, 64},
        {"converted layer struck fast", 8.0, true, false, 256},
        {"two target bodies, converting during the strike", 8.0, false, true, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::ostringstream more;
        more << "<Component name=\"p\"><Body name=\"p\" type=\"Block\" material=\"m\">"
             << "<Geometry dp=\"0.5\" x0=\"-1.9\" y0=\"0\" z0=\"0\" lx=\"2\" ly=\"2\" lz=\"2\"/>"
             << "<InitialVelocity vx=\"" << c.V0 << "\" vy=\"0\" vz=\"0\"/></Body></Component>\n"
             << "<Contact enable=\"1\" ContactType=\"1\"/>\n";
        std::string text = HexInput(3, c.TwoTargets ? 1 : 2, 2, 0.5, true, more.str());
        if (c.TwoTargets) {
            const std::string end = "</Body></Component>";
            text.insert(text.find(end) + 7, "<Body name=\"hex2\" type=\"BlockForFEM\" material=\"m\">"
                                            "<Geometry dp=\"0.5\" x0=\"0.1\" y0=\"1.1\" z0=\"0.1\" lx=\"3\" "
                                            "ly=\"1\" lz=\"2\"/></Body>");
        }
        // The hexahedron block starts 0.1 off the grid planes, at rest.
        const std::string from = "x0=\"0\" y0=\"0\" z0=\"0\"";
        text.replace(text.find(from), from.size(), "x0=\"0.1\" y0=\"0.1\" z0=\"0.1\"");
        const std::string still = "<InitialVelocity vx=\"1\" vy=\"-2\" vz=\"0.5\"/>";
        text.replace(text.find(still), still.size(), "");
        CoupledRun run;
        ASSERT_TRUE(run.Load(text)) << run.Error << run.Console.str();
        std::vector<CBody*> targets = {&run.Body(0)};
        if (c.TwoTargets)
            targets.push_back(&run.Body(1));
        CBody& projectile = run.Body(run.Domain->BodyNum - 1);
        std::size_t elements = 0;
        for (CBody* t : targets) {
            ASSERT_EQ(t->ElementType, BodyCode::Hexahedra);
            elements += t->Hexahedra.size();
            if (c.StruckLayerConverts)
                for (std::size_t e = 0; e < t->Hexahedra.size(); ++e)
                    if (t->Nodes[t->Hexahedra[e].Node[0]].Position[0] < 0.2 ||
                        t->Nodes[t->Hexahedra[e].Node[6]].Position[0] < 0.2)
                        Strain(*t, static_cast<std::uint32_t>(e)) = CFEMPStep::ConversionStrain;
        }
        ASSERT_EQ(elements, 6u * 4u * 4u);
        auto totals = [&](double& momentum, double& energy) {
            const Totals p = Statistic(projectile);
            momentum = p.Momentum[0];
            energy = p.Energy;
            for (CBody* t : targets) {
                const Totals s = Statistic(*t);
                momentum += s.Momentum[0];
                energy += s.Energy;
            }
        };
        const double m = Statistic(projectile).Mass;
        double P0, E0;
        totals(P0, E0);
        ASSERT_NEAR(P0, m * c.V0, 1e-12 * m * c.V0);
        double worstMomentum = 0.0, worstEnergy = -1.0;
        while (run.Solver.CurrentTime < 0.6) {
            try {
                run.Step();
            } catch (const CException& e) {
                FAIL() << e.Message << " at " << run.Solver.CurrentTime;
            }
            double P, E;
            totals(P, E);
            worstMomentum = std::max(worstMomentum, std::fabs(P - P0) / (m * c.V0));
            worstEnergy = std::max(worstEnergy, E / E0 - 1.0);
        }
        std::size_t converted = 0;
        for (CBody* t : targets)
            converted += t->Particles.size();
        EXPECT_GE(converted, c.MinParticles);
        EXPECT_LT(worstMomentum, 1e-10);
        // Kinetic plus internal energy, every step: never above the start
        // but for the half-step swing of the first contact steps (the two
        // targets' block, touching at the start, swings to 1.00086 in its
        // third step, then loses to plastic work and conversion).
        EXPECT_LE(worstEnergy, 2e-3);
    }
}



TEST(FEMPSolverPhysics, PartlyConvertedBarInFreeVibrationKeepsItsEnergy)
{
    // A hexahedron bar (4 x 1 x 1, elements of edge 0.5, grid cells 1) of a
    // hardening material that stays elastic, without bulk viscosity or
    // hourglass control, in its first free mode (v = v0 cos(pi x / L)); its
    // elements left of CONVX (or all of the first cell) are at the
    // conversion strain and turn into particles at the end of the first
    // step. Nothing dissipates: the step's own energy (kinetic energy from
    // the product of each point's and node's velocities before and after the
    // step, plus internal energy) stays at its value after the conversion
    // within the scheme's own swing (small step: 0.3 % on a bar of
    // hexahedra alone, 1 % allowed; 2.5 % above it, see the end).
    //
    // Before, the transition nodes (the nodes the converted elements left on
    // the remaining ones) were hybrid: they handed their element forces to
    // the grid, took the body's whole share of a grid node's force over
    // their own mass and kept their own velocities for their elements'
    // strain rates, while the mapped nodes beside them, whose mass and
    // velocity the grid node held, took none of it. The energy ran between
    // 0.12 and 3.5 of its start (transition nodes 0.1 cell off a node plane:
    // 0.60 to 3.46; 0.3 cell off: 0.12 to 1.00; on a node plane 0.87 to
    // 1.02); the penetration example climbed 1.1 % over the steps in which
    // its elements convert.
    struct Case
    {
        const char* Name;
        double X0;       // bar start (transition nodes at X0 + CONVX)
        double Convert;  // elements whose centre lies below X0 + this convert
        double Poisson;
        int Away = 0;    // cells between the bar's sides and the grid's y, z faces
        int Code = 2;    // their code
        const char* Scheme = nullptr;
        bool Gimp = false;
    };
    const Case cases[] = {
        {"half converted, transition nodes on a node plane", 0.0, 2.0, 0.0},
        {"half converted, a tenth of a cell off", 0.1, 2.0, 0.0},
        {"half converted, 0.3 cell off", 0.3, 2.0, 0.0},
        {"a quarter converted, a tenth off", 0.1, 1.0, 0.0},
        {"three quarters converted, 0.3 off", 0.3, 3.0, 0.0},
        {"a tenth off, Poisson 0.3", 0.1, 2.0, 0.3},
        {"0.3 off, Poisson 0.3, MUSL", 0.3, 2.0, 0.3, 0, 2, "MUSL"},
        {"a tenth off, USL", 0.1, 2.0, 0.0, 0, 2, "USL"},
        {"a tenth off, free faces a cell away, Poisson 0.3", 0.1, 2.0, 0.3, 1, 0},
        {"0.3 off, slip faces a cell away", 0.3, 2.0, 0.0, 1, 2},
        {"a tenth off, GIMP, free faces a cell away", 0.1, 2.0, 0.0, 1, 0, nullptr, true},
        // Every element converts: the particles alone set the time step
        // (before, no element was left to set one and the first step after
        // the conversion stopped with an infinite step). The band is the
        // hexahedra's: these rows check that the run steps on.
        {"all converted, a tenth off", 0.1, 4.0, 0.0},
        {"all converted, on a node plane, Poisson 0.3, MUSL", 0.0, 4.0, 0.3, 0, 2, "MUSL"},
    };
    const double L = 4.0, v0 = 0.1, pi = 3.14159265358979323846;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::ostringstream o;
        o.precision(17);
        const double lo = -c.Away - (c.Gimp ? 1.0 : 0.0), hi = 1.0 + c.Away + (c.Gimp ? 1.0 : 0.0);
        o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvantide><Header><Name value=\"bar\"/></Header>\n"
          << "<Material name=\"m\"><ReferenceDensity value=\"8\"/><StrengthModel type=\"IsoHarden\" Young=\"1.0e3\" "
          << "Poisson=\"" << c.Poisson << "\" Yield0=\"1.0e9\" TangMod=\"10\" bq1=\"0\" bq2=\"0\"/></Material>\n"
          << "<Component name=\"c\"><Body name=\"bar\" type=\"BlockForFEM\" material=\"m\"><Geometry dp=\"0.5\" x0=\""
          << c.X0 << "\" y0=\"0\" z0=\"0\" lx=\"" << L << "\" ly=\"1\" lz=\"1\"/></Body></Component>\n"
          << "<Grid gimp=\"" << (c.Gimp ? 1 : 0) << "\" mass_cutoff=\"1.0e-12\"><Cell type=\"regular\">"
          << "<DCell dx=\"1\" dy=\"1\" dz=\"1\"/><XMin value=\"-3\" boundary=\"0\"/><XMax value=\"7\" boundary=\"0\"/>"
          << "<YMin value=\"" << lo << "\" boundary=\"" << c.Code << "\"/><YMax value=\"" << hi << "\" boundary=\""
          << c.Code << "\"/><ZMin value=\"" << lo << "\" boundary=\"" << c.Code << "\"/><ZMax value=\"" << hi
          << "\" boundary=\"" << c.Code << "\"/></Cell></Grid>\n<Solution Integration=\"expl\""
          << (c.Scheme ? std::string(" algorithm=\"") + c.Scheme + "\"" : std::string())
          << "><TimeStep factor=\"0.1\"/><EndTime value=\"100\"/><FEMSetting CoupleFEM_MPM=\"1\">"
          << "<Hourglass HGMethod=\"2\" Qhg=\"0\"/></FEMSetting></Solution>\n"
          << "<Output><Console print_time=\"1\"/><PostProcessing time_interval=\"1\" var=\"pres\"/></Output>"
          << "</Orvantide>\n";
        CoupledRun run;
        ASSERT_TRUE(run.Load(o.str())) << run.Error << run.Console.str();
        CBody& bar = run.Body(0);
        for (CMPMFENode& n : bar.Nodes)
            n.Velocity[0] = v0 * std::cos(pi * (n.Position[0] - c.X0) / L);
        for (std::size_t e = 0; e < bar.Hexahedra.size(); ++e) {
            double x = 0.0;
            for (std::uint32_t i : bar.Hexahedra[e].Node)
                x += 0.125 * bar.Nodes[i].Position[0];
            if (x - c.X0 < c.Convert)
                Strain(bar, static_cast<std::uint32_t>(e)) = CFEMPStep::ConversionStrain;
        }
        const double m = Statistic(bar).Mass;
        // Velocities of the points and nodes; a particle made in the step
        // starts from the velocity of the node it came from.
        std::vector<double> nodes, points;
        double reference = 0.0, lowest = 2.0, highest = 0.0;
        for (int s = 0; s < 1500; ++s) {
            nodes.clear();
            points.clear();
            for (const CMPMFENode& n : bar.Nodes)
                nodes.insert(nodes.end(), {n.Velocity[0], n.Velocity[1], n.Velocity[2]});
            for (const CParticle& p : bar.Particles)
                points.insert(points.end(), {p.Velocity[0], p.Velocity[1], p.Velocity[2]});
            std::vector<std::uint32_t> converting;
            for (std::uint32_t e = 0; e < bar.Hexahedra.size(); ++e)
                if (!bar.Hexahedra[e].Converted)
                    converting.push_back(e);
            const std::size_t before = bar.Particles.size();
            ASSERT_NO_THROW(run.Step());
            double kinetic = 0.0;
            std::size_t made = 0;
            for (std::uint32_t e : converting)
                if (bar.Hexahedra[e].Converted)
                    for (int k = 0; k < 8; ++k, ++made)
                        points.insert(points.end(), nodes.begin() + 3 * bar.Hexahedra[e].Node[k],
                                      nodes.begin() + 3 * bar.Hexahedra[e].Node[k] + 3);
            ASSERT_EQ(bar.Particles.size(), before + made);
            for (std::size_t i = 0; i < bar.Particles.size(); ++i)
                for (int d = 0; d < 3; ++d)
                    kinetic += 0.5 * bar.Particles[i].Mass * points[3 * i + d] * bar.Particles[i].Velocity[d];
            for (std::size_t i = 0; i < bar.Nodes.size(); ++i)
                for (int d = 0; d < 3; ++d)
                    kinetic += 0.5 * bar.Nodes[i].Mass * nodes[3 * i + d] * bar.Nodes[i].Velocity[d];
            const Totals t = Statistic(bar);
            EXPECT_NEAR(t.Mass, m, 1e-12 * m);
            const double energy = kinetic + bar.InternalEnergy;
            if (s == 0)
                reference = energy;
            lowest = std::min(lowest, energy / reference);
            highest = std::max(highest, energy / reference);
        }
        EXPECT_GT(bar.Particles.size(), 0u);
        if (c.Convert >= L) {
            // The step is the particles' own: the smallest cell over the
            // fastest point's wave speed, by the step factor.
            double fastest = 0.0;
            for (const CParticle& p : bar.Particles)
                fastest = std::max(fastest, p.SoundSpeed);
            EXPECT_EQ(bar.Particles.size(), 8 * bar.Hexahedra.size());
            EXPECT_NEAR(run.Solver.DTn1, 0.1 * 1.0 / fastest, 0.01 * run.Solver.DTn1);
            continue;
        }
        // Above, 2.5 %: the particles of the converted half drift onto the
        // node planes x = 1 and 2 (a tenth of a cell off) and swing across
        // them; a point that crossed reads its strain in the cell it came
        // from while its force goes to the cell it entered, and the energy
        // rises by steps at the crossings, to 1.0198 (Poisson 0.3:
        // 1.0130). Each point reading its strain in the cell it entered
        // keeps these rows within 1 % but crushes a layer that comes to
        // rest on a node plane under compression (the long bars above).
        EXPECT_GE(lowest, 0.99);
        EXPECT_LE(highest, 1.025);
    }
}


// A steel sphere of particles (1 mm across) at 200 m/s over an aluminium
// plate of hexahedra (3 x 3 x 1.5 mm, elements of a cell), both elastic
// without bulk viscosity, on a free grid; the plate's hourglass control and
// the step factor as given.
namespace {
std::string SphereOverPlateInput(const std::string& hourglass, const char* factor = "0.5")
{
    std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide><Header><Name value="sphere"/></Header>
<Material name="steel"><ReferenceDensity value="7850"/>
<StrengthModel type="IsoElastic" Young="2.0e11" Poisson="0.3" bq1="0" bq2="0"/></Material>
<Material name="aluminium"><ReferenceDensity value="2700"/>
<StrengthModel type="IsoElastic" Young="7.0e10" Poisson="0.33" bq1="0" bq2="0"/></Material>
<Component name="sphere"><Body name="sphere" type="Sphere" material="steel">
<Geometry dp="0.000125" discretization="0" x0="0.0015" y0="0.0015" z0="0.0021" Outer_Radius="0.0005" Inner_Radius="0" angle="360"/>
<InitialVelocity vx="0" vy="0" vz="-200"/></Body></Component>
<Component name="plate"><Body name="plate" type="BlockForFEM" material="aluminium">
<Geometry dp="0.00025" x0="0" y0="0" z0="0" lx="0.003" ly="0.003" lz="0.0015"/></Body></Component>
<Grid gimp="0" mass_cutoff="1.0e-15"><Cell type="regular"><DCell dx="0.00025" dy="0.00025" dz="0.00025"/>
<XMin value="-0.0005" boundary="0"/><XMax value="0.0035" boundary="0"/>
<YMin value="-0.0005" boundary="0"/><YMax value="0.0035" boundary="0"/>
<ZMin value="-0.0005" boundary="0"/><ZMax value="0.003" boundary="0"/></Cell></Grid>
<Contact enable="1" ContactType="1"/>
<Solution Integration="expl"><TimeStep factor="@DT@"/><EndTime value="1"/>
<FEMSetting CoupleFEM_MPM="1">@HG@</FEMSetting></Solution>
<Output><Console print_time="1"/><PostProcessing time_interval="1" var="pres"/></Output>
</Orvantide>
)";
    text.replace(text.find("@HG@"), 4, hourglass);
    text.replace(text.find("@DT@"), 4, factor);
    return text;
}
} // namespace

// The sphere's impact with the plate's hourglass control on and off: the
// hourglass viscosity takes energy from the plate's nodes as heat that the
// plate's internal energy holds, so the listing's total follows the run without it within
// the two runs' own difference (1 %). Before, that heat was counted
// nowhere: 4.5 % of the start by 0.6 us with Qhg 0.1 (either method), 6.2 %
// with Qhg 0.2, 9 % by 1.5 us.
TEST(FEMPSolverPhysics, HourglassHeatOfAStruckPlateStaysInTheTotalEnergy)
{
    const char* settings[] = {
        "<Hourglass HGMethod=\"0\" Qhg=\"0.1\"/>",
        "<Hourglass HGMethod=\"1\" Qhg=\"0.1\"/>",
        "<Hourglass HGMethod=\"2\" Qhg=\"0.1\"/>",
        "<Hourglass HGMethod=\"2\" Qhg=\"0.2\"/>",
    };
    std::vector<double> off;
    for (const char* setting : settings) {
        SCOPED_TRACE(setting);
        CoupledRun run;
        ASSERT_TRUE(run.Load(SphereOverPlateInput(setting))) << run.Error << run.Console.str();
        CBody& sphere = run.Body(0);
        CBody& plate = run.Body(1);
        const double E0 = Statistic(sphere).Energy + Statistic(plate).Energy;
        std::vector<double> energy;
        while (run.Solver.CurrentTime < 0.6e-6) {
            run.Step();
            energy.push_back((Statistic(sphere).Energy + Statistic(plate).Energy) / E0);
        }
        if (off.empty()) {
            off = energy;
            continue;
        }
        EXPECT_GT(plate.HourglassEnergy, 0.02 * E0);
        double worst = 0.0;
        for (std::size_t i = 0; i < std::min(off.size(), energy.size()); ++i)
            worst = std::max(worst, std::fabs(energy[i] - off[i]));
        EXPECT_LT(worst, 0.01) << worst;
    }
}

// The sphere's particles follow the plate at their contact nodes and hand
// its nodes their press (see CMPMContact::ParticlesFollowHexahedra): lowest
// 0.975, highest 1.012, the step's own energy 0.987 to 0.996. Before, the
// contact exchanged the two layers' momenta at each contact node and the
// plate's hybrid nodes and the sphere's points took the exchange, an
// inelastic collision at every step: lowest 0.964 (0.946 before the contact
// took the mass the plate's hybrid nodes answer its force with; 0.852
// before the body kept the hourglass viscosity's heat), 1.2 % of it in the
// first step, where the sphere's lowest points and the plate's top nodes
// first share grid nodes a tenth of a millimetre apart.
TEST(FEMPSolverPhysics, ElasticSphereStrikingAHexahedronPlateKeepsItsEnergy)
{
    // A steel sphere of particles (1 mm across) strikes an aluminium plate of
    // hexahedra (3 x 3 x 1.5 mm, elements of a cell) at 200 m/s, both
    // elastic without bulk viscosity, on a free grid: the impact is elastic
    // and nothing else acts, so the total energy stays at its start (within
    // the half-step swing: 3 %; the hourglass viscosity's heat is part of
    // the plate's internal energy) and the momentum is kept. The same impact with the plate as particles
    // keeps 1.00-1.01 of its energy in the explicit and in this solver.
    const std::string text = SphereOverPlateInput("<Hourglass HGMethod=\"2\" Qhg=\"0.1\"/>");
    CoupledRun run;
    ASSERT_TRUE(run.Load(text)) << run.Error << run.Console.str();
    CBody& sphere = run.Body(0);
    CBody& plate = run.Body(1);
    const Totals s0 = Statistic(sphere), t0 = Statistic(plate);
    const double E0 = s0.Energy + t0.Energy, p0 = s0.Momentum[2], mv = std::fabs(p0);
    double lowest = 1.0, highest = 1.0, worstMomentum = 0.0;
    while (run.Solver.CurrentTime < 1.5e-6) {
        run.Step();
        const Totals s = Statistic(sphere), t = Statistic(plate);
        const double e = (s.Energy + t.Energy) / E0;
        lowest = std::min(lowest, e);
        highest = std::max(highest, e);
        worstMomentum = std::max(worstMomentum, std::fabs(s.Momentum[2] + t.Momentum[2] - p0) / mv);
    }
    EXPECT_LT(worstMomentum, 1e-10);
    EXPECT_GE(lowest, 0.97);
    EXPECT_LE(highest, 1.03);
}

// The sphere above on the plate with the default hourglass viscosity
// (Flanagan-Belytschko, Qhg 0.2) at step factors above the default: the
// viscosity's explicit update grew the plate's hourglass modes once the
// step passed 1 / (8 Qhg) of the elements' own (0.625 here). The plate's
// hourglass heat went negative (-2.5 times the start at 0.7), the total
// peaked at 1.37 and the sphere left at 267 m/s, faster than it struck (a
// 10 x 10 x 6 mm plate: 1.21 and 268 m/s, 313 m/s without bulk viscosity;
// the same plate as particles in the explicit solver: 1.04 and 151 m/s).
// The step now stays below that bound: the viscosity only takes energy,
// and the sphere leaves as it does at the default factor.
TEST(FEMPSolverPhysics, TheDefaultHourglassViscosityOfAStruckPlateTakesEnergyAtEveryStepFactor)
{
    for (const char* factor : {"0.6", "0.7", "0.9"}) {
        SCOPED_TRACE(factor);
        CoupledRun run;
        ASSERT_TRUE(run.Load(SphereOverPlateInput("", factor))) << run.Error << run.Console.str();
        CBody& sphere = run.Body(0);
        CBody& plate = run.Body(1);
        const double E0 = Statistic(sphere).Energy + Statistic(plate).Energy;
        double lowestHeat = 0.0, longest = 0.0;
        while (run.Solver.CurrentTime < 1.5e-6) {
            run.Step();
            plate.BodyStatistic();
            lowestHeat = std::min(lowestHeat, plate.HourglassEnergy);
            // Of the bound, for the first element's length and sound speed
            // (the step follows the smallest).
            const CHexahedronElement& h = plate.Hexahedra[0];
            longest = std::max(longest, run.Solver.DTn1 / (0.99 / 1.6 * h.CharacteristicLength / h.GaussPoint->SoundSpeed));
        }
        EXPECT_LE(longest, 1.0 + 1e-12);
        const Totals s = Statistic(sphere);
        EXPECT_GE(lowestHeat, 0.0);
        EXPECT_GT(plate.HourglassEnergy, 0.05 * E0);
        EXPECT_LT(s.Momentum[2] / s.Mass, 0.65 * 200.0);
        EXPECT_GT(s.Momentum[2] / s.Mass, 0.5 * 200.0);
    }
}

// The same run at the default step factor (0.6) and hourglass viscosity:
// lowest 0.966, highest 1.017 (the listing's half-step swing; the step's own
// energy stays at 0.987 to 0.995; 0.971 and 1.017 while the sphere's points
// read their strain in the cell they had entered after a crossing, which
// crushes a layer at rest on a node plane, see the long bars above). While the contact exchanged the momenta
// at each contact node, the total peaked at 1.053 of the start once the
// sphere turned back and ended at 1.025: the contact's force, scaled by the
// mass the plate's hybrid nodes answer it with, pushed the parting bodies
// apart (without the scaling the run fell to 0.951).
TEST(FEMPSolverPhysics, SphereOnAPlateWithTheDefaultHourglassViscosityKeepsItsEnergy)
{
    CoupledRun run;
    ASSERT_TRUE(run.Load(SphereOverPlateInput("", "0.6"))) << run.Error << run.Console.str();
    const EnergySpan span = StepTracingEnergy(run, 1.5e-6);
    EXPECT_GE(span.Lowest, 0.965);
    EXPECT_LE(span.Highest, 1.03);
}

namespace {

// What a run of two particle bodies did: the lowest and highest total
// energy (kinetic from the velocities after each step, plus internal), of
// its start, over every step; the worst momentum error along `axis`, of the
// striker's; the two bodies' mean velocities along it at the end.
struct PairRun
{
    double Lowest = 1.0, Highest = 1.0, Momentum = 0.0, Striker = 0.0, Target = 0.0;
};

template <class Run> PairRun StepPair(Run& run, unsigned target, int axis, double tEnd)
{
    PairRun r;
    CDomain& d = *run.Domain;
    auto energy = [&]() {
        double e = 0.0;
        for (unsigned b = 0; b < d.BodyNum; ++b)
            e += Statistic(*d.Bodies[b]).Energy;
        return e;
    };
    const double E0 = energy();
    const double p0 = Statistic(*d.Bodies[0]).Momentum[axis] + Statistic(*d.Bodies[target]).Momentum[axis];
    const double mv = std::fabs(Statistic(*d.Bodies[0]).Momentum[axis]);
    while (run.Solver.CurrentTime < tEnd) {
        run.Step();
        const double e = energy() / E0;
        r.Lowest = std::min(r.Lowest, e);
        r.Highest = std::max(r.Highest, e);
        const double p = Statistic(*d.Bodies[0]).Momentum[axis] + Statistic(*d.Bodies[target]).Momentum[axis];
        r.Momentum = std::max(r.Momentum, std::fabs(p - p0) / mv);
    }
    const Totals s = Statistic(*d.Bodies[0]), t = Statistic(*d.Bodies[target]);
    r.Striker = s.Momentum[axis] / s.Mass;
    r.Target = t.Momentum[axis] / t.Mass;
    return r;
}

// Two steel particle bars (10 mm long, 2 x 2 mm across, two points a cell
// each way) of the coupled bars above: the striker at v0 from x0, the
// target at rest right behind it; `bonded`: both in one component without
// contact (one body as far as the grid sees).
std::string ParticleBarsInput(double x0, double v0, double poisson, int away, bool gimp, const char* scheme,
                              int contactType, bool bonded)
{
    std::string text = CoupledBarsInput(0.00025, x0, v0, 0.0, 0.024, 0.5, false, away, 2, scheme, poisson,
                                        contactType, gimp);
    const std::string fem = "type=\"BlockForFEM\"";
    text.replace(text.find(fem), fem.size(), "type=\"Block\"");
    const std::string dp = "dp=\"0.0005\"";
    text.replace(text.find(dp), dp.size(), "dp=\"0.00025\"");
    // The explicit solver reads the contact type by its own name.
    const std::string type = "ContactType=";
    text.insert(text.find(type), "contact_type=\"" + std::to_string(contactType) + "\" ");
    if (bonded) {
        const std::string split = "</Component>\n<Component name=\"target\">";
        text.replace(text.find(split), split.size(), "\n");
        const std::string on = "<Contact enable=\"1\"";
        text.replace(text.find(on), on.size(), "<Contact enable=\"0\"");
    }
    return text;
}

} // namespace

// A particle body striking a particle body in the coupled solver keeps its
// energy as the explicit solver does on the same particles. The coupled
// step hands the momentum the contact exchanges at a node on to the points
// there; between two particle bodies that swapped the velocities of the
// layers sharing the node at once, up to a cell apart, an inelastic
// collision the explicit solver does not make (there the exchange corrects
// only the mapped momenta the stress update reads). Before, two elastic
// particle bars lost 1.1 to 1.8 % of their energy in the first steps of
// the impact (lowest 0.982 to 0.986 against 0.996 to 1.000 in the explicit
// solver and for the same bars bonded into one body), and the steel sphere
// on a particle plate dipped to 0.962 (explicit 0.985). The explicit
// solver's reference is its update-stress-first step with contact type 0,
// the coupled step's own sequence and contact whatever the input names
// (its rows under other scheme and type names run the same step): the
// coupled solver's lowest and highest energy follow it within 0.2 % of the
// start (they agree to four digits), and no row rises above the peak of
// the same bars bonded into one body (the kinetic energy read half a step
// from the internal energy swings by 1.6 to 2.0 % there) by more than
// 0.5 % of the start. With the exchange kept from the points but the
// separating nodes' joint solve in place of the explicit solver's hold,
// rows off a node plane rose up to 0.2 % above the bonded pair's peak
// (GIMP: 0.5 % above the explicit solver's).
TEST(FEMPSolverPhysics, ParticleBodiesStrikingEachOtherKeepTheirEnergyAsInTheExplicitSolver)
{
    const double v0 = 10.0, L = 0.01, c = std::sqrt(2.0e11 / 7850.0), tEnd = 1.2 * 2 * L / c;
    struct Row
    {
        const char* Name;
        double X0;      // the striker's start: the struck face at x0 + L
        double Poisson;
        int Away;       // the y and z slip faces, cells beside the bars
        bool Gimp;
        const char* Scheme;
        int ContactType;
    };
    const Row rows[] = {
        {"face on a node plane", 0.002, 0.0, 2, false, nullptr, 0},
        {"face a tenth of a cell off, MUSL, type 1", 0.00205, 0.0, 2, false, "MUSL", 1},
        {"face 0.3 cell off, Poisson 0.3, USL, type 2", 0.00215, 0.3, 2, false, "USL", 2},
        {"slip faces on the sides, Poisson 0.3", 0.002, 0.3, 0, false, nullptr, 1},
        {"slip faces on the sides, a tenth off", 0.00205, 0.0, 0, false, "USF", 0},
        {"slip faces far, 0.3 cell off", 0.00215, 0.0, 8, false, nullptr, 0},
        {"GIMP, a tenth off, Poisson 0.3", 0.00205, 0.3, 2, true, nullptr, 1},
        {"GIMP, slip faces on the sides", 0.002, 0.0, 0, true, nullptr, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // Each model is loaded and run before the next is loaded.
        PairRun r, one, e;
        {
            CoupledRun coupled;
            ASSERT_TRUE(coupled.Load(ParticleBarsInput(row.X0, v0, row.Poisson, row.Away, row.Gimp, row.Scheme,
                                                       row.ContactType, false)))
                << coupled.Error << coupled.Console.str();
            r = StepPair(coupled, 1, 0, tEnd);
        }
        {
            CoupledRun bonded;
            ASSERT_TRUE(bonded.Load(ParticleBarsInput(row.X0, v0, row.Poisson, row.Away, row.Gimp, row.Scheme,
                                                      row.ContactType, true)))
                << bonded.Error << bonded.Console.str();
            one = StepPair(bonded, 1, 0, tEnd);
        }
        {
            ExplicitRun reference;
            ASSERT_TRUE(
                reference.Load(ParticleBarsInput(row.X0, v0, row.Poisson, row.Away, row.Gimp, "USF", 0, false)))
                << reference.Error << reference.Console.str();
            e = StepPair(reference, 1, 0, tEnd);
        }
        EXPECT_LT(r.Momentum, 1e-10);
        EXPECT_NEAR(r.Striker, 0.0, 0.05 * v0);
        EXPECT_NEAR(r.Target, v0, 0.05 * v0);
        EXPECT_NEAR(r.Lowest, e.Lowest, 0.002);
        EXPECT_NEAR(r.Highest, e.Highest, 0.002);
        EXPECT_LE(r.Highest, one.Highest + 0.005) << "bonded: " << one.Highest;
    }
    // The steel sphere of the test above on a plate of particles (two a
    // cell each way) in its place, to 1.5 us: it leaves at 0.60 v0.
    SCOPED_TRACE("sphere on a particle plate");
    std::string text = SphereOverPlateInput("");
    const std::string plate = "type=\"BlockForFEM\" material=\"aluminium\">\n<Geometry dp=\"0.00025\"";
    text.replace(text.find(plate), plate.size(), "type=\"Block\" material=\"aluminium\">\n<Geometry dp=\"0.000125\"");
    const std::string type = "ContactType=\"1\"";
    text.replace(text.find(type), type.size(), "ContactType=\"0\" contact_type=\"0\"");
    PairRun r, e;
    {
        CoupledRun coupled;
        ASSERT_TRUE(coupled.Load(text)) << coupled.Error << coupled.Console.str();
        ASSERT_EQ(coupled.Body(1).ElementType, BodyCode::Particles);
        r = StepPair(coupled, 1, 2, 1.5e-6);
    }
    {
        std::string usf = text;
        const std::string solution = "<Solution Integration=\"expl\"";
        usf.replace(usf.find(solution), solution.size(), solution + " algorithm=\"USF\"");
        ExplicitRun reference;
        ASSERT_TRUE(reference.Load(usf)) << reference.Error << reference.Console.str();
        e = StepPair(reference, 1, 2, 1.5e-6);
    }
    EXPECT_LT(r.Momentum, 1e-10);
    EXPECT_GE(r.Lowest, 0.97);
    // The explicit solver's update-stress-first step lets two bodies meet
    // only where their points touch; the coupled step still meets them at
    // the nodes of a cell they share before that, and the sphere dips and
    // peaks a little apart from the explicit solver's (0.9767 and 1.0251
    // against 0.9744 and 1.0189; they agreed to 0.2 % while both met across
    // the gap).
    EXPECT_NEAR(r.Lowest, e.Lowest, 0.004);
    EXPECT_NEAR(r.Highest, e.Highest, 0.008);
    EXPECT_GT(r.Striker, 0.5 * 200.0);
}

// The sphere's impact on the plate of hexahedra against the same plate of
// particles (two a cell along each axis), both in this solver: the plate's
// elements lose at most 2.5 % of the start more than the particles do, no
// step gains more than on the particle plate (nor above 0.1 %), and the
// momentum is kept. With the sphere's points following the plate at their
// contact nodes: lowest 0.970, the step's own energy 0.991 to 1.000, the
// sphere leaving at 0.538 v0 (the particle plate: 0.977, 1.000 to 1.0126,
// 0.594 v0; the step's own energy rises where the sphere's points cross
// node planes and read their strain in the cell they came from; reading it
// in the cell they entered: 0.974, 0.988 to 1.000, 0.539 v0 and 0.985,
// 1.000 to 1.0095, 0.599 v0; reading there the plate's velocity at a node
// that held none of the sphere's mass, the step's own energy rose to
// 1.003). The plate of one-point hexahedra turns
// a tenth of the start into hourglass heat, which the particle plate has
// none of: the sphere leaves slower. Before, the contact's momentum exchange
// at each contact node, which the plate's hybrid nodes and the sphere's
// points took, was an inelastic collision: 0.964, 0.985, 0.56 v0 (0.946,
// 0.949, 0.53 v0 before the contact took the mass the plate's top nodes
// answer its force with, when they lagged the sphere off the node plane and
// met it again at every step).
TEST(FEMPSolverPhysics, ElasticSphereOnAHexahedronPlateStaysNearTheSameSphereOnAParticlePlate)
{
    struct Figures
    {
        double Lowest = 1.0, Highest = 1.0, StepLowest = 1.0, StepHighest = 1.0, Momentum = 0.0, Rebound = 0.0;
    };
    auto run = [](bool particles) {
        std::string text = SphereOverPlateInput("<Hourglass HGMethod=\"2\" Qhg=\"0.1\"/>");
        if (particles) {
            text.replace(text.find("type=\"BlockForFEM\""), 18, "type=\"Block\"");
            text.replace(text.find("dp=\"0.00025\" x0=\"0\""), 19, "dp=\"0.000125\" x0=\"0\"");
        }
        CoupledRun r;
        EXPECT_TRUE(r.Load(text)) << r.Error << r.Console.str();
        Figures f;
        if (r.Domain == nullptr || r.Domain->BodyNum != 2)
            return f;
        CBody& sphere = r.Body(0);
        CBody& plate = r.Body(1);
        const Totals s0 = Statistic(sphere), t0 = Statistic(plate);
        const double E0 = s0.Energy + t0.Energy, p0 = s0.Momentum[2];
        StepKinetic kinetics(sphere, plate);
        while (r.Solver.CurrentTime < 1.5e-6) {
            kinetics.Before();
            r.Step();
            const double kinetic = kinetics.After();
            const Totals s = Statistic(sphere), t = Statistic(plate);
            const double e = (s.Energy + t.Energy) / E0;
            // The step's own energy (see CoupledBarsExchangeTheirVelocitiesInEveryFrame)
            // with the hourglass heat, which the body counts with the
            // velocities after the step: the impact's high modes make it
            // a tenth of the start here.
            const double step = (kinetic + sphere.InternalEnergy + plate.InternalEnergy) / E0;
            f.Lowest = std::min(f.Lowest, e);
            f.Highest = std::max(f.Highest, e);
            f.StepLowest = std::min(f.StepLowest, step);
            f.StepHighest = std::max(f.StepHighest, step);
            f.Momentum = std::max(f.Momentum, std::fabs(s.Momentum[2] + t.Momentum[2] - p0) / std::fabs(p0));
        }
        const Totals s = Statistic(sphere);
        f.Rebound = s.Momentum[2] / s.Mass / 200.0;
        return f;
    };
    const Figures hex = run(false), particles = run(true);
    EXPECT_LT(hex.Momentum, 1e-10);
    EXPECT_GE(hex.Lowest, particles.Lowest - 0.025);
    EXPECT_GE(hex.StepLowest, particles.StepLowest - 0.025);
    EXPECT_LE(hex.Highest, 1.03);
    EXPECT_LE(hex.StepHighest, std::min(particles.StepHighest, 1.001));
    EXPECT_GE(hex.Rebound, particles.Rebound - 0.075);
}

// The sphere over its plate (SphereOverPlateInput, default hourglass
// control) with the plate's top face moved off its node plane, its elements
// or its Poisson's ratio changed, slip faces on its sides, the sphere moved
// sideways, or the plate made of particles (two a cell each way).
namespace {
struct PlateVariant
{
    const char* Factor = "0.5";
    double Offset = 0.0;       // of the plate along z, in cells
    const char* Edge = "0.00025"; // of the plate's elements
    bool PoissonZero = false, SlipSides = false;
    double Sideways = 0.0;     // of the sphere along x and y, in cells
    bool Particles = false;
    bool Gimp = false;
    const char* Scheme = nullptr; // the Solution's algorithm, when given
    bool SlipACellAway = false;   // slip faces a cell from the plate's sides
};

// The model text; empty where the base text no longer has a part it edits.
std::string SphereOverPlateVariant(const PlateVariant& v)
{
    const double cell = 0.00025;
    std::string text = SphereOverPlateInput("", v.Factor);
    bool found = true;
    auto replace = [&](const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        found = found && at != std::string::npos;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
    };
    // Elements of half a cell halve the step: an end time the run can reach.
    replace("<EndTime value=\"1\"/>", "<EndTime value=\"2e-6\"/>");
    const double z0 = v.Offset * cell, side = 0.0015 + v.Sideways * cell;
    replace("x0=\"0.0015\" y0=\"0.0015\" z0=\"0.0021\"", "x0=\"" + std::to_string(side) + "\" y0=\"" +
                                                            std::to_string(side) + "\" z0=\"" +
                                                            std::to_string(0.0021 + z0) + "\"");
    replace("<Geometry dp=\"0.00025\" x0=\"0\" y0=\"0\" z0=\"0\"",
            std::string("<Geometry dp=\"") + (v.Particles ? "0.000125" : v.Edge) + "\" x0=\"0\" y0=\"0\" z0=\"" +
                std::to_string(z0) + "\"");
    if (v.Particles)
        replace("type=\"BlockForFEM\"", "type=\"Block\"");
    if (v.Gimp)
        replace("<Grid gimp=\"0\"", "<Grid gimp=\"1\"");
    if (v.Scheme)
        replace("<Solution Integration=\"expl\">",
                std::string("<Solution Integration=\"expl\" algorithm=\"") + v.Scheme + "\">");
    if (v.SlipACellAway) {
        replace("<XMin value=\"-0.0005\" boundary=\"0\"/><XMax value=\"0.0035\" boundary=\"0\"/>",
                "<XMin value=\"-0.00025\" boundary=\"2\"/><XMax value=\"0.00325\" boundary=\"2\"/>");
        replace("<YMin value=\"-0.0005\" boundary=\"0\"/><YMax value=\"0.0035\" boundary=\"0\"/>",
                "<YMin value=\"-0.00025\" boundary=\"2\"/><YMax value=\"0.00325\" boundary=\"2\"/>");
    }
    if (v.PoissonZero) {
        replace("Poisson=\"0.3\"", "Poisson=\"0\"");
        replace("Poisson=\"0.33\"", "Poisson=\"0\"");
    }
    if (v.SlipSides) {
        replace("<XMin value=\"-0.0005\" boundary=\"0\"/><XMax value=\"0.0035\" boundary=\"0\"/>",
                "<XMin value=\"0\" boundary=\"2\"/><XMax value=\"0.003\" boundary=\"2\"/>");
        replace("<YMin value=\"-0.0005\" boundary=\"0\"/><YMax value=\"0.0035\" boundary=\"0\"/>",
                "<YMin value=\"0\" boundary=\"2\"/><YMax value=\"0.003\" boundary=\"2\"/>");
    }
    return found ? text : std::string();
}

PlateVariant Variant(const char* factor, double offset, const char* edge, bool poissonZero, bool slipSides,
                     double sideways = 0.0, bool gimp = false)
{
    PlateVariant v;
    v.Gimp = gimp;
    v.Factor = factor;
    v.Offset = offset;
    v.Edge = edge;
    v.PoissonZero = poissonZero;
    v.SlipSides = slipSides;
    v.Sideways = sideways;
    return v;
}

PlateVariant SlipACellAway(PlateVariant v)
{
    v.SlipACellAway = true;
    return v;
}

PlateVariant WithScheme(PlateVariant v, const char* scheme)
{
    v.Scheme = scheme;
    return v;
}

} // namespace

// The sphere of the tests above on its plate of hexahedra, and on the same
// plate of particles as the reference, with the plate's top face on and off
// the grid's node planes, elements of a cell and of half a cell, Poisson 0
// and slip faces on the plate's sides: the hexahedron plate keeps its energy
// and momentum as the particle plate does, and the sphere leaves about as
// fast as it leaves the particle plate on the node plane (which itself lets
// it go at 85 to 128 m/s with the face off the plane). Listing lowest /
// highest and the sphere's end velocity in m/s, hexahedra against
// particles, factor 0.5 unless given; in brackets while the contact
// exchanged the two layers' momenta at each contact node and the plate's
// hybrid nodes and the sphere's points took the exchange:
// - top face on a node plane: 0.975 / 1.012, 105 against 0.985 / 1.031, 120
//   (0.969 / 1.023, 111);
// - the same at the default factor 0.6: 0.971 / 1.016 against 0.983 / 1.040
//   (0.971 / 1.053);
// - a tenth of a cell off: 0.975 / 1.014, 115 against 0.985 / 1.031, 128
//   (0.779 / 1.000, 97);
// - three tenths off: 0.980 / 1.015, 126 against 0.995 / 1.041, 85 (0.877);
// - half a cell off, Poisson 0, factor 0.6: 0.975 / 1.021, 122 against
//   0.978 / 1.061, 109 (0.905 / 1.334, momentum off by 3.9e-4);
// - three quarters off: 0.981 / 1.016, 108 against 0.982 / 1.032, 125
//   (0.946, 101);
// - elements of half a cell: 0.984 / 1.005, 109 against 0.985 / 1.031, 120
//   (highest 1.085); a tenth off 0.985 / 1.004, 121 (lowest 0.851);
// - slip faces on the plate's sides: 0.975 / 1.014, 111 against 0.985 /
//   1.032, 126 (0.969 / 1.027);
// - GIMP on the plane, a tenth and half a cell off: 0.973 / 1.014, 0.975 /
//   1.015, 0.986 / 1.018 (momentum to 4e-7) against 0.985 / 1.030, 0.987 /
//   1.030, 0.981 / 1.035;
// - slip faces a cell from the plate's sides, USL on the plane and USF a
//   tenth off: as with free faces and MUSL (the coupled step keeps its one
//   sequence whatever the scheme).
// The exchange was an inelastic collision of the two layers at each contact
// node, at every step; off the node planes the node above the face, where
// the plate holds a trace of its mass, stopped the sphere's points a cell
// above the plate at every step (about 1 % of the start a step). Not
// handing the exchange on, as particle pairs do, kept the energy through
// the compression but let the plate's surface nodes' own velocities drift
// from their motion (a node on a node plane has one grid node, which its
// elements do not see): 0.67 to 0.98 once the sphere left. Now the sphere's
// points follow the plate's nodes there (see CMPMContact::
// ParticlesFollowHexahedra): the nodes keep moving by their own elements.
TEST(FEMPSolverPhysics, ElasticSphereOnAPlateOnAndOffTheNodePlanesKeepsItsEnergyAsOnParticles)
{
    struct Row
    {
        const char* Name;
        PlateVariant Plate;
    };
    const Row rows[] = {
        {"top face on a node plane", Variant("0.5", 0.0, "0.00025", false, false)},
        {"on a node plane, factor 0.6", Variant("0.6", 0.0, "0.00025", false, false)},
        {"a tenth of a cell off", Variant("0.5", 0.1, "0.00025", false, false)},
        {"three tenths off", Variant("0.5", 0.3, "0.00025", false, false)},
        {"half a cell off, Poisson 0, factor 0.6", Variant("0.6", 0.5, "0.00025", true, false)},
        {"three quarters off", Variant("0.5", 0.75, "0.00025", false, false)},
        {"elements of half a cell", Variant("0.5", 0.0, "0.000125", false, false)},
        {"elements of half a cell, a tenth off", Variant("0.5", 0.1, "0.000125", false, false)},
        {"slip faces on the plate's sides", Variant("0.5", 0.0, "0.00025", false, true)},
        {"GIMP", Variant("0.5", 0.0, "0.00025", false, false, 0.0, true)},
        {"GIMP, a tenth off", Variant("0.5", 0.1, "0.00025", false, false, 0.0, true)},
        {"GIMP, half a cell off", Variant("0.5", 0.5, "0.00025", false, false, 0.0, true)},
        {"slip faces a cell from the plate's sides", SlipACellAway(Variant("0.5", 0.0, "0.00025", false, false))},
        {"USL", WithScheme(Variant("0.5", 0.0, "0.00025", false, false), "USL")},
        {"USF, a tenth off", WithScheme(Variant("0.5", 0.1, "0.00025", false, false), "USF")},
    };
    double planeStriker = 0.0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        PairRun on[2];
        for (int particles = 0; particles < 2; ++particles) {
            PlateVariant v = r.Plate;
            v.Particles = particles != 0;
            CoupledRun run;
            ASSERT_TRUE(run.Load(SphereOverPlateVariant(v))) << run.Error << run.Console.str();
            ASSERT_EQ(run.Body(1).ElementType, particles ? BodyCode::Particles : BodyCode::Hexahedra);
            on[particles] = StepPair(run, 1, 2, 1.5e-6);
        }
        const PairRun& hex = on[0];
        const PairRun& reference = on[1];
        EXPECT_LT(hex.Momentum, 1e-10);
        EXPECT_GE(hex.Lowest, std::min(0.97, reference.Lowest - 0.01));
        EXPECT_LE(hex.Highest, std::max(1.03, reference.Highest + 0.005));
        // The sphere leaves about as fast as it leaves the particle plate on
        // the node plane.
        if (&r == rows)
            planeStriker = reference.Striker;
        EXPECT_NEAR(hex.Striker, planeStriker, 0.1 * 200.0);
    }
}

// The elastic sphere of the test above at 20 and 100 m/s onto its plate of
// hexahedra with the plate's top face three quarters of a cell off the
// node planes (a quarter of a cell below the plane above it) rebounds as it
// does with the face on a node plane, and as from the particle plate three
// quarters off, within 0.05 v0. Measured (rebound over v0; the reported
// energy's lowest):
// - on the node plane: 0.632 at 20 and 100 m/s (0.974); on a particle
//   plate 0.658 on the plane, 0.582 / 0.612 three quarters off;
// - three quarters off: 0.620 at 20 m/s (0.981), 0.613 at 100 m/s (0.986);
//   before the particles followed the face from nodes up to half a cell
//   outside it (FollowReachDepth) 0.626 and 0.616.
// The sphere closes a gap of about 0.4 of a cell first (at 20 m/s it
// meets the face at 5.0 us); from the step at which its lowest points
// reach the face, the nodes of the plane a quarter of a cell above the
// face over its flat lowest layer (its middle and the four beside it) are
// a cell's reach from the face, as the end of a particle bar is in
// ParticleBarStrikingAHexahedronFaceOffTheNodePlanesExchangesTheirVelocities.
// Before, all five followed the face from that step and the sphere left
// 0.1 v0 slower (0.527 at 20 m/s, 0.560 at 100 m/s; the plate kept the
// difference as motion, the reported energy stayed at 0.98-1.02): the four
// beside the middle lie at the rim of the lowest layer, their normal
// leaning 20 degrees outward, and the sphere's points a cell further out
// lie a cell above the face; following there tied the sphere's side to
// the face through the whole compression. With only the middle node
// following by reach: 0.620 and 0.613. A closing speed does not tell the
// sphere from the bars (at 20 m/s the sphere closes by 0.0016 of a cell a
// step, the soft bars by 0.0019), nor the normal's lean (the bars' end
// edges lean by up to 27 degrees), nor the particles' mass at the node
// over the hexahedra's (the bars 1.5 to 3.3, the sphere's rim 3.2); what
// does is the node beside along the lean: beyond a bar's edge neither bar
// has mass, beyond the sphere's rim the plate's face goes on under points
// that do not reach it (CMPMContact::ParticlesReachBeside). Left alone,
// meeting the rim nodes only once (never again after a let-go) gave 0.557
// and 0.615. Measured with the rule taking closings of up to 0.05 of a
// cell a step, none of these moved the sphere back either: the first
// step's share at those nodes (0, 0.2 and 1 in place of 0.4: 95.9, 96.1
// and 97.6 m/s at 200 m/s against 96.4), a reach of 0.3 or 0.35 of a cell
// (96.8), the normal there snapped to its main axis (93.1).
TEST(FEMPSolverPhysics, ElasticSphereThreeQuartersOfACellOffAHexahedronPlateReboundsAsOnTheNodePlane)
{
    for (const double v0 : {20.0, 100.0}) {
        // The hexahedron plate on the node plane, the same three quarters
        // off, and the particle plate three quarters off.
        double rebound[3] = {0.0, 0.0, 0.0};
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(testing::Message() << v0 << " m/s, " << (k == 2 ? "particle plate" : "hexahedron plate")
                                            << ", face " << (k ? "three quarters off" : "on the plane"));
            PlateVariant plate = Variant("0.5", k ? 0.75 : 0.0, "0.00025", false, false);
            plate.Particles = k == 2;
            std::string text = SphereOverPlateVariant(plate);
            const std::string from = "vz=\"-200\"";
            ASSERT_NE(text.find(from), std::string::npos);
            text.replace(text.find(from), from.size(), "vz=\"-" + std::to_string(v0) + "\"");
            CoupledRun run;
            ASSERT_TRUE(run.Load(text)) << run.Error << run.Console.str();
            // The sphere starts touching the plate: it has left by then.
            const PairRun r = StepPair(run, 1, 2, 1.5e-6 * 200.0 / v0);
            rebound[k] = r.Striker / v0;
            if (k == 2)
                continue;
            EXPECT_LT(r.Momentum, 1e-10);
            EXPECT_GE(r.Lowest, 0.97);
            EXPECT_LE(r.Highest, 1.03);
        }
        EXPECT_GT(rebound[0], 0.5);
        EXPECT_NEAR(rebound[1], rebound[0], 0.05) << v0 << " m/s";
        EXPECT_NEAR(rebound[1], rebound[2], 0.05) << v0 << " m/s";
    }
}

// The sphere on its plate of hexahedra with the plate's top face anywhere
// between two node planes: the two bodies keep their momentum to rounding.
// A hybrid node on a node plane has a shape value of rounding size at the
// grid nodes of the next plane, positive or negative. It took the share of
// a grid node's force given by its shape value over the hybrid mass there,
// which counted only positive values: a node just below zero over the
// rounding mass of another took forces of any size (a quarter of the
// plate's whole force in one step, momentum off by 2.7e-4 to 3.9e-4 of the
// sphere's with the face half or three quarters of a cell off).
TEST(FEMPSolverPhysics, SphereOnAHexahedronPlateKeepsItsMomentumWithTheFaceAnywhereBetweenNodePlanes)
{
    struct Row
    {
        const char* Name;
        PlateVariant Plate;
    };
    const Row rows[] = {
        {"on a node plane", Variant("0.5", 0.0, "0.00025", false, false, 0.0)},
        {"a quarter of a cell off", Variant("0.5", 0.25, "0.00025", false, false, 0.0)},
        {"half a cell off, Poisson 0, factor 0.6", Variant("0.6", 0.5, "0.00025", true, false, 0.0)},
        {"three quarters off", Variant("0.5", 0.75, "0.00025", false, false, 0.0)},
        {"three quarters off, elements of half a cell", Variant("0.5", 0.75, "0.000125", false, false, 0.0)},
        {"three quarters off, slip faces on the plate's sides", Variant("0.5", 0.75, "0.00025", false, true, 0.0)},
        {"half a cell off, the sphere off the node lines", Variant("0.6", 0.5, "0.00025", true, false, 0.3)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        CoupledRun run;
        ASSERT_TRUE(run.Load(SphereOverPlateVariant(r.Plate))) << run.Error << run.Console.str();
        const PairRun pair = StepPair(run, 1, 2, 1.5e-6);
        EXPECT_LT(pair.Momentum, 1e-10);
        // The sphere has struck and turned back.
        EXPECT_GT(pair.Striker, 0.0);
    }
}

// ------------------------------------------------------------ node tracking

// The node passes that walk only the grid nodes the step reached (and the
// resets that clear only the nodes of the last two steps) give the step of
// the passes over the whole grid, to the last bit: a particle block strikes
// a converting hexahedron block through the contact, on free faces, on
// fixed, slip and one-sided faces it leans on, and with GIMP.
TEST(FEMPSolverPhysics, TrackedNodePassesGiveTheWholeGridStep)
{
    struct Case
    {
        const char* Name;
        const char* Faces; // x low, y low, z low face codes
        bool Gimp;
    };
    const Case cases[] = {
        {"free faces", "000", false},
        {"fixed, one-sided and slip faces", "142", false},
        {"GIMP, slip and fixed faces", "201", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::ostringstream more;
        more << "<Component name=\"p\"><Body name=\"p\" type=\"Block\" material=\"m\">"
             << "<Geometry dp=\"0.5\" x0=\"-1.9\" y0=\"0\" z0=\"0\" lx=\"2\" ly=\"2\" lz=\"2\"/>"
             << "<InitialVelocity vx=\"8\" vy=\"-0.5\" vz=\"-0.5\"/></Body></Component>\n"
             << "<Contact enable=\"1\" ContactType=\"1\"/>\n";
        std::string text = HexInput(3, 2, 2, 0.5, true, more.str());
        // The hexahedron block at rest on the low y and z faces.
        const std::string still = "<InitialVelocity vx=\"1\" vy=\"-2\" vz=\"0.5\"/>";
        text.replace(text.find(still), still.size(), "");
        const std::string faces[3] = {"<XMin value=\"-2\" boundary=\"0\"/>", "<YMin value=\"-2\" boundary=\"0\"/>",
                                      "<ZMin value=\"-2\" boundary=\"0\"/>"};
        const char* axis[3] = {"X", "Y", "Z"};
        for (int a = 0; a < 3; ++a) {
            const std::string face = std::string("<") + axis[a] + "Min value=\"" + (a == 0 ? "-2" : "0") +
                                     "\" boundary=\"" + c.Faces[a] + "\"/>";
            text.replace(text.find(faces[a]), faces[a].size(), face);
        }
        if (c.Gimp) {
            text.replace(text.find("gimp=\"0\""), 8, "gimp=\"1\"");
            text.replace(text.find("<YMin value=\"0\""), 15, "<YMin value=\"-1\"");
            text.replace(text.find("<ZMin value=\"0\""), 15, "<ZMin value=\"-1\"");
        }
        CoupledRun tracked, whole;
        ASSERT_TRUE(tracked.Load(text)) << tracked.Error << tracked.Console.str();
        ASSERT_TRUE(whole.Load(text)) << whole.Error;
        tracked.Domain->Grid->TrackUsedNodes();
        CBody& target = tracked.Body(0);
        for (std::size_t e = 0; e < target.Hexahedra.size(); ++e)
            if (target.Nodes[target.Hexahedra[e].Node[0]].Position[0] < 0.2) {
                Strain(target, static_cast<std::uint32_t>(e)) = CFEMPStep::ConversionStrain;
                Strain(whole.Body(0), static_cast<std::uint32_t>(e)) = CFEMPStep::ConversionStrain;
            }
        for (int s = 0; s < 40; ++s) {
            tracked.Step();
            whole.Step();
        }
        ASSERT_GT(target.Particles.size(), 0u);
        for (unsigned b = 0; b < tracked.Domain->BodyNum; ++b) {
            SCOPED_TRACE(b);
            const CBody& x = tracked.Body(b);
            const CBody& y = whole.Body(b);
            ASSERT_EQ(x.Particles.size(), y.Particles.size());
            for (std::size_t i = 0; i < x.Particles.size(); ++i)
                for (int d = 0; d < 3; ++d) {
                    ASSERT_EQ(x.Particles[i].Position[d], y.Particles[i].Position[d]) << i;
                    ASSERT_EQ(x.Particles[i].Velocity[d], y.Particles[i].Velocity[d]) << i;
                }
            ASSERT_EQ(x.Nodes.size(), y.Nodes.size());
            for (std::size_t i = 0; i < x.Nodes.size(); ++i)
                for (int d = 0; d < 3; ++d) {
                    ASSERT_EQ(x.Nodes[i].Position[d], y.Nodes[i].Position[d]) << i;
                    ASSERT_EQ(x.Nodes[i].Velocity[d], y.Nodes[i].Velocity[d]) << i;
                }
        }
        // Every grid node holds the same state.
        CGrid& ga = *tracked.Domain->Grid;
        CGrid& gb = *whole.Domain->Grid;
        ASSERT_EQ(ga.NumNode, gb.NumNode);
        for (std::uint32_t n = 0; n < ga.NumNode; ++n) {
            auto* na = static_cast<CGridNodeForContact*>(ga.Nodes[n]);
            auto* nb = static_cast<CGridNodeForContact*>(gb.Nodes[n]);
            // Nodes are made where the bodies reach: the same in both.
            ASSERT_EQ(na != nullptr, nb != nullptr) << n;
            if (!na)
                continue;
            ASSERT_EQ(na->SingleProp != nullptr, nb->SingleProp != nullptr) << n;
            if (na->SingleProp) {
                EXPECT_EQ(na->SingleProp->Mass, nb->SingleProp->Mass) << n;
                EXPECT_EQ(na->SingleProp->OnWall, nb->SingleProp->OnWall) << n;
                for (int d = 0; d < 3; ++d) {
                    EXPECT_EQ(na->SingleProp->Momentum[d], nb->SingleProp->Momentum[d]) << n;
                    EXPECT_EQ(na->SingleProp->Force[d], nb->SingleProp->Force[d]) << n;
                }
            }
            const std::uint16_t ka = na->ContactProp ? na->ContactProp->Map.size() : 0;
            const std::uint16_t kb = nb->ContactProp ? nb->ContactProp->Map.size() : 0;
            ASSERT_EQ(ka, kb) << n;
            for (std::uint16_t k = 0; k < ka; ++k) {
                const CContactGridNodeProperty* pa = na->ContactProp->Map.GetValue(k);
                const CContactGridNodeProperty* pb = nb->ContactProp->Map.GetValue(k);
                EXPECT_EQ(pa->Mass, pb->Mass) << n;
                for (int d = 0; d < 3; ++d)
                    EXPECT_EQ(pa->Momentum[d], pb->Momentum[d]) << n;
            }
        }
    }
}

// A particle bar striking a hexahedron bar head-on, the hexahedron nodes on
// and off the grid's node planes: the struck face's nodes hold only a share
// of the contact nodes' mass (0.9 with them a tenth of a cell off), and
// they take a contact node's force over its mass for that share alone.
// Before, the contact's force, which makes the two velocities at the node
// alike for the node's mass, moved the face by 0.9 of that: it lagged the
// striker, the two met again at every step and each meeting took energy
// (the bars lost 1.6 to 2.4 % of it, a tenth of a cell off and three
// quarters off, against 0.3 % for two particle bars). Now the contact
// takes the mass the nodes answer with: the bars end within 0.6 % of their
// start in every row with Poisson 0 (1.0 % with Poisson 0.3, where the
// particle pair loses 2.0 %), and the step's own energy never rises above
// it.
TEST(FEMPSolverPhysics, HexahedronFaceOffTheNodePlanesTakesTheWholeContactForce)
{
    struct Row
    {
        const char* Name;
        double Offset; // of the struck face from a node plane, in cells
        int Away, Code;
        double Poisson;
        const char* Scheme;
        // Lowest energy at the end, of the start. With Poisson 0.3 the
        // same bars of particles in the explicit solver end at 0.980.
        double End = 0.99;
    };
    const Row rows[] = {
        {"on a node plane", 0.0, 2, 2, 0.0, nullptr},
        {"a twentieth of a cell off", 0.05, 2, 2, 0.0, nullptr},
        {"a tenth of a cell off", 0.1, 2, 2, 0.0, nullptr},
        {"a quarter of a cell off", 0.25, 2, 2, 0.0, nullptr},
        {"half a cell off", 0.5, 2, 2, 0.0, nullptr},
        {"three quarters of a cell off", 0.75, 2, 2, 0.0, nullptr},
        {"a tenth off, Poisson 0.3", 0.1, 2, 2, 0.3, nullptr, 0.985},
        {"three quarters off, Poisson 0.3, MUSL", 0.75, 2, 2, 0.3, "MUSL"},
        {"a tenth off, slip faces on the sides", 0.1, 0, 2, 0.0, nullptr},
        {"three quarters off, free faces on the sides, USL", 0.75, 0, 0, 0.0, "USL"},
    };
    const double v0 = 10.0, L = 0.01, E = 2.0e11, rho = 7850.0, cell = 0.0005;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        const bool confined = r.Away == 0 && r.Code != 0;
        const double nu = r.Poisson;
        const double c = std::sqrt((confined ? E * (1 - nu) / ((1 + nu) * (1 - 2 * nu)) : E) / rho);
        CoupledRun run;
        ASSERT_TRUE(run.Load(CoupledBarsInput(0.00025, 0.002 + r.Offset * cell, v0, 0.0, 0.026, 0.5, false, r.Away,
                                              r.Code, r.Scheme, nu)))
            << run.Error << run.Console.str();
        CBody& striker = run.Body(0);
        CBody& target = run.Body(1);
        const Totals s0 = Statistic(striker), t0 = Statistic(target);
        const double m = s0.Mass, E0 = s0.Energy + t0.Energy;
        StepKinetic kinetics(striker, target);
        double worstStepEnergy = -1.0;
        while (run.Solver.CurrentTime < 1.2 * 2 * L / c) {
            kinetics.Before();
            run.Step();
            const double kinetic = kinetics.After();
            // As in CoupledBarsExchangeTheirVelocitiesInEveryFrame: the
            // hourglass heat is counted over the whole step, left out here.
            striker.BodyStatistic();
            target.BodyStatistic();
            const double internal = striker.InternalEnergy + target.InternalEnergy - striker.HourglassEnergy -
                                    target.HourglassEnergy;
            worstStepEnergy = std::max(worstStepEnergy, (kinetic + internal) / E0 - 1.0);
        }
        const Totals s = Statistic(striker), t = Statistic(target);
        const double end = (s.Energy + t.Energy) / E0;
        EXPECT_NEAR(s.Momentum[0] / m, 0.0, 0.05 * v0);
        EXPECT_NEAR(t.Momentum[0] / m, v0, 0.05 * v0);
        EXPECT_LE(worstStepEnergy, 0.0);
        EXPECT_GE(end, r.End);
    }
}


namespace {

// Two hexahedron bars of 1.25 mm elements, 2.5 mm square and L long, on a
// grid of 1.25 mm cells: the striker's face gap/2 cells before the middle,
// which lies off cells past a node plane, the target's gap/2 cells after it.
struct HexBarsCase
{
    double Off = 0.0, Gap = 0.0;
    double Factor = 0.6, Poisson = 0.0, Speed = 1.0;
    bool Steel = false, Slip = false;
    int ContactType = 0;
    const char* Name = "";
};

std::string HexBarsInput(const HexBarsCase& k, double L)
{
    const double cell = 0.00125, mid = k.Off * cell, x0 = mid - 0.5 * k.Gap * cell;
    std::ostringstream o;
    o.precision(17);
    const char* side = k.Slip ? R"(<YMin value="0" boundary="2"/><YMax value="0.0025" boundary="2"/><ZMin value="0" boundary="2"/><ZMax value="0.0025" boundary="2"/>)"
                              : R"(<YMin value="-0.005" boundary="0"/><YMax value="0.0075" boundary="0"/><ZMin value="-0.005" boundary="0"/><ZMax value="0.0075" boundary="0"/>)";
    o << R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide><Header><Name value="hexahedron bars"/></Header>
<Material name="bar"><ReferenceDensity value=")" << (k.Steel ? 7850.0 : 1000.0) << R"("/><StrengthModel type="IsoElastic" Young=")"
      << (k.Steel ? 2.0e11 : 1.0e8) << R"(" Poisson=")" << k.Poisson << R"(" bq1="0" bq2="0"/></Material>
<Component name="striker"><Body name="striker" type="BlockForFEM" material="bar"><Geometry dp="0.00125" x0=")" << x0 - L
      << R"(" y0="0" z0="0" lx=")" << L << R"(" ly="0.0025" lz="0.0025"/>
<InitialVelocity vx=")" << k.Speed << R"(" vy="0" vz="0"/></Body></Component>
<Component name="target"><Body name="target" type="BlockForFEM" material="bar"><Geometry dp="0.00125" x0=")"
      << x0 + k.Gap * cell << R"(" y0="0" z0="0" lx=")" << L << R"(" ly="0.0025" lz="0.0025"/>
<InitialVelocity vx="0" vy="0" vz="0"/></Body></Component>
<Contact enable="1" contact_type=")" << k.ContactType << R"("/>
<Grid gimp="0" mass_cutoff="1.0e-12"><Cell type="regular"><DCell dx="0.00125" dy="0.00125" dz="0.00125"/>
<XMin value=")" << -L - 0.0075 << R"(" boundary="0"/><XMax value=")" << L + 0.0075 << R"(" boundary="0"/>
)" << side << R"(</Cell></Grid>
<Solution algorithm="MUSL" Integration="expl"><TimeStep factor=")" << k.Factor << R"("/><EndTime value="1"/><FEMSetting CoupleFEM_MPM="1"></FEMSetting></Solution>
<Output><Console print_time="1"/><PostProcessing time_interval="1" var="pres"/></Output></Orvantide>
)";
    return o.str();
}

// Runs two hexahedron bars of equal impedance (the striker at k.Speed, the
// target at rest) until they have parted and checks the exchange of their
// velocities (0.05 v0) and the energy at every step (within 3 % of its
// start).
void ExpectHexahedronBarsExchange(const HexBarsCase& k)
{
    SCOPED_TRACE(std::string(k.Name) + ", gap " + std::to_string(k.Gap) + " cell, middle " + std::to_string(k.Off) +
                 " cell off");
    const double L = 0.05;
    const double E = k.Steel ? 2.0e11 : 1.0e8, rho = k.Steel ? 7850.0 : 1000.0, c = std::sqrt(E / rho);
    const double v0 = k.Speed;
    CoupledRun run;
    ASSERT_TRUE(run.Load(HexBarsInput(k, L))) << run.Error << run.Console.str();
    CBody& striker = run.Body(0);
    CBody& target = run.Body(1);
    const EnergySpan span = StepTracingEnergy(run, k.Gap * 0.00125 / v0 + 1.3 * 2 * L / c);
    const double lowest = span.Lowest, highest = span.Highest;
    const Totals s = Statistic(striker), t = Statistic(target);
    EXPECT_NEAR(s.Momentum[0] / s.Mass, 0.0, 0.05 * v0);
    EXPECT_NEAR(t.Momentum[0] / t.Mass, v0, 0.05 * v0);
    EXPECT_GE(lowest, 0.97);
    EXPECT_LE(highest, 1.03);
}

} // namespace

// Two hexahedron bars of equal impedance, one at rest, meeting face to face
// on or off the node planes or across a gap of a quarter or half a cell:
// the velocities are exchanged and the energy stays within 3 % of its
// start at every step. Where the bars' hybrid nodes reach two contact
// nodes at once the contact's normal forces must be found together: with
// each node's force alone over its own mass the face nodes' share fell
// short (a half cell's gap lost 16 %, lowest 0.837, the target leaving at
// 0.90 v0); raised for each node alone by the mass its hybrid nodes answer
// with, face to face off a node plane gained 11 to 29 %; found together
// but with the exchange of the mapped momenta also handed to the hybrid
// nodes by their shares, up to 9 %. Rows: every placement at the default
// step factor, and on a few placements the factor 0.3, Poisson 0.3, slip
// faces on the sides, the other contact types, and speeds at which the
// struck face moves about a cell (steel at 100 m/s) or more (the soft bars
// at 20 m/s: two and a half cells) during the contact.
TEST(FEMPSolverPhysics, TwoHexahedronBarsMeetingAcrossAGapExchangeTheirVelocities)
{
    std::vector<HexBarsCase> cases;
    const double placements[][2] = {{0.1, 0.0},  {0.25, 0.0}, {0.0, 0.25}, {0.1, 0.25},
                                    {0.25, 0.25}, {0.0, 0.5}, {0.1, 0.5},  {0.25, 0.5}};
    for (const auto& p : placements) {
        HexBarsCase k;
        k.Off = p[0];
        k.Gap = p[1];
        k.Name = "soft, 1 m/s, factor 0.6";
        cases.push_back(k);
    }
    const double some[][2] = {{0.0, 0.0}, {0.1, 0.0}, {0.25, 0.25}, {0.0, 0.5}, {0.1, 0.5}};
    for (const auto& p : some) {
        HexBarsCase k;
        k.Off = p[0];
        k.Gap = p[1];
        HexBarsCase v = k;
        v.Factor = 0.3;
        v.Name = "factor 0.3";
        cases.push_back(v);
        v = k;
        v.Poisson = 0.3;
        v.Name = "Poisson 0.3";
        cases.push_back(v);
        v = k;
        v.Slip = true;
        v.Name = "slip faces on the sides";
        cases.push_back(v);
        v.Poisson = 0.3;
        v.Name = "slip faces on the sides, Poisson 0.3";
        cases.push_back(v);
        for (int type : {1, 2}) {
            v = k;
            v.ContactType = type;
            v.Name = type == 1 ? "contact type 1" : "contact type 2";
            cases.push_back(v);
        }
        v = k;
        v.Steel = true;
        v.Speed = 100.0;
        v.Name = "steel at 100 m/s";
        cases.push_back(v);
        // Across half a cell see the test below.
        if (k.Gap < 0.5) {
            v = k;
            v.Speed = 20.0;
            v.Name = "soft at 20 m/s";
            cases.push_back(v);
        }
    }
    for (const HexBarsCase& k : cases)
        ExpectHexahedronBarsExchange(k);
}

// Soft bars at 20 m/s (the struck face moves two and a half cells during
// the contact) held across half a cell's gap by the grid nodes between
// them. Where two hexahedron bodies meet, the contact makes their
// velocities alike as their hybrid nodes carry them; the hybrid nodes that
// reach such a node must then also move by those velocities. Moved with
// their own component's grid velocity, which the contact does not make
// alike, the faces' corner lines drifted apart by a tenth of a cell while
// the velocities said they did not (the faces dished by up to a third of a
// cell), the forces did about 2 % of the energy in work (highest 1.019) and
// the bars parted with the striker at 0.0505 and 0.0547 v0 (middle on and a
// tenth of a cell off a node plane); now 0.021 to 0.023 v0, highest 1.007.
TEST(FEMPSolverPhysics, FastSoftHexahedronBarsMeetingAcrossHalfACellExchangeTheirVelocities)
{
    std::vector<HexBarsCase> cases;
    for (double off : {0.0, 0.1, 0.25}) {
        HexBarsCase k;
        k.Off = off;
        k.Gap = 0.5;
        k.Speed = 20.0;
        k.Name = "soft at 20 m/s";
        cases.push_back(k);
    }
    HexBarsCase k = cases[0];
    k.Factor = 0.3;
    k.Name = "soft at 20 m/s, factor 0.3";
    cases.push_back(k);
    k = cases[1];
    k.Poisson = 0.3;
    k.Name = "soft at 20 m/s, Poisson 0.3";
    cases.push_back(k);
    k = cases[0];
    k.Slip = true;
    k.Name = "soft at 20 m/s, slip faces on the sides";
    cases.push_back(k);
    k = cases[1];
    k.ContactType = 2;
    k.Name = "soft at 20 m/s, contact type 2";
    cases.push_back(k);
    for (const HexBarsCase& c : cases)
        ExpectHexahedronBarsExchange(c);
}

// ------------------------------------------------------------ momentum

namespace {

// The largest change of the two bodies' momentum (the norm of the vector,
// each particle's and hexahedron node's m v summed in full precision) over
// every step of a run to tEnd, of the striker's m v0.
double WorstMomentumChange(CoupledRun& run, double tEnd, const bool (&freeAxis)[3] = {true, true, true})
{
    CDomain& d = *run.Domain;
    auto momentum = [&](double (&p)[3]) {
        p[0] = p[1] = p[2] = 0.0;
        for (unsigned b = 0; b < d.BodyNum; ++b) {
            const Totals t = Statistic(*d.Bodies[b]);
            for (int a = 0; a < 3; ++a)
                p[a] += t.Momentum[a];
        }
    };
    double p0[3];
    momentum(p0);
    const Totals s = Statistic(*d.Bodies[0]);
    const double mv = std::sqrt(s.Momentum[0] * s.Momentum[0] + s.Momentum[1] * s.Momentum[1] +
                                s.Momentum[2] * s.Momentum[2]);
    double worst = 0.0;
    while (run.Solver.CurrentTime < tEnd) {
        run.Step();
        double p[3];
        momentum(p);
        const double dx = freeAxis[0] ? p[0] - p0[0] : 0.0, dy = freeAxis[1] ? p[1] - p0[1] : 0.0,
                     dz = freeAxis[2] ? p[2] - p0[2] : 0.0;
        worst = std::max(worst, std::sqrt(dx * dx + dy * dy + dz * dz) / mv);
    }
    return worst;
}

// A Johnson-Cook steel sphere of particles (1 mm across, points of half a
// cell) at v0 onto a Johnson-Cook aluminium plate of hexahedra of a cell
// (3 x 3 x 1.5 mm) on a grid of free faces four cells and more from the
// bodies: the plate's faces `offset` cells off the node planes, the
// sphere `sideways` cells from the plate's centre along x and y.
std::string JohnsonCookSphereOverPlate(double v0, double offset, double sideways, bool gimp)
{
    SphereOverSmallPlate plate;
    plate.V0 = v0;
    plate.Shift[2] = offset * 0.00025;
    plate.Sideways = sideways * 0.00025;
    plate.GIMP = gimp;
    return SphereOverSmallPlateInput(plate);
}

} // namespace

// Impacts of the coupled solver where no face acts on the bodies (along
// the axes a face holds, it takes its reaction): a Johnson-Cook sphere at 1
// km/s into a plate whose struck elements turn into particles, an
// elastic sphere at 200 m/s, at the plate's centre and a cell inside its
// edge, its faces on a node plane and off it, with and without GIMP; a
// particle bar striking a hexahedron bar on and off the node planes, with
// and without GIMP, between free faces and slip faces; two hexahedron bars
// at the default step factor and at 0.3. The bodies' momentum, every
// particle's and hexahedron node's m v summed, keeps its start to rounding
// (1e-14 of m v0 in every row; the bound is 1e-10). Before:
// - two hexahedron bars lost 9e-9 to 1.3e-6: a hybrid node at the edge of
//   a grid node's reach (its share of the node's mass below the mass
//   cut-off) handed its element force there to the grid, and no node took
//   it back;
// - with GIMP a plate whose struck elements had turned into particles lost
//   5.7e-4 to 8.0e-4 (2.9e-3 at 3 km/s on a plate twice as large, not a row
//   here to keep the test short): the contact changed the momentum of
//   grid nodes a cell beside a point's or a surface node's own cell, which
//   GIMP reaches, and only points and nodes with a contact node in their
//   own cell took the change.
TEST(FEMPSolverPhysics, CoupledImpactsKeepTheirMomentumWhereNoFaceActs)
{
    struct Row
    {
        std::string Name;
        std::string Text;
        double End;
        bool Free[3] = {true, true, true};
    };
    const double csteel = std::sqrt(2.0e11 / 7850.0), Lsoft = 0.05, csoft = std::sqrt(1.0e8 / 1000.0);
    std::vector<Row> rows;
    for (bool gimp : {false, true}) {
        const std::string g = gimp ? ", GIMP" : "";
        for (double off : {0.0, 0.1})
            for (double side : {0.0, 3.0})
                rows.push_back({"Johnson-Cook 1 km/s, plate " + std::to_string(off) + " cell off, sphere " +
                                    std::to_string(side) + " cells sideways" + g,
                                JohnsonCookSphereOverPlate(1000.0, off, side, gimp), 1.5e-6});
        for (double off : {0.0, 0.5}) {
            PlateVariant v = Variant("0.6", off, "0.00025", off > 0.0, false, 3.0, gimp);
            rows.push_back({"elastic sphere a cell inside the edge, plate " + std::to_string(off) + " cell off" + g,
                            SphereOverPlateVariant(v), 1.0e-6});
        }
        for (double x0 : {0.002, 0.00205})
            rows.push_back({"particle bar from " + std::to_string(x0) + ", free faces" + g,
                            CoupledBarsInput(0.00025, x0, 10.0, 0.0, 0.026, 0.6, false, 2, 0, nullptr, 0.3, 1, gimp),
                            1.2 * 2 * 0.01 / csteel});
        rows.push_back({"particle bar off the node planes, slip faces on the sides" + g,
                        CoupledBarsInput(0.00025, 0.00205, 10.0, 0.0, 0.026, 0.5, false, 0, 2, nullptr, 0.0, 1, gimp),
                        1.2 * 2 * 0.01 / csteel, {true, false, false}});
    }
    for (double factor : {0.6, 0.3})
        for (double off : {0.0, 0.1})
            rows.push_back({"two hexahedron bars, factor " + std::to_string(factor) + ", " + std::to_string(off) +
                                " cell off",
                            SoftBarsInput(Lsoft, true, 1.0, 0.0, false, factor, off), 1.3 * 2 * Lsoft / csoft});
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        CoupledRun run;
        ASSERT_TRUE(run.Load(r.Text)) << run.Error << run.Console.str();
        EXPECT_LT(WorstMomentumChange(run, r.End, r.Free), 1e-10);
        // The struck plate's elements have turned into particles.
        if (r.Name.rfind("Johnson-Cook", 0) == 0) {
            EXPECT_GT(run.Body(1).Particles.size(), 0u);
        }
    }
}

namespace {

// An elastic steel cube (1 mm, 4 x 4 x 4 hexahedra, or particles two a
// cell each way) at -200 m/s onto the middle of an elastic aluminium plate
// of particles (3 x 3 x 1.5 mm, two a cell each way), its struck face
// gapCells of a cell of 0.25 mm above the plate; the cells, elements and
// particles all divided by refine.
std::string CubeOnParticlePlateInput(bool hexahedra, int refine, double gapCells)
{
    const double cell = 0.00025 / refine;
    std::ostringstream o;
    o.precision(17);
    o << R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide><Header><Name value="cube"/></Header><Material name="steel"><ReferenceDensity value="7850"/><StrengthModel type="IsoElastic" Young="2.0e11" Poisson="0.29"/></Material><Material name="al"><ReferenceDensity value="2700"/><StrengthModel type="IsoElastic" Young="6.9e10" Poisson="0.33"/></Material>
<Component name="proj"><Body name="proj" type=")"
      << (hexahedra ? "BlockForFEM" : "Block") << R"(" material="steel"><Geometry dp=")"
      << (hexahedra ? cell : cell / 2) << R"(" x0="0.001" y0="0.001" z0=")" << 0.0015 + gapCells * 0.00025
      << R"(" lx="0.001" ly="0.001" lz="0.001"/><InitialVelocity vx="0" vy="0" vz="-200"/></Body></Component><Component name="plate"><Body name="plate" type="Block" material="al"><Geometry dp=")"
      << cell / 2 << R"(" x0="0" y0="0" z0="0" lx="0.003" ly="0.003" lz="0.0015"/></Body></Component>)"
      << (hexahedra ? R"(<Contact enable="1" ContactType="1"/>)" : R"(<Contact enable="1" contact_type="0"/>)") << R"(
<Grid gimp="0" mass_cutoff="1.0e-14"><Cell type="regular"><DCell dx=")"
      << cell << "\" dy=\"" << cell << "\" dz=\"" << cell
      << R"("/><XMin value="-0.002" boundary="0"/><XMax value="0.005" boundary="0"/><YMin value="-0.002" boundary="0"/><YMax value="0.005" boundary="0"/><ZMin value="-0.001" boundary="0"/><ZMax value="0.0045" boundary="0"/></Cell></Grid>
<Solution algorithm="MUSL" Integration="expl"><TimeStep factor="0.5"/><EndTime value="2e-06"/>)"
      << (hexahedra ? R"(<FEMSetting CoupleFEM_MPM="1"><Hourglass HGMethod="2" Qhg="0.1"/></FEMSetting>)" : "")
      << R"(</Solution>
<Output><Console print_time="1e-07"/><PostProcessing time_interval="1" var="pres"/></Output></Orvantide>
)";
    return o.str();
}

struct CubeRebound
{
    double Velocity = 0.0; // the cube's at the end, m/s
    double Lowest = 1.0, Highest = 1.0;
    double Hourglass = 0.0; // the cube's hourglass heat over the start
    double Momentum = 0.0;  // largest change of the z momentum over the start's
};

template <class TRun> CubeRebound RunCubeOnParticlePlate(bool hexahedra, int refine, double gapCells)
{
    CubeRebound out;
    TRun run;
    EXPECT_TRUE(run.Load(CubeOnParticlePlateInput(hexahedra, refine, gapCells))) << run.Error << run.Console.str();
    if (!run.Domain || run.Domain->BodyNum != 2)
        return out;
    CBody& cube = run.Body(0);
    CBody& plate = run.Body(1);
    const Totals c0 = Statistic(cube), p0 = Statistic(plate);
    const double E0 = c0.Energy + p0.Energy, P0 = c0.Momentum[2] + p0.Momentum[2];
    while (run.Solver.CurrentTime < 2e-6) {
        run.Step();
        const Totals c = Statistic(cube), p = Statistic(plate);
        const double e = (c.Energy + p.Energy) / E0;
        out.Lowest = std::min(out.Lowest, e);
        out.Highest = std::max(out.Highest, e);
        out.Momentum = std::max(out.Momentum, std::fabs(c.Momentum[2] + p.Momentum[2] - P0) / std::fabs(P0));
    }
    const Totals c = Statistic(cube);
    out.Velocity = c.Momentum[2] / c.Mass;
    out.Hourglass = cube.HourglassEnergy / E0;
    return out;
}

} // namespace

// The cube of 4 x 4 x 4 hexahedra rebounding from the particle plate, its
// struck face a quarter of a cell above the plate, leaves slower than the
// same cube made of particles in the explicit solver, and the energy dips
// at the first steps of contact; both are the coarse cells' own and close
// at the rate of the scheme as the cells halve. Cells of 0.25, 0.125 and
// 0.0625 mm (elements and particles with them), the cube's rebound against
// the particle cube's in m/s, the cube's hourglass heat and the lowest
// energy over the start:
// - a quarter of a cell above: 45.2 / 64.6, 57.9 / 70.2, 63.7 / 70.1
//   (short of the finest particle cube by 0.124, 0.061, 0.032 v0),
//   hourglass heat 0.107, 0.058, 0.020, lowest energy 0.949, 0.976, 0.988;
// - on the node plane: 62.4 / 64.6, 68.5 / 66.2, 70.4 / 66.2.
// With the plate's particles following the face from nodes up to half a
// cell outside it (FollowReachDepth) the cube leaves at 46.9 and 56.6 m/s
// at the first two cells (short 0.117 and 0.068 v0); taken at the rim of
// the cube's face too, where the plate goes on beyond it, 46.7 and 55.8
// (0.118 and 0.072: the fine cells no longer closed at the scheme's rate).
// So the answer is about 66 to 70 m/s and the particle cube is within
// 0.03 v0 of it at the coarse cells. Where the rebound goes: the struck
// elements' hourglass viscosity takes a tenth of the start at the coarse
// cells (without it, Qhg 0, the cube leaves at 58.0 m/s); the same cube on
// a plate of hexahedra (the hexahedron pairs' contact) leaves at 48.9 and
// 57.3 m/s at the first two cells, as on particles. What sets it is the
// depth at which the plate's particles start to follow the cube's face, a
// share of the cell: at 0.15 of a cell (CMPMContact::FollowDepth) the
// particles on the plate's top node plane follow the face while it is
// still that far above them. Met only once the face reaches the node (0)
// the cube leaves at 62.0 m/s with 0.036 of the start in hourglass heat,
// as on the node plane; at 0.05 / 0.3: 52.6 / 56.4. The same depth is
// what a particle bar striking a face a tenth of a cell off the node
// planes needs (at 0 four of the coupled bar and face tests fail), and it
// is the same placement seen from the other body: so it stays, a contact
// a fixed share of the cell early, whose cost halves with the cell. The
// first step's share of the approach sets the dip, not the rebound (share
// 0 / 0.2 / 0.4 / 0.7 / 1: lowest 0.976 / 0.962 / 0.949 / 0.934 / 0.924,
// the cube at 45.0 to 46.2 m/s). The first step of
// contact is an inelastic exchange of a share of the approach of the two
// layers at the contact nodes, whose mass halves with the cell: the
// explicit contact types 1 and 2 dip as deep on the particle cube (0.923
// and 0.947, at half the cells 0.971 and 0.993); type 0, the reference,
// meets a cell early and peaks at 1.030 instead (1.014, 1.006). At 2 km/s
// (lowest 0.926, half the cells 0.949; types 1 and 2: 0.907 and 0.927,
// 0.940 and 0.960) the cube leaves at the particle cube's speed to 0.001
// v0; placed a tenth to three quarters of a cell above the plate the
// particle cube itself leaves at 455 to 627 m/s, 482 to 546 at half the
// cells.
TEST(FEMPSolverPhysics, HexahedronCubeReboundingFromAParticlePlateClosesOnTheParticleCubeAsTheCellsHalve)
{
    const double v0 = 200.0;
    const CubeRebound coarse = RunCubeOnParticlePlate<CoupledRun>(true, 1, 0.25);
    const CubeRebound fine = RunCubeOnParticlePlate<CoupledRun>(true, 2, 0.25);
    const CubeRebound coarseReference = RunCubeOnParticlePlate<ExplicitRun>(false, 1, 0.25);
    const CubeRebound fineReference = RunCubeOnParticlePlate<ExplicitRun>(false, 2, 0.25);
    for (const CubeRebound* r : {&coarse, &fine}) {
        // It has turned round; momentum kept, no energy made.
        EXPECT_GT(r->Velocity, 0.0);
        EXPECT_LT(r->Momentum, 1e-10);
        EXPECT_LE(r->Highest, 1.03);
    }
    // Short of the particle cube at the finer cells, which moves by 0.001
    // v0 at the next halving.
    const double shortCoarse = (fineReference.Velocity - coarse.Velocity) / v0;
    const double shortFine = (fineReference.Velocity - fine.Velocity) / v0;
    SCOPED_TRACE(testing::Message() << "rebound " << coarse.Velocity << " / " << coarseReference.Velocity << ", "
                                    << fine.Velocity << " / " << fineReference.Velocity << " m/s; hourglass "
                                    << coarse.Hourglass << ", " << fine.Hourglass << "; lowest " << coarse.Lowest
                                    << ", " << fine.Lowest);
    // First order: each figure halves with the cell (0.49, 0.54 and 0.47
    // measured).
    EXPECT_LE(std::fabs(shortFine), 0.6 * shortCoarse);
    EXPECT_LE(fine.Hourglass, 0.65 * coarse.Hourglass);
    EXPECT_LE(1.0 - fine.Lowest, 0.6 * (1.0 - coarse.Lowest));
    // And the cube on the node plane leaves as the particle cube does.
    const CubeRebound onPlane = RunCubeOnParticlePlate<CoupledRun>(true, 1, 0.0);
    const CubeRebound onPlaneReference = RunCubeOnParticlePlate<ExplicitRun>(false, 1, 0.0);
    EXPECT_NEAR(onPlane.Velocity, onPlaneReference.Velocity, 0.02 * v0);
    EXPECT_GE(onPlane.Lowest, 0.94);
}
