#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/backend.h"
#include "link/cellvalue.h"

// Writing .xlsx packages: a block of cells into one sheet of an existing
// package, changing only the parts that must follow, and the empty package of
// a new book.
namespace rankora::files {

class ZipReader;

struct SheetWrite {
    std::vector<std::string> newSheets;  // sheets to append to the package, in order
    std::string sheet;                   // the sheet written into: an existing one or a new one
    CellRange range;
    const ValueBlock* values = nullptr;
    std::string formatCode = "0.000";  // the number format, in the file's notation
    // The parts' number formats, wrapped areas and column widths, when
    // given. A sheet that has widths of its own (<cols>) keeps them.
    const BlockFormat* look = nullptr;
    bool bookHasFormulas = false;           // formulas elsewhere may depend on the cells written
    const SheetPicture* picture = nullptr;  // also placed on the sheet written, when given
    // The target sheet's part (named targetPart) as inflated already, when a
    // read kept it: taken by the write, which then need not inflate it again.
    std::string* targetXml = nullptr;
    std::string targetPart;
};

// The package with the block written. Everything that must be refused
// (cutting merged cells, a table, a shared or array formula) is refused here,
// before any byte goes to disk.
std::string updateXlsx(ZipReader& original, const SheetWrite& write);

// A package with these empty worksheets, the one at index active selected.
std::string emptyXlsx(const std::vector<std::string>& sheetNames, std::size_t active);

// The file-system side of saving.
//
// SaveLock holds a workbook for the whole of one save (the check whether it
// changed, the read, the write and the replacement). It creates the
// LibreOffice-style lock file ".~lock.NAME#" beside the file, so a
// LibreOffice user sees the book in use, and holds it with an advisory lock,
// so another Rankora saving the same book waits (at most a few seconds) or
// fails with an "in use" error. A lock file of another program (Excel's
// "~$NAME", LibreOffice's ".~lock.NAME#"), beside the file or beside the
// name the user gave when that is a symbolic link, refuses the save. Our
// lock file is removed when the lock ends; one left by a killed save is
// taken over by the next.
//
// checkTarget refuses, before anything is written, a read-only file or
// folder, a missing folder, and an existing file when mayExist is false.
// writeFileReplacing puts the bytes in the file's place so that a failure
// leaves what was there: written beside it (as an unnamed file where the
// system has them) and renamed over it, keeping its owner, group, mode and
// extended attributes (ACLs); where the owner cannot be kept or the file has
// several names (hard links), the contents are replaced in place through a
// backup copy "NAME.rankora-backup" beside it, which a crash leaves behind.
class SaveLock {
  public:
    // path: the file saved (absolute, links resolved); givenPath: the name
    // the user gave for it, when it differs.
    explicit SaveLock(const std::string& path, const std::string& givenPath = std::string());
    ~SaveLock();
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;
    // True when another Rankora held the book and this one waited for it.
    bool waited() const { return waited_; }

  private:
    std::string lockPath_;
    std::intptr_t handle_ = -1;
    bool waited_ = false;
};

//
// stillTheSame, when given, runs just before the new bytes take the file's
// place (before the rename, or before the contents are replaced in place):
// it throws when the file there is no longer the one that was read, and the
// save then leaves it as it is.
void checkTarget(const std::string& path, bool mayExist);
void writeFileReplacing(const std::string& path, const std::string& bytes,
                        const std::function<void()>& stillTheSame = {});

// The file a path names once its symbolic links are followed (also to a
// target that does not exist yet), as an absolute path with the folder's
// links resolved too. Throws rankora::Error for links that form a loop.
std::string followLinks(const std::string& path);

// A file that is not a workbook (a picture) written as a book is saved,
// without the lock: a symbolic link at path is kept and the file it leads to
// written (made when missing) by writeFileReplacing; a device or a pipe,
// which cannot be replaced, is written into. Throws rankora::Error naming
// the file and the system's reason (a full disk among them).
void writeFileThroughLinks(const std::string& path, const std::string& bytes);

namespace testing {
// Makes file writes fail as a full disk would after this many bytes; -1 ends it.
void failWritesAfter(std::int64_t bytes);
// How long a save waits for another Rankora's lock, in milliseconds.
void setLockWait(int milliseconds);
// Saves as if the owner of the file could not be kept (in place).
void forceInPlace(bool on);
// Calls the function once the new bytes are ready to take the file's place
// (for an in-place save: once the backup copy is made); nullptr ends it.
void beforeReplacing(void (*hook)());
}  // namespace testing

}  // namespace rankora::files
