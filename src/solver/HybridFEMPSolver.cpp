#include "solver/HybridFEMPSolver.h"

#include "body/Body.h"
#include "domain/Domain.h"
#include "domain/Exception.h"
#include "domain/Grid.h"
#include "domain/GridNode.h"
#include "input/ParseXMP.h"
#include "material/MatGeneric.h"
#include "material/MatPlastic.h"
#include "mpm/Clock.h"
#include "mpm/WriteResult.h"
#include "solver/Contact.h"
#include "solver/ParticleSolverSettings.h"
#include "solver/StepSizeScan.h"
#include "solver/step/FEMPStep.h"
#include "solver/step/MPMStep.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

inline bool StructuralCode(std::uint16_t code)
{
    return code >= 1 && code <= 99;
}

} // namespace

CHybridFEMPSolver::CHybridFEMPSolver() : MPMStep(new CMPMStep), FEMPStep(new CFEMPStep)
{
    m_WatchKind = CConservationWatch::Kind::Hybrid;
}

CHybridFEMPSolver::~CHybridFEMPSolver()
{
    delete MPMStep;
    delete FEMPStep;
    delete MPMContact;
}

void CHybridFEMPSolver::Initial(CParseXMP* input, std::ostream& log, int testSteps, CDomain* domain)
{
    // Hexahedra and shells keep nodes this solver neither maps nor moves.
    for (unsigned b = 0; b < domain->BodyNum; ++b)
        if (domain->Bodies[b]->ElementType >= 100) {
            const char* message = "*** Input Error *** The hybrid solver takes particle, bar and membrane bodies only";
            *Console << message << std::endl;
            log << message << std::endl;
            throw CException(message, "src/solver/HybridFEMPSolver", __LINE__, __DATE__, __TIME__).Shown(true, true);
        }
    CSolver::Initial(input, log, testSteps, domain);
    CalBoundaryForce = input->Output.BoundaryForce;
    CParseXMP::SolutionProp& s = input->Solution;
    ParticleSolverSettings::ReadSchemeAndVelocityCap(*this, s, *Console, log);
    ParticleSolverSettings::MakeGridContact(*this, MPMContact, input, domain, log);
    // A membrane that takes the contact's change of its momentum hands the
    // bodies it meets theirs node by node (PartnersTakeContact): that sums
    // to nothing only where every exchange at a node is equal and opposite.
    if (MPMContact)
        MPMContact->HandingComponents = &m_TakingComponent;
    ParticleSolverSettings::ReadStepSettings(*this, s, *Console, log);
    ParticleSolverSettings::ReadMembraneSettings(*this, s, log);
    ParticleSolverSettings::ReadClearInterval(*this, *input);

    const unsigned char maxNodes = static_cast<unsigned char>(domain->Grid && domain->Grid->GIMP ? 27 : 8);
    for (CStep* step : {static_cast<CStep*>(FEMPStep), static_cast<CStep*>(MPMStep)}) {
        step->SetConsole(*Console);
        step->WarnIE = WarnIE;
        step->WarnVol = WarnVol;
        step->WarnLevel = WarnLevel;
    }
    FEMPStep->Initial(input, maxNodes);
    FEMPStep->CalBoundaryForce = CalBoundaryForce;
    MPMStep->Initial(input, maxNodes);
    // The listing and the watch take the energy of the instant of every
    // body, particles and structures alike (see CBody::KineticShift).
    MPMStep->BookInstant = FEMPStep->BookInstant = true;
    // Under USF the stress update reads the mapped momenta the contact
    // corrected: two particle bodies meet at a node only where their points
    // touch, as in the explicit solver. Met wherever their fields first
    // share a node, a cell apart, each block's face points were strained by
    // the other block's velocity across the empty gap. A bar or membrane
    // keeps no points' extent: the bodies it meets meet it as before.
    if (MPMContact)
        MPMContact->ContactOnlyWhereTouching = MPMScheme == MPMUpdate::USF;
    // Under MUSL two particle bodies meet as in the explicit solver: held
    // while their points' stresses press them together and their points
    // approach (see CMPMContact::HoldWhilePressed), at a node of the two
    // and beside a structure alike; a bar or membrane keeps no points to
    // judge by and meets them as before. Their points' gradients blend near
    // node planes as there (see CMPMStep::SmoothAtNodePlanes). Without
    // these two 4 x 4 x 2 mm steel blocks meeting at +-40 m/s (cells 1.25
    // mm) parted at 26.5 m/s with 0.89 of their energy (the explicit
    // solver: 29.5 m/s, 0.987). Under USF, whose contact meets only where
    // the points touch, the blocks keep their own rules.
    if (MPMContact) {
        MPMContact->HoldWhilePressed = MPMScheme == MPMUpdate::MUSL;
        MPMContact->JudgeApproachByPoints = MPMScheme == MPMUpdate::MUSL;
        MPMContact->PointRulesForParticlePairsOnly = true;
    }
    MPMStep->SmoothAtNodePlanes = MPMScheme == MPMUpdate::MUSL;
    MPMStep->NodePlaneBand = CMPMStep::MuslNodePlaneBand;
}

void CHybridFEMPSolver::TakeSpeed(double speed, unsigned body, std::size_t index)
{
    if (speed > MaxWaveSpeed) {
        MaxWaveSpeed = speed;
        DTControlBody = static_cast<std::uint16_t>(body);
        DTControlParticle = static_cast<std::uint32_t>(index);
    }
}

double CHybridFEMPSolver::TimeStepSize(CDomain* domain)
{
    MaxWaveSpeed = 0.0;
    StepSizeScan::WallShock faces = StepSizeScan::HeldFaceShock(*domain->Grid);
    // Particle bodies that start within a cell of each other meet in the
    // first step, taken while the grid is still empty: its scan reads where
    // they are about to meet from their mapped momenta, as the explicit
    // solver's does, and a point there takes the sound speed of the shock of
    // their closing speed (the grid is left empty as the step found it).
    auto pointBody = [](const CBody& body) { return !body.Deactive && body.ElementType == BodyCode::Particles; };
    bool first = IStep == 0 && domain->Grid;
    if (first) {
        unsigned bodies = 0;
        for (unsigned b = 0; b < domain->BodyNum; ++b)
            bodies += pointBody(*domain->Bodies[b]) ? 1 : 0;
        first = bodies > 1;
    }
    if (first) {
        CGrid& grid = *domain->Grid;
        grid.NodeListClear(true);
        MPMStep->CommunicateWithSolution(this);
        MPMStep->WaveScan.HeldFaces(*domain);
        MPMStep->WaveScan.ByCp = TimeStepByCp;
        for (unsigned b = 0; b < domain->BodyNum; ++b)
            if (pointBody(*domain->Bodies[b]))
                MPMStep->GridMomentumInitial(domain, b);
        MPMStep->WaveScan.MarkApproaches(*domain, grid);
        grid.NodeListClear(true);
        MPMStep->CommunicateWithSolution(this);
    }
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        const CBody& body = *domain->Bodies[b];
        if (body.Deactive)
            continue;
        auto takeOf = [&](double speed, std::size_t i) { TakeSpeed(speed, b, i); };
        if (body.ElementType == BodyCode::Bars) {
            StepSizeScan::Bars(body, TimeStepByCp, takeOf);
        } else if (body.ElementType == BodyCode::Membranes) {
            StepSizeScan::Membranes(body, TimeStepByCp, takeOf);
        } else if (first) {
            for (std::size_t i = 0; i < body.Particles.size(); ++i) {
                const CParticle& p = body.Particles[i];
                if (!p.Eroded && !p.OutOfGrid)
                    takeOf(MPMStep->WaveScan.Speed(p, b), i);
            }
        } else {
            faces.Viscosity = StepSizeScan::Viscosity(*domain, body);
            StepSizeScan::Particles(body, TimeStepByCp, faces, takeOf);
        }
    }
    SharedFieldSpeeds(domain);
    const CGrid* grid = domain->Grid;
    double dt = MaxWaveSpeed > 0.0 ? grid->MinCellSize / MaxWaveSpeed : 1.0e10;
    if (Contact != 0 && MPMContact)
        for (int a = 0; a < 3; ++a) {
            const double v = MPMContact->MaxContactVelocity[a];
            if (v != 0.0)
                dt = std::min(dt, grid->DCell[a] / v);
        }
    return dt;
}

void CHybridFEMPSolver::SharedFieldSpeeds(CDomain* domain)
{
    // A structure node s moves with the grid nodes i it feeds (weights
    // N_si); where points of its component share such a node, their stress
    // answers with the stiffness K_i = sum_p m_p c_p^2 (dN_ip/dx_a)^2 (largest
    // axis), and the structure holds S_i of the node's mass M_i, so its nodes
    // ring at about w^2 = sum_i N_si K_i S_i / M_i^2. The speed taken, 2 h
    // sqrt(9/8 w^2) (h the smallest cell), is twice the points' sound speed
    // for a node of points alone: twice the points' margin. Nodes no point
    // reaches take nothing (their elements set their step).
    CGrid* grid = domain->Grid;
    if (!grid || grid->NumNode == 0)
        return;
    const unsigned nb = domain->BodyNum;
    auto rigid = [domain](const CBody& body) {
        return body.MatID >= 1 && body.MatID <= domain->MaterialNum && domain->Materials[body.MatID - 1]->Rigid;
    };
    auto structural = [](const CBody& body) {
        return !body.Deactive && !body.ConstantVelocity &&
               (body.ElementType == BodyCode::Bars || body.ElementType == BodyCode::Membranes);
    };
    auto nodeCom = [](const CBody& body, std::uint32_t i) {
        return body.NodeComponentFlag ? static_cast<std::uint16_t>(body.Nodes[i].ComponentID) : body.ComIDForContact;
    };
    auto pointBody = [&](const CBody& body) {
        return !body.Deactive && body.ElementType == BodyCode::Particles && !rigid(body);
    };
    // The components that hold both (a body's failed points go to
    // component 0 where the grid says so).
    m_FieldComs.clear();
    bool anyPoints = false;
    for (unsigned b = 0; b < nb; ++b)
        anyPoints = anyPoints || pointBody(*domain->Bodies[b]);
    if (!anyPoints)
        return;
    auto addCom = [this](std::uint16_t com) {
        if (std::find(m_FieldComs.begin(), m_FieldComs.end(), com) == m_FieldComs.end())
            m_FieldComs.push_back(com);
    };
    for (unsigned b = 0; b < nb; ++b) {
        const CBody& body = *domain->Bodies[b];
        if (!structural(body))
            continue;
        if (!body.NodeComponentFlag) {
            addCom(body.ComIDForContact);
            continue;
        }
        for (std::uint32_t i = 0; i < body.Nodes.size(); ++i)
            addCom(nodeCom(body, i));
    }
    auto pointsIn = [&](std::uint16_t com) {
        for (unsigned b = 0; b < nb; ++b) {
            const CBody& body = *domain->Bodies[b];
            if (pointBody(body) && (body.ComIDForContact == com || (com == 0 && grid->FailedParticleToCom)))
                return true;
        }
        return false;
    };
    m_FieldComs.erase(std::remove_if(m_FieldComs.begin(), m_FieldComs.end(),
                                     [&](std::uint16_t com) { return !pointsIn(com); }),
                      m_FieldComs.end());
    if (m_FieldComs.empty())
        return;
    if (m_FieldSlot.size() < grid->NumNode)
        m_FieldSlot.resize(grid->NumNode, NoSlot);
    // The cell and natural coordinates of a position now (false off the grid).
    auto locate = [grid](const double* x, unsigned& cell, double (&natural)[3]) {
        if (!grid->InWhichCell(x, cell))
            return false;
        const double* x0 = grid->Nodes[grid->Cells[cell]->Node[0]]->Position;
        for (int k = 0; k < 3; ++k)
            natural[k] = (x[k] - x0[k]) * grid->NaturalScale[k] - 1.0;
        return true;
    };
    // Visits the shape entries (node, weight, gradient) of a position.
    auto shape = [&](const double* x, auto&& visit) {
        unsigned cell = 0;
        double natural[3];
        if (!locate(x, cell, natural))
            return;
        std::uint8_t count = 0;
        grid->ShapeFunction(natural, m_Ids, count, m_N, m_Dx, m_Dy, m_Dz, 2, cell);
        for (unsigned k = 0; k < count; ++k)
            if (m_Ids[k] < grid->NumNode && m_N[k] > 0.0)
                visit(m_Ids[k], m_N[k], m_Dx[k], m_Dy[k], m_Dz[k]);
    };
    // Each scan at the positions now and where the last step's velocities
    // take them in another step like it: the face points that reach a
    // structure's grid node within the coming step count in it (counted
    // only once there, the first step of a touch took the full length).
    for (int pass = 0; pass < 2; ++pass) {
        const double lead = pass == 0 ? 0.0 : DTn1;
        if (pass == 1 && !(lead > 0.0))
            break;
        for (std::uint16_t com : m_FieldComs) {
            auto ahead = [lead](const double* x, const double* v, double (&out)[3]) -> const double* {
                for (int a = 0; a < 3; ++a)
                    out[a] = x[a] + lead * v[a];
                return out;
            };
            double at[3];
            m_FieldNodes.clear();
            double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
            auto eachStructureNode = [&](auto&& f) {
                for (unsigned b = 0; b < nb; ++b) {
                    const CBody& body = *domain->Bodies[b];
                    if (!structural(body) || (!body.NodeComponentFlag && body.ComIDForContact != com))
                        continue;
                    for (std::uint32_t i = 0; i < body.Nodes.size(); ++i) {
                        const CMPMFENode& node = body.Nodes[i];
                        if (!node.OutOfGrid && node.Mass > 0.0 && nodeCom(body, i) == com)
                            f(b, i, node);
                    }
                }
            };
            eachStructureNode([&](unsigned, std::uint32_t, const CMPMFENode& node) {
                const double* x = ahead(node.Position, node.Velocity, at);
                shape(x, [&](unsigned id, double n, double, double, double) {
                    std::uint32_t& slot = m_FieldSlot[id];
                    if (slot == NoSlot) {
                        slot = static_cast<std::uint32_t>(m_FieldNodes.size());
                        m_FieldNodes.push_back({id, 0.0, 0.0, {0.0, 0.0, 0.0}});
                    }
                    m_FieldNodes[slot].Structure += n * node.Mass;
                });
                for (int a = 0; a < 3; ++a) {
                    lo[a] = std::min(lo[a], x[a]);
                    hi[a] = std::max(hi[a], x[a]);
                }
            });
            if (!m_FieldNodes.empty()) {
                // Points farther than two cells from every structure node reach
                // none of its grid nodes (linear and GIMP shapes alike).
                for (int a = 0; a < 3; ++a) {
                    lo[a] -= 2.0 * grid->DCell[a];
                    hi[a] += 2.0 * grid->DCell[a];
                }
                for (unsigned b = 0; b < nb; ++b) {
                    const CBody& body = *domain->Bodies[b];
                    if (!pointBody(body))
                        continue;
                    for (const CParticle& p : body.Particles) {
                        if (p.Eroded || p.OutOfGrid || (p.ComponentZero ? 0 : body.ComIDForContact) != com)
                            continue;
                        const double* x = ahead(p.Position, p.Velocity, at);
                        bool inside = true;
                        for (int a = 0; a < 3; ++a)
                            inside = inside && x[a] >= lo[a] && x[a] <= hi[a];
                        if (!inside)
                            continue;
                        const double mc2 = p.Mass * p.SoundSpeed * p.SoundSpeed;
                        shape(x, [&](unsigned id, double n, double dx, double dy, double dz) {
                            const std::uint32_t slot = m_FieldSlot[id];
                            if (slot == NoSlot)
                                return;
                            FieldNode& f = m_FieldNodes[slot];
                            f.Points += n * p.Mass;
                            f.Stiffness[0] += mc2 * dx * dx;
                            f.Stiffness[1] += mc2 * dy * dy;
                            f.Stiffness[2] += mc2 * dz * dz;
                        });
                    }
                }
                const double h2 = grid->MinCellSize * grid->MinCellSize;
                eachStructureNode([&](unsigned b, std::uint32_t i, const CMPMFENode& node) {
                    double w2 = 0.0;
                    shape(ahead(node.Position, node.Velocity, at), [&](unsigned id, double n, double, double, double) {
                        const FieldNode& f = m_FieldNodes[m_FieldSlot[id]];
                        const double k = std::max({f.Stiffness[0], f.Stiffness[1], f.Stiffness[2]});
                        const double m = f.Structure + f.Points;
                        if (k > 0.0 && m > 0.0)
                            w2 += n * k * f.Structure / (m * m);
                    });
                    if (w2 > 0.0)
                        TakeSpeed(std::sqrt(4.5 * w2 * h2), b, i);
                });
            }
            for (const FieldNode& f : m_FieldNodes)
                m_FieldSlot[f.Id] = NoSlot;
        }
    }
    m_FieldNodes.clear();
}

void CHybridFEMPSolver::ComputationalProcess(CDomain* domain)
{
    CGrid* grid = domain->Grid;
    MPMStep->CommunicateWithSolution(this);
    FEMPStep->CommunicateWithSolution(this);
    const bool purge = MPMClearGridInterval != 0 && IStep % MPMClearGridInterval == 0;
    grid->NodeListClear(!purge);
    const unsigned nb = domain->BodyNum;
    // The bodies' shifts of their energies are this step's.
    for (unsigned b = 0; b < nb; ++b)
        domain->Bodies[b]->KineticShift = domain->Bodies[b]->WorkAhead = 0.0;
    // Runs one phase on every active body: particles through the material
    // point step, structural bodies through the coupling step.
    CMPMStep* const mpm = MPMStep;
    CFEMPStep* const femp = FEMPStep;
    auto phase = [domain, nb, mpm, femp](void (CMPMStep::*particles)(CDomain*, unsigned),
                                         void (CFEMPStep::*structure)(CDomain*, unsigned)) {
        for (unsigned b = 0; b < nb; ++b) {
            const CBody& body = *domain->Bodies[b];
            if (body.Deactive)
                continue;
            if (body.ElementType == BodyCode::Particles)
                (mpm->*particles)(domain, b);
            else if (StructuralCode(body.ElementType))
                (femp->*structure)(domain, b);
        }
    };
    // The stress updates. The points of a plastic body book their bulk
    // viscosity's work with the mean of the viscosity into and out of the
    // step, as the elastic models and the other particle solvers do: booked
    // with the viscosity out of the step over the whole step (twice its
    // share in a crush's first step), a 4340 sphere striking a 4340 block at
    // 3 km/s was stopped by the watch at 1.27 of its start.
    auto stressPhase = [&]() {
        for (unsigned b = 0; b < nb; ++b) {
            const CBody& body = *domain->Bodies[b];
            if (body.Deactive)
                continue;
            if (body.ElementType == BodyCode::Particles) {
                mpm->MeanViscosity = body.MatID >= 1 && body.MatID <= domain->MaterialNum &&
                                     TakesPlasticWork(domain->Materials[body.MatID - 1]);
                mpm->ParticleStressUpdate(domain, b);
                mpm->MeanViscosity = false;
            } else if (StructuralCode(body.ElementType)) {
                femp->ParticleStressUpdate(domain, b);
            }
        }
    };
    // The node passes act only on nodes that hold values in this step: they
    // walk the grid's list of those (each node is independent).
    auto applyBoundary = [&]() {
        grid->ForEachUsedNode([](CGridPoint* n) {
            if (!n->IsFree())
                n->ApplyBoundaryConditions();
        });
    };

    phase(&CMPMStep::GridMomentumInitial, &CFEMPStep::GridMomentumInitial);
    if (MPMContact) {
        // Every grid node that holds values is a contact candidate:
        // structural nodes add components the particle step does not list.
        MPMContact->CandidateNodes = grid->UsedNodesKnown() ? &grid->UsedNodes() : nullptr;
        MPMContact->PointCells = &MPMStep->PointCells;
        MPMContact->PointCellStart = &MPMStep->PointCellStart;
    }
    applyBoundary();
    // Bar and membrane nodes take what the faces and the other bodies of
    // their component made of their mapped velocities, as their positions
    // will. Membranes that take no compression are beads along their plane
    // where they are pressed: the contact's correction of their mapped
    // velocities is the only answer they get to an approach, and they take
    // it too (they kept their velocities while their positions stopped).
    // So are bars pressed across their axis (see FindTakingComponents).
    // Bodies that carry compression answer it through their stresses, as
    // particles do, and keep the contact's correction out of their
    // velocities (taken, two elastic bars lost half their energy).
    // The correction changes the momenta of both bodies at a node: where
    // such beads take it, the bodies they meet take theirs too (see
    // PartnersTakeContact), so that what one loses the other gains.
    const bool contact = Contact != 0 && MPMContact;
    if (contact)
        FindTakingComponents(*domain);
    auto takesContact = [this](const CBody& body) {
        return (body.ElementType == BodyCode::Membranes || body.ElementType == BodyCode::Bars) &&
               TakingComponent(body.ComIDForContact);
    };
    for (unsigned b = 0; b < nb; ++b)
        if (StructuralCode(domain->Bodies[b]->ElementType) && !(contact && takesContact(*domain->Bodies[b])))
            FEMPStep->TakeGridVelocityAtMapping(domain, b);
    if (contact) {
        MPMContact->SetDTxValue(DTx);
        MPMContact->ComponentContactCondition(domain);
        for (unsigned b = 0; b < nb; ++b)
            if (takesContact(*domain->Bodies[b]))
                FEMPStep->TakeGridVelocityAtMapping(domain, b);
        PartnersTakeContact(domain);
    }
    if (MPMScheme == MPMUpdate::USF) {
        // The stress update reads the bodies' own mapped momenta where such
        // a membrane took the contact's change (as under MUSL below).
        SwapMappedAtTakenNodes(domain->Grid, false);
        stressPhase();
        SwapMappedAtTakenNodes(domain->Grid, true);
    }
    m_TakenNodes.clear();
    phase(&CMPMStep::GridMomentumUpdate, &CFEMPStep::GridMomentumUpdate);
    if (Contact != 0 && MPMContact)
        MPMContact->ComponentContactForce(domain, DTx);
    const double dt = DTx;
    if (CalBoundaryForce)
        grid->IntegrateMomentumWithBoundaryForce(dt, DTn1);
    else
        grid->ForEachUsedNode([dt](CGridPoint* n) { n->IntegrateMomentum(dt); });
    phase(&CMPMStep::ParticlePositionUpdate, &CFEMPStep::ParticlePositionUpdate);
    if (MPMScheme == MPMUpdate::MUSL) {
        grid->ForEachUsedNode([](CGridPoint* n) { n->InitiateMomentum(); });
        phase(&CMPMStep::GridMomentumMUSL, &CFEMPStep::GridMomentumMUSL);
        applyBoundary();
        if (Contact != 0 && MPMContact)
            ContactMomentumForMUSL(domain);
    }
    if (MPMScheme != MPMUpdate::USF)
        stressPhase();
    CounterWarnIE = static_cast<std::uint32_t>(MPMStep->CounterWarnIE);
    CounterWarnVol = static_cast<std::uint32_t>(MPMStep->CounterWarnVol);
}

void CHybridFEMPSolver::FindTakingComponents(const CDomain& domain)
{
    // A component takes the correction when all its active bodies are
    // membranes that take no compression, or bars, and share its velocity
    // field (a membrane or bar beside other bodies of its component keeps
    // its velocities, as they do). Bars are beads across their axis, except
    // in a model where two components hold bars: there they keep their
    // velocities and answer by their stresses (bars meet end to end along
    // their axes, which carry compression). A bead meets another body only
    // where the two touch (see CMPMContact::HandedApart): between two blocks
    // it is no longer caught by both from up to a cell away, which tied the
    // blocks together through it (kept out of the correction there, bars
    // between two blocks climbed to 2.1 times their start energy instead).
    std::vector<std::uint8_t>& taking = m_TakingComponent;
    const std::uint8_t unset = 0, yes = 1, no = 2, present = 4, holdsBars = 8;
    // Visits each active body with its component's entry (cleared first).
    auto eachBody = [&](auto&& f) {
        taking.assign(taking.size(), unset);
        for (unsigned b = 0; b < domain.BodyNum; ++b) {
            const CBody& body = *domain.Bodies[b];
            if (body.Deactive)
                continue;
            const std::uint16_t com = body.ComIDForContact;
            if (taking.size() <= com)
                taking.resize(com + 1u, unset);
            f(body, taking[com]);
        }
    };
    eachBody([&](const CBody& body, std::uint8_t& t) {
        t |= present | (body.ElementType == BodyCode::Bars ? holdsBars : 0);
    });
    int barComponents = 0;
    for (std::uint8_t t : taking)
        barComponents += (t & holdsBars) != 0 ? 1 : 0;
    const bool barsTake = barComponents < 2;
    eachBody([&](const CBody& body, std::uint8_t& t) {
        const bool bead = body.ElementType == BodyCode::Membranes ? !FEMPStep->MembraneCompression
                                                                  : body.ElementType == BodyCode::Bars && barsTake;
        const bool takes = bead && !body.NodeComponentFlag && !body.ConstantVelocity;
        t = t == no || !takes ? no : yes;
    });
    m_AnyTaking = false;
    for (std::uint8_t& t : taking) {
        t = t == yes ? 1 : 0;
        m_AnyTaking = m_AnyTaking || t != 0;
    }
}

void CHybridFEMPSolver::PartnersTakeContact(CDomain* domain)
{
    m_TakenNodes.clear();
    if (!m_AnyTaking)
        return;
    CGrid* grid = domain->Grid;
    if (m_TakenAt.size() < grid->NumNode)
        m_TakenAt.resize(grid->NumNode, 0);
    // The nodes where a membrane's component took a change and another
    // component is in contact.
    for (unsigned id : MPMContact->ContactNodes) {
        CContactProperty* cp = grid->Nodes[id]->GetContactProp();
        if (!cp || !cp->ContactFlag)
            continue;
        bool taken = false, partner = false;
        for (std::uint16_t k = cp->Map.begin(); k < cp->Map.end(); ++k) {
            const CContactGridNodeProperty* s = cp->Map.GetValue(k);
            if (!s->MayContact)
                continue;
            if (!TakingComponent(cp->Map.GetKey(k))) {
                partner = true;
                continue;
            }
            for (int d = 0; d < 3; ++d)
                taken = taken || s->Momentum[d] != s->Mapped[d];
        }
        if (taken && partner) {
            m_TakenAt[id] = 1;
            m_TakenNodes.push_back(id);
        }
    }
    if (m_TakenNodes.empty())
        return;
    MarkCellsReachingTakenNodes(*grid);
    // A point (or node) of component com at natural in cell takes its mass
    // share of its component's change at the marked nodes: dv = sum N_k
    // dP_k / M_k, which over the component's points sums to its change there.
    auto take = [&](std::uint16_t com, const double* natural, unsigned cell, double* velocity) {
        std::uint8_t count = 0;
        grid->ShapeFunction(natural, m_Ids, count, m_N, m_Dx, m_Dy, m_Dz, 0, cell);
        double dv[3] = {0.0, 0.0, 0.0};
        for (unsigned k = 0; k < count; ++k) {
            const unsigned id = m_Ids[k];
            if (id >= grid->NumNode || !m_TakenAt[id] || !(m_N[k] > 0.0))
                continue;
            CContactProperty* cp = grid->Nodes[id]->GetContactProp();
            const CContactGridNodeProperty* s = cp ? cp->Map.find(com) : nullptr;
            if (!s || !s->MayContact || !(s->Mass > 0.0))
                continue;
            // Where three or more bodies meet, only what the membranes
            // gave it: what the others exchanged among themselves stays on
            // the grid, as where two such bodies meet (handed on, it made
            // their meeting an inelastic collision of their layers).
            const bool many = cp->ContactComs >= 3 && cp->PairsMet != 0;
            for (int d = 0; d < 3; ++d)
                dv[d] += m_N[k] * (many ? s->Handed[d] : s->Momentum[d] - s->Mapped[d]) / s->Mass;
        }
        for (int d = 0; d < 3; ++d)
            velocity[d] += dv[d];
    };
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        CBody& body = *domain->Bodies[b];
        if (body.Deactive || body.ConstantVelocity)
            continue;
        if (body.ElementType == BodyCode::Particles) {
            if (body.MatID >= 1 && body.MatID <= domain->MaterialNum && domain->Materials[body.MatID - 1]->Rigid)
                continue;
            auto takePoint = [&](CParticle& p) {
                if (p.Eroded || p.OutOfGrid)
                    return;
                const std::uint16_t com = p.ComponentZero ? 0 : body.ComIDForContact;
                if (TakingComponent(com) || !CellReachesTakenNode(p.Cell))
                    return;
                take(com, p.NaturalCoord, p.Cell, p.Velocity);
            };
            // The step's table of the points' cells finds the few points in
            // cells that reach a marked node without reading every point's
            // record; a body the step did not map in this step has none.
            const std::vector<std::uint32_t>& cells = MPMStep->PointCells;
            const std::vector<std::size_t>& starts = MPMStep->PointCellStart;
            const std::size_t n = body.Particles.size();
            const std::size_t start = b < starts.size() ? starts[b] : CMPMStep::NoStart;
            if (start != CMPMStep::NoStart && start <= cells.size() && n <= cells.size() - start) {
                const std::uint32_t* cellOf = cells.data() + start;
                for (std::size_t i = 0; i < n; ++i) {
                    const std::uint32_t ci = cellOf[i];
                    if (ci == CMPMStep::NoCell || !CellReachesTakenNode(ci) || body.Particles[i].Cell != ci)
                        continue;
                    takePoint(body.Particles[i]);
                }
            } else {
                for (CParticle& p : body.Particles)
                    takePoint(p);
            }
        } else if (StructuralCode(body.ElementType)) {
            for (std::size_t i = 0; i < body.Nodes.size(); ++i) {
                CMPMFENode& node = body.Nodes[i];
                const std::uint16_t com = body.NodeComponentFlag ? static_cast<std::uint16_t>(node.ComponentID)
                                                                 : body.ComIDForContact;
                if (node.OutOfGrid || TakingComponent(com) || !CellReachesTakenNode(node.Cell))
                    continue;
                take(com, node.NaturalCoord, node.Cell, node.Velocity);
            }
        }
    }
    for (std::uint32_t id : m_TakenNodes)
        m_TakenAt[id] = 0;
    for (std::uint32_t c : m_ReachingCells)
        m_ReachesTaken[c] = 0;
    m_ReachingCells.clear();
}

void CHybridFEMPSolver::MarkCellsReachingTakenNodes(const CGrid& grid)
{
    // A cell's shape functions (linear or GIMP) list the nodes at lattice
    // offsets -1..2 from its first node, offsets taken on the node index
    // (sY = NumNodeX, sZ = NumNodeXY) as the shape functions take them. A
    // point in a cell that lists none of the marked nodes gets a change of
    // exactly zero: it skips the shape function (one flag test a point).
    if (m_ReachesTaken.size() < grid.NumCell)
        m_ReachesTaken.resize(grid.NumCell, 0);
    m_ReachingCells.clear();
    const long long sY = grid.NumNodeX, sZ = grid.NumNodeXY;
    for (std::uint32_t id : m_TakenNodes)
        for (int oz = -1; oz <= 2; ++oz)
            for (int oy = -1; oy <= 2; ++oy)
                for (int ox = -1; ox <= 2; ++ox) {
                    const long long first = static_cast<long long>(id) - ox - oy * sY - oz * sZ;
                    if (first < 0 || sY == 0 || sZ == 0)
                        continue;
                    const long long i = first % sY, j = (first % sZ) / sY, k = first / sZ;
                    if (i >= grid.NumCellX || j >= grid.NumCellY || k >= grid.NumCellZ)
                        continue;
                    const std::uint32_t c =
                        static_cast<std::uint32_t>(i + grid.NumCellX * j + static_cast<long long>(grid.NumCellXY) * k);
                    if (c < m_ReachesTaken.size() && !m_ReachesTaken[c]) {
                        m_ReachesTaken[c] = 1;
                        m_ReachingCells.push_back(c);
                    }
                }
}

void CHybridFEMPSolver::SwapMappedAtTakenNodes(CGrid* grid, bool back)
{
    for (std::uint32_t id : m_TakenNodes) {
        CContactProperty* cp = grid->Nodes[id]->GetContactProp();
        // Where three or more bodies met pair by pair, a body that does not
        // take the contact leaves out only what the membranes gave it
        // (Handed): what it exchanged with the other such bodies is their
        // meeting, which its stress takes as where they meet alone (left
        // out too, two blocks meeting at +-40 m/s with a strip between them
        // kept 0.73 of their energy under USF).
        const bool many = cp->ContactComs >= 3 && cp->PairsMet != 0;
        for (std::uint16_t k = cp->Map.begin(); k < cp->Map.end(); ++k) {
            CContactGridNodeProperty* s = cp->Map.GetValue(k);
            if (!s->MayContact)
                continue;
            if (many && !TakingComponent(cp->Map.GetKey(k)))
                for (int d = 0; d < 3; ++d)
                    s->Momentum[d] += back ? s->Handed[d] : -s->Handed[d];
            else
                for (int d = 0; d < 3; ++d)
                    std::swap(s->Momentum[d], s->Mapped[d]);
        }
    }
}

void CHybridFEMPSolver::ContactMomentumForMUSL(CDomain* domain)
{
    // The re-mapped momenta meet the contact again for the stress update,
    // except where such a membrane is one of the bodies: it strains by its
    // nodes' moves, not by these momenta, and it takes no compression, so
    // the body it meets strains by its own motion there. (Made alike there,
    // a block's trace share of a node took the strip's velocity into its
    // face points' strain: a block striking a strip 0.75 of a cell off a
    // node plane reached 1.23 times its energy in five steps.)
    if (!m_AnyTaking) {
        MPMContact->ComponentContactMomentumForMUSL(domain);
        return;
    }
    CGrid* grid = domain->Grid;
    m_TakenNodes.clear();
    for (unsigned id : MPMContact->ContactNodes) {
        CContactProperty* cp = grid->Nodes[id]->GetContactProp();
        // Where three or more bodies meet pair by pair, the contact leaves
        // such a membrane's pairs out of the repetition itself.
        if (!cp || !cp->ContactFlag || (cp->ContactComs >= 3 && cp->PairsMet != 0))
            continue;
        for (std::uint16_t k = cp->Map.begin(); k < cp->Map.end(); ++k)
            if (cp->Map.GetValue(k)->MayContact && TakingComponent(cp->Map.GetKey(k))) {
                cp->ContactFlag = false;
                m_TakenNodes.push_back(id);
                break;
            }
    }
    MPMContact->ComponentContactMomentumForMUSL(domain);
    for (std::uint32_t id : m_TakenNodes)
        grid->Nodes[id]->GetContactProp()->ContactFlag = true;
    m_TakenNodes.clear();
}

void CHybridFEMPSolver::TimeIntegration(std::ostream& log, std::ostream& sta, CDomain* domain, CWriteResult* result)
{
    if (!domain->Grid)
        throw CException("*** ERROR *** The hybrid solver needs a regular background grid",
                         "src/solver/HybridFEMPSolver", __LINE__, __DATE__, __TIME__);
    // Every pass of this loop that gives nodes values marks them.
    domain->Grid->TrackUsedNodes();
    EnergyReference energy = BeginTimeLoop(log, domain, result);
    StepOutputWay output;
    output.ContactForces = MPMContact;
    output.EndRunOnStop = true;
    while (!(CurrentTime.load(std::memory_order_relaxed) > EndTime)) {
        const double now = CurrentTime.load(std::memory_order_relaxed);
        NextTimeStep(log, sta, domain, result, MPMContact);
        BeginStepOutput(log, sta, domain, result, energy);
        WriteStepOutput(log, sta, domain, result, now, output);
        TotalTimeWithoutIO->Resume();
        WatchBeforeStep(domain);
        ComputationalProcess(domain);
        WatchAfterStep(domain);
        // Particle bodies the grid contact cannot hold go through each
        // other: the run says so (every fourth step, as the explicit
        // solver watches).
        if (Contact != 0 && MPMContact && IStep % 4 == 0)
            m_PassThrough.Check(*domain, IStep, CurrentTime.load(std::memory_order_relaxed), log, *Console);
        // The grid follows particles and structural nodes alike.
        const LoopStop stop = EndGridStep(domain, result, log, energy, NearBoundaryStop);
        if (stop == LoopStop::Return)
            return;
        if (stop == LoopStop::Leave)
            break;
    }
    FinishTimeLoop(log, sta, domain, result);
}
