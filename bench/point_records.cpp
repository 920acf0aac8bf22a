// Walks a body-sized vector of particles the way a particle update does:
// position from velocity, and two extra values through the body's table.

#include "domain/Point.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

static void BM_ParticleExtraUpdate(benchmark::State& state)
{
    std::int8_t table[MPM::ExtraParticlePropertySum];
    std::memset(table, -1, sizeof table);
    table[MPM::StrainXX] = 0;
    table[MPM::Temperature] = 1;
    std::vector<CParticle> particles(static_cast<std::size_t>(state.range(0)));
    for (CParticle& p : particles) {
        p.ExtraPropPos = table;
        p.CreateExtraProp(2);
        p.Velocity[0] = 1.0;
    }
    const double dt = 1e-6;
    for (auto _ : state) {
        for (CParticle& p : particles) {
            for (int k = 0; k < 3; ++k)
                p.Position[k] += dt * p.Velocity[k];
            p[MPM::StrainXX] += 1e-6;
            p[MPM::Temperature] += 0.01;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    for (CParticle& p : particles)
        p.Clear();
}
BENCHMARK(BM_ParticleExtraUpdate)->Arg(1 << 16);
