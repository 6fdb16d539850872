#include "cli/diagram.h"

#include <cmath>
#include <string>

#include "cli/modules.h"
#include "cli/picturemodule.h"
#include "core/error.h"
#include "plot/drawing.h"

// RANKORA_PICTURE_MODULE is the module's file name.
namespace rankora::cli {

namespace {

// The module's painting function; loaded once, kept for the run.
RankoraRasterFunction rasterFunction() {
    return reinterpret_cast<RankoraRasterFunction>(
        moduleFunction(RANKORA_PICTURE_MODULE, kRasterFunctionName, "picture module",
                       "The diagram cannot be placed"));
}

struct Received {
    SheetPicture picture;
    std::string error;
};

void receive(void* context, const RankoraRasterPicture* picture, const char* error) {
    Received& r = *static_cast<Received*>(context);
    if (picture == nullptr) {
        r.error = error != nullptr ? error : "";
        return;
    }
    r.picture.png.assign(picture->png, picture->pngSize);
    r.picture.width = picture->width;
    r.picture.height = picture->height;
    r.picture.name = picture->title;
    r.picture.description = picture->description;
}

}  // namespace

SheetPicture diagramPicture(const plot::Drawing& drawing) {
    Received received;
    if (rasterFunction()(&drawing, plot::kWorkbookPictureScale, receive, &received) != 0)
        throw Error("The diagram could not be painted: " + received.error);
    return std::move(received.picture);
}

std::uint64_t diagramBytesBound(const plot::Drawing& drawing) {
    const double pixels = std::ceil(drawing.width * plot::kWorkbookPictureScale + 1) *
                          std::ceil(drawing.height * plot::kWorkbookPictureScale + 1);
    return static_cast<std::uint64_t>(pixels) * 3 +
           static_cast<std::uint64_t>(drawing.height * plot::kWorkbookPictureScale + 1) + 65536;
}

}  // namespace rankora::cli
