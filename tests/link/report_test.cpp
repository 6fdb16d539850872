#include "link/report.h"

#include <gtest/gtest.h>

#include "analysis/details.h"
#include "analysis/model.h"
#include "link/detailsblock.h"

namespace rankora {
namespace {

// 5 data rows, 4 data columns, a clear order: the test is significant.
AnalysisModel fiveRows(const std::string& alpha) {
    AnalysisModel m;
    m.loadTable({{"", "c1", "c2", "c3", "c4"},
                 {"A", "1", "1", "2", "1"},
                 {"B", "2", "3", "1", "2"},
                 {"C", "3", "2", "3", "3"},
                 {"D", "4", "5", "4", "5"},
                 {"7", "5", "4", "5", "4"}},
                std::string("-99"));
    m.setAlphaText(alpha);
    m.calculate();
    return m;
}

TEST(ReportBlock, LayoutWithComparison) {
    const AnalysisModel m = fiveRows("0.05");
    ASSERT_TRUE(m.comparisonCurrent());
    const ReportBlock block(m, "15/12/2026", "2014.1");
    // Placed at C4 the block covers C4:I23.
    EXPECT_EQ(block.rows(), 20);
    EXPECT_EQ(block.cols(), 7);
    EXPECT_EQ(block.at(1, 1), CellValue::makeText("FRIEDMAN NONPARAMETRIC REPEATED-MEASURE ANOVA"));
    EXPECT_EQ(block.at(1, 4), CellValue::makeText("version:2014.1"));
    EXPECT_EQ(block.at(2, 1), CellValue::makeText("OVERALL TEST RESULTS"));
    EXPECT_EQ(block.at(2, 4), CellValue::makeText("test date:15/12/2026"));
    EXPECT_EQ(block.at(4, 1), CellValue::makeText("T2: " + m.statisticText()));
    EXPECT_EQ(block.at(5, 1), CellValue::makeText("df1: 4"));
    EXPECT_EQ(block.at(6, 1), CellValue::makeText("df2: 12"));
    EXPECT_EQ(block.at(7, 1), CellValue::makeText("p: " + m.pText()));
    EXPECT_EQ(block.at(9, 1), CellValue::makeText("MULTIPLE COMPARISON OF GROUPS "));
    EXPECT_EQ(block.at(10, 1), CellValue::makeText("* = significant at p<0.0500"));
    EXPECT_EQ(block.at(11, 1),
              CellValue::makeText("critical difference: " + m.criticalDifferenceText()));
    // The comparison table from row offset 11: identifiers and mean ranks that
    // read as numbers become numbers.
    EXPECT_TRUE(block.at(12, 1).isEmpty());
    EXPECT_TRUE(block.at(12, 2).isEmpty());
    EXPECT_TRUE(block.at(13, 1).isEmpty());
    EXPECT_EQ(block.at(12, 3), CellValue::makeText("A"));
    EXPECT_EQ(block.at(12, 7), CellValue::makeInteger(7));
    EXPECT_EQ(block.at(13, 2), CellValue::makeText("mean_rank"));
    EXPECT_EQ(block.at(14, 2), CellValue::makeNumber(1.25));
    EXPECT_EQ(block.at(14, 3), CellValue::makeText("  -  "));
    for (int r = 19; r <= 20; ++r)
        for (int c = 1; c <= 7; ++c) EXPECT_TRUE(block.at(r, c).isEmpty()) << r << "," << c;
    EXPECT_TRUE(block.at(3, 1).isEmpty());
    EXPECT_TRUE(block.at(1, 2).isEmpty());
}

TEST(ReportBlock, WithoutComparisonEverythingElseIsEmpty) {
    AnalysisModel m;  // p 0.7901
    m.loadTable(
        {{"", "a", "b", "c"}, {"x", "1", "3", "2"}, {"y", "2", "2", "1"}, {"z", "3", "1", "3"}},
        std::nullopt);
    m.calculate();
    ASSERT_FALSE(m.comparisonCurrent());
    const ReportBlock block(m, "d", "2014.1");
    EXPECT_EQ(block.at(9, 1), CellValue::makeText("NO MULTIPLE COMPARISON OF GROUPS "));
    int texts = 0;
    for (int r = 1; r <= block.rows(); ++r)
        for (int c = 1; c <= block.cols(); ++c) texts += !block.at(r, c).isEmpty();
    EXPECT_EQ(texts, 9);
}

TEST(ReportBlock, PShownEqualToAlphaIsNotSignificant) {
    AnalysisModel m;
    m.loadTable({{"", "a", "b", "c"}, {"x", "1", "1", "1"}, {"y", "2", "2", "2"}}, std::nullopt);
    m.setAlphaText("0.25");
    m.calculate();  // p = 0.2500
    EXPECT_FALSE(ReportBlock(m, "d", "2014.1").significant());
}

// p = 0.08374 is shown as 0.0837. At alpha 0.08372 no comparison is made,
// though the p shown is below alpha: the comparison table, which still holds
// the one of alpha 0.1, must not reach the report.
TEST(ReportBlock, AComparisonNotMadeIsNotWrittenWhateverThePShown) {
    AnalysisModel m;
    m.loadTable({{"", "a", "b", "c", "d"},
                 {"x", "1", "2", "1", "1"},
                 {"y", "2", "1", "3", "2"},
                 {"z", "3", "3", "2", "3"}},
                std::nullopt);
    m.setAlphaText("0.1");
    m.calculate();
    ASSERT_TRUE(m.comparisonCurrent());
    m.setAlphaText("0.08372");
    m.calculate();
    ASSERT_EQ(m.pText(), "0.0837");
    ASSERT_FALSE(m.results()->compared);
    const ReportBlock block(m, "d", "2014.1");
    EXPECT_FALSE(block.significant());
    EXPECT_EQ(block.text(8, 0), "NO MULTIPLE COMPARISON OF GROUPS ");
    EXPECT_EQ(block.text(13, 2), "");
}

// One group cannot be calculated, so there is no report of it: the save
// refuses it as it refuses a table never calculated.
TEST(ReportBlock, OneGroupHasNoReport) {
    AnalysisModel m;
    m.loadTable({{"", "a", "b"}, {"x", "1", "2"}}, std::nullopt);
    EXPECT_THROW(m.calculate(), Error);
    EXPECT_THROW(ReportBlock(m, "d", "2014.1"), ConversionError);
}

// The mean ranks of the comparison table are numbers at full precision; their
// texts keep two decimals.
TEST(ReportBlock, MeanRanksKeepTheirExactValue) {
    AnalysisModel m;  // rank sums 13, 11 and 24 over 8 blocks: mean ranks 1.625, 1.375, 3
    m.loadTable({{"", "1", "2", "3", "4", "5", "6", "7", "8"},
                 {"a", "1", "1", "1", "2", "2", "2", "2", "2"},
                 {"b", "2", "2", "2", "1", "1", "1", "1", "1"},
                 {"c", "9", "9", "9", "9", "9", "9", "9", "9"}},
                std::nullopt);
    m.setAlphaText("0.2");
    m.calculate();
    ASSERT_TRUE(m.comparisonCurrent());
    const ReportBlock block(m, "d", "2014.1");
    EXPECT_EQ(block.text(13, 1), "1.63");
    EXPECT_EQ(block.at(14, 2), CellValue::makeNumber(1.625));  // down the second column
    EXPECT_EQ(block.at(13, 3), CellValue::makeNumber(1.625));  // along the second row
    EXPECT_EQ(block.at(13, 4), CellValue::makeNumber(1.375));
    EXPECT_EQ(block.at(16, 2), CellValue::makeNumber(3.0));
}

TEST(ReportBlock, RefusedBeforeAnyCalculation) {
    AnalysisModel m;
    m.loadTable({{"", "a", "b"}, {"x", "1", "2"}, {"y", "2", "1"}}, std::nullopt);
    try {
        ReportBlock block(m, "d", "2014.1");
        FAIL();
    } catch (const ConversionError& e) {
        EXPECT_STREQ(e.what(), "'-----' is not a valid floating point value");
    }
}

// The details sheet says what was done about empty cells, in the blank row
// before the letters, whether or not anything was.
TEST(DetailsBlock, SaysWhatWasDoneAboutEmptyCells) {
    AnalysisModel m;
    m.loadTable(
        {{"", "c1", "c2", "c3"}, {"A", "1", "", "2"}, {"B", "2", "1", "1"}, {"C", "", "3", "3"}},
        std::string("-99"));
    m.setAlphaText("0.05");
    m.calculate();
    const AnalysisDetails replaced(detailsInput(m));
    const DetailsBlock block(replaced, {"A", "B", "C"}, '.');
    EXPECT_EQ(block.at(10, 1), CellValue::makeText("empty cells:"));
    EXPECT_EQ(block.at(10, 2),
              CellValue::makeText("2 empty cells were replaced by -99 before ranking."));
    EXPECT_EQ(block.letterHeadingRow(), 12);  // the rows below stay where they were

    const AnalysisModel none = fiveRows("0.05");
    const AnalysisDetails complete(detailsInput(none));
    const DetailsBlock plain(complete, {"A", "B", "C", "D", "7"}, '.');
    EXPECT_EQ(plain.at(10, 1), CellValue::makeText("empty cells:"));
    EXPECT_EQ(plain.at(10, 2), CellValue::makeText("none"));
}

}  // namespace
}  // namespace rankora
