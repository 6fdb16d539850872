#include "analysis/emptycells.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rankora {
namespace {

using Rows = std::vector<std::vector<std::string>>;

TextTable tableOf(const Rows& rows) {
    TextTable::Builder builder;
    for (const auto& line : rows)
        for (std::size_t c = 0; c < line.size(); ++c) builder.field(line[c], c + 1 == line.size());
    return builder.finish();
}

// Blocks a and b have three empty or blank cells; c has none but the lowest value.
const Rows kGaps = {
    {"id", "a", "b", "c"}, {"x", "", " ", "-500"}, {"y", "2", "", "3"}, {"z", "4", "5", "6"}};

TEST(EmptyCells, CountsTheDataCellsAndTheirBlocks) {
    struct Case {
        const char* what;
        Rows table;
        const char* substitute;
        char sep;
        std::int64_t cells;
        std::int64_t blocks;
        SubstituteRank rank;
    };
    const Case cases[] = {
        {"none",
         {{"", "a", "b"}, {"x", "1", "2"}, {"y", "3", "4"}},
         "-99",
         '.',
         0,
         0,
         SubstituteRank::Lowest},
        {"identifiers do not count",
         {{"", "", "b"}, {"", "1", "2"}, {"y", "3", "4"}},
         "-99",
         '.',
         0,
         0,
         SubstituteRank::Lowest},
        // Only the blocks with empty cells matter: c's -500 is no concern.
        {"below the values of their blocks", kGaps, "-99", '.', 3, 2, SubstituteRank::Lowest},
        {"just below", kGaps, "1", '.', 3, 2, SubstituteRank::Lowest},
        {"equal to a value", kGaps, "2", '.', 3, 2, SubstituteRank::AmongTheValues},
        {"between the values", kGaps, "3", '.', 3, 2, SubstituteRank::AmongTheValues},
        {"not a number", kGaps, "n/a", '.', 3, 2, SubstituteRank::NotANumber},
        {"comma separator", kGaps, "-1,5", ',', 3, 2, SubstituteRank::Lowest},
        {"the other separator", kGaps, "-1,5", '.', 3, 2, SubstituteRank::NotANumber},
        {"one column, all empty",
         {{"id", "a", "b"}, {"x", "", "1"}, {"y", "", "2"}},
         "0",
         '.',
         2,
         1,
         SubstituteRank::Lowest},
    };
    for (const Case& c : cases) {
        const EmptyCells found = findEmptyCells(tableOf(c.table), c.substitute, c.sep);
        EXPECT_EQ(found.cells, c.cells) << c.what;
        EXPECT_EQ(found.blocks, c.blocks) << c.what;
        EXPECT_EQ(found.substituteRank, c.rank) << c.what;
    }
}

TEST(EmptyCells, TheSentenceSaysWhatWasDone) {
    const std::pair<EmptyCellHandling, const char*> cases[] = {
        {{0, "-99", 0}, ""},
        {{12, "-99", 0}, "12 empty cells were replaced by -99 before ranking."},
        {{1, "0", 0}, "1 empty cell was replaced by 0 before ranking."},
        {{0, "-99", 3}, "3 blocks with empty cells were left out."},
        {{0, "", 1}, "1 block with empty cells was left out."},
        {{1, "-99", 2},
         "1 empty cell was replaced by -99 before ranking. 2 blocks with empty cells were left "
         "out."},
    };
    for (const auto& [handled, sentence] : cases) EXPECT_EQ(emptyCellsSentence(handled), sentence);
    EXPECT_EQ(emptyCellsSentence({0, "", 2}, "farm", "farms"),
              "2 farms with empty cells were left out.");
}

}  // namespace
}  // namespace rankora
