#include "analysis/blockdesign.h"

#include <algorithm>

#include "analysis/values.h"

namespace rankora {

BlockDesign blockDesign(const RankMatrix& ranks) {
    BlockDesign d;
    const std::int32_t k = ranks.groups();
    const auto kk = static_cast<std::size_t>(k);
    d.groups = k;
    std::vector<std::int32_t> replications(kk, 0);
    std::int32_t size = -1;  // the common size of the used blocks, -2 when they differ
    std::int64_t completeBlocks = 0;
    std::vector<std::int64_t> pairs;  // over the incomplete blocks, k × k, made when needed
    std::vector<std::int32_t> held;
    for (std::int32_t c = 0; c < ranks.blocks(); ++c) {
        const std::span<const double> block = ranks.block(c);
        held.clear();
        for (std::int32_t g = 0; g < k; ++g)
            if (!isMissing(block[static_cast<std::size_t>(g)])) held.push_back(g);
        const auto n = static_cast<std::int32_t>(held.size());
        if (n < 2) {
            d.droppedBlocks.push_back(c);
            continue;
        }
        ++d.usedBlocks;
        for (const std::int32_t g : held) ++replications[static_cast<std::size_t>(g)];
        size = size == -1 || size == n ? n : -2;
        if (n == k) {
            ++completeBlocks;
            continue;
        }
        if (pairs.empty()) pairs.assign(kk * kk, 0);
        for (std::size_t i = 0; i < held.size(); ++i)
            for (std::size_t j = i + 1; j < held.size(); ++j)
                ++pairs[static_cast<std::size_t>(held[i]) * kk + static_cast<std::size_t>(held[j])];
    }
    d.complete = d.usedBlocks > 0 && completeBlocks == d.usedBlocks;
    if (size < 2) return d;
    const std::int32_t r = replications.empty() ? 0 : replications.front();
    if (!std::all_of(replications.begin(), replications.end(),
                     [r](std::int32_t x) { return x == r; }))
        return d;
    std::int64_t lambda = completeBlocks;
    if (!pairs.empty()) {
        lambda += pairs[1];
        for (std::size_t i = 0; i < kk; ++i)
            for (std::size_t j = i + 1; j < kk; ++j)
                if (completeBlocks + pairs[i * kk + j] != lambda) return d;
    }
    d.balanced = true;
    d.perBlock = size;
    d.replications = r;
    d.concurrence = lambda;
    return d;
}

bool isDropped(const BlockDesign& design, std::int32_t c) {
    return std::binary_search(design.droppedBlocks.begin(), design.droppedBlocks.end(), c);
}

}  // namespace rankora
