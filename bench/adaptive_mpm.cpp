// The explicit step on the adaptive grid: an elastic steel block of about
// 100k particles moving at 100 m/s onto the fixed x-low face, run through the
// adaptive solver's own time loop for a fixed number of steps per iteration
// (the trees are updated every tenth step, particles split where internal
// energy gathers). Prints particle-steps per second (on the particle count at
// the start and at the end of the run) and, in a second case, the mean time
// of one full tree update on the impacted block.
// BM_AdaptiveStepInGrid/G: a small block (10^3 particles 0.5 mm apart, 100 m/s
// towards the fixed x-low face, one root cell from it) in G^3 root cells of
// 2 mm, ten steps per iteration (one of them a tree update): the step's cost
// should follow the body, not the grid.
//
// Run: build/bin/bench_adaptive_mpm

#include "body/Body.h"
#include "domain/AGrid.h"
#include "domain/Domain.h"
#include "input/ParseXMP.h"
#include "mpm/Platform.h"
#include "mpm/WriteResult.h"
#include "solver/AMPMSolver.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

// The given step size: below the stable step of the finest leaves.
const double Step = 1.0e-8;

struct Model
{
    CParseXMP Input;
    CDomain Domain;
    CAMPMSolver Solver;
    CWriteResult Result;
    std::ostringstream Log, Console;

    std::size_t Particles() const { return Domain.Bodies[0]->Particles.size(); }
};

// 46^3 = 97336 particles 0.25 mm apart in root cells of 2 mm; with cells >
// 0, 10^3 particles 0.5 mm apart one root cell from the low faces of a grid
// of cells^3 root cells.
std::unique_ptr<Model> MakeModel(int cells = 0)
{
    const int n = cells > 0 ? 10 : 46;
    const double dp = cells > 0 ? 0.0005 : 0.00025, side = n * dp;
    const double x0 = cells > 0 ? 0.002 : dp, y0 = cells > 0 ? 0.002 : 0.0;
    const double lo = cells > 0 ? 0.0 : -0.002, hi = cells > 0 ? cells * 0.002 : 0.014;
    const double xhi = cells > 0 ? hi : 0.016;
    std::ostringstream text;
    text.precision(17);
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvantide><Header><Name value=\"bench\"/></Header>"
         << "<Material name=\"steel\"><ReferenceDensity value=\"7850\"/>"
         << "<StrengthModel type=\"IsoElastic\" Young=\"2.0e11\" Poisson=\"0.3\"/></Material>"
         << "<Component name=\"projectile\"><Body name=\"block\" type=\"Block\" material=\"steel\">"
         << "<Geometry dp=\"" << dp << "\" x0=\"" << x0 << "\" y0=\"" << y0 << "\" z0=\"" << y0 << "\" lx=\"" << side
         << "\" ly=\"" << side
         << "\" lz=\"" << side << "\"/><InitialVelocity vx=\"-100\" vy=\"0\" vz=\"0\"/></Body></Component>"
         << "<Grid mass_cutoff=\"1.0e-12\"><Cell type=\"adaptive\"><DCell dx=\"0.002\" dy=\"0.002\" dz=\"0.002\"/>"
         << "<XMin value=\"0\" boundary=\"1\"/><XMax value=\"" << xhi << "\" boundary=\"0\"/>"
         << "<YMin value=\"" << lo << "\" boundary=\"0\"/><YMax value=\"" << hi << "\" boundary=\"0\"/>"
         << "<ZMin value=\"" << lo << "\" boundary=\"0\"/><ZMax value=\"" << hi << "\" boundary=\"0\"/></Cell></Grid>"
         << "<Solution algorithm=\"MUSL\" Integration=\"expl\" AdaptiveExplicit=\"1\">"
         << "<TimeStep factor=\"0.6\" specified=\"" << Step << "\"/><EndTime value=\"1.0\"/></Solution>"
         << "<Output><Console print_time=\"1.0e30\"/>"
         << "<PostProcessing time_interval=\"1.0e30\" var=\"pres\"/></Output></Orvantide>\n";
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("orvantide_adaptive_bench_" + std::to_string(::getpid()) + ".xmp"))
                                 .string();
    std::ofstream(path) << text.str();
    std::unique_ptr<Model> m(new Model);
    m->Input.setFile(path);
    std::streambuf* old = std::cout.rdbuf(m->Console.rdbuf());
    bool ok = m->Input.parse();
    m->Domain.Console = &m->Console;
    m->Domain.ErrorStream = &m->Console;
    ok = ok && m->Domain.InitialAdaptive(&m->Input, m->Log, false);
    std::cout.rdbuf(old);
    std::filesystem::remove(path);
    if (!ok) {
        std::cerr << m->Console.str();
        return nullptr;
    }
    m->Result.ReportTi = 1.0e30;
    m->Result.OutTi = 1.0e30;
    m->Result.OutTime = 1.0e30;
    m->Solver.SetConsole(m->Console);
    m->Solver.Initial(&m->Input, m->Log, 0, &m->Domain);
    return m;
}

// Runs the loop for `steps` more steps of the given size.
void RunSteps(Model& m, int steps)
{
    m.Solver.EndTime = m.Solver.CurrentTime + (steps - 0.5) * Step;
    std::streambuf* old = std::cout.rdbuf(m.Console.rdbuf());
    m.Solver.TimeIntegration(m.Log, m.Log, &m.Domain, &m.Result);
    std::cout.rdbuf(old);
    m.Solver.Finished = false;
    m.Console.str("");
}

void BM_AdaptiveStep(benchmark::State& state)
{
    const int steps = 40;
    std::unique_ptr<Model> m;
    std::size_t first = 0, last = 0;
    double stepsRun = 0.0, particleSteps = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        m = MakeModel();
        if (!m) {
            state.SkipWithError("model set-up failed");
            return;
        }
        first = m->Particles();
        state.ResumeTiming();
        RunSteps(*m, steps + 1);
        state.PauseTiming();
        last = m->Particles();
        stepsRun += steps + 1;
        particleSteps += 0.5 * static_cast<double>(first + last) * (steps + 1);
        state.ResumeTiming();
    }
    state.counters["particles_at_start"] = static_cast<double>(first);
    state.counters["particles_at_end"] = static_cast<double>(last);
    state.counters["leaves_at_end"] = static_cast<double>(m->Domain.AGrid->LeafNum);
    state.counters["steps_per_s"] = benchmark::Counter(stepsRun, benchmark::Counter::kIsRate);
    state.counters["particle_steps_per_s"] = benchmark::Counter(particleSteps, benchmark::Counter::kIsRate);
    state.counters["bytes_per_particle"] = static_cast<double>(Platform::CurrentResidentBytes()) / last;
}

// The small block in grids of G^3 root cells: time per step.
void BM_AdaptiveStepInGrid(benchmark::State& state)
{
    const int steps = 10;
    std::unique_ptr<Model> m = MakeModel(static_cast<int>(state.range(0)));
    if (!m) {
        state.SkipWithError("model set-up failed");
        return;
    }
    // The first step (and the tree update after it) untimed.
    RunSteps(*m, 2);
    for (auto _ : state)
        RunSteps(*m, steps);
    state.counters["particles"] = static_cast<double>(m->Particles());
    state.counters["root_cells"] = static_cast<double>(m->Domain.AGrid->RootCellNum);
    state.counters["s_per_step"] =
        benchmark::Counter(steps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One full tree update (nodes dropped, trees refined or coarsened, particles
// split, everything renumbered) on the block after 40 steps of impact.
void BM_AdaptiveTreeUpdate(benchmark::State& state)
{
    std::unique_ptr<Model> m = MakeModel();
    if (!m) {
        state.SkipWithError("model set-up failed");
        return;
    }
    RunSteps(*m, 41);
    for (auto _ : state)
        m->Domain.UpdateAdaptiveGrid(11);
    state.counters["particles"] = static_cast<double>(m->Particles());
    state.counters["leaves"] = static_cast<double>(m->Domain.AGrid->LeafNum);
}

} // namespace

BENCHMARK(BM_AdaptiveStepInGrid)->Arg(10)->Arg(20)->Arg(30)->Arg(50)->Arg(100)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdaptiveStep)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AdaptiveTreeUpdate)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
