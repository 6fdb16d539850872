#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/output.h"

namespace rankora::cli {

// Writes `rows` lines of `width` cells each, gathered into blocks of about a
// megabyte: begin(head, i) before line i, then the cells whose slots
// rowIndex(i, index) names, each copied by slots.put (its text and the
// separator; at most Slots::kSlot bytes), then `after` in place of the last
// separator. A matrix of a million rows is written without a text per cell.
template <class Slots, class Begin, class RowIndex>
void writeSlotRows(std::int32_t rows, std::size_t width, const Slots& slots, Begin begin,
                   RowIndex rowIndex, std::string_view after, Sink& out) {
    std::vector<std::int32_t> index(width);
    std::string head;
    std::vector<char> block;
    std::size_t used = 0;
    for (std::int32_t i = 0; i < rows; ++i) {
        head.clear();
        begin(head, i);
        const std::size_t need = head.size() + width * Slots::kSlot + after.size();
        if (block.size() - used < need) {
            out.put(std::string_view(block.data(), used));
            used = 0;
            block.resize(std::max(need, std::size_t{1} << 20));
        }
        char* p = block.data() + used;
        p = std::copy(head.begin(), head.end(), p);
        rowIndex(i, index);
        for (const std::int32_t at : index) p = slots.put(p, at);
        if (width > 0) --p;  // the separator after the last value
        p = std::copy(after.begin(), after.end(), p);
        used = static_cast<std::size_t>(p - block.data());
    }
    out.put(std::string_view(block.data(), used));
}

}  // namespace rankora::cli
