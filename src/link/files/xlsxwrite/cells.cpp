#include "link/files/xlsxwrite/cells.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "link/files/limits.h"
#include "link/files/opc.h"
#include "link/files/xlsxwrite/ooxml.h"

namespace rankora::files::xlsxwrite {

namespace {

constexpr std::size_t kMaxCellText = 32767;  // what a spreadsheet cell holds

bool isErrorCode(std::string_view t) {
    static constexpr std::string_view kCodes[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!",
                                                  "#NAME?", "#NUM!",   "#N/A",    "#GETTING_DATA"};
    return std::find(std::begin(kCodes), std::end(kCodes), t) != std::end(kCodes);
}

}  // namespace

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

namespace {

// A width in characters as the file keeps it: with the 5 pixels of a cell's
// margins at 7 pixels a character (Calibri 11), in 256ths.
std::string fileWidth(double characters) {
    const double width = std::floor((characters * 7 + 5) / 7 * 256) / 256;
    return numberText(width);
}

}  // namespace

std::string colsXml(const std::string& prefix, const CellRange& range, const BlockFormat& look) {
    std::string out;
    const auto count = static_cast<std::int32_t>(look.columnWidths.size());
    for (std::int32_t c = 0; c < count && range.firstCol + c <= range.lastCol;) {
        const double width = look.columnWidths[static_cast<std::size_t>(c)];
        std::int32_t last = c;  // a run of equal widths is one element
        while (last + 1 < count && range.firstCol + last + 1 <= range.lastCol &&
               look.columnWidths[static_cast<std::size_t>(last + 1)] == width)
            ++last;
        if (width > 0)
            out += '<' + prefix + "col min=\"" + std::to_string(range.firstCol + c) + "\" max=\"" +
                   std::to_string(range.firstCol + last) + "\" width=\"" + fileWidth(width) +
                   "\" customWidth=\"1\"/>";
        c = last + 1;
    }
    return out.empty() ? out : '<' + prefix + "cols>" + out + "</" + prefix + "cols>";
}

std::string mergeCellXml(const std::string& prefix, const CellRange& range,
                         const BlockFormat& look) {
    std::string out;
    for (const CellRange& area : look.wrapped)
        out += '<' + prefix + "mergeCell ref=\"" +
               rangeRef({range.firstCol + area.firstCol - 1, range.firstCol + area.lastCol - 1,
                         range.firstRow + area.firstRow - 1, range.firstRow + area.lastRow - 1}) +
               "\"/>";
    return out;
}

std::string newSheetXml(const std::string& ns, const BlockCells* block,
                        const std::string& drawingRelId) {
    std::string out = kXmlDecl;
    out += "<worksheet xmlns=\"" + ns + "\" xmlns:r=\"" + std::string(kRelNamespace) + "\">";
    out += "<dimension ref=\"" + (block ? rangeRef(block->range) : std::string("A1")) + "\"/>";
    out += "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>";
    out += "<sheetFormatPr defaultRowHeight=\"15\"/>";
    if (block && block->look) out += colsXml("", block->range, *block->look);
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
        if (block->look && !block->look->wrapped.empty())
            out += "<mergeCells count=\"" + std::to_string(block->look->wrapped.size()) + "\">" +
                   mergeCellXml("", block->range, *block->look) + "</mergeCells>";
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

}  // namespace rankora::files::xlsxwrite
