// Saving a workbook file on Windows so that a failure leaves what was there:
// the bytes go to a temporary file in the same folder, which is flushed and
// then put in the target's place in one step. The Windows counterpart of
// safefile.cpp (the same two functions and the same messages), built instead
// of it there.
//
// What differs from POSIX: a file that another program has open cannot be
// renamed over unless that program allowed it (Excel does not), so the
// target's place is taken with ReplaceFileW, which keeps the target's
// attributes, security and creation time, and a sharing violation is told as
// such instead of as a bare "access denied". File names go through the wide
// API, so names outside the ANSI code page work.
#ifdef _WIN32

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>

#include <chrono>
#include <thread>

#include "core/error.h"
#include "link/files/safefile.h"
#include "link/files/xlsxwrite.h"
#include "link/nativefs.h"

namespace rankora::files {

namespace {

using detail::hooks;

// The system's text for an error code, in UTF-8, without the trailing line end.
std::string systemError(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring w = n > 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
    if (text != nullptr) ::LocalFree(text);
    while (!w.empty() &&
           (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ' || w.back() == L'.'))
        w.pop_back();
    if (w.empty()) return "error " + std::to_string(code);
    return utf8FromPath(std::filesystem::path(w));
}

bool isSharingError(DWORD code) {
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ||
           code == ERROR_UNABLE_TO_REMOVE_REPLACED || code == ERROR_USER_MAPPED_FILE;
}

std::string openElsewhere(const std::string& name) {
    return "The workbook '" + name +
           "' is open in another program, which keeps it from being replaced; close it there, "
           "then save again. The file was left as it was";
}

class Handle {
  public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            close();
            h_ = other.h_;
            other.h_ = INVALID_HANDLE_VALUE;
        }
        return *this;
    }
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
    bool close() {
        if (!valid()) return true;
        const bool ok = ::CloseHandle(h_) != 0;
        h_ = INVALID_HANDLE_VALUE;
        return ok;
    }

  private:
    HANDLE h_;
};

// A sharing violation may come from a program that only looks at the file for
// a moment (a virus scanner, the search indexer): a few tries, 100 ms apart.
template <class F>
bool retryWhileShared(F&& attempt) {
    for (int i = 0;; ++i) {
        if (attempt()) return true;
        if (i == 4 || !isSharingError(::GetLastError())) return false;
        ::Sleep(100);
    }
}

bool readSmallFile(const std::string& path, std::string& text) {
    const Handle h(::CreateFileW(pathFromUtf8(path).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) {
        const DWORD err = ::GetLastError();
        return err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND;
    }
    char buf[4096];
    DWORD n = 0;
    if (!::ReadFile(h.get(), buf, sizeof buf, &n, nullptr)) n = 0;
    text.assign(buf, n);
    return true;
}

}  // namespace

// The lock file is made with CREATE_NEW and held open, shared for reading
// only and deleted when closed: the system removes it even after a crash,
// and one that can be deleted is no live save's.
SaveLock::SaveLock(const std::string& path, const std::string& givenPath) {
    namespace fs = std::filesystem;
    const fs::path p = pathFromUtf8(path);
    const std::string name = utf8FromPath(p.filename());
    fs::path dir = p.parent_path();
    if (dir.empty()) dir = ".";
    detail::refuseForeignLockFiles({path, givenPath == path ? std::string() : givenPath},
                                   readSmallFile);
    const std::string lockName = detail::lockFileName(name);
    const fs::path lock = dir / pathFromUtf8(lockName);
    lockPath_ = utf8FromPath(lock);
    const std::string line = detail::lockLine();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(hooks().lockWaitMs);
    for (;;) {
        HANDLE h =
            ::CreateFileW(lock.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                          CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            ::WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
            ::FlushFileBuffers(h);
            handle_ = reinterpret_cast<std::intptr_t>(h);
            return;
        }
        const DWORD err = ::GetLastError();
        if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS && !isSharingError(err) &&
            err != ERROR_ACCESS_DENIED)
            throw Error("'" + name + "' cannot be saved: its lock file '" + lockName +
                        "' cannot be made (" + systemError(err) + "); nothing was written");
        std::string text;
        readSmallFile(lockPath_, text);
        if (!text.empty() && !detail::isOurLockLine(text))
            throw BookRefusedError(detail::inUseByProgram(name, lockName, text));
        // One of ours that can be deleted was left behind; a live one cannot.
        if (!text.empty() && ::DeleteFileW(lock.c_str())) continue;
        waited_ = true;
        if (std::chrono::steady_clock::now() >= deadline)
            throw BookRefusedError(detail::inUseByRankora(name));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

SaveLock::~SaveLock() {
    if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

void checkTarget(const std::string& path, bool mayExist) {
    namespace fs = std::filesystem;
    const fs::path p = pathFromUtf8(path);
    const std::string name = utf8FromPath(p.filename());
    fs::path dir = p.parent_path();
    if (dir.empty()) dir = ".";
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        throw Error("The folder '" + utf8FromPath(dir) + "' does not exist");
    const DWORD attributes = ::GetFileAttributesW(p.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;  // a new file
    if (!mayExist)
        throw Error("The file '" + path +
                    "' exists already; choose another name or confirm replacing it");
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        throw Error("'" + path + "' is not a regular file");
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
        throw BookRefusedError("The workbook '" + name + "' is read-only; nothing was written");
    // Whether the file could be replaced now: a program that holds it open
    // without letting others delete it (as Excel does) keeps it in place.
    Handle probe(INVALID_HANDLE_VALUE);
    const bool free = retryWhileShared([&] {
        probe = Handle(::CreateFileW(p.c_str(), DELETE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        return probe.valid();
    });
    if (!free) {
        const DWORD err = ::GetLastError();
        if (isSharingError(err)) throw Error(openElsewhere(name));
        if (err == ERROR_ACCESS_DENIED)
            throw Error("The workbook '" + name + "' cannot be replaced (" + systemError(err) +
                        "); nothing was written");
    }
}

void writeFileReplacing(const std::string& path, const std::string& bytes,
                        const std::function<void()>& stillTheSame) {
    namespace fs = std::filesystem;
    const fs::path target = pathFromUtf8(path);
    const std::string name = utf8FromPath(target.filename());
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";

    // A new file of our own beside the target (never one that exists).
    static std::atomic<unsigned> counter{0};
    fs::path tmp;
    Handle out(INVALID_HANDLE_VALUE);
    for (int attempt = 0; attempt < 100 && !out.valid(); ++attempt) {
        tmp =
            dir / pathFromUtf8("~" + name + ".rankora-" + std::to_string(::GetCurrentProcessId()) +
                               "-" + std::to_string(counter++) + ".tmp");
        out = Handle(::CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY, nullptr));
        if (!out.valid() && ::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (!out.valid())
        throw Error("'" + name + "' cannot be saved in '" + utf8FromPath(dir) + "' (" +
                    systemError(::GetLastError()) + "); nothing was changed");
    const auto fail = [&](const std::string& what, DWORD err) {
        out.close();
        ::DeleteFileW(tmp.c_str());
        throw Error("Saving '" + name + "' failed (" + what + ": " + systemError(err) +
                    "); the file was left as it was");
    };

    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t n = std::min<std::size_t>(bytes.size() - done, 1 << 20);
        if (hooks().failAfter >= 0) {
            const auto allowed = static_cast<std::size_t>(hooks().failAfter);
            if (done >= allowed) fail("writing", ERROR_DISK_FULL);
            n = std::min(n, allowed - done);
        }
        DWORD written = 0;
        if (!::WriteFile(out.get(), bytes.data() + done, static_cast<DWORD>(n), &written, nullptr))
            fail("writing", ::GetLastError());
        done += written;
    }
    if (!::FlushFileBuffers(out.get())) fail("flushing", ::GetLastError());
    if (!out.close()) {
        const DWORD err = ::GetLastError();
        ::DeleteFileW(tmp.c_str());
        throw Error("Saving '" + name + "' failed (" + systemError(err) +
                    "); the file was left as it was");
    }

    if (hooks().beforeReplacing) hooks().beforeReplacing();
    if (stillTheSame) {
        try {
            stillTheSame();
        } catch (...) {
            ::DeleteFileW(tmp.c_str());
            throw;
        }
    }
    // A new file takes its name in one step; an existing one is replaced,
    // keeping its attributes. Without a backup name ReplaceFileW leaves the
    // target as it was whenever it fails.
    const bool placed = retryWhileShared([&] {
        if (::MoveFileExW(tmp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
        const DWORD err = ::GetLastError();
        if (err != ERROR_ALREADY_EXISTS && err != ERROR_FILE_EXISTS) return false;
        return ::ReplaceFileW(target.c_str(), tmp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                              nullptr, nullptr) != 0;
    });
    if (!placed) {
        const DWORD err = ::GetLastError();
        ::DeleteFileW(tmp.c_str());
        if (isSharingError(err) || err == ERROR_ACCESS_DENIED) {
            // Access is denied also to a file open elsewhere without sharing.
            const Handle probe(::CreateFileW(
                target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (isSharingError(err) || (!probe.valid() && isSharingError(::GetLastError())))
                throw Error(openElsewhere(name));
        }
        throw Error("Saving '" + name + "' failed (replacing: " + systemError(err) +
                    "); the file was left as it was");
    }
}

}  // namespace rankora::files

#endif  // _WIN32
