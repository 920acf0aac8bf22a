#pragma once
// The step that couples finite-element nodes to the background grid: the
// nodes of bar, membrane and shell-particle bodies are mapped, forced and
// moved like material points, and their elements' stresses give the node
// forces. For hexahedron bodies it maps the surface nodes, finds the hybrid
// nodes where the body meets another body, hands their element forces to the
// grid and moves them with it, and turns eroded surface elements into
// particles. The hybrid solver and the coupled solver each own one.

#include "domain/ZeroedTable.h"
#include "solver/Contact.h"
#include "solver/step/Step.h"

#include <cstdint>
#include <vector>

class CBody;
class CDomain;
class CGrid;
class CGridNodeProperty;
class CMPMContact;
class CMPMFENode;
class CParseXMP;
class CSolver;

class CFEMPStep : public CStep, public CContactGridPoints
{
public:
    // A face with code 1 (fixed), 2 (slip) or 4 (one-sided) holds its node plane.
    static bool HoldingFace(std::uint8_t code) { return code == 1 || code == 2 || code == 4; }
    // The face planes (xlow, xhigh, ylow, ...): the outermost node planes
    // whose nodes take the faces' codes (with GIMP the padding layer's
    // inner plane); false where no face holds its plane.
    static bool HeldFacePlanes(const CGrid& grid, double (&plane)[6]);
    CFEMPStep();
    ~CFEMPStep() override;

    // Scheme, volume-update type, damping, velocity cap and the membrane
    // switches from the Solution record; the scratch arrays for maxNodes grid
    // nodes (at least 27) when there are none.
    void Initial(CParseXMP* input, unsigned char maxNodes);
    // Takes the solver's step sizes and time; clears the warning counters.
    void CommunicateWithSolution(CSolver* solver);

    // Node phases of a structural body (codes 1 to 99); each returns at once
    // for a deactivated body.
    // Node mass and momentum to the grid; a node that finds no cell leaves
    // the computation and is counted.
    void GridMomentumInitial(CDomain* domain, unsigned body);
    // Gravity, damping and the element forces of the nodes to the grid.
    void GridMomentumUpdate(CDomain* domain, unsigned body);
    // The grid's answer to the mapping, after the faces' rules and before
    // the contact: at each grid node (and axis) where its component's
    // velocity is not the one the body's own nodes gave it (a fixed face
    // holds it, other bar or membrane bodies of the component share it),
    // each node of the body takes the grid's velocity for its share there
    // in place of its own, as its position, which follows the grid
    // velocity, does. Alone in its component and away from fixed faces a
    // body keeps its velocities; so it does where particles or a body at a
    // given velocity share a node (they keep theirs), and at a one-sided
    // face, whose hold is left to its own rule. Bodies at a given velocity
    // keep it.
    void TakeGridVelocityAtMapping(CDomain* domain, unsigned body);
    // Nodes take the grid velocity and acceleration. Where a one-sided
    // face holds a grid node and has dropped its force (the wall stopped
    // the mapped momentum; no force carries the stop), each node takes the
    // grid's velocity for its share there in place of its own, as its
    // position does; the momentum so taken joins the face's reaction. A
    // node never passes the plane of a fixed, slip or one-sided face (with
    // GIMP a node on it still takes a share of the free grid node a cell
    // inside): it stops on the plane, see StopOnFacePlanes.
    void ParticlePositionUpdate(CDomain* domain, unsigned body);
    // The updated node momenta to the cleared grid (MUSL).
    void GridMomentumMUSL(CDomain* domain, unsigned body);
    // Element strains, stresses and node forces of a bar (code 1) or
    // membrane (code 2) body; other codes are left as they are.
    void ParticleStressUpdate(CDomain* domain, unsigned body);

    // Node phases of a hexahedron body (code 101). A node whose inactive
    // flag (OutOfGrid) is set is left alone by every one of them.
    // Surface nodes (then the transition nodes that are not surface nodes)
    // to the grid: mass and momentum of the body's component.
    void GridMomentumInitialForFEM(CDomain* domain, unsigned body);
    // Transition nodes take the contact's change of the grid velocity at
    // their place (as the body's particles and hybrid nodes do; nothing
    // without contact).
    void MapVelocityFromGridToTransitionNode(CDomain* domain, unsigned body);
    // Surface nodes (not transition nodes) in a cell that touches a contact
    // node become hybrid nodes and take the contact's velocity correction.
    void FindHybridNodeAndAdjustVelocity(CDomain* domain, unsigned body);
    // Element forces of the hybrid nodes that still have elements to the
    // grid; their forces are then zero. The third argument is not used.
    void MappingNodalForceFromElementToGridNode(CDomain* domain, unsigned body, unsigned);
    // In the step with conversion, the transition nodes are points of the
    // grid among the body's particles, as those are: their element forces
    // go to the grid (TransitionForcesToGrid; their forces are then zero),
    // they take their mass share of the grid force and move with the grid
    // velocity (NodalGeometryUpdateForFEM), and their elements read the grid
    // velocity at them for their strain rates (LendGridVelocity).
    bool TransitionNodesOnGrid = false;
    void TransitionForcesToGrid(CDomain* domain, unsigned body);
    // Which velocity the transition nodes hold while their elements read
    // them: the grid's at their place (Grid: read now and kept; GridAgain:
    // the kept one, for the hybrid nodes' hourglass pass later in the step)
    // or their own (Own, after either).
    enum class TransitionVelocity { Grid, Own, GridAgain };
    void LendGridVelocity(CDomain* domain, unsigned body, TransitionVelocity which);
    // Hybrid nodes move with the grid velocity (scheme 2: their position;
    // otherwise only NewPosition) and gain the grid acceleration: of each
    // grid node's force, the share that is not its particles', over the
    // hybrid mass there. Where no hybrid node handed a force, the body's
    // mapped nodes add their mass share of the grid force to their own.
    void NodalGeometryUpdateForFEM(CDomain* domain, unsigned body);
    // The grid's held faces act on the body's nodes as on the grid nodes
    // there, before the nodes' integration: a node on or past a face of
    // code 1 (all directions) or 2 (its normal) keeps its place and loses its
    // velocity and force along what the face holds, a mirror plane;
    // on a one-sided face (code 4) only a node the step would move into it.
    // A free face (code 0) holds nothing.
    void HoldOnGridFaces(CDomain* domain, unsigned body);
    // The faces of the planes HeldFacePlanes gave that HoldOnGridFaces would
    // hold the node by along each axis now (-1: none); returns how many
    // axes they hold.
    int FaceHolds(const CGrid& grid, const double (&plane)[6], const CMPMFENode& node, int (&face)[3]) const;
    // Per grid node, the mass and the moment of the mass that the
    // hexahedron bodies' surface nodes gave it in this step's mappings
    // (where particles follow the hexahedra, see CMPMContact::
    // ParticlesFollowHexahedra); ClearSurfaceShares starts a step's.
    void ClearSurfaceShares(const CGrid* grid);
    const CZeroedTable<CMPMContact::SurfaceShare>& SurfaceShares() const { return m_Surface; }
    // The body's mapped nodes take their mass share of the force the
    // contact handed its component at each grid node (for a body whose
    // nodes take no share of the grid force in NodalGeometryUpdateForFEM).
    void TakeFollowForces(CDomain* domain, unsigned body, const CMPMContact& contact);
    // The contact whose nodes where two hexahedron bodies meet move the
    // hybrid nodes that reach them by their own velocities (see
    // MoveHybridNodes); null: every hybrid node moves with the grid. Not
    // owned.
    const CMPMContact* HexahedronPairs = nullptr;
    // The kinetic energy the contact's forces took from the hybrid nodes at
    // the nodes where two hexahedron bodies meet in this step (recorded by
    // NodalGeometryUpdateForFEM) goes as heat to the elements at those
    // nodes, the pushes' and the pulls' losses each apart. A pull stops the
    // two faces' parting, an inelastic stop whose loss stays in the
    // material there. The pushes at a node's first step of contact stop
    // the struck face's layer of nodes, an inelastic impact whose loss the
    // shock leaves in a plastic body's elements there (an elastic body's
    // internal energy is its strain energy alone: its share stays lost);
    // the later pushes are the bodies' elastic exchange. Never takes
    // internal energy away. Ends the step's pair records.
    void BookPairContactHeat(CDomain* domain);
    // Gives hexahedron body b's mapped nodes their shares of the heat of
    // the first exchanges where particles met it in this step's normal pass
    // (CMPMContact::FollowHeatAt: by each node's share of the body's mass at
    // the grid node), each node's to its elements alike; a body of an
    // elastic material takes none.
    void BookFollowHeat(CDomain* domain, unsigned b, const CMPMContact& contact);
    // Variants of the solver's other step sequences.
    // As GridMomentumInitialForFEM over the transition-node list.
    void GridMomentumInitialForFEMConvert(CDomain* domain, unsigned body);
    // Hybrid nodes gain the grid acceleration; positions stay.
    void NodalVelocityUpdateForFEM(CDomain* domain, unsigned body);
    // Nodes of at least seven elements in a cell beside a contact node
    // become hybrid nodes and are mapped.
    void GridMomentumInitialFromFEMAgain(CDomain* domain, unsigned body);
    // As FindHybridNodeAndAdjustVelocity over every node that is hybrid or
    // has at most five elements; the list keeps only this call's nodes.
    void ReinforcedFindHybridNodeAndAdjustVelocity(CDomain* domain, unsigned body);
    // Adds the contact's normal momentum change to the hybrid nodes' forces.
    void GetContactForceForHybridNode(CDomain* domain, unsigned body);
    // The hybrid nodes of every hexahedron body as the contact's points:
    // their masses, velocities, shape values and the weights of the grid
    // nodes' forces in the acceleration NodalGeometryUpdateForFEM gives
    // them (valid between the grid forces and the motion phase).
    void ForEachGridPoint(CDomain* domain, const std::function<void(const Point&)>& visit) override;

    // Element-to-particle conversion (FEMPStepConvert.cpp).
    // Each surface element whose equivalent plastic strain is not below 0.5
    // (or is NaN) turns into eight particles of the body, one per octant; its
    // nodes lose its share of mass, and a node left without elements gets
    // mass 0 (its share went to the particles). A body whose slot table has
    // no plastic strain never converts. Returns whether an element converted.
    bool ConvertElement2Particle(CDomain* domain, unsigned body);
    // Rebuilds the surface-node, transition-node and surface-element lists of
    // a hexahedron body from the node and element flags.
    static void RebuildSurfaceLists(CBody& body);
    // The conversion strain.
    static constexpr double ConversionStrain = 0.5;

    unsigned* NodeIds = nullptr;
    double* ShapeN = nullptr;
    double* ShapeDx = nullptr;
    double* ShapeDy = nullptr;
    double* ShapeDz = nullptr;
    unsigned char MPMScheme = MPMUpdate::MUSL;
    double MaxVelocity = 0.0;
    // The faces' reactions are summed in this step (the grid's BoundaryForce).
    bool CalBoundaryForce = false;
    bool MembraneFixedVolume = false;
    bool MembraneCompression = false;
    // When set, the node updates book what the bodies' statistics need for
    // the energy of the instant (see CBody::KineticShift): the structure
    // nodes' kinetic shift as their velocities are updated, the internal
    // energy their elements book after that update (USL, MUSL) as
    // CBody::WorkAhead, and the share of the hybrid nodes' kinetic shift
    // that the grid's acceleration gives them.
    bool BookInstant = false;

private:
    // Per grid node, for the body whose hybrid nodes move: the mass of its
    // hybrid nodes whose forces went there and the mass all its mapped
    // nodes gave it, and the grid nodes touched. Sized with the grid (only
    // the entries the bodies reach take memory), gathered in the body's
    // motion phase and zeroed after use.
    CZeroedTable<double> m_HybridMass;
    CZeroedTable<double> m_NodeMass;
    // Per hybrid node that took a pair force in this step: its body, index,
    // mass, mean velocity of the step, and per kind (0 pushes, 1 pulls)
    // whether it took one to book, the impulse and its work over that
    // velocity (see BookPairContactHeat); and scratch of the booking.
    struct PairWork
    {
        unsigned Body = 0;
        std::uint32_t Node = 0;
        double Mass = 0.0;
        double Mean[3] = {0.0, 0.0, 0.0};
        bool Took[2] = {false, false};
        double Impulse[2][3] = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
        double Work[2] = {0.0, 0.0};
    };
    std::vector<PairWork> m_PairWork;
    // Per body and node, the number (from 1) of the last step in which the
    // node took a pair force, and this step's number: a node whose last
    // such step is not the one before meets the other body in this one.
    std::vector<std::vector<std::uint32_t>> m_PairStep;
    std::uint32_t m_PairStepNumber = 1;
    std::vector<double> m_NodeHeat;
    std::vector<std::uint32_t> m_NodeElements;
    // BookFollowHeat's scratch (all 0 between its calls but for the
    // entries of m_HeatedNodes while it runs).
    std::vector<double> m_FollowNodeHeat;
    std::vector<std::uint32_t> m_FollowNodeElements;
    std::vector<std::uint32_t> m_HeatedNodes;
    std::vector<std::uint32_t> m_HybridMassNodes;
    // See SurfaceShares; the grid nodes touched.
    CZeroedTable<CMPMContact::SurfaceShare> m_Surface;
    std::vector<std::uint32_t> m_SurfaceNodes;
    // Per body, the nodes that this step's mappings gave the grid.
    std::vector<std::vector<std::uint32_t>> m_MappedNodes;
    // Per grid node, the mass and momentum (x y z) one structural body's
    // nodes gave it, the mass the structural bodies of its component gave
    // it, and the grid nodes touched; gathered and zeroed by
    // TakeGridVelocityAtMapping (the momentum a face stop takes per grid
    // node, and those nodes, between StopOnFacePlanes and
    // TakeFaceStopsFromSharers, too).
    CZeroedTable<double> m_OwnMass;
    CZeroedTable<double> m_SharedMass;
    CZeroedTable<double> m_OwnMomentum;
    std::vector<std::uint32_t> m_OwnNodes;
    std::vector<std::uint32_t>& MappedNodes(unsigned body);
    void GatherHybridMass(CGrid* grid, CBody& body, unsigned b);
    // A transition node that is a point of the grid among the body's
    // particles and takes its own mass share of the grid force wherever it
    // reaches (as they do): its mass then stays out of the share the hybrid
    // nodes take.
    bool TakesOwnGridShare(const CMPMFENode& node) const;
    // Grid acceleration of a hybrid node: at each grid node the share of its
    // force that is not the particles' (the body's mapped-node mass over
    // the node's mass), over the hybrid mass there (the whole force over the
    // node's mass where no hybrid node handed a force).
    void HybridAcceleration(CGrid* grid, std::uint16_t com, std::uint8_t count, double (&a)[3]) const;
    // The weight of slot k's grid node force in that acceleration (0 where
    // the node holds no mass of component com); prop is the node's state.
    double HybridWeight(CGrid* grid, std::uint16_t com, unsigned k, const CGridNodeProperty*& prop) const;
    void ClearHybridMass();

    // Component of a node of body b.
    static std::uint16_t Component(const CBody& body, std::uint32_t node);
    // Velocity correction of the contact at a point of component com from
    // the shape values in the scratch arrays: each grid node in contact
    // takes back its reduced normal momentum by mass share.
    void ContactCorrection(CGrid* grid, std::uint16_t com, std::uint8_t count, double (&dv)[3]) const;
    // The change of a node's velocity where one-sided faces hold the grid
    // nodes of the shape values in the scratch arrays and dropped their
    // force (see ParticlePositionUpdate); adds the momentum taken to the
    // faces' reactions.
    void WallStops(CGrid* grid, std::uint16_t com, std::uint8_t count, const CMPMFENode& node, double (&dv)[3]);
    // A node of component com (shape values in the scratch arrays) that the
    // step moved to `to`, past the plane of a holding face, is put back on
    // the plane. The face takes the momentum of the motion it cut:
    // from the node's velocity into the face as far as that goes (it never
    // turns it round), the rest from the grid nodes that carried the node
    // there, by their share of that motion (noted per grid node in
    // m_OwnMomentum, listed in m_OwnNodes); it joins the face's reaction.
    // So the body's momentum stays the one its nodes move with.
    void StopOnFacePlanes(CGrid* grid, const double (&plane)[6], std::uint16_t com, std::uint8_t count,
                          CMPMFENode& node, double* to);
    // The body's nodes give up the momentum noted per grid node by
    // StopOnFacePlanes, each by its mass share there; the notes are cleared.
    void TakeFaceStopsFromSharers(CGrid* grid, CBody& body);
    // Grid velocity (and acceleration) at a node from the shape values in
    // the scratch arrays.
    void GridMotion(CGrid* grid, std::uint16_t com, std::uint8_t count, double (&v)[3], double (&a)[3]) const;
    // Maps node i of body to the grid as component com: cell, natural
    // coordinates, mass and momentum; a node without a cell leaves the
    // computation and is counted (false). The face rule of both kinds of
    // node: a hexahedron node past a face of the box by less than a cell is
    // mapped on the face (and a surface node adds its share to
    // SurfaceShares); a bar or membrane node leaves as it leaves the box.
    bool MapNode(CGrid* grid, CBody& body, std::uint32_t i, std::uint16_t com, bool hexahedron);
    // Maps one hexahedron node (MapNode, the body's component); a mapped
    // node joins the mapped list.
    void MapHexahedronNode(CGrid* grid, CBody& body, std::uint32_t i, std::vector<std::uint32_t>& mapped);
    // Shape values of a mapped node into the scratch arrays; false for a node
    // whose cell the grid no longer has.
    bool NodeShape(CGrid* grid, const CMPMFENode& node, std::uint8_t& count);
    // Marks the grid nodes of the shape values in the scratch arrays as
    // reached in this step, so that the grid's node passes and its reset see
    // them (a read may add a component record to a contact node). A node's
    // cell is the one of its last mapping, which may be an earlier step's (a
    // transition node that lost its elements, a surface node the step does
    // not map): the passes that first reach the grid from a hexahedron node
    // in a step mark its grid nodes, the mapping, the transition-node pass
    // and the making of a hybrid node; the other passes walk the mapped and
    // the hybrid nodes only.
    void MarkShapeNodes(CGrid* grid, std::uint8_t count) const;
    // Calls fn(node, shape count) for each node of the list that is in the
    // body, mapped and in a cell the grid has, with its shape values in the
    // scratch arrays.
    template <class Fn>
    void ForEachShapedNode(CGrid* grid, CBody& body, const std::vector<std::uint32_t>& list, Fn fn);
    void NodeForcesToGrid(CGrid* grid, CBody& body, const std::vector<std::uint32_t>& list, bool skipHybrid);
    // Maps the listed nodes that are in the grid (with innerOnly, only those
    // that are not surface nodes and still have elements).
    void MapListedNodes(CGrid* grid, CBody& body, const std::vector<std::uint32_t>& list, bool innerOnly,
                        std::vector<std::uint32_t>& mapped);
    // The body's mapped nodes take their mass share (shape value times mass
    // over the component's mass there, where that is above minMass) of the
    // force force(grid node, its state) gives at each grid node (null: none);
    // with ownShare, a node that takes its own share (TakesOwnGridShare)
    // takes that of the grid node's whole force wherever it reaches.
    template <class Force>
    void TakeMassShare(CGrid* grid, CBody& body, unsigned b, double minMass, Force force, bool ownShare = false);
    // Hybrid nodes gain the grid acceleration; withPosition: also move with
    // the grid velocity, the acceleration taken over the hybrid mass.
    void MoveHybridNodes(CDomain* domain, unsigned body, bool withPosition);
    // Records the part of the node's acceleration a (all it takes) that
    // the pair forces of HexahedronPairs gave it (see BookPairContactHeat).
    void RecordPairWork(CGrid* grid, const CBody& body, unsigned b, const CMPMFENode& node, std::uint8_t count,
                        const double (&a)[3]);
    // Sets node i of body hybrid when a grid node of its cell is in contact
    // (with shared, also when one holds the mass of two bodies or more),
    // appends it to the hybrid-node list and corrects its velocity; true
    // when it did.
    bool MakeHybridInContact(CGrid* grid, CBody& body, std::uint32_t i, bool shared = false);
    // The stress updates of a bar or membrane body; each returns the
    // internal energy its elements booked.
    double UpdateBars(CDomain* domain, CBody& body, const double (&load)[6]);
    // Resultants of a membrane that takes no compression (tension field).
    static void TensionField(double (&N)[3], double nu);
    // Velocity with which the grid moves node i of a membrane body this step
    // (with USF, the move since the positions in last, x y z per node).
    void GridMotionOfNode(const CBody& body, std::uint32_t i, const double* last, double (&v)[3]) const;
    double UpdateMembranes(CDomain* domain, unsigned b, const double (&load)[6]);
    // Per body, with USF: the positions of its membrane nodes at their
    // elements' last stress update (x y z per node); empty before the first.
    std::vector<std::vector<double>> m_MembranePositions;
    // Per body, the transition nodes' own and lent velocities (own x, lent
    // x, own y, ... per node of the list, see LendGridVelocity).
    std::vector<std::vector<double>> m_TransitionVelocities;
    // The transition nodes move with the grid velocity (see
    // TransitionNodesOnGrid): the nodes' update after this adds their new
    // velocity, which is taken out here.
    void MoveTransitionNodesWithGrid(CGrid* grid, CBody& body);
};
