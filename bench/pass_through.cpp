// The pass-through watch (CPassThroughWatch::Check) on a particle steel tube
// (outer radius 10 mm, bore 6 mm, 80 mm long, some 130,000 points) with
// N pellets of 1 mm (8 points, one body each, one component) in its bore,
// against the same pellets beside the tube's box. Every pellet has met the
// tube and crossed its centre (the positions mirrored through the tube's
// middle after a first check), so each check looks at every pellet with
// the tube: the worst case of buckshot in a barrel. BM_PassThroughCheck
// times one check; BM_TubeStep one explicit step of the same model (contact
// type 0), which runs the check every fourth step: the check's share of a
// step is its time over four steps.
//
// Run: build/bin/bench_pass_through

#include "body/Body.h"
#include "domain/Domain.h"
#include "solver/MPMSolver.h"
#include "solver/PassThroughWatch.h"

#include "StepLoop.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>

namespace {

using Model = BenchModel<CMPMSolver>;

const double kTubeBottom = 0.0, kTubeHeight = 0.080;
const double kMiddle = kTubeBottom + 0.5 * kTubeHeight;

// The tube along z, centred on the z axis, and `count` pellets in a 3 x 3
// pattern across the bore, layers 1.5 mm apart along it, moving at 6 km/s
// towards the tube's middle; `inside` false puts them 40 mm aside along x.
std::unique_ptr<Model> MakeModel(int count, bool inside)
{
    std::ostringstream text;
    text.precision(17);
    text << R"(<?xml version="1.0" encoding="UTF-8"?>
<Orvantide><Header><Name value="bench"/></Header>
<Material name="steel"><ReferenceDensity value="7850"/>
<StrengthModel type="IsoElastic" Young="2.0e11" Poisson="0.3"/></Material>
<Component name="tube"><Body name="tube" type="Cylinder" material="steel">
<Geometry x0="0" y0="0" z0=")" << kTubeBottom << R"(" Bottom_Inner_Radius="0.003" Top_Inner_Radius="0.003"
 Bottom_Outer_Radius="0.010" Top_Outer_Radius="0.010" height=")" << kTubeHeight << R"("
 dp_bottom="0.00055" dp_top="0.00055" angle="360" discretization="0"/></Body></Component>
<Component name="pellets">
)";
    const double aside = inside ? 0.0 : 0.040;
    const int layers = (count + 8) / 9;
    for (int k = 0; k < count; ++k) {
        const int layer = k / 9, i = k % 3, j = k / 3 % 3;
        // Layers symmetric about the middle, none on it.
        const double z = kMiddle + (layer - 0.5 * (layers - 1)) * 0.0015 + 0.0002;
        text << "<Body name=\"p" << k << "\" type=\"Block\" material=\"steel\"><Geometry dp=\"0.0005\" x0=\""
             << aside + (i - 1) * 0.0015 - 0.0005 << "\" y0=\"" << (j - 1) * 0.0015 - 0.0005 << "\" z0=\""
             << z - 0.0005 << R"(" lx="0.001" ly="0.001" lz="0.001"/><InitialVelocity vx="0" vy="0" vz=")"
             << (z < kMiddle ? 6000 : -6000) << "\"/></Body>\n";
    }
    text << R"(</Component>
<Contact enable="1" contact_type="0"/>
<Grid gimp="0" mass_cutoff="1.0e-14"><Cell type="regular"><DCell dx="0.001" dy="0.001" dz="0.001"/>
<XMin value="-0.012" boundary="0"/><XMax value="0.046" boundary="0"/>
<YMin value="-0.012" boundary="0"/><YMax value="0.012" boundary="0"/>
<ZMin value="-0.002" boundary="0"/><ZMax value="0.082" boundary="0"/></Cell></Grid>
<Solution algorithm="MUSL" Integration="expl"><TimeStep factor="0.6"/><EndTime value="1.0"/></Solution>
<Output><Console print_time="1.0e30"/><PostProcessing time_interval="1.0e30" var="pres"/></Output>
</Orvantide>
)";
    return BuildBenchModel<CMPMSolver>(text.str(), "pass_through");
}

void BM_PassThroughCheck(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::unique_ptr<Model> m = MakeModel(count, state.range(1) != 0);
    if (!m) {
        state.SkipWithError("model set-up failed");
        return;
    }
    CDomain& domain = *m->domain;
    CPassThroughWatch watch("contact type 0", "use contact type 1 or 2, or finer cells");
    std::ostringstream log, console;
    // Every pellet meets the tube, then crosses its middle going on.
    watch.Check(domain, 0, 0.0, log, console);
    for (unsigned b = 1; b < domain.BodyNum; ++b)
        for (CParticle& p : domain.Bodies[b]->Particles)
            p.Position[2] = 2.0 * kMiddle - p.Position[2];
    std::uint32_t step = 4;
    for (auto _ : state) {
        watch.Check(domain, step, 0.0, log, console);
        step += 4;
    }
    state.counters["tube_points"] = static_cast<double>(domain.Bodies[0]->Particles.size());
    state.counters["warnings"] = static_cast<double>(log.str().size() > 0);
}

void BM_TubeStep(benchmark::State& state)
{
    const std::size_t before = Platform::CurrentResidentBytes();
    std::unique_ptr<Model> m = MakeModel(static_cast<int>(state.range(0)), state.range(1) != 0);
    if (!m) {
        state.SkipWithError("model set-up failed");
        return;
    }
    const long points = static_cast<long>(m->domain->Bodies[0]->Particles.size()) + 8 * state.range(0);
    TimeStepLoop(state, *m->solver, m->domain.get(), m->result.get(), m->log, 4, points, "particle", before);
}

} // namespace

// Arguments: pellets, 1 in the bore or 0 beside the tube's box.
BENCHMARK(BM_PassThroughCheck)
    ->ArgsProduct({{1, 10, 100, 400}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(BM_TubeStep)->Args({400, 1})->Args({400, 0})->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
