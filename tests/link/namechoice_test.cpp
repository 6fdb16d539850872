#include "link/namechoice.h"

#include <gtest/gtest.h>

namespace rankora {
namespace {

// What listBooks does with its box: append, select the active book ignoring
// case, then take out the personal macro workbooks; the selection stays on
// the same book.
TEST(NameChoice, SelectionFollowsItsItemThroughRemovals) {
    NameChoice box;
    box.append("old.xlsx");
    for (const char* n : {"PERSONAL.XLSB", "data.xlsx", "personal.xlsx", "Personal2.xlsb"})
        box.append(n);
    box.select(box.find("DATA.xlsx"));
    EXPECT_EQ(box.selected(), 2);
    for (const char* p : {"personal.xls", "personal.xlsb", "personal2.xlsb"})
        box.remove(box.find(p));
    EXPECT_EQ(box.items(), (std::vector<std::string>{"old.xlsx", "data.xlsx", "personal.xlsx"}));
    EXPECT_EQ(box.selected(), 1);
    EXPECT_EQ(box.text(), "data.xlsx");
    box.remove(1);
    EXPECT_EQ(box.selected(), -1);
    EXPECT_EQ(box.text(), "data.xlsx");  // the edit text stays until changed
    box.clear();
    EXPECT_TRUE(box.items().empty());
    EXPECT_EQ(box.text(), "");
}

}  // namespace
}  // namespace rankora
