#include "analysis/values.h"

#include <algorithm>
#include <numeric>

#include "analysis/model.h"
#include "analysis/numtext.h"

namespace rankora {

bool ValueMatrix::hasMissing() const {
    return std::any_of(values_.begin(), values_.end(), [](double x) { return isMissing(x); });
}

ValueMatrix tableValues(const TextTable& table, char decimalSeparator) {
    const std::int32_t b = std::max(table.colCount() - 1, 0);
    const std::int32_t k = std::max(table.rowCount() - 1, 0);
    ValueMatrix values(b, k);
    for (std::int32_t c = 1; c <= b; ++c) {
        const std::span<double> block = values.block(c - 1);
        for (std::int32_t r = 1; r <= k; ++r) {
            const std::string_view text = table.at(c, r);
            if (isBlankText(text)) continue;
            double x = 0;
            if (!tryTextToFloat(text, decimalSeparator, x))
                throw CellConversionError(notAFloatMessage(text), c, r);
            block[static_cast<std::size_t>(r - 1)] = x;
        }
    }
    return values;
}

RankMatrix ranksWithinBlocks(const ValueMatrix& values) {
    const std::int32_t b = values.blocks();
    const std::int32_t k = values.groups();
    RankMatrix ranks(b, k);
    std::vector<std::int32_t> order;
    for (std::int32_t c = 0; c < b; ++c) {
        const std::span<const double> in = values.block(c);
        const std::span<double> out = ranks.block(c);
        order.clear();
        for (std::int32_t g = 0; g < k; ++g) {
            if (isMissing(in[static_cast<std::size_t>(g)]))
                out[static_cast<std::size_t>(g)] = kMissing;
            else
                order.push_back(g);
        }
        std::sort(order.begin(), order.end(), [&](std::int32_t x, std::int32_t y) {
            return in[static_cast<std::size_t>(x)] < in[static_cast<std::size_t>(y)];
        });
        for (std::size_t s = 0; s < order.size();) {
            std::size_t e = s;
            const double v = in[static_cast<std::size_t>(order[s])];
            while (e + 1 < order.size() && in[static_cast<std::size_t>(order[e + 1])] == v) ++e;
            const double midrank = static_cast<double>(s + e + 2) / 2;
            for (std::size_t i = s; i <= e; ++i) out[static_cast<std::size_t>(order[i])] = midrank;
            s = e + 1;
        }
    }
    return ranks;
}

std::int32_t observedIn(const RankMatrix& ranks, std::int32_t c) {
    const std::span<const double> block = ranks.block(c);
    return static_cast<std::int32_t>(
        std::count_if(block.begin(), block.end(), [](double x) { return !isMissing(x); }));
}

bool isComplete(const RankMatrix& ranks) {
    for (std::int32_t c = 0; c < ranks.blocks(); ++c)
        if (observedIn(ranks, c) != ranks.groups()) return false;
    return true;
}

}  // namespace rankora
