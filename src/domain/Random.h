#pragma once
// The solver's own 15-bit pseudo-random generator: values 0..32767, the
// contract of the classic C run-time rand(). Deterministic and process-wide;
// never seeded implicitly (the start state equals a seed of 1).

namespace Tolva {

constexpr int RandomMax = 32767;

// Next value in 0..32767.
int Rand15();
// Restarts the sequence (1 gives the start-up sequence).
void SeedRand15(unsigned int seed);

} // namespace Tolva
