#pragma once
// Base of every time integrator: the run's time state, the switches of the
// Solution section, two stopwatches, the control flags the driver and the
// workbench use, and the monitor data the workbench draws while a run goes
// on. Also the shared step-size control, status report, step listing
// (".sta") and warnings.
//
// Threads: the solver runs on the job thread. Another thread (the
// workbench's) may read CurrentTime (atomic) and MonitorEndTime, set
// StopRequested and FrameRequest (atomic), and read the series and the frame
// queue through CopySeries / TakeFrame, which lock the monitor mutex and hand
// out copies. FrameParticleNum and FrameBodyNum are written under the same
// lock and released with FrameRequest.

#include "solver/ConservationWatch.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <list>
#include <mutex>
#include <string>
#include <vector>

class CException;

class CParseXMP;
class CDomain;
class CWriteResult;
class CDatabaseFile;
class Clock;
class CMPMContact;

// One particle of a monitor frame (32 bytes).
struct MonitorParticle
{
    double x = 0.0, y = 0.0, z = 0.0;
    std::int32_t body = 0;
    std::int32_t unused = 0;
};

// One point of a monitor series.
struct MonitorPoint
{
    float time = 0.0f;
    float value = 0.0f;
};

// The ".sta" step listing: one header and one data line per report, fields
// 13 characters wide. The writer's last-step line uses the same formatter.
namespace StaFormat {
// Header line (with its line break).
void WriteHeader(std::ostream& sta, const CDomain* domain, bool memory, bool cellShare);
// Data line (with its line break). memoryMB and cellShare are written only
// when their switches are on.
void WriteLine(std::ostream& sta, const CDomain* domain, std::uint32_t step, double time, bool memory,
               double memoryMB, bool cellShareOn, double cellShare);
// Share of the grid's cells that exist and hold particles.
double OccupiedCellShare(const CDomain* domain);
} // namespace StaFormat

class CSolver
{
public:
    CSolver();
    virtual ~CSolver();
    CSolver(const CSolver&) = delete;
    CSolver& operator=(const CSolver&) = delete;

    virtual void Initial(CParseXMP* input, std::ostream& log, int testSteps, CDomain* domain);
    virtual void TimeIntegration(std::ostream& log, std::ostream& sta, CDomain* domain, CWriteResult* result) = 0;
    // The solver's own record ("CSolution"): the base version writes and
    // reads the CSolver record.
    virtual bool Serialize(CDatabaseFile& file);
    virtual bool Unserialize(CDatabaseFile& file);
    // A restart database can continue this solver kind.
    virtual bool HasRestartRecord() const { return false; }
    // The kind writes fragment statistics (the explicit MPM solver only).
    virtual bool CountsFragments() const { return false; }
    // Bodies reach the kind's background grid (the finite element solver
    // moves its nodes without it).
    virtual bool BodiesOnGrid() const { return true; }
    // The kind maps the nodes of its bar and membrane bodies to its grid as
    // it maps particles (their values belong in the grid's results).
    virtual bool StructuresOnGrid() const { return false; }
    // The kind's grid results hold its hexahedron bodies' nodes as the
    // hybrid kind's hold its bar and membrane nodes (the coupled kind maps
    // only their surface to its grid, for the contact).
    virtual bool HexahedraOnGrid() const { return false; }
    // The kind's name in messages ("finite element", "coupled", ...).
    virtual const char* KindName() const { return "explicit MPM"; }
    // The warning of a kind that writes no restart database: "*** Warning ***
    // The <kind> solver writes no restart database; the restart output is
    // switched off".
    std::string NoRestartWarning() const;
    // At set-up: a kind that writes no restart database switches a requested
    // restart output off, with the warning on the console and in log.
    void SwitchOffRestartOutput(CWriteResult* result, std::ostream& log);
    // The warning on the console and, when given, in log (a restart database
    // asked of a kind that writes none: Ctrl-C, a save request).
    void RestartOutputRefused(std::ostream* log) const;
    // While loading a database: the number of materials of the model read
    // before the solution records.
    std::uint32_t MaterialLimitWhileLoading() const { return RestoreMaterialLimit; }
    // Writes the writer's database of IStep (CWriteResult::DatabaseName):
    // the header, the writer, the domain and the solver. The file appears under its name only when every write
    // succeeded; otherwise a placed error goes to the console and the result
    // is false.
    virtual bool SaveData(CDomain* domain, CWriteResult* result);
    // A database the run itself is due to write (its restart interval, a
    // boundary stop, the last step after an interrupt): SaveData, and when
    // the file could not be written its name joins UnwrittenDatabases.
    bool SaveDueDatabase(CDomain* domain, CWriteResult* result);
    // The databases the run was due to write but could not, in order; the
    // run driver reports and clears them when the run returns.
    std::vector<std::string> UnwrittenDatabases;
    // Reads "<base>_<step>.xq" into a fresh domain, the writer and this
    // solver; false, after a message, for a missing, foreign or damaged file.
    virtual bool LoadData(CDomain* domain, CWriteResult* result, unsigned step);
    virtual void ReportSolutionStatus(CDomain* domain, CWriteResult* result, std::ostream& log, std::ostream& sta,
                                      double soundSpeed);
    virtual void OutputWarningInformation(CDomain* domain, double allowedDrift, double referenceEnergy,
                                          std::ostream& log);
    virtual double TimeStepSize(CDomain* domain) = 0;
    virtual void SolutionInitial(std::ostream& log, CDomain* domain, CWriteResult* result);
    virtual void SetTimeStep(std::ostream& log, CDomain* domain);
    virtual void OperationForStep0(std::ostream& log, std::ostream& sta, CDomain* domain, CWriteResult* result);

    std::uint32_t getIStep() const { return IStep; }
    float getCurrentTime() const { return static_cast<float>(CurrentTime.load(std::memory_order_relaxed)); }
    float getEndTime() const { return static_cast<float>(EndTime); }
    float getStatisticTime() const { return StatisticTime; }
    float getViewTime() const { return ViewTime; }

    // Monitor access for another thread: copies of the six series.
    void CopySeries(std::list<MonitorPoint>& total, std::list<MonitorPoint>& kinetic,
                    std::list<MonitorPoint>& internal, std::list<MonitorPoint>& momentumX,
                    std::list<MonitorPoint>& momentumY, std::list<MonitorPoint>& momentumZ) const;
    // Takes the particle frame when one is ready (FrameRequest clear): moves
    // the queue into frame, sets the counts and returns true. False while
    // the solver has not handed over a frame.
    bool TakeFrame(std::deque<MonitorParticle>& frame, std::uint32_t& particleNum, std::uint32_t& bodyNum);
    // Asks for the next frame.
    void RequestFrame() { FrameRequest.store(true, std::memory_order_release); }

    // Stream of console lines (standard output by default).
    void SetConsole(std::ostream& os) { Console = &os; }

    std::uint32_t IStep = 0;
    std::uint16_t DTControlBody = 0;
    std::uint32_t DTControlParticle = 0;
    double ReportTime = 0.0;
    double EndTime = 0.0;
    double DTScale = 0.0;
    double DTn = 0.0;
    double DTn1 = 0.0;
    double DTn1h = 0.0;
    double DTx = 0.0;
    std::int32_t NTestSteps = 0;
    bool teststeps = false;
    std::atomic<double> CurrentTime{0.0};
    double MaxWaveSpeed = 0.0;
    // The speed of the point that sets the step, as the step counts it
    // (its largest velocity component, 0 where the step takes cp alone),
    // for the kinds that know it; below 0 the log reads |v| as what the
    // step's wave speed has beyond the point's cp.
    double ControlPointSpeed = -1.0;
    std::string IntegrationTitle = "explicit";
    std::uint8_t Integration = 1;
    double SpecifiedDT = 0.0;
    bool FixedDT = false;
    bool NotConsiderVisForCp = false;
    bool WarnIE = false;
    bool WarnVol = false;
    std::uint32_t CounterWarnIE = 0;
    std::uint32_t CounterWarnVol = 0;
    std::uint8_t WarnLevel = 0;
    double EnergyFraction = 0.0;
    Clock* TotalTime;
    Clock* TotalTimeWithoutIO;
    bool DampingOn = false;
    double Damping = 0.0;
    bool Finished = false;
    bool Started = false;
    // The run was continued from a state and has taken no step since: its
    // step's frame and state are those of the run that wrote the state.
    bool NoStepSinceState() const { return m_StateStep >= 0 && static_cast<std::int64_t>(IStep) == m_StateStep; }
    std::atomic<bool> StopRequested{false};
    bool Stopped = false;
    std::uint8_t Contact = 0;
    std::uint8_t StatisticLevel = 2;
    bool AdaptiveGrid = false;
    bool OutputMemory = false;
    float StatisticTime = 0.0f;
    float ViewTime = 0.0f;
    float MonitorEndTime = 0.0f;
    std::atomic<bool> FrameRequest{true};
    std::uint32_t FrameParticleNum = 0;
    std::uint32_t FrameBodyNum = 0;
    std::deque<MonitorParticle> FrameQueue;
    std::list<MonitorPoint> SeriesTotalEnergy;
    std::list<MonitorPoint> SeriesKineticEnergy;
    std::list<MonitorPoint> SeriesInternalEnergy;
    std::list<MonitorPoint> SeriesMomentumX;
    std::list<MonitorPoint> SeriesMomentumY;
    std::list<MonitorPoint> SeriesMomentumZ;
    // Guards the six series, the frame queue and its two counts.
    mutable std::mutex MonitorMutex;

    // Stops the run when the total energy, momentum or mass of the last
    // statistics is not finite.
    void CheckStateFinite(std::ostream& log, const CDomain* domain);
    // When above 0: the balance of energy and momentum every status report
    // keeps (Watch). A gain over the start plus the work done of
    // RunawayEnergyFactor - 1 of the energy in play that lasts, or twice
    // that at once, stops the run with an error (in a model with no source
    // of energy: a total energy over this many times its start).
    double RunawayEnergyFactor = 1.1;
    CConservationWatch Watch;

protected:
    // At a status report or the last row, after the step listing's row:
    // the watch's warnings on the console and in the log, and its stop
    // (StopRun). A step judged already is not judged again.
    void WatchBalance(CDomain* domain, std::ostream& log, std::ostream& sta);
    // The watch's closing lines: the largest drift of each balance it warned of.
    void WatchSummary(std::ostream& log);
    // The watch set up for the model and its reference taken from the
    // domain's statistics as they stand (the run's start).
    void StartWatch(CDomain* domain);
    // Around a loop's computation of one step: the watch books the work of
    // the loads the step applies at the present time over its velocity
    // step DTx.
    // WatchAfterStep returns the work booked.
    void WatchBeforeStep(CDomain* domain);
    double WatchAfterStep(CDomain* domain);
    // How the solver kind applies a body's load (for the watch).
    CConservationWatch::Kind m_WatchKind = CConservationWatch::Kind::Particle;
    // The step whose row the step listing holds last, and the last step the
    // watch judged (-1: none).
    std::int64_t m_StaRowStep = -1;
    // A run continued from a state writes its own step listing: its header
    // row comes before the first row, as at step 0.
    bool m_ListingHeaderDue = false;
    // The step of the state the run was continued from (-1: none).
    std::int64_t m_StateStep = -1;
    void WriteListingHeaderIfDue(std::ostream& sta, CDomain* domain, CWriteResult* result);
    std::int64_t m_WatchedStep = -1;
    // The finite element settings hold a rigid wall or a global boundary
    // condition.
    bool m_RigidWall = false;
    // The particles are stepped under USL, which loses the energy of a
    // deforming body (the watch says so past its share).
    bool m_SchemeLoses = false;
    // When a frame is asked for: the particles that are neither eroded nor
    // off the grid (position and body) into the frame queue, with the
    // counts, under the monitor lock; then clears FrameRequest.
    void RecordMonitorFrame(const CDomain* domain);
    // Unless the grid is fixed, lets the domain grow it for particles that
    // left it; a grown grid is reported in the log and created again.
    void ExpandGridIfNeeded(CDomain* domain, std::ostream& log);
    // When particles lie on the grid boundary: its lines on the console and
    // in the log, the state dumped (SaveData), the clocks stopped and Stopped
    // set; true then (the time loop returns).
    bool NearBoundaryDump(CDomain* domain, CWriteResult* result, std::ostream& log);
    // Statistics of the domain and the centroids of the rigid bodies.
    void SolutionStatistics(CDomain* domain);
    // First series point and first time step (the given step, or the
    // stable one times DTScale).
    void StartTimestep(std::ostream& log, CDomain* domain);
    // Ends a run that stops on an error: stops the clocks and, once a step
    // has been taken, writes the last-step output (no state file); then the
    // failure's line where it was not printed yet, on the console and in the
    // log, so that each ends on it.
    void EndFailedRun(std::ostream& log, std::ostream& sta, CDomain* domain, CWriteResult* result,
                      CException& failure);
    // Prints the failure's line on the console and in the log where it was
    // not printed yet, and marks it printed there.
    void ReportFailure(std::ostream& log, CException& failure) const;
    // SetTimeStep; when the step size stops the run, the run is ended
    // (EndFailedRun) before the exception goes on.
    void SetTimeStepOrEndRun(std::ostream& log, std::ostream& sta, CDomain* domain, CWriteResult* result);
    // Unless the step is fixed: SetTimeStepOrEndRun, then the largest
    // approach velocities of contact (when given), which limited this step,
    // are cleared for the next.
    void NextTimeStep(std::ostream& log, std::ostream& sta, CDomain* domain, CWriteResult* result,
                      CMPMContact* contact);
    // Sound speed of the particle, bar, membrane, hexahedron or shell that
    // set the step (DTControlBody, DTControlParticle); 0 when there is none.
    double ControlSoundSpeed(const CDomain* domain) const;
    // Throws message as a CException: the run cannot go on. The run's end
    // (EndFailedRun), or the job that catches it, prints it once on the
    // console and in the log after the run's last output.
    [[noreturn]] void StopRun(std::ostream& log, const std::string& message);
    // Stops the run when no particle set the wave speed of the step size
    // (none left in the grid with a finite state).
    void CheckParticlesInGrid(std::ostream& log);
    // Stops the run when DTn1 is not a positive finite number or would need
    // more than StepLimit steps to the end time; stepsLeft is the most steps
    // the run has left whatever the step size (a step limit that ends it
    // sooner), when known.
    void CheckStepSize(std::ostream& log, double stepsLeft = HUGE_VAL);
    // More steps than this to the end time: the run would never end.
    static constexpr double StepLimit = 1.0e8;
    // Reference energy of a time loop's drift warning and the drift allowed.
    struct EnergyReference
    {
        double E0 = 0.0;
        double Drift = 0.0;
    };
    // The start of a time loop: a started run resumes both clocks and takes
    // the domain's initial total energy as reference; a new one is set up
    // (SolutionInitial) and starts them.
    EnergyReference BeginTimeLoop(std::ostream& log, CDomain* domain, CWriteResult* result);
    // The part of a loop's step after the step size: warning counters
    // cleared, the clock without input/output stopped, and at step 0 the
    // reference energy and OperationForStep0.
    void BeginStepOutput(std::ostream& log, std::ostream& sta, CDomain* domain, CWriteResult* result,
                         EnergyReference& energy);
    // How a time loop writes its output before a step (see WriteStepOutput).
    struct StepOutputWay
    {
        // A monitor frame is recorded with every result output.
        bool MonitorFrame = false;
        // With contact on, the contact forces are gathered before every
        // status report.
        CMPMContact* ContactForces = nullptr;
        // A status report that stops the run ends it (EndFailedRun) before
        // the exception goes on.
        bool EndRunOnStop = false;
    };
    // The output of a time loop before the step at time now, in order: the
    // results when due, the restart database when due (SaveDatabaseIfDue),
    // and at a report time the status report, after which the test-step
    // count goes down.
    void WriteStepOutput(std::ostream& log, std::ostream& sta, CDomain* domain, CWriteResult* result, double now,
                         const StepOutputWay& way);
    // The end of a time loop that reached its end time: clocks stopped, the
    // last step's results written, Finished set.
    void FinishTimeLoop(std::ostream& log, std::ostream& sta, CDomain* domain, CWriteResult* result);
    // What a time loop does after its stop tests.
    enum class LoopStop { Continue, Return, Leave };
    // The restart-database output of a time loop at time now: when due,
    // SaveData and, when it wrote the file, its line on the console and in
    // the log; the next database time advances by the interval.
    void SaveDatabaseIfDue(CDomain* domain, CWriteResult* result, std::ostream& log, double now);
    // The stop tests after a step, in order: the test-step count (clocks
    // stopped, Stopped set, its line printed: Return), the process-wide
    // interrupt (database output switched on: Leave), a user stop before the
    // end time (clocks stopped, Stopped set, its line printed: Return).
    LoopStop StopTestsAfterStep(CWriteResult* result, std::ostream& log);
    // The end of a loop's step: the warnings, the time advanced by the step,
    // the step counted, then the stop tests.
    LoopStop EndStep(CDomain* domain, CWriteResult* result, std::ostream& log, const EnergyReference& energy);
    // The end of a step on a regular grid that follows the bodies: the grid
    // grown where they left it (ExpandGridIfNeeded), EndStep, and when the
    // run goes on and nearBoundaryStop, the near-boundary dump
    // (NearBoundaryDump: Return when it stopped the run).
    LoopStop EndGridStep(CDomain* domain, CWriteResult* result, std::ostream& log, const EnergyReference& energy,
                         bool nearBoundaryStop);

    // Appends one point to each series (under the monitor lock).
    void AppendMonitorPoint(const CDomain* domain);
    // Advances CurrentTime by dt (single writer: the job thread).
    void AdvanceTime(double dt)
    {
        CurrentTime.store(CurrentTime.load(std::memory_order_relaxed) + dt, std::memory_order_relaxed);
    }

    std::ostream* Console;

    // Restart records: the materials' viscosity sound-speed switch as saved
    // (set by SaveData for Serialize) and as restored (applied by LoadData).
    bool m_SoundSpeedSwitch = false;
    // While loading: the number of materials of the model read before the
    // solution records (no record may name more).
    std::uint32_t RestoreMaterialLimit = 0;
    // True when the restored times, step sizes and counters can be run on:
    // finite, a step size positive once a step was taken.
    bool StoredStateSound() const;
};
