#pragma once
// The timed part of the step benchmarks: a solver's own time loop run for a
// fixed number of steps per iteration, and the per-item counters.

#include "mpm/Platform.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <ostream>
#include <string>

class CDomain;
class CWriteResult;

// One untimed step (the loop's step-0 work), then `steps` steps per
// iteration. Sets the counters "<item>s", "<item>_steps_per_s",
// "bytes_per_<item>" (the whole process) and "model_bytes_per_<item>" (grown
// since `before`).
template <class Solver>
void TimeStepLoop(benchmark::State& state, Solver& s, CDomain* domain, CWriteResult* result, std::ostream& log,
                  int steps, long items, const std::string& item, std::size_t before)
{
    s.EndTime = 0.0;
    s.TimeIntegration(log, log, domain, result);
    s.Finished = false;
    for (auto _ : state) {
        s.EndTime = s.CurrentTime + (steps - 0.5) * s.DTn1;
        s.TimeIntegration(log, log, domain, result);
        s.Finished = false;
    }
    const std::size_t after = Platform::CurrentResidentBytes();
    state.counters[item + "s"] = static_cast<double>(items);
    state.counters[item + "_steps_per_s"] =
        benchmark::Counter(static_cast<double>(items) * steps, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes_per_" + item] = static_cast<double>(after) / items;
    state.counters["model_bytes_per_" + item] = static_cast<double>(after - before) / items;
}
