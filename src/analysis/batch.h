#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/adjustment.h"
#include "analysis/model.h"
#include "analysis/tableshape.h"
#include "analysis/texttable.h"

// Many tables in one run: each is analysed as a table of its own would be
// (shaped, loaded, calculated by the same steps), and what a run over many
// keeps of each is the line of numbers below. The tool prints them, the
// window shows them; neither works a number out again.
namespace rankora {

// How every table of a run is read and calculated.
struct TableSettings {
    TableShape shape;
    std::optional<std::string> missing;  // replaces empty and blank data cells
    std::string alphaText = "0.05";      // in the decimal separator's notation
    ComparisonOrder order = ComparisonOrder::Input;
};

// Brings a table as read to the analysis's layout (a long table, the
// orientation, incomplete blocks dropped: `shaped` says which), loads it into
// the model and calculates. Throws as shapeTable, loadTable and calculate do,
// the model's cell errors (CellConversionError, EmptyCellError) included.
void analyseTable(AnalysisModel& model, TextTable table, const TableSettings& settings,
                  const LinePlaces& places, ShapeReport& shaped);

// What one table of a run gives.
struct TableSummary {
    std::string id;
    std::int32_t groups = 0;   // k
    std::int32_t blocks = 0;   // b
    std::optional<double> t2;  // none when every block ranks the groups alike
    std::int64_t df1 = 0;
    std::int64_t df2 = 0;
    double p = 1;  // of the F form, at full precision (AnalysisDetails::p)
    std::optional<double> chiSquare;
    std::optional<double> chiSquareP;
    std::optional<double> kendallW;
    // Pairs of groups the comparison table marks different (0 when the
    // comparison was not made).
    std::int64_t pairsDifferent = 0;
    // Why the table has no results; empty when it has them.
    std::string error;

    bool failed() const { return !error.empty(); }
};

// The summary of the model's last calculation (which must have succeeded).
TableSummary summarizeTable(const AnalysisModel& model, std::string id);

// A table of a run as read, before it is shaped: a long table's lines
// (TableSplitter), or the cells of a sheet.
struct BatchInput {
    std::string id;
    TextTable lines{1, 1, 0, 0};
    LinePlaces places;
    std::string error;  // it could not be read: its summary says why
};

// How a cell that stopped a calculation is named in the summary's error.
using CellErrorText =
    std::function<std::string(const AnalysisModel& model, const CellConversionError& error)>;

// Every table analysed as analyseTable does, on `jobs` threads (0: one per
// core), their summaries in input order. A table that fails has its error in
// its summary: the text of the exception, or cellError's for a cell.
std::vector<TableSummary> summarizeTables(std::vector<BatchInput> tables,
                                          const TableSettings& settings, char decimalSeparator,
                                          int jobs, const CellErrorText& cellError);

// The p-values of the tables that have results, adjusted over those tables
// (p.adjust with the failed tables as NA, which it leaves out of the count);
// a failed table's entry is none.
std::vector<std::optional<double>> adjustAcrossTables(std::span<const std::optional<double>> p,
                                                      Adjustment adjustment);

// The summary's columns, as the tool's summary lines and the window's table
// and sheet head them: id, k, b, t2, df1, df2, p, chi_square, chi_square_p,
// kendall_w, pairs_different.
inline constexpr std::string_view kSummaryColumns[] = {"id",
                                                       "k",
                                                       "b",
                                                       "t2",
                                                       "df1",
                                                       "df2",
                                                       "p",
                                                       "chi_square",
                                                       "chi_square_p",
                                                       "kendall_w",
                                                       "pairs_different"};

}  // namespace rankora
