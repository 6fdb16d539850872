#include "analysis/skillingsmack.h"

#include <cmath>
#include <string>

#include "analysis/compensatedsum.h"
#include "analysis/values.h"
#include "stats/distributions.h"
#include "stats/fpcheck.h"

namespace rankora {

namespace {

// x' S^-1 x for the symmetric matrix S (n × n, row by row), by Cholesky's
// factorization. False when S is not positive definite: a pivot at or below
// a relative 1e-9 of the largest diagonal term, the mark of a singular S
// whatever the roundings.
bool quadraticFormOfInverse(std::vector<double> s, std::vector<double> x, std::size_t n,
                            double& out) {
    double largest = 0;
    for (std::size_t i = 0; i < n; ++i) largest = std::max(largest, s[i * n + i]);
    for (std::size_t j = 0; j < n; ++j) {
        double pivot = s[j * n + j];
        for (std::size_t m = 0; m < j; ++m) pivot -= s[j * n + m] * s[j * n + m];
        if (!(pivot > 1e-9 * largest)) return false;
        const double root = std::sqrt(pivot);
        s[j * n + j] = root;
        for (std::size_t i = j + 1; i < n; ++i) {
            double v = s[i * n + j];
            for (std::size_t m = 0; m < j; ++m) v -= s[i * n + m] * s[j * n + m];
            s[i * n + j] = v / root;
        }
    }
    // x' S^-1 x = |L^-1 x|²: one forward substitution.
    CompensatedSum sum;
    for (std::size_t i = 0; i < n; ++i) {
        double v = x[i];
        for (std::size_t m = 0; m < i; ++m) v -= s[i * n + m] * x[m];
        x[i] = v / s[i * n + i];
        sum.add(x[i] * x[i]);
    }
    out = sum.value();
    return true;
}

}  // namespace

SkillingsMackResult skillingsMackTest(const RankMatrix& ranks) {
    const std::int32_t t = ranks.groups();
    if (t < 2) throw Error("The Skillings\u2013Mack test needs at least two groups");
    SkillingsMackResult r;
    r.design = blockDesign(ranks);
    const BlockDesign& d = r.design;
    if (d.usedBlocks == 0)
        throw Error(
            "The Skillings\u2013Mack test needs a block with values for at least two groups");
    const auto tt = static_cast<std::size_t>(t);
    FpCheck fp;
    std::vector<CompensatedSum> sums(tt);
    std::vector<double> diagonal(tt, 0);
    for (std::int32_t c = 0; c < ranks.blocks(); ++c) {
        const std::int32_t n = observedIn(ranks, c);
        if (n < 2) continue;
        const double middle = (n + 1) / 2.0;
        const double weight = std::sqrt(12.0 / (n + 1));
        const std::span<const double> block = ranks.block(c);
        for (std::size_t g = 0; g < tt; ++g) {
            if (isMissing(block[g])) continue;
            sums[g].add(weight * (block[g] - middle));
            diagonal[g] += n - 1;
        }
    }
    r.adjustedSums.resize(tt);
    for (std::size_t g = 0; g < tt; ++g) {
        r.adjustedSums[g] = sums[g].value();
        if (diagonal[g] == 0)
            throw DesignError("Group " + std::to_string(g + 1) +
                                  " has no value in any block that holds two or more values, "
                                  "so the Skillings\u2013Mack test cannot place it",
                              static_cast<std::int32_t>(g));
    }
    r.df = t - 1;
    if (d.complete) {
        CompensatedSum square;
        for (const double a : r.adjustedSums) square.add(a * a);
        r.statistic = square.value() / (static_cast<double>(d.usedBlocks) * t);
    } else {
        // The covariance of the first t - 1 sums: S_jj on the diagonal, minus
        // the number of blocks holding both groups off it.
        const std::size_t n = tt - 1;
        std::vector<double> s(n * n, 0);
        for (std::size_t j = 0; j < n; ++j) s[j * n + j] = diagonal[j];
        std::vector<std::size_t> held;
        for (std::int32_t c = 0; c < ranks.blocks(); ++c) {
            if (observedIn(ranks, c) < 2) continue;
            const std::span<const double> block = ranks.block(c);
            held.clear();
            for (std::size_t g = 0; g < n; ++g)
                if (!isMissing(block[g])) held.push_back(g);
            for (std::size_t i = 0; i < held.size(); ++i)
                for (std::size_t j = i + 1; j < held.size(); ++j) {
                    s[held[i] * n + held[j]] -= 1;
                    s[held[j] * n + held[i]] -= 1;
                }
        }
        const std::vector<double> a(r.adjustedSums.begin(), r.adjustedSums.end() - 1);
        if (!quadraticFormOfInverse(std::move(s), a, n, r.statistic))
            throw DesignError(
                "The groups fall into sets that share no block, directly or through other "
                "groups: the Skillings\u2013Mack test cannot compare them",
                -1);
    }
    fp.check();
    r.p = r.statistic > 0 ? stats::chiSquareUpperTail(r.statistic, static_cast<double>(r.df)) : 1;
    return r;
}

}  // namespace rankora
