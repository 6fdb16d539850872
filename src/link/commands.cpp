#include "link/commands.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "analysis/numtext.h"
#include "link/columnwidths.h"
#include "link/conversions.h"
#include "link/detailsblock.h"
#include "link/limits.h"
#include "link/namechoice.h"
#include "link/nativefs.h"
#include "link/report.h"
#include "rankora/version.h"

namespace rankora {

// A range read and the table it is brought to keep within one bound.
static_assert(kMaxReadCells == kMaxShapedCells);

namespace {

constexpr const char* kNoPictures =
    "This spreadsheet link cannot place the diagram beside the report; save the report without "
    "it";

// Days since 1970-01-01 to a civil date (proleptic Gregorian calendar).
void civilFromDays(long long z, int& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (m <= 2));
}

// Serials of the days a calendar shows, 0001-01-01 to 9999-12-31: past
// them the conversion to a day count would overflow (a cell of 1e300).
bool isShownDate(double serial) {
    return serial >= -693593.0 && serial < 2958466.0;  // false for NaN
}

std::string twoDigits(int v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

bool containsRange(const CellRange& outer, const CellRange& inner) {
    return contains(outer, inner.firstCol, inner.firstRow) &&
           contains(outer, inner.lastCol, inner.lastRow);
}

bool isText(const CellValue& v, std::string_view text) {
    return v.kind == CellValue::Kind::Text && v.text == text;
}

struct EarlierReport {
    CellRange cells;              // what its texts and comparison table fill
    std::int32_t diagramCol = 0;  // where its diagram was anchored, 0 when not known
};

// An earlier report whose title is in the cell at (col, row) of the active
// sheet, its size read from its own layout: the title block (rows 0 to 8,
// columns 0 to 3 from the corner) and, after a comparison ("mean_rank" at
// offset (12, 1)), the table of k + 2 rows and columns from row offset 11,
// k counted along the mean ranks of row offset 12 and down column offset 1.
// Its block was k + 2 columns wide (at least 4), the diagram beside it; k
// comes from the table, else from its "df1: k-1" line.
std::optional<EarlierReport> earlierReportAt(SpreadsheetLink& link, std::int32_t col,
                                             std::int32_t row) {
    const CellRange head{col, std::min(col + 3, kMaxSheetColumns), row,
                         std::min(row + 12, kMaxSheetRows)};
    CellValue title, df1, marker;
    link.readCells(head, [&](std::int32_t r, std::int32_t c, const CellValue& v) {
        if (r == 1 && c == 1) title = v;
        if (r == 5 && c == 1) df1 = v;
        if (r == 13 && c == 2) marker = v;
    });
    if (!isText(title, kReportTitle)) return std::nullopt;
    std::int32_t groups = 0;
    std::int32_t df = 0;
    if (df1.kind == CellValue::Kind::Text && df1.text.rfind("df1: ", 0) == 0 &&
        tryTextToInt32(std::string_view(df1.text).substr(5), df) && df >= 1 &&
        df < kMaxSheetColumns)
        groups = df + 1;
    EarlierReport earlier;
    earlier.cells = {head.firstCol, head.lastCol, row, std::min(row + 8, kMaxSheetRows)};
    if (isText(marker, "mean_rank") && col + 2 <= kMaxSheetColumns && row + 13 <= kMaxSheetRows) {
        std::int32_t across = 0;
        link.readCells({col + 2, kMaxSheetColumns, row + 12, row + 12},
                       [&](std::int32_t, std::int32_t c, const CellValue&) {
                           if (c == across + 1) ++across;
                       });
        std::int32_t down = 0;
        if (across > 0)
            link.readCells({col + 1, col + 1, row + 13,
                            static_cast<std::int32_t>(std::min<std::int64_t>(
                                std::int64_t{row} + 12 + across, kMaxSheetRows))},
                           [&](std::int32_t r, std::int32_t, const CellValue&) {
                               if (r == down + 1) ++down;
                           });
        groups = std::min(across, down);
        earlier.cells.lastRow = row + 12 + groups;
        earlier.cells.lastCol = std::max(earlier.cells.lastCol, col + groups + 1);
    }
    if (groups > 0 && std::int64_t{col} + std::max(groups + 2, 4) <= kMaxSheetColumns)
        earlier.diagramCol = col + std::max(groups + 2, 4);
    return earlier;
}

// The report block written over a larger rectangle: empty beyond its own
// cells, which clears what an earlier report left there.
class PaddedBlock final : public ValueBlock {
  public:
    PaddedBlock(const ValueBlock& inner, std::int32_t rows, std::int32_t cols)
        : inner_(inner), rows_(rows), cols_(cols) {}
    std::int32_t rows() const override { return rows_; }
    std::int32_t cols() const override { return cols_; }
    CellValue at(std::int32_t row, std::int32_t col) const override {
        return row <= inner_.rows() && col <= inner_.cols() ? inner_.at(row, col) : CellValue{};
    }

  private:
    const ValueBlock& inner_;
    std::int32_t rows_;
    std::int32_t cols_;
};

class EmptyBlock final : public ValueBlock {
  public:
    EmptyBlock(std::int32_t rows, std::int32_t cols) : rows_(rows), cols_(cols) {}
    std::int32_t rows() const override { return rows_; }
    std::int32_t cols() const override { return cols_; }
    CellValue at(std::int32_t, std::int32_t) const override { return {}; }

  private:
    std::int32_t rows_;
    std::int32_t cols_;
};

}  // namespace

std::string groupedNumber(std::int64_t v) {
    std::string digits = std::to_string(v);
    for (std::size_t at = digits.size(); at > 3 && digits[at - 4] != '-'; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

std::string sheetRef(const std::string& sheet) {
    bool plain = !sheet.empty() && std::isdigit(static_cast<unsigned char>(sheet[0])) == 0;
    for (const char ch : sheet) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) == 0 && c != '_' && c != '.' && c < 0x80) plain = false;
    }
    if (plain) return sheet;
    std::string quoted = "'";
    for (const char c : sheet) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

bool contains(const CellRange& r, std::int32_t col, std::int32_t row) {
    return col >= r.firstCol && col <= r.lastCol && row >= r.firstRow && row <= r.lastRow;
}

std::string overwriteText(const SaveCover& cover) {
    std::string text = "The " + cover.what + " would overwrite " + groupedNumber(cover.filled) +
                       " filled " + (cover.filled == 1 ? "cell" : "cells") + " in " +
                       sheetRef(cover.sheet) + "!" + rangeText(cover.block);
    if (cover.data)
        text += std::string(", among them ") + (cover.allOfData ? "the" : "part of the") +
                " data read from " + rangeText(*cover.data);
    return text + ".";
}

OverwriteRefusedError::OverwriteRefusedError(SaveCover cover)
    : Error(overwriteText(cover) +
            " Nothing was written: save on a new sheet, or choose to "
            "overwrite them."),
      cover_(std::move(cover)) {}

SaveCover inspectCells(SpreadsheetLink& link, const std::string& sheet, const CellRange& block,
                       const std::optional<CellRange>& earlier,
                       const std::optional<DataPlace>& dataRead, const std::string& book) {
    SaveCover cover;
    cover.sheet = sheet;
    cover.block = block;
    cover.earlierReport = earlier;
    CellRange around = block;
    if (earlier) {
        around.lastCol = std::max(around.lastCol, earlier->lastCol);
        around.lastRow = std::max(around.lastRow, earlier->lastRow);
    }
    std::optional<CellRange> data;
    if (dataRead && sameName(dataRead->book, book) && sameName(dataRead->sheet, sheet))
        data = dataRead->range;
    link.readCells(around, [&](std::int32_t r, std::int32_t c, const CellValue&) {
        const std::int32_t col = around.firstCol + c - 1;
        const std::int32_t row = around.firstRow + r - 1;
        if (earlier && contains(*earlier, col, row)) return;
        if (!contains(block, col, row)) {
            ++cover.filledBeside;
            return;
        }
        ++cover.filled;
        if (data && contains(*data, col, row)) ++cover.filledOfData;
    });
    if (cover.filledOfData > 0) {
        cover.data = data;
        cover.allOfData = containsRange(block, *data);
    }
    return cover;
}

SaveCover inspectSaveTarget(SpreadsheetLink& link, const std::string& sheet, const CellRange& block,
                            const std::optional<DataPlace>& dataRead, const std::string& book) {
    const std::optional<EarlierReport> earlier =
        earlierReportAt(link, block.firstCol, block.firstRow);
    SaveCover cover = inspectCells(
        link, sheet, block, earlier ? std::optional<CellRange>(earlier->cells) : std::nullopt,
        dataRead, book);
    if (earlier) cover.earlierDiagramCol = earlier->diagramCol;
    return cover;
}

std::string formatDate(double serial, const std::string& pattern) {
    if (!isShownDate(serial)) return formatGeneral(serial, '.');
    const double days = std::floor(serial);
    int y = 0, m = 0, d = 0;
    // Serial 25569 is 1970-01-01.
    civilFromDays(static_cast<long long>(days) - 25569, y, m, d);
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) ++run;
        if (c == '\'') {
            const std::size_t close = pattern.find('\'', i + 1);
            if (close == i + 1) {
                out += '\'';  // '' stands for one quote
                i += 2;
                continue;
            }
            const std::size_t end = close == std::string::npos ? pattern.size() : close;
            out.append(pattern, i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        if (c == 'y') {
            out += run >= 3 ? std::to_string(y) : twoDigits(((y % 100) + 100) % 100);
        } else if (c == 'M' && run <= 2) {
            out += run == 2 ? twoDigits(m) : std::to_string(m);
        } else if (c == 'd' && run <= 2) {
            out += run == 2 ? twoDigits(d) : std::to_string(d);
        } else {
            out.append(pattern, i, run);
        }
        i += run;
    }
    const long long seconds = std::llround((serial - days) * 86400.0);
    if (seconds > 0 && seconds < 86400)
        out += " " + twoDigits(static_cast<int>(seconds / 3600)) + ":" +
               twoDigits(static_cast<int>(seconds / 60 % 60)) + ":" +
               twoDigits(static_cast<int>(seconds % 60));
    return out;
}

std::string cellText(const CellValue& value, const TextConventions& conventions, std::int32_t col,
                     std::int32_t row) {
    switch (value.kind) {
        case CellValue::Kind::Empty:
            return {};
        case CellValue::Kind::Number:
        case CellValue::Kind::Integer:
            return formatGeneral(value.number, conventions.decimalSeparator);
        case CellValue::Kind::Text:
            return value.text;
        case CellValue::Kind::Logical:
            return value.number != 0.0 ? "True" : "False";
        case CellValue::Kind::Date:
            if (!isShownDate(value.number))
                return formatGeneral(value.number, conventions.decimalSeparator);
            return formatDate(value.number, conventions.dateFormat);
        case CellValue::Kind::Error:
            break;
    }
    throw Error("The cell " + cellAddress(col, row) + " holds the error value " +
                (value.text.empty() ? std::string("#VALUE!") : value.text) +
                ", which is not a number or a text; correct it in the sheet, or leave it out of "
                "the range");
}

CellRange parseRange(const std::string& text) {
    auto cell = [&](std::string_view part, std::int32_t& col, std::int32_t& row) {
        std::size_t i = 0;
        std::int64_t c = 0;
        while (i < part.size() && std::isalpha(static_cast<unsigned char>(part[i]))) {
            c = c * 26 + (std::toupper(static_cast<unsigned char>(part[i])) - 'A' + 1);
            if (c > kMaxSheetColumns) return false;
            ++i;
        }
        if (i == 0 || i == part.size()) return false;
        std::int32_t r = 0;
        if (!tryTextToInt32(part.substr(i), r) || part.find(' ') != std::string_view::npos ||
            r < 1 || r > kMaxSheetRows || part[i] == '+' || part[i] == '-')
            return false;
        col = static_cast<std::int32_t>(c);
        row = r;
        return true;
    };
    CellRange range;
    const std::size_t colon = text.find(':');
    const std::string_view all(text);
    const bool ok = colon == std::string::npos
                        ? cell(all, range.firstCol, range.firstRow)
                        : cell(all.substr(0, colon), range.firstCol, range.firstRow) &&
                              cell(all.substr(colon + 1), range.lastCol, range.lastRow);
    if (!ok)
        throw Error("'" + fieldExcerpt(text) +
                    "' is not a cell range: write it as B2:E8, within A1:XFD" +
                    std::to_string(kMaxSheetRows));
    if (colon == std::string::npos) {
        range.lastCol = range.firstCol;
        range.lastRow = range.firstRow;
    }
    return range;
}

std::string rangeText(const CellRange& range) {
    return cellAddress(range.firstCol, range.firstRow) + ":" +
           cellAddress(range.lastCol, range.lastRow);
}

namespace {

// The range a read takes: the one asked for, or the sheet's used range; a
// range without room for the identifier row and column is refused. The
// sheet asked for is activated first.
CellRange rangeToRead(SpreadsheetLink& link, const ReadRequest& request) {
    if (request.range) {
        const CellRange& r = *request.range;
        if (r.lastCol - r.firstCol < 1 || r.lastRow - r.firstRow < 1)
            throw Error("The range " + rangeText(r) +
                        " leaves no room for data: it needs at least two columns and two rows, "
                        "the first row for the column identifiers and the first column for the "
                        "row identifiers, with the stop column and row after the start");
    }
    if (!request.sheet.empty()) link.activateSheet(request.sheet);
    if (request.range) return *request.range;
    link.attachActive();  // the active sheet must be a worksheet
    const CellRange range = link.backend().usedRange();
    if (range.empty()) throw Error("The sheet '" + link.currentWorksheet() + "' is empty");
    if (range.lastCol == range.firstCol || range.lastRow == range.firstRow)
        throw Error("The used range " + rangeText(range) + " of the sheet '" +
                    link.currentWorksheet() +
                    "' leaves no room for data: a table needs at least two columns and two rows");
    return range;
}

// The texts of the range's cells as a table, read in one call, and the keys
// of its data cells (CellKeys): a number cell's key is made from its value
// when its text (the general format) reads back as that value, so the
// calculation need not parse it again; any other cell is left to its text.
// With `transposed`, the table is made with the range's rows as its columns,
// as a sheet with the groups in its columns is read. The cells are placed
// into the table as they come, the empty ones costing a slice each; a range
// too large for that is refused before anything is allocated, and one whose
// texts pass the budget for its size as soon as they do.
TextTable readTexts(SpreadsheetLink& link, const CellRange& range,
                    const TextConventions& conventions, bool transposed, CellKeys& keys) {
    const std::int64_t cols = std::int64_t{range.lastCol} - range.firstCol + 1;
    const std::int64_t rows = std::int64_t{range.lastRow} - range.firstRow + 1;
    if (cols * rows > kMaxReadCells)
        throw Error("The range " + rangeText(range) + " holds " + groupedNumber(cols * rows) +
                    " cells (" + groupedNumber(cols) + " columns by " + groupedNumber(rows) +
                    " rows), more than the " + groupedNumber(kMaxReadCells) +
                    " cells this program reads into one table; choose a smaller range");
    const std::size_t textBudget = readTextBudget(cols * rows);
    std::size_t textBytes = 0;
    const auto width = static_cast<int>(cols);
    const auto height = static_cast<int>(rows);
    TextTable table(transposed ? height : width, transposed ? width : height, 0, 0);
    std::vector<std::uint64_t> dataKeys(static_cast<std::size_t>((cols - 1) * (rows - 1)),
                                        CellKeys::kFromText);
    std::string text;
    link.readCells(range, [&](std::int32_t r, std::int32_t c, const CellValue& value) {
        std::uint64_t key = CellKeys::kFromText;
        if (value.isNumeric()) {
            text.clear();
            if (appendGeneralExact(text, value.number, conventions.decimalSeparator))
                key = orderedKey(value.number);
        } else {
            text = cellText(value, conventions, range.firstCol + c - 1, range.firstRow + r - 1);
        }
        textBytes += text.size();
        if (textBytes > textBudget)
            throw Error("The texts of the cells of the range " + rangeText(range) +
                        " come to more than " +
                        groupedNumber(static_cast<std::int64_t>(textBudget >> 20)) +
                        " MiB, more than this program reads for a range of its size; choose a "
                        "smaller range");
        if (transposed)
            table.setCell(r - 1, c - 1, text);
        else
            table.setCell(c - 1, r - 1, text);
        if (r > 1 && c > 1)
            dataKeys[static_cast<std::size_t>(r - 2) * static_cast<std::size_t>(cols - 1) +
                     static_cast<std::size_t>(c - 2)] = key;
    });
    keys = CellKeys::fromRows(width - 1, height - 1, conventions.decimalSeparator,
                              std::move(dataKeys));
    if (transposed) keys = std::move(keys).transposed();
    return table;
}

// A table whose data cells are all empty gives nothing to rank.
void requireData(const TextTable& table, const CellRange& range) {
    bool anyData = false;
    for (int r = 1; r < table.rowCount() && !anyData; ++r)
        for (int c = 1; c < table.colCount() && !anyData; ++c)
            anyData = !isBlankText(table.at(c, r));
    if (!anyData)
        throw Error("The data cells of the range " + rangeText(range) +
                    " are all empty: there is nothing to rank. Choose the range that holds the "
                    "values, with the identifiers in its first row and column");
}

}  // namespace

std::optional<CellRange> readTable(AnalysisModel& model, SpreadsheetLink& link,
                                   const ReadRequest& request, const TextConventions& conventions,
                                   const TableShape& shape, ShapeReport* shaped) {
    // Nothing of the window changes until the whole range has been read.
    const CellRange range = rangeToRead(link, request);
    ShapeReport report;
    // Groups in the columns: the table is read transposed, not read and then
    // copied so.
    const bool transposed = !shape.longColumns && shape.groups == GroupsIn::Columns;
    TableShape rest = shape;
    if (transposed) rest.groups = GroupsIn::Rows;
    CellKeys keys;
    TextTable table = shapeTable(readTexts(link, range, conventions, transposed, keys), rest,
                                 report, {range.firstRow, "row"}, &keys);
    requireData(table, range);
    bool keepEmpty = false;
    if (request.askEmptyCells && !shape.dropIncomplete) {
        const EmptyCells empty =
            findEmptyCells(table, request.substitute.value_or(std::string()),
                           request.decimalSeparator.value_or(model.decimalSeparator()));
        if (empty.cells > 0) {
            switch (request.askEmptyCells(empty)) {
                case EmptyCellChoice::Cancel:
                    return std::nullopt;
                case EmptyCellChoice::DropBlocks:
                    table = dropIncompleteBlocks(std::move(table), report, &keys);
                    break;
                case EmptyCellChoice::Replace:
                    break;
                case EmptyCellChoice::AnalyseIncomplete:
                    keepEmpty = true;
                    break;
            }
        }
    }
    model.loadTable(std::move(table), keepEmpty ? std::nullopt : request.substitute,
                    report.droppedBlocks, std::move(keys));
    model.setIncompleteBlocks(keepEmpty);
    if (request.decimalSeparator) model.setDecimalSeparator(*request.decimalSeparator);
    if (shaped != nullptr) *shaped = std::move(report);
    return range;
}

void checkSaveTarget(SpreadsheetBackend& backend, const SaveRequest& request,
                     const std::string& newBookFile) {
    if (!request.newBook && request.book.empty())
        throw Error("No book is named: choose the workbook to save into, or \"new book\"");
    if (!request.newSheet && request.sheet.empty())
        throw Error("No sheet is named: choose the sheet to write into, or \"new sheet\"");
    if (request.picture != nullptr && !backend.capabilities().placesPictures)
        throw Error(kNoPictures);
    if (request.newBook) {
        if (newBookFile.empty() || !backend.capabilities().newBooksAreFiles) return;
        const std::filesystem::path file = pathFromUtf8(newBookFile);
        const std::string fileName = utf8FromPath(file.filename());
        if (!sameName(utf8FromPath(file.extension()), ".xlsx"))
            throw Error("A new workbook is saved as an .xlsx file: give '" + fileName +
                        "' a name ending in .xlsx");
        // Refused before the book is made, so a refusal leaves no book behind.
        for (const std::string& open : backend.books())
            if (sameName(open, fileName))
                throw Error("A workbook named '" + open +
                            "' is open already; save the new book under another file name");
        return;
    }
    if (backend.isReadOnly(request.book))
        throw BookRefusedError(
            "The workbook '" + request.book +
            "' cannot be written: .ods and text files are only read. Choose a new book "
            "or an .xlsx workbook");
}

std::optional<SaveCover> openSaveTarget(SpreadsheetLink& link, const SaveRequest& request,
                                        const std::function<SaveCover()>& inspect,
                                        const std::function<void(const SaveCover&)>& refuse) {
    if (request.newBook) {
        link.addBook();
        if (request.onNewBook) request.onNewBook(link.backend().activeBook());
        // The new book's own first sheet takes the block: no empty sheet
        // before it.
        link.attachActive();
        return std::nullopt;
    }
    link.activateBook(request.book);
    if (request.newSheet) {
        std::string name;
        link.addSheetLast("", name);
        link.attachActive();
        return std::nullopt;
    }
    // The rectangle is read before anything is written; a refusal makes the
    // sheet that was active before active again.
    std::string wasActive;
    try {
        wasActive = link.backend().activeSheet();
    } catch (const std::exception&) {
        // no book open: nothing to go back to
    }
    link.activateSheet(request.sheet);
    link.attachActive();
    SaveCover cover = inspect();
    if (cover.filled > 0 && !request.overwrite) {
        if (!wasActive.empty() && !sameName(wasActive, link.currentWorksheet())) {
            try {
                link.activateSheet(wasActive);
            } catch (const std::exception&) {
                // the refusal is what the user needs to hear
            }
        }
        refuse(cover);
    }
    return cover;
}

namespace {

// The steps of saveReport from adding the book or sheet on: the report
// block (and the picture beside it), then the details on a sheet of their own.
void writeReport(const ValueBlock& block, std::optional<SheetPicture>& picture,
                 SpreadsheetLink& link, const SaveRequest& request, const char* what = "report") {
    const CellRange blockRange{request.col, request.col + block.cols() - 1, request.row,
                               request.row + block.rows() - 1};
    const std::optional<SaveCover> cover = openSaveTarget(
        link, request,
        [&] {
            SaveCover c = inspectSaveTarget(link, link.currentWorksheet(), blockRange,
                                            request.dataRead, link.currentWorkbook());
            c.what = what;
            return c;
        },
        [](const SaveCover& c) { throw OverwriteRefusedError(c); });
    // Over an earlier report at the same cell, its cells outside the new
    // block are cleared: in the same write where the rectangle around both
    // holds nothing else, else by a second write of its own part.
    CellRange writeAt = blockRange;
    std::optional<CellRange> clearAfter;
    if (cover && cover->earlierReport) {
        const CellRange& old = *cover->earlierReport;
        const CellRange both{blockRange.firstCol, std::max(blockRange.lastCol, old.lastCol),
                             blockRange.firstRow, std::max(blockRange.lastRow, old.lastRow)};
        if (cover->filledBeside == 0) {
            writeAt = both;
        } else if (old.lastCol > blockRange.lastCol) {
            clearAfter = CellRange{blockRange.lastCol + 1, old.lastCol, old.firstRow, old.lastRow};
        } else {
            clearAfter = CellRange{old.firstCol, old.lastCol, blockRange.lastRow + 1, old.lastRow};
        }
        if (picture && cover->earlierDiagramCol > 0 && cover->earlierDiagramCol != picture->col)
            picture->replacesCol = cover->earlierDiagramCol;
    }
    const PaddedBlock written(block, writeAt.lastRow - writeAt.firstRow + 1,
                              writeAt.lastCol - writeAt.firstCol + 1);
    // On a sheet the save made, the columns as wide as the report's texts;
    // a sheet that was there keeps the widths its user gave it.
    BlockFormat format;
    if (!cover && link.backend().capabilities().formatsBlocks)
        format.columnWidths =
            fittedColumnWidths(written, SpreadsheetLink::numberFormatText(link.decimalSeparator()),
                               link.decimalSeparator());
    link.writeRange(writeAt.firstCol, writeAt.lastCol, writeAt.firstRow, writeAt.lastRow, written,
                    picture ? &*picture : nullptr, format);
    if (clearAfter)
        link.writeRange(clearAfter->firstCol, clearAfter->lastCol, clearAfter->firstRow,
                        clearAfter->lastRow,
                        EmptyBlock(clearAfter->lastRow - clearAfter->firstRow + 1,
                                   clearAfter->lastCol - clearAfter->firstCol + 1));
    if (request.details == nullptr) return;
    const ValueBlock& details = *request.details;
    const std::string reportSheet = link.currentWorksheet();
    std::vector<std::string> names;
    for (const SheetInfo& s : link.backend().sheets()) names.push_back(s.name);
    std::string detailsSheet;
    link.addSheetLast(detailsSheetName(reportSheet, names), detailsSheet);
    link.attachActive();
    link.writeRange(1, details.cols(), 1, details.rows(), details, nullptr, request.detailsFormat);
    link.activateSheet(reportSheet);
}

// An analysis of incomplete blocks has no report block, which is made for
// complete tables: its details are written where the report would go.
void saveDetailsInPlace(SpreadsheetLink& link, const SaveRequest& request) {
    if (request.details == nullptr)
        throw Error(
            "The report block is written for complete tables; an analysis of incomplete blocks is "
            "saved as its details: save with the details");
    if (request.picture != nullptr)
        throw Error(
            "The diagram stands beside the report block, which an analysis of incomplete blocks "
            "does not have: save without the diagram");
    if (request.col < 1 || request.row < 1)
        throw Error("The details need a top-left cell within the sheet");
    SaveRequest inPlace = request;
    inPlace.details = nullptr;
    std::optional<SheetPicture> none;
    try {
        writeReport(*request.details, none, link, inPlace, "details");
    } catch (...) {
        if (request.newBook || request.newSheet) link.backend().dropUnwritten();
        throw;
    }
}

}  // namespace

void saveReport(const AnalysisModel& model, SpreadsheetLink& link, const SaveRequest& request) {
    // Only results that belong to the table as it is now are written.
    if (!model.resultsCurrent()) throw Error(model.calculateFirstText());
    if (model.results()->incomplete) {
        saveDetailsInPlace(link, request);
        return;
    }
    const ReportBlock block(model, request.date, kVersion);
    if (request.col < 1 || request.row < 1)
        throw Error("The report needs a top-left cell within the sheet");
    std::optional<SheetPicture> picture;
    if (request.picture != nullptr) {
        if (!link.backend().capabilities().placesPictures) throw Error(kNoPictures);
        picture = *request.picture;
        picture->col = request.col + block.cols();
        picture->row = request.row;
        if (picture->col > kMaxSheetColumns)
            throw Error(
                "The report ends at the last column of the sheet, which leaves no room "
                "for the diagram beside it; write the report further left");
    }
    // A book or sheet the save added stays only once something was written
    // into it: a failed save leaves no empty one behind.
    try {
        writeReport(block, picture, link, request);
    } catch (...) {
        if (request.newBook || request.newSheet || request.details != nullptr)
            link.backend().dropUnwritten();
        throw;
    }
}

}  // namespace rankora
