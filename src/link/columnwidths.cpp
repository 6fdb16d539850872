#include "link/columnwidths.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "analysis/numtext.h"

namespace rankora {

namespace {

// Advance widths of the printable ASCII characters, space to tilde, in
// thousandths of an em of Arial (whose metrics Liberation Sans shares;
// Calibri and Carlito are within a few percent of them relative to their
// digits). A digit is 556.
constexpr short kAsciiWidths[95] = {
    278,  278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,  // ' '…'/'
    556,  556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,  // '0'…'?'
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,  // '@'…'O'
    667,  778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,  // 'P'…'_'
    333,  556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,  // '`'…'o'
    556,  556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584};      // 'p'…'~'
constexpr double kDigit = 556.0;

// Room beside a cell's text, in digits, for what the estimate misses.
constexpr double kMargin = 0.6;

// The width of a character that is not printable ASCII: East Asian ones
// take a full em, the rest about a digit.
double wideOrNot(char32_t c) {
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 1000.0 / kDigit : 1.0;
}

bool isConditionStart(const std::string& code) {
    return code.size() > 2 && code[0] == '[' && (code[1] == '<' || code[1] == '>');
}

// The texts in quotes of a section of a format code, joined.
std::string quotedText(std::string_view section) {
    std::string out;
    bool quoted = false;
    for (const char c : section) {
        if (c == '"')
            quoted = !quoted;
        else if (quoted)
            out += c;
    }
    return out;
}

// "0", "0.000", "0,000", "0.0###": the number with that many decimals, the
// optional ones (#) dropped where they are zeros.
std::string fixedShown(double value, std::string_view code, char decimalSeparator) {
    if (code == "0") return formatFixed(value, 15, 0, decimalSeparator);
    if (code.size() < 3 || code[0] != '0' || (code[1] != '.' && code[1] != ','))
        return formatGeneral(value, decimalSeparator);
    const std::string_view decimals = code.substr(2);
    if (decimals.find_first_not_of("0#") != std::string_view::npos)
        return formatGeneral(value, decimalSeparator);
    const auto required = static_cast<int>(std::count(decimals.begin(), decimals.end(), '0'));
    const auto all = static_cast<int>(decimals.size());
    std::string text = formatFixed(value, 15, all, decimalSeparator);
    const std::size_t point = text.find(decimalSeparator);
    if (point == std::string::npos) return text;
    while (static_cast<int>(text.size() - point - 1) > required && text.back() == '0')
        text.pop_back();
    return text;
}

}  // namespace

double textWidth(std::string_view text) {
    double width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0x20 && b < 0x7F) {
            width += kAsciiWidths[b - 0x20] / kDigit;
            ++i;
            continue;
        }
        // A character of several bytes: its code point.
        const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        char32_t c = length == 1 ? b : static_cast<char32_t>(b & (0x7F >> length));
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        width += b < 0x20 ? 0.0 : wideOrNot(c);
        i += length;
    }
    return width;
}

std::string shownNumber(double value, const std::string& code, char decimalSeparator) {
    if (!isConditionStart(code)) return fixedShown(value, code, decimalSeparator);
    // [<0.0001]"< 0.0001";0.0000: the condition's section when it holds,
    // else the rest.
    const std::size_t close = code.find(']');
    bool quoted = false;
    std::size_t semicolon = std::string::npos;
    for (std::size_t i = close == std::string::npos ? 0 : close; i < code.size(); ++i) {
        if (code[i] == '"') quoted = !quoted;
        if (code[i] == ';' && !quoted) {
            semicolon = i;
            break;
        }
    }
    if (close == std::string::npos || semicolon == std::string::npos)
        return formatGeneral(value, decimalSeparator);
    const bool orEqual = code[2] == '=';
    const std::string bound = code.substr(orEqual ? 3 : 2, close - (orEqual ? 3 : 2));
    char* end = nullptr;
    const double limit = std::strtod(bound.c_str(), &end);
    const bool below = code[1] == '<';
    const bool holds = below ? (value < limit || (orEqual && value == limit))
                             : (value > limit || (orEqual && value == limit));
    if (holds) return quotedText(std::string_view(code).substr(close + 1, semicolon - close - 1));
    return fixedShown(value, std::string_view(code).substr(semicolon + 1), decimalSeparator);
}

std::vector<double> fittedColumnWidths(const ValueBlock& block, const BlockFormat& format,
                                       char decimalSeparator, std::int32_t sampleRows) {
    const std::int32_t rows = block.rows();
    const std::int32_t cols = block.cols();
    std::vector<double> width(static_cast<std::size_t>(std::max(cols, 0)), kStandardColumnWidth);
    // The rows measured: all of them, or the first half of the sample and
    // the rest spread over the block, its last row among them.
    std::vector<std::int32_t> measured;
    if (rows <= sampleRows) {
        for (std::int32_t r = 1; r <= rows; ++r) measured.push_back(r);
    } else {
        const std::int32_t head = sampleRows / 2;
        for (std::int32_t r = 1; r <= head; ++r) measured.push_back(r);
        const std::int32_t spread = sampleRows - head;
        for (std::int32_t i = 1; i <= spread; ++i)
            measured.push_back(head + static_cast<std::int32_t>(
                                          static_cast<std::int64_t>(rows - head) * i / spread));
    }
    struct Span {
        std::int32_t first, last;  // columns, from 0
        double need;
    };
    std::vector<Span> spans;
    std::vector<CellValue> line(width.size());
    for (const std::int32_t r : measured) {
        for (std::int32_t c = 0; c < cols; ++c)
            line[static_cast<std::size_t>(c)] = block.at(r, c + 1);
        // A cell of a wrapped area stops a text's spill as a filled one does.
        const auto filled = [&](std::int32_t c) {
            return !line[static_cast<std::size_t>(c)].isEmpty() || format.inWrapped(r, c + 1);
        };
        for (std::int32_t c = 0; c < cols; ++c) {
            const CellValue& v = line[static_cast<std::size_t>(c)];
            if (v.isEmpty() || format.inWrapped(r, c + 1)) continue;
            auto& w = width[static_cast<std::size_t>(c)];
            if (v.kind != CellValue::Kind::Text && v.kind != CellValue::Kind::Error) {
                // A number is never cut: its column holds it as shown.
                const std::string* code = format.partCode(r, c + 1);
                const std::string shown =
                    v.kind == CellValue::Kind::Date ? std::string("0000-00-00")
                    : v.kind == CellValue::Kind::Logical
                        ? std::string("FALSE")
                        : shownNumber(v.number, code != nullptr ? *code : format.numberFormat,
                                      decimalSeparator);
                w = std::max(w, textWidth(shown) + kMargin);
                continue;
            }
            std::int32_t next = c + 1;
            while (next < cols && !filled(next)) ++next;
            if (next == cols) continue;  // nothing after it: it spills freely
            const double need = textWidth(v.text) + kMargin;
            if (next == c + 1)
                w = std::max(w, need);
            else
                spans.push_back({c, next - 1, need});
        }
    }
    // The narrower spans first: a wider one then sees what they gave.
    std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
        return a.last - a.first < b.last - b.first;
    });
    // What a span lacks goes to its first column, the text's own: a title
    // over a table widens the table's first column (its labels), not all.
    for (const Span& s : spans) {
        double sum = 0;
        for (std::int32_t c = s.first; c <= s.last; ++c) sum += width[static_cast<std::size_t>(c)];
        if (sum < s.need) width[static_cast<std::size_t>(s.first)] += s.need - sum;
    }
    // A column the standard width holds keeps the sheet's width.
    for (double& w : width)
        w = w <= kStandardColumnWidth ? 0.0 : std::min(std::ceil(w * 4) / 4, kWidestFittedColumn);
    return width;
}

}  // namespace rankora
