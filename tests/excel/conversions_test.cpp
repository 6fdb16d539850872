#include "excel/conversions.h"

#include <gtest/gtest.h>

namespace rankora {
namespace {

TEST(Conversions, ColumnNumber) {
    const std::pair<const char*, int> cases[] = {{"A", 1},    {"z", 26},   {"AA", 27},  {"ab", 28},
                                                 {"ZZ", 702}, {"ABC", 28}, {"ABZ", 28}, {"BA", 53}};
    for (const auto& [letters, number] : cases) EXPECT_EQ(columnnumber(letters), number) << letters;
    // Letters of a column, and back where two letters suffice.
    const std::pair<int, const char*> letters[] = {{1, "A"},     {26, "Z"},     {27, "AA"},
                                                   {52, "AZ"},   {53, "BA"},    {702, "ZZ"},
                                                   {703, "AAA"}, {16384, "XFD"}};
    for (const auto& [number, text] : letters) {
        EXPECT_EQ(columnLetters(number), text) << number;
        if (std::string_view(text).size() <= 2) {
            EXPECT_EQ(columnnumber(text), number) << text;
        }
    }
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
