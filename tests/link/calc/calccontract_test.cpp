// The backend contract over a running LibreOffice Calc (the headless office
// scripts/office-test.sh starts; without it the cases are skipped). Books are
// .xlsx files written by libxlsxwriter and loaded into the office; what a book
// holds is seen through UNO directly.

#include <com/sun/star/awt/Point.hpp>
#include <com/sun/star/awt/Size.hpp>
#include <com/sun/star/drawing/XShape.hpp>
#include <com/sun/star/graphic/XGraphic.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/sheet/XCellAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/text/XTextRange.hpp>

#include <unistd.h>

#include "../backend_contract.h"
#include "../xlsxbook.h"
#include "office.h"

namespace rankora::testing {
namespace {

namespace fs = std::filesystem;

// css::sheet::FormulaResult::STRING, the result type of a formula giving a text.
constexpr sal_Int32 kFormulaGivesText = 2;

template <class T>
T property(const Reference<css::uno::XInterface>& object, const char* name) {
    T value{};
    const Reference<css::beans::XPropertySet> props(object, UNO_QUERY_THROW);
    props->getPropertyValue(rtl::OUString::createFromAscii(name)) >>= value;
    return value;
}

class CalcUnderTest final : public BackendUnderTest {
  public:
    explicit CalcUnderTest(const std::string& connection)
        : office_(connection), backend_(makeCalcBackend(connection)) {
        office_.closeAll();
        dir_ = fs::temp_directory_path() / ("rankora-calc-contract-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    ~CalcUnderTest() override {
        office_.closeAll();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    std::shared_ptr<SpreadsheetBackend> backend() override { return backend_; }

    std::string makeBook(const std::string& name, const BookContents& contents) override {
        const fs::path path = dir_ / name;
        writeXlsxBook(path.string(), contents);
        office_.load(path, false);
        backend_->activateBook(name);
        return name;
    }

    DenseValueBlock cells(const std::string& book, const std::string& sheet,
                          const CellRange& range) override {
        const Reference<css::sheet::XSpreadsheet> s = office_.sheet(book, sheet);
        DenseValueBlock out(range.lastRow - range.firstRow + 1, range.lastCol - range.firstCol + 1);
        for (std::int32_t r = 1; r <= out.rows(); ++r)
            for (std::int32_t c = 1; c <= out.cols(); ++c) {
                const Reference<css::table::XCell> cell =
                    s->getCellByPosition(range.firstCol + c - 2, range.firstRow + r - 2);
                const Reference<css::text::XTextRange> shown(cell, UNO_QUERY_THROW);
                switch (cell->getType()) {
                    case css::table::CellContentType_EMPTY:
                        break;
                    case css::table::CellContentType_VALUE:
                        out.set(r, c, CellValue::makeNumber(cell->getValue()));
                        break;
                    case css::table::CellContentType_TEXT:
                        out.set(r, c, CellValue::makeText(calc::toUtf8(shown->getString())));
                        break;
                    default:  // a formula
                        if (cell->getError() != 0)
                            out.set(r, c, CellValue::makeError(calc::toUtf8(shown->getString())));
                        else if (property<sal_Int32>(cell, "FormulaResultType2") ==
                                 kFormulaGivesText)
                            out.set(r, c, CellValue::makeText(calc::toUtf8(shown->getString())));
                        else
                            out.set(r, c, CellValue::makeNumber(cell->getValue()));
                        break;
                }
            }
        return out;
    }

    std::string numberFormat(const std::string& book, const std::string& sheet, std::int32_t col,
                             std::int32_t row) override {
        return office_.formatCode(book, sheet, col, row);
    }

    double columnWidth(const std::string& book, const std::string& sheet,
                       std::int32_t col) override {
        const Reference<css::table::XColumnRowRange> columns(office_.sheet(book, sheet),
                                                             UNO_QUERY_THROW);
        const Reference<css::uno::XInterface> column(columns->getColumns()->getByIndex(col - 1),
                                                     UNO_QUERY_THROW);
        // 1/100 mm, 196.1 a digit of the standard font, less the cell's margins.
        return property<sal_Int32>(column, "Width") / 196.1 - 5.0 / 7.0;
    }

    bool wrappedArea(const std::string& book, const std::string& sheet,
                     const CellRange& area) override {
        const Reference<css::sheet::XSpreadsheet> s = office_.sheet(book, sheet);
        const Reference<css::table::XCellRange> cells = s->getCellRangeByPosition(
            area.firstCol - 1, area.firstRow - 1, area.lastCol - 1, area.lastRow - 1);
        // The merged area around the top-left cell is the rectangle itself.
        const Reference<css::sheet::XSheetCellCursor> merged =
            s->createCursorByRange(Reference<css::sheet::XSheetCellRange>(
                cells->getCellRangeByPosition(0, 0, 0, 0), UNO_QUERY_THROW));
        merged->collapseToMergedArea();
        const Reference<css::sheet::XCellRangeAddressable> at(merged, UNO_QUERY_THROW);
        const css::table::CellRangeAddress a = at->getRangeAddress();
        if (a.StartColumn != area.firstCol - 1 || a.EndColumn != area.lastCol - 1 ||
            a.StartRow != area.firstRow - 1 || a.EndRow != area.lastRow - 1)
            return false;
        return property<bool>(cells->getCellByPosition(0, 0), "IsTextWrapped");
    }

    std::vector<PictureSeen> pictures(const std::string& book, const std::string& sheet) override {
        const Reference<css::container::XIndexAccess> shapes = office_.shapes(book, sheet);
        std::vector<PictureSeen> out;
        for (sal_Int32 i = 0; i < shapes->getCount(); ++i) {
            const Reference<css::drawing::XShape> shape(shapes->getByIndex(i), UNO_QUERY_THROW);
            if (!Reference<css::lang::XServiceInfo>(shape, UNO_QUERY_THROW)
                     ->supportsService("com.sun.star.drawing.GraphicObjectShape"))
                continue;
            PictureSeen p;
            p.name = calc::toUtf8(property<rtl::OUString>(shape, "Name"));
            p.description = calc::toUtf8(property<rtl::OUString>(shape, "Description"));
            const Reference<css::sheet::XCellAddressable> anchor(
                property<Reference<css::uno::XInterface>>(shape, "Anchor"), UNO_QUERY);
            if (anchor.is()) {
                p.movesWithCell = true;
                const css::table::CellAddress a = anchor->getCellAddress();
                const auto corner = property<css::awt::Point>(
                    office_.sheet(book, sheet)->getCellByPosition(a.Column, a.Row), "Position");
                if (shape->getPosition().X == corner.X && shape->getPosition().Y == corner.Y) {
                    p.col = a.Column + 1;
                    p.row = a.Row + 1;
                }
            }
            // Hundredths of a millimetre, 2540 to the inch.
            p.width = shape->getSize().Width * 96.0 / 2540.0;
            p.height = shape->getSize().Height * 96.0 / 2540.0;
            const auto graphic = property<Reference<css::graphic::XGraphic>>(shape, "Graphic");
            if (graphic.is()) {
                const auto pixels = property<css::awt::Size>(graphic, "SizePixel");
                p.imageWidth = static_cast<std::uint32_t>(pixels.Width);
                p.imageHeight = static_cast<std::uint32_t>(pixels.Height);
            }
            out.push_back(p);
        }
        return out;
    }

    std::string refuseWrites(const std::string& book, const std::string& sheet) override {
        office_.protect(book, sheet);
        return "The sheet '" + sheet + "' of the book '" + book + "' is protected";
    }

  private:
    Office office_;
    std::shared_ptr<SpreadsheetBackend> backend_;
    fs::path dir_;
};

std::unique_ptr<BackendUnderTest> makeCalcUnderTest(std::string& whyNot) {
    const std::optional<std::string> connection = officeConnection();
    if (!connection) {
        whyNot = "no office; run the tests through scripts/office-test.sh";
        return nullptr;
    }
    return std::make_unique<CalcUnderTest>(*connection);
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Link, BackendContract,
                         ::testing::Values(BackendKind{"calc", makeCalcUnderTest}), backendName);

}  // namespace rankora::testing
