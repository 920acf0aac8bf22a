// UpdateStress per point of a Johnson-Cook steel with a Mie-Gruneisen
// equation of state, over 100k contiguous points, with strain increments
// that yield on every step.

#include "domain/Point.h"
#include "input/ParseXMP.h"
#include "material/MatGeneric.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <sstream>
#include <vector>

static void BM_JohnsonCookGruneisen(benchmark::State& state)
{
    std::unique_ptr<CMatGeneric> m = CreateMaterialByKeyword("JohnsonCook");
    std::ostringstream console;
    m->SetConsole(console);
    CParseXMP::MaterialProp prop;
    prop.ReferenceDensity = 7850.0;
    prop.StrengthParameters = {{"Young", 2.0e11}, {"Poisson", 0.29}, {"Yield0", 7.92e8}, {"B", 5.10e8},
                               {"n", 0.26},       {"C", 0.014},      {"m", 1.03},       {"epso", 1.0},
                               {"melt", 1793.0},  {"SpecHeat", 477.0}};
    prop.EquationOfState = "Gruneisen";
    prop.EOSParameters = {{"C0", 4569.0}, {"S1", 1.49}, {"gamma0", 2.17}};
    if (!m->Initialize(prop)) {
        state.SkipWithError(console.str().c_str());
        return;
    }

    std::int8_t table[MPM::ExtraParticlePropertySum];
    std::memset(table, -1, sizeof table);
    int slotCount = 0;
    for (MPM::ExtraParticleProperty id : m->ParticleProperties)
        if (table[id] == -1)
            table[id] = static_cast<std::int8_t>(slotCount++);

    const std::size_t count = static_cast<std::size_t>(state.range(0));
    const double volume = 1.0e-9;
    const double mass = 7850.0 * volume;
    const double G = 2.0e11 / (2.0 * 1.29);
    std::vector<CParticle> points(count);
    for (CParticle& p : points) {
        p.ExtraPropPos = table;
        p.CreateExtraProp(static_cast<std::uint8_t>(slotCount));
        p.Volume = volume;
        p[MPM::Temperature] = 293.0;
        p[MPM::YieldStress] = 7.92e8;
        p[MPM::DamagedShearModulus] = G;
        p.SoundSpeed = 4569.0;
    }

    // A shear increment with a little compression: every step is plastic
    // once the first steps have brought the points onto the yield surface.
    double de[6] = {-2.0e-4, 1.0e-4, 1.0e-4, 0.0, 0.0, 4.0e-3};
    double dw[6] = {0.0, 0.0, 1.0e-4, 0.0, 0.0, 0.0};
    const double dt = 1.0e-7;
    for (auto _ : state) {
        for (CParticle& p : points) {
            double d[6] = {de[0], de[1], de[2], de[3], de[4], de[5]};
            double w[6] = {dw[0], dw[1], dw[2], dw[3], dw[4], dw[5]};
            const double oldVolume = p.Volume;
            p.Volume = oldVolume * (1.0 + d[0] + d[1] + d[2]);
            m->UpdateStress(d, w, &p, oldVolume, dt, mass / p.Volume, mass, 1.0e-3);
        }
        // Keep the points near their start so the run stays in range.
        for (CParticle& p : points)
            p.Volume = volume;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
    for (CParticle& p : points)
        p.Clear();
}
BENCHMARK(BM_JohnsonCookGruneisen)->Arg(100000);
