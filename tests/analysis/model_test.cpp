#include "analysis/model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "analysis/tableshape.h"

namespace rankora {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// A model holding a table read from a block whose data rows are `data`
// (identifiers R1…, C1… added), alpha as given.
AnalysisModel modelWith(const Rows& data, const std::string& alpha, char sep = '.') {
    AnalysisModel m(sep);
    Rows block;
    std::vector<std::string> header{"id"};
    for (std::size_t c = 0; c < (data.empty() ? 0 : data[0].size()); ++c)
        header.push_back("C" + std::to_string(c + 1));
    block.push_back(header);
    for (std::size_t r = 0; r < data.size(); ++r) {
        std::vector<std::string> line{"R" + std::to_string(r + 1)};
        line.insert(line.end(), data[r].begin(), data[r].end());
        block.push_back(line);
    }
    m.loadTable(block, std::string("-99"));
    m.setAlphaText(alpha);
    return m;
}

std::vector<std::string> column(const GridView& g, int c, int from, int to) {
    std::vector<std::string> out;
    for (int r = from; r <= to; ++r) out.push_back(g.cell(c, r));
    return out;
}

const Rows kExample = {{"1", "2", "1", "1"}, {"2", "1", "3", "2"}, {"3", "3", "2", "3"}};

TEST(Calculate, ExampleWithComparison) {
    AnalysisModel m = modelWith(kExample, "0.1");
    m.calculate();
    const RankTable& rg = m.rankTable();
    ASSERT_EQ(rg.colCount(), 7);
    ASSERT_EQ(rg.rowCount(), 4);
    EXPECT_EQ(rg.at(5, 0), "rank sum");
    EXPECT_EQ(rg.at(6, 0), "mean rank");
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 4; ++c)
            EXPECT_EQ(rg.at(c, r),
                      kExample[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)]);
    EXPECT_EQ(column(rg, 5, 1, 3), (std::vector<std::string>{"5.0", "8.0", "11.0"}));
    EXPECT_EQ(column(rg, 6, 1, 3), (std::vector<std::string>{"1.25", "2.00", "2.75"}));
    EXPECT_EQ(m.statisticText(), "3.857");
    EXPECT_EQ(m.df1Text(), "2");
    EXPECT_EQ(m.df2Text(), "6");
    EXPECT_EQ(m.pText(), "0.0837");
    EXPECT_EQ(m.comparisonHeading(), "Multiple Comparison of Rows:");
    EXPECT_EQ(m.criticalDifferenceText(), "1.0494");
    EXPECT_TRUE(m.comparisonShown());
    const ComparisonGrid& g = m.comparisonTable();
    ASSERT_EQ(g.colCount(), 5);
    ASSERT_EQ(g.rowCount(), 5);
    EXPECT_EQ(g.cell(1, 1), "mean_rank");
    EXPECT_EQ(g.cell(0, 0), "");
    EXPECT_EQ(g.cell(1, 0), "");
    EXPECT_EQ(g.cell(0, 1), "");
    EXPECT_EQ(column(g, 0, 2, 4), (std::vector<std::string>{"R1", "R2", "R3"}));
    EXPECT_EQ(column(g, 1, 2, 4), (std::vector<std::string>{"1.25", "2.00", "2.75"}));
    EXPECT_EQ(g.cell(3, 0), "R2");
    EXPECT_EQ(g.cell(4, 1), "2.75");
    const std::vector<std::vector<std::string>> marks = {
        {"  -  ", " N S ", "  *  "}, {" N S ", "  -  ", " N S "}, {"  *  ", " N S ", "  -  "}};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            EXPECT_EQ(g.cell(static_cast<int>(i) + 2, static_cast<int>(j) + 2), marks[i][j])
                << i << "," << j;
}

// Without a comparison the critical difference shows its dashes: it belongs
// to the comparison table, which is hidden.
// The critical difference of mean ranks against R, with
//   cdr <- function(x, alpha) { r <- apply(x, 2, rank); k <- nrow(x); b <- ncol(x)
//     R <- rowSums(r); A1 <- sum(r^2); B1 <- sum(R^2)/b; df2 <- (b-1)*(k-1)
//     sprintf("%.17g", qt(1 - alpha/2, df2) * sqrt(2*b*(A1-B1)/df2) / b) }
// and x the rows of the table as a matrix (rbind).
struct CriticalDifferenceCase {
    const char* name;
    Rows data;
    const char* alpha;
    double fromR;
    const char* text;
};

TEST(Calculate, CriticalDifferenceAgainstR) {
    const std::vector<CriticalDifferenceCase> cases = {
        // The t of the old step search, 1.943115234375, gave 1.0494019.
        {"example at 0.1", kExample, "0.1", 1.0494372940232604, "1.0494"},
        {"example at 0.2", kExample, "0.2", 0.7775569722556559, "0.7776"},
        {"ties, 4 x 5 at 0.05",
         {{"1", "2", "2", "5", "3"},
          {"2", "2", "3", "5", "4"},
          {"3", "4", "3", "6", "4"},
          {"4", "4", "4", "7", "8"}},
         "0.05",
         0.59002530349100224,
         "0.5900"},
        {"3 x 8 at 0.01",
         {{"10", "12", "11", "14", "13", "12", "15", "11"},
          {"14", "15", "13", "16", "15", "14", "17", "13"},
          {"11", "11", "12", "13", "12", "11", "14", "12"}},
         "0.01",
         0.77033124246293727,
         "0.7703"},
    };
    for (const auto& c : cases) {
        AnalysisModel m = modelWith(c.data, c.alpha);
        m.calculate();
        ASSERT_TRUE(m.comparisonCurrent()) << c.name;
        const double cd = m.results()->criticalDifferenceOfMeanRanks();
        EXPECT_LE(std::fabs(cd - c.fromR), 1e-12 * c.fromR) << c.name << ": " << cd;
        EXPECT_EQ(m.criticalDifferenceText(), c.text) << c.name;
    }
}

TEST(Calculate, ExampleWithoutComparisonDashesTheCriticalDifference) {
    AnalysisModel m = modelWith(kExample, "0.1");
    m.calculate();
    m.setAlphaText("0.05");
    m.calculate();
    EXPECT_EQ(m.comparisonHeading(), "No Multiple Comparison of Rows");
    EXPECT_FALSE(m.comparisonShown());
    EXPECT_EQ(m.criticalDifferenceText(), "-------------");
    EXPECT_EQ(m.comparisonTable().cell(2, 4), "  *  ");  // cells kept while hidden
    // So does a new table.
    m.setAlphaText("0.1");
    m.calculate();
    EXPECT_EQ(m.criticalDifferenceText(), "1.0494");
    m.newTable(2, 2);
    EXPECT_EQ(m.criticalDifferenceText(), "-------------");
}

struct Case {
    const char* name;
    Rows data;
    const char* alpha;
    const char* t2;
    const char* df1;
    const char* df2;
    const char* p;
    bool comparison;
    const char* critdiff;  // when a comparison is made
};

// CTest lists a case by its name, not by its bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class CalculateCases : public ::testing::TestWithParam<Case> {};

TEST_P(CalculateCases, ResultFields) {
    const Case& tc = GetParam();
    AnalysisModel m = modelWith(tc.data, tc.alpha);
    m.calculate();
    EXPECT_EQ(m.statisticText(), tc.t2);
    EXPECT_EQ(m.df1Text(), tc.df1);
    EXPECT_EQ(m.df2Text(), tc.df2);
    EXPECT_EQ(m.pText(), tc.p);
    EXPECT_EQ(m.comparisonShown(), tc.comparison);
    EXPECT_EQ(m.comparisonHeading(),
              tc.comparison ? "Multiple Comparison of Rows:" : "No Multiple Comparison of Rows");
    if (tc.comparison) {
        EXPECT_EQ(m.criticalDifferenceText(), tc.critdiff);
    }
}

const Rows kAscending3x6 = {
    {"1", "1", "1", "1", "1", "1"}, {"2", "2", "2", "2", "2", "2"}, {"3", "3", "3", "3", "3", "3"}};
const Rows kEqual2x6 = {{"4", "4", "4", "4", "4", "4"}, {"4", "4", "4", "4", "4", "4"}};
const Rows kAscending2x3 = {{"1", "1", "1"}, {"2", "2", "2"}};

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, CalculateCases,
    ::testing::Values(
        Case{"T2BelowOne",
             {{"1", "3", "2"}, {"2", "2", "1"}, {"3", "1", "3"}},
             "0.05",
             "0.250",
             "2",
             "4",
             "0.7901",
             false,
             ""},
        Case{"AllRankSumsEqual",
             {{"1", "2", "3"}, {"2", "3", "1"}, {"3", "1", "2"}},
             "0.05",
             "0.000",
             "2",
             "4",
             "1.0000",
             false,
             ""},
        Case{"SameOrderSignificant", kAscending3x6, "0.05", "all row have the same order", "2",
             "10", "0.0001", true, "0.0000"},
        Case{"SameOrderTwoRows", kAscending2x3, "0.05", "all row have the same order", "1", "2",
             "0.2500", false, ""},
        Case{"PEqualsAlpha", kAscending2x3, "0.25", "all row have the same order", "1", "2",
             "0.2500", false, ""},
        // Every column tied throughout: no ordering, so no significance.
        Case{"AllEqual", kEqual2x6, "0.05", "all row have the same order", "1", "5", "1.0000",
             false, ""},
        Case{"AllEqual5x3",
             {{"7", "7", "7"}, {"7", "7", "7"}, {"7", "7", "7"}, {"7", "7", "7"}, {"7", "7", "7"}},
             "0.05",
             "all row have the same order",
             "4",
             "8",
             "1.0000",
             false,
             ""},
        // The same order in every column, with ties inside: a block has
        // m = k!/(t1! t2! ...) distinct arrangements, and p is (1/m)^(b-1).
        // Here m = 3!/2! = 3: p = (1/3)^3, not (1/3!)^3 = 0.0046.
        Case{"SameOrderWithTies",
             {{"1", "1", "1", "1"}, {"1", "1", "1", "1"}, {"2", "5", "3", "9"}},
             "0.05",
             "all row have the same order",
             "2",
             "6",
             "0.0370",
             true,
             "0.0000"},
        // Every block "1, 1, 2": m = 3, p = 1/9, not significant at 0.05 (the
        // count of 3! arrangements gave 1/36 and a comparison).
        Case{"SameOrderWithTiesNotSignificant",
             {{"1", "1", "1"}, {"1", "1", "1"}, {"2", "2", "2"}},
             "0.05",
             "all row have the same order",
             "2",
             "4",
             "0.1111",
             false,
             ""},
        // Ties in two places, five groups: m = 5!/(2! 2! 1!) = 30, p = 1/30.
        Case{"SameOrderWithTwoTies",
             {{"4", "4"}, {"1", "1"}, {"4", "4"}, {"1", "1"}, {"7", "9"}},
             "0.05",
             "all row have the same order",
             "4",
             "4",
             "0.0333",
             true,
             "0.0000"},
        Case{"SingleColumn",
             {{"5"}, {"3"}, {"4"}},
             "0.05",
             "all row have the same order",
             "2",
             "0",
             "1.0000",
             false,
             ""}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Calculate, MarksOfSameOrderAndAllEqualTables) {
    AnalysisModel m = modelWith(kAscending3x6, "0.05");
    m.calculate();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(m.comparisonTable().mark(i, j), i == j ? kMarkSelf : kMarkSignificant);
    AnalysisModel e = modelWith(kEqual2x6, "0.05");
    e.calculate();
    EXPECT_EQ(e.rankTable().at(3, 2), "1.5");
    EXPECT_EQ(e.rankTable().at(7, 1), "9.0");
    EXPECT_FALSE(e.comparisonShown());
    EXPECT_FALSE(e.comparisonCurrent());
}

TEST(Calculate, DifferenceEqualToCriticalDifferenceIsNotSignificant) {
    ComparisonGrid g;
    g.fill({"a", "b", "c"}, {"1.00", "2.00", "3.00"}, {2.0, 4.0, 6.5}, 2.0);
    EXPECT_EQ(g.markOfRows(0, 1), kMarkNotSignificant);
    EXPECT_EQ(g.markOfRows(1, 2), kMarkSignificant);
}

TEST(Calculate, TiesGetMidranksAndSizesFollowTheTable) {
    // 3 data columns, 5 data rows; in column 1 the second and third smallest tie.
    AnalysisModel m = modelWith(
        {{"1", "5", "2"}, {"7", "4", "1"}, {"7", "3", "3"}, {"9", "2", "5"}, {"11", "1", "4"}},
        "0.05");
    m.calculate();
    EXPECT_EQ(m.rankTable().colCount(), 6);
    EXPECT_EQ(m.rankTable().rowCount(), 6);
    EXPECT_EQ(m.rankTable().at(4, 0), "rank sum");
    EXPECT_EQ(m.rankTable().at(5, 0), "mean rank");
    EXPECT_EQ(column(m.rankTable(), 1, 1, 5),
              (std::vector<std::string>{"1", "2.5", "2.5", "4", "5"}));
}

TEST(Calculate, BadCellStopsBeforeAnythingIsWritten) {
    AnalysisModel m = modelWith(kExample, "0.1");
    m.calculate();
    const std::string before(m.rankTable().at(5, 2));
    // Bad cells in column 2 (row 1) and column 1 (row 3): column 1 is read first.
    m.inputTable().setCell(2, 1, "x");
    m.inputTable().setCell(1, 3, "");
    m.inputTable().setCell(1, 2, "7");
    try {
        m.calculate();
        FAIL() << "no error";
    } catch (const CellConversionError& e) {
        EXPECT_STREQ(e.what(),
                     "Cell (row 'R3', column 'C1') is empty: type a value, or read the table "
                     "again choosing how empty cells are handled");
        EXPECT_EQ(e.col(), 1);
        EXPECT_EQ(e.row(), 3);
    }
    EXPECT_EQ(m.rankTable().at(5, 2), before);
    EXPECT_EQ(m.statisticText(), "3.857");
    EXPECT_EQ(m.pText(), "0.0837");
    EXPECT_EQ(m.criticalDifferenceText(), "1.0494");
    EXPECT_EQ(m.comparisonTable().cell(2, 4), "  *  ");
}

// An alpha that is not a number, or not between 0 and 1, is refused before
// anything changes, naming the alpha field; the results are then out of date.
TEST(Calculate, AlphaOutsideZeroToOneOrNotANumberChangesNothing) {
    const struct {
        const char* alpha;
        const char* message;
    } cases[] = {{"0,05", "'0,05' is not a valid floating point value"},
                 {"abc", "'abc' is not a valid floating point value"},
                 {"0", "alpha must lie between 0 and 1 (exclusive), not 0"},
                 {"-0.1", "alpha must lie between 0 and 1 (exclusive), not -0.1"},
                 {"1", "alpha must lie between 0 and 1 (exclusive), not 1"},
                 {"1.5", "alpha must lie between 0 and 1 (exclusive), not 1.5"}};
    for (const auto& c : cases) {
        AnalysisModel m = modelWith(kExample, "0.1");
        m.calculate();
        const std::string rankSum(m.rankTable().at(5, 2));
        m.setAlphaText(c.alpha);
        try {
            m.calculate();
            ADD_FAILURE() << c.alpha << ": no error";
        } catch (const FieldError& e) {
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(e.field(), "alpha");
        }
        EXPECT_DOUBLE_EQ(m.alpha(), 0.1) << c.alpha;
        EXPECT_EQ(m.comparisonHeading(), "Multiple Comparison of Rows:");
        EXPECT_EQ(m.pText(), "0.0837");
        EXPECT_EQ(m.criticalDifferenceText(), "1.0494");
        EXPECT_EQ(m.rankTable().at(5, 2), rankSum);
        EXPECT_FALSE(m.resultsCurrent()) << c.alpha;
        EXPECT_TRUE(m.hasResults());
    }
}

// The results belong to the table and the alpha text of their calculation.
TEST(Calculate, ResultsAreCurrentUntilTheInputChanges) {
    AnalysisModel m = modelWith(kExample, "0.1");
    EXPECT_FALSE(m.hasResults());
    EXPECT_FALSE(m.resultsCurrent());
    m.calculate();
    EXPECT_TRUE(m.resultsCurrent());
    m.setAlphaText("0.10");  // another text, even of the same number
    EXPECT_FALSE(m.resultsCurrent());
    EXPECT_TRUE(m.changesSinceResults().alpha);
    EXPECT_FALSE(m.changesSinceResults().table);
    EXPECT_STREQ(m.calculateFirstText(), kCalculateFirstAlpha);
    m.markInputChanged();
    EXPECT_TRUE(m.changesSinceResults().alpha);
    EXPECT_TRUE(m.changesSinceResults().table);
    EXPECT_STREQ(m.calculateFirstText(), kCalculateFirstTableAndAlpha);
    m.calculate();
    m.setAlphaText("0.1");
    EXPECT_FALSE(m.resultsCurrent());
    m.setAlphaText("0.10");
    EXPECT_TRUE(m.resultsCurrent());
    m.markInputChanged();
    EXPECT_FALSE(m.resultsCurrent());
    EXPECT_FALSE(m.changesSinceResults().alpha);
    EXPECT_TRUE(m.changesSinceResults().table);
    EXPECT_STREQ(m.calculateFirstText(), kCalculateFirst);
    m.calculate();
    EXPECT_TRUE(m.resultsCurrent());
    // A failed calculation: the old results stay, out of date.
    m.inputTable().setCell(2, 2, "x");
    m.markInputChanged();
    EXPECT_THROW(m.calculate(), CellConversionError);
    EXPECT_TRUE(m.hasResults());
    EXPECT_FALSE(m.resultsCurrent());
    m.inputTable().setCell(2, 2, "1");
    m.calculate();
    m.newTable(3, 3);
    EXPECT_FALSE(m.hasResults());
}

// Cells that were empty in the source and got the substitute are known as
// such while they hold it; identifiers are not counted.
TEST(Calculate, SubstitutedCellsAreKnownWhileTheyHoldTheSubstitute) {
    AnalysisModel m;
    m.loadTable({{"", "a", ""}, {"x", "1", " "}, {"y", "", "2"}}, std::string("-99"));
    EXPECT_EQ(m.substitutedCount(), 2u);
    EXPECT_TRUE(m.isSubstituted(2, 1));
    EXPECT_TRUE(m.isSubstituted(1, 2));
    EXPECT_FALSE(m.isSubstituted(1, 1));
    EXPECT_FALSE(m.isSubstituted(2, 0));  // an identifier, substituted but not data
    EXPECT_EQ(m.inputTable().at(2, 0), "-99");
    m.setMissingText("0");  // the field may change; the cells keep their mark
    EXPECT_TRUE(m.isSubstituted(2, 1));
    m.inputTable().setCell(2, 1, "4");
    EXPECT_FALSE(m.isSubstituted(2, 1));
    m.loadTable({{"", "a"}, {"x", ""}}, std::nullopt);
    EXPECT_EQ(m.substitutedCount(), 0u);
    EXPECT_FALSE(m.isSubstituted(1, 1));
    EXPECT_EQ(m.cellPlace(1, 1).withPositions(), "row 'x' (1), column 'a' (1)");
}

// A data cell emptied after the read is named, with the way out; a text that
// is there but no number keeps the conversion error.
TEST(Calculate, AnEmptiedCellSaysSoAndHowToGoOn) {
    const std::pair<const char*, const char*> cases[] = {
        {"",
         "Cell (row 'R2', column 'C3') is empty: type a value, or read the table again "
         "choosing how empty cells are handled"},
        {" \t",
         "Cell (row 'R2', column 'C3') is empty: type a value, or read the table again "
         "choosing how empty cells are handled"},
        {"abc", "'abc' is not a valid floating point value"},
    };
    for (const auto& [text, message] : cases) {
        AnalysisModel m = modelWith(kExample, "0.1");
        m.inputTable().setCell(3, 2, text);
        try {
            m.calculate();
            ADD_FAILURE() << "'" << text << "' was ranked";
        } catch (const CellConversionError& e) {
            EXPECT_STREQ(e.what(), message);
            EXPECT_EQ(dynamic_cast<const EmptyCellError*>(&e) != nullptr, *text != 'a') << text;
            EXPECT_EQ(e.col(), 3);
            EXPECT_EQ(e.row(), 2);
        }
    }
}

// The identifiers' corner names nothing that is ranked: it stays as it was
// read, empty included; the other identifiers still get the substitute.
TEST(Calculate, TheCornerIsNeverSubstituted) {
    AnalysisModel m;
    m.loadTable({{"", "a", ""}, {"", "1", "2"}, {"y", "3", ""}}, std::string("-99"));
    EXPECT_EQ(m.inputTable().at(0, 0), "");
    EXPECT_EQ(m.inputTable().at(2, 0), "-99");
    EXPECT_EQ(m.inputTable().at(0, 1), "-99");
    EXPECT_EQ(m.inputTable().at(2, 2), "-99");
    EXPECT_EQ(m.substitutedCount(), 1u);
}

// The results say what was done about empty cells: how many data cells hold
// the substitute when they are ranked, and how many blocks the read left out.
TEST(Calculate, ResultsSayHowEmptyCellsWereHandled) {
    const std::vector<std::vector<std::string>> gaps{
        {"id", "a", "b", "c"}, {"x", "", "1", "2"}, {"y", "1", " ", "3"}, {"z", "2", "3", "1"}};
    AnalysisModel m;
    m.loadTable(gaps, std::string("-99"));
    m.calculate();
    EXPECT_EQ(m.results()->emptyCells, (EmptyCellHandling{2, "-99", 0}));
    // Typed over, a cell no longer holds the substitute.
    m.inputTable().setCell(1, 1, "0");
    m.markInputChanged();
    m.calculate();
    EXPECT_EQ(m.results()->emptyCells, (EmptyCellHandling{1, "-99", 0}));
    // Blocks dropped before the table came to the model.
    m.loadTable({{"id", "a", "c"}, {"x", "1", "2"}, {"y", "2", "1"}}, std::string("-99"), 1);
    m.calculate();
    EXPECT_EQ(m.results()->emptyCells, (EmptyCellHandling{0, "-99", 1}));
    m.newTable(2, 2);
    for (int c = 1; c <= 2; ++c)
        for (int r = 1; r <= 2; ++r) m.inputTable().setCell(c, r, std::to_string(c * r));
    m.calculate();
    EXPECT_EQ(m.results()->emptyCells.droppedBlocks, 0);
    EXPECT_EQ(m.results()->emptyCells.replacedCells, 0);
}

TEST(Calculate, CommaSeparatorAllTheWay) {
    AnalysisModel m(',');
    EXPECT_EQ(m.alphaText(), "0,05");
    m.loadTable({{"", "a", "b", "c", "d"},
                 {"x", "1", "2", "1", "1"},
                 {"y", "2", "1", "3", "2"},
                 {"z", "3", "3", "2", "3"}},
                std::string("-99"));
    m.setAlphaText("0,1");
    m.calculate();
    EXPECT_EQ(m.statisticText(), "3,857");
    EXPECT_EQ(m.pText(), "0,0837");
    EXPECT_EQ(m.criticalDifferenceText(), "1,0494");
    EXPECT_EQ(m.rankTable().at(6, 1), "1,25");
}

// A table of one group, or of no block (the empty table before any read),
// has nothing to rank against: refused before anything changes.
TEST(Calculate, FewerThanTwoGroupsOrNoBlockIsRefused) {
    AnalysisModel empty;
    empty.markEmpty();
    AnalysisModel one = modelWith({{"5", "3", "4"}}, "0.05");
    AnalysisModel earlier = modelWith(kExample, "0.1");
    earlier.calculate();
    earlier.newTable(1, 3);
    for (AnalysisModel* m : {&empty, &one, &earlier}) {
        const std::string before = m->statisticText() + m->df1Text() + m->pText();
        try {
            m->calculate();
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "A rank test needs at least two groups and one block.");
        }
        EXPECT_EQ(m->statisticText() + m->df1Text() + m->pText(), before);
        EXPECT_FALSE(m->hasResults());
    }
    // Two groups and one block are a table: p 1, no comparison.
    AnalysisModel oneBlock = modelWith({{"5"}, {"3"}}, "0.05");
    oneBlock.calculate();
    EXPECT_EQ(oneBlock.pText(), "1.0000");
    EXPECT_EQ(oneBlock.df2Text(), "0");
}

TEST(Calculate, ManyRowsInTheSameOrderKeepAFiniteP) {
    // k! overflows doubles beyond 170 rows.
    Rows data;
    for (int r = 1; r <= 200; ++r) data.push_back({std::to_string(r), std::to_string(r)});
    AnalysisModel m = modelWith(data, "0.05");
    m.calculate();
    EXPECT_EQ(m.statisticText(), "all row have the same order");
    EXPECT_EQ(m.pText(), "0.0000");
    EXPECT_EQ(m.criticalDifferenceText(), "0.0000");
    EXPECT_EQ(m.comparisonTable().mark(0, 199), kMarkSignificant);

    Rows single;
    for (int r = 1; r <= 200; ++r) single.push_back({std::to_string(r)});
    AnalysisModel s = modelWith(single, "0.05");
    s.calculate();
    EXPECT_EQ(s.pText(), "1.0000");
}

TEST(Calculate, EveryAlphaBelowOneGetsItsCriticalT) {
    // 2 rows, 3 columns: df2 = 2, p = 0.25. The step search of old found no
    // t for an alpha from 0.4226 on with 2 degrees of freedom; the quantile
    // serves every alpha: R's qt(1 - 0.6/2, 2) is 0.61721339984836765.
    AnalysisModel m = modelWith(kAscending2x3, "0.6");
    m.calculate();
    ASSERT_TRUE(m.comparisonCurrent());
    EXPECT_NEAR(m.results()->t, 0.61721339984836765, 1e-15);
    EXPECT_EQ(m.criticalDifferenceText(), "0.0000");  // the same order in every block
    EXPECT_EQ(m.comparisonTable().markOfRows(0, 1), kMarkSignificant);
}

// The ranking as first described: every pair of cells compared, texts
// converted at each comparison.
std::vector<std::vector<double>> pairwiseRanks(const AnalysisModel& m) {
    std::vector<std::vector<double>> ranks(
        static_cast<std::size_t>(m.blockCount()) + 1,
        std::vector<double>(static_cast<std::size_t>(m.groupCount()) + 1));
    for (int c = 1; c <= m.blockCount(); ++c)
        for (int r = 1; r <= m.groupCount(); ++r) {
            double total = 0.5;
            for (int q = 1; q <= m.groupCount(); ++q) {
                const double x = textToFloat(m.inputTable().at(c, r), '.');
                const double y = textToFloat(m.inputTable().at(c, q), '.');
                total += x > y ? 1.0 : x == y ? 0.5 : 0.0;
            }
            ranks[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)] = total;
        }
    return ranks;
}

class PairwiseRanks : public ::testing::TestWithParam<std::size_t> {};

// Short columns are sorted by insertion, long ones by buckets: both must give
// the ranks of the definition, negative values and the two zeros included.
TEST_P(PairwiseRanks, MatchTheDefinition) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> value(-3, 3);
    const char* zeros[] = {"0", "-0", "0.0", "-0e5"};
    Rows data(GetParam(), std::vector<std::string>(11));
    for (auto& row : data)
        for (auto& cell : row) {
            const int v = value(rng);
            cell = v == 0 ? zeros[rng() % 4] : std::to_string(v) + (rng() % 2 ? ".5" : "");
        }
    AnalysisModel m = modelWith(data, "0.05");
    m.calculate();
    const auto expected = pairwiseRanks(m);
    double a1 = 0;
    for (int c = 1; c <= m.blockCount(); ++c)
        for (int r = 1; r <= m.groupCount(); ++r) {
            const double x = expected[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)];
            ASSERT_EQ(m.rank(c, r), x) << "cell " << c << "," << r;
            a1 += x * x;
        }
    EXPECT_EQ(m.a1(), a1);
}

INSTANTIATE_TEST_SUITE_P(ColumnLengths, PairwiseRanks, ::testing::Values(20, 37, 300));

// The block as a reader gives it, with the keys of its data cells made as
// KeyedTableSink makes them.
std::pair<TextTable, CellKeys> keyedBlock(const Rows& block, char sep) {
    TextTable::Builder b;
    for (const auto& line : block)
        for (std::size_t c = 0; c < line.size(); ++c) b.field(line[c], c + 1 == line.size());
    TextTable t = b.finish();
    std::vector<std::uint64_t> rows;
    for (int r = 1; r < t.rowCount(); ++r)
        for (int c = 1; c < t.colCount(); ++c) {
            double x;
            rows.push_back(tryTextToFloat(t.at(c, r), sep, x) ? orderedKey(x)
                                                              : CellKeys::kFromText);
        }
    CellKeys keys = CellKeys::fromRows(t.colCount() - 1, t.rowCount() - 1, sep, rows);
    return {std::move(t), std::move(keys)};
}

// Keys made by the reader stand for the texts: the same ranks with them as
// without, in every shape of the table; the cells left to their texts (the
// substitute, a text) are read from them, and the first that is no number is
// named; an edit drops the keys, so the edited text counts; keys of another
// notation are not taken.
TEST(Calculate, KeysMadeByTheReaderStandForTheTexts) {
    const Rows block{{"id", "a", "b", "c"},
                     {"x", "1.5", "", "7"},
                     {"y", "-0", "3", "0"},
                     {"z", "2", "3", "1e1"}};
    for (const TableShape& shape : {TableShape{}, TableShape{GroupsIn::Columns, {}, false},
                                    TableShape{GroupsIn::Rows, {}, true}}) {
        auto [texts, keys] = keyedBlock(block, '.');
        ShapeReport report, plainReport;
        TextTable shaped = shapeTable(texts, shape, report, {}, &keys);
        AnalysisModel keyed;
        keyed.loadTable(std::move(shaped), std::string("-1"), report.droppedBlocks,
                        std::move(keys));
        keyed.calculate();
        AnalysisModel plain;
        plain.loadTable(shapeTable(texts, shape, plainReport), std::string("-1"),
                        plainReport.droppedBlocks);
        plain.calculate();
        ASSERT_EQ(keyed.blockCount(), plain.blockCount());
        ASSERT_EQ(keyed.groupCount(), plain.groupCount());
        for (int c = 1; c <= plain.blockCount(); ++c)
            for (int r = 1; r <= plain.groupCount(); ++r)
                EXPECT_EQ(keyed.rank(c, r), plain.rank(c, r)) << c << "," << r;
    }
    {
        auto [texts, keys] =
            keyedBlock({{"id", "a", "b"}, {"x", "1", "oops"}, {"y", "2", "3"}}, '.');
        AnalysisModel m;
        m.loadTable(std::move(texts), std::nullopt, 0, std::move(keys));
        try {
            m.calculate();
            FAIL() << "a text was ranked";
        } catch (const CellConversionError& e) {
            EXPECT_EQ(std::string(e.what()), "'oops' is not a valid floating point value");
            EXPECT_EQ(e.col(), 2);
            EXPECT_EQ(e.row(), 1);
        }
        m.inputTable().setCell(2, 1, "9");
        m.markInputChanged();
        m.calculate();
        EXPECT_EQ(m.rank(2, 1), 2.0);
        m.inputTable().setCell(1, 1, "5");  // above "2": were the keys kept, it would rank 1
        m.markInputChanged();
        m.calculate();
        EXPECT_EQ(m.rank(1, 1), 2.0);
    }
    {
        // The table's own count of changes tells an edit that was not
        // announced, and a table assigned over it.
        auto [texts, keys] = keyedBlock({{"id", "a", "b"}, {"x", "1", "4"}, {"y", "2", "3"}}, '.');
        const TextTable copy = texts;
        AnalysisModel m;
        m.loadTable(std::move(texts), std::nullopt, 0, std::move(keys));
        m.inputTable().setCell(1, 2, "0");
        m.calculate();
        EXPECT_EQ(m.rank(1, 2), 1.0);
        m.inputTable() = copy;
        m.inputTable().setCell(2, 1, "1");
        m.calculate();
        EXPECT_EQ(m.rank(1, 2), 2.0);
        EXPECT_EQ(m.rank(2, 1), 1.0);
    }
    {
        auto [texts, keys] = keyedBlock({{"id", "a"}, {"x", "1,5"}, {"y", "1.6"}}, ',');
        AnalysisModel m('.');  // keys of the comma's notation: the texts are read with '.'
        m.loadTable(std::move(texts), std::nullopt, 0, std::move(keys));
        EXPECT_THROW(m.calculate(), CellConversionError);
    }
}

// The rank sums run along the stored columns only while 4·b·k³ stays below
// 2^53; two blocks of 104,032 groups are past it, and the sums follow the
// rows. They must still be the sums of the ranks, row by row.
TEST(Calculate, RankSumsPastTheExactColumnBoundFollowTheRows) {
    constexpr int kGroups = 104'032;
    static_assert(4.0 * 2 * kGroups * static_cast<double>(kGroups) * kGroups >= 9007199254740992.0);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> value(0, 999);
    Rows data(kGroups, std::vector<std::string>(2));
    for (auto& row : data)
        for (auto& cell : row) cell = std::to_string(value(rng));
    AnalysisModel m = modelWith(data, "0.05");
    m.calculate();
    ASSERT_TRUE(m.results());
    const Results& r = *m.results();
    ASSERT_EQ(r.rankSums.size(), static_cast<std::size_t>(kGroups));
    double a1 = 0;
    double b1 = 0;
    for (int g = 1; g <= kGroups; ++g) {
        const double sum = m.rank(1, g) + m.rank(2, g);
        ASSERT_EQ(r.rankSums[static_cast<std::size_t>(g - 1)], sum) << "group " << g;
        a1 += m.rank(1, g) * m.rank(1, g);
        a1 += m.rank(2, g) * m.rank(2, g);
        b1 += sum * sum / 2;
    }
    EXPECT_EQ(r.a1, a1);
    EXPECT_EQ(r.b1, b1);
}

}  // namespace
}  // namespace rankora
