#include "analysis/letters.h"

#include <algorithm>
#include <optional>

#include "core/error.h"

namespace rankora {

namespace {

constexpr std::size_t kMaxColumns = 100000;

// A column as a set of display positions.
class Bits {
  public:
    explicit Bits(std::size_t k) : words_((k + 63) / 64, 0) {}
    void set(std::size_t i) { words_[i / 64] |= std::uint64_t{1} << (i % 64); }
    void reset(std::size_t i) { words_[i / 64] &= ~(std::uint64_t{1} << (i % 64)); }
    bool test(std::size_t i) const { return (words_[i / 64] >> (i % 64) & 1) != 0; }
    bool subsetOf(const Bits& other) const {
        for (std::size_t w = 0; w < words_.size(); ++w)
            if ((words_[w] & ~other.words_[w]) != 0) return false;
        return true;
    }
    bool operator==(const Bits& other) const = default;
    // Ascending positions compared as sequences: the column whose first
    // differing member comes earlier goes first.
    bool before(const Bits& other) const {
        for (std::size_t w = 0; w < words_.size(); ++w) {
            const std::uint64_t diff = words_[w] ^ other.words_[w];
            if (diff == 0) continue;
            const std::uint64_t lowest = diff & (~diff + 1);
            return (words_[w] & lowest) != 0;
        }
        return false;
    }

  private:
    std::vector<std::uint64_t> words_;
};

// The end of each position's run, when the rows that do not differ from
// each row form a run of consecutive positions around it whose ends never move
// back as the row moves on (the decisions of a threshold on a distance along
// the order): then the largest groups without a difference are the runs
// [p, last[p]] that reach beyond the run of p - 1. None for another pattern.
std::optional<std::vector<std::size_t>> runEnds(
    std::size_t k, const std::function<bool(std::size_t, std::size_t)>& differsAt) {
    std::vector<std::size_t> first(k), last(k);
    for (std::size_t p = 0; p < k; ++p) {
        std::size_t lo = p, hi = p, together = 1;
        for (std::size_t q = 0; q < k; ++q) {
            if (q == p || differsAt(p, q)) continue;
            lo = std::min(lo, q);
            hi = std::max(hi, q);
            ++together;
        }
        if (together != hi - lo + 1) return std::nullopt;
        if (p > 0 && (lo < first[p - 1] || hi < last[p - 1])) return std::nullopt;
        first[p] = lo;
        last[p] = hi;
    }
    return last;
}

// Piepho's insert-and-absorb over all pairs found different.
std::vector<Bits> insertAndAbsorb(std::size_t k,
                                  const std::function<bool(std::size_t, std::size_t)>& differsAt,
                                  std::size_t most = kMaxColumns) {
    Bits all(k);
    for (std::size_t i = 0; i < k; ++i) all.set(i);
    std::vector<Bits> columns{all};
    for (std::size_t p = 0; p < k; ++p) {
        for (std::size_t q = p + 1; q < k; ++q) {
            if (!differsAt(p, q)) continue;
            std::vector<Bits> kept;
            std::vector<Bits> split;
            for (Bits& c : columns) {
                if (c.test(p) && c.test(q)) {
                    Bits withoutP = c;
                    withoutP.reset(p);
                    c.reset(q);
                    split.push_back(std::move(withoutP));
                    split.push_back(std::move(c));
                } else {
                    kept.push_back(std::move(c));
                }
            }
            // Absorb. A column that was kept is no subset of another (it was
            // not before, and the new ones are parts of old ones), so only the
            // new columns need the test; of equal new ones the first stays.
            const std::size_t before = kept.size();
            for (std::size_t a = 0; a < split.size(); ++a) {
                bool absorbed = false;
                for (std::size_t g = 0; g < before && !absorbed; ++g)
                    absorbed = split[a].subsetOf(kept[g]);
                for (std::size_t b = 0; b < split.size() && !absorbed; ++b)
                    absorbed =
                        b != a && split[a].subsetOf(split[b]) && (!(split[a] == split[b]) || b < a);
                if (!absorbed) kept.push_back(split[a]);
            }
            columns = std::move(kept);
            if (columns.size() > std::min(most, kMaxColumns))
                throw Error("The pairwise decisions need more than " +
                            (most >= kMaxColumns ? std::string("100,000") : std::to_string(most)) +
                            " letters");
        }
    }
    std::sort(columns.begin(), columns.end(),
              [](const Bits& a, const Bits& b) { return a.before(b); });
    return columns;
}

}  // namespace

std::string letterName(std::size_t n) {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string name(1, kAlphabet[n % 52]);
    if (n >= 52) name += std::to_string(n / 52);
    return name;
}

namespace {

// The letters of the rows in input order from those of the display positions.
std::vector<std::string> inInputOrder(std::span<const std::int32_t> order,
                                      std::vector<std::string> at) {
    std::vector<std::string> letters(order.size());
    for (std::size_t p = 0; p < order.size(); ++p)
        letters[static_cast<std::size_t>(order[p])] = std::move(at[p]);
    return letters;
}

std::vector<std::string> lettersOfColumns(std::span<const std::int32_t> order,
                                          const std::vector<Bits>& columns) {
    const std::size_t k = order.size();
    std::vector<std::string> at(k);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const std::string name = letterName(c);
        for (std::size_t p = 0; p < k; ++p)
            if (columns[c].test(p)) at[p] += name;
    }
    return inInputOrder(order, std::move(at));
}

}  // namespace

std::vector<std::vector<std::size_t>> notDifferentSets(
    std::size_t k, const std::function<bool(std::size_t, std::size_t)>& differsAt,
    std::size_t most) {
    std::vector<std::vector<std::size_t>> sets;
    if (k == 0) return sets;
    for (const Bits& column : insertAndAbsorb(k, differsAt, most)) {
        sets.emplace_back();
        for (std::size_t p = 0; p < k; ++p)
            if (column.test(p)) sets.back().push_back(p);
    }
    return sets;
}

std::vector<std::string> insertAndAbsorbLetters(
    std::span<const std::int32_t> order,
    const std::function<bool(std::int32_t, std::int32_t)>& differs) {
    const std::size_t k = order.size();
    if (k == 0) return {};
    return lettersOfColumns(order, insertAndAbsorb(k, [&](std::size_t p, std::size_t q) {
                                return differs(order[p], order[q]);
                            }));
}

std::vector<std::string> compactLetters(
    std::span<const std::int32_t> order,
    const std::function<bool(std::int32_t, std::int32_t)>& differs) {
    const std::size_t k = order.size();
    if (k == 0) return {};
    const auto differsAt = [&](std::size_t p, std::size_t q) {
        return differs(order[p], order[q]);
    };
    const auto last = runEnds(k, differsAt);
    if (!last) return lettersOfColumns(order, insertAndAbsorb(k, differsAt));
    return runLetters(order, *last);
}

std::vector<std::string> runLetters(std::span<const std::int32_t> order,
                                    std::span<const std::size_t> last) {
    const std::size_t k = order.size();
    std::vector<std::string> at(k);
    std::size_t column = 0;
    for (std::size_t p = 0; p < k; ++p) {
        if (p > 0 && last[p] <= last[p - 1]) continue;
        const std::string name = letterName(column++);
        for (std::size_t q = p; q <= last[p]; ++q) at[q] += name;
    }
    return inInputOrder(order, std::move(at));
}

}  // namespace rankora
