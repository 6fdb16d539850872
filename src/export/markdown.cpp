// The report as CommonMark with GitHub's tables (GFM).
#include <cstdio>
#include <string>

#include "core/utf8.h"
#include "export/writers.h"

namespace rankora::exports {

namespace {

// Statistics in italics; a superscript as its Unicode character (χ²), which
// every renderer shows.
void rich(std::string& out, const RichText& text) {
    for (const TextRun& run : text) {
        const std::string body = markdownText(plainText({{run.text, false, run.superscript}}));
        if (!run.italic || body.empty()) {
            out += body;
            continue;
        }
        // Emphasis must begin and end beside a letter, not a blank.
        const std::size_t first = body.find_first_not_of(' ');
        const std::size_t last = body.find_last_not_of(' ');
        if (first == std::string::npos) {
            out += body;
            continue;
        }
        out += body.substr(0, first) + "*" + body.substr(first, last - first + 1) + "*" +
               body.substr(last + 1);
    }
}

// A link target: the file name with every byte outside the unreserved
// characters percent-encoded, so spaces and parentheses keep the link whole.
std::string linkTarget(std::string_view name) {
    std::string out;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", u);
            out += hex;
        }
    }
    return out;
}

void table(std::string& out, const Table& t) {
    out += "**" + markdownText(t.label) + ".** ";
    rich(out, t.title);
    out += "\n\n|";
    for (const RichText& head : t.head) {
        out += " ";
        rich(out, head);
        out += " |";
    }
    out += "\n|";
    for (std::size_t c = 0; c < t.head.size(); ++c)
        out += c < t.align.size() && t.align[c] == Align::Right ? " ---: |" : " :--- |";
    out += "\n";
    for (const std::vector<std::string>& row : t.rows) {
        out += "|";
        for (const std::string& cell : row) out += " " + markdownText(cell) + " |";
        out += "\n";
    }
    if (!t.note.empty()) {
        out += "\n*Note.* ";
        rich(out, t.note);
        out += "\n";
    }
    out += "\n";
}

}  // namespace

std::string markdownText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t n;
        const char32_t c = core::decodeUtf8OrReplacement(text, pos, n);
        pos += n;
        // A line break would end a table row or a paragraph.
        if (c == '\n' || c == '\r' || c == '\t') {
            out += ' ';
            continue;
        }
        if (c < 0x20 || c == 0x7F) continue;
        // Whatever may start inline markup: emphasis, code, links, raw HTML
        // and entities, table cells, strike-through, maths. (The texts never
        // begin a line, where headings and lists would start.)
        if (std::string_view("\\`*_[]<>|~&$").find(static_cast<char>(c)) !=
                std::string_view::npos &&
            c < 0x80)
            out += '\\';
        core::appendUtf8(out, c);
    }
    return out;
}

std::string toMarkdown(const Document& doc, const std::string& pictureName) {
    std::string out = "# " + markdownText(doc.title) + "\n\n";
    // In italics, so that a file name such as "- data.csv" cannot begin a list.
    std::string byline = markdownText(doc.byline);
    byline.erase(0, byline.find_first_not_of(' '));
    byline.erase(byline.find_last_not_of(' ') + 1);
    if (!byline.empty()) out += "*" + byline + "*\n\n";
    for (const Block& block : doc.blocks) {
        if (const auto* p = std::get_if<Paragraph>(&block)) {
            rich(out, p->text);
            out += "\n\n";
        } else if (const auto* t = std::get_if<Table>(&block)) {
            table(out, *t);
        } else if (const auto* f = std::get_if<Figure>(&block)) {
            out += "**" + markdownText(f->label) + ".** ";
            rich(out, f->title);
            out +=
                "\n\n![" + markdownText(f->description) + "](" + linkTarget(pictureName) + ")\n\n";
        }
    }
    return out;
}

}  // namespace rankora::exports
