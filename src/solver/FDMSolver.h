#pragma once
// The finite-difference gas solver: the Euler equations of an ideal gas on
// the nodes of the regular background grid, from the built-in spherical
// blast, with the gas state appended as Tecplot zones to "result.plt" in the
// input file's folder at t = 0, every output interval and the end time (the
// steps land on these times). Every step is a status report: a line of the
// step listing and a row of the curve file with the time, the total mass and
// the total energy of the gas in the model box (the input's grid box). It
// uses no bodies or materials and keeps no restart records. The run can be
// paused (stop request), limited to a number of steps and interrupted like
// the other solver kinds; the current time advances after every step.

#include "solver/Solver.h"

#include <cstdint>
#include <string>

class CFDMStep;

class CFDMSolver : public CSolver
{
public:
    const char* KindName() const override { return "gas"; }
    bool BodiesOnGrid() const override { return false; }
    CFDMSolver();
    ~CFDMSolver() override;

    // The base set-up, the step object, OutputInterval (the Console
    // "print_time", or a tenth of the end time when none is given) and the
    // result file's path beside the input.
    void Initial(CParseXMP* input, std::ostream& log, int testSteps, CDomain* domain) override;
    // The time loop. Throws CException when the result file cannot be
    // written, the gas state turns non-physical or the step size vanishes.
    void TimeIntegration(std::ostream& log, std::ostream& sta, CDomain* domain, CWriteResult* result) override;
    // No restart records: nothing is written or read.
    bool Serialize(CDatabaseFile&) override { return true; }
    bool Unserialize(CDatabaseFile&) override { return true; }
    // Not used by the time loop.
    double TimeStepSize(CDomain*) override { return 0.0; }

    // The stable step size for Courant number courant.
    double TimeStep(CDomain* domain, double courant);
    // One time step of size dt.
    void ComputationalProcess(CDomain* domain, double dt);

    // Why an input that asks for this solver cannot be run by it (the input
    // error line), or an empty text when it can.
    static std::string InputRefusal(const CParseXMP& input);

    // Owned.
    CFDMStep* Step = nullptr;
    // Simulated time between two zones of the result file.
    double OutputInterval = 0.0;

protected:
    // Sets the initial gas state: the built-in blast.
    virtual void InitialState(CDomain* domain);

private:
    // One status report: the step listing's line (its header first) and the
    // curve file's row of time, total mass and total energy.
    void Report(std::ostream& sta, CDomain* domain, CWriteResult* result, double t);

    double NextOutputTime() const { return (m_Zone + 1) * OutputInterval; }

    // Output intervals passed since zone 0.
    std::uint32_t m_Zone = 0;
    bool m_ListingStarted = false;
};
