// The two-component nodes whose mapped momenta part but whose bodies would
// move into each other over the step: one joint solve for their normal
// forces, never a pull, over the points that share them.

#include "solver/Contact.h"

#include "solver/contact/ContactCommon.h"
#include "solver/contact/PointWalks.h"

#include "body/Body.h"
#include "domain/Domain.h"
#include "domain/Grid.h"
#include "material/MatGeneric.h"

#include <algorithm>
#include <cmath>

using ContactDetail::ComponentOf;
using ContactDetail::kEps;
using ContactDetail::PairOf;

unsigned CMPMContact::SeparatingEntriesOf(const CContactGridPoints::Point& pt, bool positiveOnly,
                                          SeparatingEntry (&entries)[kPointNodes]) const
{
    unsigned found = 0;
    for (unsigned k = 0; k < pt.Count && found < kPointNodes; ++k) {
        if (pt.Ids[k] >= m_SeparatingIndex.size() || (positiveOnly && !(pt.N[k] > 0.0)))
            continue;
        const std::int32_t si = m_SeparatingIndex[pt.Ids[k]] - 1;
        if (si < 0)
            continue;
        const SeparatingState& st = m_Separating[static_cast<std::size_t>(si)];
        const int side = st.Side[0].Com == pt.Com ? 0 : (st.Side[1].Com == pt.Com ? 1 : -1);
        if (side < 0)
            continue;
        entries[found++] = {static_cast<std::uint32_t>(si), static_cast<std::uint8_t>(side), pt.N[k], pt.Weight[k]};
    }
    return found;
}

void CMPMContact::AddToSeparatingRow(std::uint32_t i, std::uint32_t j, double g)
{
    SeparatingState& st = m_Separating[i];
    std::pair<std::uint32_t, double>* row = m_SeparatingRows.data() + static_cast<std::size_t>(i) * m_SeparatingRowSize;
    for (unsigned e = 0; e < st.RowSize; ++e)
        if (row[e].first == j) {
            row[e].second += g;
            return;
        }
    if (st.RowSize < m_SeparatingRowSize)
        row[st.RowSize++] = {j, g};
}

bool CMPMContact::CollectSeparatingNodes(CGrid* grid)
{
    // The two-component nodes whose mapped momenta part, with the normal
    // the normal pass left in their first state.
    m_Separating.clear();
    m_SeparatingIndex.Grow(grid->NumNode);
    for (unsigned id : m_SeparatingNodes) {
        CContactProperty* cp = grid->Nodes[id]->GetContactProp();
        if (!cp || cp->ContactFlag)
            continue;
        CContactGridNodeProperty *A, *B;
        std::uint16_t kA = 0, kB = 0;
        if (!PairOf(cp->Map, A, B, kA, kB) || !A->Normal || !(A->Mass > 0.0) || !(B->Mass > 0.0))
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
    return !m_Separating.empty();
}

void CMPMContact::SeparatingNodesForcePass(CDomain* domain, double dt)
{
    if (dt == 0.0 || m_SeparatingNodes.empty())
        return;
    CGrid* grid = domain->Grid;
    if (!CollectSeparatingNodes(grid))
        return;

    // The points that reach a separating node on a side of their own
    // component: the particles of the contact cells and the points the
    // caller lists. fn(point, found) gets the point and its separating nodes
    // in entries (index, side, shape value, weight of the node's force in
    // the point's acceleration).
    SeparatingEntry entries[kPointNodes];
    double weights[kPointNodes];
    // The fields the weights were taken from (a particle's), else null.
    const CGridNodeProperty* fields[kPointNodes];
    const CGridNodeProperty* const* pointFields = nullptr;
    const double cutoff = grid->MassCutOff;
    auto forEachPoint = [&](auto&& fn) {
        auto visit = [&](const CContactGridPoints::Point& pt) {
            const unsigned found = SeparatingEntriesOf(pt, false, entries);
            if (found > 0)
                fn(pt, found);
        };
        std::uint8_t count = 0;
        // Most points of the contact cells reach no separating node: they
        // are left before their shape values (the linear functions' nodes
        // are their cell's corners) and their nodes' weights are taken.
        auto reaches = [&](const unsigned* ids, unsigned n) {
            for (unsigned k = 0; k < n; ++k)
                if (ids[k] < m_SeparatingIndex.size() && m_SeparatingIndex[ids[k]] > 0)
                    return true;
            return false;
        };
        auto visitParticle = [&](CParticle& p, const CBody& body) {
            if (!grid->GIMP && !reaches(grid->Cells[p.Cell]->Node, 8))
                return;
            grid->ShapeFunction(p.NaturalCoord, NodeIds, count, ShapeN, ShapeDx, ShapeDy, ShapeDz, 0, p.Cell);
            if (grid->GIMP && !reaches(NodeIds, count))
                return;
            CContactGridPoints::Point pt;
            pt.Com = ComponentOf(p, body);
            pt.Mass = p.Mass;
            pt.Velocity = p.Velocity;
            pt.Count = count;
            pt.Ids = NodeIds;
            pt.N = ShapeN;
            pt.Weight = weights;
            // The particle update moves the point by each node's force over
            // the node's mass (nodes above the mass cut-off).
            for (unsigned k = 0; k < count; ++k) {
                weights[k] = 0.0;
                fields[k] = nullptr;
                if (NodeIds[k] >= grid->NumNode || !grid->Nodes[NodeIds[k]])
                    continue;
                const CGridNodeProperty* q = grid->Nodes[NodeIds[k]]->GetGridNodeByCom(pt.Com);
                fields[k] = q;
                if (q && q->Mass > cutoff)
                    weights[k] = ShapeN[k] / q->Mass;
            }
            pointFields = fields;
            visit(pt);
            pointFields = nullptr;
        };
        for (unsigned b = 0; b < domain->BodyNum; ++b) {
            CBody& body = *domain->Bodies[b];
            if (body.Deactive || body.ConstantVelocity || (body.ElementType != 0 && body.ElementType != 101))
                continue;
            // A rigid body's points move with the body, not each by its
            // own nodes.
            if (body.MatID >= 1 && body.MatID <= domain->MaterialNum && domain->Materials[body.MatID - 1] &&
                domain->Materials[body.MatID - 1]->Rigid)
                continue;
            ForEachPointInContactCells(grid, body, b, [&](CParticle& p) { visitParticle(p, body); });
        }
        if (GridPoints)
            GridPoints->ForEachGridPoint(domain, visit);
    };

    // Each point's velocity over the step: its velocity now plus half a
    // step of its acceleration, the weighted forces of its nodes, as its
    // update will move it; summed per side with the point's mass share at
    // the node.
    const double h = 0.5 * dt;
    auto addVelocity = [&](const CContactGridPoints::Point& pt, unsigned found) {
        double a[3] = {0.0, 0.0, 0.0};
        for (unsigned k = 0; k < pt.Count; ++k) {
            if (pt.Weight[k] == 0.0 || pt.Ids[k] >= grid->NumNode || !grid->Nodes[pt.Ids[k]])
                continue;
            const CGridNodeProperty* q =
                pointFields ? pointFields[k] : grid->Nodes[pt.Ids[k]]->GetGridNodeByCom(pt.Com);
            if (!q)
                continue;
            for (int d = 0; d < 3; ++d)
                a[d] += pt.Weight[k] * q->Force[d];
        }
        for (unsigned e = 0; e < found; ++e) {
            SeparatingSide& side = m_Separating[entries[e].Index].Side[entries[e].Side];
            const double wm = entries[e].N * pt.Mass;
            side.PointMass += wm;
            for (int d = 0; d < 3; ++d)
                side.PointMomentum[d] += wm * (pt.Velocity[d] + h * a[d]);
        }
        m_SeparatingPoints.push_back(
            {pt.Mass, static_cast<std::uint32_t>(m_SeparatingPointEntries.size()), found});
        m_SeparatingPointEntries.insert(m_SeparatingPointEntries.end(), entries, entries + found);
    };
    // How the normal forces change the rates of approach through a point
    // that reaches separating nodes: the force at node j moves the point by
    // its weight there, and the point moves the velocity of its side at
    // node i by its mass share (the first side takes -Fn n, the second
    // +Fn n). Row j holds the changes that the force of node j makes.
    auto addCoupling = [&](double mass, const SeparatingEntry* run, unsigned found) {
        for (unsigned e = 0; e < found; ++e) {
            const SeparatingState& at = m_Separating[run[e].Index];
            const SeparatingSide& side = at.Side[run[e].Side];
            if (!side.Points)
                continue;
            const double tau = run[e].Side == 0 ? 1.0 : -1.0;
            const double w = h * run[e].N * mass / side.State->Mass;
            for (unsigned f = 0; f < found; ++f) {
                const SeparatingState& by = m_Separating[run[f].Index];
                const double sigma = run[f].Side == 0 ? -1.0 : 1.0;
                const double nn = at.n[0] * by.n[0] + at.n[1] * by.n[1] + at.n[2] * by.n[2];
                AddToSeparatingRow(run[f].Index, run[e].Index, tau * sigma * nn * w * run[f].W);
            }
        }
    };
    m_SeparatingPoints.clear();
    m_SeparatingPointEntries.clear();
    if (JudgeByPoints)
        forEachPoint(addVelocity);
    if (SeparatingRates(h)) {
        StartSeparatingRows(grid->GIMP, h);
        // The coupling reads the points as the first walk found them (the
        // walk's node fields do not change in between).
        for (const SeparatingPoint& sp : m_SeparatingPoints)
            addCoupling(sp.Mass, m_SeparatingPointEntries.data() + sp.First, sp.Count);
        SolveSeparatingForces();
        ApplySeparatingForces(grid, dt);
    }
    for (const SeparatingState& st : m_Separating)
        m_SeparatingIndex[st.Id] = 0;
}

bool CMPMContact::SeparatingRates(double h)
{
    // The rate of approach over the step at each node. A side whose points
    // hold all its mass there is judged by them; any other side by its
    // nodal velocity over the step.
    bool approach = false;
    for (SeparatingState& st : m_Separating) {
        double v[2][3];
        for (int s = 0; s < 2; ++s) {
            SeparatingSide& side = st.Side[s];
            const double M = side.State->Mass;
            side.Points = JudgeByPoints && std::fabs(side.PointMass - M) <= 1.0e-9 * M;
            for (int d = 0; d < 3; ++d)
                v[s][d] = side.Points ? side.PointMomentum[d] / side.PointMass
                                      : (side.State->Momentum[d] + h * side.State->Force[d]) / M;
        }
        st.Rate = 0.0;
        for (int d = 0; d < 3; ++d)
            st.Rate += (v[0][d] - v[1][d]) * st.n[d];
        approach = approach || st.Rate > 0.0;
    }
    return approach;
}

void CMPMContact::StartSeparatingRows(bool gimp, double h)
{
    // Two nodes that share a point are at most one cell apart along each
    // axis, two with the wider functions: a row never fills.
    m_SeparatingRowSize = gimp ? 125 : 27;
    if (m_SeparatingRows.size() < m_Separating.size() * m_SeparatingRowSize)
        m_SeparatingRows.resize(m_Separating.size() * m_SeparatingRowSize);
    // A side judged by its nodal velocity takes the node's force over
    // its nodal mass.
    for (std::uint32_t i = 0; i < m_Separating.size(); ++i)
        for (int s = 0; s < 2; ++s)
            if (!m_Separating[i].Side[s].Points)
                AddToSeparatingRow(i, i, -h / m_Separating[i].Side[s].State->Mass);
}

void CMPMContact::SolveSeparatingForces()
{
    // The normal forces, a pull only at a held node, that leave no
    // approach over the step where they act: there the two sides move alike
    // along the normal, so the forces do no work. First Jacobi steps, each node's
    // rate over the sum of the magnitudes of the forces' effects on it
    // (exact where neighbouring nodes push alike), then conjugate gradients
    // bounded to pushes (SolveBoundedForces). Every step treats the nodes
    // alike whatever their order: with Gauss-Seidel sweeps the forces hung on
    // the order where the equations are singular (more held grid nodes than
    // face nodes to move them), and two cubes meeting squarely went
    // sideways.
    const std::size_t count = m_Separating.size();
    auto row = [&](std::size_t i) { return m_SeparatingRows.data() + i * m_SeparatingRowSize; };
    auto bound = [](const SeparatingState& st, double Fn) { return st.Hold ? Fn : std::max(0.0, Fn); };
    double scale = 0.0;
    for (SeparatingState& st : m_Separating) {
        st.Rate0 = st.Rate;
        st.Lumped = st.Diagonal = 0.0;
        scale = std::max(scale, std::fabs(st.Rate));
    }
    for (std::size_t j = 0; j < count; ++j) {
        const std::pair<std::uint32_t, double>* r = row(j);
        for (unsigned e = 0; e < m_Separating[j].RowSize; ++e) {
            m_Separating[r[e].first].Lumped += std::fabs(r[e].second);
            if (r[e].first == j)
                m_Separating[j].Diagonal = r[e].second;
        }
    }
    auto change = [&](std::size_t i, double Fn) {
        SeparatingState& st = m_Separating[i];
        const double d = Fn - st.Fn;
        st.Fn = Fn;
        const std::pair<std::uint32_t, double>* r = row(i);
        for (unsigned e = 0; e < st.RowSize; ++e)
            m_Separating[r[e].first].Rate += r[e].second * d;
        return std::fabs(d * st.Diagonal);
    };
    for (int step = 0; step < 10; ++step) {
        for (SeparatingState& st : m_Separating)
            st.Next = st.Lumped > 0.0 ? bound(st, st.Fn + st.Rate / st.Lumped) : 0.0;
        for (std::size_t i = 0; i < count; ++i)
            change(i, m_Separating[i].Next);
    }
    SolveBoundedForces(1.0e-12 * scale);
}

void CMPMContact::SolveBoundedForces(double tolerance)
{
    // The rates are r = r0 + A F, A symmetric and negative semidefinite:
    // the forces minimise F'(-A)F/2 - r0'F with pushes bounded below by
    // zero (the gradient is -r), in variables y = F / s, s = 1 /
    // sqrt(Lumped), whose matrix has a norm of at most 1. Where more grid
    // nodes are held than there are face nodes to move them the held rates
    // have no exact answer: kLeast y'y/2 over the held nodes keeps their
    // forces the least that leave about a thousandth of the approach
    // (pushes keep the exact answer). Conjugate gradients over the free
    // forces, with proportioning and expansion steps at the bounds.
    constexpr double kLeast = 1.0e-3;
    const std::size_t n = m_Separating.size();
    if (m_SeparatingWork.size() < 5 * n)
        m_SeparatingWork.resize(5 * n);
    double* s = m_SeparatingWork.data();
    double* y = s + n;
    double* g = y + n;
    double* p = g + n;
    double* q = p + n;
    auto row = [&](std::size_t j) { return m_SeparatingRows.data() + j * m_SeparatingRowSize; };
    for (std::size_t i = 0; i < n; ++i) {
        const SeparatingState& st = m_Separating[i];
        s[i] = st.Lumped > 0.0 ? 1.0 / std::sqrt(st.Lumped) : 0.0;
        y[i] = s[i] > 0.0 ? st.Fn / s[i] : 0.0;
    }
    // out = S(-A)S v.
    auto times = [&](const double* v, double* out) {
        std::fill(out, out + n, 0.0);
        for (std::size_t j = 0; j < n; ++j) {
            const double f = s[j] * v[j];
            if (f == 0.0)
                continue;
            const std::pair<std::uint32_t, double>* r = row(j);
            for (unsigned e = 0; e < m_Separating[j].RowSize; ++e)
                out[r[e].first] -= r[e].second * f;
        }
        for (std::size_t i = 0; i < n; ++i)
            out[i] = out[i] * s[i] + (m_Separating[i].Hold ? kLeast * v[i] : 0.0);
    };
    // The gradient S(-A)S y - S r0.
    auto gradient = [&]() {
        times(y, g);
        for (std::size_t i = 0; i < n; ++i)
            g[i] -= s[i] * m_Separating[i].Rate0;
    };
    auto bounded = [&](std::size_t i) { return !m_Separating[i].Hold; };
    auto isFree = [&](std::size_t i) { return s[i] > 0.0 && (!bounded(i) || y[i] > 0.0); };
    // The free part of the gradient.
    auto freePart = [&](double* out) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = isFree(i) ? g[i] : 0.0;
    };
    auto dot = [&](const double* a, const double* b) {
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i)
            sum += a[i] * b[i];
        return sum;
    };
    gradient();
    freePart(p);
    const unsigned most = 100u + 2u * static_cast<unsigned>(std::min<std::size_t>(n, 1000u));
    for (unsigned it = 0; it < most; ++it) {
        // The projected gradient in rates, its free part (plain and reduced
        // by the way to the bound) and the part at the bounds.
        double worst = 0.0, chopped = 0.0, reduced = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            if (!(s[i] > 0.0))
                continue;
            if (isFree(i)) {
                worst = std::max(worst, std::fabs(g[i]) / s[i]);
                const double phi = bounded(i) ? std::min(y[i], g[i]) : g[i];
                reduced += phi * g[i];
            } else if (g[i] < 0.0) {
                worst = std::max(worst, -g[i] / s[i]);
                chopped += g[i] * g[i];
            }
        }
        if (!(worst > tolerance))
            break;
        if (chopped <= reduced) {
            times(p, q);
            const double pq = dot(p, q);
            if (!(pq > 0.0))
                break;
            const double cg = dot(g, p) / pq;
            // The longest step along -p that keeps the pushes.
            double room = cg;
            for (std::size_t i = 0; i < n; ++i)
                if (bounded(i) && p[i] > 0.0 && y[i] < room * p[i])
                    room = y[i] / p[i];
            if (room >= cg) {
                for (std::size_t i = 0; i < n; ++i) {
                    y[i] -= cg * p[i];
                    g[i] -= cg * q[i];
                }
                double gq = 0.0;
                for (std::size_t i = 0; i < n; ++i)
                    gq += isFree(i) ? g[i] * q[i] : 0.0;
                const double beta = gq / pq;
                for (std::size_t i = 0; i < n; ++i)
                    p[i] = (isFree(i) ? g[i] : 0.0) - beta * p[i];
                continue;
            }
            // Expansion: to the first bound, then a projected step.
            for (std::size_t i = 0; i < n; ++i) {
                y[i] -= room * p[i];
                if (bounded(i) && y[i] < 0.0)
                    y[i] = 0.0;
                g[i] -= room * q[i];
            }
            for (std::size_t i = 0; i < n; ++i)
                if (isFree(i))
                    y[i] = bounded(i) ? std::max(0.0, y[i] - g[i]) : y[i] - g[i];
            gradient();
            freePart(p);
            continue;
        }
        // Proportioning: the bounded forces whose rates call for a push.
        for (std::size_t i = 0; i < n; ++i)
            p[i] = isFree(i) || !(s[i] > 0.0) ? 0.0 : std::min(g[i], 0.0);
        times(p, q);
        const double pq = dot(p, q);
        if (!(pq > 0.0))
            break;
        const double step = dot(g, p) / pq;
        for (std::size_t i = 0; i < n; ++i) {
            y[i] -= step * p[i];
            g[i] -= step * q[i];
        }
        freePart(p);
    }
    // The forces and the rates they leave, afresh.
    gradient();
    for (std::size_t i = 0; i < n; ++i) {
        SeparatingState& st = m_Separating[i];
        st.Fn = s[i] * y[i];
        if (s[i] > 0.0)
            st.Rate = -g[i] / s[i];
    }
}

void CMPMContact::ApplySeparatingForces(CGrid* grid, double dt)
{
    // Where the sweeps stopped short the forces may still push a pair
    // that parts: scaled by s, they do the work -s (b - s c) dt, with b
    // the sum of the forces times the rates before them and c that of
    // the forces times the rates' change, taken negative. Where that is
    // positive, s = b / c does none.
    double b = 0.0, c = 0.0;
    for (const SeparatingState& st : m_Separating) {
        b += st.Fn * st.Rate0;
        c -= st.Fn * (st.Rate - st.Rate0);
    }
    const double s = b >= c ? 1.0 : (c > 0.0 ? std::max(0.0, b / c) : 0.0);
    for (const SeparatingState& st : m_Separating) {
        // A force that changes no momentum is left out.
        const double Fn = s * st.Fn;
        if (!(Fn * dt > kEps))
            continue;
        CGridPoint* node = grid->Nodes[st.Id];
        for (int d = 0; d < 3; ++d) {
            if (node->IsConstrained(d))
                continue;
            st.Side[0].State->Force[d] -= Fn * st.n[d];
            st.Side[1].State->Force[d] += Fn * st.n[d];
        }
    }
}
