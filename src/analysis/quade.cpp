#include "analysis/quade.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "analysis/compensatedsum.h"
#include "stats/distributions.h"
#include "stats/fpcheck.h"
#include "stats/loggamma.h"

namespace rankora {

namespace {

// Midranks of x, from 1.
std::vector<double> midranks(const std::vector<double>& x) {
    std::vector<std::size_t> order(x.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return x[a] < x[b]; });
    std::vector<double> rank(x.size());
    for (std::size_t s = 0; s < order.size();) {
        std::size_t e = s;
        while (e + 1 < order.size() && x[order[e + 1]] == x[order[s]]) ++e;
        for (std::size_t i = s; i <= e; ++i) rank[order[i]] = static_cast<double>(s + e + 2) / 2;
        s = e + 1;
    }
    return rank;
}

}  // namespace

QuadeResult quadeTest(const ValueMatrix& values, const RankMatrix& ranks) {
    const std::int32_t k = values.groups();
    const std::int32_t b = values.blocks();
    if (k < 2 || b < 1) throw Error("Quade's test needs at least two groups and one block");
    if (values.hasMissing())
        throw Error("Quade's test needs complete blocks: the table has empty cells");
    QuadeResult r;
    r.groups = k;
    r.blocks = b;
    r.df1 = k - 1;
    r.df2 = static_cast<std::int64_t>(b - 1) * (k - 1);
    const auto kk = static_cast<std::size_t>(k);
    FpCheck fp;
    std::vector<double> ranges(static_cast<std::size_t>(b));
    for (std::int32_t c = 0; c < b; ++c) {
        const std::span<const double> block = values.block(c);
        const auto [low, high] = std::minmax_element(block.begin(), block.end());
        ranges[static_cast<std::size_t>(c)] = *high - *low;
    }
    const std::vector<double> q = midranks(ranges);
    const double middle = (k + 1) / 2.0;
    std::vector<double> columnSums(kk, 0);
    CompensatedSum a;
    for (std::int32_t c = 0; c < b; ++c) {
        const std::span<const double> block = ranks.block(c);
        for (std::size_t g = 0; g < kk; ++g) {
            const double s = q[static_cast<std::size_t>(c)] * (block[g] - middle);
            columnSums[g] += s;
            a.add(s * s);
        }
    }
    CompensatedSum between;
    for (const double sum : columnSums) between.add(sum * sum);
    const double bb = b;
    CompensatedSum within;  // A - B, each term (b S - column sum)² / b²
    for (std::int32_t c = 0; c < b; ++c) {
        const std::span<const double> block = ranks.block(c);
        for (std::size_t g = 0; g < kk; ++g) {
            const double dev =
                bb * q[static_cast<std::size_t>(c)] * (block[g] - middle) - columnSums[g];
            within.add(dev * dev);
        }
    }
    const double aValue = a.value();
    const double bValue = between.value() / bb;
    const double withinValue = within.value() / (bb * bb);
    fp.check();
    if (aValue == 0) return r;  // every block tied throughout
    if (withinValue == 0) {
        r.p = std::exp(-(b - 1) * stats::logGamma(static_cast<double>(k) + 1));
        return r;
    }
    r.statistic = (bb - 1) * bValue / withinValue;
    r.p = *r.statistic > 0 ? stats::fUpperTail(*r.statistic, static_cast<double>(r.df1),
                                               static_cast<double>(r.df2))
                           : 1;
    fp.check();
    return r;
}

}  // namespace rankora
