// The run log and the step listing on a disk that refuses writes: the run
// goes on where it can, ends with status 1 and names the files it could not
// write whole. The disk is a file linked to /dev/full (every write fails) or
// the console program run under a file-size limit (every file fails after N
// bytes, as on a full file system).

#include "mpm/ProgramTestUtil.h"
#include "domain/Exception.h"
#include "mpm/Tolva.h"
#include "mpm/WriterTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace programtest;
using namespace writertest;

namespace {

struct Outcome
{
    int Exit = -1;
    std::string Output; // standard output and standard error, as written
};

// Runs the console program in `folder` with every file it writes limited to
// `limit` bytes (0: no limit); its output comes through a pipe, which the
// limit does not touch.
Outcome RunLimited(const std::vector<std::string>& args, const std::string& folder, rlim_t limit)
{
    Outcome outcome;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return outcome;
    const std::string program = ProgramPath();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeEnds[1], 1);
        dup2(pipeEnds[1], 2);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        alarm(120); // a run that waits for ever fails its test instead of hanging it
        if (limit > 0) {
            // A write past the limit fails with EFBIG instead of a signal.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit r{limit, limit};
            setrlimit(RLIMIT_FSIZE, &r);
        }
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        outcome.Output.append(buffer, static_cast<std::size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid)
        outcome.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

std::string Level1Case(const std::string& name)
{
    return std::string(ORVANTIDE_SOURCE_DIR) + "/data/TestDatabase/Level-1/" + name + "/" + name + ".xmp";
}

} // namespace

// The two Level-1 cases that write no Tecplot, VTK or H5Part file: their
// listing and log meet a full disk from the first byte (one file linked to
// /dev/full), after 4,096 bytes (every file), or only at their last write
// (a limit just below the listing's size, so that the close's write fails).
TEST(LogsOnAFullDisk, AListingOrLogNotWrittenWholeEndsTheRunWithStatusOneAndItsName)
{
    for (const std::string name : {"free_flight", "block_impact"}) {
        SCOPED_TRACE(name);
        ScratchDir dir;
        std::filesystem::create_directories(dir.Path / "ref");
        std::filesystem::copy_file(Level1Case(name), dir.Path / "ref" / (name + ".xmp"));
        const Outcome ref = RunLimited({name}, (dir.Path / "ref").string(), 0);
        ASSERT_EQ(ref.Exit, 0) << ref.Output;
        const std::string refSta = ReadFile((dir.Path / "ref" / (name + ".sta")).string());
        const std::uintmax_t staSize = refSta.size();
        ASSERT_GT(staSize, 4096u + 64u);

        const std::string log = name + ".out";
        const std::string sta = name + ".sta";
        const struct
        {
            const char* Fault;
            const char* LinkedToFull; // the file linked to /dev/full, or none
            rlim_t Limit;
            bool LogCut;
            bool ListingCut;
        } cases[] = {
            {"the listing on a full device", ".sta", 0, false, true},
            {"the log on a full device", ".out", 0, true, false},
            {"every file cut after 4096 bytes", nullptr, 4096, true, true},
            {"the listing's last write refused", nullptr, static_cast<rlim_t>(staSize - 40), false, true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Fault);
            const std::filesystem::path folder = dir.Path / "case";
            std::filesystem::remove_all(folder);
            std::filesystem::create_directories(folder);
            std::filesystem::copy_file(Level1Case(name), folder / (name + ".xmp"));
            if (c.LinkedToFull)
                std::filesystem::create_symlink("/dev/full", folder / (name + c.LinkedToFull));
            const Outcome run = RunLimited({(folder / name).string()}, folder.string(), c.Limit);
            EXPECT_EQ(run.Exit, 1) << run.Output;
            const std::string logName = "the run log '" + (folder / log).string() + "'";
            const std::string staName = "the step listing '" + (folder / sta).string() + "'";
            std::string expected;
            if (c.LogCut && c.ListingCut)
                expected = "*** Error *** T" + logName.substr(1) + " and " + staName + " were not written whole";
            else if (c.LogCut)
                expected = "*** Error *** T" + logName.substr(1) + " was not written whole";
            else
                expected = "*** Error *** T" + staName.substr(1) + " was not written whole";
            EXPECT_NE(run.Output.find(expected + ": a write to the disk failed\n"), std::string::npos) << run.Output;
            // The run went on to its end without its listing.
            if (c.LinkedToFull && std::string(c.LinkedToFull) == ".sta") {
                EXPECT_NE(run.Output.find("Solution time A:"), std::string::npos) << run.Output;
            }
            if (!c.ListingCut) {
                EXPECT_EQ(ReadFile((folder / sta).string()), refSta);
            }
        }
    }
}

namespace {

// 64 particles writing an H5Part step every 0.25 us and no other result file.
const char* const ParticleFileModel = R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide>
  <Header><Name value="job"/></Header>
  <Material name="steel">
    <ReferenceDensity value="7850"/>
    <StrengthModel type="IsoElastic" Young="2.0e11" Poisson="0.3"/>
  </Material>
  <Component name="c">
    <Body name="block" type="Block" material="steel">
      <Geometry dp="0.001" x0="0.0005" y0="0" z0="0" lx="0.004" ly="0.004" lz="0.004"/>
      <InitialVelocity vx="-100" vy="0" vz="0"/>
    </Body>
  </Component>
  <Grid gimp="0" mass_cutoff="1.0e-12">
    <Cell type="regular">
      <DCell dx="0.001" dy="0.001" dz="0.001"/>
      <XMin value="0" boundary="1"/>      <XMax value="0.008" boundary="0"/>
      <YMin value="-0.002" boundary="0"/> <YMax value="0.006" boundary="0"/>
      <ZMin value="-0.002" boundary="0"/> <ZMax value="0.006" boundary="0"/>
    </Cell>
  </Grid>
  <Solution algorithm="MUSL" Integration="expl">
    <TimeStep factor="0.6"/>
    <EndTime value="5.0e-6"/>
  </Solution>
  <Output>
    <Console print_time="1e-6"/>
    <PostProcessing time_interval="2.5e-7" h5part="1" vtk_data="0" tecplot="0" var="pres|seqv|velocity_0|body"/>
  </Output>
</Orvantide>
)";

// In a child process, as the workbench runs a job: the job of folder/job.xmp
// with every file limited to `limit` bytes, then, the limit lifted, the job
// of again/job.xmp. As the workbench does, the child catches what a run
// throws (a failed run's CException passes through run), so it never falls
// back into the test framework and runs other tests under the limit. The
// child ends through exit (the libraries' exit handlers run):
// RanBothJobs when the first job ended as failed (status 5) and the second
// ran to its end, 10 + the first job's status when the first did not fail,
// 20 + the second's status when it did not end well, 30 when a run threw
// something else, or 128 + the signal that ended it.
constexpr int RanBothJobs = 42;

int RunTwoJobsInOneProcess(const std::filesystem::path& folder, const std::filesystem::path& again, rlim_t limit)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        signal(SIGXFSZ, SIG_IGN);
        rlimit r{};
        getrlimit(RLIMIT_FSIZE, &r);
        const rlim_t hard = r.rlim_max;
        r.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &r);
        int code = 30;
        try {
            int first = CTOLVAPP::StatusRunning;
            {
                CTOLVAPP job;
                try {
                    job.run((folder / "job.xmp").c_str());
                } catch (const CException&) {
                    // Status and ErrorMessage hold the failure.
                }
                job.CloseLogs();
                first = job.Status;
            }
            r.rlim_cur = hard;
            setrlimit(RLIMIT_FSIZE, &r);
            CTOLVAPP second;
            second.run((again / "job.xmp").c_str());
            const bool secondEnded = second.Status == CTOLVAPP::StatusOk && second.finished() && second.CloseLogs();
            code = first != CTOLVAPP::StatusRunError ? 10 + first : !secondEnded ? 20 + second.Status : RanBothJobs;
        } catch (...) {
            code = 30;
        }
        std::exit(code);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

// An H5Part file the disk stops taking ends the run with status 1 and the
// file's name, never with a signal (the file closed at the failure was
// closed again, and crashed, at the process's end): in the console program,
// and in a process that runs the job itself, as the workbench does, which
// goes on to run the next job.
TEST(LogsOnAFullDisk, AParticleFileTheDiskStopsTakingEndsTheRunWithStatusOne)
{
    ScratchDir dir;
    for (const rlim_t kib : {4, 8, 16, 24, 48}) {
        SCOPED_TRACE(std::to_string(kib) + " KiB");
        const std::filesystem::path folder = dir.Path / "limited";
        const std::filesystem::path again = dir.Path / "again";
        for (const auto& f : {folder, again}) {
            std::filesystem::remove_all(f);
            std::filesystem::create_directories(f);
            std::ofstream(f / "job.xmp") << ParticleFileModel;
        }
        const Outcome run = RunLimited({"job"}, folder.string(), kib * 1024);
        EXPECT_EQ(run.Exit, 1) << run.Output;
        EXPECT_NE(run.Output.find("*** Error *** Can't write the result file 'job.h5part'\n"), std::string::npos)
            << run.Output;
        EXPECT_EQ(RunTwoJobsInOneProcess(folder, again, kib * 1024), RanBothJobs);
        // The second job's particle file is whole: its last step is there.
        EXPECT_GT(std::filesystem::file_size(again / "job.h5part"), 4u * 1024u);
    }
}

// A log, listing or result file whose name is a FIFO that no program reads
// would hold the run at its open for ever: the run is refused, naming the
// file, and the FIFO is left as it was.
TEST(LogsOnAFullDisk, AFileThatIsAFifoNoProgramReadsIsNamedNotWaitedOn)
{
    std::string model = ParticleFileModel;
    const std::string tecplotOff = "tecplot=\"0\"";
    ASSERT_NE(model.find(tecplotOff), std::string::npos);
    model.replace(model.find(tecplotOff), tecplotOff.size(), "tecplot=\"1\"");
    for (const char* name : {"job.out", "job.sta", "job_curv.dat", "job_anim.dat", "job.h5part"}) {
        SCOPED_TRACE(name);
        ScratchDir dir;
        std::ofstream(dir.Path / "job.xmp") << model;
        ASSERT_EQ(mkfifo((dir.Path / name).c_str(), 0644), 0);
        const Outcome run = RunLimited({"job"}, dir.Path.string(), 0);
        EXPECT_EQ(run.Exit, 1) << run.Output;
        EXPECT_NE(run.Output.find(name), std::string::npos) << run.Output;
        if (std::string(name) != "job.h5part") {
            EXPECT_NE(run.Output.find("it is a FIFO that no program reads"), std::string::npos) << run.Output;
        }
        EXPECT_TRUE(std::filesystem::is_fifo(dir.Path / name));
    }
}
