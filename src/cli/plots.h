#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace rankora {
class AnalysisModel;
}

// The tool's pictures: --plot FILE.svg writes the critical-difference diagram,
// --plot-means FILE.svg the mean-rank plot, both from the comparison table's
// marks.
namespace rankora::cli {

struct PlotOptions {
    std::string cdDiagram;     // --plot
    std::string meanRankPlot;  // --plot-means
};

// Adds the two options; a file name that does not end in .svg is a usage error.
void addPlotOptions(CLI::App& app, PlotOptions& options);

// The pictures asked for, drawn from the results and waiting to be put in
// place. Making it creates each file's partial beside it, so a path that
// cannot be written fails before anything else is changed; commit() then
// puts the pictures in place. Partials not committed are removed.
class PlotFiles {
  public:
    PlotFiles(const PlotOptions& options, const AnalysisModel& model);
    ~PlotFiles();
    PlotFiles(const PlotFiles&) = delete;
    PlotFiles& operator=(const PlotFiles&) = delete;
    void commit();

  private:
    void removePartials();
    struct File {
        std::string path;
        std::string partial;
        std::string svg;
    };
    std::vector<File> files_;
};

}  // namespace rankora::cli
