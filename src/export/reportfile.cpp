#include "export/reportfile.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/error.h"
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
        // The folder as the path gives it (its separators kept), the name after it.
#ifdef _WIN32
    const std::size_t slash = path.find_last_of("/\\");
#else
    const std::size_t slash = path.rfind('/');
#endif
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = file.rfind('.');
    std::string stem = dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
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
    return folder + name;
}

std::vector<ReportFile> reportFiles(const Document& doc, const std::string& path, Format format) {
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

void checkReportFiles(const std::vector<ReportFile>& files) {
    namespace fs = std::filesystem;
    for (const ReportFile& f : files) {
        const auto refuse = [&](const std::string& why) {
            throw Error("Cannot write the report '" + f.path + "': " + why);
        };
        std::string target;
        try {
            target = files::followLinks(f.path);
        } catch (const Error& e) {
            refuse(e.what());
        }
        const fs::path p = pathFromUtf8(target);
        std::error_code ec;
        const fs::file_status st = fs::status(p, ec);
        if (fs::is_directory(st)) refuse("it is a folder");
        if (!fs::is_directory(p.parent_path(), ec))
            refuse("the folder '" + utf8FromPath(p.parent_path()) + "' does not exist");
#ifndef _WIN32
        if (::access(p.parent_path().c_str(), W_OK | X_OK) != 0 ||
            (fs::exists(st) && ::access(p.c_str(), W_OK) != 0))
            refuse(std::strerror(errno));
#endif
    }
}

void writeReportFiles(const std::vector<ReportFile>& files) {
    for (const ReportFile& f : files) files::writeFileThroughLinks(f.path, f.bytes);
}

}  // namespace rankora::exports
