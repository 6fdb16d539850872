#include "analysis/exactp.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "analysis/values.h"
#include "core/error.h"
#include "stats/distributions.h"
#include "stats/fpcheck.h"
#include "stats/loggamma.h"

namespace rankora {

namespace {

using Twice = std::vector<std::int64_t>;

// Twice the ranks of every block, block by block.
std::vector<Twice> twiceRanks(const RankMatrix& ranks) {
    std::vector<Twice> blocks(static_cast<std::size_t>(ranks.blocks()));
    for (std::int32_t c = 0; c < ranks.blocks(); ++c) {
        const std::span<const double> block = ranks.block(c);
        Twice& out = blocks[static_cast<std::size_t>(c)];
        for (const double x : block) out.push_back(std::llround(2 * x));
    }
    return blocks;
}

std::int64_t squareSum(const Twice& sums) {
    std::int64_t s = 0;
    for (const std::int64_t x : sums) s += x * x;
    return s;
}

// The distinct arrangements of a block's (twice) ranks.
std::vector<Twice> arrangements(Twice block) {
    std::sort(block.begin(), block.end());
    std::vector<Twice> all;
    do all.push_back(block);
    while (std::next_permutation(block.begin(), block.end()));
    return all;
}

// The number of distinct arrangements of a block, as a double: k! over the
// factorials of its ties' lengths.
double arrangementCount(Twice block) {
    std::sort(block.begin(), block.end());
    double lnCount = stats::logGamma(static_cast<double>(block.size()) + 1);
    for (std::size_t i = 0; i < block.size();) {
        std::size_t e = i;
        while (e < block.size() && block[e] == block[i]) ++e;
        lnCount -= stats::logGamma(static_cast<double>(e - i) + 1);
        i = e;
    }
    return std::round(std::exp(lnCount));
}

// The sorted vectors of twice the rank sums, k values of `bits` bits each in
// one 64-bit key.
struct Packing {
    std::size_t k;
    int bits;
    std::uint64_t pack(const Twice& v) const {
        std::uint64_t key = 0;
        for (const std::int64_t x : v) key = (key << bits) | static_cast<std::uint64_t>(x);
        return key;
    }
    void unpack(std::uint64_t key, Twice& v) const {
        const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
        for (std::size_t i = k; i-- > 0;) {
            v[i] = static_cast<std::int64_t>(key & mask);
            key >>= bits;
        }
    }
};

// The probabilities of the sorted vectors: open addressing over their keys,
// a table of a power of two slots kept at most half full.
class StateTable {
  public:
    explicit StateTable(std::size_t expected) { reset(expected); }
    void reset(std::size_t expected) {
        std::size_t slots = 16;
        while (slots < 2 * expected) slots *= 2;
        keys_.assign(slots, 0);
        probs_.assign(slots, 0);
        used_.assign(slots, 0);
        size_ = 0;
    }
    void add(std::uint64_t key, double prob) {
        if (2 * (size_ + 1) > keys_.size()) grow();
        std::size_t i = slot(key);
        while (used_[i] && keys_[i] != key) i = (i + 1) & (keys_.size() - 1);
        if (!used_[i]) {
            used_[i] = 1;
            keys_[i] = key;
            ++size_;
        }
        probs_[i] += prob;
    }
    std::size_t size() const { return size_; }
    template <class F>
    void forEach(F&& f) const {
        for (std::size_t i = 0; i < keys_.size(); ++i)
            if (used_[i]) f(keys_[i], probs_[i]);
    }

  private:
    std::size_t slot(std::uint64_t key) const {
        key ^= key >> 33;
        key *= 0xFF51AFD7ED558CCDULL;
        key ^= key >> 33;
        return static_cast<std::size_t>(key) & (keys_.size() - 1);
    }
    void grow() {
        StateTable bigger(keys_.size());
        forEach([&](std::uint64_t key, double prob) { bigger.add(key, prob); });
        *this = std::move(bigger);
    }
    std::vector<std::uint64_t> keys_;
    std::vector<double> probs_;
    std::vector<std::uint8_t> used_;
    std::size_t size_ = 0;
};

// Sorts a handful of values: insertion sort, faster than std::sort there.
void sortSmall(Twice& w) {
    for (std::size_t i = 1; i < w.size(); ++i) {
        const std::int64_t x = w[i];
        std::size_t j = i;
        for (; j > 0 && w[j - 1] > x; --j) w[j] = w[j - 1];
        w[j] = x;
    }
}

// The exact distribution, or false when it would pass the budget.
bool exactP(const std::vector<Twice>& blocks, std::int64_t observed, std::int64_t budget,
            double& p) {
    const std::size_t k = blocks.front().size();
    std::int64_t largest = 0;
    for (const Twice& block : blocks) largest += *std::max_element(block.begin(), block.end());
    int bits = 1;
    while ((std::int64_t{1} << bits) <= largest) ++bits;
    if (static_cast<std::size_t>(bits) * k > 64) return false;
    const Packing packing{k, bits};
    for (const Twice& block : blocks)
        if (!(arrangementCount(block) <= static_cast<double>(budget))) return false;

    // The blocks with the most arrangements first, while the vectors are few.
    std::vector<std::vector<Twice>> steps;
    steps.reserve(blocks.size());
    for (const Twice& block : blocks) steps.push_back(arrangements(block));
    std::stable_sort(steps.begin(), steps.end(),
                     [](const auto& a, const auto& b) { return a.size() > b.size(); });

    StateTable now(1);
    now.add(packing.pack(Twice(k, 0)), 1.0);
    StateTable next(1);
    Twice v(k);
    Twice w(k);
    std::int64_t work = 0;
    for (const std::vector<Twice>& step : steps) {
        work += static_cast<std::int64_t>(now.size()) * static_cast<std::int64_t>(step.size());
        if (work > budget) return false;
        next.reset(now.size() * 2);
        const double share = 1.0 / static_cast<double>(step.size());
        now.forEach([&](std::uint64_t key, double prob) {
            packing.unpack(key, v);
            const double part = prob * share;
            for (const Twice& arrangement : step) {
                for (std::size_t g = 0; g < k; ++g) w[g] = v[g] + arrangement[g];
                sortSmall(w);
                next.add(packing.pack(w), part);
            }
        });
        std::swap(now, next);
    }
    double sum = 0;
    now.forEach([&](std::uint64_t key, double prob) {
        packing.unpack(key, v);
        if (squareSum(v) >= observed) sum += prob;
    });
    p = std::min(sum, 1.0);
    return true;
}

// The quantile of the beta distribution B(a, b) at q, by bisection on the
// regularized incomplete beta function.
double betaQuantile(double q, double a, double b) {
    double low = 0;
    double high = 1;
    for (int i = 0; i < 200 && high - low > 0; ++i) {
        const double mid = low + (high - low) / 2;
        if (mid <= low || mid >= high) break;
        if (stats::incompleteBeta(a, b, mid, 1 - mid).lower < q)
            low = mid;
        else
            high = mid;
    }
    return low + (high - low) / 2;
}

}  // namespace

Interval clopperPearson(std::int64_t x, std::int64_t n, double level) {
    if (n < 1 || x < 0 || x > n) throw Error("A binomial interval needs 0 <= x <= n and n >= 1");
    const double tail = (1 - level) / 2;
    const auto xx = static_cast<double>(x);
    const auto nn = static_cast<double>(n);
    Interval in{0, 1};
    if (x > 0) in.lower = betaQuantile(tail, xx, nn - xx + 1);
    if (x < n) in.upper = betaQuantile(1 - tail, xx + 1, nn - xx);
    return in;
}

PermutationP friedmanPermutationP(const RankMatrix& ranks, const PermutationOptions& options) {
    const std::int32_t b = ranks.blocks();
    const std::int32_t k = ranks.groups();
    if (b < 1 || k < 2) throw Error("A permutation p needs at least two groups and one block");
    if (!isComplete(ranks))
        throw Error("The permutation p of Friedman's statistic needs complete blocks");
    if (options.permutations < 1) throw Error("The number of permutations must be at least 1");
    const double bound = 4.0 * k * (static_cast<double>(b) * k) * (static_cast<double>(b) * k);
    if (!(bound < 9.2e18)) throw Error("The table is too large for a permutation p");
    const std::vector<Twice> blocks = twiceRanks(ranks);
    Twice sums(static_cast<std::size_t>(k), 0);
    for (const Twice& block : blocks)
        for (std::size_t g = 0; g < sums.size(); ++g) sums[g] += block[g];
    const std::int64_t observed = squareSum(sums);

    PermutationP r;
    FpCheck fp;
    double p = 1;
    if (options.exactWork > 0 && exactP(blocks, observed, options.exactWork, p)) {
        r.method = PermutationMethod::Exact;
        r.p = p;
        r.permutations = 1;
        for (const Twice& block : blocks) r.permutations *= arrangementCount(block);
        r.lower = p;
        r.upper = p;
        fp.check();
        return r;
    }
    RandomStream random(options.seed);
    std::vector<Twice> drawn = blocks;
    std::int64_t reached = 0;
    for (std::int64_t n = 0; n < options.permutations; ++n) {
        std::fill(sums.begin(), sums.end(), 0);
        for (Twice& block : drawn) {
            random.shuffle(std::span<std::int64_t>(block));
            for (std::size_t g = 0; g < sums.size(); ++g) sums[g] += block[g];
        }
        if (squareSum(sums) >= observed) ++reached;
    }
    r.method = PermutationMethod::MonteCarlo;
    r.permutations = static_cast<double>(options.permutations);
    r.p = static_cast<double>(reached + 1) / static_cast<double>(options.permutations + 1);
    const Interval in = clopperPearson(reached, options.permutations, 0.99);
    r.lower = in.lower;
    r.upper = in.upper;
    fp.check();
    return r;
}

}  // namespace rankora
