// The backend contract over the Excel stand-in (excel_standin.cpp), reached
// over COM as Excel is (the Windows build, under Wine). Books are made and
// looked at through the stand-in's automation, as a macro would, not through
// the link.

#include <cmath>
#include <cstdlib>
#include <tuple>

#include "../backend_contract.h"
#include "link/commands.h"
#include "link/conversions.h"
#include "link/excel/automation.h"
#include "link/excel/excelbackend.h"
#include "standin.h"

namespace rankora::testing {
namespace {

using automation::Dispatch;
using automation::Variant;

constexpr std::int32_t xlWorksheet = -4167;
constexpr std::int32_t xlChart = -4109;
constexpr std::int32_t xlFreeFloating = 3;
// A cell's error value (CVErr) is VT_ERROR with this plus Excel's number.
constexpr SCODE kCellErrorBase = static_cast<SCODE>(0x800A0000);

bool isTrue(const Variant& v) {
    return v.type() == VT_BOOL && v.raw().boolVal != VARIANT_FALSE;
}

Variant variantOf(const CellValue& v) {
    switch (v.kind) {
        case CellValue::Kind::Empty:
            return Variant();
        case CellValue::Kind::Number:
        case CellValue::Kind::Integer:
            return Variant::number(v.number);
        case CellValue::Kind::Text:
            // As a macro writes a text that is to stay one (Excel takes a
            // text as if typed: "  12  " would be a number).
            return Variant::text("'" + v.text);
        case CellValue::Kind::Logical:
            return Variant::logical(v.number != 0);
        case CellValue::Kind::Date:
            return Variant::date(v.number);
        case CellValue::Kind::Error:
            if (v.text == "#DIV/0!") return Variant::error(kCellErrorBase + 2007);
            if (v.text == "#N/A") return Variant::error(kCellErrorBase + 2042);
            break;
    }
    throw std::runtime_error("no cell value for " + v.text);
}

CellValue valueOf(const Variant& v) {
    switch (v.type()) {
        case VT_EMPTY:
            return {};
        case VT_BSTR:
            return CellValue::makeText(textOf(v));
        case VT_ERROR:
            if (v.raw().scode == kCellErrorBase + 2007) return CellValue::makeError("#DIV/0!");
            return CellValue::makeError("#N/A");
        default:
            return CellValue::makeNumber(numberOf(v));
    }
}

class ExcelUnderTest final : public BackendUnderTest {
  public:
    std::shared_ptr<SpreadsheetBackend> backend() override { return backend_; }

    std::string makeBook(const std::string& name, const BookContents& contents) override {
        Dispatch book = excel_.addBook(name);
        const Dispatch sheets = book.object("Sheets");
        for (std::size_t i = 0; i < contents.sheets.size(); ++i) {
            const SheetContents& s = contents.sheets[i];
            Dispatch sheet;
            if (i == 0) {
                if (s.chart) throw std::runtime_error("a book begins with a worksheet here");
                sheet = sheets.object("Item", {Variant::integer(1)});
            } else {
                const Variant last =
                    sheets.get("Item", {Variant::integer(static_cast<std::int32_t>(i))});
                sheet = sheets.object("Add", {Variant::missing(), last, Variant::missing(),
                                              Variant::integer(s.chart ? xlChart : xlWorksheet)});
            }
            sheet.put("Name", Variant::text(s.name));
            for (const auto& [address, value] : s.cells)
                sheet.object("Range", {Variant::text(address)}).put("Value", variantOf(value));
        }
        sheets.object("Item", {Variant::text(contents.active)}).call("Activate");
        return name;
    }

    DenseValueBlock cells(const std::string& book, const std::string& sheet,
                          const CellRange& range) override {
        const Dispatch s = sheetOf(book, sheet);
        DenseValueBlock out(range.lastRow - range.firstRow + 1, range.lastCol - range.firstCol + 1);
        for (std::int32_t r = 1; r <= out.rows(); ++r)
            for (std::int32_t c = 1; c <= out.cols(); ++c)
                out.set(
                    r, c,
                    valueOf(s.object("Range", {Variant::text(cellAddress(range.firstCol + c - 1,
                                                                         range.firstRow + r - 1))})
                                .get("Value")));
        return out;
    }

    std::string numberFormat(const std::string& book, const std::string& sheet, std::int32_t col,
                             std::int32_t row) override {
        return textOf(sheetOf(book, sheet)
                          .object("Range", {Variant::text(cellAddress(col, row))})
                          .get("NumberFormat"));
    }

    double columnWidth(const std::string& book, const std::string& sheet,
                       std::int32_t col) override {
        return numberOf(sheetOf(book, sheet)
                            .object("Range", {Variant::text(cellAddress(col, 1))})
                            .get("ColumnWidth"));
    }

    bool wrappedArea(const std::string& book, const std::string& sheet,
                     const CellRange& area) override {
        const Dispatch cells =
            sheetOf(book, sheet).object("Range", {Variant::text(rangeText(area))});
        return isTrue(cells.get("MergeCells")) && isTrue(cells.get("WrapText"));
    }

    std::vector<PictureSeen> pictures(const std::string& book, const std::string& sheet) override {
        const Dispatch s = sheetOf(book, sheet);
        const Dispatch shapes = s.object("Shapes");
        std::vector<PictureSeen> out;
        const auto count = static_cast<std::int32_t>(numberOf(shapes.get("Count")));
        for (std::int32_t i = 1; i <= count; ++i) {
            const Dispatch shape = shapes.object("Item", {Variant::integer(i)});
            PictureSeen p;
            p.name = textOf(shape.get("Name"));
            p.description = textOf(shape.get("AlternativeText"));
            p.movesWithCell = numberOf(shape.get("Placement")) != xlFreeFloating;
            const double left = numberOf(shape.get("Left"));
            const double top = numberOf(shape.get("Top"));
            const std::int32_t col = cornerAt(s, left, kMaxSheetColumns, true);
            const std::int32_t row = cornerAt(s, top, kMaxSheetRows, false);
            if (col > 0 && row > 0) {
                p.col = col;
                p.row = row;
            }
            // Points, 72 to the inch.
            p.width = numberOf(shape.get("Width")) * 96.0 / 72.0;
            p.height = numberOf(shape.get("Height")) * 96.0 / 72.0;
            std::tie(p.imageWidth, p.imageHeight) =
                pngSize(bytesOf(shape.get("StandInPictureBytes")));
            out.push_back(p);
        }
        return out;
    }

    // Excel's column widths follow the font and the screen: the link names
    // its pictures after their anchors, to find them by name.
    std::string pictureName(const SheetPicture& picture, const std::string& sheet) override {
        return "Rankora diagram at " + sheet + "!" + cellAddress(picture.col, picture.row);
    }

    std::string refuseWrites(const std::string& book, const std::string& sheet) override {
        sheetOf(book, sheet).call("Protect");
        return "on a protected sheet";
    }

  private:
    Dispatch sheetOf(const std::string& book, const std::string& sheet) {
        return excel_.app()
            .object("Workbooks")
            .object("Item", {Variant::text(book)})
            .object("Sheets")
            .object("Item", {Variant::text(sheet)});
    }

    // The column (or row) whose left (top) edge is at this many points; 0
    // when none is. The edges grow with the column, so they are searched.
    static std::int32_t cornerAt(const Dispatch& sheet, double points, std::int32_t last,
                                 bool columns) {
        const auto edge = [&](std::int32_t i) {
            const Dispatch cell = sheet.object(
                "Range", {Variant::text(columns ? cellAddress(i, 1) : cellAddress(1, i))});
            return numberOf(cell.get(columns ? "Left" : "Top"));
        };
        std::int32_t lo = 1;
        std::int32_t hi = last;
        while (lo < hi) {
            const std::int32_t mid = lo + (hi - lo + 1) / 2;
            if (edge(mid) <= points + 0.005)
                lo = mid;
            else
                hi = mid - 1;
        }
        return std::abs(edge(lo) - points) < 0.005 ? lo : 0;
    }

    ExcelStandIn excel_;
    std::shared_ptr<SpreadsheetBackend> backend_ = makeExcelBackend();
};

std::unique_ptr<BackendUnderTest> makeExcelUnderTest(std::string& whyNot) {
    if (realExcelInstalled()) {
        whyNot = "a real Excel is installed here; the stand-in tests run under Wine";
        return nullptr;
    }
    return std::make_unique<ExcelUnderTest>();
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Link, BackendContract,
                         ::testing::Values(BackendKind{"excel", makeExcelUnderTest}), backendName);

}  // namespace rankora::testing
