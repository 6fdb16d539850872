#include "analysis/descriptives.h"

#include <algorithm>
#include <cmath>

#include "analysis/compensatedsum.h"

namespace rankora {

double quantileType7(std::span<const double> sorted, double q) {
    const std::size_t n = sorted.size();
    const double index = static_cast<double>(n - 1) * q;  // from 0
    const auto lo = static_cast<std::size_t>(std::floor(index));
    const std::size_t hi = std::min(static_cast<std::size_t>(std::ceil(index)), n - 1);
    const double at = sorted[lo];
    if (!(index > static_cast<double>(lo)) || sorted[hi] == at) return at;
    const double h = index - static_cast<double>(lo);
    return (1 - h) * at + h * sorted[hi];
}

std::vector<GroupDescription> describeGroups(const ValueMatrix& values, const RankMatrix& ranks) {
    const std::int32_t k = values.groups();
    std::vector<GroupDescription> out(static_cast<std::size_t>(std::max(k, 0)));
    std::vector<double> x;
    for (std::int32_t g = 0; g < k; ++g) {
        x.clear();
        CompensatedSum rankSum;
        for (std::int32_t c = 0; c < values.blocks(); ++c) {
            const double v = values.at(c, g);
            if (isMissing(v)) continue;
            x.push_back(v);
            rankSum.add(ranks.at(c, g));
        }
        GroupDescription& d = out[static_cast<std::size_t>(g)];
        d.n = static_cast<std::int32_t>(x.size());
        if (x.empty()) continue;
        std::sort(x.begin(), x.end());
        d.median = quantileType7(x, 0.5);
        d.q1 = quantileType7(x, 0.25);
        d.q3 = quantileType7(x, 0.75);
        d.min = x.front();
        d.max = x.back();
        d.meanRank = rankSum.value() / static_cast<double>(x.size());
    }
    return out;
}

}  // namespace rankora
