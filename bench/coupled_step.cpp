// The coupled finite element / material point step: a steel block of 50k
// particles entering a plate of 50k hexahedra (0.5 mm elements) at
// 1000 m/s, grid contact on, ten steps per iteration. Prints element-steps
// and particle-steps per second and resident bytes per element.
// BM_CoupledStepInGrid/G: a small pair (512 particles, 512 hexahedra, 0.5 mm
// apart, the block moving at 100 m/s towards the plate) in a grid of G^3
// cells of 1 mm: the step's cost should follow the bodies, not the grid.
//
// BM_CoupledStepManyBodies/N: N particle cubes of 8 points (1 mm, 2 mm
// apart) in one component falling at 100 m/s towards a plate of 8 x 8 x 8
// hexahedra in another: the step's cost should follow the points, not the
// number of bodies squared.
//
// Run: build/bin/bench_coupled_step

#include "body/Body.h"
#include "domain/Domain.h"
#include "input/ParseXMP.h"
#include "mpm/Platform.h"
#include "mpm/WriteResult.h"
#include "solver/FEMPSolver.h"

#include "StepLoop.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace {

using Model = BenchModel<CFEMPSolver>;

// The two models' materials, and their contact, solution and output settings.
const char* const kMaterials = R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide><Header><Name value="bench"/></Header>
<Material name="steel"><ReferenceDensity value="7850"/>
<StrengthModel type="IsoHarden" Young="2.0e11" Poisson="0.3" Yield0="8.0e8" TangMod="1.0e9"/></Material>
<Material name="aluminium"><ReferenceDensity value="2700"/>
<StrengthModel type="IsoHarden" Young="7.0e10" Poisson="0.33" Yield0="2.0e8" TangMod="5.0e8"/></Material>
)";
const char* const kSolution = R"(<Contact enable="1" ContactType="1"/>
<Solution Integration="expl"><TimeStep factor="0.5"/><EndTime value="1.0"/>
<FEMSetting CoupleFEM_MPM="1"><Hourglass HGMethod="2" Qhg="0.1"/></FEMSetting></Solution>
<Output><Console print_time="1.0e30"/><PostProcessing time_interval="1.0e30" var="pres"/></Output>
</Orvantide>
)";

// A plate of 50 x 50 x 20 hexahedra and a block of 50 x 50 x 20 particles
// (both 0.5 mm apart) touching its top face.
std::unique_ptr<Model> MakeModel()
{
    std::ostringstream text;
    text << kMaterials << R"(<Component name="projectile"><Body name="projectile" type="Block" material="steel">
<Geometry dp="0.0005" x0="0" y0="0" z0="0.01" lx="0.025" ly="0.025" lz="0.01"/>
<InitialVelocity vx="0" vy="0" vz="-1000"/></Body></Component>
<Component name="plate"><Body name="plate" type="BlockForFEM" material="aluminium">
<Geometry dp="0.0005" x0="0" y0="0" z0="0" lx="0.025" ly="0.025" lz="0.01"/></Body></Component>
<Grid gimp="0" mass_cutoff="1.0e-12"><Cell type="regular"><DCell dx="0.001" dy="0.001" dz="0.001"/>
<XMin value="-0.002" boundary="0"/><XMax value="0.027" boundary="0"/>
<YMin value="-0.002" boundary="0"/><YMax value="0.027" boundary="0"/>
<ZMin value="-0.002" boundary="0"/><ZMax value="0.022" boundary="0"/></Cell></Grid>
)" << kSolution;
    return BuildBenchModel<CFEMPSolver>(text.str(), "coupled");
}

// A block of 8 x 8 x 8 particles and a plate of 8 x 8 x 8 hexahedra (0.5 mm
// apart, 4 mm cubes, 0.5 mm between them) one cell from the low faces of a
// grid of `cells` 1 mm cells per axis.
std::unique_ptr<Model> MakeSmallModel(int cells)
{
    std::ostringstream text;
    text.precision(17);
    text << kMaterials << R"(<Component name="projectile"><Body name="projectile" type="Block" material="steel">
<Geometry dp="0.0005" x0="0.001" y0="0.001" z0="0.001" lx="0.004" ly="0.004" lz="0.004"/>
<InitialVelocity vx="0" vy="0" vz="100"/></Body></Component>
<Component name="plate"><Body name="plate" type="BlockForFEM" material="aluminium">
<Geometry dp="0.0005" x0="0.001" y0="0.001" z0="0.0055" lx="0.004" ly="0.004" lz="0.004"/></Body></Component>
<Grid gimp="0" mass_cutoff="1.0e-12"><Cell type="regular"><DCell dx="0.001" dy="0.001" dz="0.001"/>
)";
    const double hi = cells * 0.001;
    text << "<XMin value=\"0\" boundary=\"0\"/><XMax value=\"" << hi << "\" boundary=\"0\"/>\n"
         << "<YMin value=\"0\" boundary=\"0\"/><YMax value=\"" << hi << "\" boundary=\"0\"/>\n"
         << "<ZMin value=\"0\" boundary=\"0\"/><ZMax value=\"" << hi << "\" boundary=\"0\"/></Cell></Grid>\n";
    text << kSolution;
    return BuildBenchModel<CFEMPSolver>(text.str(), "coupled_small");
}

// N cubes of 2 x 2 x 2 points on a lattice of 2 mm, 20 x 20 across, above
// the small plate.
std::unique_ptr<Model> MakeManyBodiesModel(int bodies)
{
    std::ostringstream text;
    text.precision(17);
    text << kMaterials << "<Component name=\"cubes\">\n";
    const int across = 20, layers = (bodies + across * across - 1) / (across * across);
    for (int i = 0; i < bodies; ++i) {
        const int ix = i % across, iy = (i / across) % across, iz = i / (across * across);
        text << "<Body name=\"c" << i << "\" type=\"Block\" material=\"steel\"><Geometry dp=\"0.0005\" x0=\""
             << 0.001 + 0.002 * ix << "\" y0=\"" << 0.001 + 0.002 * iy << "\" z0=\"" << 0.007 + 0.002 * iz
             << "\" lx=\"0.001\" ly=\"0.001\" lz=\"0.001\"/><InitialVelocity vx=\"0\" vy=\"0\" vz=\"-100\"/></Body>\n";
    }
    text << R"(</Component>
<Component name="plate"><Body name="plate" type="BlockForFEM" material="aluminium">
<Geometry dp="0.0005" x0="0.001" y0="0.001" z0="0.001" lx="0.004" ly="0.004" lz="0.004"/></Body></Component>
<Grid gimp="0" mass_cutoff="1.0e-12"><Cell type="regular"><DCell dx="0.001" dy="0.001" dz="0.001"/>
<XMin value="0" boundary="0"/><XMax value="0.042" boundary="0"/>
<YMin value="0" boundary="0"/><YMax value="0.042" boundary="0"/>
<ZMin value="0" boundary="0"/>)";
    text << "<ZMax value=\"" << 0.010 + 0.002 * layers << "\" boundary=\"0\"/></Cell></Grid>\n" << kSolution;
    return BuildBenchModel<CFEMPSolver>(text.str(), "coupled_many");
}

void BM_CoupledStep(benchmark::State& state)
{
    const int steps = 10;
    const std::size_t before = Platform::CurrentResidentBytes();
    std::unique_ptr<Model> m = MakeModel();
    if (!m) {
        state.SkipWithError("model set-up failed");
        return;
    }
    const CBody& plate = *m->domain->Bodies[1];
    const long elements = static_cast<long>(plate.Hexahedra.size());
    const long particles = static_cast<long>(m->domain->Bodies[0]->Particles.size());
    TimeStepLoop(state, *m->solver, m->domain.get(), m->result.get(), m->log, steps, elements, "element", before);
    state.counters["particles"] = static_cast<double>(particles);
    state.counters["particle_steps_per_s"] =
        benchmark::Counter(static_cast<double>(particles) * steps, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["converted_particles"] = static_cast<double>(plate.Particles.size());
}

// The same small pair in grids of G^3 cells: time per step (ten steps per
// iteration).
void BM_CoupledStepInGrid(benchmark::State& state)
{
    const int steps = 10;
    const std::size_t before = Platform::CurrentResidentBytes();
    std::unique_ptr<Model> m = MakeSmallModel(static_cast<int>(state.range(0)));
    if (!m) {
        state.SkipWithError("model set-up failed");
        return;
    }
    const long elements = static_cast<long>(m->domain->Bodies[1]->Hexahedra.size());
    const long particles = static_cast<long>(m->domain->Bodies[0]->Particles.size());
    // The loop's own messages go to the model's console.
    std::streambuf* old = std::cout.rdbuf(m->console.rdbuf());
    TimeStepLoop(state, *m->solver, m->domain.get(), m->result.get(), m->log, steps, elements + particles, "item",
                 before);
    std::cout.rdbuf(old);
    state.counters["particles"] = static_cast<double>(particles);
    state.counters["elements"] = static_cast<double>(elements);
    state.counters["s_per_step"] =
        benchmark::Counter(steps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// N small particle bodies in one component: time per step (ten steps per
// iteration).
void BM_CoupledStepManyBodies(benchmark::State& state)
{
    const int steps = 10;
    const std::size_t before = Platform::CurrentResidentBytes();
    std::unique_ptr<Model> m = MakeManyBodiesModel(static_cast<int>(state.range(0)));
    if (!m) {
        state.SkipWithError("model set-up failed");
        return;
    }
    long particles = 0;
    for (unsigned b = 0; b < m->domain->BodyNum; ++b)
        particles += static_cast<long>(m->domain->Bodies[b]->Particles.size());
    std::streambuf* old = std::cout.rdbuf(m->console.rdbuf());
    TimeStepLoop(state, *m->solver, m->domain.get(), m->result.get(), m->log, steps, particles, "particle", before);
    std::cout.rdbuf(old);
    state.counters["bodies"] = static_cast<double>(m->domain->BodyNum);
    state.counters["s_per_step"] =
        benchmark::Counter(steps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_CoupledStepManyBodies)->Arg(1)->Arg(100)->Arg(1000)->Arg(6000)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_CoupledStepInGrid)->Arg(10)->Arg(20)->Arg(30)->Arg(50)->Arg(100)->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_CoupledStep)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
