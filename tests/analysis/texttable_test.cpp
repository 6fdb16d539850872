#include "analysis/texttable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"

namespace rankora {
namespace {

TEST(TextTable, ResizingKeepsTheCellsThatRemain) {
    TextTable t(3, 2, 1, 1);
    t.setCell(0, 0, "a");
    t.setCell(2, 1, "z");
    t.setCell(1, 1, "m");
    t.setSize(2, 3);
    EXPECT_EQ(t.at(0, 0), "a");
    EXPECT_EQ(t.at(1, 1), "m");
    EXPECT_EQ(t.at(1, 2), "");
    t.setSize(3, 3);
    EXPECT_EQ(t.at(2, 1), "");  // gone with the column, not back with it
    EXPECT_THROW(t.setFixedCols(3), Error);
    t.clear();
    EXPECT_EQ(t.at(0, 0), "");
    EXPECT_EQ(t.colCount(), 3);
}

TEST(TextTable, SharedTextsStayWhenOneCellChanges) {
    TextTable t(3, 1, 0, 0);
    const std::size_t two = t.addSharedText("2.5");
    t.setCellShared(0, 0, two);
    t.setCellShared(1, 0, two);
    t.setCell(0, 0, "7");         // shorter: must not be written over the shared text
    t.setCell(2, 0, t.at(1, 0));  // a slice of the table's own text
    EXPECT_EQ(t.at(0, 0), "7");
    EXPECT_EQ(t.at(1, 0), "2.5");
    EXPECT_EQ(t.at(2, 0), "2.5");
}

TEST(TextTable, ManyEditsKeepEveryText) {
    TextTable t(50, 50, 1, 1);
    const std::size_t shared = t.addSharedText("shared");
    t.setCellShared(49, 49, shared);
    std::string big(5000, 'x');
    for (int round = 0; round < 20; ++round)  // enough garbage to compact several times
        for (int c = 0; c < 49; ++c) t.setCell(c, round, big + std::to_string(round * 100 + c));
    for (int c = 0; c < 49; ++c) EXPECT_EQ(t.at(c, 19), big + std::to_string(1900 + c));
    EXPECT_EQ(t.at(49, 49), "shared");
    t.setCellShared(0, 49, shared);
    EXPECT_EQ(t.at(0, 49), "shared");
}

// Texts of up to seven bytes are kept in their cells, longer ones in the
// buffer: texts on both sides of that length survive building, edits that
// copy a cell's own text (held in a cell, or in the buffer) into another or
// itself, sharing, resizing and compaction.
TEST(TextTable, ShortAndLongTextsSurviveEdits) {
    const std::vector<std::string> texts{
        "", "1", "0.650", "seven77", "eight888", "a\0b", std::string(40, 'q')};
    TextTable::Builder b;
    for (const std::string& t : texts) b.field(t, &t == &texts.back());
    TextTable t = b.finish();
    t.setSize(static_cast<int>(texts.size()), 3);
    for (int c = 0; c < t.colCount(); ++c)
        EXPECT_EQ(t.at(c, 0), texts[static_cast<std::size_t>(c)]);
    for (int c = 0; c < t.colCount(); ++c) t.setCell(c, 1, t.at(t.colCount() - 1 - c, 0));
    t.setCell(3, 0, t.at(3, 0));
    t.setCell(4, 0, t.at(4, 0));
    const std::size_t shared = t.addSharedText("2.5");
    t.setCellShared(0, 2, shared);
    t.setCell(1, 2, t.at(0, 2));
    std::string big(3 << 20, 'x');
    for (int round = 0; round < 3; ++round) t.setCell(6, 2, big + std::to_string(round));
    t.setSize(t.colCount() + 1, 3);
    for (int c = 0; c < static_cast<int>(texts.size()); ++c) {
        EXPECT_EQ(t.at(c, 0), texts[static_cast<std::size_t>(c)]) << c;
        EXPECT_EQ(t.at(c, 1), texts[texts.size() - 1 - static_cast<std::size_t>(c)]) << c;
    }
    EXPECT_EQ(t.at(0, 2), "2.5");
    EXPECT_EQ(t.at(1, 2), "2.5");
    EXPECT_EQ(t.at(6, 2), big + "2");
}

TEST(TextTableBuilder, RecordsTheFirstRaggedLine) {
    TextTable::Builder b;
    for (auto [text, end] :
         {std::pair{"a", false}, {"b", true}, {"c", true}, {"d", false}, {"e", false}, {"f", true}})
        b.field(text, end);
    EXPECT_EQ(b.raggedLine(), 1);
    EXPECT_EQ(b.raggedCount(), 1);
    const TextTable t = b.finish();
    EXPECT_EQ(t.colCount(), 2);
    EXPECT_EQ(t.rowCount(), 3);
    EXPECT_EQ(t.at(1, 1), "");   // a short line is filled
    EXPECT_EQ(t.at(1, 2), "e");  // a long one is cut
}

}  // namespace
}  // namespace rankora
