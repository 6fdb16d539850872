#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "analysis/ranks.h"
#include "core/error.h"

// Page's test for an ordered alternative (Page, "Ordered hypotheses for
// multiple treatments: a significance test for linear ranks", JASA 58,
// 1963, 216–230) as scipy.stats.page_trend_test computes it: the groups in
// the order predicted, lowest first, get the predicted ranks 1 … n, and
//
//     L = sum_j (predicted rank of j) R_j,
//
// R_j the rank sums over the m blocks. The p is one-sided, P(L0 >= L) under
// the null hypothesis. Like scipy, it is exact for small tables (no more
// than 8 groups, and no more than 12 blocks beyond 3 groups, 20 for 3) from
// the distribution of L without ties, found by convolving the distribution
// of one block over the m blocks; beyond them it is the normal approximation
// of Page's paper, z = (L - E0)/sqrt(V0) with E0 = mn(n + 1)²/4 and
// V0 = mn²(n + 1)(n² - 1)/144. With ties L may be a half; the exact p is then
// P(L0 >= floor(L)), as scipy takes it, which leans to the safe side.
namespace rankora {

enum class PageMethod { Exact, Normal };

struct PageResult {
    std::int32_t groups = 0;  // n
    std::int32_t blocks = 0;  // m
    double l = 0;
    PageMethod method = PageMethod::Exact;
    double z = 0;  // the standardized L (either method)
    double p = 1;
};

// The test on complete ranks within blocks; `order` lists every group (from
// 0) once, in the order predicted, lowest first. Throws Error for fewer than
// two blocks or three groups (as scipy), an order that is not a permutation
// of the groups, or a table with missing cells.
PageResult pageTest(const RankMatrix& ranks, std::span<const std::int32_t> order);

// The method pageTest takes for m blocks of n groups.
PageMethod pageMethod(std::int32_t blocks, std::int32_t groups);

}  // namespace rankora
