#include "link/commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include "link/batchsave.h"
#include "link/columnwidths.h"
#include "link/conversions.h"
#include "link/files/filesbackend.h"
#include "link/files/zippackage.h"
#include "link/report.h"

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
        com_ = std::make_unique<SpreadsheetLink>(files_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    std::shared_ptr<FilesBackend> files_;
    std::unique_ptr<SpreadsheetLink> com_;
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

// Given a question, a read that finds empty data cells asks it once, before
// anything changes, and does as answered; a read that drops their blocks
// anyway, or finds none, does not ask.
TEST_F(ReadTableTest, EmptyCellsAreAskedAboutBeforeTheTableChanges) {
    const fs::path gaps = dir_ / "gaps.csv";
    std::ofstream(gaps) << "id,a,b,c,d\nx,1,,2,1\ny,2,5, ,3\nz,3,6,3,2\n";
    files_->openFile(gaps.string());
    struct Case {
        const char* what;
        const char* range;
        const char* substitute;
        bool drop;                              // "drop their blocks" chosen before the read
        std::optional<EmptyCellChoice> answer;  // none: not asked
        SubstituteRank rank;
        bool read;
        std::int32_t blocks;
        EmptyCellHandling handled;
    };
    const Case cases[] = {
        {"cancelled",
         "A1:E4",
         "-99",
         false,
         EmptyCellChoice::Cancel,
         SubstituteRank::Lowest,
         false,
         0,
         {}},
        {"replaced",
         "A1:E4",
         "-99",
         false,
         EmptyCellChoice::Replace,
         SubstituteRank::Lowest,
         true,
         4,
         {2, "-99", 0}},
        {"dropped",
         "A1:E4",
         "-99",
         false,
         EmptyCellChoice::DropBlocks,
         SubstituteRank::Lowest,
         true,
         2,
         {0, "-99", 2}},
        {"a substitute among the values",
         "A1:E4",
         "4",
         false,
         EmptyCellChoice::Replace,
         SubstituteRank::AmongTheValues,
         true,
         4,
         {2, "4", 0}},
        {"dropped anyway",
         "A1:E4",
         "-99",
         true,
         std::nullopt,
         SubstituteRank::Lowest,
         true,
         2,
         {0, "-99", 2}},
        {"nothing empty",
         "A1:B4",
         "-99",
         false,
         std::nullopt,
         SubstituteRank::Lowest,
         true,
         1,
         {0, "-99", 0}},
    };
    for (const Case& c : cases) {
        AnalysisModel m;
        readTable(m, *com_, {"", parseRange("A1:B4"), std::string("0")}, {});
        m.calculate();
        const std::string t2 = m.statisticText();
        int asked = 0;
        EmptyCells seen;
        ReadRequest request{"", parseRange(c.range), std::string(c.substitute)};
        request.askEmptyCells = [&](const EmptyCells& found) {
            ++asked;
            seen = found;
            return c.answer.value_or(EmptyCellChoice::Cancel);
        };
        TableShape shape;
        shape.dropIncomplete = c.drop;
        ShapeReport report;
        const std::optional<CellRange> range = readTable(m, *com_, request, {}, shape, &report);
        EXPECT_EQ(asked, c.answer ? 1 : 0) << c.what;
        if (c.answer) {
            EXPECT_EQ(seen.cells, 2) << c.what;
            EXPECT_EQ(seen.blocks, 2) << c.what;
            EXPECT_EQ(seen.substituteRank, c.rank) << c.what;
        }
        EXPECT_EQ(range.has_value(), c.read) << c.what;
        if (!c.read) {
            EXPECT_EQ(m.statisticText(), t2) << c.what;
            EXPECT_EQ(m.inputTable().at(1, 1), "1") << c.what;
            EXPECT_EQ(m.missingText(), "0") << c.what;
            continue;
        }
        EXPECT_EQ(m.blockCount(), c.blocks) << c.what;
        EXPECT_EQ(report.droppedBlocks, c.handled.droppedBlocks) << c.what;
        m.calculate();
        EXPECT_EQ(m.results()->emptyCells, c.handled) << c.what;
    }
}

// A text table with decimal commas, read in that notation: the model takes
// it with the table (its numbers, alpha and results in it), and the
// substitute is judged in it. A read that fails keeps the notation as it was.
TEST_F(ReadTableTest, ATableInAnotherNotationBringsItsSeparator) {
    const fs::path csv = dir_ / "commas.csv";
    std::ofstream(csv) << "id;t1;t2;t3\na;2,92;3,5;1,25\nb;1,5;;2\nc;0,5;4,75;3\n";
    files_->openFile(csv.string());
    AnalysisModel m;
    ReadRequest failing{"", parseRange("A1:A4"), std::string("-99,5")};
    failing.decimalSeparator = ',';
    EXPECT_THROW(readTable(m, *com_, failing, {',', "dd.MM.yyyy"}), Error);
    EXPECT_EQ(m.decimalSeparator(), '.');
    EXPECT_EQ(m.alphaText(), "0.05");

    ReadRequest request{"", parseRange("A1:D4"), std::string("-99,5")};
    request.decimalSeparator = ',';
    EmptyCells asked;
    request.askEmptyCells = [&](const EmptyCells& found) {
        asked = found;
        return EmptyCellChoice::Replace;
    };
    readTable(m, *com_, request, {',', "dd.MM.yyyy"});
    EXPECT_EQ(asked.cells, 1);
    EXPECT_EQ(asked.substituteRank, SubstituteRank::Lowest) << "-99,5 read as a number";
    EXPECT_EQ(m.decimalSeparator(), ',');
    EXPECT_EQ(m.alphaText(), "0,05");
    m.calculate();
    EXPECT_NE(m.statisticText().find(','), std::string::npos) << m.statisticText();
    EXPECT_NE(m.pText().find(','), std::string::npos) << m.pText();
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

// ---- a save into an existing sheet reads the rectangle first -------------------

// k groups by 8 blocks, every block ordering the groups alike but the first,
// which swaps the first two: significant, with a comparison.
std::vector<std::vector<std::string>> orderedTable(int groups) {
    std::vector<std::vector<std::string>> t(static_cast<std::size_t>(groups) + 1);
    t[0].push_back("");
    for (int b = 1; b <= 8; ++b) t[0].push_back("b" + std::to_string(b));
    for (int g = 1; g <= groups; ++g) {
        auto& line = t[static_cast<std::size_t>(g)];
        line.push_back("g" + std::to_string(g));
        for (int b = 1; b <= 8; ++b) line.push_back(std::to_string(b == 1 && g <= 2 ? 3 - g : g));
    }
    return t;
}

class SaveOverCellsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("rankora-saveover-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        book_ = (dir_ / "study.xlsx").string();
        // Measurements: a title at A1, the table at C4:K9 (5 groups by 8
        // blocks, the corner empty), a note at C12; Reports: empty.
        FilesBackend files;
        files.addBook();
        files.renameActiveSheet("Measurements");
        files.addSheetLast();
        files.renameActiveSheet("Reports");
        files.setNewBookPath(files.activeBook(), book_);
        files.activateSheet("Measurements");
        const auto table = orderedTable(5);
        DenseValueBlock block(6, 9);
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 9; ++c) {
                const std::string& t =
                    table[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
                if (t.empty()) continue;
                block.set(
                    r + 1, c + 1,
                    r > 0 && c > 0 ? CellValue::makeNumber(std::stod(t)) : CellValue::makeText(t));
            }
        files.writeRange({3, 11, 4, 9}, block, "0.000");
        DenseValueBlock title(1, 1);
        title.set(1, 1, CellValue::makeText("Tensile strength, batch 7"));
        files.writeRange({1, 1, 1, 1}, title, "0.000");
        DenseValueBlock note(1, 1);
        note.set(1, 1, CellValue::makeText("note: g3 measured twice"));
        files.writeRange({3, 3, 12, 12}, note, "0.000");
        files_ = std::make_shared<FilesBackend>();
        files_->openFile(book_);
        com_ = std::make_unique<SpreadsheetLink>(files_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string bytes() const {
        std::ifstream in(book_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The filled cells of a sheet of the book as it is on disk: "C4=text".
    std::map<std::string, std::string> cellsOnDisk(const std::string& sheet) const {
        FilesBackend files;
        files.openFile(book_);
        files.activateSheet(sheet);
        std::map<std::string, std::string> cells;
        const CellRange used = files.usedRange();
        if (used.empty()) return cells;
        files.readCells(used, [&](std::int32_t r, std::int32_t c, const CellValue& v) {
            cells[cellAddress(used.firstCol + c - 1, used.firstRow + r - 1)] =
                v.kind == CellValue::Kind::Text ? v.text : std::to_string(v.number);
        });
        return cells;
    }
    SaveRequest into(const std::string& sheet, const char* cell) const {
        SaveRequest request;
        request.book = "study.xlsx";
        request.newSheet = false;
        request.sheet = sheet;
        const CellRange at = parseRange(cell);
        request.col = at.firstCol;
        request.row = at.firstRow;
        request.date = "2025-01-01";
        return request;
    }
    static void calculated(AnalysisModel& m, int groups) {
        m.loadTable(orderedTable(groups), std::nullopt);
        m.calculate();
        ASSERT_TRUE(m.results() && m.results()->compared);
    }

    fs::path dir_;
    std::string book_;
    std::shared_ptr<FilesBackend> files_;
    std::unique_ptr<SpreadsheetLink> com_;
};

// The walk of the issue: C4:K9 read, the report saved at C4 of the same
// sheet. Refused, naming the count, the rectangle and the data; the file as
// it was, the sheet active before active again. Asked for, it overwrites.
TEST_F(SaveOverCellsTest, FilledCellsRefuseTheSaveUnlessOverwriteIsAsked) {
    AnalysisModel m;
    readTable(m, *com_, {"Measurements", parseRange("C4:K9"), std::nullopt}, {});
    m.calculate();
    com_->activateSheet("Reports");
    const std::string before = bytes();
    SaveRequest request = into("Measurements", "C4");
    request.dataRead = DataPlace{"study.xlsx", "Measurements", parseRange("C4:K9")};
    // 5 groups: 20 rows by 7 columns, C4:I23; the table's C4:I9 holds 41
    // filled cells (the corner is empty), the note one.
    const std::string expected =
        "The report would overwrite 42 filled cells in Measurements!C4:I23, among them part of "
        "the data read from C4:K9.";
    try {
        saveReport(m, *com_, request);
        FAIL() << "saved over the data";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind(expected, 0), 0u) << e.what();
    }
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(files_->activeSheet(), "Reports");

    // Away from the data, only the note is in the way; a cell of its own.
    request = into("Measurements", "A11");
    try {
        saveReport(m, *com_, request);
        FAIL() << "saved over the note";
    } catch (const OverwriteRefusedError& e) {
        EXPECT_EQ(overwriteText(e.cover()),
                  "The report would overwrite 1 filled cell in Measurements!A11:G30.");
        EXPECT_FALSE(e.cover().data);
    }
    EXPECT_EQ(bytes(), before);

    request = into("Measurements", "C4");
    request.overwrite = true;
    saveReport(m, *com_, request);
    const auto cells = cellsOnDisk("Measurements");
    EXPECT_EQ(cells.at("C4"), kReportTitle);
    EXPECT_EQ(cells.at("A1"), "Tensile strength, batch 7");
    EXPECT_EQ(cells.at("C12"), kReportComparison);  // over the note
    EXPECT_EQ(cells.at("J4"), "b7");                // beside the block: kept
}

// Saving again over one's own report is not asked about; the earlier
// report's cells outside the new block are cleared, and its diagram is
// replaced by the new one, wherever the earlier width put it.
TEST_F(SaveOverCellsTest, AnEarlierReportAtTheCellIsReplacedWithoutStrayCells) {
    SheetPicture picture;
    picture.png = std::string("\x89PNG\r\n\x1a\n", 8) + "picture";
    picture.width = picture.height = 10;
    picture.name = "Critical-difference diagram";
    const auto drawingAnchors = [&] {
        files::ZipReader zip = files::ZipReader::openFile(book_, "study.xlsx");
        std::string drawing;
        for (std::int64_t i = 0; i < zip.entryCount(); ++i)
            if (zip.entryName(i).rfind("xl/drawings/drawing", 0) == 0 &&
                zip.entryName(i).find(".rels") == std::string::npos)
                drawing += zip.read(i);
        std::vector<std::string> cols;
        for (std::size_t at = drawing.find("<xdr:from><xdr:col>"); at != std::string::npos;
             at = drawing.find("<xdr:from><xdr:col>", at + 1)) {
            const std::size_t from = at + std::string_view("<xdr:from><xdr:col>").size();
            cols.push_back(drawing.substr(from, drawing.find('<', from) - from));
        }
        return cols;
    };
    const std::vector<std::pair<int, std::vector<std::string>>> saves = {
        // 8 groups at B2: B2:K24, the diagram at L2 (column index 11).
        {8, {"11"}},
        // 3 groups: B2:F19; the earlier table reached K22, its diagram L2.
        {3, {"6"}},
        // 4 groups after 3: the block covers the earlier one.
        {4, {"7"}},
    };
    for (const auto& [groups, anchors] : saves) {
        AnalysisModel m;
        calculated(m, groups);
        SaveRequest request = into("Reports", "B2");
        request.picture = &picture;
        saveReport(m, *com_, request);
        EXPECT_EQ(drawingAnchors(), anchors) << groups;
        const auto cells = cellsOnDisk("Reports");
        // Nothing outside the new block: k + 2 columns from B, k + 15 rows from 2.
        const CellRange block{2, 2 + groups + 1, 2, 2 + groups + 14};
        for (const auto& [address, value] : cells) {
            const CellRange at = parseRange(address);
            EXPECT_TRUE(at.firstCol >= block.firstCol && at.firstCol <= block.lastCol &&
                        at.firstRow >= block.firstRow && at.firstRow <= block.lastRow)
                << groups << " groups: " << address << " = " << value;
        }
        EXPECT_EQ(cells.at("B2"), kReportTitle);
        EXPECT_EQ(cells.at(cellAddress(3, 14)), "mean_rank");
        EXPECT_EQ(cells.at(cellAddress(3 + groups, 13)), "g" + std::to_string(groups));
    }
}

// Where the earlier report sticks out to the right and the new one further
// down, the corner between them is neither's: a cell there is kept, and the
// earlier report's column is cleared all the same.
TEST_F(SaveOverCellsTest, TheCornerBesideBothReportsIsKept) {
    AnalysisModel six;
    calculated(six, 6);  // B2:I20 holds its texts and table (rows to 2 + 18)
    saveReport(six, *com_, into("Reports", "B2"));
    {
        com_->activateSheet("Reports");
        DenseValueBlock keep(1, 1);
        keep.set(1, 1, CellValue::makeText("keep"));
        com_->writeRange(9, 9, 21, 21, keep);  // I21: right of 5 groups' block, below 6's table
    }
    AnalysisModel five;
    calculated(five, 5);  // B2:H21
    saveReport(five, *com_, into("Reports", "B2"));
    const auto cells = cellsOnDisk("Reports");
    EXPECT_EQ(cells.at("I21"), "keep");
    for (std::int32_t row = 2; row <= 20; ++row)
        EXPECT_FALSE(cells.contains(cellAddress(9, row))) << "I" << row;
}

// A save on a new sheet refused for the book leaves the book as it was, as
// the file holds it and as the dialogs list it: the sheet the save added
// goes again and the sheet active before is active. Saved once the refusal
// is gone, the book gets one new sheet, not one more for every refusal. A
// new book refused leaves no book behind.
TEST_F(SaveOverCellsTest, ASaveRefusedForTheBookLeavesNoBookOrSheetBehind) {
    const auto sheetNames = [](SpreadsheetBackend& backend) {
        std::vector<std::string> names;
        for (const SheetInfo& s : backend.sheets()) names.push_back(s.name);
        return names;
    };
    const std::vector<std::string> before{"Measurements", "Reports"};
    const fs::path lock = dir_ / ".~lock.study.xlsx#";
    const fs::perms mode = fs::status(book_).permissions();
    const std::vector<std::pair<const char*, std::function<void(bool)>>> refusals = {
        {"LibreOffice's lock file",
         [&](bool on) {
             if (on)
                 std::ofstream(lock) << ",jane,pc7,16.12.2026 09:30,file:///home/jane/.config;";
             else
                 fs::remove(lock);
         }},
        {"read-only file",
         [&](bool on) {
             fs::permissions(
                 book_, on ? fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read
                           : mode);
         }},
    };
    AnalysisModel m;
    calculated(m, 3);
    SaveRequest request;
    request.book = "study.xlsx";
    request.date = "2025-01-01";
    for (const auto& [name, refuse] : refusals) {
        SCOPED_TRACE(name);
        com_->activateSheet("Reports");
        refuse(true);
        for (int attempt = 0; attempt < 2; ++attempt)
            EXPECT_THROW(saveReport(m, *com_, request), BookRefusedError);
        refuse(false);
        EXPECT_EQ(sheetNames(*files_), before);
        EXPECT_EQ(files_->activeSheet(), "Reports");
    }
    saveReport(m, *com_, request);
    FilesBackend onDisk;
    onDisk.openFile(book_);
    EXPECT_EQ(sheetNames(onDisk), (std::vector<std::string>{"Measurements", "Reports", "Sheet1"}));
    EXPECT_EQ(cellsOnDisk("Sheet1").at("A1"), kReportTitle);

    SaveRequest newBook;
    newBook.newBook = true;
    newBook.date = request.date;
    newBook.onNewBook = [&](const std::string& name) {
        files_->setNewBookPath(name, (dir_ / "results.xlsx").string());
    };
    std::ofstream(dir_ / ".~lock.results.xlsx#") << ",jane,pc7,16.12.2026 09:30,file:///x;";
    EXPECT_THROW(saveReport(m, *com_, newBook), BookRefusedError);
    EXPECT_EQ(files_->books(), std::vector<std::string>{"study.xlsx"});
    EXPECT_EQ(files_->activeBook(), "study.xlsx");
    EXPECT_EQ(files_->activeSheet(), "Sheet1");
    EXPECT_FALSE(fs::exists(dir_ / "results.xlsx"));
}

// ---- the batch summary --------------------------------------------------------------

// A summary in a new book is on its first sheet, its columns fitted, and each
// number shown by its kind: counts and degrees of freedom as integers,
// p-values with four decimals or "< 0.0001" (never "0.000").
TEST(SummarySave, ANewBookHoldsTheSummaryOnItsFirstSheetEachNumberByItsKind) {
    TableSummary tiny;
    tiny.id = "gene 1";
    tiny.groups = 6;
    tiny.blocks = 40;
    tiny.t2 = 812.5;
    tiny.df1 = 5;
    tiny.df2 = 195;
    tiny.p = 3e-9;
    tiny.chiSquare = 190.2;
    tiny.chiSquareP = 2e-38;
    tiny.kendallW = 0.95;
    tiny.pairsDifferent = 14;
    TableSummary plain = tiny;
    plain.id = "gene 2";
    plain.p = 0.04213;
    const SummaryBlock block({&tiny, &plain}, {6e-9, 0.04213}, 0.05, Adjustment::Fdr, "2027-01-02");
    const BlockFormat format = block.format('.');
    const auto shown = [&](std::int32_t row, std::int32_t col) {
        const CellValue v = block.at(row, col);
        const std::string* code = format.partCode(row, col);
        return shownNumber(v.number, code != nullptr ? *code : format.numberFormat, '.');
    };
    EXPECT_EQ(shown(4, 2), "6");         // k
    EXPECT_EQ(shown(4, 5), "5");         // df1
    EXPECT_EQ(shown(4, 6), "195");       // df2
    EXPECT_EQ(shown(4, 7), "< 0.0001");  // p
    EXPECT_EQ(shown(5, 7), "0.0421");
    EXPECT_EQ(shown(4, 9), "< 0.0001");   // p of chi-square
    EXPECT_EQ(shown(4, 11), "14");        // pairs different
    EXPECT_EQ(shown(4, 12), "< 0.0001");  // p adjusted across the tables
    EXPECT_EQ(shown(4, 4), "812.500");    // T2

    const fs::path dir =
        fs::temp_directory_path() / ("rankora-summary-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string book = (dir / "summary.xlsx").string();
    {
        // The link and the reader close the book before the folder goes: Windows
        // removes no file that is open.
        auto files = std::make_shared<FilesBackend>();
        SpreadsheetLink link(files);
        SaveRequest request;
        request.newBook = true;
        request.newSheet = true;
        request.onNewBook = [&](const std::string& name) { files->setNewBookPath(name, book); };
        saveSummary(link, block, request);
        files::ZipReader zip = files::ZipReader::openFile(book, "summary.xlsx");
        const std::string workbook = zip.read(zip.find("xl/workbook.xml"));
        std::size_t sheets = 0;
        for (std::size_t at = workbook.find("<sheet "); at != std::string::npos;
             at = workbook.find("<sheet ", at + 1))
            ++sheets;
        EXPECT_EQ(sheets, 1u) << workbook;
        const std::string styles = zip.read(zip.find("xl/styles.xml"));
        EXPECT_NE(styles.find("&lt; 0.0001"), std::string::npos) << styles;
        const std::string sheet = zip.read(zip.find("xl/worksheets/sheet1.xml"));
        EXPECT_NE(sheet.find("<cols>"), std::string::npos) << "no widths";
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace rankora
