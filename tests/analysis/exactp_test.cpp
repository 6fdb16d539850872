// The permutation p of Friedman's statistic against a full enumeration: for
// every table below, each block's distinct arrangements of its ranks are run
// through as an odometer (every arrangement of the table once, each equally
// likely under the null hypothesis) and the p is the share whose sum of
// squared rank sums reaches the observed one. The Clopper–Pearson bounds
// are R 4.2.2's binom.test(x, n, conf.level = 0.99)$conf.int.

#include "analysis/exactp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "valuefixture.h"

namespace rankora {
namespace {

using Table = std::vector<std::vector<double>>;

// Groups in rows; values from 1 to `levels`, so that ties abound when levels is small.
Table randomTable(std::int32_t k, std::int32_t b, int levels, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Table t(static_cast<std::size_t>(k), std::vector<double>(static_cast<std::size_t>(b)));
    for (auto& row : t)
        for (double& x : row)
            x = 1 + static_cast<double>(rng() % static_cast<std::uint32_t>(levels));
    return t;
}

double enumeratedP(const RankMatrix& ranks) {
    const auto b = static_cast<std::size_t>(ranks.blocks());
    const auto k = static_cast<std::size_t>(ranks.groups());
    std::vector<std::vector<std::vector<std::int64_t>>> choices(b);
    std::vector<std::int64_t> observed(k, 0);
    for (std::size_t c = 0; c < b; ++c) {
        std::vector<std::int64_t> block;
        for (std::size_t g = 0; g < k; ++g) {
            block.push_back(std::llround(
                2 * ranks.at(static_cast<std::int32_t>(c), static_cast<std::int32_t>(g))));
            observed[g] += block.back();
        }
        std::sort(block.begin(), block.end());
        do choices[c].push_back(block);
        while (std::next_permutation(block.begin(), block.end()));
    }
    std::int64_t target = 0;
    for (const std::int64_t s : observed) target += s * s;
    std::vector<std::size_t> at(b, 0);
    std::vector<std::int64_t> sums(k);
    double reached = 0;
    double all = 0;
    for (;;) {
        std::fill(sums.begin(), sums.end(), 0);
        for (std::size_t c = 0; c < b; ++c)
            for (std::size_t g = 0; g < k; ++g) sums[g] += choices[c][at[c]][g];
        std::int64_t s = 0;
        for (const std::int64_t x : sums) s += x * x;
        reached += s >= target ? 1 : 0;
        all += 1;
        std::size_t c = 0;
        while (c < b && ++at[c] == choices[c].size()) at[c++] = 0;
        if (c == b) break;
    }
    return reached / all;
}

TEST(PermutationPTest, IsTheFullEnumerationWhereExact) {
    struct Case {
        std::int32_t k, b;
        int levels;
    };
    std::vector<Case> cases;
    for (std::int32_t b = 1; b <= 8; ++b) cases.push_back({3, b, b % 2 == 0 ? 3 : 100});
    for (std::int32_t b = 1; b <= 6; ++b) cases.push_back({4, b, b == 5 ? 100 : 3});
    for (const Case& c : cases) {
        const std::string name = "k = " + std::to_string(c.k) + ", b = " + std::to_string(c.b) +
                                 (c.levels < 10 ? ", ties" : "");
        const RankMatrix ranks = testing::ranksOf(
            randomTable(c.k, c.b, c.levels, static_cast<std::uint32_t>(97 * c.k + c.b)));
        const PermutationP r = friedmanPermutationP(ranks);
        ASSERT_EQ(r.method, PermutationMethod::Exact) << name;
        const double expected = enumeratedP(ranks);
        EXPECT_NEAR(r.p, expected, 1e-12 * expected) << name;
        EXPECT_EQ(r.lower, r.p);
        EXPECT_EQ(r.upper, r.p);
    }
}

TEST(PermutationPTest, CountsTheDistinctArrangementsWithTheTiesAsObserved) {
    // Blocks ranked 1 2 3 (6 arrangements), 1.5 1.5 3 (3) and 2 2 2 (1).
    const RankMatrix ranks = testing::ranksOf({{1, 1, 4}, {2, 1, 4}, {3, 2, 4}});
    const PermutationP r = friedmanPermutationP(ranks);
    EXPECT_EQ(r.permutations, 18);
    EXPECT_NEAR(r.p, enumeratedP(ranks), 1e-15);
}

// Monte Carlo, forced on a table the enumeration still covers: the p is
// near the exact one and within its interval, and the seed fixes every digit.
TEST(PermutationPTest, MonteCarloIsSeededAndCoversTheExactP) {
    const RankMatrix ranks = testing::ranksOf(randomTable(4, 6, 3, 461));
    const double exact = enumeratedP(ranks);
    PermutationOptions options;
    options.exactWork = 0;
    options.permutations = 20000;
    const PermutationP r = friedmanPermutationP(ranks, options);
    EXPECT_EQ(r.method, PermutationMethod::MonteCarlo);
    EXPECT_EQ(r.permutations, 20000);
    EXPECT_LE(r.lower, exact);
    EXPECT_GE(r.upper, exact);
    EXPECT_NEAR(r.p, exact, 0.02);
    const PermutationP again = friedmanPermutationP(ranks, options);
    EXPECT_EQ(again.p, r.p);
    EXPECT_EQ(again.lower, r.lower);
    options.seed += 1;
    EXPECT_NE(friedmanPermutationP(ranks, options).p, r.p);
}

// Beyond the budget of the exact distribution the method is Monte Carlo
// by itself; the observed table counts among the draws, so p > 0.
TEST(PermutationPTest, LargeTablesTakeMonteCarlo) {
    const RankMatrix ranks = testing::ranksOf(randomTable(12, 40, 1000, 7));
    PermutationOptions options;
    options.permutations = 500;
    const PermutationP r = friedmanPermutationP(ranks, options);
    EXPECT_EQ(r.method, PermutationMethod::MonteCarlo);
    EXPECT_GT(r.p, 0);
    EXPECT_LE(r.p, 1);
}

TEST(PermutationPTest, ClopperPearsonIsRsBinomTestInterval) {
    struct Case {
        std::int64_t x, n;
        double lower, upper;
    };
    const std::vector<Case> cases = {
        {0, 100000, 0, 5.2981770081923386e-05},
        {37, 100000, 0.00023209964603304852, 0.00055742465555817214},
        {5, 20, 0.058333936058951839, 0.55976090775843912},
        {20, 20, 0.76727049901092548, 1},
        {1, 1, 0.0050000000000000044, 1},
    };
    for (const Case& c : cases) {
        const Interval in = clopperPearson(c.x, c.n, 0.99);
        EXPECT_NEAR(in.lower, c.lower, 1e-10 * c.lower) << c.x << " of " << c.n;
        EXPECT_NEAR(in.upper, c.upper, 1e-10 * c.upper) << c.x << " of " << c.n;
    }
}

TEST(PermutationPTest, RefusesTablesWithoutAnArrangement) {
    EXPECT_THROW((void)friedmanPermutationP(testing::ranksOf({{1, 2}, {testing::NA, 1}})), Error);
    PermutationOptions none;
    none.permutations = 0;
    none.exactWork = 0;
    EXPECT_THROW((void)friedmanPermutationP(testing::ranksOf({{1, 2}, {2, 1}}), none), Error);
}

}  // namespace
}  // namespace rankora
