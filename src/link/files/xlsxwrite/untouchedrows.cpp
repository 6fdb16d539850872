#include "link/files/xlsxwrite/untouchedrows.h"

#include "link/files/limits.h"
#include "link/files/xmlutil.h"

namespace rankora::files::xlsxwrite {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The end of the tag that starts at p (just past its '>'), quotes respected;
// npos when it does not end before limit.
std::size_t tagEnd(std::string_view xml, std::size_t p, std::size_t limit) {
    for (std::size_t i = p + 1; i < limit; ++i) {
        const char c = xml[i];
        if (c == '>') return i + 1;
        if (c == '"' || c == '\'') {
            const std::size_t close = xml.find(c, i + 1);
            if (close == std::string_view::npos || close >= limit) return std::string_view::npos;
            i = close;
        }
    }
    return std::string_view::npos;
}

// The local name of the element whose start or end tag is tag ("<x:row ...>").
std::string_view tagLocalName(std::string_view tag) {
    std::size_t b = tag.size() > 1 && tag[1] == '/' ? 2 : 1;
    std::size_t e = b;
    while (e < tag.size() && !isSpace(tag[e]) && tag[e] != '>' && tag[e] != '/') ++e;
    std::string_view name = tag.substr(b, e - b);
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The value of the unprefixed attribute name in a start tag; nullopt when absent.
std::optional<std::string_view> tagAttribute(std::string_view tag, std::string_view name) {
    std::size_t i = 1;
    while (i < tag.size() && !isSpace(tag[i]) && tag[i] != '>' && tag[i] != '/') ++i;
    while (i < tag.size()) {
        while (i < tag.size() && isSpace(tag[i])) ++i;
        const std::size_t nameStart = i;
        while (i < tag.size() && tag[i] != '=' && !isSpace(tag[i]) && tag[i] != '>' &&
               tag[i] != '/')
            ++i;
        const std::string_view attrName = tag.substr(nameStart, i - nameStart);
        while (i < tag.size() && isSpace(tag[i])) ++i;
        if (i >= tag.size() || tag[i] != '=') return std::nullopt;
        ++i;
        while (i < tag.size() && isSpace(tag[i])) ++i;
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) return std::nullopt;
        const std::size_t close = tag.find(tag[i], i + 1);
        if (close == std::string_view::npos) return std::nullopt;
        if (attrName == name) return tag.substr(i + 1, close - i - 1);
        i = close + 1;
    }
    return std::nullopt;
}

}  // namespace

std::optional<UntouchedRows> findUntouchedRows(std::string_view xml, const CellRange& block) {
    constexpr std::string_view kName = "sheetData";
    // The sheetData start tag: the first "sheetData" after '<' or a prefix.
    std::size_t open = std::string_view::npos;
    for (std::size_t p = xml.find(kName); p != std::string_view::npos; p = xml.find(kName, p + 1)) {
        std::size_t lt = p;
        while (lt > 0 && xml[lt - 1] != '<' && xml[lt - 1] != '>' && !isSpace(xml[lt - 1]) &&
               xml[lt - 1] != '/')
            --lt;
        if (lt == 0 || xml[lt - 1] != '<') continue;
        if (lt != p && xml[p - 1] != ':') continue;
        const std::size_t after = p + kName.size();
        if (after < xml.size() && !isSpace(xml[after]) && xml[after] != '>' && xml[after] != '/')
            continue;
        open = lt - 1;
        break;
    }
    if (open == std::string_view::npos) return std::nullopt;
    const std::string_view head = xml.substr(0, open);
    if (head.find("<!--") != std::string_view::npos || head.find("<![") != std::string_view::npos ||
        head.find("<!D") != std::string_view::npos)
        return std::nullopt;
    const std::size_t startEnd = tagEnd(xml, open, xml.size());
    if (startEnd == std::string_view::npos || xml[startEnd - 2] == '/') return std::nullopt;
    // The end tag: the last "sheetData>" after "</" and a prefix.
    const std::size_t last = xml.rfind(std::string(kName) + ">");
    if (last == std::string_view::npos || last < startEnd) return std::nullopt;
    std::size_t close = last;
    while (close > 0 && xml[close - 1] != '<') --close;
    if (close == 0 || close + 1 > last || xml[close] != '/') return std::nullopt;
    close -= 1;
    if (xml.substr(close).find("<!--") != std::string_view::npos) return std::nullopt;

    UntouchedRows cut;
    std::int64_t midStart = -1, midEnd = -1;
    std::int32_t prevRow = 0, row = 0;
    int depth = 0;
    std::size_t rowStart = 0;
    const auto inBlockRows = [&](std::int64_t n) {
        return n >= block.firstRow && n <= block.lastRow;
    };
    const auto number = [](std::string_view digits, std::int64_t& v) {
        v = 0;
        if (digits.empty() || digits.size() > 9) return false;
        for (char c : digits) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        return true;
    };
    for (std::size_t p = startEnd;;) {
        p = xml.find('<', p);
        if (p == std::string_view::npos || p >= close) break;
        if (p + 1 >= close) return std::nullopt;
        const char c = xml[p + 1];
        if (c == '!' || c == '?') return std::nullopt;
        const std::size_t end = tagEnd(xml, p, close);
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view tag = xml.substr(p, end - p);
        if (c == '/') {
            if (--depth < 0) return std::nullopt;
            if (depth == 0 && midStart >= 0 && midEnd < 0 && row > block.lastRow)
                midEnd = static_cast<std::int64_t>(end);
            p = end;
            continue;
        }
        const bool selfClosing = tag[tag.size() - 2] == '/';
        const std::string_view local = tagLocalName(tag);
        if (depth == 0) {
            std::int64_t r = 0;
            const auto ref = tagAttribute(tag, "r");
            if (local != "row" || !ref || !number(*ref, r) || r <= prevRow || r > kMaxSheetRows)
                return std::nullopt;
            prevRow = row = static_cast<std::int32_t>(r);
            rowStart = p;
            if (midStart < 0 && row >= block.firstRow)
                midStart = static_cast<std::int64_t>(rowStart);
            if (selfClosing) {
                if (midStart >= 0 && midEnd < 0 && row > block.lastRow)
                    midEnd = static_cast<std::int64_t>(end);
            } else {
                depth = 1;
            }
        } else {
            if (!selfClosing) ++depth;
            if (local == "c") {
                if (const auto ref = tagAttribute(tag, "r")) {
                    std::size_t d = 0;
                    while (d < ref->size() && (*ref)[d] >= 'A' && (*ref)[d] <= 'Z') ++d;
                    std::int64_t cellRow = 0;
                    if (d == 0 || !number(ref->substr(d), cellRow)) return std::nullopt;
                    if (cellRow != row && (inBlockRows(cellRow) || inBlockRows(row)))
                        return std::nullopt;
                }
            } else if (local == "f") {
                const auto t = tagAttribute(tag, "t");
                const auto ref = tagAttribute(tag, "ref");
                CellRange r;
                if (t && ref && *t != "normal" && parseRangeRef(std::string(*ref), r))
                    cut.formulas.push_back({r, std::string(*t)});
            }
        }
        p = end;
    }
    if (depth != 0) return std::nullopt;
    if (midStart < 0) midStart = static_cast<std::int64_t>(close);
    if (midEnd < 0) midEnd = static_cast<std::int64_t>(close);
    cut.map = {static_cast<std::int64_t>(startEnd), midStart, midEnd,
               static_cast<std::int64_t>(close)};
    return cut;
}

}  // namespace rankora::files::xlsxwrite
