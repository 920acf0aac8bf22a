#pragma once

namespace Tolva {

// Bytes the process can still take for a model: the memory the machine has
// available for a new allocation (MemAvailable of /proc/meminfo, or the
// physical memory where that cannot be read), and no more than what an
// address-space limit set on the process leaves of it. A model estimated
// beyond it is refused before it is built: building it would end in an
// out-of-memory kill rather than a message.
double AvailableMemoryBytes();

// Caps what AvailableMemoryBytes reports on the calling thread while it
// lives (a job that must stay within less memory than the machine has, and
// the tests of the refusals).
class ScopedMemoryBudget
{
public:
    explicit ScopedMemoryBudget(double bytes);
    ~ScopedMemoryBudget();
    ScopedMemoryBudget(const ScopedMemoryBudget&) = delete;
    ScopedMemoryBudget& operator=(const ScopedMemoryBudget&) = delete;

private:
    double m_Previous;
};

// Bytes as whole megabytes (MiB), rounded up, for messages.
unsigned long long MegaBytes(double bytes);

} // namespace Tolva
