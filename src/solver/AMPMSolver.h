#pragma once
// The explicit material point solver on the adaptive grid: its set-up from
// the Solution section, the time loop (grid passes with the tree updates of
// every tenth step, step size, output, reports, the step, stop tests) and
// one step in the order of its update scheme. The step does no grid contact.

#include "solver/ContactApproach.h"
#include "solver/Solver.h"

#include <vector>
#include <cstdint>

class CAMPMStep;
class CBulkV;
class CMPMContact;

class CAMPMSolver : public CSolver
{
public:
    const char* KindName() const override { return "adaptive"; }
    CAMPMSolver();
    ~CAMPMSolver() override;

    void Initial(CParseXMP* input, std::ostream& log, int testSteps, CDomain* domain) override;
    void TimeIntegration(std::ostream& log, std::ostream& sta, CDomain* domain, CWriteResult* result) override;
    // The stable step of the leaf cells: per leaf its smallest edge over the
    // largest wave speed of its live particles (and the contact limit).
    double TimeStepSize(CDomain* domain) override;
    // Statistics and rigid-body centroids before the first step; the first
    // time step comes at step 0, once the trees exist.
    void SolutionInitial(std::ostream& log, CDomain* domain, CWriteResult* result) override;
    // One step on the domain's adaptive grid.
    void ComputationalProcess(CDomain* domain);
    // Hands the solver's settings to the step.
    void InitialMPMStep();
    // The solver's record: the base record, the settings and, with contact
    // on, the contact's record. A restart database never holds it (the
    // adaptive grid has no stored form), so HasRestartRecord stays false.
    bool Serialize(CDatabaseFile& file) override;
    bool Unserialize(CDatabaseFile& file) override;

    double MaxVelocity = 0.0;
    double MinVolFactorErosion = 0.0;
    std::int8_t MPMScheme = 1;
    std::uint8_t MPMVolType = 0;
    double MinVolFactor = 0.0;
    double MaxVolFactor = 0.0;
    bool EnableCorrectingVolume = false;
    bool TimeStepByCp = false;
    std::int32_t MPMClearGridInterval = 10;
    // Owned; present when contact is on (its settings only).
    CMPMContact* ContactObject = nullptr;
    // Owned.
    CAMPMStep* Step;
    bool NearBoundaryStop = false;

private:
    // Each body's bulk viscosity, for the step scan (null without one).
    std::vector<const CBulkV*> m_Viscosity;
    // The constrained nodes take their boundary rules.
    void ApplyBoundaryConditions(CDomain* domain);
    // The particles take half a step's velocity change on the trees they
    // have (the nodes mapped anew, the step size left as it was); returns
    // the work of the loads the watch booked for it. The bodies' energies
    // stay those of the last step's instant: the kick's change of their
    // kinetic energy goes into their CBody::KineticShift. With strainDTx
    // above 0 the coming step's USF stress update is taken first, on the
    // same mapping (strainDTx: the velocity step volume type 1 moves the
    // leaf by); the internal energy it books goes into CBody::WorkAhead.
    double HalfKick(CDomain* domain, double strainDTx = 0.0);
    // Before the trees are rebuilt: the deformable particles take the old
    // step's half of the velocity step on the trees they have (under USF
    // after the step's stress update, but at the first rebuild).
    void KickOnTheOldTrees(CDomain* domain);
    // The half kick of an output step that is not a rebuild, on the current
    // trees, taken for the output only: the velocities it changes are kept
    // and given back by RestoreAfterOutput. Under USF, when a step follows
    // (stepFollows), that step's stress update comes first and the step
    // does not take it again.
    void KickForOutput(CDomain* domain, bool stepFollows);
    void RestoreAfterOutput(CDomain* domain);
    std::vector<double> m_LaggingVelocity;
    // The loads' work the watch booked for the output's kick, taken back
    // with it.
    double m_OutputKickWork = 0.0;

    // The part of this step's velocity step taken before the trees were
    // rebuilt (0 in the other steps).
    double m_OldTreeKick = 0.0;
    // This step's USF stress update was taken before the step (on the old
    // trees before a rebuild, or by the output's kick), and the warnings it
    // counted.
    bool m_StrainedAhead = false;
    int m_AheadWarnIE = 0, m_AheadWarnVol = 0;
    // After the output's kick took the step's update, the step maps the
    // points with the erosion, failure and damage they had before it (kept
    // per point, in body order): the motion stays that of a run without
    // output. SwapMappingFlags exchanges the kept and the present ones.
    bool m_MapsAsBefore = false;
    std::vector<std::uint8_t> m_MappingFlags;
    std::vector<double> m_MappingDamage;
    void KeepMappingFlags(CDomain* domain);
    void SwapMappingFlags(CDomain* domain);
    // Per body, its shift and work ahead before the last half kick (given
    // back with the output's velocities) and its kinetic energy then.
    std::vector<double> m_KickShift, m_KickAhead, m_KickKinetic;

    // On a grid of one velocity field, where the bodies are about to meet
    // shows only in its velocities: the speeds at which neighbouring nodes
    // of the root lattice close, marked at the end of each step (and, for
    // the first, from the bodies mapped onto the grid), for the next step's
    // scan. Fastest and Slowest (the largest velocity component and the
    // lowest sound speed of the last scan) bound the closings that count;
    // while none can (slow runs) nothing is marked.
    CContactApproach m_Closing;
    bool m_ClosingMarked = false;
    double m_Fastest = 0.0, m_Slowest = 1.0e30;
    // Marks the closings of the velocities the nodes hold.
    void MarkClosing(const CDomain& domain);
    // The marks of a step not taken yet: the bodies mapped onto the empty
    // grid, marked, and the grid left empty as found.
    void MarkClosingAhead(CDomain* domain);
};
