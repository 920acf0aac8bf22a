/*
 * Reads the process's memory figures from /proc and handles SIGINT and failed allocations. The
 * signal handler only sets a lock-free flag, which callers poll and can clear. The new-handler
 * prints its advice, then throws to whoever asked for the memory.
 */
#include "Platform.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <string>

namespace {

std::atomic<bool> g_Interrupt{false};
static_assert(std::atomic<bool>::is_always_lock_free, "interrupt flag must be lock-free");

extern "C" void OnInterrupt(int)
{
    g_Interrupt.store(true, std::memory_order_relaxed);
}

// Reads a "Key:   1234 kB" line of /proc/self/status.
std::size_t ReadStatusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    if (!in)
        return 0;
    const std::size_t keyLen = std::strlen(key);
    std::string line;
    while (std::getline(in, line)) {
        // The colon must follow the key directly, so a longer key with the same beginning does not
        // match.
        if (line.compare(0, keyLen, key) == 0 && line.size() > keyLen && line[keyLen] == ':') {
            unsigned long long kb = 0;
            // Skips the blanks before the number; 1234 kB gives 1263616 bytes.
            if (std::sscanf(line.c_str() + keyLen + 1, "%llu", &kb) == 1)
                return static_cast<std::size_t>(kb) * 1024u;
            return 0;
        }
    }
    return 0;
}

} // namespace

namespace Platform {

std::size_t CurrentResidentBytes() { return ReadStatusKb("VmRSS"); }
std::size_t PeakResidentBytes() { return ReadStatusKb("VmHWM"); }

void InstallInterruptHandler()
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    // Lets interrupted system calls such as a blocking read resume instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
}

bool InterruptRequested() { return g_Interrupt.load(std::memory_order_relaxed); }
void SetInterruptRequested(bool on) { g_Interrupt.store(on, std::memory_order_relaxed); }

void OutOfMemoryHandler()
{
    std::cerr << "*** Error *** Memory exhausted !";
    std::cerr << "    Reduce the number of particles or/and grid cells.";
    std::cerr.flush();
    // Returning instead would make operator new retry, endlessly while no memory is freed.
    throw std::bad_alloc();
}

void InstallOutOfMemoryHandler() { std::set_new_handler(OutOfMemoryHandler); }

} // namespace Platform
