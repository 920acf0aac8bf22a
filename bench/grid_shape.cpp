// Shape functions and cell location on the regular grid, per particle.
// Items per second = particles per second.

#include "domain/Grid.h"
#include "input/ParseXMP.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

namespace {

// A cube 0..1 with 40 cells per axis.
std::unique_ptr<CUniformGrid> MakeGrid(bool gimp, bool dynamic)
{
    // One component is enough here: BM_linearShapeDisplaced asks the nodes for component 0.
    CParseXMP in;
    in.ComponentNum = 1;
    CParseXMP::GridProp g;
    g.gimp = gimp;
    g.DynamicCellEnable = dynamic;
    const char* mins[3] = {"XMin", "YMin", "ZMin"};
    const char* maxs[3] = {"XMax", "YMax", "ZMax"};
    for (int a = 0; a < 3; ++a) {
        g.Cells[mins[a]]["value"] = 0.0;
        g.Cells[maxs[a]]["value"] = 1.0;
    }
    // 0.025 is 1/40, which gives the 40 cells per axis.
    g.Cells["DCell"]["dx"] = g.Cells["DCell"]["dy"] = g.Cells["DCell"]["dz"] = 0.025;
    in.Grids.push_back(g);
    std::unique_ptr<CUniformGrid> grid(new CUniformGrid);
    // What is printed to std::cout during Initial goes to a local sink. The old buffer must be put
    // back before the function returns, since sink is destroyed there and std::cout would be left
    // with a dangling buffer.
    std::streambuf* old = std::cout.rdbuf();
    std::ostringstream sink;
    std::cout.rdbuf(sink.rdbuf());
    grid->Initial(&in, 0);
    std::cout.rdbuf(old);
    return grid;
}

// Parallel arrays: point i owns pos and natural from 3 * i to 3 * i + 2 and cell[i]. Its natural
// coordinates are relative to that cell, so the three arrays must be reordered together.
struct Points {
    std::vector<double> pos;     // 3 per point
    std::vector<double> natural; // 3 per point
    std::vector<unsigned> cell;
};

// Random points inside; near = number of axes on which a GIMP point lies
// within a quarter cell of a face (-1: uniform in the cell).
Points MakePoints(CUniformGrid& g, std::size_t n, int near, double lo = 0.05, double hi = 0.95)
{
    Points pts;
    // The fixed seed repeats the same points from run to run.
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> u(lo, hi);
    std::uniform_real_distribution<double> mid(0.3, 0.7);
    std::uniform_real_distribution<double> edge(0.02, 0.2);
    for (std::size_t i = 0; i < n; ++i) {
        double p[3];
        for (int a = 0; a < 3; ++a)
            p[a] = u(rng);
        unsigned c = 0;
        // This first lookup picks the cell; with near >= 0 the point is then placed anew inside
        // it. The lo declared next is that cell's lower corner and hides the parameter, which has
        // already served its purpose in u.
        g.InWhichCell(p, c);
        const double* lo = g.GetCellPositionPointer(c);
        if (near >= 0)
            for (int a = 0; a < 3; ++a) {
                // The first near axes draw from the edge range and the rest from the middle. With
                // near = 1, x lies at 0.02 to 0.2 of the cell and y and z at 0.3 to 0.7.
                const double local = a < near ? edge(rng) : mid(rng);
                p[a] = lo[a] + local * g.DCell[a];
            }
        // Looked up again after the move, so that the stored cell and the corner used for the
        // natural coordinates belong to the final position.
        g.InWhichCell(p, c);
        lo = g.GetCellPositionPointer(c);
        for (int a = 0; a < 3; ++a) {
            pts.pos.push_back(p[a]);
            // The cell's lower corner maps to -1 on each axis.
            pts.natural.push_back((p[a] - lo[a]) * g.NaturalScale[a] - 1.0);
        }
        pts.cell.push_back(c);
    }
    return pts;
}

// The same points in cell order, as a body's particles lie in memory.
Points SortByCell(const Points& in)
{
    // Sorts indices instead of the points, then copies the three arrays through the same order.
    // Cells {5, 2, 5} give the order {1, 0, 2}: the stable sort keeps points of one cell in the
    // order they were drawn.
    std::vector<std::size_t> order(in.cell.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&in](std::size_t a, std::size_t b) { return in.cell[a] < in.cell[b]; });
    Points out;
    for (std::size_t i : order) {
        for (int a = 0; a < 3; ++a) {
            out.pos.push_back(in.pos[3 * i + a]);
            out.natural.push_back(in.natural[3 * i + a]);
        }
        out.cell.push_back(in.cell[i]);
    }
    return out;
}

// Shape functions walk points in cell order, as the steps walk a body's
// particles: 64 Ki points in the central 20^3 cells, about 8 per cell.
constexpr std::size_t kPoints = 1 << 16;
// 0.25 / 0.025 = 10, so ten cells lie between the points and the faces of the box, and
// neighbouring nodes exist on both sides of a point.
constexpr double kLo = 0.25, kHi = 0.75;

void BM_linearShape(benchmark::State& state)
{
    auto g = MakeGrid(false, false);
    Points pts = SortByCell(MakePoints(*g, kPoints, -1, kLo, kHi));
    const std::uint8_t mode = static_cast<std::uint8_t>(state.range(0));
    // Sized for the largest case in this file, the 27 entries of a GIMP point near a face on three
    // axes.
    unsigned nodes[27];
    double N[27], dx[27], dy[27], dz[27];
    std::uint8_t count;
    std::size_t i = 0;
    for (auto _ : state) {
        g->linearShape(&pts.natural[3 * i], nodes, count, N, dx, dy, dz, mode, pts.cell[i]);
        // The results are not used further, so these calls keep the work from being optimised
        // away.
        benchmark::DoNotOptimize(N);
        benchmark::DoNotOptimize(dx);
        benchmark::ClobberMemory();
        // Starts over at the first point, because the library may run more iterations than there
        // are points.
        if (++i == kPoints)
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_linearShape)->Arg(0)->Arg(2);

void BM_linearShapeDisplaced(benchmark::State& state)
{
    auto g = MakeGrid(false, false);
    Points pts = SortByCell(MakePoints(*g, kPoints, -1, kLo, kHi));
    // Three displacements per node, the same value throughout.
    std::vector<double> u(3 * g->NumNode, 1e-4);
    for (unsigned n = 0; n < g->NumNode; ++n) {
        CGridNodeProperty* p = g->Nodes[n]->GetGridNodeByCom(0);
        // Numbers start at 1, not 0: node 2 on axis 1 gets 8, while its value sits at position 7
        // of u.
        for (int a = 0; a < 3; ++a)
            p->DofID[a] = 3 * n + a + 1;
    }
    unsigned nodes[27];
    double N[27], dx[27], dy[27], dz[27];
    std::uint8_t count;
    std::size_t i = 0;
    for (auto _ : state) {
        g->linearShape(&pts.natural[3 * i], nodes, count, N, dx, dy, dz, 2, pts.cell[i], u.data());
        benchmark::DoNotOptimize(N);
        benchmark::DoNotOptimize(dx);
        benchmark::ClobberMemory();
        if (++i == kPoints)
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_linearShapeDisplaced);

// Arg: axes near a face (0 -> 8 entries, 1 -> 12, 2 -> 18, 3 -> 27).
void BM_gimpShape1p25(benchmark::State& state)
{
    auto g = MakeGrid(true, false);
    Points pts = SortByCell(MakePoints(*g, kPoints, static_cast<int>(state.range(0)), kLo, kHi));
    unsigned nodes[27];
    double N[27], dx[27], dy[27], dz[27];
    // Set to 0 because it is read after the loop. The counter shows the last point's entries,
    // which stands for the others since they share the same number of axes near a face.
    std::uint8_t count = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        g->gimpShape1p25(&pts.natural[3 * i], nodes, count, N, dx, dy, dz, 2, pts.cell[i]);
        benchmark::DoNotOptimize(N);
        benchmark::DoNotOptimize(dx);
        benchmark::ClobberMemory();
        if (++i == kPoints)
            i = 0;
    }
    state.counters["entries"] = count;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_gimpShape1p25)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

// Arg: 0 static cells, 1 dynamic cells (warm: every cell already created).
void BM_InWhichCell(benchmark::State& state)
{
    const bool dynamic = state.range(0) != 0;
    auto g = MakeGrid(false, dynamic);
    // Left unsorted, so successive lookups jump between cells. MakePoints has already looked up
    // these points, which is what makes the dynamic cells warm.
    Points pts = MakePoints(*g, 1 << 16, -1);
    const std::size_t n = pts.cell.size();
    unsigned cell = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        bool in = g->FindCell(&pts.pos[3 * i], cell);
        benchmark::DoNotOptimize(in);
        benchmark::DoNotOptimize(cell);
        if (++i == n)
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InWhichCell)->Arg(0)->Arg(1);

// The same through the grid's virtual operation, as the steps call it.
void BM_InWhichCellVirtual(benchmark::State& state)
{
    auto owned = MakeGrid(false, false);
    // Calls go through the base class pointer; owned keeps the concrete type that MakePoints
    // needs.
    CGrid* g = owned.get();
    Points pts = MakePoints(*owned, 1 << 16, -1);
    const std::size_t n = pts.cell.size();
    unsigned cell = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        bool in = g->InWhichCell(&pts.pos[3 * i], cell);
        benchmark::DoNotOptimize(in);
        benchmark::DoNotOptimize(cell);
        if (++i == n)
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InWhichCellVirtual);

} // namespace
