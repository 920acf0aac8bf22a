// The explicit finite element step on an elastic hexahedron block of N
// elements moving onto a rigid wall (Flanagan-Belytschko hourglass control,
// HGMethod 2): element-steps per second and resident bytes per element.
//
// Run: build/bin/bench_fem_step [--benchmark_filter='FEMStep/1000000']

#include "body/Body.h"
#include "domain/Domain.h"
#include "input/ParseXMP.h"
#include "mpm/Platform.h"
#include "mpm/WriteResult.h"
#include "solver/FEMSolver.h"

#include "StepLoop.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

struct Model
{
    CParseXMP input;
    std::unique_ptr<CDomain> domain;
    std::unique_ptr<CFEMSolver> solver;
    std::unique_ptr<CWriteResult> result;
    std::ostringstream log, console;
};

// Elements: 4n x n x n of 1 mm, steel at 50 m/s onto the wall at x = 0.
std::unique_ptr<Model> MakeModel(long elements)
{
    const int n = std::max(1, static_cast<int>(std::lround(std::cbrt(elements / 4.0))));
    const double dp = 0.001;
    std::ostringstream text;
    text.precision(17);
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvantide><Header><Name value=\"bench\"/></Header>"
         << "<Material name=\"steel\"><ReferenceDensity value=\"7850\"/>"
         << "<StrengthModel type=\"IsoElastic\" Young=\"2.0e11\" Poisson=\"0.3\"/></Material>"
         << "<Component name=\"c\"><Body name=\"block\" type=\"BlockForFEM\" material=\"steel\">"
         << "<Geometry dp=\"" << dp << "\" x0=\"0\" y0=\"0\" z0=\"0\" lx=\"" << 4 * n * dp << "\" ly=\"" << n * dp
         << "\" lz=\"" << n * dp << "\"/><InitialVelocity vx=\"-50\" vy=\"0\" vz=\"0\"/></Body></Component>"
         << "<Grid gimp=\"0\" mass_cutoff=\"1.0e-12\"><Cell type=\"regular\"><DCell dx=\"" << n * dp << "\" dy=\""
         << n * dp << "\" dz=\"" << n * dp << "\"/>"
         << "<XMin value=\"" << -n * dp << "\" boundary=\"0\"/><XMax value=\"" << 5 * n * dp << "\" boundary=\"0\"/>"
         << "<YMin value=\"" << -n * dp << "\" boundary=\"0\"/><YMax value=\"" << 2 * n * dp << "\" boundary=\"0\"/>"
         << "<ZMin value=\"" << -n * dp << "\" boundary=\"0\"/><ZMax value=\"" << 2 * n * dp << "\" boundary=\"0\"/>"
         << "</Cell></Grid><Solution Integration=\"expl\"><TimeStep factor=\"0.6\"/><EndTime value=\"1.0\"/>"
         << "<FEMSetting><RigidWall RigidnDir=\"1\" RigidCoor=\"0\"/><Hourglass HGMethod=\"2\" Qhg=\"0.1\"/>"
         << "</FEMSetting></Solution><Output><Console print_time=\"1.0e30\"/>"
         << "<PostProcessing time_interval=\"1.0e30\" var=\"pres\"/></Output></Orvantide>\n";
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("orvantide_fem_bench_" + std::to_string(::getpid()) + ".xmp"))
                                 .string();
    std::ofstream(path) << text.str();

    std::unique_ptr<Model> m(new Model);
    m->input.setFile(path);
    std::streambuf* old = std::cout.rdbuf(m->console.rdbuf());
    bool ok = m->input.parse();
    m->domain.reset(new CDomain);
    m->domain->Console = &m->console;
    m->domain->ErrorStream = &m->console;
    ok = ok && m->domain->Initial(&m->input, m->log, false);
    std::cout.rdbuf(old);
    std::filesystem::remove(path);
    if (!ok)
        return nullptr;
    m->result.reset(new CWriteResult());
    m->result->ReportTi = 1.0e30;
    m->result->OutTi = 1.0e30;
    m->solver.reset(new CFEMSolver);
    m->solver->SetConsole(m->console);
    m->solver->Initial(&m->input, m->log, 0, m->domain.get());
    return m;
}

void BM_FEMStep(benchmark::State& state)
{
    const int steps = 10;
    const std::size_t before = Platform::CurrentResidentBytes();
    std::unique_ptr<Model> m = MakeModel(state.range(0));
    if (!m) {
        state.SkipWithError("model set-up failed");
        return;
    }
    const long elements = static_cast<long>(m->domain->Bodies[0]->ElementCount);
    TimeStepLoop(state, *m->solver, m->domain.get(), m->result.get(), m->log, steps, elements, "element", before);
}

} // namespace

BENCHMARK(BM_FEMStep)->Arg(100000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
