// The implicit MPM step on a confined elastic column (lateral faces
// sliding, base fixed) of N particles with a uniform upward velocity, at
// five times the explicit step limit: wall time per step and the mean
// Newton and conjugate-gradient iteration counts per step.
//
// Run: build/bin/bench_implicit_mpm [--benchmark_filter='ImplicitStep/10000']

#include "body/Body.h"
#include "domain/Domain.h"
#include "domain/Grid.h"
#include "input/ParseXMP.h"
#include "material/MatGeneric.h"
#include "material/MatIsotropic.h"
#include "mpm/WriteResult.h"
#include "solver/ImplicitMPMSolver.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <sstream>

namespace {

// A body filled by hand: MakeModel pushes the particles itself, so Create has nothing to read and
// simply reports success.
class BenchBody : public CBody
{
public:
    bool Create(CParseXMP::BodyProp&) override { return true; }
};

// The solver is handed the addresses of the input, the domain and the streams. Holding them in one
// heap object keeps those addresses valid when the owning pointer is moved out of MakeModel.
struct Model
{
    CParseXMP input;
    std::unique_ptr<CDomain> domain;
    std::unique_ptr<CImplicitMPMSolver> solver;
    std::unique_ptr<CWriteResult> result;
    std::ostringstream log, console;
};

// Section of w x w cells, two particles per cell and axis, as many cells
// high as the particle count asks for.
std::unique_ptr<Model> MakeModel(long particles, int w)
{
    const double dx = 0.05, dp = dx / 2, rho = 1000.0, E = 1.0e7, nu = 0.3;
    // A layer holds 2w x 2w particles and the division rounds down. 10000 with w = 5 gives 100
    // layers, a column 2.5 high; a request below 4 * w * w would give no particles.
    const int layers = static_cast<int>(particles / (4L * w * w));
    const double height = layers * dp;
    std::unique_ptr<Model> m(new Model);
    CParseXMP& in = m->input;
    in.ComponentNum = 1;
    in.NormalVectorWeight = {-16000};
    in.Solution.EndTime = -1.0;
    in.Solution.Integration = "implicit";
    in.Solution.TimeStepFactor = 5.0;
    CParseXMP::GridProp g;
    g.CellType = "regular";
    const char* mins[3] = {"XMin", "YMin", "ZMin"};
    const char* maxs[3] = {"XMax", "YMax", "ZMax"};
    // Two empty cells above the column leave room for its upward motion.
    const double hi[3] = {w * dx, w * dx, height + 2 * dx};
    for (int a = 0; a < 3; ++a) {
        g.Cells[mins[a]]["value"] = 0.0;
        g.Cells[maxs[a]]["value"] = hi[a];
    }
    // The four sides get the sliding condition and ZMin below the fixed one; ZMax is given none.
    for (const char* f : {"XMin", "XMax", "YMin", "YMax"})
        g.Cells[f]["boundary"] = 2;
    g.Cells["ZMin"]["boundary"] = 1;
    g.Cells["DCell"]["dx"] = g.Cells["DCell"]["dy"] = g.Cells["DCell"]["dz"] = dx;
    in.Grids.push_back(g);
    CParseXMP::MaterialProp mat;
    mat.name = "elastic";
    mat.ReferenceDensity = rho;
    mat.StrengthModel = "IsoElastic";
    mat.StrengthParameters = {{"Young", E}, {"Poisson", nu}};
    in.Materials.push_back(mat);
    // Material numbers start at 1 while the arrays start at 0: this 1 and the body's MatID of 1
    // both mean Materials[0].
    in.MaterialIndex["elastic"] = 1;

    m->domain.reset(new CDomain);
    CDomain& d = *m->domain;
    std::unique_ptr<CUniformGrid> grid(new CUniformGrid);
    std::streambuf* old = std::cout.rdbuf(m->console.rdbuf());
    const bool ok = grid->Initial(&in, 0);
    // Restored before the check, so that the early return does not leave std::cout writing to the
    // buffer of a destroyed model.
    std::cout.rdbuf(old);
    if (!ok)
        return nullptr;
    d.Grid = grid.release();
    d.MaterialNum = 1;
    d.Materials = new CMatGeneric*[1];
    std::unique_ptr<CMatGeneric> material = CreateMaterialByKeyword("IsoElastic");
    material->Initialize(in.Materials[0]);
    // The speed of compression waves, needed by the particles below. It must follow Initialize,
    // which receives the parameters, and precede release(), after which material is null. The cast
    // relies on the keyword giving a CMatIsotropic.
    const double c = std::sqrt(static_cast<CMatIsotropic*>(material.get())->ConstrainedModulus / rho);
    d.Materials[0] = material.release();
    d.BodyNum = 1;
    d.Bodies = new CBody*[1];
    BenchBody* body = new BenchBody;
    d.Bodies[0] = body;
    body->MatID = 1;
    // The three strains take the next free slots in turn, each raising ExtraPropCount by one.
    for (std::uint8_t id : {MPM::StrainXX, MPM::StrainYY, MPM::StrainZZ})
        body->ExtraParticlePropPos[id] = static_cast<std::int8_t>(body->ExtraPropCount++);
    d.Materials[0]->ApplyParticleProperties(body);
    for (int k = 0; k < layers; ++k)
        for (int j = 0; j < 2 * w; ++j)
            for (int i = 0; i < 2 * w; ++i) {
                CParticle p;
                // Particles sit at the centres of cubes of side dp, so along an axis the first
                // cell, 0.05 wide, holds them at 0.0125 and 0.0375.
                p.Position[0] = (i + 0.5) * dp;
                p.Position[1] = (j + 0.5) * dp;
                p.Position[2] = (k + 0.5) * dp;
                // The whole column starts moving up while its base is fixed, so it is stretched
                // from the bottom and the solver has real work to do.
                p.Velocity[2] = 0.01;
                // 1000 * 0.025^3 = 0.015625 per particle.
                p.Mass = rho * dp * dp * dp;
                p.Volume = dp * dp * dp;
                p.SoundSpeed = c;
                body->Particles.push_back(p);
            }
    body->ParticleCount = static_cast<std::uint32_t>(body->Particles.size());
    // Called once the property slots are assigned and the particle list is complete.
    body->InitiateExtraParticleProperty();
    d.MaterialBodies = {{0}};
    d.MaterialStatistic.assign(1, {});
    d.Statistic(2);
    // Taken after Statistic, so the reference is the energy of the starting state.
    d.InitTotalEnergy = d.TotalEnergy;
    m->result.reset(new CWriteResult());
    m->result->ReportTi = 1.0e30;
    m->result->OutTi = 1.0e30;
    m->solver.reset(new CImplicitMPMSolver);
    m->solver->SetConsole(m->console);
    old = std::cout.rdbuf(m->console.rdbuf());
    m->solver->Initial(&in, m->log, 0, &d);
    // EndTime < 0: the loop only sets the run up.
    m->solver->TimeIntegration(m->log, m->log, &d, m->result.get());
    std::cout.rdbuf(old);
    return m;
}

void BM_ImplicitStep(benchmark::State& state)
{
    const long requested = state.range(0);
    const int steps = static_cast<int>(state.range(2));
    std::unique_ptr<Model> m = MakeModel(requested, static_cast<int>(state.range(1)));
    if (!m) {
        state.SkipWithError("model set-up failed");
        return;
    }
    CImplicitMPMSolver& s = *m->solver;
    CDomain* d = m->domain.get();
    long newton = 0, cg = 0, taken = 0;
    // MassIterations is a running total, so its value before the loop is subtracted at the end.
    // The Newton and conjugate-gradient counts are instead added up after each step.
    const long mass0 = s.MassIterations;
    for (auto _ : state) {
        for (int i = 0; i < steps; ++i) {
            // The loop advances the solver by hand. SetTimeStep comes first because the time and
            // DTn are then updated from DTn1, and both must be current before
            // ComputationalProcess.
            s.SetTimeStep(m->log, d);
            ++s.IStep;
            s.CurrentTime = s.CurrentTime + s.DTn1;
            s.DTn = s.DTn1;
            s.ComputationalProcess(d);
            newton += s.NewtonIterations;
            cg += s.CGIterations;
            ++taken;
            // Drops the text of the step, so the stream does not grow over the run.
            m->console.str("");
        }
    }
    state.counters["particles"] = static_cast<double>(d->Bodies[0]->Particles.size());
    // The inverted rate is a time per step: 5 steps in 10 s are 0.5 per second, shown as 2 s.
    state.counters["s_per_step"] =
        benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
    // Means over the steps taken, 5 for the first argument set and 2 for the second; a step count
    // of 0 would leave nothing to divide by.
    state.counters["newton_per_step"] = static_cast<double>(newton) / taken;
    state.counters["cg_per_step"] = static_cast<double>(cg) / taken;
    state.counters["mass_cg_per_step"] = static_cast<double>(s.MassIterations - mass0) / taken;
}

} // namespace

// Particles, section width in cells, steps per iteration.
BENCHMARK(BM_ImplicitStep)
    ->Args({10000, 5, 5})
    ->Args({100000, 10, 2})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
