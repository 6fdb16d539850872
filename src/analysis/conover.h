#pragma once

#include <cstdint>

#include "analysis/friedman.h"
#include "analysis/ranks.h"

// Conover's comparison of two groups after Friedman's test: the difference of
// their rank sums over its standard error, referred to Student's t with
// df2 = (b - 1)(k - 1) degrees of freedom. The comparison table's marks and
// the pairwise p-values of the details both come from here, so that a pair is
// marked exactly when its p is below alpha.
namespace rankora {

// The standard error of a difference of rank sums, sqrt(2b W / df2), W the
// sum over all cells of (rank - mean rank of the cell's row)², that is
// A1 - B1 without its cancellation. 0 when W or df2 is 0 (every block ranks
// the groups alike, or one block).
double conoverScale(std::int32_t blocks, double withinSum, double df2);

// The two-sided p of a difference of rank sums: P(|T| >= |d| / scale); 1 for
// d = 0. scale > 0.
double conoverP(double rankSumDifference, double scale, double df2);

// Two groups are marked different when their rank sums differ by more than
// the bound this gives: the critical difference cd = t·scale (t the quantile
// of alpha), moved, where a rounding would set it against a pair's own p, to
// the half that separates the differences whose p is below alpha from the
// others (differences of rank sums are multiples of 1/2). cd itself when
// scale is 0.
double conoverMarkBound(double criticalDifference, double scale, double df2, double alpha);

// The comparison of every pair of groups at level alpha, made after a
// Friedman test whose p is below alpha.
struct ConoverComparison {
    double t = 0.0;                   // Student's two-sided quantile of alpha, df2 degrees
    double criticalDifference = 0.0;  // of two rank sums: t · conoverScale()
    double markBound = 0.0;           // conoverMarkBound() of that difference
};

// The comparison on the ranks the test was made on. Throws rankora::Error
// for an alpha outside (0, 1] or a test without degrees of freedom (df2 = 0),
// where there is no quantile, and rankora::FloatingPointError on an
// arithmetic fault.
ConoverComparison conoverComparison(const RankMatrix& ranks, const FriedmanResult& test,
                                    double alpha);

}  // namespace rankora
