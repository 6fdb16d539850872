#include "analysis/ranktable.h"

#include <cmath>

#include "analysis/numtext.h"

namespace rankora {

std::string_view RankTable::at(int col, int row) const {
    const int b = ranks_.blocks();
    if (!shown_) return {};
    if (row == 0) return col < heads_.colCount() ? heads_.at(col, 0) : std::string_view();
    if (col == 0) return groups_.at(0, row);
    if (col == b + 1) return groups_.at(1, row);
    if (col == b + 2) return groups_.at(2, row);
    if (col > b || row > ranks_.groups()) return {};
    const double rank = ranks_.at(col - 1, row - 1);
    return std::isnan(rank) ? std::string_view() : rankText(rank);  // NaN: an empty cell kept
}

void RankTable::show(RankMatrix ranks, const TextTable& input, int rows, char decimalSeparator) {
    ranks_ = std::move(ranks);
    const int b = ranks_.blocks();
    const int k = ranks_.groups();
    cols_ = b + 3;
    rows_ = rows;
    rankTexts_.clear();
    if (b > 0) {
        rankTexts_.reserve(static_cast<std::size_t>(2 * k));
        for (int twice = 2; twice <= 2 * k; ++twice) {
            std::string text;
            appendGeneral(text, static_cast<double>(twice) / 2.0, decimalSeparator);
            rankTexts_.push_back(std::move(text));
        }
    }
    heads_ = TextTable(b + 3, 1, 0, 0);
    for (int c = 1; c <= b; ++c) heads_.setCell(c, 0, input.at(c, 0));
    heads_.setCell(b + 1, 0, "rank sum");
    heads_.setCell(b + 2, 0, "mean rank");
    groups_ = TextTable(3, rows, 0, 0);
    for (int r = 1; r <= k && r < rows; ++r) groups_.setCell(0, r, input.at(0, r));
    shown_ = true;
}

void RankTable::setSums(int g, std::string sum, std::string mean) {
    groups_.setCell(1, g, sum);
    groups_.setCell(2, g, mean);
}

void RankTable::clear() {
    shown_ = false;
}

}  // namespace rankora
