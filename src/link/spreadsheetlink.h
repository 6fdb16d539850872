#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "link/backend.h"
#include "link/cellvalue.h"
#include "link/namechoice.h"

namespace rankora {

// The program's door to the spreadsheet: nine operations with a connection
// state, over a backend (workbook files or a running Calc). Several instances
// may share one backend; each keeps its own connection state and its own
// current workbook and worksheet.
//
// Self-contained operations (listBooks, listSheets, addBook, addSheetLast,
// activateBook, activateSheet) connect first and disconnect at their end, on
// failure too; attachActive connects and stays connected; the block transfers
// connect when not connected and leave the connection open.
class SpreadsheetLink {
  public:
    explicit SpreadsheetLink(std::shared_ptr<SpreadsheetBackend> backend,
                             char decimalSeparator = '.');

    void attachActive();
    bool listBooks(NameChoice& box);
    bool listSheets(NameChoice& box);
    void addBook();
    void addSheetLast(const std::string& name, std::string& finalName);
    void activateBook(const std::string& name);
    void activateSheet(const std::string& name);
    // With a picture, the picture is placed on the same sheet in the same
    // change (where the link places pictures). `format` gives the block's
    // parts, wrapped areas and column widths where the backend lays them
    // out; the number format of every cell is the link's (numberFormatText).
    void writeRange(std::int32_t firstCol, std::int32_t lastCol, std::int32_t firstRow,
                    std::int32_t lastRow, const ValueBlock& values,
                    const SheetPicture* picture = nullptr, BlockFormat format = {});
    DenseValueBlock readRange(std::int32_t firstCol, std::int32_t lastCol, std::int32_t firstRow,
                              std::int32_t lastRow);
    // The cells of the range that hold a value, as SpreadsheetBackend::readCells gives them.
    void readCells(const CellRange& range, const SpreadsheetBackend::CellVisitor& each);
    // A look at the active worksheet of the active book (what a dialog shows
    // of it), as a self-contained operation: `look` gets the backend once the
    // active sheet is known to be a worksheet.
    void inspect(const std::function<void(SpreadsheetBackend& backend)>& look);

    bool connected() const { return connected_; }
    const std::string& currentWorkbook() const { return currentWorkbook_; }
    const std::string& currentWorksheet() const { return currentWorksheet_; }
    char decimalSeparator() const { return decimalSeparator_; }
    SpreadsheetBackend& backend() { return *backend_; }
    std::shared_ptr<SpreadsheetBackend> sharedBackend() const { return backend_; }

    // "0.000" with the decimal separator in the middle: the number format of
    // every written block.
    static std::string numberFormatText(char decimalSeparator);

  private:
    void connect();
    void disconnect();
    template <class F>
    void selfContained(F&& steps);
    // The active sheet of the active book, which must be a worksheet.
    std::string activeWorksheet();
    // The same, or nothing when the active sheet holds no cells.
    std::string activeWorksheetIfAny();
    static CellRange checkedRange(std::int32_t firstCol, std::int32_t lastCol,
                                  std::int32_t firstRow, std::int32_t lastRow);

    std::shared_ptr<SpreadsheetBackend> backend_;
    char decimalSeparator_;
    bool connected_ = false;
    std::string currentWorkbook_;
    std::string currentWorksheet_;
};

}  // namespace rankora
