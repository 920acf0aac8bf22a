/*
 * Stopwatches take tick differences from one shared process clock and add them up in milliseconds,
 * while results are given in seconds. Each Stop closes the interval opened by the last Start or
 * Resume. Calls out of order are reported on the console but still carried out. The start-up
 * banner is built here too, as two text blocks that go to both console and log.
 */
#include "Clock.h"

#include "../domain/GZFile.h"
#include "domain/ConsoleStream.h"

#include <chrono>
#include <iostream>
#include <mutex>
#include <string>

namespace {

const auto g_ProcessStart = std::chrono::steady_clock::now();
std::mutex g_SourceMutex;
// Guarded by g_SourceMutex; while empty, NowMs uses the steady clock.
std::function<std::uint32_t()> g_Source;

} // namespace

namespace ProcessClock {

// The count wraps to 0 after 2^32 ms, about 49.7 days.
std::uint32_t NowMs()
{
    {
        // The source runs with the mutex held, so it must not call NowMs or SetSource itself.
        std::lock_guard<std::mutex> lock(g_SourceMutex);
        if (g_Source)
            return g_Source();
    }
    const auto d = std::chrono::steady_clock::now() - g_ProcessStart;
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

void SetSource(std::function<std::uint32_t()> source)
{
    // Swap sources only between measurements: an interval started on one source and stopped on
    // another subtracts unrelated times.
    std::lock_guard<std::mutex> lock(g_SourceMutex);
    g_Source = std::move(source);
}

} // namespace ProcessClock

// The stopped mark stays set after the first Stop: ElapsedTime after a
// Resume reports only the completed intervals; the running interval is added
// at the next Stop.

void Clock::Start()
{
    // Accumulated is left alone, so a Start after a Stop goes on adding to the old total; Clear is
    // what resets it.
    StartTicks = ProcessClock::NowMs();
    Started = true;
}

void Clock::Stop()
{
    if (!Started)
        Tolva::ConsoleStream() << "\n*** Error *** In Clock :: Stop()" << " : Method Start() must have been called before.\n";
    StopTicks = ProcessClock::NowMs();
    // Unsigned subtraction survives one wrap of the clock: start 4294967290 and stop 10 give 16
    // ms. StartTicks does not move, so a second Stop without a Resume would count the same
    // interval again.
    Accumulated += static_cast<double>(StopTicks - StartTicks);
    Stopped = true;
}

void Clock::Resume()
{
    if (!Started)
        Tolva::ConsoleStream() << "\n*** Error *** In Clock :: Resume()" << " : Method Start() must have been called before.\n";
    if (!Stopped)
        Tolva::ConsoleStream() << "\n*** Error *** In Clock::Resume()" << " : Method Stop() must have been called before.\n";
    StartTicks = ProcessClock::NowMs();
}

void Clock::Clear()
{
    Accumulated = 0.0;
    Started = false;
    Stopped = false;
}

double Clock::ElapsedTime()
{
    if (!Started)
        Tolva::ConsoleStream() << "\n*** Error *** In Clock :: ElapsedTime()" << " : Method Start() must have been called before.\n";
    if (Stopped)
        return Accumulated / 1000.0;
    // Accumulated stays unchanged, so a running clock can be read repeatedly without counting time
    // twice.
    StopTicks = ProcessClock::NowMs();
    return (static_cast<double>(StopTicks - StartTicks) + Accumulated) / 1000.0;
}

bool Clock::Serialize(CDatabaseFile& file)
{
    // Ticks are not stored, since they count from the start of this process. An interval still
    // running is not in the stored value; Stop adds it.
    file.WriteFloat64(Accumulated);
    return true;
}

bool Clock::Unserialize(CDatabaseFile& file)
{
    // Restarting the interval here keeps ticks from before the load out of the next Stop.
    StartTicks = ProcessClock::NowMs();
    Started = true;
    Stopped = true;
    Accumulated = file.ReadFloat64();
    return true;
}

namespace {

const char* const kVersion = "1.1.0";
const char* const kRevision = "$Rev: 2167 $";

std::string BannerBlockOne()
{
    const std::string full(68, '*');
    const std::string blank = "*" + std::string(66, ' ') + "*";
    // "TOLVA" drawn with '*', ten rows, letters 10 wide with 2 blanks between.
    static const char* const letters[10] = {
        "**********   ********   **           **      **      ****    ",
        "**********  **********  **           **      **     ******   ",
        "    **      **      **  **           **      **    **    **  ",
        "    **      **      **  **           **      **    **    **  ",
        "    **      **      **  **            **    **     **    **  ",
        "    **      **      **  **            **    **     ********  ",
        "    **      **      **  **             **  **      ********  ",
        "    **      **      **  **             **  **      **    **  ",
        "    **      **********  **********      ****       **    **  ",
        "    **       ********   **********       **        **    **  ",
    };
    std::string out = full + "\n" + blank + "\n";
    for (const char* row : letters) {
        std::string line = "*" + std::string(3, ' ') + row;
        // Pads the row to 67 columns so that the closing star lands in column 68, flush with the
        // frame.
        line.resize(67, ' ');
        line += "*";
        out += line + "\n";
    }
    out += blank + "\n" + full + "\n";
    return out;
}

std::string BannerBlockTwo()
{
    const std::string full(68, '*');
    const std::string blank = "*" + std::string(66, ' ') + "*";
    std::string out;
    // No full line of stars comes first: the last line of block one serves as the upper edge, so
    // the blocks must be printed in order.
    out += blank + "\n";
    out += "*    Tolva - Three Dimensional Material Point Method code for      *\n";
    out += "*            hypervelocity impact and high explosive simulation    *\n\n";
    // The trailing blanks are counted for the present lengths of kVersion and kRevision; a longer
    // string pushes the right edge out.
    out += std::string("*    Version         : ") + kVersion + " (" + kRevision + ")                        *\n";
    // These macros always give 11 and 8 characters, so the width holds. They tell when this source
    // file was compiled, not when the program was linked.
    out += std::string("*    Compiled Date   : ") + __DATE__ + " (" + __TIME__ + ")                      *\n";
    out += "*    Precision       : Double precision                            *\n";
    out += "*    Build Type      : Release                                     *\n";
    out += "*    H5Part support  : Enabled                                     *\n";
    out += "*    VTKData support : Enabled                                     *\n";
    out += "*    Paralle(MPI)    : Disabled                                    *\n";
    out += "* Paralle(OpenMP)    : Disabled                                    *\n";
    out += blank + "\n" + full + "\n\n\n";
    return out;
}

} // namespace

void PrintBanner(std::ostream& log)
{
    const std::string one = BannerBlockOne();
    Tolva::ConsoleStream() << one;
    // Flushing shows the block at once, before anything goes to the log.
    Tolva::ConsoleStream().flush();
    log << one;
    const std::string two = BannerBlockTwo();
    Tolva::ConsoleStream() << two;
    Tolva::ConsoleStream().flush();
    log << two;
}
