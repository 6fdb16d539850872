#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "../testpicture.h"
#include "link/cellvalue.h"

// Helpers of the workbook-files tests: fixture paths, scratch folders, and a
// look at the raw entries of a zip package.
namespace rankora::testing {

inline std::filesystem::path fixture(const std::string& name) {
    return std::filesystem::path(RANKORA_FILES_FIXTURES) / name;
}

// A fresh folder under the system's temporary folder, removed at the end.
class ScratchDir {
  public:
    ScratchDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("rankora-files-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    // A copy of a fixture in this folder.
    std::string copy(const std::string& fixtureName) const {
        const auto to = path_ / fixtureName;
        std::filesystem::copy_file(fixture(fixtureName), to,
                                   std::filesystem::copy_options::overwrite_existing);
        return to.string();
    }

  private:
    std::filesystem::path path_;
};

inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

struct ZipEntry {
    std::string raw;   // compressed bytes as stored
    std::string data;  // uncompressed
    std::uint32_t crc = 0;
    std::uint16_t method = 0;
};

// Every entry of a package, in order of the names.
std::map<std::string, ZipEntry> zipEntries(const std::string& path);
// The entry names in the package's own order.
std::vector<std::string> zipOrder(const std::string& path);

// A package made of these entries, deflated.
std::string makeZip(const std::vector<std::pair<std::string, std::string>>& entries);

// A package of these entries deflated by libzip itself at zlib's best level,
// as a zip bomb's maker would: the program's own writer deflates large
// entries at the fastest level, whose ratio stays below a bomb's.
std::string bestDeflatedZip(const std::vector<std::pair<std::string, std::string>>& entries);

// The package at path with these entries' contents replaced (deflated).
void replaceEntries(const std::string& path,
                    const std::vector<std::pair<std::string, std::string>>& replacements);

// A package of these entries stored as they are, in this order, names
// repeated if they are given twice (which libzip refuses to write). The
// last entry's headers claim lastClaimsMore bytes beyond its data (a damaged
// package whose last entry runs past the end of the file).
std::string storedZip(const std::vector<std::pair<std::string, std::string>>& entries,
                      std::uint32_t lastClaimsMore = 0);

// An .xlsx package of these worksheet parts (xl/worksheets/sheet1.xml, ...),
// listed as the sheets S1, S2, ... unless sheets gives the workbook part's
// <sheet> elements (relationship ids rId1, rId2, ... name the parts).
std::string xlsxPackage(const std::vector<std::string>& sheetParts,
                        const std::string& sheets = std::string());
// An .ods package with this content.xml.
std::string odsPackage(const std::string& content);

// A workbook as libxlsxwriter writes it with a line chart at D2 of its one
// worksheet "Data", so that the sheet has a drawing already.
void writeBookWithChart(const std::string& path);

inline CellValue num(double v) {
    return CellValue::makeNumber(v);
}
inline CellValue text(std::string s) {
    return CellValue::makeText(std::move(s));
}

}  // namespace rankora::testing
