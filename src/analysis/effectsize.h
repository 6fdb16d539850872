#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "analysis/random.h"
#include "analysis/ranks.h"
#include "analysis/values.h"
#include "core/error.h"

// Effect sizes beside the tests.
//
// Kendall's W, tie-corrected, W = sum_j (R_j - b(k + 1)/2)² / (b (A1 - C1)),
// Friedman's T1 over b(k - 1), with a bootstrap interval over blocks: b
// blocks drawn with replacement, W of each of the resamples, and the
// percentile interval (the quantiles (1 ± level)/2 of those W, R's type 7)
// as rstatix's friedman_effsize(ci = TRUE) gives it (its resamples come from
// R's generator, these from analysis/random.h, so the bounds agree in
// distribution, not digit for digit). A resample tied throughout has no W and
// is not counted.
//
// The matched-pairs rank-biserial correlation of two groups (Kerby, 2014;
// as JASP reports it beside Wilcoxon's signed-rank test): over the blocks
// holding both, the differences first minus second, zeros left out, their
// absolute values ranked (midranks), T+ and T- the sums of the ranks of the
// positive and the negative differences, and r = (T+ - T-)/(T+ + T-), from
// -1 (the second always higher) to 1.
namespace rankora {

inline constexpr std::int64_t kDefaultResamples = 2000;

// W of complete ranks; none when every block is tied throughout (or no block).
std::optional<double> kendallW(const RankMatrix& ranks);

struct BootstrapInterval {
    double lower = 0;
    double upper = 0;
    std::int64_t resamples = 0;  // drawn
    std::int64_t used = 0;       // of them with a W
};

// The percentile interval of W at `level` (0 < level < 1) from `resamples`
// resamples (at least 1) of the blocks; none when no resample has a W.
// Throws Error for a table with missing cells, fewer than two groups or no
// block. Costs resamples · b · k additions.
std::optional<BootstrapInterval> kendallWInterval(const RankMatrix& ranks, std::int64_t resamples,
                                                  std::uint64_t seed, double level = 0.95);

// "small" (below 0.3), "moderate" (0.3 to below 0.5) or "large", the words
// rstatix gives W after Cohen.
std::string_view kendallWWords(double w);

// The rank-biserial correlation of groups i and j, from their values; none
// when no block holds both with a difference other than 0.
std::optional<double> rankBiserial(const ValueMatrix& values, std::int32_t i, std::int32_t j);

}  // namespace rankora
