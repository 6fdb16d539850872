#include "analysis/tableshape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/details.h"
#include "analysis/model.h"
#include "core/error.h"

namespace rankora {
namespace {

using Lines = std::vector<std::vector<std::string>>;

TextTable table(const Lines& lines) {
    TextTable::Builder b;
    for (const auto& line : lines)
        for (std::size_t c = 0; c < line.size(); ++c) b.field(line[c], c + 1 == line.size());
    return b.finish();
}

Lines lines(const TextTable& t) {
    Lines out(static_cast<std::size_t>(t.rowCount()));
    for (int r = 0; r < t.rowCount(); ++r)
        for (int c = 0; c < t.colCount(); ++c)
            out[static_cast<std::size_t>(r)].emplace_back(t.at(c, r));
    return out;
}

// Everything a calculation shows, and the details, as one comparable text.
std::string results(TextTable block, const char* alpha = "0.05") {
    AnalysisModel m;
    m.loadTable(std::move(block), std::nullopt);
    m.setAlphaText(alpha);
    m.calculate();
    std::string s;
    for (int r = 0; r < m.rankTable().rowCount(); ++r)
        for (int c = 0; c < m.rankTable().colCount(); ++c)
            s += std::string(m.rankTable().at(c, r)) + "|";
    s += m.statisticText() + "|" + m.df1Text() + "|" + m.df2Text() + "|" + m.pText() + "|" +
         m.criticalDifferenceText();
    for (int r = 0; r < m.comparisonTable().rowCount(); ++r)
        for (int c = 0; c < m.comparisonTable().colCount(); ++c)
            s += m.comparisonTable().cell(c, r) + "|";
    const AnalysisDetails d(detailsInput(m), Adjustment::Holm);
    s += std::to_string(d.p()) + "|" + std::to_string(d.chiSquare().value_or(-1));
    for (const std::string& l : d.letters()) s += "|" + l;
    return s;
}

// Three groups (A, B, C) in four blocks (s1 … s4), with a tie.
const Lines kWide = {{"id", "s1", "s2", "s3", "s4"},
                     {"A", "1", "2", "1", "1.5"},
                     {"B", "2", "1", "3", "2"},
                     {"C", "3", "3", "2", "2"}};

TEST(TableShape, ColumnsAndLongLayoutsGiveTheWideTablesResults) {
    const std::string wide = results(table(kWide), "0.1");
    const Lines columns = {{"id", "A", "B", "C"},
                           {"s1", "1", "2", "3"},
                           {"s2", "2", "1", "3"},
                           {"s3", "1", "3", "2"},
                           {"s4", "1.5", "2", "2"}};
    TableShape byColumns;
    byColumns.groups = GroupsIn::Columns;
    ShapeReport report;
    EXPECT_EQ(results(shapeTable(table(columns), byColumns, report), "0.1"), wide);

    // Long, in a shuffled order of lines but with the groups and blocks first
    // seen in the wide table's order, with a column that is ignored and a blank line.
    const Lines longLines = {{"note", "subject", "group", "score"},
                             {"x", "s1", "A", "1"},
                             {"", "s1", "B", "2"},
                             {"", "s2", "A", "2"},
                             {"", "s1", "C", "3"},
                             {"", "", "", ""},
                             {"", "s3", "C", "2"},
                             {"", "s2", "C", "3"},
                             {"", "s2", "B", "1"},
                             {"", "s3", "A", "1"},
                             {"", "s3", "B", "3"},
                             {"", "s4", "B", "2"},
                             {"", "s4", "A", "1.5"},
                             {"", "s4", "C", "2"}};
    TableShape byLong;
    byLong.longColumns = LongColumns{"subject", "group", "score"};
    const TextTable wideFromLong = shapeTable(table(longLines), byLong, report);
    EXPECT_EQ(lines(wideFromLong)[0], (std::vector<std::string>{"group", "s1", "s2", "s3", "s4"}));
    EXPECT_EQ(results(TextTable(wideFromLong), "0.1"), wide);
    EXPECT_EQ(lines(transposeTable(table(columns))), kWide);
}

TEST(TableShape, LongTablesFirstSeenOrderMissingPairsAndErrors) {
    const Lines longLines = {
        {"block", "group", "value"}, {"b2", "g2", "5"}, {"b1", "g1", "4"}, {"b1", "g2", "6"}};
    const TextTable wide = longToWide(table(longLines), {"block", "group", "value"});
    EXPECT_EQ(lines(wide), (Lines{{"group", "b2", "b1"}, {"g2", "5", "6"}, {"g1", "", "4"}}));

    const Lines twice = {
        {"block", "group", "value"}, {"b1", "g1", "4"}, {"b1", "g2", "6"}, {"b1", "g1", "5"}};
    try {
        longToWide(table(twice), {"block", "group", "value"}, {3, "row"});
        FAIL() << "a pair given twice was taken";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(),
                     "The block 'b1' and group 'g1' appear twice in the long table: "
                     "on row 4 and on row 6");
    }
    // 5,000 lines, each its own block and group: a wide table of 25 million
    // cells, refused before it is built.
    Lines diagonal = {{"block", "group", "value"}};
    for (int i = 0; i < 5000; ++i)
        diagonal.push_back({"b" + std::to_string(i), "g" + std::to_string(i), "1"});
    try {
        longToWide(table(diagonal), {"block", "group", "value"});
        FAIL() << "a wide table of 25 million cells was built";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(),
                     "The long table has 5,000 groups and 5,000 blocks: its wide table would hold "
                     "25,010,001 cells (identifiers included), more than the 20,000,000 cells "
                     "this program reads into one table");
    }
    EXPECT_THROW(longToWide(table(longLines), {"block", "group", "score"}), Error);
    EXPECT_THROW(longToWide(table(longLines), {"block", "block", "value"}), Error);
    EXPECT_THROW(longToWide(table({{"block", "group", "value"}, {"", "g1", "4"}}),
                            {"block", "group", "value"}),
                 Error);
}

TEST(TableShape, DroppedBlocksGiveTheResultsOfTheTableWithoutThem) {
    const Lines withGaps = {{"id", "s1", "s2", "x1", "s3", "x2", "s4"},
                            {"A", "1", "2", "", "1", "7", "1.5"},
                            {"B", "2", "1", "3", "3", " ", "2"},
                            {"C", "3", "3", "1", "2", "1", "2"}};
    ShapeReport report;
    const TextTable kept = dropIncompleteBlocks(table(withGaps), report);
    EXPECT_EQ(lines(kept), kWide);
    EXPECT_EQ(report.droppedBlocks, 2);
    EXPECT_EQ(report.message(), "2 incomplete blocks dropped: 'x1', 'x2'");
    EXPECT_EQ(results(TextTable(kept), "0.1"), results(table(kWide), "0.1"));

    // A long table's missing pair is an empty cell, so its block goes.
    TableShape shape;
    shape.longColumns = LongColumns{"b", "g", "v"};
    shape.dropIncomplete = true;
    const Lines longLines = {{"b", "g", "v"},  {"s1", "A", "1"}, {"s1", "B", "2"},
                             {"s2", "A", "2"}, {"s2", "B", "1"}, {"s3", "A", "5"},
                             {"s4", "A", "1"}, {"s4", "B", "2"}};
    EXPECT_EQ(lines(shapeTable(table(longLines), shape, report)),
              (Lines{{"g", "s1", "s2", "s4"}, {"A", "1", "2", "1"}, {"B", "2", "1", "2"}}));
    EXPECT_EQ(report.message(), "1 incomplete block dropped: 's3'");

    // Nothing to drop: the table as it was, nothing said.
    EXPECT_EQ(lines(dropIncompleteBlocks(table(kWide), report)), kWide);
    EXPECT_EQ(report.message(), "");

    // Many dropped: the first few named; two blocks left are enough, one is not.
    Lines many = {{"id"}, {"A"}, {"B"}};
    for (int c = 0; c < 9; ++c) {
        many[0].push_back("d" + std::to_string(c));
        many[1].push_back(c < 7 ? "" : "1");
        many[2].push_back(std::to_string(c));
    }
    EXPECT_EQ(dropIncompleteBlocks(table(many), report).colCount(), 3);
    EXPECT_EQ(report.message(),
              "7 incomplete blocks dropped: 'd0', 'd1', 'd2', 'd3', 'd4' and 2 more");
    many[2][8] = " ";
    try {
        dropIncompleteBlocks(table(many), report);
        FAIL() << "a single block left was taken";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(),
                     "Dropping the incomplete blocks would leave only one block, and the test "
                     "needs at least two: 8 of the 9 blocks have an empty cell ('d0', 'd1', "
                     "'d2', 'd3', 'd4' and 3 more)");
    }
}

}  // namespace
}  // namespace rankora
