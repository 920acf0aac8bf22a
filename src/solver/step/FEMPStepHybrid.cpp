// Hexahedron bodies in the coupled step: their surface and transition nodes
// mapped to the grid, the hybrid nodes found where a body meets another,
// their element forces handed to the grid and their motion with it, and the
// hybrid nodes as the contact's points.

#include "solver/step/FEMPStep.h"

#include "body/Body.h"
#include "domain/BrickCell.h"
#include "domain/Domain.h"
#include "domain/Grid.h"
#include "domain/GridNode.h"
#include "material/MatPlastic.h"

#include <algorithm>
#include <cstddef>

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

void CFEMPStep::MapHexahedronNode(CGrid* grid, CBody& body, std::uint32_t i, std::vector<std::uint32_t>& mapped)
{
    if (MapNode(grid, body, i, body.ComIDForContact, true))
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
    // The mass the body's nodes gave the grid in this step's mapping, but
    // for the transition nodes that take their own share.
    ForEachShapedNode(grid, body, MappedNodes(b), [&](CMPMFENode& node, std::uint8_t count) {
        if (!TakesOwnGridShare(node))
            add(m_NodeMass, node, count, false);
    });
}

bool CFEMPStep::TakesOwnGridShare(const CMPMFENode& node) const
{
    return TransitionNodesOnGrid && node.Transition && !node.Hybrid && node.ElementCount != 0;
}

void CFEMPStep::MappingNodalForceFromElementToGridNode(CDomain* domain, unsigned b, unsigned)
{
    CBody& body = *domain->Bodies[b];
    NodeForcesToGrid(&*domain->Grid, body, body.HybridNodes, false);
}

void CFEMPStep::TransitionForcesToGrid(CDomain* domain, unsigned b)
{
    CBody& body = *domain->Bodies[b];
    NodeForcesToGrid(&*domain->Grid, body, body.TransitionNodes, true);
}

// Hands the element forces of the listed nodes (those still in an element;
// hybrid ones left out when asked) to the grid nodes of their body's
// component by their shape values, and clears them.
void CFEMPStep::NodeForcesToGrid(CGrid* grid, CBody& body, const std::vector<std::uint32_t>& list, bool skipHybrid)
{
    const std::uint16_t com = body.ComIDForContact;
    ForEachShapedNode(grid, body, list, [&](CMPMFENode& node, std::uint8_t count) {
        if (node.ElementCount == 0 || (skipHybrid && node.Hybrid))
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

void CFEMPStep::LendGridVelocity(CDomain* domain, unsigned b, TransitionVelocity which)
{
    CBody& body = *domain->Bodies[b];
    CGrid* grid = &*domain->Grid;
    const std::uint16_t com = body.ComIDForContact;
    if (m_TransitionVelocities.size() <= b)
        m_TransitionVelocities.resize(b + 1);
    std::vector<double>& kept = m_TransitionVelocities[b];
    if (which == TransitionVelocity::Grid)
        kept.clear();
    std::size_t j = 0;
    ForEachShapedNode(grid, body, body.TransitionNodes, [&](CMPMFENode& node, std::uint8_t count) {
        if (node.ElementCount == 0 || node.Hybrid)
            return;
        if (which == TransitionVelocity::Grid) {
            double v[3], a[3];
            GridMotion(grid, com, count, v, a);
            for (int d = 0; d < 3; ++d) {
                kept.push_back(node.Velocity[d]);
                kept.push_back(v[d]);
                node.Velocity[d] = v[d];
            }
            return;
        }
        for (int d = 0; d < 3 && j + 1 < kept.size(); ++d, j += 2) {
            if (which == TransitionVelocity::Own) {
                node.Velocity[d] = kept[j];
            } else {
                kept[j] = node.Velocity[d];
                node.Velocity[d] = kept[j + 1];
            }
        }
    });
}

void CFEMPStep::MoveTransitionNodesWithGrid(CGrid* grid, CBody& body)
{
    const std::uint16_t com = body.ComIDForContact;
    ForEachShapedNode(grid, body, body.TransitionNodes, [&](CMPMFENode& node, std::uint8_t count) {
        if (node.ElementCount == 0 || node.Hybrid || !(node.Mass > 0.0))
            return;
        double v[3], a[3];
        GridMotion(grid, com, count, v, a);
        for (int d = 0; d < 3; ++d)
            if (!node.Fixed[d])
                node.Position[d] += DTn1 * (v[d] - node.Velocity[d] - DTx * node.NodalForce[d] / node.Mass);
    });
}

template <class Force>
void CFEMPStep::TakeMassShare(CGrid* grid, CBody& body, unsigned b, double minMass, Force force, bool ownShare)
{
    const std::uint16_t com = body.ComIDForContact;
    ForEachShapedNode(grid, body, MappedNodes(b), [&](CMPMFENode& node, std::uint8_t count) {
        if (node.ElementCount == 0)
            return;
        const bool own = ownShare && TakesOwnGridShare(node);
        for (unsigned k = 0; k < count; ++k) {
            const unsigned id = NodeIds[k];
            if (id >= grid->NumNode || !grid->Nodes[id])
                continue;
            const CGridNodeProperty* p = grid->Nodes[id]->GetGridNodeByCom(com);
            if (!p || !(p->Mass > minMass))
                continue;
            const double* F = own ? p->Force : force(id, *p);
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
    const bool usf = MPMScheme == MPMUpdate::USF;
    // This body's tables, gathered before any of its nodes moves (every
    // body has handed its forces to the grid by now).
    if (withPosition) {
        GatherHybridMass(grid, body, b);
        // Where no hybrid node of the body handed a force, the body's mapped
        // nodes take their mass share of the grid force (the force its
        // particles put there), as the particles take theirs. The transition
        // nodes among the particles take theirs wherever they reach, beside
        // hybrid nodes too: they move with the grid and their elements read
        // its velocity, so their own velocity must gain what the grid's does,
        // or the next mapping hands the lag back to it. (With linear
        // functions the hybrid nodes took their share where both reach: a
        // sphere striking hexahedra of half a cell off the node planes gained
        // 11 % from the struck elements' conversion on.)
        TakeMassShare(
            grid, body, b, 0.0,
            [&](unsigned id, const CGridNodeProperty& p) { return m_HybridMass[id] > 0.0 ? nullptr : p.Force; },
            true);
        if (TransitionNodesOnGrid)
            MoveTransitionNodesWithGrid(grid, body);
    }
    double shift = 0.0;
    double plane[6];
    const bool held = BookInstant && HeldFacePlanes(*grid, plane);
    ForEachShapedNode(grid, body, body.HybridNodes, [&](CMPMFENode& node, std::uint8_t count) {
        double v[3], a[3];
        GridMotion(grid, com, count, v, a);
        // A node that reaches a contact node where two hexahedron bodies
        // meet moves by its own new velocity: there the contact made the
        // two bodies' velocities alike as their hybrid nodes carry them,
        // not their grid velocities, and moved with the grid the two faces
        // would drift apart while their velocities were alike.
        bool own = false;
        if (withPosition && HexahedronPairs)
            for (unsigned k = 0; k < count && !own; ++k)
                own = ShapeN[k] > 0.0 && HexahedronPairs->HexahedronPairNode(NodeIds[k]);
        if (withPosition) {
            // The grid nodes' forces came from the hybrid nodes, the
            // contact and the particles there: the particles take their
            // share, the hybrid nodes all the rest, whatever other surface
            // nodes lent the grid node mass.
            HybridAcceleration(grid, com, count, a);
            if (own) {
                for (int d = 0; d < 3; ++d)
                    v[d] = node.Fixed[d] ? 0.0 : node.Velocity[d] + DTx * a[d];
                RecordPairWork(grid, body, b, node, count, a);
            }
            for (int d = 0; d < 3; ++d) {
                if (usf) {
                    if (!node.Fixed[d])
                        node.Position[d] += DTn1 * v[d];
                } else {
                    node.NewPosition[d] = node.Position[d] + DTn1 * v[d];
                }
            }
        }
        const double u[3] = {node.Velocity[0], node.Velocity[1], node.Velocity[2]};
        for (int d = 0; d < 3; ++d)
            node.Velocity[d] = node.Fixed[d] ? 0.0 : node.Velocity[d] + DTx * a[d];
        // The node's own update (CFEMStep::NodeMomentumUpdate) books its
        // kinetic shift from the velocity this gives it: the share of the
        // grid's gain, 1/2 m v''.(v - v') with v'' the velocity its own force
        // then gives it, is booked here. A held face stops it along the axes
        // it holds (v'' = 0 there, HoldOnGridFaces); a node without elements
        // takes no update of its own.
        if (BookInstant && node.Mass > 0.0) {
            const bool own = node.ElementCount != 0;
            int face[3] = {-1, -1, -1};
            if (held && own)
                FaceHolds(*grid, plane, node, face);
            for (int d = 0; d < 3; ++d)
                if (!node.Fixed[d] && face[d] < 0)
                    shift += 0.5 * node.Mass * (node.Velocity[d] + (own ? DTx * node.NodalForce[d] / node.Mass : 0.0)) *
                             (u[d] - node.Velocity[d]);
        }
    });
    body.KineticShift += shift;
    if (withPosition)
        ClearHybridMass();
}

void CFEMPStep::RecordPairWork(CGrid* grid, const CBody& body, unsigned b, const CMPMFENode& node, std::uint8_t count,
                               const double (&a)[3])
{
    const std::uint16_t com = body.ComIDForContact;
    // Per kind (0 pushes, 1 pulls) the acceleration the pair forces gave.
    double ac[2][3] = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
    bool took[2] = {false, false};
    for (unsigned k = 0; k < count; ++k) {
        bool pull = false;
        const double* F = HexahedronPairs->HexahedronPairForce(NodeIds[k], com, pull);
        if (!F)
            continue;
        const CGridNodeProperty* p = nullptr;
        const double w = HybridWeight(grid, com, k, p);
        if (!p)
            continue;
        took[pull] = true;
        for (int d = 0; d < 3; ++d)
            ac[pull][d] += w * F[d];
    }
    if (!took[0] && !took[1])
        return;
    PairWork pw;
    pw.Body = b;
    pw.Node = static_cast<std::uint32_t>(&node - body.Nodes.data());
    pw.Mass = node.Mass;
    // The pushes are booked at the node's first step of contact only.
    if (m_PairStep.size() <= b)
        m_PairStep.resize(b + 1u);
    std::vector<std::uint32_t>& last = m_PairStep[b];
    if (last.size() < body.Nodes.size())
        last.resize(body.Nodes.size(), 0u);
    const bool arrives = last[pw.Node] == 0u || last[pw.Node] + 1u < m_PairStepNumber;
    last[pw.Node] = m_PairStepNumber;
    pw.Took[0] = took[0] && arrives;
    pw.Took[1] = took[1];
    if (!pw.Took[0] && !pw.Took[1])
        return;
    // Each kind's part of the node's kinetic energy change: its impulse
    // over the mean of the velocities into and out of the step (with every
    // force the node takes, so that the parts sum to the change).
    for (int d = 0; d < 3; ++d) {
        if (node.Fixed[d])
            continue;
        pw.Mean[d] = node.Velocity[d] + 0.5 * DTx * a[d];
        for (int kind = 0; kind < 2; ++kind) {
            pw.Impulse[kind][d] = node.Mass * DTx * ac[kind][d];
            pw.Work[kind] += pw.Impulse[kind][d] * pw.Mean[d];
        }
    }
    m_PairWork.push_back(pw);
}

void CFEMPStep::BookPairContactHeat(CDomain* domain)
{
    ++m_PairStepNumber;
    if (m_PairWork.empty())
        return;
    // The heat goes to the nodes by the kinetic energy of the impulse each
    // took, each node's share to its elements alike.
    auto share = [](const PairWork& pw, int kind) {
        const double* I = pw.Impulse[kind];
        return pw.Took[kind] && pw.Mass > 0.0 ? (I[0] * I[0] + I[1] * I[1] + I[2] * I[2]) / pw.Mass : 0.0;
    };
    // Pushes and pulls apart (a node may take both, from two grid nodes,
    // and each loss is booked once): per kind the heat per unit of share.
    double perShare[2] = {0.0, 0.0};
    for (int kind = 0; kind < 2; ++kind) {
        // The work summed over both sides, with a net impulse (a share of
        // the force the particles at a node took) counted at the nodes' mean
        // velocity, so that it is the same in every frame.
        double work = 0.0, mass = 0.0, impulse[3] = {0.0, 0.0, 0.0}, moment[3] = {0.0, 0.0, 0.0}, weight = 0.0;
        for (const PairWork& pw : m_PairWork) {
            if (!pw.Took[kind])
                continue;
            work += pw.Work[kind];
            mass += pw.Mass;
            for (int d = 0; d < 3; ++d) {
                impulse[d] += pw.Impulse[kind][d];
                moment[d] += pw.Mass * pw.Mean[d];
            }
        }
        if (mass > 0.0)
            for (int d = 0; d < 3; ++d)
                work -= impulse[d] * moment[d] / mass;
        if (!(work < 0.0))
            continue;
        for (const PairWork& pw : m_PairWork)
            if (domain->Bodies[pw.Body]->Nodes[pw.Node].ElementCount != 0)
                weight += share(pw, kind);
        if (weight > 0.0)
            perShare[kind] = -work / weight;
    }
    if (!(perShare[0] > 0.0) && !(perShare[1] > 0.0)) {
        m_PairWork.clear();
        return;
    }
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        CBody& body = *domain->Bodies[b];
        const bool pushes = perShare[0] > 0.0 && TakesPlasticWork(domain->Materials[body.MatID - 1]);
        const std::size_t n = body.Nodes.size();
        bool any = false;
        for (const PairWork& pw : m_PairWork)
            any = any || (pw.Body == b && ((pushes && pw.Took[0]) || (perShare[1] > 0.0 && pw.Took[1])));
        if (!any)
            continue;
        m_NodeHeat.assign(n, 0.0);
        m_NodeElements.assign(n, 0u);
        for (const PairWork& pw : m_PairWork)
            if (pw.Body == b && pw.Node < n && body.Nodes[pw.Node].ElementCount != 0)
                m_NodeHeat[pw.Node] += (pushes ? perShare[0] * share(pw, 0) : 0.0) + perShare[1] * share(pw, 1);
        for (const CHexahedronElement& h : body.Hexahedra)
            if (!h.Converted && h.GaussPoint)
                for (std::uint32_t a : h.Node)
                    if (a < n)
                        ++m_NodeElements[a];
        for (CHexahedronElement& h : body.Hexahedra) {
            if (h.Converted || !h.GaussPoint)
                continue;
            for (std::uint32_t a : h.Node)
                if (a < n && m_NodeHeat[a] > 0.0)
                    h.GaussPoint->InternalEnergy += m_NodeHeat[a] / m_NodeElements[a];
        }
    }
    m_PairWork.clear();
}

void CFEMPStep::BookFollowHeat(CDomain* domain, unsigned b, const CMPMContact& contact)
{
    CBody& body = *domain->Bodies[b];
    if (body.MatID < 1 || body.MatID > domain->MaterialNum || !TakesPlasticWork(domain->Materials[body.MatID - 1]))
        return;
    CGrid* grid = &*domain->Grid;
    const std::uint16_t com = body.ComIDForContact;
    const std::size_t n = body.Nodes.size();
    if (m_FollowNodeHeat.size() < n)
        m_FollowNodeHeat.resize(n, 0.0);
    std::vector<std::uint32_t>& heated = m_HeatedNodes;
    heated.clear();
    ForEachShapedNode(grid, body, MappedNodes(b), [&](CMPMFENode& node, std::uint8_t count) {
        if (node.ElementCount == 0)
            return;
        double heat = 0.0;
        for (unsigned k = 0; k < count; ++k) {
            double mass = 0.0;
            const double h = contact.FollowHeatAt(NodeIds[k], com, mass);
            if (h > 0.0 && mass > 0.0)
                heat += h * ShapeN[k] * node.Mass / mass;
        }
        if (heat > 0.0) {
            const std::uint32_t i = static_cast<std::uint32_t>(&node - body.Nodes.data());
            if (m_FollowNodeHeat[i] == 0.0)
                heated.push_back(i);
            m_FollowNodeHeat[i] += heat;
        }
    });
    if (heated.empty())
        return;
    // The elements of a mapped (surface) node are surface elements.
    if (m_FollowNodeElements.size() < n)
        m_FollowNodeElements.resize(n, 0u);
    for (std::uint32_t e : body.SurfaceElements)
        if (e < body.Hexahedra.size() && !body.Hexahedra[e].Converted && body.Hexahedra[e].GaussPoint)
            for (std::uint32_t a : body.Hexahedra[e].Node)
                if (a < n && m_FollowNodeHeat[a] > 0.0)
                    ++m_FollowNodeElements[a];
    for (std::uint32_t e : body.SurfaceElements) {
        if (e >= body.Hexahedra.size())
            continue;
        CHexahedronElement& h = body.Hexahedra[e];
        if (h.Converted || !h.GaussPoint)
            continue;
        for (std::uint32_t a : h.Node)
            if (a < n && m_FollowNodeHeat[a] > 0.0 && m_FollowNodeElements[a] > 0)
                h.GaussPoint->InternalEnergy += m_FollowNodeHeat[a] / m_FollowNodeElements[a];
    }
    for (std::uint32_t i : heated) {
        m_FollowNodeHeat[i] = 0.0;
        m_FollowNodeElements[i] = 0u;
    }
}

void CFEMPStep::TakeFollowForces(CDomain* domain, unsigned b, const CMPMContact& contact)
{
    TakeMassShare(&*domain->Grid, *domain->Bodies[b], b, 0.0,
                  [&](unsigned id, const CGridNodeProperty&) { return contact.FollowForce(id); });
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
