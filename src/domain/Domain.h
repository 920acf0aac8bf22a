#include "domain/ConsoleStream.h"
#include "domain/ZeroedTable.h"
#pragma once
// The model of one run: bodies, materials and the background grid or grids,
// the run-wide counters, energies and gravity settings, with model building
// from a parsed input file, the statistics, the LS-DYNA export of the
// particles and the domain's grid operations (moving and expanding grid,
// near-boundary test, bounding box of the material, mass cut-off scaling) for
// one grid and for several.
//
// Members are public data read and written directly by the steps, solvers,
// contact, result writer and driver. The domain owns its bodies, materials
// and grids (the three pointer arrays, freed by the destructor) and every
// other member; it is never copied.

#include <array>
#include <cstdint>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class CBody;
class CMatGeneric;
class CGrid;
class CAGrid;
struct AdaptCell;
class CParseXMP;
class CDatabaseFile;

class CDomain
{
public:
    // The fine lattice on which Boolean bodies are cut: half the background
    // cell size, over the background grid's box.
    struct VoidGrid
    {
        double XMin = 0, YMin = 0, ZMin = 0;
        double XMax = 0, YMax = 0, ZMax = 0;
        double DX = 0, DY = 0, DZ = 0;
        std::uint32_t NX = 0;
        std::uint32_t NXY = 0;
        std::uint32_t NXYZ = 0;
    };

    // Owner of the adaptive grid: the adaptive set-up gives the deleter with
    // the grid.
    typedef std::unique_ptr<CAGrid, void (*)(CAGrid*)> AdaptiveGridPtr;

    CDomain();
    // Frees everything the domain owns: bodies, materials, grids, the
    // statistics rows, Boolean operand bodies left by a failed build, the
    // adaptive grid and the multi-grid particle lists.
    ~CDomain();
    CDomain(const CDomain&) = delete;
    CDomain& operator=(const CDomain&) = delete;

    // --- model building ---

    // Builds the model from a parsed input file with one regular grid: the
    // grid, the bodies (Boolean bodies cut from their operands), the solver
    // switch in the input's Solution record, the materials and every point's
    // initial state, then the statistics and the reference energy. With
    // restart set, a restored model only gets its grid rebuilt and its
    // bodies' deactivation switches from the input. False after an input
    // error (printed on ErrorStream); the domain keeps what was built.
    bool Initial(CParseXMP* input, std::ostream& log, bool restart);
    // Builds the model from a parsed input file with two or more grid
    // records: one regular grid per record, each body on the grid its
    // record names. With restart set, a restored multigrid model gets its
    // grids rebuilt (the old ones are released) and its bodies' deactivation
    // switches from the input. False after an input error.
    bool Initial_multigrid(CParseXMP* input, std::ostream& log, bool restart);

    // Builds the model of an input whose first grid is "adaptive": the
    // adaptive grid, the particle bodies (six kinds), the materials (22
    // strength models) and every particle's start values. With reread set an
    // existing model only gets a new grid, its cut-off and its bodies'
    // deactivation switches. False after an input error.
    bool InitialAdaptive(CParseXMP* input, std::ostream& log, bool reread);

    // --- adaptive grid (AGrid must exist) ---

    // Scales the adaptive grid's mass cut-off by the mass of one root cell of
    // the lightest material when that mass exceeds 1.
    void SetCutOffAdaptive();
    // Lists every particle inside the grid box under its root cell; the rest
    // get the out-of-grid flag.
    void ArrangeParticlesToRootCells();
    // ArrangeParticlesToRootCells, then one root cell per root index, chained
    // from the grid's FirstRootCell (an earlier set of trees is released).
    void CreatBasicCellList();
    // Gives each root cell of the chain the particles listed for it.
    void ReInitialParticleInBasicCell(AdaptCell* firstRoot);
    // Clears the patch bytes (when they exist).
    void ReinitialPatcheTag();
    // The grid passes of adaptive step `step`: at step 0 and every step whose
    // number leaves 1 when divided by 10 a full update (nodes of refined
    // cells dropped, particles listed again, trees refined or coarsened,
    // everything renumbered), in the other steps the nodes cleared and the
    // particles handed down the unchanged trees.
    void UpdateAdaptiveGrid(std::uint32_t step);
    // Whether the adaptive grid rebuilds its trees (and its nodes) at the
    // start of step `step`: every tenth step from the first.
    static bool RebuildsAdaptiveTrees(std::uint32_t step) { return step % 10 == 1; }
    // The passes of a step between full updates: nodes cleared, particles
    // listed again down the unchanged trees (split where they entered a
    // refined cell).
    void ListParticlesInTrees();
    // Sets MeanCellEnergy: the internal energy of the live particles over the
    // number of occupied root cells (0 when none is occupied).
    void PrepareForUpdateTree();
    // Adds to n the cells of the chain that hold particles.
    void PrepareForUpdateTreeOneCell(AdaptCell* chain, std::uint32_t& n);
    // True when a cell above the deepest level holds more internal energy in
    // its live particles than MeanCellEnergy (which must exceed 1e-10).
    bool CheckOneCell(AdaptCell* cell);
    // Refines, coarsens and fills the trees below and in the chain.
    void UpdateCellTree(AdaptCell* chain);
    // UpdateCellTree on one cell and its tree (not its siblings).
    void UpdateOneCellTree(AdaptCell* cell);
    // UpdateCellTree on the root cells that hold particles or may have
    // children (the grid's ListedRoots and RefinedRoots), in root order: the
    // others are bare leaves it leaves as they are. RefinedRoots then holds
    // the root cells left refined.
    void UpdateReachedCellTrees();
    // Refines every root leaf that touches a cell of level 2, so that a leaf
    // never borders leaves more than one level finer (their nodes between
    // its slot positions would leave the field discontinuous).
    void BalanceCellTrees();
    // Hands particles down the unchanged trees, splitting where they entered
    // a refined cell.
    void UpdateParInCellTree(AdaptCell* chain);
    // Splits each eligible particle of a cell into eight and lists the new ones.
    void SplitParticles(AdaptCell* cell);
    // Hands the parent's particles to the children of the chain by position;
    // 1 for an empty chain, otherwise 0.
    int ParticleBelongTo(AdaptCell* parent, AdaptCell* child);
    // Empties the particle lists of the chain, with room for n entries.
    void ReinitialParIDBodyIDAtTheSameLevel(AdaptCell* chain, std::uint32_t n);
    // First cell of the chain with the given ID, null when none.
    static AdaptCell* GoToTheTargetCell(AdaptCell* chain, std::int32_t id);

    // --- restart records ---

    // Writes units, reference energy, the grid or grids, every material
    // under its restart key, gravity, component titles and every body under
    // its type name, closed by "End". False when a record could not be
    // written or the domain holds something a restart cannot continue.
    bool Serialize(CDatabaseFile& file);
    // Reads the records of Serialize into a freshly constructed domain and
    // rebuilds the per-material and per-body arrays. False, after a message
    // on Console for an unknown grid code, material or body name, when the
    // data are damaged or truncated; what was read stays for the destructor.
    bool Unserialize(CDatabaseFile& file);

    // --- statistics and export ---

    // Recomputes the counts, energies and momentum of the domain, of every
    // body and of every material; mode 2 also fills the single-precision
    // records.
    void Statistic(std::uint8_t mode);
    // Active particles and finite-element nodes, from the bodies' counters.
    unsigned NumberOfParticles();
    // Appends the particle count of every cluster of occupied cells of the
    // body to FragmentSizes. Needs the grid's fragment records.
    void StatisticFrag(std::uint8_t body, std::vector<unsigned>& FragmentSizes);
    // Claims the unclaimed occupied neighbours of a cell for the cell's
    // fragment; returns them in the order claimed.
    std::vector<unsigned> CheckNeiCell(unsigned cell, unsigned& total);
    // Grows a fragment layer by layer from the given cells.
    void PreFindNei(std::vector<unsigned> cells, unsigned& total);
    // Writes every particle as a *NODE and an *ELEMENT_SPH entry; false when
    // the file cannot be opened.
    bool ExportForDyna(std::string fileName);
    // Appends one result per particle (type: its first eight characters name
    // it) to values; returns the number of floats written.
    unsigned ParticlesResult(float* values, const char* type);
    // Reports counts that differ from the domain's.
    void CheckMatBodyInput(std::uint16_t& materialCount, std::uint16_t& bodyCount);

    // --- single grid ---
    // Moves or stretches the grid box around the active points when they
    // crossed a movable face; true when the grid changed (the caller then
    // calls the grid's Create(false)). False, changing nothing, when no point
    // is active.
    bool ExpandGrid(double scale);
    // True when an active point lies within one cell of a free face.
    bool NearBoundary();
    // Bounding box of the active points; left as given when there is none.
    void GetParticleRegion(double lower[3], double upper[3]);
    // Prints a line per axis on which the material lies outside the grid box.
    void CheckGridInput();
    // True when every stored point's values are finite and within any
    // physical range (no speed above the speed of light, no energy above the
    // mass times its square); otherwise prints what is wrong where.
    bool StoredStatePhysical(std::ostream& console) const;
    // Number of points that left the grid.
    unsigned ParticlesOutGrid();
    // Scales the grid's mass cut-off by the mass of one cell of the lightest
    // material when that mass exceeds 1.
    void SetCutOff();
    // A warning on the error stream and log when the grid's mass cut-off
    // lies above the mass a node takes from one cell of the lightest
    // material: nodes of cells no fuller than that take no part in a step.
    void WarnMassCutOff(std::ostream& log);

    // --- several grids (g: 0-based grid index; bodies by their grid number) ---
    void SetCutOff_multigrid();
    void GetParticleRegion(double lower[3], double upper[3], std::uint8_t g);
    unsigned ParticlesOutGrid(std::uint8_t g);
    bool ExpandGrid(double scale, std::uint8_t g);
    // As ExpandGrid on the particles' box doubled about its centre, without
    // the early return for a grid whose faces all stay.
    bool MoveOverlapedGrid(double scale, std::uint8_t g);
    bool NearBoundary(CGrid* grid, std::uint8_t g);
    void CheckGridInput_multigrid();

    std::uint16_t getMaterialNum() const { return MaterialNum; }
    std::uint16_t getBodyNum() const { return BodyNum; }
    std::uint32_t getParticleNum() const { return ParticleNum; }
    std::uint32_t getFailedParticleNum() const { return FailedParticleNum; }

    // --- public data, in the domain's member order ---
    // Problem title (zero-terminated).
    char Title[256];
    double KineticEnergy = 0.0;
    // Internal energy of the bodies, plus the gravity potential when gravity is on.
    double InternalEnergy = 0.0;
    double TotalEnergy = 0.0;
    double Momentum[3] = {0.0, 0.0, 0.0};
    // Reference point of the gravity potential: a point of mass m at x has
    // the energy sum over k of (GravityPoint[k] - x[k]) GravityAcceleration[k] m.
    double GravityPoint[3] = {0.0, 0.0, 0.0};
    double GravityAcceleration[3] = {0.0, 0.0, 0.0};
    // Contact force between components 1 and 2, copied from the solver's
    // contact before each status report (read by the result writer).
    double ContactForce[3] = {0.0, 0.0, 0.0};
    bool GravityEnabled = false;
    // Total energy right after the model was built.
    double InitTotalEnergy = 0.0;
    std::uint16_t BodyNum = 0;
    // Operand bodies of the Boolean pass (while the model is built).
    std::uint16_t BoolBodyNum = 0;
    // Active particles and finite-element nodes.
    std::uint32_t ParticleNum = 0;
    std::uint32_t ErodedParticleNum = 0;
    std::uint32_t FailedParticleNum = 0;
    std::uint32_t OutParticleNum = 0;
    // BodyNum bodies, owned; a body's index is its body number.
    CBody** Bodies = nullptr;
    // Operand bodies of the Boolean pass; empty once the model is built.
    std::vector<std::unique_ptr<CBody>> BoolBodies;
    std::uint16_t MaterialNum = 0;
    // MaterialNum materials, owned; a body's MatID is 1-based into it.
    CMatGeneric** Materials = nullptr;
    std::uint8_t GridNum = 0;
    // Several grids: GridNum grids, owned.
    CGrid** Grids = nullptr;
    // One grid: the regular grid, owned.
    CGrid* Grid = nullptr;
    bool MultiGrid = false;
    // 1-based number of the master grid, 0 when none.
    std::uint8_t MasterGrid = 0;
    // Box xmin, xmax, ymin, ymax, zmin, zmax handed to the bodies' cut.
    double Region[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    // Per material (MatID - 1), its body numbers in body order.
    std::vector<std::vector<std::uint16_t>> MaterialBodies;
    // Per material: total, internal, kinetic energy, mass, momentum x, y, z,
    // velocity of the centre of mass x, y, z.
    std::vector<std::array<double, 10>> MaterialStatistic;
    std::string M_Unit;
    std::string L_Unit;
    std::string T_Unit;
    std::vector<std::string> ComTitles;
    // Calls of the moving-grid check that may still be skipped.
    std::uint32_t ExpandGridWait = 0;
    // Several grids: per grid the particle numbers mapped to it, body after
    // body, and per grid the end of each body's run (two sets).
    std::vector<std::vector<std::uint32_t>> GridParticles;
    std::vector<std::vector<std::uint32_t>> GridParticles2;
    std::vector<std::vector<std::uint32_t>> GridBodyEnds;
    std::vector<std::vector<std::uint32_t>> GridBodyEnds2;
    // Adaptive run: the adaptive grid (null in other runs), per root cell the
    // index within its body of every particle in it and that particle's
    // body, the reference energy of the refinement test and 64 patch bytes
    // per root cell.
    AdaptiveGridPtr AGrid{nullptr, nullptr};
    CSparseLists<std::uint32_t> RootParID;
    CSparseLists<std::uint32_t> RootBodyID;
    double MeanCellEnergy = 0.0;
    std::unique_ptr<std::uint8_t[]> PatchTag;
    // Scratch of BalanceCellTrees (capacity kept).
    std::vector<AdaptCell*> m_BalanceScratch;
    std::vector<std::uint32_t> m_ReachedRoots;
    // Single-precision copy of MaterialStatistic (full statistics pass).
    std::vector<std::array<float, 10>> MaterialStatisticF;
    // Per body: total, kinetic, internal energy, mass, momentum x, y, z and
    // mean velocity x, y, z (full statistics pass).
    std::vector<std::array<float, 10>> BodyStatisticF;

    // Streams of the domain's messages: the console (standard output) and
    // the error stream of model building (standard error); not owned.
    std::ostream* Console = &Tolva::ConsoleStream();
    std::ostream* ErrorStream = &std::cerr;

    // Which point lists of a body an operation scans.
    struct PointLists {
        bool particles, nodes, rotNodes;
    };
    typedef PointLists (*ListRule)(std::uint16_t elementType);

    // Copies the work plane a body record names into its geometry (the
    // input checker makes a body as the set-up does).
    static void ApplyWorkPlane(CParseXMP* input, std::size_t record);

private:
    // Common properties of a Boolean body and the particles of its first
    // operand that survive the cut by the second.
    bool InitialBodyBool(CParseXMP* input, VoidGrid* voidGrid, unsigned record, unsigned body, unsigned matId,
                         double density, std::ostream& log);
    // Frees the bodies, materials and statistics rows of an earlier build.
    void ReleaseModel();

    // --- stages shared by the single-grid and the multigrid model building ---

    // Detonation sources of the input (points and planes) with the arrival
    // time of a detonation wave.
    struct DetonationSources;
    // A restored model takes over the deactivation switches of its bodies
    // from the input's body records, by title. False (with a message) when a
    // record names no body.
    bool TakeOverDeactivation(CParseXMP* input);
    // Creates body record `record` by its type keyword into Bodies[slot], sets
    // the Solution switch of its kind (the multigrid table and switches when
    // multigrid is set) and looks up its material number. Null (with a
    // message) for an unknown or unavailable type or an unknown material.
    CBody* CreateModelBody(CParseXMP* input, std::size_t record, std::uint16_t slot, bool multigrid,
                           unsigned& matId);
    // Sets the Solution switch of the solver the input's bodies and settings
    // ask for.
    static void ChooseSolver(CParseXMP* input);
    // Material number of body record `record`; false (with a message) when
    // its material is unknown.
    bool BodyMaterial(CParseXMP* input, std::size_t record, unsigned& matId);
    // True when the material matId (1-based) serves the points of the built
    // body of record `record`; otherwise prints the input error naming the
    // material, its type and the body.
    bool MaterialServesBody(const CParseXMP* input, std::size_t record, unsigned matId, const CBody& body);
    // Creates and initialises every material of the input by its strength
    // model keyword (only the `knownCount` keywords of `known` when known is
    // not null) and reports each on the log.
    bool InitialMaterials(CParseXMP* input, std::ostream& log, const char* const* known, std::size_t knownCount);
    // Volume limits of the materials and gravity, from the Solution record.
    void InitialVolumeLimitsAndGravity(CParseXMP* input, std::ostream& log);
    // Prepares every body's points for the first step, each body on its
    // grid (the body's own grid when multigrid is set). False when a
    // multigrid body has no material.
    bool InitialPointStates(CParseXMP* input, bool multigrid, std::ostream& log);
    struct PointGrid;
    // Prepares every body's points for the first step on a grid described by
    // its settings alone (the adaptive grid).
    void InitialPointStates(CParseXMP* input, const PointGrid& grid, std::ostream& log);
    // Refuses every body none of whose points lies in the grid (a
    // hexahedron node a cell past a face is in it when coupled) and warns of
    // one partly outside; false when a body was refused.
    bool BodiesMeetTheGrid(bool coupled, std::ostream& log);
    // Prepares the points of body k on its grid for the first step. A
    // multigrid body gets no crush pressure and no strain-rate floor.
    void InitialBodyPoints(std::uint16_t k, CGrid& grid, const DetonationSources& detonation, bool multigrid,
                           std::ostream& log);
    // What the start values of a body's points read from its grid.
    struct PointGrid
    {
        bool FlagBoundaryCells = false;
        bool HeatCondition = false;
        bool Contact = false;
        // The adaptive grid: every body gets the splitting values.
        bool Adaptive = false;
        double MinCellSize = 0.0;
        double MeanCellSize = 0.0;
        // The regular grid, for random failure coefficients; null otherwise.
        CGrid* Regular = nullptr;
    };
    void InitialBodyPoints(std::uint16_t k, const PointGrid& grid, const DetonationSources& detonation,
                           bool multigrid, std::ostream& log);
    // Material body lists, statistics rows, full statistics and the
    // reference energy of a freshly built model.
    void InitialStatistics();

    // Multigrid: gives every particle its overlap grid pair (-1, -1).
    void AllocateOverlapPairs();
    // Multigrid: sizes the per-grid particle lists for ParticleNum particles
    // and BodyNum bodies (all 0).
    void AllocateGridParticleLists();

    // Overlap grid pairs of the particles of a multigrid model, two bytes per
    // particle; the particles point into it.
    std::unique_ptr<std::int8_t[]> m_OverlapPairs;

    // One-byte output marks of the grid's nodes, when output asks for them.
    std::unique_ptr<std::uint8_t[]> m_NodeOutputMarks;

    // Hands every active body of grid number `grid` (every active body when
    // grid < 0) with its point lists to visit(body, lists), until visit
    // returns true; true then.
    template <class Visit> bool ScanBodies(ListRule rule, int grid, Visit visit) const;
    // Bounding box of the active points of the bodies of one grid (grid < 0:
    // every body). False when no point is active.
    bool Bounds(ListRule rule, int grid, bool skipFailed, double lo[3], double hi[3]) const;
    unsigned CountOutOfGrid(ListRule rule, int grid) const;
    bool NearFreeFace(ListRule rule, int gridNumber, const CGrid& grid) const;
    bool MoveGrid(CGrid& grid, double scale, const double lo[3], const double hi[3]);
    // Grows or moves a grid that has a free face over the bounding box of the
    // points of rule on grid number `grid` (the expansion wait counts down
    // first). False when the grid stayed.
    bool ExpandGridOf(CGrid& g, ListRule rule, int grid, double scale);
    // Bounding box of the points of rule on grid number `grid` into
    // lower/upper; both unchanged when no point is active.
    void RegionOf(ListRule rule, int grid, double lower[3], double upper[3]) const;
    double LightestDensity(bool& any) const;
};
