// The console solver: tolvapp PATH [-nsteps N] [-rmp FILE]
//
// PATH is a case's base path (".xmp" is appended) or a path ending in ".xmp"
// or ".xq". N > 0 ends the run after N status reports. FILE is an input file
// whose settings are applied on top of a loaded state file (PATH ending in
// ".xq"). Exit status: 0 when the time loop returned, 1 when the job failed
// (also a run that went to its end without writing every restart database it
// was due to write, or without writing its run log or step listing whole, or
// whose standard output could not be written or was closed), 2 for a bad command line, 130
// after an interrupt (Ctrl-C).

#include "domain/Exception.h"
#include "mpm/Platform.h"
#include "mpm/Tolva.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <new>
#include <streambuf>
#include <string>

namespace {

int Usage(const char* program)
{
    std::cerr << "Usage: " << program << " PATH [-nsteps N] [-rmp FILE]\n"
              << "  PATH       the case: its base path, or a path ending in \".xmp\" or \".xq\"\n"
              << "  -nsteps N  end the run after N status reports (N > 0)\n"
              << "  -rmp FILE  with a \".xq\" state file: apply the settings of the input FILE\n";
    return 2;
}

// Set when the program was started with its standard output closed.
bool g_OutputClosed = false;

// A standard stream the program was started without (">&-") would be taken
// by the first file it opens, and the console text would go into that file:
// each closed one is held by /dev/null instead. Without a standard output
// the console text, and with it the cause of a refusal or a failed run, goes
// to the standard error; the run still ends as on a full device, its
// standard output holding nothing.
void HoldClosedStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free descriptor is fd itself: those below it are open.
        const int held = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (held >= 0 && held != fd)
            close(held);
        if (fd == 1)
            g_OutputClosed = true;
    }
}

// The standard output's buffer: passes everything on and keeps the marked
// lines ("*** Input Error *** ...", a refusal's or a failure's cause), so
// that a console that cannot be written still shows the cause on standard
// error.
class MarkedLines : public std::streambuf
{
public:
    explicit MarkedLines(std::streambuf* target) : m_Target(target) {}
    const std::deque<std::string>& Lines() const { return m_Lines; }
    std::streambuf* Target() const { return m_Target; }
    // A write to the standard output has failed.
    bool Failed() const { return m_Failed; }

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        Keep(traits_type::to_char_type(c));
        if (traits_type::eq_int_type(m_Target->sputc(traits_type::to_char_type(c)), traits_type::eof()))
            m_Failed = true;
        return c;
    }
    std::streamsize xsputn(const char* text, std::streamsize n) override
    {
        for (std::streamsize i = 0; i < n; ++i)
            Keep(text[i]);
        if (m_Target->sputn(text, n) != n)
            m_Failed = true;
        return n;
    }
    // A failed write is kept here, not in the stream's state: the lines
    // after it are still kept.
    int sync() override
    {
        if (m_Target->pubsync() != 0)
            m_Failed = true;
        return 0;
    }

private:
    void Keep(char c)
    {
        if (c == '\n') {
            const std::size_t from = m_Line.find_first_not_of(' ');
            if (from != std::string::npos && m_Line.compare(from, 4, "*** ") == 0 &&
                m_Line.find(" ***", from + 3) != std::string::npos) {
                if (m_Lines.size() == kKept)
                    m_Lines.pop_front();
                m_Lines.push_back(m_Line);
            }
            m_Line.clear();
        } else if (m_Line.size() < kLineLength) {
            m_Line += c;
        }
    }
    static constexpr std::size_t kKept = 32;
    static constexpr std::size_t kLineLength = 1024;
    std::streambuf* m_Target;
    std::string m_Line;
    std::deque<std::string> m_Lines;
    bool m_Failed = false;
};

MarkedLines* g_Marked = nullptr;

// True when what the program printed has reached its standard output.
bool ConsoleWritten()
{
    std::cout.flush();
    return !g_OutputClosed && std::cout.good() && !(g_Marked && g_Marked->Failed()) && std::fflush(stdout) == 0 &&
           !std::ferror(stdout);
}

// The program's status once what it printed has reached its standard
// output: a console that could not be written (a full device, or none at
// all) has lost the verdict, so the program ends with status 1 and says so
// on standard error.
int ConsoleStatus(int status)
{
    if (ConsoleWritten())
        return status;
    if (g_Marked && !g_OutputClosed)
        for (const std::string& line : g_Marked->Lines())
            std::cerr << line << '\n';
    std::cerr << "*** Error *** The console output could not be written" << std::endl;
    return status == 0 || status == 130 ? 1 : status;
}

// Before the logs close: a console that could not be written is named in
// the run log as well, the one record of the run that still takes it.
void NoteLostConsole(CTOLVAPP& job)
{
    if (!ConsoleWritten() && job.OutFile.is_open())
        job.OutFile << "*** Error *** The console output could not be written" << std::endl;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    HoldClosedStandardStreams();
    Platform::IgnoreBrokenPipe();
    const char* program = argc > 0 ? argv[0] : "tolvapp";
    if (argc < 2 || argc % 2 != 0)
        return Usage(program);
    if (argv[1][0] == '-' && argv[1][1] != '\0')
        return Usage(program);
    int steps = 0;
    bool haveSteps = false;
    const char* modification = nullptr;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "-nsteps") == 0 && !haveSteps) {
            char* end = nullptr;
            errno = 0;
            const long n = std::strtol(argv[i + 1], &end, 10);
            if (end == argv[i + 1] || *end != '\0' || errno == ERANGE || n < 1 || n > 2147483647L)
                return Usage(program);
            steps = static_cast<int>(n);
            haveSteps = true;
        } else if (std::strcmp(argv[i], "-rmp") == 0 && modification == nullptr && argv[i + 1][0] != '\0') {
            modification = argv[i + 1];
        } else {
            return Usage(program);
        }
    }

    // The settings of an input file are applied to a loaded state only: with
    // an input file they would be ignored.
    if (modification && !EndsWith(argv[1], ".xq")) {
        std::cerr << "*** Error *** -rmp " << modification << " goes with a \".xq\" state file, not with '" << argv[1]
                  << "'\n";
        return Usage(program);
    }

    // The result files are written on the job's own thread, like the rest of
    // the run (VTK, loaded with the first file that needs it, takes its
    // back-end from this variable).
    setenv("VTK_SMP_BACKEND_IN_USE", "Sequential", 1);

    MarkedLines marked(std::cout.rdbuf());
    g_Marked = &marked;
    std::cout.rdbuf(&marked);
    // Put back before the buffer goes, for what is printed at exit.
    struct Restore
    {
        std::streambuf* buffer;
        ~Restore()
        {
            std::cout.rdbuf(buffer);
            g_Marked = nullptr;
        }
    } restore{marked.Target()};

    CTOLVAPP job;
    if (g_OutputClosed)
        job.Console = &std::cerr;
    job.TestSteps = steps;
    if (modification)
        job.RestartInputFile = modification;
    try {
        job.run(argv[1]);
    } catch (const CException& e) {
        NoteLostConsole(job);
        job.CloseLogs();
        *job.Console << std::endl;
        // A failure printed on the console where it arose is not printed
        // again (a console that could not take it gives its marked lines,
        // this one among them, to standard error).
        if (!e.OnConsole)
            std::cerr << FailureLine(e.Message) << std::endl;
        return ConsoleStatus(1);
    } catch (const std::bad_alloc&) {
        std::cerr << "*** Error *** Memory exhausted !" << std::endl;
        return ConsoleStatus(1);
    }
    // The logs are closed here, so that a last write the disk refuses still
    // fails the run.
    NoteLostConsole(job);
    const bool logsWhole = job.CloseLogs();
    if (job.Status != CTOLVAPP::StatusOk || !logsWhole) {
        *job.Console << std::endl;
        return ConsoleStatus(1);
    }
    return ConsoleStatus(job.Interrupted ? 130 : 0);
}
