#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/backend.h"

// The rows of a sheet part that a block of cells leaves alone, found without
// parsing them, so that rewriting a large sheet parses only the rows around
// the block.
namespace rankora::files::xlsxwrite {

// A shared or array formula, or a data table, over a range of cells: what a
// block must not cut.
struct FormulaRange {
    CellRange range;
    std::string kind;
};

// Where the bytes a scan sees lie in the sheet's XML, when the scan sees the
// XML with the rows that stay untouched cut out: the bytes up to the end of
// the sheetData start tag (head), the rows around the block (mid), and the
// bytes from the sheetData end tag on (tail).
struct OffsetMap {
    std::int64_t headEnd = -1, midStart = 0, midEnd = 0, tailStart = 0;

    std::int64_t operator()(std::int64_t p) const {
        if (headEnd < 0 || p < headEnd) return p;
        if (p < headEnd + (midEnd - midStart)) return p - headEnd + midStart;
        return p - headEnd - (midEnd - midStart) + tailStart;
    }
};

// The rows of a sheet the block leaves alone, found by a light scan of the
// tags, so that only the rest is parsed. Any shape this scan does not vouch
// for (a row without its number, rows out of order, comments or processing
// instructions among the rows, a cell filed under another row) leaves the
// whole sheet to the full parse, which also gives the refusals their words.
struct UntouchedRows {
    OffsetMap map;                       // the cut: head, mid (parsed), tail
    std::vector<FormulaRange> formulas;  // shared and array formulas of the rows cut out
    bool cellFormula = false;            // a cell of any row, cut out or not, holds a formula
};

std::optional<UntouchedRows> findUntouchedRows(std::string_view xml, const CellRange& block);

}  // namespace rankora::files::xlsxwrite
