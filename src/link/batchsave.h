#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/adjustment.h"
#include "analysis/batch.h"
#include "core/error.h"
#include "link/cellvalue.h"
#include "link/commands.h"
#include "link/spreadsheetlink.h"

// The summary of a run over many tables as a block of a sheet, saved by the
// rules a report is saved by: into a new or an open book, on a new sheet or
// over its rectangle of a named one, never over filled cells unasked.
namespace rankora {

inline constexpr const char* kSummaryTitle = "FRIEDMAN TESTS OF MANY TABLES";
// The summary's columns, then p_adjusted and error.
inline constexpr std::int32_t kSummarySheetColumns = 13;

// Row 1: the title and the date. Row 2: what the run did: the number of
// tables, how many failed, alpha and the adjustment across the tables. Row 3:
// the headings. Then a row per table, in the order given: numbers as numbers
// at full precision (they show in the book's number format), an undefined
// number and a failed table's numbers empty, its error in the last column.
class SummaryBlock final : public ValueBlock {
  public:
    // adjusted[i] belongs to tables[i]; the tables outlive the block.
    SummaryBlock(std::vector<const TableSummary*> tables,
                 std::vector<std::optional<double>> adjusted, double alpha, Adjustment adjustment,
                 std::string date);

    std::int32_t rows() const override { return static_cast<std::int32_t>(tables_.size()) + 3; }
    std::int32_t cols() const override { return kSummarySheetColumns; }
    CellValue at(std::int32_t row, std::int32_t col) const override;
    // Each number by its kind in the reader's notation: counts and degrees
    // of freedom as integers, p-values with four decimals or "< 0.0001",
    // alpha as written, the statistics with three decimals.
    BlockFormat format(char sep) const;

  private:
    std::vector<const TableSummary*> tables_;
    std::vector<std::optional<double>> adjusted_;
    double alpha_;
    Adjustment adjustment_;
    std::string date_;
    std::int64_t failed_ = 0;
};

// "The summary would overwrite 12 filled cells in Data!A1:M40, among them
// part of the data read from A1:D200."
std::string summaryOverwriteText(const SaveCover& cover);

// A save into an existing sheet refused: the summary would write over filled
// cells. Nothing was written; the sheet active before is active again.
class SummaryOverwriteRefusedError : public Error {
  public:
    explicit SummaryOverwriteRefusedError(SaveCover cover);
    const SaveCover& cover() const { return cover_; }

  private:
    SaveCover cover_;
};

// Writes the block at the request's cell: the book added or activated, the
// sheet added (request.newSheet) or activated. Into an existing sheet the
// block's rectangle is read first, and filled cells refuse the save before
// anything is written unless request.overwrite; an earlier summary anchored
// at the same cell (its first cell holds kSummaryTitle) is replaced without
// asking, its rows below the new block cleared. Throws rankora::Error for a
// block that does not fit the sheet; a book or sheet the save added and
// could not write into is dropped.
void saveSummary(SpreadsheetLink& link, const SummaryBlock& block, const SaveRequest& request);

}  // namespace rankora
