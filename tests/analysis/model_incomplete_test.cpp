// The calculation of a table whose empty cells are kept: the fields and
// tables of Durbin's and the Skillings–Mack test (their numbers are checked
// against R in incomplete_test.cpp; here, what the model makes of them).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/details.h"
#include "analysis/model.h"
#include "analysis/paragraph.h"

namespace rankora {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The block of a read: identifiers in the first row and column, "" empty.
AnalysisModel modelWith(const Rows& data, const std::string& alpha) {
    AnalysisModel m('.');
    Rows block;
    std::vector<std::string> header{"id"};
    for (std::size_t c = 0; c < data[0].size(); ++c) header.push_back("B" + std::to_string(c + 1));
    block.push_back(header);
    for (std::size_t r = 0; r < data.size(); ++r) {
        std::vector<std::string> line{"G" + std::to_string(r + 1)};
        line.insert(line.end(), data[r].begin(), data[r].end());
        block.push_back(line);
    }
    m.loadTable(block, std::nullopt);
    m.setIncompleteBlocks(true);
    m.setAlphaText(alpha);
    return m;
}

// Conover (1999), p. 391: seven ice creams, each judge tastes three.
const Rows kIceCream = {{"2", "", "", "", "3", "", "3"}, {"3", "3", "", "", "", "3", ""},
                        {"", "1", "2", "", "", "", "1"}, {"1", "", "1", "1", "", "", ""},
                        {"", "2", "", "2", "1", "", ""}, {"", "", "3", "", "2", "1", ""},
                        {"", "", "", "3", "", "2", "2"}};

// Skillings & Mack (1981), Table 1.
const Rows kAssembly = {{"3.2", "3.1", "4.3", "3.5", "3.6", "4.5", "", "4.3", "3.5"},
                        {"4.1", "3.9", "3.5", "3.6", "4.2", "4.7", "4.2", "4.6", ""},
                        {"3.8", "3.4", "4.6", "3.9", "3.7", "3.7", "3.4", "4.4", "3.7"},
                        {"4.2", "4.0", "4.8", "4.0", "3.9", "", "", "4.9", "3.9"}};

TEST(IncompleteBlocks, ABalancedDesignTakesDurbinsTestAndItsComparison) {
    AnalysisModel m = modelWith(kIceCream, "0.05");
    m.calculate();
    ASSERT_TRUE(m.results() && m.results()->incomplete);
    EXPECT_EQ(m.results()->incomplete->test, RankTest::Durbin);
    EXPECT_EQ(m.statisticText(), "8.000");
    EXPECT_EQ(m.df1Text(), "6");
    EXPECT_EQ(m.df2Text(), "8");
    EXPECT_EQ(m.pText(), "0.0049");
    const RankTable& ranked = m.rankTable();
    EXPECT_EQ(ranked.at(1, 1), "2");
    EXPECT_EQ(ranked.at(2, 1), "");  // no rank for an empty cell
    EXPECT_EQ(ranked.at(8, 1), "8.0");
    EXPECT_EQ(ranked.at(9, 1), "2.67");  // over the three blocks holding the group
    // qt(0.975, 8) = 2.306 times the scale 1.2247 gives cd = 2.8243 of rank
    // sums, 0.9414 of mean ranks (r = 3); the rank sums 8, 9, 4, 3, 5, 6, 7.
    ASSERT_TRUE(m.comparisonCurrent());
    EXPECT_EQ(m.criticalDifferenceText(), "0.9414");
    EXPECT_TRUE(m.results()->differ(1, 3));   // 9 and 3
    EXPECT_FALSE(m.results()->differ(0, 6));  // 8 and 7
    EXPECT_TRUE(m.resultsCurrent());
}

TEST(IncompleteBlocks, AnUnbalancedDesignTakesTheSkillingsMackTest) {
    AnalysisModel m = modelWith(kAssembly, "0.05");
    m.calculate();
    ASSERT_TRUE(m.results() && m.results()->incomplete);
    EXPECT_EQ(m.results()->incomplete->test, RankTest::SkillingsMack);
    EXPECT_EQ(m.statisticText(), "15.493");
    EXPECT_EQ(m.df1Text(), "3");
    EXPECT_EQ(m.df2Text(), kDashes);
    EXPECT_EQ(m.pText(), "0.0014");
    EXPECT_FALSE(m.comparisonCurrent());  // no comparison of pairs with this test
    EXPECT_EQ(keptCellsSentence(*m.results()->incomplete),
              "4 empty cells were kept as they are and the incomplete blocks analysed by the "
              "Skillings\u2013Mack test.");
}

TEST(IncompleteBlocks, OnlyEmptyCellsKeptAreAnalysedSo) {
    // Without the choice an empty cell stops the calculation, as ever.
    AnalysisModel plain = modelWith(kAssembly, "0.05");
    plain.setIncompleteBlocks(false);
    EXPECT_THROW(plain.calculate(), EmptyCellError);
    // With it, a complete table is Friedman's.
    AnalysisModel full =
        modelWith({{"1", "2", "1", "1"}, {"2", "1", "3", "2"}, {"3", "3", "2", "3"}}, "0.1");
    full.calculate();
    EXPECT_FALSE(full.results()->incomplete);
    EXPECT_EQ(full.statisticText(), "3.857");
    // A new table clears the choice.
    full.loadTable(Rows{{"id", "B1"}, {"G1", ""}, {"G2", "1"}}, std::nullopt);
    EXPECT_FALSE(full.incompleteBlocks());
}

// A cell that is not a number and a group that no usable block holds are
// refused before anything changes.
TEST(IncompleteBlocks, RefusalsChangeNothing) {
    AnalysisModel m = modelWith(kAssembly, "0.05");
    m.calculate();
    const std::string before = m.statisticText();
    m.inputTable().setCell(3, 2, "x");
    m.markInputChanged();
    EXPECT_THROW(m.calculate(), CellConversionError);
    EXPECT_EQ(m.statisticText(), before);
    AnalysisModel lone = modelWith({{"1", "2", ""}, {"2", "1", ""}, {"", "", "7"}}, "0.05");
    try {
        lone.calculate();
        FAIL() << "a group without a usable value was analysed";
    } catch (const DesignError& e) {
        EXPECT_NE(std::string(e.what()).find("'G3'"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(lone.hasResults());
}

// The details of such a calculation: the test's p, Durbin's pairwise
// p-values and letters, mean ranks over the cells each group has, and the
// paragraph naming the test.
TEST(IncompleteBlocks, TheDetailsFollowTheTestMade) {
    AnalysisModel durbin = modelWith(kIceCream, "0.05");
    durbin.calculate();
    const AnalysisDetails d(detailsInput(durbin));
    EXPECT_EQ(d.p(), durbin.results()->p);
    EXPECT_FALSE(d.chiSquare());
    EXPECT_FALSE(d.kendallW());
    EXPECT_DOUBLE_EQ(d.meanRank(0), 8.0 / 3);
    // durbin(ice) in incomplete_test.cpp: the pair (1, 2) has p 0.43785162180451864
    EXPECT_NEAR(*d.pairwiseP(0, 1), 0.43785162180451864, 1e-12);
    EXPECT_NEAR(d.criticalDifferenceOfMeanRanks(), 0.941422, 1e-6);
    const std::vector<std::string> ids = {"G1", "G2", "G3", "G4", "G5", "G6", "G7"};
    EXPECT_EQ(resultsParagraph(paragraphInput(d, ids)),
              "Durbin's test for a balanced incomplete block design (Conover, 1999) found that "
              "the 7 groups differed across the 7 blocks, T2 = 8.000, F(6, 8), p = 0.0049. "
              "Pairwise comparisons (Conover, \u03b1 = 0.05, unadjusted) found 10 of the 21 pairs "
              "different; groups that share a letter do not differ: G2 (a), G1 (ab), G7 (abc), "
              "G6 (bcd), G5 (cde), G3 (de), G4 (e). 28 empty cells were kept as they are and the "
              "incomplete blocks analysed by Durbin's test.");

    AnalysisModel sm = modelWith(kAssembly, "0.05");
    sm.calculate();
    const AnalysisDetails s(detailsInput(sm));
    const std::vector<std::string> four = {"G1", "G2", "G3", "G4"};
    EXPECT_EQ(resultsParagraph(paragraphInput(s, four)),
              "A Skillings\u2013Mack test (Skillings and Mack, 1981) found that the 4 groups "
              "differed across the 9 blocks, SM = 15.493, \u03c7\u00b2(3), p = 0.0014. 4 empty "
              "cells were kept as they are and the incomplete blocks analysed by the "
              "Skillings\u2013Mack test.");
}

}  // namespace
}  // namespace rankora
