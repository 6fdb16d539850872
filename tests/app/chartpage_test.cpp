// The chart page driven as a user would, on the offscreen platform: the
// switch, the exports behind its buttons and dialogs, the clipboard, and the
// out-of-date state.
#include "app/chartpage.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include "analysis/model.h"
#include "core/error.h"
#include "modal.h"
#include "plot/modelinput.h"

using namespace rankora;
using testing_modal::whenShown;

namespace {

// The 3 × 4 example: at alpha 0.1 rows 1 and 3 differ.
plot::DrawingInput exampleResults(const char* alpha) {
    AnalysisModel model;
    model.loadTable({{"", "a", "b", "c", "d"},
                     {"fast & <small>", "1", "2", "1", "1"},
                     {"R2", "2", "1", "3", "2"},
                     {"R3", "3", "3", "2", "3"}},
                    std::nullopt);
    model.setAlphaText(alpha);
    model.calculate();
    return plot::drawingInputFrom(model);
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

template <class T>
T* child(QWidget& parent, const char* name) {
    T* w = parent.findChild<T*>(QString::fromLatin1(name));
    if (w == nullptr) qFatal("no child %s", name);
    return w;
}

// Types a file name into the next file dialog and accepts it.
void answerFileDialog(const QString& path) {
    whenShown<QFileDialog>([path](QFileDialog* dialog) {
        dialog->selectFile(path);
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(path);
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
}

}  // namespace

class ChartPageTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { QApplication::clipboard()->clear(); }

    void switchesBetweenThePictures() {
        ChartPage page;
        page.show();
        QVERIFY(!page.hasPicture());
        QVERIFY(page.drawing() == nullptr);
        page.setDrawingInput(exampleResults("0.1"));
        QCOMPARE(page.drawing()->title, std::string("Critical-difference diagram"));
        QTest::mouseClick(child<QRadioButton>(page, "meanRankPlotButton"), Qt::LeftButton);
        QCOMPARE(page.picture(), plot::Picture::MeanRankPlot);
        QCOMPARE(page.drawing()->title, std::string("Mean-rank plot"));
        QTest::mouseClick(child<QRadioButton>(page, "cdDiagramButton"), Qt::LeftButton);
        QCOMPARE(page.drawing()->title, std::string("Critical-difference diagram"));
    }

    void exportsThroughTheButtons() {
        QTemporaryDir dir;
        ChartPage page;
        page.show();
        page.setDrawingInput(exampleResults("0.1"));
        QSignalSpy reports(&page, &ChartPage::reported);

        // PNG: the size and resolution asked in its dialog.
        whenShown<PngExportDialog>([&](PngExportDialog* options) {
            child<QSpinBox>(*options, "pngWidth")->setValue(1500);
            child<QSpinBox>(*options, "pngDpi")->setValue(300);
            QVERIFY(child<QLabel>(*options, "pngPrintedSize")
                        ->text()
                        .contains(QStringLiteral("12.7 ×")));
            answerFileDialog(dir.filePath(QStringLiteral("diagram")));
            options->accept();
        });
        QTest::mouseClick(child<QPushButton>(page, "exportPng"), Qt::LeftButton);
        const QImage png(dir.filePath(QStringLiteral("diagram.png")));
        QCOMPARE(png.width(), 1500);
        QCOMPARE(png.dotsPerMeterX(), 11811);
        // The status bar says what was written.
        QCOMPARE(reports.takeLast().value(0).toString(),
                 QStringLiteral("Exported the diagram to diagram.png, 1500 \u00d7 %1 px")
                     .arg(png.height()));

        // SVG of the picture shown, its names escaped.
        QTest::mouseClick(child<QRadioButton>(page, "meanRankPlotButton"), Qt::LeftButton);
        answerFileDialog(dir.filePath(QStringLiteral("means.svg")));
        QTest::mouseClick(child<QPushButton>(page, "exportSvg"), Qt::LeftButton);
        const QByteArray svg = readAll(dir.filePath(QStringLiteral("means.svg")));
        QVERIFY(svg.contains("<title>Mean-rank plot</title>"));
        QVERIFY(svg.contains("fast &amp; &lt;small&gt;"));
        QCOMPARE(reports.takeLast().value(0).toString(),
                 QStringLiteral("Exported the mean-rank plot to means.svg"));

        answerFileDialog(dir.filePath(QStringLiteral("means.pdf")));
        QTest::mouseClick(child<QPushButton>(page, "exportPdf"), Qt::LeftButton);
        QVERIFY(readAll(dir.filePath(QStringLiteral("means.pdf"))).startsWith("%PDF-"));
    }

    // With a workbook in use, the file dialog starts in its folder and names
    // the picture after it; without one, in the folder of the last export.
    void exportsStartBesideTheWorkbook() {
        QTemporaryDir dir, other;
        const QString book = dir.filePath(QStringLiteral("study.xlsx"));
        QString workbook = book;
        ChartPage page;
        page.setWorkbookFile([&workbook] { return workbook; });
        page.show();
        page.setDrawingInput(exampleResults("0.1"));
        const auto exportSvg = [&](const QString& to) {
            QString folder, suggested;
            whenShown<QFileDialog>([&](QFileDialog* dialog) {
                folder = dialog->directory().absolutePath();
                suggested = QFileInfo(dialog->selectedFiles().value(0)).fileName();
                dialog->selectFile(to);
                if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    name->setText(to);
                QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
            });
            QTest::mouseClick(child<QPushButton>(page, "exportSvg"), Qt::LeftButton);
            return std::pair{folder, suggested};
        };
        QCOMPARE(exportSvg(other.filePath(QStringLiteral("elsewhere.svg"))),
                 std::pair(QDir(dir.path()).absolutePath(), QStringLiteral("study cd.svg")));
        QTest::mouseClick(child<QRadioButton>(page, "meanRankPlotButton"), Qt::LeftButton);
        QCOMPARE(exportSvg(other.filePath(QStringLiteral("again.svg"))).second,
                 QStringLiteral("study mean ranks.svg"));
        workbook.clear();
        QCOMPARE(
            exportSvg(other.filePath(QStringLiteral("last.svg"))),
            std::pair(QDir(other.path()).absolutePath(), QStringLiteral("mean-rank-plot.svg")));
    }

    void anExportThatFailsShowsTheError() {
        QTemporaryDir dir;
        ChartPage page;
        page.show();
        page.setDrawingInput(exampleResults("0.1"));
        QString error;
        const QString path = dir.filePath(QStringLiteral("gone/diagram.svg"));
        answerFileDialog(path);
        testing_modal::answerErrorBox(&error);
        QTest::mouseClick(child<QPushButton>(page, "exportSvg"), Qt::LeftButton);
        QVERIFY2(error.startsWith(QStringLiteral("Cannot write the SVG file")), qPrintable(error));
    }

    void copiesThePictureAsImageAndSvg() {
        ChartPage page;
        page.setDrawingInput(exampleResults("0.05"));
        QTest::mouseClick(child<QPushButton>(page, "copyPicture"), Qt::LeftButton);
        const QMimeData* data = QApplication::clipboard()->mimeData();
        QVERIFY(data != nullptr);
        const QImage image = qvariant_cast<QImage>(data->imageData());
        QCOMPARE(image.width(), 1280);
        QVERIFY(image.height() > 100);
        const QByteArray svg = data->data(QStringLiteral("image/svg+xml"));
        QVERIFY(svg.contains("not significant at"));
    }

    void outOfDateResultsAreGreyedAndNotExported() {
        QTemporaryDir dir;
        ChartPage page;
        page.show();
        page.setDrawingInput(exampleResults("0.1"));
        auto* note = child<QLabel>(page, "staleNote");
        QVERIFY(!note->isVisible());
        const QImage fresh = page.grab().toImage();

        page.setStale(true);
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(),
                 QStringLiteral("The table has changed since this calculation: press calculate."));
        for (const char* name : {"exportPng", "exportSvg", "exportPdf", "copyPicture"})
            QVERIFY2(!child<QPushButton>(page, name)->isEnabled(), name);
        QVERIFY_THROWS_EXCEPTION(Error, page.exportSvg(dir.filePath(QStringLiteral("x.svg"))));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("x.svg"))));
        // Greyed: the darkest ink of the picture is gone.
        const QImage greyed = child<QWidget>(page, "chartView")->grab().toImage();
        int darkest = 255;
        for (int y = 0; y < greyed.height(); ++y)
            for (int x = 0; x < greyed.width(); ++x)
                darkest = std::min(darkest, qGray(greyed.pixel(x, y)));
        QVERIFY2(darkest > 100, qPrintable(QString::number(darkest)));
        QVERIFY(fresh != page.grab().toImage());

        // New results end the state.
        page.setDrawingInput(exampleResults("0.1"));
        QVERIFY(!note->isVisible());
        QVERIFY(child<QPushButton>(page, "exportSvg")->isEnabled());
        page.exportSvg(dir.filePath(QStringLiteral("x.svg")));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("x.svg"))));
    }

    void clearLeavesNothingToExport() {
        ChartPage page;
        page.show();
        page.setDrawingInput(exampleResults("0.1"));
        page.setStale(true);
        page.clear();
        QVERIFY(!page.hasPicture());
        QVERIFY(!page.isStale());
        QVERIFY(!child<QLabel>(page, "staleNote")->isVisible());
        QVERIFY(!child<QPushButton>(page, "copyPicture")->isEnabled());
        QVERIFY_THROWS_EXCEPTION(Error, page.copyToClipboard());
    }

    // A shortened name shows in full where the pointer rests on it.
    void hoverShowsTheFullName() {
        const std::string name =
            "Gradient boosting with early stopping, tuned on the validation split of the data";
        plot::DrawingInput in = exampleResults("0.1");
        in.names[0] = name;
        ChartPage page;
        page.resize(800, 500);
        page.show();
        page.setDrawingInput(in);
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto* view = child<QWidget>(page, "chartView");
        const plot::Drawing& d = *page.drawing();
        const plot::Text* label = nullptr;
        for (const plot::Shape& s : d.shapes)
            if (const auto* t = std::get_if<plot::Text>(&s); t && t->text.starts_with("Gradient"))
                label = t;
        QVERIFY(label != nullptr);
        QVERIFY(label->text != name);
        // The label ends at its anchor; a point a little before it lies on it.
        const double scale = std::min(view->width() / d.width, 1.5);
        const double left = (view->width() - d.width * scale) / 2;
        const QPoint at(static_cast<int>(left + (label->at.x - 10) * scale),
                        static_cast<int>((label->at.y - 3) * scale));
        QHelpEvent help(QEvent::ToolTip, at, view->mapToGlobal(at));
        QApplication::sendEvent(view, &help);
        QVERIFY2(QToolTip::text().startsWith(QString::fromStdString(name)),
                 qPrintable(QToolTip::text()));
    }

    void badResultsLeaveThePageAsItWas() {
        ChartPage page;
        page.setDrawingInput(exampleResults("0.1"));
        plot::DrawingInput bad = exampleResults("0.1");
        bad.meanRanks.pop_back();
        QVERIFY_THROWS_EXCEPTION(Error, page.setDrawingInput(bad));
        QVERIFY(page.hasPicture());
        QCOMPARE(page.drawing()->shapes.size(),
                 plot::layoutCdDiagram(exampleResults("0.1")).shapes.size());
    }
};

QTEST_MAIN(ChartPageTest)
#include "chartpage_test.moc"
