#pragma once
// The timed part of the step benchmarks: a solver's own time loop run for a
// fixed number of steps per iteration, and the per-item counters.

#include "domain/Domain.h"
#include "input/ParseXMP.h"
#include "mpm/Platform.h"
#include "mpm/WriteResult.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include <unistd.h>

// A benchmark model: its parsed input, domain, solver and a writer that
// writes nothing.
template <class Solver> struct BenchModel
{
    CParseXMP input;
    std::unique_ptr<CDomain> domain;
    std::unique_ptr<Solver> solver;
    std::unique_ptr<CWriteResult> result;
    std::ostringstream log, console;
};

// Builds the model of an input text (through a scratch file named after tag)
// and sets its solver up; null when the input or the model is refused.
template <class Solver> std::unique_ptr<BenchModel<Solver>> BuildBenchModel(const std::string& text, const char* tag)
{
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("orvantide_" + std::string(tag) + "_bench_" + std::to_string(::getpid()) + ".xmp"))
                                 .string();
    std::ofstream(path) << text;
    std::unique_ptr<BenchModel<Solver>> m(new BenchModel<Solver>);
    m->input.setFile(path);
    std::streambuf* old = std::cout.rdbuf(m->console.rdbuf());
    bool ok = m->input.parse();
    m->domain.reset(new CDomain);
    m->domain->Console = &m->console;
    m->domain->ErrorStream = &m->console;
    ok = ok && m->domain->Initial(&m->input, m->log, false);
    std::cout.rdbuf(old);
    std::filesystem::remove(path);
    if (!ok)
        return nullptr;
    m->result.reset(new CWriteResult());
    m->result->ReportTi = 1.0e30;
    m->result->OutTi = 1.0e30;
    m->solver.reset(new Solver);
    m->solver->SetConsole(m->console);
    m->solver->Initial(&m->input, m->log, 0, m->domain.get());
    return m;
}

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
