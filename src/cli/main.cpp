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
#include "cli/batch.h"
#include "cli/buildinfo.h"
#include "cli/details_output.h"
#include "cli/diagram.h"
#include "cli/layout_options.h"
#include "cli/moredetails_output.h"
#include "cli/optiondocs.h"
#include "cli/output.h"
#include "cli/outputsize.h"
#include "cli/plots.h"
#include "cli/posthoc_output.h"
#include "cli/reportexport.h"
#include "cli/tableinput.h"
#include "cli/tableread.h"
#include "core/localtime.h"
#include "core/names.h"
#include "link/commands.h"
#include "link/conversions.h"
#include "link/detailsblock.h"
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
    std::vector<std::string> tables;
    std::string table;  // the first of them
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
    bool adjustGiven = false;
    cli::PosthocOptions posthoc;
    cli::PlotOptions plots;
    cli::ExportOptions report;
    cli::BatchOptions batch;
    cli::MoreOptions more;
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

// The report's files and the pictures are files of their own: one name for
// two of them would leave only the last written.
void checkExportPaths(const Options& opt) {
    const auto resolved = [](const std::string& path) {
        try {
            return files::followLinks(path);
        } catch (const Error&) {
            return std::string();  // a loop of links: the file's own check says so
        }
    };
    for (const std::string& report : cli::exportPaths(opt.report))
        for (const auto& [option, picture] : {std::pair{"--plot", &opt.plots.cdDiagram},
                                              std::pair{"--plot-means", &opt.plots.meanRankPlot}})
            if (!picture->empty() && !resolved(report).empty() &&
                resolved(report) == resolved(*picture))
                throw UsageError(std::string(option) + " names the file '" +
                                 fieldExcerpt(*picture) +
                                 "' that --export writes; give each a file of its own");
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
           "the header names of the block, group and value columns"},
          {"--by", opt.batch.by, "the header name of a column"}})
        if (given(app, name) && text.empty())
            throw UsageError(std::string(name) + " needs " + what + ", not an empty text");
    if (given(app, "--adjust") && !opt.details.details && opt.report.file.empty())
        throw UsageError(
            "--adjust needs --details or --export, whose pairwise comparisons it adjusts");
    checkExportPaths(opt);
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
    if (!opt.more.pageOrder.empty() && opt.more.test != "page")
        throw UsageError("--page-order is the order of Page's test: give --test page with it");
    if (!opt.maxOutput.empty() && !cli::parseSize(opt.maxOutput))
        throw UsageError("--max-output takes a size such as 500M, 2G or 10T, not '" +
                         fieldExcerpt(opt.maxOutput) + "'");
}

std::string todayIso() {
    return core::localTimeText("%Y-%m-%d");
}

// A table of a million cells needs some tens of megabytes, touched once each.
// Small pages cost one fault per 4 KB, which on virtual machines takes longer
// than the computation itself; so the heap is grown once, up front, by about
// what the table will need, and the allocator is told to keep large blocks in
// it instead of mapping them one by one. For a text table the heap is marked
// for huge pages too. A workbook's is not: its read touches two or three
// times the memory, and where other programs have just used much of it (R
// reading the same book), the kernel compacts memory for each huge page at
// the fault, which cost the 100,000 x 20 books' jobs 6-22% more than small
// pages; with huge pages at hand they gain 6%.
void prepareHeap(const std::string& path) {
#ifdef __linux__
    struct stat st {};
    if (path == "-" || ::stat(path.c_str(), &st) != 0 || st.st_size < (1 << 20)) return;
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    const bool text = cli::isTextTable(path);
    const std::size_t want = std::min<std::size_t>(
        static_cast<std::size_t>(st.st_size) * (text ? 8 : 24), std::size_t{1} << 32);
    void* block = std::malloc(want);
    if (block == nullptr) return;
    constexpr std::uintptr_t kHuge = 2 << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(block) + want) & ~(kHuge - 1);
    if (text && end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    std::free(block);
#else
    (void)path;
#endif
}

// The report block into a workbook, as the save command writes it: on a new
// sheet after the last one, or over the rectangle of a named sheet.
void writeOutputOnce(const AnalysisModel& model, SpreadsheetLink& link, const Options& opt,
                     const SheetPicture* diagram, const std::optional<DataPlace>& dataRead,
                     const ValueBlock* details) {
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
    request.details = details;
    std::string newBookFile;
    if (backend.capabilities().opensFiles()) {
        // Where the name leads: a link to a book not made yet makes it, a
        // loop of links is refused.
        std::error_code ec;
        if (std::filesystem::exists(pathFromUtf8(files::followLinks(opt.output)), ec)) {
            // A report on a new sheet reads none of the book's cells: the
            // other sheets are copied as they are. Into a sheet of the book,
            // that sheet's cells are read for the rows the report looks at.
            if (auto* files = dynamic_cast<FilesBackend*>(&backend)) files->setCellsOnDemand(true);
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
                 const SheetPicture* diagram, const std::optional<DataPlace>& dataRead,
                 const ValueBlock* details) {
    constexpr int kAttempts = 20;
    for (int attempt = 1;; ++attempt) {
        try {
            writeOutputOnce(model, link, opt, diagram, dataRead, details);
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

// The groups' identifiers as of the calculation, input order.
std::vector<std::string> groupIds(const AnalysisModel& model) {
    std::vector<std::string> ids;
    for (int r = 1; r <= model.groupCount(); ++r) ids.emplace_back(model.rankTable().at(0, r));
    return ids;
}

// An analysis of incomplete blocks has no report block: its report is the
// details, which its JSON always carries.
void printResults(const AnalysisModel& model, const Options& opt, char sep,
                  const std::optional<AnalysisDetails>& details,
                  const std::optional<MoreDetails>& more, const PosthocComparison* posthoc) {
    const bool incomplete = model.results() && model.results()->incomplete;
    cli::Sink out(stdout);
    if (opt.format == "report") {
        if (!incomplete) cli::writeReport(ReportBlock(model, todayIso(), kVersion), out);
        if (details) {
            std::vector<std::string> ids;
            for (int r = 1; r <= model.groupCount(); ++r)
                ids.push_back(reportField(model.inputTable().at(0, r)));
            cli::writeDetailsReport(*details, ids, sep, out);
            if (posthoc) cli::writePosthocReport(*posthoc, *details, ids, sep, out);
            if (more) cli::writeMoreDetailsReport(*more, ids, sep, out);
        }
    } else if (details) {
        const std::vector<std::string> ids = groupIds(model);
        cli::writeJson(model, out, [&](cli::Sink& s) {
            cli::writeDetailsJson(*details, s, [&](cli::Sink& m) {
                if (posthoc) cli::writePosthocJson(*posthoc, *details, ids, m);
                if (more) cli::writeMoreDetailsJson(*more, m);
            });
        });
    } else {
        cli::writeJson(model, out);
    }
    out.flush();
}

cli::TableRead tableRead(const Options& opt) {
    cli::TableRead read;
    read.table = opt.table;
    read.sheet = opt.sheet;
    read.range = opt.range;
    read.missing = opt.missing;
    read.shape = cli::tableShape(opt.layout);
    read.link = opt.link;
    read.separator = opt.separator[0];
    return read;
}

int run(const Options& opt) {
    const std::uint64_t maxOutput =
        opt.maxOutput.empty() ? cli::kDefaultMaxOutput : *cli::parseSize(opt.maxOutput);
    prepareHeap(opt.table);
    const char sep = opt.separator[0];
    AnalysisModel model(sep);

    std::shared_ptr<SpreadsheetBackend> backend = findLinkBackend(opt.link)->make({});
    std::optional<SpreadsheetLink> link(std::in_place, backend, sep);

    ShapeReport shaped;
    // the book, sheet and range read, when read from a book
    const std::optional<DataPlace> dataRead =
        cli::readTableInto(model, *link, tableRead(opt), shaped);
    // A run that writes no workbook is done with the book it read: its cells
    // are freed before the ranks and the output are made, which then take
    // their memory instead of more.
    if (opt.output.empty() && opt.link == "files") {
        link.reset();
        backend.reset();
    }
    cli::tellShapeReport(shaped);
    model.setIncompleteBlocks(opt.more.incomplete);
    cli::calculateTable(model, opt.alpha, opt.sort);  // alpha as checkOptionTexts left it

    // The details, and the further details asked for, are computed before
    // anything is written: a test the table cannot take ends the run here.
    const bool incomplete = model.results()->incomplete.has_value();
    if (incomplete &&
        (opt.diagram || !opt.plots.cdDiagram.empty() || !opt.plots.meanRankPlot.empty()))
        throw Error(
            "The diagrams are drawn for complete tables; an analysis of incomplete blocks has "
            "none: leave out --diagram, --plot and --plot-means");
    std::optional<AnalysisDetails> details;
    std::optional<MoreDetails> more;
    if (opt.details.details || incomplete) {
        details.emplace(detailsInput(model), *adjustmentFromName(opt.details.adjust));
        if (cli::wantsMore(opt.more) || incomplete) {
            TableData data = tableData(model);
            const MoreDetailsOptions options = cli::moreDetailsOptions(opt.more, data.groupIds);
            more.emplace(std::move(data), incomplete ? nullptr : &*details, options);
            cli::requireMoreDetails(*more);
        }
    }

    // The comparison --posthoc and --control ask for: a control that is no
    // group is refused before anything is written.
    std::optional<PosthocComparison> posthoc;
    if (opt.posthoc.given()) {
        if (incomplete)
            throw Error(
                "--posthoc compares the groups of a complete table; an analysis of incomplete "
                "blocks describes its pairs by their rank-biserial correlations (--effect-sizes)");
        posthoc.emplace(cli::makePosthoc(
            model, opt.posthoc,
            opt.adjustGiven ? adjustmentFromName(opt.details.adjust) : std::nullopt,
            groupIds(model)));
    }

    // Nothing is written before the size of all that would be is known.
    cli::OutputPlan plan;
    plan.report = opt.format == "report";
    plan.details = opt.details.details || incomplete;
    if (details) plan.detailsBytes = cli::detailsBytes(*details);
    plan.posthoc = posthoc.has_value();
    plan.moreMatrices = opt.more.effectSizes ? 1 : 0;
    plan.workbook = !opt.output.empty();
    plan.pictures = !opt.plots.cdDiagram.empty() + !opt.plots.meanRankPlot.empty();
    plan.exportBytes = cli::exportBytesBound(opt.report, model);
    std::optional<plot::Drawing> diagramDrawing;
    if (opt.diagram) {
        diagramDrawing = plot::layoutCdDiagram(plot::drawingInputFrom(model));
        plan.imageBytes = cli::diagramBytesBound(*diagramDrawing);
    }
    cli::checkOutputSize(model, plan, maxOutput);

    cli::PlotFiles plots(opt.plots, model, posthoc ? &*posthoc : nullptr);
    // Painted before the workbook is touched: a failure leaves it as it was.
    std::optional<SheetPicture> diagram;
    if (diagramDrawing) diagram = cli::diagramPicture(*diagramDrawing);
    std::optional<cli::ReportExport> report;
    if (!opt.report.file.empty())
        report.emplace(
            opt.report, model, opt.details.adjust, details ? &*details : nullptr,
            posthoc ? &*posthoc : nullptr, opt.more,
            opt.table == "-" ? std::string() : utf8FromPath(pathFromUtf8(opt.table).filename()),
            todayIso());
    // The details in place of the report block of an analysis of incomplete blocks.
    std::optional<DetailsBlock> detailsBlock;
    if (incomplete && !opt.output.empty()) {
        std::vector<std::string> ids;
        for (int r = 1; r <= model.groupCount(); ++r) ids.emplace_back(model.inputTable().at(0, r));
        detailsBlock.emplace(*details, std::move(ids), sep, more ? &*more : nullptr);
    }
    if (!opt.output.empty())
        writeOutput(model, *link, opt, diagram ? &*diagram : nullptr, dataRead,
                    detailsBlock ? &*detailsBlock : nullptr);
    try {
        plots.commit();
        if (report) {
            report->commit();
            if (!report->note().empty()) std::fprintf(stderr, "%s\n", report->note().c_str());
        }
        printResults(model, opt, sep, details, more, posthoc ? &*posthoc : nullptr);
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
    app.set_version_flag(
        "--version", [] { return cli::versionText(); },
        "Print the version and the libraries the tool was built with, and exit");
    // The same options everywhere: on Windows CLI11 would also take /NAME as
    // an option, and so a path such as /data/t.csv.
    app.allow_windows_style_options(false);
    app.add_option("TABLE", opt.tables,
                   "The table: a .csv, .tsv or .txt file (comma, semicolon or tab, detected), - "
                   "for standard input, an .xlsx or .ods workbook, or with --link calc an open "
                   "book's title; several tables make a run over many (one JSON line each)")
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
                   "Output: json (default; over many tables one JSON line each), report (the "
                   "report block as tab-separated lines; tabs and line breaks in identifiers are "
                   "written as spaces there), or summary (over many tables: a line of numbers "
                   "each)")
        ->check(CLI::IsMember({"json", "report", "summary"}));
    app.add_option("--max-output", opt.maxOutput,
                   "Refuse a run whose output (printed, workbook and pictures together) would "
                   "pass this size, such as 500M or 10T (default 2G); the estimate is made before "
                   "anything is written");
    cli::addLayoutOptions(app, opt.layout);
    cli::addDetailsOptions(app, opt.details);
    cli::addPosthocOptions(app, opt.posthoc, app.get_option("--details"));
    cli::addPlotOptions(app, opt.plots);
    cli::addExportOptions(app, opt.report);
    // For the build, hidden from --help: the manual page's OPTIONS and the
    // bash completion are made from this table, so they list what it holds.
    app.add_option_function<std::string>(
           "--generate",
           [&app](const std::string& what) {
               const cli::FileOptions files{{"TABLE", {"csv", "tsv", "txt", "xlsx", "ods"}},
                                            {"--output", {"xlsx"}},
                                            {"--export", {"html", "md", "tex", "docx"}}};
               const std::string text = what == "man-options" ? cli::manualOptions(app)
                                                              : cli::bashCompletion(app, files);
               std::fputs(text.c_str(), stdout);
               throw CLI::Success();
           })
        ->check(CLI::IsMember({"man-options", "bash-completion"}))
        ->group("");
    cli::addBatchOptions(app, opt.batch);
    cli::addMoreOptions(app, opt.more);
}

// The options of a run over many tables: those that write one table's
// report or pictures have no place there.
void checkBatchOptions(const Options& opt, const CLI::App& app) {
    for (const char* name : {"--output", "--plot", "--plot-means"})
        if (given(app, name))
            throw UsageError(std::string(name) +
                             " writes the results of one table; a run over many tables prints "
                             "them, as JSON lines or with --format summary");
    // Each table of the run gets Friedman's test and Conover's comparison;
    // a choice for one table's analysis would otherwise be left out unsaid.
    for (const char* name :
         {"--posthoc", "--control", "--test", "--page-order", "--exact-p", "--permutations",
          "--effect-sizes", "--resamples", "--seed", "--descriptives", "--incomplete", "--cell",
          "--diagram", "--overwrite"})
        if (given(app, name))
            throw UsageError(std::string(name) +
                             " is not available in a run over many tables, which gives each "
                             "table Friedman's test and Conover's comparison; run the table "
                             "alone for it");
    if (opt.format == "report")
        throw UsageError(
            "--format report prints one table's report; a run over many tables prints JSON "
            "lines (--format json) or summary lines (--format summary)");
    if (opt.link != "files") throw UsageError("A run over many tables reads table files only");
    if (given(app, "--by") && opt.layout.longColumns.empty())
        throw UsageError(
            "--by splits a long table into tables: give its columns with --long "
            "BLOCK,GROUP,VALUE as well");
}

cli::BatchRun batchRun(const Options& opt) {
    cli::BatchRun run;
    run.tables = opt.tables;
    run.batch = opt.batch;
    run.read = tableRead(opt);
    run.alpha = opt.alpha;
    run.sort = opt.sort;
    run.details = opt.details.details;
    run.adjust = *adjustmentFromName(opt.details.adjust);
    run.summary = opt.format == "summary";
    run.maxOutput = opt.maxOutput.empty() ? cli::kDefaultMaxOutput : *cli::parseSize(opt.maxOutput);
    return run;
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
    opt.table = opt.tables.front();
    const bool batch = cli::batchAsked(app, opt.batch, opt.tables.size(), opt.format == "summary");
    opt.adjustGiven = given(app, "--adjust");
    try {
        checkOptionTexts(opt, app);
        if (batch) checkBatchOptions(opt, app);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    try {
        if (batch) return cli::runBatch(batchRun(opt));
        return run(opt);
    } catch (const cli::PosthocUsageError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "Not enough memory for this table\n");
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
