#include "cli/plots.h"

#include <CLI/CLI.hpp>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "analysis/model.h"
#include "core/names.h"
#include "link/files/xlsxwrite.h"
#include "link/nativefs.h"
#include "plot/modelinput.h"
#include "plot/posthocinput.h"
#include "plot/rankpictures.h"
#include "plot/svgwriter.h"

namespace rankora::cli {

namespace {

std::string svgPathError(const std::string& path) {
    if (sameName(utf8FromPath(pathFromUtf8(path).extension()), ".svg")) return {};
    return "pictures are written as SVG: name the file with the extension .svg, not '" + path + "'";
}

[[noreturn]] void cannotWrite(const std::string& path, const std::string& why) {
    throw Error("Cannot write the picture '" + path + "': " + why);
}

// Whether the file a path leads to can be written, before anything is.
void checkWritable(const std::string& path) {
    namespace fs = std::filesystem;
    std::string target;
    try {
        target = files::followLinks(path);
    } catch (const Error& e) {
        cannotWrite(path, e.what());
    }
    const fs::path p = pathFromUtf8(target);
    std::error_code ec;
    const fs::file_status st = fs::status(p, ec);
    if (fs::is_directory(st)) cannotWrite(path, "it is a folder");
    if (fs::exists(st) && !fs::is_regular_file(st)) return;  // a device: written into
    const fs::path dir = p.parent_path();
    if (!fs::is_directory(dir, ec))
        cannotWrite(path, "the folder '" + utf8FromPath(dir) + "' does not exist");
#ifndef _WIN32
    if (::access(dir.c_str(), W_OK | X_OK) != 0) cannotWrite(path, std::strerror(errno));
    if (fs::exists(st) && ::access(p.c_str(), W_OK) != 0) cannotWrite(path, std::strerror(errno));
#endif
}

}  // namespace

void addPlotOptions(CLI::App& app, PlotOptions& options) {
    const CLI::Validator svg(svgPathError, "FILE.svg", "SVG file");
    app.add_option("--plot", options.cdDiagram,
                   "Write the critical-difference diagram of the comparison as SVG")
        ->check(svg);
    app.add_option("--plot-means", options.meanRankPlot,
                   "Write the mean-rank plot (mean rank +/- CD/2 per row) as SVG")
        ->check(svg);
}

PlotFiles::PlotFiles(const PlotOptions& options, const AnalysisModel& model,
                     const PosthocComparison* posthoc) {
    if (options.cdDiagram.empty() && options.meanRankPlot.empty()) return;
    const plot::DrawingInput input =
        posthoc
            ? plot::drawingInputFrom(*posthoc, plot::groupNames(model), model.decimalSeparator())
            : plot::drawingInputFrom(model);
    const auto add = [&](const std::string& path, plot::Picture picture) {
        if (path.empty()) return;
        checkWritable(path);
        files_.push_back({path, plot::toSvg(plot::layoutPicture(picture, input))});
    };
    add(options.cdDiagram, plot::Picture::CdDiagram);
    add(options.meanRankPlot, plot::Picture::MeanRankPlot);
}

void PlotFiles::commit() {
    for (const File& file : files_) files::writeFileThroughLinks(file.path, file.svg);
    files_.clear();
}

}  // namespace rankora::cli
