#pragma once

#include <cstdint>
#include <string>

#include "core/error.h"
#include "link/backend.h"
#include "link/cellvalue.h"
#include "link/files/xlsxwrite/styles.h"
#include "link/files/xmlutil.h"

// Cells as SpreadsheetML: one cell's element, the rows of a block, a new
// worksheet, and the size a written sheet may reach.
namespace rankora::files::xlsxwrite {

// One cell's element, with the style and the prefix p of the sheet's main
// namespace ("x:", or empty). Throws for a text longer than a cell holds.
void appendCell(std::string& out, const std::string& p, std::int32_t row, std::int32_t col,
                std::uint32_t style, const CellValue& v);

// What a written sheet part may grow to: the reader refuses a package whose
// parts expand beyond this, so the writer refuses first, before writing.
struct PartBudget {
    std::uint64_t bytes = 0;  // for the sheet part written
    std::uint64_t limit = 0;  // for the whole package
    std::string what;         // "the sheet 'S' of 'book.xlsx'"

    [[noreturn]] void refuse(const std::string& where, std::uint64_t atLeast) const {
        throw Error("Writing " + where + " would make " + what + " at least " +
                    std::to_string((atLeast + (1u << 20) - 1) >> 20) +
                    " MiB large, and this program reads no workbook larger than " +
                    std::to_string(limit >> 20) + " MiB; nothing was written");
    }
    void check(const std::string& where, std::uint64_t size) const {
        if (size > bytes) refuse(where, size + (limit - bytes));
    }
};

// The cells a block fills and the bytes they take at least once written,
// counted until one passes its limit: the estimate that refuses an oversized
// block before any XML of it is made.
struct BlockSize {
    std::uint64_t cells = 0;
    std::uint64_t bytes = 0;
};

BlockSize leastBlockSize(const ValueBlock& values, std::uint64_t byteLimit);

struct BlockCells {
    const CellRange& range;
    const ValueBlock& values;
    Styles& styles;
    std::string prefix;
    const PartBudget* budget = nullptr;

    // One row of the block, columns firstCol..lastCol: the cells that hold
    // something, and empty ones only where existed(col) says a cell was there
    // (to clear it). styleOf(col) gives the style the cell had before (0, or
    // the row's, when it was not there).
    template <class StyleOf, class Existed>
    void appendRow(std::string& out, std::int32_t row, StyleOf styleOf, Existed existed) const {
        for (std::int32_t col = range.firstCol; col <= range.lastCol; ++col) {
            const CellValue v = values.at(row - range.firstRow + 1, col - range.firstCol + 1);
            if (v.kind == CellValue::Kind::Empty && !existed(col)) continue;
            appendCell(out, prefix, row, col, styles.formatted(styleOf(col)), v);
        }
        if (budget) budget->check(rangeRef(range), out.size());
    }
    // Whether the row of the block holds anything to write.
    bool rowHasValues(std::int32_t row) const {
        for (std::int32_t c = 1; c <= values.cols(); ++c)
            if (values.at(row - range.firstRow + 1, c).kind != CellValue::Kind::Empty) return true;
        return false;
    }
};

// A new worksheet, with the block's cells when one is given, and a drawing
// (by its relationship id) when drawingRelId is not empty.
std::string newSheetXml(const std::string& ns, const BlockCells* block,
                        const std::string& drawingRelId = {});

}  // namespace rankora::files::xlsxwrite
