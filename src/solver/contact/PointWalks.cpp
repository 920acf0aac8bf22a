#include "solver/contact/PointWalks.h"

#include "solver/contact/ContactCommon.h"

#include "body/Body.h"
#include "domain/Domain.h"
#include "domain/Grid.h"
#include "material/MatGeneric.h"

#include <algorithm>
#include <cstddef>

using ContactDetail::ComponentOf;
using ContactDetail::PairOf;
using ContactDetail::StateMap;

namespace {

// A point reaches at most this many grid nodes.
const unsigned kMaxPointNodes = 27;

} // namespace

bool CMPMContact::PointPair(CContactProperty* cp, CContactGridNodeProperty*& A, CContactGridNodeProperty*& B,
                            std::uint16_t& kA, std::uint16_t& kB) const
{
    if (cp->ContactComs == 2)
        return PairOf(cp->Map, A, B, kA, kB);
    if (cp->ContactComs < 3 || !PointRulesForParticlePairsOnly)
        return false;
    // Beside a structure: the two particle bodies there, in the map's order.
    unsigned found = 0;
    StateMap& map = cp->Map;
    for (std::uint16_t k = map.begin(); k < map.end(); ++k) {
        CContactGridNodeProperty* s = map.GetValue(k);
        const std::uint16_t com = map.GetKey(k);
        if (!s->MayContact || !ParticlesOnly(com) || Handing(com))
            continue;
        if (++found > 2)
            return false;
        (found == 1 ? A : B) = s;
        (found == 1 ? kA : kB) = com;
    }
    return found == 2;
}

void CMPMContact::GatherPointVelocities(CDomain* domain, double dt, bool complete)
{
    CGrid* grid = domain->Grid;
    m_PointSides.assign(2 * ContactNodes.size(), PointSide());
    const double cutoff = grid->MassCutOff;
    // The contact nodes are listed in ascending order.
    auto contactIndex = [&](unsigned id) -> std::ptrdiff_t {
        auto it = std::lower_bound(ContactNodes.begin(), ContactNodes.end(), id);
        return it != ContactNodes.end() && *it == id ? it - ContactNodes.begin() : -1;
    };
    std::ptrdiff_t index[kMaxPointNodes];
    std::uint8_t count = 0;
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        CBody& body = *domain->Bodies[b];
        if (body.Deactive || body.ConstantVelocity || body.ElementType != 0)
            continue;
        // A rigid body's points move with the body, not each by its nodes.
        if (body.MatID >= 1 && body.MatID <= domain->MaterialNum && domain->Materials[body.MatID - 1] &&
            domain->Materials[body.MatID - 1]->Rigid)
            continue;
        ForEachPointInContactCells(grid, body, b, [&](CParticle& p) {
            grid->ShapeFunction(p.NaturalCoord, NodeIds, count, ShapeN, ShapeDx, ShapeDy, ShapeDz, 0, p.Cell);
            const std::uint16_t com = ComponentOf(p, body);
            // The point's acceleration, as its update will take it: each
            // node's force over its mass (above the mass cut-off); before
            // the forces are known, the mean over its contact nodes of
            // their gathered forces over their masses, and what those
            // nodes alone give it (known).
            double a[3] = {0.0, 0.0, 0.0}, w = 0.0;
            for (unsigned k = 0; k < count; ++k) {
                index[k] = -1;
                if (NodeIds[k] >= grid->NumNode || !grid->Nodes[NodeIds[k]])
                    continue;
                index[k] = contactIndex(NodeIds[k]);
                if (!complete && index[k] < 0)
                    continue;
                const CGridNodeProperty* q = grid->Nodes[NodeIds[k]]->GetGridNodeByCom(com);
                if (!q || !(q->Mass > cutoff))
                    continue;
                w += ShapeN[k];
                for (int d = 0; d < 3; ++d)
                    a[d] += ShapeN[k] * q->Force[d] / q->Mass;
            }
            const double known[3] = {a[0], a[1], a[2]};
            if (!complete && w > 0.0)
                for (double& x : a)
                    x /= w;
            for (unsigned k = 0; k < count; ++k) {
                if (index[k] < 0)
                    continue;
                CContactProperty* cp = grid->Nodes[NodeIds[k]]->GetContactProp();
                CContactGridNodeProperty *A, *B;
                std::uint16_t kA = 0, kB = 0;
                if (!cp || !PointPair(cp, A, B, kA, kB))
                    continue;
                const int side = com == kA ? 0 : (com == kB ? 1 : -1);
                if (side < 0)
                    continue;
                PointSide& ps = m_PointSides[2 * static_cast<std::size_t>(index[k]) + side];
                const double wm = ShapeN[k] * p.Mass;
                ps.Mass += wm;
                for (int d = 0; d < 3; ++d) {
                    ps.Momentum[d] += wm * (p.Velocity[d] + dt * a[d]);
                    ps.Known[d] += wm * (p.Velocity[d] + dt * known[d]);
                }
            }
        });
    }
}
