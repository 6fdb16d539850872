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

CellKeys CellKeys::fromRows(std::int32_t blocks, std::int32_t groups, char decimalSeparator,
                            std::vector<std::uint64_t> rowByRow) {
    CellKeys keys;
    keys.blocks_ = blocks;
    keys.groups_ = groups;
    keys.sep_ = decimalSeparator;
    keys.keys_ = std::move(rowByRow);
    keys.keys_.resize(static_cast<std::size_t>(blocks) * static_cast<std::size_t>(groups),
                      kFromText);
    return keys;
}

void CellKeys::toBlocks() {
    if (byBlock_) return;
    std::vector<std::uint64_t> blocks(keys_.size());
    transpose(keys_.data(), blocks.data(), static_cast<std::size_t>(groups_),
              static_cast<std::size_t>(blocks_));
    keys_ = std::move(blocks);
    byBlock_ = true;
}

CellKeys CellKeys::transposed() const& {
    return CellKeys(*this).transposed();
}

CellKeys CellKeys::transposed() && {
    // Row by row here is block by block there, and the other way round.
    CellKeys t = std::move(*this);
    std::swap(t.blocks_, t.groups_);
    t.byBlock_ = !t.byBlock_;
    return t;
}

CellKeys CellKeys::keepBlocks(std::span<const int> blocks) const {
    CellKeys kept;
    kept.blocks_ = static_cast<std::int32_t>(blocks.size());
    kept.groups_ = groups_;
    kept.sep_ = sep_;
    kept.byBlock_ = true;
    kept.keys_.reserve(blocks.size() * static_cast<std::size_t>(groups_));
    for (const int c : blocks)
        for (std::int32_t g = 0; g < groups_; ++g) kept.keys_.push_back(at(c, g));
    return kept;
}

}  // namespace rankora
