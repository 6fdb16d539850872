// The engine's stages on the benchmark tables: reading a delimited table,
// the calculation (ranks, test, comparison), ordering by mean rank, and
// printing the results as JSON.
//
//   build/bench/engine_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "analysis/model.h"
#include "cli/output.h"
#include "link/delimited.h"
#include "tables.h"

namespace {

using rankora::AnalysisModel;
using rankora::TextTable;

const std::string& table(int rows, int cols) {
    static std::map<std::pair<int, int>, std::string> cache;
    auto& t = cache[{rows, cols}];
    if (t.empty()) t = benchTable(rows, cols, static_cast<std::uint32_t>(rows + cols));
    return t;
}

TextTable readTable(const std::string& csv) {
    TextTable::Builder builder;
    builder.reserve(csv.size(), csv.size() / 2);
    rankora::DelimitedReader reader(
        [&](std::string_view field, bool end) { builder.field(field, end); });
    reader.feed(csv);
    reader.finish();
    return builder.finish();
}

AnalysisModel calculated(int rows, int cols, bool sort) {
    AnalysisModel m;
    m.loadTable(readTable(table(rows, cols)), std::nullopt);
    m.setComparisonOrder(sort ? rankora::ComparisonOrder::MeanRank
                              : rankora::ComparisonOrder::Input);
    m.calculate();
    return m;
}

void BM_ReadCsv(benchmark::State& state) {
    const std::string& csv =
        table(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(readTable(csv));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(csv.size()));
}

void BM_Calculate(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const int cols = static_cast<int>(state.range(1));
    const TextTable input = readTable(table(rows, cols));
    for (auto _ : state) {
        state.PauseTiming();
        AnalysisModel m;
        m.loadTable(input, std::nullopt);
        state.ResumeTiming();
        m.calculate();
        benchmark::DoNotOptimize(m.pText());
    }
    state.SetItemsProcessed(state.iterations() * rows * cols);
}

void BM_SortByMeanRank(benchmark::State& state) {
    const AnalysisModel base =
        calculated(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), false);
    for (auto _ : state) {
        state.PauseTiming();
        AnalysisModel m = base;
        state.ResumeTiming();
        m.sortByMeanRank();
        benchmark::DoNotOptimize(m.comparisonTable().order().data());
    }
}

void BM_WriteJson(benchmark::State& state) {
    const AnalysisModel m =
        calculated(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), true);
    std::FILE* null = std::fopen("/dev/null", "wb");
    for (auto _ : state) {
        rankora::cli::Sink out(null);
        rankora::cli::writeJson(m, out);
        out.flush();
    }
    std::fclose(null);
}

void tables(benchmark::internal::Benchmark* b) {
    b->Args({1000, 702})->Args({20, 50000})->Args({5000, 100})->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_ReadCsv)->Apply(tables);
BENCHMARK(BM_Calculate)->Apply(tables);
BENCHMARK(BM_SortByMeanRank)->Apply(tables);
BENCHMARK(BM_WriteJson)->Apply(tables);
BENCHMARK_MAIN();
