#include "analysis/texttable.h"

#include <gtest/gtest.h>

#include <string>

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
