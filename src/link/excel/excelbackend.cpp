#include "link/excel/excelbackend.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <type_traits>

#include "core/error.h"
#include "link/commands.h"
#include "link/conversions.h"
#include "link/excel/automation.h"
#include "link/excel/excelsession.h"
#include "link/excel/excelthread.h"
#include "link/namechoice.h"

namespace rankora {

namespace {

using automation::AutomationError;
using automation::Bstr;
using automation::ComPtr;
using automation::Dispatch;
using automation::Variant;

// Excel's constants used here.
constexpr std::int32_t xlWorksheet = -4167;
constexpr std::int32_t xlWBATWorksheet = -4167;  // XlWBATemplate: a book of one worksheet
constexpr std::int32_t xlTop = -4160;            // XlVAlign
constexpr std::int32_t xlMove = 2;               // XlPlacement: moves with its cell, keeps its size
constexpr std::int32_t msoFalse = 0;
constexpr std::int32_t msoTrue = -1;

std::string inQuotes(std::string_view s) {
    return "'" + std::string(s) + "'";
}

// The error values of cells (CVErr): the scode of VT_ERROR is
// 0x800A0000 plus these numbers.
struct CellError {
    std::int32_t number;
    const char* text;
};
constexpr CellError kCellErrors[] = {
    {2000, "#NULL!"},  {2007, "#DIV/0!"},   {2015, "#VALUE!"},   {2023, "#REF!"},
    {2029, "#NAME?"},  {2036, "#NUM!"},     {2042, "#N/A"},      {2043, "#GETTING_DATA"},
    {2045, "#SPILL!"}, {2047, "#BLOCKED!"}, {2048, "#UNKNOWN!"}, {2049, "#FIELD!"},
    {2050, "#CALC!"},
};
constexpr SCODE kCellErrorBase = static_cast<SCODE>(0x800A0000);

CellValue fromVariant(const Variant& value) {
    const VARIANT& v = value.raw();
    switch (v.vt) {
        case VT_EMPTY:
        case VT_NULL:
            return CellValue::makeEmpty();
        case VT_BSTR:
            return CellValue::makeText(Bstr::toUtf8(v.bstrVal));
        case VT_BOOL:
            return CellValue::makeLogical(v.boolVal != VARIANT_FALSE);
        case VT_DATE:
            return CellValue::makeDate(v.date);
        case VT_R8:
            return CellValue::makeNumber(v.dblVal);
        case VT_ERROR: {
            for (const CellError& e : kCellErrors)
                if (v.scode == kCellErrorBase + e.number) return CellValue::makeError(e.text);
            return CellValue::makeError("#N/A");
        }
        default: {
            // Other numbers (currency, integers, decimals) as doubles.
            Variant d;
            if (SUCCEEDED(::VariantChangeType(d.put(), const_cast<VARIANT*>(&v), 0, VT_R8)))
                return CellValue::makeNumber(d.raw().dblVal);
            return CellValue::makeText("#VALUE!");
        }
    }
}

// A text as Range.Value is to keep it. Excel takes a text written there as
// if it were typed into the cell: "1-2" and "SEPT2" would become dates,
// "00123" a number, "TRUE" a logical, "-x" a formula, "=" alone an error that
// refuses the whole block. Its text prefix, an apostrophe, keeps a text as
// written (the apostrophe itself is not kept, and shows in the formula bar
// only), whatever the cell's format and the user's locale.
Variant textVariant(const std::string& text) {
    return Variant::text(text.empty() ? text : "'" + text);
}

Variant toVariant(const CellValue& v) {
    switch (v.kind) {
        case CellValue::Kind::Empty:
            return Variant();
        case CellValue::Kind::Integer:
            return Variant::integer(static_cast<std::int32_t>(v.number));
        case CellValue::Kind::Number:
            return Variant::number(v.number);
        case CellValue::Kind::Logical:
            return Variant::logical(v.number != 0.0);
        case CellValue::Kind::Date:
            return Variant::date(v.number);
        case CellValue::Kind::Text:
            return textVariant(v.text);
        case CellValue::Kind::Error:
            for (const CellError& e : kCellErrors)
                if (v.text == e.text) return Variant::error(kCellErrorBase + e.number);
            return textVariant(v.text);
    }
    return Variant();
}

// "0.000" or "0,000" (three decimals in the user's notation) as the format
// code of Excel's NumberFormat, which is always written with a point: there
// "0,000" would mean a whole number with a thousands separator.
std::string excelFormatCode(const std::string& format) {
    if (format.size() >= 3 && format[0] == '0' && (format[1] == '.' || format[1] == ',') &&
        format.find_first_not_of('0', 2) == std::string::npos)
        return "0." + format.substr(2);
    return format;
}

std::int32_t toInt(const Variant& v, const char* what) {
    Variant i;
    if (FAILED(::VariantChangeType(i.put(), const_cast<VARIANT*>(&v.raw()), 0, VT_I4)))
        throw Error(std::string("Excel gave no number for ") + what);
    return static_cast<std::int32_t>(i.raw().lVal);
}

double toNumber(const Variant& v) {
    Variant d;
    if (FAILED(::VariantChangeType(d.put(), const_cast<VARIANT*>(&v.raw()), 0, VT_R8)))
        throw Error("Excel gave no number where it gives a position");
    return d.raw().dblVal;
}

std::string toText(const Variant& v) {
    if (v.type() == VT_BSTR) return Bstr::toUtf8(v.raw().bstrVal);
    Variant s;
    if (FAILED(::VariantChangeType(s.put(), const_cast<VARIANT*>(&v.raw()), 0, VT_BSTR))) return {};
    return Bstr::toUtf8(s.raw().bstrVal);
}

// The picture's size in points, Excel's unit for shapes: pixels at 96 per
// inch are 0.75 points each.
struct PointSize {
    double width;
    double height;
};

PointSize shownSize(const SheetPicture& picture) {
    constexpr double kLargest = 1e6;  // pixels; some 26 metres
    const auto fits = [&](double pixels) {
        return std::isfinite(pixels) && pixels > 0 && pixels <= kLargest;
    };
    if (!fits(picture.width) || !fits(picture.height))
        throw Error("The picture's size of " + std::to_string(picture.width) + " x " +
                    std::to_string(picture.height) + " pixels cannot be shown");
    return {picture.width * 0.75, picture.height * 0.75};
}

bool looksLikePng(const std::string& bytes) {
    static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
    return bytes.size() > kSignature.size() && bytes.starts_with(kSignature);
}

// A file of our own in the user's temporary folder holding the picture for
// Shapes.AddPicture, which takes pictures from files only. Its name is new
// (created exclusively, never one that was there); it is removed when this
// ends, whatever happened meanwhile.
class TemporaryPicture {
  public:
    explicit TemporaryPicture(const std::string& png) {
        wchar_t folder[MAX_PATH + 1] = {};
        const DWORD n = ::GetTempPathW(MAX_PATH + 1, folder);
        if (n == 0 || n > MAX_PATH)
            throw Error(
                "The picture could not be handed to Excel: Windows names no folder for "
                "temporary files");
        static std::atomic<unsigned> counter = 0;
        HANDLE file = INVALID_HANDLE_VALUE;
        for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
            path_ = std::wstring(folder, n) + L"rankora-picture-" +
                    std::to_wstring(::GetCurrentProcessId()) + L"-" +
                    std::to_wstring(::GetTickCount()) + L"-" + std::to_wstring(++counter) + L".png";
            file = ::CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY, nullptr);
            if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS &&
                ::GetLastError() != ERROR_ALREADY_EXISTS)
                break;
        }
        if (file == INVALID_HANDLE_VALUE) {
            const HRESULT hr = HRESULT_FROM_WIN32(::GetLastError());
            path_.clear();
            throw Error(
                "The picture could not be handed to Excel: no temporary file could be "
                "made in " +
                automation::utf8(folder) + " (" + automation::describeHresult(hr) + ")");
        }
        std::size_t done = 0;
        bool ok = true;
        while (ok && done < png.size()) {
            const DWORD chunk =
                static_cast<DWORD>(std::min<std::size_t>(png.size() - done, 1u << 30));
            DWORD written = 0;
            ok = ::WriteFile(file, png.data() + done, chunk, &written, nullptr) && written > 0;
            done += written;
        }
        const HRESULT hr = ok ? S_OK : HRESULT_FROM_WIN32(::GetLastError());
        ok = ::CloseHandle(file) && ok;
        if (!ok) {
            remove();
            throw Error(
                "The picture could not be handed to Excel: writing the temporary file "
                "failed (" +
                automation::describeHresult(hr) + ")");
        }
    }
    ~TemporaryPicture() { remove(); }
    TemporaryPicture(const TemporaryPicture&) = delete;
    TemporaryPicture& operator=(const TemporaryPicture&) = delete;

    std::string path() const { return automation::utf8(path_); }
    // Removes the file now (Excel has taken the picture in).
    void remove() {
        if (!path_.empty()) ::DeleteFileW(path_.c_str());
        path_.clear();
    }

  private:
    std::wstring path_;
};

// A diagram is named after its anchor, "Rankora diagram at Results!M1",
// and found again by that name: where it lies in points says little, since
// Excel's column widths follow the default font and the screen (the same
// book on another computer has its cells elsewhere).
const std::string kDiagramPrefix = "Rankora diagram at ";

std::string diagramName(const std::string& sheet, const std::string& anchor) {
    return kDiagramPrefix + sheet + "!" + anchor;
}

// Our diagrams anchored at the cell: by their names' cell (the sheet's name
// in them may be an old one, of a sheet renamed or copied since), or, as an
// earlier version of the link named them, by their title and their position
// in points (left, top).
std::vector<Dispatch> diagramsAt(const Dispatch& shapes, const std::string& anchor,
                                 const std::string& title, double left, double top) {
    std::vector<Dispatch> found;
    const std::int32_t count = toInt(shapes.get("Count"), "the number of shapes");
    for (std::int32_t i = 1; i <= count; ++i) {
        const Dispatch shape = shapes.object("Item", {Variant::integer(i)});
        const std::string name = toText(shape.get("Name"));
        const std::size_t bang = name.rfind('!');
        if (name.starts_with(kDiagramPrefix) && bang != std::string::npos &&
            name.compare(bang + 1, std::string::npos, anchor) == 0) {
            found.push_back(shape);
        } else if (!title.empty() && name == title &&
                   std::abs(toNumber(shape.get("Left")) - left) < 0.01 &&
                   std::abs(toNumber(shape.get("Top")) - top) < 0.01) {
            found.push_back(shape);
        }
    }
    return found;
}

// The most cells one Range.Value call takes or gives. A 32-bit Excel runs
// out of memory for a block far smaller than a 64-bit one takes (each cell is
// a VARIANT of 16 bytes with its text, copied more than once on the way); a
// part of 65,536 cells is about a megabyte, and the largest report (a details
// sheet of many groups) goes in a few dozen calls.
constexpr std::int64_t kLargestPart = 65536;

// The rectangle in bands of whole rows, each within kLargestPart cells (and
// one row at least).
std::vector<CellRange> bandsOf(const CellRange& range) {
    const std::int64_t cols = std::int64_t{range.lastCol} - range.firstCol + 1;
    const auto rowsEach = static_cast<std::int32_t>(std::max<std::int64_t>(1, kLargestPart / cols));
    std::vector<CellRange> bands;
    for (std::int32_t r = range.firstRow; r <= range.lastRow; r += rowsEach)
        bands.push_back(
            {range.firstCol, range.lastCol, r, std::min(range.lastRow, r + rowsEach - 1)});
    return bands;
}

// A band of the block with its values as Range.Value takes them.
struct BlockPart {
    CellRange range;
    Variant values;
};

// The values in parts, built before Excel is touched: a block that does not
// fit, or is too large for memory, changes nothing.
std::vector<BlockPart> valueParts(const CellRange& range, const ValueBlock& values) {
    checkBlockFits(range, values);
    std::vector<BlockPart> parts;
    for (const CellRange& band : bandsOf(range)) {
        const std::int32_t rows = band.lastRow - band.firstRow + 1;
        const std::int32_t cols = band.lastCol - band.firstCol + 1;
        const std::int32_t before = band.firstRow - range.firstRow;
        automation::VariantMatrix matrix(rows, cols);
        for (std::int32_t r = 1; r <= rows; ++r)
            for (std::int32_t c = 1; c <= cols; ++c)
                matrix.set(r, c, toVariant(values.at(before + r, c)).raw());
        parts.push_back({band, matrix.release()});
    }
    return parts;
}

// Writes the parts, then gives the whole rectangle the number format. The
// values go first: where Excel refuses them (a protected sheet, part of an
// array formula) the cells keep their formats. A block of several parts
// that fails after its first part says which cells it wrote before.
void writeCells(const ExcelSession& s, const CellRange& range, std::vector<BlockPart>& parts,
                const std::string& numberFormat) {
    for (std::size_t i = 0; i < parts.size(); ++i) {
        try {
            s.range(parts[i].range).put("Value", std::move(parts[i].values));
        } catch (const AutomationError& e) {
            if (i == 0) throw;
            const CellRange written{range.firstCol, range.lastCol, range.firstRow,
                                    parts[i].range.firstRow - 1};
            throw AutomationError(std::string(e.what()) + " (the cells " + rangeText(written) +
                                      " had been written before that)",
                                  e.hresult());
        }
    }
    s.range(range).put("NumberFormat", Variant::text(excelFormatCode(numberFormat)));
}

// The cells of a part of the block (counted from 1 at its top-left cell).
Dispatch partOf(const ExcelSession& s, const CellRange& range, const CellRange& part) {
    return s.range({range.firstCol + part.firstCol - 1, range.firstCol + part.lastCol - 1,
                    range.firstRow + part.firstRow - 1, range.firstRow + part.lastRow - 1});
}

// The parts' number formats (Excel's codes are written with a point, as the
// parts give them) and the wrapped areas merged.
void formatBlock(const ExcelSession& s, const CellRange& range, const BlockFormat& format) {
    for (const BlockFormat::Part& part : format.parts)
        partOf(s, range, part.cells).put("NumberFormat", Variant::text(part.code));
    for (const CellRange& area : format.wrapped) {
        const Dispatch cells = partOf(s, range, area);
        cells.put("MergeCells", Variant::logical(true));
        cells.put("WrapText", Variant::logical(true));
        cells.put("VerticalAlignment", Variant::integer(xlTop));
    }
}

// Excel's ColumnWidth counts characters of the standard font, as the format
// does; a run of columns of one width in one call.
void setColumnWidths(const ExcelSession& s, const CellRange& range, const BlockFormat& format) {
    const auto count = static_cast<std::int32_t>(format.columnWidths.size());
    for (std::int32_t c = 0; c < count;) {
        const double width = format.columnWidths[static_cast<std::size_t>(c)];
        std::int32_t last = c;
        while (last + 1 < count && format.columnWidths[static_cast<std::size_t>(last + 1)] == width)
            ++last;
        if (width > 0)
            partOf(s, range, {c + 1, last + 1, 1, 1})
                .put("ColumnWidth", Variant::number(std::min(width, 255.0)));
        c = last + 1;
    }
}

// Reads the rectangle's values band by band.
DenseValueBlock readBlock(const ExcelSession& s, const CellRange& range) {
    DenseValueBlock block(range.lastRow - range.firstRow + 1, range.lastCol - range.firstCol + 1);
    for (const CellRange& band : bandsOf(range)) {
        const Variant value = s.range(band).get("Value");
        const std::int32_t rows = band.lastRow - band.firstRow + 1;
        const std::int32_t cols = band.lastCol - band.firstCol + 1;
        const std::int32_t before = band.firstRow - range.firstRow;
        if ((value.type() & VT_ARRAY) == 0) {
            // One cell comes as its value.
            if (rows != 1 || cols != 1)
                throw Error("Excel gave one value for the cells " + rangeText(band));
            block.set(before + 1, 1, fromVariant(value));
            continue;
        }
        const automation::VariantMatrixView view(value.raw());
        if (view.rows() != rows || view.cols() != cols)
            throw Error("Excel gave a block of the wrong size for " + rangeText(band));
        for (std::int32_t r = 1; r <= rows; ++r)
            for (std::int32_t c = 1; c <= cols; ++c)
                block.set(before + r, c, fromVariant(view.at(r, c)));
    }
    return block;
}

// One operation against Excel in the session, attached first, with every
// failure turned into an Error that says what could not be done and why.
// When Excel went away the session lets go of it, so the next operation
// attaches afresh.
template <class F>
auto inSession(ExcelSession& s, const std::string& action, F& steps)
    -> std::invoke_result_t<F&, ExcelSession&> {
    try {
        s.ensureAttached();
        return steps(s);
    } catch (const AutomationError& e) {
        if (automation::isDisconnected(e.hresult())) {
            s.drop();
            throw Error(
                "The connection to Excel was lost during the operation. Start Excel again "
                "if it was closed; the next command attaches to it.");
        }
        throw Error("Excel could not " + action + ": " + e.what());
    }
}

// An operation handed to the link's thread, as the caller waits for it.
struct PendingCall {
    PendingCall() : done(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        if (done == nullptr) throw Error("Excel could not be asked: Windows gave no event");
    }
    ~PendingCall() { ::CloseHandle(done); }
    PendingCall(const PendingCall&) = delete;
    PendingCall& operator=(const PendingCall&) = delete;

    void finish() {
        finished = true;
        ::SetEvent(done);
    }

    HANDLE done;
    std::atomic<bool> finished = false;
    std::exception_ptr error;
};

template <class R>
struct Pending : PendingCall {
    std::optional<R> result;
};
template <>
struct Pending<void> : PendingCall {};

// How long a call may take before the caller's waiter is asked to wait for
// it (the caller does nothing else meanwhile).
constexpr DWORD kQuietWaitMilliseconds = 250;

class ExcelBackend final : public SpreadsheetBackend {
  public:
    explicit ExcelBackend(SlowAnswerWaiter waiter)
        : waiter_(std::move(waiter)), thread_(std::make_unique<ExcelThread>()) {}

    void connect() override {
        run("attach", [](ExcelSession&) {});
    }

    void disconnect() override {
        // Not waited for: letting go of an Excel that does not answer would
        // hold up the caller.
        if (thread_ && !inCall_) thread_->post([](ExcelSession& s) { s.drop(); });
    }

    std::vector<std::string> books() override {
        return run("list the open workbooks", [](ExcelSession& s) {
            const Dispatch workbooks = s.app().object("Workbooks");
            const std::int32_t n = toInt(workbooks.get("Count"), "the number of workbooks");
            std::vector<std::string> names;
            for (std::int32_t i = 1; i <= n; ++i)
                names.push_back(
                    toText(workbooks.object("Item", {Variant::integer(i)}).get("Name")));
            return names;
        });
    }

    std::string activeBook() override {
        return run("tell the active workbook",
                   [](ExcelSession& s) { return toText(s.activeWorkbook().get("Name")); });
    }

    std::vector<SheetInfo> sheets() override {
        return run("list the sheets", [](ExcelSession& s) {
            const Dispatch book = s.activeWorkbook();
            // Worksheets are the sheets with cells; the others (chart sheets)
            // are in Sheets only.
            std::set<std::string> worksheets;
            const Dispatch ws = book.object("Worksheets");
            const std::int32_t nw = toInt(ws.get("Count"), "the number of worksheets");
            for (std::int32_t i = 1; i <= nw; ++i)
                worksheets.insert(toText(ws.object("Item", {Variant::integer(i)}).get("Name")));
            const Dispatch all = book.object("Sheets");
            const std::int32_t n = toInt(all.get("Count"), "the number of sheets");
            std::vector<SheetInfo> out;
            for (std::int32_t i = 1; i <= n; ++i) {
                const std::string name =
                    toText(all.object("Item", {Variant::integer(i)}).get("Name"));
                out.push_back({name, worksheets.count(name) > 0});
            }
            return out;
        });
    }

    std::string activeSheet() override {
        return run("tell the active sheet",
                   [](ExcelSession& s) { return toText(s.activeSheet().get("Name")); });
    }

    void activateBook(const std::string& name) override {
        run("activate the workbook " + inQuotes(name), [name](ExcelSession& s) {
            const Dispatch workbooks = s.app().object("Workbooks");
            Dispatch book;
            try {
                book = workbooks.object("Item", {Variant::text(name)});
            } catch (const AutomationError& e) {
                if (automation::isDisconnected(e.hresult())) throw;
                throw Error("There is no open workbook named " + inQuotes(name) + " in Excel");
            }
            book.call("Activate");
        });
    }

    void activateSheet(const std::string& name) override {
        run("activate the sheet " + inQuotes(name), [name](ExcelSession& s) {
            const Dispatch book = s.activeWorkbook();
            Dispatch sheet;
            try {
                sheet = book.object("Sheets").object("Item", {Variant::text(name)});
            } catch (const AutomationError& e) {
                if (automation::isDisconnected(e.hresult())) throw;
                throw Error("There is no sheet named " + inQuotes(name) + " in the workbook " +
                            inQuotes(toText(book.get("Name"))));
            }
            sheet.call("Activate");
        });
    }

    void addBook() override {
        // From the one-worksheet template, whatever number of sheets the
        // user's Excel gives a new workbook: the report goes on that sheet.
        run("create a new workbook", [](ExcelSession& s) {
            s.app().object("Workbooks").call("Add", {Variant::integer(xlWBATWorksheet)});
        });
    }

    std::string addSheetLast() override {
        return run("add a sheet", [](ExcelSession& s) {
            const Dispatch book = s.activeWorkbook();
            const Dispatch sheets = book.object("Sheets");
            const std::int32_t n = toInt(sheets.get("Count"), "the number of sheets");
            Variant last = sheets.get("Item", {Variant::integer(n)});
            // Worksheets.Add(Before, After, Count, Type): after the last
            // sheet of any kind, one worksheet.
            book.object("Worksheets")
                .call("Add", {Variant::missing(), last, Variant::missing(),
                              Variant::integer(xlWorksheet)});
            // The new sheet is the active one.
            return toText(s.activeSheet().get("Name"));
        });
    }

    void renameActiveSheet(const std::string& name) override {
        run("name the sheet " + inQuotes(name),
            [name](ExcelSession& s) { s.activeSheet().put("Name", Variant::text(name)); });
    }

    CellRange usedRange() override {
        return run("find the used cells", [](ExcelSession& s) {
            const Dispatch used = s.usedRange();
            const std::int32_t row = toInt(used.get("Row"), "the first used row");
            const std::int32_t col = toInt(used.get("Column"), "the first used column");
            const std::int32_t rows =
                toInt(used.object("Rows").get("Count"), "the number of used rows");
            const std::int32_t cols =
                toInt(used.object("Columns").get("Count"), "the number of used columns");
            // An empty sheet gives A1 as its used range.
            if (rows == 1 && cols == 1 && used.get("Value").type() == VT_EMPTY) return CellRange{};
            return CellRange{col, col + cols - 1, row, row + rows - 1};
        });
    }

    DenseValueBlock readRange(const CellRange& range) override {
        return run("read the cells " + rangeText(range),
                   [range](ExcelSession& s) { return readBlock(s, range); });
    }

    void writeRange(const CellRange& range, const ValueBlock& values,
                    const BlockFormat& format) override {
        run("write the cells " + rangeText(range),
            [range, parts = valueParts(range, values), format](ExcelSession& s) mutable {
                writeCells(s, range, parts, format.numberFormat);
                formatBlock(s, range, format);
                setColumnWidths(s, range, format);
            });
    }

    LinkCapabilities capabilities() const override {
        LinkCapabilities c;
        c.placesPictures = true;
        c.formatsBlocks = true;
        return c;
    }

    void writeRangeWithPicture(const CellRange& range, const ValueBlock& values,
                               const BlockFormat& format, const SheetPicture& picture) override {
        std::vector<BlockPart> parts = valueParts(range, values);
        if (!looksLikePng(picture.png))
            throw Error("The picture could not be read: it is not a PNG image");
        if (picture.col < 1 || picture.col > kMaxSheetColumns || picture.row < 1 ||
            picture.row > kMaxSheetRows)
            throw Error("The picture's cell lies beyond the last cell of the sheet");
        const PointSize size = shownSize(picture);
        const std::string anchorText = cellAddress(picture.col, picture.row);
        run("write the cells " + rangeText(range) + " with the picture at " + anchorText,
            [range, parts = std::move(parts), format, picture, size,
             anchorText](ExcelSession& s) mutable {
                // The columns first: the picture's place follows their widths.
                setColumnWidths(s, range, format);
                const Dispatch sheet = s.activeSheet();
                // A sheet without cells is refused before anything changes.
                s.range(range);
                // The picture's top-left corner on the anchor cell's, in points
                // from the sheet's top-left corner.
                const Dispatch anchor = sheet.object("Range", {Variant::text(anchorText)});
                const Variant left = anchor.get("Left");
                const Variant top = anchor.get("Top");
                // A diagram of ours from an earlier save at this cell (or at the
                // column replacesCol of its row) is replaced once the new one and
                // the values are in place.
                const Dispatch shapes = sheet.object("Shapes");
                std::vector<Dispatch> earlier =
                    diagramsAt(shapes, anchorText, picture.name, toNumber(left), toNumber(top));
                if (picture.replacesCol > 0 && picture.replacesCol <= kMaxSheetColumns) {
                    const std::string beforeText = cellAddress(picture.replacesCol, picture.row);
                    const Dispatch before = sheet.object("Range", {Variant::text(beforeText)});
                    for (Dispatch& old :
                         diagramsAt(shapes, beforeText, picture.name, toNumber(before.get("Left")),
                                    toNumber(before.get("Top"))))
                        earlier.push_back(std::move(old));
                }
                const std::string name = diagramName(toText(sheet.get("Name")), anchorText);

                // The sheet changes from here: the picture is added, and deleted
                // again when anything after it fails, so a failure leaves neither
                // the picture nor the values (the values go last).
                Dispatch shape;
                {
                    TemporaryPicture file(picture.png);
                    shape = Dispatch(
                        shapes
                            .call("AddPicture",
                                  {Variant::text(file.path()), Variant::integer(msoFalse),
                                   Variant::integer(msoTrue), left, top,
                                   Variant::number(size.width), Variant::number(size.height)})
                            .dispatch());
                }
                if (!shape) throw Error("Excel gave no picture back from Shapes.AddPicture");
                try {
                    shape.put("AlternativeText", Variant::text(picture.description));
                    shape.put("Placement", Variant::integer(xlMove));
                    writeCells(s, range, parts, format.numberFormat);
                    formatBlock(s, range, format);
                    for (const Dispatch& old : earlier) old.call("Delete");
                    // Named last, when no earlier picture holds the name.
                    shape.put("Name", Variant::text(name));
                } catch (...) {
                    try {
                        shape.call("Delete");
                    } catch (...) {
                        // Excel went away; the first failure is the one to tell.
                    }
                    throw;
                }
            });
    }

  private:
    // Runs one operation on the link's thread and waits for it: quietly for a
    // moment, then as the waiter says. A wait given up leaves the thread to
    // finish the call whenever Excel answers; the next operation starts a
    // thread of its own and attaches afresh. `steps` owns what it uses.
    template <class F>
    auto run(const std::string& action, F steps) -> std::invoke_result_t<F&, ExcelSession&> {
        using R = std::invoke_result_t<F&, ExcelSession&>;
        if (inCall_)
            throw Error("Excel could not " + action +
                        ": Rankora is still waiting for Excel to answer an earlier request");
        // Excel answers one call at a time: while the one given up is not
        // answered, another would only wait behind it.
        if (givenUp_ && !givenUp_->finished)
            throw Error("Excel could not " + action + ": it has still not answered when asked to " +
                        givenUpAction_ + ". Finish what it shows there, then try again.");
        givenUp_.reset();
        inCall_ = true;
        const struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{inCall_};
        if (!thread_) thread_ = std::make_unique<ExcelThread>();
        auto call = std::make_shared<Pending<R>>();
        thread_->post([call, action, steps = std::move(steps)](ExcelSession& s) mutable {
            try {
                if constexpr (std::is_void_v<R>)
                    inSession(s, action, steps);
                else
                    call->result.emplace(inSession(s, action, steps));
            } catch (...) {
                call->error = std::current_exception();
            }
            call->finish();
        });
        waitFor(call, action);
        if (call->error) std::rethrow_exception(call->error);
        if constexpr (!std::is_void_v<R>) return std::move(*call->result);
    }

    void waitFor(const std::shared_ptr<PendingCall>& call, const std::string& action) {
        if (::WaitForSingleObject(call->done, kQuietWaitMilliseconds) == WAIT_OBJECT_0) return;
        if (!waiter_ || waiter_(action, [&call] { return call->finished.load(); }) ||
            call->finished) {
            ::WaitForSingleObject(call->done, INFINITE);
            return;
        }
        thread_->abandon();
        thread_.reset();
        givenUp_ = call;
        givenUpAction_ = action;
        throw Error("Excel did not answer, and Rankora stopped waiting for it to " + action +
                    ". Excel may be showing a dialog or calculating: finish there, then try "
                    "again. What was asked may still be done when Excel answers.");
    }

    SlowAnswerWaiter waiter_;
    std::unique_ptr<ExcelThread> thread_;
    bool inCall_ = false;
    // The call last given up while Excel held it, until Excel answers it.
    std::shared_ptr<PendingCall> givenUp_;
    std::string givenUpAction_;
};

}  // namespace

std::shared_ptr<SpreadsheetBackend> makeExcelBackend(SlowAnswerWaiter waiter) {
    return std::make_shared<ExcelBackend>(std::move(waiter));
}

}  // namespace rankora
