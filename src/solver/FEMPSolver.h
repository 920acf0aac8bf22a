#pragma once
// The coupled finite element / material point solver: particle bodies and
// bodies of 8-node hexahedra on one background grid. The hexahedra carry
// their element forces; their surface nodes meet the particles through the
// multi-velocity grid contact (hybrid nodes move with the grid), and surface
// elements that reach the conversion strain turn into particles.

#include "solver/ContactApproach.h"
#include "solver/PassThroughWatch.h"
#include "solver/Solver.h"

#include <cstdint>
#include <vector>

class CFEMPStep;
class CFEMStep;
class CMPMContact;
class CMPMStep;

class CFEMPSolver : public CSolver
{
public:
    const char* KindName() const override { return "coupled"; }
    bool HexahedraOnGrid() const override { return true; }
    CFEMPSolver();
    ~CFEMPSolver() override;

    // Throws CException, after the message, for a model that holds bodies
    // other than particle (code 0) and hexahedron (code 101) bodies, and for
    // invalid finite element settings.
    void Initial(CParseXMP* input, std::ostream& log, int testSteps, CDomain* domain) override;
    void TimeIntegration(std::ostream& log, std::ostream& sta, CDomain* domain, CWriteResult* result) override;
    // The raw stable step: the smaller of the hexahedra's critical step and
    // the smallest cell over the largest wave speed of the bars, membranes
    // and particles (and the contact bound).
    double TimeStepSize(CDomain* domain) override;
    // The solver keeps no record of its own (a restart is not offered).
    bool Serialize(CDatabaseFile&) override { return true; }
    bool Unserialize(CDatabaseFile&) override { return true; }

    // One step of the time loop, with element-to-particle conversion.
    void ComputationalProcessConvertFEMP(CDomain* domain);
    // Step sequences that the time loop does not use: hexahedra coupled
    // without conversion, the same with the contact's two-part condition,
    // and the transition-node mapping without conversion.
    void ComputationalProcess(CDomain* domain);
    void ComputationalProcessReinforcedCFEMP(CDomain* domain);
    void ComputationalProcessCoupledFEMP(CDomain* domain);
    // Hands the solver's scheme, volume type, damping and velocity cap to
    // the material point step and gives it scratch arrays of n entries.
    void InitialCFEMP(unsigned char n);

    bool MembraneFixedVolume = false;
    bool MembraneCompression = false;
    double MaxVelocity = 0.0;
    std::uint8_t MPMScheme = 1;
    std::uint8_t MPMVolType = 0;
    bool TimeStepByCp = false;
    std::uint32_t MPMClearGridInterval = 0;
    // Owned.
    CMPMStep* MPMStep;
    CFEMPStep* FEMPStep;
    CFEMStep* FEMStep;
    // Owned; present when contact is on.
    CMPMContact* MPMContact = nullptr;
    bool NearBoundaryStop = false;
    // The run writes the faces' reactions ("BoundaryForce" output): the
    // step sums them into the grid's BoundaryForce.
    bool CalBoundaryForce = false;

private:
    // The four step sequences are one body: the step with conversion, the
    // hexahedra coupled without it, the same with the contact's two-part
    // condition, and the transition-node mapping without conversion.
    enum class Sequence : unsigned char { Convert, Plain, Reinforced, Coupled };
    void RunStep(CDomain* domain, Sequence kind);
    // Where two hexahedron bodies are about to meet on the contact grid,
    // marked before each scan: an element there takes the sound speed of
    // the shock of their closing speed (the pair contact stops both faces
    // at once and crushes the elements behind them within the step, as a
    // held face does). False where fewer than two components hold
    // hexahedra, or without contact.
    bool MarkHexahedronApproaches(CDomain* domain);
    CContactApproach m_Approach;
    // The grid contact here is the explicit solver's contact type 0, which
    // other contact types cannot replace: finer cells are the way out.
    CPassThroughWatch m_PassThrough{"the grid contact", "use finer cells"};
    std::vector<char> m_HexahedronComs; // per component id: holds hexahedra
    std::vector<std::uint8_t> m_ComponentKinds; // per component id: the kinds of bodies it holds (scratch)
    bool m_GridMapped = false;          // a step has mapped the grid
    // Per body: its surface lists were rebuilt in this run.
    std::vector<char> m_ListsBuilt;
    // The shared phases of the step sequences.
    void ClearGrid(CDomain* domain);
    void ApplyGridBoundary(CDomain* domain);
    void IntegrateGrid(CDomain* domain);
    // Gives the contact pass the grid nodes that hold values in this step
    // (every node until the grid knows them) and the particles' cells.
    void PrepareContact(CDomain* domain);
};
