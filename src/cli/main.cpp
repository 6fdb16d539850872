// rankora-cli: the Friedman rank test with its multiple comparison of rows,
// from a terminal or a script, on the same engine as the window.

#include <CLI/CLI.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <tuple>

#ifdef __linux__
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <memory>

#include "analysis/details.h"
#include "analysis/model.h"
#include "analysis/numtext.h"
#include "cli/details_output.h"
#include "cli/diagram.h"
#include "cli/layout_options.h"
#include "cli/output.h"
#include "cli/outputsize.h"
#include "cli/plots.h"
#include "cli/tableinput.h"
#include "core/localtime.h"
#include "core/names.h"
#include "link/commands.h"
#include "link/conversions.h"
#include "link/files/filesbackend.h"
#include "link/files/xlsxwrite.h"
#include "link/nativefs.h"
#include "link/registry/backends.h"
#include "link/report.h"
#include "link/spreadsheetlink.h"
#include "plot/modelinput.h"
#include "plot/rankpictures.h"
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
    std::string maxOutput;
    bool diagram = false;
    bool overwrite = false;
    cli::LayoutOptions layout;
    cli::DetailsOptions details;
    cli::PlotOptions plots;
};

// An option whose text is not what it takes: exit status 2, as for an
// option the parser refuses.
class UsageError : public Error {
  public:
    using Error::Error;
};

// Whether an option was given on the command line (perhaps with an empty text).
bool given(const CLI::App& app, const std::string& name) {
    return app.get_option(name)->count() > 0;
}

// The texts of the options that name cells, sizes and alpha, checked before
// anything is read.
void checkOptionTexts(Options& opt, const CLI::App& app) {
    const char sep = opt.separator[0];
    const bool alphaGiven = given(app, "--alpha");
    // An empty text is never what an option takes; taken as the option not
    // given, it would read or write something else than was asked.
    for (const auto& [name, text, what] :
         {std::tuple<const char*, const std::string&, const char*>{"--output", opt.output,
                                                                   "the name of a workbook"},
          {"--range", opt.range, "a cell range such as B1:M11"},
          {"--max-output", opt.maxOutput, "a size such as 500M, 2G or 10T"},
          {"--sheet", opt.sheet, "the name of a sheet"},
          {"--target-sheet", opt.targetSheet, "the name of a sheet"},
          {"--long", opt.layout.longColumns,
           "the header names of the block, group and value columns"}})
        if (given(app, name) && text.empty())
            throw UsageError(std::string(name) + " needs " + what + ", not an empty text");
    if (!opt.plots.cdDiagram.empty() && !opt.plots.meanRankPlot.empty()) {
        std::string plot, means;
        try {
            plot = files::followLinks(opt.plots.cdDiagram);
            means = files::followLinks(opt.plots.meanRankPlot);
        } catch (const Error&) {
            // Links in a loop: the picture's own check says so.
        }
        if (!plot.empty() && plot == means)
            throw UsageError("--plot and --plot-means name the same file '" +
                             fieldExcerpt(opt.plots.cdDiagram) +
                             "'; give each picture a file of its own");
    }
    try {
        if (!opt.range.empty()) (void)parseRange(opt.range);
        const CellRange at = parseRange(opt.cell);
        if (at.lastCol != at.firstCol || at.lastRow != at.firstRow)
            throw Error("--cell names one cell, such as A1 or C4, not '" + fieldExcerpt(opt.cell) +
                        "'");
    } catch (const UsageError&) {
        throw;
    } catch (const Error& e) {
        throw UsageError(e.what());
    }
    // The default alpha is written with the decimal separator; an alpha
    // written with a point is taken under the comma too, as it cannot be
    // read as anything else there.
    if (!alphaGiven) {
        opt.alpha = sep == ',' ? "0,05" : "0.05";
    } else {
        double v = 0;
        if (!tryTextToFloat(opt.alpha, sep, v)) {
            if (sep == ',' && opt.alpha.find(',') == std::string::npos &&
                tryTextToFloat(opt.alpha, '.', v))
                std::replace(opt.alpha.begin(), opt.alpha.end(), '.', ',');
            else
                throw UsageError(notAFloatMessage(opt.alpha));
        }
        if (!(v > 0.0 && v < 1.0))
            throw UsageError("alpha must lie between 0 and 1 (exclusive), not " +
                             fieldExcerpt(opt.alpha));
    }
    if (!opt.maxOutput.empty() && !cli::parseSize(opt.maxOutput))
        throw UsageError("--max-output takes a size such as 500M, 2G or 10T, not '" +
                         fieldExcerpt(opt.maxOutput) + "'");
}

bool isTextTable(const std::string& path) {
    const std::string ext = utf8FromPath(pathFromUtf8(path).extension());
    return path == "-" || sameName(ext, ".csv") || sameName(ext, ".tsv") || sameName(ext, ".txt");
}

std::string todayIso() {
    return core::localTimeText("%Y-%m-%d");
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
    const std::size_t want = std::min<std::size_t>(
        static_cast<std::size_t>(st.st_size) * (isTextTable(path) ? 8 : 24), std::size_t{1} << 32);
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
void writeOutputOnce(const AnalysisModel& model, SpreadsheetLink& link, const Options& opt,
                     const SheetPicture* diagram, const std::optional<DataPlace>& dataRead) {
    const CellRange at = parseRange(opt.cell);  // checked by checkOptionTexts
    SpreadsheetBackend& backend = link.backend();
    SaveRequest request;
    request.picture = diagram;
    request.col = at.firstCol;
    request.row = at.firstRow;
    request.date = todayIso();
    request.newSheet = opt.targetSheet.empty();
    request.sheet = opt.targetSheet;
    request.overwrite = opt.overwrite;
    request.dataRead = dataRead;
    std::string newBookFile;
    if (backend.capabilities().opensFiles()) {
        // Where the name leads: a link to a book not made yet makes it, a
        // loop of links is refused.
        std::error_code ec;
        if (std::filesystem::exists(pathFromUtf8(files::followLinks(opt.output)), ec)) {
            // A report on a new sheet reads none of the book's cells: the
            // other sheets are copied as they are.
            if (auto* files = dynamic_cast<FilesBackend*>(&backend); files && request.newSheet)
                files->setCellsOnDemand(true);
            backend.openFile(opt.output);
            request.book = backend.activeBook();
        } else {
            if (!request.newSheet)
                throw Error("The workbook '" + opt.output +
                            "' does not exist, so it has no sheet '" + opt.targetSheet + "'");
            request.newBook = true;
            newBookFile = opt.output;
            request.onNewBook = [&backend, newBookFile](const std::string& name) {
                backend.setNewBookPath(name, newBookFile);
            };
        }
    } else if (opt.output == "new") {
        request.newBook = true;
    } else {
        request.book = opt.output;
    }
    checkSaveTarget(backend, request, newBookFile);
    try {
        saveReport(model, link, request);
    } catch (const OverwriteRefusedError& refused) {
        throw Error(overwriteText(refused.cover()) +
                    " Nothing was written: give --overwrite to write over them, or leave out "
                    "--target-sheet to write the report on a new sheet");
    }
}

// Another save into the same workbook (another run of this tool, say) may
// come between reading the book and writing it: then the book is read again
// and the save repeated, a bounded number of times.
void writeOutput(const AnalysisModel& model, SpreadsheetLink& link, const Options& opt,
                 const SheetPicture* diagram, const std::optional<DataPlace>& dataRead) {
    constexpr int kAttempts = 20;
    for (int attempt = 1;; ++attempt) {
        try {
            writeOutputOnce(model, link, opt, diagram, dataRead);
            return;
        } catch (const WorkbookChangedError&) {
            if (attempt == kAttempts) throw;
        }
    }
}

// Tabs and line breaks would break the report's lines: in that format they
// are written as spaces.
std::string reportField(std::string_view text) {
    std::string out(text);
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return out;
}

void printResults(const AnalysisModel& model, const Options& opt, char sep) {
    std::optional<AnalysisDetails> details;
    if (opt.details.details)
        details.emplace(detailsInput(model), *adjustmentFromName(opt.details.adjust));
    cli::Sink out(stdout);
    if (opt.format == "report") {
        const ReportBlock block(model, todayIso(), kVersion);
        cli::writeReport(block, out);
        if (details) {
            std::vector<std::string> ids;
            for (int r = 1; r <= model.groupCount(); ++r)
                ids.push_back(reportField(model.inputTable().at(0, r)));
            cli::writeDetailsReport(*details, ids, sep, out);
        }
    } else if (details) {
        cli::writeJson(model, out, [&](cli::Sink& s) { cli::writeDetailsJson(*details, s); });
    } else {
        cli::writeJson(model, out);
    }
    out.flush();
}

int run(const Options& opt) {
    const std::uint64_t maxOutput =
        opt.maxOutput.empty() ? cli::kDefaultMaxOutput : *cli::parseSize(opt.maxOutput);
    prepareHeap(opt.table);
    const char sep = opt.separator[0];
    AnalysisModel model(sep);

    const std::shared_ptr<SpreadsheetBackend> backend = findLinkBackend(opt.link)->make({});
    SpreadsheetLink link(backend, sep);

    const TableShape shape = cli::tableShape(opt.layout);
    ShapeReport shaped;
    std::optional<DataPlace> dataRead;  // the book, sheet and range read, when read from a book
    if (opt.link == "files" && isTextTable(opt.table) && opt.sheet.empty() && opt.range.empty()) {
        // Plain text tables take the direct road: read once, straight into
        // the table, the numbers parsed as the fields are split.
        cli::loadTextTable(model, opt.table, shape, opt.missing, shaped);
    } else {
        if (opt.table == "-")
            throw Error("--sheet and --range need a table file, not standard input");
        if (backend->capabilities().opensFiles())
            backend->openFile(opt.table);
        else
            link.activateBook(opt.table);
        ReadRequest request;
        request.sheet = opt.sheet;
        if (!opt.range.empty()) request.range = parseRange(opt.range);
        request.substitute = opt.missing;
        // The tool asks nothing, so a read either gives its range or throws.
        const CellRange read =
            readTable(model, link, request, TextConventions{sep, "yyyy-MM-dd"}, shape, &shaped)
                .value();
        dataRead = DataPlace{backend->activeBook(), backend->activeSheet(), read};
    }
    cli::tellShapeReport(shaped);
    model.setAlphaText(opt.alpha);  // in the separator's notation (checkOptionTexts)
    model.setComparisonOrder(opt.sort ? ComparisonOrder::MeanRank : ComparisonOrder::Input);
    try {
        model.calculate();
    } catch (const EmptyCellError& e) {
        // The window's way out is to type a value; the tool's is an option.
        const CellPlace place = model.cellPlace(e.col(), e.row());
        throw Error("Cell (" + place.names() +
                    ") is empty: give --missing TEXT to replace empty cells, or "
                    "--drop-incomplete to leave out their blocks (" +
                    place.positions() + ")");
    } catch (const CellConversionError& e) {
        const CellPlace place = model.cellPlace(e.col(), e.row());
        throw Error(e.what() + (" (" + place.names() + ": " + place.positions() + ")"));
    }

    // Nothing is written before the size of all that would be is known.
    cli::OutputPlan plan;
    plan.report = opt.format == "report";
    plan.details = opt.details.details;
    plan.workbook = !opt.output.empty();
    plan.pictures = !opt.plots.cdDiagram.empty() + !opt.plots.meanRankPlot.empty();
    std::optional<plot::Drawing> diagramDrawing;
    if (opt.diagram) {
        diagramDrawing = plot::layoutCdDiagram(plot::drawingInputFrom(model));
        plan.imageBytes = cli::diagramBytesBound(*diagramDrawing);
    }
    cli::checkOutputSize(model, plan, maxOutput);

    cli::PlotFiles plots(opt.plots, model);
    // Painted before the workbook is touched: a failure leaves it as it was.
    std::optional<SheetPicture> diagram;
    if (diagramDrawing) diagram = cli::diagramPicture(*diagramDrawing);
    if (!opt.output.empty()) writeOutput(model, link, opt, diagram ? &*diagram : nullptr, dataRead);
    try {
        plots.commit();
        printResults(model, opt, sep);
    } catch (const Error& e) {
        if (opt.output.empty()) throw;
        // The workbook holds the report by now: say so, or the user would
        // take the error for a failed save and save again.
        throw Error(std::string(e.what()) + " (the report block was written into '" + opt.output +
                    "' before that)");
    }
    return 0;
}

// The tool's options, in the order --help lists them.
void addOptions(CLI::App& app, Options& opt) {
    app.set_version_flag("--version", std::string("rankora-cli ") + kVersion);
    // The same options everywhere: on Windows CLI11 would also take /NAME as
    // an option, and so a path such as /data/t.csv.
    app.allow_windows_style_options(false);
    app.add_option("TABLE", opt.table,
                   "The table: a .csv, .tsv or .txt file (comma, semicolon or tab, detected), - "
                   "for standard input, an .xlsx or .ods workbook, or with --link calc an open "
                   "book's title")
        ->required();
    app.add_option(
        "--alpha", opt.alpha,
        "Significance level, between 0 and 1 (default 0.05, 0,05 with --decimal-separator ,; "
        "a point is taken under the comma too)");
    app.add_option("--missing", opt.missing,
                   "Text that replaces empty or blank cells (without it an empty data cell is an "
                   "error)");
    app.add_flag("--sort", opt.sort, "Order the comparison table by mean rank");
    app.add_option("--decimal-separator", opt.separator,
                   "Decimal separator of every number read and written (default .)")
        ->check(CLI::IsMember({".", ","}));
    app.add_option("--sheet", opt.sheet,
                   "The sheet to read (default: the workbook's active sheet)");
    app.add_option("--range", opt.range,
                   "The cells to read, such as B1:M11 (default: the sheet's used range)");
    auto* output = app.add_option(
        "--output", opt.output,
        "Write the report block into this workbook (.xlsx; created when missing) or, with "
        "--link calc, into this open book ('new' for a new one)");
    auto* targetSheet = app.add_option(
        "--target-sheet", opt.targetSheet,
        "Write the report over its rectangle in this sheet instead of adding a sheet; refused "
        "when cells there hold something (an earlier report at the same cell excepted)");
    targetSheet->needs(output);
    app.add_flag("--overwrite", opt.overwrite,
                 "With --target-sheet: write over the cells under the report's rectangle even "
                 "when they hold something")
        ->needs(targetSheet);
    app.add_option("--cell", opt.cell, "Top-left cell of the report block (default A1)")
        ->needs(output);
    app.add_flag("--diagram", opt.diagram,
                 "Place the critical-difference diagram beside the report, as a picture anchored "
                 "one column right of its top-right cell")
        ->needs(output);
    std::vector<std::string> links;
    std::string linkHelp = "files (default): TABLE is a file";
    for (const LinkBackendInfo& b : linkBackends()) {
        if (!b.inTool) continue;
        links.emplace_back(b.name);
        if (b.kind != LinkKind::Files)
            linkHelp += "; " + std::string(b.name) +
                        ": TABLE is the title of a book open in a running " + std::string(b.title);
    }
    app.add_option("--link", opt.link, linkHelp)->check(CLI::IsMember(links));
    app.add_option("--format", opt.format,
                   "Output: json (default) or report (the report block as tab-separated lines; "
                   "tabs and line breaks in identifiers are written as spaces there)")
        ->check(CLI::IsMember({"json", "report"}));
    app.add_option("--max-output", opt.maxOutput,
                   "Refuse a run whose output (printed, workbook and pictures together) would "
                   "pass this size, such as 500M or 10T (default 2G); the estimate is made before "
                   "anything is written");
    cli::addLayoutOptions(app, opt.layout);
    cli::addDetailsOptions(app, opt.details);
    cli::addPlotOptions(app, opt.plots);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef SIGXFSZ
    // Past a file-size limit (ulimit -f) a write then fails with EFBIG, which
    // the save reports and cleans up after, instead of the signal killing
    // the tool mid-save with its lock file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    Options opt;
    CLI::App app{
        "rankora-cli: the Friedman rank test (F form, T2) with a multiple comparison of "
        "rows.\nThe table's first row holds the column identifiers and its first column "
        "the row identifiers;\nevery column is a block, every row a group compared.",
        "rankora-cli"};
    addOptions(app, opt);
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
        checkOptionTexts(opt, app);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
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
