#pragma once
// A job run through the program's entry in a scratch folder, its streams
// captured, with a hand on its domain between its first steps and the rest.

#include "domain/Exception.h"
#include "input/CaptureStreams.h"
#include "mpm/Tolva.h"
#include "mpm/WriterTestUtil.h"

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace writertest {

struct JobOutcome
{
    int Status = -1;
    bool Meddled = false;    // the first steps went well and meddle had the domain
    std::string Error;       // the message of a CException the run threw
    std::string Message;     // the job's own error message
    std::string Console, Sta, Log; // the console, the step listing, the log
};

// Writes text to dir/job.xmp and runs it to its end; with meddle, runs two
// steps first, hands the domain to meddle when they went well, then runs on.
inline JobOutcome RunJob(const ScratchDir& dir, const std::string& text,
                         const std::function<void(CDomain&)>& meddle = {})
{
    JobOutcome o;
    std::ofstream(dir / "job.xmp") << text;
    std::ostringstream console;
    CTOLVAPP job;
    job.Console = &console;
    job.TestSteps = meddle ? 2 : 0;
    {
        CaptureStreams capture;
        try {
            job.run((dir / "job").c_str());
            if (meddle && job.Status == CTOLVAPP::StatusOk && job.Solver) {
                meddle(*job.Domain);
                o.Meddled = true;
                job.Solver->teststeps = false;
                job.Solver->NTestSteps = 0;
                job.run((dir / "job").c_str());
            }
        } catch (const CException& e) {
            o.Error = e.Message;
        }
    }
    o.Status = job.Status;
    o.Message = job.ErrorMessage;
    o.Console = console.str();
    job.CloseLogs();
    o.Sta = ReadFile(dir / "job.sta");
    o.Log = ReadFile(dir / "job.out");
    return o;
}

} // namespace writertest
