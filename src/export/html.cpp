// The report as one HTML file, styled after the tables of a paper: rules
// above and below the head and below the body, no vertical lines.
#include <string>

#include "export/writers.h"
#include "plot/svgwriter.h"

namespace rankora::exports {

namespace {

constexpr const char* kStyle =
    R"(body { font-family: "Times New Roman", Times, serif; max-width: 50em; margin: 2em auto; padding: 0 1em; line-height: 1.5; }
h1 { font-size: 1.5em; }
p.byline { color: #444; }
table { border-collapse: collapse; margin: 1.5em 0 0.25em; }
caption { text-align: left; padding-bottom: 0.4em; }
caption .label, figcaption .label { font-weight: bold; display: block; }
caption .title, figcaption .title { font-style: italic; }
th { font-weight: normal; text-align: left; border-top: 1px solid #000; border-bottom: 1px solid #000; padding: 0.2em 0.7em; }
td { padding: 0.15em 0.7em; vertical-align: top; }
tbody tr:last-child td { border-bottom: 1px solid #000; }
.num { text-align: right; }
p.note { margin-top: 0.3em; font-size: 0.95em; }
figure { margin: 2em 0; }
figure svg { max-width: 100%; height: auto; }
)";

void rich(std::string& out, const RichText& text) {
    for (const TextRun& run : text) {
        if (run.italic) out += "<i>";
        if (run.superscript) out += "<sup>";
        out += htmlText(run.text);
        if (run.superscript) out += "</sup>";
        if (run.italic) out += "</i>";
    }
}

void table(std::string& out, const Table& t) {
    out += "<table id=\"" + htmlText(t.id) + "\">\n<caption><span class=\"label\">" +
           htmlText(t.label) + "</span> <span class=\"title\">";
    rich(out, t.title);
    out += "</span></caption>\n<thead><tr>";
    const auto cellClass = [&](std::size_t c) {
        return c < t.align.size() && t.align[c] == Align::Right ? " class=\"num\"" : "";
    };
    for (std::size_t c = 0; c < t.head.size(); ++c) {
        out += std::string("<th") + cellClass(c) + ">";
        rich(out, t.head[c]);
        out += "</th>";
    }
    out += "</tr></thead>\n<tbody>\n";
    for (const std::vector<std::string>& row : t.rows) {
        out += "<tr>";
        for (std::size_t c = 0; c < row.size(); ++c)
            out += std::string("<td") + cellClass(c) + ">" + htmlText(row[c]) + "</td>";
        out += "</tr>\n";
    }
    out += "</tbody>\n</table>\n";
    if (!t.note.empty()) {
        out += "<p class=\"note\"><i>Note.</i> ";
        rich(out, t.note);
        out += "</p>\n";
    }
}

void figure(std::string& out, const Figure& f) {
    out += "<figure id=\"" + htmlText(f.id) + "\">\n<figcaption><span class=\"label\">" +
           htmlText(f.label) + "</span> <span class=\"title\">";
    rich(out, f.title);
    out += "</span></figcaption>\n";
    // The SVG document without its XML declaration, told in words for
    // readers that cannot see it.
    std::string svg = f.svg;
    if (svg.starts_with("<?xml")) svg.erase(0, svg.find('\n') + 1);
    const std::size_t open = svg.find("<svg");
    if (open != std::string::npos)
        svg.insert(open + 4, " role=\"img\" aria-label=\"" + htmlText(f.description) + "\"");
    out += svg;
    out += "</figure>\n";
}

}  // namespace

std::string htmlText(std::string_view text) {
    return plot::xmlEscape(text);
}

std::string toHtml(const Document& doc) {
    std::string out =
        "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n<head>\n"
        "<meta charset=\"utf-8\"/>\n<title>" +
        htmlText(doc.title) + "</title>\n<style>\n" + kStyle + "</style>\n</head>\n<body>\n<h1>" +
        htmlText(doc.title) + "</h1>\n";
    if (!doc.byline.empty()) out += "<p class=\"byline\">" + htmlText(doc.byline) + "</p>\n";
    for (const Block& block : doc.blocks) {
        if (const auto* p = std::get_if<Paragraph>(&block)) {
            out += "<p>";
            rich(out, p->text);
            out += "</p>\n";
        } else if (const auto* t = std::get_if<Table>(&block)) {
            table(out, *t);
        } else if (const auto* f = std::get_if<Figure>(&block)) {
            figure(out, *f);
        }
    }
    out += "</body>\n</html>\n";
    return out;
}

std::string htmlTable(const std::vector<std::vector<std::string>>& rows, int headRows,
                      int headColumns) {
    std::string out =
        "<html><head><meta charset=\"utf-8\"/></head><body>\n<table border=\"1\" "
        "cellspacing=\"0\" cellpadding=\"2\">\n";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        out += "<tr>";
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const bool head = static_cast<int>(r) < headRows || static_cast<int>(c) < headColumns;
            out += head ? "<th>" : "<td>";
            out += htmlText(rows[r][c]);
            out += head ? "</th>" : "</td>";
        }
        out += "</tr>\n";
    }
    out += "</table>\n</body></html>\n";
    return out;
}

}  // namespace rankora::exports
