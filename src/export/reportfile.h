#pragma once

#include <optional>
#include <string>
#include <vector>

#include "export/document.h"

// The report as files: its format chosen by the file's extension, the
// document and (for Markdown and LaTeX) the diagram's picture beside it,
// written as a workbook is saved.
namespace rankora::exports {

enum class Format { Html, Markdown, Latex, Docx };

// .html or .htm, .md or .markdown, .tex, .docx (letter case ignored); none
// for any other name.
std::optional<Format> formatOf(const std::string& path);
// Why a name is refused: "A report is written as HTML (.html), Markdown
// (.md), LaTeX (.tex) or Word (.docx): name the file with one of these
// extensions, not 'results.pdf'".
std::string formatRefusal(const std::string& path);
// LaTeX and Word place the diagram as a PNG; HTML and Markdown as SVG.
bool placesPng(Format format);

// The diagram's file beside the document: NAME-diagram.svg for NAME.md,
// NAME-diagram.png for NAME.tex, with every character of NAME that LaTeX
// would take as markup (or a blank) written as '-' there; empty for the
// formats that hold their picture.
std::string picturePath(const std::string& path, Format format);

struct ReportFile {
    std::string path;
    std::string bytes;
};

// What a report writes: the picture beside it first (when the document has
// one to place), then the document.
std::vector<ReportFile> reportFiles(const Document& document, const std::string& path,
                                    Format format);

// Whether each file can be written, before any is: its folder exists and
// takes new files, and it is no folder itself (links followed, a loop of
// them refused). Throws rankora::Error naming the file and why not.
void checkReportFiles(const std::vector<ReportFile>& files);

// Writes the files in order, each as a workbook is saved: beside the file
// and renamed over it, a link at the path kept and its target written.
// Throws rankora::Error naming the file and the reason (a full disk among
// them); the files written before it stay.
void writeReportFiles(const std::vector<ReportFile>& files);

}  // namespace rankora::exports
