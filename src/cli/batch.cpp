#include "cli/batch.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#ifdef _WIN32
#include <io.h>
#define RANKORA_ISATTY _isatty
#define RANKORA_FILENO _fileno
#else
#include <unistd.h>
#define RANKORA_ISATTY ::isatty
#define RANKORA_FILENO fileno
#endif

#include "analysis/batch.h"
#include "analysis/batchsplit.h"
#include "analysis/details.h"
#include "analysis/numtext.h"
#include "cli/batchoutput.h"
#include "cli/details_output.h"
#include "cli/output.h"
#include "cli/outputsize.h"
#include "core/orderedwork.h"
#include "link/delimited.h"
#include "link/nativefs.h"
#include "link/registry/backends.h"

namespace rankora::cli {

void addBatchOptions(CLI::App& app, BatchOptions& options) {
    app.add_option("--by", options.by,
                   "With --long: the header name of the column whose values tell the tables "
                   "apart (a gene, a protein, a dataset); one analysis per value, in the order "
                   "first seen. The lines of one value must come together");
    app.add_flag("--all-sheets", options.allSheets, "One analysis per worksheet of each workbook")
        ->excludes("--sheet");
    app.add_option("--jobs", options.jobs,
                   "Tables analysed at the same time (default: one per core)")
        ->check(CLI::PositiveNumber);
    app.add_option("--adjust-tables", options.adjustTables,
                   "Add each table's p adjusted across the tables: bh (Benjamini-Hochberg, "
                   "false discovery rate), holm, bonferroni, or none (default)")
        ->check(CLI::IsMember({"bh", "holm", "bonferroni", "none"}));
    app.add_flag("--stop-on-error", options.stopOnError,
                 "End the run at the first table that fails instead of going on");
}

bool batchAsked(const CLI::App& app, const BatchOptions& options, std::size_t tables,
                bool summary) {
    for (const char* name : {"--by", "--jobs", "--adjust-tables"})
        if (app.get_option(name)->count() > 0) return true;
    return tables > 1 || options.allSheets || options.stopOnError || summary;
}

namespace {

using Clock = std::chrono::steady_clock;

// 25010001 → "25,010,001".
std::string grouped(std::int64_t v) {
    const std::string digits = formatInteger(v);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && digits[0] != '-' && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

Adjustment tablesAdjustment(const std::string& name) {
    if (name == "bh") return Adjustment::Fdr;
    return adjustmentFromName(name).value_or(Adjustment::None);
}

// A table as the reading side hands it to the workers.
struct Job {
    enum class Kind {
        Lines,   // the lines of one value of --by: a long table
        File,    // a table file, read by the worker as a run of it alone reads it
        Loaded,  // read already (a workbook's sheet): to calculate
        Failed,  // could not be read
    };
    Kind kind = Kind::Failed;
    std::string id;
    TextTable lines{1, 1, 0, 0};
    LinePlaces places;
    std::string path;
    std::unique_ptr<AnalysisModel> model;
    ShapeReport shaped;
    std::string error;  // Failed, and Lines that cannot be analysed
};

// What a worker gives back for a table.
struct Done {
    std::string id;
    LineParts line;
    std::optional<double> p;  // with --adjust-tables
    bool failed = false;
    std::string error;
    std::string shapeMessage;  // the blocks dropped
    // A table whose JSON is large is not held as text until its turn: the
    // printing side writes it straight out of the model.
    std::unique_ptr<AnalysisModel> model;
    std::unique_ptr<AnalysisDetails> details;
};

using Chunk = std::vector<Job>;
using Dones = std::vector<Done>;

// Tables go to the workers in chunks, so that handing over costs little
// against a table of 4 × 6; a chunk closes at so many tables or bytes.
constexpr std::size_t kChunkTables = 128;
constexpr std::size_t kChunkBytes = 64 << 10;
// The JSON above which a table's text is not kept until its turn.
constexpr std::uint64_t kKeptText = 4 << 20;

// The workers' side: each table read (when not read already), calculated and
// written as its line.
class TableWork {
  public:
    explicit TableWork(const BatchRun& run)
        : run_(&run), sep_(run.read.separator), adjusting_(run.batch.adjustTables != "none") {
        settings_.shape = run.read.shape;
        settings_.missing = run.read.missing;
        settings_.alphaText = run.alpha;
        settings_.order = run.sort ? ComparisonOrder::MeanRank : ComparisonOrder::Input;
    }

    Dones operator()(Chunk&& chunk) const {
        std::string text;
        Sink sink(text);
        sink.setOneLine(true);
        Dones out;
        out.reserve(chunk.size());
        for (Job& job : chunk) out.push_back(one(job, sink, text));
        return out;
    }

  private:
    Done one(Job& job, Sink& sink, std::string& text) const {
        Done d;
        d.id = std::move(job.id);
        try {
            ShapeReport shaped;
            std::unique_ptr<AnalysisModel> model = load(job, shaped);
            d.shapeMessage = shaped.message();
            if (run_->summary) {
                const TableSummary s = summarizeTable(*model, d.id);
                d.line = summaryLine(s, sep_);
                d.p = s.p;
                return d;
            }
            OutputPlan plan;
            plan.details = run_->details;
            checkOutputSize(*model, plan, run_->maxOutput);
            std::unique_ptr<AnalysisDetails> details;
            if (run_->details || adjusting_)
                details = std::make_unique<AnalysisDetails>(detailsInput(*model), run_->adjust);
            if (adjusting_) d.p = details->p();
            if (estimateOutput(*model, plan) > kKeptText) {
                d.model = std::move(model);
                if (run_->details) d.details = std::move(details);
                return d;
            }
            text.clear();
            if (run_->details)
                writeJson(
                    *model, sink, [&](Sink& s) { writeDetailsJson(*details, s); },
                    jsonIdMember(d.id));
            else
                writeJson(*model, sink, {}, jsonIdMember(d.id));
            sink.endLine();
            sink.flush();
            d.line = jsonLineParts(std::move(text));
        } catch (const std::bad_alloc&) {
            fail(d, "Not enough memory for this table");
        } catch (const std::exception& e) {
            fail(d, e.what());
        }
        return d;
    }

    void fail(Done& d, std::string error) const {
        d.failed = true;
        d.model.reset();
        d.details.reset();
        d.p.reset();
        if (run_->summary) {
            TableSummary s;
            s.id = d.id;
            s.error = error;
            d.line = summaryLine(s, sep_);
        } else {
            d.line = jsonErrorLine(d.id, error);
        }
        d.error = std::move(error);
    }

    // The table in the model, calculated.
    std::unique_ptr<AnalysisModel> load(Job& job, ShapeReport& shaped) const {
        switch (job.kind) {
            case Job::Kind::Failed:
                throw Error(job.error);
            case Job::Kind::Lines: {
                if (!job.error.empty()) throw Error(job.error);
                auto model = std::make_unique<AnalysisModel>(sep_);
                try {
                    analyseTable(*model, std::move(job.lines), settings_, job.places, shaped);
                } catch (const CellConversionError& e) {
                    throw cellError(*model, e);
                }
                return model;
            }
            case Job::Kind::File: {
                auto model = std::make_unique<AnalysisModel>(sep_);
                SpreadsheetLink link(findLinkBackend("files")->make({}), sep_);
                TableRead read = run_->read;
                read.table = job.path;
                readTableInto(*model, link, read, shaped);
                calculateTable(*model, run_->alpha, run_->sort);
                return model;
            }
            case Job::Kind::Loaded:
                shaped = std::move(job.shaped);
                calculateTable(*job.model, run_->alpha, run_->sort);
                return std::move(job.model);
        }
        throw Error("no table");
    }

    const BatchRun* run_;
    char sep_;
    bool adjusting_;
    TableSettings settings_;
};

// A line on standard error, when it is a terminal, saying how far the run is.
class Progress {
  public:
    Progress() : terminal_(RANKORA_ISATTY(RANKORA_FILENO(stderr)) != 0) {}

    void tick(std::int64_t tables, std::int64_t failed) {
        if (!terminal_) return;
        const Clock::time_point now = Clock::now();
        if (now - last_ < std::chrono::milliseconds(200)) return;
        last_ = now;
        std::string text = grouped(tables) + (tables == 1 ? " table" : " tables") + " done";
        if (failed > 0) text += ", " + grouped(failed) + " failed";
        const int width = static_cast<int>(text.size());
        std::fprintf(stderr, "\r%s%*s", text.c_str(), std::max(0, width_ - width), "");
        std::fflush(stderr);
        width_ = width;
    }
    // Before another line goes to standard error.
    void clear() {
        if (width_ == 0) return;
        std::fprintf(stderr, "\r%*s\r", width_, "");
        width_ = 0;
    }

  private:
    bool terminal_;
    Clock::time_point last_ = Clock::now();
    int width_ = 0;
};

// The printing side: the tables' lines in input order, the failures on
// standard error as they come, and at the end the lines with their p
// adjusted across the tables and what failed.
class Printer {
  public:
    explicit Printer(const BatchRun& run)
        : run_(run),
          sep_(run.read.separator),
          adjustName_(run.batch.adjustTables),
          adjusting_(adjustName_ != "none") {
        if (adjusting_) spill_.emplace();
    }

    bool stopped() const { return stopped_; }
    // The run cannot go on (its one table file cannot be read on): said at
    // the end, after the tables read before.
    void fatal(std::string message) { fatal_ = std::move(message); }

    void take(Dones&& dones) {
        for (Done& d : dones) {
            if (stopped_) return;
            one(d);
        }
    }

    int finish() {
        progress_.clear();
        if (adjusting_ && !stopped_ && fatal_.empty()) {
            adjustInPlace();
            header();
            spill_->replay(out_, [&](std::int64_t i) {
                const double v = ps_[static_cast<std::size_t>(i)];
                const std::optional<double> p = std::isnan(v) ? std::nullopt : std::optional(v);
                return run_.summary ? summaryAdjusted(p, sep_) : jsonAdjusted(p, adjustName_);
            });
        }
        out_.flush();
        if (shapeUntold_ > 0)
            std::fprintf(stderr, "Incomplete blocks were dropped in %s more tables\n",
                         grouped(shapeUntold_).c_str());
        if (!fatal_.empty()) {
            std::fprintf(stderr, "%s\n", fatal_.c_str());
            if (tables_ > 0)
                std::fprintf(stderr, "The run ended there, after %s %s%s\n",
                             grouped(tables_).c_str(), tables_ == 1 ? "table" : "tables",
                             adjusting_ ? "; nothing was printed, as the p-values across the "
                                          "tables need every table"
                                        : "");
            return 1;
        }
        if (tables_ == 0) {
            std::fprintf(stderr, "No table was found to analyse\n");
            return 1;
        }
        if (stopped_) {
            std::fprintf(stderr,
                         "Stopped at the first table that failed (--stop-on-error), after %s "
                         "%s%s\n",
                         grouped(tables_ - 1).c_str(), tables_ == 2 ? "table" : "tables",
                         adjusting_ ? "; nothing was printed, as the p-values across the tables "
                                      "need every table"
                                    : "");
            return 1;
        }
        if (failed_ > 0) {
            std::fprintf(stderr, "%s of %s %s failed\n", grouped(failed_).c_str(),
                         grouped(tables_).c_str(), tables_ == 1 ? "table" : "tables");
            return 1;
        }
        return 0;
    }

  private:
    static std::string named(const std::string& id) {
        return id.empty() ? std::string() : "Table '" + id + "': ";
    }

    void one(Done& d) {
        ++tables_;
        if (d.failed) {
            ++failed_;
            progress_.clear();
            std::fprintf(stderr, "%s%s\n", named(d.id).c_str(), d.error.c_str());
            if (run_.batch.stopOnError) stopped_ = true;
        }
        if (!d.shapeMessage.empty()) {
            if (shapeTold_ < kShapeTold) {
                progress_.clear();
                std::fprintf(stderr, "%s%s\n", named(d.id).c_str(), d.shapeMessage.c_str());
                ++shapeTold_;
            } else {
                ++shapeUntold_;
            }
        }
        if (adjusting_) {
            if (stopped_) return;
            ps_.push_back(d.failed || !d.p ? std::nan("") : *d.p);
            if (d.model)
                writeLarge(d, spill_->sink(), &*spill_);
            else
                spill_->add(d.line);
        } else if (d.model) {
            header();
            writeLarge(d, out_, nullptr);
        } else {
            header();
            out_.put(d.line.head);
            out_.put(d.line.tail);
        }
        progress_.tick(tables_, failed_);
    }

    // The p-values of the tables with results adjusted across them, as
    // p.adjust does with the failed tables' NA (left out of the count).
    void adjustInPlace() {
        std::vector<double> given;
        given.reserve(ps_.size() - static_cast<std::size_t>(failed_));
        for (const double p : ps_)
            if (!std::isnan(p)) given.push_back(p);
        given = adjustPValues(given, tablesAdjustment(adjustName_));
        std::size_t next = 0;
        for (double& p : ps_)
            if (!std::isnan(p)) p = given[next++];
    }

    // The summary's first line, before the first table's (so a run that
    // ends before any table prints nothing).
    void header() {
        if (!run_.summary || std::exchange(headed_, true)) return;
        out_.put(summaryHeader(sep_, adjusting_));
    }

    // A large table's JSON line, written as it is made.
    void writeLarge(Done& d, Sink& out, LineSpill* spill) {
        out.setOneLine(true);
        if (spill) spill->begin();
        writeJson(
            *d.model, out,
            [&](Sink& s) {
                if (d.details) writeDetailsJson(*d.details, s);
                if (spill) spill->endHead();
            },
            jsonIdMember(d.id));
        out.endLine();
        out.setOneLine(false);
        if (spill) spill->endLine();
        d.model.reset();
        d.details.reset();
    }

    static constexpr std::int64_t kShapeTold = 10;

    const BatchRun& run_;
    char sep_;
    std::string adjustName_;
    bool adjusting_;
    Sink out_{stdout};
    std::optional<LineSpill> spill_;
    // With --adjust-tables, each table's p (NaN: failed), 8 bytes a table,
    // adjusted in place at the end.
    std::vector<double> ps_;
    std::int64_t tables_ = 0;
    std::int64_t failed_ = 0;
    std::int64_t shapeTold_ = 0;
    std::int64_t shapeUntold_ = 0;
    bool stopped_ = false;
    bool headed_ = false;
    std::string fatal_;
    Progress progress_;
};

// Thrown by the reading side once the printing side has stopped.
struct StopReading {};

// The reading side: the tables of every TABLE argument, in order, handed to
// the workers in chunks; results taken back as they come, so at most the
// window's chunks are between reading and printing.
class Reader {
  public:
    Reader(const BatchRun& run, OrderedWork<Chunk, Dones>& work, Printer& printer)
        : run_(run), work_(work), printer_(printer) {}

    void readAll() {
        for (const std::string& table : run_.tables) {
            const std::string prefix = run_.tables.size() > 1 ? table + ":" : std::string();
            try {
                source(table, prefix);
            } catch (const StopReading&) {
                throw;
            } catch (const std::exception& e) {
                // One table file is the run: when it cannot be read on, the
                // run ends as a run of one table would. Of several, it is
                // one that failed.
                if (run_.tables.size() == 1) {
                    handOver();
                    while (std::optional<Dones> d = work_.take()) printer_.take(std::move(*d));
                    printer_.fatal(e.what());
                    return;
                }
                failed(table, e.what());
            }
        }
        handOver();
        while (std::optional<Dones> d = work_.take()) printer_.take(std::move(*d));
    }

  private:
    void add(Job&& job, std::size_t bytes) {
        chunk_.push_back(std::move(job));
        chunkBytes_ += bytes;
        if (chunk_.size() >= kChunkTables || chunkBytes_ >= kChunkBytes) handOver();
    }
    void failed(std::string id, std::string error) {
        Job job;
        job.id = std::move(id);
        job.error = std::move(error);
        add(std::move(job), 0);
    }

    void handOver() {
        if (chunk_.empty()) return;
        while (work_.full()) take(true);
        work_.give(std::move(chunk_));
        chunk_ = Chunk();
        chunkBytes_ = 0;
        while (take(false)) {
        }
    }
    bool take(bool wait) {
        std::optional<Dones> d = work_.take(wait);
        if (!d) return false;
        printer_.take(std::move(*d));
        if (printer_.stopped()) throw StopReading();
        return true;
    }

    void source(const std::string& table, const std::string& prefix) {
        const bool text = isTextTable(table) && run_.read.sheet.empty() && run_.read.range.empty();
        if (!run_.batch.by.empty()) {
            if (text)
                splitText(table, prefix);
            else
                splitBook(table, prefix);
            return;
        }
        if (run_.batch.allSheets && !text) {
            sheets(table, prefix);
            return;
        }
        Job job;
        job.kind = Job::Kind::File;
        job.id = table;
        job.path = table;
        add(std::move(job), kChunkBytes / 16);
    }

    TableSplitter splitter(const std::string& prefix, LinePlaces places) {
        const LongColumns& columns = *run_.read.shape.longColumns;
        return TableSplitter(
            run_.batch.by, {columns.block, columns.group, columns.value},
            [this, prefix](SplitTable&& t) {
                Job job;
                job.kind = Job::Kind::Lines;
                job.id = t.id.empty() ? std::string() : prefix + t.id;
                const auto cells = static_cast<std::size_t>(t.lines.rowCount()) *
                                   static_cast<std::size_t>(t.lines.colCount());
                job.lines = std::move(t.lines);
                job.places = std::move(t.places);
                job.error = std::move(t.error);
                add(std::move(job), cells * 16);
            },
            std::move(places));
    }

    // A long text table, read as it streams.
    void splitText(const std::string& path, const std::string& prefix) {
        const bool useStdin = path == "-";
        const std::string name = useStdin ? std::string("standard input") : "'" + path + "'";
        std::FILE* f = useStdin ? stdin : openFileUtf8(path, "rb");
        if (f == nullptr) throw Error("Cannot open " + name + ": " + std::strerror(errno));
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(
            useStdin ? nullptr : f, [](std::FILE* file) { return std::fclose(file); });
        TableSplitter split = splitter(prefix, {1, "line"});
        DelimitedReader reader(
            [&](std::string_view field, bool endOfLine) { split.field(field, endOfLine); });
        std::vector<char> buffer(1 << 20);
        bool any = false;
        std::size_t got;
        while ((got = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) {
            if (std::memchr(buffer.data(), '\0', got) != nullptr)
                throw Error(name + " is not a text table: it holds binary data");
            any = true;
            reader.feed(std::string_view(buffer.data(), got));
        }
        if (std::ferror(f)) throw Error("Cannot read " + name + ": " + std::strerror(errno));
        if (!any) throw Error(name + " holds no table: it is empty");
        reader.finish();
        split.finish();
        if (split.tables() == 0) throw Error(name + " has no lines under its header line");
    }

    // A long table in a workbook: the sheet asked for (or the active one), or
    // with --all-sheets every worksheet, each read whole and then split.
    void splitBook(const std::string& path, const std::string& prefix) {
        forEachSheet(
            path, prefix,
            [&](SpreadsheetLink& link, const std::string& sheet, const std::string& sheetPrefix) {
                AnalysisModel raw(run_.read.separator);
                ReadRequest request;
                request.sheet = sheet;
                if (!run_.read.range.empty()) request.range = parseRange(run_.read.range);
                const CellRange range =
                    readTable(raw, link, request,
                              TextConventions{run_.read.separator, "yyyy-MM-dd"})
                        .value();
                const TextTable& cells = raw.inputTable();
                TableSplitter split = splitter(sheetPrefix, {range.firstRow, "row"});
                for (int r = 0; r < cells.rowCount(); ++r)
                    for (int c = 0; c < cells.colCount(); ++c)
                        split.field(cells.at(c, r), c + 1 == cells.colCount());
                split.finish();
                if (split.tables() == 0)
                    throw Error("The sheet '" + link.currentWorksheet() +
                                "' has no lines under its header line");
            });
    }

    // Every worksheet of a workbook, each read as --sheet reads it.
    void sheets(const std::string& path, const std::string& prefix) {
        forEachSheet(
            path, prefix,
            [&](SpreadsheetLink& link, const std::string& sheet, const std::string& sheetPrefix) {
                Job job;
                job.kind = Job::Kind::Loaded;
                job.id = sheetPrefix.substr(0, sheetPrefix.size() - 1);
                job.model = std::make_unique<AnalysisModel>(run_.read.separator);
                ReadRequest request;
                request.sheet = sheet;
                if (!run_.read.range.empty()) request.range = parseRange(run_.read.range);
                request.substitute = run_.read.missing;
                readTable(*job.model, link, request,
                          TextConventions{run_.read.separator, "yyyy-MM-dd"}, run_.read.shape,
                          &job.shaped);
                const auto cells = static_cast<std::size_t>(job.model->inputTable().rowCount()) *
                                   static_cast<std::size_t>(job.model->inputTable().colCount());
                add(std::move(job), cells * 16);
            });
    }

    // Calls `each` with the link, the sheet's name and the prefix of its
    // tables' ids: for the sheet asked for (or the active one), or with
    // --all-sheets for every worksheet, skipping empty ones. A sheet that
    // fails is a failed table of its own.
    template <class Each>
    void forEachSheet(const std::string& path, const std::string& prefix, Each each) {
        const std::shared_ptr<SpreadsheetBackend> backend = findLinkBackend("files")->make({});
        SpreadsheetLink link(backend, run_.read.separator);
        backend->openFile(path);
        if (!run_.batch.allSheets) {
            each(link, run_.read.sheet, prefix);
            return;
        }
        for (const SheetInfo& sheet : backend->sheets()) {
            if (!sheet.worksheet) continue;
            const std::string sheetPrefix = prefix + sheet.name + ":";
            try {
                link.activateSheet(sheet.name);
                link.attachActive();
                if (backend->usedRange().empty()) {
                    std::fprintf(stderr, "The sheet '%s' is empty: no table\n", sheet.name.c_str());
                    continue;
                }
                each(link, sheet.name, sheetPrefix);
            } catch (const StopReading&) {
                throw;
            } catch (const std::exception& e) {
                failed(sheetPrefix.substr(0, sheetPrefix.size() - 1), e.what());
            }
        }
    }

    const BatchRun& run_;
    OrderedWork<Chunk, Dones>& work_;
    Printer& printer_;
    Chunk chunk_;
    std::size_t chunkBytes_ = 0;
};

}  // namespace

int runBatch(const BatchRun& run) {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int jobs = run.batch.jobs > 0 ? run.batch.jobs : cores;
    Printer printer(run);
    {
        // Four chunks a worker keeps every worker busy while the oldest
        // chunk is still out.
        OrderedWork<Chunk, Dones> work(jobs, static_cast<std::size_t>(jobs) * 4, TableWork(run));
        Reader reader(run, work, printer);
        try {
            reader.readAll();
        } catch (const StopReading&) {
            // the printing side has what it prints
        }
    }
    return printer.finish();
}

}  // namespace rankora::cli
