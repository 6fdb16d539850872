#include "export/reportfile.h"

#include <algorithm>
#include <filesystem>

#include "core/names.h"
#include "export/writers.h"
#include "link/files/xlsxwrite.h"
#include "link/nativefs.h"

namespace rankora::exports {

namespace {

std::string extensionOf(const std::string& path) {
    return utf8FromPath(pathFromUtf8(path).extension());
}

const Figure* pictureOf(const Document& doc, Format format) {
    for (const Block& b : doc.blocks)
        if (const auto* f = std::get_if<Figure>(&b))
            if (format == Format::Markdown || (format == Format::Latex && !f->png.empty()))
                return f;
    return nullptr;
}

}  // namespace

std::optional<Format> formatOf(const std::string& path) {
    const std::string ext = extensionOf(path);
    if (sameName(ext, ".html") || sameName(ext, ".htm")) return Format::Html;
    if (sameName(ext, ".md") || sameName(ext, ".markdown")) return Format::Markdown;
    if (sameName(ext, ".tex")) return Format::Latex;
    if (sameName(ext, ".docx")) return Format::Docx;
    return std::nullopt;
}

std::string formatRefusal(const std::string& path) {
    return "A report is written as HTML (.html), Markdown (.md), LaTeX (.tex) or Word (.docx): "
           "name the file with one of these extensions, not '" +
           path + "'";
}

bool placesPng(Format format) {
    return format == Format::Latex || format == Format::Docx;
}

std::string picturePath(const std::string& path, Format format) {
    if (format != Format::Markdown && format != Format::Latex) return {};
    const std::filesystem::path p = pathFromUtf8(path);
    std::string stem = utf8FromPath(p.stem());
    if (format == Format::Latex)
        std::replace_if(
            stem.begin(), stem.end(),
            [](char c) {
                const auto u = static_cast<unsigned char>(c);
                return !((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                         (u >= '0' && u <= '9') || c == '.' || c == '-');
            },
            '-');
    const std::string name = stem + (format == Format::Latex ? "-diagram.png" : "-diagram.svg");
    return utf8FromPath(p.parent_path() / pathFromUtf8(name));
}

std::vector<ReportFile> reportFiles(const Document& doc, const std::string& path,
                                    Format format) {
    std::vector<ReportFile> files;
    const Figure* picture = pictureOf(doc, format);
    const std::string beside = picture != nullptr ? picturePath(path, format) : std::string();
    const std::string name = utf8FromPath(pathFromUtf8(beside).filename());
    if (picture != nullptr)
        files.push_back({beside, format == Format::Latex ? picture->png : picture->svg});
    switch (format) {
        case Format::Html:
            files.push_back({path, toHtml(doc)});
            break;
        case Format::Markdown:
            files.push_back({path, toMarkdown(doc, name)});
            break;
        case Format::Latex:
            files.push_back({path, toLatex(doc, name)});
            break;
        case Format::Docx:
            files.push_back({path, toDocx(doc)});
            break;
    }
    return files;
}

void writeReportFiles(const std::vector<ReportFile>& files) {
    for (const ReportFile& f : files) files::writeFileThroughLinks(f.path, f.bytes);
}

}  // namespace rankora::exports
