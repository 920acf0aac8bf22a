// The grid's faces on the nodes of the coupled step: the planes the fixed,
// slip and one-sided faces hold, a node stopped on them with the momentum
// its stop takes, the one-sided faces' stops of the grid nodes, and the
// nodes held on the faces before their integration.

#include "solver/step/FEMPStep.h"

#include "body/Body.h"
#include "domain/Domain.h"
#include "domain/Grid.h"
#include "domain/GridNode.h"

#include <algorithm>
#include <cstddef>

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

int CFEMPStep::FaceHolds(const CGrid& grid, const double (&plane)[6], const CMPMFENode& node, int (&face)[3]) const
{
    // The faces that hold the node, per axis (0 low, 1 high, -1 none).
    int on[3] = {-1, -1, -1};
    bool fixedFace = false;
    for (int f = 0; f < 6; ++f) {
        const std::uint8_t code = grid.Boundary[f];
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
        // The node stays where its velocity took it, within a step's
        // motion past the face (the mapping puts such a node on the face).
        // Put back on the plane, it crushed its elements by that motion
        // with no velocity to match: their stresses and energy booked a
        // compression the step never made, and a Johnson-Cook cube
        // striking a slip face at 1 km/s gained 4 % (two fifths of a
        // cell off the node planes: ran away).
        on[a] = f % 2;
        fixedFace = fixedFace || code == 1;
    }
    int held = 0;
    for (int d = 0; d < 3; ++d) {
        // Each held axis once, to the face the grid's sums give it.
        face[d] = on[0] < 0 && on[1] < 0 && on[2] < 0 ? -1 : grid.ReactionFace(on[0], on[1], on[2], d);
        held += face[d] >= 0 ? 1 : 0;
    }
    return held;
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
        int face[3];
        if (FaceHolds(*grid, plane, node, face) == 0)
            continue;
        for (int d = 0; d < 3; ++d) {
            const int f = face[d];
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
