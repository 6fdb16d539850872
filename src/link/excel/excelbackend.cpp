#include "link/excel/excelbackend.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <set>
#include <string_view>

#include "core/error.h"
#include "link/conversions.h"
#include "link/excel/automation.h"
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
constexpr std::int32_t xlMove = 2;  // XlPlacement: moves with its cell, keeps its size
constexpr std::int32_t msoFalse = 0;
constexpr std::int32_t msoTrue = -1;

std::string inQuotes(std::string_view s) {
    return "'" + std::string(s) + "'";
}

std::string rangeText(const CellRange& r) {
    return cellAddress(r.firstCol, r.firstRow) + ":" + cellAddress(r.lastCol, r.lastRow);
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

class ExcelBackend final : public SpreadsheetBackend {
  public:
    ExcelBackend() = default;

    ~ExcelBackend() override { app_ = Dispatch(); }

    void connect() override {
        run("attach", [] {});
    }

    void disconnect() override { app_ = Dispatch(); }

    std::vector<std::string> books() override {
        return run("list the open workbooks", [&] {
            const Dispatch workbooks = app_.object("Workbooks");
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
                   [&] { return toText(activeWorkbook().get("Name")); });
    }

    std::vector<SheetInfo> sheets() override {
        return run("list the sheets", [&] {
            const Dispatch book = activeWorkbook();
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
                   [&] { return toText(activeSheetObject().get("Name")); });
    }

    void activateBook(const std::string& name) override {
        run("activate the workbook " + inQuotes(name), [&] {
            const Dispatch workbooks = app_.object("Workbooks");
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
        run("activate the sheet " + inQuotes(name), [&] {
            const Dispatch book = activeWorkbook();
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
        run("create a new workbook",
            [&] { app_.object("Workbooks").call("Add", {Variant::missing()}); });
    }

    std::string addSheetLast() override {
        return run("add a sheet", [&] {
            const Dispatch book = activeWorkbook();
            const Dispatch sheets = book.object("Sheets");
            const std::int32_t n = toInt(sheets.get("Count"), "the number of sheets");
            Variant last = sheets.get("Item", {Variant::integer(n)});
            // Worksheets.Add(Before, After, Count, Type): after the last
            // sheet of any kind, one worksheet.
            book.object("Worksheets")
                .call("Add", {Variant::missing(), last, Variant::missing(),
                              Variant::integer(xlWorksheet)});
            // The new sheet is the active one.
            return toText(activeSheetObject().get("Name"));
        });
    }

    void renameActiveSheet(const std::string& name) override {
        run("name the sheet " + inQuotes(name),
            [&] { activeSheetObject().put("Name", Variant::text(name)); });
    }

    CellRange usedRange() override {
        return run("find the used cells", [&] {
            const Dispatch used = activeSheetObject().object("UsedRange");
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
        return run("read the cells " + rangeText(range), [&] {
            const Dispatch cells = rangeObject(range);
            const Variant value = cells.get("Value");
            const std::int32_t rows = range.lastRow - range.firstRow + 1;
            const std::int32_t cols = range.lastCol - range.firstCol + 1;
            DenseValueBlock block(rows, cols);
            if ((value.type() & VT_ARRAY) == 0) {
                // One cell comes as its value.
                if (rows != 1 || cols != 1)
                    throw Error("Excel gave one value for the cells " + rangeText(range));
                block.set(1, 1, fromVariant(value));
                return block;
            }
            const automation::VariantMatrixView view(value.raw());
            if (view.rows() != rows || view.cols() != cols)
                throw Error("Excel gave a block of the wrong size for " + rangeText(range));
            for (std::int32_t r = 1; r <= rows; ++r)
                for (std::int32_t c = 1; c <= cols; ++c)
                    block.set(r, c, fromVariant(view.at(r, c)));
            return block;
        });
    }

    void writeRange(const CellRange& range, const ValueBlock& values,
                    const std::string& numberFormat) override {
        Variant block = valueMatrix(range, values);
        run("write the cells " + rangeText(range),
            [&] { writeCells(rangeObject(range), std::move(block), numberFormat); });
    }

    LinkCapabilities capabilities() const override {
        LinkCapabilities c;
        c.placesPictures = true;
        return c;
    }

    void writeRangeWithPicture(const CellRange& range, const ValueBlock& values,
                               const std::string& numberFormat,
                               const SheetPicture& picture) override {
        Variant block = valueMatrix(range, values);
        if (!looksLikePng(picture.png))
            throw Error("The picture could not be read: it is not a PNG image");
        if (picture.col < 1 || picture.col > kMaxSheetColumns || picture.row < 1 ||
            picture.row > kMaxSheetRows)
            throw Error("The picture's cell lies beyond the last cell of the sheet");
        const PointSize size = shownSize(picture);
        const std::string anchorText = cellAddress(picture.col, picture.row);
        run("write the cells " + rangeText(range) + " with the picture at " + anchorText, [&] {
            const Dispatch sheet = activeSheetObject();
            const Dispatch cells = rangeObject(range);
            // The picture's top-left corner on the anchor cell's, in points
            // from the sheet's top-left corner.
            const Dispatch anchor = sheet.object("Range", {Variant::text(anchorText)});
            const Variant left = anchor.get("Left");
            const Variant top = anchor.get("Top");
            // A picture of ours from an earlier save at this cell (or at the
            // column replacesCol of its row) is replaced once the new one and
            // the values are in place.
            std::vector<Dispatch> earlier =
                picturesAt(sheet.object("Shapes"), picture.name, toNumber(left), toNumber(top));
            if (picture.replacesCol > 0 && picture.replacesCol <= kMaxSheetColumns) {
                const Dispatch before = sheet.object(
                    "Range", {Variant::text(cellAddress(picture.replacesCol, picture.row))});
                for (Dispatch& old :
                     picturesAt(sheet.object("Shapes"), picture.name, toNumber(before.get("Left")),
                                toNumber(before.get("Top"))))
                    earlier.push_back(std::move(old));
            }

            // The sheet changes from here: the picture is added, and deleted
            // again when anything after it fails, so a failure leaves neither
            // the picture nor the values (the values go last).
            Dispatch shape;
            {
                TemporaryPicture file(picture.png);
                shape =
                    Dispatch(sheet.object("Shapes")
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
                writeCells(cells, std::move(block), numberFormat);
                for (const Dispatch& old : earlier) old.call("Delete");
                // Named last, when no earlier picture holds the name.
                if (!picture.name.empty()) shape.put("Name", Variant::text(picture.name));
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
    // The shapes named so whose top-left corner lies at (left, top), in points.
    static std::vector<Dispatch> picturesAt(const Dispatch& shapes, const std::string& name,
                                            double left, double top) {
        std::vector<Dispatch> found;
        if (name.empty()) return found;
        const std::int32_t count = toInt(shapes.get("Count"), "the number of shapes");
        for (std::int32_t i = 1; i <= count; ++i) {
            const Dispatch shape = shapes.object("Item", {Variant::integer(i)});
            if (toText(shape.get("Name")) != name) continue;
            if (std::abs(toNumber(shape.get("Left")) - left) < 0.01 &&
                std::abs(toNumber(shape.get("Top")) - top) < 0.01)
                found.push_back(shape);
        }
        return found;
    }

    // The values as Range.Value takes them, built before Excel is touched: a
    // block that does not fit, or is too large for memory, changes nothing.
    static Variant valueMatrix(const CellRange& range, const ValueBlock& values) {
        checkBlockFits(range, values);
        const std::int32_t rows = values.rows();
        const std::int32_t cols = values.cols();
        automation::VariantMatrix matrix(rows, cols);
        for (std::int32_t r = 1; r <= rows; ++r)
            for (std::int32_t c = 1; c <= cols; ++c)
                matrix.set(r, c, toVariant(values.at(r, c)).raw());
        return matrix.release();
    }

    static void writeCells(const Dispatch& cells, Variant block, const std::string& numberFormat) {
        // The values go first: where Excel refuses them (a protected
        // sheet, part of an array formula) the cells keep their formats.
        cells.put("Value", std::move(block));
        cells.put("NumberFormat", Variant::text(excelFormatCode(numberFormat)));
    }

    // Runs one operation against Excel, attached first, and turns every
    // failure into an Error that says what could not be done and why. When
    // Excel went away the connection is dropped, so the next operation
    // attaches afresh.
    template <class F>
    auto run(const std::string& action, F&& steps) -> decltype(steps()) {
        try {
            ensureAttached();
            return steps();
        } catch (const AutomationError& e) {
            if (automation::isDisconnected(e.hresult())) {
                app_ = Dispatch();
                throw Error(
                    "The connection to Excel was lost during the operation. Start Excel again "
                    "if it was closed; the next command attaches to it.");
            }
            throw Error("Excel could not " + action + ": " + e.what());
        }
    }

    void ensureAttached() {
        if (app_) {
            try {
                app_.get("Name");
                return;
            } catch (const AutomationError& e) {
                if (!automation::isDisconnected(e.hresult())) throw;
                app_ = Dispatch();
            }
        }
        attach();
    }

    void attach() {
        const std::wstring progId = automation::wide(kExcelProgId);
        CLSID clsid{};
        if (FAILED(::CLSIDFromProgID(progId.c_str(), &clsid)))
            throw Error(
                "Excel is not installed on this computer (no program is registered as "
                "Excel.Application); use the workbook-files link instead");
        ComPtr<IUnknown> unknown;
        const HRESULT hr = ::GetActiveObject(clsid, nullptr, unknown.put());
        if (FAILED(hr) || !unknown)
            throw Error(std::string("Unable to retrieve a pointer to a running object registered "
                                    "with OLE for ") +
                        kExcelProgId + "/" + kExcelClsid +
                        ". Start Excel and open the workbook first, then try again");
        ComPtr<IDispatch> dispatch;
        const HRESULT q =
            unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(dispatch.put()));
        if (FAILED(q) || !dispatch)
            throw Error("The running Excel.Application offers no automation interface (" +
                        automation::describeHresult(q) + ")");
        app_ = Dispatch(std::move(dispatch));
    }

    Dispatch activeWorkbook() {
        const ComPtr<IDispatch> book = app_.get("ActiveWorkbook").dispatch();
        if (!book) throw Error("No workbook is open in Excel; open or create one there first");
        return Dispatch(book);
    }

    Dispatch activeSheetObject() {
        const ComPtr<IDispatch> sheet = activeWorkbook().get("ActiveSheet").dispatch();
        if (!sheet) throw Error("Excel shows no active sheet");
        return Dispatch(sheet);
    }

    Dispatch rangeObject(const CellRange& range) {
        if (range.empty() || range.firstCol < 1 || range.firstRow < 1 ||
            range.lastCol > kMaxSheetColumns || range.lastRow > kMaxSheetRows)
            throw Error("The cell range " + rangeText(range) + " is not on a sheet");
        return activeSheetObject().object("Range", {Variant::text(rangeText(range))});
    }

    automation::ComThread thread_;
    Dispatch app_;
};

}  // namespace

std::shared_ptr<SpreadsheetBackend> makeExcelBackend() {
    return std::make_shared<ExcelBackend>();
}

}  // namespace rankora
