#include "readback.h"

#include <expat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <utility>

#include "link/files/zippackage.h"

namespace rankora::testing {

namespace {

// Calls back for every element's start and end and for character data;
// names come without their namespace prefix.
struct Xml {
    std::function<void(const std::string& name, const std::map<std::string, std::string>& attrs)>
        start;
    std::function<void(const std::string& name)> end;
    std::function<void(const std::string& text)> text;
};

std::string localName(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

// The parse error, empty when the text is well-formed XML.
std::string parseXml(const std::string& text, Xml& xml) {
    XML_Parser p = XML_ParserCreate("UTF-8");
    XML_SetUserData(p, &xml);
    XML_SetElementHandler(
        p,
        [](void* data, const XML_Char* name, const XML_Char** atts) {
            auto& x = *static_cast<Xml*>(data);
            std::map<std::string, std::string> attrs;
            for (int i = 0; atts[i] != nullptr; i += 2) attrs[localName(atts[i])] = atts[i + 1];
            if (x.start) x.start(localName(name), attrs);
        },
        [](void* data, const XML_Char* name) {
            auto& x = *static_cast<Xml*>(data);
            if (x.end) x.end(localName(name));
        });
    XML_SetCharacterDataHandler(p, [](void* data, const XML_Char* s, int len) {
        auto& x = *static_cast<Xml*>(data);
        if (x.text) x.text(std::string(s, static_cast<std::size_t>(len)));
    });
    std::string error;
    if (XML_Parse(p, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_ERROR)
        error = std::string(XML_ErrorString(XML_GetErrorCode(p))) + " at line " +
                std::to_string(XML_GetCurrentLineNumber(p));
    XML_ParserFree(p);
    return error;
}

std::string trimmed(std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

}  // namespace

std::string normalised(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\t' || c == '\n' || c == '\r')
            out += ' ';
        else if (static_cast<unsigned char>(c) >= 0x20)
            out += c;
    }
    return trimmed(out);
}

ReadDocument readHtml(const std::string& html) {
    ReadDocument doc;
    // The parser takes no DOCTYPE of HTML's short form: it is checked and cut.
    const std::string doctype = "<!DOCTYPE html>\n";
    if (!html.starts_with(doctype)) {
        doc.error = "no <!DOCTYPE html>";
        return doc;
    }
    int inCaption = 0, inFigure = 0, inSvg = 0, inStyle = 0, inTitle = 0;
    std::string* cell = nullptr;
    std::string paragraph;
    bool inParagraph = false;
    std::string svg;
    Xml xml;
    xml.start = [&](const std::string& name, const std::map<std::string, std::string>&) {
        if (inSvg) {
            ++inSvg;
            svg += "<" + name + ">";
            return;
        }
        if (name == "table") doc.tables.emplace_back();
        if (name == "tr") doc.tables.back().rows.emplace_back();
        if (name == "th" || name == "td") cell = &doc.tables.back().rows.back().emplace_back();
        if (name == "caption") ++inCaption;
        if (name == "style") ++inStyle;
        if (name == "title") ++inTitle;
        if (name == "figure") ++inFigure;
        if (name == "svg" && inFigure) {
            inSvg = 1;
            svg = "<svg>";
        }
        if (name == "p") {
            inParagraph = true;
            paragraph.clear();
        }
    };
    xml.end = [&](const std::string& name) {
        if (inSvg) {
            svg += "</" + name + ">";
            if (--inSvg == 0) doc.pictures.push_back(svg);
            return;
        }
        if (name == "th" || name == "td") cell = nullptr;
        if (name == "caption") --inCaption;
        if (name == "style") --inStyle;
        if (name == "title") --inTitle;
        if (name == "figure") --inFigure;
        if (name == "p") {
            inParagraph = false;
            doc.paragraphs.push_back(paragraph);
        }
    };
    xml.text = [&](const std::string& text) {
        if (inSvg) {
            svg += text;
            return;
        }
        if (cell != nullptr && !inCaption) *cell += text;
        if (inParagraph) paragraph += text;
    };
    doc.error = parseXml(html.substr(doctype.size()), xml);
    return doc;
}

ReadDocument readMarkdown(const std::string& markdown) {
    ReadDocument doc;
    std::vector<std::string> lines;
    for (std::size_t at = 0; at <= markdown.size();) {
        const std::size_t end = std::min(markdown.find('\n', at), markdown.size());
        lines.push_back(markdown.substr(at, end - at));
        at = end + 1;
    }
    // A cell as CommonMark reads it: "\x" is x for ASCII punctuation;
    // emphasis markers (unescaped * and _) are markup.
    const auto cellText = [](const std::string& raw) {
        std::string out;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\\' && i + 1 < raw.size() &&
                std::ispunct(static_cast<unsigned char>(raw[i + 1]))) {
                out += raw[++i];
                continue;
            }
            if (raw[i] == '*' || raw[i] == '_') continue;
            out += raw[i];
        }
        return trimmed(out);
    };
    const auto split = [&](const std::string& line) {
        std::vector<std::string> cells;
        std::string raw;
        for (std::size_t i = 1; i < line.size(); ++i) {  // after the leading pipe
            if (line[i] == '\\' && i + 1 < line.size()) {
                raw += line[i];
                raw += line[++i];
            } else if (line[i] == '|') {
                cells.push_back(cellText(raw));
                raw.clear();
            } else {
                raw += line[i];
            }
        }
        if (!trimmed(raw).empty()) cells.push_back(cellText(raw) + "<no closing pipe>");
        return cells;
    };
    bool inTable = false;
    std::size_t columns = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.starts_with("|")) {
            if (!inTable) {
                inTable = true;
                doc.tables.emplace_back();
                doc.tables.back().rows.push_back(split(line));
                columns = doc.tables.back().rows.back().size();
                // The delimiter row: one :--- or ---: a column.
                if (i + 1 >= lines.size() || split(lines[i + 1]).size() != columns)
                    doc.error =
                        "a table without its delimiter row at line " + std::to_string(i + 1);
                ++i;
                continue;
            }
            doc.tables.back().rows.push_back(split(line));
            if (doc.tables.back().rows.back().size() != columns)
                doc.error = "line " + std::to_string(i + 1) + " has another count of cells";
            continue;
        }
        inTable = false;
        if (line.starts_with("![")) {
            const std::size_t open = line.rfind("](");
            doc.pictures.push_back(line.substr(open + 2, line.size() - open - 3));
        } else if (!line.empty() && !line.starts_with("#")) {
            doc.paragraphs.push_back(cellText(line));
        }
    }
    return doc;
}

ReadDocument readDocx(const std::string& package) {
    ReadDocument doc;
    try {
        files::ZipReader zip = files::ZipReader::openMemory(package.data(), package.size(), "docx");
        const auto part = [&](const std::string& name) {
            const std::int64_t at = zip.find(name);
            if (at < 0) throw std::runtime_error("no part " + name);
            return zip.read(at);
        };
        // The content types and relationships are XML, and name what the
        // document embeds.
        Xml none;
        for (const char* name :
             {"[Content_Types].xml", "_rels/.rels", "docProps/core.xml", "word/styles.xml"}) {
            const std::string error = parseXml(part(name), none);
            if (!error.empty()) throw std::runtime_error(std::string(name) + ": " + error);
        }
        std::map<std::string, std::string> targets;
        Xml rels;
        rels.start = [&](const std::string& name, const std::map<std::string, std::string>& a) {
            if (name == "Relationship") targets[a.at("Id")] = a.at("Target");
        };
        if (const std::string e = parseXml(part("word/_rels/document.xml.rels"), rels); !e.empty())
            throw std::runtime_error("document.xml.rels: " + e);

        int tableDepth = 0;
        std::string* cell = nullptr;
        std::string paragraph;
        bool inText = false;
        Xml xml;
        xml.start = [&](const std::string& name, const std::map<std::string, std::string>& a) {
            if (name == "tbl") {
                if (++tableDepth == 1) doc.tables.emplace_back();
            } else if (name == "tr" && tableDepth == 1) {
                doc.tables.back().rows.emplace_back();
            } else if (name == "tc" && tableDepth == 1) {
                cell = &doc.tables.back().rows.back().emplace_back();
            } else if (name == "p" && tableDepth == 0) {
                paragraph.clear();
            } else if (name == "t") {
                inText = true;
            } else if (name == "blip") {
                const auto target = targets.find(a.at("embed"));
                if (target == targets.end()) throw std::runtime_error("a picture without its part");
                doc.pictures.push_back(part("word/" + target->second));
            }
        };
        xml.end = [&](const std::string& name) {
            if (name == "tbl") --tableDepth;
            if (name == "tc") cell = nullptr;
            if (name == "t") inText = false;
            if (name == "p" && tableDepth == 0) doc.paragraphs.push_back(paragraph);
        };
        xml.text = [&](const std::string& text) {
            if (!inText) return;
            if (cell != nullptr)
                *cell += text;
            else if (tableDepth == 0)
                paragraph += text;
        };
        doc.error = parseXml(part("word/document.xml"), xml);
    } catch (const std::exception& e) {
        doc.error = e.what();
    }
    return doc;
}

ReadDocument readLatex(const std::string& latex) {
    ReadDocument doc;
    int depth = 0;
    for (std::size_t i = 0; i < latex.size(); ++i) {
        if (latex[i] == '\\') {
            ++i;  // an escaped brace (or any command's first letter) is no group
            continue;
        }
        if (latex[i] == '%') {  // a comment runs to the line's end
            i = latex.find('\n', i);
            if (i == std::string::npos) break;
            continue;
        }
        if (latex[i] == '{') ++depth;
        if (latex[i] == '}' && --depth < 0) doc.error = "a } without its {";
    }
    if (depth != 0) doc.error = "braces do not balance";
    if (!latex.starts_with("%") || latex.find("\\begin{document}") == std::string::npos ||
        !latex.ends_with("\\end{document}\n"))
        doc.error = "not a whole document";

    // The tables in the order they stand.
    std::vector<std::pair<std::size_t, std::string>> starts;
    for (const std::string env : {"tabular", "longtable"})
        for (std::size_t at = latex.find("\\begin{" + env + "}{"); at != std::string::npos;
             at = latex.find("\\begin{" + env + "}{", at + 1))
            starts.emplace_back(at, env);
    std::sort(starts.begin(), starts.end());
    for (const auto& [at, env] : starts) {
        const std::string begin = "\\begin{" + env + "}{", end = "\\end{" + env + "}";
        {
            const std::size_t columnsEnd = latex.find('}', at + begin.size());
            const std::size_t columns = columnsEnd - at - begin.size();
            const std::size_t stop = latex.find(end, columnsEnd);
            std::string body = latex.substr(columnsEnd + 1, stop - columnsEnd - 1);
            ReadTable table;
            std::vector<std::string> row(1);
            for (std::size_t i = 0; i < body.size(); ++i) {
                const char c = body[i];
                if (c == '\\' && i + 1 < body.size() && body[i + 1] == '\\') {
                    table.rows.push_back(row);
                    row.assign(1, "");
                    ++i;
                } else if (c == '\\' && i + 1 < body.size()) {
                    row.back() += c;
                    row.back() += body[++i];
                } else if (c == '&') {
                    row.emplace_back();
                } else {
                    row.back() += c;
                }
            }
            for (auto& r : table.rows) {
                for (std::string& cell : r) {
                    // Rules, the caption and the head's end between rows are not cells.
                    for (const char* skip : {"\\hline", "\\endhead"}) {
                        for (std::size_t p = cell.find(skip); p != std::string::npos;
                             p = cell.find(skip))
                            cell.erase(p, std::strlen(skip));
                    }
                    std::replace(cell.begin(), cell.end(), '\n', ' ');
                    cell = trimmed(cell);
                }
                if (r.size() != columns && !(r.size() == 1 && r[0].starts_with("\\caption")))
                    doc.error = "a row of " + std::to_string(r.size()) + " cells in a " +
                                std::to_string(columns) + "-column " + env;
            }
            // A longtable's caption line is not a row.
            if (env == "longtable" && !table.rows.empty() && table.rows[0].size() == 1)
                table.rows.erase(table.rows.begin());
            doc.tables.push_back(std::move(table));
        }
    }
    for (std::size_t at = latex.find("\\includegraphics["); at != std::string::npos;
         at = latex.find("\\includegraphics[", at + 1)) {
        const std::size_t open = latex.find("]{", at) + 2;
        doc.pictures.push_back(latex.substr(open, latex.find('}', open) - open));
    }
    return doc;
}

}  // namespace rankora::testing
