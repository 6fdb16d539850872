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
    const HRESULT hr =
        automation::retryWhileBusy([&] { return ::GetActiveObject(clsid, nullptr, unknown.put()); });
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

Dispatch ExcelSession::activeWorkbook() const {
    const ComPtr<IDispatch> book = app_.get("ActiveWorkbook").dispatch();
    if (!book) throw Error("No workbook is open in Excel; open or create one there first");
    return Dispatch(book);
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
    return activeSheet().object("Range", {Variant::text(rangeText(range))});
}

}  // namespace rankora
