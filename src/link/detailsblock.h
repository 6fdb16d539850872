#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/details.h"
#include "link/backend.h"
#include "link/cellvalue.h"
#include "link/moredetailsblock.h"

// The second block of a saved report: the details of the analysis on a
// sheet of their own. From the top: a title, the chi-square form with its
// df and p, Kendall's W, the unrounded p of the F form, alpha and the
// adjustment, the results paragraph, what was done about empty cells ("none"
// when nothing), the groups in mean-rank order with their mean ranks and
// letters, and every pair of groups (group, group, difference of mean ranks,
// t, p, adjusted p, decision, and the mark of the report's comparison table).
// The letters and decisions are those of the adjustment chosen, and their
// headings name it ("decision (Holm-adjusted)"), so that they are not taken
// for the report's marks beside them. Numbers are numbers at full precision,
// shown by their kind (format()); an undefined one is an empty cell. Cells
// are made as they are asked for: the pairs are never held. With further
// details (analysis/moredetails.h) their cells stand from column 11 on
// (link/moredetailsblock.h), and with effect sizes each pair's rank-biserial
// correlation in column 9.
namespace rankora {

inline constexpr const char* kDetailsTitle = "DETAILS OF THE ANALYSIS";

// The number format of a p-value with `decimals` decimals, "< 0.0001" below
// that, in the reader's notation.
std::string pValueFormat(int decimals, char sep);

class DetailsBlock final : public ValueBlock {
  public:
    // `ids`: the groups' identifiers in input order.
    DetailsBlock(const AnalysisDetails& details, std::vector<std::string> ids,
                 char decimalSeparator, const MoreDetails* more = nullptr);

    std::int32_t rows() const override { return std::max(rows_, more_ ? more_->rows() : 0); }
    std::int32_t cols() const override { return cols_; }
    CellValue at(std::int32_t row, std::int32_t col) const override;

    // How the block looks on the sheet of its own it goes on: each number
    // by its kind (degrees of freedom as integers, p-values with four
    // decimals or "< 0.0001", the unrounded p with six, alpha as written,
    // mean ranks, differences and t with three decimals), the paragraph
    // wrapped in a merged area no wider than a printed page (its rows as
    // many as its lines), and the columns as wide as their texts.
    const BlockFormat& format() const { return format_; }

    // The row (from 1) of the heading line above the pairs.
    std::int32_t pairHeadingRow() const { return pairsAt_ - 1; }
    std::int32_t letterHeadingRow() const { return lettersAt_ - 1; }
    // The rows of the paragraph's area, from row 9 (the first).
    std::int32_t paragraphRows() const { return paragraphRows_; }

  private:
    // The adjustment of the decisions, in words: "Holm-adjusted", "unadjusted".
    std::string adjusted() const;
    // The rows below the head, placed for a paragraph of `paragraphRows`.
    void placeRows(std::int32_t paragraphRows);
    // The number formats and the paragraph's area, for the rows as placed.
    void formatParts(std::int32_t areaLastCol);

    const AnalysisDetails& d_;
    std::vector<std::string> ids_;
    char sep_;
    std::string paragraph_;
    bool lettered_ = true;  // false when the decisions are too tangled to letter
    std::int32_t paragraphRows_ = 1;
    std::int32_t lettersAt_ = 0;
    std::int32_t pairsAt_ = 0;
    std::int32_t rows_ = 0;
    std::int32_t cols_ = 8;
    const MoreDetails* moreDetails_ = nullptr;
    std::optional<MoreDetailsCells> more_;
    BlockFormat format_;
};

// The name of the sheet of the details: the report sheet's name with
// " details" appended, or with " details 2", " details 3" … when that name
// is taken (names compared without regard to case); at most 31 characters,
// the report sheet's name shortened to make room.
std::string detailsSheetName(const std::string& reportSheet,
                             const std::vector<std::string>& sheets);

}  // namespace rankora
