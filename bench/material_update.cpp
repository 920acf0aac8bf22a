// Stress update per point over a body-sized vector of particles with a
// realistic strain increment: an elastic solid (IsoElastic) and a fluid
// (Null material with a water-like Mie-Gruneisen equation of state).

#include "domain/Point.h"
#include "material/MatGeneric.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Fill points each particle at Table and into Values, so a filled Body must stay where it is and
// Values must not be resized: a copy's particles would still refer to the first Body's table and
// values.
struct Body {
    std::int8_t Table[MPM::ExtraParticlePropertySum];
    std::vector<double> Values; // every particle's extra values, contiguous
    std::vector<CParticle> Particles;
};

// Gives each extra property a slot in Table, then lays the particles' values out as consecutive
// blocks of slotCount doubles. With 3 slots, particle 2 starts at Values[6].
void Fill(Body& body, const CMatGeneric& material, std::size_t count, double density)
{
    // Filling bytes with -1 works because the entries are one byte wide; a negative entry means
    // that the property has no slot.
    std::memset(body.Table, -1, sizeof body.Table);
    int slotCount = 0;
    // A property listed twice keeps its first slot: ids A, B, A give slots 0, 1 and a slotCount of
    // 2.
    for (MPM::ExtraParticleProperty id : material.ParticleProperties)
        if (body.Table[id] < 0)
            body.Table[id] = static_cast<std::int8_t>(slotCount++);
    // A material without extra properties still gets one value per particle, but the stride below
    // is then 0, so all particles point at the first one.
    body.Values.assign(count * static_cast<std::size_t>(slotCount ? slotCount : 1), 0.0);
    body.Particles.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        CParticle& p = body.Particles[i];
        p.ExtraPropPos = body.Table;
        p.ExtraProp = body.Values.data() + i * static_cast<std::size_t>(slotCount);
        p.Mass = density * 1e-9;
        p.Volume = 1e-9;
        p.InternalEnergy = 1e-6;
        p.SoundSpeed = 1500.0;
    }
}

void RunUpdates(benchmark::State& state, CMatGeneric& material, double density)
{
    Body body;
    const std::size_t count = static_cast<std::size_t>(state.range(0));
    Fill(body, material, count, density);
    const double increment[6] = {-1e-6, 2e-7, 3e-7, 1e-7, -2e-7, 4e-7};
    const double spin[6] = {1e-7, -2e-7, 3e-7, 0.0, 0.0, 0.0};
    const double dt = 1e-7;
    for (auto _ : state) {
        for (CParticle& p : body.Particles) {
            // Fresh copies for each call, so a material that writes to its increments cannot
            // change those of the next particle.
            double de[6], dw[6];
            std::memcpy(de, increment, sizeof de);
            std::memcpy(dw, spin, sizeof dw);
            const double oldVolume = p.Volume;
            // The trace is -1e-6 + 2e-7 + 3e-7 = -5e-7, a slight compression. The new volume must
            // be set before the call, which takes the density from it and gets the old volume
            // separately.
            p.Volume = oldVolume * (1.0 + de[0] + de[1] + de[2]);
            material.UpdateStress(de, dw, &p, oldVolume, dt, p.Mass / p.Volume, p.Mass, 1e-3);
            p.Volume = oldVolume; // keep the state stationary between iterations
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

static void BM_IsoElasticUpdateStress(benchmark::State& state)
{
    auto material = CreateMaterialByKeyword("IsoElastic");
    CParseXMP::MaterialProp prop;
    prop.ReferenceDensity = 7800.0;
    prop.StrengthParameters = {{"Young", 2e11}, {"Poisson", 0.3}};
    if (!material->Initialize(prop)) {
        state.SkipWithError("set-up failed");
        return;
    }
    RunUpdates(state, *material, 7800.0);
}
BENCHMARK(BM_IsoElasticUpdateStress)->Arg(100000);

static void BM_NullGruneisenUpdateStress(benchmark::State& state)
{
    auto material = CreateMaterialByKeyword("Null");
    CParseXMP::MaterialProp prop;
    prop.ReferenceDensity = 1000.0;
    prop.EquationOfState = "Gruneisen";
    prop.EOSParameters = {{"C0", 1480.0}, {"S1", 1.75}, {"gamma0", 0.5}};
    if (!material->Initialize(prop)) {
        state.SkipWithError("set-up failed");
        return;
    }
    // Starting at 1010 against a reference density of 1000 puts the fluid at 1% compression from
    // the first update.
    RunUpdates(state, *material, 1010.0);
}
BENCHMARK(BM_NullGruneisenUpdateStress)->Arg(100000);
