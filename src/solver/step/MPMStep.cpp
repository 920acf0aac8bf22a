#include "domain/ConsoleStream.h"
#include "body/Vec3.h"
#include "solver/step/MPMStep.h"
#include "solver/step/MPMStepParticle.h"

#include "body/Body.h"
#include "domain/Domain.h"
#include "domain/Exception.h"
#include "domain/Grid.h"
#include "input/ParseXMP.h"
#include "material/MatGeneric.h"
#include "solver/Solver.h"
#include "solver/StepSizeScan.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <type_traits>

namespace {

const double kEps = 2.220446049250313e-16;

// Node access of a grid whose node class is known, so the hot loops call no
// virtual operation per particle-node pair.
struct NoContactNodes
{
    static CGridNodeProperty* First(CGridPoint* n, std::uint16_t, bool failed, bool rigid, bool&)
    {
        CGridNodeProperty* p = &static_cast<CGridNodeForNoContact*>(n)->Property;
        p->ParticleExist = true;
        if (failed)
            p->FailureParticleExist = true;
        if (rigid)
            p->ConstantRigid = true;
        return p;
    }
    static CGridNodeProperty* Get(CGridPoint* n, std::uint16_t)
    {
        return &static_cast<CGridNodeForNoContact*>(n)->Property;
    }
    // The node's one velocity field, or null when it has none or several.
    static CGridNodeProperty* Single(CGridPoint* n) { return &static_cast<CGridNodeForNoContact*>(n)->Property; }
    static bool Multiple(CGridPoint*) { return false; }
    static constexpr bool Several = false;
    // Calls f(com, property) for every field of a node with several.
    template <class F> static void ForEachComponent(CGridPoint*, F&&) {}
};

// The common case (one component at the node) is handled inline; the rest
// goes to the node class's own operations.
struct ContactNodes
{
    // second is set when this call gives the node its second component.
    static CGridNodeProperty* First(CGridPoint* n, std::uint16_t com, bool failed, bool rigid, bool& second)
    {
        CGridNodeForContact* c = static_cast<CGridNodeForContact*>(n);
        CGridNodeProperty* p = c->SingleProp;
        if (p && c->FirstCom == static_cast<std::int32_t>(com)) {
            p->ParticleExist = true;
            if (failed)
                p->FailureParticleExist = true;
            if (rigid)
                p->ConstantRigid = true;
            return p;
        }
        second = p != nullptr && c->FirstCom >= 0;
        return c->CGridNodeForContact::FirstGetGridNodeByCom(com, failed, rigid);
    }
    static CGridNodeProperty* Get(CGridPoint* n, std::uint16_t com)
    {
        CGridNodeForContact* c = static_cast<CGridNodeForContact*>(n);
        if (c->SingleProp)
            return c->SingleProp;
        return c->CGridNodeForContact::GetGridNodeByCom(com);
    }
    static CGridNodeProperty* Single(CGridPoint* n) { return static_cast<CGridNodeForContact*>(n)->SingleProp; }
    static constexpr bool Several = true;
    static bool Multiple(CGridPoint* n)
    {
        const CGridNodeForContact* c = static_cast<CGridNodeForContact*>(n);
        return !c->SingleProp && c->ContactProp;
    }
    template <class F> static void ForEachComponent(CGridPoint* n, F&& f)
    {
        TinyMap<unsigned short, CContactGridNodeProperty>& map = static_cast<CGridNodeForContact*>(n)->ContactProp->Map;
        for (std::uint16_t i = map.begin(); i < map.end(); ++i)
            f(map.GetKey(i), *map.GetValue(i));
    }
};

// One particle's node ids, weights and gradients. A local of each pass, so
// the compiler knows that the node updates do not overwrite it.
template <unsigned Max> struct ShapeValues
{
    unsigned ids[Max];
    double N[Max];
    double dx[Max];
    double dy[Max];
    double dz[Max];
};

// Node access and shape functions of one grid kind: with linear shape
// functions a particle always has the eight nodes of its cell, so the node
// loops have a fixed length.
template <class Access, bool G> struct Policy : Access
{
    static constexpr bool Gimp = G;
    static constexpr unsigned MaxNodes = G ? 27 : 8;
    using Values = ShapeValues<MaxNodes>;
    // mode 0 weights only, 1 gradients only, 2 both (the grid's rules).
    template <std::uint8_t Mode>
    static inline __attribute__((always_inline)) unsigned Shape(const CGrid* grid, const double* natural,
                                                                unsigned cell, Values& s)
    {
        std::uint8_t n = 8;
        if constexpr (G) {
            grid->gimpShape1p25(natural, s.ids, n, s.N, s.dx, s.dy, s.dz, Mode, cell);
            return n;
        } else {
            grid->linearShape(natural, s.ids, n, s.N, s.dx, s.dy, s.dz, Mode, cell);
            return 8;
        }
    }
};

// Asks for the record of the point eight places on (and for the extra
// values of the point four places on, whose record came in by then) while
// a particle loop works on p; end is the end of the body's points. Loads
// only: nothing is computed early and no order changes.
inline __attribute__((always_inline)) void PrefetchPoints(const CParticle& p, const CParticle* end)
{
    const std::ptrdiff_t left = end - &p;
    if (left > 8) {
        const char* c = reinterpret_cast<const char*>(&p + 8);
        __builtin_prefetch(c);
        __builtin_prefetch(c + 64);
        __builtin_prefetch(c + 128);
        __builtin_prefetch(c + sizeof(CParticle) - 1);
    }
    if (left > 4)
        __builtin_prefetch((&p + 4)->ExtraProp);
}

// The field of component com at node n when the mapping of this step gave
// it more than the cut-off's mass, else null.
template <class Nodes> inline CGridNodeProperty* MappedRecord(CGridPoint* n, std::uint16_t com, double cutoff)
{
    if (!n)
        return nullptr;
    CGridNodeProperty* prop;
    if constexpr (Nodes::Several) {
        CGridNodeForContact* c = static_cast<CGridNodeForContact*>(n);
        if (c->SingleProp)
            prop = c->FirstCom == static_cast<std::int32_t>(com) ? c->SingleProp : nullptr;
        else
            prop = c->GetGridNodeByCom(com);
    } else {
        prop = Nodes::Get(n, com);
    }
    return prop && prop->ParticleExist && prop->Mass > cutoff ? prop : nullptr;
}

inline CBody* BodyOf(CDomain* domain, unsigned b) { return domain->Bodies[b]; }
inline CMatGeneric* MaterialOf(CDomain* domain, const CBody* body)
{
    return domain->Materials[body->MatID - 1];
}

// Adds to the force of each of a point's nodes (its shape values s, count
// of them) its stress divergence (V times its stress against the node's
// gradient) and its body force (N m times gb, per unit mass); the plain and
// the blended force passes share it.
template <class Nodes>
inline __attribute__((always_inline)) void AddPointForces(CGrid* grid, const typename Nodes::Values& s,
                                                          unsigned count, std::uint16_t com, double V, double m,
                                                          double sxx, double syy, double szz, double sxy, double syz,
                                                          double sxz, double gb0, double gb1, double gb2)
{
    const std::uint32_t numNode = grid->NumNode;
    CGridPoint** nodes = grid->Nodes;
    for (unsigned k = 0; k < count; ++k) {
        if (s.ids[k] >= numNode)
            continue;
        CGridNodeProperty* prop = Nodes::Get(nodes[s.ids[k]], com);
        if (!prop)
            continue;
        const double wm = s.N[k] * m, gx = s.dx[k], gy = s.dy[k], gz = s.dz[k];
        prop->Force[0] += -V * (gx * sxx + gy * sxy + gz * sxz) + wm * gb0;
        prop->Force[1] += -V * (gx * sxy + gy * syy + gz * syz) + wm * gb1;
        prop->Force[2] += -V * (gx * sxz + gy * syz + gz * szz) + wm * gb2;
    }
}

inline std::uint16_t ComponentOf(const CParticle& p, const CBody* body)
{
    return p.ComponentZero ? 0 : body->ComIDForContact;
}

using vec3::Cross;

// Symmetric 3x3 eigen-decomposition by Jacobi rotations: a = V diag(w) V^T,
// eigenvectors in the columns of v.
void SymmetricEigen(double (&a)[3][3], double (&w)[3], double (&v)[3][3])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            v[i][j] = i == j ? 1.0 : 0.0;
    for (int sweep = 0; sweep < 50; ++sweep) {
        const double off = std::fabs(a[0][1]) + std::fabs(a[0][2]) + std::fabs(a[1][2]);
        if (off == 0.0)
            break;
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q) {
                if (a[p][q] == 0.0)
                    continue;
                const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                for (int k = 0; k < 3; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k) {
                    const double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
    }
    for (int i = 0; i < 3; ++i)
        w[i] = a[i][i];
}

} // namespace

void RigidAngularAcceleration(const double (&inertia)[3][3], double mass, const double (&c)[3],
                              const double (&torque)[3], double (&alpha)[3])
{
    alpha[0] = alpha[1] = alpha[2] = 0.0;
    double s[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            s[i][j] = inertia[i][j] - mass * c[i] * c[j];
    const double tr = s[0][0] + s[1][1] + s[2][2];
    double j[3][3];
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            j[i][k] = (i == k ? tr : 0.0) - s[i][k];
    // Symmetrise against rounding.
    for (int i = 0; i < 3; ++i)
        for (int k = i + 1; k < 3; ++k)
            j[i][k] = j[k][i] = 0.5 * (j[i][k] + j[k][i]);
    double w[3], v[3][3];
    SymmetricEigen(j, w, v);
    const double wmax = std::max({std::fabs(w[0]), std::fabs(w[1]), std::fabs(w[2])});
    if (!(wmax > 0.0) || !std::isfinite(wmax))
        return;
    for (int e = 0; e < 3; ++e) {
        if (!(w[e] > 1.0e-12 * wmax))
            continue;
        const double proj = (v[0][e] * torque[0] + v[1][e] * torque[1] + v[2][e] * torque[2]) / w[e];
        for (int i = 0; i < 3; ++i)
            alpha[i] += proj * v[i][e];
    }
    for (double& a : alpha)
        if (!std::isfinite(a))
            a = 0.0;
}

double TrilinearCellVolume(const double (&x)[8][3])
{
    // det J of the trilinear map has degree 2 in each reference coordinate,
    // so the 2x2x2 Gauss rule integrates it exactly.
    static const double sx[8] = {-1, 1, 1, -1, -1, 1, 1, -1};
    static const double sy[8] = {-1, -1, 1, 1, -1, -1, 1, 1};
    static const double sz[8] = {-1, -1, -1, -1, 1, 1, 1, 1};
    const double g = 1.0 / std::sqrt(3.0);
    double volume = 0.0;
    for (int q = 0; q < 8; ++q) {
        const double xi = sx[q] * g, eta = sy[q] * g, zeta = sz[q] * g;
        double jac[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
        for (int k = 0; k < 8; ++k) {
            const double dxi = sx[k] * (1 + sy[k] * eta) * (1 + sz[k] * zeta) / 8.0;
            const double deta = sy[k] * (1 + sx[k] * xi) * (1 + sz[k] * zeta) / 8.0;
            const double dzeta = sz[k] * (1 + sx[k] * xi) * (1 + sy[k] * eta) / 8.0;
            for (int d = 0; d < 3; ++d) {
                jac[d][0] += x[k][d] * dxi;
                jac[d][1] += x[k][d] * deta;
                jac[d][2] += x[k][d] * dzeta;
            }
        }
        const double det = jac[0][0] * (jac[1][1] * jac[2][2] - jac[1][2] * jac[2][1]) -
                           jac[0][1] * (jac[1][0] * jac[2][2] - jac[1][2] * jac[2][0]) +
                           jac[0][2] * (jac[1][0] * jac[2][1] - jac[1][1] * jac[2][0]);
        volume += det;
    }
    return volume;
}

void CMPMStep::WaveSpeedScan::HeldFaces(const CDomain& domain)
{
    Faces = domain.Grid ? StepSizeScan::HeldFaceShock(*domain.Grid) : StepSizeScan::WallShock();
    Viscosity.resize(domain.BodyNum);
    for (unsigned b = 0; b < domain.BodyNum; ++b)
        Viscosity[b] = StepSizeScan::Viscosity(domain, *domain.Bodies[b]);
    Contact = domain.Grid && domain.Grid->Contact;
}

void CMPMStep::WaveSpeedScan::MarkApproaches(const CDomain& domain, CGrid& grid)
{
    if (!Contact) {
        // Two points close along an axis at most at twice the fastest
        // velocity component; a closing below ClosingShare of the slowest
        // sound speed counts nowhere, and the pass is left out while none
        // can reach it (slow runs).
        if (!Seen)
            StepSizeScan::ClosingBounds(domain, Fastest, Slowest);
        Approach.MarkClosing(grid, ClosingShare * Slowest, 2.0 * Fastest);
        Seen = false;
        Fastest = 0.0;
        Slowest = 1.0e30;
        return;
    }
    double fastest = 0.0;
    for (unsigned b = 0; b < domain.BodyNum; ++b) {
        const CBody& body = *domain.Bodies[b];
        if (body.Deactive)
            continue;
        for (const CParticle& p : body.Particles)
            if (!p.Eroded && !p.OutOfGrid)
                fastest = std::max(fastest, p.Velocity[0] * p.Velocity[0] + p.Velocity[1] * p.Velocity[1] +
                                                p.Velocity[2] * p.Velocity[2]);
    }
    CContactApproach::Options marks;
    marks.Cap = 2.0 * std::sqrt(fastest);
    Approach.Mark(grid, marks);
}

// Inline in the particle passes' scans (Take), out of line for the solver.
inline __attribute__((always_inline)) double CMPMStep::WaveSpeedScan::InlineSpeed(const CParticle& p,
                                                                                  unsigned body) const
{
    const CBulkV* viscosity = body < Viscosity.size() ? Viscosity[body] : nullptr;
    double c = Faces.PointSoundSpeed(viscosity, p.Position, p.Velocity, p.SoundSpeed);
    if (viscosity) {
        const double u = Approach.At(p.Position);
        if (!Contact)
            c = std::max(c, StepSizeScan::ClosingSoundSpeed(viscosity, u, p.SoundSpeed));
        else if (u > 0.0)
            c = std::max(c, viscosity->SoundSpeedForJump(u, p.SoundSpeed));
    }
    if (!ByCp)
        c += std::max({std::fabs(p.Velocity[0]), std::fabs(p.Velocity[1]), std::fabs(p.Velocity[2])});
    return c;
}

double CMPMStep::WaveSpeedScan::Speed(const CParticle& p, unsigned body) const { return InlineSpeed(p, body); }

inline void CMPMStep::WaveSpeedScan::Take(const CParticle& p, unsigned body, std::uint32_t index)
{
    if (p.Eroded || p.OutOfGrid)
        return;
    const double c = InlineSpeed(p, body);
    Seen = true;
    Fastest = std::max({Fastest, std::fabs(p.Velocity[0]), std::fabs(p.Velocity[1]), std::fabs(p.Velocity[2])});
    Slowest = std::min(Slowest, p.SoundSpeed);
    if (c > Max) {
        Max = c;
        Body = static_cast<std::uint16_t>(body);
        Particle = index;
    }
}

CMPMStep::CMPMStep() = default;

CGrid* CMPMStep::StepGrid(CDomain* domain) const
{
    return m_Grid ? m_Grid : &*domain->Grid;
}

CMPMStep::~CMPMStep()
{
    if (NodeIds) {
        delete[] NodeIds;
        delete[] ShapeN;
        delete[] ShapeDx;
        delete[] ShapeDy;
        delete[] ShapeDz;
    }
    FreeGridScratch();
}

void CMPMStep::AllocateScratch(unsigned char maxNodes)
{
    // The grid routines write up to 27 entries whatever the grid's count.
    const unsigned n = std::max<unsigned>(maxNodes, 27u);
    if (NodeIds && m_ScratchSize >= n)
        return;
    delete[] NodeIds;
    delete[] ShapeN;
    delete[] ShapeDx;
    delete[] ShapeDy;
    delete[] ShapeDz;
    NodeIds = new unsigned[n]();
    ShapeN = new double[n]();
    ShapeDx = new double[n]();
    ShapeDy = new double[n]();
    ShapeDz = new double[n]();
    m_ScratchSize = static_cast<unsigned char>(n);
}

void CMPMStep::Initial(CParseXMP* input, unsigned char maxNodes)
{
    const std::string& algorithm = input->Solution.algorithm;
    MPMScheme = algorithm == "MUSL" ? MPMUpdate::MUSL : (algorithm == "USL" ? MPMUpdate::USL : MPMUpdate::USF);
    MPMVolType = static_cast<unsigned char>(input->Solution.VolumeUpdateType & 0xFF);
    Damping = input->Solution.DynamicRelax["damping"];
    DampingOn = Damping != 0.0;
    MaxVelocity = input->Solution.LimitVelocity;
    AllocateScratch(maxNodes);
}

void CMPMStep::CommunicateWithSolution(CSolver* solver)
{
    m_MotionValid = false;
    m_RemapTable = false;
    m_StiffnessFilled = false;
    m_StrainHeld = false;
    ContactCandidates.clear();
    PointCells.clear();
    PointCellStart.clear();
    DTn1 = solver->DTn1;
    DTn1h = solver->DTn1h;
    DTx = solver->DTx;
    StrainDT = DTn1;
    if (StrainOverLastStep && MPMScheme == MPMUpdate::USF && !solver->FixedDT)
        StrainDT = solver->IStep == 0 ? 0.0 : solver->DTn;
    StrainDTh = 0.5 * StrainDT;
    CurrentTime = solver->CurrentTime.load(std::memory_order_relaxed);
    CounterWarnIE = 0;
    CounterWarnVol = 0;
}

// Calls fn for the grid's node class and shape-function kind; further
// template arguments follow an empty one: TOLVA_STEP_DISPATCH(fn, , true).
#define TOLVA_STEP_DISPATCH(fn, ...)                                                                                   \
    do {                                                                                                               \
        const CGrid* g_ = StepGrid(domain);                                                                              \
        if (g_->Contact) {                                                                                             \
            if (g_->GIMP)                                                                                              \
                fn<Policy<ContactNodes, true> __VA_ARGS__>(domain, b);                                                 \
            else                                                                                                       \
                fn<Policy<ContactNodes, false> __VA_ARGS__>(domain, b);                                                \
        } else {                                                                                                       \
            if (g_->GIMP)                                                                                              \
                fn<Policy<NoContactNodes, true> __VA_ARGS__>(domain, b);                                               \
            else                                                                                                       \
                fn<Policy<NoContactNodes, false> __VA_ARGS__>(domain, b);                                              \
        }                                                                                                              \
    } while (0)

// --- grid phase ---------------------------------------------------------------

void CMPMStep::GridMomentumInitial(CDomain* domain, unsigned b)
{
    GridChanged();
    TOLVA_STEP_DISPATCH(MapParticles);
}

template <class Nodes> void CMPMStep::MapParticles(CDomain* domain, unsigned b)
{
    CBody* body = BodyOf(domain, b);
    if (body->Deactive)
        return;
    CGrid* grid = StepGrid(domain);
    ErodeAfterMove(*body, b);
    if (m_AwaitingMove.size() <= b) {
        m_AwaitingMove.resize(b + 1, 0);
        m_ErodeAfterMove.resize(b + 1);
    }
    m_AwaitingMove[b] = 1;
    CUniformGrid* uniform = dynamic_cast<CUniformGrid*>(grid);
    CMatGeneric* mat = MaterialOf(domain, body);
    bool rigidFlag = false;
    if (mat->Rigid) {
        body->ComputeMomentumOfInertia();
        for (int d = 0; d < 3; ++d)
            body->ResultantForce[d] = body->ResultantMoment[d] = 0.0;
        rigidFlag = body->ConstrainRigidPosition;
    }
    // A body whose velocity is prescribed drives whatever it meets: the
    // contact treats its nodal velocities as given, as it does a rigid
    // body's prescribed motion.
    if (body->ConstantVelocity)
        rigidFlag = true;
    const bool hasDamage = body->ExtraParticlePropPos[MPM::Damage] >= 0;
    const double threshold = mat->FailureDamageThreshold;
    const bool failedToCom = grid->FailedParticleToCom;
    const std::uint32_t numNode = grid->NumNode;
    CGridPoint** nodes = grid->Nodes;
    typename Nodes::Values s;
    const unsigned* ids = s.ids;
    const double* N = s.N;
    const CParticle* const end = body->Particles.data() + body->Particles.size();
    // The point-cell table of a contact grid (the step's own grid only).
    std::uint32_t* cells = nullptr;
    if (Nodes::Several && !m_MultigridCall) {
        if (PointCellStart.size() <= b)
            PointCellStart.resize(b + 1, NoStart);
        // A body mapped again in the same step gets a new run.
        PointCellStart[b] = PointCells.size();
        PointCells.resize(PointCells.size() + body->Particles.size(), NoCell);
        cells = PointCells.data() + PointCellStart[b];
    }
    for (CParticle& p : body->Particles) {
        PrefetchPoints(p, end);
        if (p.Eroded || p.OutOfGrid)
            continue;
        unsigned cell = 0;
        const bool inside = uniform ? uniform->FindCell(p.Position, cell) : grid->InWhichCell(p.Position, cell);
        if (!inside) {
            p.OutOfRegion = true;
            p.OutOfGrid = true;
            ++body->OutOfGridCount;
            continue;
        }
        if (cells)
            cells[&p - body->Particles.data()] = cell;
        if (failedToCom && (p.Failed || (hasDamage && p[MPM::Damage] >= threshold)))
            p.ComponentZero = true;
        const std::uint16_t com = ComponentOf(p, body);
        p.Cell = cell;
        CBrickCell* c = grid->Cells[cell];
        // Trilinear functions reach the cell's eight nodes from every point
        // in it: whoever maps into a cell first in a step marks them (GIMP
        // points mark their own nodes below).
        if (!Nodes::Gimp && !c->HasParticle)
            for (int k = 0; k < 8; ++k)
                grid->MarkNode(c->Node[k]);
        grid->MarkCell(cell, c);
        c->HasParticle = true;
        if (!m_MultigridCall) {
            c->Mass += p.Mass;
            c->SoundSpeed = p.SoundSpeed;
        }
        const double* x0 = nodes[c->Node[0]]->Position;
        for (int k = 0; k < 3; ++k)
            p.NaturalCoord[k] = (p.Position[k] - x0[k]) * grid->NaturalScale[k] - 1.0;
        const unsigned count = Nodes::template Shape<0>(grid, p.NaturalCoord, cell, s);
        // Read once: the node writes below could alias the point's record.
        const double m = p.Mass, u0 = p.Velocity[0], u1 = p.Velocity[1], u2 = p.Velocity[2];
        const bool failed = p.Failed;
        for (unsigned k = 0; k < count; ++k) {
            if (ids[k] >= numNode)
                continue;
            bool second = false;
            if (Nodes::Gimp)
                grid->MarkNode(ids[k]);
            CGridNodeProperty* prop = Nodes::First(nodes[ids[k]], com, failed, rigidFlag, second);
            if (second)
                ContactCandidates.push_back(ids[k]);
            const double wm = N[k] * m;
            prop->Mass += wm;
            prop->Momentum[0] += wm * u0;
            prop->Momentum[1] += wm * u1;
            prop->Momentum[2] += wm * u2;
        }
    }
}

void CMPMStep::GridMomentumUpdate(CDomain* domain, unsigned b)
{
    GridChanged();
    TOLVA_STEP_DISPATCH(NodalForces);
}

template <class Nodes> void CMPMStep::NodalForces(CDomain* domain, unsigned b)
{
    CBody* body = BodyOf(domain, b);
    if (body->Deactive)
        return;
    CGrid* grid = StepGrid(domain);
    CMatGeneric* mat = MaterialOf(domain, body);
    double load[6];
    body->LoadAt(CurrentTime, load);
    const std::uint32_t numNode = grid->NumNode;
    CGridPoint** nodes = grid->Nodes;
    typename Nodes::Values s;
    const unsigned* ids = s.ids;
    const double* N = s.N;
    const bool gravity = domain->GravityEnabled;
    const double* g = domain->GravityAcceleration;

    // A prescribed velocity does not change: the body's nodes get no force,
    // so the contact sees no acceleration of the driver.
    if (body->ConstantVelocity)
        return;
    if (mat->Rigid && body->ConstrainRigidPosition) {
        // Prescribed rigid motion: a + alpha x r + omega x (omega x r).
        const double a[3] = {load[0], load[1], load[2]};
        const double alpha[3] = {load[3], load[4], load[5]};
        const double* omega = body->AngularVelocity;
        for (CParticle& p : body->Particles) {
            if (p.Eroded || p.OutOfGrid)
                continue;
            const unsigned count = Nodes::template Shape<0>(grid, p.NaturalCoord, p.Cell, s);
            double r[3], t1[3], t2[3], t3[3];
            for (int d = 0; d < 3; ++d)
                r[d] = p.Position[d] - body->Centroid[d];
            Cross(alpha, r, t1);
            Cross(omega, r, t2);
            Cross(omega, t2, t3);
            double ap[3];
            for (int d = 0; d < 3; ++d)
                ap[d] = a[d] + t1[d] + t3[d];
            for (unsigned k = 0; k < count; ++k) {
                if (ids[k] >= numNode)
                    continue;
                CGridNodeProperty* prop = Nodes::Get(nodes[ids[k]], body->ComIDForContact);
                if (!prop)
                    continue;
                const double wm = N[k] * p.Mass;
                for (int d = 0; d < 3; ++d)
                    prop->Force[d] += wm * ap[d];
            }
        }
        return;
    }

    if (mat->Rigid) {
        if (!body->ExternalForce && !gravity && !DampingOn)
            return;
        for (CParticle& p : body->Particles) {
            if (p.Eroded || p.OutOfGrid)
                continue;
            double gb[3] = {load[0], load[1], load[2]};
            for (int d = 0; d < 3; ++d) {
                if (gravity)
                    gb[d] += g[d];
                if (DampingOn)
                    gb[d] -= Damping * p.Velocity[d] / p.Mass;
            }
            const unsigned count = Nodes::template Shape<0>(grid, p.NaturalCoord, p.Cell, s);
            for (unsigned k = 0; k < count; ++k) {
                if (ids[k] >= numNode)
                    continue;
                CGridNodeProperty* prop = Nodes::Get(nodes[ids[k]], body->ComIDForContact);
                if (!prop)
                    continue;
                const double wm = N[k] * p.Mass;
                for (int d = 0; d < 3; ++d)
                    prop->Force[d] += wm * gb[d];
            }
        }
        return;
    }

    const bool hasDev = body->HasDeviatoricSlots();
    const bool hasCs = body->ExtraParticlePropPos[MPM::ShearSoundSpeed] >= 0;
    const bool nonReflecting = grid->FlagBoundaryCells;
    const bool hasLoad = body->ExternalForce != nullptr;
    const bool smooth = SmoothAtNodePlanes && !Nodes::Gimp && !m_MultigridCall;
    NoteBlend(b, smooth);
    double* stiffness = UslStiffnessTable(grid);
    const CParticle* const end = body->Particles.data() + body->Particles.size();
    for (CParticle& p : body->Particles) {
        PrefetchPoints(p, end);
        if (p.Eroded || p.OutOfGrid)
            continue;
        double gb[3];
        PointBodyForce<Nodes>(grid, p, load, hasLoad, gravity, g, nonReflecting, hasCs, gb);
        ForcesOfPoint<Nodes>(grid, p, ComponentOf(p, body), smooth, hasDev, gb, stiffness);
    }
}

double* CMPMStep::UslStiffnessTable(const CGrid* grid)
{
    if (!HoldLightNodes || MPMScheme != MPMUpdate::USL || !UseNodeMotionCache || m_MultigridCall || m_Grid)
        return nullptr;
    if (!m_StiffnessFilled) {
        const std::uint32_t numNode = grid->NumNode;
        m_NodeStiffness.Grow(numNode);
        CGrid* g = const_cast<CGrid*>(grid);
        if (g->UsedNodesKnown())
            for (std::uint32_t i : g->UsedNodes())
                m_NodeStiffness[i] = 0.0;
        else
            std::fill(m_NodeStiffness.data(), m_NodeStiffness.data() + numNode, 0.0);
        m_StiffnessFilled = true;
    }
    return m_NodeStiffness.data();
}

template <class Nodes>
inline __attribute__((always_inline)) void CMPMStep::PointBodyForce(const CGrid* grid, const CParticle& p,
                                                                    const double (&load)[6], bool hasLoad,
                                                                    bool gravity, const double* g,
                                                                    bool nonReflecting, bool hasCs,
                                                                    double (&gb)[3]) const
{
    gb[0] = gb[1] = gb[2] = 0.0;
    if (hasLoad)
        for (int d = 0; d < 3; ++d)
            gb[d] = load[d];
    if (gravity)
        for (int d = 0; d < 3; ++d)
            gb[d] += g[d];
    if (nonReflecting) {
        const CBrickCell* c = grid->Cells[p.Cell];
        const double cp = p.SoundSpeed;
        const double cs = hasCs ? p[MPM::ShearSoundSpeed] : 0.0;
        for (int d = 0; d < 3; ++d) {
            if (!c->Boundary[d])
                continue;
            for (int e = 0; e < 3; ++e)
                gb[e] -= p.Velocity[e] * (e == d ? cp : cs) * grid->InvDCell[d];
        }
    }
    if (DampingOn)
        for (int d = 0; d < 3; ++d)
            gb[d] -= Damping * p.Velocity[d] / p.Mass;
}

template <class Nodes>
inline __attribute__((always_inline)) void CMPMStep::ForcesOfPoint(CGrid* grid, const CParticle& p,
                                                                   std::uint16_t com, bool smooth, bool hasDev,
                                                                   const double (&gb)[3], double* stiffness) const
{
    const double V = p.Volume;
    double sxx, syy, szz, sxy, syz, sxz;
    CBody::PointStress(p, hasDev, sxx, syy, szz, sxy, syz, sxz);
    const double m = p.Mass;
    // A point within the band of a node plane takes its own path, out of
    // the point loop (whose node updates then keep their registers); the
    // others, and those that blend along no axis, take the plain one.
    if (smooth && NearNodePlane(p.NaturalCoord) &&
        BlendedForces<Nodes>(grid, p, com, V, m, sxx, syy, szz, sxy, syz, sxz, gb[0], gb[1], gb[2]))
        return;
    typename Nodes::Values s;
    const unsigned count = Nodes::template Shape<2>(grid, p.NaturalCoord, p.Cell, s);
    AddPointForces<Nodes>(grid, s, count, com, V, m, sxx, syy, szz, sxy, syz, sxz, gb[0], gb[1], gb[2]);
    if (stiffness) {
        // m c^2 |grad N|^2 of the point at each of its nodes (see
        // HoldStrainAtLightNodes).
        const double q = m * p.SoundSpeed * p.SoundSpeed;
        const std::uint32_t numNode = grid->NumNode;
        for (unsigned k = 0; k < count; ++k)
            if (s.ids[k] < numNode)
                stiffness[s.ids[k]] += q * (s.dx[k] * s.dx[k] + s.dy[k] * s.dy[k] + s.dz[k] * s.dz[k]);
    }
}

template <class Nodes>
__attribute__((noinline)) void CMPMStep::CrossedForces(CGrid* grid, const CParticle& p, std::uint16_t com,
                                                        bool smooth, typename Nodes::Values& s,
                                                        unsigned count, double V, double m, double sxx, double syy,
                                                        double szz, double sxy, double syz, double sxz,
                                                        const double (&gb)[3]) const
{
    BlendedFar far[3];
    const unsigned blended =
        smooth && NearNodePlane(p.NaturalCoord) ? FoldPlaneBlend<Nodes>(grid, p, com, s, far) : 0;
    AddPointForces<Nodes>(grid, s, count, com, V, m, sxx, syy, szz, sxy, syz, sxz, gb[0], gb[1], gb[2]);
    AddFarForces<Nodes>(grid, far, blended, com, V, sxx, syy, szz, sxy, syz, sxz);
}

template <class Nodes>
inline __attribute__((always_inline)) void CMPMStep::AddFarForces(CGrid* grid, const BlendedFar* far,
                                                                  unsigned blended, std::uint16_t com, double V,
                                                                  double sxx, double syy, double szz, double sxy,
                                                                  double syz, double sxz)
{
    const std::uint32_t numNode = grid->NumNode;
    CGridPoint** nodes = grid->Nodes;
    // The far face of the cell past each blended plane, against the
    // stress's column of that axis.
    for (unsigned f = 0; f < blended; ++f) {
        const int a = far[f].Axis;
        const double column[3] = {a == 0 ? sxx : (a == 1 ? sxy : sxz), a == 0 ? sxy : (a == 1 ? syy : syz),
                                  a == 0 ? sxz : (a == 1 ? syz : szz)};
        for (int k = 0; k < 4; ++k) {
            if (far[f].Node[k] >= numNode)
                continue;
            CGridNodeProperty* prop = Nodes::Get(nodes[far[f].Node[k]], com);
            if (!prop)
                continue;
            const double g = -V * far[f].Gradient[k];
            prop->Force[0] += g * column[0];
            prop->Force[1] += g * column[1];
            prop->Force[2] += g * column[2];
        }
    }
}

template <class Nodes>
__attribute__((noinline)) bool CMPMStep::BlendedForces(CGrid* grid, const CParticle& p, std::uint16_t com,
                                                        double V, double m, double sxx,
                                                        double syy, double szz, double sxy, double syz, double sxz,
                                                        double gb0, double gb1, double gb2) const
{
    typename Nodes::Values s;
    const unsigned count = Nodes::template Shape<2>(grid, p.NaturalCoord, p.Cell, s);
    BlendedFar far[3];
    const unsigned blended = FoldPlaneBlend<Nodes>(grid, p, com, s, far);
    if (!blended)
        return false;
    AddPointForces<Nodes>(grid, s, count, com, V, m, sxx, syy, szz, sxy, syz, sxz, gb0, gb1, gb2);
    AddFarForces<Nodes>(grid, far, blended, com, V, sxx, syy, szz, sxy, syz, sxz);
    return true;
}

void CMPMStep::GridMomentumMUSL(CDomain* domain, unsigned b)
{
    GridChanged();
    TOLVA_STEP_DISPATCH(MapMomentumMUSL);
}

template <class Nodes> void CMPMStep::MapMomentumMUSL(CDomain* domain, unsigned b)
{
    CBody* body = BodyOf(domain, b);
    if (body->Deactive)
        return;
    CGrid* grid = StepGrid(domain);
    const std::uint32_t numNode = grid->NumNode;
    CGridPoint** nodes = grid->Nodes;
    typename Nodes::Values s;
    const unsigned* ids = s.ids;
    const double* N = s.N;
    for (CParticle& p : body->Particles) {
        if (p.Eroded || p.OutOfGrid)
            continue;
        const unsigned count = Nodes::template Shape<0>(grid, p.NaturalCoord, p.Cell, s);
        const double m = p.Mass;
        const std::uint16_t com = ComponentOf(p, body);
        for (unsigned k = 0; k < count; ++k) {
            if (ids[k] >= numNode)
                continue;
            CGridNodeProperty* prop = Nodes::Get(nodes[ids[k]], com);
            if (!prop)
                continue;
            const double wm = N[k] * m;
            prop->Momentum[0] += wm * p.Velocity[0];
            prop->Momentum[1] += wm * p.Velocity[1];
            prop->Momentum[2] += wm * p.Velocity[2];
        }
    }
}

void CMPMStep::HGForceStandard(double v[3][8], double h, double m, double c, double f[3][8])
{
    // Face membership: +1 on the a- face, -1 on the a+ face.
    static const double sx[8] = {1, -1, -1, 1, 1, -1, -1, 1};
    static const double sy[8] = {1, 1, -1, -1, 1, 1, -1, -1};
    static const double sz[8] = {1, 1, 1, 1, -1, -1, -1, -1};
    double dx[3], dy[3], dz[3];
    for (int j = 0; j < 3; ++j) {
        double xm = 0, xp = 0, ym = 0, yp = 0, zm = 0, zp = 0;
        for (int k = 0; k < 8; ++k) {
            (sx[k] > 0 ? xm : xp) += v[j][k];
            (sy[k] > 0 ? ym : yp) += v[j][k];
            (sz[k] > 0 ? zm : zp) += v[j][k];
        }
        dx[j] = xp - xm;
        dy[j] = yp - ym;
        dz[j] = zp - zm;
    }
    const double q1 = 0.1 * m / h * c * 0.25;
    const double q2 = q1 / c * 10.0;
    auto Q = [&](double d) { return d * (q1 + std::fabs(q2 * d)); };
    const double qzx = Q(dz[0]), qyx = Q(dy[0]);
    const double qzy = Q(dz[1]), qxy = Q(dx[1]);
    const double qyz = Q(dy[2]), qxz = Q(dx[2]);
    for (int k = 0; k < 8; ++k) {
        f[0][k] = qzx * sz[k] + qyx * sy[k];
        f[1][k] = qzy * sz[k] + qxy * sx[k];
        f[2][k] = qyz * sy[k] + qxz * sx[k];
    }
}

void CMPMStep::Addhg(CDomain* domain, unsigned)
{
    CGrid* grid = StepGrid(domain);
    double v[3][8] = {};
    double f[3][8];
    for (unsigned ci = 0; ci < grid->NumCell; ++ci) {
        CBrickCell* c = grid->Cells[ci];
        if (!c)
            continue;
        for (int k = 0; k < 8; ++k) {
            CGridPoint* n = grid->Nodes[c->Node[k]];
            CGridNodeProperty* prop = n ? n->GetGridNodeByCom(0) : nullptr;
            if (prop && prop->Mass > 0.0)
                for (int j = 0; j < 3; ++j)
                    v[j][k] = prop->Momentum[j] / prop->Mass;
        }
        if (c->Mass > 0.0) {
            HGForceStandard(v, grid->MinCellSize, c->Mass, c->SoundSpeed, f);
            for (int k = 0; k < 8; ++k) {
                CGridPoint* n = grid->Nodes[c->Node[k]];
                CGridNodeProperty* prop = n ? n->GetGridNodeByCom(0) : nullptr;
                if (prop)
                    for (int j = 0; j < 3; ++j)
                        prop->Force[j] += f[j][k];
            }
        }
    }
}

// --- particle phase -------------------------------------------------------------

void CMPMStep::ParticlePositionUpdate(CDomain* domain, unsigned b)
{
    CBody* body = BodyOf(domain, b);
    if (body->Deactive)
        return;
    if (MaterialOf(domain, body)->Rigid) {
        MoveRigidBody(domain, b);
        if (WaveScan.Active)
            for (std::size_t i = 0; i < body->Particles.size(); ++i)
                WaveScan.Take(body->Particles[i], b, static_cast<std::uint32_t>(i));
    } else {
        if (UseNodeMotionCache)
            TOLVA_STEP_DISPATCH(MoveParticles, , false, true);
        else
            TOLVA_STEP_DISPATCH(MoveParticles, , false, false);
    }
    if (WaveScan.Active && b < m_ErodeAfterMove.size() && !m_ErodeAfterMove[b].empty())
        WaveScan.Spoiled = true;
    ErodeAfterMove(*body, b);
}

void CMPMStep::ErodeAfterMove(CBody& body, unsigned b)
{
    if (b >= m_AwaitingMove.size())
        return;
    m_AwaitingMove[b] = 0;
    for (std::uint32_t i : m_ErodeAfterMove[b])
        if (i < body.Particles.size())
            body.Particles[i].Eroded = true;
    m_ErodeAfterMove[b].clear();
}

void CMPMStep::PrepareMoveAndRemap(CDomain* domain)
{
    CGrid* grid = StepGrid(domain);
    if (grid->Contact)
        FillNodeMotion<Policy<ContactNodes, false>>(grid, true);
    else
        FillNodeMotion<Policy<NoContactNodes, false>>(grid, true);
    // The caller clears the momenta next: from here on the table is the
    // moves' source, no longer a copy of the grid.
    m_MotionValid = false;
    m_RemapTable = true;
}

void CMPMStep::ParticlePositionUpdateAndRemap(CDomain* domain, unsigned b)
{
    if (!m_RemapTable)
        throw TOLVA_EXCEPTION("PrepareMoveAndRemap must come before ParticlePositionUpdateAndRemap");
    CBody* body = BodyOf(domain, b);
    if (body->Deactive)
        return;
    if (MaterialOf(domain, body)->Rigid) {
        MoveRigidBody(domain, b);
        TOLVA_STEP_DISPATCH(MapMomentumMUSL);
    } else {
        TOLVA_STEP_DISPATCH(MoveParticles, , true, true);
    }
    ErodeAfterMove(*body, b);
}

// A free rigid body takes its share of its nodes' forces (AddRigidShare):
// the whole force of its component's nodes includes the weight and the
// stresses of the other bodies of the component (a rigid cube beside an
// elastic block of 6.75 times its mass fell 7.75 times faster than g).
void CMPMStep::MoveRigidBody(CDomain* domain, unsigned b)
{
    CBody* body = BodyOf(domain, b);
    if (!body->ConstrainRigidPosition)
        TOLVA_STEP_DISPATCH(SumRigidResultant);
    AdvanceRigidBody(*body, CurrentTime, DTx, DTn1, MPMScheme == MPMUpdate::USF);
}

template <class Nodes> void CMPMStep::SumRigidResultant(CDomain* domain, unsigned b)
{
    CBody* body = BodyOf(domain, b);
    CGrid* grid = StepGrid(domain);
    const std::uint32_t numNode = grid->NumNode;
    CGridPoint** nodes = grid->Nodes;
    typename Nodes::Values s;
    const unsigned* ids = s.ids;
    const double* N = s.N;
    for (const CParticle& p : body->Particles) {
        if (p.Eroded || p.OutOfGrid)
            continue;
        const unsigned count = Nodes::template Shape<0>(grid, p.NaturalCoord, p.Cell, s);
        const std::uint16_t com = ComponentOf(p, body);
        for (unsigned k = 0; k < count; ++k) {
            if (ids[k] >= numNode)
                continue;
            CGridNodeProperty* prop = Nodes::Get(nodes[ids[k]], com);
            if (!prop || !(prop->Mass > 0.0))
                continue;
            AddRigidShare(*body, nodes[ids[k]]->Position, prop->Force, N[k] * p.Mass / prop->Mass);
        }
    }
}

void AddRigidShare(CBody& body, const double* x, const double* f, double w)
{
    double r[3], m[3];
    for (int d = 0; d < 3; ++d) {
        body.ResultantForce[d] += w * f[d];
        r[d] = x[d] - body.Centroid[d];
    }
    Cross(r, f, m);
    for (int d = 0; d < 3; ++d)
        body.ResultantMoment[d] += w * m[d];
}

void AdvanceRigidBody(CBody& rigid, double time, double DTx, double DTn1, bool usf)
{
    CBody* body = &rigid;
    double a[3] = {0, 0, 0}, alpha[3] = {0, 0, 0};
    if (body->ConstrainRigidPosition) {
        double load[6];
        body->LoadAt(time, load);
        for (int d = 0; d < 3; ++d) {
            a[d] = load[d];
            alpha[d] = load[3 + d];
        }
    } else {
        RigidAngularAcceleration(body->Inertia, body->Mass, body->Centroid, body->ResultantMoment, alpha);
        if (body->Mass > 0.0)
            for (int d = 0; d < 3; ++d)
                a[d] = body->ResultantForce[d] / body->Mass;
    }
    // The same leapfrog as the deformable points: the velocity step DTx
    // takes the velocities to the middle of the step, the positions move
    // by the step DTn1 with them. (Half the velocity step before and after
    // a move by the velocity step left the body's points half a step behind
    // from the first step on: falling beside an elastic body it lagged
    // g dt t / 2 behind it.)
    double* u = body->RigidVelocity;
    double* omega = body->AngularVelocity;
    for (int d = 0; d < 3; ++d) {
        u[d] += DTx * a[d];
        omega[d] += DTx * alpha[d];
    }
    double R[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const double w = std::sqrt(omega[0] * omega[0] + omega[1] * omega[1] + omega[2] * omega[2]);
    if (w > kEps) {
        const double k[3] = {omega[0] / w, omega[1] / w, omega[2] / w};
        const double th = DTn1 * w, c = std::cos(th), s = std::sin(th), t = 1.0 - c;
        R[0][0] = c + k[0] * k[0] * t;
        R[0][1] = k[0] * k[1] * t - k[2] * s;
        R[0][2] = k[0] * k[2] * t + k[1] * s;
        R[1][0] = k[1] * k[0] * t + k[2] * s;
        R[1][1] = c + k[1] * k[1] * t;
        R[1][2] = k[1] * k[2] * t - k[0] * s;
        R[2][0] = k[2] * k[0] * t - k[1] * s;
        R[2][1] = k[2] * k[1] * t + k[0] * s;
        R[2][2] = c + k[2] * k[2] * t;
    }
    for (CParticle& p : body->Particles) {
        if (p.Eroded || p.OutOfGrid)
            continue;
        double r[3], wr[3];
        for (int d = 0; d < 3; ++d)
            r[d] = p.Position[d] - body->Centroid[d];
        Cross(omega, r, wr);
        double* target = usf ? p.Position : p.NewPosition;
        for (int d = 0; d < 3; ++d) {
            p.Velocity[d] = wr[d] + u[d];
            target[d] = body->Centroid[d] + R[d][0] * r[0] + R[d][1] * r[1] + R[d][2] * r[2] + DTn1 * u[d];
        }
    }
    for (int d = 0; d < 3; ++d)
        body->Centroid[d] += DTn1 * u[d];
}

template <class Nodes> void CMPMStep::FillNodeMotion(CGrid* grid, bool withForce)
{
    const std::uint32_t numNode = grid->NumNode;
    m_NodeState.Grow(numNode);
    m_NodeMotion.Grow(numNode);
    // Only nodes of several components (contact grids) start a run.
    if (Nodes::Several)
        m_NodeRun.Grow(numNode);
    m_ComponentMotion.clear();
    const double cutoff = grid->MassCutOff;
    // Under USL the moves sum the momenta the points carry away.
    const bool carry = withForce && m_StiffnessFilled;
    if (carry)
        m_NodeCarried.Grow(numNode);
    // The particle passes read the table only at the nodes they were mapped
    // to: with the grid's list of those, the other entries are left alone.
    const std::vector<std::uint32_t>* used = grid->UsedNodesKnown() ? &grid->UsedNodes() : nullptr;
    const std::uint32_t count = used ? static_cast<std::uint32_t>(used->size()) : numNode;
    for (std::uint32_t j = 0; j < count; ++j) {
        const std::uint32_t i = used ? (*used)[j] : j;
        CGridPoint* n = grid->Nodes[i];
        CGridNodeProperty* prop = n ? Nodes::Single(n) : nullptr;
        if (!prop) {
            m_NodeState[i] = 0;
            if (!n || !Nodes::Multiple(n))
                continue;
            const std::size_t start = m_ComponentMotion.size();
            Nodes::ForEachComponent(n, [&](std::uint16_t com, CGridNodeProperty& q) {
                if (!(q.Mass > 0.0))
                    return;
                ComponentMotion cm;
                const double m = q.Mass;
                for (int d = 0; d < 3; ++d)
                    cm.Motion.v[d] = q.Momentum[d] / m;
                for (int d = 0; d < 3; ++d)
                    cm.Motion.a[d] = withForce ? q.Force[d] / m : 0.0;
                cm.Com = com;
                cm.Count = 0;
                cm.Trace = !(m > cutoff);
                m_ComponentMotion.push_back(cm);
            });
            const std::size_t count = m_ComponentMotion.size() - start;
            if (count == 0)
                continue;
            for (std::size_t j = start; j < m_ComponentMotion.size(); ++j)
                m_ComponentMotion[j].Count = static_cast<std::uint16_t>(count);
            m_NodeRun[i] = static_cast<std::uint32_t>(start);
            m_NodeState[i] = 2;
            continue;
        }
        if (!(prop->Mass > cutoff)) {
            m_NodeState[i] = prop->Mass > 0.0 ? 3 : 0;
            if (prop->Mass > 0.0)
                for (int d = 0; d < 3; ++d)
                    m_NodeMotion[i].a[d] = withForce ? prop->Force[d] / prop->Mass : 0.0;
            continue;
        }
        m_NodeState[i] = 1;
        if (carry)
            m_NodeCarried[i] = CarriedMotion{};
        NodeMotion& nm = m_NodeMotion[i];
        const double m = prop->Mass;
        for (int d = 0; d < 3; ++d)
            nm.v[d] = prop->Momentum[d] / m;
        if (withForce)
            for (int d = 0; d < 3; ++d)
                nm.a[d] = prop->Force[d] / m;
    }
    m_MotionValid = true;
    m_MotionWithForce = withForce;
    m_StrainHeld = false;
}

template <class Values>
inline void CMPMStep::CarryMomentum(const CParticle& p, std::uint16_t com, const Values& s, unsigned count)
{
    const std::uint32_t numNode = static_cast<std::uint32_t>(m_NodeCarried.size());
    const double m = p.Mass;
    for (unsigned k = 0; k < count; ++k) {
        const std::uint32_t id = s.ids[k];
        if (id >= numNode)
            continue;
        if (m_NodeState[id] != 1)
            continue;
        CarriedMotion* c = &m_NodeCarried[id];
        const double wm = s.N[k] * m;
        c->Mass += wm;
        for (int d = 0; d < 3; ++d)
            c->Momentum[d] += wm * p.Velocity[d];
    }
}

template <class Nodes> void CMPMStep::HoldStrainAtLightNodes(CGrid* grid)
{
    const double dt2 = DTx * DTx;
    const std::vector<std::uint32_t>* used = grid->UsedNodesKnown() ? &grid->UsedNodes() : nullptr;
    const std::uint32_t count = used ? static_cast<std::uint32_t>(used->size()) : grid->NumNode;
    // Past the limit the node's velocity takes the share limit / (dt^2 S /
    // m) of its own and the rest of the velocity its points carry.
    // A held axis keeps the velocity its face gives it.
    auto hold = [&](const CGridPoint* n, NodeMotion& nm, const CarriedMotion& c, double mass, double S) {
        const double lambda = dt2 * S / mass;
        if (!(lambda > StrainStiffnessLimit) || !(c.Mass > 0.0))
            return;
        const double r = StrainStiffnessLimit / lambda;
        for (int d = 0; d < 3; ++d)
            if (!n->IsConstrained(d))
                nm.v[d] = r * nm.v[d] + (1.0 - r) * (c.Momentum[d] / c.Mass);
    };
    for (std::uint32_t j = 0; j < count; ++j) {
        const std::uint32_t i = used ? (*used)[j] : j;
        // A node of several fields (where bodies meet) keeps its own
        // velocities: the contact corrected them, not the points' velocities.
        const double S = m_NodeStiffness[i];
        if (m_NodeState[i] != 1 || !(S > 0.0))
            continue;
        CGridPoint* n = grid->Nodes[i];
        hold(n, m_NodeMotion[i], m_NodeCarried[i], Nodes::Single(n)->Mass, S);
    }
    m_StrainHeld = true;
}

template <class Nodes, bool Remap, bool Cached> void CMPMStep::MoveParticles(CDomain* domain, unsigned b)
{
    CBody* body = BodyOf(domain, b);
    CGrid* grid = StepGrid(domain);
    const bool usf = MPMScheme == MPMUpdate::USF;
    const bool scan = WaveScan.Active;
    if (body->ConstantVelocity) {
        if (BookInstant)
            body->KineticShift = 0.0;
        for (CParticle& p : body->Particles) {
            if (scan)
                WaveScan.Take(p, b, static_cast<std::uint32_t>(&p - body->Particles.data()));
            if (p.Eroded || p.OutOfGrid)
                continue;
            double* target = usf ? p.Position : p.NewPosition;
            for (int d = 0; d < 3; ++d)
                target[d] = p.Position[d] + DTn1 * p.Velocity[d];
        }
        if constexpr (Remap)
            MapMomentumMUSL<Nodes>(domain, b);
        return;
    }
    const std::uint32_t numNode = grid->NumNode;
    CGridPoint** nodes = grid->Nodes;
    const double cutoff = grid->MassCutOff;
    typename Nodes::Values s;
    const unsigned* ids = s.ids;
    const double* N = s.N;

    // With Remap the nodal momenta are being rebuilt: every nodal value is
    // read from the table (filled before the momenta were cleared).
    constexpr bool cached = Remap || Cached;
    if (!Remap && cached && !(m_MotionValid && m_MotionWithForce))
        FillNodeMotion<Nodes>(grid, true);
    const std::uint8_t* state = m_NodeState.data();
    const NodeMotion* motion = m_NodeMotion.data();
    // Under USL the moves sum the momenta the points carry away (see
    // HoldStrainAtLightNodes).
    const bool carry = m_StiffnessFilled && m_MotionWithForce;

    double mean[3] = {0, 0, 0};
    const bool plane = body->PlaneConstrained;
    if (plane) {
        for (CParticle& p : body->Particles) {
            if (p.Eroded || p.OutOfGrid)
                continue;
            const unsigned count = Nodes::template Shape<0>(grid, p.NaturalCoord, p.Cell, s);
            const std::uint16_t com = ComponentOf(p, body);
            for (unsigned k = 0; k < count; ++k) {
                if (ids[k] >= numNode)
                    continue;
                if (cached) {
                    const std::uint8_t st = state[ids[k]];
                    const NodeMotion* nm =
                        st == 1 ? &motion[ids[k]] : (st == 2 ? ComponentMotionOf(ids[k], com) : nullptr);
                    if (!nm)
                        continue;
                    for (int d = 0; d < 3; ++d)
                        mean[d] += N[k] * nm->v[d];
                    continue;
                }
                CGridNodeProperty* prop = Nodes::Get(nodes[ids[k]], com);
                if (!prop || !(prop->Mass > cutoff))
                    continue;
                for (int d = 0; d < 3; ++d)
                    mean[d] += N[k] * (prop->Momentum[d] / prop->Mass);
            }
        }
        if (body->ParticleCount > 0)
            for (double& m : mean)
                m /= body->ParticleCount;
    }

    const double vmax = MaxVelocity;
    const bool blendedForces = b < m_BlendedForces.size() && m_BlendedForces[b];
    // The body's kinetic energy of the instant, less 1/2 m v.v of the new
    // velocities (see CBody::KineticShift).
    double shift = 0.0;
    const CParticle* const end = body->Particles.data() + body->Particles.size();
    for (CParticle& p : body->Particles) {
        PrefetchPoints(p, end);
        if (p.Eroded || p.OutOfGrid)
            continue;
        const unsigned count = Nodes::template Shape<0>(grid, p.NaturalCoord, p.Cell, s);
        const std::uint16_t com = ComponentOf(p, body);
        double V0 = 0, V1 = 0, V2 = 0, A0 = 0, A1 = 0, A2 = 0;
        bool bare = false;
        for (unsigned k = 0; k < count; ++k) {
            if (ids[k] >= numNode)
                continue;
            if (cached) {
                const std::uint8_t st = state[ids[k]];
                if (st == 0) {
                    bare = true;
                    continue;
                }
                const NodeMotion* nm = &motion[ids[k]];
                bool trace = st == 3;
                // Only a node of several components (a contact grid) has a run.
                if (Nodes::Several && st == 2) {
                    const ComponentMotion* e = ComponentEntryOf(ids[k], com);
                    if (!e) {
                        bare = true;
                        continue;
                    }
                    nm = &e->Motion;
                    trace = e->Trace;
                }
                const double w = N[k];
                if (trace) {
                    A0 += w * nm->a[0];
                    A1 += w * nm->a[1];
                    A2 += w * nm->a[2];
                    continue;
                }
                V0 += w * nm->v[0];
                V1 += w * nm->v[1];
                V2 += w * nm->v[2];
                A0 += w * nm->a[0];
                A1 += w * nm->a[1];
                A2 += w * nm->a[2];
                continue;
            }
            CGridNodeProperty* prop = Nodes::Get(nodes[ids[k]], com);
            if (!prop || !(prop->Mass > 0.0)) {
                bare = true;
                continue;
            }
            const double w = N[k], m = prop->Mass;
            if (!(m > cutoff)) {
                A0 += w * (prop->Force[0] / m);
                A1 += w * (prop->Force[1] / m);
                A2 += w * (prop->Force[2] / m);
                continue;
            }
            V0 += w * (prop->Momentum[0] / m);
            V1 += w * (prop->Momentum[1] / m);
            V2 += w * (prop->Momentum[2] / m);
            A0 += w * (prop->Force[0] / m);
            A1 += w * (prop->Force[1] / m);
            A2 += w * (prop->Force[2] / m);
        }
        // A node of the point's cell where its component has no mass (the
        // point lies on the cell's face, where its shape value there is 0
        // but not its gradient) moves with the point (its strain reads the
        // point's own velocity there): the force the point's stress puts on
        // it is the point's own. Left on the bare node, it was lost (two
        // bars meeting with the end points of one on a node plane lost 1e-3
        // of their momentum at the first step).
        if (bare)
            AddForceOfBareNodes<Nodes>(grid, body, p, com, blendedForces, A0, A1, A2);
        double V[3] = {V0, V1, V2};
        const double A[3] = {A0, A1, A2};
        if (plane)
            for (int d = 0; d < 3; ++d)
                if (body->Orientation[d] > 0.0)
                    V[d] = mean[d];
        double* target = usf ? p.Position : p.NewPosition;
        const double v0[3] = {p.Velocity[0], p.Velocity[1], p.Velocity[2]};
        for (int d = 0; d < 3; ++d) {
            target[d] = p.Position[d] + DTn1 * V[d];
            p.Velocity[d] += DTx * A[d];
        }
        if (vmax > 0.0)
            for (double& v : p.Velocity) {
                if (v > vmax)
                    v = vmax;
                else if (v < -vmax)
                    v = -vmax;
            }
        shift += 0.5 * p.Mass *
                 (p.Velocity[0] * (v0[0] - p.Velocity[0]) + p.Velocity[1] * (v0[1] - p.Velocity[1]) +
                  p.Velocity[2] * (v0[2] - p.Velocity[2]));
        if (scan)
            WaveScan.Take(p, b, static_cast<std::uint32_t>(&p - body->Particles.data()));
        if constexpr (!Remap && Cached)
            if (carry)
                CarryMomentum(p, com, s, count);
        if constexpr (Remap) {
            // The MUSL mapping of the new velocity (MapMomentumMUSL).
            const double m = p.Mass;
            const double u0 = p.Velocity[0], u1 = p.Velocity[1], u2 = p.Velocity[2];
            for (unsigned k = 0; k < count; ++k) {
                if (ids[k] >= numNode)
                    continue;
                CGridNodeProperty* prop = Nodes::Get(nodes[ids[k]], com);
                if (!prop)
                    continue;
                const double wm = N[k] * m;
                prop->Momentum[0] += wm * u0;
                prop->Momentum[1] += wm * u1;
                prop->Momentum[2] += wm * u2;
            }
        }
    }
    if (BookInstant)
        body->KineticShift = shift;
}

bool CMPMStep::CrossedFrom(const CGrid* grid, const CParticle& p, unsigned before, double (&natural)[3])
{
    // The cell a point left is a neighbour of the one it is in: its
    // natural coordinates there lie within one cell of it on every axis.
    const double* x0 = grid->Nodes[grid->Cells[before]->Node[0]]->Position;
    double nc[3];
    for (int a = 0; a < 3; ++a) {
        nc[a] = (p.Position[a] - x0[a]) * grid->NaturalScale[a] - 1.0;
        if (!(nc[a] >= -3.0 && nc[a] <= 3.0))
            return false;
    }
    for (int a = 0; a < 3; ++a)
        natural[a] = nc[a];
    return true;
}

inline bool CMPMStep::PlaneBlend(const CGrid* grid, const double* nc, unsigned cell, int a, unsigned& other,
                                 double& w, const double* later) const
{
    const double xi = nc[a];
    const bool up = xi > 0.0;
    const double d = 1.0 - (up ? xi : -xi);
    if (later) {
        // The later place past the plane, or within the band before it.
        const double xl = up ? later[a] : -later[a];
        if (!(d < NodePlaneBand) && !(xl > 1.0 - NodePlaneBand))
            return false;
    } else if (!(d < NodePlaneBand))
        return false;
    // The cell past the face: its nodes on the face are the point's cell's.
    static const unsigned low[3] = {0, 0, 0}, high[3] = {1, 3, 4};
    const std::uint32_t stride[3] = {1, grid->NumCellX, grid->NumCellXY};
    if (!up && cell < stride[a])
        return false;
    const std::uint64_t next = up ? std::uint64_t(cell) + stride[a] : std::uint64_t(cell) - stride[a];
    if (next >= grid->NumCell || !grid->Cells[next])
        return false;
    const CBrickCell* c = grid->Cells[cell];
    const CBrickCell* n = grid->Cells[next];
    if ((up ? c->Node[high[a]] != n->Node[low[a]] : c->Node[low[a]] != n->Node[high[a]]))
        return false;
    other = static_cast<unsigned>(next);
    w = std::max(0.0, 1.0 - d / NodePlaneBand);
    return true;
}

template <class Nodes>
inline __attribute__((always_inline)) unsigned CMPMStep::FoldPlaneBlend(const CGrid* grid, const CParticle& p,
                                                                        std::uint16_t com,
                                                                        typename Nodes::Values& s,
                                                                        BlendedFar (&far)[3],
                                                                        const double* later) const
{
    // The nodes of a cell with the high sign along each axis, and in the
    // same order those with the low sign on the same lines along the axis.
    static const int high[3][4] = {{1, 2, 5, 6}, {2, 3, 6, 7}, {4, 5, 6, 7}};
    static const int low[3][4] = {{0, 3, 4, 7}, {1, 0, 5, 4}, {0, 1, 2, 3}};
    const CBrickCell* own = grid->Cells[p.Cell];
    const double few = BlendLineMass * p.Mass;
    // The component's mass at a node above the cut-off, else 0.
    auto mass = [&](unsigned id) {
        if (id >= grid->NumNode)
            return 0.0;
        const CGridNodeProperty* prop = MappedRecord<Nodes>(grid->Nodes[id], com, grid->MassCutOff);
        return prop ? prop->Mass : 0.0;
    };
    unsigned blended = 0;
    for (int a = 0; a < 3; ++a) {
        unsigned other;
        double w;
        if (!PlaneBlend(grid, p.NaturalCoord, p.Cell, a, other, w, later))
            continue;
        const bool up = p.NaturalCoord[a] > 0.0;
        const int(&face)[4] = up ? high[a] : low[a];
        const int(&back)[4] = up ? low[a] : high[a];
        const CBrickCell* past = grid->Cells[other];
        // Per line: the weight b the cell past the plane takes.
        double share[4];
        bool any = false;
        if (MPMScheme == MPMUpdate::MUSL && !Nodes::Several) {
            // At the later place: its distance past the plane (crossed) or
            // before it, and the band's weight there.
            const double xl = later ? (up ? later[a] : -later[a]) : 0.0;
            const bool crossed = xl > 1.0;
            const double wl = later ? std::max(0.0, 1.0 - std::fabs(1.0 - xl) / NodePlaneBand) : 0.0;
            for (int k = 0; k < 4; ++k) {
                const double near = mass(own->Node[back[k]]), beyond = mass(past->Node[face[k]]);
                const double both = near + beyond;
                const double full = both > 0.0 ? std::min(1.0, both / few) / both : 0.0;
                share[k] = w * full * beyond;
                if (later) {
                    // Past the plane the later place takes the cell past it
                    // blended back towards the point's cell: in the point's
                    // cell's terms the share 1 - (its weight towards it).
                    const double then = crossed ? 1.0 - wl * full * near : wl * full * beyond;
                    share[k] = 0.5 * (share[k] + then);
                }
                any = any || share[k] > 0.0;
            }
        } else {
            any = true;
            for (int k = 0; k < 8 && any; ++k)
                any = mass(own->Node[k]) > 0.0 && mass(past->Node[k]) > 0.0;
            for (double& b : share)
                b = 0.5 * w;
        }
        if (!any)
            continue;
        double* across = a == 0 ? s.dx : (a == 1 ? s.dy : s.dz);
        BlendedFar& f = far[blended++];
        f.Axis = a;
        for (int k = 0; k < 4; ++k) {
            f.Node[k] = past->Node[face[k]];
            f.Gradient[k] = share[k] * across[face[k]];
            across[face[k]] *= 1.0 - 2.0 * share[k];
            across[back[k]] *= 1.0 - share[k];
        }
    }
    return blended;
}

template <class Nodes>
void CMPMStep::AddForceOfBareNodes(CGrid* grid, const CBody* body, const CParticle& p, std::uint16_t com,
                                   bool smooth, double& ax, double& ay, double& az) const
{
    if (body->ConstantVelocity || !(p.Mass > 0.0))
        return;
    typename Nodes::Values g;
    const unsigned count = Nodes::template Shape<1>(grid, p.NaturalCoord, p.Cell, g);
    // The nodes past a blended plane that take a share hold mass: only the
    // point's own cell can be bare.
    BlendedFar far[3];
    if (smooth && NearNodePlane(p.NaturalCoord))
        FoldPlaneBlend<Nodes>(grid, p, com, g, far);
    double sxx, syy, szz, sxy, syz, sxz;
    CBody::PointStress(p, body->HasDeviatoricSlots(), sxx, syy, szz, sxy, syz, sxz);
    const double f = -p.Volume / p.Mass;
    for (unsigned k = 0; k < count; ++k) {
        const unsigned id = g.ids[k];
        if (id >= grid->NumNode)
            continue;
        // The mapping made the node's record (with no mass) and the forces
        // put the point's share there.
        const CGridNodeProperty* prop = Nodes::Get(grid->Nodes[id], com);
        if (!prop || prop->Mass > 0.0)
            continue;
        ax += f * (g.dx[k] * sxx + g.dy[k] * sxy + g.dz[k] * sxz);
        ay += f * (g.dx[k] * sxy + g.dy[k] * syy + g.dz[k] * syz);
        az += f * (g.dx[k] * sxz + g.dy[k] * syz + g.dz[k] * szz);
    }
}

void CMPMStep::ParticleStressUpdate(CDomain* domain, unsigned b)
{
    if (UseNodeMotionCache)
        TOLVA_STEP_DISPATCH(UpdateStresses, , false, true);
    else
        TOLVA_STEP_DISPATCH(UpdateStresses, , false, false);
}

void CMPMStep::ParticleStressAndForceUpdate(CDomain* domain, unsigned b)
{
    const CBody* body = BodyOf(domain, b);
    if (MPMScheme != MPMUpdate::USF || m_MultigridCall || body->Deactive || body->ConstantVelocity ||
        MaterialOf(domain, body)->Rigid) {
        ParticleStressUpdate(domain, b);
        GridMomentumUpdate(domain, b);
        return;
    }
    if (UseNodeMotionCache)
        TOLVA_STEP_DISPATCH(UpdateStresses, , true, true);
    else
        TOLVA_STEP_DISPATCH(UpdateStresses, , true, false);
    // The forces leave the mapped momenta and masses as they were: the
    // table's velocities still hold, its accelerations do not.
    m_MotionWithForce = false;
    m_RemapTable = false;
}

template <class Nodes, bool Forces, bool Cached> void CMPMStep::UpdateStresses(CDomain* domain, unsigned b)
{
    CBody* body = BodyOf(domain, b);
    CGrid* grid = StepGrid(domain);
    CMatGeneric* mat = MaterialOf(domain, body);
    if (mat->ModelName == "Explosive: High explosive burn" && !m_MultigridCall) {
        double t = CurrentTime;
        mat->UpdatePara(t);
    }
    const bool usl = MPMScheme != MPMUpdate::USF;
    const bool scan = WaveScan.Active;
    if (mat->Rigid) {
        if (!usl)
            return;
        std::uint32_t i = 0;
        for (CParticle& p : body->Particles) {
            if (!p.Eroded && !p.OutOfGrid)
                for (int d = 0; d < 3; ++d)
                    p.Position[d] = p.NewPosition[d];
            if (scan)
                WaveScan.Take(p, b, i);
            ++i;
        }
        return;
    }
    const std::int8_t* table = body->ExtraParticlePropPos;
    const bool hasStrain = table[MPM::StrainXX] >= 0;
    const bool hasShear = table[MPM::StrainYZ] >= 0;
    const bool hasGrad = table[MPM::DispGrad11] >= 0;
    const bool needL = hasGrad || MPMVolType == 3;
    double rho0 = mat->Dens;
    const std::uint32_t numNode = grid->NumNode;
    CGridPoint** nodes = grid->Nodes;
    const double cutoff = grid->MassCutOff;
    const double cellSize = grid->MeanCellSize;
    const StressExtras extras{hasStrain, hasShear, hasGrad, rho0, cellSize};
    typename Nodes::Values s;
    unsigned* ids = s.ids;
    const double *gx = s.dx, *gy = s.dy, *gz = s.dz;
    constexpr bool cached = Cached;
    if (cached && !m_MotionValid)
        FillNodeMotion<Nodes>(grid, false);
    if constexpr (cached)
        if (MPMScheme == MPMUpdate::USL && m_StiffnessFilled && m_MotionWithForce && !m_StrainHeld)
            HoldStrainAtLightNodes<Nodes>(grid);
    const std::uint8_t* state = m_NodeState.data();
    const NodeMotion* motion = m_NodeMotion.data();
    // The internal energy the points' stress updates book in this pass.
    double booked = 0.0;
    int index = -1;
    // Under USF the strain reads the velocities mapped at the points' new
    // places. Read in the cell it has just entered, the velocity a
    // compressed point crossing a node plane arrived with is a further
    // compression of that cell, and its stress grew at every crossing
    // without bound. A point that crossed into another cell since its last
    // stress update therefore reads its strain along the crossed axes in
    // the cell it came from, where the force that moved it acted (as MUSL
    // reads it). With linear functions only (the GIMP functions are smooth
    // across the node planes), on the step's own grid, for the solvers that
    // ask for it (StrainWhereCrossed).
    const bool smooth = SmoothAtNodePlanes && !Nodes::Gimp && !m_MultigridCall;
    if constexpr (Forces)
        NoteBlend(b, smooth);
    // Under MUSL on a grid of one field a point's strain reads the blend
    // near a node plane with the mean of the band's weights where the point
    // starts and ends the step: the force of this step takes the blend at
    // the start, the next step's at the end, and the stress work of the
    // step then matches the work the two forces did on the velocities the
    // strain reads. Read at the start alone, a point resting on a plane and
    // moving to and fro within the band was strained through gradients
    // that the next force no longer took (two elastic halves with Poisson 0
    // ringing with points on the planes gained 10 % in 190 us).
    const bool meanBlend = smooth && usl && MPMScheme == MPMUpdate::MUSL && !Nodes::Several;
    std::uint32_t* strainCell = nullptr;
    if (!usl && StrainWhereCrossed && !Nodes::Gimp && !m_MultigridCall) {
        if (m_StrainCell.size() < domain->BodyNum)
            m_StrainCell.resize(domain->BodyNum);
        std::vector<std::uint32_t>& cells = m_StrainCell[b];
        if (cells.size() != body->Particles.size())
            cells.assign(body->Particles.size(), NoCell);
        strainCell = cells.data();
    }
    const std::uint32_t numCell = grid->NumCell;
    // What the forces of each point read (as NodalForces reads them).
    double load[6] = {0, 0, 0, 0, 0, 0};
    [[maybe_unused]] const bool hasDev = body->HasDeviatoricSlots();
    [[maybe_unused]] const bool hasCs = table[MPM::ShearSoundSpeed] >= 0;
    [[maybe_unused]] const bool nonReflecting = grid->FlagBoundaryCells;
    [[maybe_unused]] const bool hasLoad = body->ExternalForce != nullptr;
    [[maybe_unused]] const bool gravity = domain->GravityEnabled;
    [[maybe_unused]] const double* gravityAt = domain->GravityAcceleration;
    if constexpr (Forces)
        body->LoadAt(CurrentTime, load);
    // Mapped and yet to move: a point that erodes here is eroded after its
    // move (see m_ErodeAfterMove).
    std::vector<std::uint32_t>* erodeAfterMove =
        b < m_AwaitingMove.size() && m_AwaitingMove[b] ? &m_ErodeAfterMove[b] : nullptr;
    const CParticle* const end = body->Particles.data() + body->Particles.size();
    for (CParticle& p : body->Particles) {
        PrefetchPoints(p, end);
        ++index;
        if (p.Eroded || p.OutOfGrid)
            continue;
        // A point that crossed into another cell since its last stress
        // update reads the gradients along the axes it crossed in the cell
        // it came from.
        bool crossed = false, crossedAxis[3] = {false, false, false};
        unsigned before = NoCell;
        double natural[3];
        if (strainCell) {
            before = strainCell[index];
            // Read and written only where it changed: most points stay in
            // their cell.
            if (__builtin_expect(before != p.Cell, 0)) {
                if (before != NoCell && before < numCell && grid->Cells[before] &&
                    CrossedFrom(grid, p, before, natural)) {
                    for (int a = 0; a < 3; ++a)
                        crossedAxis[a] = natural[a] < -1.0 || natural[a] > 1.0;
                    crossed = crossedAxis[0] || crossedAxis[1] || crossedAxis[2];
                }
                strainCell[index] = p.Cell;
            }
        }
        const std::uint16_t com = ComponentOf(p, body);
        // The velocity of the point's component at node k of the shape
        // values in s. A node where the point's component has no mass (the
        // point lies on the far face of its cell, where its shape value is
        // 0 but its gradient is not) has no velocity of that component: the
        // point's own velocity stands in for it, so that a body moving as a
        // whole is not strained by the missing node.
        // The table holds the nodes mapped in this step only: a cell the
        // point left is read from the nodes themselves, and there only its
        // own component's field counts (a node of a contact grid that holds
        // one field answers with it whatever the component asked for: two
        // bars meeting across a gap read the other bar's velocity there,
        // which came towards them, and gained 1 to 2 % more).
        auto velocityAt = [&](unsigned id, double& vx, double& vy, double& vz,
                              bool table) __attribute__((always_inline)) {
            vx = p.Velocity[0];
            vy = p.Velocity[1];
            vz = p.Velocity[2];
            const std::uint8_t st = table ? state[id] : 2;
            if (st == 1) {
                const NodeMotion& nm = motion[id];
                vx = nm.v[0];
                vy = nm.v[1];
                vz = nm.v[2];
            } else if (st == 0 || st == 3) {
            } else if (table) {
                if (const NodeMotion* nm = ComponentMotionOf(id, com)) {
                    vx = nm->v[0];
                    vy = nm->v[1];
                    vz = nm->v[2];
                }
            } else {
                CGridNodeProperty* prop = MappedRecord<Nodes>(nodes[id], com, cutoff);
                if (prop) {
                    const double mass = prop->Mass;
                    vx = prop->Momentum[0] / mass;
                    vy = prop->Momentum[1] / mass;
                    vz = prop->Momentum[2] / mass;
                }
            }
        };
        // The sums run in scalars (the arrays below are handed on by
        // reference, which would keep them in memory inside the loop).
        double de0 = 0, de1 = 0, de2 = 0, de3 = 0, de4 = 0, de5 = 0;
        double w0 = 0, w1 = 0, w2 = 0;
        double L[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
        // The shape values and the blend of a point that did not cross,
        // which its forces take too.
        unsigned count = 0, blended = 0;
        BlendedFar far[3];
        if (crossed) {
            // G[i][j] = dv_i/dx_j, the columns of the crossed axes from the
            // cell the point came from; the current cell's shape values are
            // left in s.
            double G[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, H[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
            // The cell the point is in was mapped by the point in this
            // step: its nodes are in the table (as for a point that did not
            // cross); the cell it left is read from the nodes themselves.
            // The sums run in scalars, as below (g, handed on by reference,
            // would stay in memory inside the loop).
            // Only the columns j with take[j] set are summed (the others
            // stay 0).
            auto gradient = [&](const double* nc, unsigned c, double (&g)[3][3], bool table, bool weights,
                                bool take0, bool take1, bool take2) {
                double g00 = 0, g01 = 0, g02 = 0, g10 = 0, g11 = 0, g12 = 0, g20 = 0, g21 = 0, g22 = 0;
                const unsigned n = weights ? Nodes::template Shape<2>(grid, nc, c, s)
                                           : Nodes::template Shape<1>(grid, nc, c, s);
                count = n;
                for (unsigned k = 0; k < n; ++k) {
                    if (ids[k] >= numNode)
                        continue;
                    double vx, vy, vz;
                    velocityAt(ids[k], vx, vy, vz, table);
                    const double ax = gx[k], ay = gy[k], az = gz[k];
                    if (take0) {
                        g00 += vx * ax;
                        g10 += vy * ax;
                        g20 += vz * ax;
                    }
                    if (take1) {
                        g01 += vx * ay;
                        g11 += vy * ay;
                        g21 += vz * ay;
                    }
                    if (take2) {
                        g02 += vx * az;
                        g12 += vy * az;
                        g22 += vz * az;
                    }
                }
                g[0][0] = g00;
                g[0][1] = g01;
                g[0][2] = g02;
                g[1][0] = g10;
                g[1][1] = g11;
                g[1][2] = g12;
                g[2][0] = g20;
                g[2][1] = g21;
                g[2][2] = g22;
            };
            gradient(natural, before, H, false, false, crossedAxis[0], crossedAxis[1], crossedAxis[2]);
            // With Forces the weights too: the forces take these values.
            gradient(p.NaturalCoord, p.Cell, G, cached, Forces, !crossedAxis[0], !crossedAxis[1], !crossedAxis[2]);
            for (int j = 0; j < 3; ++j)
                if (crossedAxis[j])
                    for (int i = 0; i < 3; ++i)
                        G[i][j] = H[i][j];
            de0 = G[0][0];
            de1 = G[1][1];
            de2 = G[2][2];
            de3 = G[1][2] + G[2][1];
            de4 = G[0][2] + G[2][0];
            de5 = G[0][1] + G[1][0];
            w0 = G[2][1] - G[1][2];
            w1 = G[0][2] - G[2][0];
            w2 = G[1][0] - G[0][1];
            if (needL)
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j)
                        L[i][j] = G[i][j];
        } else {
            count = Nodes::template Shape<Forces ? 2 : 1>(grid, p.NaturalCoord, p.Cell, s);
            // The blend the force pass used near a node plane (same nodal
            // velocities, same gradients); under MUSL its mean with the one
            // at the point's next place (meanBlend).
            if (meanBlend) {
                // Where the point moves to in this step, in its cell's
                // natural coordinates.
                double later[3];
                for (int a = 0; a < 3; ++a)
                    later[a] = p.NaturalCoord[a] + (p.NewPosition[a] - p.Position[a]) * grid->NaturalScale[a];
                blended = NearNodePlane(p.NaturalCoord) || NearNodePlane(later)
                              ? FoldPlaneBlend<Nodes>(grid, p, com, s, far, later)
                              : 0;
            } else {
                blended =
                    smooth && NearNodePlane(p.NaturalCoord) ? FoldPlaneBlend<Nodes>(grid, p, com, s, far) : 0;
            }
            // The node loop twice, with and without the velocity gradient
            // (needL), so that no node asks.
            auto sums = [&](auto withL) __attribute__((always_inline)) {
                for (unsigned k = 0; k < count; ++k) {
                    if (ids[k] >= numNode)
                        continue;
                    double vx, vy, vz;
                    velocityAt(ids[k], vx, vy, vz, cached);
                    const double ax = gx[k], ay = gy[k], az = gz[k];
                    de0 += ax * vx;
                    de1 += ay * vy;
                    de2 += az * vz;
                    de3 += az * vy + ay * vz;
                    de4 += az * vx + ax * vz;
                    de5 += ay * vx + ax * vy;
                    w0 += ay * vz - az * vy;
                    w1 += az * vx - ax * vz;
                    w2 += ax * vy - ay * vx;
                    if constexpr (decltype(withL)::value) {
                        const double v[3] = {vx, vy, vz}, g[3] = {ax, ay, az};
                        for (int i = 0; i < 3; ++i)
                            for (int j = 0; j < 3; ++j)
                                L[i][j] += v[i] * g[j];
                    }
                }
            };
            if (needL)
                sums(std::true_type{});
            else
                sums(std::false_type{});
            for (unsigned f = 0; f < blended; ++f) {
                const int a = far[f].Axis;
                // The far face's column a of the gradient (g0, g1, g2); the
                // other columns are 0, and their zeros are added as they
                // were in a 3 x 3 gradient (the sums keep their signed zeros).
                double g0 = 0, g1 = 0, g2 = 0;
                for (int k = 0; k < 4; ++k) {
                    if (far[f].Node[k] >= numNode)
                        continue;
                    double v[3];
                    velocityAt(far[f].Node[k], v[0], v[1], v[2], cached);
                    g0 += v[0] * far[f].Gradient[k];
                    g1 += v[1] * far[f].Gradient[k];
                    g2 += v[2] * far[f].Gradient[k];
                }
                const double z = 0.0;
                const double G00 = a == 0 ? g0 : z, G01 = a == 1 ? g0 : z, G02 = a == 2 ? g0 : z;
                const double G10 = a == 0 ? g1 : z, G11 = a == 1 ? g1 : z, G12 = a == 2 ? g1 : z;
                const double G20 = a == 0 ? g2 : z, G21 = a == 1 ? g2 : z, G22 = a == 2 ? g2 : z;
                de0 += G00;
                de1 += G11;
                de2 += G22;
                de3 += G12 + G21;
                de4 += G02 + G20;
                de5 += G01 + G10;
                w0 += G21 - G12;
                w1 += G02 - G20;
                w2 += G10 - G01;
                if (needL) {
                    L[0][a] += g0;
                    L[1][a] += g1;
                    L[2][a] += g2;
                }
            }
        }
        double de[6] = {de0 * StrainDT, de1 * StrainDT, de2 * StrainDT, de3 * StrainDT, de4 * StrainDT, de5 * StrainDT};
        double w[6] = {w0 * StrainDTh, w1 * StrainDTh, w2 * StrainDTh, 0, 0, 0};
        if (needL)
            for (auto& row : L)
                for (double& e : row)
                    e *= StrainDT;
        const double e0 = p.InternalEnergy;
        ApplyIncrements(p, mat, de, w, L, extras, com, ids, grid);
        booked += p.InternalEnergy - e0;
        if (erodeAfterMove && p.Eroded) {
            p.Eroded = false;
            erodeAfterMove->push_back(static_cast<std::uint32_t>(index));
        }
        if constexpr (Forces) {
            if (!p.Eroded && !p.OutOfGrid) {
                double gb[3];
                PointBodyForce<Nodes>(grid, p, load, hasLoad, gravity, gravityAt, nonReflecting, hasCs, gb);
                const double V = p.Volume, m = p.Mass;
                double sxx, syy, szz, sxy, syz, sxz;
                CBody::PointStress(p, hasDev, sxx, syy, szz, sxy, syz, sxz);
                if (crossed) {
                    // It read its strain unblended: its own cell's shape
                    // values (in s) take the blend now, as the force pass
                    // blends them.
                    CrossedForces<Nodes>(grid, p, com, smooth, s, count, V, m, sxx, syy, szz, sxy, syz,
                                         sxz, gb);
                } else {
                    AddPointForces<Nodes>(grid, s, count, com, V, m, sxx, syy, szz, sxy, syz, sxz, gb[0], gb[1],
                                          gb[2]);
                    AddFarForces<Nodes>(grid, far, blended, com, V, sxx, syy, szz, sxy, syz, sxz);
                }
            }
        }
        if (WarnIE || WarnVol)
            Warning_msg(&p, index, b);
        if (usl)
            for (int d = 0; d < 3; ++d)
                p.Position[d] = p.NewPosition[d];
        if (scan)
            WaveScan.Take(p, b, static_cast<std::uint32_t>(index));
    }
    // Under USL and MUSL the stress update follows the velocity update: what
    // it books is the work of the coming instant (see CBody::WorkAhead).
    if (BookInstant)
        body->WorkAhead = usl && !m_MultigridCall ? booked : 0.0;
}

void CMPMStep::ApplyParticleIncrements(CParticle& p, const CBody& body, CMatGeneric* mat, double (&de)[6],
                                       double (&w)[6], double (&L)[3][3], std::uint16_t com, unsigned* ids,
                                       CGrid* grid)
{
    const std::int8_t* table = body.ExtraParticlePropPos;
    const StressExtras extras{table[MPM::StrainXX] >= 0, table[MPM::StrainYZ] >= 0, table[MPM::DispGrad11] >= 0,
                              mat->Dens, grid->MeanCellSize};
    ApplyIncrements(p, mat, de, w, L, extras, com, ids, grid);
}

double CMPMStep::UpdateVolume1(double& volume, unsigned short& com, unsigned* nodeIds, double dt, CGrid* grid)
{
    CGridPoint* corners[8];
    for (int k = 0; k < 8; ++k)
        corners[k] = grid->Nodes[nodeIds[k]];
    return volume * MovedCellVolume(corners, com, dt, "src/solver/step/MPMStep") /
           (grid->DCell[0] * grid->DCell[1] * grid->DCell[2]);
}

double MovedCellVolume(CGridPoint* const (&corners)[8], std::uint16_t com, double dt, const char* source)
{
    double x[8][3];
    for (int k = 0; k < 8; ++k) {
        CGridPoint* n = corners[k];
        CGridNodeProperty* prop = n->GetGridNodeByCom(com);
        for (int d = 0; d < 3; ++d) {
            // A node without mass does not move (no velocity to take).
            const double v = (prop && prop->Mass > 0.0) ? prop->Momentum[d] / prop->Mass : 0.0;
            x[k][d] = n->Position[d] + dt * v;
        }
    }
    const double cell = TrilinearCellVolume(x);
    if (cell > 0.0)
        return cell;
    Tolva::ConsoleStream() << " *** ERROR *** negative cell volume in UpdateVolume1" << std::endl;
    throw CException(" *** ERROR *** negative cell volume in UpdateVolume1", source, __LINE__, __DATE__, __TIME__)
        .Shown(true, false);
}

void CMPMStep::AdjustParticleVelocitybyFirstTermContactForce(CDomain* domain, unsigned b)
{
    CBody* body = BodyOf(domain, b);
    // A hexahedron body's converted elements are particles of its
    // component: the grid momentum the contact moved at a node belongs to
    // them as much as to the body's hybrid nodes.
    if (body->ElementType != BodyCode::Particles && body->ElementType != BodyCode::Hexahedra)
        return;
    CGrid* grid = StepGrid(domain);
    // A contact grid's nodes are all of the contact node class: their
    // records are read without a virtual call.
    const bool contactNodes = grid->Contact;
    auto contactOf = [contactNodes](CGridPoint* n) {
        return contactNodes ? static_cast<CGridNodeForContact*>(n)->ContactProp : n->GetContactProp();
    };
    std::uint8_t count = 0;
    for (CParticle& p : body->Particles) {
        // An eroded point is on no node: its cell is the one it last took,
        // and a change from there was momentum no grid node gave up.
        if (p.Eroded || p.OutOfGrid)
            continue;
        const CBrickCell* c = grid->Cells[p.Cell];
        if (!c)
            continue;
        // With GIMP a point near its cell's face reaches the nodes of the
        // next cell too: the nodes below decide (judged by its cell alone,
        // the points of a plate's converted elements missed their share of
        // the contact's change there: 8e-4 and 3e-3 of the striker's
        // momentum at 1 and 3 km/s).
        bool contact = grid->GIMP;
        for (int k = 0; k < 8 && !contact; ++k) {
            CGridPoint* n = grid->Nodes[c->Node[k]];
            CContactProperty* cp = n ? contactOf(n) : nullptr;
            contact = cp && cp->ContactFlag;
        }
        if (!contact)
            continue;
        double dv[3] = {0, 0, 0};
        grid->ShapeFunction(p.NaturalCoord, NodeIds, count, ShapeN, ShapeDx, ShapeDy, ShapeDz, 0, p.Cell);
        for (unsigned k = 0; k < count; ++k) {
            if (NodeIds[k] >= grid->NumNode)
                continue;
            CGridPoint* n = grid->Nodes[NodeIds[k]];
            CGridNodeProperty* prop =
                contactNodes ? static_cast<CGridNodeForContact*>(n)->CGridNodeForContact::GetGridNodeByCom(
                                   body->ComIDForContact)
                             : n->GetGridNodeByCom(body->ComIDForContact);
            CContactProperty* cp = contactOf(n);
            if (!prop || !(prop->Mass > grid->MassCutOff) || !cp || !cp->ContactFlag)
                continue;
            const double* normal = cp->Map[body->ComIDForContact].GetNormalVectorPointer();
            if (!normal)
                continue;
            const double s = cp->GetDetMomentum();
            for (int d = 0; d < 3; ++d)
                dv[d] -= ShapeN[k] / prop->Mass * s * normal[d];
        }
        for (int d = 0; d < 3; ++d)
            p.Velocity[d] += dv[d];
    }
}

// --- split and merge -------------------------------------------------------------

void CMPMStep::ParticleSplit(CDomain* domain, unsigned b)
{
    CBody* body = BodyOf(domain, b);
    if (body->Deactive || !body->Adaptive)
        return;
    const std::int8_t* table = body->ExtraParticlePropPos;
    if (table[MPM::ParticleSize] < 0 || table[MPM::StrainXX] < 0)
        return;
    const double L = body->Alpha;
    const std::size_t n = body->Particles.size();
    std::uint32_t splits = 0;
    for (std::size_t i = 0; i < n; ++i) {
        CParticle* p = &body->Particles[i];
        if (p->Eroded || p->OutOfGrid)
            continue;
        const double s = (*p)[MPM::ParticleSize];
        int axis = -1;
        for (int d = 0; d < 3 && axis < 0; ++d)
            if (s * (1.0 + (*p)[static_cast<std::uint8_t>(MPM::StrainXX + d)]) > L)
                axis = d;
        if (axis < 0)
            continue;
        SplitParticleAlong(*body, i, axis, 0.25 * L);
        ++splits;
    }
    body->ParticleCount += splits;
}

void CMPMStep::SplitParticleAlong(CBody& body, std::size_t i, int axis, double quarter)
{
    CParticle* p = &body.Particles[i];
    const double s = (*p)[MPM::ParticleSize];
    p->Mass *= 0.5;
    p->Volume *= 0.5;
    p->InternalEnergy *= 0.5;
    (*p)[MPM::ParticleSize] = 0.7937 * s;
    for (int d = 0; d < 3; ++d) {
        double& e = (*p)[static_cast<std::uint8_t>(MPM::StrainXX + d)];
        e = d == axis ? 0.63 * e - 0.37 : 1.26 * e + 0.26;
    }
    p->Position[axis] -= quarter;
    CParticle copy = *p;
    copy.CopyExtraProp(body.ExtraPropCount, p->ExtraProp);
    copy.Position[axis] = p->Position[axis] + 2.0 * quarter;
    body.Particles.push_back(copy);
}

void CMPMStep::ParticleMerge(CDomain* domain, unsigned b)
{
    CBody* body = BodyOf(domain, b);
    if (body->Deactive)
        return;
    CGrid* grid = StepGrid(domain);
    const double f = 1.0e6;
    const double tx = f * grid->DCell[0], ty = f * grid->DCell[1], tz = f * grid->DCell[2];
    std::vector<CParticle>& parts = body->Particles;
    const bool has[9] = {
        body->ExtraParticlePropPos[3] >= 0,  body->ExtraParticlePropPos[4] >= 0,  body->ExtraParticlePropPos[5] >= 0,
        body->ExtraParticlePropPos[6] >= 0,  body->ExtraParticlePropPos[7] >= 0,  body->ExtraParticlePropPos[8] >= 0,
        body->ExtraParticlePropPos[21] >= 0, body->ExtraParticlePropPos[22] >= 0, body->ExtraParticlePropPos[23] >= 0};
    const std::uint8_t ids[9] = {3, 4, 5, 6, 7, 8, 21, 22, 23};
    unsigned merged = 0;
    unsigned long long inner = 0;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i].Eroded)
            continue;
        unsigned examined = 0;
        for (std::size_t j = i + 1; j < parts.size();) {
            CParticle& P = parts[i];
            CParticle& Q = parts[j];
            if (Q.Eroded || Q.Cell != P.Cell) {
                ++j;
                continue;
            }
            ++inner;
            ++examined;
            if (std::fabs(P.Position[0] - Q.Position[0]) < tx && std::fabs(P.Position[1] - Q.Position[1]) < ty &&
                std::fabs(P.Position[2] - Q.Position[2]) < tz) {
                ++merged;
                *Console << ">>> " << merged << ": merging particle pair " << i + 1 << " and " << examined
                         << std::endl;
                for (int d = 0; d < 3; ++d)
                    P.Position[d] = 0.5 * (P.Position[d] + Q.Position[d]);
                P.Mass += Q.Mass;
                P.Volume += Q.Volume;
                P.MeanStress = 0.5 * (P.MeanStress + Q.MeanStress);
                P.InternalEnergy = 0.5 * (P.InternalEnergy + Q.InternalEnergy);
                for (int k = 0; k < 9; ++k)
                    if (has[k])
                        P[ids[k]] = 0.5 * (P[ids[k]] + Q[ids[k]]);
                Q.Clear();
                parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(j));
                continue;
            }
            ++j;
        }
    }
    if (merged > 0) {
        *Console << merged << " particles have been erased in body " << b << std::endl;
        body->ParticleCount -= std::min<std::uint32_t>(body->ParticleCount, merged);
        *Console << parts.size() << " particles remain" << std::endl;
    }
    *Console << inner << " times inner iterations" << std::endl;
}
