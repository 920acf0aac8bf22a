// What stands at the names the console program writes: a temporary is
// always a new file of the run's own, whatever someone put at a name beside
// it; a link, a device or a FIFO that is read at a file's own name is
// written through; a FIFO no program reads and a folder are refused with
// their cause; a reader that goes away fails the write, not the run.

#include "mpm/ProgramTestUtil.h"
#include "mpm/WriterTestUtil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using namespace programtest;
using namespace writertest;
namespace fs = std::filesystem;

namespace {

// A 64-particle block with frames every 0.25 us, and databases every
// 0.5 us when `restart`; `h5part` writes the particle file instead.
std::string Model(bool restart, bool h5part = false)
{
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide>
  <Header><Name value="job"/></Header>
  <Material name="steel"><ReferenceDensity value="7850"/><StrengthModel type="IsoElastic" Young="2.0e11" Poisson="0.3"/></Material>
  <Component name="c"><Body name="block" type="Block" material="steel">
    <Geometry dp="0.001" x0="0.0005" y0="0" z0="0" lx="0.004" ly="0.004" lz="0.004"/>
    <InitialVelocity vx="-100" vy="0" vz="0"/></Body></Component>
  <Grid gimp="0" mass_cutoff="1.0e-12"><Cell type="regular"><DCell dx="0.001" dy="0.001" dz="0.001"/>
    <XMin value="0" boundary="1"/><XMax value="0.008" boundary="0"/>
    <YMin value="-0.002" boundary="0"/><YMax value="0.006" boundary="0"/>
    <ZMin value="-0.002" boundary="0"/><ZMax value="0.006" boundary="0"/></Cell></Grid>
  <Solution algorithm="MUSL" Integration="expl"><TimeStep factor="0.6"/><EndTime value="2.0e-6"/></Solution>
  <Output><Console print_time="1e-6"/>
    <PostProcessing time_interval="2.5e-7" tecplot="0" )") +
           (h5part ? "h5part=\"1\" vtk_data=\"0\"" : "h5part=\"0\" vtk_data=\"1\"") +
           R"( var="pres|velocity_0"/>
)" + (restart ? "    <Restart time_interval=\"5e-7\"/>\n" : "") +
           R"(  </Output>
</Orvantide>
)";
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Starts the console program with its standard output on descriptor out
// and its standard error in the file err: the child's id, or -1.
pid_t StartOnDescriptor(const std::vector<std::string>& args, int out, const std::string& err)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    return Spawn(args, actions);
}

// A reader of a FIFO, open from the start: it takes what comes until the
// writer closes (or `limit` bytes, then goes away), for at most a minute.
class FifoReader
{
public:
    FifoReader(const std::string& path, std::size_t limit = std::string::npos)
    {
        m_Fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_Thread = std::thread([this, limit] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            char block[4096];
            while (m_Fd >= 0 && m_Text.size() < limit && std::chrono::steady_clock::now() < until) {
                pollfd p{m_Fd, POLLIN, 0};
                ::poll(&p, 1, 20);
                const ssize_t n = ::read(m_Fd, block, std::min(sizeof block, limit - m_Text.size()));
                if (n > 0)
                    m_Text.append(block, static_cast<std::size_t>(n));
                else if (n == 0 && !m_Text.empty())
                    break; // the writer closed
                else if (n == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5)); // no writer yet
            }
            if (m_Fd >= 0)
                ::close(m_Fd);
        });
    }
    ~FifoReader() { Text(); }
    const std::string& Text()
    {
        if (m_Thread.joinable())
            m_Thread.join();
        return m_Text;
    }

private:
    int m_Fd = -1;
    std::string m_Text;
    std::thread m_Thread;
};

// The names in folder ending in ".part".
std::vector<std::string> Temporaries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.path().extension() == ".part")
            names.push_back(e.path().filename().string());
    return names;
}

} // namespace

// A link to a file elsewhere, a dangling link and a FIFO at the names a
// frame and a database were written to before they were renamed into
// place: the run writes neither through them, waits for no reader, and
// writes its files whole at their own names.
TEST(OutputNames, ATemporaryIsANewFileOfTheRunWhateverStandsAtItsName)
{
    ScratchDir outside;
    const std::string kept = outside / "kept.txt";
    const struct
    {
        const char* What;
        int Kind; // 0: link to a file elsewhere, 1: dangling link, 2: FIFO
    } cases[] = {{"a link to a file elsewhere", 0}, {"a dangling link", 1}, {"a FIFO", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchDir dir;
        WriteText(dir / "job.xmp", Model(true));
        WriteText(kept, "kept\n");
        fs::create_directories(dir.Path / "job_vtu");
        const std::string dangling = outside / "created";
        fs::remove(dangling);
        for (const std::string& name : {dir / "job_vtu/job_0.vtu.part", dir / "job_0.xq.part"}) {
            if (c.Kind == 0)
                fs::create_symlink(kept, name);
            else if (c.Kind == 1)
                fs::create_symlink(dangling, name);
            else
                ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
        }
        ASSERT_EQ(RunWithin({dir / "job"}, dir / "job.log", 120), 0) << ReadFile(dir / "job.log");
        EXPECT_EQ(ReadFile(kept), "kept\n");
        EXPECT_FALSE(fs::exists(fs::symlink_status(dangling)));
        for (const std::string& name : {dir / "job_vtu/job_0.vtu", dir / "job_0.xq"}) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name))) << name;
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(name + ".part")) || fs::is_fifo(name + ".part"));
        }
        EXPECT_NE(ReadFile(dir / "job_vtu/job_0.vtu").find("</VTKFile>"), std::string::npos);
        // No temporary of the run's own is left.
        EXPECT_EQ(Temporaries(dir.Path).size(), 2u);
    }
}

// What stands at a file's own name: a link to a file elsewhere and a FIFO
// with a reader are written through and kept; a FIFO no program reads and a
// folder are not replaced, and the run ends with status 1 naming the file and
// the cause (an H5Part file cannot go to a FIFO at all).
TEST(OutputNames, AFileAtAnOutputNameIsWrittenThroughOrRefusedWithItsCause)
{
    ScratchDir outside;
    const std::string elsewhere = outside / "database";
    {
        SCOPED_TRACE("a link to a file elsewhere at a database's name");
        ScratchDir dir;
        WriteText(dir / "job.xmp", Model(true));
        WriteText(elsewhere, "old\n");
        fs::create_symlink(elsewhere, dir / "job_0.xq");
        ASSERT_EQ(RunWithin({dir / "job"}, dir / "job.log", 120), 0) << ReadFile(dir / "job.log");
        EXPECT_TRUE(fs::is_symlink(dir / "job_0.xq"));
        EXPECT_EQ(ReadFile(elsewhere).compare(0, 2, "\x1f\x8b"), 0);
    }
    {
        SCOPED_TRACE("a FIFO with a reader at a frame's name");
        ScratchDir dir;
        WriteText(dir / "job.xmp", Model(false));
        fs::create_directories(dir.Path / "job_vtu");
        ASSERT_EQ(::mkfifo((dir / "job_vtu/job_0.vtu").c_str(), 0600), 0);
        FifoReader reader(dir / "job_vtu/job_0.vtu");
        EXPECT_EQ(RunWithin({dir / "job"}, dir / "job.log", 120), 0) << ReadFile(dir / "job.log");
        const std::string text = reader.Text();
        EXPECT_EQ(text.compare(0, 8, "<VTKFile"), 0) << text.substr(0, 100);
        EXPECT_NE(text.find("</VTKFile>"), std::string::npos);
        EXPECT_TRUE(fs::is_fifo(dir / "job_vtu/job_0.vtu"));
    }
    const struct
    {
        const char* What;
        const char* Name;
        bool Folder;
        bool Reader;
        bool Restart;
        bool H5Part;
        const char* Message;
    } cases[] = {
        {"a FIFO no program reads at a database's name", "job_0.xq", false, false, true, false,
         "it is a FIFO that no program reads"},
        {"a folder at a database's name", "job_0.xq", true, false, true, false, "Is a directory"},
        {"a folder at a frame's name", "job_vtu/job_0.vtu", true, false, false, false,
         "*** Error *** Can't write the result file '@': Is a directory"},
        {"a FIFO with a reader at the H5Part file's name", "job.h5part", false, true, false, true,
         "*** Error *** Can't open the result file '@': it is a FIFO, and an H5Part file is written only to a file "
         "or device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        ScratchDir dir;
        WriteText(dir / "job.xmp", Model(c.Restart, c.H5Part));
        fs::create_directories(dir.Path / "job_vtu");
        const std::string name = dir / c.Name;
        if (c.Folder)
            fs::create_directories(name);
        else
            ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
        // A reader that holds the FIFO open for the run.
        const int reader = c.Reader ? ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        EXPECT_EQ(RunWithin({dir / "job"}, dir / "job.log", 120), 1);
        if (reader >= 0)
            ::close(reader);
        std::string message = c.Message;
        if (message.find('@') != std::string::npos)
            message.replace(message.find('@'), 1, name);
        const std::string log = ReadFile(dir / "job.log");
        EXPECT_NE(log.find(message), std::string::npos) << log;
        EXPECT_TRUE(c.Folder ? fs::is_directory(name) : fs::is_fifo(name));
        EXPECT_TRUE(Temporaries(dir.Path).empty());
    }
}

// A reader that goes away (the console's pipe closed at once, a FIFO's
// reader at the run log gone after 100 bytes): the run goes on to its end
// with its step listing whole, then ends with status 1 naming the cause on
// a stream that still works, never with SIGPIPE.
TEST(OutputNames, AReaderThatGoesAwayFailsTheWriteNotTheRun)
{
    ScratchDir dir;
    WriteText(dir / "ref.xmp", Model(false));
    ASSERT_EQ(RunProgram({dir / "ref"}, dir / "ref.log"), 0);
    const std::string listing = ReadFile(dir / "ref.sta");
    {
        SCOPED_TRACE("the console's reader gone at once");
        WriteText(dir / "job.xmp", Model(false));
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        ::close(ends[0]);
        const pid_t pid = StartOnDescriptor({dir / "job"}, ends[1], dir / "job.err");
        ::close(ends[1]);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(ExitCode(pid), 1);
        EXPECT_EQ(ReadFile(dir / "job.sta"), listing);
        const std::vector<std::string> err = Lines(ReadFile(dir / "job.err"));
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err.back(), "*** Error *** The console output could not be written");
        const std::vector<std::string> log = Lines(ReadFile(dir / "job.out"));
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "*** Error *** The console output could not be written");
    }
    {
        SCOPED_TRACE("the run log's reader gone after 100 bytes");
        fs::remove(dir / "job.out");
        ASSERT_EQ(::mkfifo((dir / "job.out").c_str(), 0600), 0);
        FifoReader reader(dir / "job.out", 100);
        EXPECT_EQ(RunWithin({dir / "job"}, dir / "job.log", 120), 1);
        EXPECT_EQ(reader.Text().size(), 100u);
        EXPECT_EQ(ReadFile(dir / "job.sta"), listing);
        const std::vector<std::string> log = Lines(ReadFile(dir / "job.log"));
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "*** Error *** The run log '" + (dir / "job.out") +
                                  "' was not written whole: the FIFO's reader went away");
    }
}

namespace {

// A reader as `cat` is one: it opens the FIFO and waits for a writer, then
// reads until its first end of file, which it takes for the file's end. It
// is made when its thread waits in that open, so that a run started then
// finds a reader.
class FirstEndReader
{
public:
    explicit FirstEndReader(const std::string& path)
        : m_Path(path)
    {
        m_Thread = std::thread([this] {
            m_Task = static_cast<int>(::gettid());
            const int fd = ::open(m_Path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return;
            char block[4096];
            ssize_t n = 0;
            while ((n = ::read(fd, block, sizeof block)) > 0)
                m_Text.append(block, static_cast<std::size_t>(n));
            ::close(fd);
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < until) {
            const int task = m_Task.load();
            if (task != 0 && ReadFile("/proc/self/task/" + std::to_string(task) + "/wchan") == "wait_for_partner")
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~FirstEndReader() { Text(); }
    // What it read; a reader still waiting for a writer is let go.
    const std::string& Text()
    {
        if (m_Thread.joinable()) {
            const int fd = ::open(m_Path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
            m_Thread.join();
        }
        return m_Text;
    }

private:
    std::string m_Path;
    std::string m_Text;
    std::atomic<int> m_Task{0};
    std::thread m_Thread;
};

} // namespace

// A FIFO at a log's or a result file's name whose reader ends at its first
// end of file (`cat`): the run looks for the reader and opens the FIFO
// without a moment in which it has no writer, so the reader gets the whole
// file, and the run neither waits for a reader that went away nor refuses
// the FIFO. Each name is tried several times: a gap between the look and
// the open shows only now and then.
TEST(OutputNames, AFifoReaderThatEndsAtItsFirstEndOfFileGetsTheWholeFile)
{
    std::string gas;
    {
        std::ifstream in(std::string(ORVANTIDE_SOURCE_DIR) + "/examples/gas-blast/gas_blast.xmp");
        gas.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // Coarser cells and an earlier end: three zones of 9x9x9 nodes.
        const std::string cells = "dx=\"0.01\" dy=\"0.01\" dz=\"0.01\"", end = "<EndTime value=\"0.05\"/>";
        ASSERT_NE(gas.find(cells), std::string::npos);
        ASSERT_NE(gas.find(end), std::string::npos);
        gas.replace(gas.find(cells), cells.size(), "dx=\"0.05\" dy=\"0.05\" dz=\"0.05\"");
        gas.replace(gas.find(end), end.size(), "<EndTime value=\"0.02\"/>");
    }
    const struct
    {
        const char* Name;
        bool Gas;
    } names[] = {{"job.out", false},
                 {"job.sta", false},
                 {"job_curv.dat", false},
                 {"job_cellres.dat", false},
                 {"result.plt", true}};
    std::string block = Model(false);
    block.replace(block.find("tecplot=\"0\""), 11, "tecplot=\"0\" cellresult=\"1\"");
    for (const auto& n : names) {
        SCOPED_TRACE(n.Name);
        ScratchDir dir;
        WriteText(dir / "job.xmp", n.Gas ? gas : block);
        ASSERT_EQ(RunWithin({dir / "job"}, dir / "ref.log", 120), 0) << ReadFile(dir / "ref.log");
        const std::string whole = ReadFile(dir / n.Name);
        ASSERT_FALSE(whole.empty());
        const std::vector<std::string> lines = Lines(whole);
        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            fs::remove(dir / n.Name);
            ASSERT_EQ(::mkfifo((dir / n.Name).c_str(), 0600), 0);
            FirstEndReader reader(dir / n.Name);
            EXPECT_EQ(RunWithin({dir / "job"}, dir / "job.log", 60), 0) << ReadFile(dir / "job.log");
            const std::string text = reader.Text();
            // The run log holds the run's times: its lines are compared in
            // number and its first line as written. The curve file's zone
            // header gets its row count only where the file can be written
            // again at its start, which a FIFO cannot.
            const std::vector<std::string> got = Lines(text);
            ASSERT_EQ(got.size(), lines.size());
            for (std::size_t i = 0; i < got.size(); ++i)
                if (std::string(n.Name) == "job.out" ? i == 0 : got[i].compare(0, 5, "ZONE ") != 0)
                    EXPECT_EQ(got[i], lines[i]) << "line " << i + 1;
            if (HasFailure())
                break;
        }
    }
}
