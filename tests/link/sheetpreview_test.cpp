// What the read and save dialogs show of a sheet and the table they
// propose, without a window: sheets written as text tables (a line a row,
// fields between semicolons) and opened by the workbook-files link.
#include "link/sheetpreview.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "link/conversions.h"
#include "link/delimited.h"
#include "link/files/filesbackend.h"
#include "link/spreadsheetlink.h"

namespace rankora {
namespace {

namespace fs = std::filesystem;

class SheetPreviewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("rankora-preview-" + std::to_string(rd()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A text table as the active sheet of a new link.
    SpreadsheetLink& sheet(const std::string& text, const char* name = "sheet.csv") {
        const fs::path file = dir_ / name;
        std::ofstream(file, std::ios::binary) << text;
        files_ = std::make_shared<FilesBackend>();
        files_->openFile(file.string());
        link_ = std::make_unique<SpreadsheetLink>(files_);
        return *link_;
    }
    // A table of semicolon-separated lines. The reader tells the delimiter
    // from the first line, which therefore gets one, and skips empty lines,
    // which therefore become lines of one empty field.
    SpreadsheetLink& semicolonSheet(const std::string& text) {
        std::string lines;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find('\n', at), text.size());
            std::string line = text.substr(at, end - at);
            if (line.find(';') == std::string::npos && (lines.empty() || line.empty())) line += ';';
            lines += line + "\n";
            at = end + 1;
        }
        return sheet(lines);
    }
    SheetPreview preview(const std::string& text) {
        return SheetPreview::read(semicolonSheet(text), {}, true);
    }

    fs::path dir_;
    std::shared_ptr<FilesBackend> files_;
    std::unique_ptr<SpreadsheetLink> link_;
};

std::string tableText(const std::optional<CellRange>& range) {
    return range ? rangeText(*range) : std::string("none");
}

// A table of 5 groups × 8 blocks at C4:K9 in each layout, with what lies
// around it; the proposed table and the used range.
struct TableCase {
    const char* what;
    std::string text;
    const char* table;
    const char* used;
};

const char* const kTable =
    ";;;a;b;c;d;e;f;g;h\n"
    ";;A;1;2;3;4;5;6;7;8\n"
    ";;B;2;3;4;5;6;7;8;1\n"
    ";;C;3;4;;6;7;8;1;2\n"
    ";;D;4;5;6;7;8;1;2;3\n"
    ";;E;5;6;7;8;1;2;3;4\n";

TEST_F(SheetPreviewTest, TheTableOfASheetIsItsLargestCurrentRegion) {
    const std::string blankRows = "\n\n\n";
    const std::vector<TableCase> cases = {
        {"the table alone", blankRows + kTable, "C4:K9", "C4:K9"},
        {"a title two rows above", "Study 2024\n\n\n" + std::string(kTable), "C4:K9", "A1:K9"},
        {"a title right above, in the table's first column",
         "\n\n;;Study 2024\n" + std::string(kTable), "C4:K9", "C3:K9"},
        {"a title and a subtitle right above, off to the left",
         "\n;Study 2024\n;Farm trial\n" + std::string(kTable), "C4:K9", "B2:K9"},
        {"notes beside after an empty column",
         blankRows + ";;;a;b;c;d;e;f;g;h;;note: g measured twice\n" +
             std::string(kTable).substr(std::string(kTable).find('\n') + 1),
         "C4:K9", "C4:M9"},
        {"notes below after an empty row",
         blankRows + kTable + "\n;;n = 8 blocks\n;;source: field book\n", "C4:K9", "C4:K12"},
        {"a smaller table apart", blankRows + kTable + "\n\n;;x;y\n;;1;2\n", "C4:K9", "C4:K13"},
        {"a header row that is full is kept", "g;b1;b2\nr1;1;2\nr2;3;4\n", "A1:C3", "A1:C3"},
        {"an empty sheet", "", "none", "none"},
        {"a title alone", "Study 2024\n\n;note", "none", "A1:B3"},
    };
    for (const TableCase& c : cases) {
        const SheetPreview p = preview(c.text);
        EXPECT_EQ(tableText(p.dataTable()), c.table) << c.what;
        EXPECT_EQ(p.usedRange().empty() ? "none" : rangeText(p.usedRange()), std::string(c.used))
            << c.what;
    }
}

// The preview reads the first rows and columns of a large sheet; a table
// that runs on past them is followed over the sheet, to its first blank
// row or column.
TEST_F(SheetPreviewTest, ALargeTableIsFollowedPastTheCellsShown) {
    std::string tall = "Trial\n\n;b1;b2;b3\n";
    for (int r = 1; r <= 1200; ++r) tall += "g" + std::to_string(r) + ";1;2;3\n";
    tall += "\nend of data\n";
    SheetPreview p = preview(tall);
    EXPECT_EQ(p.rows(), kPreviewMaxRows);
    EXPECT_TRUE(p.cutRows());
    EXPECT_FALSE(p.filled(1, kPreviewMaxRows + 1));
    EXPECT_EQ(tableText(p.dataTable()), "A3:D1203");
    EXPECT_EQ(rangeText(p.usedRange()), "A1:D1205");

    std::string wide = ";";
    std::string values = "g";
    for (int c = 1; c <= 260; ++c) {
        wide += "b" + std::to_string(c) + ";";
        values += ";" + std::to_string(c);
    }
    wide += ";note\n" + values + "\n" + values + "\n";
    p = preview(wide);
    EXPECT_EQ(p.cols(), kPreviewMaxCols);
    EXPECT_TRUE(p.cutCols());
    EXPECT_EQ(tableText(p.dataTable()), "A1:JA3");  // 261 columns, the note apart
}

// The cells as a read makes their texts, in the read's notation; error
// values show their own text. A small sheet shows room around its table.
TEST_F(SheetPreviewTest, CellsShowTheTextsOfARead) {
    const fs::path book = dir_ / "typed.xlsx";
    auto files = std::make_shared<FilesBackend>();
    files->addBook();
    files->setNewBookPath(files->activeBook(), book.string());
    DenseValueBlock block(2, 3);
    block.set(1, 1, CellValue::makeText("group"));
    block.set(1, 2, CellValue::makeNumber(2.5));
    block.set(1, 3, CellValue::makeError("#DIV/0!"));
    block.set(2, 2, CellValue::makeText(" 12 "));
    files->writeRange({2, 4, 3, 4}, block, "0.000");
    SpreadsheetLink link(files);
    const SheetPreview p = SheetPreview::read(link, {',', "yyyy-MM-dd"}, false);
    EXPECT_EQ(p.text(2, 3), "group");
    EXPECT_FALSE(p.numeric(2, 3));
    EXPECT_EQ(p.text(3, 3), "2,5");
    EXPECT_TRUE(p.numeric(3, 3));
    EXPECT_EQ(p.text(4, 3), "#DIV/0!");
    EXPECT_EQ(p.text(3, 4), " 12 ");
    EXPECT_TRUE(p.numeric(3, 4));
    EXPECT_FALSE(p.filled(2, 4));
    EXPECT_EQ(p.text(2, 4), "");
    EXPECT_EQ(p.rows(), kPreviewMinRows);
    EXPECT_EQ(p.cols(), kPreviewMinCols);
    EXPECT_FALSE(p.dataTable()) << "not asked for";
    EXPECT_FALSE(link.connected());
}

TEST(RangeFields, NameTheSelectedRectangle) {
    EXPECT_EQ(rangeFields(parseRange("C4:K9")), (RangeFields{"C", "K", "4", "9"}));
    EXPECT_EQ(rangeFields(parseRange("AA100:XFD1048576")),
              (RangeFields{"AA", "XFD", "100", "1048576"}));
    for (const char* range : {"C4:K9", "A1:B2", "ZZ7:AAA70000"})
        EXPECT_EQ(rangeText(*rangeOfFields(rangeFields(parseRange(range)))), range);
    // A selection dragged up and left names the same rectangle.
    EXPECT_EQ(rangeText(*rangeOfFields({"k", "C", "9", "4"})), "C4:K9");
    for (const RangeFields& partial : {RangeFields{"C", "", "4", "9"},
                                       RangeFields{"C", "K", "4", ""},
                                       {"1E", "K", "4", "9"},
                                       {"C", "XFE", "4", "9"},
                                       {"C", "K", "0", "9"},
                                       {"C", "K", "4", "1048577"},
                                       {"C", "K", "x4", "9"}})
        EXPECT_FALSE(rangeOfFields(partial))
            << partial.startCol << partial.stopCol << partial.startRow << partial.stopRow;
}

// The first row and column of the range become identifiers; an empty or
// blank data cell gets the substitute (a long table has a header row and
// pairs not given instead).
TEST_F(SheetPreviewTest, CellsOfTheRangeReadShowWhatTheyBecome) {
    const SheetPreview p = preview("x;b1;b2;b3\nr1;1; ;3\nr2;;5;6\n;7;8;9\n");
    const CellRange range = parseRange("A1:D4");
    using R = ReadRole;
    const std::vector<std::vector<R>> rows = {
        {R::Corner, R::ColumnIdentifier, R::ColumnIdentifier, R::ColumnIdentifier, R::Outside},
        {R::RowIdentifier, R::Data, R::EmptyData, R::Data, R::Outside},
        {R::RowIdentifier, R::EmptyData, R::Data, R::Data, R::Outside},
        {R::RowIdentifier, R::Data, R::Data, R::Data, R::Outside},
        {R::Outside, R::Outside, R::Outside, R::Outside, R::Outside}};
    for (std::int32_t r = 1; r <= 5; ++r)
        for (std::int32_t c = 1; c <= 5; ++c)
            EXPECT_EQ(readRole(p, range, false, c, r),
                      rows[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)])
                << cellAddress(c, r);
    EXPECT_EQ(emptyDataCellsShown(p, range, false), 2);
    EXPECT_EQ(readRole(p, range, true, 1, 1), ReadRole::ColumnIdentifier);
    EXPECT_EQ(readRole(p, range, true, 1, 4), ReadRole::Data);
    EXPECT_EQ(readRole(p, range, true, 2, 3), ReadRole::Data);
    EXPECT_EQ(emptyDataCellsShown(p, range, true), 0);
}

// The save marks what its own inspection counts: the filled cells under
// the report, not those of an earlier report at the same cell.
TEST_F(SheetPreviewTest, TheSaveMarksTheCellsItsInspectionCounts) {
    SpreadsheetLink& link = semicolonSheet(std::string("\n\n\n") + kTable + "\n;;note\n");
    const SheetPreview p = SheetPreview::read(link, {}, false);
    const CellRange block = parseRange("B2:H21");
    const SaveCover cover = inspectSaveTarget(link, "sheet", block);
    std::int64_t overwritten = 0, report = 0;
    for (std::int32_t r = 1; r <= p.rows(); ++r)
        for (std::int32_t c = 1; c <= p.cols(); ++c) {
            const SaveRole role = saveRole(p, cover, c, r);
            overwritten += role == SaveRole::Overwritten ? 1 : 0;
            report += role == SaveRole::Report ? 1 : 0;
            if (c == 1 || r == 1 || c > 8 || r > 21) {
                EXPECT_EQ(role, SaveRole::Outside);
            }
        }
    EXPECT_EQ(overwritten, cover.filled);
    EXPECT_EQ(overwritten, 6 * 6 - 2 + 1);  // C4:H9 but the corner and F7, and the note
    EXPECT_EQ(overwritten + report, 7 * 20);

    SaveCover earlier = cover;
    earlier.earlierReport = parseRange("C4:D6");
    EXPECT_EQ(saveRole(p, earlier, 4, 5), SaveRole::EarlierReport);
    EXPECT_EQ(saveRole(p, earlier, 3, 4), SaveRole::Report) << "the empty corner";
    EXPECT_EQ(saveRole(p, earlier, 5, 5), SaveRole::Overwritten);
}

// ---- the decimal separator of a text table ---------------------------------------------

TEST(DecimalSeparator, FieldsTellTheirNotation) {
    struct Case {
        std::vector<std::string> fields;
        std::optional<char> suggested;
    };
    const std::vector<Case> cases = {
        {{"a", "2,92", "3,1", "-0,5", "12"}, ','},
        {{"2.92", "3.1", ".5", "+1.5e-3"}, '.'},
        {{"1.234,5", "2,5"}, ','},
        {{"1,234.5", "1,234,567.25"}, '.'},
        {{"1,5E3", "7"}, ','},
        // Nothing tells: integers, texts, a thousand with a group separator.
        {{"1", "22", "-3", "x", "", " "}, std::nullopt},
        {{"1,234", "2,500", "1.000"}, std::nullopt},
        {{"1,2.3,4", "1..2", "2,", "e5", "1,5e"}, std::nullopt},
        // Numbers with three decimals below one are no thousands.
        {{"0,125", "0,250"}, ','},
        {{"2,5", "2.5"}, std::nullopt},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& f : c.fields) shown += "[" + f + "]";
        EXPECT_EQ(suggestDecimalSeparator(c.fields), c.suggested) << shown;
    }
}

// Read from files: a semicolon table with decimal commas suggests the comma,
// a comma table with decimal points the point.
TEST_F(SheetPreviewTest, TextTablesSuggestTheirDecimalSeparator) {
    EXPECT_EQ(
        suggestDecimalSeparator(
            SheetPreview::read(sheet("id;t1;t2\na;2,92;3,10\nb;1,5;4\n", "semi.csv"), {}, false)
                .texts()),
        ',');
    EXPECT_EQ(suggestDecimalSeparator(
                  SheetPreview::read(sheet("id,t1,t2\na,2.92,3.10\nb,1.5,\"4,5\"\n", "comma.csv"),
                                     {}, false)
                      .texts()),
              '.');
}

}  // namespace
}  // namespace rankora
