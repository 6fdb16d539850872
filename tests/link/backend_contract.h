#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "link/backend.h"
#include "link/cellvalue.h"

// The contract every SpreadsheetBackend keeps, with SpreadsheetLink and the
// save command over it, as one suite of cases (backend_contract.cpp) that each
// backend's test program runs against its backend. A program provides a
// BackendUnderTest: the backend, a way to make a book with given cells, and a
// way to see what the spreadsheet holds by other means than the backend (the
// file with a fresh reader, the office over UNO, the stand-in through
// automation), then instantiates the suite:
//
//     INSTANTIATE_TEST_SUITE_P(Link, BackendContract,
//                              ::testing::Values(BackendKind{"files", makeFilesUnderTest}),
//                              backendName);
//
// A backend that behaves otherwise than the others on a point the program
// relies on fails here; what only one backend has (file formats, a lost
// connection, a busy Excel) is tested in its own program beside this.
namespace rankora::testing {

// A sheet of a book made for a test: a worksheet with these cells ("B2" and
// its value), or a chart sheet (a sheet with a chart and no cells).
struct SheetContents {
    std::string name;
    std::vector<std::pair<std::string, CellValue>> cells;
    bool chart = false;
};

// The sheets in order, and the one active when the book is opened.
struct BookContents {
    std::vector<SheetContents> sheets;
    std::string active;
};

// A picture on a sheet as the spreadsheet shows it.
struct PictureSeen {
    std::string name;
    std::string description;
    // The cell whose top-left corner the picture's top-left corner is on; 0
    // when that is no cell's corner.
    std::int32_t col = 0;
    std::int32_t row = 0;
    bool movesWithCell = false;  // anchored to that cell, not to the page
    double width = 0;            // the size shown, in pixels at 96 per inch
    double height = 0;
    std::uint32_t imageWidth = 0;  // the image's own pixels
    std::uint32_t imageHeight = 0;
};

class BackendUnderTest {
  public:
    virtual ~BackendUnderTest() = default;

    // The backend, attached to a spreadsheet that holds no book yet.
    virtual std::shared_ptr<SpreadsheetBackend> backend() = 0;

    // A book of these sheets, open in the spreadsheet and made its active
    // book; returns the name the backend lists it by (the name given, as a
    // file name: "Study.xlsx").
    virtual std::string makeBook(const std::string& name, const BookContents& contents) = 0;

    // What a sheet of a book holds, seen without the backend: empty cells,
    // numbers (integers among them), texts and errors.
    virtual DenseValueBlock cells(const std::string& book, const std::string& sheet,
                                  const CellRange& range) = 0;
    // The format code of a cell's number format as the spreadsheet keeps it
    // ("General", "0.000").
    virtual std::string numberFormat(const std::string& book, const std::string& sheet,
                                     std::int32_t col, std::int32_t row) = 0;
    // The width of a column of a sheet, in characters of the standard font
    // (as BlockFormat counts them).
    virtual double columnWidth(const std::string& book, const std::string& sheet,
                               std::int32_t col) = 0;
    // Whether the rectangle is merged into one cell whose text wraps.
    virtual bool wrappedArea(const std::string& book, const std::string& sheet,
                             const CellRange& area) = 0;
    // The pictures placed on a sheet.
    virtual std::vector<PictureSeen> pictures(const std::string& book,
                                              const std::string& sheet) = 0;

    // The name the spreadsheet shows for a picture the backend placed on the
    // sheet at its anchor: the picture's own, unless the backend names its
    // pictures otherwise.
    virtual std::string pictureName(const SheetPicture& picture, const std::string& sheet) {
        (void)sheet;
        return picture.name;
    }

    // Makes the spreadsheet refuse writes into the sheet as it refuses them
    // (a read-only file, a protected sheet); returns a part of the text of
    // that refusal.
    virtual std::string refuseWrites(const std::string& book, const std::string& sheet) = 0;

    // Where a new book is kept, where the backend's capabilities say new
    // books are files.
    virtual std::string newBookFile(const std::string& name) {
        (void)name;
        return {};
    }
    // Everything a book holds, where that can be had in one piece (the
    // file's bytes); empty elsewhere. A refused save must not change it.
    virtual std::string wholeBook(const std::string& book) {
        (void)book;
        return {};
    }
};

// A backend the suite runs against: its name in the test names ("files",
// "calc", "excel") and how to make it; `make` returns null, saying why in
// whyNot, when this machine cannot run it (no office listening, say).
struct BackendKind {
    std::string name;
    std::function<std::unique_ptr<BackendUnderTest>(std::string& whyNot)> make;
};

inline void PrintTo(const BackendKind& kind, std::ostream* out) {
    *out << kind.name;
}

inline std::string backendName(const ::testing::TestParamInfo<BackendKind>& info) {
    return info.param.name;
}

class BackendContract : public ::testing::TestWithParam<BackendKind> {
  protected:
    void SetUp() override;
    void TearDown() override;

    BackendUnderTest& under() { return *under_; }
    SpreadsheetBackend& backend() { return *backend_; }
    const std::shared_ptr<SpreadsheetBackend>& sharedBackend() const { return backend_; }

    // A book made and opened; its name as the backend lists it.
    std::string makeBook(const std::string& name, const BookContents& contents);
    // The sheet names of the active book, in order.
    std::vector<std::string> sheetNames();

  private:
    std::unique_ptr<BackendUnderTest> under_;
    std::shared_ptr<SpreadsheetBackend> backend_;
};

// The width and height a PNG's header gives; zeros for bytes that are no PNG.
std::pair<std::uint32_t, std::uint32_t> pngSize(const std::string& png);

}  // namespace rankora::testing
