/*
 * Estimates how many bytes the process may still take, as the smallest of the system's figure, the
 * room left under an address-space limit and a per-thread budget. ScopedMemoryBudget objects lower
 * that budget and restore it on destruction, so they must end in reverse order of creation.
 */
#include "domain/MemoryBudget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace Tolva {

namespace {

thread_local double t_Budget = std::numeric_limits<double>::infinity();

// A "<key>: <n> kB" line of /proc/meminfo in bytes, or -1.
double MemInfoBytes(const char* key)
{
    std::FILE* f = std::fopen("/proc/meminfo", "r");
    if (!f)
        return -1.0;
    char line[256];
    double bytes = -1.0;
    const std::size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long kb = 0;
        // The colon test makes the key match as a whole name, and it runs only after the n
        // characters matched, so line[n] is within the string.
        if (std::strncmp(line, key, n) == 0 && line[n] == ':' && std::sscanf(line + n + 1, "%llu", &kb) == 1) {
            bytes = static_cast<double>(kb) * 1024.0;
            break;
        }
    }
    std::fclose(f);
    return bytes;
}

// The process's address space in use (the first field of /proc/self/statm).
double AddressSpaceInUse()
{
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0.0;
    unsigned long long pages = 0;
    const bool ok = std::fscanf(f, "%llu", &pages) == 1;
    std::fclose(f);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    return ok && pageSize > 0 ? static_cast<double>(pages) * static_cast<double>(pageSize) : 0.0;
}

} // namespace

double AvailableMemoryBytes()
{
    double bytes = MemInfoBytes("MemAvailable");
    // Catches the -1 of a failed read; if the physical size is unknown too, infinity leaves the
    // decision to the limits below.
    if (!(bytes >= 0.0)) {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGE_SIZE);
        bytes = pages > 0 && pageSize > 0 ? static_cast<double>(pages) * static_cast<double>(pageSize)
                                          : std::numeric_limits<double>::infinity();
    }
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        // A limit of 8 GiB with 3 GiB mapped leaves 5 GiB; usage beyond the limit counts as zero.
        const double left = static_cast<double>(limit.rlim_cur) - AddressSpaceInUse();
        if (left < bytes)
            bytes = left > 0.0 ? left : 0.0;
    }
    return bytes < t_Budget ? bytes : t_Budget;
}

ScopedMemoryBudget::ScopedMemoryBudget(double bytes) : m_Previous(t_Budget)
{
    // A nested scope can only tighten the budget: 4 GiB inside 2 GiB changes nothing.
    if (bytes < t_Budget)
        t_Budget = bytes;
}

ScopedMemoryBudget::~ScopedMemoryBudget()
{
    t_Budget = m_Previous;
}

unsigned long long MegaBytes(double bytes)
{
    const double mb = std::ceil(bytes / 1048576.0);
    // The negated test also catches NaN, and infinity or anything near 2^64 saturates before the
    // cast could overflow. 1048577 bytes give 2.
    if (!(mb < 1.8e19))
        return std::numeric_limits<unsigned long long>::max();
    return mb > 0.0 ? static_cast<unsigned long long>(mb) : 0ull;
}

} // namespace Tolva
