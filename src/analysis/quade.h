#pragma once

#include <cstdint>
#include <optional>

#include "analysis/ranks.h"
#include "analysis/values.h"
#include "core/error.h"

// Quade's test (Quade, "Using weighted rankings in the analysis of complete
// blocks with additive block effects", JASA 74, 1979, 680–683) as R's
// stats::quade.test computes it: r the ranks within each block, q the ranks
// (midranks) of the blocks' ranges max - min, S_ij = q_i (r_ij - (k + 1)/2),
// A = sum S², B = sum_j (sum_i S_ij)² / b and
//
//     F = (b - 1) B / (A - B)     referred to F with k - 1 and (b - 1)(k - 1) df.
//
// Where A = B there is no F: R then gives p = (k!)^(1 - b), the chance that
// b random orders coincide, and so does this; where every block is tied
// throughout (A = 0) R gives the same, while here p is 1, as for Friedman's
// test, there being no order at all. A - B is summed as the squares of
// b S_ij - sum_i S_ij, without the cancellation. The p from
// stats::fUpperTail; R's pf agrees to about 1e-12.
namespace rankora {

struct QuadeResult {
    std::int32_t groups = 0;
    std::int32_t blocks = 0;
    std::optional<double> statistic;  // F; none where A = B
    std::int64_t df1 = 0;             // k - 1
    std::int64_t df2 = 0;             // (b - 1)(k - 1)
    double p = 1;
};

// The test on a complete table: its values (for the ranges) and their ranks
// within the blocks. Throws Error for a table with empty cells, fewer than
// two groups or no block.
QuadeResult quadeTest(const ValueMatrix& values, const RankMatrix& ranks);

}  // namespace rankora
