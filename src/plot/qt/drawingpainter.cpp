#include "plot/qt/drawingpainter.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <cmath>

#include "core/error.h"
#include "plot/svgwriter.h"

namespace rankora::plot {

namespace {

QColor qcolor(Color c) {
    return QColor(c.r, c.g, c.b);
}

// Control characters would show as boxes; the SVG leaves them out too.
QString visibleText(const std::string& utf8) {
    QString text = QString::fromStdString(utf8);
    text.removeIf([](QChar c) { return c.unicode() < 0x20; });
    return text;
}

// Texts are drawn with a font of kReferencePixels and scaled to their size:
// font sizes in pixels are whole numbers, and rounding 9.5 to 10 would make
// a text a twentieth wider than the layout reckoned.
constexpr double kReferencePixels = 100;

QFont fontFor(const Text& t) {
    QFont font;
    QStringList families;
    for (const char* f : kFontFamilies) families << QString::fromLatin1(f);
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    // Unhinted, the widths grow with the size exactly as the layout reckons.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setPixelSize(static_cast<int>(kReferencePixels));
    font.setBold(t.bold);
    font.setItalic(t.italic);
    return font;
}

struct Painter {
    QPainter& p;

    void operator()(const Line& l) const {
        p.setPen(QPen(qcolor(l.color), l.width, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(l.from.x, l.from.y), QPointF(l.to.x, l.to.y));
    }
    void operator()(const Rect& r) const { p.fillRect(QRectF(r.x, r.y, r.w, r.h), qcolor(r.fill)); }
    void operator()(const Circle& c) const {
        p.setPen(Qt::NoPen);
        p.setBrush(qcolor(c.fill));
        p.drawEllipse(QPointF(c.centre.x, c.centre.y), c.radius, c.radius);
    }
    void operator()(const Text& t) const {
        const QFont font = fontFor(t);
        const QString text = visibleText(t.text);
        double x = 0;
        if (t.anchor != Anchor::Start) {
            const double w = QFontMetricsF(font, p.device()).horizontalAdvance(text);
            x = t.anchor == Anchor::Middle ? -w / 2 : -w;
        }
        p.save();
        p.translate(t.at.x, t.at.y);
        p.scale(t.size / kReferencePixels, t.size / kReferencePixels);
        p.setFont(font);
        p.setPen(qcolor(t.color));
        p.drawText(QPointF(x, 0), text);
        p.restore();
    }
};

void throwUnwritable(const QString& kind, const QString& path, const QString& reason) {
    throw Error(
        QStringLiteral("Cannot write the %1 file '%2': %3").arg(kind, path, reason).toStdString());
}

void writeBytes(const QString& kind, const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throwUnwritable(kind, path, file.errorString());
}

}  // namespace

void paintDrawing(QPainter& painter, const Drawing& d, const QRectF& target) {
    if (d.width <= 0 || d.height <= 0) return;
    const double scale = std::min(target.width() / d.width, target.height() / d.height);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(target.x() + (target.width() - d.width * scale) / 2,
                      target.y() + (target.height() - d.height * scale) / 2);
    painter.scale(scale, scale);
    painter.fillRect(QRectF(0, 0, d.width, d.height), Qt::white);
    const Painter draw{painter};
    for (const Shape& s : d.shapes) std::visit(draw, s);
    painter.restore();
}

namespace {

// The height of an image widthPx wide, in the drawing's proportions.
int pngHeight(const Drawing& d, int widthPx) {
    return std::max(1, static_cast<int>(std::lround(widthPx * d.height / d.width)));
}

}  // namespace

QImage renderImage(const Drawing& d, int widthPx, double dpi) {
    if (widthPx < 1 || d.width <= 0 || !(dpi > 0))
        throw Error("A picture needs a width of at least one pixel and a positive resolution");
    const int height = pngHeight(d, widthPx);
    QImage image(widthPx, height, QImage::Format_RGB32);
    if (image.isNull()) throw Error("Not enough memory for a picture of this size");
    const int dotsPerMeter = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintDrawing(painter, d, QRectF(0, 0, widthPx, height));
    return image;
}

std::vector<unsigned char> pngBytes(const Drawing& d, int widthPx, double dpi) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImage image = renderImage(d, widthPx, dpi);
    // The pictures are mostly grey on white: without colour, one byte a
    // pixel, which halves the file (the diagram of 30 groups: 369 to 175 kB).
    if (image.allGray()) image.convertTo(QImage::Format_Grayscale8);
    if (!image.save(&buffer, "PNG")) throw Error("The picture could not be encoded as PNG");
    return {bytes.begin(), bytes.end()};
}

QSize writePng(const Drawing& d, const QString& path, int widthPx, double dpi) {
    const std::vector<unsigned char> png = pngBytes(d, widthPx, dpi);
    writeBytes(
        QStringLiteral("PNG"), path,
        QByteArray(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size())));
    return {widthPx, pngHeight(d, widthPx)};
}

void writePdf(const Drawing& d, const QString& path) {
    // Painted into memory, then saved as the other files are: beside the
    // target under a name of its own and put in its place in one step, so an
    // earlier file stays until the new one is whole (on Windows a rename does
    // not replace a file), and no name beside it is written through.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Rankora"));
        writer.setTitle(QString::fromStdString(d.title));
        writer.setResolution(600);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // A unit is 1/96 inch, a point 1/72.
        writer.setPageSize(QPageSize(QSizeF(d.width * 0.75, d.height * 0.75), QPageSize::Point,
                                     QString(), QPageSize::ExactMatch));
        QPainter painter;
        if (!painter.begin(&writer))
            throwUnwritable(QStringLiteral("PDF"), path,
                            QStringLiteral("the document cannot be painted"));
        paintDrawing(painter, d, QRectF(0, 0, writer.width(), writer.height()));
        painter.end();
    }
    writeBytes(QStringLiteral("PDF"), path, bytes);
}

void writeSvg(const Drawing& d, const QString& path) {
    writeBytes(QStringLiteral("SVG"), path, QByteArray::fromStdString(toSvg(d)));
}

RasterPicture rasterPicture(const Drawing& d, double scale) {
    const int widthPx = static_cast<int>(std::lround(d.width * scale));
    const std::vector<unsigned char> png = pngBytes(d, widthPx, 96 * scale);
    return {std::string(png.begin(), png.end()), d.width, d.height, d.title, d.description};
}

RasterPicture cdDiagramRaster(const DrawingInput& input, double scale) {
    return rasterPicture(layoutCdDiagram(input), scale);
}

}  // namespace rankora::plot
