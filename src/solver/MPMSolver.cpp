#include "solver/MPMSolver.h"

#include "body/Body.h"
#include "domain/Domain.h"
#include "domain/Exception.h"
#include "domain/Grid.h"
#include "input/ParseXMP.h"
#include "material/MatGeneric.h"
#include "material/MatPlastic.h"
#include "mpm/Clock.h"
#include "mpm/WriteResult.h"
#include "solver/Contact.h"
#include "solver/ParticleSolverSettings.h"
#include "solver/step/MPMStep.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {
const double kTiny = 2.2250738585072014e-308;

inline bool ActiveParticleBody(const CBody& body)
{
    return !body.Deactive && body.ElementType == 0;
}
} // namespace

CMPMSolver::CMPMSolver() : Step(new CMPMStep) {}

CMPMSolver::~CMPMSolver()
{
    delete ContactObject;
    delete Step;
}

void CMPMSolver::Initial(CParseXMP* input, std::ostream& log, int testSteps, CDomain* domain)
{
    CSolver::Initial(input, log, testSteps, domain);
    CParseXMP::SolutionProp& s = input->Solution;
    ParticleSolverSettings::ReadSchemeAndVelocityCap(*this, s, *Console, log);
    ParticleSolverSettings::ReadVolumeLimits(*this, s, log);
    CalBoundaryForce = input->Output.BoundaryForce;

    auto enable = input->Contact.find("enable");
    if (enable != input->Contact.end() && enable->second == 1.0) {
        auto typeIt = input->Contact.find("contact_type");
        const double type = typeIt != input->Contact.end() ? typeIt->second : 0.0;
        const double truncated = std::isfinite(type) ? std::trunc(type) : -1.0;
        delete ContactObject;
        ContactObject = nullptr;
        Contact = 0;
        if (truncated == 0.0) {
            ContactObject = new CMPMContact;
            Contact = 1;
        } else if (truncated == 1.0) {
            ContactObject = new CMPMContactBardenhagen;
            Contact = 2;
        } else if (truncated == 2.0) {
            ContactObject = new CMPMContactTovek;
            Contact = 3;
        } else {
            const char* message = "*** INPUT ERROR *** contact_type must be 0, 1 or 2";
            *Console << message << std::endl;
            log << message << std::endl;
            throw CException(message, "src/solver/MPMSolver", __LINE__, __DATE__, __TIME__).Shown(true, true);
        }
        ContactObject->Initial(input, domain);
        auto cts = input->Contact.find("contact_time_step");
        if (cts != input->Contact.end() && cts->second == 1.0)
            log << "Contact time step is used" << std::endl;
    }

    ParticleSolverSettings::ReadStepSettings(*this, s, *Console, log);
    ParticleSolverSettings::ReadClearInterval(*this, *input);
    OutFragDistrib = false;
    for (const CParseXMP::BodyProp& b : input->Bodies)
        if (b.CountFragDp != 0.0)
            OutFragDistrib = true;
    const CGrid* grid = domain->Grid;
    Step->SetConsole(*Console);
    Step->Initial(input, static_cast<unsigned char>(grid && grid->GIMP ? 27 : 8));
}

void CMPMSolver::InitialMPMStep(unsigned char nodeCount)
{
    ParticleSolverSettings::HandToStep(*Step, *this, *Console);
    Step->UseNodeMotionCache = true;
    Step->HoldLightNodes = true;
    // The listing and the watch take the energy of the instant (see
    // CBody::KineticShift). Under USF the stress update precedes the
    // velocity update: the strain it books is that of the instant, so only
    // the kinetic part shifts (WorkAhead stays 0).
    Step->BookInstant = true;
    Step->StrainWhereCrossed = true;
    Step->StrainOverLastStep = true;
    Step->SmoothAtNodePlanes = MPMScheme != MPMUpdate::USL;
    Step->NodePlaneBand = MPMScheme == MPMUpdate::USF ? CMPMStep::UsfNodePlaneBand : CMPMStep::MuslNodePlaneBand;
    Step->AllocateScratch(nodeCount);
}

double CMPMSolver::TimeStepSize(CDomain* domain)
{
    MaxWaveSpeed = 0.0;
    // The held faces the scans of this step and of the next count.
    Step->WaveScan.HeldFaces(*domain);
    Step->WaveScan.ByCp = TimeStepByCp;
    if (m_WaveSpeedReady) {
        m_WaveSpeedReady = false;
        MaxWaveSpeed = m_ScannedWaveSpeed;
        if (m_ScannedWaveSpeed > 0.0) {
            DTControlBody = m_ScannedBody;
            DTControlParticle = m_ScannedParticle;
        }
    } else {
        // Bodies that start within a cell of each other meet in the first
        // step, taken while the grid is still empty: its scan reads where
        // they are about to meet from their mapped momenta, as the later
        // steps' scans do (the step then maps them again); a first step of
        // the sound speed crushed their struck layers before it saw them.
        // Contact type 1 under MUSL and USL, which corrects after the
        // integration, gains nothing there and keeps the sound speed's step.
        const bool readsApproach = MPMScheme == MPMUpdate::USF || Contact == 1 || Contact == 3;
        const bool first = IStep == 0 && domain->Grid && (!domain->Grid->Contact || readsApproach);
        if (first) {
            domain->Grid->NodeListClear(true);
            Step->CommunicateWithSolution(this);
            for (unsigned b = 0; b < domain->BodyNum; ++b)
                if (ActiveParticleBody(*domain->Bodies[b]))
                    Step->GridMomentumInitial(domain, b);
        }
        if (domain->Grid)
            Step->WaveScan.MarkApproaches(*domain, *domain->Grid);
        // The marks are kept apart from the grid, which is left empty as
        // the step found it.
        if (first) {
            domain->Grid->NodeListClear(true);
            Step->CommunicateWithSolution(this);
        }
        for (unsigned b = 0; b < domain->BodyNum; ++b) {
            const CBody& body = *domain->Bodies[b];
            if (body.Deactive)
                continue;
            const std::size_t n = body.Particles.size();
            for (std::size_t i = 0; i < n; ++i) {
                const CParticle& p = body.Particles[i];
                if (p.Eroded || p.OutOfGrid)
                    continue;
                const double c = Step->WaveScan.Speed(p, b);
                if (c > MaxWaveSpeed) {
                    MaxWaveSpeed = c;
                    DTControlBody = static_cast<std::uint16_t>(b);
                    DTControlParticle = static_cast<std::uint32_t>(i);
                }
            }
        }
        // A restarted run's grid is empty: the last step's scan, which read
        // where the bodies were about to meet, stands in until its first step.
        if (m_RestoredWaveSpeed > MaxWaveSpeed) {
            MaxWaveSpeed = m_RestoredWaveSpeed;
            DTControlBody = m_ScannedBody;
            DTControlParticle = m_ScannedParticle;
        }
    }
    ControlPointSpeed = 0.0;
    if (!TimeStepByCp && DTControlBody < domain->BodyNum &&
        DTControlParticle < domain->Bodies[DTControlBody]->Particles.size()) {
        const double* v = domain->Bodies[DTControlBody]->Particles[DTControlParticle].Velocity;
        ControlPointSpeed = std::max({std::fabs(v[0]), std::fabs(v[1]), std::fabs(v[2])});
    }
    const CGrid* grid = domain->Grid;
    double dt = 1.0e10;
    if (MaxWaveSpeed != 0.0)
        dt = grid->MinCellSize / MaxWaveSpeed;
    if (Contact != 0 && ContactObject)
        for (int a = 0; a < 3; ++a) {
            const double v = ContactObject->MaxContactVelocity[a];
            if (v != 0.0) {
                const double limit = grid->DCell[a] / v;
                if (limit <= dt)
                    dt = limit;
            }
        }
    return dt;
}

void CMPMSolver::TimeIntegration(std::ostream& log, std::ostream& sta, CDomain* domain, CWriteResult* result)
{
    CGrid* grid = domain->Grid;
    if (!grid)
        throw CException("*** ERROR *** The explicit MPM solver needs a regular background grid", "src/solver/MPMSolver",
                         __LINE__, __DATE__, __TIME__);
    InitialMPMStep(static_cast<unsigned char>(grid->GIMP ? 27 : 8));
    // Every pass of this loop that gives nodes values marks them: the node
    // passes walk only the nodes the bodies reach.
    grid->TrackUsedNodes();
    EnergyReference energy = BeginTimeLoop(log, domain, result);
    // Points may have changed since the last call.
    m_WaveSpeedReady = false;
    StepOutputWay output;
    output.MonitorFrame = true;
    output.ContactForces = ContactObject;
    output.EndRunOnStop = true;
    while (!(CurrentTime.load(std::memory_order_relaxed) > EndTime)) {
        const double now = CurrentTime.load(std::memory_order_relaxed);
        NextTimeStep(log, sta, domain, result, ContactObject);
        BeginStepOutput(log, sta, domain, result, energy);
        WriteStepOutput(log, sta, domain, result, now, output);
        if (OutFragDistrib) {
            if (now < kTiny) {
                for (unsigned b = 0; b < domain->BodyNum; ++b) {
                    const CBody& body = *domain->Bodies[b];
                    if (body.CountFragDp == 0.0)
                        continue;
                    if (body.ElementType == 0 && body.MatID >= 1 && body.MatID <= domain->MaterialNum)
                        FrgParMass = body.CountFragDp * body.CountFragDp * body.CountFragDp *
                                     domain->Materials[body.MatID - 1]->Dens;
                    break;
                }
            }
            if (!(result->NextFragTime > now))
                result->ReportFragSta(domain, now, FrgParMass);
        }
        TotalTimeWithoutIO->Resume();
        m_ScanWaveSpeed = true;
        WatchBeforeStep(domain);
        ComputationalProcess(domain);
        WatchAfterStep(domain);
        m_ScanWaveSpeed = false;
        // Contact type 0 lets bodies of a few cells go through each other
        // at a few km/s: the run says so where it happens. A passage lasts
        // tens of steps (each body moves less than a cell a step): every
        // fourth step is watched, which keeps the watch's pass over the
        // points off most steps.
        if (Contact == 1 && ContactObject && IStep % 4 == 0)
            m_PassThrough.Check(*domain, IStep, CurrentTime.load(std::memory_order_relaxed), log, *Console);
        CounterWarnIE = static_cast<std::uint32_t>(Step->CounterWarnIE);
        CounterWarnVol = static_cast<std::uint32_t>(Step->CounterWarnVol);

        const LoopStop stop = EndGridStep(domain, result, log, energy, NearBoundaryStop);
        if (stop == LoopStop::Return)
            return;
        if (stop == LoopStop::Leave)
            break;
    }
    FinishTimeLoop(log, sta, domain, result);
}

bool CMPMSolver::ScanAlongTheStep(const CDomain* domain) const
{
    // Unless particles split, a pass over every active particle body
    // reaches every point the step-size scan reads when every body is
    // either inactive or such a body.
    bool scan = m_ScanWaveSpeed;
    for (unsigned b = 0; b < domain->BodyNum && scan; ++b) {
        const CBody& body = *domain->Bodies[b];
        scan = body.Deactive || (ActiveParticleBody(body) && !body.Adaptive);
    }
    return scan;
}

void CMPMSolver::TakeScannedWaveSpeed()
{
    m_ScannedWaveSpeed = Step->WaveScan.Max;
    m_ScannedBody = Step->WaveScan.Body;
    m_ScannedParticle = Step->WaveScan.Particle;
    m_WaveSpeedReady = true;
}

void CMPMSolver::ComputationalProcess(CDomain* domain)
{
    CGrid* grid = domain->Grid;
    m_WaveSpeedReady = false;
    m_RestoredWaveSpeed = 0.0;
    const bool purge = MPMClearGridInterval != 0 && IStep % MPMClearGridInterval == 0;
    grid->NodeListClear(!purge);
    Step->CommunicateWithSolution(this);
    const unsigned nb = domain->BodyNum;
    for (unsigned b = 0; b < nb; ++b)
        if (ActiveParticleBody(*domain->Bodies[b]))
            Step->GridMomentumInitial(domain, b);
    if (ContactObject) {
        // Every point was mapped by the step: the nodes where a second
        // component arrived are all the contact candidates.
        std::vector<unsigned>& candidates = Step->ContactCandidates;
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        ContactObject->CandidateNodes = &candidates;
        ContactObject->PointCells = &Step->PointCells;
        ContactObject->PointCellStart = &Step->PointCellStart;
        // Under USL the contact also stops the bodies that the step's forces
        // would drive into each other: without it two elastic bars meeting
        // off a grid plane parted with only 0.73 to 0.90 of their velocities
        // exchanged (0.94 with it). Under USF and MUSL the same rule made
        // such bars gain more energy than they already did (up to 124 times
        // their start under USF), so there it stays off.
        ContactObject->ApproachAtStepEnd = MPMScheme == MPMUpdate::USL;
        // Under USF and MUSL the stress update reads momenta the contact
        // corrected at the start of the step, where it decides on the
        // mapped momenta: there it also holds two bodies whose points touch
        // at a node and that part by less than the force of their points'
        // present stresses would undo within the step. Let go there, two
        // bars of one point a cell parted and met again step after step,
        // each time with the struck point's full stress on its small share
        // of the shared node, and gained up to 3.5 times their energy (USF)
        // or lost a quarter of it (MUSL). Held without the touching test, a
        // stiff block parting from a soft one reached 3.75 times its energy
        // under MUSL: a body's trace share of a node half a cell from its
        // face predicted a closing that was only its own acceleration.
        ContactObject->HoldWhilePressed = MPMScheme != MPMUpdate::USL;
        // There too the hold and the correction after the integration judge
        // the approach by the velocities the points will take, not by a
        // node's share alone: a body's trace share of a node past its face
        // carries its point's force on a tiny mass, and judged by that the
        // contact pushed apart bodies that were parting (confined bars
        // meeting off a node plane gained 5 to 35 % of their energy). So
        // judged, the hold also keeps two bodies that met at a node before
        // their points touched while their points still approach (let go,
        // confined bars meeting after a gap under USF peaked 2 to 6 %
        // above the bonded pair, up to 47 % with contact type 2).
        ContactObject->JudgeApproachByPoints = MPMScheme != MPMUpdate::USL;
        // Under USF the strain of a block's end cell, where a driver's face
        // lies inside it, reads the mapped momenta: the face pairs correct
        // them too (without it, with the pairs' surface shares, a block
        // squeezed by platens rang and gained 15 to 52 % of their work).
        ContactObject->CorrectMappedAtFaces = MPMScheme == MPMUpdate::USF;
        // There too two bodies meet at the nodes of a cell their points
        // share before the points touch, and the stress update read the
        // velocity the contact gave a body's small share of a node past its
        // face, the other body's: its end points were squeezed across the
        // empty gap and swung to and fro (bars meeting after a quarter of a
        // cell's gap gained up to 9 %, or ran away, with contact types 0
        // and 1, 6 % with type 2). So the bodies meet only where their
        // points touch, with every contact type; there the exchange is not
        // handed on to the points (see the force pass).
        ContactObject->ContactOnlyWhereTouching = MPMScheme == MPMUpdate::USF;
    }

    // The points of a plastic body book their bulk viscosity's work with
    // the mean of the viscosity into and out of the step, as the elastic
    // models do: the plastic update books the viscosity out of the step over
    // the whole step, twice its share in the first step of a crush (a USF
    // Johnson-Cook bar struck onto a fixed face at 3 km/s ended at 1.084 of
    // its start energy, 1.058 with the mean).
    auto withMeanViscosity = [&](unsigned b, auto&& update) {
        const CBody& body = *domain->Bodies[b];
        Step->MeanViscosity = body.MatID >= 1 && body.MatID <= domain->MaterialNum &&
                              TakesPlasticWork(domain->Materials[body.MatID - 1]);
        update();
        Step->MeanViscosity = false;
    };

    // The node passes below act only on nodes that hold values in this
    // step: they walk the grid's list of those (each node is independent).
    auto applyBoundary = [&]() {
        grid->ForEachUsedNode([](CGridPoint* n) {
            if (!n->IsFree())
                n->ApplyBoundaryConditions();
        });
    };
    applyBoundary();
    if (MPMScheme != MPMUpdate::USL && ContactObject)
        ContactObject->SetDTxValue(DTx);
    if ((Contact == 1 || Contact == 3) && ContactObject)
        ContactObject->ComponentContactCondition(domain);
    // Under USF the stress update reads the mapped momenta: the contact
    // that corrects only after the integration corrects them first, as the
    // others do (else a block squeezed by platens strained as if they moved
    // through it and gained 1.8 times their work).
    if (MPMScheme == MPMUpdate::USF && Contact == 2 && ContactObject)
        ContactObject->ComponentContactProjection(domain);
    // The velocities each scheme's strain reads, and their limits (the
    // schemes' own): USL the integrated nodal velocities (a node holding a
    // share s of a point's mass grows its stress once s < (c dt / dx)^2 / 2,
    // at any step factor); USF those mapped at the points' new places; MUSL
    // those mapped again from the points' new velocities at their old places
    // (a point resting on a node plane moves to and fro across it above
    // c dt / dx of about 0.35). The blend near node planes
    // (SmoothAtNodePlanes) takes away the sign change of such a point's
    // force there. Under USF each body's forces follow its stress update:
    // the stress update reads no nodal force, so the order changes nothing.
    for (unsigned b = 0; b < nb; ++b) {
        if (!ActiveParticleBody(*domain->Bodies[b]))
            continue;
        if (MPMScheme == MPMUpdate::USF)
            withMeanViscosity(b, [&] { Step->ParticleStressAndForceUpdate(domain, b); });
        else
            Step->GridMomentumUpdate(domain, b);
    }
    if ((Contact == 1 || Contact == 3) && ContactObject)
        ContactObject->ComponentContactForce(domain, DTx);
    const double dt = DTx;
    // With the faces' reactions written, the integration sums what each face
    // gives the bodies in it.
    if (CalBoundaryForce)
        grid->IntegrateMomentumWithBoundaryForce(dt, DTn1);
    else
        grid->ForEachUsedNode([dt](CGridPoint* n) { n->IntegrateMomentum(dt); });
    if (Contact == 2 && ContactObject) {
        ContactObject->SetDTxValue(DTx);
        ContactObject->ComponentContactCondition(domain);
    }
    if (MPMScheme == MPMUpdate::MUSL && Step->UseNodeMotionCache) {
        // The moves read the nodal velocities from the step's table, so each
        // body moves and maps its new momenta back in one pass.
        Step->PrepareMoveAndRemap(domain);
        grid->ForEachUsedNode([](CGridPoint* n) { n->InitiateMomentum(); });
        for (unsigned b = 0; b < nb; ++b)
            if (ActiveParticleBody(*domain->Bodies[b]))
                Step->ParticlePositionUpdateAndRemap(domain, b);
    } else {
        // Under USF the moves are the last change of the points in this
        // step: the step-size scan rides along with them (as with the
        // stress update below for the other schemes).
        const bool scan = MPMScheme == MPMUpdate::USF && ScanAlongTheStep(domain);
        Step->WaveScan.Active = scan;
        Step->WaveScan.ByCp = TimeStepByCp;
        Step->WaveScan.Max = 0.0;
        Step->WaveScan.Spoiled = false;
        if (scan)
            Step->WaveScan.MarkApproaches(*domain, *grid);
        for (unsigned b = 0; b < nb; ++b)
            if (ActiveParticleBody(*domain->Bodies[b]))
                Step->ParticlePositionUpdate(domain, b);
        Step->WaveScan.Active = false;
        if (scan && !Step->WaveScan.Spoiled)
            TakeScannedWaveSpeed();
        if (MPMScheme == MPMUpdate::MUSL) {
            grid->ForEachUsedNode([](CGridPoint* n) { n->InitiateMomentum(); });
            for (unsigned b = 0; b < nb; ++b)
                if (ActiveParticleBody(*domain->Bodies[b]))
                    Step->GridMomentumMUSL(domain, b);
        }
    }
    if (MPMScheme == MPMUpdate::MUSL) {
        applyBoundary();
        // Every contact mode repeats its correction on the re-mapped
        // momenta, which the stress update reads: without it two bodies in
        // contact would strain as if each moved through the other (a block
        // squeezed under the correction after the momenta are integrated
        // gained twice the platens' work).
        if (Contact != 0 && ContactObject)
            ContactObject->ComponentContactMomentumForMUSL(domain);
    }
    // The stress update is the last change of the points in this step
    // under USL and MUSL.
    const bool scan = MPMScheme != MPMUpdate::USF && ScanAlongTheStep(domain);
    Step->WaveScan.Active = scan;
    Step->WaveScan.ByCp = TimeStepByCp;
    Step->WaveScan.Max = 0.0;
    if (scan)
        Step->WaveScan.MarkApproaches(*domain, *grid);
    if (MPMScheme != MPMUpdate::USF)
        for (unsigned b = 0; b < nb; ++b)
            if (ActiveParticleBody(*domain->Bodies[b]))
                withMeanViscosity(b, [&] { Step->ParticleStressUpdate(domain, b); });
    Step->WaveScan.Active = false;
    if (scan)
        TakeScannedWaveSpeed();
    for (unsigned b = 0; b < nb; ++b) {
        const CBody& body = *domain->Bodies[b];
        if (ActiveParticleBody(body) && body.Adaptive)
            Step->ParticleSplit(domain, b);
    }
}
