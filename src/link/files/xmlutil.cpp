#include "link/files/xmlutil.h"

#include <expat.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>

#include "analysis/numtext.h"
#include "core/error.h"
#include "core/utf8.h"
#include "link/conversions.h"
#include "link/files/limits.h"

namespace rankora::files {

struct XmlStream::Impl {
    XML_Parser parser = nullptr;
    XmlHandler* handler = nullptr;
    std::string what;
    std::exception_ptr pending;  // an exception of a handler, carried past expat's C frames
    bool doctype = false;
    bool stopped = false;
    int depth = 0;  // elements open

    ~Impl() {
        if (parser) XML_ParserFree(parser);
    }

    void halt() {
        XML_ParsingStatus status{};
        XML_GetParsingStatus(parser, &status);
        if (status.parsing == XML_PARSING) XML_StopParser(parser, XML_FALSE);
    }

    template <class F>
    static void guarded(void* data, F&& f) {
        auto* self = static_cast<Impl*>(data);
        if (self->pending || self->stopped) return;
        try {
            f(*self);
        } catch (...) {
            self->pending = std::current_exception();
            self->halt();
        }
    }

    static void onStart(void* data, const XML_Char* name, const XML_Char** attrs) {
        guarded(data, [&](Impl& s) {
            // Refused as soon as it passes the limit: expat keeps every open
            // element, so a part nested millions deep would fill memory.
            if (++s.depth > kMaxXmlDepth)
                throw Error("The " + s.what + " nests its elements more than " +
                            std::to_string(kMaxXmlDepth) +
                            " levels deep, which no workbook does; it was not read");
            s.handler->startElement(name, attrs);
        });
    }
    static void onEnd(void* data, const XML_Char* name) {
        guarded(data, [&](Impl& s) {
            --s.depth;
            s.handler->endElement(name);
        });
    }
    static void onText(void* data, const XML_Char* text, int len) {
        guarded(data, [&](Impl& s) {
            s.handler->characters(std::string_view(text, static_cast<std::size_t>(len)));
        });
    }
    static void onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        auto* self = static_cast<Impl*>(data);
        self->doctype = true;
        self->halt();
    }

    void check(XML_Status st) {
        if (pending) std::rethrow_exception(pending);
        if (doctype)
            throw Error("The " + what +
                        " holds a document type declaration, which workbook parts never have; it "
                        "was not read");
        if (st == XML_STATUS_ERROR && !stopped)
            throw Error("The " + what +
                        " is damaged: " + XML_ErrorString(XML_GetErrorCode(parser)) + " at line " +
                        std::to_string(XML_GetCurrentLineNumber(parser)));
    }
};

XmlStream::XmlStream(XmlHandler& handler, std::string what) : impl_(std::make_unique<Impl>()) {
    impl_->parser = XML_ParserCreate("UTF-8");
    if (!impl_->parser) throw Error("Out of memory reading the " + what);
    impl_->handler = &handler;
    impl_->what = std::move(what);
    XML_SetUserData(impl_->parser, impl_.get());
    XML_SetElementHandler(impl_->parser, &Impl::onStart, &Impl::onEnd);
    XML_SetCharacterDataHandler(impl_->parser, &Impl::onText);
    XML_SetStartDoctypeDeclHandler(impl_->parser, &Impl::onDoctype);
}

XmlStream::~XmlStream() = default;

void XmlStream::feed(std::string_view chunk) {
    if (impl_->stopped) return;
    while (!chunk.empty()) {
        // XML_Parse takes an int length.
        const std::size_t n = std::min<std::size_t>(chunk.size(), 1u << 30);
        impl_->check(XML_Parse(impl_->parser, chunk.data(), static_cast<int>(n), XML_FALSE));
        if (impl_->stopped) return;
        chunk.remove_prefix(n);
    }
}

void XmlStream::finish() {
    if (impl_->stopped) return;
    impl_->check(XML_Parse(impl_->parser, "", 0, XML_TRUE));
}

void XmlStream::stop() {
    impl_->stopped = true;
    impl_->halt();
}

bool XmlStream::stopped() const {
    return impl_->stopped;
}

std::int64_t XmlStream::eventOffset() const {
    return XML_GetCurrentByteIndex(impl_->parser);
}
int XmlStream::eventLength() const {
    return XML_GetCurrentByteCount(impl_->parser);
}

void parseXml(std::string_view document, XmlHandler& handler, const std::string& what) {
    XmlStream s(handler, what);
    s.feed(document);
    s.finish();
}

std::string_view localName(std::string_view qname) {
    const std::size_t colon = qname.rfind(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

const char* attribute(const char** attrs, std::string_view local) {
    for (; *attrs; attrs += 2)
        if (localName(attrs[0]) == local) return attrs[1];
    return nullptr;
}

bool parseCellRef(std::string_view text, std::int32_t& col, std::int32_t& row) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '$') ++i;
    std::int64_t c = 0;
    const std::size_t letters = i;
    for (; i < text.size(); ++i) {
        char ch = text[i];
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        if (ch < 'A' || ch > 'Z') break;
        c = c * 26 + (ch - 'A' + 1);
        if (c > kMaxSheetColumns) return false;
    }
    if (i == letters) return false;
    if (i < text.size() && text[i] == '$') ++i;
    std::int64_t r = 0;
    const std::size_t digits = i;
    for (; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch < '0' || ch > '9') return false;
        r = r * 10 + (ch - '0');
        if (r > kMaxSheetRows) return false;
    }
    if (i == digits || r < 1) return false;
    col = static_cast<std::int32_t>(c);
    row = static_cast<std::int32_t>(r);
    return true;
}

bool parseRangeRef(std::string_view text, CellRange& range) {
    const std::size_t colon = text.find(':');
    std::int32_t c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    if (colon == std::string_view::npos) {
        if (!parseCellRef(text, c1, r1)) return false;
        range = {c1, c1, r1, r1};
        return true;
    }
    if (!parseCellRef(text.substr(0, colon), c1, r1) ||
        !parseCellRef(text.substr(colon + 1), c2, r2))
        return false;
    range = {std::min(c1, c2), std::max(c1, c2), std::min(r1, r2), std::max(r1, r2)};
    return true;
}

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

using core::appendUtf8;

bool isHexEscape(std::string_view s, std::size_t i) {
    return i + 7 <= s.size() && s[i] == '_' && s[i + 1] == 'x' && hexValue(s[i + 2]) >= 0 &&
           hexValue(s[i + 3]) >= 0 && hexValue(s[i + 4]) >= 0 && hexValue(s[i + 5]) >= 0 &&
           s[i + 6] == '_';
}

}  // namespace

std::string rangeRef(const CellRange& range) {
    std::string a = cellAddress(range.firstCol, range.firstRow);
    if (range.firstCol == range.lastCol && range.firstRow == range.lastRow) return a;
    return a + ":" + cellAddress(range.lastCol, range.lastRow);
}

std::string decodeOoxmlEscapes(std::string_view text) {
    if (text.find("_x") == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (isHexEscape(text, i)) {
            std::uint32_t cp = 0;
            for (std::size_t k = 2; k < 6; ++k)
                cp = cp * 16 + static_cast<std::uint32_t>(hexValue(text[i + k]));
            if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
            appendUtf8(out, cp);
            i += 7;
        } else {
            out += text[i++];
        }
    }
    return out;
}

void appendEscaped(std::string& out, std::string_view text, bool ooxml) {
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        switch (c) {
            case '&':
                out += "&amp;";
                ++i;
                continue;
            case '<':
                out += "&lt;";
                ++i;
                continue;
            case '>':
                out += "&gt;";
                ++i;
                continue;
            case '"':
                out += "&quot;";
                ++i;
                continue;
            case '\t':
                out += "&#9;";
                ++i;
                continue;
            case '\n':
                out += "&#10;";
                ++i;
                continue;
            case '\r':
                out += "&#13;";
                ++i;
                continue;
            default:
                break;
        }
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            if (ooxml) {
                static const char* hex = "0123456789ABCDEF";
                out += "_x00";
                out += hex[u >> 4];
                out += hex[u & 15];
                out += '_';
            }
            ++i;
            continue;
        }
        if (ooxml && isHexEscape(text, i)) {
            out += "_x005F_";  // a literal "_xHHHH_" keeps its underscore
            ++i;
            continue;
        }
        char32_t cp = 0;
        const std::size_t n = core::decodeUtf8(text, i, cp);
        if (n == 0) {
            appendUtf8(out, u);  // not UTF-8: take the byte as Latin-1
            ++i;
        } else if (cp == 0xFFFE || cp == 0xFFFF) {
            out += "\xEF\xBF\xBD";
            i += n;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
}

std::string numberText(double v) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

bool parseNumber(std::string_view text, double& v) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                             text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' ||
                             text.back() == '\r'))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    // Most cells hold a plain decimal, which this takes to the same double
    // as from_chars (both are correctly rounded), without the call; a sign
    // left after the '+' is for from_chars to refuse.
    if (text.front() != '+' && tryPlainDecimal(text, '.', v)) return true;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    return res.ec == std::errc() && res.ptr == text.data() + text.size() && std::isfinite(v);
}

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned mp = m > 2 ? m - 3 : m + 9;
    const unsigned doy = (153 * mp + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool digitsAt(std::string_view s, std::size_t pos, std::size_t n, int& value) {
    if (pos + n > s.size()) return false;
    value = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const char c = s[pos + k];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

}  // namespace

bool isoDateToSerial(std::string_view text, double& serial) {
    int y = 0, mo = 0, d = 0;
    if (!digitsAt(text, 0, 4, y) || text.size() < 10 || text[4] != '-' || text[7] != '-' ||
        !digitsAt(text, 5, 2, mo) || !digitsAt(text, 8, 2, d) || mo < 1 || mo > 12 || d < 1 ||
        d > 31)
        return false;
    const std::int64_t days =
        daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) -
        daysFromCivil(1899, 12, 30);
    double fraction = 0.0;
    if (text.size() > 10) {
        int h = 0, mi = 0, s = 0;
        if ((text[10] != 'T' && text[10] != ' ') || !digitsAt(text, 11, 2, h) || text.size() < 16 ||
            text[13] != ':' || !digitsAt(text, 14, 2, mi) || h > 24 || mi > 59)
            return false;
        double secs = 0.0;
        std::size_t pos = 16;
        if (pos < text.size() && text[pos] == ':') {
            if (!digitsAt(text, pos + 1, 2, s) || s > 60) return false;
            secs = s;
            pos += 3;
            if (pos < text.size() && text[pos] == '.') {
                double scale = 0.1;
                ++pos;
                while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
                    secs += (text[pos] - '0') * scale;
                    scale /= 10;
                    ++pos;
                }
            }
        }
        // A zone suffix (Z, +01:00) is ignored: cells hold local times.
        if (pos < text.size() && text[pos] != 'Z' && text[pos] != '+' && text[pos] != '-')
            return false;
        fraction = (h * 3600.0 + mi * 60.0 + secs) / 86400.0;
    }
    serial = static_cast<double>(days) + fraction;
    return true;
}

bool isoDurationToDays(std::string_view text, double& days) {
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() != 'P') return false;
    text.remove_prefix(1);
    double total = 0.0;
    bool inTime = false, any = false;
    while (!text.empty()) {
        if (text.front() == 'T') {
            inTime = true;
            text.remove_prefix(1);
            continue;
        }
        std::size_t n = 0;
        while (n < text.size() && ((text[n] >= '0' && text[n] <= '9') || text[n] == '.')) ++n;
        if (n == 0 || n == text.size()) return false;
        double v = 0.0;
        const auto res = std::from_chars(text.data(), text.data() + n, v);
        if (res.ec != std::errc() || res.ptr != text.data() + n) return false;
        const char unit = text[n];
        if (!inTime && unit == 'D')
            total += v;
        else if (!inTime && unit == 'W')
            total += 7 * v;
        else if (inTime && unit == 'H')
            total += v / 24.0;
        else if (inTime && unit == 'M')
            total += v / 1440.0;
        else if (inTime && unit == 'S')
            total += v / 86400.0;
        else
            return false;
        any = true;
        text.remove_prefix(n + 1);
    }
    if (!any || !std::isfinite(total)) return false;
    days = negative ? -total : total;
    return true;
}

std::size_t utf8Length(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace rankora::files
