#include "analysis/midranks.h"

#include <algorithm>
#include <bit>

namespace rankora {

namespace {

using Keyed = MidrankScratch::Keyed;

// Up to this many items a bucket is sorted by insertion.
constexpr std::size_t kSmall = 32;
// A bucket bucketed again holds more than kSmall items, so it is split by at
// least 6 bits of its keys' span, and 64-bit keys run out of span within
// this many levels.
constexpr std::size_t kLevels = 11;

void insertionSort(Keyed* v, std::size_t n) {
    for (std::size_t i = 1; i < n; ++i) {
        const Keyed x = v[i];
        std::size_t j = i;
        for (; j > 0 && v[j - 1].key > x.key; --j) v[j] = v[j - 1];
        v[j] = x;
    }
}

// Sorts `from` by key into `to` (n items each; `from` is used up). The
// items go into about n buckets by where their key lies between the least
// and the largest, in one counting pass and one scattering pass; a bucket
// holds the keys of one stretch, in order of the stretches, so each is then
// sorted on its own: by insertion when small, else in the same way.
void bucketSort(Keyed* from, Keyed* to, std::size_t n,
                std::vector<std::vector<std::uint32_t>>& counts, std::size_t level) {
    std::uint64_t lo = from[0].key;
    std::uint64_t hi = lo;
    for (std::size_t i = 1; i < n; ++i) {
        lo = std::min(lo, from[i].key);
        hi = std::max(hi, from[i].key);
    }
    if (lo == hi) {
        std::copy(from, from + n, to);
        return;
    }
    const auto spanBits = static_cast<int>(std::bit_width(hi - lo));
    const auto bucketBits = static_cast<int>(std::bit_width(n));
    const int shift = spanBits > bucketBits ? spanBits - bucketBits : 0;
    const std::size_t buckets = static_cast<std::size_t>((hi - lo) >> shift) + 1;
    std::vector<std::uint32_t>& count = counts.at(level);  // sized by midranks, never moved
    count.assign(buckets + 1, 0);
    for (std::size_t i = 0; i < n; ++i) ++count[((from[i].key - lo) >> shift) + 1];
    for (std::size_t b = 1; b <= buckets; ++b) count[b] += count[b - 1];
    for (std::size_t i = 0; i < n; ++i) to[count[(from[i].key - lo) >> shift]++] = from[i];
    // count[b] is now where bucket b ends.
    std::size_t start = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
        const std::size_t end = count[b];
        const std::size_t size = end - start;
        if (size > 1 && shift > 0) {  // with no shift a bucket holds one key
            if (size <= kSmall) {
                insertionSort(to + start, size);
            } else {
                // Sorted back into place through `from`, free there.
                std::copy(to + start, to + end, from + start);
                bucketSort(from + start, to + start, size, counts, level + 1);
            }
        }
        start = end;
    }
}

}  // namespace

void midranks(std::span<const std::uint64_t> keys, std::span<double> ranks,
              MidrankScratch& scratch) {
    const std::size_t n = keys.size();
    if (n == 0) return;
    scratch.items_.resize(n);
    scratch.spare_.resize(n);
    scratch.runStart_.resize(n);
    if (scratch.counts_.size() < kLevels) scratch.counts_.resize(kLevels);
    Keyed* items = scratch.items_.data();
    for (std::size_t r = 0; r < n; ++r) items[r] = {keys[r], static_cast<std::int32_t>(r)};
    Keyed* sorted = items;
    if (n <= kSmall) {
        insertionSort(items, n);
    } else {
        sorted = scratch.spare_.data();
        bucketSort(items, sorted, n, scratch.counts_, 0);
    }
    // A run of equal keys from s to e (0-based) holds the ranks s + 1 to
    // e + 1, so each of them gets (s + e + 2) / 2. Where a run starts is
    // found going forward and where it ends going back, without a branch on
    // the data: ties and their lengths are as the data has them.
    std::uint32_t* runStart = scratch.runStart_.data();
    std::uint32_t s = 0;
    runStart[0] = 0;
    for (std::size_t i = 1; i < n; ++i) {
        s = sorted[i].key != sorted[i - 1].key ? static_cast<std::uint32_t>(i) : s;
        runStart[i] = s;
    }
    std::size_t e = n - 1;
    for (std::size_t i = n; i-- > 0;) {
        e = i + 1 < n && sorted[i].key != sorted[i + 1].key ? i : e;
        ranks[static_cast<std::size_t>(sorted[i].row)] =
            static_cast<double>(runStart[i] + e + 2) * 0.5;
    }
}

}  // namespace rankora
