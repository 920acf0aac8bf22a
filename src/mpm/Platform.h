#pragma once
// Process-level hooks of the run driver: memory query, interrupt flag,
// allocation-failure handler.

#include <csignal>
#include <cstddef>

namespace Platform {

// Resident memory of the own process in bytes (current and peak); 0 when
// the figure cannot be read.
std::size_t CurrentResidentBytes();
std::size_t PeakResidentBytes();

// Installs a SIGINT handler that raises the interrupt flag.
void InstallInterruptHandler();
bool InterruptRequested();
void SetInterruptRequested(bool on);

// Installs a new-handler that prints the memory-exhausted texts and then
// throws std::bad_alloc.
void InstallOutOfMemoryHandler();
// The handler itself (exposed for tests).
void OutOfMemoryHandler();

// For a console program: a reader of its output that goes away (a pipe to
// `head`, a pager quit early, a FIFO's reader) fails the write ("Broken
// pipe") like a full device instead of ending the program with SIGPIPE.
// Programs that run jobs in their own process keep their own setting.
inline void IgnoreBrokenPipe()
{
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace Platform
