#include "link/excel/excelsession.h"

#include "core/error.h"
#include "link/commands.h"
#include "link/conversions.h"
#include "link/excel/excelbackend.h"

namespace rankora {

using automation::AutomationError;
using automation::ComPtr;
using automation::Dispatch;
using automation::Variant;

void ExcelSession::ensureAttached() {
    if (broken_) std::rethrow_exception(broken_);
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

void ExcelSession::attach() {
    const std::wstring progId = automation::wide(kExcelProgId);
    CLSID clsid{};
    if (FAILED(::CLSIDFromProgID(progId.c_str(), &clsid)))
        throw Error(
            "Excel is not installed on this computer (no program is registered as "
            "Excel.Application); use the workbook-files link instead");
    // Reaching the running Excel is a call to it, which a busy Excel rejects.
    ComPtr<IUnknown> unknown;
    const HRESULT hr = automation::retryWhileBusy(
        [&] { return ::GetActiveObject(clsid, nullptr, unknown.put()); });
    if (automation::isRejected(hr)) throw automation::busyError(hr);
    if (FAILED(hr) || !unknown)
        throw Error(std::string("Unable to retrieve a pointer to a running object registered "
                                "with OLE for ") +
                    kExcelProgId + "/" + kExcelClsid +
                    ". Start Excel and open the workbook first, then try again");
    ComPtr<IDispatch> dispatch;
    const HRESULT q = automation::retryWhileBusy([&] {
        return unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(dispatch.put()));
    });
    if (automation::isRejected(q)) throw automation::busyError(q);
    if (FAILED(q) || !dispatch)
        throw Error("The running Excel.Application offers no automation interface (" +
                    automation::describeHresult(q) + ")");
    app_ = Dispatch(std::move(dispatch));
}

namespace {

std::string textOf(const Variant& v) {
    return v.type() == VT_BSTR ? automation::Bstr::toUtf8(v.raw().bstrVal) : std::string();
}

bool isUnknownMember(const AutomationError& e) {
    return e.hresult() == DISP_E_UNKNOWNNAME || e.hresult() == DISP_E_MEMBERNOTFOUND;
}

// An object property that an older Excel may not have: none then.
Dispatch optionalObject(const Dispatch& owner, const char* name) {
    try {
        return Dispatch(owner.get(name).dispatch());
    } catch (const AutomationError& e) {
        if (!isUnknownMember(e)) throw;
        return {};
    }
}

}  // namespace

// Excel has no active workbook while none is open, but also while the one in
// front is in Protected View (a file from the internet or an attachment,
// which is not among the Workbooks) and while no workbook is in front at all
// (its File menu, Backstage, or a read-only view is): each is told as such.
Dispatch ExcelSession::activeWorkbook() const {
    const ComPtr<IDispatch> book = app_.get("ActiveWorkbook").dispatch();
    if (book) return Dispatch(book);
    if (const Dispatch view = optionalObject(app_, "ActiveProtectedViewWindow"))
        throw Error("The workbook '" + textOf(view.get("SourceName")) +
                    "' is open in Protected View in Excel, where its cells can be neither read "
                    "nor written; click Enable Editing there, then try again");
    Variant count = app_.object("Workbooks").get("Count");
    Variant n;
    const long open =
        SUCCEEDED(::VariantChangeType(n.put(), const_cast<VARIANT*>(&count.raw()), 0, VT_I4))
            ? n.raw().lVal
            : 0;
    if (open > 0)
        throw Error("Excel has " + std::to_string(open) +
                    (open == 1 ? " workbook open" : " workbooks open") +
                    ", but none is in front: Excel may show its File menu (Backstage; Esc "
                    "leaves it) or a read-only view. Bring a workbook to the front in Excel, "
                    "then try again");
    throw Error("No workbook is open in Excel; open or create one there first");
}

Dispatch ExcelSession::activeSheet() const {
    const ComPtr<IDispatch> sheet = activeWorkbook().get("ActiveSheet").dispatch();
    if (!sheet) throw Error("Excel shows no active sheet");
    return Dispatch(sheet);
}

Dispatch ExcelSession::range(const CellRange& range) const {
    if (range.empty() || range.firstCol < 1 || range.firstRow < 1 ||
        range.lastCol > kMaxSheetColumns || range.lastRow > kMaxSheetRows)
        throw Error("The cell range " + rangeText(range) + " is not on a sheet");
    return cellsOf(activeSheet(), "Range", {Variant::text(rangeText(range))});
}

Dispatch ExcelSession::usedRange() const {
    return cellsOf(activeSheet(), "UsedRange", {});
}

// A chart sheet (or a dialog sheet of old) has no cells: Excel knows no
// Range there. Found out when asked, which costs the cells no call.
Dispatch ExcelSession::cellsOf(const Dispatch& sheet, const char* member,
                               std::vector<Variant> args) const {
    try {
        return sheet.object(member, std::move(args));
    } catch (const AutomationError& e) {
        if (!isUnknownMember(e)) throw;
    }
    SheetInfo info{textOf(sheet.get("Name")), false, false};
    try {
        activeWorkbook().object("Charts").object("Item", {Variant::text(info.name)});
        info.chart = true;
    } catch (const AutomationError& e) {
        if (automation::isDisconnected(e.hresult())) throw;
    }
    throw Error(notAWorksheet(info));
}

}  // namespace rankora
