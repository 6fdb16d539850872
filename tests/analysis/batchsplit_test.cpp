// TableSplitter: a long table of many tables, split as its lines come.

#include "analysis/batchsplit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"

namespace {

using rankora::SplitTable;
using rankora::TableSplitter;

struct Split {
    std::string id;
    std::vector<std::vector<std::string>> lines;  // as the table holds them
    std::int64_t first = 0;                       // places.first
    std::string error;
};

// Splits CSV-like text (no quotes), one field per comma, by "gene" keeping
// block, group, value.
std::vector<Split> split(const std::string& text, rankora::LinePlaces places = {}) {
    std::vector<Split> out;
    TableSplitter splitter(
        "gene", {"block", "group", "value"},
        [&](SplitTable&& t) {
            Split s{t.id, {}, t.places.first, t.error};
            for (int r = 0; r < t.lines.rowCount(); ++r) {
                s.lines.emplace_back();
                for (int c = 0; c < t.lines.colCount(); ++c)
                    s.lines.back().emplace_back(t.lines.at(c, r));
            }
            EXPECT_EQ(t.places.word, places.word);
            out.push_back(std::move(s));
        },
        places);
    std::string field;
    for (const char c : text) {
        if (c == ',' || c == '\n') {
            splitter.field(field, c == '\n');
            field.clear();
        } else {
            field += c;
        }
    }
    splitter.finish();
    return out;
}

using Lines = std::vector<std::vector<std::string>>;

TEST(TableSplitter, TablesInTheOrderTheirLinesCome) {
    // Columns in another order than kept, one more that no table keeps; a
    // line blank throughout stays with the table before it.
    const std::vector<Split> got = split(
        "value,note,gene,group,block\n"
        "1,x,g2,a,b1\n2,,g2,b,b1\n"
        ",,,,\n"
        "3,,g1,a,b1\n4,,g1,a,b2\n");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].id, "g2");
    EXPECT_EQ(got[0].error, "");
    EXPECT_EQ(got[0].lines, (Lines{{"gene", "block", "group", "value"},
                                   {"g2", "b1", "a", "1"},
                                   {"g2", "b1", "b", "2"},
                                   {"", "", "", ""}}));
    EXPECT_EQ(got[0].first, 1);  // its line 1 is line 2 of the file
    EXPECT_EQ(got[1].id, "g1");
    EXPECT_EQ(got[1].first, 4);  // after the blank line 4: lines 5 and 6
    EXPECT_EQ(got[1].lines.size(), 3u);

    // In a sheet whose header is row 3: numbers and word follow.
    const std::vector<Split> sheet = split("gene,block,group,value\ng,b,a,1\n", {3, "row"});
    ASSERT_EQ(sheet.size(), 1u);
    EXPECT_EQ(sheet[0].first, 3);
}

TEST(TableSplitter, LinesThatCannotBeTakenAsTheyAre) {
    struct Case {
        const char* text;
        std::vector<std::string> ids;
        std::vector<std::string> errors;  // the start of each table's error
    };
    const std::vector<Case> cases = {
        // A value that comes back after another: its second table says so.
        {"gene,block,group,value\ng1,b,a,1\ng2,b,a,1\ng1,b,a,2\n",
         {"g1", "g2", "g1"},
         {"", "", "The lines of 'g1' do not come together: it comes again on line 4"}},
        // No value in the column, among a table's lines: that table fails.
        {"gene,block,group,value\ng1,b,a,1\n ,b,b,2\ng1,c,a,1\ng2,b,a,1\n",
         {"g1", "g2"},
         {"The long table's line 3 has no value in the column 'gene'", ""}},
        // ... before any table: an error of its own, without an id.
        {"gene,block,group,value\n,b,a,1\ng1,b,a,1\n",
         {"", "g1"},
         {"The long table's line 2 has no value in the column 'gene'", ""}},
        // A line with another number of fields fails its table.
        {"gene,block,group,value\ng1,b,a,1\ng1,b,b\ng2,b,a,1,9\n",
         {"g1", "g2"},
         {"The long table's line 3 has 3 fields, but its first line has 4",
          "The long table's line 4 has 5 fields, but its first line has 4"}},
    };
    for (const Case& c : cases) {
        const std::vector<Split> got = split(c.text);
        ASSERT_EQ(got.size(), c.ids.size()) << c.text;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].id, c.ids[i]) << c.text;
            if (c.errors[i].empty())
                EXPECT_EQ(got[i].error, "") << c.text;
            else
                EXPECT_EQ(got[i].error.rfind(c.errors[i], 0), 0u) << got[i].error;
        }
    }
}

TEST(TableSplitter, AHeaderWithoutTheColumnsIsRefused) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"genes,block,group,value\n",
         "The long table has no column 'gene' for the column that tells its tables apart: its "
         "first line holds 'genes', 'block', 'group', 'value'"},
        {"gene,block,group\n", "The long table has no column 'value'"},
        {"gene,block,gene,group,value\n", "The long table's first line names two columns 'gene'"},
    };
    for (const auto& [text, start] : cases) {
        try {
            split(text);
            ADD_FAILURE() << text;
        } catch (const rankora::Error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(start, 0), 0u) << e.what();
        }
    }
    EXPECT_THROW(TableSplitter("block", {"block", "group", "value"}, [](SplitTable&&) {})
                     .field("block", true),
                 rankora::Error);
}

// Many values: none is taken for one seen before (the hash set grows).
TEST(TableSplitter, ManyTablesNoneTakenForAnother) {
    std::string text = "gene,block,group,value\n";
    for (int t = 0; t < 20000; ++t) text += "gene" + std::to_string(t) + ",b,a,1\n";
    const std::vector<Split> got = split(text);
    ASSERT_EQ(got.size(), 20000u);
    for (const Split& s : got) ASSERT_EQ(s.error, "") << s.id;
}

}  // namespace
