#pragma once

#include <cstdint>

#include "analysis/random.h"
#include "analysis/ranks.h"
#include "core/error.h"

// The permutation p of Friedman's statistic: under the null hypothesis the
// values of a block are exchangeable, so every arrangement of a block's ranks
// over its groups (with the ties as observed: a block ranked 1, 2.5, 2.5, 4
// has 12 distinct arrangements, not 24) is equally likely, independently from
// block to block. Friedman's T1 and T2 both grow with sum_j R_j², the rank
// sums R_j being the only thing an arrangement changes (A1 stays), so
//
//     p = P(sum_j R_j² >= the observed sum_j R_j²),
//
// compared in exact integers (twice each rank sum).
//
// Exact where the distribution can be followed: block by block, the
// distribution of the rank sums is carried as the distribution of their
// sorted vector (under the null hypothesis the groups are exchangeable, so
// the sorted vector carries all that matters), each block's distinct
// arrangements added to each vector. That is exact up to the rounding of
// the probabilities (a relative 1e-13 or so), and taken while the vectors
// fit 64 bits and the work stays within a budget (kExactWork steps of one
// vector and one arrangement); otherwise Monte Carlo: `permutations` tables
// drawn by shuffling every block (Fisher–Yates, with the seeded generator of
// analysis/random.h), p = (x + 1)/(N + 1) with x the drawn tables whose
// statistic reaches the observed one (the observed table counting as one of
// them, so p is never 0), and a 99% Clopper–Pearson interval for the exact p
// from x of N.
namespace rankora {

inline constexpr std::int64_t kDefaultPermutations = 100000;
inline constexpr std::int64_t kExactWork = std::int64_t{1} << 25;

enum class PermutationMethod { Exact, MonteCarlo };

struct PermutationP {
    PermutationMethod method = PermutationMethod::Exact;
    double p = 1;
    // Exact: the number of distinct arrangements of the table (a double, as
    // it soon passes 2^64); Monte Carlo: the tables drawn.
    double permutations = 0;
    // Exact: p and p; Monte Carlo: the 99% interval.
    double lower = 1;
    double upper = 1;
};

struct PermutationOptions {
    std::int64_t permutations = kDefaultPermutations;  // Monte Carlo draws, at least 1
    std::uint64_t seed = kDefaultSeed;
    std::int64_t exactWork = kExactWork;  // 0: Monte Carlo whatever the table
};

// The p of the ranks of a complete table (b >= 1 blocks, k >= 2 groups).
// Throws Error for a table with missing cells or too large for exact integer
// sums (4·k·(bk)² at or above 2^63), or permutations below 1.
PermutationP friedmanPermutationP(const RankMatrix& ranks, const PermutationOptions& options = {});

// The Clopper–Pearson interval of level `level` for a binomial proportion
// with x successes in n trials (0 <= x <= n, n >= 1).
struct Interval {
    double lower;
    double upper;
};
Interval clopperPearson(std::int64_t x, std::int64_t n, double level);

}  // namespace rankora
