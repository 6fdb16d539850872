// Workbook files on Windows: names outside the ANSI code page and paths with
// a drive letter and backslashes (the wide API throughout), delimited text
// with CRLF line ends, and replacing a workbook that another program holds
// open. Built into the Windows test program only.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/error.h"
#include "link/files/filesbackend.h"
#include "link/nativefs.h"
#include "testutil.h"

namespace rankora {
namespace {

namespace fs = std::filesystem;
using testing::num;
using testing::ScratchDir;
using testing::text;

// The UTF-8 text of a path, as the program holds file names.
std::string utf8Path(const fs::path& p) {
    return utf8FromPath(p);
}

std::size_t filesIn(const fs::path& dir) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator{}));
}

TEST(WindowsFiles, NamesOutsideTheCodePageOnADriveLetterPath) {
    ScratchDir dir;
    // C:\users\...\Temp\rankora-files-...\Ergebnisse – Müller 数据.xlsx
    const fs::path book = dir.path() / fs::path(L"Ergebnisse \u2013 M\u00fcller \u6570\u636e.xlsx");
    const std::string bookText = utf8Path(book);
    ASSERT_EQ(bookText.substr(1, 2), ":\\") << bookText;

    FilesBackend out;
    out.addBook();
    out.setNewBookPath(out.activeBook(), bookText);
    DenseValueBlock block(1, 2);
    block.set(1, 1,
              text("Gr\xC3\xB6\xC3\x9F"
                   "e"));
    block.set(1, 2, num(2.5));
    out.writeRange(CellRange{1, 2, 1, 1}, block, "0,000");
    EXPECT_EQ(out.activeBook(),
              "Ergebnisse \xE2\x80\x93 M\xC3\xBCller \xE6\x95\xB0\xE6\x8D\xAE.xlsx");
    // The file has its name on disk, as the wide API shows it.
    ASSERT_TRUE(fs::exists(book));
    EXPECT_EQ(filesIn(dir.path()), 1u);

    FilesBackend in;
    in.openFile(bookText);
    EXPECT_EQ(in.books(), std::vector<std::string>{out.activeBook()});
    const DenseValueBlock back = in.readRange(CellRange{1, 2, 1, 1});
    EXPECT_EQ(back.at(1, 1), block.at(1, 1));
    EXPECT_EQ(back.at(1, 2), block.at(1, 2));

    // Written into again in place, under the same name.
    block.set(1, 2, num(3.5));
    in.writeRange(CellRange{1, 2, 1, 1}, block, "0.000");
    EXPECT_EQ(filesIn(dir.path()), 1u);
    FilesBackend again;
    again.openFile(bookText);
    EXPECT_EQ(again.readRange(CellRange{2, 2, 1, 1}).at(1, 1), num(3.5));
}

TEST(WindowsFiles, DelimitedTextWithCrlfAndANonAsciiName) {
    ScratchDir dir;
    const fs::path csv = dir.path() / fs::path(L"Tabelle \u00e4.csv");
    std::ofstream(csv, std::ios::binary) << "id;a;b\r\nx;1,5;2\r\ny;2;1\r\n";
    FilesBackend b;
    b.openFile(utf8Path(csv));
    EXPECT_EQ(b.activeSheet(), "Tabelle \xC3\xA4");
    const DenseValueBlock cells = b.readRange(b.usedRange());
    ASSERT_EQ(cells.rows(), 3);
    ASSERT_EQ(cells.cols(), 3);
    EXPECT_EQ(cells.at(1, 3), text("b"));  // no carriage return left in a field
    EXPECT_EQ(cells.at(2, 2), text("1,5"));
    EXPECT_EQ(cells.at(3, 3), text("1"));
}

TEST(WindowsFiles, WorkbookHeldOpenElsewhereIsNotReplaced) {
    ScratchDir dir;
    const std::string path = dir.copy("handmade.xlsx");
    const std::string before = testing::readAll(path);
    FilesBackend b;
    b.openFile(path);
    b.activateSheet("Input");
    DenseValueBlock block(1, 1);
    block.set(1, 1, text("new"));

    // As Excel holds an open workbook: others may read it, not write or delete it.
    const HANDLE held = ::CreateFileW(pathFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    try {
        b.writeRange(CellRange{8, 8, 1, 1}, block, "0.000");
        ADD_FAILURE() << "written over a file held open";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("is open in another program"), std::string::npos)
            << e.what();
    }
    ::CloseHandle(held);
    EXPECT_TRUE(testing::readAll(path) == before) << "the file changed";
    EXPECT_EQ(filesIn(dir.path()), 1u) << "a temporary file was left";

    // A program that lets others replace the file (as a viewer that shares
    // deletion does) does not stand in the way.
    const HANDLE shared = ::CreateFileW(pathFromUtf8(path).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(shared, INVALID_HANDLE_VALUE);
    b.writeRange(CellRange{8, 8, 1, 1}, block, "0.000");
    ::CloseHandle(shared);
    FilesBackend check;
    check.openFile(path);
    check.activateSheet("Input");
    EXPECT_EQ(check.readRange(CellRange{8, 8, 1, 1}).at(1, 1), text("new"));
    EXPECT_EQ(filesIn(dir.path()), 1u);
}

}  // namespace
}  // namespace rankora
