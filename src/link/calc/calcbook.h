#pragma once

#include <string>
#include <string_view>

#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/util/XProtectable.hpp>
#include <rtl/ustring.hxx>

#include "core/error.h"
#include "link/backend.h"

// The office's spreadsheet documents as the Calc backend sees them: a book
// with its frame, its name, its sheets, and the checks before a change.
// Internal to the Calc link: it exposes UNO types.
namespace rankora::calc {

namespace css = com::sun::star;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using rtl::OUString;

inline std::string inQuotes(std::string_view s) {
    return "'" + std::string(s) + "'";
}

std::string rangeText(const CellRange& r);

template <class T>
Reference<T> required(const Reference<T>& ref, const char* what) {
    if (!ref.is()) throw Error(std::string("LibreOffice Calc gave no ") + what);
    return ref;
}

template <class T, class U>
Reference<T> requiredAs(const Reference<U>& ref, const char* what) {
    Reference<T> q(ref, UNO_QUERY);
    if (!q.is()) throw Error(std::string("LibreOffice Calc gave no ") + what);
    return q;
}

std::string nameOf(const Reference<css::uno::XInterface>& object);

// An open spreadsheet document with the frame that shows it.
struct Book {
    std::string title;  // the name we give the book (see bookName)
    Reference<css::frame::XModel> model;
    Reference<css::frame::XFrame> frame;

    Reference<css::sheet::XSpreadsheetDocument> document() const {
        return requiredAs<css::sheet::XSpreadsheetDocument>(model, "spreadsheet document");
    }
    Reference<css::sheet::XSpreadsheets> sheets() const {
        return required(document()->getSheets(), "sheets");
    }
    Reference<css::sheet::XSpreadsheetView> view() const {
        Reference<css::sheet::XSpreadsheetView> v(model->getCurrentController(), UNO_QUERY);
        if (!v.is())
            throw Error("The book " + inQuotes(title) +
                        " shows no sheets in LibreOffice Calc (is it in print preview?)");
        return v;
    }
    Reference<css::sheet::XSpreadsheet> activeSheet() const {
        return required(view()->getActiveSheet(), "active sheet");
    }

    // Calc takes some changes to a read-only document or a protected sheet and
    // refuses others, or ignores them; we refuse them all, before anything
    // changes.
    void requireWritable() const {
        const Reference<css::frame::XStorable> storable(model, UNO_QUERY);
        if (storable.is() && storable->isReadonly())
            throw BookRefusedError(
                "The book " + inQuotes(title) +
                " is open read-only in LibreOffice Calc; choose another book or a new "
                "one");
    }
    void requireSheetsChangeable() const {
        requireWritable();
        const Reference<css::util::XProtectable> protection(model, UNO_QUERY);
        if (protection.is() && protection->isProtected())
            throw Error("The sheets of the book " + inQuotes(title) +
                        " are protected in LibreOffice Calc; choose another book or a new one");
    }
    void requireCellsChangeable(const Reference<css::sheet::XSpreadsheet>& sheet) const {
        requireWritable();
        const Reference<css::util::XProtectable> protection(sheet, UNO_QUERY);
        if (protection.is() && protection->isProtected())
            throw Error("The sheet " + inQuotes(nameOf(sheet)) + " of the book " + inQuotes(title) +
                        " is protected in LibreOffice Calc");
    }
};

// A book's name: the file name of a document that has one, as Excel names a
// workbook ("data.xlsx", also when Calc's title adds " (read-only)"), else
// Calc's title ("Untitled 1").
std::string bookName(const Reference<css::frame::XModel>& model);

bool isSpreadsheet(const Reference<css::frame::XModel>& model);

Reference<css::frame::XModel> modelOfFrame(const Reference<css::frame::XFrame>& frame);

// A chart sheet of an imported workbook becomes a Calc sheet that holds one
// chart and no cells; that is what we report as a chart sheet. The chart count
// comes first because it does not create a drawing layer where there is none.
bool isChartSheet(const Reference<css::sheet::XSpreadsheet>& sheet);

// Why a sheet name cannot be given, or an empty text when it can. These are
// the rules of Excel, which are stricter than Calc's: a name that passes here
// survives the way into an .xlsx file.
std::string sheetNameProblem(const OUString& name);

}  // namespace rankora::calc
