#include "analysis/conover.h"

#include <cmath>

#include "stats/distributions.h"
#include "stats/fpcheck.h"

namespace rankora {

double conoverScale(std::int32_t blocks, double withinSum, double df2) {
    if (!(withinSum > 0 && df2 > 0)) return 0;
    return std::sqrt(2.0 * blocks * withinSum / df2);
}

double conoverP(double rankSumDifference, double scale, double df2) {
    if (rankSumDifference == 0) return 1;
    return stats::studentTwoSided(std::fabs(rankSumDifference) / scale, df2);
}

double conoverMarkBound(double criticalDifference, double scale, double df2, double alpha) {
    // Beyond 2^52 halves the differences are no longer all multiples of 1/2
    // apart; no table has rank sums that large.
    if (!(scale > 0) || !(2 * criticalDifference < 4503599627370496.0)) return criticalDifference;
    // Pairs differ when twice their difference, an integer, is above `twice`.
    auto differ = [&](double twiceDifference) {
        return twiceDifference > 0 && conoverP(twiceDifference / 2, scale, df2) < alpha;
    };
    double twice = std::floor(2 * criticalDifference);
    // The quantile is exact to a few units in the last place, so the bound
    // moves by at most one half, and only where the p is alpha within a rounding.
    for (int step = 0; step < 4 && differ(twice); ++step) twice -= 1;
    for (int step = 0; step < 4 && !differ(twice + 1); ++step) twice += 1;
    return twice / 2;
}

ConoverComparison conoverComparison(const RankMatrix& ranks, const FriedmanResult& test,
                                    double alpha) {
    const auto df2 = static_cast<double>(test.df2);
    ConoverComparison c;
    c.t = stats::studentTwoSidedQuantile(alpha, df2);
    // The scale of Conover's t as the pairwise p-values of the details have
    // it, so that the marks and those p-values agree pair by pair.
    const double scale = conoverScale(test.blocks, withinSquares(ranks, test.rankSums), df2);
    FpCheck fp;
    c.criticalDifference = scale * c.t;
    c.markBound = conoverMarkBound(c.criticalDifference, scale, df2, alpha);
    fp.check();
    return c;
}

}  // namespace rankora
