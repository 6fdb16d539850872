#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/adjustment.h"
#include "cli/tableread.h"

namespace CLI {
class App;
}

// rankora-cli over many tables in one run: several TABLE arguments, every
// worksheet of a workbook (--all-sheets), or a long table split by a column
// (--by), each table analysed as a run of it alone would analyse it, on all
// the machine's cores, the results printed in input order as JSON Lines or
// as summary lines.
namespace rankora::cli {

struct BatchOptions {
    std::string by;  // the column of a long table whose values name the tables
    bool allSheets = false;
    int jobs = 0;  // 0: one per core
    std::string adjustTables = "none";
    bool stopOnError = false;
};

void addBatchOptions(CLI::App& app, BatchOptions& options);

// Whether the options given ask for a run over many tables: several TABLE
// arguments, or any of the batch's options (a batch of one table then).
bool batchAsked(const CLI::App& app, const BatchOptions& options, std::size_t tables, bool summary);

// What every table of the run is read and printed with.
struct BatchRun {
    std::vector<std::string> tables;
    BatchOptions batch;
    TableRead read;  // its table is each of `tables` in turn
    std::string alpha;
    bool sort = false;
    bool details = false;
    Adjustment adjust = Adjustment::None;  // of the pairwise p-values (--adjust)
    bool summary = false;                  // --format summary
    std::uint64_t maxOutput = 0;           // of one table's output
};

// Runs the batch: 0 when every table was analysed, 1 when some failed (each
// named on standard error with its id as it comes, and their number at the
// end) or the run could not go on.
int runBatch(const BatchRun& run);

}  // namespace rankora::cli
