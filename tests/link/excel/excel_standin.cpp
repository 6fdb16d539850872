// excel-standin: a STAND-IN for Microsoft Excel, for the tests of the Excel
// link. It is not Excel and does not try to be: it is a small out-of-process
// automation server that registers itself as "Excel.Application" (the program
// identifier in the registry, the Application object in the running object
// table) and implements, through IDispatch, only the part of Excel's
// documented object model that the link uses, with the same member names,
// argument conventions (optional arguments left out as VT_ERROR
// DISP_E_PARAMNOTFOUND) and 1-based two-dimensional arrays:
//
//   Application: Name, Ready, Workbooks, ActiveWorkbook, ActiveSheet, Sheets,
//                Worksheets, Quit
//   Workbooks:   Count, Item(index or name), Add([Template])
//   Workbook:    Name, Activate, ActiveSheet, Sheets, Worksheets, SaveAs(Filename)
//   Sheets, Worksheets: Count, Item(index or name), Add([Before], [After], [Count], [Type])
//   Worksheet:   Name (read and write), Activate, Range(Cell1), UsedRange, Shapes,
//                Protect([Password], [DrawingObjects], [Contents]), Unprotect,
//                ProtectContents, ProtectDrawingObjects
//   Chart sheet: Name, Activate
//   Range:       Value, Value2, NumberFormat (read and write), Row, Column,
//                Rows, Columns, Count, Left, Top, ColumnWidth, MergeCells,
//                WrapText (read and write), VerticalAlignment (write)
//   Shapes:      Count, Item(index or name),
//                AddPicture(Filename, LinkToFile, SaveWithDocument, Left, Top, Width, Height)
//   Shape:       Name, AlternativeText, Placement (read and write), Left, Top,
//                Width, Height, Delete
//
// Where the stand-in has to choose what Excel would take from its settings
// or from the file, it takes fixed values:
// - a column is Excel's default width, 8.43 characters of the default font,
//   which is 48 points (64 pixels), until ColumnWidth gives it another (in
//   characters: 7 pixels each and 5 for the margins); every row is Excel's
//   default height of 15 points (20 pixels). Range.Left and Range.Top count
//   those from A1. Merged cells are only kept as merged.
// - AddPicture keeps pictures embedded only (LinkToFile msoFalse,
//   SaveWithDocument msoTrue): it reads the file once, refuses one that is
//   missing or does not start with the PNG signature, and keeps its bytes.
//   A picture is named "Picture N", N counting the pictures added to the
//   sheet, and moves and sizes with its cells (Placement xlMoveAndSize) until
//   told otherwise.
// - Protect's DrawingObjects and Contents are True when left out, as Excel
//   documents; protected shapes can be neither added, changed nor deleted.
//
// It has members of its own: Application.StandInBusyFor(milliseconds), after
// which every call is rejected with RPC_E_CALL_REJECTED for that long, as
// Excel rejects calls while a cell is being edited;
// Application.StandInProcessId, by which a test knows its own stand-in; and
// Shape.StandInPictureBytes (the bytes AddPicture read, as an array of
// bytes) and Shape.StandInPictureFile (the file name it was given), by which
// a test sees what reached the stand-in.
//
//   excel-standin.exe [READY_EVENT]
//
// registers itself, sets the named event READY_EVENT when it can be reached,
// and serves until Application.Quit is called. A machine with a real Excel
// registered is left alone (exit status 3).
#include <windows.h>
// after windows.h
#include <ole2.h>
#include <oleauto.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

const CLSID kExcelClsid = {0x00024500, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const wchar_t* const kExcelClsidText = L"{00024500-0000-0000-C000-000000000046}";

constexpr long xlWorksheet = -4167;
constexpr long xlChart = -4109;
constexpr long xlMoveAndSize = 1;
constexpr long xlMove = 2;
constexpr long xlFreeFloating = 3;
constexpr long xlTop = -4160;
// Excel's default column width, 8.43 characters of the standard font, and
// row height, in points.
constexpr double kColumnCharacters = 8.43;
constexpr double kRowHeight = 15.0;
// A width in characters in points: 7 pixels a character (Calibri 11), to
// the whole pixel, and 5 for the cell's margins, at 96 pixels an inch (8.43
// characters: 64 pixels, 48 points).
double columnPoints(double characters) {
    return (std::round(characters * 7) + 5) * 0.75;
}
constexpr HRESULT kExcelError = static_cast<HRESULT>(0x800A03EC);

std::wstring lower(std::wstring s) {
    for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
    return s;
}

bool same(const std::wstring& a, const std::wstring& b) {
    return lower(a) == lower(b);
}

// A cell's value: an owned VARIANT.
class Value {
  public:
    Value() { ::VariantInit(&v_); }
    explicit Value(const VARIANT& v) {
        ::VariantInit(&v_);
        ::VariantCopyInd(&v_, const_cast<VARIANT*>(&v));
    }
    Value(const Value& o) : Value(o.v_) {}
    Value& operator=(const Value& o) {
        if (this != &o) {
            ::VariantClear(&v_);
            ::VariantCopy(&v_, const_cast<VARIANT*>(&o.v_));
        }
        return *this;
    }
    ~Value() { ::VariantClear(&v_); }
    const VARIANT& raw() const { return v_; }
    bool empty() const { return v_.vt == VT_EMPTY; }

  private:
    VARIANT v_;
};

using Cell = std::pair<long, long>;  // row, column

// A picture on a sheet; sizes and positions in points.
struct Picture {
    std::wstring name;
    std::wstring alternativeText;
    long placement = xlMoveAndSize;
    double left = 0, top = 0, width = 0, height = 0;
    std::string bytes;  // the file AddPicture read
    std::wstring file;  // the name it was given
};

struct Sheet {
    std::wstring name;
    bool chart = false;
    bool locked = false;         // the contents are protected
    bool drawingLocked = false;  // the shapes are protected
    std::map<Cell, Value> cells;
    std::map<Cell, std::wstring> formats;
    std::map<long, double> columnWidths;        // in characters; the default elsewhere
    std::vector<std::pair<Cell, Cell>> merged;  // top-left and bottom-right corners
    std::map<Cell, bool> wrapped;
    std::vector<std::shared_ptr<Picture>> pictures;  // in the order they were added
    long picturesMade = 0;
};

struct Book {
    std::wstring name;
    std::vector<std::shared_ptr<Sheet>> sheets;
    std::shared_ptr<Sheet> active;
};

struct Model {
    std::vector<std::shared_ptr<Book>> books;
    std::shared_ptr<Book> active;
    int booksMade = 0;
    DWORD busyUntil = 0;
};
Model g;

// An error as Excel raises it: DISP_E_EXCEPTION with a description.
struct Raise {
    HRESULT code;
    std::wstring text;
};
// A plain failed HRESULT.
struct Fail {
    HRESULT hr;
};

// The arguments of a call in their natural order, the value of a property
// assignment apart.
class Args {
  public:
    explicit Args(const DISPPARAMS* p) {
        if (p == nullptr) return;
        const UINT named = p->cNamedArgs;
        for (UINT i = 0; i < named; ++i)
            if (p->rgdispidNamedArgs[i] == DISPID_PROPERTYPUT) value_ = deref(&p->rgvarg[i]);
        for (UINT i = p->cArgs; i > named; --i) positional_.push_back(deref(&p->rgvarg[i - 1]));
    }
    // The argument at index i, or null when it is absent or left out.
    const VARIANT* at(std::size_t i) const {
        if (i >= positional_.size()) return nullptr;
        const VARIANT* v = positional_[i];
        if (v->vt == VT_ERROR && v->scode == DISP_E_PARAMNOTFOUND) return nullptr;
        return v;
    }
    const VARIANT& value() const {
        if (value_ == nullptr) throw Fail{DISP_E_PARAMNOTFOUND};
        return *value_;
    }

  private:
    static const VARIANT* deref(const VARIANT* v) {
        return v->vt == (VT_BYREF | VT_VARIANT) ? v->pvarVal : v;
    }
    std::vector<const VARIANT*> positional_;
    const VARIANT* value_ = nullptr;
};

long toLong(const VARIANT* v) {
    VARIANT out;
    ::VariantInit(&out);
    if (v == nullptr || FAILED(::VariantChangeType(&out, const_cast<VARIANT*>(v), 0, VT_I4)))
        throw Fail{DISP_E_TYPEMISMATCH};
    return out.lVal;
}

std::wstring toText(const VARIANT* v) {
    if (v == nullptr || v->vt != VT_BSTR) throw Fail{DISP_E_TYPEMISMATCH};
    return std::wstring(v->bstrVal, ::SysStringLen(v->bstrVal));
}

void setText(VARIANT* result, const std::wstring& s) {
    if (result == nullptr) return;
    result->vt = VT_BSTR;
    result->bstrVal = ::SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
}

void setLong(VARIANT* result, long n) {
    if (result == nullptr) return;
    result->vt = VT_I4;
    result->lVal = n;
}

void setBool(VARIANT* result, bool b) {
    if (result == nullptr) return;
    result->vt = VT_BOOL;
    result->boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
}

void setDouble(VARIANT* result, double d) {
    if (result == nullptr) return;
    result->vt = VT_R8;
    result->dblVal = d;
}

double toDouble(const VARIANT* v) {
    VARIANT out;
    ::VariantInit(&out);
    if (v == nullptr || FAILED(::VariantChangeType(&out, const_cast<VARIANT*>(v), 0, VT_R8)))
        throw Fail{DISP_E_TYPEMISMATCH};
    return out.dblVal;
}

// An optional True/False argument (an MsoTriState or a Boolean).
bool toBool(const VARIANT* v, bool absent) {
    if (v == nullptr) return absent;
    VARIANT out;
    ::VariantInit(&out);
    if (FAILED(::VariantChangeType(&out, const_cast<VARIANT*>(v), 0, VT_BOOL)))
        throw Fail{DISP_E_TYPEMISMATCH};
    return out.boolVal != VARIANT_FALSE;
}

// --- the objects ------------------------------------------------------------------

// COM interfaces have no virtual destructor: an object deletes itself, through
// its own virtual destructor, in Release.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class Object : public IDispatch {
  public:
    virtual ~Object() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *out = static_cast<IDispatch*>(this);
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
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override {
        if (count == 0) return E_INVALIDARG;
        const std::vector<std::wstring>& known = members();
        for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
        for (std::size_t i = 0; i < known.size(); ++i)
            if (same(known[i], names[0])) {
                ids[0] = static_cast<DISPID>(i + 1);
                return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
            }
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* info, UINT*) override {
        if (g.busyUntil != 0) {
            if (static_cast<LONG>(::GetTickCount() - g.busyUntil) < 0) return RPC_E_CALL_REJECTED;
            g.busyUntil = 0;
        }
        const std::vector<std::wstring>& known = members();
        if (id < 1 || static_cast<std::size_t>(id) > known.size()) return DISP_E_MEMBERNOTFOUND;
        if (result != nullptr) ::VariantInit(result);
        try {
            const Args args(params);
            invoke(known[static_cast<std::size_t>(id - 1)], flags, args, result);
            return S_OK;
        } catch (const Raise& r) {
            if (info != nullptr) {
                *info = EXCEPINFO{};
                info->bstrSource = ::SysAllocString(L"Microsoft Excel");
                info->bstrDescription = ::SysAllocString(r.text.c_str());
                info->scode = r.code;
            }
            return DISP_E_EXCEPTION;
        } catch (const Fail& f) {
            return f.hr;
        }
    }

  protected:
    virtual const std::vector<std::wstring>& members() const = 0;
    virtual void invoke(const std::wstring& name, WORD flags, const Args& args,
                        VARIANT* result) = 0;

    static bool putting(WORD flags) {
        return (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    }
    static void giveObject(VARIANT* result, Object* o) {
        if (result == nullptr) {
            o->Release();
            return;
        }
        result->vt = VT_DISPATCH;
        result->pdispVal = o;
    }
    static void giveNothing(VARIANT* result) {
        if (result == nullptr) return;
        result->vt = VT_DISPATCH;
        result->pdispVal = nullptr;
    }

  private:
    long refs_ = 1;
};

std::shared_ptr<Book> bookWithSheet(const Sheet* sheet) {
    for (const auto& b : g.books)
        for (const auto& s : b->sheets)
            if (s.get() == sheet) return b;
    throw Fail{E_UNEXPECTED};
}

// "B2", "$B$2", "B2:F5": the rows and columns of an A1 reference.
bool parseCell(const std::wstring& text, long& row, long& col) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == L'$') ++i;
    col = 0;
    const std::size_t letters = i;
    while (i < text.size() && std::iswalpha(text[i]))
        col = col * 26 + (std::towupper(text[i++]) - L'A' + 1);
    if (i == letters || i - letters > 3) return false;
    if (i < text.size() && text[i] == L'$') ++i;
    const std::size_t digits = i;
    row = 0;
    while (i < text.size() && std::iswdigit(text[i])) row = row * 10 + (text[i++] - L'0');
    return i > digits && i == text.size() && row >= 1 && row <= 1048576 && col <= 16384;
}

class Range final : public Object {
  public:
    enum class Part { Cells, Rows, Columns };
    Range(std::shared_ptr<Sheet> sheet, long r1, long c1, long r2, long c2, Part part = Part::Cells)
        : sheet_(std::move(sheet)), r1_(r1), c1_(c1), r2_(r2), c2_(c2), part_(part) {}

  protected:
    const std::vector<std::wstring>& members() const override {
        static const std::vector<std::wstring> m = {L"Value",        L"Value2",
                                                    L"NumberFormat", L"Row",
                                                    L"Column",       L"Rows",
                                                    L"Columns",      L"Count",
                                                    L"Left",         L"Top",
                                                    L"ColumnWidth",  L"MergeCells",
                                                    L"WrapText",     L"VerticalAlignment"};
        return m;
    }
    void invoke(const std::wstring& name, WORD flags, const Args& args, VARIANT* result) override {
        if (name == L"Value" || name == L"Value2") {
            if (putting(flags))
                putValues(args.value());
            else
                getValues(result, name == L"Value2");
        } else if (name == L"NumberFormat") {
            if (putting(flags)) {
                requireUnlocked(L"Unable to set the NumberFormat property of the Range class");
                const std::wstring code = toText(&args.value());
                for (long r = r1_; r <= r2_; ++r)
                    for (long c = c1_; c <= c2_; ++c) sheet_->formats[{r, c}] = code;
            } else {
                const std::wstring first = formatOf(r1_, c1_);
                for (long r = r1_; r <= r2_; ++r)
                    for (long c = c1_; c <= c2_; ++c)
                        if (formatOf(r, c) != first) {
                            if (result != nullptr) result->vt = VT_NULL;
                            return;
                        }
                setText(result, first);
            }
        } else if (name == L"Row") {
            setLong(result, r1_);
        } else if (name == L"Column") {
            setLong(result, c1_);
        } else if (name == L"Rows") {
            giveObject(result, new Range(sheet_, r1_, c1_, r2_, c2_, Part::Rows));
        } else if (name == L"Columns") {
            giveObject(result, new Range(sheet_, r1_, c1_, r2_, c2_, Part::Columns));
        } else if (name == L"Left") {
            double left = 0;
            for (long c = 1; c < c1_; ++c) left += columnPoints(widthOf(c));
            setDouble(result, left);
        } else if (name == L"ColumnWidth") {
            if (putting(flags)) {
                requireUnlocked(L"Unable to set the ColumnWidth property of the Range class");
                const double width = toDouble(&args.value());
                if (!(width >= 0 && width <= 255))
                    throw Raise{kExcelError,
                                L"Unable to set the ColumnWidth property of the Range class"};
                for (long c = c1_; c <= c2_; ++c) sheet_->columnWidths[c] = width;
            } else {
                setDouble(result, widthOf(c1_));
            }
        } else if (name == L"MergeCells") {
            if (putting(flags)) {
                requireUnlocked(L"Unable to set the MergeCells property of the Range class");
                if (toBool(&args.value(), false))
                    sheet_->merged.push_back({{r1_, c1_}, {r2_, c2_}});
            } else {
                bool merged = false;
                for (const auto& [from, to] : sheet_->merged)
                    merged = merged || (from == Cell{r1_, c1_} && to == Cell{r2_, c2_});
                setBool(result, merged);
            }
        } else if (name == L"WrapText") {
            if (putting(flags)) {
                requireUnlocked(L"Unable to set the WrapText property of the Range class");
                const bool wrap = toBool(&args.value(), false);
                for (long r = r1_; r <= r2_; ++r)
                    for (long c = c1_; c <= c2_; ++c) sheet_->wrapped[{r, c}] = wrap;
            } else {
                const auto it = sheet_->wrapped.find({r1_, c1_});
                setBool(result, it != sheet_->wrapped.end() && it->second);
            }
        } else if (name == L"VerticalAlignment") {
            if (!putting(flags) || toLong(&args.value()) != xlTop)
                throw Fail{DISP_E_MEMBERNOTFOUND};
            requireUnlocked(L"Unable to set the VerticalAlignment property of the Range class");
        } else if (name == L"Top") {
            setDouble(result, (r1_ - 1) * kRowHeight);
        } else if (name == L"Count") {
            const long rows = r2_ - r1_ + 1, cols = c2_ - c1_ + 1;
            setLong(result, part_ == Part::Rows      ? rows
                            : part_ == Part::Columns ? cols
                                                     : rows * cols);
        }
    }

  private:
    double widthOf(long c) const {
        const auto it = sheet_->columnWidths.find(c);
        return it == sheet_->columnWidths.end() ? kColumnCharacters : it->second;
    }

    std::wstring formatOf(long r, long c) const {
        const auto it = sheet_->formats.find({r, c});
        return it == sheet_->formats.end() ? L"General" : it->second;
    }

    void requireUnlocked(const std::wstring& what) const {
        if (sheet_->locked)
            throw Raise{kExcelError,
                        what +
                            L": The cell or chart you're trying to change is on a protected "
                            L"sheet. To make a change, unprotect the sheet. You might be "
                            L"requested to enter a password."};
    }

    VARIANT cellValue(long r, long c, bool value2) const {
        VARIANT v;
        ::VariantInit(&v);
        const auto it = sheet_->cells.find({r, c});
        if (it != sheet_->cells.end()) ::VariantCopy(&v, const_cast<VARIANT*>(&it->second.raw()));
        // Value2 gives dates as their serial numbers.
        if (value2 && v.vt == VT_DATE) v.vt = VT_R8;
        return v;
    }

    void getValues(VARIANT* result, bool value2) const {
        if (result == nullptr) return;
        const long rows = r2_ - r1_ + 1, cols = c2_ - c1_ + 1;
        if (rows == 1 && cols == 1) {
            *result = cellValue(r1_, c1_, value2);
            return;
        }
        SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(rows), 1}, {static_cast<ULONG>(cols), 1}};
        SAFEARRAY* a = ::SafeArrayCreate(VT_VARIANT, 2, bounds);
        if (a == nullptr) throw Fail{E_OUTOFMEMORY};
        VARIANT* data = nullptr;
        ::SafeArrayAccessData(a, reinterpret_cast<void**>(&data));
        // The elements lie column by column: the first index runs fastest.
        for (long c = 0; c < cols; ++c)
            for (long r = 0; r < rows; ++r)
                data[r + c * rows] = cellValue(r1_ + r, c1_ + c, value2);
        ::SafeArrayUnaccessData(a);
        result->vt = VT_ARRAY | VT_VARIANT;
        result->parray = a;
    }

    void store(long r, long c, const VARIANT& v) {
        if (v.vt == VT_EMPTY || (v.vt == VT_BSTR && ::SysStringLen(v.bstrVal) == 0)) {
            sheet_->cells.erase({r, c});
            return;
        }
        sheet_->cells[{r, c}] = Value(v);
    }

    void putValues(const VARIANT& given) {
        requireUnlocked(L"Unable to set the Value property of the Range class");
        const VARIANT* v = &given;
        SAFEARRAY* a = nullptr;
        if (v->vt == (VT_ARRAY | VT_VARIANT)) a = v->parray;
        if (v->vt == (VT_BYREF | VT_ARRAY | VT_VARIANT)) a = *v->pparray;
        if (a == nullptr) {
            for (long r = r1_; r <= r2_; ++r)
                for (long c = c1_; c <= c2_; ++c) store(r, c, *v);
            return;
        }
        if (::SafeArrayGetDim(a) != 2) throw Fail{DISP_E_TYPEMISMATCH};
        LONG rl = 0, ru = 0, cl = 0, cu = 0;
        ::SafeArrayGetLBound(a, 1, &rl);
        ::SafeArrayGetUBound(a, 1, &ru);
        ::SafeArrayGetLBound(a, 2, &cl);
        ::SafeArrayGetUBound(a, 2, &cu);
        const long rows = ru - rl + 1, cols = cu - cl + 1;
        // Excel fills the cells beyond a smaller array with #N/A; the link
        // never sends one, so the stand-in refuses it.
        if (rows != r2_ - r1_ + 1 || cols != c2_ - c1_ + 1) throw Fail{DISP_E_BADINDEX};
        VARIANT* data = nullptr;
        ::SafeArrayAccessData(a, reinterpret_cast<void**>(&data));
        for (long c = 0; c < cols; ++c)
            for (long r = 0; r < rows; ++r) store(r1_ + r, c1_ + c, data[r + c * rows]);
        ::SafeArrayUnaccessData(a);
    }

    std::shared_ptr<Sheet> sheet_;
    long r1_, c1_, r2_, c2_;
    Part part_;
};

const wchar_t* const kProtectedShapes =
    L": The shape you're trying to change is on a protected sheet. To make a change, "
    L"unprotect the sheet. You might be requested to enter a password.";

class ShapeObject final : public Object {
  public:
    ShapeObject(std::shared_ptr<Sheet> sheet, std::shared_ptr<Picture> picture)
        : sheet_(std::move(sheet)), picture_(std::move(picture)) {}

  protected:
    const std::vector<std::wstring>& members() const override {
        static const std::vector<std::wstring> m = {L"Name",
                                                    L"AlternativeText",
                                                    L"Placement",
                                                    L"Left",
                                                    L"Top",
                                                    L"Width",
                                                    L"Height",
                                                    L"Delete",
                                                    L"StandInPictureBytes",
                                                    L"StandInPictureFile"};
        return m;
    }
    void invoke(const std::wstring& name, WORD flags, const Args& args, VARIANT* result) override {
        const auto& list = sheet_->pictures;
        if (std::find(list.begin(), list.end(), picture_) == list.end())
            throw Raise{kExcelError, L"The object has been deleted."};
        Picture& p = *picture_;
        const bool put = putting(flags);
        if (put || name == L"Delete") {
            if (sheet_->drawingLocked)
                throw Raise{kExcelError,
                            (put ? L"Unable to set the " + name + L" property of the Shape class"
                                 : std::wstring(L"Delete method of Shape class failed")) +
                                kProtectedShapes};
        }
        if (name == L"Name") {
            if (!put) return setText(result, p.name);
            const std::wstring wanted = toText(&args.value());
            if (wanted.empty()) throw Raise{kExcelError, L"Invalid name for a shape."};
            p.name = wanted;
        } else if (name == L"AlternativeText") {
            if (!put) return setText(result, p.alternativeText);
            p.alternativeText = toText(&args.value());
        } else if (name == L"Placement") {
            if (!put) return setLong(result, p.placement);
            const long placement = toLong(&args.value());
            if (placement != xlMoveAndSize && placement != xlMove && placement != xlFreeFloating)
                throw Raise{kExcelError,
                            L"Unable to set the Placement property of the Shape class"};
            p.placement = placement;
        } else if (put) {
            throw Fail{DISP_E_MEMBERNOTFOUND};  // the rest are read here only
        } else if (name == L"Left") {
            setDouble(result, p.left);
        } else if (name == L"Top") {
            setDouble(result, p.top);
        } else if (name == L"Width") {
            setDouble(result, p.width);
        } else if (name == L"Height") {
            setDouble(result, p.height);
        } else if (name == L"Delete") {
            sheet_->pictures.erase(std::find(list.begin(), list.end(), picture_));
        } else if (name == L"StandInPictureBytes") {
            if (result == nullptr) return;
            SAFEARRAY* a = ::SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(p.bytes.size()));
            if (a == nullptr) throw Fail{E_OUTOFMEMORY};
            void* data = nullptr;
            ::SafeArrayAccessData(a, &data);
            std::copy(p.bytes.begin(), p.bytes.end(), static_cast<char*>(data));
            ::SafeArrayUnaccessData(a);
            result->vt = VT_ARRAY | VT_UI1;
            result->parray = a;
        } else if (name == L"StandInPictureFile") {
            setText(result, p.file);
        }
    }

  private:
    std::shared_ptr<Sheet> sheet_;
    std::shared_ptr<Picture> picture_;
};

// The pixel size a PNG's header gives (0 x 0 when it has none).
std::pair<unsigned long, unsigned long> pngPixels(const std::string& bytes) {
    if (bytes.size() < 24 || bytes.compare(12, 4, "IHDR") != 0) return {0, 0};
    const auto big = [&](std::size_t at) {
        unsigned long n = 0;
        for (std::size_t i = 0; i < 4; ++i) n = n << 8 | static_cast<unsigned char>(bytes[at + i]);
        return n;
    };
    return {big(16), big(20)};
}

class ShapesObject final : public Object {
  public:
    explicit ShapesObject(std::shared_ptr<Sheet> sheet) : sheet_(std::move(sheet)) {}

  protected:
    const std::vector<std::wstring>& members() const override {
        static const std::vector<std::wstring> m = {L"Count", L"Item", L"AddPicture"};
        return m;
    }
    void invoke(const std::wstring& name, WORD, const Args& args, VARIANT* result) override {
        const auto& list = sheet_->pictures;
        if (name == L"Count") {
            setLong(result, static_cast<long>(list.size()));
        } else if (name == L"Item") {
            const VARIANT* which = args.at(0);
            if (which != nullptr && which->vt == VT_BSTR) {
                const std::wstring wanted = toText(which);
                for (const auto& p : list)
                    if (same(p->name, wanted))
                        return giveObject(result, new ShapeObject(sheet_, p));
                throw Raise{kExcelError, L"The item with the specified name wasn't found."};
            }
            const long i = toLong(which);
            if (i < 1 || static_cast<std::size_t>(i) > list.size())
                throw Raise{kExcelError,
                            L"The index into the specified collection is out of "
                            L"bounds."};
            giveObject(result, new ShapeObject(sheet_, list[static_cast<std::size_t>(i - 1)]));
        } else if (name == L"AddPicture") {
            addPicture(args, result);
        }
    }

  private:
    void addPicture(const Args& args, VARIANT* result) {
        // Every argument is required.
        for (std::size_t i = 0; i < 7; ++i)
            if (args.at(i) == nullptr) throw Fail{DISP_E_PARAMNOTFOUND};
        const std::wstring file = toText(args.at(0));
        const bool link = toBool(args.at(1), false);
        const bool save = toBool(args.at(2), false);
        if (!link && !save)
            throw Raise{kExcelError,
                        L"AddPicture: SaveWithDocument must be msoTrue when "
                        L"LinkToFile is msoFalse."};
        if (link) throw Fail{E_NOTIMPL};  // linked pictures are not kept here
        if (sheet_->drawingLocked)
            throw Raise{kExcelError,
                        std::wstring(L"Unable to get the AddPicture property of the Shapes "
                                     L"class") +
                            kProtectedShapes};

        auto p = std::make_shared<Picture>();
        p->file = file;
        const HANDLE h = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            throw Raise{kExcelError, L"The specified file wasn't found: " + file};
        char chunk[4096];
        DWORD got = 0;
        while (::ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0)
            p->bytes.append(chunk, got);
        ::CloseHandle(h);
        if (p->bytes.rfind("\x89PNG\r\n\x1a\n", 0) != 0)
            throw Raise{kExcelError,
                        L"Unable to get the AddPicture property of the Shapes "
                        L"class: the file is not a picture the stand-in reads "
                        L"(only PNG): " +
                            file};

        p->left = toDouble(args.at(3));
        p->top = toDouble(args.at(4));
        p->width = toDouble(args.at(5));
        p->height = toDouble(args.at(6));
        // -1 keeps the file's own size: its pixels at 96 per inch.
        const auto [pixelsWide, pixelsHigh] = pngPixels(p->bytes);
        if (p->width == -1) p->width = pixelsWide * 0.75;
        if (p->height == -1) p->height = pixelsHigh * 0.75;
        if (!(p->width > 0 && p->height > 0)) throw Fail{E_INVALIDARG};
        p->name = L"Picture " + std::to_wstring(++sheet_->picturesMade);
        sheet_->pictures.push_back(p);
        giveObject(result, new ShapeObject(sheet_, p));
    }

    std::shared_ptr<Sheet> sheet_;
};

class SheetObject final : public Object {
  public:
    explicit SheetObject(std::shared_ptr<Sheet> sheet) : sheet_(std::move(sheet)) {}

  protected:
    const std::vector<std::wstring>& members() const override {
        static const std::vector<std::wstring> worksheet = {
            L"Name",      L"Activate",        L"Range",
            L"UsedRange", L"Shapes",          L"Protect",
            L"Unprotect", L"ProtectContents", L"ProtectDrawingObjects"};
        static const std::vector<std::wstring> chart = {L"Name", L"Activate"};
        return sheet_->chart ? chart : worksheet;
    }
    void invoke(const std::wstring& name, WORD flags, const Args& args, VARIANT* result) override {
        const std::shared_ptr<Book> book = bookWithSheet(sheet_.get());
        if (name == L"Name") {
            if (putting(flags))
                rename(*book, toText(&args.value()));
            else
                setText(result, sheet_->name);
        } else if (name == L"Activate") {
            g.active = book;
            book->active = sheet_;
        } else if (name == L"Range") {
            std::wstring address = toText(args.at(0));
            if (const VARIANT* second = args.at(1)) address += L":" + toText(second);
            const std::size_t colon = address.find(L':');
            long r1 = 0, c1 = 0, r2 = 0, c2 = 0;
            const bool ok = colon == std::wstring::npos
                                ? parseCell(address, r1, c1) && parseCell(address, r2, c2)
                                : parseCell(address.substr(0, colon), r1, c1) &&
                                      parseCell(address.substr(colon + 1), r2, c2);
            if (!ok) throw Raise{kExcelError, L"Method 'Range' of object '_Worksheet' failed"};
            giveObject(result, new Range(sheet_, std::min(r1, r2), std::min(c1, c2),
                                         std::max(r1, r2), std::max(c1, c2)));
        } else if (name == L"UsedRange") {
            long r1 = 1, c1 = 1, r2 = 1, c2 = 1;
            bool first = true;
            for (const auto& [cell, value] : sheet_->cells) {
                if (value.empty()) continue;
                if (first) {
                    r1 = r2 = cell.first;
                    c1 = c2 = cell.second;
                    first = false;
                }
                r1 = std::min(r1, cell.first);
                r2 = std::max(r2, cell.first);
                c1 = std::min(c1, cell.second);
                c2 = std::max(c2, cell.second);
            }
            giveObject(result, new Range(sheet_, r1, c1, r2, c2));
        } else if (name == L"Shapes") {
            giveObject(result, new ShapesObject(sheet_));
        } else if (name == L"Protect") {
            // Protect(Password, DrawingObjects, Contents, ...): no password is kept.
            sheet_->drawingLocked = toBool(args.at(1), true);
            sheet_->locked = toBool(args.at(2), true);
        } else if (name == L"Unprotect") {
            sheet_->locked = false;
            sheet_->drawingLocked = false;
        } else if (name == L"ProtectContents") {
            setBool(result, sheet_->locked);
        } else if (name == L"ProtectDrawingObjects") {
            setBool(result, sheet_->drawingLocked);
        }
    }

  private:
    void rename(Book& book, const std::wstring& wanted) {
        if (wanted == sheet_->name) return;
        if (wanted.empty() || wanted.size() > 31 ||
            wanted.find_first_of(L":\\/?*[]") != std::wstring::npos || wanted.front() == L'\'' ||
            wanted.back() == L'\'')
            throw Raise{kExcelError,
                        L"You typed an invalid name for a sheet or chart. Make sure that: The "
                        L"name that you type does not exceed 31 characters. The name does not "
                        L"contain any of the following characters: : \\ / ? * [ or ]"};
        for (const auto& s : book.sheets)
            if (s != sheet_ && same(s->name, wanted))
                throw Raise{kExcelError, L"That name is already taken. Try a different one."};
        sheet_->name = wanted;
    }

    std::shared_ptr<Sheet> sheet_;
};

std::wstring freeSheetName(const Book& book, const std::wstring& prefix) {
    for (std::size_t i = 1;; ++i) {
        const std::wstring name = prefix + std::to_wstring(i);
        if (std::none_of(book.sheets.begin(), book.sheets.end(),
                         [&](const auto& s) { return same(s->name, name); }))
            return name;
    }
}

std::shared_ptr<Sheet> sheetOf(const Book& book, IDispatch* object) {
    // The sheet an argument names: asked for its name, as any client could.
    if (object == nullptr) throw Fail{DISP_E_TYPEMISMATCH};
    LPOLESTR member = const_cast<LPOLESTR>(L"Name");
    DISPID id = 0;
    if (FAILED(object->GetIDsOfNames(IID_NULL, &member, 1, 0, &id)))
        throw Fail{DISP_E_TYPEMISMATCH};
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT name;
    ::VariantInit(&name);
    if (FAILED(
            object->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &name, nullptr, nullptr)))
        throw Fail{DISP_E_TYPEMISMATCH};
    const std::wstring text = toText(&name);
    ::VariantClear(&name);
    for (const auto& s : book.sheets)
        if (s->name == text) return s;
    throw Fail{DISP_E_BADINDEX};
}

// Sheets (every sheet) or Worksheets (the worksheets only) of a book.
class SheetsObject final : public Object {
  public:
    SheetsObject(std::shared_ptr<Book> book, bool worksheetsOnly)
        : book_(std::move(book)), worksheetsOnly_(worksheetsOnly) {}

  protected:
    const std::vector<std::wstring>& members() const override {
        static const std::vector<std::wstring> m = {L"Count", L"Item", L"Add"};
        return m;
    }
    void invoke(const std::wstring& name, WORD, const Args& args, VARIANT* result) override {
        const std::vector<std::shared_ptr<Sheet>> list = listed();
        if (name == L"Count") {
            setLong(result, static_cast<long>(list.size()));
        } else if (name == L"Item") {
            const VARIANT* which = args.at(0);
            if (which != nullptr && which->vt == VT_BSTR) {
                const std::wstring wanted = toText(which);
                for (const auto& s : list)
                    if (same(s->name, wanted)) return giveObject(result, new SheetObject(s));
                throw Fail{DISP_E_BADINDEX};
            }
            const long i = toLong(which);
            if (i < 1 || static_cast<std::size_t>(i) > list.size()) throw Fail{DISP_E_BADINDEX};
            giveObject(result, new SheetObject(list[static_cast<std::size_t>(i - 1)]));
        } else if (name == L"Add") {
            add(args, result);
        }
    }

  private:
    std::vector<std::shared_ptr<Sheet>> listed() const {
        std::vector<std::shared_ptr<Sheet>> out;
        for (const auto& s : book_->sheets)
            if (!worksheetsOnly_ || !s->chart) out.push_back(s);
        return out;
    }

    void add(const Args& args, VARIANT* result) {
        const VARIANT* before = args.at(0);
        const VARIANT* after = args.at(1);
        const long count = args.at(2) != nullptr ? toLong(args.at(2)) : 1;
        const long type = args.at(3) != nullptr ? toLong(args.at(3)) : xlWorksheet;
        if (count != 1 || (type != xlWorksheet && type != xlChart) ||
            (type == xlChart && worksheetsOnly_) || (before != nullptr && after != nullptr))
            throw Fail{E_INVALIDARG};
        auto& sheets = book_->sheets;
        // Before the active sheet unless told otherwise, as Excel does.
        auto at = std::find(sheets.begin(), sheets.end(), book_->active);
        if (before != nullptr)
            at = std::find(sheets.begin(), sheets.end(), sheetOf(*book_, before->pdispVal));
        if (after != nullptr)
            at = std::next(
                std::find(sheets.begin(), sheets.end(), sheetOf(*book_, after->pdispVal)));
        auto sheet = std::make_shared<Sheet>();
        sheet->chart = type == xlChart;
        sheet->name = freeSheetName(*book_, sheet->chart ? L"Chart" : L"Sheet");
        sheets.insert(at, sheet);
        book_->active = sheet;
        giveObject(result, new SheetObject(sheet));
    }

    std::shared_ptr<Book> book_;
    bool worksheetsOnly_;
};

class BookObject final : public Object {
  public:
    explicit BookObject(std::shared_ptr<Book> book) : book_(std::move(book)) {}

  protected:
    const std::vector<std::wstring>& members() const override {
        static const std::vector<std::wstring> m = {L"Name",   L"Activate",   L"ActiveSheet",
                                                    L"Sheets", L"Worksheets", L"SaveAs"};
        return m;
    }
    void invoke(const std::wstring& name, WORD, const Args& args, VARIANT* result) override {
        if (name == L"Name") {
            setText(result, book_->name);
        } else if (name == L"Activate") {
            g.active = book_;
        } else if (name == L"ActiveSheet") {
            giveObject(result, new SheetObject(book_->active));
        } else if (name == L"Sheets" || name == L"Worksheets") {
            giveObject(result, new SheetsObject(book_, name == L"Worksheets"));
        } else if (name == L"SaveAs") {
            // Only the workbook's name follows the file name; nothing is written.
            const std::wstring file = toText(args.at(0));
            const std::size_t slash = file.find_last_of(L"\\/");
            book_->name = slash == std::wstring::npos ? file : file.substr(slash + 1);
        }
    }

  private:
    std::shared_ptr<Book> book_;
};

class BooksObject final : public Object {
  protected:
    const std::vector<std::wstring>& members() const override {
        static const std::vector<std::wstring> m = {L"Count", L"Item", L"Add"};
        return m;
    }
    void invoke(const std::wstring& name, WORD, const Args& args, VARIANT* result) override {
        if (name == L"Count") {
            setLong(result, static_cast<long>(g.books.size()));
        } else if (name == L"Item") {
            const VARIANT* which = args.at(0);
            if (which != nullptr && which->vt == VT_BSTR) {
                const std::wstring wanted = toText(which);
                for (const auto& b : g.books)
                    if (same(b->name, wanted)) return giveObject(result, new BookObject(b));
                throw Fail{DISP_E_BADINDEX};
            }
            const long i = toLong(which);
            if (i < 1 || static_cast<std::size_t>(i) > g.books.size()) throw Fail{DISP_E_BADINDEX};
            giveObject(result, new BookObject(g.books[static_cast<std::size_t>(i - 1)]));
        } else if (name == L"Add") {
            // Of the templates, only xlWBATWorksheet: one worksheet, as
            // without one here.
            if (args.at(0) != nullptr && toLong(args.at(0)) != xlWorksheet)
                throw Fail{E_INVALIDARG};
            auto book = std::make_shared<Book>();
            book->name = L"Book" + std::to_wstring(++g.booksMade);
            auto sheet = std::make_shared<Sheet>();
            sheet->name = L"Sheet1";
            book->sheets.push_back(sheet);
            book->active = sheet;
            g.books.push_back(book);
            g.active = book;
            giveObject(result, new BookObject(book));
        }
    }
};

class Application final : public Object {
  protected:
    const std::vector<std::wstring>& members() const override {
        static const std::vector<std::wstring> m = {
            L"Name",   L"Ready",      L"Workbooks", L"ActiveWorkbook", L"ActiveSheet",
            L"Sheets", L"Worksheets", L"Quit",      L"StandInBusyFor", L"StandInProcessId"};
        return m;
    }
    void invoke(const std::wstring& name, WORD, const Args& args, VARIANT* result) override {
        if (name == L"Name") {
            setText(result, L"Microsoft Excel (stand-in)");
        } else if (name == L"Ready") {
            setBool(result, true);
        } else if (name == L"Workbooks") {
            giveObject(result, new BooksObject);
        } else if (name == L"ActiveWorkbook") {
            if (g.active)
                giveObject(result, new BookObject(g.active));
            else
                giveNothing(result);
        } else if (name == L"ActiveSheet") {
            if (g.active)
                giveObject(result, new SheetObject(g.active->active));
            else
                giveNothing(result);
        } else if (name == L"Sheets" || name == L"Worksheets") {
            if (!g.active)
                throw Raise{kExcelError, L"Method '" + name + L"' of object '_Global' failed"};
            giveObject(result, new SheetsObject(g.active, name == L"Worksheets"));
        } else if (name == L"Quit") {
            ::PostQuitMessage(0);
        } else if (name == L"StandInProcessId") {
            setLong(result, static_cast<long>(::GetCurrentProcessId()));
        } else if (name == L"StandInBusyFor") {
            const long ms = toLong(args.at(0));
            g.busyUntil = ms > 0 ? (::GetTickCount() + static_cast<DWORD>(ms)) | 1u : 0;
        }
    }
};

// Whether a real Excel is registered on this machine (then the stand-in
// must not take its name).
bool realExcelRegistered() {
    wchar_t value[64] = {};
    DWORD size = sizeof value;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Excel.Application\\CLSID", nullptr,
                       RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return false;
    HKEY server = nullptr;
    const std::wstring key =
        std::wstring(L"Software\\Classes\\CLSID\\") + kExcelClsidText + L"\\LocalServer32";
    const bool hasServer =
        ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &server) == ERROR_SUCCESS;
    if (server != nullptr) ::RegCloseKey(server);
    return hasServer;
}

bool registerProgId() {
    const std::wstring key = L"Software\\Classes\\Excel.Application\\CLSID";
    const DWORD bytes = static_cast<DWORD>((std::wcslen(kExcelClsidText) + 1) * sizeof(wchar_t));
    // Per user, and for the machine where the per-user classes are not seen.
    ::RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, REG_SZ, kExcelClsidText, bytes);
    CLSID found{};
    if (SUCCEEDED(::CLSIDFromProgID(L"Excel.Application", &found)) && found == kExcelClsid)
        return true;
    ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, REG_SZ, kExcelClsidText, bytes);
    return SUCCEEDED(::CLSIDFromProgID(L"Excel.Application", &found)) && found == kExcelClsid;
}

}  // namespace

int main() {
    int argc = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    const std::wstring readyEvent = argc > 1 ? argv[1] : L"";
    ::LocalFree(argv);

    if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    if (realExcelRegistered()) {
        std::fprintf(stderr, "excel-standin: a real Excel is registered here; not standing in\n");
        return 3;
    }
    if (!registerProgId()) {
        std::fprintf(stderr, "excel-standin: cannot register Excel.Application\n");
        return 1;
    }
    auto* app = new Application;
    DWORD cookie = 0;
    const HRESULT hr = ::RegisterActiveObject(app, kExcelClsid, ACTIVEOBJECT_STRONG, &cookie);
    if (FAILED(hr)) {
        std::fprintf(stderr, "excel-standin: RegisterActiveObject failed (0x%08lX)\n",
                     static_cast<unsigned long>(hr));
        return 1;
    }
    if (!readyEvent.empty()) {
        const HANDLE ready = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, readyEvent.c_str());
        if (ready != nullptr) {
            ::SetEvent(ready);
            ::CloseHandle(ready);
        }
    }
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    ::RevokeActiveObject(cookie, nullptr);
    app->Release();
    ::CoUninitialize();
    return 0;
}
