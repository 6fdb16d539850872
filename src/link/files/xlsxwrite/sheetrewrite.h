#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "link/backend.h"
#include "link/cellvalue.h"
#include "link/files/xlsxwrite/cells.h"
#include "link/files/xlsxwrite/styles.h"

// An existing sheet part with a block of cells written into it: rewritten as
// a stream, every byte outside the rows the block touches kept as it is.
namespace rankora::files::xlsxwrite {

struct SheetRewrite {
    std::string xml;
    bool formulaRemoved = false;
    bool hasDrawing = false;
    std::string drawingRelId;                  // the sheet's drawing, when it has one
    std::optional<std::size_t> drawingGoesAt;  // where in xml a drawing element would go
    std::string prefix;                        // of the sheet's main namespace ("x:"), or empty
    std::string relPrefix;  // of the relationships namespace on its root, or empty
};

// The sheet part xml (named label in errors) with the block written, the
// cells taking their formats from styles. Refuses, before anything is
// written, a block that would cut merged cells, a table (tables: the sheet's
// tables by relationship id, with their names and ranges) or a shared or
// array formula, and a part that would outgrow the budget. blockBytes: the
// least size of the block's cells, to reserve for. With a look, its wrapped
// areas are merged, and its column widths given where the sheet has none of
// its own.
SheetRewrite rewriteSheet(const std::string& xml, const std::string& label, const CellRange& block,
                          const ValueBlock& values, Styles& styles,
                          const std::map<std::string, std::pair<std::string, CellRange>>& tables,
                          const PartBudget& budget, std::uint64_t blockBytes,
                          const BlockFormat* look = nullptr);

}  // namespace rankora::files::xlsxwrite
