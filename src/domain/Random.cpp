#include "Random.h"

#include <atomic>

namespace {
// Linear congruential generator with the classic constants; bits 16..30 of
// the state form the result.
std::atomic<unsigned int> g_State{1u};
} // namespace

namespace Tolva {

int Rand15()
{
    unsigned int s = g_State.load(std::memory_order_relaxed);
    s = s * 1103515245u + 12345u;
    g_State.store(s, std::memory_order_relaxed);
    return static_cast<int>((s >> 16) & 0x7FFFu);
}

void SeedRand15(unsigned int seed)
{
    g_State.store(seed, std::memory_order_relaxed);
}

} // namespace Tolva
