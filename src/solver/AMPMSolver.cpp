#include "solver/AMPMSolver.h"

#include "body/Body.h"
#include "domain/AGrid.h"
#include "domain/Domain.h"
#include "domain/Exception.h"
#include "domain/GZFile.h"
#include "domain/Grid.h"
#include "domain/GridNode.h"
#include "input/ParseXMP.h"
#include "material/MatGeneric.h"
#include "mpm/Clock.h"
#include "mpm/WriteResult.h"
#include "solver/Contact.h"
#include "solver/ParticleSolverRecord.h"
#include "solver/ParticleSolverSettings.h"
#include "solver/StepSizeScan.h"
#include "solver/step/AMPMStep.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <utility>

CAMPMSolver::CAMPMSolver() : Step(new CAMPMStep) {}

CAMPMSolver::~CAMPMSolver()
{
    delete ContactObject;
    delete Step;
}

void CAMPMSolver::Initial(CParseXMP* input, std::ostream& log, int testSteps, CDomain* domain)
{
    CSolver::Initial(input, log, testSteps, domain);
    CParseXMP::SolutionProp& s = input->Solution;
    ParticleSolverSettings::ReadSchemeAndVelocityCap(*this, s, *Console, log);
    ParticleSolverSettings::ReadVolumeLimits(*this, s, log);

    ParticleSolverSettings::MakeGridContact(*this, ContactObject, input, domain, log);

    ParticleSolverSettings::ReadStepSettings(*this, s, *Console, log);
    if (!input->Grids.empty()) {
        std::int32_t interval = input->Grids[0].clear_steps;
        for (const CParseXMP::GridProp& g : input->Grids)
            interval = std::min(interval, g.clear_steps);
        MPMClearGridInterval = interval;
    }
    Step->SetConsole(*Console);
    // The trees are made where the particles reach unless a result reads
    // every cell of the grid.
    if (domain != nullptr && domain->AGrid)
        domain->AGrid->CellsOnReach = !CGrid::ResultsReadWholeGrid(*input);
}

void CAMPMSolver::InitialMPMStep()
{
    Step->MPMScheme = static_cast<unsigned char>(MPMScheme);
    Step->MPMVolType = MPMVolType;
    Step->DampingOn = DampingOn;
    Step->Damping = Damping;
    Step->MaxVelocity = MaxVelocity;
    Step->WarnIE = WarnIE;
    Step->WarnVol = WarnVol;
    Step->WarnLevel = WarnLevel;
    Step->SetConsole(*Console);
}

bool CAMPMSolver::Serialize(CDatabaseFile& file)
{
    const bool ok = ParticleSolverRecord::Write(file, *this);
    file.WriteNameAndType("End", CDatabaseFile::DataType::TypeEnd);
    return ok && !file.Fail();
}

bool CAMPMSolver::Unserialize(CDatabaseFile& file)
{
    return ParticleSolverRecord::ReadAll(file, *this, [&file](const std::string&, CDatabaseFile::DataType type) {
        file.SkipData(type);
        return true;
    });
}

void CAMPMSolver::SolutionInitial(std::ostream&, CDomain* domain, CWriteResult* result)
{
    SolutionStatistics(domain);
    OutputMemory = result->OutputMemory;
    if (!(result->OutTi > 0.0))
        result->OutTi = 0.1 * EndTime;
}

void CAMPMSolver::MarkClosing(const CDomain& domain)
{
    const CAGrid& grid = *domain.AGrid;
    m_Closing.MarkClosing(grid, CContactApproach::ClosingShare * m_Slowest, 2.0 * m_Fastest);
    m_ClosingMarked = true;
}

void CAMPMSolver::MarkClosingAhead(CDomain* domain)
{
    CAGrid& grid = *domain->AGrid;
    StepSizeScan::ClosingBounds(*domain, m_Fastest, m_Slowest);
    if (!(2.0 * m_Fastest > CContactApproach::ClosingShare * m_Slowest)) {
        MarkClosing(*domain);
        return;
    }
    Step->CommunicateWithSolution(this);
    Step->GridMomentumInitial(domain);
    MarkClosing(*domain);
    grid.ForEachUsedNode([](CGridPoint* node) { node->Clear(false); });
    Step->CommunicateWithSolution(this);
}

double CAMPMSolver::TimeStepSize(CDomain* domain)
{
    const CAGrid& grid = *domain->AGrid;
    MaxWaveSpeed = 0.0;
    // Bodies that start within a cell of each other in one velocity field
    // meet in the first step: its scan reads where they are about to meet
    // from their mapped momenta, as the later steps' scans read the marks
    // their steps left.
    const bool oneField = !grid.Contact;
    if (oneField && !m_ClosingMarked)
        MarkClosingAhead(domain);
    double fastest = 0.0, slowest = 1.0e30;
    // The held faces: a point moving into one from within its leaf's size
    // takes the sound speed of the shock the face drives into it.
    const double lo[3] = {grid.XMin, grid.YMin, grid.ZMin}, hi[3] = {grid.XMax, grid.YMax, grid.ZMax};
    const StepSizeScan::WallShock faces = StepSizeScan::HeldFaceShock(grid.Boundary, lo, hi, 0.0);
    m_Viscosity.resize(domain->BodyNum);
    for (unsigned b = 0; b < domain->BodyNum; ++b)
        m_Viscosity[b] = StepSizeScan::Viscosity(*domain, *domain->Bodies[b]);
    double best = 1.0e10, d = 1.0e10;
    grid.ForEachOccupiedLeaf([&](std::uint32_t l) {
        const AdaptCell& leaf = *grid.LeafCells[l];
        if (leaf.ParNum == 0)
            return;
        const double h = std::min({leaf.Size[0], leaf.Size[1], leaf.Size[2]});
        StepSizeScan::WallShock near = faces;
        near.Reach = std::max({leaf.Size[0], leaf.Size[1], leaf.Size[2]});
        double vmax = 0.0;
        std::uint16_t body = 0;
        std::uint32_t particle = 0;
        for (std::int32_t k = 0; k < leaf.ParNum; ++k) {
            const CBody& b = *domain->Bodies[leaf.BodyID[k]];
            const CParticle& p = b.Particles[leaf.ParID[k]];
            if (b.Deactive || p.Eroded || p.OutOfGrid)
                continue;
            const CBulkV* viscosity = m_Viscosity[leaf.BodyID[k]];
            double v = near.PointSoundSpeed(viscosity, p.Position, p.Velocity, p.SoundSpeed);
            // A point where its nodes close faster than ClosingShare of its
            // sound speed takes the sound speed of the shock of that closing.
            if (oneField)
                v = std::max(v, StepSizeScan::ClosingSoundSpeed(viscosity, m_Closing.At(p.Position), p.SoundSpeed));
            const double drift =
                std::max({std::fabs(p.Velocity[0]), std::fabs(p.Velocity[1]), std::fabs(p.Velocity[2])});
            fastest = std::max(fastest, drift);
            slowest = std::min(slowest, p.SoundSpeed);
            if (!TimeStepByCp)
                v += drift;
            if (v > vmax) {
                vmax = v;
                body = static_cast<std::uint16_t>(leaf.BodyID[k]);
                particle = leaf.ParID[k];
            }
        }
        if (vmax > 0.0)
            d = h / vmax;
        if (Contact != 0 && ContactObject)
            for (int a = 0; a < 3; ++a)
                if (ContactObject->MaxContactVelocity[a] != 0.0)
                    d = std::min(d, leaf.Size[a] / ContactObject->MaxContactVelocity[a]);
        if (d < best) {
            best = d;
            MaxWaveSpeed = vmax;
            DTControlBody = body;
            DTControlParticle = particle;
        }
    });
    m_Fastest = fastest;
    m_Slowest = slowest;
    return best;
}

void CAMPMSolver::ApplyBoundaryConditions(CDomain* domain)
{
    domain->AGrid->ForEachUsedNode([](CGridPoint* node) {
        if (!node->IsFree())
            node->ApplyBoundaryConditions();
    });
}

namespace {

double ParticleKinetic(const CBody& body)
{
    double k = 0.0;
    const std::size_t n = std::min<std::size_t>(body.ParticleCount, body.Particles.size());
    for (std::size_t i = 0; i < n; ++i) {
        const double* v = body.Particles[i].Velocity;
        k += 0.5 * body.Particles[i].Mass * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    }
    return k;
}

} // namespace

double CAMPMSolver::HalfKick(CDomain* domain, double strainDTx)
{
    const bool strainFirst = strainDTx > 0.0;
    const unsigned nb = domain->BodyNum;
    m_KickShift.resize(nb);
    m_KickAhead.resize(nb);
    m_KickKinetic.resize(nb);
    for (unsigned b = 0; b < nb; ++b) {
        const CBody& body = *domain->Bodies[b];
        m_KickShift[b] = body.KineticShift;
        m_KickAhead[b] = body.WorkAhead;
        m_KickKinetic[b] = ParticleKinetic(body);
    }
    const double full = DTx;
    DTx = 0.5 * DTn;
    WatchBeforeStep(domain);
    Step->CommunicateWithSolution(this);
    Step->GridMomentumInitial(domain);
    ApplyBoundaryConditions(domain);
    if (strainFirst) {
        // The strain over the coming step's position step (DTn1), the moved
        // volume of volume type 1 over strainDTx, as the step's own update
        // takes them.
        Step->DTx = strainDTx;
        Step->StrainAhead = true;
        Step->ParticleStressUpdate(domain);
        Step->StrainAhead = false;
        Step->DTx = DTx;
    }
    Step->GridMomentumUpdate(domain);
    domain->AGrid->ForEachUsedNode([this](CGridPoint* node) { node->IntegrateMomentum(DTx); });
    Step->ParticleVelocityUpdate(domain);
    const double work = WatchAfterStep(domain);
    DTx = full;
    for (unsigned b = 0; b < nb; ++b) {
        CBody& body = *domain->Bodies[b];
        body.KineticShift = m_KickShift[b] + m_KickKinetic[b] - ParticleKinetic(body);
        body.WorkAhead = m_KickAhead[b] + (strainFirst ? body.WorkAhead : 0.0);
    }
    return work;
}

void CAMPMSolver::KickOnTheOldTrees(CDomain* domain)
{
    domain->ListParticlesInTrees();
    // Under USF a step's forces come from the stresses its own update
    // gives, so the kick that levels the velocities on the old trees takes
    // them from those: the update comes first, on the old trees, with the
    // velocities mapped at the step's start, and the new trees go on from
    // its stresses. The first rebuild keeps the update on the new trees:
    // the trees it replaces are those of the start (never refined, as the
    // refinement reads the internal energy), over whose step the first
    // update strained the bodies with their starting velocities; strained
    // over that step once more, bodies that meet at the start gain where
    // the rebuild refines them and the step drops.
    // (The step sizes are still the last step's: the update strains over it.)
    m_StrainedAhead = MPMScheme == MPMUpdate::USF && IStep > 1;
    HalfKick(domain, m_StrainedAhead ? DTn : 0.0);
    m_AheadWarnIE = Step->CounterWarnIE;
    m_AheadWarnVol = Step->CounterWarnVol;
    m_OldTreeKick = 0.5 * DTn;
}

void CAMPMSolver::KickForOutput(CDomain* domain, bool stepFollows)
{
    m_LaggingVelocity.clear();
    for (unsigned b = 0; b < domain->BodyNum; ++b)
        for (const CParticle& p : domain->Bodies[b]->Particles)
            m_LaggingVelocity.insert(m_LaggingVelocity.end(), p.Velocity, p.Velocity + 3);
    // Under USF the step's forces come from the stresses of its own update,
    // which it takes on the mapping this kick makes (the same positions,
    // velocities and trees): the kick takes that update first, with the
    // step's sizes, and the step goes on from it. With the last step's
    // stresses the output's velocities stood off the step's by half a
    // step of the difference of the two forces. The last output, which no
    // step follows, keeps the last step's stresses.
    m_StrainedAhead = MPMScheme == MPMUpdate::USF && stepFollows;
    m_MapsAsBefore = m_StrainedAhead;
    if (m_MapsAsBefore)
        KeepMappingFlags(domain);
    m_OutputKickWork = HalfKick(domain, m_StrainedAhead ? DTx : 0.0);
    m_AheadWarnIE = Step->CounterWarnIE;
    m_AheadWarnVol = Step->CounterWarnVol;
    Step->CommunicateWithSolution(this);
}

void CAMPMSolver::KeepMappingFlags(CDomain* domain)
{
    m_MappingFlags.clear();
    m_MappingDamage.clear();
    for (unsigned b = 0; b < domain->BodyNum; ++b)
        for (const CParticle& p : domain->Bodies[b]->Particles) {
            m_MappingFlags.push_back(static_cast<std::uint8_t>((p.Eroded ? 1 : 0) | (p.Failed ? 2 : 0)));
            m_MappingDamage.push_back(p.ValueOrZero(MPM::Damage));
        }
}

void CAMPMSolver::SwapMappingFlags(CDomain* domain)
{
    std::size_t i = 0;
    for (unsigned b = 0; b < domain->BodyNum; ++b)
        for (CParticle& p : domain->Bodies[b]->Particles) {
            const std::uint8_t kept = m_MappingFlags[i];
            m_MappingFlags[i] = static_cast<std::uint8_t>((p.Eroded ? 1 : 0) | (p.Failed ? 2 : 0));
            p.Eroded = (kept & 1) != 0;
            p.Failed = (kept & 2) != 0;
            if (p.HasExtraProp(MPM::Damage))
                std::swap(p[MPM::Damage], m_MappingDamage[i]);
            ++i;
        }
}

void CAMPMSolver::RestoreAfterOutput(CDomain* domain)
{
    std::size_t i = 0;
    for (unsigned b = 0; b < domain->BodyNum; ++b)
        for (CParticle& p : domain->Bodies[b]->Particles)
            for (int d = 0; d < 3; ++d)
                p.Velocity[d] = m_LaggingVelocity[i++];
    Watch.Unbook(m_OutputKickWork);
    m_OutputKickWork = 0.0;
    for (unsigned b = 0; b < domain->BodyNum && b < m_KickShift.size(); ++b)
        domain->Bodies[b]->KineticShift = m_KickShift[b];
    // The step maps onto cleared nodes, as the listing down the trees left
    // them.
    domain->AGrid->ClearNodelistforNormalStep();
    // The statistics that the loop's later checks read describe the state
    // the step goes on from.
    domain->Statistic(StatisticLevel);
}

void CAMPMSolver::ComputationalProcess(CDomain* domain)
{
    CAGrid& grid = *domain->AGrid;
    Step->CommunicateWithSolution(this);
    // After a kick on the old trees the deformable particles take the rest
    // of the velocity step; rigid bodies take all of it in their own step.
    Step->RigidDTx = m_OldTreeKick > 0.0 ? DTx + m_OldTreeKick : 0.0;
    // The mapping reads the erosion and failure the step's update gives
    // only after the update; when the output's kick took it, the points
    // map with what they had before it.
    if (m_MapsAsBefore)
        SwapMappingFlags(domain);
    Step->GridMomentumInitial(domain);
    if (m_MapsAsBefore) {
        SwapMappingFlags(domain);
        m_MapsAsBefore = false;
    }
    ApplyBoundaryConditions(domain);
    if (MPMScheme == MPMUpdate::USF && !m_StrainedAhead)
        Step->ParticleStressUpdate(domain);
    Step->GridMomentumUpdate(domain);
    grid.ForEachUsedNode([this](CGridPoint* node) { node->IntegrateMomentum(DTx); });
    Step->ParticlePositionUpdate(domain);
    if (MPMScheme == MPMUpdate::MUSL) {
        grid.ForEachUsedNode([](CGridPoint* node) { node->InitiateMomentum(); });
        Step->GridMomentumMUSL(domain);
        ApplyBoundaryConditions(domain);
    }
    if (MPMScheme != MPMUpdate::USF)
        Step->ParticleStressUpdate(domain);
    // After a kick on the old trees the step restarts the leapfrog on the
    // new ones from velocities level with the positions (v): its update
    // takes half a step, to v'. The instant of that leapfrog pairs v' with
    // the velocity half a step before v on the new trees, 2 v - v', whose
    // shift from 1/2 m v'.v' is twice the update's; the rows after it go
    // on from its figure.
    if (m_OldTreeKick > 0.0)
        for (unsigned b = 0; b < domain->BodyNum; ++b)
            domain->Bodies[b]->KineticShift *= 2.0;
    m_OldTreeKick = 0.0;
    Step->RigidDTx = 0.0;
    if (m_StrainedAhead) {
        Step->CounterWarnIE += m_AheadWarnIE;
        Step->CounterWarnVol += m_AheadWarnVol;
        m_StrainedAhead = false;
    }
    // The next step's scan reads the closings of the velocities the nodes
    // now hold (a fixed step reads none).
    if (!grid.Contact && !FixedDT)
        MarkClosing(*domain);
    CounterWarnIE = static_cast<std::uint32_t>(Step->CounterWarnIE);
    CounterWarnVol = static_cast<std::uint32_t>(Step->CounterWarnVol);
}

void CAMPMSolver::TimeIntegration(std::ostream& log, std::ostream& sta, CDomain* domain, CWriteResult* result)
{
    if (!domain->AGrid)
        throw CException("*** ERROR *** The adaptive MPM solver needs an adaptive grid", "src/solver/AMPMSolver",
                         __LINE__, __DATE__, __TIME__);
    CAGrid& grid = *domain->AGrid;
    InitialMPMStep();
    // Root cells and lattice nodes are built on the first entry; a resumed
    // loop keeps its trees and nodes.
    if (grid.FirstRootCell == nullptr) {
        domain->CreatBasicCellList();
        grid.CreatBasicNodeList();
    }
    EnergyReference energy = BeginTimeLoop(log, domain, result);
    while (!(CurrentTime.load(std::memory_order_relaxed) > EndTime)) {
        const double now = CurrentTime.load(std::memory_order_relaxed);
        // The velocity step spans half of the last step and half of the
        // next. When the trees are rebuilt (and with them the step, which
        // follows the finest leaf), the first half is taken on the old
        // trees and the second on the new: the whole of it on new, finer
        // leaves would exceed the step they allow and give the body energy.
        const bool rebuilt = CDomain::RebuildsAdaptiveTrees(IStep) && !FixedDT;
        if (rebuilt)
            KickOnTheOldTrees(domain);
        domain->UpdateAdaptiveGrid(IStep);
        try {
            if (IStep == 0)
                StartTimestep(log, domain);
            if (!FixedDT)
                SetTimeStep(log, domain);
            if (rebuilt)
                DTx -= m_OldTreeKick;
        } catch (CException& e) {
            EndFailedRun(log, sta, domain, result, e);
            throw;
        }
        BeginStepOutput(log, sta, domain, result, energy);
        // The output describes the model at one time level: the velocities
        // lag half a step behind the positions and stresses, so where the
        // rebuild's kick did not bring them level, an output step takes
        // the same half kick for its output only.
        const bool due = !(result->OutTime > now) || !(ReportTime > now);
        const bool level = due && !rebuilt && IStep != 0 && DTn > 0.0;
        if (level)
            KickForOutput(domain, true);
        WriteStepOutput(log, sta, domain, result, now, StepOutputWay{});
        if (level)
            RestoreAfterOutput(domain);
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
    // The last step's output, at one time level too.
    const bool level = DTn > 0.0;
    if (level) {
        domain->ListParticlesInTrees();
        KickForOutput(domain, false);
    }
    FinishTimeLoop(log, sta, domain, result);
    if (level)
        RestoreAfterOutput(domain);
}
