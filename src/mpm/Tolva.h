#pragma once
// The job object of the solver library: runs one simulation job from an
// input file (".xmp") or continues one from a state file (".xq"). run
// parses, builds the domain, opens the log and listing, sets up the writer,
// chooses and initialises the solver and calls its time loop; a second run
// continues it (pause and resume). stop, save and ReadMonitor may come from
// another thread at any moment: stop makes the run return before its next
// step (asked before run begins, it holds the next run before its first);
// save has the loop write the state file between two steps and returns once
// it is written; ReadMonitor copies what the workbench's monitor shows. The
// three take the job lock that guards Solver, so no other thread touches a
// solver being built or freed. The workbench reads and writes the
// interface members below directly; their order is fixed.

#include "solver/Solver.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <fstream>
#include <iosfwd>
#include <list>
#include <memory>
#include <mutex>
#include <string>

class CDomain;
class CParseXMP;
class CSolver;
class CWriteResult;
class Clock;

class CTOLVAPP
{
public:
    enum RunStatus : std::int32_t {
        StatusRunning = -1,
        StatusOk = 0,
        StatusLoadError = 1,
        StatusParseError = 2,
        StatusInitError = 3,
        StatusBadExtension = 4,
        // The run failed after its set-up: the time loop stopped on an
        // error (its CException passes on), or it ran to its end but the
        // restart databases it was due to write could not all be written.
        StatusRunError = 5,
    };

    // What the workbench's monitor shows of the job, copied under the job lock.
    struct MonitorData
    {
        bool HasSolver = false;
        double CurrentTime = 0.0;
        float EndTime = 0.0f;
        std::list<MonitorPoint> TotalEnergy;
        std::list<MonitorPoint> KineticEnergy;
        std::list<MonitorPoint> InternalEnergy;
        std::list<MonitorPoint> MomentumX;
        std::list<MonitorPoint> MomentumY;
        std::list<MonitorPoint> MomentumZ;
        // A particle frame the solver had handed over (only when asked for).
        bool HasFrame = false;
        std::deque<MonitorParticle> Frame;
        std::uint32_t FrameParticleNum = 0;
        std::uint32_t FrameBodyNum = 0;
    };

    CTOLVAPP();
    ~CTOLVAPP();
    CTOLVAPP(const CTOLVAPP&) = delete;
    CTOLVAPP& operator=(const CTOLVAPP&) = delete;

    // Runs or continues the job; the outcome is in Status and ErrorMessage.
    // A CException raised by the solver's time loop sets StatusRunError and
    // its message, then passes through. A run log or step listing that could
    // not be written whole (a full disk) ends the run as failed as well,
    // naming the file, once the time loop has returned.
    void run(const char* path);
    // Loads a state file "<name>_<step>.xq"; true when the job can go on.
    bool load(const char* path);
    // Sets the job up from the parsed input; base is the input path without
    // its extension.
    bool Initial(std::string base);
    // Applies the settings of a further input file to a loaded job.
    void ReadRMPFile(std::string file, CDomain* domain, CWriteResult* result, CSolver* solver);
    // Has the solver write a state file (between two steps when the time
    // loop is running); the second form also gives the file's name, or
    // leaves it empty when there is no solver yet or the file could not be
    // written.
    void save();
    void save(std::string& name);
    // Why the last save request wrote no file when the solver kind writes
    // no restart database (its warning line); empty otherwise.
    std::string saveRefusal();
    // Asks the run to return before its next step: the one going on, or the
    // next one when none is. A stop acted on is used up: the run after it
    // goes on (resume).
    void stop();
    // The solver has reached its end time (job thread only).
    bool finished();
    // The last run returned because it acted on a stop (a pause), not at
    // the end of the job (job thread, after run).
    bool pausedByStop() const { return m_LastRunPaused; }
    // False when the job has no solver yet. Otherwise copies the time, the
    // end time and the six series into data and, with takeFrame, moves a
    // waiting particle frame there and asks for the next one.
    bool ReadMonitor(MonitorData& data, bool takeFrame);

    // Closes the run log and the step listing: false, with ErrorMessage and
    // the line on the console naming them, when either could not be written
    // whole (also by its last write at the close). The console program
    // calls it before it ends.
    bool CloseLogs();

    // Interrupt-signal handler: raises the process's interrupt flag.
    static void sig_int(int signal);
    // Allocation-failure handler: prints the memory texts and throws
    // std::bad_alloc, which run turns into status 3.
    static void out_of_memory();

    // --- the job's interface members, in this order ---
    Clock* RunClock = nullptr;
    std::ofstream OutFile;
    std::ofstream StaFile;
    CDomain* Domain = nullptr;
    CWriteResult* Result = nullptr;
    CSolver* Solver = nullptr;
    std::int32_t Status = StatusRunning;
    std::string ErrorMessage;
    CParseXMP* Parser = nullptr;
    std::string DynaExportFile;
    std::string RestartInputFile;
    std::int32_t TestSteps = 0;

    // The last run's time loop ended on the interrupt signal.
    bool Interrupted = false;
    // Console of the job's messages (standard output by default; not owned).
    std::ostream* Console;

private:
    // Releases what a job holds: clock, writer, domain, solver, parser, and
    // closes both streams.
    void ReleaseJob();
    // Opens a log stream with the job's number format.
    bool OpenLog(std::ofstream& file, const std::string& path);
    // Flushes the run log and the step listing (closes them with close) and
    // gives the line naming those a write to which has failed since they
    // were opened, or an empty text when both are whole. A file is named
    // once.
    std::string IncompleteLogs(bool close);
    // The time loop, with the hand-over of save requests.
    void Integrate();
    // Prints how often each repeated warning of the materials came up.
    void ReportRepeatedWarnings();
    void PlacedError(unsigned line, const std::string& text);
    // Writes the state file, or answers with the warning (console and run
    // log) when the solver kind writes none. Under m_LoopMutex.
    bool SaveState();
    // Sends the domain's error lines to the job's console when the job has
    // one of its own (else to standard error), and into the run log.
    void RouteModelErrors();

    // The model's error stream: its lines go where the job shows them
    // (RouteModelErrors) and into the run log.
    std::unique_ptr<std::ostream> m_ModelErrors;

    // Paths of the run log and the step listing as opened, and whether a
    // failed write to them has been reported.
    std::string m_OutPath;
    std::string m_StaPath;
    bool m_OutReported = false;
    bool m_StaReported = false;

    std::mutex m_LoopMutex;
    std::condition_variable m_SaveDone;
    bool m_LoopRunning = false;
    bool m_SaveRequested = false;
    bool m_SaveOk = false;
    std::string m_SaveRefusal;
    // Step of the last state file written through save.
    std::uint32_t m_SaveStep = 0;
    // Stops asked for and stops acted on (under m_LoopMutex): a stop is
    // pending while they differ.
    std::uint64_t m_StopsAsked = 0;
    std::uint64_t m_StopsActed = 0;
    bool m_LastRunPaused = false;
};
