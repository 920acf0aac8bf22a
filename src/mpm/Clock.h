#pragma once
// Stopwatch of the solver library, in milliseconds of the process clock.

#include <cstdint>
#include <functional>
#include <iosfwd>

class CDatabaseFile;

// The process clock: milliseconds since the process started, on a steady
// clock. Tests may install their own time source.
namespace ProcessClock {
std::uint32_t NowMs();
// Installs a time source; an empty function restores the steady clock.
void SetSource(std::function<std::uint32_t()> source);
} // namespace ProcessClock

class Clock
{
public:
    Clock() = default;

    void Start();
    void Stop();
    void Resume();
    void Clear();
    // Seconds measured so far (see the class description in the source).
    double ElapsedTime();

    // Writes the accumulated milliseconds as 8 raw bytes.
    bool Serialize(CDatabaseFile& file);
    // Restores the accumulated milliseconds; afterwards the clock counts as
    // started and stopped, so it may be resumed.
    bool Unserialize(CDatabaseFile& file);

    std::uint32_t StartTicks = 0;
    std::uint32_t StopTicks = 0;
    double Accumulated = 0.0;
    bool Started = false;
    bool Stopped = false;
};

// Prints the framed start-up banner on the console, then into the run log.
void PrintBanner(std::ostream& log);
