#include "cli/modules.h"

#include <filesystem>
#include <map>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "core/error.h"
#include "link/nativefs.h"

// RANKORA_MODULE_DIR is the folder the modules are installed in, relative to
// the tool's. In the build tree they lie in the tool's folder.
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

}  // namespace

void* moduleFunction(const std::string& file, const char* function, const std::string& what,
                     const std::string& failure) {
    static std::map<std::string, void*> loaded;
    const std::string key = file + '\n' + function;
    if (const auto found = loaded.find(key); found != loaded.end()) return found->second;
    const std::filesystem::path folder = toolFolder();
    const std::vector<std::filesystem::path> places = {folder / file,
                                                       folder / RANKORA_MODULE_DIR / file};
    std::string looked;
    for (const std::filesystem::path& place : places) {
        looked += (looked.empty() ? "'" : ", '") + utf8FromPath(place.lexically_normal()) + "'";
        std::error_code ec;
        if (!std::filesystem::is_regular_file(place, ec)) continue;
#ifdef _WIN32
        // Its libraries are found beside it.
        HMODULE module = ::LoadLibraryExW(place.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (module == nullptr)
            throw Error(failure + ": the " + what + " '" + utf8FromPath(place) +
                        "' could not be loaded (Windows error " + std::to_string(::GetLastError()) +
                        ")");
        void* address = reinterpret_cast<void*>(::GetProcAddress(module, function));
#else
        void* module = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            throw Error(failure + ": the " + what + " could not be loaded (" +
                        std::string(::dlerror()) + ")");
        void* address = ::dlsym(module, function);
#endif
        if (address == nullptr)
            throw Error(failure + ": '" + utf8FromPath(place) + "' is not the " + what +
                        " of this rankora-cli");
        loaded[key] = address;
        return address;
    }
    throw Error(failure + ": the " + what + " of rankora-cli is missing (looked for " + looked +
                "); install Rankora again");
}

}  // namespace rankora::cli
