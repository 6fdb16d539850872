#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace rankora {
class AnalysisModel;
class PosthocComparison;
}  // namespace rankora

// The tool's pictures: --plot FILE.svg writes the critical-difference diagram,
// --plot-means FILE.svg the mean-rank plot, both from the comparison table's
// marks or, with --posthoc or --control, from that comparison's decisions.
namespace rankora::cli {

struct PlotOptions {
    std::string cdDiagram;     // --plot
    std::string meanRankPlot;  // --plot-means
};

// Adds the two options; a file name that does not end in .svg is a usage error.
void addPlotOptions(CLI::App& app, PlotOptions& options);

// The pictures asked for, drawn from the results and waiting to be put in
// place. Making it checks that each path leads to a file that can be
// written (a folder that exists and takes new files, no loop of links), so
// such a path fails before anything else is changed; commit() then saves the
// pictures as a workbook is saved: beside the file and renamed over it, a
// link at the path kept and its target written.
class PlotFiles {
  public:
    PlotFiles(const PlotOptions& options, const AnalysisModel& model,
              const PosthocComparison* posthoc = nullptr);
    PlotFiles(const PlotFiles&) = delete;
    PlotFiles& operator=(const PlotFiles&) = delete;
    void commit();

  private:
    struct File {
        std::string path;
        std::string svg;
    };
    std::vector<File> files_;
};

}  // namespace rankora::cli
