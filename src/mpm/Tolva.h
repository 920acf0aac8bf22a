#pragma once
// The job object of the solver library: runs one simulation job from an
// input file (".xmp") or continues one from a state file (".xq").
//
// run parses the input, builds the domain, opens the run log and the step
// listing, sets up the result writer, chooses and initialises the solver and
// calls its time loop. A second run continues the same solver (pause and
// resume). stop, save and the monitor reads may come from another thread
// while run is inside the time loop: stop asks the loop to return after its
// step; save hands the request to the loop, which writes the state file
// between two steps, and returns once the file is written.
//
// The first thirteen members are the interface the workbench reads and
// writes directly; their order is fixed.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <iosfwd>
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
        // The time loop stopped on an error (its CException passes on).
        StatusRunError = 5,
    };

    CTOLVAPP();
    ~CTOLVAPP();
    CTOLVAPP(const CTOLVAPP&) = delete;
    CTOLVAPP& operator=(const CTOLVAPP&) = delete;

    // Runs or continues the job; the outcome is in Status and ErrorMessage.
    // A CException raised by the solver's time loop sets StatusRunError and
    // its message, then passes through.
    void run(const char* path);
    // Loads a state file "<name>_<step>.xq"; true when the job can go on.
    bool load(const char* path);
    // Sets the job up from the parsed input; base is the input path without
    // its extension.
    bool Initial(std::string base);
    // Applies the settings of a further input file to a loaded job.
    void ReadRMPFile(std::string file, CDomain* domain, CWriteResult* result, CSolver* solver);
    // Has the solver write a state file (between two steps when the time
    // loop is running); the second form also gives the file's name.
    void save();
    void save(std::string& name);
    // Asks the running time loop to return after its current step.
    void stop();
    // The solver has reached its end time.
    bool finished();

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
    bool ConvertToH5PartOnly = false;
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
    // The time loop, with the hand-over of save requests.
    void Integrate();
    void PlacedError(unsigned line, const std::string& text);

    std::mutex m_LoopMutex;
    std::condition_variable m_SaveDone;
    bool m_LoopRunning = false;
    bool m_SaveRequested = false;
    // Step of the last state file written through save.
    std::uint32_t m_SaveStep = 0;
    std::atomic<bool> m_UserStop{false};
};
