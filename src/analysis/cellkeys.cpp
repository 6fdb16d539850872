#include "analysis/cellkeys.h"

#include <algorithm>

namespace rankora {

namespace {

// dst[c * rows + r] = src[r * cols + c], in tiles that stay in the cache.
void transpose(const std::uint64_t* src, std::uint64_t* dst, std::size_t rows, std::size_t cols) {
    constexpr std::size_t kTile = 32;
    for (std::size_t r0 = 0; r0 < rows; r0 += kTile)
        for (std::size_t c0 = 0; c0 < cols; c0 += kTile) {
            const std::size_t r1 = std::min(rows, r0 + kTile);
            const std::size_t c1 = std::min(cols, c0 + kTile);
            for (std::size_t r = r0; r < r1; ++r)
                for (std::size_t c = c0; c < c1; ++c) dst[c * rows + r] = src[r * cols + c];
        }
}

}  // namespace

CellKeys::CellKeys(std::int32_t blocks, std::int32_t groups, char decimalSeparator)
    : blocks_(blocks),
      groups_(groups),
      sep_(decimalSeparator),
      keys_(static_cast<std::size_t>(blocks) * static_cast<std::size_t>(groups), kFromText) {}

CellKeys CellKeys::fromRows(std::int32_t blocks, std::int32_t groups, char decimalSeparator,
                            std::span<const std::uint64_t> rowByRow) {
    CellKeys keys;
    keys.blocks_ = blocks;
    keys.groups_ = groups;
    keys.sep_ = decimalSeparator;
    keys.keys_.resize(static_cast<std::size_t>(blocks) * static_cast<std::size_t>(groups));
    transpose(rowByRow.data(), keys.keys_.data(), static_cast<std::size_t>(groups),
              static_cast<std::size_t>(blocks));
    return keys;
}

CellKeys CellKeys::transposed() const {
    CellKeys t;
    t.blocks_ = groups_;
    t.groups_ = blocks_;
    t.sep_ = sep_;
    t.keys_.resize(keys_.size());
    // Block by block here is group by group there.
    transpose(keys_.data(), t.keys_.data(), static_cast<std::size_t>(blocks_),
              static_cast<std::size_t>(groups_));
    return t;
}

CellKeys CellKeys::keepBlocks(std::span<const int> blocks) const {
    CellKeys kept;
    kept.blocks_ = static_cast<std::int32_t>(blocks.size());
    kept.groups_ = groups_;
    kept.sep_ = sep_;
    kept.keys_.reserve(blocks.size() * static_cast<std::size_t>(groups_));
    for (const int c : blocks) {
        const std::span<const std::uint64_t> from = block(c);
        kept.keys_.insert(kept.keys_.end(), from.begin(), from.end());
    }
    return kept;
}

}  // namespace rankora
