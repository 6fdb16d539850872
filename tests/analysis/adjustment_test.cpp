#include "analysis/adjustment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace rankora {
namespace {

// p <- c(0.04, 0.01, 0.03, 0.01, 0.2, 0.04, 0.5, 0.0001)
// sprintf("%.17g", p.adjust(p, m)) for m in "holm", "bonferroni", "BH" (R 4.2.2)
TEST(Adjustment, AsRsPAdjust) {
    const std::vector<double> p{0.04, 0.01, 0.03, 0.01, 0.2, 0.04, 0.5, 0.0001};
    EXPECT_EQ(adjustPValues(p, Adjustment::None), p);
    EXPECT_EQ(
        adjustPValues(p, Adjustment::Holm),
        (std::vector<double>{0.16, 0.070000000000000007, 0.14999999999999999, 0.070000000000000007,
                             0.40000000000000002, 0.16, 0.5, 0.00080000000000000004}));
    EXPECT_EQ(adjustPValues(p, Adjustment::Bonferroni),
              (std::vector<double>{0.32000000000000001, 0.080000000000000002, 0.23999999999999999,
                                   0.080000000000000002, 1, 0.32000000000000001, 1,
                                   0.00080000000000000004}));
    EXPECT_EQ(adjustPValues(p, Adjustment::Fdr),
              (std::vector<double>{0.05333333333333333, 0.026666666666666665, 0.05333333333333333,
                                   0.026666666666666665, 0.22857142857142856, 0.05333333333333333,
                                   0.5, 0.00080000000000000004}));
    // A single p-value stays as it is.
    EXPECT_EQ(adjustPValues(std::vector<double>{0.3}, Adjustment::Holm), std::vector<double>{0.3});
}

// Given as distinct values with their numbers, the p-values adjust to the very
// same doubles: the details adjust the few distinct differences of rank sums,
// not every pair.
TEST(Adjustment, DistinctValuesWithCountsGiveTheSameDoubles) {
    std::mt19937 rng(3);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<double> p(1 + rng() % 60);
        for (double& x : p) x = static_cast<double>(rng() % 25) / 24 * (trial % 2 ? 1 : 0.01);
        std::map<double, std::int64_t> counts;
        for (const double x : p) ++counts[x];
        std::vector<double> values;
        std::vector<std::int64_t> n;
        for (const auto& [v, c] : counts) {
            values.push_back(v);
            n.push_back(c);
        }
        for (const Adjustment a :
             {Adjustment::None, Adjustment::Holm, Adjustment::Bonferroni, Adjustment::Fdr}) {
            const std::vector<double> each = adjustPValues(p, a);
            const std::vector<double> grouped = adjustDistinctPValues(values, n, a);
            for (std::size_t i = 0; i < p.size(); ++i) {
                const auto g = static_cast<std::size_t>(
                    std::lower_bound(values.begin(), values.end(), p[i]) - values.begin());
                ASSERT_EQ(each[i], grouped[g]) << "trial " << trial << ", " << adjustmentName(a);
            }
        }
    }
}

TEST(Adjustment, Names) {
    for (const Adjustment a :
         {Adjustment::None, Adjustment::Holm, Adjustment::Bonferroni, Adjustment::Fdr})
        EXPECT_EQ(adjustmentFromName(adjustmentName(a)), a);
    EXPECT_FALSE(adjustmentFromName("BH"));
    EXPECT_FALSE(adjustmentFromName("Holm"));
}

}  // namespace
}  // namespace rankora
