// The adaptive grid's per-step passes on a block of about 100k particles
// whose internal energy gathers at one corner: the full tree update (nodes
// dropped, trees refined or coarsened, everything renumbered), the
// particle-only pass of the other steps, the 26-slot shape functions and the
// particle-grid passes of one explicit step.
// Items per second = particles per second.

#include "body/Body.h"
#include "domain/AGrid.h"
#include "domain/Domain.h"
#include "domain/GridNode.h"
#include "input/ParseXMP.h"
#include "solver/step/AMPMStep.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <sstream>

namespace {

// Times the adaptive grid's passes one by one on a single block that is built once and handed to
// each benchmark through Shared(). The constructor fills the input structure in memory, sets up
// the domain, gives the particles an internal energy that falls off from one corner, and runs a
// first tree update so that leaves, nodes and particle lists exist before timing. The benchmarks
// then work on that same domain in place, so whatever one of them leaves behind is the next one's
// starting state.
struct Model
{
    CParseXMP In;
    CDomain Dom;
    std::ostringstream Log, Out, Err;

    Model()
    {
        CParseXMP::GridProp g;
        g.CellType = "adaptive";
        // Root cells of 0.1 in a domain from 0 to 1.2 give 1.2 / 0.1 = 12 per axis.
        g.Cells["DCell"] = {{"dx", 0.1}, {"dy", 0.1}, {"dz", 0.1}};
        for (const char* face : {"XMin", "YMin", "ZMin"})
            g.Cells[face] = {{"value", 0.0}};
        for (const char* face : {"XMax", "YMax", "ZMax"})
            g.Cells[face] = {{"value", 1.2}};
        In.Grids.push_back(g);
        In.ComponentNum = 1;
        CParseXMP::MaterialProp m;
        m.name = "m";
        m.ReferenceDensity = 1000.0;
        m.StrengthModel = "IsoElastic";
        m.StrengthParameters = {{"Young", 1.0e9}, {"Poisson", 0.3}};
        In.Materials.push_back(m);
        // The index counts from 1, so the first entry of Materials is number 1.
        In.MaterialIndex["m"] = 1;
        CParseXMP::BodyProp b;
        b.Type = "Block";
        b.Name = "block";
        b.Material = "m";
        b.ComponentId = 1;
        // 46^3 = 97336 particles over 5 x 5 x 5 root cells (about 780 each).
        b.Geometry = {{"dp", 1.0 / 46.0}, {"x0", 0.1}, {"y0", 0.1}, {"z0", 0.1}, {"lx", 1.0}, {"ly", 1.0}, {"lz", 1.0}};
        In.Bodies.push_back(b);
        Dom.Console = &Out;
        Dom.ErrorStream = &Err;
        // The set-up's messages go to Out while it runs; the old buffer is put back before the
        // result is checked, because Out dies with the model while std::cout lives on.
        std::streambuf* old = std::cout.rdbuf(Out.rdbuf());
        const bool ok = Dom.InitialAdaptive(&In, Log, false);
        std::cout.rdbuf(old);
        if (!ok)
            std::cerr << Err.str() << Out.str();
        // Energy near the corner (0.1, 0.1, 0.1).
        for (CParticle& p : Dom.Bodies[0]->Particles) {
            const double r2 = std::pow(p.Position[0] - 0.1, 2) + std::pow(p.Position[1] - 0.1, 2) +
                              std::pow(p.Position[2] - 0.1, 2);
            // The energy is 1 at the corner; 0.1 away r2 is 0.01 and it is exp(-0.5), about 0.61;
            // 0.2 away it is exp(-2), about 0.14.
            p.InternalEnergy = std::exp(-r2 / 0.02);
        }
        // The basic cells and nodes come before the first update, and the energies are set earlier
        // still, so that this update already sees the gradient.
        Dom.CreatBasicCellList();
        Dom.AGrid->CreatBasicNodeList();
        Dom.UpdateAdaptiveGrid(0);
    }

    std::size_t Particles() const { return Dom.Bodies[0]->Particles.size(); }
};

Model& Shared()
{
    // Built on the first call, which each benchmark makes ahead of its timed loop, so the set-up
    // is not measured.
    static Model model;
    return model;
}

void BM_AdaptiveFullTreeUpdate(benchmark::State& state)
{
    Model& m = Shared();
    for (auto _ : state)
        m.Dom.UpdateAdaptiveGrid(1);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * m.Particles()));
    state.counters["particles"] = static_cast<double>(m.Particles());
    state.counters["leaves"] = m.Dom.AGrid->LeafNum;
    state.counters["nodes"] = m.Dom.AGrid->NodeNum;
}
BENCHMARK(BM_AdaptiveFullTreeUpdate)->Unit(benchmark::kMillisecond);

void BM_AdaptiveParticlePass(benchmark::State& state)
{
    Model& m = Shared();
    for (auto _ : state)
        m.Dom.UpdateAdaptiveGrid(2);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * m.Particles()));
}
BENCHMARK(BM_AdaptiveParticlePass)->Unit(benchmark::kMillisecond);

void BM_AdaptiveShapeFunction(benchmark::State& state)
{
    Model& m = Shared();
    CAGrid& g = *m.Dom.AGrid;
    double N[26], dx[26], dy[26], dz[26];
    std::int32_t ids[26];
    std::size_t count = 0;
    for (auto _ : state) {
        for (std::uint32_t l = 0; l < g.LeafNum; ++l) {
            const AdaptCell* leaf = g.LeafCells[l];
            for (std::int32_t k = 0; k < leaf->ParNum; ++k) {
                // ParID is used as an index into body 0, which holds because the model has one
                // body.
                const CParticle& p = m.Dom.Bodies[0]->Particles[leaf->ParID[k]];
                double xi[3];
                // Maps the position to -1..1 across the leaf: with origin 0.1 and half size 0.05,
                // 0.175 gives 0.075 * 20 - 1 = 0.5.
                for (int a = 0; a < 3; ++a)
                    xi[a] = (p.Position[a] - leaf->Origin[a]) * leaf->InvHalfSize[a] - 1.0;
                CAGrid::ShapeFunction(xi, ids, N, dx, dy, dz, 2, leaf);
                // Keeps the compiler from dropping a call whose results are not read.
                benchmark::DoNotOptimize(N);
                benchmark::DoNotOptimize(dx);
                ++count;
            }
        }
    }
    // count already runs over all iterations, so it is not multiplied by them.
    state.SetItemsProcessed(static_cast<std::int64_t>(count));
}
BENCHMARK(BM_AdaptiveShapeFunction)->Unit(benchmark::kMillisecond);

// One MUSL step of the adaptive step's passes (no tree update), with a
// time step of a tenth of the level-2 cell transit time.
void BM_AdaptiveStepPasses(benchmark::State& state)
{
    Model& m = Shared();
    CAGrid& g = *m.Dom.AGrid;
    CAMPMStep step;
    step.MPMScheme = 1;
    step.DTn1 = step.DTx = 2.5e-7;
    // Half of DTn1; change the two together.
    step.DTn1h = 1.25e-7;
    for (auto _ : state) {
        m.Dom.UpdateAdaptiveGrid(2);
        step.GridMomentumInitial(&m.Dom);
        step.GridMomentumUpdate(&m.Dom);
        for (CGridPoint* n : g.Nodes)
            n->IntegrateMomentum(step.DTx);
        step.ParticlePositionUpdate(&m.Dom);
        // MUSL rebuilds the nodal momentum from the updated particles before the stresses, so this
        // reset must stay between the position update and GridMomentumMUSL.
        for (CGridPoint* n : g.Nodes)
            n->InitiateMomentum();
        step.GridMomentumMUSL(&m.Dom);
        step.ParticleStressUpdate(&m.Dom);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * m.Particles()));
}
BENCHMARK(BM_AdaptiveStepPasses)->Unit(benchmark::kMillisecond);

} // namespace
