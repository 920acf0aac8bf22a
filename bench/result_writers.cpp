// The result writers' own cost: one body file of N particles (points,
// vertex cells, the velocity and four scalars, as the examples write them)
// to a .vtu file, and the same values as Tecplot rows formatted by the
// stream, by NumberText, and by the general conversion (std::to_chars) that
// NumberText's scientific path stands in for.

#include "domain/NumberText.h"
#include "mpm/VTKGridFile.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Particle values with a result file's spread: positions on a lattice with
// some noise, velocities, stresses and a material number.
struct Values
{
    std::vector<double> xyz, velocity, pres, seqv, body, mate;

    explicit Values(std::size_t n) : xyz(3 * n), velocity(3 * n), pres(n), seqv(n), body(n, 0.0), mate(n, 1.0)
    {
        std::mt19937_64 random(7);
        std::normal_distribution<double> noise(0.0, 1.0);
        const std::size_t side = static_cast<std::size_t>(std::cbrt(double(n))) + 1;
        for (std::size_t i = 0; i < n; ++i) {
            xyz[3 * i] = 5.0e-4 * double(i % side) + 1.0e-6 * noise(random);
            xyz[3 * i + 1] = 5.0e-4 * double((i / side) % side) + 1.0e-6 * noise(random);
            xyz[3 * i + 2] = 5.0e-4 * double(i / (side * side)) + 1.0e-6 * noise(random);
            for (int a = 0; a < 3; ++a)
                velocity[3 * i + a] = 100.0 * noise(random);
            pres[i] = 1.0e9 * noise(random);
            seqv[i] = std::fabs(2.0e8 * noise(random));
        }
    }
};

std::string ScratchPath(const char* name)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/bench_result_writers_" + std::to_string(getpid()) + "_" + name;
}

} // namespace

static void BM_VtuBodyFile(benchmark::State& state)
{
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const Values v(n);
    const std::string path = ScratchPath("body.vtu");
    for (auto _ : state) {
        CVTKGridFile file(n, n, 1);
        for (std::size_t i = 0; i < n; ++i)
            file.AddVertex(file.AddPoint(v.xyz[3 * i], v.xyz[3 * i + 1], v.xyz[3 * i + 2]));
        file.SetPointVectors("velocity", v.velocity.data(), n);
        file.AddPointScalars("mate", v.mate.data(), n);
        file.AddPointScalars("pres", v.pres.data(), n);
        file.AddPointScalars("seqv", v.seqv.data(), n);
        file.AddPointScalars("body", v.body.data(), n);
        file.SetTime(1.0e-6);
        if (!file.Write(path))
            state.SkipWithError(file.ErrorText().c_str());
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// A body file holds 85 bytes of values per particle here: up to 12,336
// particles it is written raw in one piece (12000), above compressed
// (12700), so the two show the cost per particle of either form.
BENCHMARK(BM_VtuBodyFile)
    ->Arg(200)
    ->Arg(8000)
    ->Arg(12000)
    ->Arg(12700)
    ->Arg(200000)
    ->Unit(benchmark::kMicrosecond);

// Rows of position and four values in width 13, scientific with 4 digits.
static void BM_TecplotRowsByStream(benchmark::State& state)
{
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const Values v(n);
    std::ostringstream out;
    out.setf(std::ios::scientific, std::ios::floatfield);
    out.precision(4);
    for (auto _ : state) {
        out.str(std::string());
        for (std::size_t i = 0; i < n; ++i) {
            out << std::setw(13) << v.xyz[3 * i] << std::setw(13) << v.xyz[3 * i + 1] << std::setw(13)
                << v.xyz[3 * i + 2];
            out << std::setw(13) << v.pres[i] << std::setw(13) << v.seqv[i] << std::setw(13) << v.velocity[3 * i]
                << std::setw(5) << 0LL << '\n';
        }
        benchmark::DoNotOptimize(out.tellp());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TecplotRowsByStream)->Arg(8000);

// Writes Tecplot's particle rows into `out` through a row buffer flushed every
// 64 KiB, each number through `append` and the row's end through `end`.
template <class Append, class End>
static void WriteTecplotRows(const Values& v, std::size_t n, std::ostringstream& out, std::string& rows,
                             Append append, End end)
{
    for (std::size_t i = 0; i < n; ++i) {
        for (double x : {v.xyz[3 * i], v.xyz[3 * i + 1], v.xyz[3 * i + 2], v.pres[i], v.seqv[i], v.velocity[3 * i]})
            append(x);
        end();
        if (rows.size() >= 65536) {
            out.write(rows.data(), static_cast<std::streamsize>(rows.size()));
            rows.clear();
        }
    }
    out.write(rows.data(), static_cast<std::streamsize>(rows.size()));
    rows.clear();
}

static void BM_TecplotRowsByNumberText(benchmark::State& state)
{
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const Values v(n);
    std::ostringstream out;
    out.setf(std::ios::scientific, std::ios::floatfield);
    out.precision(4);
    std::string rows;
    for (auto _ : state) {
        out.str(std::string());
        const NumberText::Format format = NumberText::Format::Of(out);
        WriteTecplotRows(
            v, n, out, rows, [&](double x) { NumberText::Append(rows, x, format, 13); },
            [&] {
                NumberText::Append(rows, 0LL, format, 5);
                rows += '\n';
            });
        benchmark::DoNotOptimize(out.tellp());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TecplotRowsByNumberText)->Arg(8000);

// The rows of BM_TecplotRowsByNumberText with every number through
// std::to_chars and padded to its width.
static void BM_TecplotRowsByToChars(benchmark::State& state)
{
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const Values v(n);
    std::ostringstream out;
    std::string rows;
    auto append = [&rows](double x) {
        char text[32];
        const std::to_chars_result r = std::to_chars(text, text + sizeof text, x, std::chars_format::scientific, 4);
        const std::size_t length = static_cast<std::size_t>(r.ptr - text);
        if (length < 13)
            rows.append(13 - length, ' ');
        rows.append(text, length);
    };
    for (auto _ : state) {
        out.str(std::string());
        WriteTecplotRows(v, n, out, rows, append, [&rows] { rows += "    0\n"; });
        benchmark::DoNotOptimize(out.tellp());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TecplotRowsByToChars)->Arg(8000);
