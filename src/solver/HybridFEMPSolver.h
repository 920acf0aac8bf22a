#pragma once
// The hybrid solver: particle bodies and the nodes of bar, membrane and
// shell-particle bodies on one background grid. Structural nodes are mapped,
// forced and moved like material points, their elements' stresses give the
// node forces, and bodies meet through the grid contact.

#include "solver/PassThroughWatch.h"
#include "solver/Solver.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CFEMPStep;
class CGrid;
class CMPMContact;
class CMPMStep;

class CHybridFEMPSolver : public CSolver
{
public:
    bool StructuresOnGrid() const override { return true; }
    const char* KindName() const override { return "hybrid"; }
    CHybridFEMPSolver();
    ~CHybridFEMPSolver() override;

    // Throws CException, after the message, for a model that holds
    // hexahedron or shell bodies (codes 100 and above).
    void Initial(CParseXMP* input, std::ostream& log, int testSteps, CDomain* domain) override;
    void TimeIntegration(std::ostream& log, std::ostream& sta, CDomain* domain, CWriteResult* result) override;
    // The raw stable step: bars and membranes by their elements, every other
    // body by its particles, bar and membrane nodes that share a velocity
    // field with particles by the points' stiffness on their grid nodes
    // (SharedFieldSpeeds); then the cell-size and contact bounds.
    double TimeStepSize(CDomain* domain) override;
    // The solver keeps no record of its own (a restart is not offered).
    bool Serialize(CDatabaseFile&) override { return true; }
    bool Unserialize(CDatabaseFile&) override { return true; }
    // One step on the domain's grid.
    void ComputationalProcess(CDomain* domain);

    bool MembraneFixedVolume = false;
    bool MembraneCompression = false;
    // Owned.
    CMPMStep* MPMStep;
    CFEMPStep* FEMPStep;
    // Owned; present when contact is on.
    CMPMContact* MPMContact = nullptr;
    double MaxVelocity = 0.0;
    std::uint8_t MPMScheme = 1;
    std::uint8_t MPMVolType = 0;
    bool TimeStepByCp = false;
    std::uint32_t MPMClearGridInterval = 0;
    bool NearBoundaryStop = false;
    // The run writes the faces' reactions ("BoundaryForce" output): the
    // step sums them into the grid's BoundaryForce.
    bool CalBoundaryForce = false;

private:
    // The wave speed a step-size scan takes (the largest sets the step and
    // names its body and index).
    void TakeSpeed(double speed, unsigned body, std::size_t index);
    // Bar and membrane nodes in the component of particle bodies share grid
    // nodes with their points: there the points' stiffness acts on a node
    // mass that may be mostly the structure's, far lighter than what a cell
    // of points gives it, and the step their sound speed allows is too long
    // for it. Takes for each such node the speed whose step holds it.
    void SharedFieldSpeeds(CDomain* domain);
    // The grid nodes a structure of one component reaches, in this scan:
    // its mass there, the points' mass and their stiffness along each axis.
    struct FieldNode
    {
        std::uint32_t Id;
        double Structure, Points, Stiffness[3];
    };
    std::vector<FieldNode> m_FieldNodes;
    // Per grid node its entry in m_FieldNodes, or NoSlot.
    static constexpr std::uint32_t NoSlot = 0xFFFFFFFFu;
    std::vector<std::uint32_t> m_FieldSlot;
    std::vector<std::uint16_t> m_FieldComs;

    // Whether every body of component com is a membrane that takes the
    // contact's correction of its mapped velocities (see the step).
    bool TakingComponent(std::uint16_t com) const
    {
        return com < m_TakingComponent.size() && m_TakingComponent[com] != 0;
    }
    void FindTakingComponents(const CDomain& domain);
    // The other bodies at the contact nodes where such membranes took the
    // contact's change of their momentum take theirs too.
    void PartnersTakeContact(CDomain* domain);
    // Marks the cells whose shape functions list a node of m_TakenNodes.
    void MarkCellsReachingTakenNodes(const CGrid& grid);
    // Whether a point in cell may take a change (a cell out of the marks'
    // range is walked as before).
    bool CellReachesTakenNode(unsigned cell) const
    {
        return cell >= m_ReachesTaken.size() || m_ReachesTaken[cell] != 0;
    }
    // The contact's correction of the re-mapped momenta (MUSL).
    void ContactMomentumForMUSL(CDomain* domain);
    // Swaps the momenta of the bodies at the nodes where the partners took
    // the change with those the mapping gave them (and back); where three or
    // more bodies met, a partner's only without what it took from them.
    void SwapMappedAtTakenNodes(CGrid* grid, bool back);

    std::vector<std::uint8_t> m_TakingComponent;
    bool m_AnyTaking = false;
    // The grid nodes where the partners take the change (flag and list).
    std::vector<std::uint8_t> m_TakenAt;
    std::vector<std::uint32_t> m_TakenNodes;
    // The cells whose points may take the change (flag and list).
    std::vector<std::uint8_t> m_ReachesTaken;
    std::vector<std::uint32_t> m_ReachingCells;
    unsigned m_Ids[27] = {};
    double m_N[27] = {}, m_Dx[27] = {}, m_Dy[27] = {}, m_Dz[27] = {};

    // The grid contact here is the explicit solver's contact type 0, which
    // other contact types cannot replace: finer cells are the way out.
    CPassThroughWatch m_PassThrough{"the grid contact", "use finer cells"};
};
