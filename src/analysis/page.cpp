#include "analysis/page.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "analysis/values.h"
#include "core/error.h"
#include "stats/fpcheck.h"

namespace rankora {

namespace {

// The distribution of L over the m blocks, from L = a·m to b·m with a and b
// the least and greatest L of one block (as scipy's _PageL): index l - a·m.
std::vector<double> distributionOfL(std::int32_t m, std::int32_t n) {
    const std::int64_t low = static_cast<std::int64_t>(n) * (n + 1) * (n + 2) / 6;
    const std::int64_t high = static_cast<std::int64_t>(n) * (n + 1) * (2 * n + 1) / 6;
    const auto width = static_cast<std::size_t>(high - low + 1);
    std::vector<double> one(width, 0);
    std::vector<std::int32_t> perm(static_cast<std::size_t>(n));
    std::iota(perm.begin(), perm.end(), 1);
    double count = 0;
    do {
        std::int64_t l = 0;
        for (std::size_t i = 0; i < perm.size(); ++i)
            l += static_cast<std::int64_t>(i + 1) * perm[i];
        one[static_cast<std::size_t>(l - low)] += 1;
        count += 1;
    } while (std::next_permutation(perm.begin(), perm.end()));
    for (double& x : one) x /= count;
    std::vector<double> all = one;
    for (std::int32_t block = 2; block <= m; ++block) {
        std::vector<double> next(all.size() + width - 1, 0);
        for (std::size_t i = 0; i < all.size(); ++i)
            for (std::size_t j = 0; j < width; ++j) next[i + j] += all[i] * one[j];
        all = std::move(next);
    }
    return all;
}

}  // namespace

PageMethod pageMethod(std::int32_t blocks, std::int32_t groups) {
    const bool normal = groups > 8 || (blocks > 12 && groups > 3) || blocks > 20;
    return normal ? PageMethod::Normal : PageMethod::Exact;
}

PageResult pageTest(const RankMatrix& ranks, std::span<const std::int32_t> order) {
    const std::int32_t m = ranks.blocks();
    const std::int32_t n = ranks.groups();
    if (m < 2 || n < 3) throw Error("Page's test needs at least two blocks and three groups");
    if (!isComplete(ranks))
        throw Error("Page's test needs complete blocks: the table has empty cells");
    std::vector<std::int32_t> predicted(static_cast<std::size_t>(n), 0);
    if (order.size() != static_cast<std::size_t>(n))
        throw Error("The order of Page's test names " + std::to_string(order.size()) +
                    " groups; the table has " + std::to_string(n));
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::int32_t g = order[i];
        if (g < 0 || g >= n || predicted[static_cast<std::size_t>(g)] != 0)
            throw Error("The order of Page's test must name every group once");
        predicted[static_cast<std::size_t>(g)] = static_cast<std::int32_t>(i + 1);
    }
    PageResult r;
    r.groups = n;
    r.blocks = m;
    FpCheck fp;
    // L in halves: every rank is a multiple of 1/2.
    std::int64_t twiceL = 0;
    for (std::int32_t c = 0; c < m; ++c) {
        const std::span<const double> block = ranks.block(c);
        for (std::size_t g = 0; g < block.size(); ++g)
            twiceL += predicted[g] * std::llround(2 * block[g]);
    }
    r.l = static_cast<double>(twiceL) / 2;
    const double mm = m;
    const double nn = n;
    const double e0 = mm * nn * (nn + 1) * (nn + 1) / 4;
    const double v0 = mm * nn * nn * (nn + 1) * (nn * nn - 1) / 144;
    r.z = (r.l - e0) / std::sqrt(v0);
    r.method = pageMethod(m, n);
    if (r.method == PageMethod::Normal) {
        r.p = 0.5 * std::erfc(r.z / std::sqrt(2.0));
    } else {
        const std::vector<double> pmf = distributionOfL(m, n);
        const std::int64_t low = static_cast<std::int64_t>(m) * n * (n + 1) * (n + 2) / 6;
        const std::int64_t from = std::max<std::int64_t>(twiceL / 2 - low, 0);
        double p = 0;
        for (auto l = static_cast<std::size_t>(from); l < pmf.size(); ++l) p += pmf[l];
        r.p = std::min(p, 1.0);
    }
    fp.check();
    return r;
}

}  // namespace rankora
