// The hybrid step: a free net of elastic cords (NettyForBar, about 200k bars
// between crossings 1 mm apart) hit by a steel block of particles, the two in
// separate contact components with grid contact on; node-steps and
// particle-steps per second and resident bytes per node. And a membrane
// strip 4 x 4 mm pressed onto a cube of particles of a given count: the
// step's cost beyond the block's own points follows the strip's contact.
// And a membrane sheet falling onto N small particle bodies in one
// component: the step's cost follows the bodies.
//
// Run: build/bin/bench_hybrid_step

#include "body/Body.h"
#include "domain/Domain.h"
#include "input/ParseXMP.h"
#include "mpm/Platform.h"
#include "mpm/WriteResult.h"
#include "solver/HybridFEMPSolver.h"

#include "StepLoop.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>


namespace {

using Model = BenchModel<CHybridFEMPSolver>;

// A net of n x n lines (2 n (n - 1) bars) and a block of 40 x 40 x 10 mm
// (particles 0.5 mm apart) just above its middle.
std::unique_ptr<Model> MakeModel(long bars)
{
    const int n = std::max(2, static_cast<int>(std::lround(std::sqrt(bars / 2.0))));
    const double h = 0.001, span = (n - 1) * h, mid = span / 2;
    std::ostringstream text;
    text.precision(17);
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvantide><Header><Name value=\"bench\"/></Header>"
         << "<Material name=\"cord\"><ReferenceDensity value=\"1140\"/>"
         << "<StrengthModel type=\"Elastic_1D\" Young=\"3.0e9\" Poisson=\"0\"/></Material>"
         << "<Material name=\"steel\"><ReferenceDensity value=\"7800\"/>"
         << "<StrengthModel type=\"IsoElastic\" Young=\"2.0e11\" Poisson=\"0.3\"/></Material>"
         << "<Component name=\"net\"><Body name=\"net\" type=\"NettyForBar\" material=\"cord\">"
         << "<Geometry x0=\"0.00025\" y0=\"0.00025\" z0=\"0.00225\" nb_lines_x=\"" << n << "\" nb_lines_y=\"" << n
         << "\" nb_layers_z=\"1\" internal_x=\"" << h << "\" internal_y=\"" << h << "\" element_size_x=\"" << h
         << "\" element_size_y=\"" << h << "\" sectional_area=\"1.0e-7\"/></Body></Component>"
         << "<Component name=\"block\"><Body name=\"block\" type=\"Block\" material=\"steel\">"
         << "<Geometry dp=\"0.0005\" x0=\"" << mid - 0.02 << "\" y0=\"" << mid - 0.02
         << "\" z0=\"0.003\" lx=\"0.04\" ly=\"0.04\" lz=\"0.01\"/>"
         << "<InitialVelocity vx=\"0\" vy=\"0\" vz=\"-100\"/></Body></Component>"
         << "<Grid gimp=\"0\" mass_cutoff=\"1.0e-15\"><Cell type=\"regular\"><DCell dx=\"" << h << "\" dy=\"" << h
         << "\" dz=\"" << h << "\"/>"
         << "<XMin value=\"-0.002\" boundary=\"0\"/><XMax value=\"" << span + 0.002 << "\" boundary=\"0\"/>"
         << "<YMin value=\"-0.002\" boundary=\"0\"/><YMax value=\"" << span + 0.002 << "\" boundary=\"0\"/>"
         << "<ZMin value=\"0\" boundary=\"0\"/><ZMax value=\"0.015\" boundary=\"0\"/>"
         << "</Cell></Grid><Contact enable=\"1\" contact_type=\"0\"/>"
         << "<Solution algorithm=\"MUSL\" Integration=\"expl\"><TimeStep factor=\"0.5\"/><EndTime value=\"1.0\"/>"
         << "</Solution><Output><Console print_time=\"1.0e30\"/>"
         << "<PostProcessing time_interval=\"1.0e30\" var=\"pres\"/></Output></Orvantide>\n";
    return BuildBenchModel<CHybridFEMPSolver>(text.str(), "hybrid");
}

void BM_HybridStep(benchmark::State& state)
{
    const int steps = 10;
    const std::size_t before = Platform::CurrentResidentBytes();
    std::unique_ptr<Model> m = MakeModel(state.range(0));
    if (!m) {
        state.SkipWithError("model set-up failed");
        return;
    }
    const CBody& net = *m->domain->Bodies[0];
    const long nodes = static_cast<long>(net.Nodes.size());
    const long particles = static_cast<long>(m->domain->Bodies[1]->Particles.size());
    TimeStepLoop(state, *m->solver, m->domain.get(), m->result.get(), m->log, steps, nodes, "node", before);
    state.counters["bars"] = static_cast<double>(net.Bars.size());
    state.counters["particles"] = static_cast<double>(particles);
    state.counters["particle_steps_per_s"] =
        benchmark::Counter(static_cast<double>(particles) * steps, benchmark::Counter::kIsIterationInvariantRate);
}

// The closing lines of a bench input: a grid of 1 mm cells from lo to hi
// across and from 0 to zTop, contact type 1, MUSL at the step factor 0.5,
// no output.
std::string GridContactMusl(double lo, double hi, double zTop)
{
    std::ostringstream text;
    text.precision(17);
    text << "<Grid gimp=\"0\" mass_cutoff=\"1.0e-14\"><Cell type=\"regular\"><DCell dx=\"0.001\" dy=\"0.001\" dz=\"0.001\"/>"
         << "<XMin value=\"" << lo << "\" boundary=\"0\"/><XMax value=\"" << hi << "\" boundary=\"0\"/>"
         << "<YMin value=\"" << lo << "\" boundary=\"0\"/><YMax value=\"" << hi << "\" boundary=\"0\"/>"
         << "<ZMin value=\"0\" boundary=\"0\"/><ZMax value=\"" << zTop << "\" boundary=\"0\"/>"
         << "</Cell></Grid><Contact enable=\"1\" ContactType=\"1\"/>"
         << "<Solution algorithm=\"MUSL\" Integration=\"expl\"><TimeStep factor=\"0.5\"/><EndTime value=\"1.0\"/>"
         << "</Solution><Output><Console print_time=\"1.0e30\"/>"
         << "<PostProcessing time_interval=\"1.0e30\" var=\"pres\"/></Output></Orvantide>\n";
    return text.str();
}

// A cube of about points particles 0.5 mm apart and a membrane strip of
// 4 x 4 mm (nodes 0.5 mm apart) 0.2 mm above the middle of its top face,
// moving onto it at 40 m/s.
std::unique_ptr<Model> MakeStripModel(long points)
{
    const int n = std::max(2, static_cast<int>(std::lround(std::cbrt(static_cast<double>(points)))));
    const double dp = 0.0005, side = n * dp, z0 = 0.001, top = z0 + side;
    std::ostringstream text;
    text.precision(17);
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvantide><Header><Name value=\"bench\"/></Header>"
         << "<Material name=\"m\"><ReferenceDensity value=\"1000\"/>"
         << "<StrengthModel type=\"IsoElastic\" Young=\"1.0e8\" Poisson=\"0.3\"/></Material>"
         << "<Material name=\"steel\"><ReferenceDensity value=\"7850\"/>"
         << "<StrengthModel type=\"IsoElastic\" Young=\"2.0e11\" Poisson=\"0.3\"/></Material>"
         << "<Component name=\"strip\"><Body name=\"strip\" type=\"RectangluarForMembrane\" material=\"m\">"
         << "<InitialVelocity vx=\"0\" vy=\"0\" vz=\"-40\"/><Geometry x0=\"" << side / 2 - 0.002 << "\" y0=\""
         << side / 2 - 0.002 << "\" z0=\"" << top + 0.0002
         << "\" length_direction=\"0\" length=\"0.004\" length_dp=\"0.0005\" width_direction=\"1\" width=\"0.004\" "
            "width_dp=\"0.0005\" thickness=\"0.0005\"/></Body></Component>"
         << "<Component name=\"block\"><Body name=\"block\" type=\"Block\" material=\"steel\">"
         << "<Geometry dp=\"" << dp << "\" x0=\"0\" y0=\"0\" z0=\"" << z0 << "\" lx=\"" << side << "\" ly=\"" << side
         << "\" lz=\"" << side << "\"/></Body></Component>"
         << GridContactMusl(-0.002, side + 0.002, top + 0.004);
    return BuildBenchModel<CHybridFEMPSolver>(text.str(), "hybrid");
}

void BM_HybridMembraneStrip(benchmark::State& state)
{
    const int steps = 20;
    const std::size_t before = Platform::CurrentResidentBytes();
    std::unique_ptr<Model> m = MakeStripModel(state.range(0));
    if (!m) {
        state.SkipWithError("model set-up failed");
        return;
    }
    const long particles = static_cast<long>(m->domain->Bodies[1]->Particles.size());
    TimeStepLoop(state, *m->solver, m->domain.get(), m->result.get(), m->log, steps, particles, "particle", before);
}

// N cubes of 2 x 2 x 2 points (1 mm, points 0.5 mm apart) on a lattice of
// 2 mm, 20 x 20 across, in one component, and a membrane sheet 40 x 40 mm
// (nodes 1 mm apart) 0.2 mm above the top layer moving onto it at 40 m/s.
std::unique_ptr<Model> MakeSheetOnBodiesModel(int bodies)
{
    const int across = 20, layers = (bodies + across * across - 1) / (across * across);
    const double top = 0.001 + 0.002 * (layers - 1) + 0.001;
    std::ostringstream text;
    text.precision(17);
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvantide><Header><Name value=\"bench\"/></Header>"
         << "<Material name=\"m\"><ReferenceDensity value=\"1000\"/>"
         << "<StrengthModel type=\"IsoElastic\" Young=\"1.0e8\" Poisson=\"0.3\"/></Material>"
         << "<Material name=\"steel\"><ReferenceDensity value=\"7850\"/>"
         << "<StrengthModel type=\"IsoElastic\" Young=\"2.0e11\" Poisson=\"0.3\"/></Material>"
         << "<Component name=\"sheet\"><Body name=\"sheet\" type=\"RectangluarForMembrane\" material=\"m\">"
         << "<InitialVelocity vx=\"0\" vy=\"0\" vz=\"-40\"/><Geometry x0=\"0.0005\" y0=\"0.0005\" z0=\""
         << top + 0.0002
         << "\" length_direction=\"0\" length=\"0.04\" length_dp=\"0.001\" width_direction=\"1\" width=\"0.04\" "
            "width_dp=\"0.001\" thickness=\"0.0005\"/></Body></Component>"
         << "<Component name=\"cubes\">";
    for (int i = 0; i < bodies; ++i) {
        const int ix = i % across, iy = (i / across) % across, iz = i / (across * across);
        text << "<Body name=\"c" << i << "\" type=\"Block\" material=\"steel\"><Geometry dp=\"0.0005\" x0=\""
             << 0.001 + 0.002 * ix << "\" y0=\"" << 0.001 + 0.002 * iy << "\" z0=\"" << 0.001 + 0.002 * iz
             << "\" lx=\"0.001\" ly=\"0.001\" lz=\"0.001\"/></Body>";
    }
    text << "</Component>" << GridContactMusl(0.0, 0.042, top + 0.004);
    return BuildBenchModel<CHybridFEMPSolver>(text.str(), "hybrid_many");
}

// Time per step (twenty steps per iteration) of the sheet on N bodies.
void BM_HybridSheetOnManyBodies(benchmark::State& state)
{
    const int steps = 20;
    const std::size_t before = Platform::CurrentResidentBytes();
    std::unique_ptr<Model> m = MakeSheetOnBodiesModel(static_cast<int>(state.range(0)));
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

BENCHMARK(BM_HybridMembraneStrip)->Arg(1000)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HybridStep)->Arg(200000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HybridSheetOnManyBodies)->Arg(1)->Arg(100)->Arg(1000)->Arg(6000)->Iterations(3)->Unit(benchmark::kMillisecond);
