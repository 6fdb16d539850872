// The window's pages after "output": "details" (the analysis details of the
// last calculation) and "chart" (its pictures). Both are filled after every
// calculation that succeeds, cleared when a new table takes away the
// results, and greyed under a note while the results are out of date.
#include <QTabWidget>

#include "analysis/details.h"
#include "app/chartpage.h"
#include "app/detailspage.h"
#include "app/mainform.h"
#include "core/error.h"
#include "link/backend.h"
#include "link/detailsblock.h"
#include "plot/modelinput.h"
#include "plot/qt/drawingpainter.h"
#include "plot/rankpictures.h"

namespace rankora {

plot::DrawingInput drawingInputOf(const AnalysisDetails& d, const std::vector<std::string>& ids,
                                  char decimalSeparator) {
    plot::DrawingInput in;
    in.names = ids;
    in.blocks = d.blocks();
    in.alpha = d.alpha();
    in.decimalSeparator = decimalSeparator;
    for (std::int32_t g = 0; g < d.groups(); ++g) in.meanRanks.push_back(d.meanRank(g));
    in.compared = d.comparisonMade();
    // Without p-values (every block orders the groups alike) the marks decide.
    const bool adjusted = d.adjustment() != Adjustment::None && d.pairwiseDefined();
    in.adjustment = std::string(adjustedWords(adjusted ? d.adjustment() : Adjustment::None));
    if (in.compared) {
        if (!adjusted) in.criticalDifference = d.criticalDifferenceOfMeanRanks();
        const auto k = static_cast<std::size_t>(d.groups());
        in.differs.assign(k * k, false);
        for (std::int32_t i = 0; i < d.groups(); ++i)
            for (std::int32_t j = i + 1; j < d.groups(); ++j)
                if (d.differs(i, j)) {
                    const auto a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(j);
                    in.differs[a * k + b] = true;
                    in.differs[b * k + a] = true;
                }
    }
    return in;
}

void Tmainform::createResultPages(QTabWidget* pages) {
    detailsPage_ = new DetailsPage(decimalSeparatorOf(locale_));
    chartPage_ = new ChartPage;
    pages->addTab(detailsPage_, tr("details"));
    pages->addTab(chartPage_, tr("chart"));
    connect(chartPage_, &ChartPage::reported, this, [this](const QString& m) { showStatus(m); });
    // The pictures follow the decisions of the adjustment chosen.
    connect(detailsPage_, &DetailsPage::adjustmentChanged, this, [this] { showPictures(); });
}

void Tmainform::showNewResults() {
    if (!model_.resultsCurrent()) return;
    const TextTable& ranked = model_.rankTable();  // the identifiers of this calculation
    std::vector<std::string> ids;
    ids.reserve(static_cast<std::size_t>(model_.groupCount()));
    for (std::int32_t g = 1; g <= model_.groupCount(); ++g) ids.emplace_back(ranked.at(0, g));
    // In the table's notation, as every number of the window.
    detailsPage_->setDecimalSeparator(model_.decimalSeparator());
    detailsPage_->setResults(detailsInput(model_), std::move(ids));
    showPictures();
}

void Tmainform::showPictures() {
    const AnalysisDetails* details = detailsPage_->details();
    if (details == nullptr || detailsPage_->isStale()) return;
    try {
        chartPage_->setDrawingInput(
            drawingInputOf(*details, detailsPage_->groupIds(), detailsPage_->decimalSeparator()));
    } catch (const std::exception&) {
        chartPage_->clear();  // nothing to draw (no groups)
    }
}

std::unique_ptr<ValueBlock> Tmainform::detailsBlock() const {
    const AnalysisDetails* details = detailsPage_->details();
    if (details == nullptr || detailsPage_->isStale() || !model_.resultsCurrent())
        throw Error(model_.calculateFirstText());
    return std::make_unique<DetailsBlock>(*details, detailsPage_->groupIds(),
                                          detailsPage_->decimalSeparator());
}

SheetPicture Tmainform::diagramPicture() const {
    if (!model_.resultsCurrent()) throw Error(model_.calculateFirstText());
    // The report's own marks (Conover, unadjusted), whatever the details page
    // adjusts: the picture stands beside the comparison table it draws.
    plot::RasterPicture raster = plot::cdDiagramRaster(plot::drawingInputFrom(model_));
    SheetPicture picture;
    picture.png = std::move(raster.png);
    picture.width = raster.width;
    picture.height = raster.height;
    picture.name = std::move(raster.title);
    picture.description = std::move(raster.description);
    return picture;
}

}  // namespace rankora
