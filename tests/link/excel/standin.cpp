#include "standin.h"

#include <stdexcept>
#include <string>

#include "link/excel/excelbackend.h"

namespace rankora::testing {

using automation::ComPtr;
using automation::Dispatch;
using automation::Variant;

ExcelStandIn::ExcelStandIn() {
    const std::wstring event = L"RankoraExcelStandIn-" + std::to_wstring(::GetCurrentProcessId()) +
                               L"-" + std::to_wstring(::GetTickCount());
    const HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, event.c_str());
    const std::filesystem::path exe =
        std::filesystem::absolute(RANKORA_EXCEL_STANDIN).make_preferred();
    std::wstring command = L"\"" + exe.wstring() + L"\" " + event;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!::CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process_)) {
        ::CloseHandle(ready);
        throw std::runtime_error("cannot start the Excel stand-in " + exe.string());
    }
    const HANDLE both[2] = {ready, process_.hProcess};
    const DWORD woke = ::WaitForMultipleObjects(2, both, FALSE, 30000);
    ::CloseHandle(ready);
    try {
        if (woke != WAIT_OBJECT_0) throw std::runtime_error("the Excel stand-in did not come up");
        connect();
    } catch (...) {
        ::TerminateProcess(process_.hProcess, 1);
        ::CloseHandle(process_.hProcess);
        ::CloseHandle(process_.hThread);
        throw;
    }
}

void ExcelStandIn::connect() {
    // The running object table may still name a stand-in that ended a moment
    // ago; ours is the one that tells our process's id.
    for (int attempt = 0; attempt < 100; ++attempt) {
        try {
            CLSID clsid{};
            ::CLSIDFromProgID(L"Excel.Application", &clsid);
            ComPtr<IUnknown> unknown;
            if (SUCCEEDED(::GetActiveObject(clsid, nullptr, unknown.put()))) {
                ComPtr<IDispatch> dispatch;
                unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(dispatch.put()));
                Dispatch app(dispatch);
                const Variant id = app.get("StandInProcessId");
                if (id.type() == VT_I4 &&
                    static_cast<DWORD>(id.raw().lVal) == process_.dwProcessId) {
                    app_ = app;
                    return;
                }
            }
        } catch (const std::exception&) {
            // a stand-in that went away: ask again
        }
        ::Sleep(100);
    }
    throw std::runtime_error("the Excel stand-in is not in the running object table");
}

ExcelStandIn::~ExcelStandIn() {
    if (process_.hProcess == nullptr) return;
    if (::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
        try {
            if (app_) app_.call("Quit");
        } catch (const std::exception&) {
        }
        if (::WaitForSingleObject(process_.hProcess, 10000) == WAIT_TIMEOUT)
            ::TerminateProcess(process_.hProcess, 1);
    }
    app_ = Dispatch();
    ::CloseHandle(process_.hProcess);
    ::CloseHandle(process_.hThread);
}

Dispatch ExcelStandIn::addBook(const std::string& name) {
    Dispatch book(app_.object("Workbooks").get("Add", {Variant::missing()}).dispatch());
    book.call("SaveAs", {Variant::text("C:\\data\\" + name)});
    return book;
}

void ExcelStandIn::kill() {
    app_ = Dispatch();
    ::TerminateProcess(process_.hProcess, 1);
    ::WaitForSingleObject(process_.hProcess, 10000);
}

std::string textOf(const Variant& v) {
    return v.type() == VT_BSTR ? automation::Bstr::toUtf8(v.raw().bstrVal)
                               : std::string("<not a text>");
}

double numberOf(const Variant& v) {
    Variant d;
    if (FAILED(::VariantChangeType(d.put(), const_cast<VARIANT*>(&v.raw()), 0, VT_R8)))
        return -12345;
    return d.raw().dblVal;
}

std::string bytesOf(const Variant& v) {
    if (v.type() != (VT_ARRAY | VT_UI1)) return "<not an array of bytes>";
    SAFEARRAY* a = v.raw().parray;
    LONG lower = 0, upper = -1;
    ::SafeArrayGetLBound(a, 1, &lower);
    ::SafeArrayGetUBound(a, 1, &upper);
    void* data = nullptr;
    ::SafeArrayAccessData(a, &data);
    std::string out(static_cast<const char*>(data), static_cast<std::size_t>(upper - lower + 1));
    ::SafeArrayUnaccessData(a);
    return out;
}

Variant cellOf(Dispatch& app, const char* address) {
    return app.object("ActiveSheet").object("Range", {Variant::text(address)}).get("Value");
}

bool realExcelInstalled() {
    HKEY server = nullptr;
    const bool found =
        ::RegOpenKeyExW(
            HKEY_LOCAL_MACHINE,
            L"Software\\Classes\\CLSID\\{00024500-0000-0000-C000-000000000046}\\LocalServer32", 0,
            KEY_READ, &server) == ERROR_SUCCESS;
    if (server != nullptr) ::RegCloseKey(server);
    return found;
}

void unregisterExcel() {
    if (realExcelInstalled()) return;
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\Excel.Application");
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Excel.Application");
}

}  // namespace rankora::testing
