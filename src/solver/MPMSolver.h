#pragma once
// The explicit material point solver: its set-up from the Solution section,
// the time loop (step size, output, reports, the step itself, grid
// expansion, warnings, stop tests) and one step in the order of its update
// scheme (USL, MUSL or USF), with grid contact between components.

#include "solver/PassThroughWatch.h"
#include "solver/Solver.h"

#include <cstdint>

class CMPMContact;
class CMPMStep;

class CMPMSolver : public CSolver
{
public:
    const char* KindName() const override { return "explicit MPM"; }
    CMPMSolver();
    ~CMPMSolver() override;

    // Throws CException for a Contact element that asks for an unknown
    // "contact_type".
    void Initial(CParseXMP* input, std::ostream& log, int testSteps, CDomain* domain) override;
    void TimeIntegration(std::ostream& log, std::ostream& sta, CDomain* domain, CWriteResult* result) override;
    double TimeStepSize(CDomain* domain) override;
    // The "CSolution" record: the base record, the solver's settings and the
    // contact's record.
    bool Serialize(CDatabaseFile& file) override;
    bool Unserialize(CDatabaseFile& file) override;
    bool HasRestartRecord() const override { return true; }
    bool CountsFragments() const override { return true; }
    // One step on the domain's grid.
    void ComputationalProcess(CDomain* domain);
    // Hands the solver's settings to the step (and scratch arrays for nodeCount nodes).
    void InitialMPMStep(unsigned char nodeCount);

    double MaxVelocity = 0.0;
    double MinVolFactorErosion = 0.0;
    std::uint8_t MPMScheme = 1;
    std::uint8_t MPMVolType = 0;
    double MinVolFactor = 0.0;
    double MaxVolFactor = 0.0;
    bool EnableCorrectingVolume = false;
    bool TimeStepByCp = false;
    bool CalBoundaryForce = false;
    std::uint32_t MPMClearGridInterval = 10;
    bool OutFragDistrib = false;
    double FrgParMass = 0.0;
    // Owned; present when contact is on.
    CMPMContact* ContactObject = nullptr;
    // Owned.
    CMPMStep* Step;
    bool NearBoundaryStop = false;

private:
    // The time loop lets the step's last pass over the points (the stress
    // update, under USF the move) find the next step's largest wave speed
    // (the same scan in the same order) when nothing can change the points
    // between the two: TimeStepSize then takes it instead of reading every
    // point again.
    bool m_ScanWaveSpeed = false;
    CPassThroughWatch m_PassThrough{"contact type 0", "use contact type 1 or 2, or finer cells"};
    bool m_WaveSpeedReady = false;
    double m_ScannedWaveSpeed = 0.0;
    // The last step's scan read from a restart database (0 when none): it
    // bounds the step until the first step of the continued run.
    double m_RestoredWaveSpeed = 0.0;
    // The step's strain cells read from a state, handed to the step made
    // for the continued run.
    std::vector<std::vector<std::uint32_t>> m_RestoredStrainCells;
    std::uint16_t m_ScannedBody = 0;
    std::uint32_t m_ScannedParticle = 0;
    // Whether a pass of this step over the particle bodies can take the
    // scan's place (m_ScanWaveSpeed set, no other kind of body active, none
    // adaptive).
    bool ScanAlongTheStep(const CDomain* domain) const;
    // The next step size's wave speed from the step's scan.
    void TakeScannedWaveSpeed();
};
