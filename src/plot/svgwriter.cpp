#include "plot/svgwriter.h"

#include <cmath>
#include <cstdio>

#include "core/utf8.h"

namespace rankora::plot {

namespace {

bool allowedInXml(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Coordinates with two decimals at most, no trailing zeros.
std::string num(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.2f", std::fabs(v) < 0.005 ? 0.0 : v);
    std::string s(buf);
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

std::string colour(Color c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
    return buf;
}

const char* anchorName(Anchor a) {
    switch (a) {
        case Anchor::Start:
            return "start";
        case Anchor::Middle:
            return "middle";
        case Anchor::End:
            return "end";
    }
    return "start";
}

// A shape with a tooltip goes into a group whose <title> it is: a <title>
// inside <text> is shown as text by some renderers (QtSvg among them).
struct Writer {
    std::string out;

    void open(const std::string& tooltip) {
        if (tooltip.empty()) return;
        out += "<g><title>";
        out += xmlEscape(tooltip);
        out += "</title>";
    }
    void close(const std::string& tooltip) { out += tooltip.empty() ? "\n" : "</g>\n"; }

    void operator()(const Line& l) {
        open(l.tooltip);
        out += "<line x1=\"" + num(l.from.x) + "\" y1=\"" + num(l.from.y) + "\" x2=\"" +
               num(l.to.x) + "\" y2=\"" + num(l.to.y) + "\" stroke=\"" + colour(l.color) +
               "\" stroke-width=\"" + num(l.width) + "\"/>";
        close(l.tooltip);
    }
    void operator()(const Rect& r) {
        open(r.tooltip);
        out += "<rect x=\"" + num(r.x) + "\" y=\"" + num(r.y) + "\" width=\"" + num(r.w) +
               "\" height=\"" + num(r.h) + "\" fill=\"" + colour(r.fill) + "\"/>";
        close(r.tooltip);
    }
    void operator()(const Circle& c) {
        open(c.tooltip);
        out += "<circle cx=\"" + num(c.centre.x) + "\" cy=\"" + num(c.centre.y) + "\" r=\"" +
               num(c.radius) + "\" fill=\"" + colour(c.fill) + "\"/>";
        close(c.tooltip);
    }
    void operator()(const Text& t) {
        open(t.tooltip);
        out += "<text x=\"" + num(t.at.x) + "\" y=\"" + num(t.at.y) + "\" font-size=\"" +
               num(t.size) + "\"";
        if (t.anchor != Anchor::Start)
            out += std::string(" text-anchor=\"") + anchorName(t.anchor) + "\"";
        if (t.bold) out += " font-weight=\"bold\"";
        if (t.italic) out += " font-style=\"italic\"";
        if (t.color != kBlack) out += " fill=\"" + colour(t.color) + "\"";
        out += '>';
        out += xmlEscape(t.text);
        out += "</text>";
        close(t.tooltip);
    }
};

}  // namespace

std::string xmlEscape(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        std::size_t n;
        const char32_t c = core::decodeUtf8OrReplacement(utf8, pos, n);
        pos += n;
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            // Line ends in attribute values would be normalised to blanks.
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            case '\t':
                out += "&#9;";
                break;
            default:
                if (allowedInXml(c)) core::appendUtf8(out, c);
        }
    }
    return out;
}

std::string toSvg(const Drawing& d) {
    Writer w;
    w.out.reserve(200 + d.shapes.size() * 120);
    const std::string width = num(d.width), height = num(d.height);
    w.out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    w.out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + width +
             "\" height=\"" + height + "\" viewBox=\"0 0 " + width + " " + height +
             "\" font-family=\"";
    for (std::size_t i = 0; i < std::size(kFontFamilies); ++i) {
        if (i) w.out += ", ";
        const std::string family = kFontFamilies[i];
        w.out += family.find(' ') == std::string::npos ? family : "'" + family + "'";
    }
    w.out += "\">\n";
    if (!d.title.empty()) w.out += "<title>" + xmlEscape(d.title) + "</title>\n";
    if (!d.description.empty()) w.out += "<desc>" + xmlEscape(d.description) + "</desc>\n";
    w.out += "<rect width=\"" + width + "\" height=\"" + height + "\" fill=\"#ffffff\"/>\n";
    w.out += "<g stroke-linecap=\"butt\">\n";
    for (const Shape& s : d.shapes) std::visit(w, s);
    w.out += "</g>\n</svg>\n";
    return w.out;
}

}  // namespace rankora::plot
