#include "analysis/effectsize.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/compensatedsum.h"
#include "analysis/descriptives.h"
#include "core/error.h"
#include "stats/fpcheck.h"

namespace rankora {

namespace {

// W from the rank sums of b blocks and their sum of (rank - (k + 1)/2)².
std::optional<double> wOf(std::span<const double> rankSums, double b, double ties) {
    if (!(ties > 0)) return std::nullopt;
    const double k = static_cast<double>(rankSums.size());
    const double centre = b * (k + 1) / 2;
    CompensatedSum spread;
    for (const double r : rankSums) spread.add((r - centre) * (r - centre));
    return spread.value() / (b * ties);
}

// The sum of (rank - (k + 1)/2)² of block c.
double blockTies(const RankMatrix& ranks, std::int32_t c) {
    const double middle = (ranks.groups() + 1) / 2.0;
    double s = 0;  // quarters, exact
    for (const double x : ranks.block(c)) s += (x - middle) * (x - middle);
    return s;
}

void requireComplete(const RankMatrix& ranks) {
    if (ranks.groups() < 2 || ranks.blocks() < 1)
        throw Error("Kendall's W needs at least two groups and one block");
    if (!isComplete(ranks)) throw Error("Kendall's W needs complete blocks");
}

}  // namespace

std::optional<double> kendallW(const RankMatrix& ranks) {
    requireComplete(ranks);
    FpCheck fp;
    std::vector<double> sums(static_cast<std::size_t>(ranks.groups()), 0);
    CompensatedSum ties;
    for (std::int32_t c = 0; c < ranks.blocks(); ++c) {
        const std::span<const double> block = ranks.block(c);
        for (std::size_t g = 0; g < sums.size(); ++g) sums[g] += block[g];
        ties.add(blockTies(ranks, c));
    }
    const std::optional<double> w = wOf(sums, ranks.blocks(), ties.value());
    fp.check();
    return w;
}

std::optional<BootstrapInterval> kendallWInterval(const RankMatrix& ranks, std::int64_t resamples,
                                                  std::uint64_t seed, double level) {
    requireComplete(ranks);
    if (resamples < 1) throw Error("The number of bootstrap resamples must be at least 1");
    if (!(level > 0 && level < 1)) throw Error("The level of an interval lies between 0 and 1");
    const std::int32_t b = ranks.blocks();
    const auto k = static_cast<std::size_t>(ranks.groups());
    FpCheck fp;
    std::vector<double> ties(static_cast<std::size_t>(b));
    for (std::int32_t c = 0; c < b; ++c) ties[static_cast<std::size_t>(c)] = blockTies(ranks, c);
    RandomStream random(seed);
    std::vector<double> sums(k);
    std::vector<double> ws;
    ws.reserve(static_cast<std::size_t>(resamples));
    for (std::int64_t n = 0; n < resamples; ++n) {
        std::fill(sums.begin(), sums.end(), 0);
        CompensatedSum tied;
        for (std::int32_t draw = 0; draw < b; ++draw) {
            const auto c = static_cast<std::int32_t>(random.below(static_cast<std::uint32_t>(b)));
            const std::span<const double> block = ranks.block(c);
            for (std::size_t g = 0; g < k; ++g) sums[g] += block[g];
            tied.add(ties[static_cast<std::size_t>(c)]);
        }
        if (const std::optional<double> w = wOf(sums, b, tied.value())) ws.push_back(*w);
    }
    fp.check();
    if (ws.empty()) return std::nullopt;
    std::sort(ws.begin(), ws.end());
    BootstrapInterval in;
    in.lower = quantileType7(ws, (1 - level) / 2);
    in.upper = quantileType7(ws, (1 + level) / 2);
    in.resamples = resamples;
    in.used = static_cast<std::int64_t>(ws.size());
    return in;
}

std::string_view kendallWWords(double w) {
    if (w < 0.3) return "small";
    if (w < 0.5) return "moderate";
    return "large";
}

std::optional<double> rankBiserial(const ValueMatrix& values, std::int32_t i, std::int32_t j) {
    // The absolute differences with their signs, sorted by the absolute value.
    std::vector<std::pair<double, bool>> d;
    d.reserve(static_cast<std::size_t>(values.blocks()));
    FpCheck fp;
    for (std::int32_t c = 0; c < values.blocks(); ++c) {
        const std::span<const double> block = values.block(c);
        const double x = block[static_cast<std::size_t>(i)];
        const double y = block[static_cast<std::size_t>(j)];
        if (isMissing(x) || isMissing(y)) continue;
        const double diff = x - y;
        if (diff != 0) d.emplace_back(std::fabs(diff), diff > 0);
    }
    fp.check();
    if (d.empty()) return std::nullopt;
    std::sort(d.begin(), d.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Twice the rank sums, so the midranks stay integers.
    std::int64_t plus = 0;
    std::int64_t minus = 0;
    for (std::size_t s = 0; s < d.size();) {
        std::size_t e = s;
        while (e + 1 < d.size() && d[e + 1].first == d[s].first) ++e;
        const auto twiceRank = static_cast<std::int64_t>(s + e + 2);
        for (std::size_t m = s; m <= e; ++m) (d[m].second ? plus : minus) += twiceRank;
        s = e + 1;
    }
    return static_cast<double>(plus - minus) / static_cast<double>(plus + minus);
}

}  // namespace rankora
