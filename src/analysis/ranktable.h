#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "analysis/ranks.h"
#include "analysis/texttable.h"

// The rank table of a calculation: the identifiers, the ranks within each
// block, and each group's rank sum and mean rank. Column 0 holds the group
// identifiers, row 0 the block identifiers and the headings "rank sum" and
// "mean rank" (the corner is empty); cell [c, g] for 1 <= c <= b the rank of
// group g in block c (empty where the rank is NaN: a cell of an incomplete
// block), then its rank sum and mean rank.
namespace rankora {

// The rank texts are not kept cell by cell: a rank is one of the halves from
// 1 to k, so each text is made once and a cell's text is looked up from the
// rank itself, which the table holds as the calculation's numbers. A table
// of a million ranks costs their numbers and no text.
class RankTable final : public GridView {
  public:
    int colCount() const override { return cols_; }
    int rowCount() const override { return rows_; }
    int fixedCols() const override { return 1; }
    int fixedRows() const override { return 1; }
    std::string cell(int col, int row) const override { return std::string(at(col, row)); }
    // The text of cell [col, row], valid until the table next changes.
    std::string_view at(int col, int row) const;

    // The text of a rank, one of the halves from 1 to the number of groups.
    std::string_view rankText(double rank) const {
        return rankTexts_[static_cast<std::size_t>(2 * rank) - 2];
    }
    // The ranks of the calculation shown (those of the last one that ranked
    // the table, whether its later steps failed or not).
    const RankMatrix& ranks() const { return ranks_; }

    // A calculation's ranks: the table takes the size of a table of their
    // blocks and groups with `rows` rows (the input table's, identifiers
    // included), the identifiers of `input`'s first row and column, and the
    // ranks' texts in the decimal separator's notation; the rank sums and
    // mean ranks are empty until setSums().
    void show(RankMatrix ranks, const TextTable& input, int rows, char decimalSeparator);
    // The rank sum and mean rank texts of group g (from 1).
    void setSums(int g, std::string sum, std::string mean);
    // Every text empty; the size and the ranks stay.
    void clear();

  private:
    int cols_ = 2;
    int rows_ = 2;
    bool shown_ = false;
    RankMatrix ranks_;
    TextTable heads_{2, 1, 0, 0};         // row 0, from the corner on
    TextTable groups_{3, 2, 0, 0};        // per row: identifier, rank sum, mean rank
    std::vector<std::string> rankTexts_;  // the text of rank (i + 2) / 2 at i
};

}  // namespace rankora
