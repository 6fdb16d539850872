#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/texttable.h"

// The comparison table of rows. Its k × k marks are not stored: every cell is
// derived from the rank sums, the critical difference and the order in which
// the rows are shown, so a table of many thousand rows costs memory in k, not k².
//
// Layout after a comparison (k data rows, k + 2 columns and rows, two fixed
// columns and rows): [1,1] "mean_rank"; the identifier of the row shown at
// position p (p = 1 … k) in [0, p+1] and [p+1, 0]; its mean-rank text in
// [1, p+1] and [p+1, 1]; the mark for the rows shown at positions i and j in
// [i+1, j+1]; [0,0], [1,0] and [0,1] empty.
namespace rankora {

inline constexpr std::string_view kMarkSelf = "  -  ";
inline constexpr std::string_view kMarkSignificant = "  *  ";
inline constexpr std::string_view kMarkNotSignificant = " N S ";

class ComparisonGrid final : public GridView {
  public:
    // The table as it is before any comparison: 5 × 5 empty cells.
    ComparisonGrid();

    int colCount() const override { return cols_; }
    int rowCount() const override { return rows_; }
    int fixedCols() const override { return 2; }
    int fixedRows() const override { return 2; }
    std::string cell(int col, int row) const override;

    // Fills the table in input order: k = ids.size() rows with their
    // identifiers, mean-rank texts and rank sums, and the critical difference
    // of rank sums. Two rows are marked different when their rank sums differ
    // by more than markBound (by default the critical difference).
    void fill(std::vector<std::string> ids, std::vector<std::string> meanRanks,
              std::vector<double> rankSums, double criticalDifference,
              std::optional<double> markBound = std::nullopt);
    // Every cell to the empty text; the size stays.
    void clear();

    bool filled() const { return filled_; }
    int dataRows() const { return static_cast<int>(order_.size()); }
    // order()[p] is the input row (0-based) shown at data position p (0-based).
    const std::vector<std::int32_t>& order() const { return order_; }
    const std::vector<std::string>& ids() const { return ids_; }
    const std::vector<std::string>& meanRanks() const { return meanRanks_; }
    const std::vector<double>& rankSums() const { return rankSums_; }
    double criticalDifference() const { return cd_; }
    double markBound() const { return bound_; }

    // The mark for the rows shown at data positions i and j (0-based).
    std::string_view mark(int i, int j) const;
    // The mark for input rows a and b (0-based).
    std::string_view markOfRows(std::int32_t a, std::int32_t b) const;

    // Orders the data rows and columns ascending by the numbers of their
    // mean-rank texts, by an exchange sort: for i = 1 … k-1, for j = i+1 … k,
    // exchange lines i and j when the key of i is strictly greater. It is not
    // stable (keys 2, 2, 1 in rows A, B, C end as C, B, A); that order of tied
    // rows is what reports show, so it is kept exactly.
    void sortByMeanRank(char decimalSeparator);

  private:
    int cols_ = 5;
    int rows_ = 5;
    bool filled_ = false;
    std::vector<std::string> ids_;
    std::vector<std::string> meanRanks_;
    std::vector<double> rankSums_;
    double cd_ = 0.0;
    double bound_ = 0.0;
    std::vector<std::int32_t> order_;
};

void clearTable(ComparisonGrid& grid);

}  // namespace rankora
