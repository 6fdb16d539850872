#include "link/report.h"

#include <gtest/gtest.h>

#include "analysis/details.h"
#include "analysis/model.h"
#include "analysis/numtext.h"
#include "link/columnwidths.h"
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
    const std::int32_t row = 9 + block.paragraphRows();  // right after the paragraph
    EXPECT_EQ(block.at(row, 1), CellValue::makeText("empty cells:"));
    EXPECT_EQ(block.at(row, 2),
              CellValue::makeText("2 empty cells were replaced by -99 before ranking."));
    EXPECT_EQ(block.letterHeadingRow(), row + 2);

    const AnalysisModel none = fiveRows("0.05");
    const AnalysisDetails complete(detailsInput(none));
    const DetailsBlock plain(complete, {"A", "B", "C", "D", "7"}, '.');
    EXPECT_EQ(plain.at(9 + plain.paragraphRows(), 1), CellValue::makeText("empty cells:"));
    EXPECT_EQ(plain.at(9 + plain.paragraphRows(), 2), CellValue::makeText("none"));
}

// What a spreadsheet shows of a number of the details under its format.
std::string shown(const DetailsBlock& block, std::int32_t row, std::int32_t col, char sep) {
    const CellValue v = block.at(row, col);
    if (!v.isNumeric()) return "not a number";
    const std::string* code = block.format().partCode(row, col);
    return shownNumber(v.number, code != nullptr ? *code : std::string(1, '0') + sep + "000", sep);
}

// Each number of the details is shown by its kind: the degrees of freedom
// an integer, p-values with four decimals or "< 0.0001" (never "0.000"),
// the unrounded p with six, alpha as it was written, the rest with three.
TEST(DetailsBlock, ShowsEachNumberByItsKind) {
    // Six groups in the same order in every one of 40 blocks: the p-values
    // of the overall test and of the pairs far apart are below 0.0001.
    AnalysisModel m(',');
    std::vector<std::vector<std::string>> table{{""}};
    for (int b = 1; b <= 40; ++b) table[0].push_back("b" + std::to_string(b));
    for (int g = 1; g <= 6; ++g) {
        table.push_back({"g" + std::to_string(g)});
        for (int b = 1; b <= 40; ++b)
            table.back().push_back(std::to_string(g + (b % 3 == 0 && g == 2 ? 2 : 0)));
    }
    m.loadTable(table, std::nullopt);
    m.setAlphaText("0,05");
    m.calculate();
    const AnalysisDetails details(detailsInput(m), Adjustment::Holm);
    const DetailsBlock block(details, {"g1", "g2", "g3", "g4", "g5", "g6"}, ',');
    const auto p4 = [](const std::string& t) {
        return t == "< 0,0001" || (t.size() == 6 && t.rfind("0,", 0) == 0) || t == "1,0000";
    };
    EXPECT_EQ(shown(block, 3, 2, ','), "5");         // df
    EXPECT_EQ(shown(block, 4, 2, ','), "< 0,0001");  // p of chi-square
    EXPECT_EQ(shown(block, 5, 2, ','), formatFixed(*details.kendallW(), 6, 3, ','));
    EXPECT_EQ(shown(block, 6, 2, ','), "< 0,0001");                // the F form's p
    EXPECT_EQ(shown(block, 7, 2, ','), "0,05");                    // alpha
    EXPECT_EQ(shown(block, block.letterHeadingRow() + 1, 2, ','),  // a mean rank
              formatFixed(details.meanRank(details.meanRankOrder()[0]), 15, 3, ','));
    bool tiny = false, plain = false;
    for (std::int32_t row = block.pairHeadingRow() + 1; row <= block.rows(); ++row) {
        for (const std::int32_t col : {5, 6}) {
            const std::string p = shown(block, row, col, ',');
            EXPECT_TRUE(p4(p)) << p << " at row " << row;
            (p == "< 0,0001" ? tiny : plain) = true;
        }
        EXPECT_EQ(shown(block, row, 3, ',').find(','), shown(block, row, 3, ',').size() - 4);
    }
    EXPECT_TRUE(tiny && plain);
    // Where they are not small, four decimals and six: F(2, 6) p = 0.0837402.
    AnalysisModel near;
    near.loadTable({{"", "C1", "C2", "C3", "C4"},
                    {"R1", "1", "2", "1", "1"},
                    {"R2", "2", "1", "3", "2"},
                    {"R3", "3", "3", "2", "3"}},
                   std::nullopt);
    near.setAlphaText("0.1");
    near.calculate();
    const AnalysisDetails nearDetails(detailsInput(near));
    const DetailsBlock nearBlock(nearDetails, {"R1", "R2", "R3"}, '.');
    EXPECT_EQ(shown(nearBlock, 4, 2, '.'), "0.1054");
    EXPECT_EQ(shown(nearBlock, 6, 2, '.'), "0.083740");
    EXPECT_EQ(shown(nearBlock, 7, 2, '.'), "0.1");
}

// The paragraph is one merged, wrapped area from B9, no wider than a
// printed page with column A, and as many rows high as its lines; the
// columns are as wide as their labels.
TEST(DetailsBlock, TheParagraphWrapsInAnAreaAPageWide) {
    const AnalysisModel m = fiveRows("0.05");
    const AnalysisDetails details(detailsInput(m));
    const DetailsBlock block(details, {"Copper chromite", "Nickel", "Platinum", "Palladium", "7"},
                             '.');
    const BlockFormat& f = block.format();
    ASSERT_EQ(f.wrapped.size(), 1u);
    const CellRange area = f.wrapped.front();
    EXPECT_EQ(area.firstCol, 2);
    EXPECT_EQ(area.firstRow, 9);
    EXPECT_EQ(area.lastRow - area.firstRow + 1, block.paragraphRows());
    EXPECT_GT(block.paragraphRows(), 2);
    const auto width = [&](std::int32_t col) {
        const double w = f.columnWidths.at(static_cast<std::size_t>(col - 1));
        return w > 0 ? w : kStandardColumnWidth;
    };
    double page = 0;
    for (std::int32_t col = 1; col <= area.lastCol; ++col) page += width(col);
    EXPECT_LE(page, 70.0);
    EXPECT_GT(page + (area.lastCol < 8 ? width(area.lastCol + 1) : 100.0), 70.0);
    EXPECT_EQ(block.at(9, 1), CellValue::makeText("paragraph:"));
    EXPECT_NE(block.at(9, 2).text.find("Copper chromite"), std::string::npos);
    for (std::int32_t row = 10; row <= area.lastRow; ++row)
        for (std::int32_t col = 1; col <= 8; ++col)
            EXPECT_TRUE(block.at(row, col).isEmpty()) << row << ", " << col;
    // "p, F form (unrounded):" beside its number, "difference of mean
    // ranks" beside "t": wider than the standard width.
    EXPECT_GT(width(1), 15.0);
    EXPECT_GT(width(3), 18.0);
}

}  // namespace
}  // namespace rankora
