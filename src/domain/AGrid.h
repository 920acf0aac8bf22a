#pragma once
// The adaptive background grid: a box of equal root cells, each the top of a
// tree of cells halved in every direction down to level 2, with grid nodes
// shared between the cells of all levels. Nodes of a finer neighbour that lie
// on an edge or a face of a coarser leaf (hanging nodes) join that leaf's
// 26-slot shape functions.
//
// The grid owns its nodes (Nodes, a node's index is its id), its cells (kept
// in a pool, so their addresses stay put) and its lists. It takes the place
// of the regular grid in an adaptive run but is not one.

#include "domain/ConsoleStream.h"
#include "domain/ObjectPool.h"
#include "domain/ZeroedTable.h"

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

class CGridPoint;
class CParseXMP;

// One cell of a tree. Children of one parent are linked from FirstChild
// through NextSibling in child-number order c = ix + 2 iy + 4 iz.
struct AdaptCell
{
    double Size[3] = {-1.0, -1.0, -1.0};
    double Origin[3] = {0.0, 0.0, 0.0};
    std::int32_t Division[3] = {2, 2, 2};
    // Corners as positions in the parent's 3x3x3 lattice (x + 3y + 9z); for a
    // root cell the lattice numbers of the root grid. Brick order: (0,0,0),
    // (1,0,0), (1,1,0), (0,1,0), then the same with z + 1.
    std::int32_t LocalNode[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // Global node ids of the corners, valid when NodeIDSet.
    std::uint32_t NodeID[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    bool NodeIDSet = false;
    // Ids of the hanging nodes on this leaf's edges and faces.
    std::vector<std::uint32_t> HangNode;
    std::int32_t HangNodeNum = 0;
    // 0 for a root cell, the parent's level + 1 otherwise.
    std::int8_t Level = 0;
    // Root index of a root cell, child number 0..7 otherwise.
    std::int32_t ID = 0;
    // Node id of each shape-function slot, -1 where there is none.
    std::int32_t SlotNode[26];
    // Particles in the cell (their index within the body and the body),
    // ParNum entries; the lists keep their capacity from step to step.
    std::int32_t ParNum = 0;
    std::int32_t ParCapacity = 0;
    std::vector<std::uint32_t> ParID;
    double InvHalfSize[3] = {0.0, 0.0, 0.0};
    std::vector<std::uint32_t> BodyID;
    // Root index, then the child number at levels 1, 2 and 3 or deeper
    // (32-bit: a grid may have more than 32767 root cells).
    std::int32_t Path[4] = {-1, -1, -1, -1};
    // Index of a leaf in the grid's leaf list (set when the list is made).
    std::uint32_t LeafIndex = 0;
    AdaptCell* FirstChild = nullptr;
    AdaptCell* NextSibling = nullptr;

    // No particles; the lists keep their capacity.
    void EmptyParticleLists()
    {
        ParNum = 0;
        ParID.clear();
        BodyID.clear();
    }

    AdaptCell()
    {
        for (std::int32_t& s : SlotNode)
            s = -1;
    }
};

class CAGrid
{
public:
    // Natural position (-1, 0, +1 per axis) of each of the 26 slots: 0..7
    // corners, 8..19 edge midpoints, 20..25 face centres.
    static const std::int8_t SlotSign[26][3];
    // Deepest level a cell reaches.
    static constexpr int MaxLevel = 2;

    CAGrid();
    // Releases every cell, every node and the lists.
    virtual ~CAGrid();
    CAGrid(const CAGrid&) = delete;
    CAGrid& operator=(const CAGrid&) = delete;

    virtual bool Create(bool) { return true; }
    bool CreateGridInfo(bool) { return true; }
    bool NodeListClear(bool) { return true; }
    void AllocateGridCellMemory() {}

    // Reads grid record `grid` of the input: box, face codes, cell size, mass
    // cut-off and the contact settings, and sizes the root lattice. False,
    // after an input error on Console, when the input cannot make a grid.
    bool Initial(CParseXMP* input, unsigned grid);
    // A new node of the class chosen by Contact and HeatCondition.
    CGridPoint* CreateNodeInstance() const;
    // Releases a node made by CreateNodeInstance.
    void DestroyNode(CGridPoint* node) const;
    // Position of the node at local corner 0 of leaf `leaf`.
    double* GetCellPositionPointer(std::uint32_t leaf);
    // Node count, box, GIMP and cell kind and cell type to the log.
    void write(std::ostream& log);

    // --- cells ---

    // A new cell: the given id and level, both particle lists empty with room
    // for capacity + 1 entries.
    AdaptCell* New_CELL(std::int32_t id, std::int8_t level, std::int32_t capacity);
    // Makes the eight children of a leaf.
    void CreatNewLev(AdaptCell* parent);
    // Releases the chain that starts at first and every cell below it.
    void DeleteChidCells(AdaptCell* first);
    // Appends each cell of the chain and, after it, its descendants to
    // DeleteList, counting in n.
    void AssembleDCELLs(AdaptCell* chain, std::uint32_t& n);
    // Appends every leaf below and in the chain to LeafCells (depth first).
    void AssembleCells(AdaptCell* chain);
    // Releases one cell record.
    void DeleteCELL(AdaptCell* cell);
    // Releases every root cell with its tree and empties RootCells.
    void DeleteBasicCells();
    void DeleteRandomCoefficient();

    // --- nodes ---

    // Creates the root-lattice nodes once; a lattice that exists is kept.
    // With the trees made on reach the nodes are made with their root cells.
    void CreatBasicNodeList();

    // --- root cells and lattice nodes made where the bodies reach ---
    // Set before the root cells are made (CreatBasicCellList): the trees,
    // root cells and lattice nodes are made where the particles reach (as
    // the root cells that hold particles, are refined beside a refined one
    // or take a node made by refinement) rather than for the whole box,
    // when the passes walk only what the particles reach (TrackOccupied).
    // Every record made holds what the same record of a grid made whole
    // holds; one never reached costs its index entries only.
    bool CellsOnReach = false;
    // Empties the root table (every root cell released) and chooses how the
    // root cells are made: on reach when CellsOnReach and TrackOccupied.
    void ResetRootCells();
    // Whether the root cells are made on reach (set by ResetRootCells).
    bool RootsOnReach() const { return m_OnReach; }
    // Makes root cell r (its lists with room for capacity + 1 particles),
    // without its nodes and unchained.
    AdaptCell* MakeRootCell(std::uint32_t r, std::int32_t capacity);
    // Root cell r, made on reach with its corner nodes, numbered as the last
    // update numbers a bare leaf, when missing.
    AdaptCell* ReachRoot(std::uint32_t r, std::int32_t capacity = 0)
    {
        AdaptCell* cell = RootCells[r];
        return cell != nullptr ? cell : MakeReachedRoot(r, capacity);
    }
    // Creates any missing corner node of root cell (ix, iy, iz).
    void CreateCellAndNode(AdaptCell* root, std::uint32_t ix, std::uint32_t iy, std::uint32_t iz);
    // Registers node `id` with every root cell that contains or touches it.
    void GetHangingNodes(std::uint32_t id);
    // Numbers the nodes of every refined cell of the chain and counts leaves.
    void GetGlobalNodeID(AdaptCell* chain);
    // Gives each child without ids the ids of its corners from the parent's
    // 27 lattice ids.
    void NodeUp2Down(const std::uint32_t* ids, AdaptCell* firstChild);
    void SetHangNodeToNeiGrid(AdaptCell* chain);
    void SetHangNodeToOneCell(AdaptCell* leaf);
    // Fills a leaf's SlotNode from its corners and hanging nodes.
    void CompNaturNodeCoord(AdaptCell* leaf);
    // Renumbers nodes, hanging nodes, the leaf list and the slots.
    void CreatCellList();
    // Every leaf in depth-first root order (the order CreatCellList numbers
    // them in), into out.
    void CollectLeaves(std::vector<AdaptCell*>& out) const;
    // Drops the nodes made by refinement and clears the root-lattice nodes.
    void ReInitialNodes();
    // Clears hanging nodes, particle lists and node ids of every cell below
    // and in the chain.
    void ReInitialCells(AdaptCell* chain);
    // Empties the particle lists of every cell below and in the chain.
    void ReInitialCellsforNormalStep(AdaptCell* chain);
    // Clears every node that may hold a value: once both of the last two
    // listings (ListOccupied) are known, only their nodes, else every node.
    void ClearNodelistforNormalStep();

    // --- what the particles reach ---
    // Root cells whose particle lists are not empty, in root order, made by
    // the domain when it lists the particles under their root cells (valid
    // while RootsKnown): the passes over the trees walk only these.
    std::vector<std::uint32_t> ListedRoots;
    bool RootsKnown = false;
    // False: every pass walks the whole grid (the reference the passes that
    // walk only what the particles reach must equal).
    bool TrackOccupied = true;
    // Lists the leaves that hold particles below the given root cells (in
    // root order; every other root cell's tree must be empty) and the nodes
    // of their slots. The leaf passes and the node passes of the step then
    // walk only these, and the resets only the nodes of the last two
    // listings (a reset keeps a node's rest on a wall for one more step).
    void ListOccupied(const std::vector<std::uint32_t>& roots);
    // The leaf list changes: the occupied leaves are unknown until the next
    // listing.
    void ForgetOccupied() { m_LeavesKnown = false; }
    // --- the tree update over the root cells the particles reach ---
    // Root cells that may have children: every root refined since the last
    // update (CreatNewLev adds them) and those the last update left refined.
    std::vector<std::uint32_t> RefinedRoots;
    // Whether the full update may walk only the reached root cells: the
    // trees of every other root cell are bare leaves left as the last
    // update numbered them, and the root cells of the last listing are known.
    bool CanUpdateReachedTrees() const { return TrackOccupied && RootsKnown && m_TreesKnown; }
    // ReInitialNodes, then the leaf list emptied and ReInitialCells on the
    // root cells that may have changed since the last update: those with
    // particles in the last listing, with nodes made by refinement in or on
    // them, or refined.
    void ReInitialReachedTrees();
    // CreatCellList for trees changed only in the root cells of RefinedRoots
    // and of the last ReInitialReachedTrees: the nodes made by refinement get
    // the same ids as CreatCellList gives them (the refined roots are walked
    // in root order), LeafNum counts every leaf, and the leaf list starts
    // empty: a leaf gets its index (its place in LeafCells) when particles
    // first reach it (ListOccupied).
    void CreatReachedCellList();
    // Calls f(index) for every leaf that may hold particles, in leaf order.
    template <class F> void ForEachOccupiedLeaf(F&& f) const
    {
        if (m_LeavesKnown) {
            for (std::uint32_t l : m_OccupiedLeaves)
                f(l);
            return;
        }
        for (std::uint32_t l = 0; l < LeafNum; ++l)
            f(l);
    }
    // Calls f(node) for every node that may get a value in this step (each
    // on its own: the order is not that of the ids).
    template <class F> void ForEachUsedNode(F&& f) const
    {
        ForEachUsedNodeId([&](std::uint32_t id) { f(Nodes[id]); });
    }
    // Calls f(id) for the id of each of those nodes: the nodes of the last
    // listing, else every node made.
    template <class F> void ForEachUsedNodeId(F&& f) const
    {
        if (m_UsedKnown) {
            for (std::uint32_t id : m_UsedNodes)
                f(id);
            return;
        }
        if (m_OnReach) {
            for (std::uint32_t id : m_MadeNodes)
                f(id);
            for (std::size_t id = BasicNodeNum; id < Nodes.size(); ++id)
                if (Nodes[id])
                    f(static_cast<std::uint32_t>(id));
            return;
        }
        for (std::size_t id = 0; id < Nodes.size(); ++id)
            if (Nodes[id])
                f(static_cast<std::uint32_t>(id));
    }

    // --- shape functions and boundary flags ---

    // Root index of point p; false when p lies outside the closed box. A
    // point on an upper face belongs to the last cell along that axis.
    bool InWhichCell(const double* p, std::uint32_t& root) const;
    // Shape values (mode 0), gradients (mode 1) or both (mode 2) of the 26
    // slots of `leaf` at natural coordinates xi; ids gets the slot nodes (-1
    // where absent, whose entries stay 0).
    static void ShapeFunction(const double* xi, std::int32_t* ids, double* N, double* dNdx, double* dNdy,
                              double* dNdz, std::uint8_t mode, const AdaptCell* leaf);
    // The eight trilinear values in brick corner order.
    static void StaShapeFunction(const double* xi, double* N);
    // Boundary flags of root-lattice node (i, j, k).
    void SetBoundary(CGridPoint* node, std::uint32_t i, std::uint32_t j, std::uint32_t k, std::uint32_t n) const;
    // Boundary flags of a node made by refinement, from its position.
    void ApplyBoundaryCondition(CGridPoint* node) const;

    // --- data, in declaration order ---
    std::uint32_t LeafNum = 0;
    std::vector<AdaptCell*> LeafCells;
    // One entry per root cell, null until the cell is made.
    CZeroedList<AdaptCell*> RootCells;
    AdaptCell* FirstRootCell = nullptr;
    // Scratch list of DeleteChidCells; grows to the subtree it releases.
    std::vector<AdaptCell*> DeleteList;
    std::string CellType = "Brick Linear";
    double XMin = 0.0, YMin = 0.0, ZMin = 0.0;
    double XMax = 0.0, YMax = 0.0, ZMax = 0.0;
    double SpanLength[3] = {0.0, 0.0, 0.0};
    // Moving-grid settings of the regular grid; an adaptive run does not move.
    double MovingSpanL[3];
    double MovingSpan[3];
    double MovingTimeFactor = 0.8;
    bool NoMoving[6] = {false, false, false, false, false, false};
    bool MovingWithoutFailedParticle = true;
    bool FixedGridSize = true;
    // Face codes XMin, XMax, YMin, YMax, ZMin, ZMax.
    std::uint8_t Boundary[6] = {0, 0, 0, 0, 0, 0};
    double* RandomCoefficient = nullptr;
    double MassCutOff = 2.220446049250313e-16;
    std::uint8_t NodesPerParticle = 8;
    bool CellFlagFace = false;
    bool HeatCondition = false;
    bool GIMP = false;
    bool StaticCell = true;
    std::uint16_t ComNum = 0;
    // ComNum + 1 weights when ComNum > 1.
    std::vector<std::int16_t> ComWeight;
    bool NoFailureNormal = false;
    bool Contact = false;
    bool FailedParticleToCom = false;
    bool AutoNormalVectorWeight = false;
    double MinBoundaryDistance = 0.0;
    std::uint8_t ContactDistanceType = 0;
    double MeanCellSize = 0.0;
    double MinCellSize = 0.0;
    double DCell[3] = {0.0, 0.0, 0.0};
    std::uint32_t CellNum[3] = {0, 0, 0};
    std::uint32_t CellNumXY = 0;
    std::uint32_t RootCellNum = 0;
    std::uint32_t NodeNum1D[3] = {0, 0, 0};
    std::uint32_t NodeNumXY = 0;
    bool SingleRootFix = false;
    std::uint32_t NodeNum = 0;
    std::uint32_t BasicNodeNum = 0;
    // Per root cell, the ids of the nodes made by refinement in or on it.
    CSparseLists<std::uint32_t> RootNodeList;
    // Every node by id: the root lattice (null where not made), then the
    // nodes made by refinement.
    CZeroedList<CGridPoint*> Nodes;
    std::int32_t LeafFill = 0;
    // The root lattice, null where not made.
    CZeroedList<CGridPoint*> BasicNodes;

    // Where the grid's messages go; not owned.
    std::ostream* Console = &Tolva::ConsoleStream();

private:
    // Releases one cell and, first, its subtree.
    void ReleaseTree(AdaptCell* cell);
    // ReachRoot for a missing root cell.
    AdaptCell* MakeReachedRoot(std::uint32_t r, std::int32_t capacity);
    // Calls f(node) for every lattice node made.
    template <class F> void ForEachLatticeNode(F&& f) const
    {
        if (m_OnReach) {
            for (std::uint32_t id : m_MadeNodes)
                f(BasicNodes[id]);
            return;
        }
        for (CGridPoint* node : BasicNodes)
            if (node)
                f(node);
    }
    // Distance below which two node positions are the same node.
    double NodeTolerance() const { return 1.0e-3 * MinCellSize / 4.0; }
    // Node of the chain's root list at position x, or -1.
    std::int64_t FindNode(std::uint32_t root, const double* x) const;
    // Rule of face `face` (0..5) on a node.
    void ApplyFaceRule(CGridPoint* node, int face) const;
    // Appends the leaves with particles of the tree below cell; a leaf
    // without an index in LeafCells gets the next one.
    void ListOccupiedLeaves(AdaptCell* cell);
    // Ids of the 19 lattice points of a refined cell that are not its
    // corners, found or made (in lattice order) and handed to its children.
    void NumberRefinedCell(AdaptCell* cell);
    // Clears the hanging nodes, particle lists and node ids of one root cell
    // and its tree.
    void ReInitialOneTree(AdaptCell* root);
    // Calls f(leaf) for every leaf below and in cell.
    template <class F> static void ForEachLeafBelow(AdaptCell* cell, F&& f)
    {
        if (cell->FirstChild == nullptr) {
            f(cell);
            return;
        }
        for (AdaptCell* c = cell->FirstChild; c != nullptr; c = c->NextSibling)
            ForEachLeafBelow(c, f);
    }
    // Clears, once each, the nodes below `limit` of the last two listings
    // when both are known (true), else nothing (false); then shifts the
    // listings: the one of the step in progress is unknown until the next.
    bool ClearListedNodes(std::size_t limit);
    // Clears the lattice nodes the last two listings reached (every one when
    // they are not known) and destroys the nodes made by refinement, which
    // stay in Nodes past the lattice for the caller to drop.
    void ClearLatticeAndDestroyRefinedNodes();

    // Leaf indices of the leaves with particles, in leaf order.
    std::vector<std::uint32_t> m_OccupiedLeaves;
    bool m_LeavesKnown = false;
    // Slot nodes of those leaves (the last listing) and of the listing
    // before; one flag per node while a list is being made.
    std::vector<std::uint32_t> m_UsedNodes, m_PreviousNodes;
    bool m_UsedKnown = false, m_PreviousKnown = false;
    CZeroedList<std::uint8_t> m_NodeSeen;
    // Root cells whose RootNodeList is not empty, and the root cells the
    // last ReInitialReachedTrees cleared.
    std::vector<std::uint32_t> m_NodeRoots, m_ResetRoots;
    // Set by CreatCellList (every root cell numbered), cleared when the root
    // cells are released.
    bool m_TreesKnown = false;
    // Root cells made on reach: the choice, the root cells and lattice nodes
    // made, in the order made.
    bool m_OnReach = false;
    std::vector<std::uint32_t> m_MadeRoots, m_MadeNodes;

    CObjectPool<AdaptCell> m_Cells{256};
};
