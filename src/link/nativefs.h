#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// File names as the program holds them, UTF-8 text, meeting the file system.
// On Linux a file name is bytes and these are plain conversions; on Windows the
// file system speaks UTF-16, so every name goes through the wide ("W") forms
// of the Windows API, and names outside the ANSI code page survive.
namespace rankora {

// The path of a UTF-8 file name, and the UTF-8 text of a path (or of a part
// of one: filename(), extension(), parent_path()).
std::filesystem::path pathFromUtf8(std::string_view utf8);
std::string utf8FromPath(const std::filesystem::path& path);

// std::fopen for a UTF-8 file name.
std::FILE* openFileUtf8(const std::string& utf8Path, const char* mode);

// What tells whether a file changed since it was read: its size, the time of
// its last change (in 100 ns or 1 ns ticks), its identity on its volume and
// the volume's (device and inode). Size -1 when the file cannot be looked at.
struct FileStamp {
    std::int64_t size = -1;
    std::int64_t modified = 0;
    std::uint64_t identity = 0;
    std::uint64_t volume = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp fileStamp(const std::string& utf8Path);

// The command-line arguments as UTF-8 (on Windows taken from the wide command
// line, since argv holds them in the ANSI code page).
std::vector<std::string> utf8Arguments(int argc, char** argv);

// Standard output and error carry UTF-8 bytes as written, without a
// translation of line ends (so the output is the same on every system), and a
// Windows console shows them as UTF-8 while the program runs; its code page is
// as it was again when the program ends.
void useUtf8StandardStreams();

}  // namespace rankora
