#include "excel/delimited.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rankora {
namespace {

using Rows = std::vector<std::vector<std::string>>;

struct Case {
    const char* name;
    std::string text;
    char delimiter;
    Rows rows;
};

class DelimitedCases : public ::testing::TestWithParam<Case> {};

// Fed whole, and fed one byte at a time: the reader must not care where the
// pieces end.
TEST_P(DelimitedCases, Reads) {
    const Case& tc = GetParam();
    const DelimitedTable whole = readDelimited(tc.text);
    EXPECT_EQ(whole.delimiter, tc.delimiter);
    EXPECT_EQ(whole.rows, tc.rows);

    Rows rows;
    std::vector<std::string> row;
    DelimitedReader reader([&](std::string_view field, bool endOfLine) {
        row.emplace_back(field);
        if (endOfLine) rows.push_back(std::exchange(row, {}));
    });
    for (char c : tc.text) reader.feed(std::string_view(&c, 1));
    reader.finish();
    EXPECT_EQ(reader.delimiter(), tc.delimiter);
    EXPECT_EQ(rows, tc.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, DelimitedCases,
    ::testing::Values(
        Case{"Comma", "id,a,b\nx,1,2\n", ',', {{"id", "a", "b"}, {"x", "1", "2"}}},
        Case{"NoFinalNewline", "id,a\nx,1", ',', {{"id", "a"}, {"x", "1"}}},
        Case{"Crlf", "id,a\r\nx,1\r\n", ',', {{"id", "a"}, {"x", "1"}}},
        Case{"LoneCr", "id,a\rx,1", ',', {{"id", "a"}, {"x", "1"}}},
        Case{"SemicolonWithDecimalCommas", "id;a;b\nx;1,5;2,25\n", ';',
             {{"id", "a", "b"}, {"x", "1,5", "2,25"}}},
        Case{"Tab", "id\ta\tb\nx\t1.5\t\n", '\t', {{"id", "a", "b"}, {"x", "1.5", ""}}},
        Case{"QuotedDelimiterAndNewline", "id,\"a,b\"\n\"x\ny\",\"say \"\"hi\"\"\"\n", ',',
             {{"id", "a,b"}, {"x\ny", "say \"hi\""}}},
        Case{"QuotedCrlfKept", "\"a\r\nb\",c\r\n", ',', {{"a\r\nb", "c"}}},
        Case{"EmptyQuotedAndEmptyFields", "a,\"\",,b\n", ',', {{"a", "", "", "b"}}},
        Case{"ByteOrderMark", "\xEF\xBB\xBFid;a\nx;1\n", ';', {{"id", "a"}, {"x", "1"}}},
        Case{"BlankLinesSkipped", "id,a\n\nx,1\n\n", ',', {{"id", "a"}, {"x", "1"}}},
        Case{"DetectionIgnoresQuotedDelimiters", "\"a;b;c\",d\n", ',', {{"a;b;c", "d"}}},
        Case{"StrayQuoteInsideFieldKept", "5\"x,1\n", ',', {{"5\"x", "1"}}},
        Case{"Empty", "", ',', {}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Delimited, DetectsTheMostFrequentDelimiter) {
    EXPECT_EQ(detectDelimiter("a;b;c,d"), ';');
    EXPECT_EQ(detectDelimiter("a\tb,c"), '\t');
    EXPECT_EQ(detectDelimiter("abc"), ',');
}

TEST(Delimited, UnterminatedQuoteEndsWithTheText) {
    const DelimitedTable t = readDelimited("a,\"b\nc");
    EXPECT_EQ(t.rows, (Rows{{"a", "b\nc"}}));
}

}  // namespace
}  // namespace rankora
