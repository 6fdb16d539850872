#include "analysis/posthoc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <thread>

#include "analysis/conover.h"
#include "analysis/letters.h"
#include "analysis/model.h"
#include "analysis/numtext.h"
#include "core/error.h"
#include "stats/distributions.h"

namespace rankora {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

const PosthocDescription kDescriptions[] = {
    {"conover", "Conover", "t",
     "Student's t with (b - 1)(k - 1) degrees of freedom on the scale of Friedman's "
     "within-block variance",
     "Conover (1999)"},
    {"nemenyi", "Nemenyi", "q",
     "the studentized range of k means with infinite degrees of freedom, at q\u221a2",
     "Nemenyi (1963); Dem\u0161ar (2006)"},
    {"dunn", "Dunn-type z", "z", "the standard normal distribution", "Dunn (1964)"},
    {"exact", "exact rank-sum difference", "|Ri \u2212 Rj|",
     "the exact distribution of the difference of two rank sums without ties",
     "Eisinga, Heskes, Pelzer and Te Grotenhuis (2017)"},
    {"wilcoxon", "Wilcoxon signed-rank", "V",
     "the signed-rank distribution (exact below 50 non-zero differences without ties or "
     "zeros, else normal with continuity correction), as R's wilcox.test(paired = TRUE)",
     "Wilcoxon (1945); Benavoli, Corani and Mangili (2016)"},
    {"sign", "sign test", "S",
     "the binomial distribution with p = 1/2 over the blocks where the two differ, as R's "
     "binom.test",
     "Dixon and Mood (1946)"},
};

// Sorts the first n keys by their bits above the lowest (the lowest rides
// along unsorted): by comparison when few, else by distributing them over
// about 2n buckets of equal ranges of the keys (the keys of doubles grow
// about as their logarithm, so the buckets follow relative, not absolute,
// distances), each bucket then sorted by insertion, or by comparison should
// it hold many. Keys equal but for the lowest bit are never moved past each
// other, so runs of equal values (ties) cost no moves.
void sortKeys(std::vector<std::uint64_t>& keys, std::size_t n, std::vector<std::uint64_t>& spare) {
    std::uint64_t* k = keys.data();
    const auto before = [](std::uint64_t a, std::uint64_t b) { return a >> 1 < b >> 1; };
    if (n < 64) {
        std::sort(k, k + n, before);
        return;
    }
    std::uint64_t lo = k[0] >> 1, hi = k[0] >> 1;
    for (std::size_t i = 1; i < n; ++i) {
        lo = std::min(lo, k[i] >> 1);
        hi = std::max(hi, k[i] >> 1);
    }
    const std::uint64_t span = hi - lo;
    if (span == 0) return;
    int shift = 0;
    while ((span >> shift) >= 2 * n) ++shift;
    const std::size_t buckets = static_cast<std::size_t>(span >> shift) + 1;
    thread_local std::vector<std::uint32_t> count;
    count.assign(buckets + 1, 0);
    const auto bucket = [&](std::uint64_t key) {
        return static_cast<std::size_t>(((key >> 1) - lo) >> shift);
    };
    for (std::size_t i = 0; i < n; ++i) ++count[bucket(k[i]) + 1];
    for (std::size_t b = 1; b <= buckets; ++b) count[b] += count[b - 1];
    spare.resize(keys.size());
    std::uint64_t* to = spare.data();
    {
        thread_local std::vector<std::uint32_t> next;
        next.assign(count.begin(), count.end() - 1);
        for (std::size_t i = 0; i < n; ++i) to[next[bucket(k[i])]++] = k[i];
    }
    for (std::size_t b = 0; b < buckets; ++b) {
        std::uint64_t* first = to + count[b];
        std::uint64_t* last = to + count[b + 1];
        if (last - first < 2) continue;
        if (last - first > 32) {
            std::stable_sort(first, last, before);
            continue;
        }
        for (std::uint64_t* i = first + 1; i < last; ++i) {
            const std::uint64_t v = *i;
            std::uint64_t* j = i;
            for (; j > first && before(v, *(j - 1)); --j) *j = *(j - 1);
            *j = v;
        }
    }
    std::copy(to, to + n, k);
}

// The exact signed-rank distributions wilcox.test uses, n = 0 … 49, built once.
const stats::SignedRankDistribution& signedRank(std::int64_t n) {
    static const std::vector<stats::SignedRankDistribution> all = [] {
        std::vector<stats::SignedRankDistribution> d;
        for (int m = 0; m < 50; ++m) d.emplace_back(m);
        return d;
    }();
    return all[static_cast<std::size_t>(n)];
}

// The run ends of the mean-rank order under a threshold on 2|R_i - R_j|: for
// each position p, the last position q whose group does not differ from p's.
std::vector<std::size_t> runEnds(const std::vector<std::int32_t>& order,
                                 const std::vector<std::int64_t>& twice, std::int64_t threshold) {
    const std::size_t k = order.size();
    std::vector<std::size_t> last(k);
    const auto at = [&](std::size_t p) { return twice[static_cast<std::size_t>(order[p])]; };
    std::size_t q = 0;
    for (std::size_t p = 0; p < k; ++p) {
        q = std::max(q, p);
        while (q + 1 < k && at(p) - at(q + 1) <= threshold) ++q;
        last[p] = q;
    }
    return last;
}

}  // namespace

const PosthocDescription& describe(PosthocTest test) {
    return kDescriptions[static_cast<std::size_t>(test)];
}

std::optional<PosthocTest> posthocFromKey(std::string_view key) {
    for (const PosthocTest t : kPosthocTests)
        if (describe(t).key == key) return t;
    return std::nullopt;
}

Adjustment defaultAdjustment(PosthocTest test) {
    switch (test) {
        case PosthocTest::Conover:
        case PosthocTest::Nemenyi:
            return Adjustment::None;
        case PosthocTest::Dunn:
            return Adjustment::Bonferroni;
        case PosthocTest::Exact:
        case PosthocTest::Wilcoxon:
        case PosthocTest::Sign:
            break;
    }
    return Adjustment::Holm;
}

bool adjustable(PosthocTest test) {
    return test != PosthocTest::Nemenyi;
}

bool comparesMeanRanks(PosthocTest test) {
    return test != PosthocTest::Wilcoxon && test != PosthocTest::Sign;
}

// ---- the tests of two groups' values ------------------------------------------

namespace {

struct Scratch {
    std::vector<std::uint64_t> keys, spare;
};

SignedRankResult signedRank(std::span<const double> x, std::span<const double> y,
                            Scratch& scratch) {
    const std::size_t b = x.size();
    if (scratch.keys.size() < b) scratch.keys.resize(b);
    std::uint64_t* keys = scratch.keys.data();
    std::size_t n = 0;
    bool zeros = false;
    // A difference as its magnitude's bits (the order of non-negative
    // doubles) shifted up by one, the lowest bit saying it is positive.
    for (std::size_t u = 0; u < b; ++u) {
        const double d = x[u] - y[u];
        if (d == 0) {
            zeros = true;
            continue;
        }
        std::uint64_t bits;
        const double magnitude = std::fabs(d);
        std::memcpy(&bits, &magnitude, sizeof bits);
        keys[n++] = bits << 1 | (d > 0 ? 1 : 0);
    }
    SignedRankResult r;
    r.n = static_cast<std::int64_t>(n);
    if (n == 0) return r;
    sortKeys(scratch.keys, n, scratch.spare);
    keys = scratch.keys.data();
    // Midranks over runs of equal magnitudes; V sums those of the positive.
    double v = 0;
    double tieTerm = 0;
    bool ties = false;
    for (std::size_t s = 0; s < n;) {
        std::size_t e = s;
        std::size_t positive = keys[s] & 1;
        while (e + 1 < n && keys[e + 1] >> 1 == keys[s] >> 1) positive += keys[++e] & 1;
        const double t = static_cast<double>(e - s + 1);
        const double midrank = static_cast<double>(s + e + 2) / 2;
        v += midrank * static_cast<double>(positive);
        if (e > s) {
            ties = true;
            tieTerm += t * t * t - t;
        }
        s = e + 1;
    }
    r.v = v;
    const auto nn = static_cast<double>(n);
    if (n < 50 && !ties && !zeros) {
        r.exact = true;
        r.p = signedRank(r.n).twoSided(v);
        return r;
    }
    // wilcox.test's normal approximation, its arithmetic in its order.
    double z = v - nn * (nn + 1) / 4;
    const double sigma = std::sqrt(nn * (nn + 1) * (2 * nn + 1) / 24 - tieTerm / 48);
    const double correction = z > 0 ? 0.5 : z < 0 ? -0.5 : 0.0;
    z = (z - correction) / sigma;
    r.p = stats::normalTwoSided(z);
    return r;
}

}  // namespace

SignedRankResult signedRankTest(std::span<const double> x, std::span<const double> y) {
    if (x.size() != y.size())
        throw Error("The signed-rank test needs pairs: two samples of one size");
    Scratch scratch;
    return signedRank(x, y, scratch);
}

namespace {

// The sign test's p of S among n, each (min(S, n - S), n) computed once per
// thread while n is at most kMostKept blocks.
double signP(std::int64_t s, std::int64_t n) {
    constexpr std::int64_t kMostKept = 2000;
    if (n > kMostKept) return stats::binomialHalfTwoSided(s, n);
    thread_local std::vector<double> kept;
    const std::int64_t low = std::min(s, n - s);
    // n's values start after those of 0 … n - 1: m/2 + 1 each.
    const auto at = static_cast<std::size_t>(n + (n / 2) * ((n - 1) / 2) + low);
    if (kept.size() <= at) kept.resize(at + 1 + static_cast<std::size_t>(n), -1.0);
    if (kept[at] < 0) kept[at] = stats::binomialHalfTwoSided(low, n);
    return kept[at];
}

}  // namespace

SignTestResult signTest(std::span<const double> x, std::span<const double> y) {
    if (x.size() != y.size()) throw Error("The sign test needs pairs: two samples of one size");
    SignTestResult r;
    for (std::size_t u = 0; u < x.size(); ++u) {
        r.s += x[u] > y[u] ? 1 : 0;
        r.n += x[u] != y[u] ? 1 : 0;
    }
    if (r.n > 0) r.p = signP(r.s, r.n);
    return r;
}

// ---- the comparison -------------------------------------------------------------

struct PosthocComparison::Distinct {
    std::vector<std::int64_t> keys;  // 2|R_i - R_j| over the family, ascending
    std::vector<std::int64_t> counts;
    std::vector<double> p;
    std::vector<double> adjusted;
    std::vector<double> statistic;        // for the writers, once asked for
    std::vector<std::uint8_t> different;  // likewise
    std::vector<std::int32_t> dense;      // key -> index, when the keys span a small range
    std::int32_t indexOf(std::int64_t key) const {
        if (!dense.empty()) return dense[static_cast<std::size_t>(key)];
        return static_cast<std::int32_t>(std::lower_bound(keys.begin(), keys.end(), key) -
                                         keys.begin());
    }
};

struct PosthocComparison::Tables {
    std::optional<stats::RankSumDifferenceDistribution> exact;
    std::optional<stats::RangeUpperTailTable> range;
};

PosthocComparison::PosthocComparison(DetailsInput input, PosthocSetup setup,
                                     std::shared_ptr<const GroupValues> values)
    : in_(std::move(input)), setup_(setup), values_(std::move(values)) {
    k_ = static_cast<std::int32_t>(in_.rankSums.size());
    b_ = in_.blocks;
    if (!adjustable(setup_.test)) setup_.adjustment = Adjustment::None;
    if (setup_.control && (*setup_.control < 0 || *setup_.control >= k_))
        throw Error("The control must be one of the " + std::to_string(k_) + " groups");
    if (k_ < 2 || b_ < 1) throw Error("A comparison of groups needs two groups and a block");
    const std::string& name = std::string(describe(setup_.test).name);
    if (usesValues()) {
        if (!values_)
            throw Error("The " + name +
                        " test compares the values of two groups block by block: "
                        "it needs the table's values");
        if (values_->groups != k_ || values_->blocks != b_)
            throw Error("The values given to the " + name +
                        " test are not those of the table the ranks come from");
        if (!setup_.control && comparisonCount() > kMostValuePairs)
            throw Error("The " + name + " test of every pair of " + std::to_string(k_) +
                        " groups would make " + std::to_string(comparisonCount()) +
                        " comparisons, more than " + std::to_string(kMostValuePairs) +
                        ": compare the groups with a control instead");
    }
    const auto kk = static_cast<std::size_t>(k_);
    twiceRankSums_.resize(kk);
    for (std::size_t i = 0; i < kk; ++i) twiceRankSums_[i] = std::llround(2 * in_.rankSums[i]);
    byMeanRank_.resize(kk);
    std::iota(byMeanRank_.begin(), byMeanRank_.end(), 0);
    std::stable_sort(byMeanRank_.begin(), byMeanRank_.end(), [&](std::int32_t a, std::int32_t c) {
        return in_.rankSums[static_cast<std::size_t>(a)] >
               in_.rankSums[static_cast<std::size_t>(c)];
    });

    const auto k = static_cast<double>(k_);
    const auto b = static_cast<double>(b_);
    const double df2 = (b - 1) * (k - 1);
    scale_ = conoverScale(b_, in_.withinSum, df2);
    se_ = std::sqrt(k * (k + 1) / (6 * b));
    // Without ties every block's squared deviations from (k + 1)/2 sum to
    // k(k² - 1)/12; a tie takes at least 1/2 from that.
    ties_ = in_.tieSum < b * k * (k * k - 1) / 12 - 0.25;

    if (!in_.comparisonMade) return;
    const double m = familySize();
    const double alpha = in_.alpha;
    switch (setup_.test) {
        case PosthocTest::Conover:
            if (setup_.adjustment == Adjustment::None)
                cd_ = in_.criticalDifference / b;
            else if (setup_.adjustment == Adjustment::Bonferroni && scale_ > 0)
                cd_ = stats::studentTwoSidedQuantile(std::min(1.0, alpha / m), df2) * scale_ / b;
            break;
        case PosthocTest::Nemenyi:
            cd_ = stats::rangeUpperQuantile(alpha, k_) / std::sqrt(2.0) * se_;
            break;
        case PosthocTest::Dunn:
            if (setup_.adjustment == Adjustment::None)
                cd_ = stats::normalUpperQuantile(alpha / 2) * se_;
            else if (setup_.adjustment == Adjustment::Bonferroni)
                cd_ = stats::normalUpperQuantile(alpha / (2 * m)) * se_;
            break;
        case PosthocTest::Exact:
        case PosthocTest::Wilcoxon:
        case PosthocTest::Sign:
            break;
    }
}

PosthocComparison::PosthocComparison(PosthocComparison&&) noexcept = default;
PosthocComparison& PosthocComparison::operator=(PosthocComparison&&) noexcept = default;
PosthocComparison::~PosthocComparison() = default;

std::int64_t PosthocComparison::comparisonCount() const {
    if (setup_.control) return k_ - 1;
    return static_cast<std::int64_t>(k_) * (k_ - 1) / 2;
}

double PosthocComparison::familySize() const {
    return static_cast<double>(comparisonCount());
}

RowPair PosthocComparison::comparisonAt(std::int64_t index) const {
    if (setup_.control) {
        const std::int32_t c = *setup_.control;
        const auto g = static_cast<std::int32_t>(index < c ? index : index + 1);
        return {c, g};
    }
    return pairOfIndex(index, k_);
}

bool PosthocComparison::compares(std::int32_t i, std::int32_t j) const {
    if (i == j) return false;
    return !setup_.control || i == *setup_.control || j == *setup_.control;
}

std::int64_t PosthocComparison::indexOf(std::int32_t i, std::int32_t j) const {
    if (setup_.control) {
        const std::int32_t g = i == *setup_.control ? j : i;
        return g < *setup_.control ? g : g - 1;
    }
    return indexOfPair(i, j, k_);
}

// ---- the mean-rank tests: everything from 2|R_i - R_j| ----------------------------

std::int64_t PosthocComparison::key(std::int32_t i, std::int32_t j) const {
    const std::int64_t d =
        twiceRankSums_[static_cast<std::size_t>(i)] - twiceRankSums_[static_cast<std::size_t>(j)];
    return d < 0 ? -d : d;
}

double PosthocComparison::statisticOfKey(std::int64_t key) const {
    const double d = static_cast<double>(key) * 0.5;  // |R_i - R_j|
    switch (setup_.test) {
        case PosthocTest::Conover:
            return scale_ > 0 ? d / scale_ : kNaN;
        case PosthocTest::Nemenyi:
        case PosthocTest::Dunn:
            return d / b_ / se_;
        default:
            return d;
    }
}

double PosthocComparison::pOfKey(std::int64_t key) const {
    if (key == 0) return 1;
    const double d = static_cast<double>(key) * 0.5;
    if (!tables_) tables_ = std::make_shared<Tables>();
    switch (setup_.test) {
        case PosthocTest::Conover:
            return scale_ > 0 ? conoverP(d, scale_, static_cast<double>(b_ - 1) * (k_ - 1)) : kNaN;
        case PosthocTest::Nemenyi: {
            const double w = d / b_ / se_ * std::sqrt(2.0);
            return tables_->range ? (*tables_->range)(w) : stats::rangeUpperTail(w, k_);
        }
        case PosthocTest::Dunn:
            return stats::normalTwoSided(d / b_ / se_);
        case PosthocTest::Exact:
            if (!tables_->exact) tables_->exact.emplace(k_, b_);
            return tables_->exact->twoSided(d);
        default:
            return kNaN;
    }
}

const PosthocComparison::Distinct& PosthocComparison::distinct() const {
    if (distinct_) return *distinct_;
    auto d = std::make_unique<Distinct>();
    std::vector<std::pair<std::int64_t, std::int64_t>> all;  // key, count
    if (setup_.control) {
        for (std::int32_t g = 0; g < k_; ++g)
            if (g != *setup_.control) all.emplace_back(key(*setup_.control, g), 1);
    } else {
        // The distinct rank sums with their numbers of groups: every pair of
        // them gives a difference, every group with a tie a difference of 0.
        std::vector<std::int64_t> sums = twiceRankSums_;
        std::sort(sums.begin(), sums.end());
        std::vector<std::int64_t> values, groups;
        for (std::size_t i = 0; i < sums.size();) {
            std::size_t e = i;
            while (e < sums.size() && sums[e] == sums[i]) ++e;
            values.push_back(sums[i]);
            groups.push_back(static_cast<std::int64_t>(e - i));
            i = e;
        }
        for (std::size_t a = 0; a < values.size(); ++a) {
            if (groups[a] > 1) all.emplace_back(0, groups[a] * (groups[a] - 1) / 2);
            for (std::size_t c = a + 1; c < values.size(); ++c)
                all.emplace_back(values[c] - values[a], groups[a] * groups[c]);
        }
    }
    std::sort(all.begin(), all.end());
    for (const auto& [kk, n] : all) {
        if (!d->keys.empty() && d->keys.back() == kk) {
            d->counts.back() += n;
        } else {
            d->keys.push_back(kk);
            d->counts.push_back(n);
        }
    }
    constexpr std::int64_t kDenseKeys = std::int64_t{1} << 22;
    if (!d->keys.empty() && d->keys.back() < kDenseKeys) {
        d->dense.assign(static_cast<std::size_t>(d->keys.back()) + 1, -1);
        for (std::size_t g = 0; g < d->keys.size(); ++g)
            d->dense[static_cast<std::size_t>(d->keys[g])] = static_cast<std::int32_t>(g);
    }
    // Many tails of the range: from a table rather than an integral each.
    if (setup_.test == PosthocTest::Nemenyi && d->keys.size() > 1500) {
        if (!tables_) tables_ = std::make_shared<Tables>();
        const double wMax = static_cast<double>(d->keys.back()) * 0.5 / b_ / se_ * std::sqrt(2.0);
        tables_->range.emplace(k_, std::min(wMax, 60.0));
    }
    d->p.resize(d->keys.size());
    for (std::size_t g = 0; g < d->keys.size(); ++g) {
        const auto cached = pCache_.find(d->keys[g]);
        d->p[g] = cached != pCache_.end() ? cached->second : pOfKey(d->keys[g]);
    }
    pCache_.clear();
    // The adjustment over the family, each distinct p standing for its count;
    // none where the p-values are not defined (Conover without a scale).
    const bool undefined = setup_.test == PosthocTest::Conover && !(scale_ > 0);
    switch (undefined ? Adjustment::None : setup_.adjustment) {
        case Adjustment::None:
            d->adjusted = d->p;
            break;
        case Adjustment::Bonferroni:
            d->adjusted.resize(d->p.size());
            for (std::size_t g = 0; g < d->p.size(); ++g)
                d->adjusted[g] = std::min(1.0, familySize() * d->p[g]);
            break;
        case Adjustment::Holm:
        case Adjustment::Fdr: {
            const std::size_t n = d->p.size();
            std::vector<std::size_t> order(n);
            std::iota(order.begin(), order.end(), 0);
            std::stable_sort(order.begin(), order.end(),
                             [&](std::size_t a, std::size_t c) { return d->p[a] < d->p[c]; });
            std::vector<double> ascending(n);
            std::vector<std::int64_t> counts(n);
            for (std::size_t q = 0; q < n; ++q) {
                ascending[q] = d->p[order[q]];
                counts[q] = d->counts[order[q]];
            }
            const std::vector<double> adjusted =
                adjustDistinctPValues(ascending, counts, setup_.adjustment);
            d->adjusted.assign(n, 0);
            for (std::size_t q = 0; q < n; ++q) d->adjusted[order[q]] = adjusted[q];
            break;
        }
    }
    distinct_ = std::move(d);
    return *distinct_;
}

double PosthocComparison::pOfPairKey(std::int64_t key) const {
    if (distinct_) return distinct_->p[static_cast<std::size_t>(distinct_->indexOf(key))];
    const auto cached = pCache_.find(key);
    if (cached != pCache_.end()) return cached->second;
    return pCache_.emplace(key, pOfKey(key)).first->second;
}

double PosthocComparison::adjustedOfKey(std::int64_t key) const {
    if (setup_.adjustment == Adjustment::None) return pOfPairKey(key);
    // p.adjust's Bonferroni, pmin(1, n p); the others look at the whole family.
    if (setup_.adjustment == Adjustment::Bonferroni)
        return std::min(1.0, familySize() * pOfPairKey(key));
    const Distinct& d = distinct();
    return d.adjusted[static_cast<std::size_t>(d.indexOf(key))];
}

std::optional<std::int64_t> PosthocComparison::thresholdKey() const {
    if (threshold_) return *threshold_;
    std::optional<std::int64_t> t;
    if (!in_.comparisonMade) {
        t = kNever;
    } else if (setup_.test == PosthocTest::Conover &&
               (setup_.adjustment == Adjustment::None || !(scale_ > 0))) {
        // The report's marks: |R_i - R_j| above the mark bound. Without
        // Conover's p-values (every block orders the groups alike) every
        // adjustment decides as the marks do.
        t = static_cast<std::int64_t>(
            std::floor(2 * in_.markBound.value_or(in_.criticalDifference)));
    } else {
        // The adjusted p falls as the difference grows, so the decisions are
        // a threshold, unless a rounding sets two p-values out of order.
        const Distinct& d = distinct();
        std::optional<std::size_t> first;
        bool threshold = true;
        for (std::size_t g = 0; g < d.keys.size(); ++g) {
            const bool differ = d.adjusted[g] < in_.alpha;
            if (differ && !first) first = g;
            if (!differ && first) threshold = false;
        }
        if (threshold) t = first ? d.keys[*first] - 1 : kNever;
    }
    threshold_ = t;
    return t;
}

// ---- the tests of values: every pair on its own --------------------------------------

PosthocComparison::ValuePair PosthocComparison::valuePair(std::int32_t i, std::int32_t j) const {
    const std::int64_t index = indexOf(i, j);
    if (!valuePairs_.empty()) return valuePairs_[static_cast<std::size_t>(index)];
    const auto cached = valueCache_.find(index);
    if (cached != valueCache_.end()) return cached->second;
    const std::int32_t lo = std::min(i, j), hi = std::max(i, j);
    ValuePair v;
    if (setup_.test == PosthocTest::Wilcoxon) {
        Scratch scratch;
        const SignedRankResult r = signedRank(values_->group(lo), values_->group(hi), scratch);
        v = {r.v, r.p.value_or(kNaN), r.n};
    } else {
        const SignTestResult r = signTest(values_->group(lo), values_->group(hi));
        v = {static_cast<double>(r.s), r.p.value_or(kNaN), r.n};
    }
    return valueCache_.emplace(index, v).first->second;
}

void PosthocComparison::computeAllValuePairs() const {
    if (!valuePairs_.empty()) return;
    const std::int64_t count = comparisonCount();
    std::vector<ValuePair> all(static_cast<std::size_t>(count));
    const bool wilcoxon = setup_.test == PosthocTest::Wilcoxon;
    const auto run = [&](std::int64_t from, std::int64_t to) {
        Scratch scratch;
        for (std::int64_t index = from; index < to; ++index) {
            const RowPair pr = comparisonAt(index);
            const std::int32_t lo = std::min(pr.first, pr.second);
            const std::int32_t hi = std::max(pr.first, pr.second);
            ValuePair& v = all[static_cast<std::size_t>(index)];
            if (wilcoxon) {
                const SignedRankResult r =
                    signedRank(values_->group(lo), values_->group(hi), scratch);
                v = {r.v, r.p.value_or(kNaN), r.n};
            } else {
                const SignTestResult r = signTest(values_->group(lo), values_->group(hi));
                v = {static_cast<double>(r.s), r.p.value_or(kNaN), r.n};
            }
        }
    };
    // Pairs are independent: many of them go to several threads, each a
    // stretch of the comparisons.
    const double work = static_cast<double>(count) * b_;
    const auto threads = static_cast<std::int64_t>(
        work < 4e6 ? 1 : std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    if (threads == 1) {
        run(0, count);
    } else {
        std::vector<std::thread> pool;
        for (std::int64_t t = 0; t < threads; ++t)
            pool.emplace_back(run, count * t / threads, count * (t + 1) / threads);
        for (std::thread& t : pool) t.join();
    }
    valuePairs_ = std::move(all);
    valueCache_.clear();
}

std::int64_t PosthocComparison::definedValueCount() const {
    computeAllValuePairs();
    if (!definedValues_) {
        std::int64_t n = 0;
        for (const ValuePair& v : valuePairs_) n += std::isnan(v.p) ? 0 : 1;
        definedValues_ = n;
    }
    return *definedValues_;
}

double PosthocComparison::adjustedValueP(std::int64_t index) const {
    if (valueAdjusted_.empty()) {
        computeAllValuePairs();
        // p.adjust leaves out the undefined p-values, and so does the family.
        std::vector<double> defined;
        std::vector<std::size_t> where;
        for (std::size_t q = 0; q < valuePairs_.size(); ++q)
            if (!std::isnan(valuePairs_[q].p)) {
                defined.push_back(valuePairs_[q].p);
                where.push_back(q);
            }
        const std::vector<double> adjusted = adjustPValues(defined, setup_.adjustment);
        valueAdjusted_.assign(valuePairs_.size(), kNaN);
        for (std::size_t q = 0; q < where.size(); ++q) valueAdjusted_[where[q]] = adjusted[q];
    }
    return valueAdjusted_[static_cast<std::size_t>(index)];
}

// ---- the outcome ------------------------------------------------------------------

PosthocPair PosthocComparison::pair(std::int32_t i, std::int32_t j) const {
    PosthocPair out = numbers(i, j);
    out.different = differs(i, j);
    return out;
}

PosthocPair PosthocComparison::numbers(std::int32_t i, std::int32_t j) const {
    PosthocPair out;
    if (!compares(i, j)) return out;
    const auto number = [](double x) { return std::isnan(x) ? std::optional<double>() : x; };
    if (byRankSums()) {
        const std::int64_t kk = key(i, j);
        out.statistic = number(statisticOfKey(kk));
        out.p = number(pOfPairKey(kk));
        if (out.p) out.adjustedP = number(adjustedOfKey(kk));
    } else {
        const ValuePair v = valuePair(i, j);
        // The statistic of the first group against the second: for i after
        // j, the other sign's.
        double statistic = v.statistic;
        if (i > j)
            statistic =
                setup_.test == PosthocTest::Wilcoxon
                    ? static_cast<double>(v.n) * static_cast<double>(v.n + 1) / 2 - v.statistic
                    : static_cast<double>(v.n) - v.statistic;
        out.statistic = statistic;
        out.p = number(v.p);
        if (out.p) {
            out.adjustedP = setup_.adjustment == Adjustment::None ? out.p
                            : setup_.adjustment == Adjustment::Bonferroni
                                ? std::optional<double>(std::min(
                                      1.0, static_cast<double>(definedValueCount()) * *out.p))
                                : number(adjustedValueP(indexOf(i, j)));
        }
    }
    return out;
}

bool PosthocComparison::differs(std::int32_t i, std::int32_t j) const {
    if (!compares(i, j) || !in_.comparisonMade) return false;
    if (byRankSums()) {
        const std::int64_t kk = key(i, j);
        if (const auto t = thresholdKey()) return kk > *t;
        return adjustedOfKey(kk) < in_.alpha;
    }
    const std::optional<double> adjusted = numbers(i, j).adjustedP;
    return adjusted && *adjusted < in_.alpha;
}

std::int64_t PosthocComparison::differingComparisons() const {
    if (differing_) return *differing_;
    std::int64_t n = 0;
    if (!in_.comparisonMade) {
        n = 0;
    } else if (setup_.control) {
        for (std::int32_t g = 0; g < k_; ++g) n += differs(*setup_.control, g) ? 1 : 0;
    } else if (const auto t = byRankSums() ? thresholdKey() : std::nullopt) {
        const std::vector<std::size_t> last = runEnds(byMeanRank_, twiceRankSums_, *t);
        for (const std::size_t q : last) n += static_cast<std::int64_t>(last.size() - 1 - q);
    } else {
        if (usesValues()) computeAllValuePairs();
        for (std::int32_t i = 0; i < k_; ++i)
            for (std::int32_t j = i + 1; j < k_; ++j) n += differs(i, j) ? 1 : 0;
    }
    differing_ = n;
    return n;
}

const std::optional<std::vector<std::string>>& PosthocComparison::letters() const {
    if (letters_) return *letters_;
    std::optional<std::vector<std::string>> out;
    if (setup_.control) {
        // Pairs of other groups are not compared: no letters.
    } else if (!in_.comparisonMade) {
        out = std::vector<std::string>(static_cast<std::size_t>(k_), "a");
    } else if (const auto t = byRankSums() ? thresholdKey() : std::nullopt) {
        out = runLetters(byMeanRank_, runEnds(byMeanRank_, twiceRankSums_, *t));
    } else if (k_ <= kMostLetteredGroups) {
        if (usesValues()) computeAllValuePairs();
        try {
            out = compactLetters(byMeanRank_,
                                 [this](std::int32_t i, std::int32_t j) { return differs(i, j); });
        } catch (const Error&) {
            // More letters than a reader can follow: none.
        }
    }
    letters_ = std::move(out);
    return *letters_;
}

void PosthocComparison::computeAll() const {
    if (usesValues()) {
        computeAllValuePairs();
        if (setup_.adjustment == Adjustment::Holm || setup_.adjustment == Adjustment::Fdr)
            (void)adjustedValueP(0);
    } else if (setup_.test != PosthocTest::Conover || scale_ > 0) {
        (void)distinct();
    }
}

std::optional<PosthocComparison::DistinctPairs> PosthocComparison::distinctPairs() const {
    if (usesValues() || setup_.control) return std::nullopt;
    (void)distinct();
    Distinct& d = *distinct_;
    if (d.statistic.size() != d.keys.size()) {
        d.statistic.resize(d.keys.size());
        d.different.resize(d.keys.size());
        const std::optional<std::int64_t> t = thresholdKey();
        for (std::size_t g = 0; g < d.keys.size(); ++g) {
            d.statistic[g] = statisticOfKey(d.keys[g]);
            // A pair of a key differs as differs() decides it.
            const bool differ =
                in_.comparisonMade && (t ? d.keys[g] > *t : d.adjusted[g] < in_.alpha);
            d.different[g] = differ ? 1 : 0;
        }
    }
    return DistinctPairs{d.statistic, d.p, d.adjusted, d.different};
}

void PosthocComparison::rowDistinct(std::int32_t i, std::span<std::int32_t> out) const {
    const Distinct& d = distinct();
    const std::int64_t twice = twiceRankSums_[static_cast<std::size_t>(i)];
    for (std::size_t j = 0; j < twiceRankSums_.size(); ++j) {
        const std::int64_t diff = twice - twiceRankSums_[j];
        out[j] = d.indexOf(diff < 0 ? -diff : diff);
    }
    out[static_cast<std::size_t>(i)] = -1;
}

std::int64_t PosthocComparison::undefinedComparisons() const {
    if (setup_.test == PosthocTest::Conover) return scale_ > 0 ? 0 : comparisonCount();
    if (!usesValues()) return 0;
    computeAllValuePairs();
    return comparisonCount() - definedValueCount();
}

GroupValues groupValues(const AnalysisModel& model) {
    if (!model.resultsCurrent()) throw Error(model.calculateFirstText());
    const TextTable& table = model.inputTable();
    GroupValues v;
    v.groups = model.groupCount();
    v.blocks = model.blockCount();
    v.values.resize(static_cast<std::size_t>(v.groups) * static_cast<std::size_t>(v.blocks));
    const char sep = model.decimalSeparator();
    for (std::int32_t g = 0; g < v.groups; ++g)
        for (std::int32_t c = 0; c < v.blocks; ++c) {
            double x = 0;
            // The calculation converted every cell, so each one converts.
            if (!tryTextToFloat(table.at(c + 1, g + 1), sep, x))
                throw Error("The table's values have changed since the calculation");
            v.values[static_cast<std::size_t>(g) * static_cast<std::size_t>(v.blocks) +
                     static_cast<std::size_t>(c)] = x;
        }
    return v;
}

}  // namespace rankora
