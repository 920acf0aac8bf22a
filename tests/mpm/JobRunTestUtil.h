#pragma once
// Helpers of the tests that run a job through the program's entry in this
// process, its streams captured: run to its end, or with a hand on its domain
// between its first steps and the rest.

#include "domain/Exception.h"
#include "input/CaptureStreams.h"
#include "mpm/Tolva.h"
#include "mpm/WriterTestUtil.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace writertest {

// Runs the input file at path in job to its end, the console text kept in
// console when one is given: a failure, with the job's status, message and
// console, when the run did not end well.
inline testing::AssertionResult RunsWell(CTOLVAPP& job, const std::string& path, std::string* console = nullptr)
{
    std::string out;
    {
        CaptureStreams capture;
        job.run(path.c_str());
        out = capture.Out();
    }
    if (console)
        *console = out;
    if (job.Status == CTOLVAPP::StatusOk)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "status " << job.Status << ": " << job.ErrorMessage << out;
}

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
