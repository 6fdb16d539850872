#pragma once

#include <cstdint>
#include <string>

#include "analysis/model.h"
#include "link/cellvalue.h"

// The report block of the save command: a title and date, the overall test,
// and, when the test was significant, the comparison table in the order shown.
namespace rankora {

inline constexpr const char* kReportTitle = "FRIEDMAN NONPARAMETRIC REPEATED-MEASURE ANOVA";
inline constexpr const char* kReportHeading = "OVERALL TEST RESULTS";
inline constexpr const char* kReportComparison = "MULTIPLE COMPARISON OF GROUPS ";
inline constexpr const char* kReportNoComparison = "NO MULTIPLE COMPARISON OF GROUPS ";

// k + 15 rows by k + 2 columns (k the number of data rows; at least four
// columns, so the version and the date have their place even for k < 2).
// Cells are produced as they are asked for: the block of a large comparison
// table is never held in memory. Rows 0 to 10 are texts; the comparison table
// from row 11 on goes through typedCellValue, so identifiers and mean ranks
// that read as numbers become numbers.
class ReportBlock final : public ValueBlock {
  public:
    // Reads p from the p field; a field without a number (no calculation since
    // the last read) throws the conversion error naming its text.
    ReportBlock(const AnalysisModel& model, std::string dateText, std::string version);

    std::int32_t rows() const override { return rows_; }
    std::int32_t cols() const override { return cols_; }
    // [row, column] from 1.
    CellValue at(std::int32_t row, std::int32_t col) const override;

    // The text of the cell at offsets (row, col) from the block's top-left
    // corner, both from 0: what `at` holds, before conversion.
    std::string text(std::int32_t row, std::int32_t col) const;
    bool significant() const { return significant_; }

  private:
    const AnalysisModel& model_;
    std::int32_t rows_;
    std::int32_t cols_;
    bool significant_;
    std::string lines_[11][4];  // the texts of rows 0 to 10, columns 0 to 3
};

}  // namespace rankora
