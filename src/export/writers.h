#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "export/document.h"

// The document set in each format. Every text is escaped for its format, so
// identifiers from the user's table (which may hold anything) show as
// written and never as markup.
namespace rankora::exports {

// HTML5 in one file, written as well-formed XML (polyglot markup) so that an
// XML parser reads it too; the figure is inline SVG.
std::string toHtml(const Document& document);

// CommonMark with GitHub's tables; the figure is an image linked by its file
// name (pictureName, beside the document).
std::string toMarkdown(const Document& document, const std::string& pictureName);

// A LaTeX document that compiles with pdflatex and the packages of a basic
// TeX installation (graphicx, longtable, geometry); each table's tabular
// stands between comments, ready to be copied into a paper. The figure is
// included from pictureName (a PNG beside the document).
std::string toLatex(const Document& document, const std::string& pictureName);

// A Word document (.docx: WordprocessingML in a zip package), the tables as
// Word tables and the figure as an inline picture of its PNG.
std::string toDocx(const Document& document);

// The escapes of each format, for one text.
std::string htmlText(std::string_view text);
std::string markdownText(std::string_view text);
std::string latexText(std::string_view text);

// A table as a small HTML document, for the clipboard: what a paste into a
// word processor or a spreadsheet takes as a table. The cells of the first
// headRows rows and of the first headColumns columns are heads (<th>).
std::string htmlTable(const std::vector<std::vector<std::string>>& rows, int headRows,
                      int headColumns);

}  // namespace rankora::exports
