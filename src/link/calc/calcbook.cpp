#include "link/calc/calcbook.h"

#include <algorithm>
#include <array>

#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/drawing/XDrawPageSupplier.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XTitle.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/table/XTableChartsSupplier.hpp>
#include <rtl/uri.hxx>

#include "link/calc/unosession.h"
#include "link/conversions.h"

namespace rankora::calc {

std::string rangeText(const CellRange& r) {
    return cellAddress(r.firstCol, r.firstRow) + ":" + cellAddress(r.lastCol, r.lastRow);
}

std::string nameOf(const Reference<css::uno::XInterface>& object) {
    return toUtf8(requiredAs<css::container::XNamed>(object, "sheet name")->getName());
}

std::string bookName(const Reference<css::frame::XModel>& model) {
    const OUString url = model->getURL();
    const sal_Int32 slash = url.lastIndexOf('/');
    if (!url.isEmpty() && slash + 1 < url.getLength()) {
        const OUString name =
            rtl::Uri::decode(url.copy(slash + 1), rtl_UriDecodeWithCharset, RTL_TEXTENCODING_UTF8);
        if (!name.isEmpty()) return toUtf8(name);
    }
    const Reference<css::frame::XTitle> title(model, UNO_QUERY);
    return title.is() ? toUtf8(title->getTitle()) : std::string();
}

bool isSpreadsheet(const Reference<css::frame::XModel>& model) {
    return Reference<css::sheet::XSpreadsheetDocument>(model, UNO_QUERY).is();
}

Reference<css::frame::XModel> modelOfFrame(const Reference<css::frame::XFrame>& frame) {
    if (!frame.is()) return {};
    const Reference<css::frame::XController> controller = frame->getController();
    if (!controller.is()) return {};
    return controller->getModel();
}

bool isChartSheet(const Reference<css::sheet::XSpreadsheet>& sheet) {
    Reference<css::table::XTableChartsSupplier> supplier(sheet, UNO_QUERY);
    if (!supplier.is()) return false;
    Reference<css::container::XIndexAccess> charts(supplier->getCharts(), UNO_QUERY);
    if (!charts.is() || charts->getCount() != 1) return false;
    // A sheet's drawing page is only reached through this interface, which the
    // API marks deprecated for other documents.
    Reference<css::drawing::XDrawPageSupplier> pages(sheet, UNO_QUERY);
    if (!pages.is()) return false;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Reference<css::container::XIndexAccess> shapes(pages->getDrawPage(), UNO_QUERY);
#pragma GCC diagnostic pop
    if (!shapes.is() || shapes->getCount() != 1) return false;
    Reference<css::sheet::XCellRangesQuery> query(sheet, UNO_QUERY);
    if (!query.is()) return false;
    namespace flags = css::sheet::CellFlags;
    const Reference<css::sheet::XSheetCellRanges> content =
        query->queryContentCells(flags::VALUE | flags::DATETIME | flags::STRING | flags::FORMULA);
    return !content.is() || !content->hasElements();
}

std::string sheetNameProblem(const OUString& name) {
    if (name.isEmpty()) return "A sheet name must not be empty";
    const std::string text = inQuotes(toUtf8(name));
    if (name.getLength() > 31) return "The sheet name " + text + " is longer than 31 characters";
    static constexpr std::array<sal_Unicode, 7> kForbidden = {':', '\\', '/', '?', '*', '[', ']'};
    for (sal_Int32 i = 0; i < name.getLength(); ++i) {
        const sal_Unicode c = name[i];
        if (std::find(kForbidden.begin(), kForbidden.end(), c) != kForbidden.end())
            return "The sheet name " + text + " contains '" + static_cast<char>(c) +
                   "'; a sheet name must not contain any of : \\ / ? * [ ]";
    }
    if (name[0] == '\'' || name[name.getLength() - 1] == '\'')
        return "The sheet name " + text + " must not begin or end with an apostrophe";
    return {};
}

}  // namespace rankora::calc
