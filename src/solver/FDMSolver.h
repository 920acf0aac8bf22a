#pragma once
// The finite-difference gas solver: the Euler equations of an ideal gas on
// the nodes of the regular background grid, from the built-in spherical
// blast, with the gas state appended as Tecplot zones to "result.plt" in the
// input file's folder at t = 0, every output interval (the PostProcessing
// time_interval) and the end time (the scheme's steps are cut short to land
// on these times). Before step 0 the run works out its steps, zones and
// bytes and refuses what would take more steps than the limit or more bytes
// than the disk has free. Every step is a status report: a line of the step
// listing and a row of the curve file with the time, the total mass and the
// total energy of the gas in the model box (the input's grid box). It uses
// no bodies or materials and keeps no restart records. The run can be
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

    // The base set-up, the step object, OutputInterval (the PostProcessing
    // "time_interval", or a tenth of the end time when none is given) and
    // the result file's path beside the input.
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

    // What a run will take, worked out before step 0 at the step of t = 0.
    struct RunPlan
    {
        double Step = 0.0;      // the scheme's step at t = 0
        double Steps = 0.0;     // to the end time at that step, landing on every output time
        double Zones = 0.0;     // t = 0, every output time before the end time, the end time
        double ZoneBytes = 0.0; // one zone of the result file (at most)
        double Bytes = 0.0;     // the result file whole with the listing's and curve file's rows
    };
    // The plan of a lattice of `nodes` nodes of spacing `cell`, node 0 at
    // `lowest`, whose largest |v| + c at t = 0 is signalSpeed.
    static RunPlan Plan(const unsigned (&nodes)[3], const double (&cell)[3], const double (&lowest)[3],
                        double endTime, double courant, double interval, double signalSpeed);
    // The steps a run of the built-in blast would take, from the grid box
    // (lo, hi) and cell of the input, when more than the limit: the
    // refusal's text; else an empty text. The input checker gives it too.
    static std::string StepLimitRefusal(const double (&lo)[3], const double (&hi)[3], const double (&cell)[3],
                                        bool gimp, double endTime, double courant, double interval);
    // The output interval of an input's time_interval.
    static double OutputIntervalOf(double timeInterval, double endTime)
    {
        return timeInterval > 0.0 ? timeInterval : 0.1 * endTime;
    }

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
    // Works out the run's plan from the initial state and throws the
    // refusal (on the console and in the log) when it would take more steps
    // than the limit or more bytes than the result file's disk has free.
    void RefuseWhatCannotEnd(std::ostream& log, CDomain* domain);

    // Output intervals passed since zone 0.
    std::uint32_t m_Zone = 0;
    bool m_ListingStarted = false;
};
