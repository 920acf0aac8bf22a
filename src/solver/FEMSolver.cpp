#include "solver/FEMSolver.h"

#include "body/Body.h"
#include "domain/Domain.h"
#include "domain/Exception.h"
#include "domain/Grid.h"
#include "input/ParseXMP.h"
#include "input/SetUpRefusals.h"
#include "mpm/Clock.h"
#include "mpm/Platform.h"
#include "mpm/WriteResult.h"
#include "solver/StepSizeScan.h"
#include "solver/step/FEMStep.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace {

inline bool ActiveHexahedronBody(const CBody& body)
{
    return !body.Deactive && body.ElementType == BodyCode::Hexahedra;
}

inline bool ShellNodesInside(const CBody& body, const CShellBLTElement& s)
{
    for (std::uint32_t n : s.Node)
        if (n >= body.RotNodes.size())
            return false;
    return true;
}

inline bool ActiveShellBody(const CBody& body)
{
    return !body.Deactive && body.ElementType == BodyCode::Shells;
}

// Stable step of a shell: the smaller of area over longest side and half
// the thickness (the rotational modes of the rotary inertia m h^2 / 12),
// over the sound speed of its first layer point plus the largest velocity
// component of its nodes. 0 for a shell that has no step of its own
// (eroded, no layers or no sound speed).
double ShellTimeStep(const CBody& body, const CShellBLTElement& s)
{
    if (s.GaussPointCount == 0 || s.GaussPoints[0].Eroded || !(s.GaussPoints[0].SoundSpeed > 0.0))
        return 0.0;
    double side = 0.0;
    double drift = 0.0;
    for (int a = 0; a < 4; ++a) {
        drift = std::max(drift, StepSizeScan::Drift(body.RotNodes[s.Node[a]].Velocity, false));
        const double* p = body.RotNodes[s.Node[a]].Position;
        const double* q = body.RotNodes[s.Node[(a + 1) % 4]].Position;
        const double d = (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]);
        side = std::max(side, d);
    }
    if (!(side > 0.0))
        return 0.0;
    return std::min(s.ShellArea / std::sqrt(side), 0.5 * s.Thickness) / (s.GaussPoints[0].SoundSpeed + drift);
}

// True while a node of the body lies in the grid. A body all of whose nodes
// have left the grid takes no further part in the step size, as a particle
// that left the grid: when no body is left, the run ends.
template <class Node> bool AnyNodeInGrid(const std::vector<Node>& nodes, CGrid& grid)
{
    unsigned cell = 0;
    for (const Node& n : nodes)
        if (grid.InWhichCell(n.Position, cell))
            return true;
    return false;
}

} // namespace

CFEMSolver::CFEMSolver()
{
    m_WatchKind = CConservationWatch::Kind::FiniteElement;
}

CFEMSolver::~CFEMSolver()
{
    delete Step;
}

void CFEMSolver::Initial(CParseXMP* input, std::ostream& log, int testSteps, CDomain* domain)
{
    CSolver::Initial(input, log, testSteps, domain);
    // Particles take no part in this solver's step: they would stand still.
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        const CBody& body = *domain->Bodies[b];
        if (body.ElementType == BodyCode::Particles && body.ParticleCount > 0) {
            const char* message = SetUpRefusal::ParticlesBesideElements();
            *Console << message << std::endl;
            log << message << std::endl;
            throw CException(message, "src/solver/FEMSolver", __LINE__, __DATE__, __TIME__).Shown(true, true);
        }
    }
    // The grid only bounds where the bodies count (a body that has left it
    // no longer sets the step): a held or transmitting face holds nothing.
    if (domain->Grid && std::any_of(domain->Grid->Boundary, domain->Grid->Boundary + 6,
                                    [](std::uint8_t code) { return code != 0; })) {
        const char* warning = "*** Warning *** The finite element solver does not apply the grid's boundary faces: "
                              "its bodies pass through them (a RigidWall holds a body)";
        *Console << warning << std::endl;
        log << warning << std::endl;
    }
    delete Step;
    Step = new CFEMStep;
    Step->SetConsole(*Console);
    Step->WarnIE = WarnIE;
    Step->WarnVol = WarnVol;
    Step->WarnLevel = WarnLevel;
    Step->ErodedElementsLeave = true;
    // The listing and the watch take the energy of the instant (see
    // CBody::KineticShift): the forces come from the stresses at the step's
    // start, so only the kinetic part and the hourglass heat booked at the
    // new velocities shift.
    Step->BookInstant = true;
    Step->FEMInitialFromSolution(input);
    const std::uint32_t fixed = Step->FEMIniitalBoundaryCondition(domain);
    if (Step->GlobalBoundary)
        log << "Global boundary condition fixes " << fixed << " nodes" << std::endl;
}

double CFEMSolver::TimeStepSize(CDomain* domain)
{
    MaxWaveSpeed = 0.0;
    double dt = 1e10;
    double ratio = 1.0;
    std::uint16_t criticalBody = 0;
    std::uint32_t criticalElement = 0;
    double criticalSpeed = 0.0;
    StepSizeScan::HexahedronLimit hex;
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        CBody& body = *domain->Bodies[b];
        if (!ActiveHexahedronBody(body) || (domain->Grid && !AnyNodeInGrid(body.Nodes, *domain->Grid)))
            continue;
        StepSizeScan::Hexahedra(body, b, *Console, false, hex, ratio,
                                StepSizeScan::RigidWallShock(*domain, body, Step ? Step->RigidnDir : 0,
                                                             Step ? Step->RigidCoor : 0.0));
        if (Step)
            Step->MinFaceAreaRatio = ratio;
    }
    // The hourglass viscosity bounds the hexahedra's step as well.
    dt = hex.Step * (Step ? Step->HourglassStepShare(DTScale) : 1.0);
    criticalBody = hex.Body;
    criticalElement = hex.Element;
    criticalSpeed = hex.Speed;
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        const CBody& body = *domain->Bodies[b];
        if (!ActiveShellBody(body) || (domain->Grid && !AnyNodeInGrid(body.RotNodes, *domain->Grid)))
            continue;
        const std::uint32_t count = static_cast<std::uint32_t>(body.Shells.size());
        for (std::uint32_t e = 0; e < count; ++e) {
            const CShellBLTElement& s = body.Shells[e];
            if (!ShellNodesInside(body, s))
                continue;
            const double step = ShellTimeStep(body, s);
            if (step > 0.0 && step < dt) {
                dt = step;
                criticalBody = static_cast<std::uint16_t>(b);
                criticalElement = e;
                criticalSpeed = s.GaussPoints[0].SoundSpeed;
            }
        }
    }
    MaxWaveSpeed = criticalSpeed;
    DTControlBody = criticalBody;
    DTControlParticle = criticalElement;
    return dt;
}

void CFEMSolver::ComputationalProcess(CDomain* domain)
{
    Step->CommunicateWithSolution(this);
    const unsigned nb = domain->BodyNum;
    // The bodies' shifts of their energies are this step's.
    for (unsigned b = 0; b < nb; ++b)
        domain->Bodies[b]->KineticShift = domain->Bodies[b]->WorkAhead = 0.0;
    // Every force is complete before any node moves.
    for (unsigned b = 0; b < nb; ++b) {
        if (ActiveHexahedronBody(*domain->Bodies[b]))
            Step->FEForce(domain, b);
        else if (ActiveShellBody(*domain->Bodies[b]))
            Step->UpdateNodalForceForShell201(domain, b);
    }
    for (unsigned b = 0; b < nb; ++b) {
        if (ActiveHexahedronBody(*domain->Bodies[b]))
            Step->NodeMomentumUpdate(domain, b);
        else if (ActiveShellBody(*domain->Bodies[b]))
            Step->NodeMomentumUpdateShell201(domain, b);
    }
}

void CFEMSolver::TimeIntegration(std::ostream& log, std::ostream& sta, CDomain* domain, CWriteResult* result)
{
    EnergyReference energy = BeginTimeLoop(log, domain, result);
    // A step size or a status report that stops the run ends it with the
    // last step's output, as in the other loops.
    StepOutputWay output;
    output.EndRunOnStop = true;
    while (!(CurrentTime.load(std::memory_order_relaxed) > EndTime)) {
        const double now = CurrentTime.load(std::memory_order_relaxed);
        NextTimeStep(log, sta, domain, result, nullptr);
        BeginStepOutput(log, sta, domain, result, energy);
        WriteStepOutput(log, sta, domain, result, now, output);
        TotalTimeWithoutIO->Resume();
        WatchBeforeStep(domain);
        ComputationalProcess(domain);
        WatchAfterStep(domain);
        const LoopStop stop = EndStep(domain, result, log, energy);
        if (stop == LoopStop::Return)
            return;
        if (stop == LoopStop::Leave)
            break;
    }
    FinishTimeLoop(log, sta, domain, result);
}
