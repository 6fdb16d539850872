// Saving a workbook file so that a failure leaves what was there (POSIX).
//
// The usual way: the bytes go to a file of their own in the same folder (an
// unnamed one where the file system has O_TMPFILE, so a killed save leaves
// nothing behind), which takes the owner, group, mode and extended attributes
// of the file replaced, is synced, and is then renamed over the target in one
// step. When the owner cannot be kept (a group member saving a colleague's
// book) or the file has several names (hard links), a rename would take the
// book from its owner or split the links: then the contents are replaced in
// place, after a backup copy beside the file is made and synced, so a crash
// leaves either a whole book or its former contents in the copy.
//
// The save holds the LibreOffice-style lock file ".~lock.NAME#": created whole
// (written unnamed, then linked to its name, which fails when it exists) and
// held with flock(), which tells a live save from one that was killed.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/error.h"
#include "link/files/safefile.h"
#include "link/files/xlsxwrite.h"

namespace rankora::files {

namespace {

namespace fs = std::filesystem;
using detail::hooks;

std::string systemError(int err) {
    return std::strerror(err);
}

bool hasWriteBits(mode_t m) {
    return (m & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

struct Place {
    std::string name;  // the file's name
    fs::path dir;      // its folder
};

Place placeOf(const std::string& path) {
    const fs::path p(path);
    fs::path dir = p.parent_path();
    if (dir.empty()) dir = ".";
    return {p.filename().string(), dir};
}

bool readSmallFile(const std::string& path, std::string& text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // A lock file that cannot be read is still there.
        return errno != ENOENT && errno != ENOTDIR;
    }
    char buf[4096];
    const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
    ::close(fd);
    text.assign(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    return true;
}

void syncFolder(const fs::path& dir) {
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

// Writes all of the bytes; false with errno set on failure. limited: the
// test hook for a full disk applies.
bool writeAllTo(int fd, const char* data, std::size_t size, bool limited) {
    std::size_t done = 0;
    while (done < size) {
        std::size_t n = std::min<std::size_t>(size - done, 1 << 20);
        if (limited && hooks().failAfter >= 0) {
            const auto allowed = static_cast<std::size_t>(hooks().failAfter);
            if (done >= allowed) {
                errno = ENOSPC;
                return false;
            }
            n = std::min(n, allowed - done);
        }
        const ssize_t w = ::pwrite(fd, data + done, n, static_cast<off_t>(done));
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(w);
    }
    return true;
}

// A new file in dir that nobody else sees until link() gives it a name.
class TempFile {
  public:
    TempFile(const fs::path& dir, const std::string& name) : dir_(dir), name_(name) {
#ifdef O_TMPFILE
        fd_ = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd_ >= 0) return;
#endif
        // No unnamed files here: a named one, which the next save removes
        // should this one be killed.
        for (int i = 0; i < 100 && fd_ < 0; ++i) {
            path_ = (dir / detail::tempName(name)).string();
            fd_ = ::open(path_.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
            if (fd_ < 0 && errno != EEXIST) break;
        }
        if (fd_ < 0) path_.clear();
    }
    ~TempFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int fd() const {
        return fd_;
    }
    bool valid() const {
        return fd_ >= 0;
    }

    // Gives the file a name in its folder (an unnamed one gets one of our
    // temporary names); false with errno set on failure.
    bool link(const std::string& wanted = std::string()) {
        if (!path_.empty() && wanted.empty()) return true;
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        for (int i = 0; i < 100; ++i) {
            const std::string to =
                wanted.empty() ? (dir_ / detail::tempName(name_)).string() : wanted;
            int rc = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW);
#ifdef AT_EMPTY_PATH
            if (rc != 0 && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0)
                rc = ::linkat(fd_, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH);
#endif
            if (rc == 0) {
                path_ = to;
                return true;
            }
            if (errno != EEXIST || !wanted.empty()) return false;
        }
        return false;
    }
    // After a rename the name is no longer ours to remove.
    void release() {
        path_.clear();
    }
    const std::string& path() const {
        return path_;
    }
    bool unnamed() const {
        return path_.empty();
    }
    int take() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    fs::path dir_;
    std::string name_;
    std::string path_;
    int fd_ = -1;
};

bool sameFile(int fd, const std::string& path) {
    struct stat a {};
    struct stat b {};
    return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// Our temporary files left beside the book by a save that was killed. Called
// under the book's lock, so no live save of this book owns one.
void removeStaleTemps(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string n = it->path().filename().string();
        if (!detail::isOurTempName(name, n)) continue;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            (st.st_uid == ::geteuid() || ::geteuid() == 0))
            ::unlink(it->path().c_str());
    }
}

bool inGroup(gid_t gid) {
    if (gid == ::getegid()) return true;
    const int n = ::getgroups(0, nullptr);
    if (n <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(n));
    const int got = ::getgroups(n, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[static_cast<std::size_t>(i)] == gid) return true;
    return false;
}

// Copies the extended attributes (ACLs among them) of path onto fd; false
// when one cannot be set.
bool copyAttributes(const std::string& path, int fd) {
#ifdef __linux__
    ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
    if (size <= 0) return size == 0 || errno == ENOTSUP || errno == ENOSYS;
    std::vector<char> names(static_cast<std::size_t>(size));
    size = ::listxattr(path.c_str(), names.data(), names.size());
    if (size < 0) return false;
    std::vector<char> value;
    for (const char* n = names.data(); n < names.data() + size; n += std::strlen(n) + 1) {
        const ssize_t len = ::getxattr(path.c_str(), n, nullptr, 0);
        if (len < 0) return false;
        value.resize(static_cast<std::size_t>(len) + 1);
        const ssize_t got = ::getxattr(path.c_str(), n, value.data(), value.size());
        if (got < 0 || ::fsetxattr(fd, n, value.data(), static_cast<std::size_t>(got), 0) != 0)
            return false;
    }
    return true;
#else
    (void)path;
    (void)fd;
    return true;
#endif
}

std::string failedText(const std::string& name, const std::string& what, int err) {
    return "Saving '" + name + "' failed (" + what + ": " + systemError(err) +
           "); the file was left as it was";
}

// The contents replaced where they are, for a file whose owner or links a
// rename would not keep.
void replaceInPlace(const std::string& path, const Place& at, const std::string& bytes,
                    const std::function<void()>& stillTheSame) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        throw Error("'" + at.name + "' cannot be saved (" + systemError(errno) +
                    "); nothing was changed");
    std::string old;
    {
        char buf[1 << 16];
        for (off_t off = 0;;) {
            const ssize_t n = ::pread(fd, buf, sizeof buf, off);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                const int err = errno;
                ::close(fd);
                throw Error(failedText(at.name, "reading", err));
            }
            if (n == 0) break;
            old.append(buf, static_cast<std::size_t>(n));
            off += n;
        }
    }
    // The backup, whole and on disk before the first byte of the book changes.
    const std::string backup = (at.dir / detail::backupName(at.name)).string();
    const int bfd = ::open(backup.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (bfd < 0) {
        const int err = errno;
        ::close(fd);
        if (err == EEXIST) throw Error(detail::backupLeft(at.name, detail::backupName(at.name)));
        throw Error(failedText(at.name, "making a backup copy", err));
    }
    if (!writeAllTo(bfd, old.data(), old.size(), false) || ::fsync(bfd) != 0) {
        const int err = errno;
        ::close(bfd);
        ::unlink(backup.c_str());
        ::close(fd);
        throw Error(failedText(at.name, "making a backup copy", err));
    }
    ::close(bfd);
    syncFolder(at.dir);
    if (hooks().beforeReplacing) hooks().beforeReplacing();
    if (stillTheSame) {
        try {
            stillTheSame();
        } catch (...) {
            ::close(fd);
            ::unlink(backup.c_str());
            throw;
        }
    }

    if (writeAllTo(fd, bytes.data(), bytes.size(), true) &&
        ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0) {
        ::close(fd);
        ::unlink(backup.c_str());
        syncFolder(at.dir);
        return;
    }
    const int err = errno;
    // Put the former contents back; the backup stays should that fail too.
    if (writeAllTo(fd, old.data(), old.size(), false) &&
        ::ftruncate(fd, static_cast<off_t>(old.size())) == 0 && ::fsync(fd) == 0) {
        ::close(fd);
        ::unlink(backup.c_str());
        throw Error(failedText(at.name, "writing", err));
    }
    ::close(fd);
    throw Error("Saving '" + at.name + "' failed (writing: " + systemError(err) +
                "); its former contents are kept in '" + detail::backupName(at.name) + "'");
}

// Why our lock file cannot be made beside the file, as the error to throw.
BookRefusedError cannotLock(const Place& at, int err) {
    if (err == ENOENT || err == ENOTDIR)
        return BookRefusedError("The folder '" + at.dir.string() + "' does not exist");
    if (err == EACCES || err == EPERM || err == EROFS)
        return BookRefusedError("The folder '" + at.dir.string() + "' is read-only; '" + at.name +
                                "' cannot be saved there");
    return BookRefusedError("'" + at.name + "' cannot be saved: its lock file '" +
                            detail::lockFileName(at.name) + "' cannot be made (" +
                            systemError(err) + "); nothing was written");
}

// Our lock file, made to appear whole and already held, or not at all: its
// descriptor, or -1 when a lock file is there already.
int createLockFile(const Place& at, const std::string& lockPath, const std::string& line) {
    TempFile mine(at.dir, detail::lockFileName(at.name));
    if (!mine.valid()) throw cannotLock(at, errno);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::flock(mine.fd(), LOCK_EX) != 0 || ::fchmod(mine.fd(), 0644 & ~mask) != 0 ||
        !writeAllTo(mine.fd(), line.data(), line.size(), false))
        throw cannotLock(at, errno);
    bool linked = false;
    if (!mine.unnamed()) {
        linked = ::link(mine.path().c_str(), lockPath.c_str()) == 0;
    } else if ((linked = mine.link(lockPath))) {
        mine.release();
    }
    const int err = errno;
    if (linked) return mine.take();
    if (err != EEXIST) throw cannotLock(at, err);
    return -1;
}

// What a lock file found in place is: gone meanwhile, left by a killed save
// (and taken over: ours now), or held by a live save. Another program's is
// refused.
enum class FoundLock { Gone, TakenOver, Held };

FoundLock takeOverLockFile(const Place& at, const std::string& lockPath, const std::string& line,
                           int& handle) {
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) return FoundLock::Gone;
        std::string text;
        readSmallFile(lockPath, text);
        throw BookRefusedError(
            detail::inUseByProgram(at.name, detail::lockFileName(at.name), text));
    }
    std::string text;
    readSmallFile(lockPath, text);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        if (!text.empty() && !detail::isOurLockLine(text))
            throw BookRefusedError(
                detail::inUseByProgram(at.name, detail::lockFileName(at.name), text));
        return FoundLock::Held;
    }
    if (!sameFile(fd, lockPath)) {  // removed meanwhile
        ::close(fd);
        return FoundLock::Gone;
    }
    char buf[4096];
    const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
    text.assign(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    if (!detail::isOurLockLine(text)) {
        ::close(fd);
        throw BookRefusedError(
            detail::inUseByProgram(at.name, detail::lockFileName(at.name), text));
    }
    // Left by a save that was killed: ours now.
    if (::ftruncate(fd, 0) != 0 || !writeAllTo(fd, line.data(), line.size(), false)) {
        const int err = errno;
        ::close(fd);
        throw cannotLock(at, err);
    }
    handle = fd;
    return FoundLock::TakenOver;
}

}  // namespace

SaveLock::SaveLock(const std::string& path, const std::string& givenPath) {
    const Place at = placeOf(path);
    detail::refuseForeignLockFiles({path, givenPath == path ? std::string() : givenPath},
                                   readSmallFile);
    lockPath_ = (at.dir / detail::lockFileName(at.name)).string();
    const std::string line = detail::lockLine();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(hooks().lockWaitMs);
    for (;;) {
        if (const int fd = createLockFile(at, lockPath_, line); fd >= 0) {
            handle_ = fd;
            break;
        }
        // A lock file is there: a live save's, one left by a killed save, or
        // another program's.
        int fd = -1;
        const FoundLock found = takeOverLockFile(at, lockPath_, line, fd);
        if (found == FoundLock::TakenOver) {
            handle_ = fd;
            break;
        }
        if (found == FoundLock::Gone) continue;
        waited_ = true;
        if (std::chrono::steady_clock::now() >= deadline)
            throw BookRefusedError(detail::inUseByRankora(at.name));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    removeStaleTemps(at.dir, at.name);
}

SaveLock::~SaveLock() {
    if (handle_ < 0) return;
    const int fd = static_cast<int>(handle_);
    // Removed while still held, so a save waiting for it finds it gone.
    if (sameFile(fd, lockPath_)) ::unlink(lockPath_.c_str());
    ::close(fd);
}

void checkTarget(const std::string& path, bool mayExist) {
    const Place at = placeOf(path);
    std::error_code ec;
    if (!fs::is_directory(at.dir, ec))
        throw Error("The folder '" + at.dir.string() + "' does not exist");
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (!mayExist)
            throw Error("The file '" + path +
                        "' exists already; choose another name or confirm replacing it");
        if (!S_ISREG(st.st_mode)) throw Error("'" + path + "' is not a regular file");
        if (!hasWriteBits(st.st_mode) || ::access(path.c_str(), W_OK) != 0)
            throw BookRefusedError("The workbook '" + at.name +
                                   "' is read-only; nothing was written");
        const std::string backup = (at.dir / detail::backupName(at.name)).string();
        if (::access(backup.c_str(), F_OK) == 0)
            throw Error(detail::backupLeft(at.name, detail::backupName(at.name)));
    }
    struct stat ds {};
    if (::stat(at.dir.c_str(), &ds) != 0 || !hasWriteBits(ds.st_mode) ||
        ::access(at.dir.c_str(), W_OK | X_OK) != 0)
        throw BookRefusedError("The folder '" + at.dir.string() + "' is read-only; '" + at.name +
                               "' cannot be saved there");
}

void writeFileReplacing(const std::string& path, const std::string& bytes,
                        const std::function<void()>& stillTheSame) {
    const Place at = placeOf(path);
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    // A rename keeps neither the links nor an owner we cannot give the new file.
    const bool rootUser = ::geteuid() == 0;
    if (exists && (st.st_nlink > 1 || hooks().forceInPlace ||
                   (!rootUser && (st.st_uid != ::geteuid() || !inGroup(st.st_gid))))) {
        replaceInPlace(path, at, bytes, stillTheSame);
        return;
    }

    TempFile tmp(at.dir, at.name);
    if (!tmp.valid())
        throw Error("'" + at.name + "' cannot be saved in '" + at.dir.string() + "' (" +
                    systemError(errno) + "); nothing was changed");
    const auto fail = [&](const std::string& what, int err) {
        throw Error(failedText(at.name, what, err));
    };
    if (!writeAllTo(tmp.fd(), bytes.data(), bytes.size(), true)) fail("writing", errno);
    if (exists) {
        // Owner and group first: changing them clears set-id bits of the mode.
        if (::fchown(tmp.fd(), st.st_uid, st.st_gid) != 0 || !copyAttributes(path, tmp.fd())) {
            tmp.close();
            replaceInPlace(path, at, bytes, stillTheSame);
            return;
        }
        if (::fchmod(tmp.fd(), st.st_mode & 07777) != 0) fail("setting its permissions", errno);
        // An ACL set above has set the mode it implies; the mode wins where
        // they differ, as it does for the file itself.
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(tmp.fd(), 0666 & ~mask) != 0) fail("setting its permissions", errno);
    }
    if (::fsync(tmp.fd()) != 0) fail("flushing", errno);
    if (hooks().beforeReplacing) hooks().beforeReplacing();
    if (stillTheSame) stillTheSame();
    if (!tmp.link()) fail("naming", errno);
    if (!tmp.close()) fail("closing", errno);
    if (::rename(tmp.path().c_str(), path.c_str()) != 0) fail("renaming", errno);
    tmp.release();
    // Make the rename itself durable.
    syncFolder(at.dir);
}

}  // namespace rankora::files
