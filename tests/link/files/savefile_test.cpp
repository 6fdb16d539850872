// Saving a workbook file on POSIX systems: the lock held during a save, the
// owner, group, mode, attributes and links of the file kept, and nothing of a
// killed save left behind for good.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>

#include "core/error.h"
#include "link/files/filesbackend.h"
#include "link/files/xlsxwrite.h"
#include "link/files/xmlutil.h"
#include "testutil.h"

namespace rankora {
namespace {

namespace fs = std::filesystem;
using testing::num;
using testing::ScratchDir;

CellRange ref(const char* r) {
    CellRange range;
    if (!files::parseRangeRef(r, range)) throw std::runtime_error(r);
    return range;
}

DenseValueBlock one(const CellValue& v) {
    DenseValueBlock b(1, 1);
    b.set(1, 1, v);
    return b;
}

// Writes value into A1 of the sheet Input of the book at path (as opened by
// that name).
void save(const std::string& path, double value) {
    FilesBackend b;
    b.openFile(path);
    b.activateSheet("Input");
    b.writeRange(ref("A1"), one(num(value)), "0.000");
}

CellValue a1(const std::string& path) {
    FilesBackend b;
    b.openFile(path);
    b.activateSheet("Input");
    return b.readRange(ref("A1")).at(1, 1);
}

std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

// Runs the save in a child process that is killed at the hook.
void saveKilledAt(const std::string& path) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        files::testing::beforeReplacing([] { ::raise(SIGKILL); });
        try {
            save(path, 13);
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST(SavingAWorkbook, LockFilesOfOtherProgramsRefuseTheSave) {
    struct Case {
        const char* name;
        bool viaLink;         // the book is opened by a symbolic link in another folder
        bool besideLink;      // the lock file lies beside the link, not the book
        const char* content;  // the lock file's text
        const char* message;
    };
    const std::vector<Case> cases = {
        {"LibreOffice's, beside the book", false, false,
         "Jane Doe,jane,pc7,16.12.2026 09:30,file:///home/jane/.config/libreoffice/4;",
         "is in use: it is open in another spreadsheet program (by Jane Doe on pc7 since "
         "16.12.2026 09:30) (its lock file '.~lock.handmade.xlsx#'"},
        {"LibreOffice's, beside the link", true, true,
         ",jane,pc7,16.12.2026 09:30,file:///home/jane/.config/libreoffice/4;",
         "(by jane on pc7 since 16.12.2026 09:30) (its lock file '.~lock.link.xlsx#'"},
        {"unreadable text beside the link", true, true, "x", "its lock file '.~lock.link.xlsx#'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        fs::create_directories(dir.path() / "books");
        fs::create_directories(dir.path() / "links");
        const std::string book = (dir.path() / "books" / "handmade.xlsx").string();
        fs::copy_file(testing::fixture("handmade.xlsx"), book);
        const std::string link = (dir.path() / "links" / "link.xlsx").string();
        fs::create_symlink(book, link);
        const std::string opened = c.viaLink ? link : book;
        const std::string lock = c.besideLink
                                     ? (dir.path() / "links" / ".~lock.link.xlsx#").string()
                                     : (dir.path() / "books" / ".~lock.handmade.xlsx#").string();
        FilesBackend b;
        b.openFile(opened);
        b.activateSheet("Input");
        testing::writeAll(lock, c.content);
        const std::string bytes = testing::readAll(book);
        const std::string e = errorOf([&] { b.writeRange(ref("A1"), one(num(5)), "0.000"); });
        EXPECT_NE(e.find(c.message), std::string::npos) << e;
        EXPECT_TRUE(testing::readAll(book) == bytes);
        const std::vector<std::string> left =
            c.besideLink ? std::vector<std::string>{"handmade.xlsx"}
                         : std::vector<std::string>{".~lock.handmade.xlsx#", "handmade.xlsx"};
        EXPECT_EQ(namesIn(dir.path() / "books"), left);
        EXPECT_EQ(testing::readAll(lock), c.content);
    }
}

// A link that leads nowhere yet, named as a new book, gets its target made
// (as a text editor does); the link stays a link. Links in a loop are named
// as such.
TEST(SavingAWorkbook, ALinkToAFileNotMadeYetGetsItsTargetMade) {
    ScratchDir dir;
    fs::create_directories(dir.path() / "books");
    const std::string link = dir / "d.xlsx";
    fs::create_symlink(fs::path("books") / "target.xlsx", link);
    FilesBackend b;
    b.addBook();
    b.setNewBookPath(b.activeBook(), link);
    b.writeRange(ref("B2"), one(num(6)), "0.000");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(namesIn(dir.path() / "books"), std::vector<std::string>{"target.xlsx"});
    FilesBackend read;
    read.openFile(link);
    EXPECT_EQ(read.readRange(ref("B2")).at(1, 1), num(6));

    fs::create_symlink("loop2.xlsx", dir / "loop1.xlsx");
    fs::create_symlink("loop1.xlsx", dir / "loop2.xlsx");
    const std::string loop = "The symbolic links of '" + dir / "loop1.xlsx" + "' form a loop";
    FilesBackend other;
    EXPECT_NE(errorOf([&] { other.openFile(dir / "loop1.xlsx"); }).find(loop), std::string::npos);
    other.addBook();
    EXPECT_NE(
        errorOf([&] { other.setNewBookPath(other.activeBook(), dir / "loop1.xlsx"); }).find(loop),
        std::string::npos);
}

// Another program that saves its own copy (a new file renamed over the
// book) while this save runs: the check just before the new bytes take the
// book's place sees another file there and refuses, leaving that program's
// book, by the rename and by the in-place way. A new book made meanwhile by
// another program is not replaced either.
std::string g_replacedPath;

TEST(SavingAWorkbook, ABookReplacedDuringTheSaveIsKept) {
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "by a rename");
        ScratchDir dir;
        const std::string path = dir.copy("handmade.xlsx");
        g_replacedPath = path;
        FilesBackend b;
        b.openFile(path);
        b.activateSheet("Input");
        files::testing::forceInPlace(inPlace);
        files::testing::beforeReplacing([] {
            const std::string editor = g_replacedPath + ".editor";
            fs::copy_file(testing::fixture("openpyxl.xlsx"), editor);
            fs::rename(editor, g_replacedPath);
        });
        std::string e;
        try {
            b.writeRange(ref("A1"), one(num(5)), "0.000");
            e = "no error";
        } catch (const WorkbookChangedError& error) {
            e = error.what();
        } catch (const Error& error) {
            e = std::string("not a WorkbookChangedError: ") + error.what();
        }
        files::testing::beforeReplacing(nullptr);
        files::testing::forceInPlace(false);
        EXPECT_NE(e.find("'handmade.xlsx' changed on disk since it was read"), std::string::npos)
            << e;
        EXPECT_TRUE(testing::readAll(path) ==
                    testing::readAll(testing::fixture("openpyxl.xlsx").string()));
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"handmade.xlsx"});
    }

    ScratchDir dir;
    g_replacedPath = dir / "new.xlsx";
    FilesBackend b;
    b.addBook();
    b.setNewBookPath(b.activeBook(), g_replacedPath);
    files::testing::beforeReplacing(
        [] { fs::copy_file(testing::fixture("openpyxl.xlsx"), g_replacedPath); });
    const std::string e = errorOf([&] { b.writeRange(ref("A1"), one(num(5)), "0.000"); });
    files::testing::beforeReplacing(nullptr);
    EXPECT_NE(e.find("another program made it while this save ran"), std::string::npos) << e;
    EXPECT_TRUE(testing::readAll(g_replacedPath) ==
                testing::readAll(testing::fixture("openpyxl.xlsx").string()));
}

std::string g_lockSeen;

TEST(SavingAWorkbook, HoldsALockFileThatLibreOfficeReads) {
    ScratchDir dir;
    const std::string path = dir.copy("handmade.xlsx");
    static std::string lockPath;
    lockPath = dir / ".~lock.handmade.xlsx#";
    files::testing::beforeReplacing([] { g_lockSeen = testing::readAll(lockPath); });
    save(path, 1);
    files::testing::beforeReplacing(nullptr);
    // LibreOffice's five fields: name, user, host, date, profile; and a ';'.
    EXPECT_TRUE(std::regex_match(
        g_lockSeen,
        std::regex("[^,;]+,[^,;]+,[^,;]+,[0-9]{2}\\.[0-9]{2}\\.[0-9]{4} [0-9]{2}:[0-9]{2},"
                   "rankora:[0-9]+;")))
        << g_lockSeen;
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"handmade.xlsx"});
}

TEST(SavingAWorkbook, AnotherSaveInProgressMakesThisOneWaitThenSayInUse) {
    ScratchDir dir;
    const std::string path = dir.copy("handmade.xlsx");
    FilesBackend b;
    b.openFile(path);
    b.activateSheet("Input");
    const std::string bytes = testing::readAll(path);
    files::testing::setLockWait(200);
    {
        const files::SaveLock other(path);
        const auto start = std::chrono::steady_clock::now();
        const std::string e = errorOf([&] { b.writeRange(ref("A1"), one(num(5)), "0.000"); });
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
        EXPECT_NE(e.find("'handmade.xlsx' is in use: another Rankora is saving into it"),
                  std::string::npos)
            << e;
        EXPECT_TRUE(testing::readAll(path) == bytes);
    }
    files::testing::setLockWait(10000);
    b.writeRange(ref("A1"), one(num(5)), "0.000");
    EXPECT_EQ(a1(path), num(5));
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"handmade.xlsx"});
}

TEST(SavingAWorkbook, AKilledSaveLeavesNothingTheNextSaveKeeps) {
    ScratchDir dir;
    const std::string path = dir.copy("handmade.xlsx");
    const std::string bytes = testing::readAll(path);
    saveKilledAt(path);
    EXPECT_TRUE(testing::readAll(path) == bytes);
    // Only our lock file stays, for the next save to take over.
    EXPECT_EQ(namesIn(dir.path()),
              (std::vector<std::string>{".~lock.handmade.xlsx#", "handmade.xlsx"}));
    // Where there are no unnamed files, a temporary file of ours may be left:
    // made here as such a save would leave it, with another that only looks alike.
    testing::writeAll(dir / ".handmade.xlsx.rankora-Ab12Cd", "stale");
    testing::writeAll(dir / ".handmade.xlsx.rankora-Ab12Cd.keep", "not ours");
    save(path, 7);
    EXPECT_EQ(a1(path), num(7));
    EXPECT_EQ(namesIn(dir.path()),
              (std::vector<std::string>{".handmade.xlsx.rankora-Ab12Cd.keep", "handmade.xlsx"}));
}

// A folder this user may not write (checked as another user when the tests
// run as root) is named as read-only before anything is made in it.
TEST(SavingAWorkbook, AFolderThatCannotBeWrittenIsNamed) {
    ScratchDir dir;
    const std::string path = dir.copy("handmade.xlsx");
    ::chmod(path.c_str(), 0666);
    ::chmod(dir.path().c_str(), 0555);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        const std::string e = errorOf([&] { save(path, 2); });
        ::_exit(e.find("is read-only; 'handmade.xlsx' cannot be saved there") != std::string::npos
                    ? 0
                    : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"handmade.xlsx"});
}

TEST(SavingAWorkbook, KeepsOwnerGroupModeAndAttributes) {
    ScratchDir dir;
    const std::string path = dir.copy("handmade.xlsx");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
    }
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const bool attrs = ::setxattr(path.c_str(), "user.rankora", "kept", 4, 0) == 0;
    save(path, 3);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    if (attrs) {
        char value[16] = {};
        EXPECT_EQ(::getxattr(path.c_str(), "user.rankora", value, sizeof value), 4);
        EXPECT_STREQ(value, "kept");
    }
    EXPECT_EQ(a1(path), num(3));
}

TEST(SavingAWorkbook, LinksAndOwnersARenameWouldLoseAreKeptInPlace) {
    struct Case {
        const char* name;
        bool hardLink;
        bool foreignOwner;  // an owner this user cannot give a new file
    };
    for (const Case& c :
         std::vector<Case>{{"two names", true, false}, {"another owner", false, true}}) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string path = dir.copy("handmade.xlsx");
        const std::string other = dir / "other.xlsx";
        if (c.hardLink) {
            ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
        }
        files::testing::forceInPlace(c.foreignOwner);
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        save(path, 4);
        files::testing::forceInPlace(false);
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_nlink, before.st_nlink);
        EXPECT_EQ(a1(path), num(4));
        if (c.hardLink) {
            EXPECT_TRUE(testing::readAll(other) == testing::readAll(path));
        }
        EXPECT_EQ(namesIn(dir.path()).size(), c.hardLink ? 2u : 1u);
    }
}

TEST(SavingAWorkbook, AFailedOrKilledInPlaceSaveLeavesTheBookOrItsBackup) {
    ScratchDir dir;
    const std::string path = dir.copy("handmade.xlsx");
    const std::string bytes = testing::readAll(path);
    files::testing::forceInPlace(true);
    // A full disk halfway: the former contents are put back.
    files::testing::failWritesAfter(1000);
    const std::string e = errorOf([&] { save(path, 8); });
    files::testing::failWritesAfter(-1);
    EXPECT_NE(e.find("No space left on device"), std::string::npos) << e;
    EXPECT_NE(e.find("left as it was"), std::string::npos) << e;
    EXPECT_TRUE(testing::readAll(path) == bytes);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"handmade.xlsx"});
    // Killed once the backup is made: the backup holds the book, and the
    // next save will not go on over it.
    saveKilledAt(path);
    files::testing::forceInPlace(false);
    EXPECT_TRUE(testing::readAll(dir / "handmade.xlsx.rankora-backup") == bytes);
    const std::string left = errorOf([&] { save(path, 9); });
    EXPECT_NE(left.find("A save of 'handmade.xlsx' was interrupted: the copy of its former "
                        "contents 'handmade.xlsx.rankora-backup' lies beside it"),
              std::string::npos)
        << left;
    fs::remove(dir / "handmade.xlsx.rankora-backup");
    save(path, 9);
    EXPECT_EQ(a1(path), num(9));
}

}  // namespace
}  // namespace rankora
