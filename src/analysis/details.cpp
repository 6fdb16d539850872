#include "analysis/details.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "analysis/compensatedsum.h"
#include "analysis/conover.h"
#include "analysis/letters.h"
#include "analysis/model.h"
#include "analysis/values.h"
#include "stats/distributions.h"
#include "stats/loggamma.h"

namespace rankora {

namespace {

// The differences of rank sums are looked up through a table indexed by the
// difference when they span at most this many halves.
constexpr std::int64_t kDenseKeys = std::int64_t{1} << 22;

}  // namespace

DetailsInput detailsInput(const AnalysisModel& model) {
    DetailsInput in;
    const std::int32_t b = model.blockCount();
    const std::int32_t k = model.groupCount();
    in.blocks = b;
    in.rankSums.resize(static_cast<std::size_t>(std::max(k, 0)));
    for (std::int32_t r = 1; r <= k; ++r)
        in.rankSums[static_cast<std::size_t>(r - 1)] = model.ranksum(r);
    if (model.results() && model.results()->incomplete) {
        // No sums of squares of ranks with holes: the test made says it all.
        in.incomplete = model.results()->incomplete;
        in.observed.assign(static_cast<std::size_t>(std::max(k, 0)), 0);
        for (std::int32_t r = 1; r <= k; ++r)
            for (std::int32_t c = 1; c <= b; ++c)
                if (!isMissing(model.rank(c, r)) && !isDropped(in.incomplete->design, c - 1))
                    ++in.observed[static_cast<std::size_t>(r - 1)];
    } else {
        const AnalysisModel::SquareSums sums = model.squareSums();
        in.tieSum = sums.ties;
        in.withinSum = sums.within;
    }
    // T2 as the overall test found it, so its text is the statistic field's.
    if (model.results() && !model.results()->sameOrder) in.t2 = model.results()->t2;
    in.alpha = model.alpha();
    in.comparisonMade = model.comparisonCurrent();
    in.criticalDifference = in.comparisonMade ? model.comparisonTable().criticalDifference() : 0;
    if (model.results()) in.emptyCells = model.results()->emptyCells;
    if (in.comparisonMade) in.markBound = model.comparisonTable().markBound();
    return in;
}

AnalysisDetails::AnalysisDetails(DetailsInput input, Adjustment adjustment)
    : in_(std::move(input)), adjustment_(adjustment) {
    k_ = static_cast<std::int32_t>(in_.rankSums.size());
    b_ = in_.blocks;
    df1_ = std::max<std::int64_t>(k_ - 1, 0);
    df2_ = std::max<std::int64_t>(b_ - 1, 0) * df1_;
    const auto kk = static_cast<std::size_t>(k_);

    twiceRankSums_.resize(kk);
    for (std::size_t i = 0; i < kk; ++i) twiceRankSums_[i] = std::llround(2 * in_.rankSums[i]);
    byMeanRank_.resize(kk);
    std::iota(byMeanRank_.begin(), byMeanRank_.end(), 0);
    std::stable_sort(byMeanRank_.begin(), byMeanRank_.end(), [&](std::int32_t a, std::int32_t c) {
        if (!in_.observed.empty()) return meanRank(a) > meanRank(c);
        return in_.rankSums[static_cast<std::size_t>(a)] >
               in_.rankSums[static_cast<std::size_t>(c)];
    });
    if (in_.incomplete) {
        df1_ = in_.incomplete->df1;
        df2_ = in_.incomplete->df2;
        p_ = in_.incomplete->p;
        scale_ = in_.incomplete->pairScale;
        return;
    }

    // The overall p.
    const auto df1 = static_cast<double>(df1_);
    const auto df2 = static_cast<double>(df2_);
    if (allTied()) {
        p_ = 1;
    } else if (!in_.t2) {
        // (1/m)^(b - 1), the chance that b random orders of k groups coincide
        // with the one they share, m = k!/(t1! t2! ...) its distinct orders,
        // t the lengths of its ties (the runs of equal rank sums).
        double lnm = stats::logGamma(static_cast<double>(k_) + 1);
        std::vector<std::int64_t> sums = twiceRankSums_;
        std::sort(sums.begin(), sums.end());
        for (std::size_t i = 0; i < sums.size();) {
            std::size_t e = i;
            while (e < sums.size() && sums[e] == sums[i]) ++e;
            lnm -= stats::logGamma(static_cast<double>(e - i) + 1);
            i = e;
        }
        p_ = b_ > 1 ? std::exp(-(b_ - 1) * lnm) : 1;
    } else {
        p_ = *in_.t2 > 0 ? stats::fUpperTail(*in_.t2, df1, df2) : 1;
    }

    // The chi-square form and Kendall's W.
    if (!allTied() && k_ > 1 && b_ > 0) {
        const double centre = b_ * (static_cast<double>(k_) + 1) / 2;
        CompensatedSum spread;  // sum of (R - b(k + 1)/2)², exact halves squared
        for (const double r : in_.rankSums) spread.add((r - centre) * (r - centre));
        chiSquare_ = df1 * spread.value() / in_.tieSum;
        chiSquareP_ = stats::chiSquareUpperTail(*chiSquare_, df1);
        kendallW_ = spread.value() / (b_ * in_.tieSum);
    }

    // Conover's scale: sqrt(2b(A1 - B1) / df2).
    scale_ = conoverScale(b_, in_.withinSum, df2);
}

void AnalysisDetails::setAdjustment(Adjustment adjustment) {
    if (adjustment == adjustment_) return;
    adjustment_ = adjustment;
    letters_.reset();
}

std::int64_t AnalysisDetails::pairCount() const {
    return static_cast<std::int64_t>(k_) * (k_ - 1) / 2;
}

namespace {
// The index of the first pair (i, i + 1) of row i among k rows.
std::int64_t rowStart(std::int64_t i, std::int64_t k) {
    return i * (2 * k - i - 1) / 2;
}
}  // namespace

RowPair pairOfIndex(std::int64_t index, std::int32_t rows) {
    const std::int64_t k = rows;
    const double m = 2 * static_cast<double>(k) - 1;
    auto i = static_cast<std::int64_t>(
        std::floor((m - std::sqrt(std::max(0.0, m * m - 8 * static_cast<double>(index)))) / 2));
    i = std::clamp<std::int64_t>(i, 0, std::max<std::int64_t>(k - 2, 0));
    while (i > 0 && rowStart(i, k) > index) --i;
    while (i + 1 < k - 1 && rowStart(i + 1, k) <= index) ++i;
    const std::int64_t j = index - rowStart(i, k) + i + 1;
    return {static_cast<std::int32_t>(i), static_cast<std::int32_t>(j)};
}

std::int64_t indexOfPair(std::int32_t i, std::int32_t j, std::int32_t k) {
    if (i > j) std::swap(i, j);
    return rowStart(i, k) + (j - i - 1);
}

RowPair AnalysisDetails::pairAt(std::int64_t index) const {
    return pairOfIndex(index, k_);
}

std::int64_t AnalysisDetails::pairIndex(std::int32_t i, std::int32_t j) const {
    return indexOfPair(i, j, k_);
}

double AnalysisDetails::meanRankDifference(std::int32_t i, std::int32_t j) const {
    return (rankSum(i) - rankSum(j)) / b_;
}

std::int64_t AnalysisDetails::key(std::int32_t i, std::int32_t j) const {
    const std::int64_t d =
        twiceRankSums_[static_cast<std::size_t>(i)] - twiceRankSums_[static_cast<std::size_t>(j)];
    return d < 0 ? -d : d;
}

std::optional<double> AnalysisDetails::conoverT(std::int32_t i, std::int32_t j) const {
    if (!pairwiseDefined()) return std::nullopt;
    return std::fabs(rankSum(i) - rankSum(j)) / scale_;
}

double AnalysisDetails::pOfKey(std::int64_t key) const {
    return conoverP(static_cast<double>(key) * 0.5, scale_, static_cast<double>(df2_));
}

std::optional<double> AnalysisDetails::pairwiseP(std::int32_t i, std::int32_t j) const {
    if (!pairwiseDefined()) return std::nullopt;
    if (i == j) return 1.0;
    const std::int64_t kk = key(i, j);
    if (distinct_) return distinct_->p[static_cast<std::size_t>(indexOfKey(kk))];
    const auto found = pCache_.find(kk);
    if (found != pCache_.end()) return found->second;
    const double p = pOfKey(kk);
    pCache_.emplace(kk, p);
    return p;
}

std::optional<double> AnalysisDetails::adjustedP(std::int32_t i, std::int32_t j) const {
    if (!pairwiseDefined()) return std::nullopt;
    if (i == j) return 1.0;
    switch (adjustment_) {
        case Adjustment::None:
            return pairwiseP(i, j);
        case Adjustment::Bonferroni: {
            // pmin(1, n * p); p.adjust leaves a single p-value as it is, which
            // this gives too.
            return std::min(1.0, static_cast<double>(pairCount()) * *pairwiseP(i, j));
        }
        case Adjustment::Holm:
        case Adjustment::Fdr:
            break;
    }
    const Distinct& d = adjustedDistinct();
    return d.adjusted[static_cast<std::size_t>(indexOfKey(key(i, j)))];
}

bool AnalysisDetails::marked(std::int32_t i, std::int32_t j) const {
    if (i == j || !in_.comparisonMade) return false;
    return std::fabs(rankSum(i) - rankSum(j)) > markBound();
}

bool AnalysisDetails::differs(std::int32_t i, std::int32_t j) const {
    if (adjustment_ == Adjustment::None || !pairwiseDefined()) return marked(i, j);
    if (i == j || !in_.comparisonMade) return false;
    return *adjustedP(i, j) < in_.alpha;
}

std::optional<std::int64_t> AnalysisDetails::thresholdKey() const {
    if (!in_.comparisonMade) return std::numeric_limits<std::int64_t>::max();
    // |R_i - R_j| > cd exactly when 2|R_i - R_j|, an integer, is above floor(2 cd).
    if (adjustment_ == Adjustment::None || !pairwiseDefined())
        return static_cast<std::int64_t>(std::floor(2 * markBound()));
    const Distinct& d = adjustedDistinct();
    std::optional<std::size_t> firstDiffering;
    for (std::size_t g = 0; g < d.keys.size(); ++g) {
        const bool differ = d.adjusted[g] < in_.alpha;
        if (differ && !firstDiffering) firstDiffering = g;
        if (!differ && firstDiffering) return std::nullopt;
    }
    if (!firstDiffering) return std::numeric_limits<std::int64_t>::max();
    return d.keys[*firstDiffering] - 1;
}

std::vector<std::size_t> AnalysisDetails::runEnds(std::int64_t threshold) const {
    const auto k = static_cast<std::size_t>(k_);
    std::vector<std::size_t> last(k);
    auto twice = [&](std::size_t p) {
        return twiceRankSums_[static_cast<std::size_t>(byMeanRank_[p])];
    };
    std::size_t q = 0;
    for (std::size_t p = 0; p < k; ++p) {
        q = std::max(q, p);
        // The rank sums fall along the order, so the distance to p grows with q.
        while (q + 1 < k && twice(p) - twice(q + 1) <= threshold) ++q;
        last[p] = q;
    }
    return last;
}

std::int64_t AnalysisDetails::differingPairs() const {
    if (!in_.comparisonMade) return 0;
    if (const auto threshold = thresholdKey()) {
        std::int64_t n = 0;
        const std::vector<std::size_t> last = runEnds(*threshold);
        for (const std::size_t q : last) n += static_cast<std::int64_t>(last.size() - 1 - q);
        return n;
    }
    std::int64_t n = 0;
    for (std::int32_t i = 0; i < k_; ++i)
        for (std::int32_t j = i + 1; j < k_; ++j) n += differs(i, j) ? 1 : 0;
    return n;
}

const std::vector<std::string>& AnalysisDetails::letters() const {
    if (letters_) return *letters_;
    if (!in_.comparisonMade)
        letters_ = std::vector<std::string>(static_cast<std::size_t>(k_), "a");
    else if (const auto threshold = thresholdKey())
        letters_ = runLetters(byMeanRank_, runEnds(*threshold));
    else
        letters_ = compactLetters(byMeanRank_,
                                  [this](std::int32_t i, std::int32_t j) { return differs(i, j); });
    return *letters_;
}

const AnalysisDetails::Distinct& AnalysisDetails::distinct() const {
    if (distinct_) return *distinct_;
    Distinct d;
    // The distinct rank sums with their numbers of rows; every pair of them
    // gives a difference, every row with a tie a difference of 0.
    std::vector<std::int64_t> sums = twiceRankSums_;
    std::sort(sums.begin(), sums.end());
    std::vector<std::int64_t> values;
    std::vector<std::int64_t> rows;
    for (std::size_t i = 0; i < sums.size();) {
        std::size_t e = i;
        while (e < sums.size() && sums[e] == sums[i]) ++e;
        values.push_back(sums[i]);
        rows.push_back(static_cast<std::int64_t>(e - i));
        i = e;
    }
    const std::size_t u = values.size();
    const std::int64_t span = u == 0 ? 0 : values.back() - values.front();
    if (span < kDenseKeys) {
        std::vector<std::int64_t> count(static_cast<std::size_t>(span) + 1, 0);
        for (std::size_t a = 0; a < u; ++a) {
            count[0] += rows[a] * (rows[a] - 1) / 2;
            for (std::size_t c = a + 1; c < u; ++c)
                count[static_cast<std::size_t>(values[c] - values[a])] += rows[a] * rows[c];
        }
        d.dense.assign(count.size(), -1);
        for (std::size_t key = 0; key < count.size(); ++key) {
            if (count[key] == 0) continue;
            d.dense[key] = static_cast<std::int32_t>(d.keys.size());
            d.keys.push_back(static_cast<std::int64_t>(key));
            d.counts.push_back(count[key]);
        }
    } else {
        std::vector<std::pair<std::int64_t, std::int64_t>> all;
        for (std::size_t a = 0; a < u; ++a) {
            if (rows[a] > 1) all.emplace_back(0, rows[a] * (rows[a] - 1) / 2);
            for (std::size_t c = a + 1; c < u; ++c)
                all.emplace_back(values[c] - values[a], rows[a] * rows[c]);
        }
        std::sort(all.begin(), all.end());
        for (const auto& [key, n] : all) {
            if (!d.keys.empty() && d.keys.back() == key)
                d.counts.back() += n;
            else {
                d.keys.push_back(key);
                d.counts.push_back(n);
            }
        }
    }
    d.p.resize(d.keys.size());
    for (std::size_t g = 0; g < d.keys.size(); ++g) {
        const auto cached = pCache_.find(d.keys[g]);
        d.p[g] = cached != pCache_.end() ? cached->second : pOfKey(d.keys[g]);
    }
    pCache_.clear();
    distinct_ = std::move(d);
    return *distinct_;
}

const AnalysisDetails::Distinct& AnalysisDetails::adjustedDistinct() const {
    distinct();
    Distinct& d = *distinct_;
    if (d.adjustedValid && d.adjustedFor == adjustment_) return d;
    // The adjustment takes the p-values in ascending order; they fall as the
    // difference grows, but are sorted here, not assumed to.
    const std::size_t n = d.p.size();
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t c) { return d.p[a] < d.p[c]; });
    std::vector<double> values(n);
    std::vector<std::int64_t> counts(n);
    for (std::size_t q = 0; q < n; ++q) {
        values[q] = d.p[order[q]];
        counts[q] = d.counts[order[q]];
    }
    const std::vector<double> adjusted = adjustDistinctPValues(values, counts, adjustment_);
    d.adjusted.assign(n, 0);
    for (std::size_t q = 0; q < n; ++q) d.adjusted[order[q]] = adjusted[q];
    d.adjustedFor = adjustment_;
    d.adjustedValid = true;
    return d;
}

std::int32_t AnalysisDetails::indexOfKey(std::int64_t key) const {
    const Distinct& d = *distinct_;
    if (!d.dense.empty()) return d.dense[static_cast<std::size_t>(key)];
    const auto at = std::lower_bound(d.keys.begin(), d.keys.end(), key);
    return static_cast<std::int32_t>(at - d.keys.begin());
}

std::span<const double> AnalysisDetails::distinctP() const {
    if (!pairwiseDefined()) return {};
    return distinct().p;
}

std::span<const std::int64_t> AnalysisDetails::distinctCounts() const {
    if (!pairwiseDefined()) return {};
    return distinct().counts;
}

std::span<const double> AnalysisDetails::distinctAdjustedP() const {
    if (!pairwiseDefined()) return {};
    if (adjustment_ == Adjustment::None) return distinct().p;
    return adjustedDistinct().adjusted;
}

void AnalysisDetails::rowDifferences(std::int32_t i, std::span<std::int32_t> out) const {
    const Distinct& d = distinct();
    const std::int64_t twice = twiceRankSums_[static_cast<std::size_t>(i)];
    if (!d.dense.empty()) {
        // The writers' inner loop: one subtraction and one look-up per pair.
        const std::int32_t* index = d.dense.data();
        for (std::size_t j = 0; j < twiceRankSums_.size(); ++j) {
            const std::int64_t diff = twice - twiceRankSums_[j];
            out[j] = index[diff < 0 ? -diff : diff];
        }
    } else {
        for (std::int32_t j = 0; j < k_; ++j)
            out[static_cast<std::size_t>(j)] = indexOfKey(key(i, j));
    }
    out[static_cast<std::size_t>(i)] = -1;
}

}  // namespace rankora
