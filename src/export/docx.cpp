// The report as a Word document: a WordprocessingML package (ECMA-376) of
// the document, its styles, its properties and the diagram's PNG, written
// with our own zip writer. Styled after the tables of a paper: the label of a
// table in bold, its title in italics on the next line, rules above and below
// the head and below the body.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "core/utf8.h"
#include "export/writers.h"
#include "link/files/zippackage.h"

namespace rankora::exports {

namespace {

constexpr const char* kMainNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* kRelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* kOfficeRels =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A4 with margins of an inch, in twentieths of a point.
constexpr int kPageWidth = 11906;
constexpr int kPageHeight = 16838;
constexpr int kMargin = 1440;
constexpr int kTextWidth = kPageWidth - 2 * kMargin;
// A picture is set at its own size up to the text's width; EMU per unit (1/96 inch).
constexpr double kEmuPerUnit = 914400.0 / 96;
constexpr double kMaxPictureEmu = 6.0 * 914400;
// Tables up to this many rows are kept on one page.
constexpr std::size_t kTogetherRows = 40;

// The relationship and part of the n-th picture.
std::string imageId(int n) {
    return "rIdImage" + std::to_string(n);
}
std::string imagePart(int n) {
    return "media/diagram" + std::to_string(n) + ".png";
}

// Characters, not bytes: what a column's width follows.
std::size_t characters(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return !core::isUtf8Continuation(c); }));
}

std::string xmlText(std::string_view text) {
    return htmlText(text);  // the same escapes: XML character data
}

void run(std::string& out, std::string_view text, bool italic = false, bool superscript = false,
         bool bold = false) {
    if (text.empty()) return;
    out += "<w:r>";
    if (italic || superscript || bold) {
        out += "<w:rPr>";
        if (bold) out += "<w:b/>";
        if (italic) out += "<w:i/>";
        if (superscript) out += "<w:vertAlign w:val=\"superscript\"/>";
        out += "</w:rPr>";
    }
    out += "<w:t xml:space=\"preserve\">" + xmlText(text) + "</w:t></w:r>";
}

void rich(std::string& out, const RichText& text, bool italic = false) {
    for (const TextRun& r : text) run(out, r.text, italic || r.italic, r.superscript);
}

std::string paragraphStart(const char* style, const char* more = "") {
    return std::string("<w:p><w:pPr><w:pStyle w:val=\"") + style + "\"/>" + more + "</w:pPr>";
}

// "Table 2" in bold, the title in italics below it.
void caption(std::string& out, const std::string& label, const RichText& title) {
    out += paragraphStart("Caption");
    run(out, label, false, false, true);
    out += "<w:r><w:br/></w:r>";
    rich(out, title, true);
    out += "</w:p>";
}

// The longest word of a text, in characters: a head may wrap between words.
std::size_t longestWord(std::string_view text) {
    std::size_t longest = 0;
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        longest = std::max(longest, characters(text.substr(at, end - at)));
        at = end + 1;
    }
    return longest;
}

// The columns' widths, from the longest cell of each and the longest word of
// its head, shrunk together when they pass the text's width.
std::vector<int> columnWidths(const Table& t) {
    std::vector<std::size_t> chars(t.head.size(), 1);
    for (std::size_t c = 0; c < t.head.size(); ++c)
        // A character more for a head's word, whose capitals are wide.
        chars[c] = std::max(chars[c], longestWord(plainText(t.head[c])) + 1);
    for (const std::vector<std::string>& row : t.rows)
        for (std::size_t c = 0; c < row.size() && c < chars.size(); ++c)
            chars[c] = std::max(chars[c], characters(row[c]));
    std::vector<int> widths;
    double total = 0;
    for (const std::size_t n : chars) {
        // About 120 twips a character at 11 points, and the cell's margins.
        const int w = static_cast<int>(std::min<std::size_t>(n, 60) * 120 + 216);
        widths.push_back(w);
        total += w;
    }
    if (total > kTextWidth)
        for (int& w : widths) w = static_cast<int>(w * (kTextWidth / total));
    return widths;
}

// A cell of one paragraph; keepNext holds its row on the page of the next.
void cell(std::string& out, int width, bool right, bool keepNext, const char* borders,
          const std::function<void(std::string&)>& content) {
    out += "<w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(width) + "\" w:type=\"dxa\"/>";
    out += borders;
    out += "</w:tcPr>";
    out += std::string("<w:p><w:pPr><w:pStyle w:val=\"TableText\"/>") +
           (keepNext ? "<w:keepNext/>" : "") + (right ? "<w:jc w:val=\"right\"/>" : "") +
           "</w:pPr>";
    content(out);
    out += "</w:p></w:tc>";
}

void table(std::string& out, const Table& t) {
    caption(out, t.label, t.title);
    const std::vector<int> widths = columnWidths(t);
    int total = 0;
    for (const int w : widths) total += w;
    out += "<w:tbl><w:tblPr><w:tblW w:w=\"" + std::to_string(total) +
           "\" w:type=\"dxa\"/><w:tblBorders>"
           "<w:top w:val=\"single\" w:sz=\"8\" w:space=\"0\" w:color=\"000000\"/>"
           "<w:bottom w:val=\"single\" w:sz=\"8\" w:space=\"0\" w:color=\"000000\"/>"
           "</w:tblBorders><w:tblLook w:val=\"0000\"/></w:tblPr><w:tblGrid>";
    for (const int w : widths) out += "<w:gridCol w:w=\"" + std::to_string(w) + "\"/>";
    out += "</w:tblGrid>";
    const auto right = [&](std::size_t c) {
        return c < t.align.size() && t.align[c] == Align::Right;
    };
    constexpr const char* kHeadBorder =
        "<w:tcBorders><w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"0\" "
        "w:color=\"000000\"/></w:tcBorders>";
    // The head repeats on every page a long table takes; a short table is
    // kept on one page.
    const bool together = t.rows.size() <= kTogetherRows;
    out += "<w:tr><w:trPr><w:tblHeader/></w:trPr>";
    for (std::size_t c = 0; c < t.head.size(); ++c)
        cell(out, widths[c], right(c), true, kHeadBorder,
             [&](std::string& o) { rich(o, t.head[c]); });
    out += "</w:tr>";
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        const std::vector<std::string>& row = t.rows[r];
        out += "<w:tr><w:trPr><w:cantSplit/></w:trPr>";
        for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c)
            cell(out, widths[c], right(c), together && r + 1 < t.rows.size(), "",
                 [&](std::string& o) { run(o, row[c]); });
        out += "</w:tr>";
    }
    out += "</w:tbl>";
    if (!t.note.empty()) {
        out += paragraphStart("TableNote");
        run(out, "Note.", true);
        run(out, " ");
        rich(out, t.note);
        out += "</w:p>";
    } else {
        out += paragraphStart("TableNote") + "</w:p>";
    }
}

// The n-th picture of the document, from 1.
void figure(std::string& out, const Figure& f, int id) {
    caption(out, f.label, f.title);
    double cx = f.width * kEmuPerUnit, cy = f.height * kEmuPerUnit;
    if (cx > kMaxPictureEmu) {
        cy *= kMaxPictureEmu / cx;
        cx = kMaxPictureEmu;
    }
    char extent[96];
    std::snprintf(extent, sizeof extent, "cx=\"%lld\" cy=\"%lld\"", static_cast<long long>(cx),
                  static_cast<long long>(cy));
    const std::string name = xmlText(f.label);
    const std::string descr = xmlText(f.description);
    const std::string n = std::to_string(id);
    out += paragraphStart("Figure") + "<w:r><w:drawing>" +
           "<wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent " + extent +
           "/><wp:docPr id=\"" + n + "\" name=\"" + name + "\" descr=\"" + descr +
           "\"/><wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/>"
           "</wp:cNvGraphicFramePr><a:graphic><a:graphicData "
           "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
           "<pic:nvPicPr><pic:cNvPr id=\"" +
           n + "\" name=\"" + name + "\" descr=\"" + descr +
           "\"/><pic:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></pic:cNvPicPr></pic:nvPicPr>"
           "<pic:blipFill><a:blip r:embed=\"" +
           imageId(id) +
           "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm>"
           "<a:off x=\"0\" y=\"0\"/><a:ext " +
           extent +
           "/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
           "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
}

std::string documentPart(const Document& doc) {
    std::string out = std::string(
                          "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                          "<w:document xmlns:w=\"") +
                      kMainNs + "\" xmlns:r=\"" + kOfficeRels +
                      "\" xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/"
                      "wordprocessingDrawing\" xmlns:a=\"http://schemas.openxmlformats.org/"
                      "drawingml/2006/main\" xmlns:pic=\"http://schemas.openxmlformats.org/"
                      "drawingml/2006/picture\"><w:body>";
    out += paragraphStart("Title");
    run(out, doc.title);
    out += "</w:p>";
    if (!doc.byline.empty()) {
        out += paragraphStart("Byline");
        run(out, doc.byline);
        out += "</w:p>";
    }
    int pictures = 0;
    for (const Block& block : doc.blocks) {
        if (const auto* p = std::get_if<Paragraph>(&block)) {
            out += paragraphStart("Normal");
            rich(out, p->text);
            out += "</w:p>";
        } else if (const auto* t = std::get_if<Table>(&block)) {
            table(out, *t);
        } else if (const auto* f = std::get_if<Figure>(&block)) {
            if (!f->png.empty()) figure(out, *f, ++pictures);
        }
    }
    out += "<w:sectPr><w:pgSz w:w=\"" + std::to_string(kPageWidth) + "\" w:h=\"" +
           std::to_string(kPageHeight) + "\"/><w:pgMar w:top=\"" + std::to_string(kMargin) +
           "\" w:right=\"" + std::to_string(kMargin) + "\" w:bottom=\"" + std::to_string(kMargin) +
           "\" w:left=\"" + std::to_string(kMargin) +
           "\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
    return out;
}

std::string stylesPart() {
    const auto paragraphStyle = [](const char* id, const char* name, const char* pPr,
                                   const char* rPr) {
        return std::string("<w:style w:type=\"paragraph\" w:styleId=\"") + id +
               "\"><w:name w:val=\"" + name +
               "\"/><w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/><w:pPr>" +
               pPr + "</w:pPr><w:rPr>" + rPr + "</w:rPr></w:style>";
    };
    return std::string(
               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:styles "
               "xmlns:w=\"") +
           kMainNs +
           "\"><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Times New Roman\" "
           "w:hAnsi=\"Times New Roman\" w:eastAsia=\"Times New Roman\" w:cs=\"Times New "
           "Roman\"/><w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/><w:lang w:val=\"en-US\"/>"
           "</w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after=\"160\" "
           "w:line=\"360\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>"
           "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name "
           "w:val=\"Normal\"/><w:qFormat/></w:style>" +
           paragraphStyle("Title", "Title", "<w:spacing w:after=\"120\"/>",
                          "<w:b/><w:sz w:val=\"32\"/><w:szCs w:val=\"32\"/>") +
           paragraphStyle("Byline", "Byline", "<w:spacing w:after=\"360\"/>",
                          "<w:color w:val=\"444444\"/><w:sz w:val=\"20\"/><w:szCs w:val=\"20\"/>") +
           paragraphStyle("Caption", "caption",
                          "<w:keepNext/><w:spacing w:before=\"360\" w:after=\"120\" "
                          "w:line=\"240\" w:lineRule=\"auto\"/>",
                          "") +
           paragraphStyle("TableText", "Table Text",
                          "<w:spacing w:before=\"20\" w:after=\"20\" w:line=\"240\" "
                          "w:lineRule=\"auto\"/>",
                          "<w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/>") +
           paragraphStyle("TableNote", "Table Note",
                          "<w:spacing w:before=\"80\" w:after=\"240\" w:line=\"240\" "
                          "w:lineRule=\"auto\"/>",
                          "<w:sz w:val=\"20\"/><w:szCs w:val=\"20\"/>") +
           paragraphStyle("Figure", "Figure", "<w:spacing w:after=\"240\"/>", "") +
           "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name "
           "w:val=\"Normal Table\"/><w:tblPr><w:tblInd w:w=\"0\" w:type=\"dxa\"/><w:tblCellMar>"
           "<w:top w:w=\"0\" w:type=\"dxa\"/><w:left w:w=\"108\" w:type=\"dxa\"/><w:bottom "
           "w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/></w:tblCellMar>"
           "</w:tblPr></w:style></w:styles>";
}

std::string corePart(const Document& doc) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/"
           "metadata/core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>" +
           xmlText(doc.title) + "</dc:title><dc:creator>Rankora</dc:creator></cp:coreProperties>";
}

// The PNGs of the figures, in order: the n-th is picture n.
std::vector<const std::string*> pictures(const Document& doc) {
    std::vector<const std::string*> out;
    for (const Block& b : doc.blocks)
        if (const auto* f = std::get_if<Figure>(&b); f != nullptr && !f->png.empty())
            out.push_back(&f->png);
    return out;
}

}  // namespace

std::string toDocx(const Document& doc) {
    const std::string declaration =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    const std::vector<const std::string*> pngs = pictures(doc);
    files::ZipWriter zip;
    zip.add("[Content_Types].xml",
            declaration +
                "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                "<Default Extension=\"rels\" "
                "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                "<Override PartName=\"/word/document.xml\" "
                "ContentType=\"application/"
                "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
                "<Override PartName=\"/word/styles.xml\" "
                "ContentType=\"application/"
                "vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
                "<Override PartName=\"/docProps/core.xml\" "
                "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
                "</Types>");
    zip.add("_rels/.rels",
            declaration + "<Relationships xmlns=\"" + kRelsNs +
                "\"><Relationship Id=\"rId1\" Type=\"" + kOfficeRels +
                "/officeDocument\" Target=\"word/document.xml\"/><Relationship Id=\"rId2\" "
                "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
                "core-properties\" Target=\"docProps/core.xml\"/></Relationships>");
    zip.add("docProps/core.xml", corePart(doc));
    std::string rels = declaration + "<Relationships xmlns=\"" + kRelsNs +
                       "\"><Relationship Id=\"rIdStyles\" Type=\"" + kOfficeRels +
                       "/styles\" Target=\"styles.xml\"/>";
    for (std::size_t i = 1; i <= pngs.size(); ++i)
        rels += "<Relationship Id=\"" + imageId(static_cast<int>(i)) + "\" Type=\"" + kOfficeRels +
                "/image\" Target=\"" + imagePart(static_cast<int>(i)) + "\"/>";
    rels += "</Relationships>";
    zip.add("word/_rels/document.xml.rels", rels);
    zip.add("word/document.xml", documentPart(doc));
    zip.add("word/styles.xml", stylesPart());
    // A PNG is compressed already.
    for (std::size_t i = 1; i <= pngs.size(); ++i)
        zip.add("word/" + imagePart(static_cast<int>(i)), *pngs[i - 1], true);
    return zip.finish();
}

}  // namespace rankora::exports
