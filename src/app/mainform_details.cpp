// The window's pages after "output": "details" (the analysis details of the
// last calculation) and "chart" (its pictures). Both are filled after every
// calculation that succeeds, cleared when a new table takes away the
// results, and greyed under a note while the results are out of date.
#include <QTabWidget>

#include "analysis/details.h"
#include "analysis/moredetails.h"
#include "analysis/posthoctexts.h"
#include "analysis/ranktest.h"
#include "app/chartpage.h"
#include "app/detailspage.h"
#include "app/mainform.h"
#include "app/posthocchoice.h"
#include "core/error.h"
#include "link/backend.h"
#include "link/detailsblock.h"
#include "link/posthocblock.h"
#include "plot/modelinput.h"
#include "plot/posthocinput.h"
#include "plot/qt/drawingpainter.h"
#include "plot/rankpictures.h"

namespace rankora {

void Tmainform::createResultPages(QTabWidget* pages) {
    detailsPage_ = new DetailsPage(decimalSeparatorOf(locale_));
    chartPage_ = new ChartPage;
    pages->addTab(detailsPage_, tr("details"));
    pages->addTab(chartPage_, tr("chart"));
    connect(chartPage_, &ChartPage::reported, this, [this](const QString& m) { showStatus(m); });
    // The pictures follow the comparison of the details page: its test,
    // control and adjustment. Either page chooses it, and both show it.
    connect(detailsPage_, &DetailsPage::comparisonChanged, this, [this] {
        chartPage_->choice()->showChoice(detailsPage_->test(), detailsPage_->control());
        showPictures();
    });
    connect(chartPage_->choice(), &PosthocChoice::chosen, this,
            [this](PosthocTest test, std::optional<std::int32_t> control) {
                detailsPage_->setComparison(test, control);
                // Refused: the chart page shows what the details page kept.
                chartPage_->choice()->showChoice(detailsPage_->test(), detailsPage_->control());
            });
}

void Tmainform::showNewResults() {
    if (!model_.resultsCurrent()) return;
    const rankora::RankTable& ranked = model_.rankTable();  // the identifiers of this calculation
    std::vector<std::string> ids;
    ids.reserve(static_cast<std::size_t>(model_.groupCount()));
    for (std::int32_t g = 1; g <= model_.groupCount(); ++g) ids.emplace_back(ranked.at(0, g));
    // In the table's notation, as every number of the window.
    detailsPage_->setDecimalSeparator(model_.decimalSeparator());
    chartPage_->choice()->setGroups(ids);
    // The tests of two groups' values read the table as it was calculated,
    // when one is chosen while the results are current; the table as
    // calculated is given for the further details too.
    detailsPage_->setResults(
        detailsInput(model_), std::move(ids),
        [this] { return std::make_shared<const GroupValues>(groupValues(model_)); },
        tableData(model_));
    chartPage_->choice()->showChoice(detailsPage_->test(), detailsPage_->control());
    showPictures();
}

void Tmainform::showPictures() {
    const PosthocComparison* comparison = detailsPage_->comparison();
    const std::optional<Results>& results = model_.results();
    if (comparison == nullptr && results && results->incomplete) {
        // The pictures are drawn from a comparison after Friedman's test,
        // which incomplete blocks do not have.
        const std::string_view title = rankTestTitle(results->incomplete->test);
        const QString test = QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
        chartPage_->clear(results->compared
                              ? tr("No diagram for %1: its comparison of rank sums is the "
                                   "output page's table, its pairwise p-values are on the "
                                   "details sheet of a saved report.")
                                    .arg(test)
                              : tr("No diagram: the %1 compares no pairs of the incomplete blocks. "
                                   "The details page gives the test.")
                                    .arg(test));
        return;
    }
    if (comparison == nullptr || detailsPage_->isStale()) return;
    try {
        chartPage_->setDrawingInput(plot::drawingInputFrom(*comparison, detailsPage_->groupIds(),
                                                           detailsPage_->decimalSeparator()));
    } catch (const std::exception&) {
        chartPage_->clear();  // nothing to draw (no groups)
    }
}

QString Tmainform::otherComparison() const {
    const PosthocComparison* c = detailsPage_->comparison();
    if (c == nullptr ||
        (c->test() == PosthocTest::Conover && !c->control() && c->adjustment() == Adjustment::None))
        return {};
    QString name = PosthocChoice::testName(c->test()) + QStringLiteral(", ") +
                   QString::fromStdString(decisionWords(*c));
    if (c->control())
        name += tr(", against %1")
                    .arg(QString::fromStdString(
                        detailsPage_->groupIds()[static_cast<std::size_t>(*c->control())]));
    return name;
}

std::unique_ptr<ValueBlock> Tmainform::detailsBlock(bool followComparison) const {
    const AnalysisDetails* details = detailsPage_->details();
    const PosthocComparison* comparison = detailsPage_->comparison();
    // An analysis of incomplete blocks has details but no post hoc comparison.
    if (details == nullptr || (followComparison && comparison == nullptr) ||
        detailsPage_->isStale() || !model_.resultsCurrent())
        throw Error(model_.calculateFirstText());
    if (followComparison)
        return std::make_unique<PosthocDetailsBlock>(
            *details, *comparison, detailsPage_->groupIds(), detailsPage_->decimalSeparator());
    return std::make_unique<DetailsBlock>(*details, detailsPage_->groupIds(),
                                          detailsPage_->decimalSeparator(),
                                          detailsPage_->moreDetails());
}

SheetPicture Tmainform::diagramPicture(bool followComparison) const {
    if (!model_.resultsCurrent()) throw Error(model_.calculateFirstText());
    // The report's own marks (Conover, unadjusted), whatever the details page
    // chooses, unless the save is asked to follow it: the picture stands
    // beside the comparison table it draws, and its caption names its test.
    const PosthocComparison* comparison = detailsPage_->comparison();
    plot::RasterPicture raster =
        plot::cdDiagramRaster(followComparison && comparison != nullptr && !detailsPage_->isStale()
                                  ? plot::drawingInputFrom(*comparison, detailsPage_->groupIds(),
                                                           detailsPage_->decimalSeparator())
                                  : plot::drawingInputFrom(model_));
    SheetPicture picture;
    picture.png = std::move(raster.png);
    picture.width = raster.width;
    picture.height = raster.height;
    picture.name = std::move(raster.title);
    picture.description = std::move(raster.description);
    return picture;
}

}  // namespace rankora
