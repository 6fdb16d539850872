#include "link/conversions.h"

#include <gtest/gtest.h>

#include "core/error.h"

namespace rankora {
namespace {

TEST(Conversions, ColumnNumber) {
    // Every column of a sheet, A to XFD, in either case; nothing cut short.
    const std::pair<const char*, int> cases[] = {
        {"A", 1},      {"z", 26},      {"AA", 27},    {"ab", 28},   {"BA", 53},
        {"ZZ", 702},   {"AAA", 703},   {"AAC", 705},  {"abc", 731}, {"ABZ", 754},
        {"AZZ", 1378}, {"XFD", 16384}, {"xFd", 16384}};
    for (const auto& [letters, number] : cases) {
        EXPECT_EQ(columnNumber(letters), number) << letters;
        std::int32_t tried = 0;
        EXPECT_TRUE(tryColumnNumber(letters, tried)) << letters;
        EXPECT_EQ(tried, number) << letters;
    }
    // Letters and numbers agree both ways over the whole sheet.
    for (std::int32_t column = 1; column <= kMaxSheetColumns; ++column)
        ASSERT_EQ(columnNumber(columnLetters(column)), column) << column;
    EXPECT_EQ(columnLetters(16384), "XFD");
    EXPECT_EQ(cellAddress(28, 10), "AB10");

    // Texts that are not a column of a sheet are refused, never read in part.
    const std::pair<const char*, const char*> refused[] = {
        {"", "'' is not a column: write the column's letters, A to XFD"},
        {"AB1", "'AB1' is not a column: write the column's letters, A to XFD"},
        {"1E", "'1E' is not a column: write the column's letters, A to XFD"},
        {" A", "' A' is not a column: write the column's letters, A to XFD"},
        {"A-", "'A-' is not a column: write the column's letters, A to XFD"},
        {"\xC3\x89", "'\xC3\x89' is not a column: write the column's letters, A to XFD"},
        {"XFE", "Column XFE lies beyond the last column of a sheet, XFD"},
        {"aaaa", "Column AAAA lies beyond the last column of a sheet, XFD"},
        {"ZZZZZZZZZZZZZZZZ", "Column ZZZZZZZZZZZZZZZZ lies beyond the last column of a sheet, XFD"},
    };
    for (const auto& [text, message] : refused) {
        std::int32_t tried = -5;
        EXPECT_FALSE(tryColumnNumber(text, tried)) << text;
        EXPECT_EQ(tried, -5) << text;
        try {
            (void)columnNumber(text);
            ADD_FAILURE() << "'" << text << "' was taken";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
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
    for (const Case& c : cases) EXPECT_EQ(typedCellValue(c.text, c.sep), c.expected) << c.text;
}

}  // namespace
}  // namespace rankora
