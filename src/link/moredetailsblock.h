#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/moredetails.h"
#include "link/cellvalue.h"

// The further details on the sheet of the details, to the right of the
// details block (from its column 11 on, a blank column between): the
// overall test chosen with the line saying which and why, its statistic,
// degrees of freedom and p (and Durbin's chi-square form); the permutation
// p of Friedman's statistic with its method, number of permutations and 99%
// interval; Kendall's W with its bootstrap interval and the words for its
// size; and the descriptives of every group under a heading line. Each part
// appears when it was asked for; one that the table cannot take says why in
// its place. Numbers at full precision, an undefined one an empty cell.
namespace rankora {

class MoreDetailsCells {
  public:
    static constexpr std::int32_t kFirstColumn = 11;
    static constexpr std::int32_t kColumns = 8;

    MoreDetailsCells(const MoreDetails& more);

    // The rows from 1 and columns from 1 (of its own; the details block
    // places column 1 at kFirstColumn).
    std::int32_t rows() const { return rows_; }
    CellValue at(std::int32_t row, std::int32_t col) const;
    // The row (from 1) of the descriptives' heading, 0 without them.
    std::int32_t descriptivesHeadingRow() const {
        return descriptivesAt_ > 0 ? descriptivesAt_ - 1 : 0;
    }

  private:
    const MoreDetails& more_;
    std::vector<std::vector<CellValue>> head_;  // the lines above the descriptives
    std::int32_t descriptivesAt_ = 0;           // their first row, 0 without them
    std::int32_t rows_ = 0;
};

// "monte carlo" or "exact": the method's name in the JSON and on the sheet.
const char* permutationMethodName(PermutationMethod method);

}  // namespace rankora
