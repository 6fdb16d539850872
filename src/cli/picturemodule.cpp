// The picture module of rankora-cli (see picturemodule.h): the drawings
// painted with Qt, for the pictures a run places into a workbook.
#include "cli/picturemodule.h"

#include <QGuiApplication>
#include <cstdio>
#include <exception>
#include <memory>

#include "plot/qt/drawingpainter.h"

#ifdef _WIN32
#define RANKORA_MODULE_EXPORT __declspec(dllexport)
#else
#define RANKORA_MODULE_EXPORT __attribute__((visibility("default")))
#endif

namespace {

// Painting text needs the fonts of a QGuiApplication. A terminal tool has
// no window: on Linux the offscreen platform serves, whatever display there
// is or is not; Windows' own platform needs none. The application lives for
// the one call: ended at the process's exit instead, in a library being
// unloaded, Windows would end it under the loader's lock.
std::unique_ptr<QGuiApplication> makeApplication() {
    if (QGuiApplication::instance() != nullptr) return nullptr;
    // Qt's notes on its environment are not the tool's to print; its
    // failures reach the tool as exceptions or an image that is not made.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
#ifdef _WIN32
    static int argc = 1;
    static char name[] = "rankora-cli";
    static char* argv[] = {name, nullptr};
#else
    static int argc = 3;
    static char name[] = "rankora-cli", option[] = "-platform", platform[] = "offscreen";
    static char* argv[] = {name, option, platform, nullptr};
#endif
    return std::make_unique<QGuiApplication>(argc, argv);
}

}  // namespace

extern "C" RANKORA_MODULE_EXPORT int rankora_raster_picture(const rankora::plot::Drawing* drawing,
                                                            double scale, RankoraPictureSink sink,
                                                            void* context) {
    try {
        const std::unique_ptr<QGuiApplication> application = makeApplication();
        const rankora::plot::RasterPicture r = rankora::plot::rasterPicture(*drawing, scale);
        const RankoraRasterPicture picture{r.png.data(), r.png.size(),    r.width,
                                           r.height,     r.title.c_str(), r.description.c_str()};
        sink(context, &picture, nullptr);
        return 0;
    } catch (const std::exception& e) {
        sink(context, nullptr, e.what());
    } catch (...) {
        sink(context, nullptr, "an unknown failure");
    }
    return 1;
}
