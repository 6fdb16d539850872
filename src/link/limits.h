#pragma once

#include <cstddef>
#include <cstdint>

// How much one read of a range may take, whatever the link behind it: the
// bounds that keep a range of a hostile or mistaken size from filling the
// machine's memory. The workbook-files backend has bounds of its own for the
// files it parses (files/limits.h).
namespace rankora {

// Cells one range read may hold, empty ones included: the table built from
// it, and the analysis of that table, take a few tens of bytes per cell.
inline constexpr std::int64_t kMaxReadCells = 20'000'000;

// Bytes of text the cells of one range read may expand to: 16 MiB, and 256
// bytes for each cell of the range, at most 512 MiB.
inline constexpr std::size_t readTextBudget(std::int64_t cells) {
    const std::size_t perCell = static_cast<std::size_t>(cells < 0 ? 0 : cells) * 256;
    const std::size_t budget = (std::size_t{16} << 20) + perCell;
    return budget < (std::size_t{512} << 20) ? budget : (std::size_t{512} << 20);
}

}  // namespace rankora
