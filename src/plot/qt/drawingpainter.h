#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <string>
#include <vector>

#include "plot/drawing.h"
#include "plot/rankpictures.h"

class QPainter;

// The drawings painted with QPainter: on screen, into images (PNG, the
// clipboard) and into PDF. Text needs the fonts of a QGuiApplication, which
// must exist (on a machine without a display, on the offscreen platform).
namespace rankora::plot {

// Paints the drawing on its white ground into `target` (the painter's
// coordinates), as large as fits with its proportions kept, centred.
void paintDrawing(QPainter& painter, const Drawing& drawing, const QRectF& target);

// The drawing on an opaque image widthPx pixels wide, its height in
// proportion, whose resolution is recorded as dpi (a PNG keeps it).
QImage renderImage(const Drawing& drawing, int widthPx, double dpi);

// The image of renderImage as PNG bytes.
std::vector<unsigned char> pngBytes(const Drawing& drawing, int widthPx, double dpi);

// Files; each throws rankora::Error with the reason when it cannot be written.
// writePng gives the size of the image written, in pixels.
QSize writePng(const Drawing& drawing, const QString& path, int widthPx, double dpi);
// A one-page PDF the drawing's size (a unit is 1/96 inch), text as text.
void writePdf(const Drawing& drawing, const QString& path);
void writeSvg(const Drawing& drawing, const QString& path);

// A picture to place into a workbook: PNG bytes with `scale` pixels a unit,
// the size it is shown at (in units), and its title and caption.
struct RasterPicture {
    std::string png;
    double width = 0;
    double height = 0;
    std::string title;
    std::string description;
};

RasterPicture rasterPicture(const Drawing& drawing, double scale = kWorkbookPictureScale);
// The critical-difference diagram as such a picture.
RasterPicture cdDiagramRaster(const DrawingInput& input, double scale = kWorkbookPictureScale);

}  // namespace rankora::plot
