#pragma once

#include <ostream>

namespace Tolva {

// The console of the job the calling thread works on: standard output,
// unless a run driver has put its own console in place for the duration of
// a call (a job run inside the workbench writes to its own stream).
std::ostream& ConsoleStream();

// Puts a console in place for the calling thread until the object goes;
// null keeps the one in place.
class ScopedConsoleStream
{
public:
    explicit ScopedConsoleStream(std::ostream* console);
    ~ScopedConsoleStream();
    ScopedConsoleStream(const ScopedConsoleStream&) = delete;
    ScopedConsoleStream& operator=(const ScopedConsoleStream&) = delete;

private:
    std::ostream* m_Previous;
};

} // namespace Tolva
