#pragma once
// The particle-grid operations of one explicit material point step: mapping
// particles to the grid, nodal forces, the MUSL re-mapping, moving the
// particles with the grid solution, the stress update through the material
// models, and particle splitting. The owning solver calls them body by body
// in the order of its update scheme.

#include "domain/ZeroedTable.h"
#include "solver/ContactApproach.h"
#include "solver/WallShock.h"
#include "solver/step/Step.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class CBody;
class CDomain;
class CGrid;
class CGridPoint;
class CMatGeneric;
class CParseXMP;
class CSolver;

class CMPMStep : public CStep
{
public:
    CMPMStep();
    ~CMPMStep() override;

    // Scheme, volume-update type, damping and velocity cap from the Solution
    // record; the scratch arrays for maxNodes nodes when there are none.
    void Initial(CParseXMP* input, unsigned char maxNodes);
    // Allocates the scratch arrays (maxNodes entries each) when there are none.
    void AllocateScratch(unsigned char maxNodes);
    // Takes the solver's step sizes and time; clears the warning counters.
    void CommunicateWithSolution(CSolver* solver);

    // Grid phase.
    void GridMomentumInitial(CDomain* domain, unsigned body);
    void GridMomentumInitial_hg(CDomain* domain, unsigned body, unsigned) { GridMomentumInitial(domain, body); }
    void GridMomentumUpdate(CDomain* domain, unsigned body);
    void GridMomentumMUSL(CDomain* domain, unsigned body);
    // Cell-wise hourglass damping (component 0 of every cell's nodes).
    void Addhg(CDomain* domain, unsigned);
    static void HGForceStandard(double v[3][8], double h, double m, double c, double f[3][8]);

    // Particle phase.
    void ParticlePositionUpdate(CDomain* domain, unsigned body);
    // MUSL with the node table (UseNodeMotionCache): the moves read only the
    // table, so one pass per body can move the points and map their new
    // momenta back to the grid. PrepareMoveAndRemap fills the table from the
    // solved grid; the caller then clears the nodal momenta
    // (InitiateMomentum) and calls ParticlePositionUpdateAndRemap body by
    // body. The same doubles, added in the same order, as
    // ParticlePositionUpdate for every body followed by GridMomentumMUSL for
    // every body.
    void PrepareMoveAndRemap(CDomain* domain);
    void ParticlePositionUpdateAndRemap(CDomain* domain, unsigned body);
    void ParticleStressUpdate(CDomain* domain, unsigned body);
    void ParticleStressUpdate_hg(CDomain* domain, unsigned body, unsigned) { ParticleStressUpdate(domain, body); }
    // Under USF: ParticleStressUpdate then GridMomentumUpdate for the body,
    // in one pass over its points where it can (a deformable body on the
    // step's own grid): each point's forces follow its stress update with
    // the same shape values and blend. The stress update reads no nodal
    // force, so the forces are the same doubles, added in the same order,
    // as the two passes give when every body's stresses are updated first.
    void ParticleStressAndForceUpdate(CDomain* domain, unsigned body);
    // Volume times the ratio of the particle cell's volume moved by dt times
    // the nodal velocities to its undeformed volume (exact for the trilinear
    // cell). Throws CException for a non-positive moved volume.
    double UpdateVolume1(double& volume, unsigned short& com, unsigned* nodeIds, double dt, CGrid* grid);
    void AdjustParticleVelocitybyFirstTermContactForce(CDomain* domain, unsigned body);

    // The tail of one particle's stress update for increments that another
    // solver summed (strain de, spin w, velocity gradient L, all scaled by
    // the step): displacement gradient, volume, material update and strains
    // of the body, as this step applies them.
    void ApplyParticleIncrements(CParticle& p, const CBody& body, CMatGeneric* mat, double (&de)[6], double (&w)[6],
                                 double (&L)[3][3], std::uint16_t com, unsigned* ids, CGrid* grid);

    // Split and merge.
    void ParticleSplit(CDomain* domain, unsigned body);
    void ParticleMerge(CDomain* domain, unsigned body);
    // Splitting of a body's particles that pass from one grid of the
    // domain's grids to a finer one (the particle's pair of grid numbers):
    // with r_d the ratio of the second grid's cell size to the first's along
    // axis d, a particle and the copies made from it are halved along each
    // axis whose ratio is at most 0.5 (x, then y, then z, then again), the
    // ratio doubling with each halving, until no ratio is at most 0.5.
    // A halving keeps the rules of ParticleSplit, with the two halves a
    // quarter of the particle's current extent s (1 + e_d) on either side.
    // Nothing for a deactivated body or one without Adaptive.
    void ParticleSplit_overlapgrid(CDomain* domain, unsigned body);

    unsigned* NodeIds = nullptr;
    double* ShapeN = nullptr;
    double* ShapeDx = nullptr;
    double* ShapeDy = nullptr;
    double* ShapeDz = nullptr;
    unsigned** GridNodeIds = nullptr;
    double** GridShapeN = nullptr;
    double** GridShapeDx = nullptr;
    double** GridShapeDy = nullptr;
    double** GridShapeDz = nullptr;
    unsigned GridCount = 0;
    unsigned char MPMScheme = MPMUpdate::MUSL;
    // Under USF a point that crossed into another cell since its last
    // stress update reads its strain along the crossed axes in the cell it
    // came from (see UpdateStresses). Set by the explicit material point
    // solver.
    bool StrainWhereCrossed = false;
    // Under USF (the step size not fixed) the stress update reads the
    // velocities the points last moved with, so it strains them over the
    // step they moved over (the solver's DTn) rather than the step about to
    // be taken; the starting velocities are those of the start's instant,
    // so the first update strains nothing and the first velocity update is
    // the half kick from the starting stresses. Strained over the coming
    // step, a body pressed from the start gained half its first step's
    // strain energy, and every change of the step size gained or lost in
    // proportion. Set by the explicit material point solver.
    bool StrainOverLastStep = false;
    // The step the stress update strains over, and its half (see
    // StrainOverLastStep; DTn1 otherwise).
    double StrainDT = 0.0;
    double StrainDTh = 0.0;
    // Under MUSL and USF a point within a band of a node plane takes, along
    // that axis, a gradient blended towards the two cells' gradients at the
    // plane (the whole blend on it), in its force and its strain alike (see
    // FoldPlaneBlend). With its own cell's gradients alone the force a
    // compressed point gives the plane's nodes changes sign as it crosses: a
    // point at rest on a plane was pushed to and fro across it, and its
    // strain, read in either cell by turns, took only tension (a gain at
    // each crossing). Blended, such a point rests on the plane. Set by the
    // explicit material point solver for MUSL and USF.
    bool SmoothAtNodePlanes = false;
    // The points also book their bulk viscosity's work with the mean of the
    // viscosity into and out of the step (see ViscosityOverStepCorrection),
    // where their failure leaves their material's booking alone. Set by the
    // coupled step for the points of plastic bodies (particle bodies and a
    // hexahedron body's converted elements), whose elements book that mean:
    // booked with the viscosity out of the step, as the explicit solver's
    // particles of such a model book it, the points went on gaining where
    // the elements had stopped (two steel cubes of hexahedra meeting at
    // +-2 km/s peaked at 1.049 of the start, 1.031 with it).
    bool MeanViscosity = false;
    // The moves and stress updates sum each body's shift of its energies to
    // those of the instant (CBody::KineticShift, CBody::WorkAhead). Set by
    // the explicit material point solver, whose points are all a body's
    // motion; the coupled and hybrid steps' nodes take no such shift, and
    // their points none either, so that a body's energies stay of one time.
    bool BookInstant = false;
    // The band's half width, in natural units of a cell (2 across a cell):
    // 0.04 of a cell under MUSL, where the column it holds comes to rest
    // within a few thousandths of a cell of the plane; 0.16 of a cell under
    // USF, where the swing of a ringing column turns two to three
    // hundredths of a cell from the plane (narrower or wider, bars meeting
    // there gained more).
    static constexpr double MuslNodePlaneBand = 0.08, UsfNodePlaneBand = 0.32;
    // 0.02 of a cell in the coupled finite element / material point step,
    // whose particles press hexahedron faces they follow: that band holds a
    // particle bar's end layer pressing a hexahedron bar's face as it
    // crosses a node plane, where the USF band takes energy from a sphere
    // rebounding off hexahedra. A hexahedron body's converted particles are
    // not blended (CFEMPSolver::RunStep).
    static constexpr double CoupledNodePlaneBand = 0.04;
    double NodePlaneBand = MuslNodePlaneBand;
    double MaxVelocity = 0.0;
    // The particle phase takes each node's velocity (and acceleration) from
    // a per-step table filled once per pass instead of dividing per
    // particle-node pair (the same quotients). Only for callers that run the
    // grid phase of this class between every change of the nodal momenta.
    bool UseNodeMotionCache = false;
    // Under USL (with UseNodeMotionCache) the strain reads a light node's
    // velocity partly from the points' new velocities (see
    // HoldStrainAtLightNodes). Set by the explicit material point solver.
    bool HoldLightNodes = false;
    // Nodes that received a second component while particles were mapped
    // in this step (cleared by CommunicateWithSolution; capacity kept).
    std::vector<unsigned> ContactCandidates;
    // On a contact grid, the cell of every point mapped in this step
    // (NoCell for a point not mapped), body after body: the points of body
    // b start at PointCellStart[b] (NoStart when the body was not mapped by
    // this step). Lets a pass over the points near contact read this table
    // instead of every point record. Cleared by CommunicateWithSolution.
    static constexpr std::uint32_t NoCell = 0xFFFFFFFFu;
    static constexpr std::size_t NoStart = static_cast<std::size_t>(-1);
    std::vector<std::uint32_t> PointCells;
    std::vector<std::size_t> PointCellStart;
    // With Active set, the stress update (under USF the move, the last
    // change of the points there) also finds the largest wave speed of the
    // updated points, as the solver's step-size scan would find it next
    // (sound speed, plus the largest velocity component unless ByCp; the
    // first point of the largest value in body and point order; eroded
    // points and points off the grid left out). The caller zeroes Max,
    // clears Spoiled and passes the bodies in order. A move that erodes
    // points after it sets Spoiled: the scan took them.
    struct WaveSpeedScan
    {
        bool Active = false;
        bool ByCp = false;
        bool Spoiled = false;
        double Max = 0.0;
        std::uint16_t Body = 0;
        std::uint32_t Particle = 0;
        // The grid's held faces and each body's bulk viscosity: a point
        // moving into a face from within a cell of it takes the sound speed
        // of the shock the face drives into it (the face stops its nodes at
        // once and crushes the point within the step).
        StepSizeScan::WallShock Faces;
        std::vector<const CBulkV*> Viscosity;
        // On a contact grid, where the bodies are about to meet (marked
        // before each scan, MarkApproaches): a point there takes the sound
        // speed of the shock of the speed of one body relative to the other.
        // A node's velocity after the forces is its momentum over its mass,
        // which at a node holding a sliver of mass reads far past any body
        // (1.1e6 m/s beside bars at 1 km/s): two bodies close at most at
        // twice the fastest point's speed, and no mark exceeds that.
        bool Contact = false;
        // On a grid of one velocity field the marks are the speeds at which
        // neighbouring nodes close (CContactApproach::MarkClosing): a point
        // counts one only where it exceeds ClosingShare of its sound speed,
        // which a body's own deformation below shock speeds does not reach.
        // Fastest (the largest velocity component) and Slowest (the lowest
        // sound speed) of the points the last scan took bound the marks and
        // tell when no mark can count (Seen: a scan took points since the
        // last marks).
        static constexpr double ClosingShare = CContactApproach::ClosingShare;
        double Fastest = 0.0, Slowest = 0.0;
        bool Seen = false;
        CContactApproach Approach;
        void HeldFaces(const CDomain& domain);
        void MarkApproaches(const CDomain& domain, CGrid& grid);
        // The point's wave speed as the step takes it.
        double Speed(const CParticle& p, unsigned body) const;
        inline double InlineSpeed(const CParticle& p, unsigned body) const;
        void Take(const CParticle& p, unsigned body, std::uint32_t index);
    };
    WaveSpeedScan WaveScan;

    // Under USF, per body, the cell each point's stress was last updated in
    // (see m_StrainCell): a state file holds them, so that a continued run
    // reads the strain of a point that has just crossed a node plane as the
    // run that was never stopped. A body whose table does not match its
    // points is read as having none.
    const std::vector<std::vector<std::uint32_t>>& StrainCells() const { return m_StrainCell; }
    void RestoreStrainCells(std::vector<std::vector<std::uint32_t>> cells) { m_StrainCell = std::move(cells); }

    // Multigrid family: the operations above on grid g of the domain's grids
    // (body by body). Mapping sets the cells' particle flag only; the stress
    // update leaves deactivated bodies and the explosive's burn parameters alone.
    void GridMomentumInitial_multigrid(CDomain* domain, unsigned body, unsigned char g);
    void GridMomentumUpdate_multigrid(CDomain* domain, unsigned body, unsigned char g);
    void GridMomentumMUSL_multigrid(CDomain* domain, unsigned body, unsigned char g);
    void ParticlePositionUpdate_multigrid(CDomain* domain, unsigned body, unsigned char g);
    void ParticleStressUpdate_multigrid(CDomain* domain, unsigned body, unsigned char g);

    // Overlap-grid family: grid g for all active bodies at once, over the
    // particles the domain lists for the grid (mapping list; the position
    // update uses the update list), with the step's own scratch arrays per grid.
    void GridMomentumInitial_overlapgrid(CDomain* domain, unsigned char g);
    void GridMomentumUpdate_overlapgrid(CDomain* domain, unsigned char g);
    void GridMomentumMUSL_overlapgrid(CDomain* domain, unsigned char g);
    void ParticlePositionUpdate_overlapgrid(CDomain* domain, unsigned char g);
    void ParticleStressUpdate_overlapgrid(CDomain* domain, unsigned char g);
    // Sizes the per-grid scratch arrays for count grids (at least 27 entries
    // each); arrays of an earlier, smaller count are replaced.
    void AllocateGridScratch(unsigned count);

private:
    // Halves particle i of the body along axis: mass, volume and internal
    // energy halved, size 0.7937 s, 1 + e_axis times 0.63 and the other two
    // times 1.26; the particle moves quarter down the axis and its copy
    // (appended, with its own extra values) lies 2 quarter above it.
    static void SplitParticleAlong(CBody& body, std::size_t i, int axis, double quarter);

    unsigned char m_ScratchSize = 0;
    // Frees the per-grid scratch arrays.
    void FreeGridScratch();
    // Grid of the current multigrid operation (null: the domain's grid).
    CGrid* m_Grid = nullptr;
    bool m_MultigridCall = false;

    CGrid* StepGrid(CDomain* domain) const;
    // Grid g of the domain's grids for the duration of one operation.
    struct GridScope;
    // Runs one single-grid operation for body b on grid g of the domain;
    // nothing for an unknown grid or body (or a deactivated body when asked).
    void RunOnGrid(CDomain* domain, unsigned body, unsigned char g, bool skipDeactive,
                   void (CMPMStep::*operation)(CDomain*, unsigned));
    struct NodeMotion
    {
        double v[3];
        double a[3];
    };
    // Under USL, the mass and momentum the moved points carry at a node
    // (their new velocities mapped, as MUSL maps them).
    struct CarriedMotion
    {
        double Mass;
        double Momentum[3];
    };
    // One component's field at a node with several: a run of entries per
    // node, every entry of a run holding the run's length.
    struct ComponentMotion
    {
        NodeMotion Motion;
        std::uint16_t Com;
        std::uint16_t Count;
        // At or below the cut-off: only its acceleration is read.
        bool Trace;
    };
    // Under USF, for each body, the cell each point's stress was last
    // updated in (NoCell where none is known): a point that has crossed a
    // node plane since reads its strain there (see UpdateStresses).
    std::vector<std::vector<std::uint32_t>> m_StrainCell;
    // A point mapped to the step's grid takes part in the whole step: one
    // that erodes in a stress update before its move (USF) still hands its
    // force to the grid and takes its share of the grid's answer, and is
    // eroded once moved (the explicit MUSL step's order). Left out of the
    // move, its mass kept a share of the grid's forces that no point took
    // (a sphere into an eroding particle plate at 3 km/s drifted by 3e-4 of
    // m v0). Per body: mapped and yet to move in this step, and the points
    // whose erosion waits for the move.
    std::vector<std::uint8_t> m_AwaitingMove;
    std::vector<std::vector<std::uint32_t>> m_ErodeAfterMove;
    // The waiting points of body b are eroded; the body no longer waits.
    void ErodeAfterMove(CBody& body, unsigned b);
    // True when the cell `before` lies next to the point's cell; then its
    // natural coordinates there go to natural.
    static bool CrossedFrom(const CGrid* grid, const CParticle& p, unsigned before, double (&natural)[3]);
    // For a point at natural coordinates nc in cell `cell`, within the band
    // of the cell's face along axis a: the cell past that face (other) and
    // the band's weight w (1 on the plane, 0 at the band's edge). False when
    // the point lies outside the band or no cell lies past the face.
    // With later (the natural coordinates, in the same cell, of where the
    // point moves to in this step) it is also true where nc lies outside
    // the band but later lies within it or past the plane (w is then 0).
    bool PlaneBlend(const CGrid* grid, const double* nc, unsigned cell, int a, unsigned& other, double& w,
                    const double* later = nullptr) const;
    // Below this share of a point's mass on the two nodes off a blended
    // plane on one line along its axis (the thin edge of a body, or a gap
    // on both sides), the line blends in proportion.
    static constexpr double BlendLineMass = 0.25;
    // The nodes of the cell past a blended plane that the blend reaches
    // beyond the point's own cell (its far face), with their gradients
    // across the plane.
    struct BlendedFar
    {
        int Axis;
        unsigned Node[4];
        double Gradient[4];
    };
    // The blend as linear functions give it: across the plane a function's
    // gradient does not vary along its own axis, so the two cells' gradients
    // at the plane are the point's own, node by node. Each line of three
    // nodes along the axis (the point's cell's far face, the plane, the far
    // face of the cell past it) blends towards the two cells' gradients
    // weighed, under MUSL on a grid of one field, by the masses of its two
    // nodes off the plane: the mean where they are alike, the inner cell's
    // gradient where the other holds little, changing continuously as a face
    // crosses the plane. With b the band's weight times the far node's share,
    // the point's gradient across the axis scales by 1 - 2b on the plane's
    // node and 1 - b on its cell's far face, and the far face of the cell
    // past the plane takes b of the plane's. USF, the coupled step and
    // contact grids blend all or nothing (b = w/2 where every node of both
    // cells holds mass above the cut-off, else none).
    // Returns how many axes (far) are blended.
    // With later (MUSL on a grid of one field) each line's weight is the
    // mean of the weights at the point's place and at later, where a later
    // place past the plane takes the cell past it blended back towards the
    // point's cell: the gradient is then the mean of those the force of this
    // step and of the next take.
    template <class Nodes>
    unsigned FoldPlaneBlend(const CGrid* grid, const CParticle& p, std::uint16_t com, typename Nodes::Values& s,
                            BlendedFar (&far)[3], const double* later = nullptr) const;
    // True when natural coordinates nc lie within the band of a face of
    // their cell along some axis (the quick test before PlaneBlend).
    bool NearNodePlane(const double* nc) const
    {
        const double edge = 1.0 - NodePlaneBand;
        return std::fabs(nc[0]) > edge || std::fabs(nc[1]) > edge || std::fabs(nc[2]) > edge;
    }
    // Per node: 0 nothing, 1 velocity in the table, 2 one field per
    // component (a run in m_ComponentMotion starting at m_NodeRun), 3 a
    // mass at or below the cut-off, of which only the acceleration is read:
    // the points take the whole of every node's force, so that a free
    // system keeps its momentum (the GIMP functions' tails give a node a
    // share of a point's mass that is the square of the one of its force:
    // two bars meeting off a node plane lost up to 7e-8 of their momentum).
    // Entries per grid node, written only at the nodes a step lists: a
    // node no body reaches costs no memory.
    CZeroedTable<NodeMotion> m_NodeMotion;
    CZeroedTable<std::uint8_t> m_NodeState;
    CZeroedTable<std::uint32_t> m_NodeRun;
    std::vector<ComponentMotion> m_ComponentMotion;
    bool m_MotionValid = false;
    bool m_MotionWithForce = false;
    // PrepareMoveAndRemap filled the table for the remapping moves.
    bool m_RemapTable = false;
    // The grid is written anew: the node table no longer holds it.
    void GridChanged()
    {
        m_MotionValid = false;
        m_RemapTable = false;
    }
    template <class Nodes> void FillNodeMotion(CGrid* grid, bool withForce);
    // Under USL the strain reads each node's velocity after the forces. A
    // point's stress feeds back on itself through a node by dt^2 S / m (S
    // the sum over the node's points of m c^2 |grad N|^2, m the node's
    // mass), without bound at a node holding a sliver of a point's mass: a
    // block flying alone turned its rounding into a runaway as its faces
    // crossed node planes. Where dt^2 S / m exceeds StrainStiffnessLimit the
    // strain reads the node's velocity in the share limit / (dt^2 S / m) and
    // the velocity its points carry away (as MUSL maps it) for the rest;
    // held axes and nodes where bodies meet keep their own. The points take
    // the whole force, so momentum is kept. A limit of 0.5 still let a soft
    // block of one point a cell run away. Inside a body dt^2 S / m is about
    // 0.5 to 1 at the default step factor, so there too the strain reads
    // the points' velocities for most of each node's.
    static constexpr double StrainStiffnessLimit = 0.2;
    CZeroedTable<CarriedMotion> m_NodeCarried;
    template <class Values>
    inline void CarryMomentum(const CParticle& p, std::uint16_t com, const Values& s, unsigned count);
    CZeroedTable<double> m_NodeStiffness;
    bool m_StiffnessFilled = false;
    bool m_StrainHeld = false;
    // The stiffness table, zeroed at the step's nodes on the first call of
    // a step, under USL on the step's own grid; else null.
    double* UslStiffnessTable(const CGrid* grid);
    template <class Nodes> void HoldStrainAtLightNodes(CGrid* grid);
    // The table's field of component com at node i (state 2), or null.
    const ComponentMotion* ComponentEntryOf(std::uint32_t i, std::uint16_t com) const
    {
        const ComponentMotion* run = m_ComponentMotion.data() + m_NodeRun[i];
        for (unsigned j = 0, n = run->Count; j < n; ++j)
            if (run[j].Com == com)
                return &run[j];
        return nullptr;
    }
    // The component's field above the cut-off, or null.
    const NodeMotion* ComponentMotionOf(std::uint32_t i, std::uint16_t com) const
    {
        const ComponentMotion* e = ComponentEntryOf(i, com);
        return e && !e->Trace ? &e->Motion : nullptr;
    }

    template <class Nodes> void MapParticles(CDomain* domain, unsigned body);
    template <class Nodes> void NodalForces(CDomain* domain, unsigned body);
    // The force pass of a point near a node plane (NearNodePlane), blended
    // where it blends along some axis; false, having written nothing, where
    // it blends along none.
    template <class Nodes>
    bool BlendedForces(CGrid* grid, const CParticle& p, std::uint16_t com, double V, double m,
                       double sxx, double syy, double szz, double sxy, double syz, double sxz, double gb0,
                       double gb1, double gb2) const;
    // The forces of the far faces past a point's blended planes.
    template <class Nodes>
    static inline void AddFarForces(CGrid* grid, const BlendedFar* far, unsigned blended, std::uint16_t com,
                                    double V, double sxx, double syy, double szz, double sxy, double syz,
                                    double sxz);
    template <class Nodes> void MapMomentumMUSL(CDomain* domain, unsigned body);
    // Cached: the nodal values are read from the table (UseNodeMotionCache;
    // always with Remap).
    template <class Nodes, bool Remap, bool Cached> void MoveParticles(CDomain* domain, unsigned body);
    // With Forces, each point's forces follow its stress update (see
    // ParticleStressAndForceUpdate); Cached: UseNodeMotionCache.
    template <class Nodes, bool Forces, bool Cached> void UpdateStresses(CDomain* domain, unsigned body);
    // A deformable point's body force per unit mass gb in the force pass:
    // its load, gravity, the non-reflecting faces' damping and the damping.
    template <class Nodes>
    inline void PointBodyForce(const CGrid* grid, const CParticle& p, const double (&load)[6], bool hasLoad,
                               bool gravity, const double* g, bool nonReflecting, bool hasCs,
                               double (&gb)[3]) const;
    // The forces of a point whose strain was read across a crossed plane,
    // from its own cell's shape values s (weights and gradients, not
    // blended; blended here as the force pass blends them).
    template <class Nodes>
    void CrossedForces(CGrid* grid, const CParticle& p, std::uint16_t com, bool smooth, typename Nodes::Values& s, unsigned count, double V, double m, double sxx, double syy,
                       double szz, double sxy, double syz, double sxz, const double (&gb)[3]) const;
    // The force pass of one deformable point of NodalForces: its stress
    // divergence and body force gb on its nodes (blended near a node plane).
    template <class Nodes>
    inline void ForcesOfPoint(CGrid* grid, const CParticle& p, std::uint16_t com, bool smooth, bool hasDev, const double (&gb)[3], double* stiffness) const;
    // Adds to a the acceleration that the point's stress gives the nodes of
    // its cell where its component has no mass, with the gradients its
    // force pass gave them (blended where smooth).
    template <class Nodes>
    void AddForceOfBareNodes(CGrid* grid, const CBody* body, const CParticle& p, std::uint16_t com, bool smooth,
                             double& ax, double& ay, double& az) const;
    // Per body, whether its last force pass blended near node planes (the
    // coupled step does not blend a hexahedron body's converted particles,
    // which its moves do not know).
    std::vector<std::uint8_t> m_BlendedForces;
    void NoteBlend(unsigned body, bool smooth)
    {
        if (m_BlendedForces.size() <= body)
            m_BlendedForces.resize(body + 1, 0);
        m_BlendedForces[body] = smooth;
    }
    template <class Nodes> void SumRigidResultant(CDomain* domain, unsigned body);
    void MoveRigidBody(CDomain* domain, unsigned body);
    // What a body's stress update keeps besides stress and volume.
    struct StressExtras
    {
        bool Strain;
        bool Shear;
        bool Grad;
        double Rho0;
        double CellSize;
    };
    // Applies a particle's step increments (strain de, spin w, velocity
    // gradient L, all scaled by the step) once summed over its nodes:
    // displacement gradient, volume, material update, strains.
    // Defined in MPMStepParticle.h.
    inline void ApplyIncrements(CParticle& p, CMatGeneric* mat, double (&de)[6], double (&w)[6],
                                double (&L)[3][3], const StressExtras& x, std::uint16_t com, unsigned* ids,
                                CGrid* grid);
};

// Angular acceleration of a free rigid body: solves J alpha = T with J the
// inertia tensor about the centroid, J = tr(S) I - S, S = inertia (second
// moments about the origin) - M c c^T, leaving out directions in which the
// body has no inertia. Never NaN.
void RigidAngularAcceleration(const double (&inertia)[3][3], double mass, const double (&centroid)[3],
                              const double (&torque)[3], double (&alpha)[3]);
// Adds a free rigid body's share w of the force f on a node at x to the
// body's resultant force and its moment about the centroid. The share is
// the body's mass at the node over the node's mass, summed over its
// points as N m / node mass: a component's nodes also carry the forces of
// the other bodies of the component (their gravity, their stresses), and
// the rigid body takes of each node's force what its points would take
// were they free to move with the node.
void AddRigidShare(CBody& body, const double* x, const double* f, double w);
// Advances a rigid body by one step, as the deformable points move: its
// acceleration, prescribed by its load at `time` (ConstrainRigidPosition)
// or the resultant force and moment summed by AddRigidShare, changes its
// velocities over the velocity step DTx; its particles then turn about the
// centroid by |omega| DTn1 and move with it by DTn1 u (into Position with
// usf, else into NewPosition).
void AdvanceRigidBody(CBody& body, double time, double DTx, double DTn1, bool usf);
// Volume of the cell whose corners (cell node order) are moved by dt times
// the velocity of component com at each (a node without mass stays). Prints
// and throws CException (with the given source name) when it is not positive.
double MovedCellVolume(CGridPoint* const (&corners)[8], std::uint16_t com, double dt, const char* source);
// Exact volume of the trilinear cell with corners x (cell node order).
double TrilinearCellVolume(const double (&x)[8][3]);
