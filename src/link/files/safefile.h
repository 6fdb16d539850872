#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the POSIX and the Windows way of saving share: the lock file's line,
// the texts of the refusals, the names of our own files beside a workbook,
// and the test hooks. Internal to the files backend.
namespace rankora::files::detail {

// The settings the test hooks change.
struct SaveHooks {
    std::int64_t failAfter = -1;  // bytes written before a simulated full disk
    int lockWaitMs = 10000;       // how long to wait for another Rankora's lock
    bool forceInPlace = false;
    void (*beforeReplacing)() = nullptr;
};
SaveHooks& hooks();

// ".~lock.NAME#", the name LibreOffice gives the lock file of NAME.
std::string lockFileName(const std::string& name);
// The line of our lock file, in LibreOffice's format
// "name,user,host,date,profile;", the profile field marking it as ours.
std::string lockLine();
// Whether a lock file's text is one of ours (a whole line, not a LibreOffice one).
bool isOurLockLine(const std::string& text);
// "user on host since date", from a lock file's text when it has those fields.
std::string lockHolder(const std::string& text);

// The refusals.
std::string inUseByProgram(const std::string& name, const std::string& lockName,
                           const std::string& text);
std::string inUseByRankora(const std::string& name);
std::string backupLeft(const std::string& name, const std::string& backup);

// The lock files of other programs to look for beside each of these paths
// (the file and the name the user gave): Excel's "~$NAME" and LibreOffice's
// ".~lock.NAME#" when it is not one of ours. Throws the "in use" refusal.
// readFile gives a file's text, or false when it is not there.
void refuseForeignLockFiles(const std::vector<std::string>& paths,
                            bool (*readFile)(const std::string& path, std::string& text));

// "NAME.rankora-backup": the copy of the former contents kept during an
// in-place save.
std::string backupName(const std::string& name);
// Whether a file name is one of our temporary files for NAME,
// ".NAME.rankora-XXXXXX".
bool isOurTempName(const std::string& name, const std::string& candidate);
// A fresh temporary name for NAME, with six random letters and digits.
std::string tempName(const std::string& name);

}  // namespace rankora::files::detail
