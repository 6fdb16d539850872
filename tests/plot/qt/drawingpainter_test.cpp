// The QPainter renderer on the offscreen platform: images, PNG and PDF
// files, and (with QtSvg) the agreement of the painted picture with its SVG.
#include "plot/qt/drawingpainter.h"

#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "core/error.h"
#include "pictureinputs.h"
#include "plot/svgwriter.h"
#include "plot/textmetrics.h"

#ifdef RANKORA_WITH_QTSVG
#include <QSvgRenderer>
#endif

using namespace rankora;
using namespace rankora::plot;

namespace {

// Pixels darker than mid-grey.
int darkPixels(const QImage& image) {
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 128;
    return dark;
}

// The first and last column with ink.
std::pair<int, int> inkExtent(const QImage& image) {
    int left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 160) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return {left, right};
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

Drawing example(Picture picture) {
    return layoutPicture(picture, testing_inputs::manyGroups(10, false));
}

}  // namespace

class DrawingPainterTest : public QObject {
    Q_OBJECT

  private slots:
    // The layouts measure texts with their own table; the font drawn must
    // agree, or labels would overrun their columns.
    void layoutWidthsAreTheFontsWidths() {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setHintingPreference(QFont::PreferNoHinting);
        font.setPixelSize(100);
        if (QFontInfo(font).family() != QStringLiteral("DejaVu Sans"))
            QSKIP("DejaVu Sans is not installed");
        const QFontMetricsF metrics(font);
        for (const char* text : {"method A", "Gradient boosting tuned by cross-validation",
                                 "0.05 1.23 CD", "WWW iii MMM",
                                 "\xC3\x84rztliche \xC3\x9C"
                                 "berweisung \xC3\xA9t\xC3\xA9",
                                 "mean rank \xCE\xB1 = 0.05"}) {
            const double ours = textWidth(text, 100);
            const double qt = metrics.horizontalAdvance(QString::fromUtf8(text));
            QVERIFY2(std::fabs(ours - qt) <= 0.01 * qt + 1,
                     qPrintable(QStringLiteral("%1: %2 against %3")
                                    .arg(QString::fromUtf8(text))
                                    .arg(ours)
                                    .arg(qt)));
        }
    }

    // Drawn texts end where the layout reckons, at sizes that are no whole
    // number of pixels too, on every resolution.
    void textsAreDrawnAsWideAsLaidOut() {
        const std::string text = "Groups joined by a bar do not differ";
        for (const auto& [size, dpi] :
             {std::pair{9.5, 96.0}, std::pair{9.5, 300.0}, std::pair{11.0, 192.0}}) {
            for (const Anchor anchor : {Anchor::Start, Anchor::End}) {
                Text t;
                t.at = {anchor == Anchor::Start ? 10.0 : 390.0, 25};
                t.text = text;
                t.size = size;
                t.anchor = anchor;
                Drawing d;
                d.width = 400;
                d.height = 40;
                d.shapes.emplace_back(t);
                const auto [left, right] = inkExtent(renderImage(d, 1600, dpi));  // 4 px a unit
                const double width = textWidth(text, size);
                const double laidOut = anchor == Anchor::Start ? 10 + width : 390 - width;
                const double drawn = anchor == Anchor::Start ? right / 4.0 : left / 4.0;
                QVERIFY2(std::fabs(drawn - laidOut) < 1.5,
                         qPrintable(QStringLiteral("size %1: ink at %2, laid out to %3")
                                        .arg(size)
                                        .arg(drawn)
                                        .arg(laidOut)));
            }
        }
    }

    void imageHasTheSizeAndResolutionAsked() {
        const Drawing d = example(Picture::CdDiagram);
        const QImage image = renderImage(d, 1000, 300);
        QCOMPARE(image.width(), 1000);
        QCOMPARE(image.height(), static_cast<int>(std::lround(1000 * d.height / d.width)));
        QCOMPARE(image.dotsPerMeterX(), 11811);
        QVERIFY(darkPixels(image) > 1000);
        QCOMPARE(image.pixel(0, 0), qRgb(255, 255, 255));

        const std::vector<unsigned char> png = pngBytes(d, 800, 150);
        QImage decoded;
        QVERIFY(decoded.loadFromData(png.data(), static_cast<int>(png.size()), "PNG"));
        QCOMPARE(decoded.width(), 800);
        QCOMPARE(decoded.dotsPerMeterX(), 5906);
        // Grey pictures are written with one byte a pixel; colour stays.
        QCOMPARE(decoded.format(), QImage::Format_Grayscale8);
        Drawing red;
        red.width = red.height = 10;
        red.shapes.push_back(Rect{0, 0, 10, 10, {200, 0, 0}, {}});
        const std::vector<unsigned char> redPng = pngBytes(red, 10, 96);
        QVERIFY(decoded.loadFromData(redPng.data(), static_cast<int>(redPng.size()), "PNG"));
        QCOMPARE(QColor(decoded.pixel(5, 5)), QColor(200, 0, 0));

        QVERIFY_THROWS_EXCEPTION(rankora::Error, renderImage(d, 0, 300));
    }

    void filesAreWritten() {
        QTemporaryDir dir;
        const Drawing d = example(Picture::MeanRankPlot);
        writePng(d, dir.filePath("p.png"), 640, 96);
        QCOMPARE(QImage(dir.filePath("p.png")).width(), 640);

        writeSvg(d, dir.filePath("p.svg"));
        QCOMPARE(readAll(dir.filePath("p.svg")), QByteArray::fromStdString(toSvg(d)));

        // The PDF page is the picture's size (640 units = 480 pt) and holds
        // its text as text, in an embedded font.
        writePdf(d, dir.filePath("p.pdf"));
        const QByteArray pdf = readAll(dir.filePath("p.pdf"));
        QVERIFY(pdf.startsWith("%PDF-"));
        const QRegularExpression box(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"));
        const auto match = box.match(QString::fromLatin1(pdf));
        QVERIFY(match.hasMatch());
        QVERIFY(std::fabs(match.captured(1).toDouble() - 480) < 1);
        QVERIFY(std::fabs(match.captured(2).toDouble() - d.height * 0.75) < 1);
        QVERIFY(pdf.contains("DejaVuSans"));
        QVERIFY(!QFile::exists(dir.filePath("p.pdf.part")));
    }

#ifndef _WIN32
    // A PDF takes the place of an earlier one in one step, and is never
    // written through a name beside it that someone else made (a link).
    void aPdfReplacesTheFileThereInOneStep() {
        QTemporaryDir dir;
        const QString victim = dir.filePath("victim");
        QFile v(victim);
        QVERIFY(v.open(QIODevice::WriteOnly));
        v.write("precious");
        v.close();
        QVERIFY(QFile::link(victim, dir.filePath("p.pdf.part")));
        QFile earlier(dir.filePath("p.pdf"));
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier export");
        earlier.close();
        writePdf(example(Picture::CdDiagram), dir.filePath("p.pdf"));
        QCOMPARE(readAll(victim), QByteArray("precious"));
        QVERIFY(readAll(dir.filePath("p.pdf")).startsWith("%PDF-"));
    }
#endif

    void unwritableFilesAreErrors() {
        QTemporaryDir dir;
        const Drawing d = example(Picture::CdDiagram);
        const QString missing = dir.filePath("no/such/folder/p");
        QVERIFY_THROWS_EXCEPTION(rankora::Error, writePng(d, missing + ".png", 100, 96));
        QVERIFY_THROWS_EXCEPTION(rankora::Error, writeSvg(d, missing + ".svg"));
        QVERIFY_THROWS_EXCEPTION(rankora::Error, writePdf(d, missing + ".pdf"));
        try {
            writeSvg(d, missing + ".svg");
        } catch (const rankora::Error& e) {
            QVERIFY(QString::fromUtf8(e.what()).contains(missing + ".svg"));
        }
    }

#ifdef RANKORA_WITH_QTSVG
    // The two renderers draw one picture: the SVG, rendered by QtSvg, and the
    // painted image differ in no more than a small share of their ink.
    void svgLooksLikeThePaintedPicture() {
        for (const auto& [picture, k, longNames] : {std::tuple{Picture::CdDiagram, 10, false},
                                                    std::tuple{Picture::MeanRankPlot, 10, false},
                                                    std::tuple{Picture::CdDiagram, 30, true},
                                                    std::tuple{Picture::MeanRankPlot, 30, true}}) {
            const Drawing d = layoutPicture(picture, testing_inputs::manyGroups(k, longNames));
            const QImage painted = renderImage(d, 1280, 192);
            QSvgRenderer svg(QByteArray::fromStdString(toSvg(d)));
            QVERIFY(svg.isValid());
            QImage rendered(painted.size(), QImage::Format_RGB32);
            rendered.fill(Qt::white);
            {
                QPainter p(&rendered);
                svg.render(&p, QRectF(0, 0, rendered.width(), rendered.height()));
            }
            int ink = 0, differ = 0;
            for (int y = 0; y < painted.height(); ++y)
                for (int x = 0; x < painted.width(); ++x) {
                    const int a = qGray(painted.pixel(x, y)), b = qGray(rendered.pixel(x, y));
                    ink += a < 128 || b < 128;
                    differ += std::abs(a - b) > 96;
                }
            QVERIFY(ink > 1000);
            QVERIFY2(differ < ink / 20,
                     qPrintable(QStringLiteral("%1 of %2 pixels of ink differ (%3)")
                                    .arg(differ)
                                    .arg(ink)
                                    .arg(QString::fromStdString(d.title))));
        }
    }
#endif
};

QTEST_MAIN(DrawingPainterTest)
#include "drawingpainter_test.moc"
