// The portable half of saving a workbook file: safefile.cpp (POSIX) and
// safefile_win.cpp (Windows) build on it.

#include "link/files/safefile.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "core/error.h"
#include "core/localtime.h"
#include "link/files/xlsxwrite.h"
#include "link/nativefs.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace rankora::files {

namespace detail {

namespace {

constexpr const char* kOurProfile = "rankora:";

std::vector<std::string> fields(const std::string& text) {
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == ';') break;
        if (c == ',')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

std::string clean(std::string s) {
    for (char& c : s)
        if (c == ',' || c == ';' || c == '\n' || c == '\r') c = ' ';
    return s;
}

std::string userName() {
    for (const char* v : {"USER", "LOGNAME", "USERNAME"})
        if (const char* u = std::getenv(v); u && *u) return clean(u);
    return "unknown";
}

std::string hostName() {
#ifdef _WIN32
    wchar_t buf[256];
    DWORD n = 256;
    if (::GetComputerNameW(buf, &n)) return clean(utf8FromPath(std::filesystem::path(buf)));
    return "unknown";
#else
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) == 0 && buf[0]) return clean(buf);
    return "unknown";
#endif
}

long processId() {
#ifdef _WIN32
    return static_cast<long>(::GetCurrentProcessId());
#else
    return static_cast<long>(::getpid());
#endif
}

}  // namespace

SaveHooks& hooks() {
    static SaveHooks h;
    return h;
}

std::string lockFileName(const std::string& name) {
    return ".~lock." + name + "#";
}

std::string lockLine() {
    const std::string date = core::localTimeText("%d.%m.%Y %H:%M");
    const std::string user = userName();
    return user + " (Rankora)," + user + "," + hostName() + "," + date + "," + kOurProfile +
           std::to_string(processId()) + ";";
}

bool isOurLockLine(const std::string& text) {
    const std::vector<std::string> f = fields(text);
    return f.size() == 5 && text.find(';') != std::string::npos && f[4].rfind(kOurProfile, 0) == 0;
}

std::string lockHolder(const std::string& text) {
    const std::vector<std::string> f = fields(text);
    if (f.size() < 4 || text.find(';') == std::string::npos) return std::string();
    const std::string who = !f[0].empty() ? f[0] : f[1];
    if (who.empty()) return std::string();
    return who + (f[2].empty() ? "" : " on " + f[2]) + (f[3].empty() ? "" : " since " + f[3]);
}

std::string inUseByProgram(const std::string& name, const std::string& lockName,
                           const std::string& text) {
    const std::string holder = lockHolder(text);
    return "The workbook '" + name + "' is in use: it is open in another spreadsheet program" +
           (holder.empty() ? std::string() : " (by " + holder + ")") + " (its lock file '" +
           lockName + "' lies beside it); close it there first, then save again";
}

std::string inUseByRankora(const std::string& name) {
    return "The workbook '" + name +
           "' is in use: another Rankora is saving into it; nothing was written. Save again "
           "when it is done";
}

std::string backupLeft(const std::string& name, const std::string& backup) {
    return "A save of '" + name + "' was interrupted: the copy of its former contents '" + backup +
           "' lies beside it. Check that the workbook opens (else put the copy in its place), "
           "remove the copy, then save again";
}

void refuseForeignLockFiles(const std::vector<std::string>& paths,
                            bool (*readFile)(const std::string& path, std::string& text)) {
    namespace fs = std::filesystem;
    for (const std::string& path : paths) {
        if (path.empty()) continue;
        const fs::path p = pathFromUtf8(path);
        const std::string name = utf8FromPath(p.filename());
        const fs::path dir = p.parent_path().empty() ? fs::path(".") : p.parent_path();
        std::string text;
        const std::string excel = "~$" + name;
        if (readFile(utf8FromPath(dir / pathFromUtf8(excel)), text))
            throw BookRefusedError(inUseByProgram(name, excel, std::string()));
        const std::string office = lockFileName(name);
        if (readFile(utf8FromPath(dir / pathFromUtf8(office)), text) && !isOurLockLine(text))
            throw BookRefusedError(inUseByProgram(name, office, text));
    }
}

std::string backupName(const std::string& name) {
    return name + ".rankora-backup";
}

bool isOurTempName(const std::string& name, const std::string& candidate) {
    const std::string head = "." + name + ".rankora-";
    if (candidate.size() != head.size() + 6 || candidate.compare(0, head.size(), head) != 0)
        return false;
    for (std::size_t i = head.size(); i < candidate.size(); ++i) {
        const char c = candidate[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

std::string tempName(const std::string& name) {
    static constexpr char kChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937_64 gen(
        std::random_device{}() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::string s = "." + name + ".rankora-";
    for (int i = 0; i < 6; ++i) s += kChars[gen() % (sizeof kChars - 1)];
    return s;
}

}  // namespace detail

std::string followLinks(const std::string& path) {
    namespace fs = std::filesystem;
    // As the system does, a chain this long is taken for a loop.
    constexpr int kMaxLinks = 40;
    fs::path p = pathFromUtf8(path);
    std::error_code ec;
    for (int links = 0;; ++links) {
        if (!fs::is_symlink(fs::symlink_status(p, ec)) || ec) break;
        if (links == kMaxLinks)
            throw Error("The symbolic links of '" + path +
                        "' form a loop (or a chain of more than " + std::to_string(kMaxLinks) +
                        ")");
        const fs::path target = fs::read_symlink(p, ec);
        if (ec) break;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    const fs::path full = fs::weakly_canonical(fs::absolute(p, ec), ec);
    return utf8FromPath(ec || full.empty() ? p : full);
}

void writeFileThroughLinks(const std::string& path, const std::string& bytes) {
    namespace fs = std::filesystem;
    const std::string target = followLinks(path);
    std::error_code ec;
    const fs::file_status st = fs::status(pathFromUtf8(target), ec);
    if (fs::is_directory(st)) throw Error("'" + path + "' is a folder, not a file");
    if (!fs::exists(st) || fs::is_regular_file(st)) {
        writeFileReplacing(target, bytes);
        return;
    }
    // A device or a pipe cannot be replaced: it is written into.
    const std::string name = utf8FromPath(pathFromUtf8(path).filename());
    std::FILE* f = openFileUtf8(target, "wb");
    if (f == nullptr)
        throw Error("Saving '" + name + "' failed (opening: " + std::strerror(errno) + ")");
    const bool written =
        std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0;
    const int err = errno;
    if (std::fclose(f) != 0 || !written)
        throw Error("Saving '" + name +
                    "' failed (writing: " + std::strerror(written ? errno : err) + ")");
}

namespace testing {
void failWritesAfter(std::int64_t bytes) {
    detail::hooks().failAfter = bytes;
}
void setLockWait(int milliseconds) {
    detail::hooks().lockWaitMs = milliseconds;
}
void forceInPlace(bool on) {
    detail::hooks().forceInPlace = on;
}
void beforeReplacing(void (*hook)()) {
    detail::hooks().beforeReplacing = hook;
}
}  // namespace testing

}  // namespace rankora::files
