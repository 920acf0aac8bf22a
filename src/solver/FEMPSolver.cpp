#include "solver/FEMPSolver.h"

#include "body/Body.h"
#include "domain/Domain.h"
#include "domain/Exception.h"
#include "domain/Grid.h"
#include "domain/GridNode.h"
#include "input/ParseXMP.h"
#include "input/SetUpRefusals.h"
#include "material/MatPlastic.h"
#include "mpm/Clock.h"
#include "mpm/WriteResult.h"
#include "solver/Contact.h"
#include "solver/ParticleSolverSettings.h"
#include "solver/StepSizeScan.h"
#include "solver/step/FEMPStep.h"
#include "solver/step/FEMStep.h"
#include "solver/step/MPMStep.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Whether a body has particles that take part in the step: a hexahedron
// body whose elements eroded before they converted has particles, but all
// of them eroded.
inline bool HasLiveParticles(const CBody& body)
{
    for (const CParticle& p : body.Particles)
        if (!p.Eroded && !p.OutOfGrid)
            return true;
    return false;
}

inline bool IsHexahedra(const CBody& body)
{
    return body.ElementType == BodyCode::Hexahedra;
}

// A particle body, or a hexahedron body whose elements have all converted.
inline bool OfParticles(const CBody& body)
{
    return body.ElementType == BodyCode::Particles || body.AllElementsConverted();
}

// Whether at least two contact components hold active particle bodies (or
// hexahedron bodies turned wholly into particles) and no other active body
// (the pairs the contact treats as the explicit solver does). One walk over
// the bodies: kinds[c] marks what component c holds (scratch, kept between
// steps).
bool TwoParticleComponents(const CDomain& domain, std::vector<std::uint8_t>& kinds)
{
    constexpr std::uint8_t particles = 1, other = 2;
    kinds.clear();
    for (unsigned b = 0; b < domain.BodyNum; ++b) {
        const CBody& body = *domain.Bodies[b];
        if (body.Deactive)
            continue;
        if (body.ComIDForContact >= kinds.size())
            kinds.resize(body.ComIDForContact + 1u, 0);
        kinds[body.ComIDForContact] |= OfParticles(body) ? particles : other;
    }
    unsigned found = 0;
    for (const std::uint8_t k : kinds)
        if (k == particles && ++found == 2)
            return true;
    return false;
}

} // namespace

CFEMPSolver::CFEMPSolver() : MPMStep(new CMPMStep), FEMPStep(new CFEMPStep), FEMStep(new CFEMStep)
{
    m_WatchKind = CConservationWatch::Kind::Coupled;
}

CFEMPSolver::~CFEMPSolver()
{
    delete MPMStep;
    delete FEMPStep;
    delete FEMStep;
    delete MPMContact;
}

void CFEMPSolver::Initial(CParseXMP* input, std::ostream& log, int testSteps, CDomain* domain)
{
    // Bars, membranes, shell particles, cylinder membranes and shells keep
    // nodes this solver neither maps nor moves.
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        const std::uint16_t code = domain->Bodies[b]->ElementType;
        if (code != BodyCode::Particles && code != BodyCode::Hexahedra) {
            const char* message = SetUpRefusal::CoupledTakesParticlesAndHexahedra();
            *Console << message << std::endl;
            log << message << std::endl;
            throw CException(message, "src/solver/FEMPSolver", __LINE__, __DATE__, __TIME__).Shown(true, true);
        }
    }
    // The coupled step moves every particle by the grid: a rigid body's own
    // motion has no place in it.
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        const CBody& body = *domain->Bodies[b];
        if (body.MatID < 1 || body.MatID > input->Materials.size())
            continue;
        const CParseXMP::MaterialProp& material = input->Materials[body.MatID - 1];
        if (material.StrengthModel != "Rigid")
            continue;
        std::string keyword = body.TypeName;
        for (const CParseXMP::BodyProp& r : input->Bodies)
            if (r.Name == body.Title)
                keyword = r.Type;
        const std::string message = "*** Input Error *** Material " + material.name + " (" + material.StrengthModel +
                                    ") cannot be used by the " + keyword + " body " + body.Title;
        *Console << message << std::endl;
        log << message << std::endl;
        throw CException(message, "src/solver/FEMPSolver", __LINE__, __DATE__, __TIME__).Shown(true, true);
    }
    CSolver::Initial(input, log, testSteps, domain);
    CalBoundaryForce = input->Output.BoundaryForce;
    CParseXMP::SolutionProp& s = input->Solution;
    ParticleSolverSettings::ReadSchemeAndVelocityCap(*this, s, *Console, log);
    ParticleSolverSettings::ReadStepSettings(*this, s, *Console, log);
    ParticleSolverSettings::ReadMembraneSettings(*this, s, log);
    MPMClearGridInterval = 0;
    ParticleSolverSettings::SmallestClearInterval(*input, MPMClearGridInterval);

    ParticleSolverSettings::MakeGridContact(*this, MPMContact, input, domain, log);

    const unsigned char maxNodes = static_cast<unsigned char>(domain->Grid && domain->Grid->GIMP ? 27 : 8);
    for (CStep* step : {static_cast<CStep*>(MPMStep), static_cast<CStep*>(FEMPStep), static_cast<CStep*>(FEMStep)}) {
        step->SetConsole(*Console);
        step->WarnIE = WarnIE;
        step->WarnVol = WarnVol;
        step->WarnLevel = WarnLevel;
    }
    FEMStep->FEMInitialFromSolution(input);
    // The hexahedron nodes here also take the grid's and the particles'
    // forces: the hourglass viscosity stays within what a step can bear.
    FEMStep->HourglassWithinStep = true;
    // The global boundary condition holds here as in the finite element
    // solver.
    const std::uint32_t fixed = FEMStep->FEMIniitalBoundaryCondition(domain);
    if (FEMStep->GlobalBoundary)
        log << "Global boundary condition fixes " << fixed << " nodes" << std::endl;
    MPMStep->Initial(input, maxNodes);
    FEMPStep->Initial(input, maxNodes);
    // The step's sequence is the USF one (stresses before the grid forces,
    // points moved in the motion phase): with the scheme of the input the
    // particles' stress update would copy a new-position triple that the
    // motion phase writes only afterwards (nothing yet in the first step), and
    // hybrid nodes would keep lagging behind their velocity. Both steps move
    // their points directly.
    MPMStep->MPMScheme = MPMUpdate::USF;
    FEMPStep->MPMScheme = MPMUpdate::USF;
    MPMScheme = MPMUpdate::USF;
    // Under that sequence a point that crossed a node plane since its last
    // stress update reads its strain in the cell it came from, as in the
    // explicit solver's USF step: without it a compressed layer of a
    // particle bar that came to rest on a node plane was crushed from step
    // to step (a 0.1 m soft bar striking a hexahedron bar reached 818 times
    // its start).
    MPMStep->StrainWhereCrossed = true;
    // There too a point near a node plane takes its gradients along that
    // axis blended towards the two cells' mean, in its force and its strain
    // alike, as in the explicit solver's step (here in a narrower band,
    // CoupledNodePlaneBand): else a particle bar's end layer pressing a
    // hexahedron face turns its press into a pull as its points cross a
    // node plane, and the bars part short of the exchange.
    MPMStep->SmoothAtNodePlanes = true;
    MPMStep->NodePlaneBand = CMPMStep::CoupledNodePlaneBand;
    // The particle passes read the nodal velocities and accelerations from
    // the step's table of them, filled once per pass (the same doubles as
    // the nodes hold), instead of asking each node for its component.
    MPMStep->UseNodeMotionCache = true;
    // The listing and the watch take the energy of the instant of every
    // body: the particles' and the hexahedron nodes' kinetic energy of the
    // velocities before and after the step's update, with the internal
    // energy of the stresses the step's forces came from (see
    // CBody::KineticShift). Under the step's sequence (stresses first) the
    // elements and the points book no work ahead of the instant but the
    // hourglass viscosity's second half step.
    MPMStep->BookInstant = FEMPStep->BookInstant = FEMStep->BookInstant = true;
}

double CFEMPSolver::TimeStepSize(CDomain* domain)
{
    MaxWaveSpeed = 0.0;
    StepSizeScan::HexahedronLimit hex;
    double ratio = 1.0;
    // The grid's held faces stop a hexahedron body's nodes as a rigid wall
    // does: an element moving into one from within a cell of it counts the
    // shock the face drives into it (a Johnson-Cook cube of hexahedra onto
    // a fixed, slip or one-sided face at 3 km/s ran away in its second
    // step of contact, to millions of times its energy).
    StepSizeScan::WallShock faces;
    if (const CGrid* g = domain->Grid)
        faces = StepSizeScan::HeldFaceShock(*g);
    const CContactApproach* meet = MarkHexahedronApproaches(domain) ? &m_Approach : nullptr;
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        CBody& body = *domain->Bodies[b];
        if (body.Deactive)
            continue;
        auto take = [&](double speed, std::size_t i) {
            if (speed > MaxWaveSpeed) {
                MaxWaveSpeed = speed;
                DTControlBody = static_cast<std::uint16_t>(b);
                DTControlParticle = static_cast<std::uint32_t>(i);
            }
        };
        switch (body.ElementType) {
        case BodyCode::Bars: StepSizeScan::Bars(body, TimeStepByCp, take); break;
        case BodyCode::Membranes: StepSizeScan::Membranes(body, TimeStepByCp, take); break;
        case BodyCode::Hexahedra:
            // A converted element lives on as particles: its frozen shape
            // sets no step, its particles set one as any particle does (so
            // a body whose elements have all converted keeps a step).
            faces.Viscosity = StepSizeScan::Viscosity(*domain, body);
            StepSizeScan::Hexahedra(body, b, *Console, true, hex, ratio, faces, meet);
            FEMStep->MinFaceAreaRatio = ratio;
            StepSizeScan::Particles(body, TimeStepByCp, faces, take);
            break;
        default:
            faces.Viscosity = StepSizeScan::Viscosity(*domain, body);
            StepSizeScan::Particles(body, TimeStepByCp, faces, take);
            break;
        }
    }
    const CGrid* grid = domain->Grid;
    double dtP = MaxWaveSpeed > 0.0 && grid ? grid->MinCellSize / MaxWaveSpeed : 1.0e10;
    if (Contact != 0 && MPMContact && grid)
        for (int a = 0; a < 3; ++a) {
            const double v = MPMContact->MaxContactVelocity[a];
            if (v != 0.0)
                dtP = std::min(dtP, grid->DCell[a] / v);
        }
    // So do particles closing on the hexahedra they follow: that bound is
    // the step itself, whatever the step factor.
    if (Contact != 0 && MPMContact && DTScale > 0.0)
        dtP = std::min(dtP, MPMContact->FollowStepBound() / DTScale);
    // The hexahedra's hourglass viscosity bounds their step as well.
    hex.Step *= FEMStep->HourglassStepShare(DTScale);
    const double dt = std::min(dtP, hex.Step);
    if (dt == hex.Step) {
        MaxWaveSpeed = hex.Speed;
        DTControlBody = hex.Body;
        DTControlParticle = hex.Element;
    }
    return dt;
}

bool CFEMPSolver::MarkHexahedronApproaches(CDomain* domain)
{
    CGrid* grid = domain->Grid;
    if (Contact == 0 || !MPMContact || !grid)
        return false;
    // The components that hold a hexahedron body; the marks need two.
    unsigned coms = 0;
    m_HexahedronComs.assign(m_HexahedronComs.size(), 0);
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        const CBody& body = *domain->Bodies[b];
        if (body.Deactive || !IsHexahedra(body))
            continue;
        const std::uint16_t com = body.ComIDForContact;
        if (m_HexahedronComs.size() <= com)
            m_HexahedronComs.resize(com + 1u, 0);
        coms += m_HexahedronComs[com] ? 0u : 1u;
        m_HexahedronComs[com] = 1;
    }
    if (coms < 2)
        return false;
    // A field's velocity at a node that holds a sliver of its mass is no
    // measure of its motion (the forces there are the cell's gradients', not
    // its shape values'; it read 5000 km/s for cubes meeting at 1 km/s): two
    // bodies close no faster than their fastest nodes and points together.
    double fastest = 0.0;
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        const CBody& body = *domain->Bodies[b];
        if (body.Deactive)
            continue;
        auto take = [&](const double* v) { fastest = std::max(fastest, v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); };
        for (const CParticle& p : body.Particles)
            if (!p.Eroded && !p.OutOfGrid)
                take(p.Velocity);
        if (IsHexahedra(body))
            for (const CMPMFENode& n : body.Nodes)
                if (!n.OutOfGrid)
                    take(n.Velocity);
    }
    // The grid holds the last step's fields; before the first step it holds
    // none, and the hexahedra's surface nodes are mapped for the marks
    // alone (bodies that start within a cell of each other meet in the
    // first step).
    const bool first = !m_GridMapped;
    if (first)
        for (unsigned b = 0; b < domain->BodyNum; ++b)
            if (!domain->Bodies[b]->Deactive && IsHexahedra(*domain->Bodies[b]))
                FEMPStep->GridMomentumInitialForFEM(domain, b);
    // Each body moves less than a cell in a step, but two bodies closing
    // can each cross a node plane in the same step: marked two nodes out,
    // every approach is seen a step before the two share a node. Only
    // their closing counts: once the faces have stopped, the elements' own
    // step holds their press.
    CContactApproach::Options marks;
    marks.Cap = 2.0 * std::sqrt(fastest);
    marks.Counted = &m_HexahedronComs;
    marks.Reach = 2;
    marks.Closing = true;
    m_Approach.Mark(*grid, marks);
    if (first)
        grid->NodeListClear(false);
    return true;
}

void CFEMPSolver::ClearGrid(CDomain* domain)
{
    const bool purge = MPMClearGridInterval != 0 && IStep % MPMClearGridInterval == 0;
    domain->Grid->NodeListClear(!purge);
}

// The node passes act only on nodes that hold values in this step: once the
// grid tracks them they walk its list of those, in node order.
void CFEMPSolver::ApplyGridBoundary(CDomain* domain)
{
    domain->Grid->ForEachUsedNode([](CGridPoint* n) {
        if (!n->IsFree())
            n->ApplyBoundaryConditions();
    });
}

void CFEMPSolver::IntegrateGrid(CDomain* domain)
{
    CGrid* grid = domain->Grid;
    if (CalBoundaryForce) {
        grid->IntegrateMomentumWithBoundaryForce(DTx, DTn1);
        return;
    }
    const double dt = DTx;
    grid->ForEachUsedNode([dt](CGridPoint* n) { n->IntegrateMomentum(dt); });
}

void CFEMPSolver::PrepareContact(CDomain* domain)
{
    if (!MPMContact)
        return;
    // Every grid node that holds values is a contact candidate (the
    // hexahedra's nodes add components the particle step does not list).
    CGrid* grid = domain->Grid;
    MPMContact->CandidateNodes = grid->UsedNodesKnown() ? &grid->UsedNodes() : nullptr;
    MPMContact->PointCells = &MPMStep->PointCells;
    MPMContact->PointCellStart = &MPMStep->PointCellStart;
}

void CFEMPSolver::ComputationalProcessConvertFEMP(CDomain* domain)
{
    RunStep(domain, Sequence::Convert);
}

void CFEMPSolver::ComputationalProcess(CDomain* domain)
{
    RunStep(domain, Sequence::Plain);
}

void CFEMPSolver::ComputationalProcessReinforcedCFEMP(CDomain* domain)
{
    RunStep(domain, Sequence::Reinforced);
}

void CFEMPSolver::ComputationalProcessCoupledFEMP(CDomain* domain)
{
    RunStep(domain, Sequence::Coupled);
}

void CFEMPSolver::RunStep(CDomain* domain, Sequence kind)
{
    MPMStep->CommunicateWithSolution(this);
    FEMPStep->CommunicateWithSolution(this);
    FEMStep->CommunicateWithSolution(this);
    // The faces' holds of the hexahedra's nodes add to the faces' sums.
    FEMPStep->CalBoundaryForce = CalBoundaryForce;
    ClearGrid(domain);
    m_GridMapped = true;
    const unsigned nb = domain->BodyNum;
    // The bodies' shifts of their energies are this step's (the hexahedron
    // node updates add theirs to those of the body's particles).
    for (unsigned b = 0; b < nb; ++b)
        domain->Bodies[b]->KineticShift = domain->Bodies[b]->WorkAhead = 0.0;
    auto body = [&](unsigned b) -> CBody& { return *domain->Bodies[b]; };
    const bool contact = Contact != 0 && MPMContact;
    // The hexahedron bodies whose particles (their converted elements) are
    // mapped in this step. Where all of them had eroded, the nodes the
    // converted elements left were still put on the grid as points among
    // them, their elements reading the grid's velocity where no particle
    // was: the strike gained energy as the plate's eroded layers went
    // (1.0052 of the start at 3 km/s, without erosion 1.000).
    std::vector<char> live(nb, 0);
    for (unsigned b = 0; b < nb; ++b)
        live[b] = IsHexahedra(body(b)) && HasLiveParticles(body(b));
    auto hasParticles = [&](unsigned b) { return live[b] != 0; };
    // Only the step with conversion steps a hexahedron body's particles; it
    // and the transition-node sequence move the hybrid nodes with the grid;
    // the sequence with the two-part contact condition maps and moves the
    // hexahedra's hybrid nodes only on a grid that keeps several velocity
    // fields.
    const bool convert = kind == Sequence::Convert;
    const bool transition = convert || kind == Sequence::Coupled;
    const bool reinforced = kind == Sequence::Reinforced;
    const bool hexOnGrid = !reinforced || domain->Grid->Contact;
    // The contact also stops the bodies that the step's forces would drive
    // into each other; the hybrid nodes of these sequences include the
    // nodes around every node two bodies share, so the forces it adds there
    // reach them.
    if (contact) {
        MPMContact->ApproachAtStepEnd = !reinforced;
        // The particles and hybrid nodes take the contact's momentum
        // corrections: the contact judges the bodies by them. The hybrid
        // nodes take the grid's accelerations as particles do in the
        // sequences that move them with the grid.
        MPMContact->JudgeByPoints = true;
        MPMContact->GridPoints = transition ? FEMPStep : nullptr;
        // Where only particle bodies meet, the contact acts on them as in
        // the explicit solver's update-stress-first step: through the mapped
        // momenta and the forces, holding the two bodies while their
        // points' stresses press them together and their points approach.
        // The hold acts at such pairs only: without them its gathering of
        // the points' stresses and velocities is left out.
        const bool particlePairs = TwoParticleComponents(*domain, m_ComponentKinds);
        MPMContact->ParticlePairsKeepVelocity = true;
        MPMContact->HoldWhilePressed = particlePairs;
        MPMContact->JudgeApproachByPoints = particlePairs;
        // Where particle bodies meet a hexahedron body, the particles
        // follow the hexahedra, whose nodes move by their own elements and
        // take the particles' press (the sequences whose nodes take a share
        // of the grid's forces).
        MPMContact->ParticlesFollowHexahedra = transition;
        MPMContact->HexahedronSurface = transition ? &FEMPStep->SurfaceShares() : nullptr;
        MPMContact->SetDTxValue(DTx);
    }
    FEMPStep->HexahedronPairs = contact && transition ? MPMContact : nullptr;
    FEMPStep->TransitionNodesOnGrid = convert;

    // Calls the first function for each active particle body, the second
    // for each active hexahedron body; each phase below is one such walk.
    auto forBodies = [&](auto&& particles, auto&& hexahedra) {
        for (unsigned b = 0; b < nb; ++b) {
            CBody& bd = body(b);
            if (bd.Deactive)
                continue;
            if (bd.ElementType == BodyCode::Particles)
                particles(b);
            else if (IsHexahedra(bd))
                hexahedra(bd, b);
        }
    };

    // Whether particles of a hexahedron body of bd's component (its own
    // converted elements or another body's) put forces on grid nodes where
    // bd's mapped nodes have a share: its nodes then take that share. Left
    // to the body with the particles, another body's share of such a node
    // was lost (momentum off by 2e-6 of the striker's where one of two
    // target bodies in one component had converted elements).
    auto particlesOnGrid = [&](const CBody& bd) {
        for (unsigned o = 0; o < nb; ++o) {
            const CBody& other = body(o);
            if (!other.Deactive && IsHexahedra(other) && hasParticles(o) &&
                other.ComIDForContact == bd.ComIDForContact)
                return true;
        }
        return false;
    };
    // The step with conversion has the transition nodes of a body with
    // particles on the grid as points among them (see
    // CFEMPStep::TransitionNodesOnGrid).
    auto transitionOnGrid = [&](const CBody& bd) {
        return convert && !bd.TransitionNodes.empty() && particlesOnGrid(bd);
    };
    using Lend = CFEMPStep::TransitionVelocity;
    // Runs an element pass with the transition nodes of a body whose
    // transition nodes are on the grid lent the velocity given, and gives
    // them their own back after it.
    auto withLent = [&](CBody& bd, unsigned b, Lend lent, auto pass) {
        const bool lend = transitionOnGrid(bd);
        if (lend)
            FEMPStep->LendGridVelocity(domain, b, lent);
        pass();
        if (lend)
            FEMPStep->LendGridVelocity(domain, b, Lend::Own);
    };
    // A hexahedron body's converted particles, among its transition nodes,
    // take the gradients of their cells as they are: blended near the node
    // planes as a particle body's points are (SmoothAtNodePlanes), they
    // took more of a Johnson-Cook sphere's energy at 2 km/s (lowest 0.9493
    // of the start at the step factor 0.3 against 0.9504).
    auto convertedPass = [&](auto&& pass) {
        const bool blend = MPMStep->SmoothAtNodePlanes;
        MPMStep->SmoothAtNodePlanes = false;
        pass();
        MPMStep->SmoothAtNodePlanes = blend;
    };

    // Mapping.
    FEMPStep->ClearSurfaceShares(domain->Grid);
    forBodies([&](unsigned b) { MPMStep->GridMomentumInitial(domain, b); },
              [&](CBody&, unsigned b) {
                  if (convert && hasParticles(b))
                      MPMStep->GridMomentumInitial(domain, b);
                  if (kind == Sequence::Coupled)
                      FEMPStep->GridMomentumInitialForFEMConvert(domain, b);
                  else
                      FEMPStep->GridMomentumInitialForFEM(domain, b);
              });
    PrepareContact(domain);
    ApplyGridBoundary(domain);

    // Contact and the hybrid nodes.
    if (contact) {
        if (reinforced) {
            MPMContact->ComponentContactConditionPart123(domain);
            for (unsigned b = 0; b < nb; ++b)
                if (!body(b).Deactive && IsHexahedra(body(b)))
                    FEMPStep->GridMomentumInitialFromFEMAgain(domain, b);
            ApplyGridBoundary(domain);
            MPMContact->ComponentContactConditionPart45(domain);
        } else {
            MPMContact->ComponentContactCondition(domain);
        }
        forBodies([&](unsigned b) { MPMStep->AdjustParticleVelocitybyFirstTermContactForce(domain, b); },
                  [&](CBody& bd, unsigned b) {
                      if (convert && !bd.TransitionNodes.empty())
                          FEMPStep->MapVelocityFromGridToTransitionNode(domain, b);
                      if (reinforced)
                          FEMPStep->ReinforcedFindHybridNodeAndAdjustVelocity(domain, b);
                      else
                          FEMPStep->FindHybridNodeAndAdjustVelocity(domain, b);
                      if (convert && hasParticles(b))
                          MPMStep->AdjustParticleVelocitybyFirstTermContactForce(domain, b);
                  });
    }

    // Stresses and element forces.
    // The points of a plastic body book their bulk viscosity's work with
    // the mean of the viscosity into and out of the step, as the elements
    // do: booked with the viscosity out of the step, a struck sphere flying
    // on booked more heat than its motion lost.
    auto stressUpdate = [&](CBody& bd, unsigned b) {
        MPMStep->MeanViscosity = TakesPlasticWork(domain->Materials[bd.MatID - 1]);
        MPMStep->ParticleStressUpdate(domain, b);
        MPMStep->MeanViscosity = false;
    };
    forBodies([&](unsigned b) { stressUpdate(body(b), b); },
              [&](CBody& bd, unsigned b) {
                  if (convert && hasParticles(b))
                      convertedPass([&] { stressUpdate(bd, b); });
                  // With contact on, the step with conversion gave the
                  // transition nodes their grid velocity in the contact phase.
                  if (transition && !bd.TransitionNodes.empty() && !(convert && contact))
                      FEMPStep->MapVelocityFromGridToTransitionNode(domain, b);
                  // The transition nodes are not made hybrid (a hybrid one
                  // would take the body's whole share of a grid node's force
                  // over its own mass). In the step with conversion they are
                  // points of the grid among the body's particles: their
                  // elements read the grid velocity at them, they hand those
                  // forces to the grid below and take their mass share of its
                  // force, so the converted particles feel the stresses of the
                  // intact elements under them.
                  withLent(bd, b, Lend::Grid, [&] { FEMStep->FEForce(domain, b); });
              });

    // The first exchanges where particles met hexahedra book their loss as
    // the struck layers' heat (see CMPMContact::FollowHeatAt), after the
    // step's stresses: the struck layer is still at its reference density
    // there, where the Gruneisen pressure has no energy term, and a point's
    // pressure took the heat or not by the rounding of its compression (a
    // sphere struck squarely went sideways).
    if (MPMContact && MPMContact->HasFollowHeat()) {
        MPMContact->BookFollowHeatOnPoints(domain);
        forBodies([](unsigned) {}, [&](CBody&, unsigned b) { FEMPStep->BookFollowHeat(domain, b, *MPMContact); });
        MPMContact->ClearFollowHeat();
    }

    // Grid forces: a hexahedron body's particles always hand theirs over.
    forBodies([&](unsigned b) { MPMStep->GridMomentumUpdate(domain, b); },
              [&](CBody& bd, unsigned b) {
                  if (convert && hasParticles(b))
                      convertedPass([&] { MPMStep->GridMomentumUpdate(domain, b); });
                  if (hexOnGrid && !bd.HybridNodes.empty())
                      FEMPStep->MappingNodalForceFromElementToGridNode(domain, b, 1);
                  if (transitionOnGrid(bd))
                      FEMPStep->TransitionForcesToGrid(domain, b);
              });
    if (contact)
        MPMContact->ComponentContactForce(domain, DTx);
    IntegrateGrid(domain);

    // Motion.
    auto moveParticles = [&](unsigned b) { MPMStep->ParticlePositionUpdate(domain, b); };
    auto moveHexahedra = [&](CBody& bd, unsigned b) {
        if (convert && hasParticles(b))
            MPMStep->ParticlePositionUpdate(domain, b);
        // Hybrid nodes take their hourglass force from the
        // velocities and positions the element pass saw, before
        // the grid moves them: an element's forces sum to zero.
        if (transition) {
            // The hybrid nodes' hourglass forces are of the
            // velocities the element pass saw: the transition
            // nodes' lent ones too (else an element's forces do
            // not sum to zero).
            if (!bd.HybridNodes.empty()) {
                withLent(bd, b, Lend::GridAgain, [&] { FEMStep->HourglassForce(domain, b); });
            }
            // The body's particles put forces on grid nodes where
            // its mapped nodes have a share, with or without
            // hybrid nodes. That share holds the force the contact
            // handed the body where particles follow it; without
            // it the mapped nodes take the latter alone.
            if (!bd.HybridNodes.empty() || (convert && particlesOnGrid(bd)))
                FEMPStep->NodalGeometryUpdateForFEM(domain, b);
            else if (contact)
                FEMPStep->TakeFollowForces(domain, b, *MPMContact);
            // The box's faces hold the body's nodes as they hold
            // the grid nodes on them.
            FEMPStep->HoldOnGridFaces(domain, b);
            if (convert || !bd.HybridNodes.empty())
                FEMStep->NodeMomentumUpdateForConvertMethod(domain, b);
        } else if (hexOnGrid) {
            FEMStep->HourglassForce(domain, b);
            FEMPStep->NodalVelocityUpdateForFEM(domain, b);
            FEMPStep->HoldOnGridFaces(domain, b);
            FEMStep->NodeMomentumUpdate(domain, b);
        }
    };
    forBodies(moveParticles, moveHexahedra);
    if (FEMPStep->HexahedronPairs)
        FEMPStep->BookPairContactHeat(domain);


    // Conversion and the lists of the next step: the lists follow the flags
    // conversion sets, so they are rebuilt where an element converted (and
    // once in each run, from the flags the mesh or the restart gave).
    if (m_ListsBuilt.size() != nb)
        m_ListsBuilt.assign(nb, 0);
    for (unsigned b = 0; b < nb; ++b) {
        CBody& bd = body(b);
        if (!IsHexahedra(bd))
            continue;
        bd.HybridNodes.clear();
        if (convert && (FEMPStep->ConvertElement2Particle(domain, b) || !m_ListsBuilt[b])) {
            CFEMPStep::RebuildSurfaceLists(bd);
            m_ListsBuilt[b] = 1;
        }
    }
    if (convert) {
        CounterWarnIE = static_cast<std::uint32_t>(MPMStep->CounterWarnIE);
        CounterWarnVol = static_cast<std::uint32_t>(MPMStep->CounterWarnVol);
    }
}

void CFEMPSolver::InitialCFEMP(unsigned char n)
{
    MPMStep->MPMScheme = MPMScheme;
    MPMStep->MPMVolType = MPMVolType;
    MPMStep->DampingOn = DampingOn;
    MPMStep->Damping = Damping;
    MPMStep->MaxVelocity = MaxVelocity;
    MPMStep->AllocateScratch(n);
}

void CFEMPSolver::TimeIntegration(std::ostream& log, std::ostream& sta, CDomain* domain, CWriteResult* result)
{
    if (!domain->Grid)
        throw CException("*** ERROR *** The coupled finite element / material point solver needs a regular "
                         "background grid",
                         "src/solver/FEMPSolver", __LINE__, __DATE__, __TIME__);
    // Every pass of the step that gives grid nodes values marks them: the
    // node passes walk only the nodes the bodies reach.
    domain->Grid->TrackUsedNodes();
    m_ListsBuilt.clear();
    EnergyReference energy = BeginTimeLoop(log, domain, result);
    StepOutputWay output;
    output.MonitorFrame = true;
    output.EndRunOnStop = true;
    while (!(CurrentTime.load(std::memory_order_relaxed) > EndTime)) {
        const double now = CurrentTime.load(std::memory_order_relaxed);
        // The contact's largest approach velocities are kept over the run.
        NextTimeStep(log, sta, domain, result, nullptr);
        BeginStepOutput(log, sta, domain, result, energy);
        WriteStepOutput(log, sta, domain, result, now, output);
        TotalTimeWithoutIO->Resume();
        try {
            WatchBeforeStep(domain);
            ComputationalProcessConvertFEMP(domain);
            WatchAfterStep(domain);
        } catch (CException& e) {
            EndFailedRun(log, sta, domain, result, e);
            throw;
        }
        // Particle bodies the grid contact cannot hold go through each
        // other: the run says so (every fourth step, as the explicit
        // solver watches).
        if (Contact != 0 && MPMContact && IStep % 4 == 0)
            m_PassThrough.Check(*domain, IStep, CurrentTime.load(std::memory_order_relaxed), log, *Console);
        const LoopStop stop = EndGridStep(domain, result, log, energy, NearBoundaryStop);
        if (stop == LoopStop::Return)
            return;
        if (stop == LoopStop::Leave)
            break;
    }
    FinishTimeLoop(log, sta, domain, result);
}
