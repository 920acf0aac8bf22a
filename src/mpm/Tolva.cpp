#include "mpm/Tolva.h"
#include "mpm/OutputPath.h"

#include "domain/AGrid.h"
#include "domain/ConsoleStream.h"
#include "domain/Domain.h"
#include "domain/Exception.h"
#include "input/ParseXMP.h"
#include "input/SetUpRefusals.h"
#include "material/MatGeneric.h"
#include "mpm/Clock.h"
#include "mpm/Platform.h"
#include "mpm/WriteResult.h"
#include "solver/AMPMSolver.h"
#include "solver/FDMSolver.h"
#include "solver/FEMSolver.h"
#include "solver/FEMPSolver.h"
#include "solver/HybridFEMPSolver.h"
#include "solver/ImplicitMPMSolver.h"
#include "solver/MPMSolver.h"
#include "solver/Solver.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <iostream>
#include <new>
#include <sstream>
#include <vector>

namespace {

const char* const kSourcePath = "src/mpm/Tolva";

void SetNumberFormat(std::ostream& s)
{
    s.setf(std::ios::scientific, std::ios::floatfield);
    s.setf(std::ios::right, std::ios::adjustfield);
    s.precision(4);
}

// Text after the last separator ("/" or "\") of a path.
std::string FileNameOf(const std::string& path)
{
    const std::size_t sep = path.find_last_of("/\\");
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

bool EndsWith(const std::string& text, const char* end)
{
    const std::size_t n = std::strlen(end);
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

bool IsRegularFile(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// The step of a state file's name as the run writes it: decimal digits, no
// leading zero, within the step counter's range.
bool StepOfStateName(const std::string& text, unsigned& step)
{
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos ||
        (text[0] == '0' && text.size() > 1))
        return false;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (value > 0xFFFFFFFFull)
        return false;
    step = static_cast<unsigned>(value);
    return true;
}

// Folder of the input file, as its relative point-file names are completed:
// the text up to its last "/", or without one up to its last "\", or "Null".
std::string InputFolderOfJob(const std::string& path)
{
    std::size_t sep = path.find_last_of('/');
    if (sep == std::string::npos)
        sep = path.find_last_of('\\');
    return sep == std::string::npos ? std::string("Null") : path.substr(0, sep + 1);
}

// A stream whose text goes to two streams.
class TeeBuffer : public std::streambuf
{
public:
    TeeBuffer(std::ostream& first, std::ostream& second) : m_First(first), m_Second(second) {}

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        m_First.put(ch);
        m_Second.put(ch);
        return c;
    }
    std::streamsize xsputn(const char* text, std::streamsize n) override
    {
        m_First.write(text, n);
        m_Second.write(text, n);
        return n;
    }
    int sync() override
    {
        m_First.flush();
        m_Second.flush();
        return 0;
    }

private:
    std::ostream& m_First;
    std::ostream& m_Second;
};

class TeeStream : public std::ostream
{
public:
    TeeStream(std::ostream& first, std::ostream& second) : std::ostream(nullptr), m_Buffer(first, second)
    {
        rdbuf(&m_Buffer);
    }

private:
    TeeBuffer m_Buffer;
};

} // namespace

CTOLVAPP::CTOLVAPP() : Console(&std::cout) {}

CTOLVAPP::~CTOLVAPP()
{
    ReleaseJob();
}

void CTOLVAPP::ReleaseJob()
{
    // save and stop may look at the job from another thread.
    std::lock_guard<std::mutex> lock(m_LoopMutex);
    delete RunClock;
    RunClock = nullptr;
    delete Result;
    Result = nullptr;
    delete Domain;
    Domain = nullptr;
    m_ModelErrors.reset();
    delete Solver;
    Solver = nullptr;
    delete Parser;
    Parser = nullptr;
    if (OutFile.is_open())
        OutFile.close();
    OutFile.clear();
    if (StaFile.is_open())
        StaFile.close();
    StaFile.clear();
}

void CTOLVAPP::PlacedError(unsigned line, const std::string& text)
{
    *Console << "MPM Error in " << kSourcePath << " line " << line << " (" << text << ")" << "\n";
}

bool CTOLVAPP::OpenLog(std::ofstream& file, const std::string& path)
{
    if (file.is_open())
        file.close();
    file.clear();
    if (&file == &OutFile) {
        m_OutPath = path;
        m_OutReported = false;
    } else if (&file == &StaFile) {
        m_StaPath = path;
        m_StaReported = false;
    }
    int error = 0;
    if (!OutputPath::OpenStream(file, path, std::ios::out | std::ios::trunc, error)) {
        *Console << "*** Error *** Can't open the file '" << path << "'" << OutputPath::OpenCause(error) << std::endl;
        return false;
    }
    SetNumberFormat(file);
    return true;
}

std::string CTOLVAPP::IncompleteLogs(bool close)
{
    // A stream whose write failed keeps its failed state: one look after the
    // last write (the flush or the close writes what is still buffered)
    // tells whether the whole file reached the disk.
    auto incomplete = [close](std::ofstream& file, bool& reported) {
        if (!file.is_open())
            return false;
        file.flush();
        if (close)
            file.close();
        if (!file.good() && !reported) {
            reported = true;
            return true;
        }
        return false;
    };
    // A FIFO's writes fail when its reader goes away, a file's when the disk
    // refuses them.
    bool fifos = true;
    std::vector<std::string> names;
    if (incomplete(OutFile, m_OutReported)) {
        names.push_back("the run log '" + m_OutPath + "'");
        fifos = fifos && OutputPath::IsFifo(m_OutPath);
    }
    if (incomplete(StaFile, m_StaReported)) {
        names.push_back("the step listing '" + m_StaPath + "'");
        fifos = fifos && OutputPath::IsFifo(m_StaPath);
    }
    if (names.empty())
        return std::string();
    names[0][0] = 'T';
    return "*** Error *** " + names[0] + (names.size() > 1 ? " and " + names[1] + " were" : std::string(" was")) +
           " not written whole: " + (fifos ? OutputPath::ReaderGoneReason : "a write to the disk failed");
}

bool CTOLVAPP::CloseLogs()
{
    const std::string line = IncompleteLogs(true);
    if (line.empty())
        return true;
    ErrorMessage = Status == StatusRunError && !ErrorMessage.empty() ? ErrorMessage + "\n" + line : line;
    *Console << line;
    Status = StatusRunError;
    return false;
}

void CTOLVAPP::sig_int(int)
{
    Platform::SetInterruptRequested(true);
}

void CTOLVAPP::out_of_memory()
{
    Platform::OutOfMemoryHandler();
}

// ---------------------------------------------------------------------------
// run

void CTOLVAPP::run(const char* path)
{
    // Whatever the model's parts print goes to this job's console.
    Tolva::ScopedConsoleStream console(Console);
    std::string p = path ? path : "";
    Interrupted = false;
    m_LastRunPaused = false;
    // Whatever way the run returns, the stops asked for until then are used
    // up: they concerned this run.
    struct StopsUsedUp
    {
        CTOLVAPP* app;
        ~StopsUsedUp()
        {
            std::lock_guard<std::mutex> lock(app->m_LoopMutex);
            app->m_StopsActed = app->m_StopsAsked;
        }
    } stopsUsedUp{this};

    if (!Solver) {
        // ".xmp" and ".xq" are the extensions of a job's files; any other
        // name, dots and all, is the case's base name and gets ".xmp" (a
        // missing input file is refused by the parser, naming it). Only an
        // existing file of another kind, given without an input file of its
        // name beside it, has a wrong extension.
        const std::string name = FileNameOf(p);
        std::string ext;
        if (EndsWith(name, ".xmp")) {
            ext = "xmp";
        } else if (EndsWith(name, ".xq")) {
            ext = "xq";
        } else {
            const std::size_t dot = name.find_last_of('.');
            if (dot != std::string::npos && IsRegularFile(p) && !IsRegularFile(p + ".xmp")) {
                ext = name.substr(dot + 1);
            } else {
                p += ".xmp";
                ext = "xmp";
            }
        }
        const std::string fileName = FileNameOf(p);

        // A new attempt starts from nothing: what an earlier failed attempt
        // left is released first.
        ReleaseJob();

        if (ext == "xq") {
            bool ok = false;
            try {
                ok = load(p.c_str());
            } catch (const std::bad_alloc&) {
                ReleaseJob();
                ErrorMessage = "*** Error *** Memory exhausted !";
                *Console << ErrorMessage << std::endl;
                Status = StatusLoadError;
                return;
            }
            if (!ok) {
                // A modification file that failed has set its own status and message.
                if (Status != StatusParseError && Status != StatusInitError) {
                    ErrorMessage = "Error in loading state file '" + fileName + "' !";
                    *Console << ErrorMessage;
                    if (OutFile.is_open())
                        OutFile << ErrorMessage;
                    Status = StatusLoadError;
                }
                // A failed load leaves no usable solver: the next run repeats it.
                ReleaseJob();
                return;
            }
        } else if (ext == "xmp") {
            Parser = new CParseXMP;
            Parser->setFile(p);
            Parser->InputFolder = InputFolderOfJob(p);
            if (!Parser->parse()) {
                // A refused value is a model that cannot be built.
                const bool valueError = Parser->ValueError;
                delete Parser;
                Parser = nullptr;
                ErrorMessage = "Error in parsing input data file '" + fileName + "' !";
                *Console << ErrorMessage;
                Status = valueError ? StatusInitError : StatusParseError;
                return;
            }
            bool ok = false;
            bool memory = false;
            try {
                ok = Initial(p.substr(0, p.size() - ext.size() - 1));
            } catch (const CException& e) {
                // Printed once: where it was raised, or here.
                if (!e.OnConsole)
                    *Console << FailureLine(e.Message) << std::endl;
                if (OutFile.is_open() && !e.InLog)
                    OutFile << FailureLine(e.Message) << std::endl;
            } catch (const std::bad_alloc&) {
                memory = true;
            }
            delete Parser;
            Parser = nullptr;
            if (!ok) {
                ErrorMessage = memory ? "*** Error *** Memory exhausted !" : "Error in initializing Tolva !";
                *Console << ErrorMessage;
                if (OutFile.is_open())
                    OutFile << ErrorMessage;
                ReleaseJob();
                Status = StatusInitError;
                return;
            }
        } else {
            ErrorMessage = "Invalid file extension: " + ext;
            PlacedError(__LINE__, ErrorMessage);
            Status = StatusBadExtension;
            return;
        }
    }

    if (Solver->Finished)
        return;
    try {
        Integrate();
        ReportRepeatedWarnings();
    } catch (CException& e) {
        ReportRepeatedWarnings();
        ErrorMessage = e.Message;
        // The run's end has printed it, unless it arose outside a step:
        // then here, once.
        if (!e.OnConsole)
            *Console << FailureLine(e.Message) << std::endl;
        if (OutFile.is_open() && !e.InLog)
            OutFile << FailureLine(e.Message) << std::endl;
        e.Shown(true, true);
        // The logs a full disk has cut are named too, not only the file
        // whose failure stopped the loop.
        const std::string logs = IncompleteLogs(false);
        if (!logs.empty()) {
            *Console << logs << std::endl;
            ErrorMessage += "\n" + logs;
        }
        Status = StatusRunError;
        throw;
    } catch (const std::bad_alloc&) {
        ErrorMessage = "*** Error *** Memory exhausted !";
        *Console << ErrorMessage << std::endl;
        if (OutFile.is_open())
            OutFile << ErrorMessage << std::endl;
        ReleaseJob();
        Status = StatusInitError;
        return;
    }
    // A paused or finished job's logs are complete on disk, or named below
    // once the job returns other than for a pause.
    OutFile.flush();
    StaFile.flush();
    const std::string logs = m_LastRunPaused ? std::string() : IncompleteLogs(false);
    if (Platform::InterruptRequested()) {
        // The loop has acted on the interrupt; later jobs start clean.
        Platform::SetInterruptRequested(false);
        Interrupted = true;
    }
    Status = StatusOk;
    // The run went on without the databases it could not write; now that it
    // returns (not for a pause) it ends as failed, naming them last.
    if (!m_LastRunPaused && !Solver->UnwrittenDatabases.empty()) {
        const std::vector<std::string>& missing = Solver->UnwrittenDatabases;
        std::string names;
        for (const std::string& name : missing)
            names += (names.empty() ? "'" : ", '") + name + "'";
        ErrorMessage = std::string("*** Error *** The restart database") + (missing.size() > 1 ? "s " : " ") + names +
                       (missing.size() > 1 ? " were" : " was") + " not written";
        *Console << ErrorMessage;
        if (OutFile.is_open())
            OutFile << ErrorMessage << std::endl;
        Solver->UnwrittenDatabases.clear();
        Status = StatusRunError;
    }
    // Likewise a run log or step listing that lost a write: the run has gone
    // on without it and ends as failed, naming it.
    if (!logs.empty()) {
        if (Status == StatusRunError)
            *Console << std::endl;
        *Console << logs;
        ErrorMessage = Status == StatusRunError ? ErrorMessage + "\n" + logs : logs;
        Status = StatusRunError;
    }
}

void CTOLVAPP::Integrate()
{
    {
        std::lock_guard<std::mutex> lock(m_LoopMutex);
        // A stop asked while the run parsed or set up, or before it began,
        // holds the job before its next step.
        if (m_StopsActed != m_StopsAsked) {
            m_StopsActed = m_StopsAsked;
            m_LastRunPaused = true;
            return;
        }
        Solver->StopRequested = false;
        Solver->Stopped = false;
        m_LoopRunning = true;
    }
    // The loop left by an exception: a waiting save cannot be served.
    struct LoopEnd
    {
        CTOLVAPP* app;
        ~LoopEnd()
        {
            std::lock_guard<std::mutex> lock(app->m_LoopMutex);
            if (!app->m_LoopRunning)
                return;
            app->m_LoopRunning = false;
            if (app->m_SaveRequested) {
                app->m_SaveRequested = false;
                app->m_SaveOk = false;
                app->m_SaveDone.notify_all();
            }
        }
    } end{this};

    for (;;) {
        if (RunClock)
            RunClock->Resume();
        Solver->TimeIntegration(OutFile, StaFile, Domain, Result);

        std::lock_guard<std::mutex> lock(m_LoopMutex);
        bool leave = true;
        if (m_SaveRequested) {
            // A save request stopped the loop between two steps: write the
            // state file, then go on unless the run has ended for another
            // reason.
            m_SaveOk = SaveState();
            m_SaveStep = Solver->IStep;
            m_SaveRequested = false;
            m_SaveDone.notify_all();
            const bool testLimit = Solver->teststeps && Solver->NTestSteps == 0;
            leave = Solver->Finished || !Solver->Stopped || testLimit || Platform::InterruptRequested();
        }
        if (m_StopsActed != m_StopsAsked) {
            m_StopsActed = m_StopsAsked;
            m_LastRunPaused = !Solver->Finished;
            leave = true;
        }
        if (leave) {
            // Decided under the lock, so a save asked for from now on is
            // carried out at once by save itself.
            m_LoopRunning = false;
            return;
        }
        Solver->StopRequested = false;
        Solver->Stopped = false;
    }
}

// ---------------------------------------------------------------------------
// Set-up

void CTOLVAPP::RouteModelErrors()
{
    // A job with a console of its own (a run inside the workbench) gets the
    // model's refusals there, so that it can show them; the console program
    // keeps them on standard error. Either way the run log holds them, before
    // the line that ends the run.
    if (!Domain)
        return;
    std::ostream& shown = Console && Console != &std::cout ? *Console : std::cerr;
    m_ModelErrors.reset(new TeeStream(shown, OutFile));
    Domain->ErrorStream = m_ModelErrors.get();
}

bool CTOLVAPP::Initial(std::string base)
{
    RunClock = new Clock;
    RunClock->Start();
    Platform::InstallInterruptHandler();

    // The step listing and the result files are opened once the set-up has
    // passed: a run refused before its first step leaves those of an earlier
    // run as they were, its refusal on the console and in the run log.
    if (!OpenLog(OutFile, base + ".out"))
        return false;
    SetNumberFormat(*Console);
    PrintBanner(OutFile);
    Platform::InstallOutOfMemoryHandler();

    Domain = new CDomain;
    RouteModelErrors();
    Result = new CWriteResult(base, 0, false, true);

    CParseXMP::SolutionProp& solution = Parser->Solution;
    // Any other text runs the USF scheme: a misspelt name is shown.
    if (solution.algorithm != "USF" && solution.algorithm != "MUSL" && solution.algorithm != "USL") {
        const std::string warning = "+++ Warning +++  Solution algorithm '" + solution.algorithm +
                                    "' is none of USF, MUSL, USL: the USF scheme runs";
        *Console << warning << std::endl;
        OutFile << warning << std::endl;
    }
    if (solution.RequestFDM) {
        const std::string refusal = CFDMSolver::InputRefusal(*Parser);
        if (!refusal.empty()) {
            *Console << refusal << std::endl;
            OutFile << refusal << std::endl;
            return false;
        }
    }
    const std::size_t grids = Parser->Grids.size();
    if (grids == 0) {
        const char* refusal = "*** Input Error *** The input has no Grid element";
        *Console << refusal << std::endl;
        OutFile << refusal << std::endl;
        return false;
    }
    if (grids >= 2) {
        *Console << "*** Input Error *** Models of several grids are not available yet" << std::endl;
        OutFile << "*** Input Error *** Models of several grids are not available yet" << std::endl;
        return false;
    }
    const bool adaptive = Parser->Grids[0].CellType == "adaptive";
    if (adaptive || solution.AdaptiveExplicit) {
        // The adaptive solver runs on the adaptive grid only, without the
        // near-boundary stop or grid contact.
        const char* refusal = nullptr;
        if (!adaptive || !solution.AdaptiveExplicit)
            refusal = SetUpRefusal::AdaptiveGridAndSolverTogether();
        else if (solution.Integration.compare(0, 4, "impl") == 0)
            refusal = SetUpRefusal::ImplicitNeedsRegularGrid();
        else if (solution.near_boundary_stop)
            refusal = "*** INPUT ERROR *** near_boundary_stop needs a regular grid";
        if (refusal) {
            *Console << refusal << std::endl;
            OutFile << refusal << std::endl;
            return false;
        }
        if (!Domain->InitialAdaptive(Parser, OutFile, false))
            return false;
        if (Domain->AGrid->Contact) {
            refusal = "*** INPUT ERROR *** Contact is not available on the adaptive grid";
            *Console << refusal << std::endl;
            OutFile << refusal << std::endl;
            return false;
        }
    } else if (!Domain->Initial(Parser, OutFile, false)) {
        return false;
    }

    if (!DynaExportFile.empty() && !Domain->ExportForDyna(DynaExportFile))
        return false;
    // Only the explicit solver's step holds a free particle body's light
    // nodes under USL; the others are refused it before step 0.
    if (solution.algorithm == "USL" && solution.Integration.compare(0, 4, "impl") != 0 &&
        (adaptive || (solution.UseHybridSolver && solution.HasParticleBodies))) {
        const std::string refusal = SetUpRefusal::UslNotOffered(adaptive ? "adaptive solver" : "hybrid solver");
        *Console << refusal << std::endl;
        OutFile << refusal << std::endl;
        return false;
    }

    std::unique_ptr<CSolver> solver;
    if (adaptive) {
        solver.reset(new CAMPMSolver);
    } else if (solution.Integration.compare(0, 4, "impl") == 0) {
        if (solution.UseImplicitSolver)
            solver.reset(new CImplicitMPMSolver);
    } else if (solution.UseMPMSolver) {
        solver.reset(new CMPMSolver);
    } else if (solution.UseFEMSolver) {
        solver.reset(new CFEMSolver);
    } else if (solution.UseFEMPSolver) {
        solver.reset(new CFEMPSolver);
    } else if (solution.UseHybridSolver) {
        solver.reset(new CHybridFEMPSolver);
    } else if (solution.UseFDMSolver) {
        solver.reset(new CFDMSolver);
    }
    // The writer leaves out the files the solver kind has nothing for.
    if (solver) {
        Result->RunSolver.Kind = solver->KindName();
        Result->RunSolver.CountsFragments = solver->CountsFragments();
        Result->RunSolver.BodiesOnGrid = solver->BodiesOnGrid();
        Result->RunSolver.StructuresOnGrid = solver->StructuresOnGrid();
        Result->RunSolver.HexahedraOnGrid = solver->HexahedraOnGrid();
    }
    Result->Initial(Parser, Domain, OutFile, false);
    if (!solver) {
        const char* refusal = "*** Input Error *** No solver fits the model: it has no body, and Solution RequestFDM "
                              "is not 1";
        *Console << refusal << std::endl;
        OutFile << refusal << std::endl;
        return false;
    }
    solver->Initial(Parser, OutFile, TestSteps, Domain);
    solver->SwitchOffRestartOutput(Result, OutFile);
    if (!OpenLog(StaFile, base + ".sta"))
        return false;
    Result->ReleaseFiles();
    {
        std::lock_guard<std::mutex> lock(m_LoopMutex);
        Solver = solver.release();
    }
    RunClock->Stop();
    return true;
}

void CTOLVAPP::ReportRepeatedWarnings()
{
    if (!Domain || !Domain->Materials)
        return;
    std::ostringstream counts;
    for (unsigned m = 0; m < Domain->MaterialNum; ++m)
        if (Domain->Materials[m])
            Domain->Materials[m]->ReportRepeatedWarnings(counts);
    *Console << counts.str();
    if (OutFile.is_open())
        OutFile << counts.str();
}

bool CTOLVAPP::load(const char* path)
{
    const std::string p = path ? path : "";
    const std::size_t sep = p.find_last_of("/\\");
    const std::size_t nameStart = sep == std::string::npos ? 0 : sep + 1;
    const std::size_t dot = p.find_last_of('.');
    if (dot == std::string::npos || dot < nameStart)
        return false;
    const std::string stem = p.substr(0, dot);
    // The step follows the last "_" of the file name (not of the folder),
    // written as the run writes it: the name read is the name given, and the
    // run's own files ("<stem>.out", ...) are those of no other state.
    const std::size_t underscore = stem.find_last_of('_');
    unsigned step = 0;
    if (underscore == std::string::npos || underscore <= nameStart ||
        !StepOfStateName(stem.substr(underscore + 1), step)) {
        PlacedError(__LINE__, "Input filename error: " + p +
                                  ": a state file is named <name>_<step>.xq, the step a whole number as the run "
                                  "writes it (no sign, no leading zero), as in job_120.xq");
        return false;
    }
    const std::string name = stem.substr(0, underscore);
    const std::string prefix = stem;

    if (!OpenLog(OutFile, prefix + ".out"))
        return false;
    SetNumberFormat(*Console);
    *Console << prefix + ".sta" << std::endl;
    Status = StatusRunning;
    // The solver is handed to the job (and so to other threads) once it is
    // loaded and set; until then only this thread knows it.
    std::unique_ptr<CSolver> solver(new CMPMSolver);
    try {
        {
            std::lock_guard<std::mutex> lock(m_LoopMutex);
            Domain = new CDomain;
            Result = new CWriteResult(name, step, true, true);
        }
        solver->SetConsole(*Console);
        Domain->Console = Console;
        RouteModelErrors();
        if (!solver->LoadData(Domain, Result, step)) {
            PlacedError(__LINE__, "Failed to load the '" + p + "' file. ");
            return false;
        }
        // The explicit solver works on one grid: a model of several grids
        // is stored and read, but cannot be continued.
        if (Domain->MultiGrid) {
            *Console << "*** Input Error *** Models of several grids are not available yet" << std::endl;
            if (OutFile.is_open())
                OutFile << "*** Input Error *** Models of several grids are not available yet" << std::endl;
            return false;
        }
        if (!RestartInputFile.empty()) {
            ReadRMPFile(RestartInputFile, Domain, Result, solver.get());
            if (Status == StatusParseError || Status == StatusInitError)
                return false;
        }
        // Set up: the step listing and the result files are opened, and its
        // series in the VTK folder now hold only this run's frames.
        if (!OpenLog(StaFile, prefix + ".sta"))
            return false;
        Result->ReleaseFiles();
        // The job's own step limit decides, not the one stored with the state.
        solver->NTestSteps = TestSteps;
        solver->teststeps = TestSteps != 0;
    } catch (const CException& e) {
        if (!e.OnConsole)
            *Console << FailureLine(e.Message) << std::endl;
        if (Status == StatusInitError) {
            ErrorMessage = "Error in initializing Tolva !";
            *Console << ErrorMessage;
            if (OutFile.is_open())
                OutFile << ErrorMessage;
            Status = StatusInitError;
        }
        return false;
    }
    RunClock = new Clock;
    RunClock->Start();
    RunClock->Stop();
    Platform::InstallInterruptHandler();
    {
        std::lock_guard<std::mutex> lock(m_LoopMutex);
        Solver = solver.release();
    }
    Status = StatusOk;
    return true;
}

void CTOLVAPP::ReadRMPFile(std::string file, CDomain* domain, CWriteResult* result, CSolver* solver)
{
    struct ParserRelease
    {
        CParseXMP*& parser;
        ~ParserRelease()
        {
            delete parser;
            parser = nullptr;
        }
    } release{Parser};
    Parser = new CParseXMP;
    Parser->setFile(file);
    if (!Parser->parse()) {
        ErrorMessage = "Error in parsing input data file '" + FileNameOf(file) + "' !";
        *Console << ErrorMessage;
        if (OutFile.is_open())
            OutFile << ErrorMessage;
        Status = Parser->ValueError ? StatusInitError : StatusParseError;
        return;
    }
    // The loaded model is re-initialised in its own grid mode; a body name
    // that matches no loaded body is refused there.
    const bool ok = domain->MultiGrid ? domain->Initial_multigrid(Parser, OutFile, true)
                                      : domain->Initial(Parser, OutFile, true);
    if (!ok) {
        ErrorMessage = "Error in initializing Tolva !";
        *Console << ErrorMessage;
        if (OutFile.is_open())
            OutFile << ErrorMessage;
        Status = StatusInitError;
        return;
    }
    Status = StatusInitError; // until the writer and the solver have taken the settings
    if (domain->MultiGrid)
        result->Initial_multigrid(Parser, domain, OutFile, true);
    else
        result->Initial(Parser, domain, OutFile, true);
    solver->Initial(Parser, OutFile, 0, domain);
    Status = StatusRunning;
}

// ---------------------------------------------------------------------------
// Control from another thread

void CTOLVAPP::save()
{
    std::string name;
    save(name);
}

void CTOLVAPP::save(std::string& name)
{
    Tolva::ScopedConsoleStream console(Console);
    name.clear();
    std::unique_lock<std::mutex> lock(m_LoopMutex);
    if (!Solver)
        return;
    if (m_LoopRunning) {
        m_SaveRequested = true;
        Solver->StopRequested = true;
        m_SaveDone.wait(lock, [this] { return !m_SaveRequested || !Solver; });
        if (!Solver)
            return;
    } else {
        m_SaveOk = SaveState();
        m_SaveStep = Solver->IStep;
    }
    if (m_SaveOk)
        name = Result->DatabaseName(m_SaveStep);
}

bool CTOLVAPP::SaveState()
{
    m_SaveRefusal.clear();
    if (!Solver->HasRestartRecord()) {
        Solver->RestartOutputRefused(OutFile.is_open() ? &OutFile : nullptr);
        m_SaveRefusal = Solver->NoRestartWarning();
        return false;
    }
    return Solver->SaveData(Domain, Result);
}

std::string CTOLVAPP::saveRefusal()
{
    std::lock_guard<std::mutex> lock(m_LoopMutex);
    return m_SaveRefusal;
}

void CTOLVAPP::stop()
{
    std::lock_guard<std::mutex> lock(m_LoopMutex);
    ++m_StopsAsked;
    if (Solver)
        Solver->StopRequested = true;
}

bool CTOLVAPP::finished()
{
    return Solver != nullptr && Solver->Finished;
}

bool CTOLVAPP::ReadMonitor(MonitorData& data, bool takeFrame)
{
    std::lock_guard<std::mutex> lock(m_LoopMutex);
    data.HasSolver = Solver != nullptr;
    data.HasFrame = false;
    if (!Solver)
        return false;
    data.CurrentTime = Solver->CurrentTime.load(std::memory_order_relaxed);
    data.EndTime = Solver->MonitorEndTime;
    Solver->CopySeries(data.TotalEnergy, data.KineticEnergy, data.InternalEnergy, data.MomentumX, data.MomentumY,
                       data.MomentumZ);
    if (takeFrame && Solver->TakeFrame(data.Frame, data.FrameParticleNum, data.FrameBodyNum)) {
        data.HasFrame = true;
        Solver->RequestFrame();
    }
    return true;
}
