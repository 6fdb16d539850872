// rankora-cli: the Friedman rank test with its multiple comparison of rows,
// from a terminal or a script, on the same engine as the window.

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#ifdef __linux__
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#endif

#include "analysis/model.h"
#include "cli/output.h"
#include "cli/tableinput.h"
#include "excel/report.h"
#include "rankora/version.h"

namespace {

using namespace rankora;

struct Options {
    std::string table;
    std::string alpha = "0.05";
    std::optional<std::string> missing;
    bool sort = false;
    std::string separator = ".";
    std::string format = "json";
};

std::string todayIso() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

// Where a failing cell lies, in the table's own words.
std::string cellPlace(const AnalysisModel& m, const CellConversionError& e) {
    return " (row '" + std::string(m.inputgrid().at(0, e.row())) + "', column '" +
           std::string(m.inputgrid().at(e.col(), 0)) + "': data row " + std::to_string(e.row()) + ", data column " + std::to_string(e.col()) + ")";
}

// A table of a million cells needs some tens of megabytes, touched once each.
// Small pages cost one fault per 4 KB, which on virtual machines takes longer
// than the computation itself; so the heap is grown once, up front, by about
// what the table will need, and marked for huge pages, and the allocator is
// told to keep large blocks in it instead of mapping them one by one.
void prepareHeap(const std::string& path) {
#ifdef __linux__
    struct stat st {};
    if (path == "-" || ::stat(path.c_str(), &st) != 0 || st.st_size < (4 << 20)) return;
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    const std::size_t want = std::min<std::size_t>(static_cast<std::size_t>(st.st_size) * 8, std::size_t{1} << 31);
    void* block = std::malloc(want);
    if (block == nullptr) return;
    constexpr std::uintptr_t kHuge = 2 << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(block) + want) & ~(kHuge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    std::free(block);
#else
    (void)path;
#endif
}

int run(const Options& opt) {
    prepareHeap(opt.table);
    const char sep = opt.separator[0];
    AnalysisModel model(sep);

    // alpha first: a usable value is known before any table is read.
    const double alpha = textToFloat(opt.alpha, sep);
    if (!(alpha > 0.0 && alpha < 1.0))
        throw Error("alpha must lie between 0 and 1 (exclusive), not " + opt.alpha);

    model.loadTable(cli::readTextTable(opt.table), opt.missing);
    model.setInputalpha(opt.alpha);
    model.setSortOrder(opt.sort ? 1 : 0);
    try {
        model.calculateClick();
    } catch (const CellConversionError& e) {
        throw Error(e.what() + cellPlace(model, e));
    }

    cli::Sink out(stdout);
    if (opt.format == "report") {
        const ReportBlock block(model, todayIso(), kVersion);
        cli::writeReport(block, out);
    } else {
        cli::writeJson(model, out);
    }
    out.flush();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    CLI::App app{"rankora-cli: the Friedman rank test (F form, T2) with a multiple comparison of "
                 "rows.\nThe table's first row holds the column identifiers and its first column "
                 "the row identifiers;\nevery column is a block, every row a group compared.",
                 "rankora-cli"};
    app.set_version_flag("--version", std::string("rankora-cli ") + kVersion);
    app.add_option("TABLE", opt.table,
                   "The table: a .csv, .tsv or .txt file (comma, semicolon or tab, detected), or - "
                   "for standard input")
        ->required();
    app.add_option("--alpha", opt.alpha, "Significance level, between 0 and 1 (default 0.05)");
    app.add_option("--missing", opt.missing,
                   "Text that replaces empty or blank cells (without it an empty data cell is an "
                   "error)");
    app.add_flag("--sort", opt.sort, "Order the comparison table by mean rank");
    app.add_option("--decimal-separator", opt.separator,
                   "Decimal separator of every number read and written (default .)")
        ->check(CLI::IsMember({".", ","}));
    app.add_option("--format", opt.format, "Output: json (default) or report (tab-separated report block)")
        ->check(CLI::IsMember({"json", "report"}));
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }
    try {
        return run(opt);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "Not enough memory for this table\n");
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
