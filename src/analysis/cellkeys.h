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
// identifiers). They are kept as they were made, data row by data row (a
// file) or block by block, and brought to blocks once before the ranking,
// which takes one block's keys at a time: so a table read row by row and
// transposed (its groups in the columns) is never copied. A cell whose text
// is not a plain number of the separator's notation (a blank cell, a text, a
// number a later step would read otherwise) holds kFromText: the
// calculation reads its text, and names it when it is no number. The keys
// belong to the texts they were made with; whoever changes a text drops them.
class CellKeys {
  public:
    static constexpr std::uint64_t kFromText = 0;

    CellKeys() = default;
    // From keys given data row by data row (as a file is read), which it
    // keeps; missing ones are kFromText.
    static CellKeys fromRows(std::int32_t blocks, std::int32_t groups, char decimalSeparator,
                             std::vector<std::uint64_t> rowByRow);

    bool empty() const { return keys_.empty(); }
    std::int32_t blocks() const { return blocks_; }
    std::int32_t groups() const { return groups_; }
    // The separator of the number texts the keys stand for.
    char decimalSeparator() const { return sep_; }

    // The key of block c, group g (both from 0).
    std::uint64_t at(std::int32_t c, std::int32_t g) const { return keys_[index(c, g)]; }
    // The keys of block c, group by group; only once inBlocks().
    std::span<const std::uint64_t> block(std::int32_t c) const {
        return {keys_.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(groups_),
                static_cast<std::size_t>(groups_)};
    }
    bool inBlocks() const { return byBlock_; }
    // The same keys kept block by block (a transposition when they are kept
    // row by row).
    void toBlocks();

    // The keys of the transposed table (blocks and groups exchanged): the
    // same keys, read the other way.
    CellKeys transposed() const&;
    CellKeys transposed() &&;
    // Only the blocks listed (from 0, ascending).
    CellKeys keepBlocks(std::span<const int> blocks) const;

  private:
    std::size_t index(std::int32_t c, std::int32_t g) const {
        return byBlock_ ? static_cast<std::size_t>(c) * static_cast<std::size_t>(groups_) +
                              static_cast<std::size_t>(g)
                        : static_cast<std::size_t>(g) * static_cast<std::size_t>(blocks_) +
                              static_cast<std::size_t>(c);
    }

    std::int32_t blocks_ = 0;
    std::int32_t groups_ = 0;
    char sep_ = '.';
    bool byBlock_ = false;  // keys_ block by block, else data row by data row
    std::vector<std::uint64_t> keys_;
};

}  // namespace rankora
