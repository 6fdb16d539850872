// The workbook-files backend on a large workbook: opening a 100,000 x 20
// numeric .xlsx, showing it as the read dialog's preview, and writing the report block for k = 200
// rows (215 x 202 cells) into it, on a new sheet (also with the diagram beside it) and over a
// rectangle of its big sheet.
//
//   build/bench/xlsx_bench [--benchmark_repetitions=5]
//
// The workbook is made once in the system's temporary folder, or taken from
// RANKORA_BENCH_XLSX (one sheet named "Data", such as bench/make_big_xlsx.py
// writes).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "link/files/filesbackend.h"
#include "link/sheetpreview.h"
#include "link/spreadsheetlink.h"

namespace {

namespace fs = std::filesystem;
using rankora::CellValue;

constexpr std::int32_t kRows = 100'000;
constexpr std::int32_t kCols = 20;
constexpr std::int32_t kK = 200;

// Measurements with three decimals, made up as they are asked for.
class NumericBlock final : public rankora::ValueBlock {
  public:
    std::int32_t rows() const override { return kRows; }
    std::int32_t cols() const override { return kCols; }
    CellValue at(std::int32_t row, std::int32_t col) const override {
        const std::uint32_t h = static_cast<std::uint32_t>(row) * 2654435761u ^
                                static_cast<std::uint32_t>(col) * 40503u;
        return CellValue::makeNumber(static_cast<double>(h % 1000000u) / 1000.0);
    }
};

// A report-shaped block: texts, numbers and the comparison marks.
class ReportBlock final : public rankora::ValueBlock {
  public:
    std::int32_t rows() const override { return kK + 15; }
    std::int32_t cols() const override { return kK + 2; }
    CellValue at(std::int32_t row, std::int32_t col) const override {
        if (row <= 11) return col == 1 ? CellValue::makeText("T2: 12.345") : CellValue{};
        if (row > kK + 13) return {};
        if (col <= 2) return CellValue::makeNumber(row * 1.5);
        return CellValue::makeText((row + col) % 3 ? "  -  " : "  *  ");
    }
};

const std::string& bigWorkbook() {
    static const std::string path = [] {
        if (const char* given = std::getenv("RANKORA_BENCH_XLSX")) return std::string(given);
        const fs::path p = fs::temp_directory_path() / "rankora-bench-100000x20.xlsx";
        if (!fs::exists(p)) {
            rankora::FilesBackend b;
            b.addBook();
            b.setNewBookPath(b.activeBook(), p.string());
            b.writeRange({1, kCols, 1, kRows}, NumericBlock(), "General");
        }
        return p.string();
    }();
    return path;
}

void BM_OpenLargeXlsx(benchmark::State& state) {
    const std::string& path = bigWorkbook();
    for (auto _ : state) {
        rankora::FilesBackend b;
        b.openFile(path);
        benchmark::DoNotOptimize(b.usedRange());
    }
    state.counters["file_MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
}

// A picture as large as the diagram of 200 groups is as PNG, its bytes as
// little compressible as a PNG's.
rankora::SheetPicture diagramLike() {
    rankora::SheetPicture p;
    p.png = std::string("\x89PNG\r\n\x1a\n", 8);
    std::uint32_t x = 12345;
    for (int i = 0; i < 150'000; ++i) {
        x = x * 1664525u + 1013904223u;
        p.png += static_cast<char>(x >> 24);
    }
    p.width = 640;
    p.height = 900;
    p.col = 3 + kK + 2;
    p.row = 4;
    p.name = "Critical-difference diagram";
    return p;
}

void writeReport(benchmark::State& state, bool newSheet, bool picture = false) {
    const fs::path copy = fs::temp_directory_path() / "rankora-bench-write.xlsx";
    const ReportBlock report;
    const rankora::SheetPicture diagram = diagramLike();
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(bigWorkbook(), copy, fs::copy_options::overwrite_existing);
        rankora::FilesBackend b;
        b.openFile(copy.string());
        state.ResumeTiming();
        if (newSheet) b.addSheetLast();
        const rankora::CellRange at{3, 3 + kK + 1, 4, 4 + kK + 14};
        if (picture)
            b.writeRangeWithPicture(at, report, "0.000", diagram);
        else
            b.writeRange(at, report, "0.000");
    }
    state.counters["file_MB"] = static_cast<double>(fs::file_size(copy)) / 1e6;
    fs::remove(copy);
}

void BM_WriteReportNewSheet(benchmark::State& state) {
    writeReport(state, true);
}
void BM_WriteReportOverBigSheet(benchmark::State& state) {
    writeReport(state, false);
}
// The report on a new sheet with the diagram beside it (150 kB of PNG).
void BM_WriteReportNewSheetWithPicture(benchmark::State& state) {
    writeReport(state, true, true);
}

// What the read dialog does when it shows the big sheet: its first 500 rows
// read for the preview, and the table found and followed to its last row
// (the sheet opened once, outside the timing).
void BM_PreviewLargeSheet(benchmark::State& state) {
    auto b = std::make_shared<rankora::FilesBackend>();
    b->openFile(bigWorkbook());
    rankora::SpreadsheetLink link(b);
    for (auto _ : state) {
        const rankora::SheetPreview preview = rankora::SheetPreview::read(link, {}, true);
        if (!preview.dataTable() || preview.dataTable()->lastRow != kRows)
            state.SkipWithError("the table was not followed to its last row");
        benchmark::DoNotOptimize(preview.dataTable());
    }
}

BENCHMARK(BM_OpenLargeXlsx)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PreviewLargeSheet)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WriteReportNewSheet)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteReportOverBigSheet)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteReportNewSheetWithPicture)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
