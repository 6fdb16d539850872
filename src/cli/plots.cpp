#include "cli/plots.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "analysis/model.h"
#include "plot/modelinput.h"
#include "plot/rankpictures.h"
#include "plot/svgwriter.h"

namespace rankora::cli {

namespace {

std::string svgPathError(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".svg") return {};
    return "pictures are written as SVG: name the file with the extension .svg, not '" + path + "'";
}

[[noreturn]] void cannotWrite(const std::string& path) {
    throw Error("Cannot write the picture '" + path + "': " + std::strerror(errno));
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

PlotFiles::PlotFiles(const PlotOptions& options, const AnalysisModel& model) {
    if (options.cdDiagram.empty() && options.meanRankPlot.empty()) return;
    const plot::DrawingInput input = plot::drawingInputFrom(model);
    const auto add = [&](const std::string& path, plot::Picture picture) {
        if (path.empty()) return;
        File file{path, path + ".part", plot::toSvg(plot::layoutPicture(picture, input))};
        std::FILE* f = std::fopen(file.partial.c_str(), "wb");
        if (f == nullptr) cannotWrite(path);
        std::fclose(f);
        files_.push_back(std::move(file));
    };
    try {
        add(options.cdDiagram, plot::Picture::CdDiagram);
        add(options.meanRankPlot, plot::Picture::MeanRankPlot);
    } catch (...) {
        removePartials();
        throw;
    }
}

PlotFiles::~PlotFiles() {
    removePartials();
}

void PlotFiles::removePartials() {
    for (const File& file : files_) std::remove(file.partial.c_str());
    files_.clear();
}

void PlotFiles::commit() {
    for (const File& file : files_) {
        std::FILE* f = std::fopen(file.partial.c_str(), "wb");
        if (f == nullptr) cannotWrite(file.path);
        const bool written = std::fwrite(file.svg.data(), 1, file.svg.size(), f) == file.svg.size();
        if (std::fclose(f) != 0 || !written) cannotWrite(file.path);
        if (std::rename(file.partial.c_str(), file.path.c_str()) != 0) cannotWrite(file.path);
    }
    files_.clear();
}

}  // namespace rankora::cli
