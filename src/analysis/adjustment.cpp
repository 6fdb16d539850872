#include "analysis/adjustment.h"

#include <algorithm>
#include <numeric>

namespace rankora {

std::string_view adjustedWords(Adjustment adjustment) {
    switch (adjustment) {
        case Adjustment::Holm:
            return "Holm-adjusted";
        case Adjustment::Bonferroni:
            return "Bonferroni-adjusted";
        case Adjustment::Fdr:
            return "Benjamini\u2013Hochberg-adjusted";
        case Adjustment::None:
            break;
    }
    return "unadjusted";
}

std::string_view adjustmentName(Adjustment adjustment) {
    switch (adjustment) {
        case Adjustment::None:
            return "none";
        case Adjustment::Holm:
            return "holm";
        case Adjustment::Bonferroni:
            return "bonferroni";
        case Adjustment::Fdr:
            return "fdr";
    }
    return "none";
}

std::optional<Adjustment> adjustmentFromName(std::string_view name) {
    for (const Adjustment a :
         {Adjustment::None, Adjustment::Holm, Adjustment::Bonferroni, Adjustment::Fdr})
        if (adjustmentName(a) == name) return a;
    return std::nullopt;
}

// R's p.adjust, for reference:
//   bonferroni = pmin(1, n * p),
//   holm = { i <- seq_len(lp); o <- order(p); ro <- order(o)
//            pmin(1, cummax((n - i + 1L) * p[o]))[ro] },
//   BH = { i <- lp:1L; o <- order(p, decreasing = TRUE); ro <- order(o)
//          pmin(1, cummin(n / i * p[o]))[ro] }
// and a single p-value is returned as it is.
std::vector<double> adjustPValues(std::span<const double> p, Adjustment adjustment) {
    const std::size_t n = p.size();
    std::vector<double> out(p.begin(), p.end());
    if (n <= 1 || adjustment == Adjustment::None) return out;
    const auto nd = static_cast<double>(n);
    if (adjustment == Adjustment::Bonferroni) {
        for (double& x : out) x = std::min(1.0, nd * x);
        return out;
    }
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    if (adjustment == Adjustment::Holm) {
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return p[a] < p[b]; });
        double running = 0;
        for (std::size_t i = 1; i <= n; ++i) {
            const std::size_t at = order[i - 1];
            running = std::max(running, static_cast<double>(n - i + 1) * p[at]);
            out[at] = std::min(1.0, running);
        }
        return out;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return p[a] > p[b]; });
    double running = 0;
    for (std::size_t q = 0; q < n; ++q) {
        const std::size_t at = order[q];
        const double value = nd / static_cast<double>(n - q) * p[at];
        running = q == 0 ? value : std::min(running, value);
        out[at] = std::min(1.0, running);
    }
    return out;
}

std::vector<double> adjustDistinctPValues(std::span<const double> values,
                                          std::span<const std::int64_t> counts,
                                          Adjustment adjustment) {
    const std::size_t groups = values.size();
    std::vector<double> out(values.begin(), values.end());
    const std::int64_t n = std::accumulate(counts.begin(), counts.end(), std::int64_t{0});
    if (n <= 1 || adjustment == Adjustment::None) return out;
    const auto nd = static_cast<double>(n);
    if (adjustment == Adjustment::Bonferroni) {
        for (double& x : out) x = std::min(1.0, nd * x);
        return out;
    }
    if (adjustment == Adjustment::Holm) {
        // Within a run of ties the first (n - i + 1) p is the largest, and the
        // running maximum is the same for all of them.
        double running = 0;
        std::int64_t first = 1;  // position of the group's first test, ascending, from 1
        for (std::size_t g = 0; g < groups; ++g) {
            running = std::max(running, static_cast<double>(n - first + 1) * values[g]);
            out[g] = std::min(1.0, running);
            first += counts[g];
        }
        return out;
    }
    // Benjamini-Hochberg, from the largest p down: within a run of ties the
    // first one met has the largest i (the number of p-values up to it).
    double running = 0;
    std::int64_t upTo = n;  // tests with p at most values[g]
    for (std::size_t g = groups; g-- > 0;) {
        const double value = nd / static_cast<double>(upTo) * values[g];
        running = g + 1 == groups ? value : std::min(running, value);
        out[g] = std::min(1.0, running);
        upTo -= counts[g];
    }
    return out;
}

}  // namespace rankora
