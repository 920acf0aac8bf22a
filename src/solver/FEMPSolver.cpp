#include "solver/FEMPSolver.h"

#include "body/Body.h"
#include "domain/Domain.h"
#include "domain/Exception.h"
#include "domain/Grid.h"
#include "domain/GridNode.h"
#include "input/ParseXMP.h"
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

namespace {

inline bool HasParticles(const CBody& body)
{
    return !body.Particles.empty();
}

inline bool IsHexahedra(const CBody& body)
{
    return body.ElementType == BodyCode::Hexahedra;
}

} // namespace

CFEMPSolver::CFEMPSolver() : MPMStep(new CMPMStep), FEMPStep(new CFEMPStep), FEMStep(new CFEMStep) {}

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
            const char* message = "*** Input Error *** The coupled finite element / material point solver takes "
                                  "particle and hexahedron bodies only";
            *Console << message << std::endl;
            log << message << std::endl;
            throw CException(message, "src/solver/FEMPSolver", __LINE__, __DATE__, __TIME__);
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
        throw CException(message, "src/solver/FEMPSolver", __LINE__, __DATE__, __TIME__);
    }
    CSolver::Initial(input, log, testSteps, domain);
    CParseXMP::SolutionProp& s = input->Solution;
    ParticleSolverSettings::ReadSchemeAndVelocityCap(*this, s, *Console, log);
    ParticleSolverSettings::ReadStepSettings(*this, s, *Console, log);
    MembraneFixedVolume = s.FixedMembraneVolume;
    if (MembraneFixedVolume)
        log << "Fixed volume of membrane is enabled" << std::endl;
    MembraneCompression = s.MembraneResistsCompression;
    if (MembraneCompression)
        log << "Membrane element can resist compression" << std::endl;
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
    MPMStep->MPMScheme = 2;
    FEMPStep->MPMScheme = 2;
    MPMScheme = 2;
}

double CFEMPSolver::TimeStepSize(CDomain* domain)
{
    MaxWaveSpeed = 0.0;
    StepSizeScan::HexahedronLimit hex;
    double ratio = 1.0;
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
            // sets no step.
            StepSizeScan::Hexahedra(body, b, *Console, true, hex, ratio);
            FEMStep->MinFaceAreaRatio = ratio;
            break;
        default: StepSizeScan::Particles(body, TimeStepByCp, take); break;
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
    const double dt = std::min(dtP, hex.Step);
    if (dt == hex.Step) {
        MaxWaveSpeed = hex.Speed;
        DTControlBody = hex.Body;
        DTControlParticle = hex.Element;
    }
    return dt;
}

void CFEMPSolver::ClearGrid(CDomain* domain)
{
    const bool purge = MPMClearGridInterval != 0 && IStep % MPMClearGridInterval == 0;
    domain->Grid->NodeListClear(!purge);
}

void CFEMPSolver::ApplyGridBoundary(CDomain* domain)
{
    CGrid* grid = domain->Grid;
    for (std::uint32_t i = 0; i < grid->NumNode; ++i)
        if (CGridPoint* n = grid->Nodes[i])
            if (!n->IsFree())
                n->ApplyBoundaryConditions();
}

void CFEMPSolver::IntegrateGrid(CDomain* domain)
{
    CGrid* grid = domain->Grid;
    for (std::uint32_t i = 0; i < grid->NumNode; ++i)
        if (CGridPoint* n = grid->Nodes[i])
            n->IntegrateMomentum(DTx);
}

void CFEMPSolver::PrepareContact()
{
    if (!MPMContact)
        return;
    MPMContact->CandidateNodes = nullptr;
    MPMContact->PointCells = &MPMStep->PointCells;
    MPMContact->PointCellStart = &MPMStep->PointCellStart;
}

void CFEMPSolver::ComputationalProcessConvertFEMP(CDomain* domain)
{
    MPMStep->CommunicateWithSolution(this);
    FEMPStep->CommunicateWithSolution(this);
    FEMStep->CommunicateWithSolution(this);
    ClearGrid(domain);
    const unsigned nb = domain->BodyNum;
    auto body = [&](unsigned b) -> CBody& { return *domain->Bodies[b]; };
    const bool contact = Contact != 0 && MPMContact;

    // Mapping.
    for (unsigned b = 0; b < nb; ++b) {
        if (body(b).Deactive)
            continue;
        if (body(b).ElementType == BodyCode::Particles) {
            MPMStep->GridMomentumInitial(domain, b);
        } else if (IsHexahedra(body(b))) {
            if (HasParticles(body(b)))
                MPMStep->GridMomentumInitial(domain, b);
            FEMPStep->GridMomentumInitialForFEM(domain, b);
        }
    }
    PrepareContact();
    ApplyGridBoundary(domain);

    // Contact and the hybrid nodes.
    if (contact) {
        MPMContact->ComponentContactCondition(domain);
        for (unsigned b = 0; b < nb; ++b) {
            CBody& bd = body(b);
            if (bd.Deactive)
                continue;
            if (IsHexahedra(bd)) {
                if (!bd.TransitionNodes.empty())
                    FEMPStep->MapVelocityFromGridToTransitionNode(domain, b);
                FEMPStep->FindHybridNodeAndAdjustVelocity(domain, b);
                if (HasParticles(bd))
                    MPMStep->AdjustParticleVelocitybyFirstTermContactForce(domain, b);
            } else if (bd.ElementType == BodyCode::Particles) {
                MPMStep->AdjustParticleVelocitybyFirstTermContactForce(domain, b);
            }
        }
    }

    // Stresses and element forces.
    for (unsigned b = 0; b < nb; ++b) {
        CBody& bd = body(b);
        if (bd.Deactive)
            continue;
        if (bd.ElementType == BodyCode::Particles) {
            MPMStep->ParticleStressUpdate(domain, b);
        } else if (IsHexahedra(bd)) {
            if (HasParticles(bd))
                MPMStep->ParticleStressUpdate(domain, b);
            if (!bd.TransitionNodes.empty() && !contact)
                FEMPStep->MapVelocityFromGridToTransitionNode(domain, b);
            FEMStep->FEForce(domain, b);
        }
    }
    for (unsigned b = 0; b < nb; ++b)
        if (!body(b).Deactive && !body(b).TransitionNodes.empty())
            body(b).Transfer2HybridNode();

    // Grid forces: a hexahedron body's particles always hand theirs over.
    for (unsigned b = 0; b < nb; ++b) {
        CBody& bd = body(b);
        if (bd.Deactive)
            continue;
        if (bd.ElementType == BodyCode::Particles) {
            MPMStep->GridMomentumUpdate(domain, b);
        } else if (IsHexahedra(bd)) {
            if (HasParticles(bd))
                MPMStep->GridMomentumUpdate(domain, b);
            if (!bd.HybridNodes.empty())
                FEMPStep->MappingNodalForceFromElementToGridNode(domain, b, 1);
        }
    }
    if (contact)
        MPMContact->ComponentContactForce(domain, DTx);
    IntegrateGrid(domain);

    // Motion.
    for (unsigned b = 0; b < nb; ++b) {
        CBody& bd = body(b);
        if (bd.Deactive)
            continue;
        if (bd.ElementType == BodyCode::Particles) {
            MPMStep->ParticlePositionUpdate(domain, b);
        } else if (IsHexahedra(bd)) {
            if (HasParticles(bd))
                MPMStep->ParticlePositionUpdate(domain, b);
            if (!bd.HybridNodes.empty()) {
                FEMPStep->NodalGeometryUpdateForFEM(domain, b);
                FEMStep->HourglassForce(domain, b);
            }
            FEMStep->NodeMomentumUpdateForConvertMethod(domain, b);
        }
    }

    // Conversion and the lists of the next step.
    for (unsigned b = 0; b < nb; ++b) {
        CBody& bd = body(b);
        if (!IsHexahedra(bd))
            continue;
        bd.HybridNodes.clear();
        FEMPStep->ConvertElement2Particle(domain, b);
        CFEMPStep::RebuildSurfaceLists(bd);
    }
    CounterWarnIE = static_cast<std::uint32_t>(MPMStep->CounterWarnIE);
    CounterWarnVol = static_cast<std::uint32_t>(MPMStep->CounterWarnVol);
}

void CFEMPSolver::ComputationalProcess(CDomain* domain)
{
    MPMStep->CommunicateWithSolution(this);
    FEMPStep->CommunicateWithSolution(this);
    FEMStep->CommunicateWithSolution(this);
    ClearGrid(domain);
    const unsigned nb = domain->BodyNum;
    auto body = [&](unsigned b) -> CBody& { return *domain->Bodies[b]; };
    const bool contact = Contact != 0 && MPMContact;
    for (unsigned b = 0; b < nb; ++b) {
        if (body(b).Deactive)
            continue;
        if (body(b).ElementType == BodyCode::Particles)
            MPMStep->GridMomentumInitial(domain, b);
        else if (IsHexahedra(body(b)))
            FEMPStep->GridMomentumInitialForFEM(domain, b);
    }
    PrepareContact();
    ApplyGridBoundary(domain);
    if (contact) {
        MPMContact->ComponentContactCondition(domain);
        for (unsigned b = 0; b < nb; ++b) {
            if (body(b).Deactive)
                continue;
            if (IsHexahedra(body(b)))
                FEMPStep->FindHybridNodeAndAdjustVelocity(domain, b);
            else if (body(b).ElementType == BodyCode::Particles)
                MPMStep->AdjustParticleVelocitybyFirstTermContactForce(domain, b);
        }
    }
    for (unsigned b = 0; b < nb; ++b) {
        if (body(b).Deactive)
            continue;
        if (body(b).ElementType == BodyCode::Particles)
            MPMStep->ParticleStressUpdate(domain, b);
        else if (IsHexahedra(body(b)))
            FEMStep->FEForce(domain, b);
    }
    for (unsigned b = 0; b < nb; ++b) {
        if (body(b).Deactive)
            continue;
        if (body(b).ElementType == BodyCode::Particles)
            MPMStep->GridMomentumUpdate(domain, b);
        else if (IsHexahedra(body(b)) && !body(b).HybridNodes.empty())
            FEMPStep->MappingNodalForceFromElementToGridNode(domain, b, 1);
    }
    if (contact)
        MPMContact->ComponentContactForce(domain, DTx);
    IntegrateGrid(domain);
    for (unsigned b = 0; b < nb; ++b) {
        if (body(b).Deactive)
            continue;
        if (body(b).ElementType == BodyCode::Particles) {
            MPMStep->ParticlePositionUpdate(domain, b);
        } else if (IsHexahedra(body(b))) {
            FEMPStep->NodalVelocityUpdateForFEM(domain, b);
            FEMStep->HourglassForce(domain, b);
            FEMStep->NodeMomentumUpdate(domain, b);
        }
    }
    for (unsigned b = 0; b < nb; ++b)
        if (IsHexahedra(body(b)))
            body(b).HybridNodes.clear();
}

void CFEMPSolver::ComputationalProcessReinforcedCFEMP(CDomain* domain)
{
    MPMStep->CommunicateWithSolution(this);
    FEMPStep->CommunicateWithSolution(this);
    FEMStep->CommunicateWithSolution(this);
    ClearGrid(domain);
    CGrid* grid = domain->Grid;
    const unsigned nb = domain->BodyNum;
    auto body = [&](unsigned b) -> CBody& { return *domain->Bodies[b]; };
    const bool contact = Contact != 0 && MPMContact;
    for (unsigned b = 0; b < nb; ++b) {
        if (body(b).Deactive)
            continue;
        if (body(b).ElementType == BodyCode::Particles)
            MPMStep->GridMomentumInitial(domain, b);
        else if (IsHexahedra(body(b)))
            FEMPStep->GridMomentumInitialForFEM(domain, b);
    }
    PrepareContact();
    ApplyGridBoundary(domain);
    if (contact) {
        MPMContact->ComponentContactConditionPart123(domain);
        for (unsigned b = 0; b < nb; ++b)
            if (!body(b).Deactive && IsHexahedra(body(b)))
                FEMPStep->GridMomentumInitialFromFEMAgain(domain, b);
        ApplyGridBoundary(domain);
        MPMContact->ComponentContactConditionPart45(domain);
        for (unsigned b = 0; b < nb; ++b) {
            if (body(b).Deactive)
                continue;
            if (IsHexahedra(body(b)))
                FEMPStep->ReinforcedFindHybridNodeAndAdjustVelocity(domain, b);
            else if (body(b).ElementType == BodyCode::Particles)
                MPMStep->AdjustParticleVelocitybyFirstTermContactForce(domain, b);
        }
    }
    for (unsigned b = 0; b < nb; ++b) {
        if (body(b).Deactive)
            continue;
        if (body(b).ElementType == BodyCode::Particles)
            MPMStep->ParticleStressUpdate(domain, b);
        else if (IsHexahedra(body(b)))
            FEMStep->FEForce(domain, b);
    }
    const bool gridContact = grid->Contact;
    for (unsigned b = 0; b < nb; ++b) {
        if (body(b).Deactive)
            continue;
        if (body(b).ElementType == BodyCode::Particles)
            MPMStep->GridMomentumUpdate(domain, b);
        else if (IsHexahedra(body(b)) && gridContact && !body(b).HybridNodes.empty())
            FEMPStep->MappingNodalForceFromElementToGridNode(domain, b, 1);
    }
    if (contact)
        MPMContact->ComponentContactForce(domain, DTx);
    IntegrateGrid(domain);
    for (unsigned b = 0; b < nb; ++b) {
        if (body(b).Deactive)
            continue;
        if (body(b).ElementType == BodyCode::Particles) {
            MPMStep->ParticlePositionUpdate(domain, b);
        } else if (IsHexahedra(body(b)) && gridContact) {
            FEMPStep->NodalVelocityUpdateForFEM(domain, b);
            FEMStep->HourglassForce(domain, b);
            FEMStep->NodeMomentumUpdate(domain, b);
        }
    }
    for (unsigned b = 0; b < nb; ++b)
        if (IsHexahedra(body(b)))
            body(b).HybridNodes.clear();
}

void CFEMPSolver::ComputationalProcessCoupledFEMP(CDomain* domain)
{
    MPMStep->CommunicateWithSolution(this);
    FEMPStep->CommunicateWithSolution(this);
    FEMStep->CommunicateWithSolution(this);
    ClearGrid(domain);
    const unsigned nb = domain->BodyNum;
    auto body = [&](unsigned b) -> CBody& { return *domain->Bodies[b]; };
    const bool contact = Contact != 0 && MPMContact;
    for (unsigned b = 0; b < nb; ++b) {
        if (body(b).Deactive)
            continue;
        if (body(b).ElementType == BodyCode::Particles)
            MPMStep->GridMomentumInitial(domain, b);
        else if (IsHexahedra(body(b)))
            FEMPStep->GridMomentumInitialForFEMConvert(domain, b);
    }
    PrepareContact();
    ApplyGridBoundary(domain);
    if (contact) {
        MPMContact->ComponentContactCondition(domain);
        for (unsigned b = 0; b < nb; ++b) {
            if (body(b).Deactive)
                continue;
            if (IsHexahedra(body(b)))
                FEMPStep->FindHybridNodeAndAdjustVelocity(domain, b);
            else if (body(b).ElementType == BodyCode::Particles)
                MPMStep->AdjustParticleVelocitybyFirstTermContactForce(domain, b);
        }
    }
    for (unsigned b = 0; b < nb; ++b) {
        CBody& bd = body(b);
        if (bd.Deactive)
            continue;
        if (bd.ElementType == BodyCode::Particles) {
            MPMStep->ParticleStressUpdate(domain, b);
        } else if (IsHexahedra(bd)) {
            if (!bd.TransitionNodes.empty())
                FEMPStep->MapVelocityFromGridToTransitionNode(domain, b);
            FEMStep->FEForce(domain, b);
        }
    }
    for (unsigned b = 0; b < nb; ++b)
        if (!body(b).Deactive && !body(b).TransitionNodes.empty())
            body(b).Transfer2HybridNode();
    for (unsigned b = 0; b < nb; ++b) {
        if (body(b).Deactive)
            continue;
        if (body(b).ElementType == BodyCode::Particles)
            MPMStep->GridMomentumUpdate(domain, b);
        else if (IsHexahedra(body(b)) && !body(b).HybridNodes.empty())
            FEMPStep->MappingNodalForceFromElementToGridNode(domain, b, 1);
    }
    if (contact)
        MPMContact->ComponentContactForce(domain, DTx);
    IntegrateGrid(domain);
    for (unsigned b = 0; b < nb; ++b) {
        CBody& bd = body(b);
        if (bd.Deactive)
            continue;
        if (bd.ElementType == BodyCode::Particles) {
            MPMStep->ParticlePositionUpdate(domain, b);
        } else if (IsHexahedra(bd) && !bd.HybridNodes.empty()) {
            FEMPStep->NodalGeometryUpdateForFEM(domain, b);
            FEMStep->HourglassForce(domain, b);
            FEMStep->NodeMomentumUpdateForConvertMethod(domain, b);
        }
    }
    for (unsigned b = 0; b < nb; ++b)
        if (IsHexahedra(body(b)))
            body(b).HybridNodes.clear();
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
    EnergyReference energy = BeginTimeLoop(log, domain, result);
    StepOutputWay output;
    output.MonitorFrame = true;
    output.EndRunOnStop = true;
    while (!(CurrentTime.load(std::memory_order_relaxed) > EndTime)) {
        const double now = CurrentTime.load(std::memory_order_relaxed);
        // The contact's largest approach velocities are kept over the run.
        if (!FixedDT)
            SetTimeStepOrEndRun(log, sta, domain, result);
        BeginStepOutput(log, sta, domain, result, energy);
        WriteStepOutput(log, sta, domain, result, now, output);
        TotalTimeWithoutIO->Resume();
        try {
            ComputationalProcessConvertFEMP(domain);
        } catch (const CException&) {
            EndFailedRun(log, sta, domain, result);
            throw;
        }
        ExpandGridIfNeeded(domain, log);
        const LoopStop stop = EndStep(domain, result, log, energy);
        if (stop == LoopStop::Return)
            return;
        if (stop == LoopStop::Leave)
            break;
        if (NearBoundaryStop && NearBoundaryDump(domain, result, log))
            return;
    }
    FinishTimeLoop(log, sta, domain, result);
}
