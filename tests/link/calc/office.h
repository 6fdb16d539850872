#pragma once

// The office as the Calc tests see it, beside the backend: raw UNO to open and
// close documents and to look at what the backend wrote. scripts/office-test.sh
// starts a headless LibreOffice and sets RANKORA_CALC_CONNECT to reach it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/drawing/XDrawPageSupplier.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XTitle.hpp>
#include <com/sun/star/sheet/XArrayFormulaRange.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>
#include <com/sun/star/util/XProtectable.hpp>

#include "link/calc/calcbackend.h"
#include "link/calc/unosession.h"

namespace rankora::testing {

namespace css = com::sun::star;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

// The office the tests are to reach; none outside scripts/office-test.sh.
inline std::optional<std::string> officeConnection() {
    const char* env = std::getenv(kCalcConnectVariable);
    if (env == nullptr || *env == '\0') return std::nullopt;
    return std::string(env);
}

class Office {
  public:
    explicit Office(const std::string& connection)
        : desktop_(css::frame::Desktop::create(calc::resolveOffice(calc::acceptText(connection)))) {
    }

    // Closes every document, so the office holds nothing from an earlier test.
    void closeAll() {
        const Reference<css::container::XEnumeration> e =
            desktop_->getComponents()->createEnumeration();
        std::vector<Reference<css::util::XCloseable>> docs;
        while (e->hasMoreElements()) {
            Reference<css::util::XCloseable> c(e->nextElement(), UNO_QUERY);
            if (c.is()) docs.push_back(c);
        }
        for (const auto& c : docs) c->close(true);
    }

    // Loads a file hidden, as a headless office must.
    void load(const std::filesystem::path& file, bool readOnly) {
        css::uno::Sequence<css::beans::PropertyValue> args(2);
        args.getArray()[0].Name = "Hidden";
        args.getArray()[0].Value <<= true;
        args.getArray()[1].Name = "ReadOnly";
        args.getArray()[1].Value <<= readOnly;
        const auto doc = desktop_->loadComponentFromURL(calc::toOUString("file://" + file.string()),
                                                        "_blank", 0, args);
        ASSERT_TRUE(doc.is()) << "the office did not load " << file;
    }

    // A document by the name the link gives it: its file name, else its title.
    Reference<css::frame::XModel> book(const std::string& name) {
        const Reference<css::container::XEnumeration> e =
            desktop_->getComponents()->createEnumeration();
        while (e->hasMoreElements()) {
            Reference<css::frame::XModel> model(e->nextElement(), UNO_QUERY);
            if (!model.is()) continue;
            const std::string url = calc::toUtf8(model->getURL());
            Reference<css::frame::XTitle> title(model, UNO_QUERY);
            if (url.ends_with("/" + name) ||
                (title.is() && calc::toUtf8(title->getTitle()) == name))
                return model;
        }
        throw std::runtime_error("no document " + name + " is open");
    }

    void protect(const std::string& title, const std::string& sheet) {
        const Reference<css::sheet::XSpreadsheetDocument> doc(book(title), UNO_QUERY_THROW);
        const Reference<css::util::XProtectable> s(
            doc->getSheets()->getByName(calc::toOUString(sheet)), UNO_QUERY_THROW);
        s->protect("");
    }

    // The format code of a cell's number format ("General", "0.000").
    std::string formatCode(const std::string& title, const std::string& sheet, std::int32_t col,
                           std::int32_t row) {
        const Reference<css::frame::XModel> model = book(title);
        const Reference<css::sheet::XSpreadsheetDocument> doc(model, UNO_QUERY_THROW);
        const Reference<css::sheet::XSpreadsheet> s(
            doc->getSheets()->getByName(calc::toOUString(sheet)), UNO_QUERY_THROW);
        const Reference<css::beans::XPropertySet> cell(s->getCellByPosition(col - 1, row - 1),
                                                       UNO_QUERY_THROW);
        sal_Int32 key = 0;
        cell->getPropertyValue("NumberFormat") >>= key;
        const Reference<css::util::XNumberFormatsSupplier> formats(model, UNO_QUERY_THROW);
        rtl::OUString code;
        formats->getNumberFormats()->getByKey(key)->getPropertyValue("FormatString") >>= code;
        return calc::toUtf8(code);
    }

    Reference<css::sheet::XSpreadsheet> sheet(const std::string& title, const std::string& name) {
        const Reference<css::sheet::XSpreadsheetDocument> doc(book(title), UNO_QUERY_THROW);
        return {doc->getSheets()->getByName(calc::toOUString(name)), UNO_QUERY_THROW};
    }

    // The shapes on a sheet's drawing page.
    Reference<css::container::XIndexAccess> shapes(const std::string& title,
                                                   const std::string& name) {
        const Reference<css::drawing::XDrawPageSupplier> pages(sheet(title, name), UNO_QUERY_THROW);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        return {pages->getDrawPage(), UNO_QUERY_THROW};
#pragma GCC diagnostic pop
    }

    void arrayFormula(const std::string& title, const std::string& name, const std::string& range,
                      const std::string& formula) {
        const Reference<css::sheet::XArrayFormulaRange> cells(
            sheet(title, name)->getCellRangeByName(calc::toOUString(range)), UNO_QUERY_THROW);
        cells->setArrayFormula(calc::toOUString(formula));
    }

  private:
    Reference<css::frame::XDesktop2> desktop_;
};

}  // namespace rankora::testing
