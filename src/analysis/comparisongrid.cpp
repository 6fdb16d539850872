#include "analysis/comparisongrid.h"

#include <cmath>
#include <numeric>

#include "analysis/numtext.h"

namespace rankora {

ComparisonGrid::ComparisonGrid() = default;

void ComparisonGrid::fill(std::vector<std::string> ids, std::vector<std::string> meanRanks,
                          std::vector<double> rankSums, double criticalDifference,
                          std::optional<double> markBound) {
    const int k = static_cast<int>(ids.size());
    ids_ = std::move(ids);
    meanRanks_ = std::move(meanRanks);
    rankSums_ = std::move(rankSums);
    cd_ = criticalDifference;
    bound_ = markBound.value_or(criticalDifference);
    order_.resize(static_cast<std::size_t>(k));
    std::iota(order_.begin(), order_.end(), 0);
    cols_ = k + 2;
    rows_ = k + 2;
    filled_ = true;
}

void ComparisonGrid::clear() {
    filled_ = false;
    ids_.clear();
    meanRanks_.clear();
    rankSums_.clear();
    order_.clear();
    cd_ = 0.0;
    bound_ = 0.0;
}

void clearTable(ComparisonGrid& grid) {
    grid.clear();
}

std::string_view ComparisonGrid::markOfRows(std::int32_t a, std::int32_t b) const {
    if (a == b) return kMarkSelf;
    const double diff =
        std::fabs(rankSums_[static_cast<std::size_t>(a)] - rankSums_[static_cast<std::size_t>(b)]);
    return diff > bound_ ? kMarkSignificant : kMarkNotSignificant;
}

std::string_view ComparisonGrid::mark(int i, int j) const {
    return markOfRows(order_[static_cast<std::size_t>(i)], order_[static_cast<std::size_t>(j)]);
}

std::string ComparisonGrid::cell(int col, int row) const {
    if (!filled_) return {};
    if (col <= 1 && row <= 1) return (col == 1 && row == 1) ? "mean_rank" : "";
    if (row <= 1 || col <= 1) {
        // A heading: the line at data position p, identifier on line 0 and
        // mean rank on line 1.
        const int line = row <= 1 ? row : col;
        const int p = (row <= 1 ? col : row) - 2;
        const auto input = static_cast<std::size_t>(order_[static_cast<std::size_t>(p)]);
        return line == 0 ? ids_[input] : meanRanks_[input];
    }
    return std::string(mark(row - 2, col - 2));
}

void ComparisonGrid::sortByMeanRank(char decimalSeparator) {
    if (!filled_) return;
    const std::size_t k = order_.size();
    // The keys are the numbers of the mean-rank texts as shown.
    std::vector<double> key(k);
    for (std::size_t p = 0; p < k; ++p)
        key[p] = textToFloat(meanRanks_[static_cast<std::size_t>(order_[p])], decimalSeparator);
    // The exchange sort itself, on the order and its keys together. Rows and
    // columns carry the same keys in the same order, so one pass orders both.
    for (std::size_t i = 0; i + 1 < k; ++i) {
        double ki = key[i];
        std::int32_t oi = order_[i];
        for (std::size_t j = i + 1; j < k; ++j) {
            if (ki > key[j]) {
                std::swap(ki, key[j]);
                std::swap(oi, order_[j]);
            }
        }
        key[i] = ki;
        order_[i] = oi;
    }
}

}  // namespace rankora
