#include "solver/step/FEMPStep.h"

#include "body/Body.h"
#include "domain/BrickCell.h"
#include "domain/Domain.h"
#include "domain/Grid.h"
#include "domain/GridNode.h"
#include "input/ParseXMP.h"
#include "material/MatGeneric.h"
#include "solver/Solver.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

namespace {

// A node loses one of its elements: the last two leave it broken.
inline void Retire(CMPMFENode& node)
{
    if (node.ElementCount <= 2)
        node.Detached = true;
    else
        --node.ElementCount;
}

inline bool Structural(const CBody& body)
{
    return body.ElementType >= 1 && body.ElementType <= 99;
}

// The body's load amplitudes times its time function (all 0 without loads).
void LoadFactors(CBody& body, double t, double (&c)[6])
{
    for (double& v : c)
        v = 0.0;
    if (body.ExternalForce)
        body.TimeFunction.CurrentValue(t, c);
}

inline double Dot(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline void Cross(const double* a, const double* b, double* c)
{
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}

inline bool Normalise(double* a)
{
    const double n = std::sqrt(Dot(a, a));
    if (!(n > 0.0))
        return false;
    a[0] /= n;
    a[1] /= n;
    a[2] /= n;
    return true;
}

} // namespace

CFEMPStep::CFEMPStep() = default;

CFEMPStep::~CFEMPStep()
{
    if (NodeIds) {
        delete[] NodeIds;
        delete[] ShapeN;
        delete[] ShapeDx;
        delete[] ShapeDy;
        delete[] ShapeDz;
    }
}

void CFEMPStep::Initial(CParseXMP* input, unsigned char maxNodes)
{
    CParseXMP::SolutionProp& s = input->Solution;
    MPMScheme = s.algorithm == "MUSL" ? 1 : (s.algorithm == "USL" ? 0 : 2);
    MPMVolType = static_cast<unsigned char>(s.VolumeUpdateType & 0xFF);
    Damping = s.DynamicRelax["damping"];
    DampingOn = Damping != 0.0;
    MaxVelocity = s.LimitVelocity;
    MembraneFixedVolume = s.FixedMembraneVolume;
    MembraneCompression = s.MembraneResistsCompression;
    if (!NodeIds) {
        // The grid's shape routines write up to 27 entries.
        const unsigned n = std::max<unsigned>(maxNodes, 27u);
        NodeIds = new unsigned[n]();
        ShapeN = new double[n]();
        ShapeDx = new double[n]();
        ShapeDy = new double[n]();
        ShapeDz = new double[n]();
    }
}

void CFEMPStep::CommunicateWithSolution(CSolver* solver)
{
    DTn1 = solver->DTn1;
    DTn1h = solver->DTn1h;
    DTx = solver->DTx;
    CurrentTime = solver->CurrentTime.load(std::memory_order_relaxed);
    CounterWarnIE = 0;
    CounterWarnVol = 0;
}

std::uint16_t CFEMPStep::Component(const CBody& body, std::uint32_t node)
{
    return body.NodeComponentFlag ? static_cast<std::uint16_t>(body.Nodes[node].ComponentID) : body.ComIDForContact;
}

void CFEMPStep::GridMotion(CGrid* grid, std::uint16_t com, std::uint8_t count, double (&v)[3], double (&a)[3]) const
{
    v[0] = v[1] = v[2] = a[0] = a[1] = a[2] = 0.0;
    const double cutOff = grid->MassCutOff;
    for (unsigned k = 0; k < count; ++k) {
        if (NodeIds[k] >= grid->NumNode || !grid->Nodes[NodeIds[k]])
            continue;
        const CGridNodeProperty* p = grid->Nodes[NodeIds[k]]->GetGridNodeByCom(com);
        if (!p || !(p->Mass > 0.0))
            continue;
        const double w = ShapeN[k] / p->Mass;
        for (int d = 0; d < 3; ++d)
            a[d] += w * p->Force[d];
        // A node below the mass cut-off (a node at the edge of the point's
        // reach, whose share of its mass is a trace) passes its
        // acceleration, not its velocity: its force is the share the points
        // there put on it, and dropped it was lost to the bodies' momentum.
        if (!(p->Mass > cutOff))
            continue;
        for (int d = 0; d < 3; ++d)
            v[d] += w * p->Momentum[d];
    }
}

void CFEMPStep::GridMomentumInitial(CDomain* domain, unsigned b)
{
    CBody& body = *domain->Bodies[b];
    if (body.Deactive)
        return;
    CGrid* grid = &*domain->Grid;
    std::uint8_t count = 0;
    const std::uint32_t n = static_cast<std::uint32_t>(body.Nodes.size());
    for (std::uint32_t i = 0; i < n; ++i) {
        CMPMFENode& node = body.Nodes[i];
        if (MPMScheme == 2)
            node.NodalForce[0] = node.NodalForce[1] = node.NodalForce[2] = 0.0;
        if (node.OutOfGrid)
            continue;
        unsigned cell = 0;
        if (!grid->InWhichCell(node.Position, cell)) {
            node.OutOfRegion = true;
            node.OutOfGrid = true;
            ++body.OutOfGridCount;
            continue;
        }
        node.Cell = cell;
        CBrickCell* c = grid->Cells[cell];
        grid->MarkCell(cell, c);
        c->HasParticle = true;
        const double* x0 = grid->Nodes[c->Node[0]]->Position;
        for (int k = 0; k < 3; ++k)
            node.NaturalCoord[k] = (node.Position[k] - x0[k]) * grid->NaturalScale[k] - 1.0;
        grid->ShapeFunction(node.NaturalCoord, NodeIds, count, ShapeN, ShapeDx, ShapeDy, ShapeDz, 0, cell);
        // The node keeps its own velocity next to a fixed face, as a
        // particle does: the grid's boundary rules act on the grid nodes.
        const std::uint16_t com = Component(body, i);
        for (unsigned k = 0; k < count; ++k) {
            if (NodeIds[k] >= grid->NumNode || !grid->Nodes[NodeIds[k]])
                continue;
            grid->MarkNode(NodeIds[k]);
            CGridNodeProperty* p = grid->Nodes[NodeIds[k]]->FirstGetGridNodeByCom(com, false, false);
            const double wm = ShapeN[k] * node.Mass;
            p->Mass += wm;
            for (int d = 0; d < 3; ++d)
                p->Momentum[d] += wm * node.Velocity[d];
        }
    }
}

void CFEMPStep::TakeGridVelocityAtMapping(CDomain* domain, unsigned b)
{
    CBody& body = *domain->Bodies[b];
    if (body.Deactive || body.ConstantVelocity)
        return;
    CGrid* grid = &*domain->Grid;
    if (m_OwnMass.size() < grid->NumNode) {
        m_OwnMass.Grow(grid->NumNode);
        m_SharedMass.Grow(grid->NumNode);
        m_OwnMomentum.Grow(3 * static_cast<std::size_t>(grid->NumNode));
    }
    const double cutOff = grid->MassCutOff;
    std::uint8_t count = 0;
    // What the body's own nodes gave each grid node, and what the bar and
    // membrane bodies of its component that take this answer too gave it
    // (this one included), summed in the order of the mapping: where no
    // other body gave a node anything, these are its mass and momentum to
    // the last bit.
    const bool sharing = !body.NodeComponentFlag;
    for (unsigned o = 0; o < domain->BodyNum; ++o) {
        const CBody& other = *domain->Bodies[o];
        const bool own = o == b;
        if (!own && (!sharing || other.Deactive || other.ConstantVelocity || other.NodeComponentFlag ||
                     !Structural(other) || other.ComIDForContact != body.ComIDForContact))
            continue;
        const std::uint32_t n = static_cast<std::uint32_t>(other.Nodes.size());
        for (std::uint32_t i = 0; i < n; ++i) {
            const CMPMFENode& node = other.Nodes[i];
            if (node.OutOfGrid)
                continue;
            grid->ShapeFunction(node.NaturalCoord, NodeIds, count, ShapeN, ShapeDx, ShapeDy, ShapeDz, 0,
                                node.Cell);
            for (unsigned k = 0; k < count; ++k) {
                const unsigned id = NodeIds[k];
                if (id >= grid->NumNode || !grid->Nodes[id])
                    continue;
                if (m_OwnMass[id] == 0.0 && m_SharedMass[id] == 0.0)
                    m_OwnNodes.push_back(id);
                const double wm = ShapeN[k] * node.Mass;
                m_SharedMass[id] += wm;
                if (!own)
                    continue;
                m_OwnMass[id] += wm;
                for (int d = 0; d < 3; ++d)
                    m_OwnMomentum[3 * static_cast<std::size_t>(id) + d] += wm * node.Velocity[d];
            }
        }
    }
    // A node on a grid plane gives some of its grid nodes a weight of 0,
    // which leaves them unmarked and listed again by the next node: each grid
    // node once (a fixed face's push below was added once per listing).
    std::sort(m_OwnNodes.begin(), m_OwnNodes.end());
    m_OwnNodes.erase(std::unique(m_OwnNodes.begin(), m_OwnNodes.end()), m_OwnNodes.end());
    // The grid's velocity along axis d at node g (state p) where it is not
    // the one the body gave it and the body takes it there, else NaN: a
    // fixed face's hold, or the share of other bodies of the component that
    // all take it too (so their momenta change by opposite amounts). A
    // one-sided face may give back what it holds once the step's forces are
    // in: there the grid's answer is the mapped momentum. Particles keep
    // their own velocities; where they share a node, so does the body.
    auto gridAnswer = [&](unsigned id, const CGridNodeProperty& p, int d) {
        const CGridPoint& g = *grid->Nodes[id];
        const double nan = std::numeric_limits<double>::quiet_NaN();
        if (!(m_OwnMass[id] > 0.0))
            return nan;
        if (g.Mode[d] == CGridPoint::AxisFixed)
            return p.Momentum[d] / p.Mass;
        const bool oneSided = g.Mode[d] == CGridPoint::AxisWallBelow || g.Mode[d] == CGridPoint::AxisWallAbove;
        const double v = (oneSided ? p.Momentum[d] + p.Held[d] : p.Momentum[d]) / p.Mass;
        const bool taken = sharing && p.Mass == m_SharedMass[id] && v != m_OwnMomentum[3 * static_cast<std::size_t>(id) + d] / m_OwnMass[id];
        return taken ? v : nan;
    };
    // Where every grid node kept what the body gave it (the body alone in
    // its component and away from fixed faces), no node changes.
    bool changed = false;
    const std::uint16_t com = body.ComIDForContact;
    for (std::size_t j = 0; j < m_OwnNodes.size() && !changed; ++j) {
        const unsigned id = m_OwnNodes[j];
        const CGridNodeProperty* p = grid->Nodes[id]->GetGridNodeByCom(com);
        if (!p || !(p->Mass > cutOff))
            continue;
        for (int d = 0; d < 3; ++d)
            changed = changed || !std::isnan(gridAnswer(id, *p, d));
    }
    // What a fixed face takes from the body's mapped momentum along its
    // normal is the face's push on it: it joins the node's force there,
    // which the face's rule removes and sums as its reaction (the nodes'
    // motion never reads it).
    if (changed && DTx > 0.0)
        for (std::uint32_t id : m_OwnNodes) {
            CGridPoint* g = grid->Nodes[id];
            CGridNodeProperty* p = g->GetGridNodeByCom(com);
            if (!p || !(p->Mass > cutOff) || !(m_OwnMass[id] > 0.0))
                continue;
            for (int d = 0; d < 3; ++d)
                if (g->Mode[d] == CGridPoint::AxisFixed)
                    p->Force[d] += m_OwnMomentum[3 * static_cast<std::size_t>(id) + d] / DTx;
        }
    const std::uint32_t n = static_cast<std::uint32_t>(body.Nodes.size());
    for (std::uint32_t i = 0; (changed || body.NodeComponentFlag) && i < n; ++i) {
        CMPMFENode& node = body.Nodes[i];
        if (node.OutOfGrid)
            continue;
        grid->ShapeFunction(node.NaturalCoord, NodeIds, count, ShapeN, ShapeDx, ShapeDy, ShapeDz, 0, node.Cell);
        const std::uint16_t c = Component(body, i);
        double dv[3] = {0.0, 0.0, 0.0};
        for (unsigned k = 0; k < count; ++k) {
            const unsigned id = NodeIds[k];
            if (id >= grid->NumNode || !grid->Nodes[id])
                continue;
            const CGridNodeProperty* p = grid->Nodes[id]->GetGridNodeByCom(c);
            if (!p || !(p->Mass > cutOff))
                continue;
            // The node's share there takes the grid's velocity in place of
            // its own: the body's momentum changes by what the grid's did.
            for (int d = 0; d < 3; ++d) {
                const double v = gridAnswer(id, *p, d);
                if (!std::isnan(v))
                    dv[d] += ShapeN[k] * (v - node.Velocity[d]);
            }
        }
        for (int d = 0; d < 3; ++d)
            node.Velocity[d] += dv[d];
    }
    for (std::uint32_t id : m_OwnNodes) {
        m_OwnMass[id] = m_SharedMass[id] = 0.0;
        for (int d = 0; d < 3; ++d)
            m_OwnMomentum[3 * static_cast<std::size_t>(id) + d] = 0.0;
    }
    m_OwnNodes.clear();
}

void CFEMPStep::GridMomentumUpdate(CDomain* domain, unsigned b)
{
    CBody& body = *domain->Bodies[b];
    if (body.Deactive)
        return;
    CGrid* grid = &*domain->Grid;
    std::uint8_t count = 0;
    const double* gravity = domain->GravityAcceleration;
    const bool gravityOn = domain->GravityEnabled;
    const double c = body.ElementType == BodyCode::Membranes ? MembraneDamping : Damping;
    const std::uint32_t n = static_cast<std::uint32_t>(body.Nodes.size());
    for (std::uint32_t i = 0; i < n; ++i) {
        CMPMFENode& node = body.Nodes[i];
        if (node.ElementCount == 0 || node.OutOfGrid)
            continue;
        double e[3];
        for (int d = 0; d < 3; ++d) {
            e[d] = gravityOn ? gravity[d] * node.Mass : 0.0;
            if (DampingOn)
                e[d] -= c * node.Velocity[d];
        }
        grid->ShapeFunction(node.NaturalCoord, NodeIds, count, ShapeN, ShapeDx, ShapeDy, ShapeDz, 0, node.Cell);
        const std::uint16_t com = Component(body, i);
        for (unsigned k = 0; k < count; ++k) {
            if (NodeIds[k] >= grid->NumNode || !grid->Nodes[NodeIds[k]])
                continue;
            CGridNodeProperty* p = grid->Nodes[NodeIds[k]]->GetGridNodeByCom(com);
            if (!p)
                continue;
            for (int d = 0; d < 3; ++d)
                p->Force[d] += ShapeN[k] * (e[d] - node.NodalForce[d]);
        }
        if (MPMScheme != 2)
            node.NodalForce[0] = node.NodalForce[1] = node.NodalForce[2] = 0.0;
        if (node.ElementCount == 1 && node.Detached)
            node.ElementCount = 0;
    }
}

void CFEMPStep::ParticlePositionUpdate(CDomain* domain, unsigned b)
{
    CBody& body = *domain->Bodies[b];
    if (body.Deactive)
        return;
    const bool usf = MPMScheme == 2;
    if (body.ConstantVelocity) {
        for (CMPMFENode& node : body.Nodes)
            for (int d = 0; d < 3; ++d) {
                if (usf)
                    node.Position[d] += DTn1 * node.Velocity[d];
                else
                    node.NewPosition[d] = node.Position[d] + DTn1 * node.Velocity[d];
            }
        return;
    }
    CGrid* grid = &*domain->Grid;
    std::uint8_t count = 0;
    bool walls = false;
    for (int f = 0; f < 6; ++f)
        walls = walls || grid->Boundary[f] == 4;
    double plane[6];
    const bool held = HeldFacePlanes(*grid, plane);
    if (held && m_OwnMass.size() < grid->NumNode) {
        m_OwnMass.Grow(grid->NumNode);
        m_SharedMass.Grow(grid->NumNode);
        m_OwnMomentum.Grow(3 * static_cast<std::size_t>(grid->NumNode));
    }
    const std::uint32_t n = static_cast<std::uint32_t>(body.Nodes.size());
    for (std::uint32_t i = 0; i < n; ++i) {
        CMPMFENode& node = body.Nodes[i];
        if (node.OutOfGrid)
            continue;
        grid->ShapeFunction(node.NaturalCoord, NodeIds, count, ShapeN, ShapeDx, ShapeDy, ShapeDz, 0, node.Cell);
        double v[3], a[3], stop[3] = {0.0, 0.0, 0.0};
        GridMotion(grid, Component(body, i), count, v, a);
        if (walls)
            WallStops(grid, Component(body, i), count, node, stop);
        const double from[3] = {node.Position[0], node.Position[1], node.Position[2]};
        double* to = usf ? node.Position : node.NewPosition;
        for (int d = 0; d < 3; ++d) {
            to[d] = from[d] + DTn1 * v[d];
            double& u = node.Velocity[d];
            u += DTx * a[d] + stop[d];
            if (MaxVelocity > 0.0 && std::fabs(u) > MaxVelocity)
                u = std::copysign(MaxVelocity, u);
        }
        if (held)
            StopOnFacePlanes(grid, plane, Component(body, i), count, node, to);
    }
    if (!m_OwnNodes.empty())
        TakeFaceStopsFromSharers(grid, body);
}

bool CFEMPStep::HeldFacePlanes(const CGrid& grid, double (&plane)[6])
{
    bool any = false;
    for (int a = 0; a < 3; ++a) {
        const double pad = grid.GIMP ? grid.DCell[a] : 0.0;
        plane[2 * a] = grid.SpanL[a] + pad;
        plane[2 * a + 1] = grid.SpanU[a] - pad;
        any = any || HoldingFace(grid.Boundary[2 * a]) || HoldingFace(grid.Boundary[2 * a + 1]);
    }
    return any;
}

void CFEMPStep::StopOnFacePlanes(CGrid* grid, const double (&plane)[6], std::uint16_t com, std::uint8_t count,
                                 CMPMFENode& node, double* to)
{
    if (!(DTn1 > 0.0))
        return;
    const double cutOff = grid->MassCutOff;
    for (int f = 0; f < 6; ++f) {
        const int a = f / 2;
        const double s = f % 2 == 0 ? -1.0 : 1.0; // outward along axis a
        if (!HoldingFace(grid->Boundary[f]) || !(s * (to[a] - plane[f]) > 0.0))
            continue;
        // The motion into the face that the plane cuts off (a speed).
        const double cut = s * (to[a] - plane[f]) / DTn1;
        to[a] = plane[f];
        // The face takes the momentum of that motion: from the node's own
        // velocity into the face, as far as it goes (never turning it
        // round), the rest from the grid nodes that carried it there.
        double& u = node.Velocity[a];
        const double own = std::min(cut, std::max(0.0, s * u));
        u -= s * own;
        double rest = node.Mass * (cut - own);
        if (rest > 0.0) {
            double into = 0.0;
            for (unsigned k = 0; k < count; ++k) {
                const CGridNodeProperty* p = NodeIds[k] < grid->NumNode && grid->Nodes[NodeIds[k]]
                                                 ? grid->Nodes[NodeIds[k]]->GetGridNodeByCom(com)
                                                 : nullptr;
                if (p && p->Mass > cutOff)
                    into += std::max(0.0, ShapeN[k] * s * p->Momentum[a] / p->Mass);
            }
            for (unsigned k = 0; k < count && into > 0.0; ++k) {
                const unsigned id = NodeIds[k];
                const CGridNodeProperty* p =
                    id < grid->NumNode && grid->Nodes[id] ? grid->Nodes[id]->GetGridNodeByCom(com) : nullptr;
                if (!p || !(p->Mass > cutOff))
                    continue;
                const double share = std::max(0.0, ShapeN[k] * s * p->Momentum[a] / p->Mass) / into;
                if (!(share > 0.0))
                    continue;
                double& taken = m_OwnMomentum[3 * static_cast<std::size_t>(id) + a];
                if (taken == 0.0 && m_OwnMomentum[3 * static_cast<std::size_t>(id)] == 0.0 &&
                    m_OwnMomentum[3 * static_cast<std::size_t>(id) + 1] == 0.0 &&
                    m_OwnMomentum[3 * static_cast<std::size_t>(id) + 2] == 0.0)
                    m_OwnNodes.push_back(id);
                taken -= s * rest * share;
            }
            if (!(into > 0.0))
                rest = 0.0;
        }
        if (CalBoundaryForce)
            grid->BoundaryForce[f][a] -= s * (node.Mass * own + rest) / DTn1;
    }
}

void CFEMPStep::TakeFaceStopsFromSharers(CGrid* grid, CBody& body)
{
    std::uint8_t count = 0;
    const double cutOff = grid->MassCutOff;
    const std::uint32_t n = static_cast<std::uint32_t>(body.Nodes.size());
    for (std::uint32_t i = 0; i < n; ++i) {
        CMPMFENode& node = body.Nodes[i];
        if (node.OutOfGrid)
            continue;
        grid->ShapeFunction(node.NaturalCoord, NodeIds, count, ShapeN, ShapeDx, ShapeDy, ShapeDz, 0, node.Cell);
        const std::uint16_t com = Component(body, i);
        for (unsigned k = 0; k < count; ++k) {
            const unsigned id = NodeIds[k];
            if (id >= grid->NumNode || !grid->Nodes[id])
                continue;
            const double* taken = &m_OwnMomentum[3 * static_cast<std::size_t>(id)];
            if (taken[0] == 0.0 && taken[1] == 0.0 && taken[2] == 0.0)
                continue;
            const CGridNodeProperty* p = grid->Nodes[id]->GetGridNodeByCom(com);
            if (!p || !(p->Mass > cutOff))
                continue;
            for (int d = 0; d < 3; ++d)
                node.Velocity[d] += ShapeN[k] * taken[d] / p->Mass;
        }
    }
    for (std::uint32_t id : m_OwnNodes)
        for (int d = 0; d < 3; ++d)
            m_OwnMomentum[3 * static_cast<std::size_t>(id) + d] = 0.0;
    m_OwnNodes.clear();
}

void CFEMPStep::WallStops(CGrid* grid, std::uint16_t com, std::uint8_t count, const CMPMFENode& node,
                          double (&dv)[3])
{
    const double cutOff = grid->MassCutOff;
    for (unsigned k = 0; k < count; ++k) {
        const unsigned id = NodeIds[k];
        if (id >= grid->NumNode || !grid->Nodes[id])
            continue;
        CGridPoint* g = grid->Nodes[id];
        const CGridNodeProperty* p = g->GetGridNodeByCom(com);
        if (!p || !(p->Mass > cutOff))
            continue;
        double taken[3] = {0.0, 0.0, 0.0};
        bool any = false;
        for (int d = 0; d < 3; ++d) {
            const bool oneSided = g->Mode[d] == CGridPoint::AxisWallBelow || g->Mode[d] == CGridPoint::AxisWallAbove;
            if (!oneSided || !(p->OnWall >> d & 1u) || p->Force[d] != 0.0)
                continue;
            const double change = ShapeN[k] * (p->Momentum[d] / p->Mass - node.Velocity[d]);
            dv[d] += change;
            taken[d] = node.Mass * change / DTn1;
            any = any || change != 0.0;
        }
        if (any && CalBoundaryForce)
            grid->AddFaceReaction(id, taken);
    }
}

void CFEMPStep::GridMomentumMUSL(CDomain* domain, unsigned b)
{
    CBody& body = *domain->Bodies[b];
    if (body.Deactive)
        return;
    CGrid* grid = &*domain->Grid;
    std::uint8_t count = 0;
    const std::uint32_t n = static_cast<std::uint32_t>(body.Nodes.size());
    for (std::uint32_t i = 0; i < n; ++i) {
        CMPMFENode& node = body.Nodes[i];
        if (node.OutOfGrid)
            continue;
        grid->ShapeFunction(node.NaturalCoord, NodeIds, count, ShapeN, ShapeDx, ShapeDy, ShapeDz, 0, node.Cell);
        const std::uint16_t com = Component(body, i);
        for (unsigned k = 0; k < count; ++k) {
            if (NodeIds[k] >= grid->NumNode || !grid->Nodes[NodeIds[k]])
                continue;
            CGridNodeProperty* p = grid->Nodes[NodeIds[k]]->GetGridNodeByCom(com);
            if (!p)
                continue;
            const double wm = ShapeN[k] * node.Mass;
            for (int d = 0; d < 3; ++d)
                p->Momentum[d] += wm * node.Velocity[d];
        }
    }
}

void CFEMPStep::ParticleStressUpdate(CDomain* domain, unsigned b)
{
    CBody& body = *domain->Bodies[b];
    if (body.Deactive || body.MatID < 1 || body.MatID > domain->MaterialNum)
        return;
    CMatGeneric* mat = domain->Materials[body.MatID - 1];
    double now = CurrentTime;
    mat->UpdatePara(now);
    double c[6];
    LoadFactors(body, CurrentTime, c);
    if (body.ElementType == BodyCode::Bars)
        UpdateBars(domain, body, c);
    else if (body.ElementType == BodyCode::Membranes)
        UpdateMembranes(domain, b, c);
}

void CFEMPStep::UpdateBars(CDomain* domain, CBody& body, const double (&c)[6])
{
    CMatGeneric* mat = domain->Materials[body.MatID - 1];
    const double cellSize = domain->Grid->MeanCellSize;
    const double* ext = body.ExternalForce;
    const bool moveFirst = MPMScheme != 2;
    const std::size_t nodeCount = body.Nodes.size();
    for (CMPMBarElement& bar : body.Bars) {
        if (bar.Eroded || bar.Node[0] >= nodeCount || bar.Node[1] >= nodeCount)
            continue;
        CMPMFENode& a = body.Nodes[bar.Node[0]];
        CMPMFENode& z = body.Nodes[bar.Node[1]];
        if (a.OutOfGrid || z.OutOfGrid) {
            bar.Eroded = true;
            Retire(a);
            Retire(z);
            continue;
        }
        if (moveFirst)
            for (int d = 0; d < 3; ++d) {
                a.Position[d] = a.NewPosition[d];
                z.Position[d] = z.NewPosition[d];
            }
        double dx[3] = {z.Position[0] - a.Position[0], z.Position[1] - a.Position[1], z.Position[2] - a.Position[2]};
        const double L = std::sqrt(dx[0] * dx[0] + dx[1] * dx[1] + dx[2] * dx[2]);
        double de[6] = {L / bar.Length - 1.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        double w[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        bar.Length = L;
        for (int d = 0; d < 3; ++d)
            bar.Direction[d] = dx[d] / L;
        double vOld = bar.Volume;
        bar.Volume = UpdateVolume(vOld, de);
        const double m = bar.Mass;
        mat->UpdateStress(de, w, &bar, vOld, DTn1, m / bar.Volume, m, cellSize);
        const double P = (bar.MeanStress - bar.ArtificialViscosity) * body.SectionalArea;
        for (int d = 0; d < 3; ++d) {
            a.NodalForce[d] -= P * bar.Direction[d];
            z.NodalForce[d] += P * bar.Direction[d];
        }
        if (ext)
            for (int d = 0; d < 3; ++d) {
                const double load = c[d] * ext[d] * m * 0.5;
                a.NodalForce[d] -= load;
                z.NodalForce[d] -= load;
            }
        if (bar.Eroded) {
            Retire(a);
            Retire(z);
        }
    }
}

// Resultants (xx, yy, xy) of a membrane that takes no compression, from
// those of its elastic stress. Taut (both principal resultants >= 0): kept.
// Wrinkled (the smaller one negative, the larger principal strain positive):
// a uniaxial tension E e1 t along the larger principal direction, which is
// N1 - nu N2. Slack (no principal strain positive): none. These resultants
// derive from one strain energy (the relaxed energy of the membrane), so
// stretching and releasing a membrane gives back what it took.
void CFEMPStep::TensionField(double (&N)[3], double nu)
{
    const double mean = 0.5 * (N[0] + N[1]);
    const double half = 0.5 * (N[0] - N[1]);
    const double radius = std::sqrt(half * half + N[2] * N[2]);
    const double n2 = mean - radius;
    if (n2 >= 0.0)
        return;
    const double tension = mean + radius - nu * n2;
    if (!(tension > 0.0) || !(radius > 0.0)) {
        N[0] = N[1] = N[2] = 0.0;
        return;
    }
    const double cos2 = half / radius, sin2 = N[2] / radius;
    N[0] = tension * 0.5 * (1.0 + cos2);
    N[1] = tension * 0.5 * (1.0 - cos2);
    N[2] = tension * 0.5 * sin2;
}

// The velocity with which the grid moves a membrane node in this step: its
// move to the new position over the step with USL and MUSL; with USF, where
// the stress update opens the step, the move the grid gave it since its
// elements' last stress update (none before the first), over this step.
// The element strains with the motion its nodes really make, so its strain
// follows their positions: the node's own velocity carries what the grid
// cannot hold between its nodes, and the grid velocity before the step's
// forces is not the one that moves the node; an element straining with
// either meets no force resisting the difference, and gains energy.
void CFEMPStep::GridMotionOfNode(const CBody& body, std::uint32_t i, const double* last, double (&v)[3]) const
{
    const CMPMFENode& node = body.Nodes[i];
    if (body.ConstantVelocity || node.OutOfGrid || !(DTn1 > 0.0)) {
        for (int d = 0; d < 3; ++d)
            v[d] = node.Velocity[d];
        return;
    }
    const double* from = MPMScheme == 2 ? last + 3 * static_cast<std::size_t>(i) : node.Position;
    const double* to = MPMScheme == 2 ? node.Position : node.NewPosition;
    for (int d = 0; d < 3; ++d)
        v[d] = (to[d] - from[d]) / DTn1;
}

void CFEMPStep::UpdateMembranes(CDomain* domain, unsigned b, const double (&c)[6])
{
    CBody& body = *domain->Bodies[b];
    CMatGeneric* mat = domain->Materials[body.MatID - 1];
    const double cellSize = domain->Grid->MeanCellSize;
    const double* ext = body.ExternalForce;
    const double nu = body.MembranePoissonRatio;
    const bool deviatoric = body.ExtraParticlePropPos[MPM::DevStressXX] >= 0 &&
                            body.ExtraParticlePropPos[MPM::DevStressYY] >= 0 &&
                            body.ExtraParticlePropPos[MPM::DevStressXY] >= 0;
    static const double h[4] = {1.0, -1.0, 1.0, -1.0};
    static const double dXi[4] = {-0.25, 0.25, 0.25, -0.25};
    static const double dEta[4] = {-0.25, -0.25, 0.25, 0.25};
    const std::size_t nodeCount = body.Nodes.size();
    // With USF the nodes have moved since the last stress update; their
    // positions then are kept (at the first update, where none has moved,
    // they are the present ones).
    std::vector<double>* last = nullptr;
    auto keepPositions = [&]() {
        for (std::size_t i = 0; i < nodeCount; ++i)
            for (int d = 0; d < 3; ++d)
                (*last)[3 * i + d] = body.Nodes[i].Position[d];
    };
    if (MPMScheme == 2) {
        if (m_MembranePositions.size() <= b)
            m_MembranePositions.resize(b + 1);
        last = &m_MembranePositions[b];
        if (last->size() != 3 * nodeCount) {
            last->assign(3 * nodeCount, 0.0);
            keepPositions();
        }
    }
    unsigned distorted = 0;
    std::uint32_t index = 0;
    for (CMembraneElement& el : body.Membranes) {
        const std::uint32_t id = index++;
        if (el.Eroded)
            continue;
        const bool tri = el.Triangle;
        const int nn = tri ? 3 : 4;
        if (el.Node[0] >= nodeCount || el.Node[1] >= nodeCount || el.Node[2] >= nodeCount ||
            (!tri && el.Node[3] >= nodeCount))
            continue;
        CMPMFENode* nodes[4];
        bool left = false;
        for (int k = 0; k < nn; ++k) {
            nodes[k] = &body.Nodes[el.Node[k]];
            left = left || nodes[k]->OutOfGrid;
        }
        // A node that left the grid moves no more: its elements leave the
        // computation with it, as bars do (straining on with the velocity
        // it no longer moves by would make energy from nothing).
        if (left) {
            el.Eroded = true;
            for (int k = 0; k < nn; ++k)
                Retire(*nodes[k]);
            continue;
        }
        // Local frame.
        const double* x1 = nodes[0]->Position;
        double e1[3], e2[3], e3[3];
        {
            double p[3], q[3];
            for (int d = 0; d < 3; ++d) {
                if (tri) {
                    p[d] = nodes[1]->Position[d] - x1[d];
                    q[d] = nodes[2]->Position[d] - x1[d];
                } else {
                    p[d] = nodes[2]->Position[d] - x1[d];
                    q[d] = nodes[3]->Position[d] - nodes[1]->Position[d];
                }
            }
            Cross(p, q, e3);
            Normalise(e3);
            for (int d = 0; d < 3; ++d)
                e1[d] = nodes[1]->Position[d] - x1[d];
            const double along = Dot(e1, e3);
            for (int d = 0; d < 3; ++d)
                e1[d] -= along * e3[d];
            Normalise(e1);
            Cross(e3, e1, e2);
        }
        double X[4], Y[4], u[4], v[4], w[4];
        for (int k = 0; k < nn; ++k) {
            const double r[3] = {nodes[k]->Position[0] - x1[0], nodes[k]->Position[1] - x1[1],
                                 nodes[k]->Position[2] - x1[2]};
            X[k] = Dot(r, e1);
            Y[k] = Dot(r, e2);
            double motion[3];
            GridMotionOfNode(body, el.Node[k], last ? last->data() : nullptr, motion);
            u[k] = Dot(motion, e1);
            v[k] = Dot(motion, e2);
            w[k] = Dot(motion, e3);
        }
        double A = 0.0, dNx[4] = {0, 0, 0, 0}, dNy[4] = {0, 0, 0, 0};
        auto area3 = [&](int i, int j, int k) {
            return 0.5 * std::fabs((X[j] - X[i]) * (Y[k] - Y[i]) - (X[k] - X[i]) * (Y[j] - Y[i]));
        };
        if (tri) {
            A = area3(0, 1, 2);
            if (A < 1e-16) {
                *Console << "warning: the three nodes of element which ID is " << id + 1 << " is in a line"
                         << std::endl;
                continue;
            }
            // Constant-strain derivatives (the frame makes 1-2-3 counter-clockwise).
            const double twoA = 2.0 * A;
            dNx[0] = (Y[1] - Y[2]) / twoA;
            dNx[1] = (Y[2] - Y[0]) / twoA;
            dNx[2] = (Y[0] - Y[1]) / twoA;
            dNy[0] = (X[2] - X[1]) / twoA;
            dNy[1] = (X[0] - X[2]) / twoA;
            dNy[2] = (X[1] - X[0]) / twoA;
        } else {
            double j11 = 0, j12 = 0, j21 = 0, j22 = 0;
            for (int k = 0; k < 4; ++k) {
                j11 += dXi[k] * X[k];
                j12 += dXi[k] * Y[k];
                j21 += dEta[k] * X[k];
                j22 += dEta[k] * Y[k];
            }
            const double det = j11 * j22 - j12 * j21;
            A = area3(0, 1, 2) + area3(0, 2, 3);
            const double split = area3(0, 1, 3) + area3(1, 2, 3);
            if (!(std::fabs(1.0 - split / A) < 0.01) || det == 0.0) {
                ++distorted;
                continue;
            }
            for (int k = 0; k < 4; ++k) {
                dNx[k] = (j22 * dXi[k] - j12 * dEta[k]) / det;
                dNy[k] = (-j21 * dXi[k] + j11 * dEta[k]) / det;
            }
        }
        el.Area = A;
        double de[6] = {0, 0, 0, 0, 0, 0}, spin[6] = {0, 0, 0, 0, 0, 0};
        for (int k = 0; k < nn; ++k) {
            de[0] += dNx[k] * u[k];
            de[1] += dNy[k] * v[k];
            de[5] += dNx[k] * v[k] + dNy[k] * u[k];
        }
        de[0] *= DTn1;
        de[1] *= DTn1;
        de[5] *= DTn1;
        double vOld = el.Volume;
        double& t = el.Thickness;
        const double tOld = t;
        if (tri || !MembraneFixedVolume) {
            de[2] = -(de[0] + de[1]) * nu / (1.0 - nu);
            t *= 1.0 + de[2];
            el.Volume = tri ? vOld * (1.0 + de[0] + de[1] + de[2]) : t * A;
        } else {
            const double tNew = el.Volume / A;
            de[2] = tNew / t - 1.0;
            t = tNew;
        }
        const double m = el.Mass;
        const double rho = m / el.Volume;
        // Stress resultants per unit length, those that act on the nodes.
        auto resultants = [&](double thickness, double (&N)[3]) {
            const double sxx = deviatoric ? el[MPM::DevStressXX] : 0.0;
            const double syy = deviatoric ? el[MPM::DevStressYY] : 0.0;
            const double sxy = deviatoric ? el[MPM::DevStressXY] : 0.0;
            N[0] = (sxx + el.MeanStress) * thickness;
            N[1] = (syy + el.MeanStress) * thickness;
            N[2] = sxy * thickness;
            if (!MembraneCompression)
                TensionField(N, nu);
        };
        double before[3] = {0.0, 0.0, 0.0};
        if (!MembraneCompression)
            resultants(tOld, before);
        const double energy = el.InternalEnergy;
        mat->UpdateStress(de, spin, &el, vOld, DTn1, rho, m, cellSize);
        double N[3];
        resultants(t, N);
        // A membrane that takes no compression stores the work its acting
        // resultants do, not that of the stress its material holds.
        if (!MembraneCompression)
            el.InternalEnergy =
                energy + 0.5 * A * ((before[0] + N[0]) * de[0] + (before[1] + N[1]) * de[1] + (before[2] + N[2]) * de[5]);
        double Q[2] = {0.0, 0.0};
        if (!tri) {
            double q[2] = {0.0, 0.0};
            for (int k = 0; k < 4; ++k) {
                q[0] += h[k] * u[k];
                q[1] += h[k] * v[k];
            }
            const double g = 0.25 * rho * std::pow(el.Volume, 0.6666667);
            const double cs = mat->SoundSpeed(rho, &el);
            for (int a = 0; a < 2; ++a)
                Q[a] = q[a] * (0.25 * cs * g + std::fabs(25.0 * g * q[a]));
        }
        const double share = tri ? A / 3.0 : A * 0.25;
        for (int k = 0; k < nn; ++k) {
            double f[3] = {(dNx[k] * N[0] + dNy[k] * N[2]) * A, (dNx[k] * N[2] + dNy[k] * N[1]) * A, 0.0};
            if (!tri) {
                f[0] += h[k] * Q[0];
                f[1] += h[k] * Q[1];
                f[2] = w[k] * MembraneDamping;
            }
            if (ext)
                for (int a = 0; a < 3; ++a)
                    f[a] -= c[a] * ext[a] * share;
            for (int d = 0; d < 3; ++d)
                nodes[k]->NodalForce[d] += e1[d] * f[0] + e2[d] * f[1] + e3[d] * f[2];
        }
        if (el.Eroded)
            for (int k = 0; k < nn; ++k)
                Retire(*nodes[k]);
    }
    if (last)
        keepPositions();
    else
        for (CMPMFENode& node : body.Nodes)
            if (node.ElementCount != 0 && !node.OutOfGrid)
                for (int d = 0; d < 3; ++d)
                    node.Position[d] = node.NewPosition[d];
    if (distorted >= 2)
        *Console << " warning: " << distorted << "elements  body becomes distortion" << std::endl;
}

// ------------------------------------------------------------ hexahedron nodes

namespace {

// The grid node is in contact in this step; with shared, also where two
// bodies or more have mass (the contact may still act there through the
// step's forces). A node where particles follow the body is neither: the
// body's nodes take the particles' press there by their own motion.
bool NodeInContact(CGridPoint* g, bool shared)
{
    CContactProperty* cp = g ? g->GetContactProp() : nullptr;
    return cp && !cp->Follow && (cp->ContactFlag || (shared && cp->ContactComs >= 2));
}

// A grid node of the cell is in contact (see NodeInContact).
bool CellInContact(CGrid* grid, const CBrickCell* cell, bool shared = false)
{
    for (int k = 0; k < 8; ++k)
        if (NodeInContact(grid->Nodes[cell->Node[k]], shared))
            return true;
    return false;
}

} // namespace

bool CFEMPStep::NodeShape(CGrid* grid, const CMPMFENode& node, std::uint8_t& count)
{
    if (node.Cell >= grid->NumCell || !grid->Cells[node.Cell]) {
        count = 0;
        return false;
    }
    grid->ShapeFunction(node.NaturalCoord, NodeIds, count, ShapeN, ShapeDx, ShapeDy, ShapeDz, 0, node.Cell);
    return true;
}

void CFEMPStep::MarkShapeNodes(CGrid* grid, std::uint8_t count) const
{
    for (unsigned k = 0; k < count; ++k)
        if (NodeIds[k] < grid->NumNode && grid->Nodes[NodeIds[k]])
            grid->MarkNode(NodeIds[k]);
}

template <class Fn>
void CFEMPStep::ForEachShapedNode(CGrid* grid, CBody& body, const std::vector<std::uint32_t>& list, Fn fn)
{
    const std::size_t n = body.Nodes.size();
    std::uint8_t count = 0;
    for (std::uint32_t i : list) {
        if (i >= n)
            continue;
        CMPMFENode& node = body.Nodes[i];
        if (node.OutOfGrid || !NodeShape(grid, node, count))
            continue;
        fn(node, count);
    }
}

std::vector<std::uint32_t>& CFEMPStep::MappedNodes(unsigned b)
{
    if (m_MappedNodes.size() <= b)
        m_MappedNodes.resize(b + 1);
    return m_MappedNodes[b];
}

namespace {

// A point past a face of the box by less than a cell, put back on that face
// (at); false for a point farther out (or not finite).
bool OnFaceOfBox(const CGrid* grid, const double* p, double (&at)[3])
{
    for (int a = 0; a < 3; ++a) {
        const double pad = grid->GIMP ? grid->DCell[a] : 0.0;
        const double lo = grid->SpanL[a] + pad, hi = grid->SpanU[a] - pad, d = grid->DCell[a];
        if (!(p[a] >= lo - d && p[a] <= hi + d))
            return false;
        at[a] = std::min(std::max(p[a], lo), hi);
    }
    return true;
}

} // namespace

void CFEMPStep::MapHexahedronNode(CGrid* grid, CBody& body, std::uint32_t i, std::vector<std::uint32_t>& mapped)
{
    CMPMFENode& node = body.Nodes[i];
    unsigned cell = 0;
    // A node on a face of the box (a quarter model's symmetry plane, say)
    // that moves past it by less than a cell is mapped on the face, as it
    // would be mapped in the box one cell wider; it leaves the grid a cell
    // out, where it would leave that box.
    double at[3] = {node.Position[0], node.Position[1], node.Position[2]};
    if (!grid->InWhichCell(at, cell) && !(OnFaceOfBox(grid, node.Position, at) && grid->InWhichCell(at, cell))) {
        node.OutOfRegion = true;
        node.OutOfGrid = true;
        ++body.OutOfGridCount;
        return;
    }
    node.Cell = cell;
    CBrickCell* c = grid->Cells[cell];
    grid->MarkCell(cell, c);
    c->HasParticle = true;
    const double* x0 = grid->Nodes[c->Node[0]]->Position;
    for (int k = 0; k < 3; ++k)
        node.NaturalCoord[k] = (at[k] - x0[k]) * grid->NaturalScale[k] - 1.0;
    std::uint8_t count = 0;
    grid->ShapeFunction(node.NaturalCoord, NodeIds, count, ShapeN, ShapeDx, ShapeDy, ShapeDz, 0, cell);
    const std::uint16_t com = body.ComIDForContact;
    for (unsigned k = 0; k < count; ++k) {
        if (NodeIds[k] >= grid->NumNode || !grid->Nodes[NodeIds[k]])
            continue;
        grid->MarkNode(NodeIds[k]);
        CGridNodeProperty* p = grid->Nodes[NodeIds[k]]->FirstGetGridNodeByCom(com, false, false);
        const double wm = ShapeN[k] * node.Mass;
        p->Mass += wm;
        for (int d = 0; d < 3; ++d)
            p->Momentum[d] += wm * node.Velocity[d];
        if (node.Surface && wm > 0.0 && NodeIds[k] < m_Surface.size()) {
            CMPMContact::SurfaceShare& share = m_Surface[NodeIds[k]];
            if (share.Mass == 0.0)
                m_SurfaceNodes.push_back(NodeIds[k]);
            share.Mass += wm;
            for (int d = 0; d < 3; ++d)
                share.Moment[d] += wm * at[d];
        }
    }
    mapped.push_back(i);
}

void CFEMPStep::MapListedNodes(CGrid* grid, CBody& body, const std::vector<std::uint32_t>& list, bool innerOnly,
                               std::vector<std::uint32_t>& mapped)
{
    const std::size_t n = body.Nodes.size();
    for (std::uint32_t i : list) {
        if (i >= n)
            continue;
        const CMPMFENode& node = body.Nodes[i];
        if (node.OutOfGrid || (innerOnly && (node.Surface || node.ElementCount == 0)))
            continue;
        MapHexahedronNode(grid, body, i, mapped);
    }
}

void CFEMPStep::ClearSurfaceShares(const CGrid* grid)
{
    for (std::uint32_t id : m_SurfaceNodes)
        m_Surface[id] = CMPMContact::SurfaceShare();
    m_SurfaceNodes.clear();
    m_Surface.Grow(grid->NumNode);
}

void CFEMPStep::GridMomentumInitialForFEM(CDomain* domain, unsigned b)
{
    CBody& body = *domain->Bodies[b];
    CGrid* grid = &*domain->Grid;
    std::vector<std::uint32_t>& mapped = MappedNodes(b);
    mapped.clear();
    MapListedNodes(grid, body, body.SurfaceNodes, false, mapped);
    // Until the first list rebuild the transition box may hold nodes inside
    // the body; they are read by the later phases, so they are mapped too
    // (a surface node only once).
    MapListedNodes(grid, body, body.TransitionNodes, true, mapped);
}

void CFEMPStep::GridMomentumInitialForFEMConvert(CDomain* domain, unsigned b)
{
    CBody& body = *domain->Bodies[b];
    std::vector<std::uint32_t>& mapped = MappedNodes(b);
    mapped.clear();
    MapListedNodes(&*domain->Grid, body, body.TransitionNodes, false, mapped);
}

void CFEMPStep::ContactCorrection(CGrid* grid, std::uint16_t com, std::uint8_t count, double (&dv)[3]) const
{
    dv[0] = dv[1] = dv[2] = 0.0;
    for (unsigned k = 0; k < count; ++k) {
        if (NodeIds[k] >= grid->NumNode || !grid->Nodes[NodeIds[k]])
            continue;
        CGridPoint* g = grid->Nodes[NodeIds[k]];
        const CGridNodeProperty* p = g->GetGridNodeByCom(com);
        CContactProperty* cp = g->GetContactProp();
        if (!p || !(p->Mass > grid->MassCutOff) || !cp || !cp->ContactFlag)
            continue;
        CContactGridNodeProperty* s = cp->Map.find(com);
        const double* normal = s ? s->GetNormalVectorPointer() : nullptr;
        if (!normal)
            continue;
        const double w = ShapeN[k] / p->Mass * cp->GetDetMomentum();
        for (int d = 0; d < 3; ++d)
            dv[d] -= w * normal[d];
    }
}

void CFEMPStep::MapVelocityFromGridToTransitionNode(CDomain* domain, unsigned b)
{
    CBody& body = *domain->Bodies[b];
    CGrid* grid = &*domain->Grid;
    const std::uint16_t com = body.ComIDForContact;
    // A transition node is a point of the grid among the body's particles:
    // it takes the change the contact made to the grid velocity at its
    // place, as they do. Taking the grid velocity itself would hand it the
    // momentum of the particles and nodes around it, which they keep.
    ForEachShapedNode(grid, body, body.TransitionNodes, [&](CMPMFENode& node, std::uint8_t count) {
        MarkShapeNodes(grid, count);
        double dv[3];
        ContactCorrection(grid, com, count, dv);
        for (int d = 0; d < 3; ++d)
            node.Velocity[d] += dv[d];
    });
}

bool CFEMPStep::MakeHybridInContact(CGrid* grid, CBody& body, std::uint32_t i, bool shared)
{
    CMPMFENode& node = body.Nodes[i];
    if (node.Cell >= grid->NumCell || !grid->Cells[node.Cell])
        return false;
    bool reached = CellInContact(grid, grid->Cells[node.Cell], shared);
    if (!reached && !grid->GIMP)
        return false;
    std::uint8_t count = 0;
    grid->ShapeFunction(node.NaturalCoord, NodeIds, count, ShapeN, ShapeDx, ShapeDy, ShapeDz, 0, node.Cell);
    // With GIMP a node near its cell's face reaches the grid nodes of the
    // next cell too: one of them in contact makes it hybrid as well. Left
    // out, the contact's change of the momentum there missed the node's
    // share of it (with the points of the converted elements missing theirs
    // too, a GIMP plate struck at 1 and 3 km/s lost 5.9e-4 and 2.9e-3 of
    // the striker's momentum; the nodes alone 1e-6 and 3.5e-4).
    for (unsigned k = 0; k < count && !reached; ++k)
        reached = NodeIds[k] < grid->NumNode && ShapeN[k] > 0.0 && NodeInContact(grid->Nodes[NodeIds[k]], shared);
    if (!reached)
        return false;
    node.Hybrid = true;
    body.HybridNodes.push_back(i);
    MarkShapeNodes(grid, count);
    double dv[3];
    ContactCorrection(grid, body.ComIDForContact, count, dv);
    for (int d = 0; d < 3; ++d)
        node.Velocity[d] += dv[d];
    return true;
}

void CFEMPStep::FindHybridNodeAndAdjustVelocity(CDomain* domain, unsigned b)
{
    CBody& body = *domain->Bodies[b];
    CGrid* grid = &*domain->Grid;
    const std::size_t n = body.Nodes.size();
    // The list grows while it is read only through the hybrid list, never
    // the surface list.
    for (std::uint32_t i : body.SurfaceNodes) {
        if (i >= n)
            continue;
        const CMPMFENode& node = body.Nodes[i];
        if (node.OutOfGrid || node.Transition)
            continue;
        // The contact may also act through the step's forces at a node
        // where the bodies' mapped momenta do not approach: a surface node
        // in a cell with a node two bodies share hands its forces to the
        // grid and moves with it.
        MakeHybridInContact(grid, body, i, true);
    }
}

void CFEMPStep::ReinforcedFindHybridNodeAndAdjustVelocity(CDomain* domain, unsigned b)
{
    CBody& body = *domain->Bodies[b];
    CGrid* grid = &*domain->Grid;
    const std::size_t before = body.HybridNodes.size();
    std::size_t found = 0;
    const std::uint32_t n = static_cast<std::uint32_t>(body.Nodes.size());
    for (std::uint32_t i = 0; i < n; ++i) {
        CMPMFENode& node = body.Nodes[i];
        if (node.OutOfGrid || !(node.Hybrid || node.ElementCount <= 5))
            continue;
        node.Hybrid = false;
        found += MakeHybridInContact(grid, body, i);
    }
    if (found > 0) {
        // Only the nodes of this call stay in the list.
        body.HybridNodes.erase(body.HybridNodes.begin(), body.HybridNodes.begin() + static_cast<std::ptrdiff_t>(before));
        body.HybridNodes.resize(found);
    }
}

void CFEMPStep::GridMomentumInitialFromFEMAgain(CDomain* domain, unsigned b)
{
    CBody& body = *domain->Bodies[b];
    CGrid* grid = &*domain->Grid;
    const std::uint32_t n = static_cast<std::uint32_t>(body.Nodes.size());
    for (std::uint32_t i = 0; i < n; ++i) {
        CMPMFENode& node = body.Nodes[i];
        if (node.OutOfGrid || node.ElementCount < 7)
            continue;
        unsigned cell = 0;
        if (!grid->InWhichCell(node.Position, cell)) {
            node.OutOfRegion = true;
            node.OutOfGrid = true;
            continue;
        }
        node.Cell = cell;
        const CBrickCell* c = grid->Cells[cell];
        if (!c || (c->HasParticle && !c->ContactFlag) || !CellInContact(grid, c))
            continue;
        node.Hybrid = true;
        // Maps without counting it again (it has its cell).
        const std::uint32_t out = body.OutOfGridCount;
        MapHexahedronNode(grid, body, i, MappedNodes(b));
        body.OutOfGridCount = out;
    }
}

void CFEMPStep::HybridAcceleration(CGrid* grid, std::uint16_t com, std::uint8_t count, double (&a)[3]) const
{
    a[0] = a[1] = a[2] = 0.0;
    for (unsigned k = 0; k < count; ++k) {
        const CGridNodeProperty* p = nullptr;
        const double w = HybridWeight(grid, com, k, p);
        if (!p)
            continue;
        for (int d = 0; d < 3; ++d)
            a[d] += w * p->Force[d];
    }
}

double CFEMPStep::HybridWeight(CGrid* grid, std::uint16_t com, unsigned k, const CGridNodeProperty*& prop) const
{
    prop = nullptr;
    const unsigned id = NodeIds[k];
    if (id >= grid->NumNode || !grid->Nodes[id])
        return 0.0;
    const CGridNodeProperty* p = grid->Nodes[id]->GetGridNodeByCom(com);
    // A node below the mass cut-off hands its force on too (see GridMotion).
    if (!p || !(p->Mass > 0.0))
        return 0.0;
    prop = p;
    const double hybrid = id < m_HybridMass.size() ? m_HybridMass[id] : 0.0;
    // The particles at the grid node take their share of its force (their
    // mass over the node's); the share of the body's mapped nodes goes to
    // its hybrid nodes there, each by the share of the hybrid mass it gave
    // the node. A node that gave it none (its shape value there is zero or
    // a rounding below it, on a node plane) takes none of it: over a hybrid
    // mass of rounding size such a value made a force of any size.
    if (hybrid > 0.0)
        return ShapeN[k] > 0.0 ? ShapeN[k] * (m_NodeMass[id] / p->Mass) / hybrid : 0.0;
    return ShapeN[k] / p->Mass;
}

void CFEMPStep::ForEachGridPoint(CDomain* domain, const std::function<void(const Point&)>& visit)
{
    CGrid* grid = &*domain->Grid;
    double weights[27];
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        CBody& body = *domain->Bodies[b];
        if (body.Deactive || body.ElementType != BodyCode::Hexahedra || body.HybridNodes.empty())
            continue;
        GatherHybridMass(grid, body, b);
        const std::uint16_t com = body.ComIDForContact;
        ForEachShapedNode(grid, body, body.HybridNodes, [&](CMPMFENode& node, std::uint8_t count) {
            // The weights of HybridAcceleration.
            for (unsigned k = 0; k < count; ++k) {
                const CGridNodeProperty* p = nullptr;
                weights[k] = HybridWeight(grid, com, k, p);
            }
            Point pt;
            pt.Com = com;
            pt.Mass = node.Mass;
            pt.Velocity = node.Velocity;
            pt.Count = count;
            pt.Ids = NodeIds;
            pt.N = ShapeN;
            pt.Weight = weights;
            visit(pt);
        });
        ClearHybridMass();
    }
}

void CFEMPStep::ClearHybridMass()
{
    for (std::uint32_t id : m_HybridMassNodes)
        m_HybridMass[id] = m_NodeMass[id] = 0.0;
    m_HybridMassNodes.clear();
}

void CFEMPStep::GatherHybridMass(CGrid* grid, CBody& body, unsigned b)
{
    ClearHybridMass();
    m_HybridMass.Grow(grid->NumNode);
    m_NodeMass.Grow(grid->NumNode);
    auto add = [&](CZeroedTable<double>& table, const CMPMFENode& node, std::uint8_t count, bool positiveOnly) {
        for (unsigned k = 0; k < count; ++k) {
            const unsigned id = NodeIds[k];
            if (id >= grid->NumNode || !grid->Nodes[id] || (positiveOnly && !(ShapeN[k] > 0.0)))
                continue;
            if (m_HybridMass[id] == 0.0 && m_NodeMass[id] == 0.0)
                m_HybridMassNodes.push_back(id);
            table[id] += ShapeN[k] * node.Mass;
        }
    };
    // The hybrid nodes whose forces reached the grid.
    ForEachShapedNode(grid, body, body.HybridNodes, [&](CMPMFENode& node, std::uint8_t count) {
        if (node.ElementCount != 0)
            add(m_HybridMass, node, count, true);
    });
    // The mass the body's nodes gave the grid in this step's mapping.
    ForEachShapedNode(grid, body, MappedNodes(b),
                      [&](CMPMFENode& node, std::uint8_t count) { add(m_NodeMass, node, count, false); });
}

void CFEMPStep::MappingNodalForceFromElementToGridNode(CDomain* domain, unsigned b, unsigned)
{
    CBody& body = *domain->Bodies[b];
    CGrid* grid = &*domain->Grid;
    const std::uint16_t com = body.ComIDForContact;
    ForEachShapedNode(grid, body, body.HybridNodes, [&](CMPMFENode& node, std::uint8_t count) {
        if (node.ElementCount == 0)
            return;
        for (unsigned k = 0; k < count; ++k) {
            if (NodeIds[k] >= grid->NumNode || !grid->Nodes[NodeIds[k]])
                continue;
            CGridNodeProperty* p = grid->Nodes[NodeIds[k]]->GetGridNodeByCom(com);
            if (!p)
                continue;
            for (int d = 0; d < 3; ++d)
                p->Force[d] += ShapeN[k] * node.NodalForce[d];
        }
        node.NodalForce[0] = node.NodalForce[1] = node.NodalForce[2] = 0.0;
    });
}

template <class Force>
void CFEMPStep::TakeMassShare(CGrid* grid, CBody& body, unsigned b, double minMass, Force force)
{
    const std::uint16_t com = body.ComIDForContact;
    ForEachShapedNode(grid, body, MappedNodes(b), [&](CMPMFENode& node, std::uint8_t count) {
        if (node.ElementCount == 0)
            return;
        for (unsigned k = 0; k < count; ++k) {
            const unsigned id = NodeIds[k];
            if (id >= grid->NumNode || !grid->Nodes[id])
                continue;
            const CGridNodeProperty* p = grid->Nodes[id]->GetGridNodeByCom(com);
            if (!p || !(p->Mass > minMass))
                continue;
            const double* F = force(id, *p);
            if (!F)
                continue;
            const double w = ShapeN[k] * node.Mass / p->Mass;
            for (int d = 0; d < 3; ++d)
                node.NodalForce[d] += w * F[d];
        }
    });
}

void CFEMPStep::MoveHybridNodes(CDomain* domain, unsigned b, bool withPosition)
{
    CBody& body = *domain->Bodies[b];
    CGrid* grid = &*domain->Grid;
    const std::uint16_t com = body.ComIDForContact;
    const bool usf = MPMScheme == 2;
    // This body's tables, gathered before any of its nodes moves (every
    // body has handed its forces to the grid by now).
    if (withPosition) {
        GatherHybridMass(grid, body, b);
        // Where no hybrid node of the body handed a force, the body's mapped
        // nodes take their mass share of the grid force (the force its
        // particles put there), as the particles take theirs.
        TakeMassShare(grid, body, b, 0.0, [&](unsigned id, const CGridNodeProperty& p) {
            return m_HybridMass[id] > 0.0 ? nullptr : p.Force;
        });
    }
    ForEachShapedNode(grid, body, body.HybridNodes, [&](CMPMFENode& node, std::uint8_t count) {
        double v[3], a[3];
        GridMotion(grid, com, count, v, a);
        if (withPosition) {
            // The grid nodes' forces came from the hybrid nodes, the
            // contact and the particles there: the particles take their
            // share, the hybrid nodes all the rest, whatever other surface
            // nodes lent the grid node mass.
            HybridAcceleration(grid, com, count, a);
            for (int d = 0; d < 3; ++d) {
                if (usf) {
                    if (!node.Fixed[d])
                        node.Position[d] += DTn1 * v[d];
                } else {
                    node.NewPosition[d] = node.Position[d] + DTn1 * v[d];
                }
            }
        }
        for (int d = 0; d < 3; ++d)
            node.Velocity[d] = node.Fixed[d] ? 0.0 : node.Velocity[d] + DTx * a[d];
    });
    if (withPosition)
        ClearHybridMass();
}

void CFEMPStep::TakeFollowForces(CDomain* domain, unsigned b, const CMPMContact& contact)
{
    TakeMassShare(&*domain->Grid, *domain->Bodies[b], b, 0.0,
                  [&](unsigned id, const CGridNodeProperty&) { return contact.FollowForce(id); });
}

void CFEMPStep::HoldOnGridFaces(CDomain* domain, unsigned b)
{
    CBody& body = *domain->Bodies[b];
    CGrid* grid = domain->Grid;
    if (body.Deactive || !grid)
        return;
    double plane[6];
    if (!HeldFacePlanes(*grid, plane))
        return;
    for (CMPMFENode& node : body.Nodes) {
        if (node.ElementCount == 0 || node.OutOfGrid)
            continue;
        // The faces that hold the node, per axis (0 low, 1 high, -1 none).
        int on[3] = {-1, -1, -1};
        bool fixedFace = false;
        for (int f = 0; f < 6; ++f) {
            const std::uint8_t code = grid->Boundary[f];
            if (code != 1 && code != 2 && code != 4)
                continue;
            const int a = f / 2;
            const double s = f % 2 == 0 ? -1.0 : 1.0; // outward along axis a
            if (s * (node.Position[a] - plane[f]) < 0.0)
                continue;
            // A one-sided face stops only a node that the step would move
            // into it (a fixed face it lies on already stopped it).
            const double ahead = node.Velocity[a] + (node.Mass > 0.0 ? DTx * node.NodalForce[a] / node.Mass : 0.0);
            if (code == 4 && (fixedFace || !(s * ahead > 0.0)))
                continue;
            node.Position[a] = plane[f];
            on[a] = f % 2;
            fixedFace = fixedFace || code == 1;
        }
        if (on[0] < 0 && on[1] < 0 && on[2] < 0)
            continue;
        for (int d = 0; d < 3; ++d) {
            // Each held axis once, to the face the grid's sums give it.
            const int f = grid->ReactionFace(on[0], on[1], on[2], d);
            if (f < 0)
                continue;
            // The face takes the momentum the node would have had along d
            // at the step's end (its velocity and this step's gain), over
            // the time the step advances.
            if (CalBoundaryForce && !node.Fixed[d] && DTn1 > 0.0)
                grid->BoundaryForce[f][d] -=
                    (node.Mass * node.Velocity[d] + (node.Mass > 0.0 ? DTx * node.NodalForce[d] : 0.0)) / DTn1;
            node.Velocity[d] = node.NodalForce[d] = 0.0;
        }
    }
}

void CFEMPStep::NodalGeometryUpdateForFEM(CDomain* domain, unsigned b)
{
    MoveHybridNodes(domain, b, true);
}

void CFEMPStep::NodalVelocityUpdateForFEM(CDomain* domain, unsigned b)
{
    MoveHybridNodes(domain, b, false);
}

void CFEMPStep::GetContactForceForHybridNode(CDomain* domain, unsigned b)
{
    CBody& body = *domain->Bodies[b];
    CGrid* grid = &*domain->Grid;
    ForEachShapedNode(grid, body, body.HybridNodes, [&](CMPMFENode& node, std::uint8_t count) {
        for (unsigned k = 0; k < count; ++k) {
            if (NodeIds[k] >= grid->NumNode || !grid->Nodes[NodeIds[k]])
                continue;
            CContactProperty* cp = grid->Nodes[NodeIds[k]]->GetContactProp();
            if (!cp || !cp->ContactFlag || cp->Map.size() == 0)
                continue;
            CContactGridNodeProperty* first = cp->Map.GetValue(0);
            const double* normal = first->GetNormalVectorPointer();
            if (!normal || !(first->Mass > grid->MassCutOff))
                continue;
            const double s = cp->GetDetMomentum() * ShapeN[k];
            for (int d = 0; d < 3; ++d)
                node.NodalForce[d] += s * normal[d];
        }
    });
}
