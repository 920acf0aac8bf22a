/*
 * Builds a regular lattice of brick cells and nodes, owns them through two pointer tables, and
 * keeps track of the nodes touched in a step. CUniformGrid::Initial (from input) or
 * CGrid::Unserialize (from a restart) settles the box, cell size and counts, and then Create
 * allocates and fills the storage. Cells are either all made at set-up, made when first reached,
 * or made and freed as particles move; code that walks the tables must allow for null entries in
 * the last two cases. Indices run fastest along x, then y, then z. NodeListClear separates one
 * step from the next, and SumFaceReactions gathers the forces on the six faces from the nodes that
 * are left.
 */
#include "domain/Grid.h"

#include "domain/ConsoleStream.h"
#include "domain/GZFile.h"
#include "domain/MathHelpers.h"
#include "domain/MemoryBudget.h"
#include "input/InputCheck.h"
#include "input/ParseXMP.h"
#include "input/SetUpRefusals.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <new>
#include <iostream>

namespace {

// Hides the one node class T of a grid behind the CGridPoint interface. The downcasts hold only
// for nodes made by this same store. A node must go back the way it came: New with Delete, NewAt
// with DeleteAt.
template <class T>
class TGridNodeStore final : public CGridNodeStore
{
public:
    CGridPoint* New() override { return m_Pool.New(); }
    void Delete(CGridPoint* node) override { m_Pool.Delete(static_cast<T*>(node)); }
    void Reserve(std::size_t n) override { m_Pool.Reserve(n); }
    // Must run before the first NewAt, which uses m_Slots without a test.
    void IndexSlots(std::size_t count) override { m_Slots.reset(new CIndexedPool<T>(count)); }
    CGridPoint* NewAt(std::size_t index) override { return m_Slots->New(index); }
    void DeleteAt(CGridPoint* node) override { CIndexedPool<T>::Delete(static_cast<T*>(node)); }

private:
    CObjectPool<T> m_Pool;
    std::unique_ptr<CIndexedPool<T>> m_Slots;
};

const char* const kBoxError = SetUpRefusal::GridBoxInverted();
const char* const kDCellError = "*** Input Error *** DCell is mandatory for Grid input";

} // namespace

// ---------------------------------------------------------------------------
// Construction, storage

CGrid::CGrid()
{
    // Without limits in the input a moving grid is unbounded, so the spans start as wide as a
    // double allows.
    for (int a = 0; a < 3; ++a) {
        MovingSpanL[a] = -DBL_MAX;
        MovingSpanU[a] = DBL_MAX;
    }
}

CGrid::~CGrid()
{
    ReleaseStorage();
    // The random coefficients are not part of ReleaseStorage, so they outlive a new allocation and
    // are freed only here or by DeleteRandomCoefficient.
    delete[] CellRandomCoefficient;
}

// Frees nodes, cells, tables and pools, and leaves null pointers and zero counts, so it may be
// called again or before anything was allocated. AllocateGridCellMemory starts with it.
void CGrid::ReleaseStorage()
{
    std::free(NodeMark);
    NodeMark = nullptr;
    // Cells made on reach: only the cells made and their nodes are freed
    // (every node belongs to a made cell).
    const bool onReach = m_Surrounded != nullptr;
    if (onReach) {
        for (std::uint32_t i : m_MadeCells) {
            CBrickCell* c = Cells[i];
            for (int k = 0; k < 8; ++k)
                if (CGridPoint* n = Nodes[c->Node[k]]) {
                    n->Clear(false);
                    m_NodeStore->DeleteAt(n);
                    // Neighbouring cells share nodes; the null entry keeps the next cell from
                    // deleting the same node again.
                    Nodes[c->Node[k]] = nullptr;
                }
            CIndexedPool<CBrickCell>::Delete(c);
            Cells[i] = nullptr;
        }
        // Swapping with an empty vector gives the memory back, which clear() would not do.
        std::vector<std::uint32_t>().swap(m_MadeCells);
        std::free(m_Surrounded);
        m_Surrounded = nullptr;
    }
    // onReach is used here and not m_Surrounded, which is already null at this point.
    if (Cells) {
        if (!onReach)
            for (std::uint32_t i = 0; i < m_AllocCells; ++i)
                if (Cells[i])
                    m_CellPool->Delete(Cells[i]);
        std::free(Cells);
        Cells = nullptr;
    }
    if (Nodes) {
        if (!onReach)
            for (std::uint32_t i = 0; i < m_AllocNodes; ++i)
                if (Nodes[i]) {
                    Nodes[i]->Clear(false);
                    m_NodeStore->Delete(Nodes[i]);
                }
        std::free(Nodes);
        Nodes = nullptr;
    }
    m_CellPool.reset();
    m_CellSlots.reset();
    m_NodeStore.reset();
    // The loops above run to these stored counts and not to NumCell and NumNode, which ApplyCounts
    // may have changed since the tables were made.
    m_AllocCells = m_AllocNodes = 0;
}

CBrickCell* CGrid::NewCell()
{
    return m_CellPool->New();
}

CGridPoint* CGrid::MakeNode(std::uint32_t index)
{
    // Node slots and cell slots are set up together, so the presence of m_CellSlots decides for
    // both MakeNode and MakeCell.
    return m_CellSlots ? m_NodeStore->NewAt(index) : CreateNodeInstance();
}

CBrickCell* CGrid::MakeCell(std::uint32_t cell)
{
    return m_CellSlots ? m_CellSlots->New(cell) : NewCell();
}

void CGrid::FreeCell(unsigned cell)
{
    // Returns the cell to the ordinary pool, so this is for grids without slots, and the entry
    // must not be null.
    m_CellPool->Delete(Cells[cell]);
    Cells[cell] = nullptr;
}

void CGrid::FreeNode(unsigned node)
{
    m_NodeStore->Delete(Nodes[node]);
    Nodes[node] = nullptr;
}

// Picks the node class from Contact and HeatCondition. Both must be final before storage is made:
// a later change of either would not alter the class of the nodes.
void CGrid::MakeNodeStore()
{
    if (Contact) {
        if (HeatCondition)
            m_NodeStore.reset(new TGridNodeStore<CThermalGridNodeForContact>);
        else
            m_NodeStore.reset(new TGridNodeStore<CGridNodeForContact>);
    } else {
        if (HeatCondition)
            m_NodeStore.reset(new TGridNodeStore<CThermalGridNodeForNoContact>);
        else
            m_NodeStore.reset(new TGridNodeStore<CGridNodeForNoContact>);
    }
}

CGridPoint* CGrid::CreateNodeInstance()
{
    if (!m_NodeStore)
        MakeNodeStore();
    return m_NodeStore->New();
}

namespace {
// A zeroed table of n entries: the allocator maps fresh zero pages for a
// large one, so an entry costs memory only once written.
template <class T> T* ZeroedArray(std::size_t n)
{
    // At least one entry is asked for, since calloc may return null for zero bytes and that would
    // be taken for lack of memory.
    void* p = std::calloc(n ? n : 1, sizeof(T));
    if (!p)
        throw std::bad_alloc();
    return static_cast<T*>(p);
}
} // namespace

// Makes the tables for the present NumCell and NumNode, so ApplyCounts must come first. The
// objects themselves are made here only when all static cells are wanted at once; otherwise the
// tables start full of null pointers.
void CGrid::AllocateGridCellMemory()
{
    ReleaseStorage();
    Nodes = ZeroedArray<CGridPoint*>(NumNode);
    Cells = ZeroedArray<CBrickCell*>(NumCell);
    NodeMark = ZeroedArray<std::uint8_t>(NumNode);
    m_AllocCells = NumCell;
    m_AllocNodes = NumNode;
    ResetTracking();
    // No node holds a value yet.
    m_Fresh = true;

    MakeNodeStore();
    if (StaticCell && CellsOnReach) {
        // Beyond holding one mark per cell, this table being non-null is what tells the other
        // methods that cells are made on reach.
        m_Surrounded = ZeroedArray<std::uint8_t>(NumCell);
        m_NodeStore->IndexSlots(NumNode);
        m_CellSlots.reset(new CIndexedPool<CBrickCell>(NumCell));
    } else if (StaticCell) {
        // One block each: the nodes (all of the grid's one class), the cells.
        m_NodeStore->Reserve(NumNode);
        for (std::uint32_t i = 0; i < NumNode; ++i)
            Nodes[i] = m_NodeStore->New();
        m_CellPool.reset(new CObjectPool<CBrickCell>(NumCell));
        m_CellPool->Reserve(NumCell);
        for (std::uint32_t i = 0; i < NumCell; ++i)
            Cells[i] = m_CellPool->New();
    } else {
        m_CellPool.reset(new CObjectPool<CBrickCell>());
    }
}

// Tells whether some requested result needs cells that no particle has come near. If so, Initial
// does not allow cells to be made on reach, and the whole grid exists from the start.
bool CGrid::ResultsReadWholeGrid(const CParseXMP& input)
{
    const CParseXMP::OutputProp& out = input.Output;
    for (const CParseXMP::TimeHistoryProp& h : out.TimeHistories)
        if (!h.Points.empty())
            return true;
    return out.OutGridData != 0 || out.cellresult || out.cell_occupy || out.BoundaryForce ||
           out.StaFragTimeInterval != 0.0 || !out.GridLineResults.empty() || !out.ProfileLineResults.empty() ||
           !out.FEMProfileResults.empty();
}

void CGrid::MakeEveryCell()
{
    // In the other storage modes there is nothing to do.
    if (!m_Surrounded)
        return;
    std::uint32_t c = 0;
    for (std::uint32_t iz = 0; iz < NumCellZ; ++iz)
        for (std::uint32_t iy = 0; iy < NumCellY; ++iy)
            for (std::uint32_t ix = 0; ix < NumCellX; ++ix, ++c) {
                if (!Cells[c]) {
                    CreateCellAndNode(c, ix, iy, iz);
                    m_MadeCells.push_back(c);
                }
                // Holds for each cell, because after this walk all of its neighbours exist too.
                m_Surrounded[c] = 1;
            }
}

// Makes the missing cells in a block around the given one, one layer wide, or two with GIMP. It
// writes to m_Surrounded and so needs a grid that makes its cells on reach.
void CGrid::SurroundCell(unsigned cell, unsigned ix, unsigned iy, unsigned iz)
{
    const unsigned r = GIMP ? 2u : 1u;
    // The comparison comes before the subtraction because the indices are unsigned. With GIMP, ix
    // = 1 and ten cells along x, the block runs from 0 to 3.
    const unsigned x0 = ix > r ? ix - r : 0, y0 = iy > r ? iy - r : 0, z0 = iz > r ? iz - r : 0;
    const unsigned x1 = std::min(ix + r, NumCellX - 1), y1 = std::min(iy + r, NumCellY - 1),
                   z1 = std::min(iz + r, NumCellZ - 1);
    for (unsigned z = z0; z <= z1; ++z)
        for (unsigned y = y0; y <= y1; ++y)
            for (unsigned x = x0; x <= x1; ++x) {
                const unsigned c = x + NumCellX * y + NumCellXY * z;
                if (!Cells[c]) {
                    CreateCellAndNode(c, x, y, z);
                    m_MadeCells.push_back(c);
                }
            }
    m_Surrounded[cell] = 1;
}

// ---------------------------------------------------------------------------
// Cells and nodes

void CGrid::SetCellNodeList(CBrickCell* c, unsigned ix, unsigned iy, unsigned iz) const
{
    // Lists one layer around and then the layer above in the same turn. With NumNodeX = 4 and
    // NumNodeXY = 12, cell (1, 1, 0) gets 5, 6, 10, 9 and then 17, 18, 22, 21. The offset and sign
    // tables further down use this same order.
    const std::uint32_t n = ix + NumNodeX * iy + NumNodeXY * iz;
    c->Node[0] = n;
    c->Node[1] = n + 1;
    c->Node[2] = n + NumNodeX + 1;
    c->Node[3] = n + NumNodeX;
    c->Node[4] = n + NumNodeXY;
    c->Node[5] = n + NumNodeXY + 1;
    c->Node[6] = n + NumNodeXY + NumNodeX + 1;
    c->Node[7] = n + NumNodeXY + NumNodeX;
}

void CGrid::SetCellFaceFlags(CBrickCell* c, unsigned ix, unsigned iy, unsigned iz) const
{
    const unsigned idx[3] = {ix, iy, iz};
    const std::uint32_t num[3] = {NumCellX, NumCellY, NumCellZ};
    for (int a = 0; a < 3; ++a) {
        // With GIMP the outermost layer is padding, so the cells at the face lie one layer further
        // in: layers 1 and 10 of 12.
        const unsigned lowLayer = GIMP ? 1u : 0u;
        const unsigned highLayer = GIMP ? num[a] - 2 : num[a] - 1;
        // Only face code 3 marks cells; the codes that act on nodes are handled in SetBoundary.
        c->Boundary[a] = (idx[a] == lowLayer && Boundary[2 * a] == 3) ||
                         (idx[a] == highLayer && Boundary[2 * a + 1] == 3);
    }
}

void CGrid::AttachCellRecords(unsigned cell, unsigned ix, unsigned iy, unsigned iz)
{
    CBrickCell* c = Cells[cell];
    // Links the cell to its two bytes in the shared mark table. Both are zeroed first, so calling
    // this again for the same cell gives the same marks.
    if (OverlapRole != 0 && m_CellOverlapMarks) {
        std::uint8_t* m = &m_CellOverlapMarks[2 * static_cast<std::size_t>(cell)];
        m[0] = 0;
        m[1] = 0;
        if (OverlapRole == 1) {
            // The tests add to the index instead of subtracting from the count, which could wrap
            // below zero. With 12 cells, inner is true for 1 and 10 and outer for 0 and 11.
            auto inner = [](unsigned i, std::uint32_t n) { return i == 1 || i + 2 == n; };
            auto outer = [](unsigned i, std::uint32_t n) { return i == 0 || i + 1 == n; };
            if (outer(ix, NumCellX) && outer(iy, NumCellY) && outer(iz, NumCellZ))
                m[1] = 1;
            if (inner(ix, NumCellX) && inner(iy, NumCellY) && inner(iz, NumCellZ))
                m[0] = 1;
        }
        c->OverlapMark = m;
    }
    if (FragmentStat && m_FragRecords) {
        // The record lives in a table indexed by cell and is set back to its initial state, so a
        // cell made anew does not inherit the values of an earlier one.
        CStaFrag* f = &m_FragRecords[cell];
        f->initial();
        c->Frag = f;
    }
}

void CGrid::AttachNodeRecords(unsigned node, unsigned jx, unsigned jy, unsigned jz)
{
    if (OverlapRole == 0 || !m_NodeOverlapMarks)
        return;
    std::uint8_t* m = &m_NodeOverlapMarks[node];
    *m = 0;
    if (OverlapRole == 1) {
        // Nodes of the eight corner cells.
        auto corner = [](unsigned j, std::uint32_t cells) { return j <= 1 || j + 1 >= cells; };
        if (corner(jx, NumCellX) && corner(jy, NumCellY) && corner(jz, NumCellZ))
            *m = 1;
    }
    Nodes[node]->OverlapMark = m;
}

// Makes one cell together with those of its eight nodes that do not exist yet; nodes made by a
// neighbour are shared. The cell's table entry must be empty, because the pointer is overwritten
// without freeing what it held.
void CGrid::CreateCellAndNode(unsigned cell, unsigned ix, unsigned iy, unsigned iz)
{
    const std::uint32_t n = ix + NumNodeX * iy + NumNodeXY * iz;
    if (!Nodes[n]) {
        CGridPoint* node = MakeNode(n);
        Nodes[n] = node;
        node->Position[0] = SpanL[0] + ix * DCell[0];
        node->Position[1] = SpanL[1] + iy * DCell[1];
        node->Position[2] = SpanL[2] + iz * DCell[2];
        SetBoundary(node, ix, iy, iz, cell);
        AttachNodeRecords(n, ix, iy, iz);
    }
    CBrickCell* c = MakeCell(cell);
    Cells[cell] = c;
    if (FlagBoundaryCells)
        SetCellFaceFlags(c, ix, iy, iz);
    SetCellNodeList(c, ix, iy, iz);
    AttachCellRecords(cell, ix, iy, iz);

    // Corner offsets in the order of SetCellNodeList. Row k gives the lattice place of c->Node[k],
    // and row 0 is the node already dealt with above.
    static const std::uint8_t off[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                           {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    const double* p0 = Nodes[n]->Position;
    for (int k = 1; k < 8; ++k) {
        const std::uint32_t idx = c->Node[k];
        if (Nodes[idx])
            continue;
        CGridPoint* node = MakeNode(idx);
        Nodes[idx] = node;
        // Adding one cell size to the first node and computing from the box edge can differ in the
        // last bits. Cells made on reach take the second way, so that their positions match those
        // of a grid made whole.
        if (m_Surrounded) {
            // Static cells made on reach: the positions static cells give.
            node->Position[0] = SpanL[0] + (ix + off[k][0]) * DCell[0];
            node->Position[1] = SpanL[1] + (iy + off[k][1]) * DCell[1];
            node->Position[2] = SpanL[2] + (iz + off[k][2]) * DCell[2];
        } else {
            for (int a = 0; a < 3; ++a)
                node->Position[a] = off[k][a] ? p0[a] + DCell[a] : p0[a];
        }
        SetBoundary(node, ix + off[k][0], iy + off[k][1], iz + off[k][2], cell);
        AttachNodeRecords(idx, ix + off[k][0], iy + off[k][1], iz + off[k][2]);
    }
}

// Fills the gaps left among a kept cell's nodes when NodeListClear frees nodes. Each new node gets
// its position, axis modes and mark again, as if made with the cell.
void CGrid::RestoreCellNodes(unsigned cell)
{
    const CBrickCell* c = Cells[cell];
    for (int k = 0; k < 8; ++k) {
        const std::uint32_t idx = c->Node[k];
        if (Nodes[idx])
            continue;
        // Undoes the node numbering: with NumNodeX = 4 and NumNodeXY = 12, index 22 gives jz = 1,
        // remainder 10, jy = 2 and jx = 2.
        const unsigned jz = idx / NumNodeXY;
        const unsigned r = idx % NumNodeXY;
        const unsigned jy = r / NumNodeX, jx = r % NumNodeX;
        CGridPoint* node = CreateNodeInstance();
        Nodes[idx] = node;
        node->Position[0] = SpanL[0] + jx * DCell[0];
        node->Position[1] = SpanL[1] + jy * DCell[1];
        node->Position[2] = SpanL[2] + jz * DCell[2];
        SetBoundary(node, jx, jy, jz, cell);
        AttachNodeRecords(idx, jx, jy, jz);
    }
}

// Returns 0 for the low face, 1 for the high face and -1 for neither, so that 2 * axis + face
// indexes Boundary. With GIMP the padding nodes and the nodes one layer in both count: of 13
// nodes, 0 and 1 are low, 11 and 12 are high.
int CGrid::NodeFace(unsigned j, unsigned numNode) const
{
    if (j == 0 || (GIMP && j == 1 && numNode > 2))
        return 0;
    if (j + 1 == numNode || (GIMP && j + 2 == numNode))
        return 1;
    return -1;
}

// Each face gives its code to its own normal axis (code 1 to all three);
// on an edge or corner a fixed axis stays fixed whatever the other faces say.
void CGrid::SetBoundary(CGridPoint* node, unsigned jx, unsigned jy, unsigned jz, unsigned /*cell*/)
{
    std::uint8_t* mode = node->Mode;
    // Starting from free axes makes the result depend only on the node's place and the face codes.
    mode[0] = mode[1] = mode[2] = CGridPoint::AxisFree;
    const unsigned j[3] = {jx, jy, jz};
    const std::uint32_t num[3] = {NumNodeX, NumNodeY, NumNodeZ};
    for (int a = 0; a < 3; ++a) {
        const int face = NodeFace(j[a], num[a]);
        if (face < 0)
            continue;
        switch (Boundary[2 * a + face]) {
        case 1:
            // Fixes the other two axes as well; the wall case below tests for this, so a face
            // handled later cannot loosen it.
            mode[0] = mode[1] = mode[2] = CGridPoint::AxisFixed;
            break;
        case 2:
            mode[a] = CGridPoint::AxisFixed;
            break;
        case 4:
            if (mode[a] != CGridPoint::AxisFixed)
                mode[a] = face == 0 ? CGridPoint::AxisWallBelow : CGridPoint::AxisWallAbove;
            break;
        // Codes 0 and 3 leave the axes free here.
        default:
            break;
        }
    }
}

void CGrid::ResetTracking()
{
    // Three levels of bits: one for each node, one for each word of those, and one for each word
    // of that summary. A million nodes take 15625 words, 245 summary words and 4 top words, so an
    // untouched grid is recognised from 4 words.
    const std::size_t words = (static_cast<std::size_t>(NumNode) + 63) / 64;
    m_NodeBits.assign(words, 0);
    m_WordBits.assign((words + 63) / 64, 0);
    m_TopBits.assign((m_WordBits.size() + 63) / 64, 0);
    m_UsedNodes.clear();
    m_PreviousNodes.clear();
    m_UsedCells.clear();
    m_UsedListed = true;
    // Until a reset of the grid has been seen, nodes may hold values that no mark tells of, so the
    // marks cannot be relied on yet.
    m_MarksComplete = false;
    m_PreviousKnown = false;
}

// Turns tracking on; further calls do nothing. If the grid already held values, the first
// NodeListClear after this walks the whole grid, and the short way opens only after that.
void CGrid::TrackUsedNodes()
{
    if (m_Track)
        return;
    m_Track = true;
    // A grid that no step has reached since its storage was made (no reset,
    // no mark) holds no value: the marks from here on are complete.
    bool pristine = m_Fresh && m_UsedCells.empty();
    for (std::uint64_t w : m_TopBits)
        pristine = pristine && w == 0;
    ResetTracking();
    m_MarksComplete = m_PreviousKnown = pristine;
}

namespace {
// Number of set bits, inline on every target (the builtin becomes a library
// call where the instruction set is not assumed).
inline unsigned BitCount(std::uint64_t v)
{
    // Adds the bits in pairs, then fours, then bytes; the multiplication sums the eight bytes into
    // the topmost one. For 0xB the result is 3.
    v = v - ((v >> 1) & 0x5555555555555555ull);
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0f0f0f0f0f0f0f0full;
    return static_cast<unsigned>((v * 0x0101010101010101ull) >> 56);
}

// Calls f(w) for every word index w of the node bits whose summary bit is
// set, in increasing order; the summary words are found through their own
// summary (top), so a large grid's untouched stretches cost nothing.
template <class F>
void ForEachMarkedWord(const std::vector<std::uint64_t>& top, const std::vector<std::uint64_t>& summary, F&& f)
{
    for (std::size_t t = 0; t < top.size(); ++t) {
        std::uint64_t words = top[t];
        while (words) {
            const std::size_t s = t * 64 + static_cast<unsigned>(__builtin_ctzll(words));
            // Drops the lowest set bit, so the loop runs once for each set bit and not 64 times.
            words &= words - 1;
            std::uint64_t bits = summary[s];
            while (bits) {
                f(s * 64 + static_cast<unsigned>(__builtin_ctzll(bits)));
                bits &= bits - 1;
            }
        }
    }
}
} // namespace

// Goes over the marks twice, first counting and then collecting. The indices come out in ascending
// order, which the merge in NodeListClear depends on.
void CGrid::ListMarkedNodes(std::vector<std::uint32_t>& out) const
{
    out.clear();
    std::size_t count = 0;
    ForEachMarkedWord(m_TopBits, m_WordBits, [&](std::size_t w) { count += BitCount(m_NodeBits[w]); });
    if (out.capacity() < count) {
        // Exactly as long as needed: no doubling slack.
        std::vector<std::uint32_t> fresh;
        fresh.reserve(count);
        out.swap(fresh);
    }
    ForEachMarkedWord(m_TopBits, m_WordBits, [&](std::size_t w) {
        std::uint64_t bits = m_NodeBits[w];
        while (bits) {
            // Bit 5 of word 2 stands for node 2 * 64 + 5 = 133.
            out.push_back(static_cast<std::uint32_t>(w * 64 + static_cast<unsigned>(__builtin_ctzll(bits))));
            bits &= bits - 1;
        }
    });
}

// Builds the list only when it is out of date and then keeps it. NodeListClear empties or swaps
// the vector, so the returned reference does not describe the same step after that call.
const std::vector<std::uint32_t>& CGrid::UsedNodes()
{
    if (!m_UsedListed) {
        ListMarkedNodes(m_UsedNodes);
        m_UsedListed = true;
    }
    return m_UsedNodes;
}

// Brings nodes and cells back to the state before a step. If static cells are used, or keep is
// set, nothing is freed; otherwise unused nodes and cells are deleted. With complete marks and
// nothing to free, only touched nodes are visited; in the other cases the whole grid is.
void CGrid::NodeListClear(bool keep)
{
    if (!Nodes || !Cells)
        return;
    m_Fresh = false;
    // The number of nodes has changed since the bits were sized, so the old marks mean nothing.
    if (m_NodeBits.size() != (static_cast<std::size_t>(NumNode) + 63) / 64)
        ResetTracking();
    const bool frees = !(StaticCell || keep);
    if (m_Track && m_MarksComplete && m_PreviousKnown && !frees) {
        // Only the nodes reached in this step or the one before can differ
        // from a cleared node: each is cleared once, in node order.
        const std::vector<std::uint32_t>& used = UsedNodes();
        const std::vector<std::uint32_t>& previous = m_PreviousNodes;
        std::size_t i = 0, j = 0;
        // Merges two ascending lists. With used 3, 7 and previous 3, 5 the nodes cleared are 3, 5
        // and 7, and node 3 is cleared once although it is in both.
        while (i < used.size() || j < previous.size()) {
            std::uint32_t id;
            if (j == previous.size() || (i < used.size() && used[i] < previous[j]))
                id = used[i++];
            else if (i == used.size() || previous[j] < used[i])
                id = previous[j++];
            else {
                id = used[i++];
                ++j;
            }
            if (CGridPoint* n = Nodes[id])
                n->Clear(false);
        }
        for (std::uint32_t id : used) {
            // Whole words can be zeroed because all marked nodes are in the list. The shifts
            // divide by 64, 4096 and 262144: node 5000 is in word 78, summary word 1 and top word
            // 0.
            m_NodeBits[id >> 6] = 0;
            m_WordBits[id >> 12] = 0;
            m_TopBits[id >> 18] = 0;
        }
        // This step's nodes become the previous ones for the next call. Swapping keeps the memory
        // of both vectors in use.
        m_PreviousNodes.swap(m_UsedNodes);
        m_UsedNodes.clear();
        m_UsedListed = true;
        for (std::uint32_t c : m_UsedCells)
            if (CBrickCell* cell = Cells[c]) {
                cell->Clear();
                // Reset along with emptying m_UsedCells, so the flag and the list agree.
                cell->Listed = false;
            }
        m_UsedCells.clear();
        return;
    }
    if (!frees) {
        for (std::uint32_t i = 0; i < NumNode; ++i)
            if (Nodes[i])
                Nodes[i]->Clear(false);
        for (std::uint32_t i = 0; i < NumCell; ++i)
            if (Cells[i]) {
                Cells[i]->Clear();
                Cells[i]->Listed = false;
            }
    } else {
        // A node is freed when its Clear(true) returns true. The nodes go before the cells,
        // because the cell loop then restores what the remaining cells still need.
        for (std::uint32_t i = 0; i < NumNode; ++i)
            if (Nodes[i] && Nodes[i]->Clear(true))
                FreeNode(i);
        for (std::uint32_t i = 0; i < NumCell; ++i) {
            CBrickCell* c = Cells[i];
            if (!c)
                continue;
            // A cell with particles stays and gets its missing nodes back; a cell without is
            // deleted, and its table entry becomes null.
            if (c->HasParticle) {
                c->Clear();
                c->Listed = false;
                RestoreCellNodes(i);
            } else {
                FreeCell(i);
            }
        }
    }
    // After a whole-grid reset the nodes that can still differ from a
    // cleared node are those that held values in the step: the marked ones.
    if (m_Track && m_MarksComplete)
        ListMarkedNodes(m_PreviousNodes);
    else
        m_PreviousNodes.clear();
    // Must be read before the next line changes m_MarksComplete: it says whether the marks of the
    // step just ended were complete, not those of the step to come.
    m_PreviousKnown = m_Track && m_MarksComplete;
    m_MarksComplete = m_Track;
    // Only the words with marks are cleared (every set bit is found
    // through the summaries).
    ForEachMarkedWord(m_TopBits, m_WordBits, [&](std::size_t w) { m_NodeBits[w] = 0; });
    // The summary bits may go only now, because the walk above finds the marked words through
    // them. The top level is cleared last for the same reason.
    for (std::size_t t = 0; t < m_TopBits.size(); ++t)
        for (std::uint64_t words = m_TopBits[t]; words; words &= words - 1)
            m_WordBits[t * 64 + static_cast<unsigned>(__builtin_ctzll(words))] = 0;
    std::fill(m_TopBits.begin(), m_TopBits.end(), 0);
    m_UsedNodes.clear();
    m_UsedListed = true;
    m_UsedCells.clear();
}

void CGrid::DeleteRandomCoefficient()
{
    delete[] CellRandomCoefficient;
    CellRandomCoefficient = nullptr;
}

void CGrid::CreateCellInfoForFrg()
{
    if (!Cells)
        return;
    // The table is replaced only when the number of cells has changed. Linking all existing cells
    // again in the loop below is needed then, because their old pointers lead into the freed
    // table.
    if (!m_FragRecords || m_FragCells != NumCell) {
        m_FragRecords.reset(new CStaFrag[NumCell]);
        m_FragCells = NumCell;
    }
    // Cells that do not exist yet are linked by AttachCellRecords when they are made.
    for (std::uint32_t i = 0; i < NumCell; ++i)
        if (Cells[i]) {
            m_FragRecords[i].initial();
            Cells[i]->Frag = &m_FragRecords[i];
        }
}

// Decides which face takes the reaction along axis d. The node's face normal to d comes first if
// its code holds that axis; otherwise a face with code 1 takes it, since that code fixes all three
// axes. With code 2 on XMin and code 1 on ZMin, an edge node gives x to face 0 and y to face 4.
int CGrid::ReactionFace(int fx, int fy, int fz, int d) const
{
    const int on[3] = {fx, fy, fz};
    if (on[d] >= 0) {
        const std::uint8_t code = Boundary[2 * d + on[d]];
        if (code == 1 || code == 2 || code == 4)
            return 2 * d + on[d];
    }
    for (int a = 0; a < 3; ++a)
        if (on[a] >= 0 && Boundary[2 * a + on[a]] == 1)
            return 2 * a + on[a];
    // No face holds this axis, and the callers drop the component.
    return -1;
}

// Zeroes BoundaryForce, then walks the nodes that may hold a value in this
// step in node order (the marked ones when known, else every node): a node
// on a face gets onFace(node, triple) on a zeroed triple, whose axes are
// then added each to the face that holds it (ReactionFace); every other
// node gets offFace(node).
template <class OnFace, class OffFace> void CGrid::SumFaceReactions(OnFace&& onFace, OffFace&& offFace)
{
    for (int f = 0; f < 6; ++f)
        BoundaryForce[f][0] = BoundaryForce[f][1] = BoundaryForce[f][2] = 0.0;
    if (!Nodes)
        return;
    // Node i with the faces it lies on (face index -1: none).
    auto visit = [&](std::uint32_t i, int fx, int fy, int fz) {
        CGridPoint* n = Nodes[i];
        if (!n)
            return;
        // A node inside the grid has no reaction, but its momentum may still have to be advanced.
        if (fx < 0 && fy < 0 && fz < 0) {
            offFace(n);
            return;
        }
        double t[3] = {0.0, 0.0, 0.0};
        onFace(n, t);
        for (int d = 0; d < 3; ++d) {
            const int f = ReactionFace(fx, fy, fz, d);
            if (f >= 0)
                BoundaryForce[f][d] += t[d];
        }
    };
    if (UsedNodesKnown()) {
        // Only nodes that hold values this step have reactions; the same
        // sums in the same node order.
        for (std::uint32_t i : UsedNodes()) {
            // Recovers the three lattice places from the node number, since the list of used nodes
            // carries only numbers.
            const std::uint32_t jx = i % NumNodeX, jy = (i / NumNodeX) % NumNodeY, jz = i / NumNodeXY;
            visit(i, NodeFace(jx, NumNodeX), NodeFace(jy, NumNodeY), NodeFace(jz, NumNodeZ));
        }
        return;
    }
    std::uint32_t i = 0;
    // The y and z faces are found once for each row and layer, and i follows the node numbering
    // without a multiplication.
    for (std::uint32_t jz = 0; jz < NumNodeZ; ++jz) {
        const int fz = NodeFace(jz, NumNodeZ);
        for (std::uint32_t jy = 0; jy < NumNodeY; ++jy) {
            const int fy = NodeFace(jy, NumNodeY);
            for (std::uint32_t jx = 0; jx < NumNodeX; ++jx, ++i)
                visit(i, NodeFace(jx, NumNodeX), fy, fz);
        }
    }
}

// Only reads the reactions from the constrained nodes and adds them up; nodes off the faces are
// ignored.
void CGrid::CalBoundaryForce()
{
    SumFaceReactions([](CGridPoint* n, double* t) { n->ConstraintForce(t); }, [](CGridPoint*) {});
}

// Advances the momentum of the nodes and sums the face reactions in one walk, so a node is visited
// once and not twice.
void CGrid::IntegrateMomentumWithBoundaryForce(double dt, double stepLength)
{
    SumFaceReactions([dt](CGridPoint* n, double* t) { n->IntegrateMomentumWithReaction(dt, t); },
                     [dt](CGridPoint* n) { n->IntegrateMomentum(dt); });
    // Weights the forces by this call's part of the step: dt = 0.5 with stepLength = 2 gives 0.25.
    // A stepLength of 0 or less leaves them unscaled. BoundaryForce was zeroed by the walk above,
    // so sums from earlier calls are not scaled again.
    const double share = stepLength > 0.0 ? dt / stepLength : 1.0;
    if (share != 1.0)
        for (auto& face : BoundaryForce)
            for (double& f : face)
                f *= share;
}

// The same sum with the caller's own way of computing a node's reaction. The function gets a
// zeroed triple to fill.
void CGrid::SumBoundaryForce(const std::function<void(CGridPoint*, double*)>& reaction)
{
    SumFaceReactions(reaction, [](CGridPoint*) {});
}

// Adds one node's reaction to BoundaryForce without zeroing it, so the caller decides where a sum
// begins. Faces are chosen as in SumFaceReactions, which keeps the two ways of summing consistent.
void CGrid::AddFaceReaction(std::uint32_t i, const double* reaction)
{
    const std::uint32_t jx = i % NumNodeX, jy = (i / NumNodeX) % NumNodeY, jz = i / NumNodeXY;
    const int fx = NodeFace(jx, NumNodeX), fy = NodeFace(jy, NumNodeY), fz = NodeFace(jz, NumNodeZ);
    for (int d = 0; d < 3; ++d) {
        const int f = ReactionFace(fx, fy, fz, d);
        if (f >= 0)
            BoundaryForce[f][d] += reaction[d];
    }
}

// Computes the values that depend on DCell and must be called again whenever it changes. The node
// counts have to be known as well, for the last line.
void CGrid::DerivedCellSizes()
{
    MeanCellSize = (DCell[0] + DCell[1] + DCell[2]) / 3.0;
    MinCellSize = DCell[0];
    if (DCell[1] < MinCellSize)
        MinCellSize = DCell[1];
    if (DCell[2] < MinCellSize)
        MinCellSize = DCell[2];
    for (int a = 0; a < 3; ++a) {
        // A natural coordinate runs from -1 to 1 across a cell, hence the 2. GradScale adds the
        // factor 1/8 of the eight-node shape functions: for a cell of 0.5 the values are 4 and
        // 0.5, and InvDCell is 2.
        NaturalScale[a] = 2.0 / DCell[a];
        GradScale[a] = NaturalScale[a] * 0.125;
        InvDCell[a] = 1.0 / DCell[a];
    }
    m_GimpDuplicateCheck = NumNodeX < 4 || NumNodeY < 4;
}

// ---------------------------------------------------------------------------
// Lattice

namespace {

enum LatticeResult { LatticeOk = 0, LatticeEmpty = 1, LatticeTooLarge = 2 };

// Cells per axis for the box and cell size, plus pad cells per axis; the
// counts must leave room for the marker NumNode + 1.
LatticeResult LatticeCounts(const double lo[3], const double hi[3], const double d[3], unsigned pad,
                            std::uint64_t n[3])
{
    for (int a = 0; a < 3; ++a) {
        // Rounds to the nearest whole number of cells: a box of 1.0 with cells of 0.3 gives 3.33,
        // and so 3 cells.
        const double q = (hi[a] - lo[a]) / d[a] + 0.5;
        // Written as a negation so that a result that is no number is refused too. It must come
        // before the cast, which is undefined for values out of range.
        if (!(q < 4294967296.0))
            return LatticeTooLarge;
        n[a] = static_cast<std::uint64_t>(q);
        if (n[a] == 0)
            return LatticeEmpty;
    }
    const std::uint64_t limit = 0xFFFFFFFEull;
    std::uint64_t cells = 1, nodes = 1;
    for (int a = 0; a < 3; ++a) {
        const std::uint64_t c = n[a] + pad;
        if (c + 1 > limit)
            return LatticeTooLarge;
        cells *= c;
        nodes *= c + 1;
        // Tested after each axis: both factors are then below 2^32, so the 64-bit products cannot
        // overflow before they are compared.
        if (cells > limit || nodes > limit)
            return LatticeTooLarge;
    }
    return LatticeOk;
}

} // namespace

// Derives all counts from the cells per axis. The products fit in 32 bits only for counts that
// LatticeCounts has accepted, padding included, so it must be called first.
void CGrid::ApplyCounts(const std::uint64_t n[3])
{
    NumCellX = static_cast<std::uint32_t>(n[0]);
    NumCellY = static_cast<std::uint32_t>(n[1]);
    NumCellZ = static_cast<std::uint32_t>(n[2]);
    NumCellXY = NumCellX * NumCellY;
    NumCell = NumCellXY * NumCellZ;
    NumNodeX = NumCellX + 1;
    NumNodeY = NumCellY + 1;
    NumNodeZ = NumCellZ + 1;
    NumNodeXY = NumNodeX * NumNodeY;
    NumNode = NumNodeXY * NumNodeZ;
}

bool CGrid::FitsInMemory() const
{
    // Pointer tables always; with static cells made at set-up every cell and
    // node record (a node with its one property record) as well.
    const bool whole = StaticCell && !CellsOnReach;
    // Kept in double, so the product with the counts cannot overflow. Without whole static storage
    // only the pointer tables are counted, because the cells to come are not known yet.
    const double perCell = sizeof(void*) + (whole ? sizeof(CBrickCell) : 0.0);
    const double perNode = sizeof(void*) + (whole ? sizeof(CGridPoint) + sizeof(CGridNodeProperty) : 0.0);
    const double bytes = perCell * NumCell + perNode * NumNode;
    if (bytes <= Tolva::AvailableMemoryBytes())
        return true;
    Tolva::ConsoleStream() << "*** Input Error *** The grid of " << NumCell << " cells needs "
              << Tolva::MegaBytes(bytes) << " MB" << std::endl;
    return false;
}

// ---------------------------------------------------------------------------
// CUniformGrid

void CUniformGrid::Create(bool allocate)
{
    // With allocate set, storage is made anew and filled; without it, existing storage is kept and
    // the node positions are brought in line with the box and cell size.
    DerivedCellSizes();
    if (allocate)
        AllocateGridCellMemory();

    if (OverlapRole != 0 && Cells && Nodes) {
        // The mark tables must exist before cells are linked to them. They are kept while the
        // counts stay the same, so the pointers held by cells and nodes remain valid.
        if (!m_CellOverlapMarks || m_MarksCells != NumCell) {
            m_CellOverlapMarks.reset(new std::uint8_t[2 * static_cast<std::size_t>(NumCell)]());
            m_MarksCells = NumCell;
        }
        if (!m_NodeOverlapMarks || m_MarksNodes != NumNode) {
            m_NodeOverlapMarks.reset(new std::uint8_t[NumNode]());
            m_MarksNodes = NumNode;
        }
    }

    CreateGridInfo(allocate);

    // Links the cells and nodes that exist now; those made later are linked in CreateCellAndNode.
    if (OverlapRole != 0 && Cells && Nodes) {
        std::uint32_t i = 0;
        for (std::uint32_t iz = 0; iz < NumCellZ; ++iz)
            for (std::uint32_t iy = 0; iy < NumCellY; ++iy)
                for (std::uint32_t ix = 0; ix < NumCellX; ++ix, ++i)
                    if (Cells[i])
                        AttachCellRecords(i, ix, iy, iz);
        i = 0;
        for (std::uint32_t jz = 0; jz < NumNodeZ; ++jz)
            for (std::uint32_t jy = 0; jy < NumNodeY; ++jy)
                for (std::uint32_t jx = 0; jx < NumNodeX; ++jx, ++i)
                    if (Nodes[i])
                        AttachNodeRecords(i, jx, jy, jz);
    }

    if (FragmentStat)
        CreateCellInfoForFrg();
}

// Writes positions, and with full also axis modes and cell node lists. These last two depend on
// the lattice place and not on the position, so moving the box does not require them again.
void CUniformGrid::CreateGridInfo(bool full)
{
    if (!Nodes || !Cells)
        return;
    if (!StaticCell || m_Surrounded) {
        // Right after allocation this kind of grid has no nodes; CreateCellAndNode sets each one
        // up as it appears.
        if (full)
            return;
        std::uint32_t i = 0;
        for (std::uint32_t jz = 0; jz < NumNodeZ; ++jz)
            for (std::uint32_t jy = 0; jy < NumNodeY; ++jy)
                for (std::uint32_t jx = 0; jx < NumNodeX; ++jx, ++i)
                    if (Nodes[i]) {
                        double* p = Nodes[i]->Position;
                        p[0] = SpanL[0] + jx * DCell[0];
                        p[1] = SpanL[1] + jy * DCell[1];
                        p[2] = SpanL[2] + jz * DCell[2];
                    }
        return;
    }

    std::uint32_t i = 0;
    for (std::uint32_t jz = 0; jz < NumNodeZ; ++jz)
        for (std::uint32_t jy = 0; jy < NumNodeY; ++jy)
            for (std::uint32_t jx = 0; jx < NumNodeX; ++jx, ++i) {
                // No null test is needed: static cells not made on reach have all their nodes from
                // the start.
                CGridPoint* node = Nodes[i];
                node->Position[0] = SpanL[0] + jx * DCell[0];
                node->Position[1] = SpanL[1] + jy * DCell[1];
                node->Position[2] = SpanL[2] + jz * DCell[2];
                if (full)
                    SetBoundary(node, jx, jy, jz, 0);
            }
    if (!full)
        return;
    i = 0;
    for (std::uint32_t iz = 0; iz < NumCellZ; ++iz)
        for (std::uint32_t iy = 0; iy < NumCellY; ++iy)
            for (std::uint32_t ix = 0; ix < NumCellX; ++ix, ++i) {
                CBrickCell* c = Cells[i];
                SetCellNodeList(c, ix, iy, iz);
                if (FlagBoundaryCells)
                    SetCellFaceFlags(c, ix, iy, iz);
            }
}

namespace {

// The order is that of Boundary and NoMoving: 2 * axis for the low side and one more for the high
// side.
const char* const kFaceNames[6] = {"XMin", "XMax", "YMin", "YMax", "ZMin", "ZMax"};

const char* LatticeMessage(LatticeResult r)
{
    return r == LatticeEmpty ? "*** Input Error *** The grid box holds no whole cell along an axis"
                             : "*** Input Error *** The grid has too many cells: cell and node counts "
                               "must fit in 32 bits";
}

// A boundary value truncated to an integer code. A value that is no number
// or far out of range becomes 255, an unknown code that frees nothing.
std::uint8_t ToBoundaryCode(double v)
{
    if (!(v > -2147483648.0 && v < 2147483648.0))
        return 255;
    // Going through int drops the fraction, so 2.9 becomes 2.
    return static_cast<std::uint8_t>(static_cast<int>(v));
}

} // namespace

// Reads one grid record, checks it, settles the lattice and creates the storage. A refusal prints
// its reason and returns false; by then fields may already hold new values, so the grid is not to
// be used. Storage comes last, because it depends on nearly all settings read before it.
bool CUniformGrid::Initial(CParseXMP* input, std::uint8_t gridIndex)
{
    if (!input || gridIndex >= input->Grids.size()) {
        Tolva::ConsoleStream() << "*** Input Error *** Grid record " << static_cast<unsigned>(gridIndex) + 1
                  << " does not exist" << std::endl;
        return false;
    }
    const CParseXMP::GridProp& g = input->Grids[gridIndex];
    // Leaves out untouched when the element or attribute is missing, so a caller can set a default
    // first. value below uses this to give 0 for whatever is absent.
    auto find = [&g](const char* element, const char* attribute, double& out) {
        auto e = g.Cells.find(element);
        if (e == g.Cells.end())
            return false;
        auto a = e->second.find(attribute);
        if (a == e->second.end())
            return false;
        out = a->second;
        return true;
    };
    auto value = [&find](const char* element, const char* attribute) {
        double v = 0.0;
        find(element, attribute, v);
        return v;
    };

    // 1. Box.
    for (int a = 0; a < 3; ++a) {
        SpanL[a] = value(kFaceNames[2 * a], "value");
        SpanU[a] = value(kFaceNames[2 * a + 1], "value");
    }
    for (int a = 0; a < 3; ++a)
        if (!SetUpRefusal::GridSpanHolds(SpanL[a], SpanU[a])) {
            Tolva::ConsoleStream() << kBoxError << std::endl;
            return false;
        }

    // 2. Face codes.
    for (int f = 0; f < 6; ++f) {
        // A face without this attribute has code 0.
        const double code = value(kFaceNames[f], "boundary");
        if (!InputCheck::BoundaryCode(code)) {
            Tolva::ConsoleStream() << InputCheck::NotInList(kFaceNames[f], "boundary", "0, 1, 2, 3, 4",
                                                            InputCheck::Text(code))
                                   << std::endl;
            return false;
        }
        Boundary[f] = ToBoundaryCode(code);
        if (Boundary[f] == 3)
            FlagBoundaryCells = true;
        // A face with a condition is kept where it is when the grid moves.
        if (Boundary[f] != 0)
            NoMoving[f] = true;
    }

    // 3. Cell size.
    DCell[0] = value("DCell", "dx");
    DCell[1] = value("DCell", "dy");
    DCell[2] = value("DCell", "dz");
    for (int a = 0; a < 3; ++a) {
        InitDCell[a] = DCell[a];
        // The negated comparison also refuses a value that is no number; zero, negative and
        // infinite sizes are refused too, since the size is used as a divisor.
        if (!(DCell[a] > 0.0) || !std::isfinite(DCell[a])) {
            Tolva::ConsoleStream() << kDCellError << std::endl;
            return false;
        }
    }

    // 4. Shape functions and cut-off.
    GIMP = g.gimp;
    NodesPerCell = GIMP ? 27 : 8;
    MassCutOff = g.mass_cutoff;

    // 5. Contact.
    auto en = input->Contact.find("enable");
    if (en != input->Contact.end() && en->second == 1.0) {
        Contact = true;
        auto fc = input->Contact.find("failure_to_component");
        if (fc != input->Contact.end() && fc->second == 1.0)
            FailedParticleToCom = true;
    }

    // 6. Cell storage.
    StaticCell = !g.DynamicCellEnable;

    // 7. Moving grid.
    if (value("MovingGrid", "enable") == 1.0)
        FixedGridSize = false;
    if (!FixedGridSize) {
        static const char* const minNames[3] = {"x_min", "y_min", "z_min"};
        static const char* const maxNames[3] = {"x_max", "y_max", "z_max"};
        for (int a = 0; a < 3; ++a) {
            // A limit that is not given keeps the value from the constructor and so does not
            // restrict the movement along that axis.
            find("MovingGrid", minNames[a], MovingSpanL[a]);
            find("MovingGrid", maxNames[a], MovingSpanU[a]);
        }
        // An absent attribute reads as 0 and so gives true.
        MovingWithoutFailedParticle = value("MovingGrid", "consider_failure_particle") == 0.0;
        MovingTimeFactor = value("MovingGrid", "time_step_factor");
    }

    // 8-10. Lattice: whole cells, then padding layers.
    const unsigned pad = (GIMP ? 2u : 0u) + (OverlapRole == 1 ? 4u : 0u) +
                         (input->Solution.RequestFDM ? 2u : 0u);
    std::uint64_t n[3];
    const LatticeResult lr = LatticeCounts(SpanL, SpanU, DCell, pad, n);
    if (lr != LatticeOk) {
        Tolva::ConsoleStream() << LatticeMessage(lr) << std::endl;
        return false;
    }
    for (int a = 0; a < 3; ++a) {
        // Moves the upper side to a whole number of cells before padding. From 0 to 1.0 with cells
        // of 0.3 it becomes 0.9 with 3 cells; GIMP then makes that 5 cells from -0.3 to 1.2.
        SpanU[a] = SpanL[a] + n[a] * DCell[a];
        if (GIMP) {
            n[a] += 2;
            SpanL[a] -= DCell[a];
            SpanU[a] += DCell[a];
        }
        if (OverlapRole == 1) {
            n[a] += 4;
            SpanL[a] -= 2.0 * DCell[a];
            SpanU[a] += 2.0 * DCell[a];
        }
        if (input->Solution.RequestFDM) {
            n[a] += 2;
            SpanL[a] -= DCell[a];
            SpanU[a] += DCell[a];
        }
    }
    ApplyCounts(n);
    // Making cells on reach is chosen only when nothing looks at the whole grid: no moving grid,
    // no overlap, no FDM and no result that reads every cell.
    CellsOnReach = StaticCell && FixedGridSize && OverlapRole == 0 && !input->Solution.RequestFDM &&
                   !ResultsReadWholeGrid(*input);
    if (!FitsInMemory())
        return false;

    // 11-13.
    if (GIMP)
        CellType = "Brick GIMP";
    // With a single component there is nothing to be in contact with. This must stand before
    // Create, which picks the node class by Contact.
    if (input->ComponentNum == 1)
        Contact = false;
    Tolva::ConsoleStream() << (Contact ? "Enable contact method. " : "Disable contact method. ") << std::endl;
    FragmentStat = input->Output.StaFragTimeInterval != 0.0;

    // 14.
    Create(true);
    return true;
}

// ---------------------------------------------------------------------------
// Shape functions with a displaced cell and the factor form

void CGrid::linearShape(const double* natural, unsigned* nodes, std::uint8_t& count, double* N,
                        double* dNdx, double* dNdy, double* dNdz, std::uint8_t mode, unsigned cell,
                        const double* displacement) const
{
    // Nodes and weights as the plain form gives them.
    if (mode != 1) {
        // The plain form is called with mode 0, since the gradients for the displaced cell are
        // computed below. In mode 1 the weights in N are not written.
        linearShape(natural, nodes, count, N, dNdx, dNdy, dNdz, 0, cell);
    } else {
        const CBrickCell* c = Cells[cell];
        count = 8;
        for (int i = 0; i < 8; ++i)
            nodes[i] = c->Node[i];
    }
    if (mode == 0)
        return;
    static const double s[3][8] = {{-1, 1, 1, -1, -1, 1, 1, -1},
                                   {-1, -1, 1, 1, -1, -1, 1, 1},
                                   {-1, -1, -1, -1, 1, 1, 1, 1}};
    const double xi = natural[0], eta = natural[1], zeta = natural[2];
    double q[8][3];
    double x[8][3];
    for (int i = 0; i < 8; ++i) {
        // q holds the derivatives of the eight shape functions by the natural coordinates, with
        // the signs s in the corner order of the cell's node list.
        const double fx = 1.0 + s[0][i] * xi, fy = 1.0 + s[1][i] * eta, fz = 1.0 + s[2][i] * zeta;
        q[i][0] = s[0][i] * fy * fz / 8.0;
        q[i][1] = s[1][i] * fx * fz / 8.0;
        q[i][2] = s[2][i] * fx * fy / 8.0;
        CGridPoint* node = Nodes[nodes[i]];
        const CGridNodeProperty* p = node->GetGridNodeByCom(0);
        for (int a = 0; a < 3; ++a) {
            x[i][a] = node->Position[a];
            // DofID counts from 1, and 0 stands for an axis without an unknown, which keeps its
            // undisplaced position. Hence the -1 in the index into displacement.
            const std::uint32_t dof = p ? p->DofID[a] : 0;
            if (dof != 0)
                x[i][a] += displacement[dof - 1];
        }
    }
    double J[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                J[3 * a + b] += x[i][a] * q[i][b];
    double M[9], det = 0.0;
    InverseMatrix3(J, M, det);
    double* out[3] = {dNdx, dNdy, dNdz};
    for (int i = 0; i < 8; ++i)
        for (int a = 0; a < 3; ++a)
            out[a][i] = q[i][0] * M[3 * a + 0] + q[i][1] * M[3 * a + 1] + q[i][2] * M[3 * a + 2];
}

void CGrid::LMPMShape(const double* natural, unsigned* nodes, std::uint8_t& count, double* N,
                      double* dNdx, double* dNdy, double* dNdz, std::uint8_t mode, unsigned cell) const
{
    static const double s[3][8] = {{-1, 1, 1, -1, -1, 1, 1, -1},
                                   {-1, -1, 1, 1, -1, -1, 1, 1},
                                   {-1, -1, -1, -1, 1, 1, 1, 1}};
    const CBrickCell* c = Cells[cell];
    // Mode 0 gives the weights only, mode 1 the gradients only, and another mode gives both; the
    // arrays of the part left out are not touched. At the cell centre each weight is 1/8.
    count = 8;
    for (int i = 0; i < 8; ++i) {
        nodes[i] = c->Node[i];
        const double fx = 1.0 + s[0][i] * natural[0];
        const double fy = 1.0 + s[1][i] * natural[1];
        const double fz = 1.0 + s[2][i] * natural[2];
        if (mode != 1)
            N[i] = fx * fy * fz / 8.0;
        if (mode != 0) {
            // GradScale already holds both the 1/8 and the step from natural to real lengths, so
            // DerivedCellSizes must have run for the present cell size.
            dNdx[i] = s[0][i] * fy * fz * GradScale[0];
            dNdy[i] = s[1][i] * fx * fz * GradScale[1];
            dNdz[i] = s[2][i] * fx * fy * GradScale[2];
        }
    }
}

// ---------------------------------------------------------------------------
// Restart records and report

bool CGrid::Serialize(CDatabaseFile& db)
{
    // Cell and node counts are not stored: Unserialize derives them from the span and the cell
    // size. The group sizes written here must match those it expects.
    db.WriteNameAndType("MassCutOff", CDatabaseFile::TypeFloat64);
    db.WriteFloat64(MassCutOff);
    db.WriteNameAndType("GIMP", CDatabaseFile::TypeBool);
    db.WriteBool(GIMP);
    db.WriteNameAndType("StaticCell", CDatabaseFile::TypeBool);
    db.WriteBool(StaticCell);
    db.WriteNameAndType("Contact", CDatabaseFile::TypeBool);
    db.WriteBool(Contact);
    db.WriteNameAndType("FailedParticleToCom", CDatabaseFile::TypeBool);
    db.WriteBool(FailedParticleToCom);

    db.WriteNameAndType("Boundary", CDatabaseFile::TypeGroup);
    db.BeginWritingGroup();
    for (int f = 0; f < 6; ++f)
        db.WriteUInt8(Boundary[f]);
    bool ok = db.EndWritingGroup();

    db.WriteNameAndType("InitDCell", CDatabaseFile::TypeGroup);
    db.BeginWritingGroup();
    for (int a = 0; a < 3; ++a)
        db.WriteFloat64(InitDCell[a]);
    ok = db.EndWritingGroup() && ok;

    db.WriteNameAndType("DCell", CDatabaseFile::TypeGroup);
    db.BeginWritingGroup();
    for (int a = 0; a < 3; ++a)
        db.WriteFloat64(DCell[a]);
    ok = db.EndWritingGroup() && ok;

    db.WriteNameAndType("Span", CDatabaseFile::TypeGroup);
    db.BeginWritingGroup();
    for (int a = 0; a < 3; ++a) {
        db.WriteFloat64(SpanL[a]);
        db.WriteFloat64(SpanU[a]);
    }
    ok = db.EndWritingGroup() && ok;

    db.WriteNameAndType("FixedGridSize", CDatabaseFile::TypeBool);
    db.WriteBool(FixedGridSize);

    db.WriteNameAndType("MovingSpan", CDatabaseFile::TypeGroup);
    db.BeginWritingGroup();
    for (int a = 0; a < 3; ++a) {
        db.WriteFloat64(MovingSpanL[a]);
        db.WriteFloat64(MovingSpanU[a]);
    }
    ok = db.EndWritingGroup() && ok;

    db.WriteNameAndType("NoMoving", CDatabaseFile::TypeGroup);
    db.BeginWritingGroup();
    for (int f = 0; f < 6; ++f)
        db.WriteUInt8(NoMoving[f] ? 1 : 0);
    ok = db.EndWritingGroup() && ok;

    db.WriteNameAndType("MovingWithoutFailedParticle", CDatabaseFile::TypeBool);
    db.WriteBool(MovingWithoutFailedParticle);
    db.WriteNameAndType("MovingTimeFactor", CDatabaseFile::TypeFloat64);
    db.WriteFloat64(MovingTimeFactor);
    db.WriteNameAndType("HeatCondition", CDatabaseFile::TypeBool);
    db.WriteBool(HeatCondition);
    db.WriteNameAndType("FragmentStat", CDatabaseFile::TypeBool);
    db.WriteBool(FragmentStat);
    db.WriteNameAndType("End", CDatabaseFile::TypeEnd);
    // ok covers the groups, and the stream's own flag the single values between them.
    return ok && !db.Fail();
}

namespace {

// Reads a group's length field (the bytes BeginReadingGroup passes over) and
// checks that the group holds exactly the bytes its reader expects.
bool ReadGroupHead(CDatabaseFile& db, std::uint32_t expected)
{
    // Reads the length as two halves; the writer sets the upper one to zero, so another value
    // there means damage. An exact match is required, because the readers take a fixed number of
    // values.
    const std::uint32_t length = db.ReadUInt32();
    const std::uint32_t high = db.ReadUInt32();
    return !db.Fail() && length == expected && high == 0;
}

} // namespace

// Reads records in whatever order they come, checks the resulting lattice and creates the storage.
// A record that is missing leaves its field as it was, with two exceptions: FixedGridSize falls
// back to true, and a missing DCell makes the result false.
bool CGrid::Unserialize(CDatabaseFile& db)
{
    FixedGridSize = true;
    bool haveDCell = false;
    std::string name;
    CDatabaseFile::DataType type;
    for (;;) {
        if (!db.ReadNameAndType(name, type))
            return false; // the stream failed or ended before "End"
        if (name == "End")
            break;
        const bool isBool = type == CDatabaseFile::TypeBool;
        const bool isDouble = type == CDatabaseFile::TypeFloat64;
        const bool isGroup = type == CDatabaseFile::TypeGroup;
        if (name == "MassCutOff" && isDouble) {
            MassCutOff = db.ReadFloat64();
        } else if (name == "GIMP" && isBool) {
            GIMP = db.ReadBool();
        } else if (name == "StaticCell" && isBool) {
            StaticCell = db.ReadBool();
        } else if (name == "Contact" && isBool) {
            Contact = db.ReadBool();
        } else if (name == "FailedParticleToCom" && isBool) {
            FailedParticleToCom = db.ReadBool();
        } else if (name == "Boundary" && isGroup) {
            if (!ReadGroupHead(db, 6))
                return false;
            for (int f = 0; f < 6; ++f)
                Boundary[f] = db.ReadUInt8();
        } else if (name == "InitDCell" && isGroup) {
            // Three doubles of eight bytes; the spans take two for each axis and so 48.
            if (!ReadGroupHead(db, 24))
                return false;
            for (int a = 0; a < 3; ++a)
                InitDCell[a] = db.ReadFloat64();
        } else if (name == "DCell" && isGroup) {
            if (!ReadGroupHead(db, 24))
                return false;
            for (int a = 0; a < 3; ++a)
                DCell[a] = db.ReadFloat64();
            haveDCell = true;
        } else if (name == "Span" && isGroup) {
            if (!ReadGroupHead(db, 48))
                return false;
            for (int a = 0; a < 3; ++a) {
                SpanL[a] = db.ReadFloat64();
                SpanU[a] = db.ReadFloat64();
            }
        } else if (name == "FixedGridSize" && isBool) {
            FixedGridSize = db.ReadBool();
        } else if (name == "MovingSpan" && isGroup) {
            if (!ReadGroupHead(db, 48))
                return false;
            for (int a = 0; a < 3; ++a) {
                MovingSpanL[a] = db.ReadFloat64();
                MovingSpanU[a] = db.ReadFloat64();
            }
        } else if (name == "NoMoving" && isGroup) {
            if (!ReadGroupHead(db, 6))
                return false;
            for (int f = 0; f < 6; ++f)
                NoMoving[f] = db.ReadUInt8() != 0;
        } else if (name == "MovingWithoutFailedParticle" && isBool) {
            MovingWithoutFailedParticle = db.ReadBool();
        } else if (name == "MovingTimeFactor" && isDouble) {
            MovingTimeFactor = db.ReadFloat64();
        } else if (name == "HeatCondition" && isBool) {
            HeatCondition = db.ReadBool();
        } else if (name == "FragmentStat" && isBool) {
            FragmentStat = db.ReadBool();
        } else {
            // An unknown record, or one with an unexpected type, is passed over by its type, so
            // the next head is read from the right place.
            db.SkipData(type);
        }
        if (db.Fail())
            return false;
    }
    if (db.Fail() || !haveDCell)
        return false;
    for (int a = 0; a < 3; ++a) {
        if (!(DCell[a] > 0.0) || !std::isfinite(DCell[a]))
            return false;
        if (!std::isfinite(SpanL[a]) || !std::isfinite(SpanU[a]) || !(SpanU[a] > SpanL[a]))
            return false;
    }
    std::uint64_t n[3];
    // The padding is 0 because the stored span already includes the padding layers added by
    // Initial.
    if (LatticeCounts(SpanL, SpanU, DCell, 0, n) != LatticeOk)
        return false;
    // With GIMP an axis has a padding layer at each end, so fewer than 3 cells would leave none
    // between them.
    if (GIMP && (n[0] < 3 || n[1] < 3 || n[2] < 3))
        return false;

    NodesPerCell = GIMP ? 27 : 8;
    CellType = GIMP ? "Brick GIMP" : "Brick Linear";
    FlagBoundaryCells = false;
    // This flag, like NodesPerCell and CellType, is not stored but worked out again from what was
    // read.
    for (int f = 0; f < 6; ++f)
        if (Boundary[f] == 3)
            FlagBoundaryCells = true;
    for (int a = 0; a < 3; ++a)
        SpanU[a] = SpanL[a] + n[a] * DCell[a];
    ApplyCounts(n);
    // A restored grid asked to make its cells on reach does so when its
    // static cells keep their size (the run's results or solver make every
    // cell later when they read the whole grid).
    CellsOnReach = CellsOnReach && StaticCell && FixedGridSize && OverlapRole == 0;
    if (!FitsInMemory())
        return false;
    // Comes after all records are in, because the node class and the kind of storage depend on
    // Contact, HeatCondition and StaticCell.
    Create(true);
    return true;
}

// Reports the lattice as it is after padding, so counts and span can be larger than those of the
// input box. The GIMP and cell storage lines go to the console as well as to out.
void CGrid::write(std::ostream& out)
{
    out << "Number of Grid nodes: " << NumNode << std::endl;
    out << "Number of cells: " << NumCellX << " x " << NumCellY << " x " << NumCellZ << ": ";
    for (int a = 0; a < 3; ++a)
        out << "[" << SpanL[a] << ", " << SpanU[a] << "] ";
    out << std::endl;
    if (GIMP) {
        out << "GIMP option on" << std::endl << std::endl;
        Tolva::ConsoleStream() << "GIMP option on" << std::endl << std::endl;
    }
    const char* cells = StaticCell ? "Static cell" : "Dynamic cell";
    out << cells << std::endl << std::endl;
    Tolva::ConsoleStream() << cells << std::endl << std::endl;
    out << "Cell Type: " << CellType << std::endl << std::endl;
}
