#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <vector>

// The data cells of a table as the numbers the ranking takes, made where the
// cells are read (a number parsed as its text is split from a file, a number
// cell of a workbook taken as it is), so that a calculation does not parse
// the texts again.
namespace rankora {

// A double as a key whose unsigned order is the order of the doubles, the
// two zeros made one so that they stay equal. No finite double gives 0.
inline std::uint64_t orderedKey(double x) {
    if (x == 0.0) x = 0.0;
    const auto u = std::bit_cast<std::uint64_t>(x);
    return (u >> 63) != 0 ? ~u : (u | (std::uint64_t{1} << 63));
}

// The keys of a table's data cells (its first row and column are the
// identifiers), block by block: the keys of one data column lie next to each
// other. A cell whose text is not a plain number of the separator's notation
// (a blank cell, a text, a number a later step would read otherwise) holds
// kFromText: the calculation reads its text, and names it when it is no
// number. The keys belong to the texts they were made with; whoever changes
// a text drops them.
class CellKeys {
  public:
    static constexpr std::uint64_t kFromText = 0;

    CellKeys() = default;
    // blocks × groups keys, all kFromText.
    CellKeys(std::int32_t blocks, std::int32_t groups, char decimalSeparator);
    // From keys given data row by data row (as a file is read).
    static CellKeys fromRows(std::int32_t blocks, std::int32_t groups, char decimalSeparator,
                             std::span<const std::uint64_t> rowByRow);

    bool empty() const { return keys_.empty(); }
    std::int32_t blocks() const { return blocks_; }
    std::int32_t groups() const { return groups_; }
    // The separator of the number texts the keys stand for.
    char decimalSeparator() const { return sep_; }

    std::span<const std::uint64_t> block(std::int32_t c) const {
        return {keys_.data() + offset(c), static_cast<std::size_t>(groups_)};
    }
    std::uint64_t& at(std::int32_t c, std::int32_t g) {
        return keys_[offset(c) + static_cast<std::size_t>(g)];
    }

    // The keys of the transposed table (blocks and groups exchanged).
    CellKeys transposed() const;
    // Only the blocks listed (from 0, ascending).
    CellKeys keepBlocks(std::span<const int> blocks) const;

  private:
    std::size_t offset(std::int32_t c) const {
        return static_cast<std::size_t>(c) * static_cast<std::size_t>(groups_);
    }

    std::int32_t blocks_ = 0;
    std::int32_t groups_ = 0;
    char sep_ = '.';
    std::vector<std::uint64_t> keys_;
};

}  // namespace rankora
