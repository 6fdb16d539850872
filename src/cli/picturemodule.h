#pragma once

#include <cstddef>

// The interface between rankora-cli and its picture module, a library beside
// it that paints pictures with Qt. The tool loads it only when a run places a
// picture into a workbook, so that every other run starts without loading Qt.
// Plain C types cross it, the drawing aside: tool and module are built
// together from the same sources.
namespace rankora::plot {
struct Drawing;
}

extern "C" {

// A painted picture as the module hands it over; valid during the call.
struct RankoraRasterPicture {
    const char* png;
    std::size_t pngSize;
    double width;   // the size it is shown at, in the drawing's units
    double height;  //   (pixels at 96 per inch)
    const char* title;
    const char* description;
};

// Receives the picture, or (picture null) the reason it could not be made.
using RankoraPictureSink = void (*)(void* context, const RankoraRasterPicture* picture,
                                    const char* error);

// Paints the drawing as PNG with `scale` pixels a unit and hands it to the
// sink; returns 0 when it did.
using RankoraRasterFunction = int (*)(const rankora::plot::Drawing* drawing, double scale,
                                      RankoraPictureSink sink, void* context);
}

namespace rankora::cli {
inline constexpr const char* kRasterFunctionName = "rankora_raster_picture";
}
