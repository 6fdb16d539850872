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
    // The parts' number formats, wrapped areas and widths, when given.
    const BlockFormat* look = nullptr;

    // One row of the block, columns firstCol..lastCol: the cells that hold
    // something (and every cell of a wrapped area, which takes its
    // format), and empty ones only where existed(col) says a cell was there
    // (to clear it). styleOf(col) gives the style the cell had before (0, or
    // the row's, when it was not there).
    template <class StyleOf, class Existed>
    void appendRow(std::string& out, std::int32_t row, StyleOf styleOf, Existed existed) const {
        const std::int32_t r = row - range.firstRow + 1;
        for (std::int32_t col = range.firstCol; col <= range.lastCol; ++col) {
            const std::int32_t c = col - range.firstCol + 1;
            const CellValue v = values.at(r, c);
            const bool wrap = look != nullptr && look->inWrapped(r, c);
            if (v.kind == CellValue::Kind::Empty && !existed(col) && !wrap) continue;
            const std::string* code = look != nullptr ? look->partCode(r, c) : nullptr;
            const std::uint32_t style =
                code == nullptr && !wrap
                    ? styles.formatted(styleOf(col))
                    : styles.formatted(styleOf(col), code != nullptr ? *code : styles.baseCode(),
                                       wrap);
            appendCell(out, prefix, row, col, style, v);
        }
        if (budget) budget->check(rangeRef(range), out.size());
    }
    // Whether the row of the block holds anything to write.
    bool rowHasValues(std::int32_t row) const {
        for (std::int32_t c = 1; c <= values.cols(); ++c)
            if (values.at(row - range.firstRow + 1, c).kind != CellValue::Kind::Empty) return true;
        return look != nullptr && !look->wrapped.empty() && rowInWrapped(row);
    }
    bool rowInWrapped(std::int32_t row) const {
        const std::int32_t r = row - range.firstRow + 1;
        for (const CellRange& area : look->wrapped)
            if (r >= area.firstRow && r <= area.lastRow) return true;
        return false;
    }
};

// The <cols> element that gives the block's columns their widths (none for a
// format without widths), and the <mergeCell> elements of its wrapped areas,
// both in sheet positions.
std::string colsXml(const std::string& prefix, const CellRange& range, const BlockFormat& look);
std::string mergeCellXml(const std::string& prefix, const CellRange& range,
                         const BlockFormat& look);

// A new worksheet, with the block's cells when one is given, and a drawing
// (by its relationship id) when drawingRelId is not empty.
std::string newSheetXml(const std::string& ns, const BlockCells* block,
                        const std::string& drawingRelId = {});

}  // namespace rankora::files::xlsxwrite
