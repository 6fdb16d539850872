#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/texttable.h"

// Empty data cells: what a table read has of them before they are filled in,
// and what was done about them, as the results state it.
namespace rankora {

// How cells given a substitute rank among the other values of their blocks.
enum class SubstituteRank {
    Lowest,          // below every value of each block that has one
    AmongTheValues,  // not below every value of some such block
    NotANumber,      // the substitute is no number: the calculation stops on it
};

// The empty (or blank) data cells of a table in the analysis's layout: the
// first row holds the block identifiers, the first column the group
// identifiers, and neither is counted.
struct EmptyCells {
    std::int64_t cells = 0;
    std::int64_t blocks = 0;  // data columns with at least one empty cell
    // How `substitute` would rank, given to the empty cells of those blocks.
    SubstituteRank substituteRank = SubstituteRank::Lowest;
};

// The empty data cells of `table`, and how `substitute` (read with the
// decimal separator) would rank in their blocks.
EmptyCells findEmptyCells(const TextTable& table, std::string_view substitute,
                          char decimalSeparator);

// What was done about empty cells before a table was ranked.
struct EmptyCellHandling {
    std::int64_t replacedCells = 0;  // data cells holding the substitute
    std::string substitute;
    std::int64_t droppedBlocks = 0;  // blocks with empty cells left out
    bool operator==(const EmptyCellHandling&) const = default;
};

// "12 empty cells were replaced by -99 before ranking." and "3 blocks with
// empty cells were left out.", either or both; empty when nothing was done.
// `block` and `blocks` name the blocks ("farm", "farms").
std::string emptyCellsSentence(const EmptyCellHandling& handled, std::string_view block = "block",
                               std::string_view blocks = "blocks");

}  // namespace rankora
