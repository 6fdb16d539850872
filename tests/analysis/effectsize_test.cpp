// The effect sizes and descriptives beside the tests, against R 4.2.2:
//
//   quantile(x, c(.25, .5, .75), names = FALSE)          # type 7, R's default
//   rb <- function(x, y) { d <- x - y; n <- sum(d != 0)   # rank-biserial from V
//     V <- unname(wilcox.test(x, y, paired = TRUE, exact = FALSE, correct = FALSE)$statistic)
//     4*V/(n*(n + 1)) - 1 }
//
// printed with sprintf("%.17g").

#include "analysis/effectsize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "analysis/descriptives.h"
#include "valuefixture.h"

namespace rankora {
namespace {

using testing::NA;
using testing::ranksOf;
using testing::valuesOf;

TEST(DescriptivesTest, QuartilesAreRsQuantileType7) {
    struct Case {
        std::vector<double> x;
        double q1, median, q3;
    };
    const std::vector<Case> cases = {
        {{7}, 7, 7, 7},
        {{3, 1}, 1.5, 2, 2.5},
        {{0.1, 0.7, 0.2}, 0.15000000000000002, 0.20000000000000001, 0.44999999999999996},
        {{1, 2, 3, 4}, 1.75, 2.5, 3.25},
        {{2.5, 2.5, 1, 9, 4}, 2.5, 2.5, 4},
        {{-3.3, 0.1, 0.7, 0.7, 12, -1e-3},
         0.024250000000000001,
         0.39999999999999997,
         0.69999999999999996},
        // (1 - h) x + h y, not x + h (y - x): the two differ in the last digit here
        {{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8}, 0.27499999999999997, 0.45000000000000001, 0.625},
    };
    for (const Case& c : cases) {
        std::vector<double> sorted = c.x;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(quantileType7(sorted, 0.25), c.q1) << c.x.size() << " values";
        EXPECT_EQ(quantileType7(sorted, 0.5), c.median) << c.x.size() << " values";
        EXPECT_EQ(quantileType7(sorted, 0.75), c.q3) << c.x.size() << " values";
    }
}

// n, min, max and the mean rank over the cells a group has; a group with
// no value has n = 0 and nothing else.
TEST(DescriptivesTest, DescribeEachGroupOverItsValues) {
    const ValueMatrix values = valuesOf({{4, 1, NA, 2}, {3, 5, 6, 1}, {NA, NA, NA, NA}});
    const std::vector<GroupDescription> d = describeGroups(values, ranksWithinBlocks(values));
    ASSERT_EQ(d.size(), 3U);
    EXPECT_EQ(d[0].n, 3);
    EXPECT_EQ(*d[0].median, 2);
    EXPECT_EQ(*d[0].min, 1);
    EXPECT_EQ(*d[0].max, 4);
    EXPECT_EQ(*d[0].meanRank, (2 + 1 + 2) / 3.0);
    EXPECT_EQ(d[1].n, 4);
    EXPECT_EQ(*d[1].q1, 2.5);
    EXPECT_EQ(*d[1].meanRank, (1 + 2 + 1 + 1) / 4.0);
    EXPECT_EQ(d[2].n, 0);
    EXPECT_FALSE(d[2].median);
    EXPECT_FALSE(d[2].meanRank);
}

TEST(RankBiserialTest, AgreesWithWilcoxonsV) {
    struct Case {
        const char* name;
        std::vector<double> x, y;
        double r;
    };
    const std::vector<Case> cases = {
        // rb(c(1.2,3.4,2.2,5.0,4.1), c(1.0,2.9,2.8,4.0,4.4))
        {"plain", {1.2, 3.4, 2.2, 5.0, 4.1}, {1.0, 2.9, 2.8, 4.0, 4.4}, 0.19999999999999996},
        // rb(c(3,5,2,2,7,1,4), c(1,5,4,0,5,3,2)): one zero, ties among |d|
        {"a zero and ties", {3, 5, 2, 2, 7, 1, 4}, {1, 5, 4, 0, 5, 3, 2}, 0.33333333333333326},
        {"always higher", {2, 3, 4}, {1, 1, 1}, 1},
    };
    for (const Case& c : cases) {
        const ValueMatrix values = valuesOf({c.x, c.y});
        EXPECT_NEAR(*rankBiserial(values, 0, 1), c.r, 1e-15) << c.name;
        EXPECT_NEAR(*rankBiserial(values, 1, 0), -c.r, 1e-15) << c.name;
    }
    // Only the blocks holding both count; none with a difference: no r.
    const ValueMatrix holes = valuesOf({{1, NA, 3, 5}, {1, 2, NA, 5}});
    EXPECT_FALSE(rankBiserial(holes, 0, 1));
}

TEST(KendallWTest, TheIntervalIsReproducibleWithItsSeed) {
    // Five groups in thirty blocks, a trend from the first group to the last.
    std::mt19937 rng(3);
    std::normal_distribution<double> noise;
    std::vector<std::vector<double>> table(5, std::vector<double>(30));
    for (std::size_t g = 0; g < table.size(); ++g)
        for (double& x : table[g]) x = 0.3 * static_cast<double>(g) + noise(rng);
    const RankMatrix ranks = ranksOf(table);
    const double w = *kendallW(ranks);
    const auto first = kendallWInterval(ranks, kDefaultResamples, 5);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->resamples, kDefaultResamples);
    EXPECT_EQ(first->used, kDefaultResamples);
    EXPECT_LE(first->lower, w);
    EXPECT_GE(first->upper, w);
    EXPECT_LE(first->upper, 1);
    const auto again = kendallWInterval(ranks, kDefaultResamples, 5);
    EXPECT_EQ(again->lower, first->lower);
    EXPECT_EQ(again->upper, first->upper);
    const auto other = kendallWInterval(ranks, kDefaultResamples, 6);
    EXPECT_TRUE(other->lower != first->lower || other->upper != first->upper);
}

TEST(KendallWTest, EdgesOfTheInterval) {
    // Every block ranks the groups alike: W = 1 in every resample.
    const RankMatrix same = ranksOf({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
    EXPECT_EQ(*kendallW(same), 1);
    const auto in = kendallWInterval(same, 100, 1);
    EXPECT_EQ(in->lower, 1);
    EXPECT_EQ(in->upper, 1);
    // Tied throughout: no W, no interval.
    const RankMatrix tied = ranksOf({{2, 5}, {2, 5}});
    EXPECT_FALSE(kendallW(tied));
    EXPECT_FALSE(kendallWInterval(tied, 100, 1));
    // A resample of only the tied block has no W and is not counted.
    const auto some = kendallWInterval(ranksOf({{1, 2}, {2, 2}}), 400, 3);
    ASSERT_TRUE(some);
    EXPECT_LT(some->used, some->resamples);
    EXPECT_THROW((void)kendallWInterval(ranksOf({{1, NA}, {2, 1}}), 10, 1), Error);
}

TEST(KendallWTest, WordsAfterRstatix) {
    EXPECT_EQ(kendallWWords(0.29), "small");
    EXPECT_EQ(kendallWWords(0.3), "moderate");
    EXPECT_EQ(kendallWWords(0.5), "large");
}

}  // namespace
}  // namespace rankora
