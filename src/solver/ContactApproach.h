#pragma once
// Where two bodies are about to meet on a contact grid, and how fast: the
// contact stops the nodes two bodies come to share at once and crushes the
// points next to them within the step, as a held face does. The step scans
// count the shock of that speed in those points, from a node before the
// bodies share one (seen only once they share a node, the step of the
// first crush is the long one already).

#include <cstddef>
#include <cstdint>
#include <vector>

class CAGrid;
class CGrid;

class CContactApproach
{
public:
    struct Options
    {
        // No mark exceeds Cap.
        double Cap = 1.0e30;
        // A flag per component id: only the fields of the components
        // flagged are read (all without it).
        const std::vector<char>* Counted = nullptr;
        // How many nodes along an axis the other body's field may lie off.
        unsigned Reach = 1;
        // Only the speed at which two fields at two nodes close along the
        // axis between them counts (not the fields at one node).
        bool Closing = false;
    };
    // Marks each used node of a contact grid that holds a body's field, or
    // lies up to Reach nodes along an axis from one that does, with the
    // largest speed of that field relative to another body's field there
    // (another body's field at the node itself or at the other); clears the
    // marks of the last call first. A grid without contact marks nothing.
    void Mark(CGrid& grid, const Options& options);
    void Mark(CGrid& grid) { Mark(grid, Options()); }
    // On a grid of one velocity field (no contact), where two bodies are
    // about to meet shows only in the field: marks each used node, and its
    // neighbour up along an axis, with the speed at which the two close
    // along that axis, where that exceeds floor (at most cap; clears the
    // marks of the last call first). A body's own deformation marks its
    // nodes too: the reader weighs the mark against the point's sound speed.
    // Nothing is marked (and no node read) when cap is not above floor.
    void MarkClosing(CGrid& grid, double floor, double cap);
    // The same on the root lattice of an adaptive grid of one field: its
    // nodes hold the velocities of the leaves round them, and two a root
    // cell apart close at least as fast as any two between them in a
    // wave that steepens into a shock (a grid of contact marks nothing).
    void MarkClosing(const CAGrid& grid, double floor, double cap);
    // A closing below this share of a point's sound speed is its body's own
    // deformation, which the point's sound speed covers; the step scans
    // count a closing above it.
    static constexpr double ClosingShare = 0.1;
    // The largest mark at the nodes of the cell that holds x (0 where none,
    // and outside the grid).
    double At(const double* x) const
    {
        // Most points lie outside the box of the marked nodes' cells.
        if (!(x[0] >= m_Box[0] && x[0] <= m_Box[1] && x[1] >= m_Box[2] && x[1] <= m_Box[3] && x[2] >= m_Box[4] &&
              x[2] <= m_Box[5]))
            return 0.0;
        std::uint32_t base = 0;
        for (int a = 0; a < 3; ++a) {
            const double t = (x[a] - m_Low[a]) * m_InvCell[a];
            if (!(t >= 0.0 && t < m_Cells[a]))
                return 0.0;
            base += static_cast<std::uint32_t>(t) * m_Stride[a];
        }
        const float* s = m_Speed.data() + base;
        const std::uint32_t y = m_Stride[1], z = m_Stride[2];
        float most = s[0];
        for (float u : {s[1], s[y], s[y + 1], s[z], s[z + 1], s[z + y], s[z + y + 1]})
            most = u > most ? u : most;
        return most;
    }

private:
    // Clears the last marks.
    void Clear();
    // Takes the geometry of a lattice of count nodes along each axis from
    // low, cell apart, numbered x fastest.
    void SetLattice(const std::uint32_t (&count)[3], const double (&low)[3], const double (&cell)[3]);
    // Clears the last marks and takes the grid's geometry; false when the
    // grid is not of the kind asked (contact or one field) or has no nodes.
    bool Begin(const CGrid& grid, bool contact);
    // Sizes the marks' table to the lattice's nodes.
    void Reserve(std::size_t nodes);
    // Raises node id's mark to u (at most top).
    void Put(std::uint32_t id, float u, float top);
    // The closings of MarkClosing on the lattice: velocity(id, axis, v)
    // gives the velocity of node id's field (false where none), and
    // eachUsed(visit) calls visit(id) for each node that may hold one.
    template <class Velocity, class Each> void MarkLatticeClosing(Velocity velocity, Each eachUsed, double floor,
                                                                  double cap);
    // The box of the marked nodes' cells.
    void End();

    std::vector<float> m_Speed; // by node id
    std::vector<std::uint32_t> m_Marked;
    double m_Low[3] = {0, 0, 0}, m_Cell[3] = {0, 0, 0}, m_InvCell[3] = {0, 0, 0}, m_Cells[3] = {0, 0, 0};
    std::uint32_t m_Count[3] = {0, 0, 0};
    // The cells that hold a marked node (low, high along each axis); empty
    // without marks.
    double m_Box[6] = {1, 0, 1, 0, 1, 0};
    std::uint32_t m_Stride[3] = {1, 0, 0};
};
