#pragma once
// The regular background grid: a Cartesian lattice of brick cells whose cells
// and nodes exist from the start (static cells) or are created where
// particles arrive (dynamic cells), with trilinear and GIMP shape functions.

#include "domain/BrickCell.h"
#include "domain/GridNode.h"
#include "domain/IndexedPool.h"
#include "domain/ObjectPool.h"

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CParseXMP;
class CDatabaseFile;

// Type-erased pool of the grid's node class.
class CGridNodeStore
{
public:
    virtual ~CGridNodeStore() = default;
    virtual CGridPoint* New() = 0;
    virtual void Delete(CGridPoint* node) = 0;
    virtual void Reserve(std::size_t n) = 0;
    // Storage by node index for the indices 0 .. count - 1 (see
    // CIndexedPool): a node made by NewAt lies at its index's place.
    virtual void IndexSlots(std::size_t count) = 0;
    virtual CGridPoint* NewAt(std::size_t index) = 0;
    virtual void DeleteAt(CGridPoint* node) = 0;
};

class CGrid
{
public:
    CGrid();
    virtual ~CGrid();
    CGrid(const CGrid&) = delete;
    CGrid& operator=(const CGrid&) = delete;

    // Derived cell sizes; with allocate, the cell and node storage; overlap
    // marks, node positions and flags, fragment records.
    virtual void Create(bool /*allocate*/) {}
    // Node positions; with full (static cells) also boundary flags, cell node
    // lists and cell face flags.
    virtual void CreateGridInfo(bool /*full*/) {}
    // Sets the grid up from grid record gridIndex of the parsed input.
    virtual bool Initial(CParseXMP* /*input*/, std::uint8_t /*gridIndex*/) { return false; }
    // Cell index of a point; false (index untouched) when it lies outside.
    virtual bool InWhichCell(const double* /*point*/, unsigned& /*cell*/) { return false; }

    // Allocates the pointer arrays and NodeMark; with static cells every node
    // and cell.
    void AllocateGridCellMemory();
    // Creates the cell record of a null cell slot and its missing nodes.
    void CreateCellAndNode(unsigned cell, unsigned ix, unsigned iy, unsigned iz);
    // Static cells made on reach: creates the missing cells (and their
    // nodes) of the block around cell (ix, iy, iz) that a step reaching the
    // cell may read: the cells one layer around it (two with GIMP), so that
    // the cells and nodes next to any node a reached cell's points map to
    // exist too.
    __attribute__((cold)) void SurroundCell(unsigned cell, unsigned ix, unsigned iy, unsigned iz);
    // Static cells made on reach: creates every missing cell and node (for a
    // pass that reads the whole grid); the grid keeps making none on reach
    // after. Nothing on any other grid.
    void MakeEveryCell();
    // True when a result the input asks for reads every cell or node of the
    // grid (grid files, cell results, lines and points on the grid, fragment
    // and occupation statistics, face forces): its cells are then made at
    // set-up.
    static bool ResultsReadWholeGrid(const CParseXMP& input);
    // A new node of the grid's node class (owned by the grid's node pool).
    CGridPoint* CreateNodeInstance();
    // Boundary flags of the node at lattice coordinates (jx, jy, jz).
    void SetBoundary(CGridPoint* node, unsigned jx, unsigned jy, unsigned jz, unsigned cell);
    // End-of-step reset; on a dynamic grid with keep false, frees the cells no
    // particle touched and the nodes that report empty. While the grid tracks
    // its nodes (TrackUsedNodes), a reset that frees nothing touches only the
    // nodes reached in the last two steps and the cells on the cell list.
    void NodeListClear(bool keep);

    // --- the nodes and cells a step reaches ---
    // A solver all of whose passes that give nodes values mark them
    // (MarkNode; the cells they flag: MarkCell) turns tracking on once; the
    // grid then clears and lists only what the steps reached. The first two
    // resets after this call still walk the whole grid, unless no step has
    // reached the grid since its storage was made (nothing holds a value
    // then); every reset that frees storage walks it too.
    void TrackUsedNodes();
    bool TracksUsedNodes() const { return m_Track; }
    // Node id gets a value in the step in progress.
    void MarkNode(std::uint32_t id)
    {
        m_NodeBits[id >> 6] |= std::uint64_t(1) << (id & 63u);
        m_WordBits[id >> 12] |= std::uint64_t(1) << ((id >> 6) & 63u);
        m_TopBits[id >> 18] |= std::uint64_t(1) << ((id >> 12) & 63u);
        m_UsedListed = false;
    }
    // Cell `index` (the record c) gets per-step values: the next reset clears it.
    void MarkCell(std::uint32_t index, CBrickCell* c)
    {
        if (!c->Listed) {
            c->Listed = true;
            m_UsedCells.push_back(index);
        }
    }
    // True when every node that holds a value in this step is marked (the
    // grid tracks and has been reset since tracking began): the node passes
    // may then walk UsedNodes() instead of the grid.
    bool UsedNodesKnown() const { return m_Track && m_MarksComplete; }
    // The nodes marked since the last reset, in node order.
    const std::vector<std::uint32_t>& UsedNodes();
    // True when node id is marked since the last reset (UsedNodesKnown: it
    // holds no value otherwise).
    bool NodeUsed(std::uint32_t id) const { return (m_NodeBits[id >> 6] >> (id & 63u)) & 1u; }
    // Calls f(node) for every node that may hold a value in this step, in
    // node order: the marked nodes when they are known, else every node.
    template <class F> void ForEachUsedNode(F&& f)
    {
        if (UsedNodesKnown()) {
            for (std::uint32_t id : UsedNodes())
                if (CGridPoint* n = Nodes[id])
                    f(n);
            return;
        }
        for (std::uint32_t i = 0; i < NumNode; ++i)
            if (CGridPoint* n = Nodes[i])
                f(n);
    }
    // Lower corner of the cell (the position of its first node).
    double* GetCellPositionPointer(unsigned cell) { return Nodes[Cells[cell]->Node[0]]->Position; }
    void DeleteRandomCoefficient();
    // Gives every existing cell a fragment record with id -1 and count 0.
    void CreateCellInfoForFrg();
    // Per-face sums of the nodes' reaction forces (ConstraintForce of the
    // face nodes, at the time of the call). A face takes only what it holds,
    // each held axis of a node once: the axis normal to a face goes to that
    // face when its code holds it (1, 2 or 4); an axis along a face goes to
    // the first fixed face (code 1) of the node in the order x, y, z. A free
    // or transmitting face (code 0, 3) takes nothing and a face of code 2 or
    // 4 its normal only, so the faces' sum is the nodes' whole reaction.
    void CalBoundaryForce();
    // IntegrateMomentum(dt) of every node that may hold a value in this
    // step, with BoundaryForce set to the momentum each face gave the bodies
    // in it over the time the step advances, stepLength: the face nodes'
    // IntegrateMomentumWithReaction, summed per face as CalBoundaryForce
    // sums, times dt / stepLength. (The velocities change by dt times the
    // forces, dt the mean of this step's and the last one's length, half a
    // step at the start: so the time integral of the sums over the steps is
    // the momentum the faces gave.)
    void IntegrateMomentumWithBoundaryForce(double dt, double stepLength);
    // BoundaryForce from reaction(node, triple), which adds a face node's
    // reaction to the zeroed triple; summed per face as CalBoundaryForce sums.
    void SumBoundaryForce(const std::function<void(CGridPoint*, double*)>& reaction);
    // Adds a reaction (force on the bodies) of node i to BoundaryForce, each
    // axis to the face that holds it, as the sums above do.
    void AddFaceReaction(std::uint32_t i, const double* reaction);
    // The face (0..5) that takes axis d of the reaction of a node lying on
    // the faces fx, fy, fz (0 low, 1 high, -1 none along that axis), or -1
    // when none of them holds that axis.
    int ReactionFace(int fx, int fy, int fz, int d) const;

    // Shape functions. natural: the particle's natural coordinates in its
    // cell; outputs go to caller arrays of 27 entries. mode 0 weights only,
    // 1 gradients only, other values both. The trilinear form is always
    // inlined: the particle loops call it with a constant mode.
    inline __attribute__((always_inline)) void linearShape(const double* natural, unsigned* nodes, std::uint8_t& count, double* N,
                            double* dNdx, double* dNdy, double* dNdz, std::uint8_t mode,
                            unsigned cell) const;
    // Trilinear weights with gradients on the cell displaced by the nodal
    // displacement vector (indexed by degree-of-freedom number minus 1).
    void linearShape(const double* natural, unsigned* nodes, std::uint8_t& count, double* N,
                     double* dNdx, double* dNdy, double* dNdz, std::uint8_t mode, unsigned cell,
                     const double* displacement) const;
    // GIMP weights (particle half-width a quarter cell): 8, 12, 18 or 27
    // entries; weights and gradients always. Entries marked NumNode + 1 are
    // to be skipped and carry weight and gradients 0.
    inline void gimpShape1p25(const double* natural, unsigned* nodes, std::uint8_t& count,
                              double* N, double* dNdx, double* dNdy, double* dNdz,
                              std::uint8_t mode, unsigned cell) const;
    // The trilinear functions written as products of (1 + s x) factors.
    void LMPMShape(const double* natural, unsigned* nodes, std::uint8_t& count, double* N,
                   double* dNdx, double* dNdy, double* dNdz, std::uint8_t mode, unsigned cell) const;
    void ShapeFunction(const double* natural, unsigned* nodes, std::uint8_t& count, double* N,
                       double* dNdx, double* dNdy, double* dNdz, std::uint8_t mode, unsigned cell) const
    {
        if (GIMP)
            gimpShape1p25(natural, nodes, count, N, dNdx, dNdy, dNdz, mode, cell);
        else
            linearShape(natural, nodes, count, N, dNdx, dNdy, dNdz, mode, cell);
    }
    void ShapeFunction(const double* natural, unsigned* nodes, std::uint8_t& count, double* N,
                       double* dNdx, double* dNdy, double* dNdz, std::uint8_t mode, unsigned cell,
                       const double* displacement) const
    {
        if (GIMP)
            gimpShape1p25(natural, nodes, count, N, dNdx, dNdy, dNdz, mode, cell);
        else
            linearShape(natural, nodes, count, N, dNdx, dNdy, dNdz, mode, cell, displacement);
    }

    // Restart records; false when the stream fails (writing) or the records
    // are damaged, truncated or describe no valid lattice (reading). A grid
    // read with CellsOnReach set makes its static cells on reach when it
    // keeps its size.
    bool Serialize(CDatabaseFile& db);
    bool Unserialize(CDatabaseFile& db);
    // Short text report.
    void write(std::ostream& out);

    // --- public data, in the grid's member order ---
    std::uint32_t NumCell = 0;
    CBrickCell** Cells = nullptr;
    std::string CellType = "Brick Linear";
    double NaturalScale[3] = {0, 0, 0};
    double GradScale[3] = {0, 0, 0};
    double InvDCell[3] = {0, 0, 0};
    std::uint32_t GridType = 1;
    double SpanL[3] = {0, 0, 0};
    double SpanU[3] = {0, 0, 0};
    double BoundaryForce[6][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    double MovingSpanL[3];
    double MovingSpanU[3];
    double MovingTimeFactor = 0.8;
    bool NoMoving[6] = {false, false, false, false, false, false};
    bool MovingWithoutFailedParticle = true;
    bool FixedGridSize = true;
    std::uint8_t Boundary[6] = {0, 0, 0, 0, 0, 0};
    std::uint8_t* NodeMark = nullptr;
    double MassCutOff = 2.220446049250313e-16;
    std::uint8_t NodesPerCell = 8;
    bool FlagBoundaryCells = false;
    bool HeatCondition = false;
    bool GIMP = false;
    bool StaticCell = true;
    // Static cells whose records are made where the bodies reach (see
    // FindCell) rather than all at set-up: every cell and node any pass can
    // read exists, with the values a record made at set-up would hold, and
    // a cell no body comes near costs only its entries in the index tables.
    // Set before the storage is made (Create(true)).
    bool CellsOnReach = false;
    bool Contact = false;
    bool FailedParticleToCom = false;
    double MeanCellSize = 0.0;
    double MinCellSize = 0.0;
    double DCell[3] = {0, 0, 0};
    double InitDCell[3] = {0, 0, 0};
    std::uint32_t NumCellX = 0, NumCellY = 0, NumCellZ = 0;
    std::uint32_t NumCellXY = 0;
    std::uint32_t NumNodeX = 0, NumNodeY = 0, NumNodeZ = 0;
    std::uint32_t NumNodeXY = 0;
    double* CellRandomCoefficient = nullptr;
    bool FragmentStat = false;
    std::uint32_t NumNode = 0;
    CGridPoint** Nodes = nullptr;
    std::uint8_t OverlapRole = 0;

protected:
    // Sets the cell and node counts from cells per axis.
    void ApplyCounts(const std::uint64_t n[3]);
    // True when the tables of the counted cells and nodes fit in the
    // machine's memory; otherwise prints "The grid of <n> cells needs <m> MB".
    bool FitsInMemory() const;
    // Frees every cell and node and the arrays behind them.
    void ReleaseStorage();
    void FreeCell(unsigned cell);
    void FreeNode(unsigned node);
    CBrickCell* NewCell();
    // The record of node `index` or cell `cell` made by CreateCellAndNode:
    // with cells made on reach at the index's place in the slot storage
    // (records whose indices are close lie close in memory, as the records
    // made at set-up do, whatever order the bodies reach them in), else
    // from the pools.
    CGridPoint* MakeNode(std::uint32_t index);
    CBrickCell* MakeCell(std::uint32_t cell);
    void SetCellFaceFlags(CBrickCell* cell, unsigned ix, unsigned iy, unsigned iz) const;
    void SetCellNodeList(CBrickCell* cell, unsigned ix, unsigned iy, unsigned iz) const;
    // Marks, overlap and fragment record of a newly created cell or node.
    void AttachCellRecords(unsigned cell, unsigned ix, unsigned iy, unsigned iz);
    void AttachNodeRecords(unsigned node, unsigned jx, unsigned jy, unsigned jz);
    // Face membership of a node coordinate along one axis: 0 low, 1 high, -1 none.
    int NodeFace(unsigned j, unsigned numNode) const;
    template <class OnFace, class OffFace> void SumFaceReactions(OnFace&& onFace, OffFace&& offFace);
    // Gives a kept dynamic cell back any of its nodes that was freed.
    void RestoreCellNodes(unsigned cell);
    void DerivedCellSizes();
    void MakeNodeStore();

    std::unique_ptr<CGridNodeStore> m_NodeStore;
    std::unique_ptr<CObjectPool<CBrickCell>> m_CellPool;
    // Cells made on reach: the cell records by cell index.
    std::unique_ptr<CIndexedPool<CBrickCell>> m_CellSlots;
    std::unique_ptr<std::uint8_t[]> m_CellOverlapMarks; // two bytes per cell
    std::unique_ptr<std::uint8_t[]> m_NodeOverlapMarks; // one byte per node
    std::unique_ptr<CStaFrag[]> m_FragRecords;          // one record per cell
    // CellsOnReach: per cell, 1 once its block is made (SurroundCell); the
    // cells made, in the order made.
    std::uint8_t* m_Surrounded = nullptr;
    std::vector<std::uint32_t> m_MadeCells;
    std::uint32_t m_MarksCells = 0, m_MarksNodes = 0, m_FragCells = 0;
    // Lengths of the allocated Cells and Nodes arrays.
    std::uint32_t m_AllocCells = 0, m_AllocNodes = 0;
    // GIMP extra entries can coincide only on lattices this thin.
    bool m_GimpDuplicateCheck = true;

    // Node tracking: one bit per node marked in the step in progress (and
    // one bit per word of those bits that has any set, and one per word of
    // those, so that a listing skips the untouched stretches of a large grid
    // in steps of 262,144 nodes), the marked nodes listed in node order (valid while m_UsedListed), the
    // nodes marked in the step before (they may still hold what a reset
    // keeps, such as a node's rest on a wall) and the cells to clear.
    void ResetTracking();
    void ListMarkedNodes(std::vector<std::uint32_t>& out) const;
    std::vector<std::uint64_t> m_NodeBits;
    std::vector<std::uint64_t> m_WordBits;
    std::vector<std::uint64_t> m_TopBits;
    std::vector<std::uint32_t> m_UsedNodes;
    std::vector<std::uint32_t> m_PreviousNodes;
    std::vector<std::uint32_t> m_UsedCells;
    bool m_UsedListed = false;
    bool m_Track = false;
    // Every node given a value since the last reset is marked.
    bool m_MarksComplete = false;
    // m_PreviousNodes holds every unmarked node a reset may still change.
    bool m_PreviousKnown = false;
    // The storage was made and no reset has run since.
    bool m_Fresh = false;
};

class CUniformGrid final : public CGrid
{
public:
    CUniformGrid() = default;

    void Create(bool allocate) override;
    void CreateGridInfo(bool full) override;
    bool Initial(CParseXMP* input, std::uint8_t gridIndex) override;
    bool InWhichCell(const double* point, unsigned& cell) override { return FindCell(point, cell); }

    // The non-virtual body of InWhichCell (inlined into the mapping loop,
    // which calls it once per point: making a reached block is the rare
    // branch, out of line).
    inline __attribute__((always_inline)) bool FindCell(const double* point, unsigned& cell);
    // The box FindCell takes a point in: xmin, xmax, ymin, ymax, zmin, zmax,
    // the faces inside.
    void MappingBox(double (&box)[6]) const
    {
        for (int a = 0; a < 3; ++a) {
            box[2 * a] = GIMP ? SpanL[a] + DCell[a] : SpanL[a];
            box[2 * a + 1] = GIMP ? SpanU[a] - DCell[a] : SpanU[a];
        }
    }
};

// ---------------------------------------------------------------------------
// Hot-path definitions.

inline __attribute__((always_inline)) bool CUniformGrid::FindCell(const double* p, unsigned& cell)
{
    double lo[3], hi[3];
    if (GIMP) {
        for (int a = 0; a < 3; ++a) {
            lo[a] = SpanL[a] + DCell[a];
            hi[a] = SpanU[a] - DCell[a];
        }
    } else {
        for (int a = 0; a < 3; ++a) {
            lo[a] = SpanL[a];
            hi[a] = SpanU[a];
        }
    }
    // Written so that a NaN coordinate is outside.
    if (!(p[0] >= lo[0] && p[0] <= hi[0] && p[1] >= lo[1] && p[1] <= hi[1] && p[2] >= lo[2] &&
          p[2] <= hi[2]) ||
        NumCell == 0)
        return false;

    unsigned ix = static_cast<unsigned>((p[0] - SpanL[0]) / DCell[0]);
    unsigned iy = static_cast<unsigned>((p[1] - SpanL[1]) / DCell[1]);
    unsigned iz = static_cast<unsigned>((p[2] - SpanL[2]) / DCell[2]);
    // A point on an upper face (or a quotient rounded up just below it) maps
    // to the last cell inside the test's range; with GIMP the outer layer is
    // padding on both sides.
    if (GIMP) {
        const unsigned mx = NumCellX - 2, my = NumCellY - 2, mz = NumCellZ - 2;
        ix = ix < 1 ? 1 : (ix > mx ? mx : ix);
        iy = iy < 1 ? 1 : (iy > my ? my : iy);
        iz = iz < 1 ? 1 : (iz > mz ? mz : iz);
    } else {
        if (ix >= NumCellX) ix = NumCellX - 1;
        if (iy >= NumCellY) iy = NumCellY - 1;
        if (iz >= NumCellZ) iz = NumCellZ - 1;
    }
    const unsigned index = ix + NumCellX * iy + NumCellXY * iz;
    cell = index;
    if (StaticCell) {
        if (CellsOnReach && __builtin_expect(!m_Surrounded[index], 0))
            SurroundCell(index, ix, iy, iz);
        return true;
    }
    if (!GIMP) {
        if (!Cells[index])
            CreateCellAndNode(index, ix, iy, iz);
        return true;
    }
    for (unsigned x = ix - 1; x <= ix + 1; ++x)
        for (unsigned y = iy - 1; y <= iy + 1; ++y)
            for (unsigned z = iz - 1; z <= iz + 1; ++z) {
                if (x >= NumCellX || y >= NumCellY || z >= NumCellZ)
                    continue;
                const unsigned c = x + NumCellX * y + NumCellXY * z;
                if (!Cells[c])
                    CreateCellAndNode(c, x, y, z);
            }
    return true;
}

inline __attribute__((always_inline)) void CGrid::linearShape(const double* natural, unsigned* nodes,
                                                              std::uint8_t& count, double* N, double* dNdx,
                                                              double* dNdy, double* dNdz, std::uint8_t mode,
                                                              unsigned cell) const
{
    const CBrickCell* c = Cells[cell];
    count = 8;
    for (int i = 0; i < 8; ++i)
        nodes[i] = c->Node[i];
    const double xi = natural[0], eta = natural[1], zeta = natural[2];
    const double xm = 1.0 - xi, xp = 1.0 + xi;
    const double ym = 1.0 - eta, yp = 1.0 + eta;
    const double zm = 1.0 - zeta, zp = 1.0 + zeta;
    if (mode != 1) {
        N[0] = xm * ym * zm / 8.0;
        N[1] = xp * ym * zm / 8.0;
        N[2] = xp * yp * zm / 8.0;
        N[3] = xm * yp * zm / 8.0;
        N[4] = xm * ym * zp / 8.0;
        N[5] = xp * ym * zp / 8.0;
        N[6] = xp * yp * zp / 8.0;
        N[7] = xm * yp * zp / 8.0;
    }
    if (mode != 0) {
        const double gx = GradScale[0], gy = GradScale[1], gz = GradScale[2];
        dNdx[0] = -(ym * zm) * gx;
        dNdx[1] = (ym * zm) * gx;
        dNdx[2] = (yp * zm) * gx;
        dNdx[3] = -(yp * zm) * gx;
        dNdx[4] = -(ym * zp) * gx;
        dNdx[5] = (ym * zp) * gx;
        dNdx[6] = (yp * zp) * gx;
        dNdx[7] = -(yp * zp) * gx;

        dNdy[0] = -(xm * zm) * gy;
        dNdy[1] = -(xp * zm) * gy;
        dNdy[2] = (xp * zm) * gy;
        dNdy[3] = (xm * zm) * gy;
        dNdy[4] = -(xm * zp) * gy;
        dNdy[5] = -(xp * zp) * gy;
        dNdy[6] = (xp * zp) * gy;
        dNdy[7] = (xm * zp) * gy;

        dNdz[0] = -(xm * ym) * gz;
        dNdz[1] = -(xp * ym) * gz;
        dNdz[2] = -(xp * yp) * gz;
        dNdz[3] = -(xm * yp) * gz;
        dNdz[4] = (xm * ym) * gz;
        dNdz[5] = (xp * ym) * gz;
        dNdz[6] = (xp * yp) * gz;
        dNdz[7] = (xm * yp) * gz;
    }
}

namespace TolvaGimp {
// One-axis GIMP weight and its derivative for the signed offset r (cell units).
inline void Weight(double r, double& S, double& dS)
{
    // The three branches of the weight are all evaluated and one is selected,
    // so the choice costs no jump (it varies from node to node).
    const double a = r < 0.0 ? -r : r;
    const double sg = r < 0.0 ? -1.0 : 1.0;
    const double t = 5.0 - 4.0 * a;
    const double s1 = (7.0 - 16.0 * r * r) / 8.0, d1 = -4.0 * r;
    const double s2 = 1.0 - a, d2 = -sg;
    const double s3 = t * t / 16.0, d3 = 2.0 * r - 2.5 * sg;
    const double s23 = a < 0.75 ? s2 : (a < 1.25 ? s3 : 0.0);
    const double d23 = a < 0.75 ? d2 : (a < 1.25 ? d3 : 0.0);
    S = a < 0.25 ? s1 : s23;
    dS = a < 0.25 ? d1 : d23;
}
} // namespace TolvaGimp

inline void CGrid::gimpShape1p25(const double* natural, unsigned* nodes, std::uint8_t& count, double* N,
                                 double* dNdx, double* dNdy, double* dNdz, std::uint8_t /*mode*/,
                                 unsigned cell) const
{
    const CBrickCell* c = Cells[cell];
    const double l[3] = {(natural[0] + 1.0) / 2.0, (natural[1] + 1.0) / 2.0, (natural[2] + 1.0) / 2.0};

    // Per-axis factors of the cell nodes: offset 0 (natural sign -1) and 1 (+1).
    double S[3][2], dS[3][2];
    for (int a = 0; a < 3; ++a) {
        TolvaGimp::Weight((natural[a] + 1.0) / 2.0, S[a][0], dS[a][0]);
        TolvaGimp::Weight((natural[a] - 1.0) / 2.0, S[a][1], dS[a][1]);
    }
    static const std::uint8_t ox[8] = {0, 1, 1, 0, 0, 1, 1, 0};
    static const std::uint8_t oy[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    static const std::uint8_t oz[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    const double ix = InvDCell[0], iy = InvDCell[1], iz = InvDCell[2];
    for (int i = 0; i < 8; ++i) {
        nodes[i] = c->Node[i];
        const double sx = S[0][ox[i]], sy = S[1][oy[i]], sz = S[2][oz[i]];
        N[i] = sx * sy * sz;
        dNdx[i] = dS[0][ox[i]] * sy * sz * ix;
        dNdy[i] = sx * dS[1][oy[i]] * sz * iy;
        dNdz[i] = sx * sy * dS[2][oz[i]] * iz;
    }

    // Extra node layer per axis: -1 near the low face, +2 near the high face.
    int ext[3];
    int nExt = 0;
    for (int a = 0; a < 3; ++a) {
        ext[a] = l[a] < 0.25 ? -1 : (l[a] > 0.75 ? 2 : 0);
        nExt += ext[a] != 0;
    }
    unsigned n = 8;
    if (nExt == 0) {
        count = 8;
        return;
    }

    // The extra entries' lattice offsets from the cell's first node, grouped:
    // the layer added along z, then the nodes added along y, then along x.
    int off[19][3];
    int ne = 0;
    const int xs[3] = {0, 1, ext[0]};
    const int ys[3] = {0, 1, ext[1]};
    const int nx = ext[0] ? 3 : 2, ny = ext[1] ? 3 : 2;
    if (ext[2])
        for (int b = 0; b < ny; ++b)
            for (int a = 0; a < nx; ++a) {
                off[ne][0] = xs[a];
                off[ne][1] = ys[b];
                off[ne++][2] = ext[2];
            }
    if (ext[1])
        for (int d = 0; d < 2; ++d)
            for (int a = 0; a < nx; ++a) {
                off[ne][0] = xs[a];
                off[ne][1] = ext[1];
                off[ne++][2] = d;
            }
    if (ext[0])
        for (int d = 0; d < 2; ++d)
            for (int b = 0; b < 2; ++b) {
                off[ne][0] = ext[0];
                off[ne][1] = b;
                off[ne++][2] = d;
            }

    const unsigned n0 = c->Node[0];
    const double* p0 = Nodes[n0]->Position;
    const long long sY = NumNodeX, sZ = NumNodeXY, numNode = NumNode;
    const unsigned invalid = NumNode + 1;
    for (int k = 0; k < ne; ++k, ++n) {
        const long long idx = static_cast<long long>(n0) + off[k][0] + off[k][1] * sY + off[k][2] * sZ;
        unsigned node = invalid;
        if (idx >= 0 && idx < numNode && Nodes[idx])
            node = static_cast<unsigned>(idx);
        if (node != invalid && m_GimpDuplicateCheck)
            for (unsigned j = 0; j < n; ++j)
                if (nodes[j] == node) {
                    node = invalid;
                    break;
                }
        nodes[n] = node;
        N[n] = dNdx[n] = dNdy[n] = dNdz[n] = 0.0;
        if (node == invalid)
            continue;
        const double* q = Nodes[node]->Position;
        const double rx = l[0] - (q[0] - p0[0]) * ix;
        const double ry = l[1] - (q[1] - p0[1]) * iy;
        const double rz = l[2] - (q[2] - p0[2]) * iz;
        double wx, wy, wz, gx, gy, gz;
        TolvaGimp::Weight(rx, wx, gx);
        TolvaGimp::Weight(ry, wy, gy);
        TolvaGimp::Weight(rz, wz, gz);
        // Beyond the support (1.25 cells) on any axis the weights are 0.
        N[n] = wx * wy * wz;
        dNdx[n] = gx * wy * wz * ix;
        dNdy[n] = wx * gy * wz * iy;
        dNdz[n] = wx * wy * gz * iz;
    }
    count = static_cast<std::uint8_t>(n);
}
