#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "link/cellvalue.h"

// The spreadsheet behind SpreadsheetLink. Three implementations exist, listed
// in link/registry/backends.h: workbook files opened in this run of the
// program, a running LibreOffice Calc reached over UNO, and (in the Windows
// build) a running Excel reached over COM. Only our own and standard types
// cross this interface.
//
// Every operation works on the spreadsheet's *active* book and sheet, as a
// user sees them; names are matched without regard to letter case. Every
// failure is a rankora::Error whose text the user can act on.
namespace rankora {

struct SheetInfo {
    std::string name;
    bool worksheet = true;  // false for chart sheets and other non-cell sheets
    bool chart = false;     // a chart sheet, where the link tells them apart
};

// "The sheet 'S' is a chart sheet, …" or "… is not a worksheet": why a sheet
// without cells cannot be read or written.
inline std::string notAWorksheet(const SheetInfo& sheet) {
    if (sheet.chart)
        return "The sheet '" + sheet.name +
               "' is a chart sheet, which holds no cells; choose a worksheet";
    return "The sheet '" + sheet.name + "' is not a worksheet";
}

// A rectangle of cells, columns and rows counted from 1 (column A is 1).
struct CellRange {
    std::int32_t firstCol = 1;
    std::int32_t lastCol = 0;
    std::int32_t firstRow = 1;
    std::int32_t lastRow = 0;
    bool empty() const { return lastCol < firstCol || lastRow < firstRow; }
};

// A picture placed on a sheet: a PNG image anchored at a cell, its top-left
// corner on the cell's top-left corner, moving with that cell.
struct SheetPicture {
    std::string png;       // the PNG file's bytes
    double width = 0;      // the size it is shown at, in pixels at 96 per inch
    double height = 0;     //   (the image itself may hold more pixels)
    std::int32_t col = 1;  // the anchor cell, counted from 1
    std::int32_t row = 1;
    std::string name;         // the picture's name in the spreadsheet
    std::string description;  // its alternative text, for those who cannot see it
    // A picture of the same name placed before at the anchor cell is
    // replaced; so is one at this column of the anchor's row, when not 0 (the
    // diagram beside an earlier report of another width).
    std::int32_t replacesCol = 0;
};

// How a written block looks beyond its values: the number format of every
// cell, others for parts of it, areas merged into one cell whose text
// wraps, and the widths of its columns. Cells are counted from 1 at the
// block's top-left cell, as the block's own values are.
struct BlockFormat {
    // Every cell's number format: "0.000" or "0,000", three decimals in the
    // reader's notation (the spreadsheet shows its own separator).
    BlockFormat(std::string format = "0.000") : numberFormat(std::move(format)) {}
    BlockFormat(const char* format) : numberFormat(format) {}

    std::string numberFormat;
    // A number format for a part of the block over numberFormat (a later
    // part over an earlier one): a format code as workbook files keep it,
    // with a point before the decimals ("0", "0.0000",
    // [<0.0001]"< 0.0001";0.0000); a text in quotes is shown as it is.
    struct Part {
        CellRange cells;
        std::string code;
    };
    std::vector<Part> parts;
    // Rectangles merged into one cell, its top-left cell's text, wrapped at
    // the rectangle's width and shown from the top (a paragraph).
    std::vector<CellRange> wrapped;
    // The widths of the block's columns from its first, in characters of
    // the sheet's standard font (how many "0" fit, as spreadsheets count a
    // column's width); 0 keeps a column's width. Given only for a sheet the
    // caller has just added: a sheet that was there keeps the user's widths.
    std::vector<double> columnWidths;

    bool numberFormatOnly() const {
        return parts.empty() && wrapped.empty() && columnWidths.empty();
    }
    // The code of the last part that holds the block's cell [row, col]; null
    // for a cell in none.
    const std::string* partCode(std::int32_t row, std::int32_t col) const {
        for (auto part = parts.rbegin(); part != parts.rend(); ++part)
            if (row >= part->cells.firstRow && row <= part->cells.lastRow &&
                col >= part->cells.firstCol && col <= part->cells.lastCol)
                return &part->code;
        return nullptr;
    }
    bool inWrapped(std::int32_t row, std::int32_t col) const {
        for (const CellRange& area : wrapped)
            if (row >= area.firstRow && row <= area.lastRow && col >= area.firstCol &&
                col <= area.lastCol)
                return true;
        return false;
    }
};

// The largest sheet a spreadsheet holds.
inline constexpr std::int32_t kMaxSheetColumns = 16384;
inline constexpr std::int32_t kMaxSheetRows = 1048576;

// What a spreadsheet offers beyond the operations every one has.
struct LinkCapabilities {
    // Books are files the user opens (File > Open workbook…), with these name
    // extensions (lower case, with the dot); none when books are opened in
    // the spreadsheet program itself.
    std::vector<std::string> fileExtensions;
    // A new book is kept in a file the caller names, which must be .xlsx.
    bool newBooksAreFiles = false;
    // writeRangeWithPicture places pictures.
    bool placesPictures = false;
    // The writes take the whole of a BlockFormat (parts, wrapped areas,
    // column widths); elsewhere only its number format is given.
    bool formatsBlocks = false;

    bool opensFiles() const { return !fileExtensions.empty(); }
};

// How a caller waits for a spreadsheet program that is slow to answer (Excel
// showing a macro's message box, or calculating): called on the caller's
// thread with what is being done ("read the cells B2:F9") and a test of
// whether the answer has come, it returns true once it has, false when the
// user gives up waiting; the operation then fails at once. A backend without
// one waits as long as it takes.
using SlowAnswerWaiter =
    std::function<bool(const std::string& action, const std::function<bool()>& answered)>;

class SpreadsheetBackend {
  public:
    virtual ~SpreadsheetBackend() = default;

    virtual LinkCapabilities capabilities() const { return {}; }
    // Books whose cells cannot be written (an .ods or text file).
    virtual bool isReadOnly(const std::string& book) const {
        (void)book;
        return false;
    }
    // Opens a workbook file and makes it the active book (where capabilities()
    // say books are files).
    virtual void openFile(const std::string& path) {
        (void)path;
        throw Error("This spreadsheet link opens its books itself: open the workbook there");
    }
    // The file behind a book; empty when it has none (yet).
    virtual std::string bookPath(const std::string& book) const {
        (void)book;
        return {};
    }
    // Where a new book is saved when something is first written into it
    // (where capabilities() say new books are files). An existing file there
    // is refused unless overwrite is true (the caller has asked the user).
    virtual void setNewBookPath(const std::string& book, const std::string& path,
                                bool overwrite = false) {
        (void)book;
        (void)path;
        (void)overwrite;
    }

    // Attaches to the spreadsheet, or makes sure an earlier attachment still
    // works (reattaching when it broke). Throws when there is nothing to attach to.
    virtual void connect() = 0;
    // Drops what connect() holds; the spreadsheet and its books stay open.
    virtual void disconnect() = 0;

    // Names of the open books in the spreadsheet's order.
    virtual std::vector<std::string> books() = 0;
    // Name of the active book; throws when no book is open.
    virtual std::string activeBook() = 0;
    // Every sheet of the active book in order, chart sheets included.
    virtual std::vector<SheetInfo> sheets() = 0;
    // Name of the active sheet of the active book (it may be a chart sheet).
    virtual std::string activeSheet() = 0;

    virtual void activateBook(const std::string& name) = 0;
    virtual void activateSheet(const std::string& name) = 0;

    // A new book with one worksheet; it becomes the active book.
    virtual void addBook() = 0;
    // A new worksheet after the last sheet of the active book, made the active
    // sheet; returns the name the spreadsheet gave it.
    virtual std::string addSheetLast() = 0;
    // Renames the active sheet; throws when the name is refused (the sheet
    // then keeps its name).
    virtual void renameActiveSheet(const std::string& name) = 0;
    // Called when a save failed after it added a book or sheets: where they
    // live in this program alone until something is written into them
    // (workbook files), the active book if it was never written, else the
    // active book's sheets added since it was last written, are taken away
    // again and what was active before them is active again. A spreadsheet
    // program shows what was added at once; there it stays.
    virtual void dropUnwritten() {}

    // The used rectangle of the active sheet (empty when the sheet is empty).
    virtual CellRange usedRange() = 0;

    // Values of a rectangle of the active sheet, [row, column] from 1.
    virtual DenseValueBlock readRange(const CellRange& range) = 0;
    // The cells of a rectangle of the active sheet that hold a value, row by
    // row and left to right, [row, column] from 1 within the rectangle. A
    // backend that keeps its cells sparse gives them without a block as large
    // as the rectangle; this one reads the block and walks it.
    using CellVisitor =
        std::function<void(std::int32_t row, std::int32_t col, const CellValue& value)>;
    virtual void readCells(const CellRange& range, const CellVisitor& each) {
        const DenseValueBlock block = readRange(range);
        for (std::int32_t r = 1; r <= block.rows(); ++r)
            for (std::int32_t c = 1; c <= block.cols(); ++c)
                if (!block.ref(r, c).isEmpty()) each(r, c, block.ref(r, c));
    }
    // Writes the values and gives the rectangle the format (its number
    // format, e.g. "0.000", or "0,000" where the decimal separator is a
    // comma: three decimals in the reader's notation; and where
    // capabilities() say so, the rest of the BlockFormat), a few calls for
    // the whole block. The block has the rectangle's size.
    virtual void writeRange(const CellRange& range, const ValueBlock& values,
                            const BlockFormat& format) = 0;
    // Writes the values as writeRange does and places the picture on the same
    // sheet, as one change: a failure leaves neither the values nor the
    // picture. Only where capabilities() say it places pictures; elsewhere it
    // refuses before anything changes.
    virtual void writeRangeWithPicture(const CellRange& range, const ValueBlock& values,
                                       const BlockFormat& format, const SheetPicture& picture) {
        (void)range;
        (void)values;
        (void)format;
        (void)picture;
        throw Error(
            "This spreadsheet link cannot place pictures; save the report without the "
            "diagram");
    }
};

}  // namespace rankora
