#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "link/backend.h"
#include "link/cellvalue.h"
#include "link/files/limits.h"

// The in-memory form of a workbook read from a file: its sheets in order and
// the cells that hold a value.
namespace rankora::files {

// The cells of one worksheet that hold a value, by row: rows in ascending
// order, each with its cells in ascending column order. Texts sit in a pool,
// so a cell takes 12 bytes and a text shared by many cells is held once.
class SheetData {
  public:
    // Filling. Cells may come in any order; finish() sorts them when needed,
    // a later cell replacing an earlier one at the same place.
    void add(std::int32_t row, std::int32_t col, CellValue::Kind kind, double number);
    void addText(std::int32_t row, std::int32_t col, CellValue::Kind kind, std::uint32_t textIndex);
    std::uint32_t pool(std::string text);
    // Room for about this many cells, so that a large sheet is not copied
    // as it grows; room left unused is never touched and costs no memory.
    void reserve(std::size_t cells);
    void finish();

    std::size_t cellCount() const { return cells_.size(); }
    // The rectangle of the cells that hold a value (empty when there are none).
    CellRange usedRange() const { return used_; }
    CellValue at(std::int32_t row, std::int32_t col) const;
    DenseValueBlock read(const CellRange& range) const;
    // The cells of the rectangle that hold a value, row by row and left to
    // right, [row, column] counted from 1 within the rectangle; nothing is
    // allocated for the empty ones.
    void visit(const CellRange& range,
               const std::function<void(std::int32_t row, std::int32_t col,
                                        const CellValue& value)>& each) const;
    // Puts a block into the rectangle: what the rectangle held goes, the
    // block's non-empty values come.
    void assign(const CellRange& range, const ValueBlock& values);

  private:
    // 12 bytes: the column and the kind share a word (a column fits in 24
    // bits), and the value follows on a 4-byte boundary; of a sheet of
    // millions of cells this is most of the memory.
#pragma pack(push, 4)
    struct Cell {
        Cell(std::int32_t column, CellValue::Kind k)
            : colKind(static_cast<std::uint32_t>(column) | static_cast<std::uint32_t>(k) << 24) {}
        std::int32_t col() const { return static_cast<std::int32_t>(colKind & 0xFFFFFF); }
        CellValue::Kind kind() const { return static_cast<CellValue::Kind>(colKind >> 24); }
        std::uint32_t colKind;
        union {
            double number = 0.0;
            std::uint32_t text;
        };
    };
#pragma pack(pop)
    static_assert(sizeof(Cell) == 12);
    struct Row {
        std::int32_t row;
        std::uint32_t first;  // index of its first cell
    };

    void push(std::int32_t row, const Cell& cell);
    CellValue value(const Cell& c) const;
    std::uint32_t rowEnd(std::size_t rowIndex) const;
    void computeUsed();

    std::vector<Row> rows_;
    std::vector<Cell> cells_;
    std::vector<std::string> texts_;
    bool sorted_ = true;
    CellRange used_{1, 0, 1, 0};
};

enum class BookFormat { Xlsx, Ods, Delimited };

struct Sheet {
    std::string name;
    bool worksheet = true;  // false for chart sheets and other sheets without cells
    bool chart = false;     // a chart sheet
    bool inFile = true;     // false for a sheet added in this run and not yet saved
    // false for a worksheet whose cells have not been read yet (a book read
    // with its cells on demand): data holds none of them.
    bool cellsRead = true;
    SheetData data;
    // Of such a worksheet, the rows whose cells data holds when some were
    // read alone (readXlsxRows), and the part's inflated bytes they came
    // from, kept for the write that follows.
    std::int32_t firstRowRead = 1, lastRowRead = 0;
    std::string part, partXml;
};

struct Workbook {
    std::vector<Sheet> sheets;
    std::size_t active = 0;    // the sheet the file marks active
    bool hasFormulas = false;  // some cell read holds a formula (xlsx)
};

// Readers. Each throws rankora::Error naming the file (displayName) and
// what is wrong with it.
class ZipReader;
// With cells false, the sheets' cells are not read (each worksheet is left
// with cellsRead false); readXlsxCells() reads them when they are needed.
Workbook readXlsx(ZipReader& package, bool cells = true);
// The cells of the book's worksheet at `sheet` (an index into its sheets),
// into that sheet of `book`, which readXlsx made from the same package;
// hasFormulas too, when one of them is a formula.
void readXlsxCells(ZipReader& package, std::size_t sheet, Workbook& book);
// The cells of the rows firstRow to lastRow only of that worksheet, found
// without parsing the others, from its part's bytes in sheet.partXml (read
// from the package when empty, and kept). The sheet's cellsRead stays false;
// hasFormulas is set when any cell of it holds a formula. False, with
// nothing read, for a part whose shape leaves it to readXlsxCells.
bool readXlsxRows(ZipReader& package, std::size_t sheet, Workbook& book, std::int32_t firstRow,
                  std::int32_t lastRow);
Workbook readOds(ZipReader& package);

// A workbook from bytes in memory, for tests and fuzzing.
Workbook readWorkbookBytes(std::string_view bytes, BookFormat format,
                           const std::string& displayName);

}  // namespace rankora::files
