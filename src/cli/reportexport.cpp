#include "cli/reportexport.h"

#include <CLI/CLI.hpp>

#include "analysis/details.h"
#include "analysis/model.h"
#include "analysis/moredetails.h"
#include "cli/diagram.h"
#include "export/report.h"
#include "link/nativefs.h"
#include "plot/modelinput.h"
#include "plot/rankpictures.h"
#include "rankora/version.h"

namespace rankora::cli {

namespace {

std::string exportPathError(const std::string& path) {
    return exports::formatOf(path) ? std::string() : exports::formatRefusal(path);
}

}  // namespace

void addExportOptions(CLI::App& app, ExportOptions& options) {
    const CLI::Validator report(exportPathError, "FILE", "report file");
    app.add_option("--export", options.file,
                   "Write the report to hand in (the results paragraph, the tables of the test "
                   "and the comparison, the effect size and the critical-difference diagram): "
                   ".html (one file), .md (the diagram as NAME-diagram.svg beside it), .tex "
                   "(NAME-diagram.png beside it) or .docx")
        ->check(report);
}

std::vector<std::string> exportPaths(const ExportOptions& options) {
    if (options.file.empty()) return {};
    std::vector<std::string> paths = {options.file};
    if (const auto format = exports::formatOf(options.file)) {
        const std::string picture = exports::picturePath(options.file, *format);
        if (!picture.empty()) paths.push_back(picture);
    }
    return paths;
}

std::uint64_t exportBytesBound(const ExportOptions& options, const AnalysisModel& model) {
    if (options.file.empty()) return 0;
    const auto k = static_cast<std::uint64_t>(std::max(model.groupCount(), 0));
    std::uint64_t longest = 0;
    for (int r = 1; r <= model.groupCount(); ++r)
        longest = std::max<std::uint64_t>(longest, model.inputTable().at(0, r).size());
    // A cell's markup is a few hundred bytes in Word, an identifier escaped
    // at most twentyfold (LaTeX's commands); the pairs and the groups' tables
    // are listed up to their limits, the paragraph names at most 20 groups.
    const std::uint64_t cell = 400 + longest * 20;
    const std::uint64_t pairs =
        std::min<std::uint64_t>(k * (k > 0 ? k - 1 : 0) / 2, exports::kListedPairs);
    const std::uint64_t groups = std::min<std::uint64_t>(k, exports::kListedGroups);
    std::uint64_t bytes = 65536 + (pairs * 8 + groups * 11) * cell + 20 * cell;
    // The diagram: its SVG (k labels, each with its tooltip) or its PNG.
    bytes += k * 400 + k * longest * 12;
    if (!(model.results() && model.results()->incomplete)) {
        const plot::Drawing sized = plot::layoutCdDiagram(plot::drawingInputFrom(model));
        bytes += diagramBytesBound(sized);
    }
    return bytes;
}

ReportExport::ReportExport(const ExportOptions& options, const AnalysisModel& model,
                           const std::string& adjustment, const AnalysisDetails* runDetails,
                           const PosthocComparison* posthoc, const MoreOptions& more,
                           const std::string& source, const std::string& date) {
    const exports::Format format = *exports::formatOf(options.file);  // checked by the option
    std::optional<AnalysisDetails> own;
    if (runDetails == nullptr) own.emplace(detailsInput(model), *adjustmentFromName(adjustment));
    const AnalysisDetails& details = runDetails != nullptr ? *runDetails : *own;
    std::vector<std::string> ids;
    for (int r = 1; r <= model.groupCount(); ++r) ids.emplace_back(model.inputTable().at(0, r));
    exports::ReportInput in = exports::reportInput(details, ids, model.decimalSeparator());
    if (posthoc != nullptr) exports::useComparison(in, *posthoc);
    // What a paper reports beside the test, whether or not the run's
    // details asked for it; a part the table cannot take is left out.
    MoreDetailsOptions moreOptions = moreDetailsOptions(more, ids);
    moreOptions.exactP = false;
    moreOptions.effectSizes = true;
    moreOptions.descriptives = true;
    const bool incomplete = details.incomplete().has_value();
    const MoreDetails further(tableData(model), incomplete ? nullptr : &details, moreOptions);
    exports::addMoreDetails(in, further);
    in.source = source;
    in.program = std::string("Rankora ") + kVersion;
    in.date = date;
    std::optional<exports::Diagram> diagram;
    if (!incomplete) {
        diagram.emplace(exports::Diagram{plot::layoutCdDiagram(exports::diagramInput(in)), {}});
        if (exports::placesPng(format)) {
#if RANKORA_CLI_PICTURES
            diagram->png = diagramPicture(diagram->drawing).png;
#else
            note_ = "The diagram is left out of '" + options.file +
                    "': this rankora-cli was built without its picture module, which paints it";
#endif
        }
    }
    files_ = exports::reportFiles(exports::reportDocument(in, diagram ? &*diagram : nullptr),
                                  options.file, format);
    exports::checkReportFiles(files_);
}

void ReportExport::commit() {
    exports::writeReportFiles(files_);
    files_.clear();
}

}  // namespace rankora::cli
