// summarizeTables: many tables on several threads, each summary that of the
// table analysed alone, in input order.

#include "analysis/batch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/model.h"

namespace {

using namespace rankora;

// A long table of one table: block-major lines of (block, group, value).
TextTable longTable(const std::vector<std::vector<std::string>>& blocks) {
    TextTable::Builder b;
    for (const char* h : {"block", "group", "value"}) b.field(h, std::string_view(h) == "value");
    for (std::size_t i = 0; i < blocks.size(); ++i)
        for (std::size_t g = 0; g < blocks[i].size(); ++g) {
            b.field("b" + std::to_string(i), false);
            b.field("g" + std::to_string(g), false);
            b.field(blocks[i][g], true);
        }
    return b.finish();
}

TEST(SummarizeTables, EachAsAloneInInputOrder) {
    TableSettings settings;
    settings.shape.longColumns = LongColumns{"block", "group", "value"};
    settings.alphaText = "0.1";
    std::vector<BatchInput> tables;
    std::vector<TableSummary> alone;
    for (int t = 0; t < 700; ++t) {
        std::vector<std::vector<std::string>> blocks;
        for (int b = 0; b < 3 + t % 4; ++b) {
            blocks.emplace_back();
            for (int g = 0; g < 3 + t % 3; ++g)
                blocks.back().push_back(std::to_string((t * 7 + b * 5 + g * (t % 5)) % 11));
        }
        if (t == 350) blocks[1][1] = "x";
        const std::string id = "t" + std::to_string(t);
        BatchInput in{id, longTable(blocks), {}, ""};
        if (t == 500) in.error = "could not be read";
        if (in.error.empty() && t != 350) {
            AnalysisModel model;
            ShapeReport shaped;
            analyseTable(model, longTable(blocks), settings, {}, shaped);
            alone.push_back(summarizeTable(model, id));
        }
        tables.push_back(std::move(in));
    }
    const std::vector<TableSummary> got =
        summarizeTables(std::move(tables), settings, '.', 4,
                        [](const AnalysisModel&, const CellConversionError& e) {
                            return std::string("cell: ") + e.what();
                        });
    ASSERT_EQ(got.size(), 700u);
    std::size_t next = 0;
    for (int t = 0; t < 700; ++t) {
        const TableSummary& s = got[static_cast<std::size_t>(t)];
        EXPECT_EQ(s.id, "t" + std::to_string(t));
        if (t == 350) {
            EXPECT_EQ(s.error.rfind("cell: 'x' is not a valid", 0), 0u) << s.error;
            continue;
        }
        if (t == 500) {
            EXPECT_EQ(s.error, "could not be read");
            continue;
        }
        const TableSummary& a = alone[next++];
        ASSERT_FALSE(s.failed()) << s.error;
        EXPECT_EQ(s.p, a.p) << s.id;
        EXPECT_EQ(s.t2, a.t2) << s.id;
        EXPECT_EQ(s.chiSquare, a.chiSquare) << s.id;
        EXPECT_EQ(s.pairsDifferent, a.pairsDifferent) << s.id;
        EXPECT_EQ(s.groups, a.groups);
        EXPECT_EQ(s.blocks, a.blocks);
    }
}

// p.adjust with NA: the failed tables are left out of the count.
//   p.adjust(c(0.01, NA, 0.04, 0.03), "holm")   # 0.03 NA 0.06 0.06
TEST(SummarizeTables, AdjustedAcrossTablesWithoutTheFailed) {
    const std::vector<std::optional<double>> p = {0.01, std::nullopt, 0.04, 0.03};
    const std::vector<std::optional<double>> got = adjustAcrossTables(p, Adjustment::Holm);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_DOUBLE_EQ(*got[0], 0.03);
    EXPECT_FALSE(got[1].has_value());
    EXPECT_DOUBLE_EQ(*got[2], 0.06);
    EXPECT_DOUBLE_EQ(*got[3], 0.06);
}

}  // namespace
