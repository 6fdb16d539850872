#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/blockdesign.h"
#include "analysis/ranks.h"

// Durbin's test for a balanced incomplete block design (Durbin, "Incomplete
// blocks in ranking experiments", British Journal of Psychology, Statistical
// Section 4, 1951, 85–90), in the forms of Conover, Practical Nonparametric
// Statistics, 3rd ed., 1999, section 5.9: t groups in b blocks of k, each
// group r times, R_j the rank sums, A the sum of the squared ranks and
// C = bk(k + 1)²/4,
//
//     T1 = (t - 1) sum_j (R_j - r(k + 1)/2)² / (A - C)      chi-square, t - 1 df
//     T2 = (T1 / (t - 1)) / ((b(k - 1) - T1) / (bk - b - t + 1))
//                                                 F, t - 1 and bk - b - t + 1 df
//
// and two groups differ when |R_i - R_j| passes Student's t quantile times
//
//     sqrt(2r (A - C) (1 - T1 / (b(k - 1))) / (bk - b - t + 1)),
//
// the comparison of Conover's section 5.9 (conoverP and conoverMarkBound of
// analysis/conover.h take that scale). On a complete table (k = t, r = b)
// T1, T2 and the scale are Friedman's. Sums of squares are taken in quarters
// (ranks are halves), exactly while they stay below 2^53.
namespace rankora {

struct DurbinResult {
    BlockDesign design;
    std::vector<double> rankSums;  // R_j, input order
    std::int64_t df1 = 0;          // t - 1
    std::int64_t df2 = 0;          // bk - b - t + 1
    // Every used block tied throughout (A = C): no statistic, p = 1.
    bool allTied = false;
    std::optional<double> t1;
    std::optional<double> t1P;
    // None where T1 = b(k - 1) (every block orders its groups as their rank
    // sums do) or df2 = 0; p then 0 or 1 as T1 decides, see p below.
    std::optional<double> t2;
    // The p of the F form: P(F >= T2); where T2 is not defined, the p of the
    // chi-square form.
    double p = 1;
    // The standard error of a difference of rank sums; 0 where it is not
    // defined (T2 not defined, or df2 = 0).
    double scale = 0;
};

// The test on ranks within blocks, missing cells NaN. Throws Error when the
// used blocks do not form a balanced incomplete block design (say which of
// its conditions fails), or hold fewer than two groups.
DurbinResult durbinTest(const RankMatrix& ranks);

}  // namespace rankora
