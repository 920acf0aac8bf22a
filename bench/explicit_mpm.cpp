// The explicit MPM step on an elastic block of N particles moving onto a
// fixed face: particle-steps per second and resident bytes per particle.
// BM_ExplicitStep/N/1: the block in two halves, two contact components with
// grid contact between them; BM_ExplicitStep/N/0: one body, contact off;
// BM_ExplicitStep/N/2: one body of Johnson-Cook copper in isochoric
// stretching (1e3 /s), so that every particle yields on every step;
// BM_ExplicitStep/N/3: one body, contact off, under USF (the others run MUSL).
// BM_ExplicitStepInGrid/G: one body of 9261 particles in a grid of G^3 cells.
//
// Run: build/bin/bench_explicit_mpm [--benchmark_filter='ExplicitStep/1000000/0']

#include "body/Body.h"
#include "domain/Domain.h"
#include "domain/Grid.h"
#include "input/ParseXMP.h"
#include "material/MatGeneric.h"
#include "material/MatIsotropic.h"
#include "mpm/Platform.h"
#include "mpm/WriteResult.h"
#include "solver/MPMSolver.h"

#include "StepLoop.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <sstream>

namespace {

class BenchBody : public CBody
{
public:
    bool Create(CParseXMP::BodyProp&) override { return true; }
};

struct Model
{
    CParseXMP input;
    std::unique_ptr<CDomain> domain;
    std::unique_ptr<CMPMSolver> solver;
    std::unique_ptr<CWriteResult> result;
    std::ostringstream log, console;
};

// Particles: nx x n x n, two per cell per axis; the x-low face is fixed
// (code 2). With contact the block is split at the middle of x into two
// bodies of components 1 and 2; without, it is one body. With gridCells > 0
// the body is a cube of 21 x 21 x 21 particles, three per cell per axis
// (seven cells wide, one cell from the low faces), in a grid of gridCells
// cells per axis.
std::unique_ptr<Model> MakeModel(long particles, int variant, int gridCells = 0)
{
    const bool contact = variant == 1;
    const bool plastic = variant == 2;
    const bool usf = variant == 3;
    const double dx = 0.01, dp = gridCells > 0 ? dx / 3 : dx / 2;
    const int n = gridCells > 0 ? 21 : std::max(2, static_cast<int>(std::cbrt(particles / 4.0)));
    const int nx = gridCells > 0 ? 21 : static_cast<int>(particles / (static_cast<long>(n) * n));
    std::unique_ptr<Model> m(new Model);
    CParseXMP& in = m->input;
    if (contact) {
        in.ComponentNum = 2;
        in.NormalVectorWeight = {-16000, 0, 0};
        in.Contact = {{"enable", 1}, {"contact_type", 0}};
    } else {
        in.ComponentNum = 1;
        in.NormalVectorWeight = {-16000};
    }
    in.Solution.EndTime = 1.0;
    if (usf)
        in.Solution.algorithm = "USF";
    CParseXMP::GridProp g;
    g.CellType = "regular";
    const char* mins[3] = {"XMin", "YMin", "ZMin"};
    const char* maxs[3] = {"XMax", "YMax", "ZMax"};
    double hi[3] = {nx * dp + 4 * dx, n * dp + 2 * dx, n * dp + 2 * dx};
    if (gridCells > 0)
        hi[0] = hi[1] = hi[2] = gridCells * dx;
    for (int a = 0; a < 3; ++a) {
        g.Cells[mins[a]]["value"] = 0.0;
        g.Cells[maxs[a]]["value"] = hi[a];
    }
    g.Cells["XMin"]["boundary"] = 2;
    g.Cells["DCell"]["dx"] = g.Cells["DCell"]["dy"] = g.Cells["DCell"]["dz"] = dx;
    in.Grids.push_back(g);
    CParseXMP::MaterialProp mat;
    mat.name = "steel";
    mat.ReferenceDensity = 7800;
    mat.StrengthModel = plastic ? "JohnsonCook" : "IsoElastic";
    mat.StrengthParameters = {{"Young", 2.0e11}, {"Poisson", 0.3}};
    if (plastic)
        mat.StrengthParameters = {{"Young", 1.24e11}, {"Poisson", 0.34}, {"Yield0", 9.0e7}, {"B", 2.92e8},
                                  {"n", 0.31},        {"C", 0.025},      {"m", 1.09},       {"epso", 1.0},
                                  {"melt", 1356.0},   {"SpecHeat", 383.0}};
    in.Materials.push_back(mat);
    in.MaterialIndex["steel"] = 1;

    m->domain.reset(new CDomain);
    CDomain& d = *m->domain;
    std::unique_ptr<CUniformGrid> grid(new CUniformGrid);
    std::streambuf* old = std::cout.rdbuf(m->console.rdbuf());
    const bool ok = grid->Initial(&in, 0);
    std::cout.rdbuf(old);
    if (!ok)
        return nullptr;
    d.Grid = grid.release();
    d.MaterialNum = 1;
    d.Materials = new CMatGeneric*[1];
    std::unique_ptr<CMatGeneric> material = CreateMaterialByKeyword(mat.StrengthModel);
    material->SetConsole(m->console);
    material->Initialize(in.Materials[0]);
    const double c = std::sqrt(static_cast<CMatIsotropic*>(material.get())->ConstrainedModulus / 7800.0);
    d.Materials[0] = material.release();
    const int bodies = contact ? 2 : 1;
    d.BodyNum = static_cast<std::uint16_t>(bodies);
    d.Bodies = new CBody*[bodies];
    for (int b = 0; b < bodies; ++b) {
        BenchBody* body = new BenchBody;
        d.Bodies[b] = body;
        body->MatID = 1;
        body->ComIDForContact = static_cast<std::uint16_t>(contact ? b + 1 : 0);
        for (std::uint8_t id : {MPM::StrainXX, MPM::StrainYY, MPM::StrainZZ})
            body->ExtraParticlePropPos[id] = static_cast<std::int8_t>(body->ExtraPropCount++);
        d.Materials[0]->ApplyParticleProperties(body);
        const int i0 = b == 0 ? 0 : nx / 2, i1 = bodies == 1 ? nx : (b == 0 ? nx / 2 : nx);
        body->Particles.reserve(static_cast<std::size_t>(i1 - i0) * n * n);
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < n; ++j)
                for (int i = i0; i < i1; ++i) {
                    CParticle p;
                    p.Position[0] = dx + (i + 0.5) * dp;
                    p.Position[1] = dx + (j + 0.5) * dp;
                    p.Position[2] = dx + (k + 0.5) * dp;
                    p.Velocity[0] = -50.0;
                    if (plastic) {
                        // Isochoric stretching about the block's centre.
                        const double rate = 1.0e3;
                        p.Velocity[0] = -rate * (i + 0.5 - nx / 2.0) * dp;
                        p.Velocity[1] = 0.5 * rate * (j + 0.5 - n / 2.0) * dp;
                        p.Velocity[2] = 0.5 * rate * (k + 0.5 - n / 2.0) * dp;
                    }
                    p.Mass = 7800 * dp * dp * dp;
                    p.Volume = dp * dp * dp;
                    p.SoundSpeed = c;
                    body->Particles.push_back(p);
                }
        body->ParticleCount = static_cast<std::uint32_t>(body->Particles.size());
        body->InitiateExtraParticleProperty();
        if (plastic)
            for (CParticle& p : body->Particles) {
                p[MPM::YieldStress] = 9.0e7;
                p[MPM::DamagedShearModulus] = 1.24e11 / (2.0 * 1.34);
                p[MPM::Temperature] = 293.0;
            }
    }
    if (contact)
        d.MaterialBodies = {{0, 1}};
    else
        d.MaterialBodies = {{0}};
    d.MaterialStatistic.assign(1, {});
    d.Statistic(2);
    d.InitTotalEnergy = d.TotalEnergy;
    m->result.reset(new CWriteResult());
    m->result->ReportTi = 1.0e30;
    m->result->OutTi = 1.0e30;
    m->solver.reset(new CMPMSolver);
    m->solver->SetConsole(m->console);
    old = std::cout.rdbuf(m->console.rdbuf());
    m->solver->Initial(&in, m->log, 0, &d);
    std::cout.rdbuf(old);
    return m;
}

void BM_ExplicitStep(benchmark::State& state)
{
    const long requested = state.range(0);
    const int steps = 10;
    const std::size_t before = Platform::CurrentResidentBytes();
    std::unique_ptr<Model> m = MakeModel(requested, static_cast<int>(state.range(1)));
    if (!m) {
        state.SkipWithError("model set-up failed");
        return;
    }
    long particles = 0;
    for (unsigned b = 0; b < m->domain->BodyNum; ++b)
        particles += static_cast<long>(m->domain->Bodies[b]->Particles.size());
    // The untimed step builds the grid state and the contact lists.
    TimeStepLoop(state, *m->solver, m->domain.get(), m->result.get(), m->log, steps, particles, "particle", before);
    if (state.range(1) == 2) {
        long yielded = 0;
        for (unsigned b = 0; b < m->domain->BodyNum; ++b)
            for (CParticle& p : m->domain->Bodies[b]->Particles)
                yielded += p[MPM::EffectivePlasticStrain] > 0.0;
        state.counters["yielded_fraction"] = static_cast<double>(yielded) / particles;
    }
}

// The same body (9261 particles, seven cells wide) in grids of G^3 cells:
// the step's cost should follow the body, not the grid.
void BM_ExplicitStepInGrid(benchmark::State& state)
{
    const int steps = 10;
    const std::size_t before = Platform::CurrentResidentBytes();
    std::unique_ptr<Model> m = MakeModel(0, 0, static_cast<int>(state.range(0)));
    if (!m) {
        state.SkipWithError("model set-up failed");
        return;
    }
    const long particles = static_cast<long>(m->domain->Bodies[0]->Particles.size());
    TimeStepLoop(state, *m->solver, m->domain.get(), m->result.get(), m->log, steps, particles, "particle", before);
    state.counters["grid_nodes"] = static_cast<double>(m->domain->Grid->NumNode);
}

} // namespace

BENCHMARK(BM_ExplicitStepInGrid)
    ->Arg(10)
    ->Arg(20)
    ->Arg(50)
    ->Arg(100)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ExplicitStep)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Args({1000000, 3})
    ->Args({100000, 2})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
