// SpreadsheetLink's nine operations over workbook files.

#include <gtest/gtest.h>

#include "analysis/model.h"
#include "core/error.h"
#include "link/commands.h"
#include "link/files/filesbackend.h"
#include "link/spreadsheetlink.h"
#include "testutil.h"

namespace rankora {
namespace {

using testing::fixture;
using testing::ScratchDir;

struct Link {
    std::shared_ptr<FilesBackend> files = std::make_shared<FilesBackend>();
    SpreadsheetLink com{files};
};

TEST(ExcelcomOverFiles, ListBooksAppendsAndSelectsTheActiveBook) {
    ScratchDir dir;
    const std::string personal = dir / "personal.xlsx";  // only personal.xls, .xlsb go
    std::filesystem::copy_file(fixture("calc.xlsx"), personal);
    Link link;
    link.files->openFile(fixture("handmade.xlsx").string());
    link.files->openFile(personal);
    link.files->openFile(fixture("calc.ods").string());
    link.files->activateBook("PERSONAL.XLSX");

    NameChoice box;
    box.append("earlier");
    EXPECT_TRUE(link.com.listBooks(box));
    EXPECT_EQ(box.items(),
              (std::vector<std::string>{"earlier", "handmade.xlsx", "personal.xlsx", "calc.ods"}));
    EXPECT_EQ(box.text(), "personal.xlsx");
    link.com.listBooks(box);
    EXPECT_EQ(box.items().size(), 7u);
    EXPECT_EQ(box.selected(), 2);  // the first entry of the active book
    EXPECT_FALSE(link.com.connected());
}

TEST(ExcelcomOverFiles, ListSheetsListsWorksheetsOnly) {
    Link link;
    link.files->openFile(fixture("openpyxl.xlsx").string());
    NameChoice box;
    box.append("stale");
    link.com.listSheets(box);
    EXPECT_EQ(box.items(), (std::vector<std::string>{"Data", "Table", "After"}));
    EXPECT_EQ(box.text(), "Table");

    // With a chart sheet active there is no worksheet to select; the book
    // can still be chosen (to add a sheet to).
    link.com.activateSheet("Table");
    try {
        link.com.activateSheet("Chart");
        ADD_FAILURE() << "a chart sheet taken as a worksheet";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("The sheet 'Chart' is a chart sheet"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(link.com.currentWorksheet(), "Table");
    EXPECT_THROW(link.com.attachActive(), Error);
    EXPECT_THROW(link.com.listSheets(box), Error);
    EXPECT_NO_THROW(link.com.activateBook("openpyxl.xlsx"));
    EXPECT_EQ(link.com.currentWorkbook(), "openpyxl.xlsx");
    EXPECT_FALSE(link.com.connected());
}

// A report on a new sheet does not depend on the sheet that is active: a
// chart sheet there is no obstacle. A chart sheet named as the report's
// sheet is refused as a chart sheet.
TEST(ExcelcomOverFiles, AReportGoesOnANewSheetWhicheverSheetIsActive) {
    ScratchDir dir;
    const std::string path = dir.copy("handmade.xlsx");
    TextTable::Builder table;
    for (const char* line : {",a,b,c", "x,1,2,3", "y,2,3,1", "z,3,1,2"}) {
        std::string_view rest(line);
        for (std::size_t comma; (comma = rest.find(',')) != std::string_view::npos;) {
            table.field(rest.substr(0, comma), false);
            rest.remove_prefix(comma + 1);
        }
        table.field(rest, true);
    }
    AnalysisModel model;
    model.loadTable(table.finish(), std::nullopt);
    model.calculate();
    Link link;
    link.files->openFile(path);
    link.files->activateSheet("Plot");  // the chart sheet
    SaveRequest request;
    request.book = "handmade.xlsx";
    request.date = "2026-12-24";
    saveReport(model, link.com, request);
    EXPECT_EQ(link.com.currentWorksheet(), "Sheet1");
    FilesBackend fresh;
    fresh.openFile(path);
    fresh.activateSheet("Sheet1");
    EXPECT_EQ(fresh.readRange({1, 1, 1, 1}).at(1, 1).text.rfind("FRIEDMAN", 0), 0u);

    const std::string bytes = testing::readAll(path);
    request.newSheet = false;
    request.sheet = "Plot";
    try {
        saveReport(model, link.com, request);
        ADD_FAILURE() << "written into a chart sheet";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("The sheet 'Plot' is a chart sheet"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(testing::readAll(path) == bytes);
}

TEST(ExcelcomOverFiles, AddSheetLastGoesAfterAChartSheet) {
    ScratchDir dir;
    Link link;
    link.files->openFile(dir.copy("handmade.xlsx"));
    std::string finalName = "unset";
    link.com.addSheetLast("", finalName);
    EXPECT_EQ(finalName, "Sheet1");
    link.com.addSheetLast("Results", finalName);
    EXPECT_EQ(finalName, "Results");
    EXPECT_EQ(link.com.currentWorksheet(), "Results");

    finalName = "unset";
    EXPECT_THROW(link.com.addSheetLast("bad:name", finalName), Error);
    EXPECT_EQ(finalName, "unset");
    // The refused sheet stays under the name it was given and is the current one.
    EXPECT_EQ(link.com.currentWorksheet(), "Sheet2");
    std::vector<std::string> names;
    for (const SheetInfo& s : link.files->sheets()) names.push_back(s.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"Input", "Second", "Plot", "Sheet1", "Results", "Sheet2"}));
}

TEST(ExcelcomOverFiles, WriteRangePlacesTheBlockAndReadRangeReturnsItsShape) {
    ScratchDir dir;
    const std::string path = dir.copy("handmade.xlsx");
    Link link;
    link.files->openFile(path);
    std::string name;
    link.com.addSheetLast("", name);
    link.com.attachActive();
    DenseValueBlock block(9, 3);
    for (std::int32_t r = 1; r <= 9; ++r)
        for (std::int32_t c = 1; c <= 3; ++c) block.set(r, c, CellValue::makeInteger(r * 10 + c));
    EXPECT_THROW(link.com.writeRange(3, 5, 2, 11, block), Error);  // the block is 9 rows high
    link.com.writeRange(3, 5, 2, 10, block);
    EXPECT_TRUE(link.com.connected());

    FilesBackend fresh;
    fresh.openFile(path);
    fresh.activateSheet(name);
    const CellRange used = fresh.usedRange();
    EXPECT_EQ(used.firstCol, 3);
    EXPECT_EQ(used.firstRow, 2);
    EXPECT_EQ(used.lastCol, 5);
    EXPECT_EQ(used.lastRow, 10);
    EXPECT_EQ(fresh.readRange({3, 3, 2, 2}).at(1, 1), CellValue::makeNumber(11));

    link.com.activateSheet("Input");
    EXPECT_FALSE(link.com.connected());
    const DenseValueBlock row = link.com.readRange(1, 4, 1, 1);
    EXPECT_EQ(row.rows(), 1);
    EXPECT_EQ(row.cols(), 4);
    EXPECT_EQ(row.at(1, 4), CellValue::makeText("  12  "));
    EXPECT_TRUE(link.com.connected());
}

TEST(ExcelcomOverFiles, CommaSeparatorStillWritesTheFilesFormat) {
    ScratchDir dir;
    Link link;
    link.com = SpreadsheetLink(link.files, ',');
    link.com.addBook();
    link.files->setNewBookPath(link.files->activeBook(), dir / "comma.xlsx");
    DenseValueBlock block(1, 1);
    block.set(1, 1, CellValue::makeNumber(0.5));
    link.com.writeRange(1, 1, 1, 1, block);
    const std::string styles = testing::zipEntries(dir / "comma.xlsx").at("xl/styles.xml").data;
    EXPECT_NE(styles.find("formatCode=\"0.000\""), std::string::npos) << styles;
}

}  // namespace
}  // namespace rankora
