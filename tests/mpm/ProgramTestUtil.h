#pragma once
// Helpers of the tests that run the console program (tolvapp, built beside
// the test program) as a child process: start it with its output in files,
// wait for its exit code.

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace programtest {

// The console program beside the test program.
inline std::string ProgramPath()
{
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "tolvapp").string();
}

// Starts the program with args and the file actions given, which it then
// destroys: the child's id, or -1.
inline pid_t Spawn(const std::vector<std::string>& args, posix_spawn_file_actions_t& actions)
{
    std::vector<char*> argv;
    const std::string program = ProgramPath();
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Starts the program with args; standard output goes to out, standard
// error to err (out + ".err" when none is given); the standard stream
// `closed` (0, 1 or 2), if given, is closed in the child instead. The
// child's id, or -1.
inline pid_t Start(const std::vector<std::string>& args, const std::string& out, const std::string& err = {},
                   int closed = -1)
{
    const std::string errPath = err.empty() ? out + ".err" : err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (closed != 1)
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (closed != 2)
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (closed >= 0)
        posix_spawn_file_actions_addclose(&actions, closed);
    return Spawn(args, actions);
}

// Waits for the child: its exit code, 128 + the signal that ended it, or -1.
inline int ExitCode(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs the program to its end: its exit code, or -1 when it did not start.
inline int RunProgram(const std::vector<std::string>& args, const std::string& out)
{
    const pid_t pid = Start(args, out);
    return pid < 0 ? -1 : ExitCode(pid);
}

// Runs the program to its end, or kills it after `seconds`: its exit code
// (128 + a signal), -1 after the time limit, or -2 when it did not start.
inline int RunWithin(const std::vector<std::string>& args, const std::string& out, int seconds)
{
    const pid_t pid = Start(args, out);
    if (pid < 0)
        return -2;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace programtest
