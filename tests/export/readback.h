#pragma once

#include <string>
#include <vector>

// The exported formats read back by parsers of their own (expat for the XML
// of HTML and Word, the rules of CommonMark for Markdown, the syntax of
// LaTeX's tabular), into what a reader sees: the paragraphs outside tables
// and the tables' cells as texts.
namespace rankora::testing {

struct ReadTable {
    std::vector<std::vector<std::string>> rows;  // the head first
};

struct ReadDocument {
    std::vector<std::string> paragraphs;  // outside tables, in order
    std::vector<ReadTable> tables;
    std::vector<std::string> pictures;  // what each figure shows: its SVG, PNG part or file
    std::string error;                  // why the text could not be read; empty when it could
};

// Well-formed XML (polyglot HTML): paragraphs are <p>, tables' cells <th>
// and <td> (their captions left out), pictures the <svg> inside <figure>.
ReadDocument readHtml(const std::string& html);
// GitHub's tables: a row's cells split at its unescaped pipes, each cell's
// backslash escapes of ASCII punctuation taken back and its emphasis
// markers dropped; a row with another count of cells than its head is an
// error. Pictures are the targets of image links.
ReadDocument readMarkdown(const std::string& markdown);
// word/document.xml of the package: its paragraphs and tables (w:tbl, w:tr,
// w:tc, the text of their w:t), the package's content types and
// relationships checked; pictures are the media parts that w:drawing embeds.
ReadDocument readDocx(const std::string& package);
// LaTeX's tabulars and longtables, each row split at its unescaped & and
// ended by an unescaped \\, the cells left as LaTeX; an error when a row has
// another count of cells than the tabular's column letters, or braces do not
// balance. Pictures are the files of \includegraphics.
ReadDocument readLatex(const std::string& latex);

// Blanks (tabs, line breaks) made single spaces and characters that XML
// cannot hold dropped, as every format writes an identifier.
std::string normalised(const std::string& text);

}  // namespace rankora::testing
