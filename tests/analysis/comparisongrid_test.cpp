#include "analysis/comparisongrid.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "analysis/model.h"
#include "analysis/numtext.h"

namespace rankora {
namespace {

// The ordering as first described: a full table of texts, every line exchanged
// through a helper line whenever the first key is strictly greater.
std::vector<std::vector<std::string>> literalSort(const ComparisonGrid& g) {
    const int n = g.rowCount();
    std::vector<std::vector<std::string>> t(static_cast<std::size_t>(n),
                                            std::vector<std::string>(static_cast<std::size_t>(n)));
    auto at = [&](int c, int r) -> std::string& {
        return t[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
    };
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) at(c, r) = g.cell(c, r);
    const int k = n - 2;
    std::vector<std::string> help(static_cast<std::size_t>(n));
    for (int i = 1; i <= k - 1; ++i)
        for (int j = i + 1; j <= k; ++j)
            if (textToFloat(at(1, i + 1), '.') > textToFloat(at(1, j + 1), '.'))
                for (int c = 0; c <= k + 1; ++c) {
                    help[static_cast<std::size_t>(c)] = at(c, i + 1);
                    at(c, i + 1) = at(c, j + 1);
                    at(c, j + 1) = help[static_cast<std::size_t>(c)];
                }
    for (int i = 1; i <= k - 1; ++i)
        for (int j = i + 1; j <= k; ++j)
            if (textToFloat(at(i + 1, 1), '.') > textToFloat(at(j + 1, 1), '.'))
                for (int r = 0; r <= k + 1; ++r) {
                    help[static_cast<std::size_t>(r)] = at(i + 1, r);
                    at(i + 1, r) = at(j + 1, r);
                    at(j + 1, r) = help[static_cast<std::size_t>(r)];
                }
    return t;
}

ComparisonGrid gridWithMeans(const std::vector<std::string>& means, double cd = 1.0) {
    std::vector<std::string> ids;
    std::vector<double> sums;
    for (std::size_t i = 0; i < means.size(); ++i) {
        ids.push_back(std::string(1, static_cast<char>('A' + i % 26)) + std::to_string(i));
        sums.push_back(textToFloat(means[i], '.') * 2);
    }
    ComparisonGrid g;
    g.fill(ids, means, sums, cd);
    return g;
}

std::vector<std::string> shownIds(const ComparisonGrid& g) {
    std::vector<std::string> out;
    for (int r = 2; r < g.rowCount(); ++r) out.push_back(g.cell(0, r));
    return out;
}

TEST(SortByMeanRank, OrdersRowsAndColumnsTogether) {
    ComparisonGrid g = gridWithMeans({"2.75", "1.25", "2.00"}, 1.6);
    g.sortByMeanRank('.');
    EXPECT_EQ(shownIds(g), (std::vector<std::string>{"B1", "C2", "A0"}));
    EXPECT_EQ(g.cell(3, 0), "C2");
    EXPECT_EQ(g.cell(1, 4), "2.75");
    EXPECT_EQ(g.cell(4, 1), "2.75");
    EXPECT_EQ(g.cell(1, 1), "mean_rank");
    // Marks still belong to their pairs: the sums are A 5.5, B 2.5 and C 4, cd 1.6.
    EXPECT_EQ(g.cell(2, 4), "  *  ");  // B against A
    EXPECT_EQ(g.cell(3, 4), " N S ");  // C against A
    EXPECT_EQ(g.cell(4, 4), "  -  ");
}

TEST(SortByMeanRank, IsNotStable) {
    ComparisonGrid g = gridWithMeans({"2.00", "2.00", "1.00"});
    g.sortByMeanRank('.');
    EXPECT_EQ(shownIds(g), (std::vector<std::string>{"C2", "B1", "A0"}));
    // A second ordering of an ordered table exchanges nothing.
    g.sortByMeanRank('.');
    EXPECT_EQ(shownIds(g), (std::vector<std::string>{"C2", "B1", "A0"}));
}

TEST(SortByMeanRank, EqualsTheLiteralExchangeSortCellForCell) {
    std::mt19937 rng(11);
    for (int round = 0; round < 40; ++round) {
        const int k = 1 + static_cast<int>(rng() % 40);
        std::vector<std::string> means;
        for (int i = 0; i < k; ++i)
            means.push_back(formatFixed(1.0 + static_cast<double>(rng() % 6) * 0.25, 8, 2, '.'));
        ComparisonGrid g = gridWithMeans(means, 0.6);
        const auto expected = literalSort(g);
        g.sortByMeanRank('.');
        for (int r = 0; r < g.rowCount(); ++r)
            for (int c = 0; c < g.colCount(); ++c)
                ASSERT_EQ(g.cell(c, r),
                          expected[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)])
                    << "k=" << k << " cell " << c << "," << r;
    }
}

TEST(SortByMeanRank, FollowsTheRadioGroup) {
    AnalysisModel m;
    m.loadTable({{"", "a", "b", "c", "d"},
                 {"x", "3", "3", "2", "3"},
                 {"y", "1", "2", "1", "1"},
                 {"z", "2", "1", "3", "2"}},
                std::string("-99"));
    m.setAlphaText("0.1");
    m.calculate();
    EXPECT_EQ(shownIds(m.comparisonTable()), (std::vector<std::string>{"x", "y", "z"}));
    m.orderComparison(ComparisonOrder::MeanRank);
    EXPECT_EQ(shownIds(m.comparisonTable()), (std::vector<std::string>{"y", "z", "x"}));
    m.calculate();  // every calculation ends ordered while item 1 is selected
    EXPECT_EQ(shownIds(m.comparisonTable()), (std::vector<std::string>{"y", "z", "x"}));
    m.orderComparison(ComparisonOrder::Input);
    EXPECT_EQ(shownIds(m.comparisonTable()), (std::vector<std::string>{"x", "y", "z"}));
}

TEST(SortByMeanRank, SkippedWithoutACurrentComparison) {
    AnalysisModel m;
    m.loadTable({{"", "a", "b", "c"}, {"x", "1", "1", "1"}, {"y", "2", "2", "2"}},
                std::string("-99"));
    m.calculate();  // p = 0.25: no comparison, the table stays empty
    EXPECT_NO_THROW(m.orderComparison(ComparisonOrder::MeanRank));
    EXPECT_EQ(m.comparisonTable().cell(1, 1), "");
}

}  // namespace
}  // namespace rankora
