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

// Where the sheetData element's tags lie: its start tag from open to
// startEnd, its end tag from close on.
struct SheetDataTags {
    std::size_t open = 0, startEnd = 0, close = 0;
};

// The sheetData start tag: the first "sheetData" after '<' or a prefix.
std::size_t sheetDataStartTag(std::string_view xml) {
    constexpr std::string_view kName = "sheetData";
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
        return lt - 1;
    }
    return std::string_view::npos;
}

// The sheetData tags, when nothing before the start tag or after the end
// tag could hide one (a comment, a CDATA section, a DOCTYPE) and the element
// is not empty.
std::optional<SheetDataTags> findSheetDataTags(std::string_view xml) {
    SheetDataTags tags;
    tags.open = sheetDataStartTag(xml);
    if (tags.open == std::string_view::npos) return std::nullopt;
    const std::string_view head = xml.substr(0, tags.open);
    if (head.find("<!--") != std::string_view::npos || head.find("<![") != std::string_view::npos ||
        head.find("<!D") != std::string_view::npos)
        return std::nullopt;
    tags.startEnd = tagEnd(xml, tags.open, xml.size());
    if (tags.startEnd == std::string_view::npos || xml[tags.startEnd - 2] == '/')
        return std::nullopt;
    // The end tag: the last "sheetData>" after "</" and a prefix.
    const std::size_t last = xml.rfind("sheetData>");
    if (last == std::string_view::npos || last < tags.startEnd) return std::nullopt;
    std::size_t close = last;
    while (close > 0 && xml[close - 1] != '<') --close;
    if (close == 0 || close + 1 > last || xml[close] != '/') return std::nullopt;
    tags.close = close - 1;
    if (xml.substr(tags.close).find("<!--") != std::string_view::npos) return std::nullopt;
    return tags;
}

// A row or cell number of up to nine digits.
bool smallNumber(std::string_view digits, std::int64_t& v) {
    v = 0;
    if (digits.empty() || digits.size() > 9) return false;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    return true;
}

// The scan of the tags between the sheetData tags, one at a time: where the
// rows the block needs begin and end (the mid that is parsed), and the
// shared and array formulas of the rows around it. A tag of a shape the scan
// does not vouch for ends it (take returns false).
class RowScan {
  public:
    explicit RowScan(const CellRange& block) : block_(block) {}

    // The tag from p to end (just past its '>').
    bool take(std::string_view tag, std::size_t p, std::size_t end) {
        if (tag[1] == '/') return endTag(end);
        const bool selfClosing = tag[tag.size() - 2] == '/';
        if (depth_ == 0) return rowStart(tag, p, end, selfClosing);
        if (!selfClosing) ++depth_;
        return inRow(tag, selfClosing);
    }

    // The cut, once every tag is taken.
    std::optional<UntouchedRows> finish(const SheetDataTags& tags) {
        if (depth_ != 0) return std::nullopt;
        const auto close = static_cast<std::int64_t>(tags.close);
        if (midStart_ < 0) midStart_ = close;
        if (midEnd_ < 0) midEnd_ = close;
        cut_.map = {static_cast<std::int64_t>(tags.startEnd), midStart_, midEnd_, close};
        return std::move(cut_);
    }

  private:
    bool endTag(std::size_t end) {
        if (--depth_ < 0) return false;
        if (depth_ == 1) inCell_ = false;
        if (depth_ == 0) rowEnded(end);
        return true;
    }

    // A row's start tag: numbered, after the row before it, within the sheet.
    bool rowStart(std::string_view tag, std::size_t p, std::size_t end, bool selfClosing) {
        std::int64_t r = 0;
        const auto ref = tagAttribute(tag, "r");
        if (tagLocalName(tag) != "row" || !ref || !smallNumber(*ref, r) || r <= row_ ||
            r > kMaxSheetRows)
            return false;
        row_ = static_cast<std::int32_t>(r);
        if (midStart_ < 0 && row_ >= block_.firstRow) midStart_ = static_cast<std::int64_t>(p);
        if (selfClosing)
            rowEnded(end);
        else
            depth_ = 1;
        return true;
    }

    // The mid ends with the first row past the block.
    void rowEnded(std::size_t end) {
        if (midStart_ >= 0 && midEnd_ < 0 && row_ > block_.lastRow)
            midEnd_ = static_cast<std::int64_t>(end);
    }

    // A tag inside a row: a cell must be filed under its own row where
    // either is the block's, and formulas over ranges are kept. A formula
    // counts as the cell reader counts one: an f element right inside a cell.
    bool inRow(std::string_view tag, bool selfClosing) {
        const std::string_view local = tagLocalName(tag);
        if (local == "f" && inCell_ && depth_ == (selfClosing ? 2 : 3)) cut_.cellFormula = true;
        if (local == "c" && depth_ == 2 && !selfClosing) inCell_ = true;
        if (local == "c") {
            if (const auto ref = tagAttribute(tag, "r")) {
                std::size_t d = 0;
                while (d < ref->size() && (*ref)[d] >= 'A' && (*ref)[d] <= 'Z') ++d;
                std::int64_t cellRow = 0;
                if (d == 0 || !smallNumber(ref->substr(d), cellRow)) return false;
                if (cellRow != row_ && (inBlockRows(cellRow) || inBlockRows(row_))) return false;
            }
        } else if (local == "f") {
            const auto t = tagAttribute(tag, "t");
            const auto ref = tagAttribute(tag, "ref");
            CellRange r;
            if (t && ref && *t != "normal" && parseRangeRef(std::string(*ref), r))
                cut_.formulas.push_back({r, std::string(*t)});
        }
        return true;
    }

    bool inBlockRows(std::int64_t n) const { return n >= block_.firstRow && n <= block_.lastRow; }

    const CellRange& block_;
    UntouchedRows cut_;
    std::int64_t midStart_ = -1, midEnd_ = -1;
    std::int32_t row_ = 0;  // the number of the last row begun
    int depth_ = 0;         // of the element the scan is in, from the rows down
    bool inCell_ = false;   // in a cell's element, right inside its row
};

}  // namespace

std::optional<UntouchedRows> findUntouchedRows(std::string_view xml, const CellRange& block) {
    const std::optional<SheetDataTags> tags = findSheetDataTags(xml);
    if (!tags) return std::nullopt;
    RowScan scan(block);
    for (std::size_t p = tags->startEnd;;) {
        p = xml.find('<', p);
        if (p == std::string_view::npos || p >= tags->close) break;
        if (p + 1 >= tags->close) return std::nullopt;
        const char c = xml[p + 1];
        if (c == '!' || c == '?') return std::nullopt;
        const std::size_t end = tagEnd(xml, p, tags->close);
        if (end == std::string_view::npos) return std::nullopt;
        if (!scan.take(xml.substr(p, end - p), p, end)) return std::nullopt;
        p = end;
    }
    return scan.finish(*tags);
}

}  // namespace rankora::files::xlsxwrite
