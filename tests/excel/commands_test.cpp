#include "excel/commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "excel/files/filesbackend.h"
#include "excel/files/zippackage.h"

namespace rankora {
namespace {

namespace fs = std::filesystem;

TEST(CellText, FollowsTheReadRule) {
    const TextConventions dot{'.', "dd/MM/yyyy"};
    const TextConventions comma{',', "d.M.yy"};
    EXPECT_EQ(cellText(CellValue::makeEmpty(), dot, 1, 1), "");
    EXPECT_EQ(cellText(CellValue::makeNumber(0.1 + 0.2), dot, 1, 1), "0.3");
    EXPECT_EQ(cellText(CellValue::makeNumber(2.5), comma, 1, 1), "2,5");
    EXPECT_EQ(cellText(CellValue::makeInteger(-7), dot, 1, 1), "-7");
    EXPECT_EQ(cellText(CellValue::makeText(" 12 "), dot, 1, 1), " 12 ");
    EXPECT_EQ(cellText(CellValue::makeLogical(true), dot, 1, 1), "True");
    EXPECT_EQ(cellText(CellValue::makeLogical(false), dot, 1, 1), "False");
    EXPECT_EQ(cellText(CellValue::makeDate(46006), dot, 1, 1), "15/12/2025");
    EXPECT_EQ(cellText(CellValue::makeDate(46006.75), comma, 1, 1), "15.12.25 18:00:00");
    EXPECT_EQ(formatDate(1, "yyyy-MM-dd"), "1899-12-31");
    EXPECT_EQ(formatDate(60.5, "'day' d 'of' M"), "day 28 of 2 12:00:00");
    // Dates the calendar shows run from the year 1 to 9999; a date cell
    // beyond reads as its number, never as a year the conversion overflowed.
    EXPECT_EQ(cellText(CellValue::makeDate(2958465.5), dot, 1, 1), "31/12/9999 12:00:00");
    EXPECT_EQ(cellText(CellValue::makeDate(-693593), dot, 1, 1), "01/01/1");
    for (const double far : {2958466.0, -693594.0, 1e300, -1e300, 9.3e18})
        EXPECT_EQ(cellText(CellValue::makeDate(far), comma, 1, 1),
                  cellText(CellValue::makeNumber(far), comma, 1, 1))
            << far;
    try {
        cellText(CellValue::makeError("#DIV/0!"), dot, 3, 5);
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("C5"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("#DIV/0!"), std::string::npos) << e.what();
    }
}

TEST(ParseRange, AcceptsAddressesAndRefusesTheRest) {
    const CellRange r = parseRange("b2:E8");
    EXPECT_EQ(r.firstCol, 2);
    EXPECT_EQ(r.lastCol, 5);
    EXPECT_EQ(r.firstRow, 2);
    EXPECT_EQ(r.lastRow, 8);
    EXPECT_EQ(rangeText(parseRange("XFD1048576")), "XFD1048576:XFD1048576");
    for (const char* bad :
         {"", "B", "2", "B2:", "B0", "XFE1", "B2:C1048577", "B+2", "B 2", "B2:C3:D4"})
        EXPECT_THROW(parseRange(bad), Error) << bad;
}

// A workbook file on disk with values at given cells of a sheet "data".
class ReadTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("rankora-read-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        const fs::path csv = dir_ / "data.csv";
        // Row 1 is left blank so the range B2:E8 starts on a header row.
        std::ofstream(csv) << "x,x,x,x,x\n"
                              "x,corner,c1,c2,c3\n"
                              "x,r1,1,5,2\n"
                              "x,r2, 12 ,4,\n"
                              "x,,3,   ,1\n"
                              "x,r4,4,2,5\n"
                              "x,r5,5,1,3\n"
                              "x,r6,6,3,4\n";
        files_ = std::make_shared<FilesBackend>();
        files_->openFile(csv.string());
        com_ = std::make_unique<TExcelcom>(files_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    std::shared_ptr<FilesBackend> files_;
    std::unique_ptr<TExcelcom> com_;
};

TEST_F(ReadTableTest, RangeB2toE8) {
    AnalysisModel m;
    readTable(m, *com_, {"", parseRange("B2:E8"), std::string("-99")}, {});
    const TextTable& in = m.inputTable();
    EXPECT_EQ(in.colCount(), 4);
    EXPECT_EQ(in.rowCount(), 7);
    EXPECT_EQ(in.fixedCols(), 1);
    EXPECT_EQ(in.fixedRows(), 1);
    EXPECT_EQ(in.at(0, 0), "corner");
    EXPECT_EQ(m.blockCount(), 3);
    EXPECT_EQ(m.groupCount(), 6);
    EXPECT_EQ(in.at(1, 2), " 12 ");  // blanks around a text are kept
    EXPECT_EQ(in.at(3, 2), "-99");   // an empty cell
    EXPECT_EQ(in.at(2, 3), "-99");   // a cell of blanks only
    EXPECT_EQ(in.at(0, 3), "-99");   // an empty row identifier too
    EXPECT_EQ(m.missingText(), "-99");
    EXPECT_EQ(m.statisticText(), "-----");
    m.calculate();  // " 12 " reads as a number: blanks around are allowed
    EXPECT_NE(m.statisticText(), "-----");
}

TEST_F(ReadTableTest, RangesWithoutRoomAreRefusedBeforeAnythingChanges) {
    AnalysisModel m;
    readTable(m, *com_, {"", parseRange("B2:E8"), std::string("-99")}, {});
    m.calculate();
    const std::string t2 = m.statisticText();
    for (const char* range : {"B2:B8", "B2:E2", "E2:B8", "B8:E2", "C3"}) {
        EXPECT_THROW(readTable(m, *com_, {"", parseRange(range), std::string("0")}, {}), Error)
            << range;
        EXPECT_EQ(m.statisticText(), t2) << range;
        EXPECT_EQ(m.missingText(), "-99");
        EXPECT_EQ(m.blockCount(), 3);
    }
}

// A read that fails in the spreadsheet, or finds no data, leaves the tables,
// the results and the missing-values text as they were.
TEST_F(ReadTableTest, AFailedReadChangesNothing) {
    AnalysisModel m;
    readTable(m, *com_, {"", parseRange("B2:E8"), std::string("-99")}, {});
    m.calculate();
    const std::string t2 = m.statisticText();
    const std::string corner(m.inputTable().at(0, 0));
    for (const char* range : {"B2:C3", "G20:J30"}) {  // no such sheet; only empty cells
        const ReadRequest request{range[0] == 'B' ? "nope" : "", parseRange(range),
                                  std::string("0")};
        EXPECT_THROW(readTable(m, *com_, request, {}), Error) << range;
        EXPECT_EQ(m.blockCount(), 3);
        EXPECT_EQ(m.groupCount(), 6);
        EXPECT_EQ(m.statisticText(), t2);
        EXPECT_TRUE(m.resultsCurrent());
        EXPECT_EQ(m.inputTable().at(0, 0), corner);
        EXPECT_EQ(m.missingText(), "-99");
    }
    try {
        readTable(m, *com_, {"", parseRange("G20:J30"), std::string("0")}, {});
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(),
                     "The data cells of the range G20:J30 are all empty: there is nothing to "
                     "rank. Choose the range that holds the values, with the identifiers in its "
                     "first row and column");
    }
}

TEST_F(ReadTableTest, UsedRangeReadsTheWholeSheet) {
    AnalysisModel m;
    readTable(m, *com_, {"", std::nullopt, std::nullopt}, {});
    EXPECT_EQ(m.blockCount(), 4);
    EXPECT_EQ(m.groupCount(), 7);
    EXPECT_EQ(m.inputTable().at(1, 1), "corner");
}

TEST_F(ReadTableTest, ALetterSubstituteIsTakenAsItIs) {
    AnalysisModel m;
    readTable(m, *com_, {"", parseRange("B2:E8"), std::string("z")}, {});
    EXPECT_EQ(m.inputTable().at(2, 3), "z");
    try {
        m.calculate();
        FAIL();
    } catch (const CellConversionError& e) {
        EXPECT_STREQ(e.what(), "'z' is not a valid floating point value");
    }
}

TEST_F(ReadTableTest, SaveBeforeCalculatingTouchesNothing) {
    AnalysisModel m;
    readTable(m, *com_, {"", parseRange("B2:E8"), std::string("-99")}, {});
    SaveRequest request;
    request.newBook = true;
    bool added = false;
    request.onNewBook = [&](const std::string&) { added = true; };
    for (int step = 0; step < 2; ++step) {
        try {
            saveReport(m, *com_, request);
            FAIL() << "saved";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), kCalculateFirst);
        }
        EXPECT_FALSE(added);
        EXPECT_EQ(files_->books().size(), 1u);
        // Results of a calculation, then an edit of a cell: out of date.
        m.calculate();
        m.inputTable().setCell(1, 1, "5");
        m.markInputChanged();
    }
}

// The picture goes right of the report, at its first row; a report that
// ends at the sheet's last column leaves no room, which is said before a
// book or sheet is made.
TEST_F(ReadTableTest, TheDiagramGoesRightOfTheReport) {
    AnalysisModel m;
    readTable(m, *com_, {"", parseRange("B2:E8"), std::string("-99")}, {});
    m.calculate();
    const std::string book = (dir_ / "out.xlsx").string();
    SheetPicture picture;
    picture.png = std::string("\x89PNG\r\n\x1a\n", 8) + "picture";
    picture.width = picture.height = 10;
    picture.col = picture.row = 99;  // not read: the report says where
    SaveRequest request;
    request.newBook = true;
    request.picture = &picture;
    request.onNewBook = [&](const std::string& name) { files_->setNewBookPath(name, book); };
    const std::int32_t reportColumns = m.groupCount() + 2;
    request.col = kMaxSheetColumns - reportColumns + 1;  // ends at XFD
    EXPECT_THROW(saveReport(m, *com_, request), Error);
    EXPECT_EQ(files_->books().size(), 1u) << "a book was made";

    request.col = 3;
    request.row = 4;
    saveReport(m, *com_, request);
    files::ZipReader zip = files::ZipReader::openFile(book, "out.xlsx");
    const std::string drawing = zip.read(zip.find("xl/drawings/drawing1.xml"));
    EXPECT_NE(drawing.find("<xdr:col>" + std::to_string(3 + reportColumns - 1) +
                           "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>3</xdr:row>"),
              std::string::npos)
        << drawing;
}

}  // namespace
}  // namespace rankora

namespace rankora {
namespace {

TEST(ListsWithoutBooks, StayEmptyWithoutAnError) {
    auto files = std::make_shared<FilesBackend>();
    TExcelcom com(files);
    ComboList books;
    ComboList sheets;
    sheets.append("stale");
    EXPECT_TRUE(com.ListBooks(books));
    EXPECT_TRUE(com.ListSheets(sheets));
    EXPECT_TRUE(books.items().empty());
    EXPECT_TRUE(sheets.items().empty());
    EXPECT_FALSE(com.connected());
    EXPECT_THROW(com.AttachActive(), Error);
}

}  // namespace
}  // namespace rankora
