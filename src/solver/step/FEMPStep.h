#pragma once
// The step that couples finite-element nodes to the background grid: the
// nodes of bar, membrane and shell-particle bodies are mapped, forced and
// moved like material points, and their elements' stresses give the node
// forces. The hybrid solver owns one; the coupled solver reuses it.

#include "solver/step/Step.h"

#include <cstdint>

class CBody;
class CDomain;
class CGrid;
class CParseXMP;
class CSolver;

class CFEMPStep : public CStep
{
public:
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
    // Nodes take the grid velocity and acceleration.
    void ParticlePositionUpdate(CDomain* domain, unsigned body);
    // The updated node momenta to the cleared grid (MUSL).
    void GridMomentumMUSL(CDomain* domain, unsigned body);
    // Element strains, stresses and node forces of a bar (code 1) or
    // membrane (code 2) body; other codes are left as they are.
    void ParticleStressUpdate(CDomain* domain, unsigned body);

    unsigned* NodeIds = nullptr;
    double* ShapeN = nullptr;
    double* ShapeDx = nullptr;
    double* ShapeDy = nullptr;
    double* ShapeDz = nullptr;
    unsigned char MPMScheme = 1;
    double MaxVelocity = 0.0;
    // Damping coefficient of membranes, also the factor of a four-node
    // membrane's out-of-plane force.
    double MembraneDamping = 0.0;
    bool MembraneFixedVolume = false;
    bool MembraneCompression = false;

private:
    // Component of a node of body b.
    static std::uint16_t Component(const CBody& body, std::uint32_t node);
    // Grid velocity (and acceleration) at a node from the shape values in
    // the scratch arrays.
    void GridMotion(CGrid* grid, std::uint16_t com, std::uint8_t count, double (&v)[3], double (&a)[3]) const;
    void UpdateBars(CDomain* domain, CBody& body, const double (&load)[6]);
    void UpdateMembranes(CDomain* domain, CBody& body, const double (&load)[6]);
};
