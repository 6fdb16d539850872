#include "link/delimited.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "analysis/numtext.h"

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
        Case{"SemicolonWithDecimalCommas",
             "id;a;b\nx;1,5;2,25\n",
             ';',
             {{"id", "a", "b"}, {"x", "1,5", "2,25"}}},
        Case{"Tab", "id\ta\tb\nx\t1.5\t\n", '\t', {{"id", "a", "b"}, {"x", "1.5", ""}}},
        Case{"QuotedDelimiterAndNewline",
             "id,\"a,b\"\n\"x\ny\",\"say \"\"hi\"\"\"\n",
             ',',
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

// The search for the first line break goes on where the last piece left it:
// a first line of 16 MB fed in 4 KB pieces is scanned once (milliseconds),
// not once per piece (4,096 scans of 8 MB on average: tens of seconds).
TEST(Delimited, LongFirstLineIsScannedOnce) {
    std::string first = "\"a\nb\";";  // a quoted break is no line break
    first.append(16u << 20, 'x');
    first += ",y\r\n1;2,3\n";
    std::vector<std::string> fields;
    DelimitedReader reader([&](std::string_view f, bool) { fields.emplace_back(f.substr(0, 8)); });
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t at = 0; at < first.size(); at += 4096)
        reader.feed(std::string_view(first).substr(at, 4096));
    reader.finish();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 3.0);
    EXPECT_EQ(reader.delimiter(), ';');
    EXPECT_EQ(fields, (std::vector<std::string>{"a\nb", "xxxxxxxx", "1", "2,3"}));
}

}  // namespace
}  // namespace rankora

namespace rankora {
namespace {

// The keys made while a table is split are those of its cells' texts as the
// calculation reads them, in either notation; a cell that is no plain number
// (a text, a blank, a quoted text) is left to its text.
TEST(KeyedTableSink, KeysAreThoseOfTheTexts) {
    for (const char sep : {'.', ','}) {
        const std::string text = sep == '.' ? "id;a;b;c\nx;1.5; ;\"-2e3\"\ny;0;two;-0\n"
                                            : "id;a;b;c\nx;1,5; ;\"-2e3\"\ny;0;two;-0\n";
        BasicDelimitedReader<KeyedTableSink> reader(KeyedTableSink{sep});
        reader.feed(text);
        reader.finish();
        CellKeys keys;
        const TextTable t = reader.sink().finish(keys);
        ASSERT_EQ(keys.blocks(), 3);
        ASSERT_EQ(keys.groups(), 2);
        EXPECT_EQ(keys.decimalSeparator(), sep);
        for (int c = 1; c <= 3; ++c)
            for (int r = 1; r <= 2; ++r) {
                double x;
                const std::uint64_t expected =
                    tryTextToFloat(t.at(c, r), sep, x) ? orderedKey(x) : CellKeys::kFromText;
                EXPECT_EQ(keys.at(c - 1, r - 1), expected) << c << "," << r;
            }
        EXPECT_EQ(keys.at(1, 0), CellKeys::kFromText);  // " "
        EXPECT_EQ(keys.at(1, 1), CellKeys::kFromText);  // "two"
        EXPECT_EQ(keys.at(2, 0), orderedKey(-2000.0));  // quoted
        EXPECT_EQ(keys.at(2, 1), orderedKey(0.0));      // "-0": the zeros are one
    }
}

// A table whose lines differ in width is fitted to the first line's: its
// keys would not match the fitted cells, so there are none.
TEST(KeyedTableSink, RaggedTablesHaveNoKeys) {
    for (const char* text : {"id,a\nx,1,2\ny,3\n", "id,a,b\nx,1\n"}) {
        BasicDelimitedReader<KeyedTableSink> reader(KeyedTableSink{'.'});
        reader.feed(text);
        reader.finish();
        CellKeys keys;
        (void)reader.sink().finish(keys);
        EXPECT_TRUE(keys.empty()) << text;
    }
}

}  // namespace
}  // namespace rankora
