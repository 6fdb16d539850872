#include "link/excel/automation.h"

#include <algorithm>
#include <cstdio>

namespace rankora::automation {

// --- texts --------------------------------------------------------------------

std::wstring wide(std::string_view utf8Text) {
    if (utf8Text.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8Text.data(),
                                        static_cast<int>(utf8Text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8Text.data(), static_cast<int>(utf8Text.size()),
                          out.data(), n);
    return out;
}

std::string utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                        nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                          nullptr, nullptr);
    return out;
}

std::string describeHresult(HRESULT hr) {
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring w = n > 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
    if (text != nullptr) ::LocalFree(text);
    while (!w.empty() &&
           (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ' || w.back() == L'.'))
        w.pop_back();
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    return w.empty() ? std::string("error ") + code : utf8(w) + " (" + code + ")";
}

bool isDisconnected(HRESULT hr) {
    return hr == RPC_E_DISCONNECTED || hr == RPC_E_SERVER_DIED || hr == RPC_E_SERVER_DIED_DNE ||
           hr == CO_E_OBJNOTCONNECTED || hr == HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE) ||
           hr == HRESULT_FROM_WIN32(RPC_S_CALL_FAILED);
}

bool isRejected(HRESULT hr) {
    // VBA_E_IGNORE: Excel's own "not now", in states where it ignores
    // automation for a while (a cell being edited, a dialog open).
    constexpr auto kVbaIgnore = static_cast<HRESULT>(0x800AC472);
    return hr == RPC_E_CALL_REJECTED || hr == RPC_E_SERVERCALL_RETRYLATER || hr == kVbaIgnore;
}

// --- Bstr, Variant --------------------------------------------------------------

Bstr::Bstr(std::string_view utf8Text) {
    const std::wstring w = wide(utf8Text);
    b_ = ::SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
    if (b_ == nullptr) throw Error("Out of memory");
}

std::string Bstr::toUtf8(BSTR b) {
    return b == nullptr ? std::string() : utf8(std::wstring_view(b, ::SysStringLen(b)));
}

Variant::Variant(const Variant& other) {
    ::VariantInit(&v_);
    const HRESULT hr = ::VariantCopy(&v_, const_cast<VARIANT*>(&other.v_));
    if (FAILED(hr)) throw AutomationError("Copying a value failed: " + describeHresult(hr), hr);
}

Variant::Variant(Variant&& other) noexcept {
    v_ = other.v_;
    ::VariantInit(&other.v_);
}

Variant& Variant::operator=(Variant other) noexcept {
    std::swap(v_, other.v_);
    return *this;
}

Variant Variant::integer(std::int32_t i) {
    Variant v;
    v.v_.vt = VT_I4;
    v.v_.lVal = i;
    return v;
}

Variant Variant::number(double d) {
    Variant v;
    v.v_.vt = VT_R8;
    v.v_.dblVal = d;
    return v;
}

Variant Variant::text(std::string_view utf8Text) {
    Variant v;
    Bstr b(utf8Text);
    v.v_.vt = VT_BSTR;
    v.v_.bstrVal = b.release();
    if (v.v_.bstrVal == nullptr) v.v_.bstrVal = ::SysAllocString(L"");
    return v;
}

Variant Variant::logical(bool b) {
    Variant v;
    v.v_.vt = VT_BOOL;
    v.v_.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

Variant Variant::date(double serial) {
    Variant v;
    v.v_.vt = VT_DATE;
    v.v_.date = serial;
    return v;
}

Variant Variant::error(SCODE code) {
    Variant v;
    v.v_.vt = VT_ERROR;
    v.v_.scode = code;
    return v;
}

Variant Variant::missing() {
    return error(DISP_E_PARAMNOTFOUND);
}

Variant Variant::array(SAFEARRAY* owned) {
    Variant v;
    v.v_.vt = VT_ARRAY | VT_VARIANT;
    v.v_.parray = owned;
    return v;
}

Variant Variant::adopt(VARIANT& raw) {
    Variant v;
    v.v_ = raw;
    ::VariantInit(&raw);
    return v;
}

ComPtr<IDispatch> Variant::dispatch() const {
    const VARIANT* v = &v_;
    if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal != nullptr) v = v->pvarVal;
    IDispatch* d = nullptr;
    if (v->vt == VT_DISPATCH) d = v->pdispVal;
    if (v->vt == (VT_BYREF | VT_DISPATCH) && v->ppdispVal != nullptr) d = *v->ppdispVal;
    if (v->vt == VT_UNKNOWN && v->punkVal != nullptr) {
        IDispatch* q = nullptr;
        if (SUCCEEDED(v->punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&q))))
            return ComPtr<IDispatch>::adopt(q);
    }
    if (d == nullptr) return {};
    d->AddRef();
    return ComPtr<IDispatch>::adopt(d);
}

// --- SAFEARRAYs ------------------------------------------------------------------

VariantMatrix::VariantMatrix(std::int32_t rows, std::int32_t cols) {
    // The first bound is the first index (the row), as VB and Excel count.
    SAFEARRAYBOUND bounds[2];
    bounds[0].lLbound = 1;
    bounds[0].cElements = static_cast<ULONG>(rows);
    bounds[1].lLbound = 1;
    bounds[1].cElements = static_cast<ULONG>(cols);
    a_ = ::SafeArrayCreate(VT_VARIANT, 2, bounds);
    if (a_ == nullptr)
        throw Error("Not enough memory for a block of " + std::to_string(rows) + " x " +
                    std::to_string(cols) + " values");
}

VariantMatrix::~VariantMatrix() {
    if (a_ != nullptr) ::SafeArrayDestroy(a_);
}

void VariantMatrix::set(std::int32_t row, std::int32_t col, const VARIANT& v) {
    LONG index[2] = {row, col};
    const HRESULT hr = ::SafeArrayPutElement(a_, index, const_cast<VARIANT*>(&v));
    if (FAILED(hr)) throw AutomationError("Filling a block failed: " + describeHresult(hr), hr);
}

Variant VariantMatrix::release() {
    return Variant::array(std::exchange(a_, nullptr));
}

VariantMatrixView::VariantMatrixView(const VARIANT& v) : a_(nullptr) {
    SAFEARRAY* a = nullptr;
    if (v.vt == (VT_ARRAY | VT_VARIANT)) a = v.parray;
    if (v.vt == (VT_BYREF | VT_ARRAY | VT_VARIANT) && v.pparray != nullptr) a = *v.pparray;
    if (a == nullptr || ::SafeArrayGetDim(a) != 2)
        throw Error("Excel gave no two-dimensional block of values");
    LONG r1 = 0, c1 = 0;
    ::SafeArrayGetLBound(a, 1, &row0_);
    ::SafeArrayGetUBound(a, 1, &r1);
    ::SafeArrayGetLBound(a, 2, &col0_);
    ::SafeArrayGetUBound(a, 2, &c1);
    a_ = a;
    rows_ = static_cast<std::int32_t>(r1 - row0_ + 1);
    cols_ = static_cast<std::int32_t>(c1 - col0_ + 1);
}

Variant VariantMatrixView::at(std::int32_t row, std::int32_t col) const {
    LONG index[2] = {row0_ + row - 1, col0_ + col - 1};
    Variant out;
    const HRESULT hr = ::SafeArrayGetElement(a_, index, out.put());
    if (FAILED(hr)) throw AutomationError("Reading a block failed: " + describeHresult(hr), hr);
    return out;
}

// --- calls -----------------------------------------------------------------------

void pauseForBusyServer() {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

AutomationError busyError(HRESULT hr) {
    return AutomationError(
        "Excel is busy and does not answer (a cell is being edited or a dialog is open "
        "there); finish there, then try again",
        hr);
}

namespace {

std::string exceptionText(EXCEPINFO& info) {
    if (info.pfnDeferredFillIn != nullptr) info.pfnDeferredFillIn(&info);
    std::string text = Bstr::toUtf8(info.bstrDescription);
    ::SysFreeString(info.bstrDescription);
    ::SysFreeString(info.bstrSource);
    ::SysFreeString(info.bstrHelpFile);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

}  // namespace

Variant Dispatch::invoke(std::string_view name, WORD flags, std::vector<Variant> args,
                         bool put) const {
    if (!p_) throw Error("No Excel object to call " + std::string(name) + " on");
    const std::wstring wname = wide(name);
    LPOLESTR names[1] = {const_cast<LPOLESTR>(wname.c_str())};
    DISPID id = DISPID_UNKNOWN;
    // Invoke takes the arguments last first.
    std::vector<VARIANTARG> raw;
    raw.reserve(args.size());
    for (auto it = args.rbegin(); it != args.rend(); ++it) raw.push_back(it->raw());
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{raw.data(), put ? &named : nullptr, static_cast<UINT>(raw.size()),
                      put ? 1u : 0u};
    Variant result;
    EXCEPINFO info{};
    UINT badArg = 0;
    // A busy server refused the call (and the message filter, where there is
    // one, has waited a while): it is sent again.
    const HRESULT hr = retryWhileBusy([&] {
        HRESULT h = p_->GetIDsOfNames(IID_NULL, names, 1, kCallLocale, &id);
        if (SUCCEEDED(h)) {
            info = EXCEPINFO{};
            h = p_->Invoke(id, IID_NULL, kCallLocale, flags, &params, put ? nullptr : result.put(),
                           &info, &badArg);
        }
        return h;
    });
    if (SUCCEEDED(hr)) return result;

    const std::string member(name);
    if (hr == DISP_E_EXCEPTION) {
        const std::string description = exceptionText(info);
        const HRESULT code = info.scode != 0 ? info.scode : static_cast<HRESULT>(info.wCode);
        throw AutomationError(
            description.empty() ? member + " failed: " + describeHresult(code) : description,
            code != 0 ? code : hr);
    }
    if (isRejected(hr)) throw busyError(hr);
    if (hr == DISP_E_UNKNOWNNAME || hr == DISP_E_MEMBERNOTFOUND)
        throw AutomationError("Excel does not know " + member + " (" + describeHresult(hr) + ")",
                              hr);
    throw AutomationError(member + " failed: " + describeHresult(hr), hr);
}

Variant Dispatch::get(std::string_view name, std::vector<Variant> args) const {
    return invoke(name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, std::move(args), false);
}

void Dispatch::put(std::string_view name, Variant value, std::vector<Variant> args) const {
    args.push_back(std::move(value));
    invoke(name, DISPATCH_PROPERTYPUT, std::move(args), true);
}

Variant Dispatch::call(std::string_view name, std::vector<Variant> args) const {
    return invoke(name, DISPATCH_METHOD, std::move(args), false);
}

Dispatch Dispatch::object(std::string_view name, std::vector<Variant> args) const {
    ComPtr<IDispatch> d = get(name, std::move(args)).dispatch();
    if (!d) throw Error("Excel gave no " + std::string(name));
    return Dispatch(std::move(d));
}

// --- the thread ----------------------------------------------------------------

namespace {

// COM interfaces have no virtual destructor: an object deletes itself, as its
// own type, in Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// Retries calls that a busy server rejects (Excel in edit mode, a modal
// dialog open) every 250 ms for a second, then lets them come back rejected
// to Dispatch::invoke, which sends them again until kBusyRetryMilliseconds.
class BusyFilter final : public IMessageFilter {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IMessageFilter) {
            *out = static_cast<IMessageFilter*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        const long n = --refs_;
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }
    DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO) override {
        return SERVERCALL_ISHANDLED;
    }
    DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD elapsed, DWORD rejectType) override {
        if (rejectType == SERVERCALL_RETRYLATER && elapsed < kFilterRetryMilliseconds) return 250;
        return static_cast<DWORD>(-1);  // give up: the call fails with RPC_E_CALL_REJECTED
    }
    DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD, DWORD) override {
        return PENDINGMSG_WAITDEFPROCESS;
    }

  private:
    ~BusyFilter() = default;
    long refs_ = 1;
};

#pragma GCC diagnostic pop

}  // namespace

ComThread::ComThread() {
    const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // RPC_E_CHANGED_MODE: the thread is in another apartment already; it
    // works there, only without a message filter.
    uninitialize_ = SUCCEEDED(hr);
    if (FAILED(hr) && hr != RPC_E_CHANGED_MODE)
        throw AutomationError("COM could not be started: " + describeHresult(hr), hr);
    if (hr != RPC_E_CHANGED_MODE) {
        filter_ = new BusyFilter;
        if (FAILED(::CoRegisterMessageFilter(filter_, &previous_))) {
            filter_->Release();
            filter_ = nullptr;
        }
    }
}

ComThread::~ComThread() {
    if (filter_ != nullptr) {
        IMessageFilter* ours = nullptr;
        ::CoRegisterMessageFilter(previous_, &ours);
        if (ours != nullptr) ours->Release();
        if (previous_ != nullptr) previous_->Release();
        filter_->Release();
    }
    if (uninitialize_) ::CoUninitialize();
}

}  // namespace rankora::automation
