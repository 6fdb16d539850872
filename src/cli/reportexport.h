#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/moredetails_output.h"
#include "export/reportfile.h"

namespace CLI {
class App;
}

namespace rankora {
class AnalysisDetails;
class AnalysisModel;
class PosthocComparison;
}  // namespace rankora

// --export FILE: the report to hand in (the paragraph, the tables and the
// diagram) as HTML, Markdown, LaTeX or Word, chosen by the file's extension.
namespace rankora::cli {

struct ExportOptions {
    std::string file;  // --export
};

// Adds --export; a name without one of the four extensions is a usage error.
void addExportOptions(CLI::App& app, ExportOptions& options);

// The files --export would write beside each other: the document and its
// picture (for .md and .tex). Empty without --export.
std::vector<std::string> exportPaths(const ExportOptions& options);

// About how many bytes the report would take at most, before it is made.
std::uint64_t exportBytesBound(const ExportOptions& options, const AnalysisModel& model);

// The report asked for, made in full from the model's results: the details
// of the run (made here under `adjustment` when the run has none), the
// comparison of --posthoc or --control when given (else Conover's), the test
// of --test, and always the descriptives and Kendall's W with its bootstrap
// interval (--resamples, --seed) and the pairs' rank-biserial correlations.
// Its diagram is painted by the picture module where the format places a
// PNG: so that a fault in making it stops the run before the workbook is
// touched. A build without the picture module makes .docx and .tex without
// the diagram, and note() says so; an analysis of incomplete blocks has no
// diagram. commit() writes the files.
class ReportExport {
  public:
    ReportExport(const ExportOptions& options, const AnalysisModel& model,
                 const std::string& adjustment, const AnalysisDetails* details,
                 const PosthocComparison* posthoc, const MoreOptions& more,
                 const std::string& source, const std::string& date);
    // Empty, or why the diagram is left out.
    const std::string& note() const { return note_; }
    void commit();

  private:
    std::vector<exports::ReportFile> files_;
    std::string note_;
};

}  // namespace rankora::cli
