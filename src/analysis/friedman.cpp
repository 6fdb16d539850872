#include "analysis/friedman.h"

#include <algorithm>
#include <cmath>

#include "analysis/compensatedsum.h"
#include "stats/fpcheck.h"
#include "stats/statfuncs.h"

namespace rankora {

namespace {

// Rank sums, A1 and B1. Ranks are multiples of 1/2 and their squares of 1/4,
// so while A1 stays below 2^51 every partial sum is exact and the order of
// the additions cannot matter: then the sums are taken block by block, along
// the stored ranks. Beyond that they run group by group over the blocks in
// order, the order the program's sums are defined in, so the roundings are
// those of that order.
void sumRanks(const RankMatrix& ranks, FriedmanResult& r) {
    const std::int32_t b = ranks.blocks();
    const std::int32_t k = ranks.groups();
    const auto kk = static_cast<std::size_t>(k);
    r.rankSums.assign(kk, 0.0);
    double a1 = 0.0;
    const double bound = 4.0 * b * static_cast<double>(k) * k * k;  // (2·rank)² summed, at most
    if (bound < 9007199254740992.0) {
        for (std::int32_t c = 0; c < b; ++c) {
            const std::span<const double> block = ranks.block(c);
            for (std::size_t g = 0; g < kk; ++g) {
                const double x = block[g];
                r.rankSums[g] += x;
                a1 += x * x;
            }
        }
    } else {
        for (std::int32_t g = 0; g < k; ++g) {
            double sum = 0.0;
            for (std::int32_t c = 0; c < b; ++c) {
                const double x = ranks.at(c, g);
                sum += x;
                a1 += x * x;
            }
            r.rankSums[static_cast<std::size_t>(g)] = sum;
        }
    }
    double b1 = 0.0;
    for (const double sum : r.rankSums) b1 += sum * sum / b;
    r.a1 = a1;
    r.b1 = b1;
}

// A block is tied throughout when every rank in it is the midrank of all k,
// (k + 1)/2: a block with two values gives its lowest ones less. The scan
// ends at the first other rank, as a rule the first of all.
bool everyBlockTied(const RankMatrix& ranks) {
    const double middle = (static_cast<double>(ranks.groups()) + 1) / 2;
    for (std::int32_t c = 0; c < ranks.blocks(); ++c) {
        const std::span<const double> block = ranks.block(c);
        if (!std::all_of(block.begin(), block.end(), [&](double x) { return x == middle; }))
            return false;
    }
    return true;
}

// The lengths of the runs of equal values among the rank sums: when every
// block orders the groups alike, the ties of that one order (a group has the
// same rank in every block, so equal ranks make equal sums).
std::vector<std::int64_t> tieLengths(std::vector<double> rankSums) {
    std::sort(rankSums.begin(), rankSums.end());
    std::vector<std::int64_t> lengths;
    for (std::size_t i = 0; i < rankSums.size();) {
        std::size_t e = i;
        while (e < rankSums.size() && rankSums[e] == rankSums[i]) ++e;
        lengths.push_back(static_cast<std::int64_t>(e - i));
        i = e;
    }
    return lengths;
}

// The chance that b random orderings of k groups coincide with the one the
// blocks share: (1/m)^(b - 1), m = k!/(t1! t2! ...) the distinct orderings
// of a block whose ties have the lengths t (m = k! without ties).
double sameOrderP(std::int32_t b, const std::vector<std::int64_t>& ties) {
    std::int64_t groups = 0;
    for (const std::int64_t t : ties) groups += t;
    auto factorial = [](std::int64_t n) {
        double f = 1.0;
        for (std::int64_t i = 1; i <= n; ++i) f *= static_cast<double>(i);
        return f;
    };
    auto lnFactorial = [](std::int64_t n) {
        double f = 0.0;
        for (std::int64_t i = 2; i <= n; ++i) f += std::log(static_cast<double>(i));
        return f;
    };
    if (groups <= 170) {
        double m = factorial(groups);
        for (const std::int64_t t : ties) m /= factorial(t);
        return std::exp((b - 1) * std::log(1.0 / m));
    }
    // k! is beyond the range of doubles: sum logarithms instead.
    double lnm = lnFactorial(groups);
    for (const std::int64_t t : ties) lnm -= lnFactorial(t);
    return std::exp(-(b - 1) * lnm);
}

}  // namespace

FriedmanResult friedmanTest(const RankMatrix& ranks) {
    const std::int32_t b = ranks.blocks();
    const std::int32_t k = ranks.groups();
    FriedmanResult r;
    r.groups = k;
    r.blocks = b;
    FpCheck fp;
    sumRanks(ranks, r);
    fp.check();
    r.df1 = static_cast<std::int64_t>(k) - 1;
    r.df2 = (static_cast<std::int64_t>(b) - 1) * r.df1;

    // Whether every block is tied throughout is asked of the ranks: in a table
    // large enough for A1 and B1 to round, A1 = B1 need not show it.
    r.allTied = everyBlockTied(ranks);
    r.sameOrder = r.allTied || r.a1 == r.b1;
    if (r.sameOrder) {
        r.p = r.allTied ? 1.0 : sameOrderP(b, tieLengths(r.rankSums));
        fp.check();
        return r;
    }
    const double c1 = static_cast<double>(b) * k * (static_cast<double>(k) + 1) *
                      (static_cast<double>(k) + 1) / 4;
    r.t2 = (r.b1 - c1) * (b - 1) / (r.a1 - r.b1);
    fp.check();
    const auto df1 = static_cast<std::int32_t>(r.df1);
    const auto df2 = static_cast<std::int32_t>(r.df2);
    if (r.t2 >= 1)
        r.p = stats::fprob(df1, df2, 1, r.t2);
    else if (r.t2 > 0)
        r.p = 1 - stats::fprob(df1, df2, 1, r.t2);
    else
        r.p = 1;  // all rank sums equal (a rounding below 0 counts as 0)
    return r;
}

SquareSums squareSums(const RankMatrix& ranks, std::span<const double> rankSums) {
    const std::int32_t k = ranks.groups();
    // Within a block the ranks sum to k(k + 1)/2.
    const double middle = (static_cast<double>(k) + 1) / 2;
    CompensatedSum ties;
    for (std::int32_t c = 0; c < ranks.blocks(); ++c)
        for (const double x : ranks.block(c)) ties.add((x - middle) * (x - middle));
    SquareSums sums;
    sums.ties = ties.value();
    sums.within = withinSquares(ranks, rankSums);
    return sums;
}

double withinSquares(const RankMatrix& ranks, std::span<const double> rankSums) {
    const std::int32_t b = ranks.blocks();
    if (b <= 0) return 0;
    // Within a group the ranks sum to R; b (rank - R/b) is exact, a multiple of 1/2.
    CompensatedSum within;
    for (std::int32_t c = 0; c < b; ++c) {
        const std::span<const double> block = ranks.block(c);
        for (std::size_t g = 0; g < block.size(); ++g) {
            const double d = b * block[g] - rankSums[g];
            within.add(d * d);
        }
    }
    return within.value() / (static_cast<double>(b) * b);
}

}  // namespace rankora
