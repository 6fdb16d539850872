#pragma once

#include <vector>

#include "analysis/values.h"

namespace rankora::testing {

inline constexpr double NA = kMissing;

// A table written as R prints a matrix of groups in rows and blocks in
// columns, NA for an empty cell.
inline ValueMatrix valuesOf(const std::vector<std::vector<double>>& groups) {
    const auto k = static_cast<std::int32_t>(groups.size());
    const auto b = static_cast<std::int32_t>(groups.empty() ? 0 : groups.front().size());
    ValueMatrix values(b, k);
    for (std::int32_t g = 0; g < k; ++g)
        for (std::int32_t c = 0; c < b; ++c)
            values.block(c)[static_cast<std::size_t>(g)] =
                groups[static_cast<std::size_t>(g)][static_cast<std::size_t>(c)];
    return values;
}

inline RankMatrix ranksOf(const std::vector<std::vector<double>>& groups) {
    return ranksWithinBlocks(valuesOf(groups));
}

}  // namespace rankora::testing
