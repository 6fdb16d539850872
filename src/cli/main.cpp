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

#include <algorithm>
#include <filesystem>
#include <memory>

#include "analysis/model.h"
#include "cli/output.h"
#include "cli/tableinput.h"
#include "excel/calc/calcbackend.h"
#include "excel/commands.h"
#include "excel/conversions.h"
#include "excel/excelcom.h"
#include "excel/files/filesbackend.h"
#include "excel/nativefs.h"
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
    std::string sheet;
    std::string range;
    std::string output;
    std::string targetSheet;
    std::string cell = "A1";
    std::string link = "files";
};

std::string lowerExtension(const std::string& path) {
    std::string ext = utf8FromPath(pathFromUtf8(path).extension());
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

bool isTextTable(const std::string& path) {
    const std::string ext = lowerExtension(path);
    return path == "-" || ext == ".csv" || ext == ".tsv" || ext == ".txt";
}

std::string todayIso() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &now);
#else
    localtime_r(&now, &tm);
#endif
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
    if (path == "-" || ::stat(path.c_str(), &st) != 0 || st.st_size < (1 << 20)) return;
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    const std::size_t want = std::min<std::size_t>(static_cast<std::size_t>(st.st_size) * (isTextTable(path) ? 8 : 24), std::size_t{1} << 32);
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

// The report block into a workbook, as the save command writes it: on a new
// sheet after the last one, or over the rectangle of a named sheet.
void writeOutput(const AnalysisModel& model, TExcelcom& excelcom, FilesBackend* files,
                 const Options& opt) {
    const CellRange at = parseRange(opt.cell);
    if (at.lastCol != at.firstCol || at.lastRow != at.firstRow)
        throw Error("--cell names one cell, such as A1 or C4, not '" + opt.cell + "'");
    SaveRequest request;
    request.col = at.firstCol;
    request.row = at.firstRow;
    request.date = todayIso();
    request.newSheet = opt.targetSheet.empty();
    request.sheet = opt.targetSheet;
    if (files != nullptr) {
        namespace fs = std::filesystem;
        if (fs::exists(pathFromUtf8(opt.output))) {
            files->openFile(opt.output);
            request.book = files->activeBook();
        } else {
            if (lowerExtension(opt.output) != ".xlsx")
                throw Error("A new workbook is written as .xlsx: name the output file '" +
                            opt.output + "' with that extension");
            if (!request.newSheet)
                throw Error("The workbook '" + opt.output + "' does not exist, so it has no sheet '" +
                            opt.targetSheet + "'");
            request.newBook = true;
            const std::string path = opt.output;
            request.onNewBook = [files, path](const std::string& name) {
                files->setNewBookPath(name, path);
            };
        }
    } else if (opt.output == "new") {
        request.newBook = true;
    } else {
        request.book = opt.output;
    }
    saveReport(model, excelcom, request);
}

int run(const Options& opt) {
    prepareHeap(opt.table);
    const char sep = opt.separator[0];
    AnalysisModel model(sep);

    // alpha first: a usable value is known before any table is read.
    const double alpha = textToFloat(opt.alpha, sep);
    if (!(alpha > 0.0 && alpha < 1.0))
        throw Error("alpha must lie between 0 and 1 (exclusive), not " + opt.alpha);

    std::shared_ptr<SpreadsheetBackend> backend;
    FilesBackend* files = nullptr;
    if (opt.link == "calc") {
        backend = makeCalcBackend(defaultCalcConnection());
    } else {
        auto f = std::make_shared<FilesBackend>();
        files = f.get();
        backend = f;
    }
    TExcelcom excelcom(backend, sep);

    if (opt.link == "files" && isTextTable(opt.table) && opt.sheet.empty() && opt.range.empty()) {
        // Plain text tables take the direct road: read once, straight into the table.
        model.loadTable(cli::readTextTable(opt.table), opt.missing);
    } else {
        if (opt.table == "-") throw Error("--sheet and --range need a table file, not standard input");
        if (files != nullptr)
            files->openFile(opt.table);
        else
            excelcom.ActivateBook(opt.table);
        ReadRequest request;
        request.sheet = opt.sheet;
        if (!opt.range.empty()) request.range = parseRange(opt.range);
        request.substitute = opt.missing;
        readTable(model, excelcom, request, TextConventions{sep, "yyyy-MM-dd"});
    }    model.setInputalpha(opt.alpha);
    model.setSortOrder(opt.sort ? 1 : 0);
    try {
        model.calculateClick();
    } catch (const CellConversionError& e) {
        throw Error(e.what() + cellPlace(model, e));
    }

    if (!opt.output.empty()) writeOutput(model, excelcom, files, opt);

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
    // The same options everywhere: on Windows CLI11 would also take /NAME as
    // an option, and so a path such as /data/t.csv.
    app.allow_windows_style_options(false);
    app.add_option("TABLE", opt.table,
                   "The table: a .csv, .tsv or .txt file (comma, semicolon or tab, detected), - "
                   "for standard input, an .xlsx or .ods workbook, or with --link calc an open "
                   "book's title")
        ->required();
    app.add_option("--alpha", opt.alpha, "Significance level, between 0 and 1 (default 0.05)");
    app.add_option("--missing", opt.missing,
                   "Text that replaces empty or blank cells (without it an empty data cell is an "
                   "error)");
    app.add_flag("--sort", opt.sort, "Order the comparison table by mean rank");
    app.add_option("--decimal-separator", opt.separator,
                   "Decimal separator of every number read and written (default .)")
        ->check(CLI::IsMember({".", ","}));
    app.add_option("--sheet", opt.sheet, "The sheet to read (default: the workbook's active sheet)");
    app.add_option("--range", opt.range,
                   "The cells to read, such as B1:M11 (default: the sheet's used range)");
    auto* output = app.add_option(
        "--output", opt.output,
        "Write the report block into this workbook (.xlsx; created when missing) or, with "
        "--link calc, into this open book ('new' for a new one)");
    app.add_option("--target-sheet", opt.targetSheet,
                   "Overwrite the report's rectangle in this sheet instead of adding a sheet")
        ->needs(output);
    app.add_option("--cell", opt.cell, "Top-left cell of the report block (default A1)")->needs(output);
    app.add_option("--link", opt.link,
                   "files (default): TABLE is a file; calc: TABLE is the title of a book open in "
                   "a running LibreOffice Calc")
        ->check(CLI::IsMember({"files", "calc"}));
    app.add_option("--format", opt.format, "Output: json (default) or report (tab-separated report block)")
        ->check(CLI::IsMember({"json", "report"}));
    useUtf8StandardStreams();
    // File names and texts in UTF-8, also where the system's argv is not.
    const std::vector<std::string> args = utf8Arguments(argc, argv);
    std::vector<const char*> argp;
    for (const std::string& a : args) argp.push_back(a.c_str());
    try {
        app.parse(static_cast<int>(argp.size()), argp.data());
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
