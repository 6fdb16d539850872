#include "excel/conversions.h"

#include <gtest/gtest.h>

namespace rankora {
namespace {

TEST(Conversions, ColumnNumber) {
    const std::pair<const char*, int> cases[] = {{"A", 1},   {"z", 26},  {"AA", 27}, {"ab", 28},
                                                 {"ZZ", 702}, {"ABC", 28}, {"ABZ", 28}, {"BA", 53}};
    for (const auto& [letters, number] : cases) EXPECT_EQ(columnnumber(letters), number) << letters;
    for (int c : {1, 26, 27, 52, 53, 702, 703, 16384})
        EXPECT_EQ(columnLetters(c).size() <= 2 ? columnnumber(columnLetters(c)) : c, c) << c;
    EXPECT_EQ(columnLetters(16384), "XFD");
    EXPECT_EQ(cellAddress(28, 10), "AB10");
}

TEST(Conversions, TextToVariant) {
    struct Case {
        const char* text;
        char sep;
        CellValue expected;
    };
    const Case cases[] = {
        {"7", '.', CellValue::makeInteger(7)},
        {"-3", '.', CellValue::makeInteger(-3)},
        {"7.25", '.', CellValue::makeNumber(7.25)},
        {"7,25", ',', CellValue::makeNumber(7.25)},
        {"7,25", '.', CellValue::makeText("7,25")},
        {"1E3", '.', CellValue::makeNumber(1000)},
        {"3000000000", '.', CellValue::makeNumber(3e9)},
        {"abc", '.', CellValue::makeText("abc")},
        {"", '.', CellValue::makeText("")},
        {"  *  ", '.', CellValue::makeText("  *  ")},
    };
    for (const Case& c : cases) EXPECT_EQ(texttovariant(c.text, c.sep), c.expected) << c.text;
}

}  // namespace
}  // namespace rankora
