/*
 * Builds and maintains a box-shaped grid of brick cells that can be split into eight children,
 * with the nodes at their corners, and evaluates shape functions on the leaves. Initial reads the
 * input and sizes the root lattice; root cells and lattice nodes then exist all together or, in
 * on-reach mode, are made as they are reached. After a change of refinement the nodes and cells
 * are reset, refined cells are numbered, hanging nodes are handed to the leaves they touch, and
 * the 26 slots of a leaf are filled for ShapeFunction to read. Node ids index Nodes, whose first
 * BasicNodeNum entries are the lattice, so nodes made by refinement follow it and can be cut off.
 * Listings of occupied leaves let later clears visit only the nodes that were used.
 */
#include "domain/AGrid.h"

#include "domain/GridNode.h"
#include "input/InputCheck.h"
#include "input/ParseXMP.h"
#include "input/SetUpRefusals.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Face f lies on axis f / 2, at the low end when f is even and the high end when odd. Initial,
// SetBoundary and ApplyFaceRule all depend on this order.
const char* const kFaceNames[6] = {"XMin", "XMax", "YMin", "YMax", "ZMin", "ZMax"};

// Brick-order corner k as (x, y, z) in {0, 1}.
const int kCorner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};

// Slot of each corner in NodeID order.
const int kCornerSlot[8] = {6, 7, 4, 5, 2, 3, 0, 1};

// Slot at natural position (sx, sy, sz), each in {-1, 0, 1}; -1 for the cell
// centre.
int SlotAt(int sx, int sy, int sz)
{
    // The centre (0, 0, 0) is not in SlotSign, so the search for it runs out and gives -1.
    for (int s = 0; s < 26; ++s)
        if (CAGrid::SlotSign[s][0] == sx && CAGrid::SlotSign[s][1] == sy && CAGrid::SlotSign[s][2] == sz)
            return s;
    return -1;
}

// The 27 points of a leaf's 3x3x3 lattice, index (i+1) + 3(j+1) + 9(k+1)
// for signs i, j, k in {-1, 0, 1}: the slot of each (-1 for the centre) and,
// for a point that is not a corner, the points whose values make up its
// value when it holds no node (an edge midpoint: its two corners; a face
// centre: its four edge midpoints; the centre: the six face centres), each
// with an equal share.
struct LatticeTable
{
    int Slot[27];
    // Also the number of steps a point is from the centre; Order is sorted by it.
    int Kind[27]; // non-zero signs: 3 corner, 2 edge midpoint, 1 face centre, 0 centre
    // Lattice indices, not slots. FromCount tells how many entries are filled: 6 for the centre, 4
    // for a face centre, 2 for an edge midpoint, 0 for a corner.
    int From[27][6];
    int FromCount[27];
    int Order[27]; // the centre, then face centres, edge midpoints, corners
    LatticeTable()
    {
        for (int L = 0; L < 27; ++L) {
            // Splits L into its signs: L = 5 gives (1, 0, -1), which has two non-zero signs and so
            // is an edge midpoint.
            const int g[3] = {L % 3 - 1, (L / 3) % 3 - 1, L / 9 - 1};
            Slot[L] = SlotAt(g[0], g[1], g[2]);
            Kind[L] = (g[0] != 0) + (g[1] != 0) + (g[2] != 0);
            FromCount[L] = 0;
            if (Kind[L] == 3)
                continue;
            // Neighbours one step outwards along each zero axis.
            for (int a = 0; a < 3; ++a) {
                if (g[a] != 0)
                    continue;
                for (int s = -1; s <= 1; s += 2) {
                    int h[3] = {g[0], g[1], g[2]};
                    h[a] = s;
                    // For L = 4, the face centre (0, 0, -1), the x axis yields 3 and 5 and the y
                    // axis 1 and 7, which are the four edge midpoints of that face.
                    From[L][FromCount[L]++] = (h[0] + 1) + 3 * (h[1] + 1) + 9 * (h[2] + 1);
                }
            }
        }
        // The entries of From are one kind higher than the point itself. Sorting by kind therefore
        // lets ShapeFunction finish passing shares into a point before it visits that point.
        int n = 0;
        for (int kind = 0; kind <= 3; ++kind)
            for (int L = 0; L < 27; ++L)
                if (Kind[L] == kind)
                    Order[n++] = L;
    }
};

const LatticeTable& Lattice()
{
    // Built on the first call and shared afterwards; nothing changes it once constructed.
    static const LatticeTable t;
    return t;
}

// Destroys a node of class T made by new.
template <class T> void FreeNode(CGridPoint* node)
{
    // T must be the very class the node was created as, because both the cast and the destructor
    // call are resolved from T alone.
    T* t = static_cast<T*>(node);
    t->~T();
    ::operator delete(static_cast<void*>(t));
}


} // namespace

// Slots 0 to 7 are corners, 8 to 19 edge midpoints and 20 to 25 face centres. ShapeFunction loops
// over the first eight as corners and ReInitialCells wipes from slot 8 on, so the groups must keep
// these places. kCornerSlot has to change along with the first eight rows.
const std::int8_t CAGrid::SlotSign[26][3] = {
    {1, 1, 1},  {-1, 1, 1},  {-1, -1, 1}, {1, -1, 1},  {1, 1, -1},  {-1, 1, -1}, {-1, -1, -1},
    {1, -1, -1}, {0, 1, 1},   {-1, 0, 1},  {0, -1, 1},  {1, 0, 1},   {0, 1, -1},  {-1, 0, -1},
    {0, -1, -1}, {1, 0, -1},  {1, 1, 0},   {-1, 1, 0},  {-1, -1, 0}, {1, -1, 0},  {1, 0, 0},
    {-1, 0, 0},  {0, 1, 0},   {0, -1, 0},  {0, 0, 1},   {0, 0, -1}};

CAGrid::CAGrid()
{
    // The widest finite range on both sides, so the span limits nothing until it is set.
    for (int a = 0; a < 3; ++a) {
        MovingSpanL[a] = -std::numeric_limits<double>::max();
        MovingSpan[a] = std::numeric_limits<double>::max();
    }
    // Room for the eight children of a cell and their 64 children, so that DeleteChidCells need
    // not reallocate for two full levels.
    DeleteList.reserve(8 + 64);
}

CAGrid::~CAGrid()
{
    // Cells go back to m_Cells before the pool itself is released at the end.
    DeleteRandomCoefficient();
    DeleteBasicCells();
    // Nodes holds the root lattice (when built) and the refinement nodes.
    const bool latticeInNodes = !Nodes.empty() && !BasicNodes.empty() && Nodes[0] == BasicNodes[0];
    // When the lattice also heads Nodes, the loop starts behind it, since the lattice is destroyed
    // through BasicNodes just below. Starting at 0 would destroy those nodes twice.
    for (std::size_t id = latticeInNodes ? BasicNodes.size() : 0; id < Nodes.size(); ++id)
        DestroyNode(Nodes[id]);
    ForEachLatticeNode([this](CGridPoint* node) { DestroyNode(node); });
    m_Cells.Release();
}

// ---------------------------------------------------------------- set-up

bool CAGrid::Initial(CParseXMP* input, unsigned grid)
{
    // Members are written as the steps proceed, so a false return leaves the grid partly set up.
    // Later steps rely on earlier ones: the cell counts need a checked box and a positive DCell,
    // and the arrays need the counts.
    std::ostream& out = *Console;
    if (input == nullptr || grid >= input->Grids.size()) {
        out << "*** Input Error *** Grid record " << grid + 1 << " does not exist" << std::endl;
        return false;
    }
    const CParseXMP::GridProp& g = input->Grids[grid];
    // A missing element or attribute reads as 0. An omitted boundary thus becomes code 0, while an
    // omitted dx is caught by the DCell check.
    const auto value = [&g](const char* element, const char* attribute) {
        const auto e = g.Cells.find(element);
        if (e == g.Cells.end())
            return 0.0;
        const auto a = e->second.find(attribute);
        return a == e->second.end() ? 0.0 : a->second;
    };
    const auto contact = [input](const char* key) {
        const auto it = input->Contact.find(key);
        return it == input->Contact.end() ? 0.0 : it->second;
    };

    // 1. Components.
    ComNum = static_cast<std::uint16_t>(std::max(0, std::min(input->ComponentNum, 0xFFFF)));
    // Stays empty for one component or none. Otherwise it gets ComNum + 1 entries, for indices 0
    // to ComNum, with 0 where the input has no weight.
    ComWeight.clear();
    if (ComNum > 1)
        for (unsigned c = 0; c <= ComNum; ++c)
            ComWeight.push_back(static_cast<std::int16_t>(
                c < input->NormalVectorWeight.size() ? input->NormalVectorWeight[c] & 0xFFFF : 0));

    // 2. Box.
    double* lo[3] = {&XMin, &YMin, &ZMin};
    // lo and hi point at the members themselves, so writing through them in steps 2 and 12 changes
    // the box.
    double* hi[3] = {&XMax, &YMax, &ZMax};
    for (int a = 0; a < 3; ++a) {
        *lo[a] = value(kFaceNames[2 * a], "value");
        *hi[a] = value(kFaceNames[2 * a + 1], "value");
    }
    for (int a = 0; a < 3; ++a)
        if (!SetUpRefusal::GridSpanHolds(*lo[a], *hi[a])) {
            out << SetUpRefusal::GridBoxInverted() << std::endl;
            return false;
        }

    // 3. Face codes.
    for (int f = 0; f < 6; ++f) {
        const double code = value(kFaceNames[f], "boundary");
        if (!InputCheck::BoundaryCode(code)) {
            out << InputCheck::NotInList(kFaceNames[f], "boundary", "0, 1, 2, 3, 4", InputCheck::Text(code))
                << std::endl;
            return false;
        }
        // The range is tested before the cast because converting a double that does not fit the
        // integer type is undefined behaviour.
        Boundary[f] = code >= 0.0 && code < 256.0 ? static_cast<std::uint8_t>(code) : 0;
        // Code 3 only raises this flag; ApplyFaceRule has no case for it and leaves the node's
        // axes as they are.
        if (Boundary[f] == 3)
            CellFlagFace = true;
        if (Boundary[f] != 0)
            NoMoving[f] = true;
    }

    // 4-5. Root cell size.
    DCell[0] = value("DCell", "dx");
    DCell[1] = value("DCell", "dy");
    DCell[2] = value("DCell", "dz");
    for (double d : DCell)
        if (!(d > 0.0) || !std::isfinite(d)) {
            // The test is written as a negated comparison so that NaN is refused along with zero
            // and negative sizes.
            out << "*** Input Error *** DCell is mandatory for Grid input" << std::endl;
            return false;
        }
    MeanCellSize = (DCell[0] + DCell[1] + DCell[2]) / 3.0;
    MinCellSize = std::min(DCell[0], std::min(DCell[1], DCell[2]));

    // 6. Cut-off.
    MassCutOff = g.mass_cutoff;

    // 7. Contact.
    if (contact("enable") == 1.0) {
        // The settings in this block are read only when enable is exactly 1; otherwise the members
        // keep the values they had.
        Contact = true;
        NoFailureNormal = contact("normal_vector_excluding_failure_particle") == 1.0;
        FailedParticleToCom = contact("failure_to_component") == 1.0;
        AutoNormalVectorWeight = contact("auto_normal_vector_weight") == 1.0;
        const double type = contact("distance_type");
        ContactDistanceType =
            type >= 0.0 && type < 256.0 ? static_cast<std::uint8_t>(static_cast<int>(type) & 0xFF) : 0;
        // Distance types other than 0, 1 and 2 fall back to 0.
        if (ContactDistanceType > 2)
            ContactDistanceType = 0;
        MinBoundaryDistance = contact("min_distance");
        if (MinBoundaryDistance < 0.0)
            MinBoundaryDistance = 0.0;
    }

    // 8. Root cells refer to the lattice nodes, which only a static grid has.
    StaticCell = !g.DynamicCellEnable;
    if (!StaticCell) {
        out << "*** Input Error *** DynamicCell is not available on the adaptive grid" << std::endl;
        return false;
    }

    // 9. Contact distance.
    if (ContactDistanceType == 1 && MinBoundaryDistance < 0.5) {
        // Type 1 needs a distance of at least 0.5, so smaller values are raised and the user is
        // told.
        MinBoundaryDistance = 0.5;
        out << "MinBoundaryDistance was reset to 0.5 because the ContactDistanceType is 1" << std::endl;
    }

    // 10. Lengths.
    for (int a = 0; a < 3; ++a) {
        SpanLength[a] = *hi[a] - *lo[a];
        if (!(SpanLength[a] > 0.0)) {
            out << "*** Input Error ***  XMin(YMin ZMin) may be greater than XMax(YMax ZMax)" << std::flush;
            return false;
        }
    }

    // 11. Root lattice: whole cells, halves rounded up, at least one per axis.
    double n[3];
    // The counts stay in double until they are checked. A span of 10 with DCell 4 gives trunc(2.5
    // + 0.5) = 3 cells, and step 12 then moves the upper face to lo + 12; with DCell 3 it gives 3
    // cells and the face moves in to lo + 9.
    for (int a = 0; a < 3; ++a)
        n[a] = std::max(1.0, std::trunc(SpanLength[a] / DCell[a] + 0.5));
    // The product is formed in double, where it cannot wrap. At most 2^31 nodes means the highest
    // id is 2147483647, which still fits the signed 32-bit ids kept in LocalNode and SlotNode.
    if (!((n[0] + 1.0) * (n[1] + 1.0) * (n[2] + 1.0) <= 2147483648.0)) {
        out << "*** Input Error *** The adaptive grid has too many cells" << std::endl;
        return false;
    }
    for (int a = 0; a < 3; ++a) {
        CellNum[a] = static_cast<std::uint32_t>(n[a]);
        NodeNum1D[a] = CellNum[a] + 1;
    }
    // CellNumXY and NodeNumXY are the strides of one z layer; cell and node indices run x fastest,
    // then y, then z.
    CellNumXY = CellNum[0] * CellNum[1];
    RootCellNum = CellNumXY * CellNum[2];
    RootNodeList.assign(RootCellNum);
    m_NodeRoots.clear();
    NodeNumXY = NodeNum1D[0] * NodeNum1D[1];
    NodeNum = BasicNodeNum = NodeNumXY * NodeNum1D[2];

    // 12. The upper corner moves onto the lattice.
    for (int a = 0; a < 3; ++a)
        *hi[a] = *lo[a] + CellNum[a] * DCell[a];

    // 13-14. Contact switches.
    if (FailedParticleToCom)
        NoFailureNormal = true;
    // Contact has to be final before the first node is made, since it selects the node class on
    // creation and again on destruction.
    if (ComNum == 1)
        Contact = false;
    out << (Contact ? "Enable contact method. " : "Disable contact method. ") << std::endl;

    // 15. Root arrays.
    RootCells.AssignZero(RootCellNum);
    // A null entry means the lattice node has not been made; CreatBasicNodeList and the on-reach
    // code both test for this.
    BasicNodes.AssignZero(BasicNodeNum);
    m_MadeNodes.clear();
    return true;
}

// Contact and HeatCondition pick one of four classes, and DestroyNode repeats the same choice from
// the flags as they are then. Neither flag may change while nodes exist, or a node would be
// destroyed as the wrong class.
CGridPoint* CAGrid::CreateNodeInstance() const
{
    if (Contact)
        return HeatCondition ? static_cast<CGridPoint*>(new CThermalGridNodeForContact)
                             : static_cast<CGridPoint*>(new CGridNodeForContact);
    return HeatCondition ? static_cast<CGridPoint*>(new CThermalGridNodeForNoContact)
                         : static_cast<CGridPoint*>(new CGridNodeForNoContact);
}

// Accepts null, which occurs in Nodes for lattice points not made yet. The caller's own pointer is
// left dangling and must be dropped or overwritten.
void CAGrid::DestroyNode(CGridPoint* node) const
{
    if (node == nullptr)
        return;
    node->Clear(false);
    // Node classes have no virtual destructor: release by the class made.
    if (Contact)
        HeatCondition ? FreeNode<CThermalGridNodeForContact>(node) : FreeNode<CGridNodeForContact>(node);
    else
        HeatCondition ? FreeNode<CThermalGridNodeForNoContact>(node) : FreeNode<CGridNodeForNoContact>(node);
}

// Gives the position of the leaf's first brick-order corner, the one with the lowest x, y and z.
// The pointer leads into the node itself, so it ends with the node. After CreatReachedCellList the
// leaf list is empty, so the result is null until a listing adds leaves again.
double* CAGrid::GetCellPositionPointer(std::uint32_t leaf)
{
    if (leaf >= LeafNum || leaf >= LeafCells.size())
        return nullptr;
    const std::uint32_t id = LeafCells[leaf]->NodeID[0];
    return id < Nodes.size() ? Nodes[id]->Position : nullptr;
}

void CAGrid::write(std::ostream& log)
{
    // The bounds shown are those after Initial moved the upper corner onto the lattice, so they
    // can differ from the input.
    log << "Number of Grid nodes: " << NodeNum << std::endl;
    log << "[" << XMin << ", " << XMax << "] ";
    log << "[" << YMin << ", " << YMax << "] ";
    log << "[" << ZMin << ", " << ZMax << "] " << std::endl;
    if (GIMP) {
        log << "GIMP option on" << std::endl;
        *Console << "GIMP option on" << std::endl;
    }
    const char* kind = StaticCell ? "Static cell" : "Dynamic cell";
    log << kind << std::endl;
    *Console << kind << std::endl;
    log << "Cell Type: " << CellType << std::endl;
}

// ---------------------------------------------------------------- cells

AdaptCell* CAGrid::New_CELL(std::int32_t id, std::int8_t level, std::int32_t capacity)
{
    // A negative capacity counts as 0. The lists reserve one place more than the capacity but
    // start with their sizes unchanged.
    AdaptCell* cell = m_Cells.New();
    cell->ID = id;
    cell->Level = level;
    cell->ParNum = 0;
    cell->ParCapacity = std::max(0, capacity);
    cell->ParID.reserve(static_cast<std::size_t>(cell->ParCapacity) + 1);
    cell->BodyID.reserve(static_cast<std::size_t>(cell->ParCapacity) + 1);
    return cell;
}

// Splits a leaf into 2x2x2 children chained in x, y, z order; a null or already split parent is
// left alone. The children have no node ids yet: a numbering pass must follow before they are used
// for shape functions.
void CAGrid::CreatNewLev(AdaptCell* parent)
{
    if (parent == nullptr || parent->FirstChild != nullptr)
        return;
    double d[3];
    for (int a = 0; a < 3; ++a)
        d[a] = parent->Size[a] / parent->Division[a];
    // Only the split of a root is recorded, since deeper splits lie under a root already refined.
    // A root that is coarsened and split again appears twice, which CreatReachedCellList removes.
    if (parent->Level == 0)
        RefinedRoots.push_back(static_cast<std::uint32_t>(parent->Path[0]));
    AdaptCell* last = nullptr;
    const std::int8_t level = static_cast<std::int8_t>(parent->Level + 1);
    int c = 0;
    for (int iz = 0; iz < 2; ++iz)
        for (int iy = 0; iy < 2; ++iy)
            for (int ix = 0; ix < 2; ++ix, ++c) {
                AdaptCell* child = New_CELL(c, level, parent->ParCapacity);
                // For a child, LocalNode holds indices into the parent's 3x3x3 lattice, unlike a
                // root, where it holds grid-wide node ids. Child (1, 0, 0) has n = 1, and its
                // corner (1, 1, 1) is 1 + 1 + 3 + 9 = 14.
                const int n = ix + 3 * iy + 9 * iz;
                for (int k = 0; k < 8; ++k)
                    child->LocalNode[k] = n + kCorner[k][0] + 3 * kCorner[k][1] + 9 * kCorner[k][2];
                const int i[3] = {ix, iy, iz};
                for (int a = 0; a < 3; ++a) {
                    child->Origin[a] = parent->Origin[a] + i[a] * d[a];
                    child->Size[a] = d[a];
                    // With this factor (x - Origin) * InvHalfSize - 1 runs from -1 to 1 across the
                    // cell.
                    child->InvHalfSize[a] = 2.0 / d[a];
                }
                for (int p = 0; p < 4; ++p)
                    child->Path[p] = parent->Path[p];
                // Path[0] stays the root index at any depth, and node searches depend on that.
                // Entries 1 to 3 hold child numbers; below level 3 the last entry is overwritten.
                child->Path[std::min(parent->Level + 1, 3)] = c;
                if (last == nullptr)
                    parent->FirstChild = child;
                else
                    last->NextSibling = child;
                last = child;
            }
}

void CAGrid::AssembleDCELLs(AdaptCell* chain, std::uint32_t& n)
{
    // Takes the given cell, its later siblings and all their descendants, parents before children.
    for (AdaptCell* cell = chain; cell != nullptr; cell = cell->NextSibling) {
        DeleteList.push_back(cell);
        ++n;
        AssembleDCELLs(cell->FirstChild, n);
    }
}

void CAGrid::DeleteChidCells(AdaptCell* first)
{
    // Cells are gathered first and deleted afterwards because DeleteCELL cuts the links the walk
    // needs. The parent's FirstChild is not touched here, so the caller must reset it.
    std::uint32_t n = 0;
    DeleteList.clear();
    AssembleDCELLs(first, n);
    for (AdaptCell* cell : DeleteList)
        DeleteCELL(cell);
    DeleteList.clear();
}

void CAGrid::DeleteCELL(AdaptCell* cell)
{
    if (cell == nullptr)
        return;
    // The links are cleared so that a cell back in the pool points at no other cell.
    cell->FirstChild = cell->NextSibling = nullptr;
    m_Cells.Delete(cell);
}

void CAGrid::ReleaseTree(AdaptCell* cell)
{
    // Children go first, and the next sibling is read before the release because DeleteCELL clears
    // it. Siblings of the cell passed in are not followed.
    for (AdaptCell* child = cell->FirstChild; child != nullptr;) {
        AdaptCell* next = child->NextSibling;
        ReleaseTree(child);
        child = next;
    }
    DeleteCELL(cell);
}

void CAGrid::DeleteBasicCells()
{
    // Root cells made on reach are listed; the others exist all or none.
    for (std::uint32_t r : m_MadeRoots) {
        // The tree is released before its entry is set to null; the entry is what tells that a
        // root exists.
        ReleaseTree(RootCells[r]);
        RootCells[r] = nullptr;
    }
    if (!m_OnReach && FirstRootCell != nullptr) {
        for (AdaptCell*& root : RootCells)
            if (root) {
                ReleaseTree(root);
                root = nullptr;
            }
    }
    m_MadeRoots.clear();
    FirstRootCell = nullptr;
    // Leaf pointers and root lists refer to the cells just released, so they and the flags
    // vouching for them are dropped together. The nodes are kept.
    LeafCells.clear();
    LeafNum = 0;
    m_LeavesKnown = false;
    m_TreesKnown = false;
    RefinedRoots.clear();
}

void CAGrid::DeleteRandomCoefficient()
{
    delete[] RandomCoefficient;
    // Setting null makes a repeated call harmless.
    RandomCoefficient = nullptr;
}

void CAGrid::AssembleCells(AdaptCell* chain)
{
    // Numbers leaves depth first in chain order, with LeafFill as the running index. CreatCellList
    // must size LeafCells and zero LeafFill beforehand; the size test keeps a wrong count from
    // writing past the end.
    for (AdaptCell* cell = chain; cell != nullptr; cell = cell->NextSibling) {
        if (cell->FirstChild == nullptr) {
            if (static_cast<std::size_t>(LeafFill) < LeafCells.size())
                LeafCells[LeafFill] = cell;
            cell->LeafIndex = static_cast<std::uint32_t>(LeafFill);
            ++LeafFill;
        } else {
            AssembleCells(cell->FirstChild);
        }
    }
}

// ---------------------------------------------------------------- nodes

void CAGrid::ResetRootCells()
{
    // This runs before m_OnReach is recomputed, because the old mode decides which roots are
    // released, and before the table is zeroed, because that would lose the pointers.
    DeleteBasicCells();
    RootCells.AssignZero(RootCellNum);
    m_OnReach = CellsOnReach && TrackOccupied && StaticCell;
    if (!m_OnReach)
        return;
    // The lattice heads Nodes from the start, null where not made; the bare
    // root cells made later are numbered as they are made.
    if (Nodes.size() < BasicNodeNum) {
        // Lattice nodes that survive from earlier are put back at their own ids, so that Nodes[id]
        // and BasicNodes[id] agree. Setting NodeNum to BasicNodeNum gives the first refinement
        // node the id right after the lattice.
        Nodes.clear();
        Nodes.resize(BasicNodeNum);
        for (std::uint32_t id : m_MadeNodes)
            Nodes[id] = BasicNodes[id];
        NodeNum = BasicNodeNum;
    }
    m_TreesKnown = true;
}

AdaptCell* CAGrid::MakeRootCell(std::uint32_t r, std::int32_t capacity)
{
    // Inverse of the index formed in InWhichCell. With CellNum (4, 3, 2), r = 17 gives (1, 1, 1);
    // a row then has 5 nodes and a layer 20, so n = 1 + 5 + 20 = 26.
    const std::uint32_t ix = r % CellNum[0], iy = (r / CellNum[0]) % CellNum[1], iz = r / CellNumXY;
    const std::uint32_t row = NodeNum1D[0], layer = NodeNumXY;
    AdaptCell* cell = New_CELL(static_cast<std::int32_t>(r), 0, capacity);
    const std::int32_t n = static_cast<std::int32_t>(ix + row * iy + layer * iz);
    // The same corner order as kCorner. For n = 26, row 5 and layer 20 the corners are 26, 27, 32,
    // 31, 46, 47, 52, 51.
    const std::int32_t corners[8] = {n,
                                     n + 1,
                                     n + static_cast<std::int32_t>(row) + 1,
                                     n + static_cast<std::int32_t>(row),
                                     n + static_cast<std::int32_t>(layer),
                                     n + static_cast<std::int32_t>(layer) + 1,
                                     n + static_cast<std::int32_t>(layer + row) + 1,
                                     n + static_cast<std::int32_t>(layer + row)};
    std::copy(corners, corners + 8, cell->LocalNode);
    const std::uint32_t i[3] = {ix, iy, iz};
    const double lo[3] = {XMin, YMin, ZMin};
    for (int a = 0; a < 3; ++a) {
        cell->Origin[a] = lo[a] + i[a] * DCell[a];
        cell->Size[a] = DCell[a];
        cell->InvHalfSize[a] = 2.0 / DCell[a];
    }
    cell->Path[0] = static_cast<std::int32_t>(r);
    // Only the table entry is set here; the cell is not linked into the FirstRootCell chain.
    RootCells[r] = cell;
    return cell;
}

// Makes one root cell ready for use without a numbering pass. It expects Nodes to cover the
// lattice already, as ResetRootCells arranges, and entry r to be empty, since an existing cell
// would be lost.
AdaptCell* CAGrid::MakeReachedRoot(std::uint32_t r, std::int32_t capacity)
{
    AdaptCell* cell = MakeRootCell(r, capacity);
    m_MadeRoots.push_back(r);
    const std::uint32_t ix = r % CellNum[0], iy = (r / CellNum[0]) % CellNum[1], iz = r / CellNumXY;
    for (int k = 0; k < 8; ++k) {
        const std::uint32_t id = static_cast<std::uint32_t>(cell->LocalNode[k]);
        // A corner shared with a root made earlier already has its node and must keep it.
        if (BasicNodes[id] != nullptr)
            continue;
        const std::uint32_t i = ix + kCorner[k][0], j = iy + kCorner[k][1], l = iz + kCorner[k][2];
        CGridPoint* node = CreateNodeInstance();
        node->Position[0] = XMin + i * DCell[0];
        node->Position[1] = YMin + j * DCell[1];
        node->Position[2] = ZMin + l * DCell[2];
        SetBoundary(node, i, j, l, id);
        BasicNodes[id] = node;
        Nodes[id] = node;
        m_MadeNodes.push_back(id);
    }
    // A bare leaf as the last update left it: its corners in its slots.
    for (int k = 0; k < 8; ++k)
        cell->NodeID[k] = static_cast<std::uint32_t>(cell->LocalNode[k]);
    cell->NodeIDSet = true;
    // Reads NodeID, so it has to come after the loop that fills it.
    CompNaturNodeCoord(cell);
    return cell;
}

void CAGrid::CreatBasicNodeList()
{
    // Does nothing in on-reach mode or when the first lattice node exists, so calling it again
    // neither leaks nor duplicates nodes.
    if (!StaticCell || m_OnReach || (!BasicNodes.empty() && BasicNodes[0] != nullptr))
        return;
    Nodes.clear();
    for (std::uint32_t k = 0; k <= CellNum[2]; ++k)
        for (std::uint32_t j = 0; j <= CellNum[1]; ++j)
            for (std::uint32_t i = 0; i <= CellNum[0]; ++i) {
                // The loops run x fastest, so the push into Nodes lands at index n as well and
                // both lists agree.
                const std::uint32_t n = i + NodeNum1D[0] * j + NodeNumXY * k;
                CGridPoint* node = CreateNodeInstance();
                node->Position[0] = XMin + i * DCell[0];
                node->Position[1] = YMin + j * DCell[1];
                node->Position[2] = ZMin + k * DCell[2];
                SetBoundary(node, i, j, k, n);
                BasicNodes[n] = node;
                Nodes.push_back(node);
            }
    NodeNum = BasicNodeNum;
}

void CAGrid::CreateCellAndNode(AdaptCell* root, std::uint32_t ix, std::uint32_t iy, std::uint32_t iz)
{
    // Makes only the missing corner nodes; no cell is created. The nodes enter BasicNodes but not
    // Nodes, which picks them up when ReInitialNodes rebuilds it outside on-reach mode.
    if (root == nullptr)
        return;
    for (int k = 0; k < 8; ++k) {
        const std::uint32_t i = ix + kCorner[k][0], j = iy + kCorner[k][1], l = iz + kCorner[k][2];
        const std::uint32_t n = i + NodeNum1D[0] * j + NodeNumXY * l;
        if (n >= BasicNodes.size() || BasicNodes[n] != nullptr)
            continue;
        CGridPoint* node = CreateNodeInstance();
        node->Position[0] = XMin + i * DCell[0];
        node->Position[1] = YMin + j * DCell[1];
        node->Position[2] = ZMin + l * DCell[2];
        SetBoundary(node, i, j, l, n);
        BasicNodes[n] = node;
    }
}

// Lists the node with the root cells that touch it, by probing eight points shifted from it by
// 1/50 of a root cell. Inside the box, a node within a root is listed once, one at a root face
// centre twice and one on a root edge four times. Probes outside the box find no root.
void CAGrid::GetHangingNodes(std::uint32_t id)
{
    if (FirstRootCell == nullptr || id >= Nodes.size())
        return;
    static const int signs[8][3] = {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1},
                                    {1, 1, 1},  {-1, 1, 1},  {-1, -1, 1},  {1, -1, 1}};
    const double* d = FirstRootCell->Size;
    const double* x = Nodes[id]->Position;
    std::uint32_t met[8];
    int metCount = 0;
    for (const int* s : signs) {
        const double probe[3] = {x[0] + s[0] * d[0] / 50.0, x[1] + s[1] * d[1] / 50.0, x[2] + s[2] * d[2] / 50.0};
        std::uint32_t root = 0;
        // Several probes usually fall in the same root; met keeps the id from being listed there
        // twice.
        if (!InWhichCell(probe, root) || std::find(met, met + metCount, root) != met + metCount)
            continue;
        met[metCount++] = root;
        // The neighbour may not have been made yet, and CreatReachedCellList later uses the cells
        // of the roots in m_NodeRoots without a null test.
        if (m_OnReach)
            ReachRoot(root);
        // Tested before the push, so a root enters m_NodeRoots once, with its first id. Resets
        // rely on this list to find the node lists to empty.
        if (RootNodeList[root].empty())
            m_NodeRoots.push_back(root);
        RootNodeList[root].push_back(id);
    }
}

std::int64_t CAGrid::FindNode(std::uint32_t root, const double* x) const
{
    // Searching one root's list is enough because GetHangingNodes lists a new node with the roots
    // it touches. A position matches when all three axes differ by less than the tolerance.
    const double tol = NodeTolerance();
    for (std::uint32_t id : RootNodeList[root]) {
        const double* y = Nodes[id]->Position;
        if (std::fabs(x[0] - y[0]) < tol && std::fabs(x[1] - y[1]) < tol && std::fabs(x[2] - y[2]) < tol)
            return id;
    }
    return -1;
}

// Finds or makes the 27 lattice points of a split cell and hands their ids to its children. Below
// the root level the cell's own NodeID must be set, so parents are handled before children.
void CAGrid::NumberRefinedCell(AdaptCell* cell)
{
    std::uint32_t ids[27];
    for (int z = 0; z < 3; ++z)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) {
                const int index = x + 3 * y + 9 * z;
                if (x != 1 && y != 1 && z != 1) {
                    int k = 0;
                    // Finds the brick corner at this point: (2, 2, 0) stops at k = 2. Each of the
                    // eight corner points has a match, so the loop ends.
                    while (kCorner[k][0] * 2 != x || kCorner[k][1] * 2 != y || kCorner[k][2] * 2 != z)
                        ++k;
                    ids[index] = cell->Level == 0 ? static_cast<std::uint32_t>(cell->LocalNode[k])
                                                  : cell->NodeID[k];
                    continue;
                }
                const double p[3] = {cell->Origin[0] + x * cell->Size[0] / 2.0,
                                     cell->Origin[1] + y * cell->Size[1] / 2.0,
                                     cell->Origin[2] + z * cell->Size[2] / 2.0};
                const std::uint32_t root = static_cast<std::uint32_t>(cell->Path[0]);
                // A neighbouring cell may already have made the node on a shared face or edge;
                // reusing it keeps the field joined there.
                const std::int64_t found = FindNode(root, p);
                if (found >= 0) {
                    ids[index] = static_cast<std::uint32_t>(found);
                    continue;
                }
                CGridPoint* node = CreateNodeInstance();
                for (int a = 0; a < 3; ++a)
                    node->Position[a] = p[a];
                ApplyBoundaryCondition(node);
                // The node goes into Nodes before GetHangingNodes, which reads its position by id.
                // NodeNum serves as that id, so it must equal the size of Nodes beforehand.
                Nodes.push_back(node);
                ids[index] = NodeNum;
                GetHangingNodes(NodeNum);
                ++NodeNum;
            }
    NodeUp2Down(ids, cell->FirstChild);
}

// Numbers cells parent first while counting leaves. An empty chain adds one, standing for the leaf
// above it, and a filled chain adds one at its end and takes one off at its last cell. Two bare
// roots give 1, 0, 1, 2.
void CAGrid::GetGlobalNodeID(AdaptCell* chain)
{
    for (AdaptCell* cell = chain; cell != nullptr; cell = cell->NextSibling) {
        if (cell->FirstChild != nullptr) {
            NumberRefinedCell(cell);
        } else if (!cell->NodeIDSet) {
            for (int k = 0; k < 8; ++k)
                cell->NodeID[k] = static_cast<std::uint32_t>(cell->LocalNode[k]);
            cell->NodeIDSet = true;
        }
        if (cell->NextSibling == nullptr) {
            // A lone root reaches its last cell with the count still 0, and the unsigned count
            // must not go below that. The flag postpones the subtraction: a bare lone root ends at
            // 2 and CreatCellList corrects it to 1.
            if (LeafNum == 0)
                SingleRootFix = true;
            else
                --LeafNum;
        }
        // Comes after NumberRefinedCell, which has given the children the NodeID they need when
        // they are themselves split.
        GetGlobalNodeID(cell->FirstChild);
    }
    ++LeafNum;
}

void CAGrid::NodeUp2Down(const std::uint32_t* ids, AdaptCell* firstChild)
{
    for (AdaptCell* child = firstChild; child != nullptr; child = child->NextSibling) {
        // A child that still holds ids keeps them; ReInitialCells clears the flag when they are to
        // be assigned anew.
        if (child->NodeIDSet)
            continue;
        for (int k = 0; k < 8; ++k)
            child->NodeID[k] = ids[child->LocalNode[k]];
        child->NodeIDSet = true;
    }
}

void CAGrid::SetHangNodeToNeiGrid(AdaptCell* chain)
{
    for (AdaptCell* cell = chain; cell != nullptr; cell = cell->NextSibling) {
        // The list belongs to the whole root tree, so an empty one means there is nothing to hand
        // out in any of its leaves.
        if (RootNodeList[static_cast<std::uint32_t>(cell->Path[0])].empty())
            continue;
        if (cell->FirstChild != nullptr)
            SetHangNodeToNeiGrid(cell->FirstChild);
        else
            SetHangNodeToOneCell(cell);
    }
}

void CAGrid::SetHangNodeToOneCell(AdaptCell* leaf)
{
    const std::vector<std::uint32_t>& list = RootNodeList[static_cast<std::uint32_t>(leaf->Path[0])];
    // Splitting a root once adds 27 - 8 = 19 nodes. If a level 1 leaf finds exactly these in its
    // root's list, no neighbour has added any, and the 19 points are corners of the children, so
    // none hangs.
    if (leaf->Level == 1 && list.size() == 19)
        return;
    const double tol = NodeTolerance();
    for (std::uint32_t id : list) {
        const double* x = Nodes[id]->Position;
        double xi[3];
        bool inside = true;
        for (int a = 0; a < 3; ++a) {
            inside = inside && x[a] > leaf->Origin[a] - tol && x[a] < leaf->Origin[a] + leaf->Size[a] + tol;
            xi[a] = (x[a] - leaf->Origin[a]) * leaf->InvHalfSize[a] - 1.0;
        }
        if (!inside)
            continue;
        // Inside the cell the product of the three magnitudes reaches 1 only at a corner. An edge
        // midpoint gives 0 and a quarter point of an edge 0.5, so both are kept as hanging.
        if (std::fabs(std::fabs(xi[0]) * std::fabs(xi[1]) * std::fabs(xi[2]) - 1.0) <= 0.01)
            continue;
        // Appends without looking for duplicates, so the list must have been emptied since the
        // last pass. A non-zero HangNodeNum switches ShapeFunction to its longer path.
        leaf->HangNode.push_back(id);
        ++leaf->HangNodeNum;
    }
}

// Fills the 26 slots from the corner ids and the hanging nodes, leaving -1 where there is no node.
// NodeID and HangNode must be up to date.
void CAGrid::CompNaturNodeCoord(AdaptCell* leaf)
{
    for (std::int32_t& s : leaf->SlotNode)
        s = -1;
    for (int k = 0; k < 8; ++k)
        leaf->SlotNode[kCornerSlot[k]] = static_cast<std::int32_t>(leaf->NodeID[k]);
    for (std::uint32_t id : leaf->HangNode) {
        const double* x = Nodes[id]->Position;
        int s[3];
        bool onSlot = true;
        for (int a = 0; a < 3; ++a) {
            const double xi = (x[a] - leaf->Origin[a]) * leaf->InvHalfSize[a] - 1.0;
            // A coordinate of 0.5 rounds to 1 and is then 0.5 away from it, far over the 0.01
            // allowed, so such a node gets no slot.
            s[a] = static_cast<int>(std::round(xi));
            // A node between the slot positions (a neighbour two levels
            // finer) has no slot: placing it on one would bend the field.
            onSlot = onSlot && std::fabs(xi - s[a]) <= 0.01 && s[a] >= -1 && s[a] <= 1;
        }
        const int nonZero = (s[0] != 0) + (s[1] != 0) + (s[2] != 0);
        // Three non-zero signs mean a corner, already filled from NodeID, and none means the
        // centre, for which SlotAt would give -1 as an index.
        if (!onSlot || nonZero == 0 || nonZero == 3)
            continue;
        leaf->SlotNode[SlotAt(s[0], s[1], s[2])] = static_cast<std::int32_t>(id);
    }
}

// Full rebuild over the whole root chain; ReInitialNodes and ReInitialCells have to clear the old
// ids and lists before it.
void CAGrid::CreatCellList()
{
    m_LeavesKnown = false;
    LeafNum = 0;
    SingleRootFix = false;
    GetGlobalNodeID(FirstRootCell);
    // Waits until all cells are numbered, because splitting a later root can add nodes to the list
    // of an earlier one.
    SetHangNodeToNeiGrid(FirstRootCell);
    if (SingleRootFix)
        --LeafNum;
    // The entries start as null and AssembleCells fills them; the loop after it skips any left
    // null.
    LeafCells.assign(LeafNum, nullptr);
    LeafFill = 0;
    AssembleCells(FirstRootCell);
    for (AdaptCell* leaf : LeafCells)
        if (leaf)
            CompNaturNodeCoord(leaf);
    RefinedRoots.clear();
    for (AdaptCell* root = FirstRootCell; root != nullptr; root = root->NextSibling)
        if (root->FirstChild != nullptr)
            RefinedRoots.push_back(static_cast<std::uint32_t>(root->Path[0]));
    m_TreesKnown = FirstRootCell != nullptr;
}

void CAGrid::CollectLeaves(std::vector<AdaptCell*>& out) const
{
    out.clear();
    if (m_OnReach) {
        // The root cells made, in root order.
        std::vector<std::uint32_t> roots(m_MadeRoots);
        // Roots were made in the order they were reached; sorting a copy gives the order of the
        // full chain and leaves m_MadeRoots as it was.
        std::sort(roots.begin(), roots.end());
        for (std::uint32_t r : roots)
            ForEachLeafBelow(RootCells[r], [&out](AdaptCell* leaf) { out.push_back(leaf); });
        return;
    }
    for (AdaptCell* root = FirstRootCell; root != nullptr; root = root->NextSibling)
        ForEachLeafBelow(root, [&out](AdaptCell* leaf) { out.push_back(leaf); });
}

// Resets only the trees that may have changed. m_ResetRoots is kept afterwards because
// CreatReachedCellList must refill the slots of the same roots.
void CAGrid::ReInitialReachedTrees()
{
    m_LeavesKnown = false;
    // The root cells that may differ from a bare leaf: with particles, with
    // nodes made by refinement in or on them (hanging nodes), or refined.
    m_ResetRoots = m_NodeRoots;
    m_ResetRoots.insert(m_ResetRoots.end(), RefinedRoots.begin(), RefinedRoots.end());
    m_ResetRoots.insert(m_ResetRoots.end(), ListedRoots.begin(), ListedRoots.end());
    std::sort(m_ResetRoots.begin(), m_ResetRoots.end());
    m_ResetRoots.erase(std::unique(m_ResetRoots.begin(), m_ResetRoots.end()), m_ResetRoots.end());

    // Nodes: as ReInitialNodes, with only the lists that hold ids emptied;
    // the lattice stays at the head of Nodes.
    ClearLatticeAndDestroyRefinedNodes();
    // The refinement nodes have just been destroyed, so their stale pointers at the end of Nodes
    // are cut off here.
    if (Nodes.size() >= BasicNodeNum) {
        Nodes.resize(BasicNodeNum);
    } else {
        Nodes.clear();
        for (CGridPoint* node : BasicNodes)
            Nodes.push_back(node);
    }
    // The lists are emptied before m_NodeRoots is cleared, as it is the only record of which ones
    // hold ids.
    for (std::uint32_t r : m_NodeRoots)
        RootNodeList[r].clear();
    m_NodeRoots.clear();
    NodeNum = BasicNodeNum;

    LeafCells.clear();
    for (std::uint32_t r : m_ResetRoots)
        ReInitialOneTree(RootCells[r]);
}

void CAGrid::ReInitialOneTree(AdaptCell* root)
{
    // ReInitialCells follows siblings, so the root is unhooked for the call; otherwise every later
    // root would be reset too.
    AdaptCell* next = root->NextSibling;
    root->NextSibling = nullptr;
    ReInitialCells(root);
    root->NextSibling = next;
}

// Does the work of CreatCellList for the reached trees only, after ReInitialReachedTrees.
// LeafCells is left empty, to be filled with occupied leaves by ListOccupied.
void CAGrid::CreatReachedCellList()
{
    m_LeavesKnown = false;
    // Sorted for the numbering order, stripped of repeats, then of roots that have lost their
    // children since they were recorded.
    std::sort(RefinedRoots.begin(), RefinedRoots.end());
    RefinedRoots.erase(std::unique(RefinedRoots.begin(), RefinedRoots.end()), RefinedRoots.end());
    RefinedRoots.erase(std::remove_if(RefinedRoots.begin(), RefinedRoots.end(),
                                      [this](std::uint32_t r) { return RootCells[r]->FirstChild == nullptr; }),
                       RefinedRoots.end());
    // Nodes made by refinement: only refined root cells make any, so
    // walking those in root order gives every node the id the walk over
    // every root cell gives it.
    LeafNum = 0;
    SingleRootFix = false;
    for (std::uint32_t r : RefinedRoots) {
        NumberRefinedCell(RootCells[r]);
        GetGlobalNodeID(RootCells[r]->FirstChild);
    }
    // Neighbours of refined roots are included: a root that is itself a leaf can still have
    // hanging nodes on its faces and edges.
    for (std::uint32_t r : m_NodeRoots) {
        AdaptCell* root = RootCells[r];
        if (root->FirstChild != nullptr)
            SetHangNodeToNeiGrid(root->FirstChild);
        else
            SetHangNodeToOneCell(root);
    }
    // Slots of every leaf of a root cell cleared before or given nodes now;
    // the other root cells are leaves whose slots hold their corners.
    m_ResetRoots.insert(m_ResetRoots.end(), m_NodeRoots.begin(), m_NodeRoots.end());
    m_ResetRoots.insert(m_ResetRoots.end(), RefinedRoots.begin(), RefinedRoots.end());
    std::sort(m_ResetRoots.begin(), m_ResetRoots.end());
    m_ResetRoots.erase(std::unique(m_ResetRoots.begin(), m_ResetRoots.end()), m_ResetRoots.end());
    // Starts with one leaf per root, made or not. A split root takes off its one and adds the
    // leaves below it: 100 roots with one split once give 100 - 1 + 8 = 107. This replaces the
    // running count GetGlobalNodeID leaves in LeafNum.
    std::uint64_t leaves = RootCellNum;
    for (std::uint32_t r : m_ResetRoots) {
        AdaptCell* root = RootCells[r];
        // ReInitialOneTree cleared the flag, so a bare root takes its corner ids again before its
        // slots are computed from them.
        if (root->FirstChild == nullptr && !root->NodeIDSet) {
            for (int k = 0; k < 8; ++k)
                root->NodeID[k] = static_cast<std::uint32_t>(root->LocalNode[k]);
            root->NodeIDSet = true;
        }
        if (root->FirstChild != nullptr)
            --leaves;
        ForEachLeafBelow(root, [this, &leaves, root](AdaptCell* leaf) {
            CompNaturNodeCoord(leaf);
            if (leaf != root)
                ++leaves;
        });
    }
    LeafNum = static_cast<std::uint32_t>(leaves);
    LeafCells.clear();
    m_ResetRoots.clear();
}

void CAGrid::ReInitialNodes()
{
    m_LeavesKnown = false;
    m_NodeRoots.clear();
    // The nodes made by refinement go; of the lattice, those the last two
    // listings reached are cleared (every one when they are not known).
    ClearLatticeAndDestroyRefinedNodes();
    for (std::vector<std::uint32_t>& list : RootNodeList)
        list.clear();
    NodeNum = BasicNodeNum;
    if (m_OnReach && Nodes.size() >= BasicNodeNum) {
        // On reach, Nodes already holds the lattice with null for points not made, so cutting the
        // tail is enough. Otherwise it is rebuilt from BasicNodes, which brings in lattice nodes
        // added since.
        Nodes.resize(BasicNodeNum);
        return;
    }
    Nodes.clear();
    for (CGridPoint* node : BasicNodes)
        Nodes.push_back(node);
}

// Resets the chain and everything below it but keeps the tree itself. With NodeIDSet cleared, the
// next numbering pass assigns new ids.
void CAGrid::ReInitialCells(AdaptCell* chain)
{
    m_LeavesKnown = false;
    for (AdaptCell* cell = chain; cell != nullptr; cell = cell->NextSibling) {
        if (cell->HangNodeNum != 0) {
            // Only the hanging slots are wiped; the corner slots are rewritten by
            // CompNaturNodeCoord.
            for (int s = 8; s < 26; ++s)
                cell->SlotNode[s] = -1;
            cell->HangNode.clear();
            cell->HangNodeNum = 0;
        }
        cell->EmptyParticleLists();
        cell->NodeIDSet = false;
        ReInitialCells(cell->FirstChild);
    }
}

void CAGrid::ReInitialCellsforNormalStep(AdaptCell* chain)
{
    // Empties the particle lists alone. Node ids, hanging nodes and slots stay valid because the
    // refinement has not changed.
    for (AdaptCell* cell = chain; cell != nullptr; cell = cell->NextSibling) {
        cell->EmptyParticleLists();
        ReInitialCellsforNormalStep(cell->FirstChild);
    }
}

void CAGrid::ClearNodelistforNormalStep()
{
    // The limit is the full size of Nodes, so refinement nodes stay listed and are cleared with
    // the lattice. The loops below are the fallback when the listings are not known.
    if (ClearListedNodes(Nodes.size()))
        return;
    if (m_OnReach) {
        ForEachLatticeNode([](CGridPoint* node) { node->Clear(false); });
        for (std::size_t id = BasicNodeNum; id < Nodes.size(); ++id)
            if (Nodes[id])
                Nodes[id]->Clear(false);
        return;
    }
    for (CGridPoint* node : Nodes)
        if (node)
            node->Clear(false);
}

void CAGrid::ClearLatticeAndDestroyRefinedNodes()
{
    if (!ClearListedNodes(BasicNodeNum))
        ForEachLatticeNode([](CGridPoint* node) { node->Clear(false); });
    // Leaves dangling pointers past the lattice, so both callers shorten or rebuild Nodes straight
    // afterwards.
    for (std::size_t id = BasicNodeNum; id < Nodes.size(); ++id)
        DestroyNode(Nodes[id]);
}

// Clears the nodes of the last two listings that lie below the limit and then makes the newer
// listing the previous one. A false result means nothing was cleared and the caller has to clear
// all nodes itself.
bool CAGrid::ClearListedNodes(std::size_t limit)
{
    const bool known = m_UsedKnown && m_PreviousKnown;
    if (known) {
        // A node of both listings is cleared once: a second reset would
        // drop its rest on a wall.
        m_NodeSeen.resize(Nodes.size());
        for (std::uint32_t id : m_UsedNodes)
            if (id < limit) {
                m_NodeSeen[id] = 1;
                if (Nodes[id])
                    Nodes[id]->Clear(false);
            }
        for (std::uint32_t id : m_PreviousNodes)
            if (id < limit && !m_NodeSeen[id] && Nodes[id])
                Nodes[id]->Clear(false);
        // The marks go back to 0 so that m_NodeSeen is clean for the next user; ListOccupied
        // shares it and expects this.
        for (std::uint32_t id : m_UsedNodes)
            if (id < limit)
                m_NodeSeen[id] = 0;
    }
    // Ids at or past the limit (nodes made by refinement, dropped by the
    // caller) leave the lists.
    m_PreviousNodes.clear();
    for (std::uint32_t id : m_UsedNodes)
        if (id < limit)
            m_PreviousNodes.push_back(id);
    // A clear with no listing since the last one costs two full clears: this call finds
    // m_UsedKnown false, and the next finds m_PreviousKnown false.
    m_PreviousKnown = m_UsedKnown;
    m_UsedNodes.clear();
    m_UsedKnown = false;
    return known;
}

void CAGrid::ListOccupiedLeaves(AdaptCell* cell)
{
    if (cell->FirstChild == nullptr) {
        if (cell->ParNum > 0) {
            // LeafIndex counts only if the entry it points to is this very cell. After LeafCells
            // was emptied an old index fails the test and the leaf is appended; after
            // CreatCellList the index holds and nothing is added.
            if (cell->LeafIndex >= LeafCells.size() || LeafCells[cell->LeafIndex] != cell) {
                cell->LeafIndex = static_cast<std::uint32_t>(LeafCells.size());
                LeafCells.push_back(cell);
            }
            m_OccupiedLeaves.push_back(cell->LeafIndex);
        }
        return;
    }
    for (AdaptCell* c = cell->FirstChild; c != nullptr; c = c->NextSibling)
        ListOccupiedLeaves(c);
}

// Records the leaves with particles and the nodes in their slots, so the slots must be current. A
// root given twice would have its leaves listed twice.
void CAGrid::ListOccupied(const std::vector<std::uint32_t>& roots)
{
    if (!TrackOccupied) {
        m_LeavesKnown = m_UsedKnown = false;
        return;
    }
    m_OccupiedLeaves.clear();
    for (std::uint32_t r : roots)
        if (r < RootCells.size() && RootCells[r])
            ListOccupiedLeaves(RootCells[r]);
    m_LeavesKnown = true;
    // Nodes the listing before this one reached and no reset has shifted
    // yet stay listed with these.
    m_NodeSeen.resize(Nodes.size());
    // Marking the ids already listed keeps the loop below from adding them a second time.
    for (std::uint32_t id : m_UsedNodes)
        m_NodeSeen[id] = 1;
    for (std::uint32_t l : m_OccupiedLeaves)
        for (std::int32_t id : LeafCells[l]->SlotNode)
            if (id >= 0 && !m_NodeSeen[static_cast<std::uint32_t>(id)]) {
                m_NodeSeen[static_cast<std::uint32_t>(id)] = 1;
                m_UsedNodes.push_back(static_cast<std::uint32_t>(id));
            }
    for (std::uint32_t id : m_UsedNodes)
        m_NodeSeen[id] = 0;
    m_UsedKnown = true;
}

// ------------------------------------------------- shape functions and flags

bool CAGrid::InWhichCell(const double* p, std::uint32_t& root) const
{
    // Negating the whole test makes a NaN coordinate count as outside, so it never reaches the
    // integer cast.
    if (!(p[0] >= XMin && p[0] <= XMax && p[1] >= YMin && p[1] <= YMax && p[2] >= ZMin && p[2] <= ZMax))
        return false;
    const double lo[3] = {XMin, YMin, ZMin};
    std::uint32_t i[3];
    for (int a = 0; a < 3; ++a) {
        const double q = (p[a] - lo[a]) / DCell[a];
        const std::uint32_t last = CellNum[a] - 1;
        // A point on an inner face belongs to the upper cell. On the upper box face with 4 cells q
        // is 4, which is clamped to cell 3.
        i[a] = q < static_cast<double>(last) ? static_cast<std::uint32_t>(q) : last;
    }
    root = i[2] * CellNumXY + i[1] * CellNum[0] + i[0];
    return true;
}

void CAGrid::StaShapeFunction(const double* xi, double* N)
{
    // Results are in brick order k, not slot order. At xi = (0, 0, 0) each is 1/8, and the eight
    // values sum to 1 at any xi.
    for (int k = 0; k < 8; ++k)
        N[k] = (1.0 + (2 * kCorner[k][0] - 1) * xi[0]) * (1.0 + (2 * kCorner[k][1] - 1) * xi[1]) *
               (1.0 + (2 * kCorner[k][2] - 1) * xi[2]) / 8.0;
}

// Fills ids, N and the gradients for the 26 slots; slots without a node get id -1 and zeros. Mode
// 0 asks for values only, 1 for gradients only, and any other for both. xi must lie in [-1, 1] per
// axis.
void CAGrid::ShapeFunction(const double* xi, std::int32_t* ids, double* N, double* dNdx, double* dNdy, double* dNdz,
                           std::uint8_t mode, const AdaptCell* leaf)
{
    const bool values = mode != 1, gradients = mode != 0;
    if (leaf->HangNodeNum == 0) {
        // Corners only: the trilinear brick functions.
        for (int s = 0; s < 26; ++s) {
            ids[s] = leaf->SlotNode[s];
            N[s] = dNdx[s] = dNdy[s] = dNdz[s] = 0.0;
        }
        const double p[3] = {1.0 + xi[0], 1.0 + xi[1], 1.0 + xi[2]};
        const double m[3] = {1.0 - xi[0], 1.0 - xi[1], 1.0 - xi[2]};
        // Combines the 1/8 of the brick functions with the chain rule factor d(xi)/dx =
        // InvHalfSize, so gradients are per unit of length.
        const double hx = 0.125 * leaf->InvHalfSize[0], hy = 0.125 * leaf->InvHalfSize[1],
                     hz = 0.125 * leaf->InvHalfSize[2];
        for (int s = 0; s < 8; ++s) {
            const std::int8_t* g = SlotSign[s];
            const double fx = g[0] > 0 ? p[0] : m[0], fy = g[1] > 0 ? p[1] : m[1], fz = g[2] > 0 ? p[2] : m[2];
            if (values)
                N[s] = 0.125 * fx * fy * fz;
            if (gradients) {
                dNdx[s] = g[0] * hx * fy * fz;
                dNdy[s] = g[1] * hy * fx * fz;
                dNdz[s] = g[2] * hz * fx * fy;
            }
        }
        return;
    }
    // With hanging nodes: the piecewise-trilinear functions of the leaf's
    // 2x2x2 sub-cells, one per point of its 3x3x3 lattice. A lattice point
    // without a node hands its function on, in equal shares, to the points
    // its value is averaged from (the centre to the six face centres, a face
    // centre to its four edge midpoints, an edge midpoint to its two
    // corners), so that every value stays in [0, 1]: no node gets a negative
    // share of a particle's mass. Along a face the values are those of the
    // face's own nodes only, which makes them match the finer neighbour.
    const LatticeTable& t = Lattice();
    double f[3][3], df[3][3]; // per axis: the 1-D functions of the points -1, 0, +1
    for (int a = 0; a < 3; ++a) {
        const double s = xi[a];
        // Hat functions that sum to 1: xi = 0.4 gives 0, 0.6, 0.4 and xi = -0.4 gives 0.4, 0.6, 0.
        f[a][0] = s < 0.0 ? -s : 0.0;
        f[a][1] = 1.0 - std::fabs(s);
        f[a][2] = s > 0.0 ? s : 0.0;
        // At s = 0 the slope jumps; the upper half is used there, giving 0, -1, 1. The three
        // slopes add to zero on either side.
        df[a][0] = s < 0.0 ? -1.0 : 0.0;
        df[a][1] = s >= 0.0 ? -1.0 : 1.0;
        df[a][2] = s >= 0.0 ? 1.0 : 0.0;
    }
    // Value and the three derivatives by xi of each lattice function (only
    // the entries the mode asks for are filled and passed on).
    double v[27][4];
    const int first = values ? 0 : 1, last = gradients ? 4 : 1;
    for (int L = 0; L < 27; ++L) {
        const int i = L % 3, j = (L / 3) % 3, k = L / 9;
        if (values)
            v[L][0] = f[0][i] * f[1][j] * f[2][k];
        if (gradients) {
            v[L][1] = df[0][i] * f[1][j] * f[2][k];
            v[L][2] = f[0][i] * df[1][j] * f[2][k];
            v[L][3] = f[0][i] * f[1][j] * df[2][k];
        }
    }
    for (int s = 0; s < 26; ++s) {
        ids[s] = leaf->SlotNode[s];
        N[s] = dNdx[s] = dNdy[s] = dNdz[s] = 0.0;
    }
    for (int o = 0; o < 27; ++o) {
        // Going from the centre outwards means a point has received all its shares before its
        // value is stored or passed on.
        const int L = t.Order[o];
        const int slot = t.Slot[L];
        if (slot >= 0 && ids[slot] >= 0) {
            if (values)
                N[slot] = v[L][0];
            if (gradients) {
                dNdx[slot] = v[L][1] * leaf->InvHalfSize[0];
                dNdy[slot] = v[L][2] * leaf->InvHalfSize[1];
                dNdz[slot] = v[L][3] * leaf->InvHalfSize[2];
            }
            continue;
        }
        // Corners have a count of 0 but do not get here, since their slots always hold a node.
        // With no other nodes, a centre value of 1 gives each face centre 1/6, each edge midpoint
        // 2 x 1/24 = 1/12 and each corner 3 x 1/24 = 1/8, as the trilinear functions do.
        const double share = 1.0 / t.FromCount[L];
        for (int q = 0; q < t.FromCount[L]; ++q) {
            double* to = v[t.From[L][q]];
            for (int c = first; c < last; ++c)
                to[c] += share * v[L][c];
        }
    }
}

// Code 1 fixes all three axes, 2 only the one normal to the face, and 4 makes that axis a
// one-sided wall. Other codes change nothing. Since fixing overwrites a wall and a wall does not
// overwrite fixing, the order of the faces does not matter.
void CAGrid::ApplyFaceRule(CGridPoint* node, int face) const
{
    const int axis = face / 2;
    std::uint8_t* mode = node->Mode;
    switch (Boundary[face]) {
    case 1:
        mode[0] = mode[1] = mode[2] = CGridPoint::AxisFixed;
        break;
    case 2:
        mode[axis] = CGridPoint::AxisFixed;
        break;
    case 4:
        // A wall never loosens an axis another face has fixed.
        if (mode[axis] != CGridPoint::AxisFixed)
            mode[axis] = face % 2 == 0 ? CGridPoint::AxisWallBelow : CGridPoint::AxisWallAbove;
        break;
    default:
        break;
    }
}

void CAGrid::SetBoundary(CGridPoint* node, std::uint32_t i, std::uint32_t j, std::uint32_t k,
                         std::uint32_t /*n*/) const
{
    // All axes are freed first, then the faces add to them, so a node on a box edge or corner
    // gathers the rules of two or three faces.
    node->Mode[0] = node->Mode[1] = node->Mode[2] = CGridPoint::AxisFree;
    const std::uint32_t index[3] = {i, j, k};
    for (int a = 0; a < 3; ++a) {
        // Works on lattice indices, so no tolerance is needed. There is at least one cell per
        // axis, so a node cannot lie on both faces of an axis.
        if (index[a] == 0)
            ApplyFaceRule(node, 2 * a);
        else if (index[a] == CellNum[a])
            ApplyFaceRule(node, 2 * a + 1);
    }
}

void CAGrid::ApplyBoundaryCondition(CGridPoint* node) const
{
    node->Mode[0] = node->Mode[1] = node->Mode[2] = CGridPoint::AxisFree;
    const double lo[3] = {XMin, YMin, ZMin}, hi[3] = {XMax, YMax, ZMax};
    // Nodes made by refinement have no lattice index, so faces are recognised by position. This
    // relies on Initial having moved the upper bounds onto the lattice.
    const double tol = NodeTolerance();
    for (int a = 0; a < 3; ++a) {
        if (std::fabs(node->Position[a] - lo[a]) < tol)
            ApplyFaceRule(node, 2 * a);
        else if (std::fabs(node->Position[a] - hi[a]) < tol)
            ApplyFaceRule(node, 2 * a + 1);
    }
}
