#pragma once

// Small owners for what OLE automation hands around (interface pointers,
// BSTR, VARIANT, SAFEARRAY) and late-bound calls through IDispatch, for the
// Excel link. Windows only; nothing of it crosses the backend's interface.

#include <windows.h>
// after windows.h
#include <ole2.h>
#include <oleauto.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"

namespace rankora::automation {

// UTF-8 and the UTF-16 of the Windows API.
std::wstring wide(std::string_view utf8);
std::string utf8(std::wstring_view text);

// The system's text for an HRESULT ("error 0x8001010A" when it has none).
std::string describeHresult(HRESULT hr);

// A failed automation call: the text the user sees, with the HRESULT kept.
class AutomationError : public Error {
  public:
    AutomationError(const std::string& text, HRESULT hr) : Error(text), hr_(hr) {}
    HRESULT hresult() const { return hr_; }

  private:
    HRESULT hr_;
};

// Whether a call failed because the server process is gone or unreachable.
bool isDisconnected(HRESULT hr);
// Whether the server refused the call for now (busy, in edit mode): through
// COM's message filter, or from Excel itself (VBA_E_IGNORE).
bool isRejected(HRESULT hr);

// An owned reference to a COM interface.
template <class T>
class ComPtr {
  public:
    ComPtr() = default;
    ~ComPtr() { reset(); }
    ComPtr(const ComPtr& other) : p_(other.p_) {
        if (p_ != nullptr) p_->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    // Takes over a reference already counted (as COM's out parameters give).
    static ComPtr adopt(T* p) {
        ComPtr c;
        c.p_ = p;
        return c;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out parameters: releases what is held and gives the slot.
    T** put() {
        reset();
        return &p_;
    }
    void reset() {
        if (p_ != nullptr) std::exchange(p_, nullptr)->Release();
    }

  private:
    T* p_ = nullptr;
};

// An owned BSTR.
class Bstr {
  public:
    Bstr() = default;
    explicit Bstr(std::string_view utf8Text);
    ~Bstr() { ::SysFreeString(b_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    Bstr(Bstr&& other) noexcept : b_(std::exchange(other.b_, nullptr)) {}
    BSTR get() const { return b_; }
    // Gives the string away (to a VARIANT, say).
    BSTR release() { return std::exchange(b_, nullptr); }
    static std::string toUtf8(BSTR b);

  private:
    BSTR b_ = nullptr;
};

// An owned VARIANT.
class Variant {
  public:
    Variant() { ::VariantInit(&v_); }
    ~Variant() { ::VariantClear(&v_); }
    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(Variant other) noexcept;

    static Variant integer(std::int32_t i);
    static Variant number(double d);
    static Variant text(std::string_view utf8Text);
    static Variant logical(bool b);
    static Variant date(double serial);
    static Variant error(SCODE code);
    // An optional argument left out: VT_ERROR with DISP_E_PARAMNOTFOUND.
    static Variant missing();
    // Takes over a SAFEARRAY of VARIANTs as VT_ARRAY | VT_VARIANT.
    static Variant array(SAFEARRAY* owned);
    // Takes over a VARIANT's contents (the source is left empty).
    static Variant adopt(VARIANT& v);

    VARTYPE type() const { return v_.vt; }
    const VARIANT& raw() const { return v_; }
    VARIANT* put() {
        ::VariantClear(&v_);
        return &v_;
    }
    // The object held (VT_DISPATCH), or null when the variant holds none.
    ComPtr<IDispatch> dispatch() const;

  private:
    VARIANT v_;
};

// A two-dimensional SAFEARRAY of VARIANTs indexed [row, column] from 1, as
// Excel's Range.Value takes and gives it.
class VariantMatrix {
  public:
    VariantMatrix(std::int32_t rows, std::int32_t cols);
    ~VariantMatrix();
    VariantMatrix(const VariantMatrix&) = delete;
    VariantMatrix& operator=(const VariantMatrix&) = delete;
    // Copies v into [row, col].
    void set(std::int32_t row, std::int32_t col, const VARIANT& v);
    // The array as a VARIANT argument (ownership moves there).
    Variant release();

  private:
    SAFEARRAY* a_;
};

// Reads a two-dimensional array of VARIANTs whatever its lower bounds,
// giving [row, column] from 1.
class VariantMatrixView {
  public:
    explicit VariantMatrixView(const VARIANT& v);  // throws unless a 2-D VARIANT array
    std::int32_t rows() const { return rows_; }
    std::int32_t cols() const { return cols_; }
    Variant at(std::int32_t row, std::int32_t col) const;

  private:
    SAFEARRAY* a_;
    LONG row0_ = 0, col0_ = 0;
    std::int32_t rows_ = 0, cols_ = 0;
};

// The locale every call is made in: English (United States), as VBA calls
// Excel. Excel reads the texts it is given (and gives its own) in the
// locale of the call; in the user's, "1.5" would be the first of May for a
// German user.
inline constexpr LCID kCallLocale =
    MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT);

// Late-bound calls on an IDispatch object. Arguments go in their natural
// order (the first argument first); a left-out optional argument is
// Variant::missing(). Failures throw AutomationError with the server's
// description of its exception when it gives one. A call that the server
// rejects because it is busy is tried again for a few seconds, then fails.
class Dispatch {
  public:
    Dispatch() = default;
    explicit Dispatch(ComPtr<IDispatch> p) : p_(std::move(p)) {}
    explicit operator bool() const { return static_cast<bool>(p_); }
    IDispatch* get() const { return p_.get(); }

    Variant get(std::string_view name, std::vector<Variant> args = {}) const;
    void put(std::string_view name, Variant value, std::vector<Variant> args = {}) const;
    Variant call(std::string_view name, std::vector<Variant> args = {}) const;
    // get() of a property that holds an object; throws when it holds none.
    Dispatch object(std::string_view name, std::vector<Variant> args = {}) const;

  private:
    Variant invoke(std::string_view name, WORD flags, std::vector<Variant> args, bool put) const;
    ComPtr<IDispatch> p_;
};

// How long, in all, a call rejected by a busy server is tried again, and how
// long of that the message filter waits before the call comes back rejected
// (COM resends it meanwhile; Wine only waits), to be sent again from the call
// itself.
inline constexpr DWORD kBusyRetryMilliseconds = 3000;
inline constexpr DWORD kFilterRetryMilliseconds = 1000;

// Waits a little before a rejected call is sent again, letting the thread's
// messages through.
void pauseForBusyServer();

// Tries `attempt` (which gives an HRESULT) again while a busy server rejects
// it, for kBusyRetryMilliseconds in all; gives its last HRESULT.
template <class F>
HRESULT retryWhileBusy(F&& attempt) {
    const DWORD started = ::GetTickCount();
    for (;;) {
        const HRESULT hr = attempt();
        if (!isRejected(hr) || ::GetTickCount() - started > kBusyRetryMilliseconds) return hr;
        pauseForBusyServer();
    }
}

// The error of a call a busy server went on rejecting.
AutomationError busyError(HRESULT hr);

// COM for the calling thread as a single-threaded apartment while this lives
// (a thread in another apartment already keeps it), and a message filter
// that has calls rejected by a busy server tried again for a while instead of
// failing at once. Made on the thread that makes the calls.
class ComThread {
  public:
    ComThread();
    ~ComThread();
    ComThread(const ComThread&) = delete;
    ComThread& operator=(const ComThread&) = delete;

  private:
    bool uninitialize_ = false;
    IMessageFilter* previous_ = nullptr;
    IMessageFilter* filter_ = nullptr;
};

}  // namespace rankora::automation
