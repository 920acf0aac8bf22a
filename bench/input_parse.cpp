// Reading an input file with a large point list: the time per point must not
// grow with the number of points.
#include "input/ParseXMP.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

static void BM_ParsePointList(benchmark::State& state)
{
    const std::string path = "/tmp/bench_input_parse.xmp";
    {
        std::ofstream file(path);
        file << "<?xml version=\"1.0\"?>\n<Orvantide><Component>"
                "<Body name=\"cloud\" type=\"Point\" material=\"m\"><Geometry>\n";
        for (int64_t i = 0; i < state.range(0); ++i)
            file << "<Point x=\"" << i * 1e-4 << "\" y=\"0.5\" z=\"0.25\" m=\"1e-6\" v=\"1e-9\"/>\n";
        file << "</Geometry></Body></Component></Orvantide>\n";
    }
    for (auto _ : state) {
        CParseXMP parser;
        parser.setFile(path);
        if (!parser.parse())
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(parser.Bodies.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParsePointList)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
