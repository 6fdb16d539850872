#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The ranks of a table within its blocks: what the rank tests and the
// comparisons of groups take in. A block is a column of the table and a group
// one of its rows; the ranks of one block lie next to each other, so a test
// that runs through the blocks reads memory in order.
namespace rankora {

class RankMatrix {
  public:
    RankMatrix() = default;
    // b blocks of k groups, every rank 0 until set.
    RankMatrix(std::int32_t blocks, std::int32_t groups)
        : blocks_(blocks),
          groups_(groups),
          ranks_(static_cast<std::size_t>(blocks) * static_cast<std::size_t>(groups), 0.0) {}

    std::int32_t blocks() const { return blocks_; }
    std::int32_t groups() const { return groups_; }

    // The ranks of block c (from 0), group by group.
    std::span<double> block(std::int32_t c) { return {ranks_.data() + offset(c), width()}; }
    std::span<const double> block(std::int32_t c) const {
        return {ranks_.data() + offset(c), width()};
    }
    // The rank of group g in block c, both from 0.
    double at(std::int32_t c, std::int32_t g) const {
        return ranks_[offset(c) + static_cast<std::size_t>(g)];
    }

  private:
    std::size_t width() const { return static_cast<std::size_t>(groups_); }
    std::size_t offset(std::int32_t c) const { return static_cast<std::size_t>(c) * width(); }

    std::int32_t blocks_ = 0;
    std::int32_t groups_ = 0;
    std::vector<double> ranks_;
};

}  // namespace rankora
