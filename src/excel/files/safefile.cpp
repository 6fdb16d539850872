// Saving a workbook file so that a failure leaves what was there: the bytes
// go to a temporary file in the same folder, which is synced and then renamed
// over the target in one step.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "excel/files/xlsxwrite.h"
#include "core/error.h"

namespace rankora::files {

namespace {

std::int64_t g_failAfter = -1;  // test hook: bytes written before a simulated full disk

std::string systemError(int err) {
    return std::strerror(err);
}

bool hasWriteBits(mode_t m) {
    return (m & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace

namespace testing {
void failWritesAfter(std::int64_t bytes) {
    g_failAfter = bytes;
}
}  // namespace testing

void checkTarget(const std::string& path, bool mayExist) {
    namespace fs = std::filesystem;
    const fs::path p(path);
    const std::string name = p.filename().string();
    fs::path dir = p.parent_path();
    if (dir.empty()) dir = ".";
    std::error_code ec;
    // Excel keeps "~$name" beside an open workbook, LibreOffice ".~lock.name#".
    for (const std::string& lock : {"~$" + name, ".~lock." + name + "#"})
        if (fs::exists(dir / lock, ec))
            throw Error("The workbook '" + name +
                        "' is open in another spreadsheet program (its lock file '" + lock +
                        "' lies beside it); close it there first, then save again");
    if (!fs::is_directory(dir, ec)) throw Error("The folder '" + dir.string() + "' does not exist");
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (!mayExist)
            throw Error("The file '" + path +
                        "' exists already; choose another name or confirm replacing it");
        if (!S_ISREG(st.st_mode)) throw Error("'" + path + "' is not a regular file");
        if (!hasWriteBits(st.st_mode) || ::access(path.c_str(), W_OK) != 0)
            throw Error("The workbook '" + name + "' is read-only; nothing was written");
    }
    struct stat ds {};
    if (::stat(dir.c_str(), &ds) != 0 || !hasWriteBits(ds.st_mode) ||
        ::access(dir.c_str(), W_OK | X_OK) != 0)
        throw Error("The folder '" + dir.string() + "' is read-only; '" + name +
                    "' cannot be saved there");
}

void writeFileReplacing(const std::string& path, const std::string& bytes) {
    namespace fs = std::filesystem;
    const fs::path p(path);
    const std::string name = p.filename().string();
    fs::path dir = p.parent_path();
    if (dir.empty()) dir = ".";
    std::string tmpl = (dir / ("." + name + ".rankora-XXXXXX")).string();
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        throw Error("'" + name + "' cannot be saved in '" + dir.string() + "' (" +
                    systemError(errno) + "); nothing was changed");
    const std::string tmp = tmpl;
    const auto fail = [&](const std::string& what, int err) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throw Error("Saving '" + name + "' failed (" + what + ": " + systemError(err) +
                    "); the file was left as it was");
    };

    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t n = std::min<std::size_t>(bytes.size() - done, 1 << 20);
        if (g_failAfter >= 0) {
            const auto allowed = static_cast<std::size_t>(g_failAfter);
            if (done >= allowed) fail("writing", ENOSPC);
            n = std::min(n, allowed - done);
        }
        const ssize_t w = ::write(fd, bytes.data() + done, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            fail("writing", errno);
        }
        done += static_cast<std::size_t>(w);
    }
    // Keep the mode of the file replaced; a new file gets the usual one.
    struct stat st {};
    mode_t mode = 0;
    if (::stat(path.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0) fail("setting its permissions", errno);
    if (::fsync(fd) != 0) fail("flushing", errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        throw Error("Saving '" + name + "' failed (" + systemError(err) +
                    "); the file was left as it was");
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        throw Error("Saving '" + name + "' failed (renaming: " + systemError(err) +
                    "); the file was left as it was");
    }
    // Make the rename itself durable.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

}  // namespace rankora::files
