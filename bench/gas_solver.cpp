// The finite-difference gas solver's step on the built-in blast: lattices of
// 64^3 and 128^3 nodes, a fixed number of steps per iteration. Prints
// node-updates per second, one node-update being one node in one sweep (a
// step makes six sweeps, so it counts six updates per node), and node-steps
// per second.
//
// Run: build/bin/bench_gas_solver [--benchmark_filter='GasStep/128']

#include "domain/Domain.h"
#include "domain/Grid.h"
#include "input/ParseXMP.h"
#include "solver/FDMSolver.h"
#include "solver/step/FDMStep.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <sstream>

namespace {

struct Model
{
    CParseXMP input;
    CDomain domain;
    CFDMSolver solver;
    std::ostringstream log;
};

// A static grid of n nodes per axis over [0, 0.4]^3 (the blast's box).
std::unique_ptr<Model> MakeModel(unsigned nodes)
{
    std::unique_ptr<Model> m(new Model);
    CParseXMP::GridProp g;
    g.CellType = "regular";
    const double d = 0.4 / (nodes - 1);
    for (const char* name : {"XMin", "YMin", "ZMin"})
        g.Cells[name]["value"] = 0.0;
    for (const char* name : {"XMax", "YMax", "ZMax"})
        g.Cells[name]["value"] = 0.4;
    g.Cells["DCell"]["dx"] = g.Cells["DCell"]["dy"] = g.Cells["DCell"]["dz"] = d;
    m->input.Grids.push_back(g);
    m->input.ComponentNum = 1;
    m->input.Solution.EndTime = 1.0;
    std::streambuf* old = std::cout.rdbuf(m->log.rdbuf());
    std::unique_ptr<CUniformGrid> grid(new CUniformGrid);
    const bool ok = grid->Initial(&m->input, 0);
    std::cout.rdbuf(old);
    if (!ok || grid->NumNodeX != nodes)
        return nullptr;
    m->domain.Grid = grid.release();
    m->solver.SetConsole(m->log);
    m->solver.Initial(&m->input, m->log, 0, &m->domain);
    m->solver.Step->InitialFDM(&m->domain);
    return m;
}

void BM_GasStep(benchmark::State& state)
{
    const unsigned n = static_cast<unsigned>(state.range(0));
    const int steps = 5;
    std::unique_ptr<Model> m = MakeModel(n);
    if (!m) {
        state.SkipWithError("model set-up failed");
        return;
    }
    CFDMSolver& s = m->solver;
    for (auto _ : state)
        for (int i = 0; i < steps; ++i)
            s.ComputationalProcess(&m->domain, s.TimeStep(&m->domain, 0.6));
    const double nodes = static_cast<double>(n) * n * n;
    state.counters["nodes"] = nodes;
    state.counters["node_updates_per_s"] =
        benchmark::Counter(nodes * 6 * steps, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["node_steps_per_s"] =
        benchmark::Counter(nodes * steps, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(BM_GasStep)->Arg(64)->Arg(128)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
