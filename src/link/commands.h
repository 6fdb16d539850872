#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/model.h"
#include "analysis/tableshape.h"
#include "link/cellvalue.h"
#include "link/detailsblock.h"
#include "link/spreadsheetlink.h"

// The read and save commands without their dialogs: what happens once the
// user has accepted a dialog. The window and the command-line tool both run
// these.
namespace rankora {

class DetailsBlock;

// How cell values that are not texts become texts: the user's decimal
// separator, and the short date format as a pattern (d, dd, M, MM, yy, yyyy;
// text in single quotes kept as it is; anything else copied).
struct TextConventions {
    char decimalSeparator = '.';
    std::string dateFormat = "yyyy-MM-dd";
};

// A date serial (days since 1899-12-30; the fraction is the time of day) in
// the pattern, followed by the time as " hh:mm:ss" when it is not midnight.
// A serial outside the years 1 to 9999 gives its number in the general format.
std::string formatDate(double serial, const std::string& pattern);

// The read command's text of a cell value: empty for an empty cell, the
// general format for numbers, the text itself for texts, the date format for
// dates (the general format for a date outside the years 1 to 9999), "True"
// or "False" for logicals. An error value has no text: throws
// rankora::Error naming the cell at (col, row) of the sheet.
std::string cellText(const CellValue& value, const TextConventions& conventions, std::int32_t col,
                     std::int32_t row);

// A cell rectangle as the user writes it: "B2:E8" (or "b2:e8"); a single
// cell "C4" gives a one-cell range. Throws rankora::Error for anything else.
CellRange parseRange(const std::string& text);
// "B2:E8".
std::string rangeText(const CellRange& range);

// The answers to the question about the empty data cells a read found.
enum class EmptyCellChoice {
    Replace,     // they get the substitute
    DropBlocks,  // their blocks are left out
    Cancel,      // the read ends, changing nothing
    // They stay empty and the incomplete blocks are analysed as they are
    // (AnalysisModel::setIncompleteBlocks): Durbin's test for a balanced
    // design, else the Skillings–Mack test.
    AnalyseIncomplete,
};

struct ReadRequest {
    std::string sheet;                      // the sheet to read from; empty: the active sheet
    std::optional<CellRange> range;         // none: the sheet's used range
    std::optional<std::string> substitute;  // replaces empty and blank cells
    // The notation of the table's numbers when it is not the model's (a text
    // table with decimal commas): the model takes it with the table, and the
    // substitute's rank is judged in it. The conventions given to readTable
    // make the texts of number cells in the same notation.
    std::optional<char> decimalSeparator = std::nullopt;
    // Asked once, before the table changes, when the data cells of the table
    // as shaped have empty ones and their blocks are not dropped anyway; the
    // substitute's rank is judged with the table's decimal separator. None:
    // empty cells get the substitute.
    std::function<EmptyCellChoice(const EmptyCells&)> askEmptyCells = {};
};

// Reads the range into the input table as an accepted read dialog does: the
// sheet is activated, the range is read in one call, its texts are brought to
// the table's layout by `shape` (where the groups are, a long table, dropping
// incomplete blocks; `shaped` receives what was dropped), and they fill the
// input table (first row the column identifiers, first column the row
// identifiers) with the data counts; the substitute becomes the
// missing-values text. The results are cleared. A range without room for the
// identifier row and column, a range whose data cells are all empty, and
// every failure of the read leave the tables, fields and counts as they were.
// Returns the range read (the used range when none was asked for); none
// when the question about empty cells was answered Cancel, nothing changed.
std::optional<CellRange> readTable(AnalysisModel& model, SpreadsheetLink& link,
                                   const ReadRequest& request, const TextConventions& conventions,
                                   const TableShape& shape = {}, ShapeReport* shaped = nullptr);

// Where the table was read from: named when a save would write over it.
struct DataPlace {
    std::string book;
    std::string sheet;
    CellRange range;
};

struct SaveRequest {
    bool newBook = false;
    std::string book;  // when not newBook: the book to write into
    bool newSheet = true;
    std::string sheet;     // when not newSheet: the sheet whose cells are overwritten
    std::int32_t col = 1;  // top-left cell of the block
    std::int32_t row = 1;
    std::string date;  // today's date as the report shows it
    // Called with the new book's name right after it was added (the file
    // backend needs to know where to save it).
    std::function<void(const std::string& newBook)> onNewBook;
    // Also written, when given: the details of the analysis, from cell A1 of
    // a new sheet named after the report's (detailsSheetName), in the same
    // book, laid out as they say; the report's sheet is active again
    // afterwards.
    const ValueBlock* details = nullptr;
    // How the details' cells are shown; the default gives the whole block
    // the one number format.
    BlockFormat detailsFormat;
    // The details of the report's comparison, with the way each of their
    // numbers is shown.
    void setDetails(const DetailsBlock& block) {
        details = &block;
        detailsFormat = block.format();
    }
    // Also placed, when given: a picture (the critical-difference diagram)
    // beside the report, anchored at the cell right of the block's top-right
    // cell (its own anchor is not read), in the same change as the block.
    const SheetPicture* picture = nullptr;
    // Into an existing sheet, cells that hold something under the report's
    // rectangle are written over only when this is true; else the save is
    // refused with OverwriteRefusedError before anything is written. An
    // earlier report anchored at the same cell is not counted: it is replaced.
    bool overwrite = false;
    // The range the table was read from, if any: the refusal says whether the
    // report would cover it.
    std::optional<DataPlace> dataRead;
};

// What the report's rectangle on an existing sheet holds before a save.
struct SaveCover {
    std::string sheet;
    CellRange block;                // the rectangle the report block would cover
    std::int64_t filled = 0;        // its cells that hold something (an earlier report's excepted)
    std::int64_t filledOfData = 0;  // of those, cells of the range the table was read from
    std::optional<CellRange> data;  // that range, when the block covers some of its cells
    bool allOfData = false;         // the block covers the whole of that range
    // An earlier report anchored at the block's top-left cell (its first cell
    // holds the report's title): the rectangle its texts and table fill, read
    // from its own layout, and the column its diagram was anchored at (0 when
    // not known).
    std::optional<CellRange> earlierReport;
    std::int32_t earlierDiagramCol = 0;
    // Filled cells inside the rectangle around the block and the earlier
    // report that belong to neither (they are never written).
    std::int64_t filledBeside = 0;
};

// "The report would overwrite 61 filled cells in Measurements!C4:N20, among
// them the data read from C4:K9." (`what`: the block's name)
std::string overwriteText(const SaveCover& cover, std::string_view what = "report");
// "Measurements", or "'My data'" when the name needs quotes in a reference.
std::string sheetRef(const std::string& sheet);
// 98304000 → "98,304,000".
std::string groupedNumber(std::int64_t v);
bool contains(const CellRange& r, std::int32_t col, std::int32_t row);

// A save into an existing sheet refused because the report would write over
// filled cells (and overwrite was not asked for). Nothing was written; the
// book and sheet that were active before are active again.
class OverwriteRefusedError : public Error {
  public:
    explicit OverwriteRefusedError(SaveCover cover);
    const SaveCover& cover() const { return cover_; }

  private:
    SaveCover cover_;
};

// Looks at the cells of the active sheet (the one named `sheet`) that a
// report block of `block`'s size at its top-left cell would cover, and at an
// earlier report anchored there; reads only, and on a sparse sheet (workbook
// files) visits only the cells that hold something.
SaveCover inspectSaveTarget(SpreadsheetLink& link, const std::string& sheet, const CellRange& block,
                            const std::optional<DataPlace>& dataRead = std::nullopt,
                            const std::string& book = {});
// The same for any block: the cells of `earlier` (a block of the same kind
// anchored at the same cell, to be replaced) are not counted as filled.
SaveCover inspectCells(SpreadsheetLink& link, const std::string& sheet, const CellRange& block,
                       const std::optional<CellRange>& earlier,
                       const std::optional<DataPlace>& dataRead, const std::string& book);

// The book and sheet a save writes to, made ready: a new book (the block on
// its first sheet), a new sheet, or the named sheet of the named book, whose
// rectangle inspect() reads before anything is written. Filled cells there
// call refuse(), which throws, unless request.overwrite; the sheet that was
// active before is active again then. The cover is given for the named sheet
// only.
std::optional<SaveCover> openSaveTarget(SpreadsheetLink& link, const SaveRequest& request,
                                        const std::function<SaveCover()>& inspect,
                                        const std::function<void(const SaveCover&)>& refuse);

// Writes the report block of the last calculation as the save command does:
// the block is built first (a p field without a number refuses, touching
// nothing), then the book is added (the report goes on its first sheet) or
// activated, the sheet added or activated, and the block written in one call
// at the chosen cell (on a sheet the save made, with its columns as wide as
// its texts; a sheet that was there keeps its widths), with the
// picture beside it when one is given; then the details block, when asked
// for, on its own sheet. Into an existing sheet the rectangle is read first
// (inspectSaveTarget): filled cells there refuse the save (before anything is
// written) unless request.overwrite; an earlier report anchored at the same
// cell is replaced, and its cells outside the new block are cleared, its
// diagram replaced by the new one. Results of an analysis of incomplete
// blocks have no report block: the details block is written in its place,
// under the same rules, and a request without the details, or with a
// picture, is refused before anything is written.
void saveReport(const AnalysisModel& model, SpreadsheetLink& link, const SaveRequest& request);

// The rules of every save, checked before anything is made or written: a book
// and a sheet are named unless new ones are asked for; where new books are
// files, the new book's file (once it is known: newBookFile) is .xlsx and its
// name is not that of an open book; a read-only book (.ods, text) is not
// written into; a picture is placed only where the link places pictures.
// Throws rankora::Error saying what to choose instead.
void checkSaveTarget(SpreadsheetBackend& backend, const SaveRequest& request,
                     const std::string& newBookFile = {});

}  // namespace rankora
