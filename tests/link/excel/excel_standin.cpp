// excel-standin: a STAND-IN for Microsoft Excel, for the tests of the Excel
// link. It is not Excel and does not try to be: it is a small out-of-process
// automation server that registers itself as "Excel.Application" (the program
// identifier in the registry, the Application object in the running object
// table) and implements, through IDispatch, only the part of Excel's
// documented object model that the link uses, with the same member names,
// argument conventions (optional arguments left out as VT_ERROR
// DISP_E_PARAMNOTFOUND) and 1-based two-dimensional arrays:
//
//   Application: Name, Ready, Workbooks, ActiveWorkbook, ActiveSheet,
//                ActiveProtectedViewWindow, Sheets, Worksheets, Quit
//   Workbooks:   Count, Item(index or name), Add([Template])
//   Workbook:    Name, Activate, ActiveSheet, Sheets, Worksheets, Charts,
//                Date1904 (read and write), SaveAs(Filename)
//   Sheets, Worksheets, Charts: Count, Item(index or name),
//                Add([Before], [After], [Count], [Type])
//   Worksheet:   Name (read and write), Activate, Range(Cell1), UsedRange, Shapes,
//                Protect([Password], [DrawingObjects], [Contents]), Unprotect,
//                ProtectContents, ProtectDrawingObjects
//   Chart sheet: Name, Activate
//   Range:       Value, Value2, NumberFormat (read and write), PrefixCharacter,
//                Row, Column, Rows, Columns, Count, Left, Top, ColumnWidth,
//                MergeCells, WrapText (read and write), VerticalAlignment (write)
//   Shapes:      Count, Item(index or name),
//                AddPicture(Filename, LinkToFile, SaveWithDocument, Left, Top, Width, Height)
//   Shape:       Name, AlternativeText, Placement (read and write), Left, Top,
//                Width, Height, Delete
//   ProtectedViewWindow: Caption, SourceName
//
// Where Excel is known to differ from a plain store of values, it behaves as
// Excel does:
// - A text written through Range.Value is taken as if typed into the cell
//   (enterText below): numbers ("00123", "1e5", "0,05" in German), dates
//   ("1-2", "3/4", "SEPT2", "2024-01-05"), times ("2:1"), logicals ("TRUE",
//   "WAHR" in German) and error values ("#N/A") become such, texts beginning
//   with =, +, - or @ formulas (value #NAME?: the stand-in does not
//   calculate; one it cannot read refuses the whole assignment), unless the
//   cell's format is Text ("@") or the text begins with the text prefix, an
//   apostrophe, which is not kept (PrefixCharacter tells it). It reads the
//   text in the locale of the call (LOCALE_USER_DEFAULT: the user's, English
//   unless StandInUserLocale says German).
// - Range.Value gives a number in a date format as VT_DATE and one in a
//   currency format as VT_CY; Value2 gives both as numbers. A book in the
//   1904 date system (Date1904) keeps serials counted from 1904-01-01, 1462
//   days fewer, and Value gives the dates of the calendar all the same.
// - A busy Excel turns calls away (StandInBusyFor): with RPC_E_CALL_REJECTED
//   or VBA_E_IGNORE from Invoke, or through its message filter before Invoke.
// - A call accepted can take long (StandInBlockNextCall), as a macro's
//   message box or a long recalculation makes it; calls that come meanwhile
//   are turned away by the message filter.
// - No workbook is active while one is open in Protected View
//   (StandInOpenInProtectedView; it is not among the Workbooks) or while books
//   are open but none is in front (StandInNoWorkbookInFront, as with Excel's
//   File menu, Backstage, in front).
// - Column widths in points depend on the default font and the screen: a
//   column of the default width is 48 points wide (8.43 characters at 96
//   dpi) unless StandInColumnWidth gives another, and every column is wider
//   or narrower in that proportion. A picture keeps the position it was given
//   in points.
// - A 32-bit Excel runs out of memory for a block far smaller than a 64-bit
//   one takes: StandInLargestBlock sets the most cells one Range.Value takes
//   or gives (E_OUTOFMEMORY above it); there is no limit unless it is set.
//
// Where the stand-in has to choose what Excel would take from its settings
// or from the file, it takes fixed values:
// - a column is Excel's default width, 8.43 characters of the default font,
//   until ColumnWidth gives it another (in characters: 7 pixels each and 5
//   for the margins, at 96 dpi, so 8.43 characters are 64 pixels, 48 points,
//   unless StandInColumnWidth says otherwise); every row is Excel's default
//   height of 15 points (20 pixels). Range.Left and Range.Top count those from
//   A1. Merged cells are only kept as merged.
// - AddPicture keeps pictures embedded only (LinkToFile msoFalse,
//   SaveWithDocument msoTrue): it reads the file once, refuses one that is
//   missing or does not start with the PNG signature, and keeps its bytes.
//   A picture is named "Picture N", N counting the pictures added to the
//   sheet, and moves and sizes with its cells (Placement xlMoveAndSize) until
//   told otherwise.
// - Protect's DrawingObjects and Contents are True when left out, as Excel
//   documents; protected shapes can be neither added, changed nor deleted.
//
// Its members of its own, by which a test makes it behave so or sees what
// reached it: Application.StandInBusyFor(milliseconds, [how]: 0 rejected, 1
// VBA_E_IGNORE, 2 through the message filter), StandInBlockNextCall
// (milliseconds), StandInUserLocale(LCID), StandInOpenInProtectedView(name;
// left out: none), StandInNoWorkbookInFront(True/False),
// StandInColumnWidth(points), StandInLargestBlock(cells), and
// StandInProcessId, by which a test knows its own stand-in; Shape.
// StandInPictureBytes (the bytes AddPicture read, as an array of bytes) and
// Shape.StandInPictureFile (the file name it was given).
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
#include <set>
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
constexpr HRESULT kVbaIgnore = static_cast<HRESULT>(0x800AC472);  // VBA_E_IGNORE
// A cell's error value (CVErr): VT_ERROR with this plus Excel's number.
constexpr SCODE kCellErrorBase = static_cast<SCODE>(0x800A0000);
constexpr long xlErrName = 2029;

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
    std::set<Cell> prefixed;              // texts entered with Excel's text prefix, the apostrophe
    std::map<long, double> columnWidths;  // in characters; the default elsewhere
    std::vector<std::pair<Cell, Cell>> merged;  // top-left and bottom-right corners
    std::map<Cell, bool> wrapped;
    std::vector<std::shared_ptr<Picture>> pictures;  // in the order they were added
    long picturesMade = 0;
};

struct Book {
    std::wstring name;
    bool date1904 = false;  // the 1904 date system: serial 0 is 1904-01-01
    std::vector<std::shared_ptr<Sheet>> sheets;
    std::shared_ptr<Sheet> active;
};

// How a busy Excel turns a call away (StandInBusyFor's second argument).
enum class Busy : long {
    Rejected = 0,  // the call fails with RPC_E_CALL_REJECTED from Invoke
    Ignored = 1,   // with VBA_E_IGNORE from Invoke, as Excel in some of its states
    Filtered = 2,  // the stand-in's message filter refuses it before Invoke
};

struct Model {
    std::vector<std::shared_ptr<Book>> books;
    std::shared_ptr<Book> active;
    int booksMade = 0;
    DWORD busyUntil = 0;
    Busy busyHow = Busy::Rejected;
    DWORD blockNextCall = 0;         // milliseconds the next call takes before it is served
    bool blocking = false;           // a call is held up: others are refused meanwhile
    LCID userLocale = 0x0409;        // the user's regional settings, for LOCALE_USER_DEFAULT
    LCID callLocale = 0x0409;        // the locale of the call being served
    std::wstring protectedView;      // the book open in Protected View, in front
    bool noWorkbookInFront = false;  // books are open but none is in front
    double columnWidth = 48.0;       // the default column's width in points
    long largestBlock = 0;           // the most cells Range.Value takes or gives; 0: any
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

// --- what Excel makes of a text ---------------------------------------------------
//
// Excel takes a text written through Range.Value as if it were typed into the
// cell: unless the cell's number format is Text ("@") or the text begins with
// the text prefix (an apostrophe, which is not kept), what looks like a number,
// a date, a time, a logical or an error value becomes one, and what begins
// with =, +, - or @ a formula. It reads the text in the locale of the call
// (LOCALE_USER_DEFAULT: the user's regional settings). The stand-in knows two
// locales, English (United States) and German (Germany), and does not
// calculate: a formula's value is #NAME?.

struct Locale {
    wchar_t decimal;
    wchar_t group;
    bool dayFirst;
    std::vector<std::wstring> dateSeparators;
    std::wstring yes, no;
    std::vector<std::vector<std::wstring>> months;  // each month's names, lower case
};

const Locale& localeOf(LCID lcid) {
    static const Locale english{L'.',
                                L',',
                                false,
                                {L"/", L"-"},
                                L"true",
                                L"false",
                                {{L"january"},
                                 {L"february"},
                                 {L"march"},
                                 {L"april"},
                                 {L"may"},
                                 {L"june"},
                                 {L"july"},
                                 {L"august"},
                                 {L"september", L"sept"},
                                 {L"october"},
                                 {L"november"},
                                 {L"december"}}};
    static const Locale german{L',',
                               L'.',
                               true,
                               {L".", L"/", L"-"},
                               L"wahr",
                               L"falsch",
                               {{L"januar"},
                                {L"februar"},
                                {L"m\u00e4rz", L"mrz"},
                                {L"april"},
                                {L"mai"},
                                {L"juni"},
                                {L"juli"},
                                {L"august"},
                                {L"september", L"sept"},
                                {L"oktober"},
                                {L"november"},
                                {L"dezember"}}};
    if (lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_SYSTEM_DEFAULT || lcid == LOCALE_NEUTRAL)
        lcid = g.userLocale;
    return PRIMARYLANGID(LANGIDFROMLCID(lcid)) == LANG_GERMAN ? german : english;
}

// The month a word names (its full name, or three letters or more of it), 0 if none.
int monthOf(const std::wstring& word, const Locale& loc) {
    const std::wstring w = lower(word);
    if (w.size() < 3) return 0;
    for (std::size_t m = 0; m < loc.months.size(); ++m)
        for (const std::wstring& name : loc.months[m])
            if (name.compare(0, w.size(), w) == 0) return static_cast<int>(m) + 1;
    return 0;
}

// Days from 1899-12-30 (serial 0 of the 1900 date system) to a date.
double serialOf(int year, int month, int day) {
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long days = era * 146097L + doe - 719468L;  // from 1970-01-01
    return static_cast<double>(days + 25569);
}

bool validDate(int year, int month, int day) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

int currentYear() {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    return now.wYear;
}

int fullYear(long y, std::size_t digits) {
    if (digits > 2) return static_cast<int>(y);
    return static_cast<int>(y < 30 ? 2000 + y : 1900 + y);
}

bool allDigits(const std::wstring& s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](wchar_t c) { return std::iswdigit(c); });
}

// A number as typed: a sign, digits (grouped by threes or not), a decimal
// part, an exponent, a percent sign.
bool parseNumber(const std::wstring& t, const Locale& loc, double& out) {
    std::size_t i = 0;
    std::string plain;
    if (i < t.size() && (t[i] == L'+' || t[i] == L'-')) plain += static_cast<char>(t[i++]);
    std::size_t run = 0, digits = 0;
    bool grouped = false;
    while (i < t.size()) {
        if (std::iswdigit(t[i])) {
            plain += static_cast<char>(t[i++]);
            ++run;
            ++digits;
        } else if (t[i] == loc.group && run > 0 && (grouped ? run == 3 : run <= 3)) {
            grouped = true;
            run = 0;
            ++i;
        } else {
            break;
        }
    }
    if (grouped && run != 3) return false;
    if (i < t.size() && t[i] == loc.decimal) {
        plain += '.';
        for (++i; i < t.size() && std::iswdigit(t[i]); ++i, ++digits)
            plain += static_cast<char>(t[i]);
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == L'e' || t[i] == L'E')) {
        std::string exponent = "e";
        std::size_t j = i + 1;
        if (j < t.size() && (t[j] == L'+' || t[j] == L'-')) exponent += static_cast<char>(t[j++]);
        const std::size_t start = j;
        while (j < t.size() && std::iswdigit(t[j])) exponent += static_cast<char>(t[j++]);
        if (j == start) return false;
        plain += exponent;
        i = j;
    }
    const bool percent = i < t.size() && t[i] == L'%';
    if (percent) ++i;
    if (i != t.size()) return false;
    out = std::strtod(plain.c_str(), nullptr) / (percent ? 100.0 : 1.0);
    return std::isfinite(out);
}

// A time as typed: h:mm or h:mm:ss, as a fraction of a day.
bool parseTime(const std::wstring& t, double& out) {
    long part[3] = {0, 0, 0};
    int n = 0;
    std::size_t i = 0;
    while (n < 3) {
        const std::size_t start = i;
        while (i < t.size() && std::iswdigit(t[i])) ++i;
        if (i == start || i - start > 2) return false;
        part[n++] = std::wcstol(t.substr(start, i - start).c_str(), nullptr, 10);
        if (i == t.size()) break;
        if (t[i++] != L':') return false;
    }
    if (n < 2 || i != t.size() || part[0] > 23 || part[1] > 59 || part[2] > 59) return false;
    out = (part[0] * 3600.0 + part[1] * 60.0 + part[2]) / 86400.0;
    return true;
}

// A date as typed: day, month and year as numbers between the locale's
// separators (the order its own), a year first with four digits, or a month
// by its name before or after the day ("2-Sep", "Sep 2", "SEPT2") with or
// without a year; without one it is this year.
bool parseDate(const std::wstring& t, const Locale& loc, double& out) {
    std::vector<std::wstring> parts;
    std::wstring separators;
    for (std::size_t i = 0; i < t.size();) {
        const std::size_t start = i;
        if (std::iswdigit(t[i])) {
            while (i < t.size() && std::iswdigit(t[i])) ++i;
        } else if (std::iswalpha(t[i])) {
            while (i < t.size() && std::iswalpha(t[i])) ++i;
        } else {
            separators += t[i++];
            continue;
        }
        parts.push_back(t.substr(start, i - start));
    }
    if (parts.size() < 2 || parts.size() > 3) return false;
    int month = 0, day = 0, year = currentYear();
    std::vector<std::wstring> numbers;
    int named = 0;
    for (const std::wstring& p : parts) {
        if (allDigits(p)) {
            numbers.push_back(p);
        } else if (named == 0 && (named = monthOf(p, loc)) != 0) {
            numbers.push_back(L"");  // where the month stands
        } else {
            return false;
        }
    }
    for (wchar_t c : separators)
        if (c != L' ' &&
            std::find(loc.dateSeparators.begin(), loc.dateSeparators.end(), std::wstring(1, c)) ==
                loc.dateSeparators.end() &&
            !(named != 0 && (c == L'-' || c == L'/' || c == L'.')))
            return false;
    const auto number = [](const std::wstring& s) { return std::wcstol(s.c_str(), nullptr, 10); };
    if (named != 0) {
        month = named;
        std::vector<std::wstring> rest;
        for (const std::wstring& n : numbers)
            if (!n.empty()) rest.push_back(n);
        if (rest.size() == 1) {
            const long n = number(rest[0]);
            if (n >= 1 && n <= 31 && rest[0].size() <= 2) {
                day = static_cast<int>(n);
            } else {  // "Sep-2024": the first of that month
                day = 1;
                year = fullYear(n, rest[0].size());
            }
        } else {
            day = static_cast<int>(number(rest[0]));
            year = fullYear(number(rest[1]), rest[1].size());
        }
    } else if (numbers.size() == 3 && numbers[0].size() == 4) {
        year = static_cast<int>(number(numbers[0]));
        month = static_cast<int>(number(numbers[1]));
        day = static_cast<int>(number(numbers[2]));
    } else {
        const long a = number(numbers[0]), b = number(numbers[1]);
        month = static_cast<int>(loc.dayFirst ? b : a);
        day = static_cast<int>(loc.dayFirst ? a : b);
        if (numbers.size() == 3) {
            year = fullYear(number(numbers[2]), numbers[2].size());
        } else if (!loc.dayFirst && b > 31) {  // "3/2024": March 2024
            month = static_cast<int>(a);
            day = 1;
            year = fullYear(b, numbers[1].size());
        }
    }
    if (!validDate(year, month, day)) return false;
    out = serialOf(year, month, day);
    return true;
}

// What a cell holds once a text is entered into it.
struct Entered {
    Value value;
    bool prefixed = false;
    std::wstring format;  // the number format Excel gives the cell, if any
};

Value variantOfDouble(double d) {
    VARIANT v;
    ::VariantInit(&v);
    v.vt = VT_R8;
    v.dblVal = d;
    return Value(v);
}

Value variantOfText(const std::wstring& s) {
    VARIANT v;
    ::VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = ::SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    Value out(v);
    ::VariantClear(&v);
    return out;
}

Value variantOfError(long number) {
    VARIANT v;
    ::VariantInit(&v);
    v.vt = VT_ERROR;
    v.scode = kCellErrorBase + number;
    return Value(v);
}

Entered enterText(const std::wstring& text, bool textFormat, const Book& book) {
    Entered e;
    if (!text.empty() && text.front() == L'\'') {
        e.value = variantOfText(text.substr(1));
        e.prefixed = true;
        return e;
    }
    e.value = variantOfText(text);
    if (textFormat) return e;
    const Locale& loc = localeOf(g.callLocale);
    std::size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos) return e;
    const std::wstring t = text.substr(first, text.find_last_not_of(L' ') - first + 1);
    static const std::pair<const wchar_t*, long> kErrors[] = {
        {L"#NULL!", 2000}, {L"#DIV/0!", 2007}, {L"#VALUE!", 2015}, {L"#REF!", 2023},
        {L"#NAME?", 2029}, {L"#NUM!", 2036},   {L"#N/A", 2042}};
    double d = 0;
    if (same(t, loc.yes) || same(t, loc.no)) {
        VARIANT v;
        ::VariantInit(&v);
        v.vt = VT_BOOL;
        v.boolVal = same(t, loc.yes) ? VARIANT_TRUE : VARIANT_FALSE;
        e.value = Value(v);
    } else if (const auto* err = std::find_if(std::begin(kErrors), std::end(kErrors),
                                              [&](const auto& k) { return same(t, k.first); });
               err != std::end(kErrors)) {
        e.value = variantOfError(err->second);
    } else if (parseNumber(t, loc, d)) {
        e.value = variantOfDouble(d);
        if (t.back() == L'%') e.format = L"0%";
    } else if (parseTime(t, d)) {
        e.value = variantOfDouble(d);
        e.format = L"h:mm";
    } else if (parseDate(t, loc, d)) {
        e.value = variantOfDouble(book.date1904 ? d - 1462 : d);
        e.format = L"m/d/yyyy";
    } else if (std::wstring(L"=+-@").find(text.front()) != std::wstring::npos &&
               (text.size() > 1 || text.front() == L'=')) {
        // A formula (its sign the first character, as typed; a sign alone is
        // a text, an equals sign alone no formula): one Excel cannot read
        // refuses the whole assignment.
        long depth = 0;
        for (wchar_t c : text) depth += c == L'(' ? 1 : c == L')' ? -1 : 0;
        if (text.size() == 1 || depth != 0)
            throw Raise{kExcelError, L"Application-defined or object-defined error"};
        e.value = variantOfError(xlErrName);
    }
    return e;
}

// Whether a number format shows dates or times (then Range.Value gives the
// cell as a date), or an amount of money (then as currency).
std::wstring formatLetters(const std::wstring& format) {
    std::wstring out;
    bool quoted = false;
    int bracket = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const wchar_t c = format[i];
        if (c == L'"')
            quoted = !quoted;
        else if (!quoted && c == L'[')
            ++bracket;
        else if (!quoted && c == L']')
            --bracket;
        else if (!quoted && c == L'\\')
            ++i;
        else if (!quoted && bracket == 0)
            out += static_cast<wchar_t>(std::towlower(c));
    }
    return out;
}

bool isDateFormat(const std::wstring& format) {
    if (same(format, L"General")) return false;
    return formatLetters(format).find_first_of(L"dmyhs") != std::wstring::npos;
}

bool isCurrencyFormat(const std::wstring& format) {
    return format.find_first_of(L"$\u20ac\u00a3\u00a5") != std::wstring::npos;
}

// --- the objects ------------------------------------------------------------------

// Whether Excel is busy (StandInBusyFor), turning calls away.
bool busy() {
    if (g.busyUntil == 0) return false;
    if (static_cast<LONG>(::GetTickCount() - g.busyUntil) < 0) return true;
    g.busyUntil = 0;
    return false;
}

// A call Excel accepted and then takes long over (a macro's message box, a
// long recalculation): the call waits, while the stand-in goes on taking
// messages, and its message filter refuses the calls that come meanwhile, as
// Excel does while it shows a dialog.
void holdUp(DWORD milliseconds) {
    g.blocking = true;
    const DWORD until = ::GetTickCount() + milliseconds;
    for (;;) {
        const auto left = static_cast<LONG>(until - ::GetTickCount());
        if (left <= 0) break;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left), QS_ALLINPUT);
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    g.blocking = false;
}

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
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* info, UINT*) override {
        if (busy() && g.busyHow != Busy::Filtered)
            return g.busyHow == Busy::Ignored ? kVbaIgnore : RPC_E_CALL_REJECTED;
        const std::vector<std::wstring>& known = members();
        if (id < 1 || static_cast<std::size_t>(id) > known.size()) return DISP_E_MEMBERNOTFOUND;
        const std::wstring& member = known[static_cast<std::size_t>(id - 1)];
        if (g.blockNextCall != 0 && member != L"StandInBlockNextCall")
            holdUp(std::exchange(g.blockNextCall, 0));
        if (result != nullptr) ::VariantInit(result);
        g.callLocale = lcid;
        try {
            const Args args(params);
            invoke(member, flags, args, result);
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
        static const std::vector<std::wstring> m = {L"Value",          L"Value2",
                                                    L"NumberFormat",   L"Row",
                                                    L"Column",         L"Rows",
                                                    L"Columns",        L"Count",
                                                    L"Left",           L"Top",
                                                    L"ColumnWidth",    L"MergeCells",
                                                    L"WrapText",       L"VerticalAlignment",
                                                    L"PrefixCharacter"};
        return m;
    }
    void invoke(const std::wstring& name, WORD flags, const Args& args, VARIANT* result) override {
        if (name == L"PrefixCharacter") {
            setText(result, sheet_->prefixed.count({r1_, c1_}) > 0 ? L"'" : L"");
        } else if (name == L"Value" || name == L"Value2") {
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
            for (long c = 1; c < c1_; ++c) left += columnPoints(widthOf(c)) * g.columnWidth / 48.0;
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

    // A cell as Range.Value gives it: a number in a date or time format as a
    // date, in a currency format as currency; Value2 gives both as numbers.
    // A date kept as one (written as VT_DATE) is a date of the calendar;
    // Value2 gives its serial in the book's date system. (Excel keeps such a
    // date a date only while the cell's format shows dates; the stand-in
    // keeps it one.)
    VARIANT cellValue(long r, long c, bool value2) const {
        VARIANT v;
        ::VariantInit(&v);
        const auto it = sheet_->cells.find({r, c});
        if (it != sheet_->cells.end()) ::VariantCopy(&v, const_cast<VARIANT*>(&it->second.raw()));
        const double shift = bookWithSheet(sheet_.get())->date1904 ? 1462 : 0;
        if (value2 && v.vt == VT_DATE) {
            v.vt = VT_R8;
            v.dblVal = v.date - shift;
        } else if (!value2 && v.vt == VT_R8) {
            const std::wstring format = formatOf(r, c);
            if (isDateFormat(format)) {
                v.vt = VT_DATE;
                v.date = v.dblVal + shift;
            } else if (isCurrencyFormat(format)) {
                CY cy{};
                if (SUCCEEDED(::VarCyFromR8(v.dblVal, &cy))) {
                    v.vt = VT_CY;
                    v.cyVal = cy;
                }
            }
        }
        return v;
    }

    // A block too large for the Excel modelled (StandInLargestBlock) fails as
    // a 32-bit Excel's does, out of memory.
    void requireSize(long rows, long cols) const {
        if (g.largestBlock > 0 && static_cast<double>(rows) * cols > g.largestBlock)
            throw Fail{E_OUTOFMEMORY};
    }

    void getValues(VARIANT* result, bool value2) const {
        if (result == nullptr) return;
        const long rows = r2_ - r1_ + 1, cols = c2_ - c1_ + 1;
        if (rows == 1 && cols == 1) {
            *result = cellValue(r1_, c1_, value2);
            return;
        }
        requireSize(rows, cols);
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

    // What a value becomes in its cell: a text as if typed there.
    Entered entered(long r, long c, const VARIANT& v, const Book& book) const {
        if (v.vt != VT_BSTR) {
            Entered e;
            e.value = Value(v);
            return e;
        }
        return enterText(std::wstring(v.bstrVal, ::SysStringLen(v.bstrVal)), formatOf(r, c) == L"@",
                         book);
    }

    void store(long r, long c, const Entered& e) {
        const VARIANT& v = e.value.raw();
        sheet_->prefixed.erase({r, c});
        if (v.vt == VT_EMPTY || (v.vt == VT_BSTR && ::SysStringLen(v.bstrVal) == 0)) {
            sheet_->cells.erase({r, c});
            return;
        }
        sheet_->cells[{r, c}] = e.value;
        if (e.prefixed) sheet_->prefixed.insert({r, c});
        if (!e.format.empty() && formatOf(r, c) == L"General") sheet_->formats[{r, c}] = e.format;
    }

    // Every cell's new content is worked out first: a text Excel refuses (a
    // formula it cannot read) leaves the range as it was.
    void putValues(const VARIANT& given) {
        requireUnlocked(L"Unable to set the Value property of the Range class");
        const Book& book = *bookWithSheet(sheet_.get());
        const VARIANT* v = &given;
        SAFEARRAY* a = nullptr;
        if (v->vt == (VT_ARRAY | VT_VARIANT)) a = v->parray;
        if (v->vt == (VT_BYREF | VT_ARRAY | VT_VARIANT)) a = *v->pparray;
        std::vector<std::pair<Cell, Entered>> cells;
        if (a == nullptr) {
            for (long r = r1_; r <= r2_; ++r)
                for (long c = c1_; c <= c2_; ++c)
                    cells.emplace_back(Cell{r, c}, entered(r, c, *v, book));
        } else {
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
            requireSize(rows, cols);
            VARIANT* data = nullptr;
            ::SafeArrayAccessData(a, reinterpret_cast<void**>(&data));
            try {
                for (long c = 0; c < cols; ++c)
                    for (long r = 0; r < rows; ++r)
                        cells.emplace_back(Cell{r1_ + r, c1_ + c},
                                           entered(r1_ + r, c1_ + c, data[r + c * rows], book));
            } catch (...) {
                ::SafeArrayUnaccessData(a);
                throw;
            }
            ::SafeArrayUnaccessData(a);
        }
        for (const auto& [cell, e] : cells) store(cell.first, cell.second, e);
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

// Sheets (every sheet), Worksheets or Charts (the chart sheets) of a book.
enum class Listed { Sheets, Worksheets, Charts };

class SheetsObject final : public Object {
  public:
    SheetsObject(std::shared_ptr<Book> book, Listed listed)
        : book_(std::move(book)), listed_(listed) {}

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
            if (listed_ == Listed::Sheets || s->chart == (listed_ == Listed::Charts))
                out.push_back(s);
        return out;
    }

    void add(const Args& args, VARIANT* result) {
        const VARIANT* before = args.at(0);
        const VARIANT* after = args.at(1);
        const long count = args.at(2) != nullptr ? toLong(args.at(2)) : 1;
        const long type = args.at(3) != nullptr ? toLong(args.at(3)) : xlWorksheet;
        if (count != 1 || (type != xlWorksheet && type != xlChart) ||
            (type == xlChart && listed_ == Listed::Worksheets) ||
            (type == xlWorksheet && listed_ == Listed::Charts) ||
            (before != nullptr && after != nullptr))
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
    Listed listed_;
};

class BookObject final : public Object {
  public:
    explicit BookObject(std::shared_ptr<Book> book) : book_(std::move(book)) {}

  protected:
    const std::vector<std::wstring>& members() const override {
        static const std::vector<std::wstring> m = {L"Name",   L"Activate",   L"ActiveSheet",
                                                    L"Sheets", L"Worksheets", L"Charts",
                                                    L"SaveAs", L"Date1904"};
        return m;
    }
    void invoke(const std::wstring& name, WORD flags, const Args& args, VARIANT* result) override {
        if (name == L"Name") {
            setText(result, book_->name);
        } else if (name == L"Date1904") {
            if (putting(flags))
                book_->date1904 = toBool(&args.value(), false);
            else
                setBool(result, book_->date1904);
        } else if (name == L"Activate") {
            g.active = book_;
        } else if (name == L"ActiveSheet") {
            giveObject(result, new SheetObject(book_->active));
        } else if (name == L"Sheets" || name == L"Worksheets" || name == L"Charts") {
            giveObject(result, new SheetsObject(book_, name == L"Sheets"       ? Listed::Sheets
                                                       : name == L"Worksheets" ? Listed::Worksheets
                                                                               : Listed::Charts));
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

// A window of Protected View: a book Excel shows without opening it for
// editing (from the internet, an attachment). It is not among the Workbooks.
class ProtectedViewWindowObject final : public Object {
  protected:
    const std::vector<std::wstring>& members() const override {
        static const std::vector<std::wstring> m = {L"Caption", L"SourceName"};
        return m;
    }
    void invoke(const std::wstring& name, WORD, const Args&, VARIANT* result) override {
        if (name == L"Caption")
            setText(result, g.protectedView + L"  [Protected View]");
        else
            setText(result, g.protectedView);
    }
};

class Application final : public Object {
  protected:
    const std::vector<std::wstring>& members() const override {
        static const std::vector<std::wstring> m = {L"Name",
                                                    L"Ready",
                                                    L"Workbooks",
                                                    L"ActiveWorkbook",
                                                    L"ActiveSheet",
                                                    L"ActiveProtectedViewWindow",
                                                    L"Sheets",
                                                    L"Worksheets",
                                                    L"Quit",
                                                    L"StandInBusyFor",
                                                    L"StandInBlockNextCall",
                                                    L"StandInUserLocale",
                                                    L"StandInOpenInProtectedView",
                                                    L"StandInNoWorkbookInFront",
                                                    L"StandInColumnWidth",
                                                    L"StandInLargestBlock",
                                                    L"StandInProcessId"};
        return m;
    }
    void invoke(const std::wstring& name, WORD, const Args& args, VARIANT* result) override {
        // A book in Protected View in front, or none in front at all: Excel
        // has no active workbook then, though books are open.
        const bool bookInFront = g.active && g.protectedView.empty() && !g.noWorkbookInFront;
        if (name == L"Name") {
            setText(result, L"Microsoft Excel (stand-in)");
        } else if (name == L"Ready") {
            setBool(result, true);
        } else if (name == L"Workbooks") {
            giveObject(result, new BooksObject);
        } else if (name == L"ActiveWorkbook") {
            if (bookInFront)
                giveObject(result, new BookObject(g.active));
            else
                giveNothing(result);
        } else if (name == L"ActiveSheet") {
            if (bookInFront)
                giveObject(result, new SheetObject(g.active->active));
            else
                giveNothing(result);
        } else if (name == L"ActiveProtectedViewWindow") {
            if (!g.protectedView.empty())
                giveObject(result, new ProtectedViewWindowObject);
            else
                giveNothing(result);
        } else if (name == L"Sheets" || name == L"Worksheets") {
            if (!bookInFront)
                throw Raise{kExcelError, L"Method '" + name + L"' of object '_Global' failed"};
            giveObject(result, new SheetsObject(g.active, name == L"Worksheets" ? Listed::Worksheets
                                                                                : Listed::Sheets));
        } else if (name == L"Quit") {
            ::PostQuitMessage(0);
        } else if (name == L"StandInProcessId") {
            setLong(result, static_cast<long>(::GetCurrentProcessId()));
        } else if (name == L"StandInBusyFor") {
            const long ms = toLong(args.at(0));
            g.busyHow =
                args.at(1) != nullptr ? static_cast<Busy>(toLong(args.at(1))) : Busy::Rejected;
            g.busyUntil = ms > 0 ? (::GetTickCount() + static_cast<DWORD>(ms)) | 1u : 0;
        } else if (name == L"StandInBlockNextCall") {
            g.blockNextCall = static_cast<DWORD>(std::max(0L, toLong(args.at(0))));
        } else if (name == L"StandInUserLocale") {
            g.userLocale = static_cast<LCID>(toLong(args.at(0)));
        } else if (name == L"StandInOpenInProtectedView") {
            g.protectedView = args.at(0) != nullptr ? toText(args.at(0)) : L"";
        } else if (name == L"StandInNoWorkbookInFront") {
            g.noWorkbookInFront = toBool(args.at(0), true);
        } else if (name == L"StandInColumnWidth") {
            const double points = toDouble(args.at(0));
            if (!(points > 0 && points < 1000)) throw Fail{E_INVALIDARG};
            g.columnWidth = points;
        } else if (name == L"StandInLargestBlock") {
            g.largestBlock = std::max(0L, toLong(args.at(0)));
        }
    }
};

// The stand-in's message filter: while Excel is busy in the way that its
// message filter turns calls away (StandInBusyFor with Busy::Filtered), or
// while a call is held up (StandInBlockNextCall), incoming calls are refused
// before they reach Invoke. Excel answers SERVERCALL_RETRYLATER, after which
// the caller's message filter decides whether and when to try again; Wine
// does not implement that answer (it serves the call), so the stand-in
// answers SERVERCALL_REJECTED, which reaches the caller as RPC_E_CALL_REJECTED
// as a RETRYLATER does once the caller's filter stops retrying.
class StandInFilter final : public IMessageFilter {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IMessageFilter) {
            *out = static_cast<IMessageFilter*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // one for the process's life
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO) override {
        if (g.blocking || (g.busyHow == Busy::Filtered && busy())) return SERVERCALL_REJECTED;
        return SERVERCALL_ISHANDLED;
    }
    DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD, DWORD) override {
        return static_cast<DWORD>(-1);
    }
    DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD, DWORD) override {
        return PENDINGMSG_WAITDEFPROCESS;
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

// The test that started this stand-in: when it ends, killed at its time
// limit too, the stand-in ends with it, and no stand-in of an ended test is
// left in the running object table for the next test to find.
DWORD WINAPI endWithTheTest(void* test) {
    ::WaitForSingleObject(static_cast<HANDLE>(test), INFINITE);
    ::ExitProcess(2);
}

int main() {
    int argc = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    const std::wstring readyEvent = argc > 1 ? argv[1] : L"";
    ::LocalFree(argv);
    // The ready event is named "RankoraExcelStandIn-<the test's process id>-<tick>".
    if (const std::size_t dash = readyEvent.find(L'-'); dash != std::wstring::npos) {
        const DWORD testId = std::wcstoul(readyEvent.c_str() + dash + 1, nullptr, 10);
        if (const HANDLE test = ::OpenProcess(SYNCHRONIZE, FALSE, testId); test != nullptr)
            if (const HANDLE watcher = ::CreateThread(nullptr, 0, endWithTheTest, test, 0, nullptr))
                ::CloseHandle(watcher);
    }

    if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    if (realExcelRegistered()) {
        std::fprintf(stderr, "excel-standin: a real Excel is registered here; not standing in\n");
        return 3;
    }
    if (!registerProgId()) {
        std::fprintf(stderr, "excel-standin: cannot register Excel.Application\n");
        return 1;
    }
    static StandInFilter filter;
    IMessageFilter* previous = nullptr;
    ::CoRegisterMessageFilter(&filter, &previous);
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
