#pragma once
// Multi-velocity grid contact: wherever points of two or more components map
// to one grid node, the node keeps one velocity field per component, and the
// contact corrects those fields where the components approach each other
// (normal momentum exchange, Coulomb friction in the force pass).
// CMPMContact corrects momenta after mapping and forces after the force
// computation; CMPMContactBardenhagen corrects after the nodes integrated
// their momenta, with friction in the same correction; CMPMContactTovek adds
// the stored momentum difference to the normal force.
// solver/Contact.cpp: set-up, restart record, nodes, normals, exchange and
// force pass; solver/contact/: NormalPass, FacePairs (drivers' face pairs,
// carried nodes), SeparatingNodes and HexahedronPairs (joint solves),
// FollowPass, PointWalks and ContactCommon.h (shared helpers).

#include "domain/ZeroedTable.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <utility>
#include <vector>

class CParseXMP;
class CDomain;
class CDatabaseFile;
class CGrid;
class CGridPoint;
class CContactProperty;
class CContactGridNodeProperty;
class CMPMFENode;
class CBody;

// Points other than particles whose velocities take the grid's
// accelerations (the coupled step's hybrid nodes): the contact judges a
// body's motion at a node by them as by its particles.
class CContactGridPoints
{
public:
    struct Point
    {
        std::uint16_t Com = 0;
        double Mass = 0.0;
        const double* Velocity = nullptr;
        unsigned Count = 0;
        const unsigned* Ids = nullptr; // grid nodes
        const double* N = nullptr;     // the point's shape values there
        const double* Weight = nullptr; // each node's force over the point's acceleration
    };
    virtual ~CContactGridPoints() = default;
    // Calls visit once for each such point of the step in progress.
    virtual void ForEachGridPoint(CDomain* domain, const std::function<void(const Point&)>& visit) = 0;
};

class CContact
{
public:
    CContact() = default;
    virtual ~CContact() = default;
    CContact(const CContact&) = delete;
    CContact& operator=(const CContact&) = delete;

    // Weights, component materials, friction table and the time-step switch
    // from the parsed input.
    virtual void Initial(CParseXMP* input, CDomain* domain);
    virtual bool Serialize(CDatabaseFile& file);
    virtual bool Unserialize(CDatabaseFile& file);

    // Weight of component c (0 for a component outside the table).
    std::int16_t WeightOf(std::uint16_t c) const
    {
        return c < ComWeight.size() ? ComWeight[c] : static_cast<std::int16_t>(0);
    }
    // Friction coefficient between the materials of components a and b.
    double FrictionOf(std::uint16_t a, std::uint16_t b) const;

    std::uint16_t MatNum = 0;
    // While a database is read: the most materials a record may announce
    // (those of the model read before), so that nothing is allocated for more.
    std::uint32_t MaterialLimit = 65535;
    std::uint16_t ComNum = 0;
    bool AutoNormalVectorWeight = false;
    // Normal-vector weight per component 0..ComNum (16-bit, compared by the
    // sign of their 16-bit difference).
    std::vector<std::int16_t> ComWeight;
    // Material number (1-based, 0 = none) per component 0..ComNum.
    std::vector<std::uint16_t> ComponentMaterial;
    // (MatNum+1) x (MatNum+1) friction coefficients; row and column 0 belong
    // to no material.
    std::vector<std::vector<double>> Friction;
    bool ContactTimeStep = false;
};

class CMPMContact : public CContact
{
public:
    CMPMContact() = default;

    void Initial(CParseXMP* input, CDomain* domain) override;
    bool Serialize(CDatabaseFile& file) override;
    bool Unserialize(CDatabaseFile& file) override;

    // Contact nodes, component normals, contact normal and momentum correction.
    void ComponentContactCondition(CDomain* domain);
    // Contact nodes and component normals.
    void ComponentContactConditionPart123(CDomain* domain);
    // Contact normal, approach test, momentum correction, distance pass and
    // release test.
    virtual void ComponentContactConditionPart45(CDomain* domain);
    // Momentum exchange of the two components A and B at one node.
    virtual void ComponentContactAdjustMomentum2(CContactGridNodeProperty* a, CContactGridNodeProperty* b,
                                                 double reduced, bool cx, bool cy, bool cz);
    // Force pass (normal force and friction) with the integration step dt.
    virtual void ComponentContactForce(CDomain* domain, double dt);
    virtual void SetDTxValue(double dt) { DTxValue = dt; }
    // The MUSL repetition of the momentum correction.
    void ComponentContactMomentumForMUSL(CDomain* domain);
    // Contact nodes, normals and the plain normal projection of the mapped
    // momenta whatever the class's own exchange: under the
    // update-stress-first scheme the stress update reads the mapped
    // momenta, and a class that corrects only after the integration needs
    // them corrected before it.
    void ComponentContactProjection(CDomain* domain);
    // Force counterpart of the momentum correction at two-component nodes.
    void ComponentContactAdjustNodalForce(CDomain* domain, double dt);
    // Adds the outward normal of face `face` of a hexahedron (its eight
    // nodes) to the component's normals at the grid nodes around the face's
    // marked nodes, each time a quarter of the face's area times the marked
    // node's shape value at the grid node.
    void MultiCross(const int (&marks)[8], std::uint8_t face, CMPMFENode* const (&nodes)[8], CDomain* domain,
                    std::uint16_t com);
    void GetContactForce(double* out) const
    {
        out[0] = ContactForce[0];
        out[1] = ContactForce[1];
        out[2] = ContactForce[2];
    }

    bool RecordContactForce = false;
    double ContactForce[3] = {0.0, 0.0, 0.0};
    double DTxValue = 0.0;
    bool ExcludeFailureNormal = false;
    bool FailureToComponent = false;
    std::uint8_t DistanceType = 0;
    double MinDistance = 0.0;
    double MaxContactVelocity[3] = {0.0, 0.0, 0.0};
    std::vector<unsigned> ContactNodes;
    // When set, the force pass also acts at the two-component nodes whose
    // mapped momenta do not approach but whose bodies would move into each
    // other on average over the step once the step's forces act: there it
    // gives the normal forces that make the two bodies' velocities along the
    // normal equal on average over the step (never a pull; the forces do no
    // work). Without it such a pair moves into each other for a step and
    // meets again in the next, and the contact chatters.
    bool ApproachAtStepEnd = false;
    // With ApproachAtStepEnd, where the points take the contact's momentum
    // corrections as well as its forces: the velocities over the step are
    // those the bodies' points take. A body whose particles (and the points
    // GridPoints lists) hold all its mass at a node is judged there by their
    // velocities over the step, each moved by its own mix of the nodes'
    // accelerations (judged by its nodal velocities instead, the contact
    // pushed a particle that was already leaving and gave the bodies energy
    // at every let-go); any other body by its nodal velocity over the step.
    bool JudgeByPoints = false;
    // When set, the points other than particles that move with the grid in
    // this step. Not owned.
    CContactGridPoints* GridPoints = nullptr;
    // When set (a step whose points take the momentum exchanged at each
    // contact node, DetMomentum), a node of two components made of particle
    // bodies alone is treated as the explicit solver treats it: the
    // exchange only corrects the mapped momenta the stress update reads (it
    // is not handed on to the points), the node does not join the
    // separating nodes' joint solve, and HoldWhilePressed and
    // JudgeApproachByPoints act there and only there. Handed on, the
    // exchange would be an inelastic collision of the layers up to a cell
    // apart.
    bool ParticlePairsKeepVelocity = false;
    // When set: per component, non-zero where its exchanges at a node of
    // three or more components (PairwiseExchange) are handed on to the
    // bodies it meets;
    // each of those bodies books what it took from it there in Handed. Such
    // a component meets the others only where they touch (HandedApart).
    // Not owned.
    const std::vector<std::uint8_t>* HandingComponents = nullptr;
    // When set (the coupled step whose hexahedron nodes move by their own
    // elements), a node where particle bodies alone meet a hexahedron body
    // whose surface nodes hold at least FollowSurfaceShare of its mass there
    // (neither rigid) exchanges no momentum: the particles follow the
    // hexahedra, which take their press (FollowPass.cpp).
    // In contact: inside the surface or at most FollowDepth of a cell out
    // (HexahedronSurface) while the particles approach, or in contact last
    // step with them pressing. At the first step the two exchange
    // FollowFirstShare of their normal approach as forces; then the
    // particles take the hexahedra's normal velocity and their press goes
    // to the hexahedra (grid force and FollowForce), which the particles'
    // strain works against: the energy holds to first order. Not in the
    // restart record: a continued run meets the node afresh.
    bool ParticlesFollowHexahedra = false;
    static constexpr double FollowDepth = 0.15;
    // A node outside the surface by more than FollowDepth, but at most
    // FollowReachDepth of a cell, is in contact from the step at which the
    // front of the particles' cubes near it (along the normal) reaches the
    // surface's place there (ParticlesReachSurface), where the particles
    // approach the hexahedra by at most FollowReachApproach of a cell in
    // the step.
    static constexpr double FollowReachDepth = 0.5;
    static constexpr double FollowReachApproach = 0.005;
    // Where the normal there leans sideways (a component above
    // FollowReachLean), only where at the next nodes on either side along
    // that lean the particles reach the surface too, or end (they hold
    // less than FollowReachBesideShare of their mass at the node there):
    // not at the rim of one body's front on the other's wider face, where
    // particles beside the node do not touch it (ParticlesReachBeside).
    static constexpr double FollowReachLean = 0.1;
    static constexpr double FollowReachBesideShare = 0.01;
    // A node within this share of a cell of the box around the surface
    // nodes that reach it (SurfaceShare::Box) lies inside the hexahedra.
    static constexpr double FollowInBox = 0.02;
    static constexpr double FollowFirstShare = 0.4;
    // While following, this share of the swing of the approach about its
    // running mean (FollowRelaxMean of each step's approach joins it) is
    // exchanged as forces, never more than the approach, so that the
    // difference the next mapping reads cannot grow from step to step.
    static constexpr double FollowRelaxShare = 0.05;
    static constexpr double FollowRelaxMean = 0.0625;
    static constexpr double FollowSurfaceShare = 0.5;
    // While the particles close on the face, the step is held to this share
    // (at least FollowStepLeastShare) of the time in which they close by a
    // cell (FollowStepBound): the face, lighter than the particles at the
    // node, would otherwise leave at several times the approach.
    static constexpr double FollowStepShare = 0.1;
    static constexpr double FollowStepLeastShare = 0.1;
    // Per grid node, the mass and the moment of the mass (about the origin)
    // that the hexahedron bodies' surface nodes gave it; read with
    // ParticlesFollowHexahedra and by JointHexahedronPair. Not owned.
    struct SurfaceShare
    {
        double Mass = 0.0;
        double Moment[3] = {0.0, 0.0, 0.0};
        // The box around those surface nodes that reach the node by a fair
        // share of their mass (x y z low, then high), where Boxed.
        double Box[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        bool Boxed = false;
        // The component whose surface nodes reached the node first, and
        // their part of Mass (the rest is the other components'). A float
        // in the padding keeps the entry at its size: it only weighs shares.
        std::uint16_t FirstCom = 0;
        float FirstComMass = 0.0f;
        // The part of Mass the surface nodes of component k gave, where at
        // most two components' nodes reach the node.
        double MassOf(std::uint16_t k) const
        {
            return k == FirstCom ? static_cast<double>(FirstComMass) : Mass - static_cast<double>(FirstComMass);
        }
    };
    const CZeroedTable<SurfaceShare>* HexahedronSurface = nullptr;
    // The longest next step while particles close on the hexahedra they
    // follow, as this step's normal pass found it (see FollowStepShare);
    // very large where none do.
    double FollowStepBound() const { return m_FollowStep; }
    // The force the hexahedra took at grid node id in this step's force
    // pass (x y z), or null where they took none.
    const double* FollowForce(unsigned id) const
    {
        return id < m_Follow.size() && m_Follow[id].Took ? m_Follow[id].Force : nullptr;
    }
    // Whether grid node id is a contact node where two hexahedron bodies met
    // in this step's force pass, their normal forces found together over
    // their hybrid nodes (HexahedronPairs.cpp).
    bool HexahedronPairNode(unsigned id) const
    {
        return id < m_HexahedronPairMark.size() && m_HexahedronPairMark[id] != 0;
    }
    // The force this step's force pass gave component com at such a node
    // (x y z), or null where it gave none; pull is set when it held the
    // two sides together (see HexahedronPairsForcePass).
    const double* HexahedronPairForce(unsigned id, std::uint16_t com, bool& pull) const
    {
        if (id >= m_PairForceIndex.size() || m_PairForceIndex[id] == 0)
            return nullptr;
        const PairForce& f = m_PairForces[static_cast<std::size_t>(m_PairForceIndex[id] - 1)];
        pull = f.Pull;
        return com == f.Com[0] ? f.F[0] : com == f.Com[1] ? f.F[1] : nullptr;
    }
    // The heat of the first exchanges, in this step's normal pass, where
    // particles meet the hexahedra they will follow (FollowPair): the
    // exchange is an inelastic collision of the two bodies' mass shares at
    // the node, and in a plastic body that loss is the struck layers' heat,
    // as the hexahedron pairs book their faces' stop. Per node the kinetic
    // energy the exchange takes, split between the two by the kinetic
    // energy of the impulse each takes, with each one's mass at the node.
    bool HasFollowHeat() const { return !m_FollowHeat.empty(); }
    // The heat component com takes at grid node id in this step (0 where
    // none), and its mass there.
    double FollowHeatAt(unsigned id, std::uint16_t com, double& mass) const;
    // Adds to the points of the bodies at those nodes their shares of the
    // heat (the hexahedra's mapped nodes take theirs in the coupled step),
    // by their shape values' shares of the mass there.
    void BookFollowHeatOnPoints(CDomain* domain);
    // Forgets this step's heat.
    void ClearFollowHeat();
    // When set, the contact's pass at the start of a step (with the step
    // size given by SetDTxValue) also holds a two-component node whose
    // mapped momenta part by less than the normal force of the points'
    // present stresses would undo within the step: its momenta are projected
    // onto one normal velocity and the force pass treats it as any contact
    // node (less that pull under MUSL where the points keep their
    // velocities: see m_HeldExchange). The contact lets go where the bodies
    // part faster or the stresses no longer press them together. Without
    // JudgeApproachByPoints only where the two bodies' points touch at the
    // node.
    bool HoldWhilePressed = false;
    // When set (the explicit solver, whose points take only the nodes'
    // forces), the hold above and the correction after the integration act
    // at a two-component node only where the two bodies' points there would
    // still approach at the end of the step: each side's velocity is the
    // mass-share weighted mean of its points' velocities plus a step of
    // their accelerations. A body with a trace share of a node takes its
    // point's force there over its shape value; judged by the trace alone,
    // the contact held or pushed bodies that were parting. The hold then
    // also acts where the points do not touch yet (see the normal pass).
    bool JudgeApproachByPoints = false;
    // When set, HoldWhilePressed and JudgeApproachByPoints act only between
    // two components made of particle bodies alone: at a node of the two,
    // and at a node where they meet beside a structure that hands its
    // exchanges on (PairwiseExchange). A bar or membrane keeps no points'
    // stresses nor velocities to judge by.
    bool PointRulesForParticlePairsOnly = false;
    // When set, the contact's pass at the start of a step (with the step
    // size given by SetDTxValue) also brings the faces of the drivers'
    // face pairs to the drivers' velocity, in the mapped momenta and in the
    // force alike: for the scheme whose stress update reads the mapped
    // momenta.
    bool CorrectMappedAtFaces = false;
    // When set, two bodies whose points at a two-component node lie apart
    // (the gap between their points' cubes in the node's cells along the
    // contact normal is 0.05 of a cell or more, or a tenth of a cell or
    // more where they met at the node in the last step) are not in contact
    // there: the node corrects neither their momenta nor their forces, and
    // each moves on with its own velocity field until its points touch.
    // The pass after the integration keeps the finding of the pass at the
    // start of the step. For the scheme whose stress update reads the
    // corrected momenta.
    bool ContactOnlyWhereTouching = false;
    // When set, the grid nodes that may hold several components this step,
    // in ascending order (a caller that maps every point itself knows them);
    // otherwise every node is examined. Not owned.
    const std::vector<unsigned>* CandidateNodes = nullptr;
    // When set, the cell of every point the caller mapped this step
    // (0xFFFFFFFF: not mapped), the points of body b from PointCellStart[b]
    // on (size_t(-1): body not listed): the normal pass then reads this
    // table instead of every point record. Not owned.
    const std::vector<std::uint32_t>* PointCells = nullptr;
    const std::vector<std::size_t>* PointCellStart = nullptr;
    // The grid nodes where the bodies met in the last step's pass at the
    // start (ContactOnlyWhereTouching): the next step keeps them met while
    // they approach. A state file holds them, so that a continued run meets
    // as the run that was never stopped.
    const std::vector<std::uint32_t>& MetNodes() const { return m_MetNowList; }
    void RestoreMetNodes(std::vector<std::uint32_t> nodes) { m_MetNowList = std::move(nodes); }
    // Scratch of one point's shape functions.
    unsigned NodeIds[27] = {};
    double ShapeN[27] = {};
    double ShapeDx[27] = {};
    double ShapeDy[27] = {};
    double ShapeDz[27] = {};

protected:
    // Visits f(p) for each live point of body b (index b in the domain) in
    // a contact cell, in point order: from the caller's point-cell table
    // when it lists the body (a mapped point's cell is its Cell; an
    // unmapped one is eroded or off the grid), else from the records.
    template <class F> void ForEachPointInContactCells(const CGrid* grid, CBody& body, unsigned b, F&& f);
    // Per cell, 1 for the contact cells of the step in progress (kept
    // sized, all 0 between steps; only the entries the bodies reach take
    // memory): the normal pass tests the points' cells here instead of in
    // the cell records.
    CZeroedTable<std::uint8_t> m_ContactCellMark;
    std::vector<unsigned> m_MarkedCells;
    // The two-component nodes of the step whose mapped momenta do not
    // approach (kept only with ApproachAtStepEnd); their states hold the
    // contact normal.
    std::vector<unsigned> m_SeparatingNodes;
    void SeparatingNodesForcePass(CDomain* domain, double dt);
    // Scratch of that pass, kept sized between steps. Per separating node:
    // its pair, normal, rate of approach over the step and normal force; per
    // side (0: the pair's first state, which the force pushes back; 1: the
    // second) the particles' mass and mass-weighted velocity over the step
    // at the node; and its row of the matrix that turns normal forces into
    // rates of approach (the separating nodes that share a point with it).
    struct SeparatingSide
    {
        CContactGridNodeProperty* State = nullptr;
        std::uint16_t Com = 0;
        bool Points = false; // judged by its particles
        double PointMass = 0.0;
        double PointMomentum[3] = {0.0, 0.0, 0.0};
    };
    struct SeparatingState
    {
        unsigned Id = 0;
        double n[3] = {0.0, 0.0, 0.0};
        SeparatingSide Side[2];
        double Rate = 0.0, Rate0 = 0.0;
        double Fn = 0.0, Next = 0.0;
        double Diagonal = 0.0, Lumped = 0.0;
        unsigned RowSize = 0;
        // The force may pull as well as push (see HexahedronPairsForcePass).
        bool Hold = false;
    };
    std::vector<SeparatingState> m_Separating;
    // Per grid node, 1 + its index in m_Separating, 0: none.
    CZeroedTable<std::int32_t> m_SeparatingIndex;
    // A separating node a point reaches: its index in m_Separating, the
    // point's side there, its shape value and the weight of the node's force
    // in the point's acceleration.
    struct SeparatingEntry
    {
        std::uint32_t Index;
        std::uint8_t Side;
        double N;
        double W;
    };
    // A point reaches at most 27 grid nodes.
    static constexpr unsigned kPointNodes = 27;
    // Writes into entries the separating nodes the point reaches on a side
    // of its own component (with positiveOnly, only those where its shape
    // value is positive); returns how many.
    unsigned SeparatingEntriesOf(const CContactGridPoints::Point& pt, bool positiveOnly,
                                 SeparatingEntry (&entries)[kPointNodes]) const;
    // The points the first walk found at separating nodes, in walk order:
    // each one's mass and its run of entries, read again by the coupling.
    struct SeparatingPoint
    {
        double Mass;
        std::uint32_t First;
        std::uint32_t Count;
    };
    std::vector<SeparatingPoint> m_SeparatingPoints;
    std::vector<SeparatingEntry> m_SeparatingPointEntries;
    std::vector<std::pair<std::uint32_t, double>> m_SeparatingRows;
    unsigned m_SeparatingRowSize = 27;
    // Scratch of the joint solve: five values per separating node.
    std::vector<double> m_SeparatingWork;
    // The joint solve's bounded forces from the Jacobi steps' start, to
    // rates of at most tolerance (see SolveSeparatingForces).
    void SolveBoundedForces(double tolerance);
    // Adds g to entry j of row i.
    void AddToSeparatingRow(std::uint32_t i, std::uint32_t j, double g);

    // How the points GridPoints lists (the coupled step's hybrid nodes)
    // answer a contact force, per grid node and their component: the mass
    // they give the node (S) and that mass times each point's share of the
    // step's contact nodes (Q). Such a point takes a node's force over the
    // node's mass for its share there only: its velocity, all its mass,
    // follows the force by Q / S of what the node's mass alone would, and
    // the node's velocity at the next mapping with it. Two components a node
    // at most; gathered by GatherPointResponse, cleared by
    // ClearPointResponse.
    struct PointResponse
    {
        std::uint16_t Com[2];
        double S[2], Q[2];
    };
    CZeroedTable<PointResponse> m_PointResponse;
    std::vector<unsigned> m_PointResponseNodes;
    void GatherPointResponse(CDomain* domain);
    void ClearPointResponse();
    // The mass of component com at grid node id (mass: the node's) as its
    // points answer a contact force there: the node's mass where it has no
    // such points, more where they hold only a share of it.
    double ResponseMass(unsigned id, std::uint16_t com, double mass) const;
    // The steps of that pass: the separating nodes of the step into
    // m_Separating (false: none); each one's rate of approach over the step
    // (h: half the step; true where any approaches); the rows' start with
    // the terms of the sides judged by their nodal velocities; the solve
    // for the normal forces; and their application, scaled where needed so
    // that they do no work.
    bool CollectSeparatingNodes(CGrid* grid);
    bool SeparatingRates(double h);
    void StartSeparatingRows(bool gimp, double h);
    void SolveSeparatingForces();
    void ApplySeparatingForces(CGrid* grid, double dt);
    // Set by the pass at the start of a step with HoldWhilePressed: the
    // normal pass also gathers the force of the points' present stresses
    // into each state at the contact nodes (whose forces are still zero
    // then) and the contact pass clears it again after its use.
    bool m_GatherStressForce = false;
    // Set with m_GatherStressForce, ContactOnlyWhereTouching or a handing
    // component: the normal pass gathers the box around each body's points
    // (a handing body's nodes) at the contact nodes.
    bool m_GatherExtent = false;
    // The gap below which a body and a sheet that hands its exchanges on
    // meet at a node (HandedApart); set by the normal pass.
    double m_HandTouch = 0.0;
    // The two-component nodes (ascending) where the pass at the start of
    // the step found the bodies' points apart (ContactOnlyWhereTouching).
    std::vector<std::uint32_t> m_ApartNodes;
    // Per node, 1 where the bodies met in the last step's pass at the start
    // (listed in m_MetBeforeList; at a node of three or more, two bodies
    // judged by their points' distance); this step's meetings gather in
    // m_MetNowList.
    CZeroedTable<std::uint8_t> m_MetBefore;
    std::vector<std::uint32_t> m_MetBeforeList, m_MetNowList;
    // The grid's mean cell size in this step's normal pass.
    double m_CellSize = 0.0;
    void ClearGatheredStressForce(CGrid* grid);
    // The points' velocities at the end of the step at the two-component
    // contact nodes (see JudgeApproachByPoints), per contact node and side
    // of its pair: the points' mass share and momentum; refreshed by
    // GatherPointVelocities. With complete, every node's force is known
    // (after the integration); else only the forces gathered at the contact
    // nodes, each point's acceleration then being the mean over those of
    // its nodes (Momentum) or only what those nodes give it, each its shape
    // value times its force over its mass (Known).
    struct PointSide
    {
        double Mass = 0.0;
        double Momentum[3] = {0.0, 0.0, 0.0};
        double Known[3] = {0.0, 0.0, 0.0};
    };
    std::vector<PointSide> m_PointSides;
    // Per contact node (ContactNodes' order), the exchange with which this
    // step's hold (HoldWhilePressed) brought the pair's parting mapped
    // momenta together (negative, a pull; 0 where the pair was not held).
    // The force pass under MUSL that hands no exchange on to the points
    // (the explicit and hybrid solvers' particle bodies) takes it from the
    // pair's normal force: the points then take the push that makes the two
    // velocities alike at the end of the step, not one that starts them
    // from velocities they do not have.
    std::vector<double> m_HeldExchange;
    void GatherPointVelocities(CDomain* domain, double dt, bool complete);
    // The two components whose points GatherPointVelocities sums at a
    // contact node, as sides A and B: a node's pair, or with
    // PointRulesForParticlePairsOnly the two particle bodies at a node of
    // more where no other particle body is (false: none).
    bool PointPair(CContactProperty* cp, CContactGridNodeProperty*& A, CContactGridNodeProperty*& B,
                   std::uint16_t& kA, std::uint16_t& kB) const;
    // Whether the particles walked hold all the mass of both states of the
    // node's pair (contact node index k, states a and b): then their
    // velocities judge the pair.
    inline bool PointsJudge(std::size_t k, const CContactGridNodeProperty& a,
                            const CContactGridNodeProperty& b) const;
    // Whether the points of the node's pair (contact node index k, states
    // a and b) approach along n at the end of the step (with known, by the
    // Known momenta); true where a side holds mass of other points than the
    // particles walked.
    inline bool PointsApproach(std::size_t k, const CContactGridNodeProperty& a, const CContactGridNodeProperty& b,
                               const double* n, bool known = false) const;
    // Whether this class corrects only after the integration (its own
    // pass then is not the one at the start of a step).
    virtual bool CorrectsAfterIntegration() const { return false; }
    // Per component, refreshed by the normal pass: bit 1 when a body of
    // structural nodes (bars, membranes) adds to its normals, bit 2 when any
    // other body does, bit 4 when that body is not a particle body, bit 8
    // when it is a hexahedron body, bit 16 when it is neither.
    std::vector<std::uint8_t> m_ComponentKind;
    bool StructuralOnly(std::uint16_t c) const { return c < m_ComponentKind.size() && m_ComponentKind[c] == 1; }
    bool ParticlesOnly(std::uint16_t c) const { return c < m_ComponentKind.size() && m_ComponentKind[c] == 2; }
    // Hexahedron bodies, with or without particle bodies.
    bool HexahedraComponent(std::uint16_t c) const { return c < m_ComponentKind.size() && m_ComponentKind[c] == 14; }
    // Per component, refreshed by the normal pass: the density of its
    // bodies' material (0 when unknown or when bodies of different
    // densities share the component).
    std::vector<double> m_ComponentDensity;
    // Per node of the bar body in hand, the axes along which a bar at it
    // leaves its place (set in the normal pass).
    std::vector<std::uint8_t> m_BarNodeAcross;
    // Whether state a has less of a two-component node's volume than state b.
    bool SmallerVolume(const CContactGridNodeProperty& a, std::uint16_t aCom, const CContactGridNodeProperty& b,
                       std::uint16_t bCom) const;
    // The nodes of this step where the other body's state moves with the
    // driver's (a driver and a trace of the other body without a normal of
    // its own), and that move: its momentum and/or its force from the
    // driver's, in proportion to the masses, along every free axis.
    std::vector<unsigned> m_CarriedNodes;
    void CarryWithDriver(CGridPoint* node, bool momentum, bool force);

    // A driver's face inside a cell. Once a driver's points have crossed a
    // node plane into the other body's cells, the driver holds a trace at
    // the node ahead of its face (node b, with its own normal) and the node
    // behind (a) lies inside it. The pair makes the other body's velocity
    // at the face, w_a v_a + w_b v_b along the normal, keep up with the
    // driver's by the least change of its momenta in the mass norm (an
    // impulse shared by the same weights, adding no energy of its own).
    // The weights are the shape values at the face with GIMP; with linear
    // functions, the other body's own surface at the two nodes, which a
    // uniform stress in its points pushes on (the shape values there held a
    // layer on node b's plane and, under USF, pushed it to and fro). It acts
    // as a force: the points' velocities take only the nodes' forces.
    struct FacePair
    {
        unsigned A = 0, B = 0;
        std::uint16_t Driver = 0, Other = 0;
        // Shape value of node b at the face along the axis.
        double T = 0.0;
        // The shares of nodes a and b.
        double W[2] = {0.0, 0.0};
        double N[3] = {0.0, 0.0, 0.0};
        // Whether the driver pushed at the face in this step (the MUSL
        // repetition acts only then).
        bool Active = false;
    };
    std::vector<FacePair> m_FacePairs;
    // The nodes of this step's pairs, sorted (they skip the node rules).
    std::vector<unsigned> m_PairedNodes;
    // Finds the pairs of the step (only without a distance rule) from the
    // drivers' faces: per node, how far the driver's surface lies beyond
    // the node along its normal, from its points and their half-widths.
    void FindFacePairs(CDomain* domain);
    bool Paired(unsigned id) const
    {
        return !m_PairedNodes.empty() && std::binary_search(m_PairedNodes.begin(), m_PairedNodes.end(), id);
    }
    // The other body's two states and the driver's velocity state of a
    // pair (false when one is missing).
    bool FacePairStates(CGrid* grid, const FacePair& pair, CContactGridNodeProperty*& oa,
                        CContactGridNodeProperty*& ob, CContactGridNodeProperty*& drv) const;
    // The impulse along the normal that brings the other body's face
    // velocity after dt of the nodes' forces (0: the momenta) to the
    // driver's: positive where it falls behind the driver.
    double FacePairLag(CGrid* grid, const FacePair& pair, double dt) const;
    // Adds an impulse (to the momenta, when momentum is set) and a force
    // along the normal, shared by the shape values at the face.
    void FacePairShift(CGrid* grid, const FacePair& pair, double impulse, bool momentum, double force);
    // Brings the other body's face velocity to the driver's where it falls
    // behind (then marks the pair active; with force, the force takes the
    // same change over DTxValue: the correction after the integration) or,
    // with plain, whatever the sign (the MUSL repetition).
    void FacePairMomentum(CGrid* grid, FacePair& pair, bool plain, bool force);
    // The force pass: the face never falls behind the driver at the end of
    // the step.
    void FacePairForce(CGrid* grid, FacePair& pair, double dt);

    // Set while the normal pass exchanges momenta by the plain normal
    // projection whatever the class's own exchange.
    bool m_PlainExchange = false;
    // The base normal pass; with bardenhagen, multi-component corrections
    // also correct the forces and the pair's component numbers are handed
    // to SetPair before each exchange.
    void ContactNormalPass(CDomain* domain, bool bardenhagen);
    // What one normal pass does, set at its start.
    struct NormalPassMode
    {
        bool Bardenhagen = false;
        // Also holds the pairs that the points' present stresses press
        // together (see HoldWhilePressed).
        bool HoldPressed = false;
        // The correction after the integration.
        bool AfterIntegration = false;
        // The approach judged by the points (see JudgeApproachByPoints).
        bool ByPoints = false;
        // The length below which a normal has no direction.
        double EpsLen = 0.0;
    };
    // The steps of the normal pass at one contact node (ci: its index in
    // ContactNodes): at a node of two components, the approach test and
    // the exchange along the pair's contact normal; the contact normal
    // itself (false where the node has none, or where the other body moves
    // with a driver there: then the node is carried); at a node of three
    // or more components, the usable normals and the correction. With a
    // distance rule, the exchange at the contact nodes whose bodies lie
    // close enough.
    void NormalPassPair(CGrid* grid, const NormalPassMode& mode, std::size_t ci, CGridPoint* node,
                        CContactProperty* cp);
    bool PairContactNormal(CGridPoint* node, unsigned id, const bool (&con)[3], const NormalPassMode& mode,
                           CContactGridNodeProperty* A, CContactGridNodeProperty* B, std::uint16_t kA,
                           std::uint16_t kB, double (&n)[3]);
    void NormalPassMany(CGrid* grid, const NormalPassMode& mode, unsigned id, CGridPoint* node,
                        CContactProperty* cp);
    void DistanceRuleExchange(CDomain* domain, bool bardenhagen);
    virtual void SetPair(std::uint16_t, std::uint16_t) {}
    // Force pass with an extra normal-force term per two-component node.
    void ForcePass(CDomain* domain, double dt, bool addDetMomentum);
    // Adds the normal force Fn along n (and the friction it allows) to the
    // node's pair of states A and B (components kA and kB): A takes -Fn n.
    // The force each side took is added to applied (A's, then B's), where given.
    void ApplyPairForce(CGridPoint* node, CContactGridNodeProperty* A, CContactGridNodeProperty* B,
                        std::uint16_t kA, std::uint16_t kB, const double* n, double Fn, double dt,
                        double (*applied)[3] = nullptr);
    // Two hexahedron bodies meeting at contact nodes (HexahedronPairs.cpp).
    // Their hybrid nodes take each grid node's force for their share there,
    // and a hybrid node near a face reaches several contact nodes, so the
    // normal forces of all such nodes are found together, a pull only while
    // the two bodies still close: at each node where they act, the two
    // bodies' velocities there at the end of the step (as the next mapping
    // takes them) are alike along the normal. Node by node the force fell
    // short or overshot.
    // Whether the pair of states at contact node id is met so: on each side
    // the hexahedra's surface nodes hold at least FollowSurfaceShare of the
    // side's mass there (SurfaceHolds).
    bool JointHexahedronPair(const CGrid* grid, unsigned id, const CContactGridNodeProperty* A,
                             const CContactGridNodeProperty* B, std::uint16_t kA, std::uint16_t kB, double dt) const;
    // Whether the surface nodes of hexahedron component k hold at least
    // FollowSurfaceShare of its state P at contact node id (elsewhere its
    // mass there is mostly the particles of its converted elements).
    bool SurfaceHolds(unsigned id, const CContactGridNodeProperty& P, std::uint16_t k) const;
    // The force pass's contact nodes met so in this step, and the same
    // nodes marked by id (kept until the next force pass).
    std::vector<unsigned> m_HexahedronPairNodes;
    CZeroedTable<std::uint8_t> m_HexahedronPairMark;
    std::vector<unsigned> m_HexahedronPairMarked;
    // The forces the pass gave the two sides of such nodes (see
    // HexahedronPairForce), indexed per grid node by position + 1.
    struct PairForce
    {
        std::uint16_t Com[2] = {0, 0};
        double F[2][3] = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
        bool Pull = false;
    };
    std::vector<PairForce> m_PairForces;
    std::vector<unsigned> m_PairForceNodes;
    CZeroedTable<std::int32_t> m_PairForceIndex;
    // The joint solve of those nodes' forces and their application.
    void HexahedronPairsForcePass(CDomain* domain, double dt);
    // Scratch of that solve: per node and side (x y z) the mass-weighted
    // velocity of the side's hybrid nodes there; per contact component the
    // momentum (x y z) and mass of its bodies.
    std::vector<double> m_PairVelocity;
    std::vector<double> m_ComponentMotion;
    // Fills m_ComponentMotion from the bodies' nodes and particles.
    void GatherComponentMotion(const CDomain* domain);
    // Particles following hexahedra (FollowPass.cpp; see
    // ParticlesFollowHexahedra). The state of a grid node: how the normal
    // pass met it this step, whether it was in contact in this step and the
    // last, the impulse of the step, whether the particles pressed the
    // hexahedra in the last step's force pass and the force the hexahedra
    // took.
    struct FollowNode
    {
        // The impulse the two exchange along the normal in this step (the
        // first step's share, or while following FollowRelaxShare's).
        double Impulse = 0.0;
        // While following: the running mean of the particles' approach.
        double MeanApproach = 0.0;
        bool WasFollowing = false;
        double Force[3] = {0.0, 0.0, 0.0};
        std::uint8_t Mode = 0; // 0: none; 1, 2: following (A, B the particles); 3, 4: first step
        bool Now = false, Before = false, Pressed = false, Took = false, Listed = false;
    };
    CZeroedTable<FollowNode> m_Follow;
    struct FollowHeat
    {
        std::uint16_t Com[2] = {0, 0};
        double Heat[2] = {0.0, 0.0};
        double Mass[2] = {0.0, 0.0};
    };
    std::vector<FollowHeat> m_FollowHeat;
    // Per grid node, the position in m_FollowHeat + 1 (0: none).
    CZeroedTable<std::int32_t> m_FollowHeatIndex;
    std::vector<unsigned> m_FollowHeatNodes;
    double m_FollowStep = 1.0e30;
    std::vector<std::uint32_t> m_FollowNodes;
    // At the start of the normal pass: this step's state becomes the last.
    void StartFollowPass(const CGrid* grid);
    // Whether the front of the particles' cubes near a node (P's
    // NearExtent) along s n, towards the hexahedra, reaches the surface's
    // mean place there.
    static bool ParticlesReachSurface(const CContactGridNodeProperty& P, const SurfaceShare& surface, double s,
                                      const double (&n)[3]);
    // Whether, along each side axis on which n leans, at the next grid
    // nodes on both sides the particles of P's component reach the
    // surface's place there as well, or end there. False at the rim of a
    // front on a wider face: a sphere's lowest layer on a plate, whose
    // points beside the node lie above the face, or a cube's face on a
    // plate of particles, which goes on where the face ends. kP is the
    // particles' component (P their entry at the node).
    bool ParticlesReachBeside(const CGrid* grid, unsigned id, std::uint16_t kP,
                              const CContactGridNodeProperty* P, double s, const double (&n)[3]) const;
    // At a two-component node whose pair is particles and hexahedra
    // (FollowingPair): the contact test and the following. A, B and n as
    // the normal pass has them.
    void FollowPair(CGrid* grid, unsigned id, const bool (&con)[3], CContactProperty* cp,
                    CContactGridNodeProperty* A, CContactGridNodeProperty* B, std::uint16_t kA, std::uint16_t kB,
                    const double (&n)[3]);
    // The hexahedron body's component of the pair at node id where the other
    // is a component of particle bodies alone, particles follow hexahedra
    // (ParticlesFollowHexahedra, DistanceType 0, a surface table that
    // reaches the node) and neither is rigid; else null.
    const CContactGridNodeProperty* HexahedraMetByParticles(unsigned id, const CContactGridNodeProperty* A,
                                                            const CContactGridNodeProperty* B, std::uint16_t kA,
                                                            std::uint16_t kB) const;
    // Whether the pair at node id is a component of particle bodies alone
    // and a hexahedron body's component that follow each other there: the
    // latter's surface nodes hold at least FollowSurfaceShare of its mass
    // at the node, and neither is rigid.
    bool FollowingPair(unsigned id, const CContactGridNodeProperty* A, const CContactGridNodeProperty* B,
                       std::uint16_t kA, std::uint16_t kB) const;
    // In the force pass at node id: the normal forces of the first step or
    // of following (true where the node is met so).
    bool FollowForcePass(unsigned id, const bool (&con)[3], CContactGridNodeProperty* A,
                         CContactGridNodeProperty* B, double dt);
    void DistancePass(CDomain* domain);
    // Face normals of a hexahedron body's surface elements.
    void HexahedronFacePass(CDomain* domain, CBody& body);
    // Centre-of-mass correction of a node with three or more components.
    void MultiComponentCorrection(CGridPoint* node, bool useCutOff, double massCutOff, bool correctForce);
    // Whether two bodies parting at a node by D along n (their normal
    // momentum difference over their mass) part by less than the force
    // their points' present stresses give them (gathered in Force) undoes
    // within the step.
    bool PressedTogether(const CContactGridNodeProperty& A, const CContactGridNodeProperty& B, const double* n,
                         const bool (&con)[3], double D) const;
    // The exchange of a node with three or more components, in every
    // solver: pair by pair, each pair along its own contact normal as two
    // bodies meet, every exchange equal and opposite (momentum kept to
    // rounding) and stopping the pair's approach; a body with no normal of
    // its own there (a sheet lying on a node plane) meets the others along
    // theirs. (Taken towards the node's centre of mass along its own normal,
    // as MultiComponentCorrection does, the bodies' changes summed to no
    // zero: three particle blocks meeting lost up to a fifth of the momentum
    // in play.) In the normal pass (met false) every pair that
    // approaches exchanges the momentum that stops its approach and is
    // marked as met; in the MUSL repetition (met true) the pairs marked meet
    // again whatever the sign. Returns false where the node has more
    // components than the marks hold (the centre-of-mass correction acts).
    // In the normal pass, id is the node's index: with ContactOnlyWhereTouching
    // two bodies whose points' extents are known meet there only where they
    // touch (or met there in the last step), and are listed as met; a
    // structure between two such bodies closing on it waits for their meeting.
    // With PointRulesForParticlePairsOnly two particle bodies beside a
    // structure are held there while pressed, as at a node of the two.
    bool PairwiseExchange(CGridPoint* node, CContactProperty* cp, bool met, bool correctForce,
                          unsigned id = kNoNode);
    static constexpr unsigned kNoNode = ~0u;
    // Whether a component that hands its exchanges on lies between s[i] and
    // s[j] at the node so that both would meet it (HandedApart) before they
    // meet each other (n: their pair's normal).
    bool Bridged(CContactGridNodeProperty* const (&s)[8], const std::uint16_t (&key)[8], unsigned count, unsigned i,
                 unsigned j, const double* n) const;
    // The same pairs' normal forces in the force pass.
    void PairwiseForce(CGridPoint* node, CContactProperty* cp, double dt);
    // Whether component com hands its exchanges on (HandingComponents).
    bool Handing(std::uint16_t com) const;
    // Whether any component hands its exchanges on.
    bool AnyHanding() const;
    // Whether a pair of which one body hands its exchanges on and the other
    // does not lies apart at the node (n: the pair's normal from A towards
    // B): the box of the handing body's nodes (a sheet or line of no
    // thickness) and that of the other body's points' cubes are farther
    // apart than m_HandTouch plus what the pair closes along n in the step
    // (DTxValue). Such a pair does not meet there: a sheet met by a body up
    // to a cell away is caught by it every step, and caught from both sides
    // by two bodies it ties them together (two blocks meeting at +-40 m/s
    // with a strip between them kept 0.04 of their energy).
    bool HandedApart(const CContactGridNodeProperty& A, std::uint16_t kA, const CContactGridNodeProperty& B,
                     std::uint16_t kB, const double* n) const;
    // The states of a node of three or more components that may meet, in
    // the order their pairs exchange (their number; 9 where there are more
    // than the pair marks hold).
    unsigned ManyPairStates(CContactProperty* cp, CContactGridNodeProperty* (&s)[8], std::uint16_t (&key)[8]) const;
    // The contact normal of two components at a node of three or more, from
    // their unit normals there as a pair's is found (false: none).
    bool ManyPairNormal(const CContactGridNodeProperty& A, const CContactGridNodeProperty& B, std::uint16_t kA,
                        std::uint16_t kB, double (&n)[3]) const;
};

class CMPMContactBardenhagen : public CMPMContact
{
public:
    CMPMContactBardenhagen() = default;

    void ComponentContactConditionPart45(CDomain* domain) override;
    void ComponentContactAdjustMomentum2(CContactGridNodeProperty* a, CContactGridNodeProperty* b, double reduced,
                                         bool cx, bool cy, bool cz) override;

    std::uint16_t ComA = 0;
    std::uint16_t ComB = 0;

protected:
    bool CorrectsAfterIntegration() const override { return true; }
    void SetPair(std::uint16_t a, std::uint16_t b) override
    {
        ComA = a;
        ComB = b;
    }
};

class CMPMContactTovek : public CMPMContact
{
public:
    CMPMContactTovek() = default;

    void ComponentContactForce(CDomain* domain, double dt) override;
};
