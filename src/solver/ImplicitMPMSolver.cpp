#include "solver/ImplicitMPMSolver.h"

#include "body/Body.h"
#include "domain/Domain.h"
#include "domain/Exception.h"
#include "domain/GZFile.h"
#include "domain/Grid.h"
#include "domain/PointProperty.h"
#include "input/ParseXMP.h"
#include "input/SetUpRefusals.h"
#include "material/MatGeneric.h"
#include "mpm/Clock.h"
#include "mpm/Platform.h"
#include "mpm/WriteResult.h"
#include "solver/ParticleSolverRecord.h"
#include "solver/ParticleSolverSettings.h"
#include "solver/step/MPMStep.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

namespace {
using DT = CDatabaseFile::DataType;
const double kTiny = 2.2250738585072014e-308;

inline bool ActiveParticleBody(const CBody& body)
{
    return !body.Deactive && body.ElementType == 0;
}

inline std::uint16_t ComponentOf(const CParticle& p, const CBody& body)
{
    return p.ComponentZero ? 0 : body.ComIDForContact;
}

// Euclidean norm, scaled by the largest entry so that small vectors do not
// underflow to 0 (nor large ones overflow).
double Norm(const std::vector<double>& v)
{
    double scale = 0.0;
    for (double x : v) {
        if (!std::isfinite(x))
            return std::fabs(x) + x; // inf, or NaN
        scale = std::max(scale, std::fabs(x));
    }
    if (!(scale > 0.0))
        return 0.0;
    double s = 0.0;
    for (double x : v)
        s += (x / scale) * (x / scale);
    return scale * std::sqrt(s);
}

double Dot(const std::vector<double>& a, const std::vector<double>& b)
{
    double s = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        s += a[i] * b[i];
    return s;
}

void Cross(const double* a, const double* b, double* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Calls f(index, node, property) for every node whose component-0
// property holds particles, in node order (from the grid's list of the
// nodes the step reached when it keeps one).
template <class F> void ForActiveNodes(CGrid* grid, F f)
{
    CGridPoint** nodes = grid->Nodes;
    const std::vector<std::uint32_t>* used = grid->UsedNodesKnown() ? &grid->UsedNodes() : nullptr;
    const std::uint32_t count = used ? static_cast<std::uint32_t>(used->size()) : grid->NumNode;
    for (std::uint32_t j = 0; j < count; ++j) {
        const std::uint32_t i = used ? (*used)[j] : j;
        CGridPoint* node = nodes[i];
        CGridNodeProperty* prop = node ? node->GetGridNodeByCom(0) : nullptr;
        if (prop && prop->GetParticleExist())
            f(i, *node, *prop);
    }
}

[[noreturn]] void InputError(std::ostream& console, std::ostream& log, const std::string& message)
{
    console << message << std::endl;
    log << message << std::endl;
    throw CException(message, "src/solver/ImplicitMPMSolver", __LINE__, __DATE__, __TIME__).Shown(true, true);
}
} // namespace

CImplicitMPMSolver::CImplicitMPMSolver() : Step(new CMPMStep)
{
    m_WatchKind = CConservationWatch::Kind::Implicit;
}

CImplicitMPMSolver::~CImplicitMPMSolver()
{
    delete Step;
    delete[] NodeIds;
    delete[] ShapeN;
    delete[] ShapeDx;
    delete[] ShapeDy;
    delete[] ShapeDz;
}

void CImplicitMPMSolver::Initial(CParseXMP* input, std::ostream& log, int testSteps, CDomain* domain)
{
    CSolver::Initial(input, log, testSteps, domain);
    m_Log = &log;
    CalBoundaryForce = input->Output.BoundaryForce;
    const CParseXMP::SolutionProp& s = input->Solution;
    for (unsigned b = 0; b < domain->BodyNum; ++b)
        if (domain->Bodies[b]->ElementType != 0)
            InputError(*Console, log, SetUpRefusal::ImplicitTakesParticlesOnly());
    // With grid contact the bodies map to their own components, while the
    // degrees of freedom live on component 0: they would stay frozen.
    if (domain->Grid && domain->Grid->Contact)
        InputError(*Console, log, SetUpRefusal::ImplicitTakesNoGridContact());
    const struct {
        const char* Name;
        double Value;
    } positive[] = {{"newton_eps", s.newton_eps}, {"cg_eps", s.cg_eps}, {"h", s.h}, {"beta", s.beta}};
    for (const auto& p : positive)
        if (!(p.Value > 0.0) || !std::isfinite(p.Value))
            InputError(*Console, log, std::string("*** Input Error *** Wrong Implicit parameter ") + p.Name);
    NewtonTolerance = s.newton_eps;
    CGTolerance = s.cg_eps;
    DifferenceFactor = s.h;
    Precondition = s.Precondition;
    Beta = s.beta;
    GammaOverBeta = s.gamma / s.beta;
    ParticleSolverSettings::ReadVelocityCap(*this, s, *Console, log);
    ParticleSolverSettings::ReadStepSettings(*this, s, *Console, log);
    ParticleSolverSettings::ReadClearInterval(*this, *input);
    const CGrid* grid = domain->Grid;
    Step->SetConsole(*Console);
    Step->Initial(input, static_cast<unsigned char>(grid && grid->GIMP ? 27 : 8));
}

void CImplicitMPMSolver::InitialMPMStep(unsigned char nodeCount)
{
    ParticleSolverSettings::HandToStep(*Step, *this, *Console);
    // The solver rewrites the nodal momenta and forces after the grid
    // phase: the particle phase reads them from the nodes.
    Step->UseNodeMotionCache = false;
    Step->AllocateScratch(nodeCount);
    if (!NodeIds) {
        const unsigned n = std::max<unsigned>(nodeCount, 27);
        NodeIds = new unsigned[n];
        ShapeN = new double[n];
        ShapeDx = new double[n];
        ShapeDy = new double[n];
        ShapeDz = new double[n];
        m_ShapeSize = static_cast<unsigned char>(n);
    }
}

double CImplicitMPMSolver::TimeStepSize(CDomain* domain)
{
    MaxWaveSpeed = 0.0;
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        const CBody& body = *domain->Bodies[b];
        if (body.Deactive)
            continue;
        for (std::size_t i = 0; i < body.Particles.size(); ++i) {
            const CParticle& p = body.Particles[i];
            if (p.Eroded || p.OutOfGrid)
                continue;
            double c = p.SoundSpeed;
            if (!TimeStepByCp)
                c += std::max({std::fabs(p.Velocity[0]), std::fabs(p.Velocity[1]), std::fabs(p.Velocity[2])});
            if (c > MaxWaveSpeed) {
                MaxWaveSpeed = c;
                DTControlBody = static_cast<std::uint16_t>(b);
                DTControlParticle = static_cast<std::uint32_t>(i);
            }
        }
    }
    return MaxWaveSpeed > 0.0 ? domain->Grid->MinCellSize / MaxWaveSpeed : 1.0e10;
}

void CImplicitMPMSolver::CapWarning(const char* what, int limit)
{
    std::ostringstream line;
    line << "*** Warning *** " << what << " iteration reached its limit of " << limit << " at step " << IStep;
    *Console << line.str() << std::endl;
    if (m_Log)
        *m_Log << line.str() << std::endl;
}

void CImplicitMPMSolver::CheckFinite(double v) const
{
    if (!std::isfinite(v))
        throw CException("*** ERROR *** The implicit iteration diverged at step " + std::to_string(IStep),
                         "src/solver/ImplicitMPMSolver", __LINE__, __DATE__, __TIME__);
}

void CImplicitMPMSolver::ComputationalProcess(CDomain* domain)
{
    CGrid* grid = domain->Grid;
    const bool purge = MPMClearGridInterval != 0 && IStep % MPMClearGridInterval == 0;
    grid->NodeListClear(!purge);
    // Velocities and displacements live at the same times here: the
    // particles take the whole step's velocity change (the explicit loop's
    // half step at the start, or a step size kept from before, would leave
    // part of it out).
    DTx = DTn1;
    Step->CommunicateWithSolution(this);
    const unsigned nb = domain->BodyNum;
    for (unsigned b = 0; b < nb; ++b)
        if (ActiveParticleBody(*domain->Bodies[b]))
            Step->GridMomentumInitial(domain, b);
    for (unsigned b = 0; b < nb; ++b)
        if (ActiveParticleBody(*domain->Bodies[b]))
            Step->GridMomentumUpdate(domain, b);
    // The faces' reactions in this step: the force the bodies put on the
    // held directions at its start, which the solve below leaves out (a
    // held direction has no degree of freedom).
    if (CalBoundaryForce)
        grid->SumBoundaryForce([](CGridPoint* n, double* t) {
            CGridNodeProperty* p = n->GetGridNodeByCom(0);
            if (!p || !p->GetParticleExist())
                return;
            for (int d = 0; d < 3; ++d)
                if (n->IsConstrained(d))
                    t[d] -= p->Force[d];
        });

    // Degrees of freedom: the free directions of the nodes that hold
    // particles. A node whose mass is not above the grid's cut-off (a GIMP
    // support node the particle's domain does not reach has none) takes no
    // part in the particles' strains and moves, so it gets none either: it
    // would bring an equation without mass or stiffness.
    Dofs.clear();
    m_DofMass.clear();
    m_DofMomentum.clear();
    m_DofForce.clear();
    CGridPoint** nodes = grid->Nodes;
    const double cutoff = std::max(grid->MassCutOff, 0.0);
    ForActiveNodes(grid, [&](std::uint32_t i, CGridPoint& node, CGridNodeProperty& prop) {
        for (int d = 0; d < 3; ++d) {
            if (node.IsConstrained(d) || !(prop.Mass > cutoff)) {
                prop.DofID[d] = 0;
                continue;
            }
            Dofs.push_back(3 * i + static_cast<std::uint32_t>(d));
            prop.DofID[d] = static_cast<std::uint32_t>(Dofs.size());
            m_DofMass.push_back(prop.Mass);
            m_DofMomentum.push_back(prop.Momentum[d]);
            m_DofForce.push_back(prop.Force[d]);
        }
    });
    const std::size_t n = Dofs.size();
    *Console << "dof = " << n << std::endl;
    BuildMassTable(domain);
    Displacement.assign(n, 0.0);
    Increment.assign(n, 0.0);
    // The particles change velocity by their share of the nodes' Newmark
    // velocity change dv (see below); all of it but g u / dt is known now,
    // and the damping force reads it.
    const double dt = DTn1, g = GammaOverBeta;
    m_Mx.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        m_Mx[i] = -g * m_DofMomentum[i] + dt * (1.0 - 0.5 * g) * m_DofForce[i];
    SolveConsistentMass(m_Mx, m_DofVelocityChange);

    NewtonIterations = 1;
    CGIterations = 0;
    m_CGCapWarned = false;
    bool converged = CGGetDTrialDisplacement(domain);
    while (!converged) {
        for (std::size_t i = 0; i < n; ++i)
            Displacement[i] += Increment[i];
        const double du = Norm(Increment), u = Norm(Displacement);
        CheckFinite(u);
        if (u * NewtonTolerance > du)
            break;
        if (NewtonIterations >= MaxNewtonIterations) {
            CapWarning("Newton", MaxNewtonIterations);
            break;
        }
        ++NewtonIterations;
        converged = CGGetDTrialDisplacement(domain);
    }
    *Console << "  ***Newton Iteration: " << NewtonIterations << std::endl;
    TotalNewtonIterations += NewtonIterations;

    // The particle phase moves each particle by its share of the solved
    // displacement increment u (the momentum slot holds m u / dt) and
    // changes its velocity by its share of the nodes' Newmark velocity
    // change dv (the force slot holds m dv / dt). With the particles' mass
    // matrix M, M v(n) = P and M a(n) = F, so
    //   dv = v(n+1) - v(n) = g u / dt + M^-1 (dt (1 - g / 2) F - g P).
    // Taken with M in both the solve and this update, the particles keep
    // the energy the trapezoidal rule keeps on the grid; node masses in its
    // place would lose 1/2 dv (M_nodes - M) dv every step.
    for (std::size_t i = 0; i < n; ++i) {
        CGridNodeProperty* prop = nodes[Dofs[i] / 3]->GetGridNodeByCom(0);
        const int d = static_cast<int>(Dofs[i] % 3);
        const double m = m_DofMass[i], u = Displacement[i];
        prop->Force[d] = m * (g * u / dt + m_DofVelocityChange[i]) / dt;
        prop->Momentum[d] = m * u / dt;
    }
    // A fixed direction neither moves nor changes velocity. The particles
    // keep the part of their velocity that the free directions cannot
    // carry; the mass solve above leaves it out of the grid's velocities.
    ForActiveNodes(grid, [&](std::uint32_t, CGridPoint& node, CGridNodeProperty& prop) {
        for (int d = 0; d < 3; ++d)
            if (node.IsConstrained(d))
                prop.Force[d] = prop.Momentum[d] = 0.0;
    });
    for (unsigned b = 0; b < nb; ++b)
        if (ActiveParticleBody(*domain->Bodies[b]))
            Step->ParticlePositionUpdate(domain, b);
    for (unsigned b = 0; b < nb; ++b)
        if (ActiveParticleBody(*domain->Bodies[b]))
            Step->ParticleStressUpdate(domain, b);
    for (unsigned b = 0; b < nb; ++b) {
        const CBody& body = *domain->Bodies[b];
        if (ActiveParticleBody(body) && body.Adaptive)
            Step->ParticleSplit(domain, b);
    }
}

bool CImplicitMPMSolver::CGGetDTrialDisplacement(CDomain* domain)
{
    const std::size_t n = Dofs.size();
    m_R.assign(n, 0.0);
    GridUnbalancedForce(domain, m_R.data());
    const double normR = Norm(m_R);
    CheckFinite(normR);
    if (normR < kTiny)
        return true;
    // A residual that is a small part of the forces it balances is solved:
    // at rest it is rounding, which no correction can lower (and whose
    // displacement criterion can never hold at u = 0).
    if (normR <= ResidualTolerance * Norm(m_RScale))
        return true;
    const double e = Norm(Displacement);
    std::fill(Increment.begin(), Increment.end(), 0.0);
    m_r.resize(n);
    m_p.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        m_r[i] = m_p[i] = -m_R[i];
    double rho = normR;
    m_F0.assign(n, 0.0);
    GridInternalForce(domain, m_F0.data(), Displacement.data());
    m_F1.resize(n);
    m_Kp.resize(n);
    m_Trialu.resize(n);
    const double dt = DTn1;
    const double massTerm = 1.0 / (Beta * dt * dt);
    int k = 1;
    for (;;) {
        const double normP = Norm(m_p);
        if (!(normP >= kTiny))
            break;
        const double eps = DifferenceFactor * (e < kTiny ? 1.0 : e) / normP;
        for (std::size_t i = 0; i < n; ++i)
            m_Trialu[i] = Displacement[i] + eps * m_p[i];
        std::fill(m_F1.begin(), m_F1.end(), 0.0);
        GridInternalForce(domain, m_F1.data(), m_Trialu.data());
        m_Mx.resize(n);
        ConsistentMassProduct(m_p.data(), m_Mx.data());
        for (std::size_t i = 0; i < n; ++i)
            m_Kp[i] = (m_F1[i] - m_F0[i]) / eps + m_Mx[i] * massTerm;
        if (DampingOn) {
            // The damping force's change with u: g / dt times the particles'
            // damping matrix.
            ParticleProduct(m_DampParticle, nullptr, m_p.data(), m_Mx.data());
            for (std::size_t i = 0; i < n; ++i)
                m_Kp[i] += m_Mx[i] * GammaOverBeta / dt;
        }
        const double alpha = rho * rho / Dot(m_p, m_Kp);
        CheckFinite(alpha);
        for (std::size_t i = 0; i < n; ++i) {
            Increment[i] += alpha * m_p[i];
            m_r[i] -= alpha * m_Kp[i];
        }
        const double normr = Norm(m_r);
        if (normr < normR * CGTolerance)
            break;
        if (k >= MaxCGIterations) {
            if (!m_CGCapWarned)
                CapWarning("Conjugate Gradient", MaxCGIterations);
            m_CGCapWarned = true;
            break;
        }
        const double ratio = (normr / rho) * (normr / rho);
        for (std::size_t i = 0; i < n; ++i)
            m_p[i] = m_r[i] + ratio * m_p[i];
        rho = normr;
        ++k;
    }
    *Console << "    ***Conjugate Gradient Iteration: " << k << std::endl;
    CGIterations += k;
    TotalCGIterations += k;
    return false;
}

CParticle& CImplicitMPMSolver::TrialCopy(const CParticle& p)
{
    std::memcpy(m_TrialExtra.data(), p.ExtraProp, m_TrialExtra.size() * sizeof(double));
    m_Trial = p;
    m_Trial.ExtraProp = m_TrialExtra.data();
    return m_Trial;
}

void CImplicitMPMSolver::AssembleParticleForces(CDomain* domain, double* out, const double* u, bool withLoads,
                                                double* scale)
{
    CGrid* grid = domain->Grid;
    CGridPoint** nodes = grid->Nodes;
    const std::uint32_t numNode = grid->NumNode;
    const bool gravity = domain->GravityEnabled;
    const double* gAcc = domain->GravityAcceleration;
    const double t = CurrentTime.load(std::memory_order_relaxed);
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        CBody& body = *domain->Bodies[b];
        if (!ActiveParticleBody(body))
            continue;
        CMatGeneric* mat = domain->Materials[body.MatID - 1];
        double time = t;
        mat->UpdatePara(time);
        double load[6];
        body.LoadAt(t, load);
        const bool loads = withLoads && (body.ExternalForce || gravity);
        auto addLoad = [&](const CParticle& p, const double* a, std::uint16_t com, bool weightsReady) {
            std::uint8_t count = 0;
            if (!weightsReady)
                grid->ShapeFunction(p.NaturalCoord, NodeIds, count, ShapeN, ShapeDx, ShapeDy, ShapeDz, 0, p.Cell);
            for (unsigned k = 0; k < count; ++k) {
                if (NodeIds[k] >= numNode)
                    continue;
                CGridNodeProperty* prop = nodes[NodeIds[k]]->GetGridNodeByCom(com);
                if (!prop)
                    continue;
                for (int d = 0; d < 3; ++d)
                    if (prop->DofID[d]) {
                        const double f = ShapeN[k] * p.Mass * a[d];
                        out[prop->DofID[d] - 1] -= f;
                        if (scale)
                            scale[prop->DofID[d] - 1] += std::fabs(f);
                    }
            }
        };
        if (mat->Rigid) {
            if (!withLoads)
                continue;
            for (const CParticle& p : body.Particles) {
                if (p.Eroded || p.OutOfGrid)
                    continue;
                double a[3] = {0, 0, 0};
                if (body.ConstrainRigidPosition) {
                    double X[3], t1[3], t2[3], t3[3];
                    for (int d = 0; d < 3; ++d)
                        X[d] = p.Position[d] - body.Centroid[d];
                    Cross(load + 3, X, t1);
                    Cross(body.AngularVelocity, X, t2);
                    Cross(body.AngularVelocity, t2, t3);
                    for (int d = 0; d < 3; ++d)
                        a[d] = load[d] + t1[d] + t3[d];
                } else if (loads) {
                    for (int d = 0; d < 3; ++d)
                        a[d] = load[d] + (gravity ? gAcc[d] : 0.0);
                } else {
                    continue;
                }
                addLoad(p, a, body.ComIDForContact, false);
            }
            continue;
        }
        const bool hasDev = body.ExtraParticlePropPos[MPM::DevStressXX] >= 0;
        const bool hasCs = body.ExtraParticlePropPos[MPM::ShearSoundSpeed] >= 0;
        const bool viscousBoundary = withLoads && grid->FlagBoundaryCells;
        for (const CParticle& original : body.Particles) {
            if (original.Eroded || original.OutOfGrid)
                continue;
            CParticle& p = TrialCopy(original);
            ParticleStressUpdate(domain, b, &p, u);
            if (p.Eroded || p.OutOfGrid)
                continue;
            const double P = withLoads ? p.MeanStress - p.ArtificialViscosity : p.MeanStress;
            double sxx = P, syy = P, szz = P, sxy = 0.0, syz = 0.0, sxz = 0.0;
            if (hasDev) {
                sxx += p[MPM::DevStressXX];
                syy += p[MPM::DevStressYY];
                szz += p[MPM::DevStressZZ];
                syz = p[MPM::DevStressYZ];
                sxz = p[MPM::DevStressXZ];
                sxy = p[MPM::DevStressXY];
            }
            double bAcc[3] = {0, 0, 0};
            bool boundaryCell = false;
            if (withLoads) {
                for (int d = 0; d < 3; ++d)
                    bAcc[d] = load[d] + (gravity ? gAcc[d] : 0.0);
                if (viscousBoundary) {
                    const CBrickCell* c = grid->Cells[original.Cell];
                    const double cs = hasCs ? original[MPM::ShearSoundSpeed] : 0.0;
                    for (int d = 0; d < 3; ++d) {
                        if (!c->Boundary[d])
                            continue;
                        boundaryCell = true;
                        for (int e = 0; e < 3; ++e)
                            bAcc[e] -= original.Velocity[e] * (e == d ? original.SoundSpeed : cs) * grid->InvDCell[d];
                    }
                }
            }
            std::uint8_t count = 0;
            grid->ShapeFunction(original.NaturalCoord, NodeIds, count, ShapeN, ShapeDx, ShapeDy, ShapeDz, 2,
                                original.Cell, u);
            const double V = p.Volume;
            const double m = p.Mass;
            const bool body_terms = loads || boundaryCell;
            const std::uint16_t com = ComponentOf(original, body);
            for (unsigned k = 0; k < count; ++k) {
                if (NodeIds[k] >= numNode)
                    continue;
                CGridNodeProperty* prop = nodes[NodeIds[k]]->GetGridNodeByCom(com);
                if (!prop)
                    continue;
                const double gx = ShapeDx[k], gy = ShapeDy[k], gz = ShapeDz[k];
                const double f[3] = {V * (gx * sxx + gy * sxy + gz * sxz), V * (gx * sxy + gy * syy + gz * syz),
                                     V * (gx * sxz + gy * syz + gz * szz)};
                for (int d = 0; d < 3; ++d) {
                    const std::uint32_t dof = prop->DofID[d];
                    if (!dof)
                        continue;
                    double v = f[d];
                    const double load = body_terms ? ShapeN[k] * m * bAcc[d] : 0.0;
                    v -= load;
                    out[dof - 1] += v;
                    if (scale)
                        scale[dof - 1] += std::fabs(f[d]) + std::fabs(load);
                }
            }
        }
    }
}

void CImplicitMPMSolver::GridUnbalancedForce(CDomain* domain, double* residual)
{
    const std::size_t n = Dofs.size();
    std::fill(residual, residual + n, 0.0);
    m_RScale.assign(n, 0.0);
    AssembleParticleForces(domain, residual, Displacement.data(), true, m_RScale.data());
    const double dt = DTn1;
    m_Mx.resize(n);
    ConsistentMassProduct(Displacement.data(), m_Mx.data());
    for (std::size_t i = 0; i < n; ++i) {
        const double inertia[3] = {m_Mx[i] / (Beta * dt * dt), m_DofMomentum[i] / (Beta * dt),
                                   (0.5 / Beta - 1.0) * m_DofForce[i]};
        residual[i] += inertia[0] - inertia[1] - inertia[2];
        m_RScale[i] += std::fabs(inertia[0]) + std::fabs(inertia[1]) + std::fabs(inertia[2]);
    }
    if (DampingOn)
        AddDampingForce(Displacement.data(), residual, m_RScale.data());
}

void CImplicitMPMSolver::AddDampingForce(const double* u, double* residual, double* scale)
{
    const std::size_t n = Dofs.size();
    const double dt = DTn1, g = GammaOverBeta;
    m_DampDv.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        m_DampDv[i] = g * u[i] / dt + m_DofVelocityChange[i];
    ParticleProduct(m_DampParticle, m_DampVelocity.data(), m_DampDv.data(), m_DampDv.data());
    for (std::size_t i = 0; i < n; ++i) {
        const double f = m_DampDv[i];
        residual[i] += f;
        scale[i] += std::fabs(f);
    }
}

void CImplicitMPMSolver::BuildMassTable(CDomain* domain)
{
    CGrid* grid = domain->Grid;
    CGridPoint** nodes = grid->Nodes;
    const std::uint32_t numNode = grid->NumNode;
    const unsigned width = grid->GIMP ? 27 : 8;
    m_MassWidth = width;
    m_MassParticle.clear();
    m_MassN.clear();
    m_MassDof.clear();
    m_DampParticle.clear();
    m_DampVelocity.clear();
    // Slots without a degree of freedom point past the last one, each to
    // its own entry (see ConsistentMassProduct).
    const std::uint32_t none = static_cast<std::uint32_t>(Dofs.size()) + 1;
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        const CBody& body = *domain->Bodies[b];
        if (!ActiveParticleBody(body))
            continue;
        for (const CParticle& p : body.Particles) {
            if (p.Eroded || p.OutOfGrid)
                continue;
            std::uint8_t count = 0;
            grid->ShapeFunction(p.NaturalCoord, NodeIds, count, ShapeN, ShapeDx, ShapeDy, ShapeDz, 0, p.Cell);
            const std::uint16_t com = ComponentOf(p, body);
            m_MassParticle.push_back(p.Mass);
            if (DampingOn) {
                // Force per unit velocity, as in the explicit step; a body
                // moved as prescribed is not held back.
                const bool prescribed = domain->Materials[body.MatID - 1]->Rigid && body.ConstrainRigidPosition;
                m_DampParticle.push_back(prescribed ? 0.0 : Damping);
                m_DampVelocity.insert(m_DampVelocity.end(), p.Velocity, p.Velocity + 3);
            }
            for (unsigned k = 0; k < width; ++k) {
                CGridNodeProperty* prop =
                    k < count && NodeIds[k] < numNode ? nodes[NodeIds[k]]->GetGridNodeByCom(com) : nullptr;
                m_MassN.push_back(prop ? ShapeN[k] : 0.0);
                for (int d = 0; d < 3; ++d) {
                    const std::uint32_t id = prop ? prop->DofID[d] : 0;
                    m_MassDof.push_back(id ? id : none + 3 * k + d);
                }
            }
        }
    }
}

void CImplicitMPMSolver::ConsistentMassProduct(const double* x, double* out)
{
    ParticleProduct(m_MassParticle, nullptr, x, out);
}

void CImplicitMPMSolver::ParticleProduct(const std::vector<double>& weight, const double* base, const double* x,
                                         double* out)
{
    // The padded copies hold degree of freedom i at i + 1 (the table's
    // 1-based ids) and, behind the last one, one entry per support slot
    // that stands for "no degree of freedom": it reads 0 and collects what
    // goes nowhere, so the loops need no test (and slots that have none do
    // not all wait on one entry).
    const std::size_t n = Dofs.size();
    const unsigned width = m_MassWidth;
    m_MassIn.assign(n + 1 + 3 * width, 0.0);
    m_MassOut.assign(n + 1 + 3 * width, 0.0);
    std::copy(x, x + n, m_MassIn.begin() + 1);
    const double* in = m_MassIn.data();
    double* acc = m_MassOut.data();
    const double* N = m_MassN.data();
    const std::uint32_t* dof = m_MassDof.data();
    for (std::size_t q = 0; q < weight.size(); ++q) {
        // The particle's value of x, then its share back to the nodes.
        const double m = weight[q];
        double xp[3] = {0, 0, 0};
        if (base)
            for (int d = 0; d < 3; ++d)
                xp[d] = base[3 * q + d];
        for (unsigned k = 0; k < width; ++k)
            for (int d = 0; d < 3; ++d)
                xp[d] += N[k] * in[dof[3 * k + d]];
        for (unsigned k = 0; k < width; ++k) {
            const double w = N[k] * m;
            for (int d = 0; d < 3; ++d)
                acc[dof[3 * k + d]] += w * xp[d];
        }
        N += width;
        dof += 3 * width;
    }
    std::copy(m_MassOut.begin() + 1, m_MassOut.begin() + 1 + n, out);
}

void CImplicitMPMSolver::SolveConsistentMass(const std::vector<double>& rhs, std::vector<double>& x)
{
    const std::size_t n = Dofs.size();
    x.resize(n);
    m_Mr.resize(n);
    m_Mz.resize(n);
    m_Mp.resize(n);
    m_MAp.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = rhs[i] / m_DofMass[i];
    ConsistentMassProduct(x.data(), m_MAp.data());
    for (std::size_t i = 0; i < n; ++i) {
        m_Mr[i] = rhs[i] - m_MAp[i];
        m_Mp[i] = m_Mz[i] = m_Mr[i] / m_DofMass[i];
    }
    const double target = MassTolerance * Norm(rhs);
    double rz = Dot(m_Mr, m_Mz);
    for (int k = 0; k < MaxCGIterations && Norm(m_Mr) > target; ++k) {
        ConsistentMassProduct(m_Mp.data(), m_MAp.data());
        const double pAp = Dot(m_Mp, m_MAp);
        if (!(pAp > 0.0))
            break;
        const double alpha = rz / pAp;
        CheckFinite(alpha);
        for (std::size_t i = 0; i < n; ++i) {
            x[i] += alpha * m_Mp[i];
            m_Mr[i] -= alpha * m_MAp[i];
            m_Mz[i] = m_Mr[i] / m_DofMass[i];
        }
        const double rzNew = Dot(m_Mr, m_Mz);
        for (std::size_t i = 0; i < n; ++i)
            m_Mp[i] = m_Mz[i] + (rzNew / rz) * m_Mp[i];
        rz = rzNew;
        ++MassIterations;
    }
    CheckFinite(Norm(x));
}

void CImplicitMPMSolver::GridInternalForce(CDomain* domain, double* force, const double* displacement)
{
    std::fill(force, force + Dofs.size(), 0.0);
    AssembleParticleForces(domain, force, displacement, false);
}

void CImplicitMPMSolver::ParticleStressUpdate(CDomain* domain, unsigned b, CParticle* particle,
                                              const double* displacement)
{
    CBody& body = *domain->Bodies[b];
    CGrid* grid = domain->Grid;
    CParticle& p = *particle;
    const std::uint16_t com = ComponentOf(p, body);
    CMatGeneric* mat = domain->Materials[body.MatID - 1];
    std::uint8_t count = 0;
    grid->ShapeFunction(p.NaturalCoord, NodeIds, count, ShapeN, ShapeDx, ShapeDy, ShapeDz, 2, p.Cell, displacement);
    double rate[6] = {0, 0, 0, 0, 0, 0};
    double spin[3] = {0, 0, 0};
    double L[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    CGridPoint** nodes = grid->Nodes;
    for (unsigned k = 0; k < count; ++k) {
        if (NodeIds[k] >= grid->NumNode)
            continue;
        CGridNodeProperty* prop = nodes[NodeIds[k]]->GetGridNodeByCom(com);
        if (!prop || !(prop->Mass > grid->MassCutOff))
            continue;
        // The node's velocity over the step: its displacement increment over
        // dt (0 in a direction without a degree of freedom).
        double v[3];
        for (int d = 0; d < 3; ++d)
            v[d] = prop->DofID[d] ? displacement[prop->DofID[d] - 1] / DTn1 : 0.0;
        const double gx = ShapeDx[k], gy = ShapeDy[k], gz = ShapeDz[k];
        rate[0] += gx * v[0];
        rate[1] += gy * v[1];
        rate[2] += gz * v[2];
        rate[3] += gz * v[1] + gy * v[2];
        rate[4] += gz * v[0] + gx * v[2];
        rate[5] += gy * v[0] + gx * v[1];
        spin[0] += gy * v[2] - gz * v[1];
        spin[1] += gz * v[0] - gx * v[2];
        spin[2] += gx * v[1] - gy * v[0];
        const double grad[3] = {gx, gy, gz};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                L[i][j] += v[i] * grad[j];
    }
    const double dt = DTn1;
    double de[6], w[6] = {spin[0] * DTn1h, spin[1] * DTn1h, spin[2] * DTn1h, 0, 0, 0};
    for (int i = 0; i < 6; ++i)
        de[i] = rate[i] * dt;
    for (auto& row : L)
        for (double& x : row)
            x *= dt;
    Step->ApplyParticleIncrements(p, body, mat, de, w, L, com, NodeIds, grid);
    if (!(p.Volume > 0.0)) {
        // The step was too long for the scheme to follow the motion.
        const char* message = "particle volume is negtive: try a smaller factor in the Solution TimeStep element";
        *Console << message << std::endl;
        throw CException(message, "src/solver/ImplicitMPMSolver", __LINE__, __DATE__, __TIME__).Shown(true, false);
    }
}

void CImplicitMPMSolver::TimeIntegration(std::ostream& log, std::ostream& sta, CDomain* domain, CWriteResult* result)
{
    CGrid* grid = domain->Grid;
    if (!grid)
        throw CException("*** ERROR *** The implicit MPM solver needs a regular background grid",
                         "src/solver/ImplicitMPMSolver", __LINE__, __DATE__, __TIME__);
    m_Log = &log;
    InitialMPMStep(static_cast<unsigned char>(grid->GIMP ? 27 : 8));
    // Every pass of this loop that gives nodes values marks them.
    grid->TrackUsedNodes();
    std::size_t extra = 0;
    for (unsigned b = 0; b < domain->BodyNum; ++b)
        extra = std::max<std::size_t>(extra, domain->Bodies[b]->ExtraPropCount);
    m_TrialExtra.assign(extra, 0.0);
    EnergyReference energy = BeginTimeLoop(log, domain, result);
    StepOutputWay output;
    output.MonitorFrame = true;
    while (!(CurrentTime.load(std::memory_order_relaxed) > EndTime)) {
        const double now = CurrentTime.load(std::memory_order_relaxed);
        try {
            if (!FixedDT) {
                SetTimeStep(log, domain);
                DTx = DTn1;
            }
            BeginStepOutput(log, sta, domain, result, energy);
            // A failed report ends the run below, with every other failure.
            WriteStepOutput(log, sta, domain, result, now, output);
            // The step counter and the time advance before the step is computed.
            TotalTimeWithoutIO->Resume();
            ++IStep;
            AdvanceTime(DTn1);
            DTn = DTn1;
            WatchBeforeStep(domain);
            ComputationalProcess(domain);
            WatchAfterStep(domain);
        } catch (CException& e) {
            EndFailedRun(log, sta, domain, result, e);
            throw;
        }
        CounterWarnIE = static_cast<std::uint32_t>(Step->CounterWarnIE);
        CounterWarnVol = static_cast<std::uint32_t>(Step->CounterWarnVol);
        ExpandGridIfNeeded(domain, log);
        OutputWarningInformation(domain, energy.Drift, energy.E0, log);
        const LoopStop stop = StopTestsAfterStep(result, log);
        if (stop == LoopStop::Return)
            return;
        if (stop == LoopStop::Leave)
            break;
        if (NearBoundaryStop && NearBoundaryDump(domain, result, log))
            return;
    }
    FinishTimeLoop(log, sta, domain, result);
}

bool CImplicitMPMSolver::Serialize(CDatabaseFile& file)
{
    const bool ok = ParticleSolverRecord::Write(file, *this);
    file.WriteNameAndType("End", DT::TypeEnd);
    return ok && !file.Fail();
}

bool CImplicitMPMSolver::UnSerialize(CDatabaseFile& file)
{
    // The volume type is not written but read where a record holds it.
    const auto readOwn = [this, &file](const std::string& name, DT type) {
        if (name == "MPMVolType")
            MPMVolType = file.ReadUInt8();
        else
            file.SkipData(type);
        return true;
    };
    bool baseRead = false;
    if (!ParticleSolverRecord::ReadRecords(file, *this, readOwn, baseRead) || !baseRead)
        return false;
    delete Step;
    Step = new CMPMStep;
    return true;
}
