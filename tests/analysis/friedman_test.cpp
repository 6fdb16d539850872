// The Friedman test on tables large enough for its sums to leave the range
// where every partial sum is exact (4·b·k³ at or above 2^53): there the rank
// sums and A1 run group by group instead of block by block.

#include "analysis/friedman.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace rankora {
namespace {

constexpr double kExactLimit = 9007199254740992.0;  // 2^53

bool sumsRunByGroup(std::int32_t blocks, std::int32_t groups) {
    const double k = groups;
    return 4.0 * blocks * k * k * k >= kExactLimit;
}

// Block 0 ranks the groups in a random order without ties; block 1 in pairs
// of ties (midranks 1.5, 3.5, …), shuffled.
RankMatrix shuffledRanks(std::int32_t groups) {
    RankMatrix ranks(2, groups);
    std::mt19937 rng(20);
    const std::span<double> plain = ranks.block(0);
    std::iota(plain.begin(), plain.end(), 1.0);
    std::shuffle(plain.begin(), plain.end(), rng);
    const std::span<double> paired = ranks.block(1);
    for (std::size_t g = 0; g < paired.size(); ++g) {
        const std::size_t first = g - g % 2;  // the pair's first position, from 0
        const bool whole = first + 1 < paired.size();
        paired[g] = whole ? static_cast<double>(first) + 1.5 : static_cast<double>(first) + 1;
    }
    std::shuffle(paired.begin(), paired.end(), rng);
    return ranks;
}

// Two blocks of 104,033 groups pass the bound, yet A1 stays below 2^51 and
// every partial sum is still exact: the sums by group must then be the sums
// by block to the last bit.
TEST(FriedmanTest, SumsByGroupAreTheSumsByBlockWhereBothAreExact) {
    const std::int32_t k = 104033;
    const RankMatrix ranks = shuffledRanks(k);
    ASSERT_TRUE(sumsRunByGroup(ranks.blocks(), k));
    std::vector<double> byBlock(static_cast<std::size_t>(k), 0.0);
    double a1 = 0;
    for (std::int32_t c = 0; c < ranks.blocks(); ++c)
        for (std::int32_t g = 0; g < k; ++g) {
            const double x = ranks.at(c, g);
            byBlock[static_cast<std::size_t>(g)] += x;
            a1 += x * x;
        }
    ASSERT_LT(4 * a1, kExactLimit);
    double b1 = 0;
    for (const double sum : byBlock) b1 += sum * sum / ranks.blocks();

    const FriedmanResult test = friedmanTest(ranks);
    EXPECT_EQ(test.rankSums, byBlock);
    EXPECT_EQ(test.a1, a1);
    EXPECT_EQ(test.b1, b1);
    EXPECT_FALSE(test.sameOrder);
    EXPECT_EQ(test.df2, k - 1);
}

// Four blocks of 2^17 groups, every value of a block equal: A1 and B1 are
// sums of ~10^15 that round differently, so A1 = B1 does not show that
// there is no ordering; the ranks do, and p is 1 with no statistic.
TEST(FriedmanTest, ATableTiedThroughoutIsKnownWhereItsSumsRound) {
    const std::int32_t k = 131072;
    RankMatrix ranks(4, k);
    for (std::int32_t c = 0; c < ranks.blocks(); ++c) {
        const std::span<double> block = ranks.block(c);
        std::fill(block.begin(), block.end(), (k + 1) / 2.0);
    }
    ASSERT_TRUE(sumsRunByGroup(ranks.blocks(), k));
    const FriedmanResult test = friedmanTest(ranks);
    ASSERT_NE(test.a1, test.b1) << "the sums no longer round: the case tests nothing";
    EXPECT_TRUE(test.allTied);
    EXPECT_TRUE(test.sameOrder);
    EXPECT_EQ(test.p, 1.0);
}

}  // namespace
}  // namespace rankora
