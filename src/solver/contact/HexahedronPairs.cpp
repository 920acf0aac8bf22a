// Two hexahedron bodies meeting at contact nodes: the normal forces of all
// such nodes found together, over the hybrid nodes that share them.

#include "solver/Contact.h"

#include "solver/contact/ContactCommon.h"

#include "body/Body.h"
#include "domain/Domain.h"
#include "domain/Grid.h"

#include <algorithm>
#include <cmath>

using ContactDetail::kEps;
using ContactDetail::PairOf;

bool CMPMContact::SurfaceHolds(unsigned id, const CContactGridNodeProperty& P, std::uint16_t k) const
{
    return HexahedronSurface && id < HexahedronSurface->size() &&
           (*HexahedronSurface)[id].MassOf(k) >= FollowSurfaceShare * P.Mass;
}

bool CMPMContact::JointHexahedronPair(const CGrid* grid, unsigned id, const CContactGridNodeProperty* A,
                                      const CContactGridNodeProperty* B, std::uint16_t kA, std::uint16_t kB,
                                      double dt) const
{
    // The hybrid nodes answer with shares of several nodes only with the
    // linear functions (with the wider ones a point's share of the contact
    // nodes does not tell how they move).
    // The solve judges a side that its hybrid nodes do not wholly hold by
    // its nodal velocity and holds it by a pull too. Held jointly where a
    // side was mostly the particles of its converted elements, two steel
    // cubes of hexahedra meeting at +-1 km/s with their faces on node planes
    // a cell apart climbed from 0.963 to 1.125 of the start as their face
    // layers turned into particles (0.3-0.6 us) and the watch stopped the
    // run; with the cells halved, at +-300 m/s they climbed to 1.048, and
    // offset by half a cube they left 0.150 v0 off the particle cubes.
    return GridPoints && !grid->GIMP && dt > 0.0 && DistanceType == 0 && HexahedraComponent(kA) &&
           HexahedraComponent(kB) && !A->ConstantRigid && !B->ConstantRigid && A->Mass > 0.0 && B->Mass > 0.0 &&
           SurfaceHolds(id, *A, kA) && SurfaceHolds(id, *B, kB);
}

void CMPMContact::GatherComponentMotion(const CDomain* domain)
{
    std::size_t coms = 0;
    for (unsigned b = 0; b < domain->BodyNum; ++b)
        coms = std::max<std::size_t>(coms, domain->Bodies[b]->ComIDForContact + 1u);
    m_ComponentMotion.assign(4 * coms, 0.0);
    for (unsigned b = 0; b < domain->BodyNum; ++b) {
        const CBody& body = *domain->Bodies[b];
        double* m = m_ComponentMotion.data() + 4 * body.ComIDForContact;
        auto add = [m](const auto& r) {
            for (int d = 0; d < 3; ++d)
                m[d] += r.Mass * r.Velocity[d];
            m[3] += r.Mass;
        };
        // A hexahedron body's converted elements move on as its particles.
        if (body.ElementType == BodyCode::Particles || body.ElementType == BodyCode::Hexahedra)
            for (std::size_t i = 0; i < std::min<std::size_t>(body.ParticleCount, body.Particles.size()); ++i)
                add(body.Particles[i]);
        if (body.ElementType == BodyCode::Hexahedra)
            for (std::size_t i = 0; i < std::min<std::size_t>(body.NodeCount, body.Nodes.size()); ++i)
                add(body.Nodes[i]);
    }
}

void CMPMContact::HexahedronPairsForcePass(CDomain* domain, double dt)
{
    for (unsigned id : m_HexahedronPairMarked)
        m_HexahedronPairMark[id] = 0;
    m_HexahedronPairMarked.clear();
    for (unsigned id : m_PairForceNodes)
        m_PairForceIndex[id] = 0;
    m_PairForceNodes.clear();
    m_PairForces.clear();
    if (!GridPoints)
        return;
    CGrid* grid = domain->Grid;
    // The two-component nodes whose mapped momenta part but whose bodies
    // may move into each other over the step join them.
    if (ApproachAtStepEnd) {
        std::size_t kept = 0;
        for (unsigned id : m_SeparatingNodes) {
            CContactProperty* cp = grid->Nodes[id]->GetContactProp();
            CContactGridNodeProperty *A, *B;
            std::uint16_t kA = 0, kB = 0;
            if (cp && !cp->ContactFlag && PairOf(cp->Map, A, B, kA, kB) && A->Normal &&
                JointHexahedronPair(grid, id, A, B, kA, kB, dt))
                m_HexahedronPairNodes.push_back(id);
            else
                m_SeparatingNodes[kept++] = id;
        }
        m_SeparatingNodes.resize(kept);
    }
    if (m_HexahedronPairNodes.empty())
        return;
    // The hybrid nodes that reach these nodes move by their own velocities
    // (CFEMPStep::MoveHybridNodes).
    m_HexahedronPairMark.Grow(grid->NumNode);
    for (unsigned id : m_HexahedronPairNodes)
        if (id < grid->NumNode && !m_HexahedronPairMark[id]) {
            m_HexahedronPairMark[id] = 1;
            m_HexahedronPairMarked.push_back(id);
        }
    m_Separating.clear();
    m_SeparatingIndex.Grow(grid->NumNode);
    for (unsigned id : m_HexahedronPairNodes) {
        CContactProperty* cp = grid->Nodes[id]->GetContactProp();
        CContactGridNodeProperty *A, *B;
        std::uint16_t kA = 0, kB = 0;
        if (!cp || !PairOf(cp->Map, A, B, kA, kB) || !A->Normal)
            continue;
        SeparatingState st;
        st.Id = id;
        for (int d = 0; d < 3; ++d)
            st.n[d] = A->Normal[d];
        st.Side[0].State = A;
        st.Side[0].Com = kA;
        st.Side[1].State = B;
        st.Side[1].Com = kB;
        m_SeparatingIndex[id] = static_cast<std::int32_t>(m_Separating.size()) + 1;
        m_Separating.push_back(st);
    }
    if (m_Separating.empty())
        return;

    // While the two bodies still close along a node's normal (their mean
    // velocities), the node holds their faces together, by a pull too: there
    // the impact goes on, and a face element that springs back must not
    // throw its face nodes back into its own body, where the two sides of
    // the next steps crush it from both ends and gain energy.
    GatherComponentMotion(domain);
    for (SeparatingState& st : m_Separating) {
        const std::size_t a = 4u * st.Side[0].Com, b = 4u * st.Side[1].Com;
        if (a + 3 >= m_ComponentMotion.size() || b + 3 >= m_ComponentMotion.size())
            continue;
        const double* A = m_ComponentMotion.data() + a;
        const double* B = m_ComponentMotion.data() + b;
        if (!(A[3] > 0.0 && B[3] > 0.0))
            continue;
        double close = 0.0;
        for (int d = 0; d < 3; ++d)
            close += (A[d] / A[3] - B[d] / B[3]) * st.n[d];
        st.Hold = close > 0.0;
    }

    // The hybrid nodes that reach a node of the pass on a side of their own
    // component, with those nodes in entries (index, side, shape value,
    // weight of the node's force in the point's acceleration).
    SeparatingEntry entries[kPointNodes];
    auto forEachPoint = [&](auto&& fn) {
        GridPoints->ForEachGridPoint(domain, [&](const CContactGridPoints::Point& pt) {
            const unsigned found = SeparatingEntriesOf(pt, true, entries);
            if (found > 0)
                fn(pt, found);
        });
    };

    // Each side's velocity at the node, as the next mapping takes it: the
    // mean, by their mass shares there, of its hybrid nodes' velocities
    // (kept per node and side in m_PairVelocity) and of the accelerations
    // the grid's forces give them (in the sides' PointMomentum).
    m_PairVelocity.assign(6 * m_Separating.size(), 0.0);
    forEachPoint([&](const CContactGridPoints::Point& pt, unsigned found) {
        double a[3] = {0.0, 0.0, 0.0};
        for (unsigned k = 0; k < pt.Count; ++k) {
            if (pt.Weight[k] == 0.0 || pt.Ids[k] >= grid->NumNode || !grid->Nodes[pt.Ids[k]])
                continue;
            const CGridNodeProperty* q = grid->Nodes[pt.Ids[k]]->GetGridNodeByCom(pt.Com);
            if (!q)
                continue;
            for (int d = 0; d < 3; ++d)
                a[d] += pt.Weight[k] * q->Force[d];
        }
        for (unsigned e = 0; e < found; ++e) {
            SeparatingSide& side = m_Separating[entries[e].Index].Side[entries[e].Side];
            double* v = m_PairVelocity.data() + 6 * entries[e].Index + 3 * entries[e].Side;
            const double wm = entries[e].N * pt.Mass;
            side.PointMass += wm;
            for (int d = 0; d < 3; ++d) {
                v[d] += wm * pt.Velocity[d];
                side.PointMomentum[d] += wm * a[d];
            }
        }
    });
    // A side whose hybrid nodes hold all its mass at the node is judged by
    // them; any other by its nodal velocity and force. The rate of approach
    // is taken at the end of the step where the two sides approach now (the
    // force does the negative work of an inelastic stop), elsewhere on
    // average over the step (no work): so the forces never do positive
    // work, whatever share of each node's force a hybrid node takes.
    bool approach = false;
    for (std::size_t i = 0; i < m_Separating.size(); ++i) {
        SeparatingState& st = m_Separating[i];
        double v[2][3], a[2][3];
        for (int s = 0; s < 2; ++s) {
            SeparatingSide& side = st.Side[s];
            const double M = side.State->Mass;
            side.Points = std::fabs(side.PointMass - M) <= 1.0e-9 * M;
            const double* pv = m_PairVelocity.data() + 6 * i + 3 * s;
            for (int d = 0; d < 3; ++d) {
                v[s][d] = side.Points ? pv[d] / side.PointMass : side.State->Momentum[d] / M;
                a[s][d] = side.Points ? side.PointMomentum[d] / side.PointMass : side.State->Force[d] / M;
            }
        }
        double now = 0.0, rate = 0.0;
        for (int d = 0; d < 3; ++d) {
            now += (v[0][d] - v[1][d]) * st.n[d];
            rate += (a[0][d] - a[1][d]) * st.n[d];
        }
        // The horizon of the node's rate (kept in Next until the solve).
        st.Next = dt;
        st.Rate = now + st.Next * rate;
        approach = approach || st.Rate > 0.0 || (st.Hold && st.Rate != 0.0);
    }
    if (approach) {
        // How the normal forces change the rates: the force at node j moves
        // a hybrid node by its weight there, and the hybrid node moves its
        // side's velocity at node i by its mass share (the first side takes
        // -Fn n, the second +Fn n); a side judged by its nodal velocity
        // takes its node's force over its mass.
        m_SeparatingRowSize = 27;
        if (m_SeparatingRows.size() < m_Separating.size() * m_SeparatingRowSize)
            m_SeparatingRows.resize(m_Separating.size() * m_SeparatingRowSize);
        for (std::uint32_t i = 0; i < m_Separating.size(); ++i)
            for (int s = 0; s < 2; ++s)
                if (!m_Separating[i].Side[s].Points)
                    AddToSeparatingRow(i, i, -m_Separating[i].Next / m_Separating[i].Side[s].State->Mass);
        forEachPoint([&](const CContactGridPoints::Point& pt, unsigned found) {
            for (unsigned e = 0; e < found; ++e) {
                const SeparatingState& at = m_Separating[entries[e].Index];
                const SeparatingSide& side = at.Side[entries[e].Side];
                if (!side.Points)
                    continue;
                const double tau = entries[e].Side == 0 ? 1.0 : -1.0;
                const double w = at.Next * entries[e].N * pt.Mass / side.PointMass;
                for (unsigned f = 0; f < found; ++f) {
                    const SeparatingState& by = m_Separating[entries[f].Index];
                    const double sigma = entries[f].Side == 0 ? -1.0 : 1.0;
                    const double nn = at.n[0] * by.n[0] + at.n[1] * by.n[1] + at.n[2] * by.n[2];
                    AddToSeparatingRow(entries[f].Index, entries[e].Index, tau * sigma * nn * w * entries[f].W);
                }
            }
        });
        SolveSeparatingForces();
        m_PairForceIndex.Grow(grid->NumNode);
        for (const SeparatingState& st : m_Separating) {
            if (!(std::fabs(st.Fn) * dt > kEps))
                continue;
            CGridPoint* node = grid->Nodes[st.Id];
            PairForce f;
            f.Com[0] = st.Side[0].Com;
            f.Com[1] = st.Side[1].Com;
            ApplyPairForce(node, st.Side[0].State, st.Side[1].State, st.Side[0].Com, st.Side[1].Com, st.n, st.Fn,
                           dt, f.F);
            // The forces are kept: the hybrid nodes book the kinetic energy
            // they take as heat (CFEMPStep::BookPairContactHeat).
            f.Pull = st.Fn < 0.0;
            m_PairForces.push_back(f);
            m_PairForceIndex[st.Id] = static_cast<std::int32_t>(m_PairForces.size());
            m_PairForceNodes.push_back(st.Id);
        }
    }
    for (const SeparatingState& st : m_Separating)
        m_SeparatingIndex[st.Id] = 0;
    m_Separating.clear();
}
