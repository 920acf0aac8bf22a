#include "solver/ContactApproach.h"

#include "domain/AGrid.h"
#include "domain/Grid.h"
#include "domain/GridNode.h"

#include <algorithm>
#include <cmath>

namespace {

// A field of a node: component and velocity.
struct Field
{
    std::uint32_t Com;
    double V[3];
};

// Writes the node's fields above the mass cut-off into f (at most `most`),
// of the components counted (all without a list), and returns their count.
// A body of prescribed motion (a constrained rigid body, a prescribed
// velocity) drives what it meets, and its field at a node it shares is no
// measure of its velocity (a rigid punch driven at 5 m/s read 13 km/s
// there): it is left out.
unsigned FieldsOf(const CGridPoint* n, double cutoff, const std::vector<char>* counted, Field* f, unsigned most)
{
    if (!n)
        return 0;
    const auto* node = static_cast<const CGridNodeForContact*>(n);
    auto take = [&](std::uint32_t com, const CGridNodeProperty& q, unsigned k) {
        if (!(q.Mass > cutoff) || q.ConstantRigid || k >= most ||
            (counted && (com >= counted->size() || !(*counted)[com])))
            return k;
        f[k].Com = com;
        for (int d = 0; d < 3; ++d)
            f[k].V[d] = q.Momentum[d] / q.Mass;
        return k + 1;
    };
    if (node->SingleProp)
        return node->FirstCom >= 0 ? take(static_cast<std::uint32_t>(node->FirstCom), *node->SingleProp, 0) : 0;
    unsigned k = 0;
    if (CContactProperty* cp = node->ContactProp)
        for (std::uint16_t i = cp->Map.begin(); i < cp->Map.end(); ++i)
            k = take(cp->Map.GetKey(i), *cp->Map.GetValue(i), k);
    return k;
}

// The largest speed of a field of a relative to a field of another body in
// b; with an axis (0, 1, 2; b's node lies up along it from a's) only the
// speed at which the two close along it.
float Relative(const Field* a, unsigned na, const Field* b, unsigned nb, int axis = -1)
{
    double most = 0.0;
    for (unsigned i = 0; i < na; ++i)
        for (unsigned j = 0; j < nb; ++j) {
            if (a[i].Com == b[j].Com)
                continue;
            if (axis >= 0) {
                const double u = a[i].V[axis] - b[j].V[axis];
                most = std::max(most, u > 0.0 ? u * u : 0.0);
                continue;
            }
            double u2 = 0.0;
            for (int d = 0; d < 3; ++d) {
                const double r = a[i].V[d] - b[j].V[d];
                u2 += r * r;
            }
            most = std::max(most, u2);
        }
    return static_cast<float>(std::sqrt(most));
}

// visit(id) for each node the bodies reached in this step where the grid
// knows them, else for every node.
template <class Visit> void EachUsedNode(CGrid& grid, Visit visit)
{
    if (grid.UsedNodesKnown()) {
        for (std::uint32_t id : grid.UsedNodes())
            visit(id);
    } else {
        for (std::uint32_t id = 0; id < grid.NumNode; ++id)
            visit(id);
    }
}

} // namespace

void CContactApproach::Clear()
{
    for (std::uint32_t id : m_Marked)
        m_Speed[id] = 0.0f;
    m_Marked.clear();
    m_Box[0] = m_Box[2] = m_Box[4] = 1.0;
    m_Box[1] = m_Box[3] = m_Box[5] = 0.0;
}

void CContactApproach::SetLattice(const std::uint32_t (&count)[3], const double (&low)[3], const double (&cell)[3])
{
    for (int a = 0; a < 3; ++a) {
        m_Count[a] = count[a];
        m_Low[a] = low[a];
        m_Cell[a] = cell[a];
        m_InvCell[a] = 1.0 / cell[a];
        m_Cells[a] = count[a] > 0 ? static_cast<double>(count[a] - 1) : 0.0;
    }
    m_Stride[0] = 1;
    m_Stride[1] = count[0];
    m_Stride[2] = count[0] * count[1];
}

bool CContactApproach::Begin(const CGrid& grid, bool contact)
{
    Clear();
    if (grid.Contact != contact || !grid.Nodes)
        return false;
    SetLattice({grid.NumNodeX, grid.NumNodeY, grid.NumNodeZ}, {grid.SpanL[0], grid.SpanL[1], grid.SpanL[2]},
               {grid.DCell[0], grid.DCell[1], grid.DCell[2]});
    return true;
}

void CContactApproach::Reserve(std::size_t nodes)
{
    if (m_Speed.size() < nodes)
        m_Speed.assign(nodes, 0.0f);
}

void CContactApproach::Put(std::uint32_t id, float u, float top)
{
    u = std::min(u, top);
    if (!(u > 0.0f))
        return;
    if (m_Speed[id] == 0.0f)
        m_Marked.push_back(id);
    m_Speed[id] = std::max(m_Speed[id], u);
}

void CContactApproach::Mark(CGrid& grid, const Options& options)
{
    const std::vector<char>* counted = options.Counted;
    if (!Begin(grid, true))
        return;
    Reserve(grid.NumNode);
    const std::uint32_t count[3] = {grid.NumNodeX, grid.NumNodeY, grid.NumNodeZ};
    const std::uint32_t* stride = m_Stride;
    const double cutoff = grid.MassCutOff;
    constexpr unsigned most = 8;
    Field here[most], there[most];
    const float top = static_cast<float>(std::min(options.Cap, 3.0e38));
    auto mark = [&](std::uint32_t id, float u) { Put(id, u, top); };
    const bool known = grid.UsedNodesKnown();
    auto nodeAt = [&](std::uint32_t id) { return static_cast<const CGridNodeForContact*>(grid.Nodes[id]); };
    auto visit = [&](std::uint32_t id) {
        const CGridNodeForContact* n = nodeAt(id);
        if (!n || (!n->SingleProp && !n->ContactProp))
            return;
        // The fields are read only where two bodies meet: at a node of
        // several, or near a node of another body.
        unsigned nh = 0;
        bool read = false;
        if (!n->SingleProp) {
            nh = FieldsOf(n, cutoff, counted, here, most);
            read = true;
            if (nh > 1 && !options.Closing)
                mark(id, Relative(here, nh, here, nh));
        }
        // The nodes up to reach up along each axis (each pair once: a node's
        // nodes down visit it); a node no body reached this step holds no
        // field.
        const std::uint32_t j[3] = {id % grid.NumNodeX, (id % grid.NumNodeXY) / grid.NumNodeX, id / grid.NumNodeXY};
        for (unsigned r = 1; r <= options.Reach; ++r)
            for (int a = 0; a < 3; ++a) {
                const std::uint32_t next = id + r * stride[a];
                if (!(j[a] + r < count[a]) || (known && !grid.NodeUsed(next)))
                    continue;
                const CGridNodeForContact* m = nodeAt(next);
                // Most neighbours hold the same single body.
                if (!m || (!m->SingleProp && !m->ContactProp) ||
                    (n->SingleProp && m->SingleProp && m->FirstCom == n->FirstCom))
                    continue;
                if (!read) {
                    nh = FieldsOf(n, cutoff, counted, here, most);
                    read = true;
                }
                if (nh == 0)
                    return;
                const unsigned nt = FieldsOf(m, cutoff, counted, there, most);
                if (nt == 0)
                    continue;
                const float u = Relative(here, nh, there, nt, options.Closing ? a : -1);
                mark(id, u);
                mark(next, u);
            }
    };
    EachUsedNode(grid, visit);
    End();
}

template <class Velocity, class Each>
void CContactApproach::MarkLatticeClosing(Velocity velocity, Each eachUsed, double floor, double cap)
{
    const float top = static_cast<float>(std::min(cap, 3.0e38));
    const std::uint32_t* count = m_Count;
    eachUsed([&](std::uint32_t id) {
        const std::uint32_t j[3] = {id % count[0], (id % m_Stride[2]) / count[0], id / m_Stride[2]};
        for (int a = 0; a < 3; ++a) {
            const std::uint32_t next = id + m_Stride[a];
            double here = 0.0, there = 0.0;
            if (!(j[a] + 1 < count[a]) || !velocity(id, a, here) || !velocity(next, a, there) ||
                !(here - there > floor))
                continue;
            const float u = static_cast<float>(here - there);
            Put(id, u, top);
            Put(next, u, top);
        }
    });
    End();
}

void CContactApproach::MarkClosing(CGrid& grid, double floor, double cap)
{
    // A table of a float per node (2.5 GB for a grid of 850^3 cells) only
    // when a closing can count.
    if (!Begin(grid, false) || !(cap > floor))
        return;
    Reserve(grid.NumNode);
    const double cutoff = grid.MassCutOff;
    const bool known = grid.UsedNodesKnown();
    // The velocity along axis a of the field at node id (false where it
    // holds no mass, or no body reached it in this step).
    auto velocity = [&](std::uint32_t id, int a, double& v) {
        const auto* n = static_cast<const CGridNodeForNoContact*>(grid.Nodes[id]);
        if ((known && !grid.NodeUsed(id)) || !n || !(n->Property.Mass > cutoff))
            return false;
        v = n->Property.Momentum[a] / n->Property.Mass;
        return true;
    };
    MarkLatticeClosing(velocity, [&](auto visit) { EachUsedNode(grid, visit); }, floor, cap);
}

void CContactApproach::MarkClosing(const CAGrid& grid, double floor, double cap)
{
    Clear();
    if (grid.Contact || grid.BasicNodeNum == 0 || grid.BasicNodes.size() < grid.BasicNodeNum || !(cap > floor))
        return;
    SetLattice(grid.NodeNum1D, {grid.XMin, grid.YMin, grid.ZMin}, grid.DCell);
    Reserve(grid.BasicNodeNum);
    const double cutoff = grid.MassCutOff;
    // A node the step did not reach holds no mass: the grid clears the
    // nodes of the last listing before the next.
    auto velocity = [&](std::uint32_t id, int a, double& v) {
        const auto* n = static_cast<const CGridNodeForNoContact*>(grid.BasicNodes[id]);
        if (!n || !(n->Property.Mass > cutoff))
            return false;
        v = n->Property.Momentum[a] / n->Property.Mass;
        return true;
    };
    const std::uint32_t lattice = grid.BasicNodeNum;
    auto each = [&](auto visit) {
        grid.ForEachUsedNodeId([&](std::uint32_t id) {
            if (id < lattice)
                visit(id);
        });
    };
    MarkLatticeClosing(velocity, each, floor, cap);
}

void CContactApproach::End()
{
    std::uint32_t lo[3] = {m_Count[0], m_Count[1], m_Count[2]}, hi[3] = {0, 0, 0};
    for (std::uint32_t id : m_Marked) {
        const std::uint32_t j[3] = {id % m_Count[0], (id / m_Count[0]) % m_Count[1], id / m_Stride[2]};
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], j[a]);
            hi[a] = std::max(hi[a], j[a]);
        }
    }
    // A marked node is a corner of the cells on either side of it.
    for (int a = 0; a < 3; ++a) {
        m_Box[2 * a] = m_Marked.empty() ? 1.0 : m_Low[a] + (static_cast<double>(lo[a]) - 1.0) * m_Cell[a];
        m_Box[2 * a + 1] = m_Marked.empty() ? 0.0 : m_Low[a] + (static_cast<double>(hi[a]) + 1.0) * m_Cell[a];
    }
}
