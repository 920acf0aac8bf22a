// The explicit finite element step on an elastic hexahedron block of N
// elements moving onto a rigid wall (Flanagan-Belytschko hourglass control,
// HGMethod 2): element-steps per second and resident bytes per element.
//
// ShellStep: a flat steel plate of N four-node shells with 3 layers, its
// edge at x = 0 held, moving across its plane (no hourglass resistance):
// shell-steps per second and resident bytes per shell.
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
#include <memory>
#include <sstream>
#include <string>


namespace {

using Model = BenchModel<CFEMSolver>;

// Declared ahead because MakePlate and MakeModel both end in it. Whatever it returns goes straight
// back to RunModel, which takes a null pointer as a failed set-up.
std::unique_ptr<Model> LoadModel(const std::string& text);

// Shells: n x n of 1 mm, 0.1 mm thick, at 1 m/s across the plate.
std::unique_ptr<Model> MakePlate(long shells)
{
    // The side is the rounded square root, so the plate has n * n shells and not exactly the count
    // asked for: 100000 gives 316.2, n = 316 and 99856 shells. The lower limit of 1 keeps at least
    // one shell for tiny requests.
    const int n = std::max(1, static_cast<int>(std::lround(std::sqrt(static_cast<double>(shells)))));
    const double dp = 0.001;
    std::ostringstream text;
    // 17 significant digits let a double be written as text and read back unchanged; the stream's
    // default of six would round longer values.
    text.precision(17);
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvantide><Header><Name value=\"bench\"/></Header>"
         << "<Material name=\"steel\"><ReferenceDensity value=\"7850\"/>"
         << "<StrengthModel type=\"ShellIsoElastic\" Young=\"2.0e11\" Poisson=\"0.3\" Kappa=\"0.8333\"/></Material>"
         << "<Component name=\"c\"><Body name=\"plate\" type=\"PointForShell\" material=\"steel\">"
         << "<Geometry Thickness=\"0.0001\">";
    // Nodes are written row by row with x running fastest, so node (i, j) gets node_id j * (n + 1)
    // + i, counted from 0. The elements below depend on this order.
    int id = 0;
    // The column i = 0 is the held edge and gets 7 for both conditions; the other nodes get 0.
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i, ++id)
            text << "<Point node_id=\"" << id << "\" x=\"" << i * dp << "\" y=\"" << j * dp << "\" z=\"0\" DispBC=\""
                 << (i == 0 ? 7 : 0) << "\" RotBC=\"" << (i == 0 ? 7 : 0) << "\"/>";
    id = 0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i, ++id) {
            // Corners are referred to by a number one higher than the node_id written above. The
            // four go round the square: (i, j), (i+1, j), (i+1, j+1), (i, j+1). For n = 316, i =
            // 0, j = 1 they are 318, 319, 636 and 635.
            const int a = j * (n + 1) + i + 1;
            text << "<Element element_id=\"" << id << "\" id0=\"" << a << "\" id1=\"" << a + 1 << "\" id2=\""
                 << a + n + 2 << "\" id3=\"" << a + n + 1 << "\"/>";
        }
    // The cell size grows with the plate: a quarter of its side, in a box from -1/4 to 5/4 of the
    // side across and 1/4 to either side of its plane. That makes 6 x 6 x 2 cells for any n, so
    // the grid does not grow with the shell count. The output intervals of 1.0e30 lie far beyond
    // the end time.
    text << "</Geometry><InitialVelocity vx=\"0\" vy=\"0\" vz=\"1\"/></Body></Component>"
         << "<Grid gimp=\"0\" mass_cutoff=\"1.0e-12\"><Cell type=\"regular\"><DCell dx=\"" << n * dp / 4 << "\" dy=\""
         << n * dp / 4 << "\" dz=\"" << n * dp / 4 << "\"/>"
         << "<XMin value=\"" << -n * dp / 4 << "\" boundary=\"0\"/><XMax value=\"" << 1.25 * n * dp << "\" boundary=\"0\"/>"
         << "<YMin value=\"" << -n * dp / 4 << "\" boundary=\"0\"/><YMax value=\"" << 1.25 * n * dp << "\" boundary=\"0\"/>"
         << "<ZMin value=\"" << -n * dp / 4 << "\" boundary=\"0\"/><ZMax value=\"" << n * dp / 4 << "\" boundary=\"0\"/>"
         << "</Cell></Grid><Solution Integration=\"expl\"><EndTime value=\"1.0\"/>"
         << "<FEMSetting><Hourglass HGMethod=\"0\"/></FEMSetting></Solution><Output><Console print_time=\"1.0e30\"/>"
         << "<PostProcessing time_interval=\"1.0e30\" var=\"pres\"/></Output></Orvantide>\n";
    return LoadModel(text.str());
}

// Elements: 4n x n x n of 1 mm, steel at 50 m/s onto the wall at x = 0.
std::unique_ptr<Model> MakeModel(long elements)
{
    // A block of 4n x n x n has 4n^3 elements, hence the cube root of a quarter of the request.
    // 100000 gives n = 29 and 97556 elements; 1000000 gives n = 63 and 1000188.
    const int n = std::max(1, static_cast<int>(std::lround(std::cbrt(elements / 4.0))));
    const double dp = 0.001;
    std::ostringstream text;
    text.precision(17);
    // One cell is as wide as the block's section, and the box spans 6 x 3 x 3 of them whatever n
    // is. The block starts with its end face already on the wall plane x = 0, so there is no free
    // flight before the impact.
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
    return LoadModel(text.str());
}

std::unique_ptr<Model> LoadModel(const std::string& text)
{
    return BuildBenchModel<CFEMSolver>(text, "fem");
}

// Ten steps per iteration on the model make(n) builds; items counted by
// count(first body).
template <class Make, class Count>
void RunModel(benchmark::State& state, Make make, Count count, const char* item)
{
    const int steps = 10;
    // Read before make runs, so that the memory taken by the model counts in the growth measured
    // from here; after it, the model would be part of the starting level.
    const std::size_t before = Platform::CurrentResidentBytes();
    std::unique_ptr<Model> m = make(state.range(0));
    // SkipWithError does not leave the function, so the return is needed before m is used below.
    if (!m) {
        state.SkipWithError("model set-up failed");
        return;
    }
    // Both inputs define a single body, so index 0 is the plate or the block. Counting on the
    // built body gives the rounded size, not the requested one, and keeps the rates per item
    // right.
    const long items = static_cast<long>(count(*m->domain->Bodies[0]));
    TimeStepLoop(state, *m->solver, m->domain.get(), m->result.get(), m->log, steps, items, item, before);
}

void BM_FEMStep(benchmark::State& state)
{
    RunModel(state, MakeModel, [](const CBody& b) { return b.ElementCount; }, "element");
}

void BM_ShellStep(benchmark::State& state)
{
    RunModel(state, MakePlate, [](const CBody& b) { return b.Shells.size(); }, "shell");
}

} // namespace

// The iteration count is fixed at three, which makes thirty steps, and rates are based on wall
// time, so work done on other threads is not mistaken for extra time.
BENCHMARK(BM_ShellStep)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FEMStep)->Arg(100000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
