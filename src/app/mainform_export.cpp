// File > Export report…: the report to hand in (the results paragraph, the
// tables of the test and the comparison, the effect size and the diagram) as
// Word, HTML, Markdown or LaTeX, from the details shown, under the adjustment
// the details page has chosen.
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include "analysis/details.h"
#include "analysis/moredetails.h"
#include "analysis/posthoc.h"
#include "app/detailspage.h"
#include "app/localformat.h"
#include "app/mainform.h"
#include "core/error.h"
#include "core/localtime.h"
#include "export/report.h"
#include "export/reportfile.h"
#include "plot/qt/drawingpainter.h"
#include "plot/rankpictures.h"
#include "rankora/version.h"

namespace rankora {

namespace {

struct Choice {
    const char* filter;
    const char* suffix;
};

// The formats as the dialog offers them, Word first: what most papers are
// written in.
constexpr Choice kChoices[] = {{QT_TRANSLATE_NOOP("Tmainform", "Word document (*.docx)"), "docx"},
                               {QT_TRANSLATE_NOOP("Tmainform", "HTML page (*.html *.htm)"), "html"},
                               {QT_TRANSLATE_NOOP("Tmainform", "Markdown (*.md)"), "md"},
                               {QT_TRANSLATE_NOOP("Tmainform", "LaTeX document (*.tex)"), "tex"}};

}  // namespace

CommandOutcome Tmainform::ExportReportClick() {
    const AnalysisDetails* details = detailsPage_->details();
    if (details == nullptr || detailsPage_->isStale() || !model_.resultsCurrent())
        throw Error(model_.calculateFirstText());
    if (reportFolder_.isEmpty()) {
        reportFolder_ = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (reportFolder_.isEmpty() || !QFileInfo(reportFolder_).isDir())
            reportFolder_ = QDir::homePath();
    }
    QStringList filters;
    for (const Choice& c : kChoices) filters << tr(c.filter);
    QFileDialog ask(this, tr("Export the report"),
                    QDir(reportFolder_).filePath(QStringLiteral("report.") + reportSuffix_),
                    filters.join(QStringLiteral(";;")));
    ask.setObjectName(QStringLiteral("exportReportDialog"));
    ask.setAcceptMode(QFileDialog::AcceptSave);
    ask.setFileMode(QFileDialog::AnyFile);
    for (const Choice& c : kChoices)
        if (reportSuffix_ == QLatin1String(c.suffix)) ask.selectNameFilter(tr(c.filter));
    ask.setDefaultSuffix(reportSuffix_);
    connect(&ask, &QFileDialog::filterSelected, &ask, [&ask](const QString& filter) {
        for (const Choice& c : kChoices)
            if (filter == tr(c.filter)) ask.setDefaultSuffix(QLatin1String(c.suffix));
    });
    if (ask.exec() != QDialog::Accepted || ask.selectedFiles().isEmpty())
        return CommandOutcome::Unchanged;
    std::string path = ask.selectedFiles().front().toStdString();
    // A name without one of the four extensions takes the one of the filter chosen.
    if (!exports::formatOf(path))
        for (const Choice& c : kChoices)
            if (ask.selectedNameFilter() == tr(c.filter)) path += std::string(".") + c.suffix;
    const std::optional<exports::Format> format = exports::formatOf(path);
    if (!format) throw Error(exports::formatRefusal(path));

    // The report of what the details page shows: its comparison, its test
    // and further details (W's interval only once computed, on a large table).
    exports::ReportInput in =
        exports::reportInput(*details, detailsPage_->groupIds(), decimalSeparatorOf(locale_));
    if (const PosthocComparison* posthoc = detailsPage_->comparison())
        exports::useComparison(in, *posthoc);
    if (const MoreDetails* more = detailsPage_->moreDetails()) exports::addMoreDetails(in, *more);
    in.program = std::string("Rankora ") + kVersion;
    in.date = core::localTimeText("%Y-%m-%d");
    // An analysis of incomplete blocks has no diagram.
    std::optional<exports::Diagram> diagram;
    if (!details->incomplete()) {
        diagram.emplace(exports::Diagram{plot::layoutCdDiagram(exports::diagramInput(in)), {}});
        if (exports::placesPng(*format)) diagram->png = plot::rasterPicture(diagram->drawing).png;
    }
    const std::vector<exports::ReportFile> files = exports::reportFiles(
        exports::reportDocument(in, diagram ? &*diagram : nullptr), path, *format);
    exports::checkReportFiles(files);
    exports::writeReportFiles(files);

    const QFileInfo written(QString::fromStdString(path));
    reportFolder_ = written.absolutePath();
    reportSuffix_ = written.suffix().toLower();
    QString message = tr("Report exported to %1").arg(written.fileName());
    if (files.size() > 1)
        message += tr(", its diagram to %1")
                       .arg(QFileInfo(QString::fromStdString(files.front().path)).fileName());
    showStatus(message);
    return CommandOutcome::Unchanged;
}

}  // namespace rankora
