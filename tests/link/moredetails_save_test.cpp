// The further details on the sheet of the details, and the save of an
// analysis of incomplete blocks, whose details stand where the report would.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "analysis/details.h"
#include "analysis/model.h"
#include "analysis/moredetails.h"
#include "link/commands.h"
#include "link/detailsblock.h"
#include "link/files/filesbackend.h"

namespace rankora {
namespace {

namespace fs = std::filesystem;

AnalysisModel calculated(const std::vector<std::vector<std::string>>& block, bool incomplete) {
    AnalysisModel m;
    m.loadTable(block, std::nullopt);
    m.setIncompleteBlocks(incomplete);
    m.setAlphaText("0.05");
    m.calculate();
    return m;
}

const std::vector<std::vector<std::string>> kComplete = {{"", "b1", "b2", "b3", "b4"},
                                                         {"A", "1", "2", "1", "1"},
                                                         {"B", "2", "1", "3", "2"},
                                                         {"C", "3", "3", "2", "3"}};

// Skillings & Mack (1981), Table 1.
const std::vector<std::vector<std::string>> kAssembly = {
    {"", "1", "2", "3", "4", "5", "6", "7", "8", "9"},
    {"A", "3.2", "3.1", "4.3", "3.5", "3.6", "4.5", "", "4.3", "3.5"},
    {"B", "4.1", "3.9", "3.5", "3.6", "4.2", "4.7", "4.2", "4.6", ""},
    {"C", "3.8", "3.4", "4.6", "3.9", "3.7", "3.7", "3.4", "4.4", "3.7"},
    {"D", "4.2", "4.0", "4.8", "4.0", "3.9", "", "", "4.9", "3.9"}};

TEST(MoreDetailsBlock, StandsRightOfTheDetailsWithEachPartAskedFor) {
    const AnalysisModel m = calculated(kComplete, false);
    const AnalysisDetails details(detailsInput(m));
    MoreDetailsOptions options;
    options.test = RankTest::Page;
    options.exactP = true;
    options.effectSizes = true;
    options.descriptives = true;
    const MoreDetails more(tableData(m), &details, options);
    const DetailsBlock block(details, {"A", "B", "C"}, '.', &more);
    EXPECT_EQ(block.cols(), 18);
    EXPECT_EQ(block.at(2, 11), CellValue::makeText("overall test:"));
    EXPECT_EQ(block.at(2, 12), CellValue::makeText("Page's trend test"));
    EXPECT_EQ(block.at(4, 11), CellValue::makeText("L:"));
    EXPECT_EQ(block.at(4, 12), CellValue::makeNumber(54));  // scipy: 54 (quadepage_test.cpp)
    // The rank-biserial correlation beside each pair: A below C in every block.
    const std::int32_t heading = block.pairHeadingRow();
    EXPECT_EQ(block.at(heading, 9), CellValue::makeText("rank-biserial r"));
    EXPECT_EQ(block.at(heading + 2, 1), CellValue::makeText("A"));
    EXPECT_EQ(block.at(heading + 2, 2), CellValue::makeText("C"));
    EXPECT_EQ(block.at(heading + 2, 9), CellValue::makeNumber(-1));
    // The descriptives end the block, below everything else of its columns.
    const MoreDetailsCells cells(more);
    const std::int32_t top = cells.descriptivesHeadingRow();
    EXPECT_EQ(block.at(top, 11), CellValue::makeText("group"));
    EXPECT_EQ(block.at(top + 3, 11), CellValue::makeText("C"));
    EXPECT_EQ(block.at(top + 3, 13), CellValue::makeNumber(3));  // median of 3, 3, 2, 3
    EXPECT_EQ(block.rows(), std::max(top + 3, heading + 3));
    // Below its own rows a column of the further details is empty, however
    // far the pairs go on.
    for (std::int32_t row = cells.rows() + 1; row <= cells.rows() + 40; ++row)
        EXPECT_EQ(cells.at(row, 1), CellValue{}) << row;
}

TEST(MoreDetailsBlock, APartTheTableCannotTakeSaysWhyInItsPlace) {
    const AnalysisModel m = calculated(kAssembly, true);
    const AnalysisDetails details(detailsInput(m));
    MoreDetailsOptions options;
    options.exactP = true;
    const MoreDetails more(tableData(m), nullptr, options);
    const DetailsBlock block(details, {"A", "B", "C", "D"}, '.', &more);
    EXPECT_EQ(block.at(2, 12), CellValue::makeText("Skillings\u2013Mack test"));
    EXPECT_EQ(block.at(6, 1), CellValue::makeText("p, Skillings\u2013Mack test:"));
    EXPECT_EQ(block.at(9 + block.paragraphRows(), 2),
              CellValue::makeText("4 empty cells were kept as they are and the "
                                  "incomplete blocks analysed by the "
                                  "Skillings\u2013Mack test."));
    bool said = false;
    for (std::int32_t row = 1; row <= block.rows(); ++row)
        said = said || block.at(row, 12) == CellValue::makeText(
                                                "The permutation p of Friedman's statistic needs "
                                                "complete blocks");
    EXPECT_TRUE(said);
}

class IncompleteSaveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ =
            fs::temp_directory_path() / ("rankora-incomplete-save-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        files_ = std::make_shared<FilesBackend>();
        link_ = std::make_unique<SpreadsheetLink>(files_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    SaveRequest newBook(const std::string& file) {
        SaveRequest request;
        request.newBook = true;
        request.col = 2;
        request.row = 3;
        request.onNewBook = [this, file](const std::string& name) {
            files_->setNewBookPath(name, (dir_ / file).string());
        };
        return request;
    }

    fs::path dir_;
    std::shared_ptr<FilesBackend> files_;
    std::unique_ptr<SpreadsheetLink> link_;
};

TEST_F(IncompleteSaveTest, TheDetailsStandWhereTheReportWould) {
    const AnalysisModel m = calculated(kAssembly, true);
    const AnalysisDetails details(detailsInput(m));
    const MoreDetails more(tableData(m), nullptr, {});
    const DetailsBlock block(details, {"A", "B", "C", "D"}, '.', &more);

    // Without the details, or with a diagram, nothing is made.
    SaveRequest bare = newBook("bare.xlsx");
    EXPECT_THROW(saveReport(m, *link_, bare), Error);
    SheetPicture picture;
    SaveRequest pictured = newBook("pictured.xlsx");
    pictured.details = &block;
    pictured.picture = &picture;
    EXPECT_THROW(saveReport(m, *link_, pictured), Error);
    EXPECT_TRUE(files_->books().empty());

    SaveRequest request = newBook("out.xlsx");
    request.details = &block;
    saveReport(m, *link_, request);
    ASSERT_TRUE(fs::exists(dir_ / "out.xlsx"));
    // No sheet of details beside it: the block is the details.
    for (const SheetInfo& sheet : files_->sheets())
        EXPECT_EQ(sheet.name.find("details"), std::string::npos) << sheet.name;
    const DenseValueBlock cells = link_->readRange(2, 13, 3, 4);
    EXPECT_EQ(cells.at(1, 1).text, kDetailsTitle);
    EXPECT_EQ(cells.at(2, 11).text, "overall test:");
}

// The read's third answer keeps the empty cells and has the calculation
// analyse the incomplete blocks; the substitute of the dialog is not used.
TEST_F(IncompleteSaveTest, TheReadCanKeepEmptyCellsForTheIncompleteBlocks) {
    const fs::path gaps = dir_ / "gaps.csv";
    std::ofstream(gaps) << "id,a,b,c,d\nx,1,,2,1\ny,2,5, ,3\nz,3,6,3,2\n";
    files_->openFile(gaps.string());
    AnalysisModel m;
    ReadRequest request{"", std::nullopt, std::string("-99")};
    request.askEmptyCells = [](const EmptyCells&) { return EmptyCellChoice::AnalyseIncomplete; };
    ASSERT_TRUE(readTable(m, *link_, request, {}));
    EXPECT_TRUE(m.incompleteBlocks());
    EXPECT_EQ(m.inputTable().at(2, 1), "");
    EXPECT_EQ(m.substitutedCount(), 0U);
    m.setAlphaText("0.05");
    m.calculate();
    ASSERT_TRUE(m.results()->incomplete);
    EXPECT_EQ(m.results()->incomplete->emptyCells, 2);
    // Read again and answered otherwise, the choice goes with the old table.
    request.askEmptyCells = [](const EmptyCells&) { return EmptyCellChoice::Replace; };
    ASSERT_TRUE(readTable(m, *link_, request, {}));
    EXPECT_FALSE(m.incompleteBlocks());
}

}  // namespace
}  // namespace rankora
