// The coupled step's node phases of bar and membrane bodies: mapping to the
// grid, forces to the grid, the grid's answer to the mapping and the motion.
// Its other rooms: FEMPStepStructural.cpp (element strains, stresses and node
// forces of bars and membranes), FEMPStepFaces.cpp (the grid's faces on the
// nodes), FEMPStepHybrid.cpp (hexahedron nodes: mapping, hybrid nodes and
// their operations) and FEMPStepConvert.cpp (elements turned to particles).

#include "solver/step/FEMPStep.h"

#include "body/Body.h"
#include "domain/BrickCell.h"
#include "domain/Domain.h"
#include "domain/Grid.h"
#include "domain/GridNode.h"
#include "input/ParseXMP.h"
#include "solver/Solver.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace {

inline bool Structural(const CBody& body)
{
    return body.ElementType >= 1 && body.ElementType <= 99;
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
#pragma GCC unroll 3
        for (int d = 0; d < 3; ++d)
            a[d] += w * p->Force[d];
        // A node below the mass cut-off (a node at the edge of the point's
        // reach, whose share of its mass is a trace) passes its
        // acceleration, not its velocity: its force is the share the points
        // there put on it, and dropped it was lost to the bodies' momentum.
        if (!(p->Mass > cutOff))
            continue;
#pragma GCC unroll 3
        for (int d = 0; d < 3; ++d)
            v[d] += w * p->Momentum[d];
    }
}

namespace {

// A hexahedron surface node's shape value at a grid node from which it
// bounds the surface there (SurfaceShare::Box).
const double kReach = 0.1;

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

bool CFEMPStep::MapNode(CGrid* grid, CBody& body, std::uint32_t i, std::uint16_t com, bool hexahedron)
{
    CMPMFENode& node = body.Nodes[i];
    unsigned cell = 0;
    // The face rule. A hexahedron node on a face of the box (a quarter
    // model's symmetry plane, say) that moves past it by less than a cell is
    // mapped on the face, as it would be mapped in the box one cell wider;
    // it leaves the grid a cell out, where it would leave that box. A bar or
    // membrane node leaves the grid as it leaves the box.
    double at[3] = {node.Position[0], node.Position[1], node.Position[2]};
    if (!grid->InWhichCell(at, cell) &&
        !(hexahedron && OnFaceOfBox(grid, node.Position, at) && grid->InWhichCell(at, cell))) {
        node.OutOfRegion = true;
        node.OutOfGrid = true;
        ++body.OutOfGridCount;
        return false;
    }
    node.Cell = cell;
    CBrickCell* c = grid->Cells[cell];
    grid->MarkCell(cell, c);
    c->HasParticle = true;
    const double* x0 = grid->Nodes[c->Node[0]]->Position;
#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k)
        node.NaturalCoord[k] = (at[k] - x0[k]) * grid->NaturalScale[k] - 1.0;
    std::uint8_t count = 0;
    grid->ShapeFunction(node.NaturalCoord, NodeIds, count, ShapeN, ShapeDx, ShapeDy, ShapeDz, 0, cell);
    for (unsigned k = 0; k < count; ++k) {
        if (NodeIds[k] >= grid->NumNode || !grid->Nodes[NodeIds[k]])
            continue;
        grid->MarkNode(NodeIds[k]);
        CGridNodeProperty* p = grid->Nodes[NodeIds[k]]->FirstGetGridNodeByCom(com, false, false);
        const double wm = ShapeN[k] * node.Mass;
        p->Mass += wm;
#pragma GCC unroll 3
        for (int d = 0; d < 3; ++d)
            p->Momentum[d] += wm * node.Velocity[d];
        if (hexahedron && node.Surface && wm > 0.0 && NodeIds[k] < m_Surface.size()) {
            CMPMContact::SurfaceShare& share = m_Surface[NodeIds[k]];
            if (share.Mass == 0.0) {
                m_SurfaceNodes.push_back(NodeIds[k]);
                share.FirstCom = com;
            }
            share.Mass += wm;
            if (share.FirstCom == com)
                share.FirstComMass += static_cast<float>(wm);
#pragma GCC unroll 3
            for (int d = 0; d < 3; ++d)
                share.Moment[d] += wm * at[d];
            // The box holds the nodes that reach the grid node by a fair
            // share: a node on a grid plane gives the plane's neighbour a
            // weight of rounding size on one side only, and a node a trace
            // past a plane as it moves would widen the box by a cell for a
            // step (counted, the box of one corner of a bar's section grew
            // by a cell and the bars took opposite sideways velocities of
            // 4e-3 v0).
            if (ShapeN[k] > kReach) {
#pragma GCC unroll 3
                for (int d = 0; d < 3; ++d) {
                    share.Box[d] = share.Boxed ? std::min(share.Box[d], at[d]) : at[d];
                    share.Box[d + 3] = share.Boxed ? std::max(share.Box[d + 3], at[d]) : at[d];
                }
                share.Boxed = true;
            }
        }
    }
    return true;
}

void CFEMPStep::GridMomentumInitial(CDomain* domain, unsigned b)
{
    CBody& body = *domain->Bodies[b];
    if (body.Deactive)
        return;
    CGrid* grid = &*domain->Grid;
    const std::uint32_t n = static_cast<std::uint32_t>(body.Nodes.size());
    for (std::uint32_t i = 0; i < n; ++i) {
        CMPMFENode& node = body.Nodes[i];
        if (MPMScheme == MPMUpdate::USF)
            node.NodalForce[0] = node.NodalForce[1] = node.NodalForce[2] = 0.0;
        if (node.OutOfGrid)
            continue;
        // The node keeps its own velocity next to a fixed face, as a
        // particle does: the grid's boundary rules act on the grid nodes.
        MapNode(grid, body, i, Component(body, i), false);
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
    // The solution's damping acts on bar and hexahedron nodes; membranes
    // take none.
    const bool damped = DampingOn && body.ElementType != BodyCode::Membranes;
    const std::uint32_t n = static_cast<std::uint32_t>(body.Nodes.size());
    for (std::uint32_t i = 0; i < n; ++i) {
        CMPMFENode& node = body.Nodes[i];
        if (node.ElementCount == 0 || node.OutOfGrid)
            continue;
        double e[3];
        for (int d = 0; d < 3; ++d) {
            e[d] = gravityOn ? gravity[d] * node.Mass : 0.0;
            if (damped)
                e[d] -= Damping * node.Velocity[d];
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
        if (MPMScheme != MPMUpdate::USF)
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
    const bool usf = MPMScheme == MPMUpdate::USF;
    if (BookInstant)
        body.KineticShift = 0.0;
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
    // The body's kinetic energy of the instant, less 1/2 m v.v of the new
    // velocities (see CBody::KineticShift).
    double shift = 0.0;
    const std::uint32_t n = static_cast<std::uint32_t>(body.Nodes.size());
    for (std::uint32_t i = 0; i < n; ++i) {
        CMPMFENode& node = body.Nodes[i];
        if (node.OutOfGrid)
            continue;
        grid->ShapeFunction(node.NaturalCoord, NodeIds, count, ShapeN, ShapeDx, ShapeDy, ShapeDz, 0, node.Cell);
        const double u[3] = {node.Velocity[0], node.Velocity[1], node.Velocity[2]};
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
        const double* w = node.Velocity;
        shift += 0.5 * node.Mass * (w[0] * (u[0] - w[0]) + w[1] * (u[1] - w[1]) + w[2] * (u[2] - w[2]));
    }
    if (BookInstant)
        body.KineticShift = shift;
    if (!m_OwnNodes.empty())
        TakeFaceStopsFromSharers(grid, body);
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
