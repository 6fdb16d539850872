#include "link/nativefs.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <cstdlib>
// after windows.h
#include <shellapi.h>
#else
#include <sys/stat.h>
#endif

namespace rankora {

#ifdef _WIN32

std::filesystem::path pathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string utf8FromPath(const std::filesystem::path& path) {
    const std::u8string s = path.u8string();
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

std::FILE* openFileUtf8(const std::string& utf8Path, const char* mode) {
    std::wstring wmode;
    for (const char* m = mode; *m != '\0'; ++m) wmode += static_cast<wchar_t>(*m);
    return ::_wfopen(pathFromUtf8(utf8Path).c_str(), wmode.c_str());
}

FileStamp fileStamp(const std::string& utf8Path) {
    const HANDLE h = ::CreateFileW(pathFromUtf8(utf8Path).c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = ::GetFileInformationByHandle(h, &info) != 0;
    ::CloseHandle(h);
    if (!ok) return {};
    const auto join = [](DWORD high, DWORD low) {
        return (static_cast<std::uint64_t>(high) << 32) | low;
    };
    return {static_cast<std::int64_t>(join(info.nFileSizeHigh, info.nFileSizeLow)),
            static_cast<std::int64_t>(
                join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)),
            join(info.nFileIndexHigh, info.nFileIndexLow), info.dwVolumeSerialNumber};
}

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> out;
    if (wide == nullptr || count != argc) {
        // Should not happen; the ANSI arguments are better than none.
        if (wide != nullptr) ::LocalFree(wide);
        for (int i = 0; i < argc; ++i) out.emplace_back(argv[i]);
        return out;
    }
    for (int i = 0; i < count; ++i) out.push_back(utf8FromPath(std::filesystem::path(wide[i])));
    ::LocalFree(wide);
    return out;
}

namespace {

// The console's output code page as the program found it (0: none changed).
// The code page belongs to the console, which the user's shell and every
// program after this one share: it is put back when the program ends, by
// exit or by Ctrl+C or a closed window.
UINT foundConsoleCodePage = 0;

void restoreConsoleCodePage() {
    if (foundConsoleCodePage != 0) ::SetConsoleOutputCP(foundConsoleCodePage);
}

BOOL WINAPI restoreOnConsoleEvent(DWORD) {
    restoreConsoleCodePage();
    return FALSE;  // and let the default handling end the program
}

}  // namespace

void useUtf8StandardStreams() {
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    const UINT found = ::GetConsoleOutputCP();  // 0 without a console
    if (found == 0 || found == CP_UTF8 || foundConsoleCodePage != 0) return;
    if (!::SetConsoleOutputCP(CP_UTF8)) return;
    foundConsoleCodePage = found;
    std::atexit(restoreConsoleCodePage);
    ::SetConsoleCtrlHandler(restoreOnConsoleEvent, TRUE);
}

#else

std::filesystem::path pathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::string(utf8));
}

std::string utf8FromPath(const std::filesystem::path& path) {
    return path.string();
}

std::FILE* openFileUtf8(const std::string& utf8Path, const char* mode) {
    return std::fopen(utf8Path.c_str(), mode);
}

FileStamp fileStamp(const std::string& utf8Path) {
    struct stat st {};
    if (::stat(utf8Path.c_str(), &st) != 0) return {};
    return {static_cast<std::int64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            static_cast<std::uint64_t>(st.st_ino), static_cast<std::uint64_t>(st.st_dev)};
}

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

void useUtf8StandardStreams() {}

#endif

}  // namespace rankora
