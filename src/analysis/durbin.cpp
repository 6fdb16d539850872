#include "analysis/durbin.h"

#include <cmath>
#include <string>

#include "analysis/compensatedsum.h"
#include "analysis/values.h"
#include "stats/distributions.h"
#include "stats/fpcheck.h"

namespace rankora {

namespace {

// Which condition of the design fails, for the message.
std::string whyNotBalanced(const RankMatrix& ranks, const BlockDesign& d) {
    if (d.usedBlocks == 0) return "no block holds two or more values";
    std::int32_t first = -1;
    for (std::int32_t c = 0; c < ranks.blocks(); ++c) {
        if (isDropped(d, c)) continue;
        const std::int32_t n = observedIn(ranks, c);
        if (first < 0) first = n;
        if (n != first) return "the blocks hold different numbers of groups";
    }
    return "the groups appear unequally often, or pairs of groups meet unequally often";
}

}  // namespace

DurbinResult durbinTest(const RankMatrix& ranks) {
    const std::int32_t t = ranks.groups();
    if (t < 2) throw Error("Durbin's test needs at least two groups");
    DurbinResult r;
    r.design = blockDesign(ranks);
    const BlockDesign& d = r.design;
    if (!d.balanced)
        throw Error("Durbin's test needs a balanced incomplete block design, and here " +
                    whyNotBalanced(ranks, d) +
                    "; the Skillings\u2013Mack test takes any pattern of empty cells");
    const std::int64_t b = d.usedBlocks;
    const std::int64_t k = d.perBlock;
    const std::int64_t reps = d.replications;
    r.df1 = t - 1;
    r.df2 = b * k - b - t + 1;

    FpCheck fp;
    const auto tt = static_cast<std::size_t>(t);
    r.rankSums.assign(tt, 0);
    CompensatedSum ties;  // A - C = sum (rank - (k + 1)/2)², in quarters: (2 rank - (k + 1))²
    for (std::int32_t c = 0; c < ranks.blocks(); ++c) {
        if (isDropped(d, c)) continue;
        const std::span<const double> block = ranks.block(c);
        for (std::size_t g = 0; g < tt; ++g) {
            if (isMissing(block[g])) continue;
            r.rankSums[g] += block[g];
            const double twice = 2 * block[g] - static_cast<double>(k + 1);
            ties.add(twice * twice);
        }
    }
    const double quartersOfTies = ties.value();
    if (quartersOfTies == 0) {
        r.allTied = true;
        r.p = 1;
        return r;
    }
    CompensatedSum spread;  // sum (R - r(k + 1)/2)², in quarters
    for (const double sum : r.rankSums) {
        const double twice = 2 * sum - static_cast<double>(reps * (k + 1));
        spread.add(twice * twice);
    }
    const double quartersOfSpread = spread.value();
    const double dt = static_cast<double>(t - 1);
    r.t1 = dt * quartersOfSpread / quartersOfTies;
    r.t1P = *r.t1 > 0 ? stats::chiSquareUpperTail(*r.t1, dt) : 1;
    // b(k - 1) - T1 over the quarters of A - C, without the subtraction of
    // two near numbers where both products are exact.
    const double rest = static_cast<double>(b * (k - 1)) * quartersOfTies - dt * quartersOfSpread;
    if (!(rest > 0) || r.df2 <= 0) {
        r.p = *r.t1P;
        fp.check();
        return r;
    }
    const auto df2 = static_cast<double>(r.df2);
    r.t2 = (*r.t1 / dt) / ((rest / quartersOfTies) / df2);
    r.p = *r.t2 > 0 ? stats::fUpperTail(*r.t2, dt, df2) : 1;
    // (A - C)(1 - T1/(b(k - 1))) = rest / (4 b(k - 1)).
    r.scale = std::sqrt(2.0 * static_cast<double>(reps) * rest /
                        (4.0 * static_cast<double>(b * (k - 1))) / df2);
    fp.check();
    return r;
}

}  // namespace rankora
