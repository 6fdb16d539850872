#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/backend.h"
#include "link/commands.h"

// The sheet in view: what the read and save dialogs show of a sheet (its
// first rows and columns, with the sheet's own column letters and row
// numbers), the data table they propose, and the link between a selected
// rectangle and the dialog's four range fields. No user interface: the
// dialogs show these through a thin item model.
namespace rankora {

class SpreadsheetLink;

// A preview reaches at most this far from A1: enough to see and select a
// table, little enough to read at once on any link.
inline constexpr std::int32_t kPreviewMaxRows = 500;
inline constexpr std::int32_t kPreviewMaxCols = 200;
// It shows at least this much, so an empty or small sheet still has room to
// select in, and this much beyond the used range.
inline constexpr std::int32_t kPreviewMinRows = 30;
inline constexpr std::int32_t kPreviewMinCols = 12;
inline constexpr std::int32_t kPreviewMarginRows = 10;
inline constexpr std::int32_t kPreviewMarginCols = 3;

class SheetPreview {
  public:
    // An empty sheet (a new sheet or book): no cell, the rows and columns
    // shown at least.
    SheetPreview();

    // The active sheet of the link's active book, which must be a worksheet:
    // its used range and the cells of its first rows and columns (only the
    // filled ones are visited on a sparse sheet), their texts as a read makes
    // them (`conventions`; an error value shows its own text), and with
    // `findTable` the data table of the sheet (dataTable). A self-contained
    // operation of the link: it connects and disconnects at its end.
    static SheetPreview read(SpreadsheetLink& link, const TextConventions& conventions,
                             bool findTable);

    // The rectangle of the sheet's filled cells; empty for an empty sheet.
    const CellRange& usedRange() const { return used_; }
    // The rows and columns shown, each from 1.
    std::int32_t rows() const { return rows_; }
    std::int32_t cols() const { return cols_; }
    // The used range reaches beyond the rows or columns shown.
    bool cutRows() const { return !used_.empty() && used_.lastRow > rows_; }
    bool cutCols() const { return !used_.empty() && used_.lastCol > cols_; }

    // A cell of the sheet (column and row from 1): whether it holds a value,
    // its text, and whether that value is a number. Cells outside the
    // preview read as empty.
    bool filled(std::int32_t col, std::int32_t row) const { return cellAt(col, row) != nullptr; }
    const std::string& text(std::int32_t col, std::int32_t row) const;
    bool numeric(std::int32_t col, std::int32_t row) const;
    // The texts of the filled cells shown, row by row.
    std::vector<std::string> texts() const;

    // The data table of the sheet, none on an empty sheet: the largest
    // rectangle of filled cells, as a spreadsheet's "current region" grows
    // it from a cell (while a filled cell touches it by a side or a corner,
    // the rectangle takes that cell in), without title rows above it (a row
    // with a single filled cell over a row with several). A sheet holding
    // only its table gives its used range; a title or notes apart from the
    // table are left out. A table that runs on past the rows or columns
    // shown is followed over the sheet to its first blank row or column. A
    // rectangle of one row or column holds no table (none).
    const std::optional<CellRange>& dataTable() const { return table_; }

  private:
    struct Cell {
        std::string text;
        bool numeric = false;
    };
    const Cell* cellAt(std::int32_t col, std::int32_t row) const;
    void place(std::int32_t col, std::int32_t row, Cell cell);
    // The steps of dataTable: on the cells shown, then over the rest of the
    // sheet through the backend.
    std::optional<CellRange> largestRegion() const;
    CellRange grownRegion(CellRange region) const;
    CellRange withoutTitleRows(CellRange region) const;
    CellRange followedBeyond(CellRange region, SpreadsheetBackend& backend) const;

    CellRange used_{1, 0, 1, 0};
    std::int32_t rows_ = kPreviewMinRows;
    std::int32_t cols_ = kPreviewMinCols;
    std::vector<std::int32_t> index_;  // rows_ × cols_, row by row: into cells_, or -1
    std::vector<Cell> cells_;
    std::optional<CellRange> table_;
};

// ---- the range fields and a selected rectangle -------------------------------------

// The read dialog's four range fields: start column, stop column, start row,
// stop row.
struct RangeFields {
    std::string startCol;
    std::string stopCol;
    std::string startRow;
    std::string stopRow;
    friend bool operator==(const RangeFields&, const RangeFields&) = default;
};

// The fields that name a rectangle: "C", "K", "4", "9" for C4:K9.
RangeFields rangeFields(const CellRange& range);

// The rectangle the four fields name, the start and stop of each in either
// order (a selection dragged upwards); none while a field is empty or does
// not name a column (A to XFD, either case) or a row of a sheet.
std::optional<CellRange> rangeOfFields(const RangeFields& fields);

// ---- what a cell is to a read or a save -------------------------------------------

// What a cell of the preview becomes in a read of `range`: the identifiers'
// corner, a column or row identifier (the first row and column of the
// range; a long table has only its header row), a data cell, a data cell
// that is empty (it would get the substitute or drop its block), or nothing.
enum class ReadRole { Outside, Corner, ColumnIdentifier, RowIdentifier, Data, EmptyData };
ReadRole readRole(const SheetPreview& preview, const CellRange& range, bool longTable,
                  std::int32_t col, std::int32_t row);

// The empty data cells of a read of `range` among the cells shown.
std::int64_t emptyDataCellsShown(const SheetPreview& preview, const CellRange& range,
                                 bool longTable);

// What a cell of the preview is to a save whose report would cover
// `cover.block`: outside it, inside and empty, inside and filled (the save
// asks before writing over it), or a cell of an earlier report anchored at
// the same cell, which the save replaces without asking.
enum class SaveRole { Outside, Report, Overwritten, EarlierReport };
SaveRole saveRole(const SheetPreview& preview, const SaveCover& cover, std::int32_t col,
                  std::int32_t row);

}  // namespace rankora
