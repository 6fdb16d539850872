// Writes a block of cells into an .xlsx package. The package is rebuilt with
// every entry that does not change copied as it is (its compressed bytes
// untouched); the sheet written is rewritten as a stream, keeping every byte
// outside the rows it touches; workbook, relationships, content types and
// styles are edited as documents and written back raw.

#include "link/files/xlsxwrite.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "core/error.h"
#include "core/utf8.h"
#include "link/files/opc.h"
#include "link/files/workbook.h"
#include "link/files/xmlutil.h"
#include "link/files/zippackage.h"

namespace rankora::files {

namespace {

constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kWorksheetType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
constexpr const char* kStylesType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
constexpr const char* kWorksheetContentType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
constexpr const char* kStylesContentType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
constexpr const char* kXmlDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kDrawingType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing";
constexpr const char* kImageType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
constexpr const char* kDrawingContentType =
    "application/vnd.openxmlformats-officedocument.drawing+xml";
constexpr const char* kSpreadsheetDrawingNs =
    "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
constexpr const char* kDrawingMainNs = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr const char* kRelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::size_t kMaxCellText = 32767;  // what a spreadsheet cell holds

bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool intersects(const CellRange& a, const CellRange& b) {
    return a.firstCol <= b.lastCol && b.firstCol <= a.lastCol && a.firstRow <= b.lastRow &&
           b.firstRow <= a.lastRow;
}

bool contains(const CellRange& outer, const CellRange& inner) {
    return outer.firstCol <= inner.firstCol && inner.lastCol <= outer.lastCol &&
           outer.firstRow <= inner.firstRow && inner.lastRow <= outer.lastRow;
}

CellRange unite(const CellRange& a, const CellRange& b) {
    return {std::min(a.firstCol, b.firstCol), std::max(a.lastCol, b.lastCol),
            std::min(a.firstRow, b.firstRow), std::max(a.lastRow, b.lastRow)};
}

// ---- XML documents edited with pugixml ---------------------------------

constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_declaration |
                                 pugi::parse_comments | pugi::parse_pi | pugi::parse_ws_pcdata;

struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, std::size_t size) override {
        out.append(static_cast<const char*>(data), size);
    }
};

struct NoEvents : XmlHandler {
    void startElement(std::string_view, const char**) override {}
    void endElement(std::string_view) override {}
    void characters(std::string_view) override {}
};

struct Doc {
    pugi::xml_document doc;
    std::string part;
    bool dirty = false;

    void load(const std::string& bytes, const std::string& partName, const std::string& book) {
        part = partName;
        // pugixml keeps a node for every element: a part nested deeper than
        // any workbook's is refused first, by the reader's rules.
        NoEvents none;
        parseXml(bytes, none, "part '" + partName + "' of '" + book + "'");
        const pugi::xml_parse_result r =
            doc.load_buffer(bytes.data(), bytes.size(), kParseFlags, pugi::encoding_utf8);
        if (!r)
            throw Error("The workbook '" + book + "' is damaged: its part '" + partName +
                        "' is not well-formed XML (" + r.description() + ")");
    }
    std::string save() const {
        StringWriter w;
        doc.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
        return std::move(w.out);
    }
    pugi::xml_node root() const { return doc.document_element(); }
};

std::string_view localOf(const pugi::xml_node& n) {
    return localName(n.name());
}

std::string prefixOf(std::string_view q) {
    const std::size_t colon = q.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(q.substr(0, colon + 1));
}

std::string prefixOf(const pugi::xml_node& n) {
    return prefixOf(std::string_view(n.name()));
}

pugi::xml_node child(const pugi::xml_node& parent, std::string_view local) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && localOf(c) == local) return c;
    return {};
}

pugi::xml_attribute attr(const pugi::xml_node& n, std::string_view local) {
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
        if (localName(a.name()) == local) return a;
    return {};
}

void setAttr(pugi::xml_node n, const char* name, const std::string& value) {
    pugi::xml_attribute a = n.attribute(name);
    if (!a) a = n.append_attribute(name);
    a.set_value(value.c_str());
}

// The prefix ("r:") under which the element's document binds a namespace,
// declaring it on the root element when it is not bound yet.
std::string namespacePrefix(Doc& d, std::string_view uri, const char* wanted) {
    for (pugi::xml_node n = d.root(); n; n = n.parent())
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
            const std::string_view name = a.name();
            if (name.substr(0, 6) == "xmlns:" && uri == a.value())
                return std::string(name.substr(6)) + ":";
        }
    std::string p = wanted;
    for (int i = 1; d.root().attribute(("xmlns:" + p).c_str()); ++i) p = wanted + std::to_string(i);
    d.root().append_attribute(("xmlns:" + p).c_str()).set_value(std::string(uri).c_str());
    d.dirty = true;
    return p + ":";
}

// The namespace URI of an element's own name.
std::string elementNamespace(const pugi::xml_node& n) {
    const std::string prefix = prefixOf(n);
    const std::string decl =
        prefix.empty() ? "xmlns" : "xmlns:" + prefix.substr(0, prefix.size() - 1);
    for (pugi::xml_node p = n; p; p = p.parent())
        if (pugi::xml_attribute a = p.attribute(decl.c_str())) return a.value();
    return kMainNs;
}

std::uint32_t toIndex(const char* s) {
    std::uint32_t v = 0;
    for (; s && *s >= '0' && *s <= '9'; ++s) v = v * 10 + static_cast<std::uint32_t>(*s - '0');
    return v;
}

// ---- styles ----------------------------------------------------------------

// Gives cells the number format while keeping the rest of their style: the
// cell format (xf) of each style used in the block is copied once with the
// number format set, or an equal one already in the list is reused.
class Styles {
  public:
    Styles(Doc& doc, const std::string& formatCode) : doc_(doc), code_(formatCode) {}

    std::uint32_t formatted(std::uint32_t xf) {
        if (const auto it = cache_.find(xf); it != cache_.end()) return it->second;
        prepare();
        std::vector<pugi::xml_node> xfs = list();
        pugi::xml_node source =
            xf < xfs.size() ? xfs[xf] : (xfs.empty() ? pugi::xml_node() : xfs[0]);
        pugi::xml_document scratch;
        pugi::xml_node cand =
            source ? scratch.append_copy(source) : scratch.append_child((prefix_ + "xf").c_str());
        for (const char* a : {"fontId", "fillId", "borderId", "xfId"})
            if (!cand.attribute(a)) cand.append_attribute(a).set_value("0");
        setAttr(cand, "numFmtId", std::to_string(numFmtId_));
        setAttr(cand, "applyNumberFormat", "1");
        const std::string key = signature(cand);
        std::uint32_t index = 0;
        bool found = false;
        for (std::size_t i = 0; i < xfs.size() && !found; ++i)
            if (signature(xfs[i]) == key) {
                index = static_cast<std::uint32_t>(i);
                found = true;
            }
        if (!found) {
            cellXfs_.append_copy(cand);
            index = static_cast<std::uint32_t>(xfs.size());
            setAttr(cellXfs_, "count", std::to_string(xfs.size() + 1));
            doc_.dirty = true;
        }
        cache_[xf] = index;
        return index;
    }

  private:
    static std::string signature(const pugi::xml_node& n) {
        std::map<std::string, std::string> attrs;
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
            attrs[a.name()] = a.value();
        std::string s;
        for (const auto& [k, v] : attrs) s += k + "=" + v + ";";
        StringWriter w;
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
            c.print(w, "", pugi::format_raw);
        return s + w.out;
    }

    std::vector<pugi::xml_node> list() const {
        std::vector<pugi::xml_node> v;
        for (pugi::xml_node c = cellXfs_.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element && localOf(c) == "xf") v.push_back(c);
        return v;
    }

    void prepare() {
        if (numFmtId_ != 0) return;
        pugi::xml_node sheet = doc_.root();
        prefix_ = prefixOf(sheet);
        // numFmts must stay the first child of the style sheet.
        pugi::xml_node numFmts = child(sheet, "numFmts");
        if (!numFmts) {
            numFmts = sheet.prepend_child((prefix_ + "numFmts").c_str());
            numFmts.append_attribute("count").set_value("0");
            doc_.dirty = true;
        }
        std::uint32_t maxId = 163;
        std::size_t count = 0;
        for (pugi::xml_node f = numFmts.first_child(); f; f = f.next_sibling()) {
            if (f.type() != pugi::node_element || localOf(f) != "numFmt") continue;
            ++count;
            const std::uint32_t id = toIndex(f.attribute("numFmtId").value());
            maxId = std::max(maxId, id);
            if (numFmtId_ == 0 && code_ == f.attribute("formatCode").value()) numFmtId_ = id;
        }
        if (numFmtId_ == 0) {
            numFmtId_ = maxId + 1;
            pugi::xml_node f = numFmts.append_child((prefix_ + "numFmt").c_str());
            f.append_attribute("numFmtId").set_value(std::to_string(numFmtId_).c_str());
            f.append_attribute("formatCode").set_value(code_.c_str());
            setAttr(numFmts, "count", std::to_string(count + 1));
            doc_.dirty = true;
        }
        cellXfs_ = child(sheet, "cellXfs");
        if (!cellXfs_) {
            pugi::xml_node after = numFmts;
            for (const char* n : {"fonts", "fills", "borders", "cellStyleXfs"})
                if (pugi::xml_node c = child(sheet, n)) after = c;
            cellXfs_ = sheet.insert_child_after((prefix_ + "cellXfs").c_str(), after);
            cellXfs_.append_attribute("count").set_value("1");
            pugi::xml_node xf = cellXfs_.append_child((prefix_ + "xf").c_str());
            for (const char* a : {"numFmtId", "fontId", "fillId", "borderId", "xfId"})
                xf.append_attribute(a).set_value("0");
            doc_.dirty = true;
        }
    }

    Doc& doc_;
    std::string code_;
    std::string prefix_;
    std::uint32_t numFmtId_ = 0;
    pugi::xml_node cellXfs_;
    std::map<std::uint32_t, std::uint32_t> cache_;
};

// ---- cells -----------------------------------------------------------------

bool isErrorCode(std::string_view t) {
    static constexpr std::string_view kCodes[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!",
                                                  "#NAME?", "#NUM!",   "#N/A",    "#GETTING_DATA"};
    return std::find(std::begin(kCodes), std::end(kCodes), t) != std::end(kCodes);
}

void appendCell(std::string& out, const std::string& p, std::int32_t row, std::int32_t col,
                std::uint32_t style, const CellValue& v) {
    out += '<';
    out += p;
    out += "c r=\"";
    out += rangeRef({col, col, row, row});
    out += "\" s=\"";
    out += std::to_string(style);
    out += '"';
    using K = CellValue::Kind;
    const auto valueElement = [&](const char* type, std::string_view text) {
        if (type) {
            out += " t=\"";
            out += type;
            out += '"';
        }
        out += "><";
        out += p;
        out += "v>";
        appendEscaped(out, text);
        out += "</";
        out += p;
        out += "v></";
        out += p;
        out += "c>";
    };
    switch (v.kind) {
        case K::Empty:
            out += "/>";
            return;
        case K::Number:
        case K::Integer:
        case K::Date:
            if (std::isfinite(v.number))
                valueElement(nullptr, numberText(v.number));
            else
                valueElement("e", "#NUM!");
            return;
        case K::Logical:
            valueElement("b", v.number != 0 ? "1" : "0");
            return;
        case K::Error:
            if (isErrorCode(v.text)) {
                valueElement("e", v.text);
                return;
            }
            [[fallthrough]];
        case K::Text: {
            if (utf8Length(v.text) > kMaxCellText)
                throw Error("The text for cell " + rangeRef({col, col, row, row}) + " has " +
                            std::to_string(utf8Length(v.text)) +
                            " characters; a cell holds at most " + std::to_string(kMaxCellText));
            out += " t=\"inlineStr\"><";
            out += p;
            out += "is><";
            out += p;
            out += 't';
            const bool keepSpace =
                !v.text.empty() && (v.text.front() == ' ' || v.text.back() == ' ' ||
                                    v.text.find_first_of("\t\n\r") != std::string::npos ||
                                    v.text.find("  ") != std::string::npos);
            if (keepSpace) out += " xml:space=\"preserve\"";
            out += '>';
            appendEscaped(out, v.text);
            out += "</";
            out += p;
            out += "t></";
            out += p;
            out += "is></";
            out += p;
            out += "c>";
            return;
        }
    }
}

// What a written sheet part may grow to: the reader refuses a package whose
// parts expand beyond this, so the writer refuses first, before writing.
struct PartBudget {
    std::uint64_t bytes = 0;  // for the sheet part written
    std::uint64_t limit = 0;  // for the whole package
    std::string what;         // "the sheet 'S' of 'book.xlsx'"

    [[noreturn]] void refuse(const std::string& where, std::uint64_t atLeast) const {
        throw Error("Writing " + where + " would make " + what + " at least " +
                    std::to_string((atLeast + (1u << 20) - 1) >> 20) +
                    " MiB large, and this program reads no workbook larger than " +
                    std::to_string(limit >> 20) + " MiB; nothing was written");
    }
    void check(const std::string& where, std::uint64_t size) const {
        if (size > bytes) refuse(where, size + (limit - bytes));
    }
};

// The cells a block fills and the bytes they take at least once written,
// counted until one passes its limit: the estimate that refuses an oversized
// block before any XML of it is made.
struct BlockSize {
    std::uint64_t cells = 0;
    std::uint64_t bytes = 0;
};

BlockSize leastBlockSize(const ValueBlock& values, std::uint64_t byteLimit) {
    BlockSize n;
    for (std::int32_t r = 1; r <= values.rows(); ++r)
        for (std::int32_t c = 1; c <= values.cols(); ++c) {
            const CellValue v = values.at(r, c);
            if (v.kind == CellValue::Kind::Empty) continue;
            ++n.cells;
            n.bytes += 20 + v.text.size();  // <c r="A1"><v>1</v></c>
            if (n.bytes > byteLimit || n.cells > kMaxCellsPerBook) return n;
        }
    return n;
}

struct BlockCells {
    const CellRange& range;
    const ValueBlock& values;
    Styles& styles;
    std::string prefix;
    const PartBudget* budget = nullptr;

    // One row of the block, columns firstCol..lastCol: the cells that hold
    // something, and empty ones only where existed(col) says a cell was there
    // (to clear it). styleOf(col) gives the style the cell had before (0, or
    // the row's, when it was not there).
    template <class StyleOf, class Existed>
    void appendRow(std::string& out, std::int32_t row, StyleOf styleOf, Existed existed) const {
        for (std::int32_t col = range.firstCol; col <= range.lastCol; ++col) {
            const CellValue v = values.at(row - range.firstRow + 1, col - range.firstCol + 1);
            if (v.kind == CellValue::Kind::Empty && !existed(col)) continue;
            appendCell(out, prefix, row, col, styles.formatted(styleOf(col)), v);
        }
        if (budget) budget->check(rangeRef(range), out.size());
    }
    // Whether the row of the block holds anything to write.
    bool rowHasValues(std::int32_t row) const {
        for (std::int32_t c = 1; c <= values.cols(); ++c)
            if (values.at(row - range.firstRow + 1, c).kind != CellValue::Kind::Empty) return true;
        return false;
    }
};

// A new worksheet, with the block's cells when one is given, and a drawing
// (by its relationship id) when drawingRelId is not empty.
std::string newSheetXml(const std::string& ns, const BlockCells* block,
                        const std::string& drawingRelId = {}) {
    std::string out = kXmlDecl;
    out += "<worksheet xmlns=\"" + ns + "\" xmlns:r=\"" + std::string(kRelNamespace) + "\">";
    out += "<dimension ref=\"" + (block ? rangeRef(block->range) : std::string("A1")) + "\"/>";
    out += "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>";
    out += "<sheetFormatPr defaultRowHeight=\"15\"/>";
    if (block) {
        out += "<sheetData>";
        for (std::int32_t row = block->range.firstRow; row <= block->range.lastRow; ++row) {
            if (!block->rowHasValues(row)) continue;
            out += "<row r=\"" + std::to_string(row) + "\">";
            block->appendRow(
                out, row, [](std::int32_t) { return 0u; }, [](std::int32_t) { return false; });
            out += "</row>";
        }
        out += "</sheetData>";
    } else {
        out += "<sheetData/>";
    }
    out +=
        "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
        "footer=\"0.3\"/>";
    if (!drawingRelId.empty()) out += "<drawing r:id=\"" + drawingRelId + "\"/>";
    out += "</worksheet>";
    return out;
}

// ---- rewriting an existing sheet ------------------------------------------

struct CellInfo {
    std::int32_t col;
    bool explicitRef;
    std::uint32_t style;
    std::int64_t start, startTagEnd, end;
};

struct RowInfo {
    std::int32_t row;
    bool explicitRef;
    bool selfClosing = false;
    std::uint32_t style = 0;  // the row's own format, when it has one
    std::int64_t start, startTagEnd, end = 0;
    std::vector<CellInfo> cells;  // only for rows inside the block
};

struct FormulaRange {
    CellRange range;
    std::string kind;
};

// Finds where rows and cells lie in the sheet's XML, and what the block must
// not cut.
// Where the bytes a scan sees lie in the sheet's XML, when the scan sees the
// XML with the rows that stay untouched cut out: the bytes up to the end of
// the sheetData start tag (head), the rows around the block (mid), and the
// bytes from the sheetData end tag on (tail).
struct OffsetMap {
    std::int64_t headEnd = -1, midStart = 0, midEnd = 0, tailStart = 0;

    std::int64_t operator()(std::int64_t p) const {
        if (headEnd < 0 || p < headEnd) return p;
        if (p < headEnd + (midEnd - midStart)) return p - headEnd + midStart;
        return p - headEnd - (midEnd - midStart) + tailStart;
    }
};

class SheetScan : public XmlHandler {
  public:
    SheetScan(const CellRange& block, XmlStream*& stream, const OffsetMap& map)
        : block_(block), stream_(stream), map_(map) {}

    std::string sheetDataName;
    std::int64_t sheetDataStart = -1, sheetDataStartEnd = -1, sheetDataEndStart = -1,
                 sheetDataEnd = -1;
    std::int64_t dimensionStart = -1, dimensionEnd = -1;
    std::string dimensionName, dimensionRef;
    std::vector<RowInfo> rows;
    std::vector<CellRange> merges;
    std::vector<std::string> tableRelIds;
    std::vector<FormulaRange> formulaRanges;
    bool formulaInBlock = false;
    bool rowsInOrder = true;
    // The sheet's drawing (its relationship id), and where one would go: before
    // the first of the sheet's elements that follow it, else before the end
    // tag of the sheet.
    std::string drawingRelId;
    bool hasDrawing = false;
    std::int64_t drawingGoesAt = -1;
    std::string relPrefix;  // "r:" where the sheet's root binds the relationships namespace

    void startElement(std::string_view qname, const char** attrs) override {
        const std::int64_t off = map_(stream_->eventOffset());
        const std::int64_t len = stream_->eventLength();
        ++depth_;
        const std::string_view name = localName(qname);
        if (depth_ == 1)
            for (const char** a = attrs; a && a[0]; a += 2)
                if (std::string_view(a[0]).substr(0, 6) == "xmlns:" && a[1] == kRelNamespace)
                    relPrefix = std::string(a[0] + 6) + ":";
        if (depth_ == 2 && sheetDataStart >= 0 && drawingGoesAt < 0 && followsDrawing(name))
            drawingGoesAt = off;
        if (depth_ == 2 && name == "drawing") {
            hasDrawing = true;
            if (const char* id = attribute(attrs, "id")) drawingRelId = id;
        }
        if (depth_ == 2 && name == "dimension") {
            dimensionStart = off;
            dimensionEnd = off + len;
            dimensionName = qname;
            if (const char* r = attribute(attrs, "ref")) dimensionRef = r;
        } else if (depth_ == 2 && name == "sheetData" && sheetDataStart < 0) {
            sheetDataName = qname;
            sheetDataStart = off;
            sheetDataStartEnd = off + len;
        } else if (depth_ == 3 && name == "row" && inSheetData()) {
            RowInfo r{};
            r.start = off;
            r.startTagEnd = off + len;
            r.explicitRef = false;
            if (const char* n = attribute(attrs, "r")) {
                const std::uint32_t v = toIndex(n);
                if (v < 1 || v > static_cast<std::uint32_t>(kMaxSheetRows))
                    throw Error("a row number '" + std::string(n) + "' is not valid");
                r.row = static_cast<std::int32_t>(v);
                r.explicitRef = true;
            } else {
                r.row = rows.empty() ? 1 : rows.back().row + 1;
            }
            if (!rows.empty() && r.row <= rows.back().row) rowsInOrder = false;
            const char* cf = attribute(attrs, "customFormat");
            if (cf && (std::string_view(cf) == "1" || std::string_view(cf) == "true"))
                r.style = toIndex(attribute(attrs, "s"));
            rows.push_back(std::move(r));
            col_ = 0;
            inRow_ = true;
        } else if (depth_ == 4 && name == "c" && inRow_ && inSheetData()) {
            std::int32_t row = rows.back().row;
            bool explicitRef = false;
            if (const char* r = attribute(attrs, "r")) {
                if (!parseCellRef(r, col_, row))
                    throw Error("a cell reference '" + std::string(r) + "' is not valid");
                // Rewriting its row would lose such a cell, or leave a stale
                // copy of a cell of the block behind.
                const auto inBlockRows = [&](std::int32_t n) {
                    return n >= block_.firstRow && n <= block_.lastRow;
                };
                if (row != rows.back().row && (inBlockRows(row) || inBlockRows(rows.back().row)))
                    throw Error("the cell " + std::string(r) + " is filed under row " +
                                std::to_string(rows.back().row));
                explicitRef = true;
            } else {
                ++col_;
            }
            inCell_ = true;
            cellInBlock_ = row >= block_.firstRow && row <= block_.lastRow &&
                           col_ >= block_.firstCol && col_ <= block_.lastCol;
            if (rows.back().row >= block_.firstRow && rows.back().row <= block_.lastRow) {
                const char* s = attribute(attrs, "s");
                rows.back().cells.push_back(
                    {col_, explicitRef, s ? toIndex(s) : 0u, off, off + len, 0});
                trackCell_ = true;
            } else {
                trackCell_ = false;
            }
        } else if (depth_ == 5 && inCell_ && name == "f") {
            if (cellInBlock_) formulaInBlock = true;
            const char* t = attribute(attrs, "t");
            const char* ref = attribute(attrs, "ref");
            CellRange r;
            if (t && ref && std::string_view(t) != "normal" && parseRangeRef(ref, r))
                formulaRanges.push_back({r, t});
        } else if (name == "mergeCell") {
            CellRange r;
            if (const char* ref = attribute(attrs, "ref"); ref && parseRangeRef(ref, r))
                merges.push_back(r);
        } else if (name == "tablePart") {
            if (const char* id = attribute(attrs, "id")) tableRelIds.push_back(id);
        }
    }

    void endElement(std::string_view qname) override {
        const std::int64_t off = map_(stream_->eventOffset());
        const std::int64_t len = stream_->eventLength();
        const std::string_view name = localName(qname);
        if (depth_ == 3) inRow_ = false;
        if (depth_ == 2 && name == "sheetData" && sheetDataEndStart < 0 && sheetDataEnd < 0 &&
            sheetDataStart >= 0 && !sheetDataClosed_) {
            sheetDataClosed_ = true;
            if (len == 0) {
                sheetDataEndStart = sheetDataEnd = -1;  // <sheetData/>
            } else {
                sheetDataEndStart = off;
                sheetDataEnd = off + len;
            }
        } else if (depth_ == 3 && name == "row" && inSheetData() && !rows.empty()) {
            rows.back().selfClosing = len == 0;
            rows.back().end = len == 0 ? rows.back().startTagEnd : off + len;
        } else if (depth_ == 4 && name == "c" && inCell_) {
            inCell_ = false;
            if (trackCell_ && !rows.empty()) {
                CellInfo& c = rows.back().cells.back();
                c.end = len == 0 ? c.startTagEnd : off + len;
                trackCell_ = false;
            }
        } else if (depth_ == 1 && drawingGoesAt < 0) {
            drawingGoesAt = off;
        }
        --depth_;
    }

    void characters(std::string_view) override {}

  private:
    bool inSheetData() const { return sheetDataStart >= 0 && !sheetDataClosed_; }
    // The worksheet's elements that come after its drawing, in the schema's
    // order (controls and embedded objects come wrapped in AlternateContent).
    static bool followsDrawing(std::string_view name) {
        for (const char* n :
             {"legacyDrawing", "legacyDrawingHF", "drawingHF", "picture", "oleObjects", "controls",
              "webPublishItems", "tableParts", "extLst", "AlternateContent"})
            if (name == n) return true;
        return false;
    }

    const CellRange& block_;
    XmlStream*& stream_;
    const OffsetMap& map_;
    int depth_ = 0;
    std::int32_t col_ = 0;
    bool inRow_ = false;
    bool sheetDataClosed_ = false;
    bool inCell_ = false;
    bool cellInBlock_ = false;
    bool trackCell_ = false;
};

// The start tag with an r attribute added after the element name.
std::string withRef(std::string_view tag, const std::string& ref) {
    std::size_t nameEnd = 1;
    while (nameEnd < tag.size() && tag[nameEnd] != ' ' && tag[nameEnd] != '\t' &&
           tag[nameEnd] != '\n' && tag[nameEnd] != '\r' && tag[nameEnd] != '>' &&
           tag[nameEnd] != '/')
        ++nameEnd;
    return std::string(tag.substr(0, nameEnd)) + " r=\"" + ref + "\"" +
           std::string(tag.substr(nameEnd));
}

// A row's start tag for a rewritten row: spans (a hint that would go stale)
// left out, r present, never self-closing.
std::string rowStartTag(std::string_view tag, const RowInfo& r) {
    std::string t(tag);
    for (std::size_t pos = t.find("spans"); pos != std::string::npos;
         pos = t.find("spans", pos + 1)) {
        if (pos == 0 ||
            (t[pos - 1] != ' ' && t[pos - 1] != '\t' && t[pos - 1] != '\n' && t[pos - 1] != '\r'))
            continue;
        std::size_t eq = pos + 5;
        while (eq < t.size() && (t[eq] == ' ' || t[eq] == '\t')) ++eq;
        if (eq >= t.size() || t[eq] != '=') continue;
        std::size_t q = eq + 1;
        while (q < t.size() && (t[q] == ' ' || t[q] == '\t')) ++q;
        if (q >= t.size() || (t[q] != '"' && t[q] != '\'')) continue;
        const std::size_t close = t.find(t[q], q + 1);
        if (close == std::string::npos) break;
        t.erase(pos - 1, close + 1 - (pos - 1));
        break;
    }
    if (!r.explicitRef) t = withRef(t, std::to_string(r.row));
    if (r.selfClosing) {
        std::size_t slash = t.rfind('/');
        if (slash != std::string::npos) t.erase(slash, 1);
    }
    return t;
}

std::string elementName(std::string_view startTag) {
    std::size_t end = 1;
    while (end < startTag.size() && startTag[end] != ' ' && startTag[end] != '>' &&
           startTag[end] != '/' && startTag[end] != '\t' && startTag[end] != '\n' &&
           startTag[end] != '\r')
        ++end;
    return std::string(startTag.substr(1, end - 1));
}

// ---- finding the rows a block touches without parsing the others -------------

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

// The rows of a sheet the block leaves alone, found by a light scan of the
// tags, so that only the rest is parsed. Any shape this scan does not vouch
// for (a row without its number, rows out of order, comments or processing
// instructions among the rows, a cell filed under another row) leaves the
// whole sheet to the full parse, which also gives the refusals their words.
struct UntouchedRows {
    OffsetMap map;                       // the cut: head, mid (parsed), tail
    std::vector<FormulaRange> formulas;  // shared and array formulas of the rows cut out
};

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

struct SheetRewrite {
    std::string xml;
    bool formulaRemoved = false;
    bool hasDrawing = false;
    std::string drawingRelId;                  // the sheet's drawing, when it has one
    std::optional<std::size_t> drawingGoesAt;  // where in xml a drawing element would go
    std::string prefix;                        // of the sheet's main namespace ("x:"), or empty
    std::string relPrefix;  // of the relationships namespace on its root, or empty
};

SheetRewrite rewriteSheet(const std::string& xml, const std::string& label, const CellRange& block,
                          const ValueBlock& values, Styles& styles,
                          const std::map<std::string, std::pair<std::string, CellRange>>& tables,
                          const PartBudget& budget, std::uint64_t blockBytes) {
    // The rows away from the block are copied, not parsed.
    const std::optional<UntouchedRows> cut = findUntouchedRows(xml, block);
    const OffsetMap map = cut ? cut->map : OffsetMap{};
    XmlStream* streamPtr = nullptr;
    SheetScan scan(block, streamPtr, map);
    {
        XmlStream stream(scan, label);
        streamPtr = &stream;
        try {
            if (cut) {
                const std::string_view all(xml);
                std::string parsed;
                parsed.reserve(static_cast<std::size_t>(map.headEnd + (map.midEnd - map.midStart)) +
                               xml.size() - static_cast<std::size_t>(map.tailStart));
                parsed.append(all.substr(0, static_cast<std::size_t>(map.headEnd)));
                parsed.append(all.substr(static_cast<std::size_t>(map.midStart),
                                         static_cast<std::size_t>(map.midEnd - map.midStart)));
                parsed.append(all.substr(static_cast<std::size_t>(map.tailStart)));
                stream.feed(parsed);
                scan.formulaRanges.insert(scan.formulaRanges.end(), cut->formulas.begin(),
                                          cut->formulas.end());
            } else {
                stream.feed(xml);
            }
            stream.finish();
        } catch (const Error& e) {
            const std::string what = e.what();
            if (what.rfind("The ", 0) == 0) throw;
            throw Error("The " + label + " is damaged: " + what);
        }
    }
    const std::string where = rangeRef(block);
    if (scan.sheetDataStart < 0) throw Error("The " + label + " is damaged: it has no sheetData");
    if (!scan.rowsInOrder)
        throw Error("The rows of the " + label +
                    " are not in order, so the sheet cannot be updated safely; save it again with "
                    "a spreadsheet program first");
    // A merge inside the rectangle would show only its first cell of what is
    // written there: refused like one the rectangle cuts.
    for (const CellRange& m : scan.merges)
        if (intersects(m, block))
            throw Error("The range " + where + (contains(block, m) ? " covers" : " cuts") +
                        " the merged cells " + rangeRef(m) +
                        "; unmerge them or write somewhere else");
    for (const std::string& id : scan.tableRelIds)
        if (const auto it = tables.find(id);
            it != tables.end() && intersects(it->second.second, block))
            throw Error("The range " + where + " overlaps the table '" + it->second.first + "' (" +
                        rangeRef(it->second.second) + "); write somewhere else");
    for (const FormulaRange& f : scan.formulaRanges)
        if (intersects(f.range, block) && !contains(block, f.range))
            throw Error("The range " + where + " cuts the " +
                        (f.kind == "shared"  ? std::string("shared formula")
                         : f.kind == "array" ? std::string("array formula")
                                             : std::string("data table")) +
                        " range " + rangeRef(f.range) + "; write somewhere else");

    const std::string p = prefixOf(scan.sheetDataName);
    BlockCells cells{block, values, styles, p, &budget};
    SheetRewrite result;
    result.formulaRemoved = scan.formulaInBlock;
    std::string& out = result.xml;
    out.reserve(xml.size() + static_cast<std::size_t>(std::min(blockBytes, budget.bytes)));
    std::int64_t pos = 0;
    const auto copyTo = [&](std::int64_t to) {
        if (to > pos)
            out.append(xml, static_cast<std::size_t>(pos), static_cast<std::size_t>(to - pos));
        pos = std::max(pos, to);
    };
    const auto raw = [&](std::int64_t from, std::int64_t to) {
        return std::string_view(xml).substr(static_cast<std::size_t>(from),
                                            static_cast<std::size_t>(to - from));
    };
    const auto newRow = [&](std::int32_t row, std::uint32_t rowStyle) {
        if (!cells.rowHasValues(row)) return;
        out += '<' + p + "row r=\"" + std::to_string(row) + "\">";
        cells.appendRow(
            out, row, [&](std::int32_t) { return rowStyle; }, [](std::int32_t) { return false; });
        out += "</" + p + "row>";
    };

    if (scan.dimensionStart >= 0) {
        copyTo(scan.dimensionStart);
        CellRange old;
        const CellRange dim = parseRangeRef(scan.dimensionRef, old) ? unite(old, block) : block;
        out += '<' + scan.dimensionName + " ref=\"" + rangeRef(dim) + "\"/>";
        pos = scan.dimensionEnd;
    }

    if (scan.sheetDataEnd < 0) {  // <sheetData/>
        copyTo(scan.sheetDataStart);
        out += '<' + scan.sheetDataName + '>';
        for (std::int32_t row = block.firstRow; row <= block.lastRow; ++row) newRow(row, 0);
        out += "</" + scan.sheetDataName + '>';
        pos = scan.sheetDataStartEnd;
    } else {
        std::int32_t next = block.firstRow;
        for (const RowInfo& r : scan.rows) {
            bool inserted = false;
            while (next <= block.lastRow && next < r.row) {
                copyTo(r.start);
                newRow(next++, 0);
                inserted = true;
            }
            if (r.row >= block.firstRow && r.row <= block.lastRow) {
                copyTo(r.start);
                const std::string tag = rowStartTag(raw(r.start, r.startTagEnd), r);
                out += tag;
                bool blockDone = false;
                bool needRef = false;
                std::map<std::int32_t, std::uint32_t> oldStyles;
                for (const CellInfo& c : r.cells)
                    if (c.col >= block.firstCol && c.col <= block.lastCol)
                        oldStyles[c.col] = c.style;
                const auto styleOf = [&](std::int32_t col) {
                    const auto it = oldStyles.find(col);
                    return it != oldStyles.end() ? it->second : r.style;
                };
                const auto existed = [&](std::int32_t col) { return oldStyles.count(col) != 0; };
                for (const CellInfo& c : r.cells) {
                    if (c.col >= block.firstCol && !blockDone) {
                        cells.appendRow(out, r.row, styleOf, existed);
                        blockDone = true;
                        needRef = true;
                    }
                    if (c.col >= block.firstCol && c.col <= block.lastCol) continue;
                    std::string_view cellXml = raw(c.start, c.end);
                    if (needRef && !c.explicitRef)
                        out += withRef(raw(c.start, c.startTagEnd),
                                       rangeRef({c.col, c.col, r.row, r.row})) +
                               std::string(raw(c.startTagEnd, c.end));
                    else
                        out += cellXml;
                    needRef = false;
                }
                if (!blockDone) cells.appendRow(out, r.row, styleOf, existed);
                out += "</" + elementName(tag) + '>';
                pos = r.end;
                next = r.row + 1;
            } else if (inserted && !r.explicitRef) {
                // A row placed by counting would move behind the rows put before it.
                copyTo(r.start);
                out += withRef(raw(r.start, r.startTagEnd), std::to_string(r.row));
                pos = r.startTagEnd;
            }
        }
        copyTo(scan.sheetDataEndStart);
        while (next <= block.lastRow) newRow(next++, 0);
    }
    // What follows is copied as it is, so a place in it moves by the growth.
    const std::int64_t copiedFrom = pos;
    copyTo(static_cast<std::int64_t>(xml.size()));
    budget.check(where, out.size());
    result.hasDrawing = scan.hasDrawing;
    result.drawingRelId = scan.drawingRelId;
    result.prefix = p;
    result.relPrefix = scan.relPrefix;
    if (scan.drawingGoesAt >= copiedFrom)
        result.drawingGoesAt =
            out.size() - (xml.size() - static_cast<std::size_t>(scan.drawingGoesAt));
    return result;
}

// ---- the encoding of a part ---------------------------------------------------

using core::appendUtf8;

// UTF-16 text (without its byte order mark) as UTF-8; false for a lone
// surrogate or an odd length.
bool utf16ToUtf8(std::string_view in, bool bigEndian, std::string& out) {
    if (in.size() % 2 != 0) return false;
    out.clear();
    out.reserve(in.size() / 2 + in.size() / 8);
    const auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(in[i]), b = static_cast<unsigned char>(in[i + 1]);
        return static_cast<std::uint32_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    for (std::size_t i = 0; i < in.size(); i += 2) {
        std::uint32_t u = unit(i);
        if (u >= 0xDC00 && u <= 0xDFFF) return false;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 3 >= in.size()) return false;
            const std::uint32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        appendUtf8(out, u);
    }
    return true;
}

// The part as UTF-8, the encoding everything written into it has: a UTF-16
// part is transcoded and its declaration says so; a part in another encoding
// is refused, since text spliced into it would be read wrongly.
std::string utf8Part(std::string bytes, const std::string& label) {
    const auto at = [&](std::size_t i) {
        return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0x100u;
    };
    bool utf16 = false;
    bool bigEndian = false;
    std::size_t skip = 0;
    if (at(0) == 0xFF && at(1) == 0xFE) {
        utf16 = true;
        skip = 2;
    } else if (at(0) == 0xFE && at(1) == 0xFF) {
        utf16 = bigEndian = true;
        skip = 2;
    } else if (at(0) == '<' && at(1) == 0) {
        utf16 = true;
    } else if (at(0) == 0 && at(1) == '<') {
        utf16 = bigEndian = true;
    }
    if (utf16) {
        std::string out;
        if (!utf16ToUtf8(std::string_view(bytes).substr(skip), bigEndian, out))
            throw Error("The " + label + " is damaged: its UTF-16 text is not valid");
        bytes = std::move(out);
    }
    // The encoding the declaration names.
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
    if (bytes.rfind("<?xml", 0) != 0) return bytes;
    const std::size_t declEnd = bytes.find("?>");
    if (declEnd == std::string::npos) return bytes;
    const std::size_t enc = bytes.find("encoding", 0);
    if (enc == std::string::npos || enc > declEnd) return bytes;
    const std::size_t q = bytes.find_first_of("\"'", enc);
    if (q == std::string::npos || q > declEnd) return bytes;
    const std::size_t qEnd = bytes.find(bytes[q], q + 1);
    if (qEnd == std::string::npos || qEnd > declEnd) return bytes;
    const std::string name = bytes.substr(q + 1, qEnd - q - 1);
    const auto is = [&](std::string_view n) { return sameText(name, n); };
    if (is("UTF-8") || is("UTF8") || is("US-ASCII") || is("ASCII")) return bytes;
    if (utf16 && (is("UTF-16") || is("UTF-16LE") || is("UTF-16BE") || is("UTF16"))) {
        bytes.replace(q + 1, qEnd - q - 1, "UTF-8");
        return bytes;
    }
    throw Error("The " + label + " is written in the encoding '" + name +
                "', which this program does not write into; save the workbook again with a "
                "spreadsheet program (as UTF-8), then try again");
}

// ---- a picture on a sheet ------------------------------------------------------

// A length in pixels at 96 per inch as English Metric Units.
std::int64_t emuOf(double px) {
    return std::llround(std::max(px, 1.0) * 9525.0);
}

// The anchor of a picture in a drawing part: its top-left corner on the
// anchor cell's, its size fixed. With declare, the anchor binds the prefixes
// it uses itself, so it reads the same in a drawing part whatever prefixes
// that part chose.
std::string pictureAnchorXml(const SheetPicture& p, std::uint32_t shapeId,
                             const std::string& imageRelId, bool declare) {
    const std::string cx = std::to_string(emuOf(p.width));
    const std::string cy = std::to_string(emuOf(p.height));
    std::string out = "<xdr:oneCellAnchor";
    if (declare)
        out += std::string(" xmlns:xdr=\"") + kSpreadsheetDrawingNs + "\" xmlns:a=\"" +
               kDrawingMainNs + "\" xmlns:r=\"" + std::string(kRelNamespace) + "\"";
    out += "><xdr:from><xdr:col>" + std::to_string(p.col - 1) +
           "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" + std::to_string(p.row - 1) +
           "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx=\"" + cx + "\" cy=\"" + cy +
           "\"/><xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"" + std::to_string(shapeId) + "\" name=\"";
    appendEscaped(out, p.name, false);
    out += "\" descr=\"";
    appendEscaped(out, p.description, false);
    out +=
        "\"/><xdr:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></xdr:cNvPicPr></xdr:nvPicPr>"
        "<xdr:blipFill><a:blip r:embed=\"" +
        imageRelId +
        "\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr><a:xfrm><a:off "
        "x=\"0\" y=\"0\"/><a:ext cx=\"" +
        cx + "\" cy=\"" + cy +
        "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic>"
        "<xdr:clientData/></xdr:oneCellAnchor>";
    return out;
}

// A drawing part holding one picture.
std::string newDrawingXml(const SheetPicture& p, const std::string& imageRelId) {
    return std::string(kXmlDecl) + "<xdr:wsDr xmlns:xdr=\"" + kSpreadsheetDrawingNs +
           "\" xmlns:a=\"" + kDrawingMainNs + "\" xmlns:r=\"" + std::string(kRelNamespace) + "\">" +
           pictureAnchorXml(p, 2, imageRelId, false) + "</xdr:wsDr>";
}

// The relative target that names part from sourcePart ("../media/image1.png"
// from "xl/drawings/drawing1.xml").
std::string relativeTarget(std::string_view sourcePart, std::string_view part) {
    const auto folders = [](std::string_view path) {
        std::vector<std::string_view> out;
        for (std::size_t slash; (slash = path.find('/')) != std::string_view::npos;) {
            out.push_back(path.substr(0, slash));
            path.remove_prefix(slash + 1);
        }
        return out;
    };
    const std::vector<std::string_view> from = folders(sourcePart);
    const std::vector<std::string_view> to = folders(part);
    std::size_t common = 0;
    while (common < from.size() && common < to.size() && sameText(from[common], to[common]))
        ++common;
    std::string out;
    for (std::size_t i = common; i < from.size(); ++i) out += "../";
    for (std::size_t i = common; i < to.size(); ++i) out += std::string(to[i]) + "/";
    out += part.substr(part.rfind('/') + 1);
    return out;
}

// ---- the package -------------------------------------------------------------

struct Package {
    ZipReader& zip;
    std::string book;
    std::map<std::string, std::string> replaced;  // entry name → new bytes
    std::set<std::string> removed;
    std::vector<std::pair<std::string, std::string>> added;

    std::string read(const std::string& part) {
        const std::int64_t i = zip.find(part);
        if (i < 0)
            throw Error("The workbook '" + book + "' is damaged: its part '" + part +
                        "' is missing");
        return utf8Part(zip.read(i), "part '" + zip.entryName(i) + "' of '" + book + "'");
    }
    // The entry's own spelling of a part name.
    std::string entryName(const std::string& part) const {
        const std::int64_t i = zip.find(part);
        return i < 0 ? part : zip.entryName(i);
    }
    bool has(const std::string& part) const { return zip.find(part) >= 0; }
    bool adds(const std::string& part) const {
        return std::any_of(added.begin(), added.end(),
                           [&](const auto& entry) { return sameText(entry.first, part); });
    }
};

// A relationships part being added to: the package's own, or a new one.
class Relationships {
  public:
    Relationships(Package& pkg, const std::string& part) {
        if (pkg.has(part)) {
            doc_.load(pkg.read(part), pkg.entryName(part), pkg.book);
        } else {
            doc_.load(
                std::string(kXmlDecl) + "<Relationships xmlns=\"" + kRelsNs + "\"></Relationships>",
                part, pkg.book);
        }
        for (pugi::xml_node n = doc_.root().first_child(); n; n = n.next_sibling())
            if (n.type() == pugi::node_element) ids_.insert(n.attribute("Id").value());
    }
    // A new relationship; returns its id.
    std::string add(const std::string& type, const std::string& target) {
        std::string id;
        for (int i = 1; !ids_.insert(id = "rId" + std::to_string(i)).second; ++i) {
        }
        pugi::xml_node root = doc_.root();
        pugi::xml_node r = root.append_child((prefixOf(root) + "Relationship").c_str());
        r.append_attribute("Id").set_value(id.c_str());
        r.append_attribute("Type").set_value(type.c_str());
        r.append_attribute("Target").set_value(target.c_str());
        return id;
    }
    // Takes a relationship away; returns the target it named (empty when
    // there was none of that id).
    std::string remove(const std::string& id) {
        for (pugi::xml_node n = doc_.root().first_child(); n; n = n.next_sibling()) {
            if (n.type() != pugi::node_element || id != n.attribute("Id").value()) continue;
            std::string target = n.attribute("Target").value();
            doc_.root().remove_child(n);
            return target;
        }
        return {};
    }
    void store(Package& pkg) {
        std::string bytes = doc_.save();
        if (pkg.has(doc_.part))
            pkg.replaced[pkg.entryName(doc_.part)] = std::move(bytes);
        else
            pkg.added.emplace_back(doc_.part, std::move(bytes));
    }

  private:
    Doc doc_;
    std::set<std::string> ids_;
};

struct TableInfo {
    std::string name;
    CellRange ref;
};

class TableHandler : public XmlHandler {
  public:
    TableInfo info;
    bool found = false;
    void startElement(std::string_view qname, const char** attrs) override {
        if (found || localName(qname) != "table") return;
        found = true;
        const char* n = attribute(attrs, "displayName");
        if (!n) n = attribute(attrs, "name");
        info.name = n ? n : "?";
        if (const char* r = attribute(attrs, "ref")) parseRangeRef(r, info.ref);
    }
    void endElement(std::string_view) override {}
    void characters(std::string_view) override {}
};

// One update of a package, as a sequence of steps over this state: load the
// parts, make sure of the styles, find the target sheet, check the size,
// rewrite the target sheet, append the new sheets, drop the calculation
// chain, ask for recalculation, serialise the edited documents, rebuild the
// zip.
class PackageUpdate {
  public:
    PackageUpdate(ZipReader& zip, const SheetWrite& w)
        : zip_(zip), w_(w), pkg_{zip, zip.displayName(), {}, {}, {}} {}

    std::string run() {
        loadParts();
        ensureStyles();
        findTargetSheet();
        checkSize();
        if (!targetIsNew_) rewriteTargetSheet();
        appendNewSheets();
        if (w_.picture != nullptr) placePicture();
        if (formulaRemoved_) dropCalculationChain();
        if (formulaRemoved_ || (!targetIsNew_ && w_.bookHasFormulas)) requestRecalculation();
        serialiseDocuments();
        return rebuildZip();
    }

  private:
    // The workbook, its relationships and the content types, as documents.
    void loadParts() {
        wbPart_ = officeDocumentPart(zip_);
        if (wbPart_.empty() || !pkg_.has(wbPart_)) wbPart_ = "xl/workbook.xml";
        wbPart_ = pkg_.entryName(wbPart_);
        const std::string relsPart = relsPartName(wbPart_);
        types_.load(pkg_.read("[Content_Types].xml"), pkg_.entryName("[Content_Types].xml"),
                    pkg_.book);
        workbook_.load(pkg_.read(wbPart_), wbPart_, pkg_.book);
        if (pkg_.has(relsPart)) {
            rels_.load(pkg_.read(relsPart), pkg_.entryName(relsPart), pkg_.book);
        } else {
            rels_.load(std::string(kXmlDecl) +
                           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                           "relationships\"></Relationships>",
                       relsPart, pkg_.book);
            rels_.dirty = true;
        }
        relList_ = readRelationships(zip_, wbPart_);
        // Relationship ids in use, and the worksheet type this package spells.
        for (const Relationship& r : relList_) {
            ids_.insert(r.id);
            if (relTypeIs(r.type, "worksheet")) worksheetType_ = r.type;
        }
    }

    // Styles: the package's own, or a new part when it has none.
    void ensureStyles() {
        if (const auto it = std::find_if(
                relList_.begin(), relList_.end(),
                [](const Relationship& r) { return !r.external && relTypeIs(r.type, "styles"); });
            it != relList_.end() && pkg_.has(it->target)) {
            styles_.load(pkg_.read(it->target), pkg_.entryName(it->target), pkg_.book);
        } else {
            const std::string folder = wbPart_.substr(0, wbPart_.rfind('/') + 1);
            std::string part = folder + "styles.xml";
            for (int i = 2; pkg_.has(part); ++i)
                part = folder + "styles" + std::to_string(i) + ".xml";
            styles_.load(
                std::string(kXmlDecl) + "<styleSheet xmlns=\"" +
                    elementNamespace(workbook_.root()) +
                    "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
                    "</fonts><fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
                    "<fill><patternFill patternType=\"gray125\"/></fill></fills><borders "
                    "count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border>"
                    "</borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" "
                    "fillId=\"0\" borderId=\"0\"/></cellStyleXfs><cellXfs count=\"1\"><xf "
                    "numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
                    "</cellXfs></styleSheet>",
                part, pkg_.book);
            styles_.dirty = true;
            addRelationship(newRelId(), kStylesType, part);
            addOverride(part, kStylesContentType);
            pkg_.added.emplace_back(part, std::string());  // filled in when serialised
        }
        styleMap_.emplace(styles_, w_.formatCode);
    }

    // The workbook's sheets: the target among them, or among the new ones.
    void findTargetSheet() {
        sheetsNode_ = child(workbook_.root(), "sheets");
        if (!sheetsNode_)
            throw Error("The workbook '" + pkg_.book + "' is damaged: it lists no sheets");
        if (!w_.newSheets.empty()) relPrefix_ = namespacePrefix(workbook_, kRelNamespace, "r");
        std::size_t sheets = 0;
        for (pugi::xml_node s = sheetsNode_.first_child(); s; s = s.next_sibling()) {
            if (s.type() != pugi::node_element || localOf(s) != "sheet") continue;
            ++sheets;
            maxSheetId_ = std::max(maxSheetId_, toIndex(s.attribute("sheetId").value()));
            if (!sameText(s.attribute("name").value(), w_.sheet)) continue;
            const std::string id = attr(s, "id").value();
            for (const Relationship& r : relList_)
                if (r.id == id && relTypeIs(r.type, "worksheet")) targetPart_ = r.target;
            if (targetPart_.empty())
                throw Error("The sheet '" + w_.sheet + "' of '" + pkg_.book +
                            "' is not a worksheet");
        }
        // The reader takes no more sheets than this; nothing is written that
        // it would refuse.
        if (sheets + w_.newSheets.size() > kMaxSheets)
            throw Error("With the new sheet, '" + pkg_.book + "' would have " +
                        std::to_string(sheets + w_.newSheets.size()) + " sheets, more than the " +
                        std::to_string(kMaxSheets) +
                        " this program reads from one workbook; nothing was written");
        targetIsNew_ = std::any_of(w_.newSheets.begin(), w_.newSheets.end(),
                                   [&](const std::string& n) { return sameText(n, w_.sheet); });
        if (targetPart_.empty() && !targetIsNew_)
            throw Error("The workbook '" + pkg_.book + "' has no sheet named '" + w_.sheet + "'");
        if (!targetIsNew_) targetPart_ = pkg_.entryName(targetPart_);
    }

    // What the reader takes from one package bounds the sheet written: an
    // estimate refuses an oversized block before any XML of it is made.
    void checkSize() {
        const std::uint64_t limit = PackageLimits{}.maxTotalBytes;
        std::uint64_t others = 0;
        for (std::int64_t i = 0; i < zip_.entryCount(); ++i)
            if (targetIsNew_ || zip_.entryName(i) != targetPart_) others += zip_.entrySize(i);
        budget_ = {limit > others ? limit - others : 0, limit,
                   "the sheet '" + w_.sheet + "' of '" + pkg_.book + "'"};
        least_ = leastBlockSize(*w_.values, budget_.bytes);
        if (least_.cells > kMaxCellsPerBook)
            throw Error("Writing " + rangeRef(w_.range) + " would put more than " +
                        std::to_string(kMaxCellsPerBook) + " cells into '" + pkg_.book +
                        "', more than this program reads from one workbook; nothing was written");
        const std::uint64_t oldPart = targetIsNew_ ? 0 : zip_.entrySize(zip_.find(targetPart_));
        if (least_.bytes + oldPart > budget_.bytes)
            budget_.refuse(rangeRef(w_.range), least_.bytes + oldPart + others);
    }

    // The block written over an existing sheet, which it must not cut.
    void rewriteTargetSheet() {
        // Tables of the sheet, which a block must not overlap.
        std::map<std::string, std::pair<std::string, CellRange>> tables;
        for (const Relationship& r : readRelationships(zip_, targetPart_)) {
            if (r.external || !relTypeIs(r.type, "table") || !pkg_.has(r.target)) continue;
            TableHandler th;
            parseXml(pkg_.read(r.target), th, "part '" + r.target + "' of '" + pkg_.book + "'");
            tables[r.id] = {th.info.name, th.info.ref};
        }
        SheetRewrite sr = rewriteSheet(
            pkg_.read(targetPart_), "part '" + targetPart_ + "' of '" + pkg_.book + "'", w_.range,
            *w_.values, *styleMap_, tables, budget_, least_.bytes);
        formulaRemoved_ = sr.formulaRemoved;
        pkg_.replaced[targetPart_] = std::move(sr.xml);
        sheetRewrite_ = std::move(sr);
        sheetRewrite_.xml.clear();
    }

    // New sheets, after the last sheet; the target among them gets the block.
    void appendNewSheets() {
        const std::string ns = elementNamespace(workbook_.root());
        const std::string folder = wbPart_.substr(0, wbPart_.rfind('/') + 1);
        int sheetNumber = 1;
        for (const std::string& name : w_.newSheets) {
            std::string part;
            do {
                part = folder + "worksheets/sheet" + std::to_string(sheetNumber++) + ".xml";
            } while (pkg_.has(part) || pkg_.has(relsPartName(part)));
            const std::string id = newRelId();
            pugi::xml_node s = sheetsNode_.append_child((prefixOf(sheetsNode_) + "sheet").c_str());
            s.append_attribute("name").set_value(name.c_str());
            s.append_attribute("sheetId").set_value(std::to_string(++maxSheetId_).c_str());
            s.append_attribute((relPrefix_ + "id").c_str()).set_value(id.c_str());
            workbook_.dirty = true;
            addRelationship(id, worksheetType_, part);
            addOverride(part, kWorksheetContentType);
            const bool target = sameText(name, w_.sheet);
            BlockCells cells{w_.range, *w_.values, *styleMap_, "", &budget_};
            // The new sheet's relationships hold only its drawing, as rId1.
            const bool drawing = target && w_.picture != nullptr;
            pkg_.added.emplace_back(
                part, newSheetXml(ns, target ? &cells : nullptr, drawing ? "rId1" : ""));
            if (target) targetPart_ = part;
        }
    }

    // The picture on the target sheet: a new image part, named by a new
    // anchor in the sheet's drawing (a new drawing part when it has none).
    void placePicture() {
        const SheetPicture& picture = *w_.picture;
        if (picture.png.rfind("\x89PNG\r\n\x1a\n", 0) != 0)
            throw Error("The picture to place beside the block is not a PNG image");
        if (picture.col < 1 || picture.col > kMaxSheetColumns || picture.row < 1 ||
            picture.row > kMaxSheetRows)
            throw Error("The picture's cell lies beyond the last cell of the sheet");
        const std::string media = freePart("xl/media/image", ".png");
        pkg_.added.emplace_back(media, picture.png);
        ensureDefault("png", "image/png");

        if (!targetIsNew_ && sheetRewrite_.hasDrawing) {
            std::string part;
            for (const Relationship& r : readRelationships(zip_, targetPart_))
                if (r.id == sheetRewrite_.drawingRelId && !r.external) part = r.target;
            if (part.empty() || !pkg_.has(part))
                throw Error("The workbook '" + pkg_.book +
                            "' is damaged: the drawing of its sheet '" + w_.sheet + "' is missing");
            part = pkg_.entryName(part);
            Doc drawing;
            drawing.load(pkg_.read(part), part, pkg_.book);
            if (localOf(drawing.root()) != "wsDr")
                throw Error("The workbook '" + pkg_.book + "' is damaged: its part '" + part +
                            "' is not a drawing");
            Relationships rels(pkg_, relsPartName(part));
            replaceEarlierPicture(drawing, rels, part);
            const std::string image = rels.add(kImageType, relativeTarget(part, media));
            std::uint32_t shapeId = 1;
            for (const pugi::xpath_node& n : drawing.root().select_nodes(".//*")) {
                const pugi::xml_node e = n.node();
                if (localOf(e) == "cNvPr")
                    shapeId = std::max(shapeId, toIndex(attr(e, "id").value()) + 1);
            }
            const std::string anchor = pictureAnchorXml(picture, shapeId, image, true);
            if (!drawing.root().append_buffer(anchor.data(), anchor.size(), kParseFlags,
                                              pugi::encoding_utf8))
                throw Error("The picture could not be added to the drawing '" + part + "'");
            pkg_.replaced[part] = drawing.save();
            rels.store(pkg_);
            return;
        }

        const std::string part = freePart("xl/drawings/drawing", ".xml");
        Relationships drawingRels(pkg_, relsPartName(part));
        const std::string image = drawingRels.add(kImageType, relativeTarget(part, media));
        pkg_.added.emplace_back(part, newDrawingXml(picture, image));
        drawingRels.store(pkg_);
        addOverride(part, kDrawingContentType);

        Relationships sheetRels(pkg_, relsPartName(targetPart_));
        const std::string id = sheetRels.add(kDrawingType, relativeTarget(targetPart_, part));
        sheetRels.store(pkg_);
        if (targetIsNew_) {
            if (id != "rId1") throw Error("The new sheet's drawing lost its relationship");
            return;
        }
        // The drawing element goes where the schema wants it in the sheet.
        std::string element = '<' + sheetRewrite_.prefix + "drawing ";
        if (!sheetRewrite_.relPrefix.empty()) {
            element += sheetRewrite_.relPrefix + "id=\"" + id + "\"/>";
        } else {
            const std::string r = sheetRewrite_.prefix == "r:" ? "rel" : "r";
            element += "xmlns:" + r + "=\"" + std::string(kRelNamespace) + "\" " + r + ":id=\"" +
                       id + "\"/>";
        }
        if (!sheetRewrite_.drawingGoesAt)
            throw Error("The part '" + targetPart_ + "' of '" + pkg_.book +
                        "' is damaged: it does not end after its sheetData");
        pkg_.replaced[targetPart_].insert(*sheetRewrite_.drawingGoesAt, element);
    }

    // A picture of ours saved before at the same cell under the same name
    // (the report written again over its rectangle) is replaced, not
    // covered: its anchor goes, and its image with it where nothing else
    // shows that image. So does one at the column replacesCol of the same
    // row (the diagram beside an earlier report of another width).
    void replaceEarlierPicture(Doc& drawing, Relationships& rels, const std::string& drawingPart) {
        const SheetPicture& picture = *w_.picture;
        const auto number = [](const pugi::xml_node& from, std::string_view name) {
            return child(from, name).text().as_llong(-1);
        };
        std::vector<std::string> images;
        for (pugi::xml_node anchor = drawing.root().first_child(); anchor;) {
            const pugi::xml_node next = anchor.next_sibling();
            const pugi::xml_node from = child(anchor, "from");
            const pugi::xml_node pic = child(anchor, "pic");
            const pugi::xml_node props = child(child(pic, "nvPicPr"), "cNvPr");
            if (anchor.type() == pugi::node_element && from && props &&
                (number(from, "col") == picture.col - 1 ||
                 (picture.replacesCol > 0 && number(from, "col") == picture.replacesCol - 1)) &&
                number(from, "row") == picture.row - 1 &&
                picture.name == props.attribute("name").value()) {
                images.emplace_back(attr(child(child(pic, "blipFill"), "blip"), "embed").value());
                drawing.root().remove_child(anchor);
            }
            anchor = next;
        }
        for (const std::string& id : images) {
            if (id.empty()) continue;
            bool stillShown = false;
            for (const pugi::xpath_node& n : drawing.root().select_nodes(".//*"))
                if (localOf(n.node()) == "blip" && id == attr(n.node(), "embed").value())
                    stillShown = true;
            if (stillShown) continue;
            const std::string target = rels.remove(id);
            if (target.empty()) continue;
            const std::string image = resolveTarget(drawingPart, target);
            if (pkg_.has(image) && !namedElsewhere(image, relsPartName(drawingPart)))
                pkg_.removed.insert(pkg_.entryName(image));
        }
    }

    // Whether a relationship of a part other than the one given names this part.
    bool namedElsewhere(const std::string& part, const std::string& exceptRels) {
        for (std::int64_t i = 0; i < zip_.entryCount(); ++i) {
            const std::string name = zip_.entryName(i);
            if (name.size() < 5 || name.compare(name.size() - 5, 5, ".rels") != 0 ||
                sameText(name, exceptRels))
                continue;
            // "a/_rels/b.xml.rels" holds the relationships of "a/b.xml".
            const std::size_t folder = name.rfind("_rels/");
            if (folder == std::string::npos) continue;
            const std::string source =
                name.substr(0, folder) + name.substr(folder + 6, name.size() - folder - 11);
            for (const Relationship& r : readRelationships(zip_, source))
                if (!r.external && sameText(r.target, part)) return true;
        }
        return false;
    }

    // A part name not in the package yet: stem + number + extension.
    std::string freePart(const std::string& stem, const char* extension) const {
        for (int i = 1;; ++i) {
            std::string part = stem + std::to_string(i) + extension;
            if (!pkg_.has(part) && !pkg_.adds(part) && !pkg_.has(relsPartName(part))) return part;
        }
    }

    // The content type of an extension, unless the package gives one.
    void ensureDefault(const char* extension, const char* contentType) {
        pugi::xml_node root = types_.root();
        pugi::xml_node lastDefault;
        for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling()) {
            if (n.type() != pugi::node_element || localOf(n) != "Default") continue;
            if (sameText(n.attribute("Extension").value(), extension)) return;
            lastDefault = n;
        }
        const std::string name = prefixOf(root) + "Default";
        pugi::xml_node d = lastDefault ? root.insert_child_after(name.c_str(), lastDefault)
                                       : root.prepend_child(name.c_str());
        d.append_attribute("Extension").set_value(extension);
        d.append_attribute("ContentType").set_value(contentType);
        types_.dirty = true;
    }

    // A formula overwritten takes the calculation chain with it.
    void dropCalculationChain() {
        for (const Relationship& r : relList_) {
            if (r.external || !relTypeIs(r.type, "calcChain")) continue;
            for (pugi::xml_node n = rels_.root().first_child(); n;) {
                const pugi::xml_node next = n.next_sibling();
                if (n.type() == pugi::node_element && r.id == n.attribute("Id").value()) {
                    rels_.root().remove_child(n);
                    rels_.dirty = true;
                }
                n = next;
            }
            if (pkg_.has(r.target)) pkg_.removed.insert(pkg_.entryName(r.target));
            for (pugi::xml_node n = types_.root().first_child(); n;) {
                const pugi::xml_node next = n.next_sibling();
                if (n.type() == pugi::node_element && localOf(n) == "Override" &&
                    sameText(resolveTarget("", n.attribute("PartName").value()), r.target)) {
                    types_.root().remove_child(n);
                    types_.dirty = true;
                }
                n = next;
            }
        }
    }

    // Formulas elsewhere may read the cells written, so the spreadsheet
    // recalculates everything when it opens the file.
    void requestRecalculation() {
        pugi::xml_node calcPr = child(workbook_.root(), "calcPr");
        if (!calcPr) {
            // calcPr follows these in the workbook's sequence.
            pugi::xml_node after;
            for (const char* n :
                 {"fileVersion", "fileSharing", "workbookPr", "workbookProtection", "bookViews",
                  "sheets", "functionGroups", "externalReferences", "definedNames"})
                if (pugi::xml_node c = child(workbook_.root(), n)) after = c;
            calcPr = workbook_.root().insert_child_after(
                (prefixOf(workbook_.root()) + "calcPr").c_str(), after);
        }
        if (std::string_view(calcPr.attribute("fullCalcOnLoad").value()) != "1") {
            setAttr(calcPr, "fullCalcOnLoad", "1");
            workbook_.dirty = true;
        }
    }

    // The edited documents back to bytes. Styles are final only now that
    // every cell has asked for its format.
    void serialiseDocuments() {
        for (Doc* d : {&types_, &workbook_, &rels_, &styles_}) {
            if (!d->dirty) continue;
            std::string bytes = d->save();
            const auto added =
                std::find_if(pkg_.added.begin(), pkg_.added.end(),
                             [&](const auto& entry) { return entry.first == d->part; });
            if (added != pkg_.added.end())
                added->second = std::move(bytes);
            else if (pkg_.has(d->part))
                pkg_.replaced[pkg_.entryName(d->part)] = std::move(bytes);
            else
                pkg_.added.emplace_back(d->part, std::move(bytes));
        }
    }

    // Every entry in its place: copied as it was, replaced, or left out;
    // the new parts at the end.
    std::string rebuildZip() {
        ZipWriter out;
        for (std::int64_t i = 0; i < zip_.entryCount(); ++i) {
            const std::string name = zip_.entryName(i);
            if (pkg_.removed.count(name)) continue;
            if (const auto it = pkg_.replaced.find(name); it != pkg_.replaced.end())
                out.add(name, std::move(it->second));
            else
                out.copyRaw(zip_, i);
        }
        for (auto& [name, data] : pkg_.added) out.add(name, std::move(data));
        return out.finish();
    }

    std::string newRelId() {
        for (int i = 1;; ++i) {
            std::string id = "rId" + std::to_string(i);
            if (ids_.insert(id).second) return id;
        }
    }
    void addRelationship(const std::string& id, const std::string& type, const std::string& part) {
        pugi::xml_node root = rels_.root();
        pugi::xml_node r = root.append_child((prefixOf(root) + "Relationship").c_str());
        r.append_attribute("Id").set_value(id.c_str());
        r.append_attribute("Type").set_value(type.c_str());
        r.append_attribute("Target").set_value(targetFor(wbPart_, part).c_str());
        rels_.dirty = true;
    }
    void addOverride(const std::string& part, const char* contentType) {
        pugi::xml_node root = types_.root();
        pugi::xml_node o = root.append_child((prefixOf(root) + "Override").c_str());
        o.append_attribute("PartName").set_value(("/" + part).c_str());
        o.append_attribute("ContentType").set_value(contentType);
        types_.dirty = true;
    }

    ZipReader& zip_;
    const SheetWrite& w_;
    Package pkg_;
    std::string wbPart_;
    Doc types_, workbook_, rels_, styles_;
    std::vector<Relationship> relList_;
    std::set<std::string> ids_;  // relationship ids in use
    std::string worksheetType_ = kWorksheetType;
    std::optional<Styles> styleMap_;  // over styles_, once it is loaded
    pugi::xml_node sheetsNode_;
    std::string relPrefix_;  // the prefix of the relationships namespace, for new sheets
    std::uint32_t maxSheetId_ = 0;
    std::string targetPart_;
    bool targetIsNew_ = false;
    SheetRewrite sheetRewrite_;  // what the rewrite of an existing target sheet found
    PartBudget budget_;
    BlockSize least_;
    bool formulaRemoved_ = false;
};

}  // namespace

std::string updateXlsx(ZipReader& zip, const SheetWrite& w) {
    return PackageUpdate(zip, w).run();
}

std::string emptyXlsx(const std::vector<std::string>& sheetNames, std::size_t active) {
    ZipWriter z;
    std::string types =
        std::string(kXmlDecl) +
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" ContentType=\"" +
        std::string(kStylesContentType) +
        "\"/>"
        "<Override PartName=\"/docProps/core.xml\" "
        "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
        "<Override PartName=\"/docProps/app.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>";
    std::string wbRels =
        std::string(kXmlDecl) +
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    std::string sheets;
    for (std::size_t i = 0; i < sheetNames.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        types += "<Override PartName=\"/xl/worksheets/sheet" + n + ".xml\" ContentType=\"" +
                 kWorksheetContentType + "\"/>";
        wbRels += "<Relationship Id=\"rId" + n + "\" Type=\"" + kWorksheetType +
                  "\" Target=\"worksheets/sheet" + n + ".xml\"/>";
        sheets += "<sheet name=\"";
        appendEscaped(sheets, sheetNames[i], false);
        sheets += "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    }
    types += "</Types>";
    wbRels += "<Relationship Id=\"rId" + std::to_string(sheetNames.size() + 1) + "\" Type=\"" +
              kStylesType + "\" Target=\"styles.xml\"/></Relationships>";
    z.add("[Content_Types].xml", std::move(types));
    z.add(
        "_rels/.rels",
        std::string(kXmlDecl) +
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "officeDocument\" Target=\"xl/workbook.xml\"/>"
            "<Relationship Id=\"rId2\" "
            "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
            "core-properties\" Target=\"docProps/core.xml\"/>"
            "<Relationship Id=\"rId3\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "extended-properties\" Target=\"docProps/app.xml\"/>"
            "</Relationships>");
    z.add("docProps/app.xml",
          std::string(kXmlDecl) +
              "<Properties "
              "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
              "<Application>Rankora</Application></Properties>");
    z.add(
        "docProps/core.xml",
        std::string(kXmlDecl) +
            "<cp:coreProperties "
            "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
            "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator>Rankora</dc:creator></"
            "cp:coreProperties>");
    z.add("xl/workbook.xml", std::string(kXmlDecl) + "<workbook xmlns=\"" + kMainNs +
                                 "\" xmlns:r=\"" + std::string(kRelNamespace) +
                                 "\"><bookViews><workbookView activeTab=\"" +
                                 std::to_string(active) + "\"/></bookViews><sheets>" + sheets +
                                 "</sheets><calcPr calcId=\"191029\"/></workbook>");
    z.add("xl/_rels/workbook.xml.rels", std::move(wbRels));
    z.add(
        "xl/styles.xml",
        std::string(kXmlDecl) + "<styleSheet xmlns=\"" + kMainNs +
            "\"><fonts count=\"1\"><font><sz val=\"11\"/><color theme=\"1\"/><name "
            "val=\"Calibri\"/>"
            "<family val=\"2\"/><scheme val=\"minor\"/></font></fonts><fills count=\"2\"><fill>"
            "<patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/>"
            "</fill></fills><borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/>"
            "</border></borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" "
            "fillId=\"0\" borderId=\"0\"/></cellStyleXfs><cellXfs count=\"1\"><xf numFmtId=\"0\" "
            "fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs><cellStyles "
            "count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
            "</styleSheet>");
    for (std::size_t i = 0; i < sheetNames.size(); ++i) {
        std::string xml = newSheetXml(kMainNs, nullptr);
        if (i == active) {
            const std::string from = "<sheetView workbookViewId";
            xml.replace(xml.find(from), from.size(), "<sheetView tabSelected=\"1\" workbookViewId");
        }
        z.add("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", std::move(xml));
    }
    return z.finish();
}

}  // namespace rankora::files
