#include "cli/diagram.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "cli/picturemodule.h"
#include "core/error.h"
#include "link/nativefs.h"
#include "plot/drawing.h"

// RANKORA_PICTURE_MODULE is the module's file name; RANKORA_PICTURE_MODULE_DIR
// the folder it is installed in, relative to the tool's. In the build tree
// both lie in one folder.
namespace rankora::cli {

namespace {

std::filesystem::path toolFolder() {
#ifdef _WIN32
    std::wstring path(32768, L'\0');
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(n);
    return std::filesystem::path(path).parent_path();
#else
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : self.parent_path();
#endif
}

// The module's painting function; loaded once, kept for the run.
RankoraRasterFunction rasterFunction() {
    static RankoraRasterFunction function = nullptr;
    if (function != nullptr) return function;
    const std::filesystem::path folder = toolFolder();
    const std::vector<std::filesystem::path> places = {
        folder / RANKORA_PICTURE_MODULE,
        folder / RANKORA_PICTURE_MODULE_DIR / RANKORA_PICTURE_MODULE};
    std::string looked;
    for (const std::filesystem::path& place : places) {
        looked += (looked.empty() ? "'" : ", '") + utf8FromPath(place.lexically_normal()) + "'";
        std::error_code ec;
        if (!std::filesystem::is_regular_file(place, ec)) continue;
#ifdef _WIN32
        // Its Qt libraries are found beside it.
        HMODULE module = ::LoadLibraryExW(place.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (module == nullptr)
            throw Error("The diagram cannot be placed: the picture module '" + utf8FromPath(place) +
                        "' could not be loaded (Windows error " + std::to_string(::GetLastError()) +
                        ")");
        function = reinterpret_cast<RankoraRasterFunction>(
            reinterpret_cast<void*>(::GetProcAddress(module, kRasterFunctionName)));
#else
        void* module = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            throw Error("The diagram cannot be placed: the picture module could not be loaded (" +
                        std::string(::dlerror()) + ")");
        function = reinterpret_cast<RankoraRasterFunction>(::dlsym(module, kRasterFunctionName));
#endif
        if (function == nullptr)
            throw Error("The diagram cannot be placed: '" + utf8FromPath(place) +
                        "' is not the picture module of this rankora-cli");
        return function;
    }
    throw Error(
        "The diagram cannot be placed: the picture module of rankora-cli is missing (looked for " +
        looked + "); install Rankora again");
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
