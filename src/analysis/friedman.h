#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "analysis/ranks.h"

// Friedman's two-way analysis of variance by ranks in its F form (Conover,
// Practical Nonparametric Statistics, 3rd ed., 1999, section 5.8): with A1 the
// sum of the squared ranks, B1 the sum of the squared rank sums over b and
// C1 = bk(k + 1)²/4,
//
//     T2 = (b - 1)(B1 - C1) / (A1 - B1),
//
// referred to F with k - 1 and (b - 1)(k - 1) degrees of freedom. The p is
// that of stats::fprob (relative accuracy about 1e-7), the method the
// program's p is defined by; AnalysisDetails gives the precise tail beside it.
//
// Numbers in, numbers out: no text is made here, and an arithmetic fault ends
// the test with rankora::FloatingPointError.
namespace rankora {

struct FriedmanResult {
    std::int32_t groups = 0;       // k, the rows compared
    std::int32_t blocks = 0;       // b, the columns ranked
    std::vector<double> rankSums;  // R of each group, input order
    double a1 = 0.0;               // sum of the squared ranks
    double b1 = 0.0;               // sum of the squared rank sums, over b
    std::int64_t df1 = 0;          // k - 1
    std::int64_t df2 = 0;          // (b - 1)(k - 1)
    // Every block orders the groups alike (A1 = B1): there is no T2, and p is
    // the chance that b random orderings of k groups coincide. When every
    // block is tied throughout (A1 = C1) there is no ordering at all: p is 1.
    bool allTied = false;
    bool sameOrder = false;
    double t2 = 0.0;  // the statistic, unless sameOrder
    double p = 1.0;

    double meanRank(std::int32_t group) const {
        return rankSums[static_cast<std::size_t>(group)] / blocks;
    }
};

// The test on the ranks of b blocks of k groups.
FriedmanResult friedmanTest(const RankMatrix& ranks);

// Sums of squares over the ranks, each with compensated additions so that
// neither is the small difference of two large sums: `ties` is A1 - C1, the
// sum of (rank - (k + 1)/2)², 0 when every block is tied throughout; `within`
// is A1 - B1, the sum of (rank - R/b)² with R the rank sum of the rank's
// group, 0 when every block ranks the groups alike. rankSums: R of each group,
// as friedmanTest() gives them.
struct SquareSums {
    double ties = 0.0;
    double within = 0.0;
};
SquareSums squareSums(const RankMatrix& ranks, std::span<const double> rankSums);
// SquareSums::within alone.
double withinSquares(const RankMatrix& ranks, std::span<const double> rankSums);

}  // namespace rankora
