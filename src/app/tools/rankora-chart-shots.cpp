// rankora-chart-shots: renders the pictures of the results and the chart
// page, offscreen, for documents and reviews.
//
//   rankora-chart-shots EXAMPLE.csv DIR
//
// writes into DIR
//   chart-cd.png, chart-means.png        both pictures of the example table
//                                        (examples/methods.csv, alpha 0.05)
//   chart-cd-30.png, chart-means-30.png  both pictures of 30 methods with long
//                                        names on 12 data sets
//   chart-cd-nemenyi.png, chart-cd-dunn.png, chart-cd-exact.png,
//   chart-cd-wilcoxon.png, chart-cd-sign.png
//                                        the example's diagram of each test after
//                                        Conover's, under the test's own adjustment
//   chart-cd-dunn-control.png            and of the Dunn-type z with Bonferroni
//                                        against method A (Bonferroni-Dunn)
//   page-chart.png                       the chart page with the example
//   page-chart-stale.png                 the same page out of date
//
// The pictures are PNGs 1280 pixels wide (twice their own size, 192 dpi).
// `cmake --build BUILD --target screenshots` runs it with the bundled example.
#include <QApplication>
#include <QDir>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "analysis/model.h"
#include "analysis/posthoc.h"
#include "app/chartpage.h"
#include "plot/modelinput.h"
#include "plot/posthocinput.h"
#include "plot/qt/drawingpainter.h"

namespace {

using rankora::AnalysisModel;
using Block = std::vector<std::vector<std::string>>;

// The bundled example is a plain comma-separated table without quotes.
Block readExample(const char* path) {
    std::ifstream in(path);
    if (!in) throw rankora::Error(std::string("Cannot read ") + path);
    Block block;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> fields;
        std::size_t from = 0;
        for (std::size_t comma; (comma = line.find(',', from)) != std::string::npos;
             from = comma + 1)
            fields.push_back(line.substr(from, comma - from));
        fields.push_back(line.substr(from));
        block.push_back(std::move(fields));
    }
    return block;
}

// Thirty methods of a benchmark study, scored on twelve data sets: method
// levels in loose groups, a fixed pseudo-random spread.
Block longNamesTable() {
    const char* const models[] = {"Random forest",          "Gradient boosting",
                                  "Support vector machine", "k-nearest neighbours",
                                  "Logistic regression",    "Multilayer perceptron"};
    const char* const variants[] = {"with default settings", "tuned by cross-validation",
                                    "on standardised features", "with class weights",
                                    "after feature selection"};
    std::uint32_t state = 20260513u;
    auto noise = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 16777216.0 - 0.5;
    };
    Block block{{""}};
    for (int d = 1; d <= 12; ++d) block[0].push_back("data set " + std::to_string(d));
    for (int m = 0; m < 30; ++m) {
        const int variant = m / 6;
        std::vector<std::string> line{std::string(models[m % 6]) + " " + variants[variant]};
        const double level = 0.6 * (m % 6) + 0.45 * variant + 0.3 * noise();
        for (int d = 0; d < 12; ++d) {
            char text[32];
            std::snprintf(text, sizeof text, "%.3f", level + 1.6 * noise());
            line.emplace_back(text);
        }
        block.push_back(std::move(line));
    }
    return block;
}

rankora::plot::DrawingInput calculate(const Block& block) {
    AnalysisModel model('.');
    model.loadTable(block, std::nullopt);
    model.calculate();
    return rankora::plot::drawingInputFrom(model);
}

// The critical-difference diagram of a comparison after the test.
void savePosthocDiagram(const Block& block, rankora::PosthocSetup setup, const QDir& dir,
                        const QString& name) {
    AnalysisModel model('.');
    model.loadTable(block, std::nullopt);
    model.calculate();
    const rankora::PosthocComparison comparison(
        rankora::detailsInput(model), setup,
        std::make_shared<const rankora::GroupValues>(rankora::groupValues(model)));
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    rankora::plot::writePng(rankora::plot::layoutCdDiagram(rankora::plot::drawingInputFrom(
                                comparison, rankora::plot::groupNames(model), '.')),
                            path, 1280, 192);
    std::printf("%s\n", qPrintable(path));
}

void savePictures(const rankora::plot::DrawingInput& input, const QDir& dir,
                  const QString& suffix) {
    using rankora::plot::Picture;
    for (const auto& [picture, name] :
         {std::pair{Picture::CdDiagram, QStringLiteral("chart-cd")},
          std::pair{Picture::MeanRankPlot, QStringLiteral("chart-means")}}) {
        const QString path = dir.filePath(name + suffix + QStringLiteral(".png"));
        rankora::plot::writePng(rankora::plot::layoutPicture(picture, input), path, 1280, 192);
        std::printf("%s\n", qPrintable(path));
    }
}

void savePage(const rankora::plot::DrawingInput& input, const QDir& dir) {
    rankora::ChartPage page;
    page.resize(900, 560);
    page.setDrawingInput(input);
    page.show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    page.grab().save(dir.filePath(QStringLiteral("page-chart.png")));
    page.setStale(true);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    page.grab().save(dir.filePath(QStringLiteral("page-chart-stale.png")));
    std::printf("%s\n", qPrintable(dir.filePath(QStringLiteral("page-chart*.png"))));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: rankora-chart-shots EXAMPLE.csv DIR\n");
        return 2;
    }
    try {
        const QDir dir(QString::fromLocal8Bit(argv[2]));
        if (!dir.exists() && !QDir().mkpath(dir.path()))
            throw rankora::Error("Cannot make the folder");
        const Block exampleTable = readExample(argv[1]);
        const rankora::plot::DrawingInput example = calculate(exampleTable);
        savePictures(example, dir, QString());
        using rankora::Adjustment;
        using rankora::PosthocTest;
        // Every test after Conover's (chart-cd.png) under its own adjustment,
        // so the diagrams of one table can be set side by side.
        for (const PosthocTest test : rankora::kPosthocTests) {
            if (test == PosthocTest::Conover) continue;
            const rankora::PosthocDescription& d = rankora::describe(test);
            savePosthocDiagram(
                exampleTable, {test, rankora::defaultAdjustment(test), std::nullopt}, dir,
                QStringLiteral("chart-cd-") +
                    QString::fromUtf8(d.key.data(), static_cast<qsizetype>(d.key.size())));
        }
        savePosthocDiagram(exampleTable, {PosthocTest::Dunn, Adjustment::Bonferroni, 0}, dir,
                           QStringLiteral("chart-cd-dunn-control"));
        savePictures(calculate(longNamesTable()), dir, QStringLiteral("-30"));
        savePage(example, dir);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
