#pragma once

#include <cstdint>
#include <vector>

#include "analysis/blockdesign.h"
#include "analysis/ranks.h"

// The Skillings–Mack test (Skillings and Mack, "On the use of a Friedman-type
// statistic in balanced and unbalanced block designs", Technometrics 23,
// 1981, 171–177) for blocks with any pattern of missing cells. Block i with
// k_i values is ranked over them; a missing cell takes the block's average
// rank (k_i + 1)/2, so it adds nothing below. With the weights
// sqrt(12/(k_i + 1)) the adjusted rank sums are
//
//     A_j = sum_i sqrt(12/(k_i + 1)) (r_ij - (k_i + 1)/2),
//
// whose covariance under the null hypothesis has sum_i (k_i - 1) over the
// blocks holding group j on its diagonal and minus the number of blocks
// holding both groups off it; SM = A' S^- A, S^- a generalized inverse,
// referred to chi-square with t - 1 degrees of freedom. It is computed from
// t - 1 of the A_j with the inverse of their covariance (a Cholesky
// factorization, O(t³)); a table whose used blocks are all complete takes
// the closed form SM = A'A / (b t), Friedman's statistic without the
// correction for ties. Blocks with fewer than two values are left out, as
// the paper says. Ties take midranks; the variance is that of untied ranks,
// as in the paper.
//
// Numbers in, numbers out; the p from stats::chiSquareUpperTail (near full
// precision).
namespace rankora {

struct SkillingsMackResult {
    BlockDesign design;
    std::vector<double> adjustedSums;  // A_j, input order
    double statistic = 0;
    std::int64_t df = 0;  // t - 1
    double p = 1;
};

// The test on ranks within blocks, missing cells NaN. Throws DesignError for
// a group without a value in any used block and for groups that no chain of
// shared blocks connects (their differences cannot be estimated), Error for
// fewer than two groups or no usable block.
SkillingsMackResult skillingsMackTest(const RankMatrix& ranks);

}  // namespace rankora
