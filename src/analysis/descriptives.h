#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "analysis/ranks.h"
#include "analysis/values.h"

// What every paper reports of each group beside the test: the number of
// values, median, first and third quartile, minimum, maximum and mean rank.
// The quartiles (and the median) are R's default quantile, type 7 (Hyndman
// and Fan, 1996): for sorted x_1 … x_n and h = (n - 1)q, the value
// (1 - f) x_j + f x_{j+1} with j = floor(h) + 1 and f = h - floor(h), as R
// writes it (x_j itself where f = 0 or the two are equal).
namespace rankora {

struct GroupDescription {
    std::int32_t n = 0;  // values the group has
    // None for a group without values.
    std::optional<double> median;
    std::optional<double> q1;
    std::optional<double> q3;
    std::optional<double> min;
    std::optional<double> max;
    // The mean of the group's ranks within its blocks.
    std::optional<double> meanRank;
};

// R's quantile(x, q, type = 7) of sorted, non-empty x, 0 <= q <= 1.
double quantileType7(std::span<const double> sorted, double q);

// Every group in input order: its values and ranks within the blocks, an
// empty cell missing in both.
std::vector<GroupDescription> describeGroups(const ValueMatrix& values, const RankMatrix& ranks);

}  // namespace rankora
