// Throughput of the restart record stream: many small typed writes and reads.
#include "domain/GZFile.h"

#include <benchmark/benchmark.h>

#include <string>

static void BM_WriteRecords(benchmark::State& state)
{
    const std::string path = "/tmp/bench_record_stream.xq";
    for (auto _ : state) {
        CDatabaseFile db;
        db.Open(path, CGZFile::Write);
        for (int i = 0; i < state.range(0); ++i) {
            db.WriteNameAndType("Mass", CDatabaseFile::TypeFloat64);
            db.WriteFloat(i * 0.5);
        }
        db.Close();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteRecords)->Arg(100000);
