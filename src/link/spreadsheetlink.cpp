#include "link/spreadsheetlink.h"

#include <array>

#include "core/error.h"
#include "link/conversions.h"

namespace rankora {

SpreadsheetLink::SpreadsheetLink(std::shared_ptr<SpreadsheetBackend> backend, char decimalSeparator)
    : backend_(std::move(backend)), decimalSeparator_(decimalSeparator) {}

std::string SpreadsheetLink::numberFormatText(char decimalSeparator) {
    std::string f = "0";
    f += decimalSeparator;
    f += "000";
    return f;
}

void SpreadsheetLink::connect() {
    // Reattaches through the backend every time, so a spreadsheet that went
    // away since the last operation is noticed (and reached again) here.
    backend_->connect();
    connected_ = true;
}

void SpreadsheetLink::disconnect() {
    if (!connected_) return;
    connected_ = false;
    backend_->disconnect();
}

template <class F>
void SpreadsheetLink::selfContained(F&& steps) {
    connect();
    try {
        steps();
    } catch (...) {
        disconnect();
        throw;
    }
    disconnect();
}

std::string SpreadsheetLink::activeWorksheet() {
    const std::string name = backend_->activeSheet();
    for (const SheetInfo& s : backend_->sheets())
        if (sameName(s.name, name) && !s.worksheet)
            throw Error("The active sheet '" + name + "' is not a worksheet");
    return name;
}

std::string SpreadsheetLink::activeWorksheetIfAny() {
    const std::string name = backend_->activeSheet();
    for (const SheetInfo& s : backend_->sheets())
        if (sameName(s.name, name) && !s.worksheet) return std::string();
    return name;
}

void SpreadsheetLink::attachActive() {
    connect();
    const std::string book = backend_->activeBook();
    const std::string sheet = activeWorksheet();
    currentWorkbook_ = book;
    currentWorksheet_ = sheet;
}

bool SpreadsheetLink::listBooks(NameChoice& box) {
    selfContained([&] {
        const std::vector<std::string> names = backend_->books();
        // With no book open there is nothing to list and nothing is active:
        // the box stays as it was (the user opens or creates a book first).
        if (names.empty()) return;
        const std::string active = backend_->activeBook();
        for (const std::string& n : names) box.append(n);
        box.select(box.find(active));
        // Personal macro workbooks are hidden helpers of the spreadsheet, not
        // the user's books.
        static constexpr std::array<const char*, 3> kPersonal = {"personal.xls", "personal.xlsb",
                                                                 "personal2.xlsb"};
        for (const char* p : kPersonal) {
            const int i = box.find(p);
            if (i >= 0) box.remove(i);
        }
    });
    return true;
}

bool SpreadsheetLink::listSheets(NameChoice& box) {
    selfContained([&] {
        box.clear();
        if (backend_->books().empty()) return;
        for (const SheetInfo& s : backend_->sheets())
            if (s.worksheet) box.append(s.name);
        box.select(box.find(activeWorksheet()));
    });
    return true;
}

void SpreadsheetLink::addBook() {
    selfContained([&] { backend_->addBook(); });
}

void SpreadsheetLink::addSheetLast(const std::string& name, std::string& finalName) {
    selfContained([&] {
        const std::string given = backend_->addSheetLast();
        currentWorkbook_ = backend_->activeBook();
        currentWorksheet_ = given;
        if (!name.empty()) {
            backend_->renameActiveSheet(name);
            currentWorksheet_ = backend_->activeSheet();
        }
        finalName = currentWorksheet_;
    });
}

void SpreadsheetLink::activateBook(const std::string& name) {
    selfContained([&] {
        backend_->activateBook(name);
        const std::string book = backend_->activeBook();
        currentWorkbook_ = book;
        // A book whose active sheet is a chart sheet can still be chosen, to
        // add a sheet to or to activate one of its worksheets; reading or
        // writing the active sheet (attachActive) refuses it.
        currentWorksheet_ = activeWorksheetIfAny();
    });
}

void SpreadsheetLink::activateSheet(const std::string& name) {
    selfContained([&] {
        backend_->activateSheet(name);
        currentWorkbook_ = backend_->activeBook();
        for (const SheetInfo& s : backend_->sheets()) {
            if (!sameName(s.name, name)) continue;
            if (!s.worksheet) throw Error(notAWorksheet(s));
            currentWorksheet_ = s.name;
        }
    });
}

CellRange SpreadsheetLink::checkedRange(std::int32_t firstCol, std::int32_t lastCol,
                                        std::int32_t firstRow, std::int32_t lastRow) {
    const std::string text = cellAddress(firstCol, firstRow) + ":" + cellAddress(lastCol, lastRow);
    if (firstCol < 1 || firstRow < 1 || lastCol < firstCol || lastRow < firstRow)
        throw Error("The cell range " + std::to_string(firstCol) + ":" + std::to_string(lastCol) +
                    " x " + std::to_string(firstRow) + ":" + std::to_string(lastRow) +
                    " is not a valid range");
    if (lastCol > kMaxSheetColumns || lastRow > kMaxSheetRows)
        throw Error("The cell range " + text + " lies beyond the last cell of a sheet (XFD" +
                    std::to_string(kMaxSheetRows) + ")");
    return {firstCol, lastCol, firstRow, lastRow};
}

void SpreadsheetLink::writeRange(std::int32_t firstCol, std::int32_t lastCol, std::int32_t firstRow,
                                 std::int32_t lastRow, const ValueBlock& values,
                                 const SheetPicture* picture, BlockFormat format) {
    const CellRange range = checkedRange(firstCol, lastCol, firstRow, lastRow);
    checkBlockFits(range, values);
    if (!connected_) connect();
    format.numberFormat = numberFormatText(decimalSeparator_);
    // A spreadsheet that lays out no more than the number format gets that.
    if (!backend_->capabilities().formatsBlocks) format = BlockFormat(format.numberFormat);
    if (picture != nullptr)
        backend_->writeRangeWithPicture(range, values, format, *picture);
    else
        backend_->writeRange(range, values, format);
}

DenseValueBlock SpreadsheetLink::readRange(std::int32_t firstCol, std::int32_t lastCol,
                                           std::int32_t firstRow, std::int32_t lastRow) {
    const CellRange range = checkedRange(firstCol, lastCol, firstRow, lastRow);
    if (!connected_) connect();
    return backend_->readRange(range);
}

void SpreadsheetLink::inspect(const std::function<void(SpreadsheetBackend& backend)>& look) {
    selfContained([&] {
        (void)activeWorksheet();
        look(*backend_);
    });
}

void SpreadsheetLink::readCells(const CellRange& range,
                                const SpreadsheetBackend::CellVisitor& each) {
    const CellRange checked =
        checkedRange(range.firstCol, range.lastCol, range.firstRow, range.lastRow);
    if (!connected_) connect();
    backend_->readCells(checked, each);
}

}  // namespace rankora
