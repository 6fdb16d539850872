#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "analysis/ranks.h"
#include "analysis/texttable.h"

// The values of a table within its blocks, for the methods that need more
// than the ranks (Quade's ranges of the blocks, the medians and quartiles of
// the groups, the signed ranks of two groups' differences), and the ranks of
// a table whose blocks may lack some groups. An empty cell is NaN in both.
namespace rankora {

inline constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

inline bool isMissing(double x) {
    return std::isnan(x);
}

// Laid out as RankMatrix: the values of one block next to each other.
class ValueMatrix {
  public:
    ValueMatrix() = default;
    ValueMatrix(std::int32_t blocks, std::int32_t groups)
        : blocks_(blocks),
          groups_(groups),
          values_(static_cast<std::size_t>(blocks) * static_cast<std::size_t>(groups), kMissing) {}

    std::int32_t blocks() const { return blocks_; }
    std::int32_t groups() const { return groups_; }
    std::span<double> block(std::int32_t c) { return {values_.data() + offset(c), width()}; }
    std::span<const double> block(std::int32_t c) const {
        return {values_.data() + offset(c), width()};
    }
    double at(std::int32_t c, std::int32_t g) const {
        return values_[offset(c) + static_cast<std::size_t>(g)];
    }
    // Whether any cell is empty.
    bool hasMissing() const;

  private:
    std::size_t width() const { return static_cast<std::size_t>(groups_); }
    std::size_t offset(std::int32_t c) const { return static_cast<std::size_t>(c) * width(); }

    std::int32_t blocks_ = 0;
    std::int32_t groups_ = 0;
    std::vector<double> values_;
};

// The data cells of a table in the analysis's layout (block identifiers in
// the first row, group identifiers in the first column): a blank cell is
// missing, any other cell must be a number. Throws CellConversionError
// (analysis/model.h) for the first cell that is neither, column by column
// and row by row, as the calculation names it.
ValueMatrix tableValues(const TextTable& table, char decimalSeparator);

// The ranks within each block over the values it has (midranks for equal
// values, equality being exact), missing where the value is.
RankMatrix ranksWithinBlocks(const ValueMatrix& values);

// The number of groups block c has a rank for.
std::int32_t observedIn(const RankMatrix& ranks, std::int32_t c);
// Whether every cell has a rank.
bool isComplete(const RankMatrix& ranks);

}  // namespace rankora
