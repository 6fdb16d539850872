#include "link/files/xlsxwrite/sheetrewrite.h"

#include <algorithm>
#include <vector>

#include "core/error.h"
#include "link/files/limits.h"
#include "link/files/opc.h"
#include "link/files/xlsxwrite/ooxml.h"
#include "link/files/xlsxwrite/untouchedrows.h"
#include "link/files/xmlutil.h"

namespace rankora::files::xlsxwrite {

namespace {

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

// Finds where rows and cells lie in the sheet's XML, and what the block must
// not cut.
class SheetScan : public XmlHandler {
  public:
    explicit SheetScan(const CellRange& block) : block_(block) {}

    // Reads the part: all of it, or with cut, the rows around the block only
    // (the shared formulas of the rows cut out come from cut). Errors of the
    // XML name the part as label does.
    void read(const std::string& xml, const std::string& label,
              const std::optional<UntouchedRows>& cut);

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
    bool hasCols = false;   // the sheet gives widths of its own
    // The sheet's merged cells' element, and where one would go.
    std::string mergeCellsName;
    std::int64_t mergeCellsStart = -1, mergeCellsStartEnd = -1, mergeCellsEndStart = -1,
                 mergeCellsEnd = -1;
    std::int64_t mergeCellsGoesAt = -1;

    void startElement(std::string_view qname, const char** attrs) override {
        const std::int64_t off = map_(stream_->eventOffset());
        const std::int64_t len = stream_->eventLength();
        ++depth_;
        const std::string_view name = localName(qname);
        if (depth_ == 1) rootElement(attrs);
        if (depth_ == 2) sheetElement(qname, name, attrs, off, len);
        if (depth_ == 3 && name == "row" && inSheetData()) {
            rowStart(attrs, off, len);
        } else if (depth_ == 4 && name == "c" && inRow_ && inSheetData()) {
            cellStart(attrs, off, len);
        } else if (depth_ == 5 && inCell_ && name == "f") {
            formula(attrs);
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
        } else if (depth_ == 2 && name == "mergeCells" && mergeCellsStart >= 0 &&
                   mergeCellsEnd < 0) {
            if (len == 0) {
                mergeCellsEndStart = mergeCellsEnd = mergeCellsStartEnd;  // <mergeCells/>
            } else {
                mergeCellsEndStart = off;
                mergeCellsEnd = off + len;
            }
        } else if (depth_ == 1) {
            if (drawingGoesAt < 0) drawingGoesAt = off;
            if (mergeCellsGoesAt < 0) mergeCellsGoesAt = off;
        }
        --depth_;
    }

    void characters(std::string_view) override {}

  private:
    // The worksheet element: the prefix it binds the relationships namespace to.
    void rootElement(const char** attrs) {
        for (const char** a = attrs; a && a[0]; a += 2)
            if (std::string_view(a[0]).substr(0, 6) == "xmlns:" && a[1] == kRelNamespace)
                relPrefix = std::string(a[0] + 6) + ":";
    }

    // A child of the worksheet: the drawing, the dimension, the sheetData.
    void sheetElement(std::string_view qname, std::string_view name, const char** attrs,
                      std::int64_t off, std::int64_t len) {
        if (sheetDataStart >= 0 && drawingGoesAt < 0 && followsDrawing(name)) drawingGoesAt = off;
        if (sheetDataStart >= 0 && mergeCellsGoesAt < 0 && followsMergeCells(name))
            mergeCellsGoesAt = off;
        if (name == "cols") hasCols = true;
        if (name == "mergeCells" && mergeCellsStart < 0) {
            mergeCellsName = qname;
            mergeCellsStart = off;
            mergeCellsStartEnd = off + len;
        }
        if (name == "drawing") {
            hasDrawing = true;
            if (const char* id = attribute(attrs, "id")) drawingRelId = id;
        }
        if (name == "dimension") {
            dimensionStart = off;
            dimensionEnd = off + len;
            dimensionName = qname;
            if (const char* r = attribute(attrs, "ref")) dimensionRef = r;
        } else if (name == "sheetData" && sheetDataStart < 0) {
            sheetDataName = qname;
            sheetDataStart = off;
            sheetDataStartEnd = off + len;
        }
    }

    // A row of the sheet: its number, given or counted, and its own format.
    void rowStart(const char** attrs, std::int64_t off, std::int64_t len) {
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
    }

    // A cell: where it lies, and for a row of the block, where its bytes are.
    void cellStart(const char** attrs, std::int64_t off, std::int64_t len) {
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
        cellInBlock_ = row >= block_.firstRow && row <= block_.lastRow && col_ >= block_.firstCol &&
                       col_ <= block_.lastCol;
        if (rows.back().row >= block_.firstRow && rows.back().row <= block_.lastRow) {
            const char* s = attribute(attrs, "s");
            rows.back().cells.push_back(
                {col_, explicitRef, s ? toIndex(s) : 0u, off, off + len, 0});
            trackCell_ = true;
        } else {
            trackCell_ = false;
        }
    }

    // A cell's formula: one in the block goes when the block is written; a
    // shared or array one over a range must not be cut.
    void formula(const char** attrs) {
        if (cellInBlock_) formulaInBlock = true;
        const char* t = attribute(attrs, "t");
        const char* ref = attribute(attrs, "ref");
        CellRange r;
        if (t && ref && std::string_view(t) != "normal" && parseRangeRef(ref, r))
            formulaRanges.push_back({r, t});
    }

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

    // The elements that come after mergeCells, in the schema's order.
    static bool followsMergeCells(std::string_view name) {
        for (const char* n :
             {"phoneticPr", "conditionalFormatting", "dataValidations", "hyperlinks",
              "printOptions", "pageMargins", "pageSetup", "headerFooter", "rowBreaks", "colBreaks",
              "customProperties", "cellWatches", "ignoredErrors", "smartTags", "drawing"})
            if (name == n) return true;
        return followsDrawing(name);
    }

    const CellRange& block_;
    XmlStream* stream_ = nullptr;
    OffsetMap map_;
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

// The part with the untouched rows cut out: its head, mid and tail as one text.
std::string withoutUntouchedRows(const std::string& xml, const OffsetMap& map) {
    const std::string_view all(xml);
    std::string parsed;
    parsed.reserve(static_cast<std::size_t>(map.headEnd + (map.midEnd - map.midStart)) +
                   xml.size() - static_cast<std::size_t>(map.tailStart));
    parsed.append(all.substr(0, static_cast<std::size_t>(map.headEnd)));
    parsed.append(all.substr(static_cast<std::size_t>(map.midStart),
                             static_cast<std::size_t>(map.midEnd - map.midStart)));
    parsed.append(all.substr(static_cast<std::size_t>(map.tailStart)));
    return parsed;
}

void SheetScan::read(const std::string& xml, const std::string& label,
                     const std::optional<UntouchedRows>& cut) {
    map_ = cut ? cut->map : OffsetMap{};
    XmlStream stream(*this, label);
    stream_ = &stream;
    try {
        if (cut) {
            stream.feed(withoutUntouchedRows(xml, map_));
            formulaRanges.insert(formulaRanges.end(), cut->formulas.begin(), cut->formulas.end());
        } else {
            stream.feed(xml);
        }
        stream.finish();
    } catch (const Error& e) {
        stream_ = nullptr;
        const std::string what = e.what();
        if (what.rfind("The ", 0) == 0) throw;
        throw Error("The " + label + " is damaged: " + what);
    }
    stream_ = nullptr;
}

// What makes writing the block unsafe, refused before anything is written:
// a part without sheetData, rows out of order, and merged cells, a table or
// a shared or array formula that the block cuts (or, for merged cells, covers).
void refuseUnsafeWrite(const SheetScan& scan, const std::string& label, const CellRange& block,
                       const std::map<std::string, std::pair<std::string, CellRange>>& tables) {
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
}

// The new part, made from the old one in order: the old bytes copied up to
// each place that changes, the dimension widened, the block's rows written
// (an existing row of the block rewritten, a missing one inserted), and the
// rest copied as it is.
class PartWriter {
  public:
    PartWriter(const std::string& xml, const SheetScan& scan, const BlockCells& cells)
        : xml_(xml), scan_(scan), cells_(cells), block_(cells.range) {}

    SheetRewrite write(const PartBudget& budget, std::uint64_t blockBytes) {
        out_.reserve(xml_.size() + static_cast<std::size_t>(std::min(blockBytes, budget.bytes)));
        if (scan_.dimensionStart >= 0) writeDimension();
        if (cells_.look != nullptr && !scan_.hasCols) writeColumnWidths();
        if (scan_.sheetDataEnd < 0)  // <sheetData/>
            fillEmptySheetData();
        else
            writeRows();
        // What follows is copied as it is (the merged cells added in it come
        // before the places kept), so a place in it moves by the growth.
        const std::int64_t copiedFrom = pos_;
        if (cells_.look != nullptr && !cells_.look->wrapped.empty()) writeMergedAreas();
        copyTo(static_cast<std::int64_t>(xml_.size()));
        budget.check(rangeRef(block_), out_.size());
        SheetRewrite result;
        result.formulaRemoved = scan_.formulaInBlock;
        result.hasDrawing = scan_.hasDrawing;
        result.drawingRelId = scan_.drawingRelId;
        result.prefix = cells_.prefix;
        result.relPrefix = scan_.relPrefix;
        if (scan_.drawingGoesAt >= copiedFrom)
            result.drawingGoesAt =
                out_.size() - (xml_.size() - static_cast<std::size_t>(scan_.drawingGoesAt));
        result.xml = std::move(out_);
        return result;
    }

  private:
    // The dimension as the old one united with the block.
    void writeDimension() {
        copyTo(scan_.dimensionStart);
        CellRange old;
        const CellRange dim = parseRangeRef(scan_.dimensionRef, old) ? unite(old, block_) : block_;
        out_ += '<' + scan_.dimensionName + " ref=\"" + rangeRef(dim) + "\"/>";
        pos_ = scan_.dimensionEnd;
    }

    // The block's column widths, before the sheet's data.
    void writeColumnWidths() {
        const std::string cols = colsXml(cells_.prefix, block_, *cells_.look);
        if (cols.empty()) return;
        copyTo(scan_.sheetDataStart);
        out_ += cols;
    }

    // The wrapped areas merged: added to the sheet's merged cells, or in an
    // element of their own where the schema puts it.
    void writeMergedAreas() {
        const BlockFormat& look = *cells_.look;
        const std::string merges = mergeCellXml(cells_.prefix, block_, look);
        if (scan_.mergeCellsStart < 0) {
            if (scan_.mergeCellsGoesAt < 0)
                throw Error("The sheet part is damaged: it does not end after its sheetData");
            copyTo(scan_.mergeCellsGoesAt);
            out_ += '<' + cells_.prefix + "mergeCells count=\"" +
                    std::to_string(look.wrapped.size()) + "\">" + merges + "</" + cells_.prefix +
                    "mergeCells>";
            return;
        }
        copyTo(scan_.mergeCellsStart);
        out_ += '<' + scan_.mergeCellsName + " count=\"" +
                std::to_string(scan_.merges.size() + look.wrapped.size()) + "\">";
        if (scan_.mergeCellsEnd == scan_.mergeCellsStartEnd) {  // <mergeCells/>
            out_ += merges + "</" + scan_.mergeCellsName + '>';
            pos_ = scan_.mergeCellsEnd;
            return;
        }
        pos_ = scan_.mergeCellsStartEnd;
        copyTo(scan_.mergeCellsEndStart);
        out_ += merges;
    }

    // <sheetData/> becomes an element holding the block's rows.
    void fillEmptySheetData() {
        copyTo(scan_.sheetDataStart);
        out_ += '<' + scan_.sheetDataName + '>';
        for (std::int32_t row = block_.firstRow; row <= block_.lastRow; ++row) newRow(row, 0);
        out_ += "</" + scan_.sheetDataName + '>';
        pos_ = scan_.sheetDataStartEnd;
    }

    // The block's rows among the sheet's: each in its place by number.
    void writeRows() {
        std::int32_t next = block_.firstRow;
        for (const RowInfo& r : scan_.rows) {
            bool inserted = false;
            while (next <= block_.lastRow && next < r.row) {
                copyTo(r.start);
                newRow(next++, 0);
                inserted = true;
            }
            if (r.row >= block_.firstRow && r.row <= block_.lastRow) {
                rewriteRow(r);
                next = r.row + 1;
            } else if (inserted && !r.explicitRef) {
                // A row placed by counting would move behind the rows put before it.
                copyTo(r.start);
                out_ += withRef(raw(r.start, r.startTagEnd), std::to_string(r.row));
                pos_ = r.startTagEnd;
            }
        }
        copyTo(scan_.sheetDataEndStart);
        while (next <= block_.lastRow) newRow(next++, 0);
    }

    // An existing row of the block: its cells left and right of the block
    // kept, the block's cells written between them in the styles they had.
    void rewriteRow(const RowInfo& r) {
        copyTo(r.start);
        const std::string tag = rowStartTag(raw(r.start, r.startTagEnd), r);
        out_ += tag;
        bool blockDone = false;
        bool needRef = false;
        std::map<std::int32_t, std::uint32_t> oldStyles;
        for (const CellInfo& c : r.cells)
            if (c.col >= block_.firstCol && c.col <= block_.lastCol) oldStyles[c.col] = c.style;
        const auto styleOf = [&](std::int32_t col) {
            const auto it = oldStyles.find(col);
            return it != oldStyles.end() ? it->second : r.style;
        };
        const auto existed = [&](std::int32_t col) { return oldStyles.count(col) != 0; };
        for (const CellInfo& c : r.cells) {
            if (c.col >= block_.firstCol && !blockDone) {
                cells_.appendRow(out_, r.row, styleOf, existed);
                blockDone = true;
                needRef = true;
            }
            if (c.col >= block_.firstCol && c.col <= block_.lastCol) continue;
            // The first cell after the block, placed by counting, would
            // move; it gets its reference.
            if (needRef && !c.explicitRef)
                out_ +=
                    withRef(raw(c.start, c.startTagEnd), rangeRef({c.col, c.col, r.row, r.row})) +
                    std::string(raw(c.startTagEnd, c.end));
            else
                out_ += raw(c.start, c.end);
            needRef = false;
        }
        if (!blockDone) cells_.appendRow(out_, r.row, styleOf, existed);
        out_ += "</" + elementName(tag) + '>';
        pos_ = r.end;
    }

    // A row of the block the sheet does not have, when it holds anything.
    void newRow(std::int32_t row, std::uint32_t rowStyle) {
        if (!cells_.rowHasValues(row)) return;
        const std::string& p = cells_.prefix;
        out_ += '<' + p + "row r=\"" + std::to_string(row) + "\">";
        cells_.appendRow(
            out_, row, [&](std::int32_t) { return rowStyle; }, [](std::int32_t) { return false; });
        out_ += "</" + p + "row>";
    }

    // The old bytes from where the copy stands up to to.
    void copyTo(std::int64_t to) {
        if (to > pos_)
            out_.append(xml_, static_cast<std::size_t>(pos_), static_cast<std::size_t>(to - pos_));
        pos_ = std::max(pos_, to);
    }

    std::string_view raw(std::int64_t from, std::int64_t to) const {
        return std::string_view(xml_).substr(static_cast<std::size_t>(from),
                                             static_cast<std::size_t>(to - from));
    }

    const std::string& xml_;
    const SheetScan& scan_;
    const BlockCells& cells_;
    const CellRange& block_;
    std::string out_;
    std::int64_t pos_ = 0;  // the old bytes before this are dealt with
};

}  // namespace

SheetRewrite rewriteSheet(const std::string& xml, const std::string& label, const CellRange& block,
                          const ValueBlock& values, Styles& styles,
                          const std::map<std::string, std::pair<std::string, CellRange>>& tables,
                          const PartBudget& budget, std::uint64_t blockBytes,
                          const BlockFormat* look) {
    SheetScan scan(block);
    // The rows away from the block are copied, not parsed.
    scan.read(xml, label, findUntouchedRows(xml, block));
    refuseUnsafeWrite(scan, label, block, tables);
    const BlockCells cells{block, values, styles, prefixOf(scan.sheetDataName), &budget, look};
    return PartWriter(xml, scan, cells).write(budget, blockBytes);
}

}  // namespace rankora::files::xlsxwrite
