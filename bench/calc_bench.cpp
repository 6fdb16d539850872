// Times the two large transfers of the Calc link against a running office:
// reading a 10,000 x 20 table and writing the report block for k = 200
// (215 x 202 cells). Run it under scripts/office-test.sh, which starts a
// headless office:
//
//   scripts/office-test.sh BUILD_DIR -- BUILD_DIR/bench/calc_bench [RUNS]
//
// or against a Calc of your own (RANKORA_CALC_CONNECT or the default pipe).
// It works in a new book, which it leaves open.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/error.h"
#include "link/calc/calcbackend.h"
#include "link/cellvalue.h"

namespace {

using rankora::CellValue;
using Clock = std::chrono::steady_clock;

// The shape of the save command's report block for k rows: eleven rows of
// texts at the top, then the comparison table with row identifiers, mean
// ranks and k x k five-character marks.
class ReportLikeBlock final : public rankora::ValueBlock {
  public:
    explicit ReportLikeBlock(std::int32_t k) : k_(k) {}
    std::int32_t rows() const override { return k_ + 15; }
    std::int32_t cols() const override { return k_ + 2; }
    CellValue at(std::int32_t row, std::int32_t col) const override {
        if (row <= 11)
            return col <= 4 ? CellValue::makeText("heading text " + std::to_string(row))
                            : CellValue::makeEmpty();
        if (row <= 15) return col == 1 ? CellValue::makeText("t") : CellValue::makeEmpty();
        const std::int32_t i = row - 15;
        if (col == 1) return CellValue::makeText("group " + std::to_string(i));
        if (col == 2) return CellValue::makeNumber(1.0 + i * 0.25);
        const std::int32_t j = col - 2;
        if (i == j) return CellValue::makeText("  -  ");
        return CellValue::makeText((i + j) % 3 == 0 ? "  *  " : " N S ");
    }

  private:
    std::int32_t k_;
};

struct Timing {
    double min;
    double median;
};

template <class F>
Timing timeRuns(int runs, F&& f) {
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        f();
        seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    return {seconds.front(), seconds[seconds.size() / 2]};
}

void print(const char* what, const Timing& t, int runs) {
    std::printf("%-40s min %.3f s, median %.3f s (%d runs)\n", what, t.min, t.median, runs);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string connection = rankora::defaultCalcConnection();
    try {
        const auto calc = rankora::makeCalcBackend(connection);
        const auto connectStart = Clock::now();
        calc->connect();
        std::printf("connected to %s in %.3f s\n", connection.c_str(),
                    std::chrono::duration<double>(Clock::now() - connectStart).count());
        calc->addBook();

        constexpr std::int32_t kRows = 10000;
        constexpr std::int32_t kCols = 20;
        rankora::DenseValueBlock table(kRows, kCols);
        std::mt19937 random(20140901);
        std::uniform_real_distribution<double> value(0.0, 100.0);
        for (std::int32_t r = 1; r <= kRows; ++r)
            for (std::int32_t c = 1; c <= kCols; ++c)
                table.set(r, c, CellValue::makeNumber(value(random)));
        const rankora::CellRange tableRange{1, kCols, 1, kRows};
        print("write 10,000 x 20 numbers",
              timeRuns(1, [&] { calc->writeRange(tableRange, table, "0.000"); }), 1);

        rankora::DenseValueBlock read;
        print("read 10,000 x 20 numbers",
              timeRuns(runs, [&] { read = calc->readRange(tableRange); }), runs);
        if (read.rows() != kRows || read.cols() != kCols ||
            !(read.at(kRows, kCols) == table.at(kRows, kCols))) {
            std::fprintf(stderr, "the table read back differs from the one written\n");
            return 1;
        }

        calc->addSheetLast();
        const ReportLikeBlock report(200);
        const rankora::CellRange reportRange{1, report.cols(), 1, report.rows()};
        print("write report block k = 200 (215 x 202)",
              timeRuns(runs, [&] { calc->writeRange(reportRange, report, "0.000"); }), runs);
        calc->disconnect();
    } catch (const rankora::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
