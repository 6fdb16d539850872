// The report as a LaTeX document for pdflatex.
#include <cstdio>
#include <string>

#include "core/utf8.h"
#include "export/writers.h"

namespace rankora::exports {

namespace {

// A table longer than this does not fit on a page as a float: it is set as a
// longtable, which breaks across pages.
constexpr std::size_t kFloatRows = 40;
// The widest a picture is set at its own size; a wider one fills the line.
constexpr double kMaxNaturalWidthInches = 6.0;

// Characters of the results' texts that pdflatex sets from their commands
// (mathematical ones among them) rather than from the UTF-8 input.
const char* command(char32_t c) {
    switch (c) {
        case U'\u03b1':
            return "\\ensuremath{\\alpha}";
        case U'\u03b2':
            return "\\ensuremath{\\beta}";
        case U'\u03b3':
            return "\\ensuremath{\\gamma}";
        case U'\u03b4':
            return "\\ensuremath{\\delta}";
        case U'\u03b5':
            return "\\ensuremath{\\varepsilon}";
        case U'\u03bc':
            return "\\ensuremath{\\mu}";
        case U'\u03c0':
            return "\\ensuremath{\\pi}";
        case U'\u03c3':
            return "\\ensuremath{\\sigma}";
        case U'\u03c7':
            return "\\ensuremath{\\chi}";
        case U'\u00b1':
            return "\\ensuremath{\\pm}";
        case U'\u00d7':
            return "\\ensuremath{\\times}";
        case U'\u2212':
            return "\\ensuremath{-}";
        case U'\u2264':
            return "\\ensuremath{\\leq}";
        case U'\u2265':
            return "\\ensuremath{\\geq}";
        case U'\u2260':
            return "\\ensuremath{\\neq}";
        case U'\u00a0':
            return "~";
        case U'\u00b2':
            return "\\textsuperscript{2}";
        case U'\u00b3':
            return "\\textsuperscript{3}";
        case U'\u00b0':
            return "\\textdegree{}";
        case U'\u00b5':
            return "\\textmu{}";
        default:
            return nullptr;
    }
}

void rich(std::string& out, const RichText& text) {
    for (const TextRun& run : text) {
        std::string body = latexText(run.text);
        if (run.superscript) body = "\\textsuperscript{" + body + "}";
        if (run.italic) body = "\\textit{" + body + "}";
        out += body;
    }
}

std::string columns(const Table& t) {
    std::string letters;
    for (std::size_t c = 0; c < t.head.size(); ++c)
        letters += c < t.align.size() && t.align[c] == Align::Right ? 'r' : 'l';
    return letters;
}

void tableRows(std::string& out, const Table& t) {
    out += "\\hline\n";
    for (std::size_t c = 0; c < t.head.size(); ++c) {
        if (c) out += " & ";
        rich(out, t.head[c]);
    }
    out += " \\\\\n\\hline\n";
}

void bodyRows(std::string& out, const Table& t) {
    for (const std::vector<std::string>& row : t.rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c) out += " & ";
            out += latexText(row[c]);
        }
        out += " \\\\\n";
    }
    out += "\\hline\n";
}

void note(std::string& out, const Table& t) {
    if (t.note.empty()) return;
    out += "\\par\\smallskip\n{\\footnotesize\\textit{Note.} ";
    rich(out, t.note);
    out += "\\par}\n";
}

void table(std::string& out, const Table& t) {
    const std::string label = "tab:rankora-" + t.id;
    if (t.rows.size() > kFloatRows) {
        out += "% " + t.label + ": a longtable, which breaks across pages.\n{\\small\n";
        out += "\\begin{longtable}{" + columns(t) + "}\n\\caption{";
        rich(out, t.title);
        out += "}\\label{" + label + "}\\\\\n";
        tableRows(out, t);
        out += "\\endhead\n";
        bodyRows(out, t);
        out += "\\end{longtable}\n}\n";
        if (!t.note.empty()) {
            out += "{\\footnotesize\\textit{Note.} ";
            rich(out, t.note);
            out += "\\par}\n";
        }
        out += "\n";
        return;
    }
    out += "\\begin{table}[htbp]\n\\centering\n\\small\n\\caption{";
    rich(out, t.title);
    out += "}\n\\label{" + label + "}\n";
    out += "% " + t.label + ": the tabular alone, to copy into a paper.\n";
    out += "\\begin{tabular}{" + columns(t) + "}\n";
    tableRows(out, t);
    bodyRows(out, t);
    out += "\\end{tabular}\n% end of the tabular\n";
    note(out, t);
    out += "\\end{table}\n\n";
}

void figure(std::string& out, const Figure& f, const std::string& pictureName) {
    if (f.png.empty()) return;  // no picture was painted to include
    char width[48];
    const double inches = f.width / 96;
    if (inches > kMaxNaturalWidthInches || inches <= 0)
        std::snprintf(width, sizeof width, "width=\\linewidth");
    else
        std::snprintf(width, sizeof width, "width=%.2fin", inches);
    out += "\\begin{figure}[htbp]\n\\centering\n\\includegraphics[" + std::string(width) + "]{" +
           pictureName + "}\n\\caption{";
    rich(out, f.title);
    out += "}\n\\label{fig:rankora-" + f.id + "}\n\\end{figure}\n\n";
}

}  // namespace

std::string latexText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t n;
        const char32_t c = core::decodeUtf8OrReplacement(text, pos, n);
        pos += n;
        switch (c) {
            case '\\':
                out += "\\textbackslash{}";
                break;
            case '{':
            case '}':
            case '#':
            case '$':
            case '%':
            case '&':
            case '_':
                out += '\\';
                out += static_cast<char>(c);
                break;
            case '~':
                out += "\\textasciitilde{}";
                break;
            case '^':
                out += "\\textasciicircum{}";
                break;
            case '<':
                out += "\\textless{}";
                break;
            case '>':
                out += "\\textgreater{}";
                break;
            case '|':
                out += "\\textbar{}";
                break;
            case '"':
                out += "\\textquotedbl{}";
                break;
            case '\'':
                out += "\\textquotesingle{}";
                break;
            case '`':
                out += "\\textasciigrave{}";
                break;
            // A bracket or star after \\ would be read as its option, and
            // "--" would join into a dash.
            case '[':
            case ']':
            case '*':
                out += '{';
                out += static_cast<char>(c);
                out += '}';
                break;
            case '-':
                out += pos < text.size() && text[pos] == '-' ? "-{}" : "-";
                break;
            case '\n':
            case '\r':
            case '\t':
                out += ' ';
                break;
            default:
                if (c < 0x20 || c == 0x7F) break;
                if (const char* cmd = command(c))
                    out += cmd;
                else
                    core::appendUtf8(out, c);
        }
    }
    return out;
}

std::string toLatex(const Document& doc, const std::string& pictureName) {
    std::string out =
        "% Made by Rankora. It compiles on its own with pdflatex; each table's tabular\n"
        "% stands between comments and needs no package of its own, so it can be\n"
        "% copied into a paper. Identifiers outside the Latin and Greek scripts need\n"
        "% XeLaTeX or LuaLaTeX with a font that has them.\n"
        "\\documentclass[11pt]{article}\n"
        "\\usepackage[T1]{fontenc}\n"
        "\\usepackage[utf8]{inputenc}\n"
        "\\IfFileExists{lmodern.sty}{\\usepackage{lmodern}}{}\n"
        "\\usepackage[a4paper,margin=2.5cm]{geometry}\n"
        "\\usepackage{graphicx}\n"
        "\\usepackage{longtable}\n"
        "\\begin{document}\n\n"
        "{\\Large\\bfseries " +
        latexText(doc.title) + "\\par}\n";
    if (!doc.byline.empty()) out += "\\smallskip\n{\\small " + latexText(doc.byline) + "\\par}\n";
    out += "\\bigskip\n\n";
    for (const Block& block : doc.blocks) {
        if (const auto* p = std::get_if<Paragraph>(&block)) {
            rich(out, p->text);
            out += "\n\n";
        } else if (const auto* t = std::get_if<Table>(&block)) {
            table(out, *t);
        } else if (const auto* f = std::get_if<Figure>(&block)) {
            figure(out, *f, pictureName);
        }
    }
    out += "\\end{document}\n";
    return out;
}

}  // namespace rankora::exports
