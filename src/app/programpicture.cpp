#include "app/programpicture.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace rankora {

namespace {

struct BoxPlot {
    double centre;
    double whiskerTop, boxTop, median, boxBottom, whiskerBottom;
    QColor fill;
};

// y grows downwards, in units of the 32 × 32 design.
constexpr double kBoxHalfWidth = 3.6;
const BoxPlot kPlots[] = {
    {6.0, 9.0, 14.0, 18.0, 22.0, 28.0, QColor(0xd7, 0x30, 0x27)},
    {16.0, 3.0, 7.5, 11.0, 16.0, 22.0, QColor(0x1a, 0x98, 0x50)},
    {26.0, 12.0, 17.0, 20.0, 25.0, 30.0, QColor(0x2c, 0x7b, 0xb6)},
};

void drawBoxPlot(QPainter& p, const BoxPlot& b) {
    const QColor ink(0x30, 0x30, 0x30);
    p.setPen(QPen(ink, 1.0, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(b.centre, b.whiskerTop), QPointF(b.centre, b.whiskerBottom));
    p.drawLine(QPointF(b.centre - 2.0, b.whiskerTop), QPointF(b.centre + 2.0, b.whiskerTop));
    p.drawLine(QPointF(b.centre - 2.0, b.whiskerBottom), QPointF(b.centre + 2.0, b.whiskerBottom));
    p.setBrush(b.fill);
    p.drawRect(
        QRectF(b.centre - kBoxHalfWidth, b.boxTop, 2 * kBoxHalfWidth, b.boxBottom - b.boxTop));
    p.setPen(QPen(Qt::white, 1.2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(b.centre - kBoxHalfWidth + 0.6, b.median),
               QPointF(b.centre + kBoxHalfWidth - 0.6, b.median));
}

void drawQuestionMark(QPainter& p) {
    QPainterPath hook;
    hook.moveTo(QPointF(10.6, 9.0));
    hook.arcTo(QRectF(10.5, 4.5, 11.0, 11.0), 165.0, -255.0);
    hook.lineTo(QPointF(16.0, 20.0));
    const QPointF dot(16.0, 25.0);

    // A dark rim first, so the yellow stands out on every plot and background.
    const QColor rim(0x4a, 0x3b, 0x00);
    const QColor yellow(0xff, 0xd4, 0x00);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(rim, 4.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(hook);
    p.setPen(QPen(yellow, 2.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(rim);
    p.drawEllipse(dot, 2.4, 2.4);
    p.setBrush(yellow);
    p.drawEllipse(dot, 1.5, 1.5);
}

}  // namespace

QImage programPicture(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    for (const BoxPlot& b : kPlots) drawBoxPlot(p, b);
    drawQuestionMark(p);
    return image;
}

QIcon programIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(programPicture(size)));
    return icon;
}

}  // namespace rankora
