// The distributions of the comparisons after a rank test against R and
// against exact counts: the normal tails and quantile, the range of normals
// (Nemenyi), the binomial test with p = 1/2 (the sign test), the
// signed-rank distribution (Wilcoxon) and the difference of two rank sums
// (the exact test of Eisinga et al.).
//
// Reference rows come from R 4.2.2 with f <- function(x) sprintf("%.17g", x);
// each table names its script. R's ptukey is itself only good to about 1e-11
// near the centre for small k and to 1e-6 or worse for large k and in the
// far tails (ptukey(10, 2, Inf, lower.tail = FALSE) = 1.553e-12, the exact
// erfc(5) = 1.537e-12), so the range is held against R's integrate() of the
// defining integrals, and against ptukey only on rows where ptukey is that
// good.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "core/error.h"
#include "stats/distributions.h"

namespace rankora::stats {
namespace {

double relativeError(double got, double want) {
    if (got == want) return 0;
    return std::fabs(got - want) / std::fabs(want);
}

struct Worst {
    double error = 0;
    std::string row;
    void see(double got, double want, const std::string& text) {
        const double e = relativeError(got, want);
        if (e > error || std::isnan(got)) {
            error = std::isnan(got) ? INFINITY : e;
            char buf[160];
            std::snprintf(buf, sizeof buf, ": got %.17g, want %.17g", got, want);
            row = text + buf;
        }
    }
};

std::string at(double a, double b) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "(%.17g, %.17g)", a, b);
    return buf;
}

// for (z in c(-3, 0.3, 1.96, 5, 12, 37)) cat(sprintf("{%s, %s},\n", f(z), f(pnorm(z,
// lower.tail=FALSE)))) for (p in c(0.5, 0.025, 0.3, 1e-10, 1e-300, 0.975))
//   cat(sprintf("{%s, %s},\n", f(p), f(qnorm(p, lower.tail=FALSE))))
TEST(PosthocDistributions, NormalTailAndQuantileAgainstR) {
    const std::vector<std::vector<double>> tails = {
        {-3, 0.9986501019683699},    {0.3, 0.38208857781104733},  {1.96, 0.024997895148220428},
        {5, 2.8665157187919391e-07}, {12, 1.776482112077679e-33}, {37, 5.7255712225245771e-300},
    };
    Worst worst;
    for (const auto& r : tails) {
        worst.see(normalUpperTail(r[0]), r[1], "pnorm upper" + at(r[0], 0));
        // the two-sided p of |z|, the form Dunn's test takes
        if (r[0] > 0) worst.see(normalTwoSided(-r[0]), 2 * r[1], "2 pnorm(-|z|)" + at(r[0], 0));
    }
    const std::vector<std::vector<double>> quantiles = {
        {0.5, 0},
        {0.025, 1.9599639845400538},
        {0.3, 0.52440051270804067},
        {1e-10, 6.3613409024040557},
        {1e-300, 37.047096299361201},
        {0.975, -1.9599639845400536},
    };
    for (const auto& r : quantiles) {
        if (r[1] == 0) {
            EXPECT_EQ(normalUpperQuantile(r[0]), 0);
        } else {
            worst.see(normalUpperQuantile(r[0]), r[1], "qnorm upper" + at(r[0], 0));
        }
    }
    // The C library's erfc is 9e-14 from R's pnorm at 37 (a tail of 6e-300).
    EXPECT_LE(worst.error, 1e-13) << worst.row;
    EXPECT_THROW(normalUpperQuantile(0), Error);
    EXPECT_THROW(normalUpperQuantile(1), Error);
}

// Both tails of the range W of k normals against the integrals themselves,
// summed on a grid of step 1e-5 (the integrands are smooth and at least 0.03
// wide, so the sum is exact to the rounding; R's integrate() misses a part of
// the narrow or far integrands at some of these rows):
// riemann <- function(g, w) { h <- 1e-5; z <- seq(-12, 12 + w, by = h); sum(g(z)) * h }
// up <- function(w, k) riemann(function(z) { a <- pnorm(z); c <- pnorm(z - w);
//     v <- k * dnorm(z) * a^(k-1) * (-expm1((k-1) * log1p(-c/a))); v[!is.finite(v)] <- 0; v }, w)
// lo <- function(w, k) riemann(function(z) {
//     v <- k * dnorm(z) * (pnorm(z) - pnorm(z - w))^(k-1); v[!is.finite(v)] <- 0; v }, w)
// for (kw in list(c(3,0.5), c(3,3.5), c(3,9), c(4,2.2), c(5,1), c(5,7), c(5,15), c(10,3.5),
//                 c(10,12), c(30,0.8), c(50,5), c(200,5), c(200,20), c(1000,2), c(1000,7),
//                 c(1000,30), c(5000,6.5)))
//   cat(sprintf("{%s, %s, %s, %s},\n", f(kw[1]), f(kw[2]), f(up(kw[2], kw[1])), f(lo(kw[2],
//   kw[1]))))
// and for k = 2 the closed form P(W >= w) = 2 * pnorm(-w / sqrt(2)).
TEST(PosthocDistributions, RangeOfNormalsAgainstItsIntegral) {
    const std::vector<std::vector<double>> rows = {
        {3, 0.5, 0.93342194513528676, 0.066578054864713021},
        {3, 3.5, 0.035557041863160367, 0.96444295813683956},
        {3, 9, 5.8974364166049193e-10, 0.99999999941025619},
        {4, 2.2, 0.40425967010145136, 0.59574032989854853},
        {5, 1, 0.95495485518864398, 0.04504514481135579},
        {5, 7, 7.3623898630574722e-06, 0.99999263761013679},
        {5, 15, 2.7766493803428397e-25, 1},
        {10, 3.5, 0.2820164382891362, 0.71798356171086364},
        {10, 12, 9.6838259462524837e-16, 0.99999999999999878},
        {30, 0.8, 0.99999999999998979, 9.9996779085288229e-15},
        {50, 5, 0.21014537871762112, 0.78985462128237871},
        {200, 5, 0.80639736259320738, 0.19360263740679243},
        {200, 20, 4.1560902916872652e-41, 1},
        {1000, 2, 1, 5.5817499779796343e-165},
        {1000, 7, 0.1465139661902885, 0.85348603380971155},
        {1000, 30, 3.6028905891393775e-94, 1},
        {5000, 6.5, 0.98971623820656773, 0.010283761793432149},
        // k = 2: 2 * pnorm(-w / sqrt(2)) and its complement
        {2, 3.5, 0.013328328780817557, 0.98667167121918244},
        {2, 10, 1.5374597944280418e-12, 0.99999999999846256},
        {2, 52, 5.6631924088561432e-296, 1},
    };
    Worst worst;
    for (const auto& r : rows) {
        const int k = static_cast<int>(r[0]);
        worst.see(rangeUpperTail(r[1], k), r[2], "P(W >= w), (k, w) = " + at(r[0], r[1]));
        worst.see(rangeLowerTail(r[1], k), r[3], "P(W < w), (k, w) = " + at(r[0], r[1]));
    }
    // The sums are good to about 1e-14; the far tails lose a few digits more
    // in the exponential of a large logarithm.
    EXPECT_LE(worst.error, 1e-12) << worst.row;
    EXPECT_EQ(rangeUpperTail(0, 5), 1);
    EXPECT_EQ(rangeLowerTail(0, 5), 0);
    EXPECT_THROW(rangeUpperTail(1, 1), Error);
}

// ptukey on the rows where it agrees with its integral to 1e-11 or better:
// for (kw in list(c(3,0.5), c(3,2), c(4,2.2), c(5,5), c(6,4), c(10,5), c(10,7), c(50,7), c(2,3)))
//   cat(sprintf("{%s, %s, %s},\n", f(kw[1]), f(kw[2]), f(ptukey(kw[2], kw[1], Inf,
//   lower.tail=FALSE))))
TEST(PosthocDistributions, RangeOfNormalsAgainstPtukey) {
    const std::vector<std::vector<double>> rows = {
        {3, 0.5, 0.93342194513530441},   {3, 2, 0.33349932504014979},
        {4, 2.2, 0.40425967010146824},   {5, 5, 0.0037302738051944173},
        {6, 4, 0.05307611569797599},     {10, 5, 0.014857437887649594},
        {10, 7, 3.2659181033456441e-05}, {50, 7, 0.00081301684059997825},
        {2, 3, 0.033894853524689239},
    };
    Worst worst;
    for (const auto& r : rows)
        worst.see(rangeUpperTail(r[1], static_cast<int>(r[0])), r[2], "ptukey" + at(r[0], r[1]));
    EXPECT_LE(worst.error, 1e-9) << worst.row;
}

// The quantile against the root of the integral and against qtukey:
// for (pk in list(c(0.05,2), c(0.05,5), c(0.05,10), c(0.1,4), c(0.01,7), c(0.05,50),
//                 c(0.001,20), c(0.05,1000))) {
//   q <- uniroot(function(w) log(up(w, pk[2])) - log(pk[1]), c(0.5, 20), tol = 1e-15)$root
//   cat(sprintf("{%s, %s, %s, %s},\n", f(pk[1]), f(pk[2]), f(q), f(qtukey(1 - pk[1], pk[2], Inf))))
//   }
// qtukey stops its secant early: it agrees with the root to about 1e-8.
// Demšar (2006, table 5) prints q_α = qtukey(1 - α, k, Inf)/sqrt(2) to three
// decimals for k = 2 … 10, from three-decimal tables of the range itself
// (4.170/sqrt(2) = 2.949 for k = 7, where the quantile gives 2.9483): they
// agree within 1e-3.
TEST(PosthocDistributions, RangeQuantileAgainstRootQtukeyAndDemsar) {
    const std::vector<std::vector<double>> rows = {
        {0.05, 2, 2.7718076486993559, 2.771807649019189},
        {0.05, 5, 3.8576555103786232, 3.8576555268516346},
        {0.05, 10, 4.474124221725905, 4.4741244712630657},
        {0.1, 4, 3.240446220927359, 3.2404462210804432},
        {0.01, 7, 4.8821661949955661, 4.8821662145635623},
        {0.05, 50, 5.6460260263805333, 5.6460261817410524},
        {0.001, 20, 6.4111873584065604, 6.41118760413171},
        {0.05, 1000, 7.3696274851383494, 7.3696273904540952},
    };
    Worst root, qtukey;
    for (const auto& r : rows) {
        const double q = rangeUpperQuantile(r[0], static_cast<int>(r[1]));
        root.see(q, r[2], "root" + at(r[0], r[1]));
        qtukey.see(q, r[3], "qtukey" + at(r[0], r[1]));
        EXPECT_NEAR(rangeUpperTail(q, static_cast<int>(r[1])) / r[0], 1, 1e-13);
    }
    EXPECT_LE(root.error, 1e-12) << root.row;
    EXPECT_LE(qtukey.error, 1e-7) << qtukey.row;
    const double demsar05[] = {1.960, 2.343, 2.569, 2.728, 2.850, 2.949, 3.031, 3.102, 3.164};
    const double demsar10[] = {1.645, 2.052, 2.291, 2.459, 2.589, 2.693, 2.780, 2.855, 2.920};
    for (int k = 2; k <= 10; ++k) {
        EXPECT_NEAR(rangeUpperQuantile(0.05, k) / std::sqrt(2.0), demsar05[k - 2], 1e-3) << k;
        EXPECT_NEAR(rangeUpperQuantile(0.10, k) / std::sqrt(2.0), demsar10[k - 2], 1e-3) << k;
    }
}

// The table of many tails gives what the integral gives, across the centre
// and the tails, for few and many groups.
TEST(PosthocDistributions, RangeTableFollowsTheIntegral) {
    for (const int k : {3, 40, 1000}) {
        const RangeUpperTailTable table(k, 40);
        Worst worst;
        for (int i = 1; i < 600; ++i) {
            const double w = i * 0.06673;  // not on the table's points
            worst.see(table(w), rangeUpperTail(w, k), "table" + at(k, w));
        }
        EXPECT_LE(worst.error, 1e-12) << worst.row;
        EXPECT_EQ(table(0), 1);
        EXPECT_EQ(table(45), rangeUpperTail(45, k));  // beyond the table: the integral
    }
}

// for (xn in list(c(0,1), c(1,1), c(3,10), c(7,10), c(5,10), c(10,21), c(0,30), c(12,49),
//                 c(100,702), c(351,702), c(300,701), c(1,1000), c(4900,10000)))
//   cat(sprintf("{%s, %s, %s},\n", xn[1], xn[2], f(binom.test(xn[1], xn[2])$p.value)))
TEST(PosthocDistributions, BinomialTestAgainstR) {
    const std::vector<std::vector<double>> rows = {
        {0, 1, 1},
        {1, 1, 1},
        {3, 10, 0.34375000000000011},
        {7, 10, 0.34375000000000011},
        {5, 10, 1},
        {10, 21, 1},
        {0, 30, 1.8626451492309628e-09},
        {12, 49, 0.00046975731800813719},
        {100, 702, 3.1768647771538005e-88},
        {351, 702, 1},
        {300, 701, 0.0001549817636150649},
        {1, 1000, 1.8683937642435081e-298},
        {4900, 10000, 0.046585527704947359},
    };
    Worst worst;
    for (const auto& r : rows)
        worst.see(
            binomialHalfTwoSided(static_cast<std::int64_t>(r[0]), static_cast<std::int64_t>(r[1])),
            r[2], "binom.test" + at(r[0], r[1]));
    EXPECT_LE(worst.error, 1e-12) << worst.row;
    EXPECT_THROW(binomialHalfTwoSided(0, 0), Error);
    EXPECT_THROW(binomialHalfTwoSided(4, 3), Error);
}

// for (vn in list(c(0,1), c(3,5), c(7,5), c(0,10), c(27,10), c(28,10), c(100,30), c(300,40),
//                 c(612,49), c(613,49), c(1,49)))
//   cat(sprintf("{%s, %s, %s},\n", vn[1], vn[2], f(psignrank(vn[1], vn[2]))))
TEST(PosthocDistributions, SignedRankAgainstPsignrank) {
    const std::vector<std::vector<double>> rows = {
        {0, 1, 0.5},
        {3, 5, 0.15625},
        {7, 5, 0.5},
        {0, 10, 0.0009765625},
        {27, 10, 0.5},
        {28, 10, 0.5390625},
        {100, 30, 0.0026913899928331384},
        {300, 40, 0.071174259790495853},
        {612, 49, 0.50000000000000011},
        {613, 49, 0.50393210664099541},
        {1, 49, 3.5527136788005049e-15},
    };
    Worst worst;
    for (const auto& r : rows) {
        const SignedRankDistribution v(static_cast<int>(r[1]));
        worst.see(v.lowerTail(r[0]), r[2], "psignrank" + at(r[0], r[1]));
    }
    EXPECT_LE(worst.error, 1e-14) << worst.row;
    // Two-sided as wilcox.test: 2 P(V >= v) above the centre, 2 P(V <= v) below.
    const SignedRankDistribution ten(10);
    EXPECT_DOUBLE_EQ(ten.twoSided(0), 2 * 0.0009765625);
    EXPECT_DOUBLE_EQ(ten.twoSided(55), 2 * 0.0009765625);
    EXPECT_EQ(ten.twoSided(27.5), 1);
}

// P(|R_i - R_j| >= d) for k groups in b blocks without ties, counted: every
// block's two ranks are one of the k(k - 1) ordered pairs of different
// values, all equally likely.
//
// The counts of D over all blocks, by enumerating every combination of the
// blocks' pairs while there are few, else by convolving the exact integer
// counts of one block (both in 64 bits, so (k(k - 1))^b < 2^64).
std::vector<std::uint64_t> countsOfD(int k, int b) {
    const int reach = b * (k - 1);
    std::vector<std::uint64_t> counts(static_cast<std::size_t>(2 * reach + 1), 0);
    const std::uint64_t pairs = static_cast<std::uint64_t>(k) * static_cast<std::uint64_t>(k - 1);
    std::uint64_t all = 1;
    for (int i = 0; i < b; ++i) all *= pairs;
    if (all <= 2000000) {
        for (std::uint64_t code = 0; code < all; ++code) {
            int d = 0;
            std::uint64_t rest = code;
            for (int block = 0; block < b; ++block) {
                const auto pair = static_cast<int>(rest % pairs);
                rest /= pairs;
                const int first = pair / (k - 1);
                int second = pair % (k - 1);
                if (second >= first) ++second;  // the other rank, never the same
                d += first - second;
            }
            ++counts[static_cast<std::size_t>(d + reach)];
        }
        return counts;
    }
    counts[static_cast<std::size_t>(reach)] = 1;
    for (int block = 0; block < b; ++block) {
        std::vector<std::uint64_t> next(counts.size(), 0);
        for (int x = 0; x <= 2 * reach; ++x) {
            if (counts[static_cast<std::size_t>(x)] == 0) continue;
            for (int d = 1 - k; d <= k - 1; ++d)
                if (d != 0 && x + d >= 0 && x + d <= 2 * reach)
                    next[static_cast<std::size_t>(x + d)] +=
                        counts[static_cast<std::size_t>(x)] *
                        static_cast<std::uint64_t>(k - std::abs(d));
        }
        counts = std::move(next);
    }
    return counts;
}

TEST(PosthocDistributions, RankSumDifferenceAgainstCounts) {
    // (k, b): enumerated (6^4, 12^3, 20^4, 2^20 pair choices), then convolved
    const int cases[][2] = {{3, 4}, {4, 3}, {5, 4}, {2, 20}, {10, 9}, {6, 12}, {30, 6}, {2, 60}};
    for (const auto& [k, b] : cases) {
        const std::vector<std::uint64_t> counts = countsOfD(k, b);
        const int reach = b * (k - 1);
        const long double all = std::pow(static_cast<long double>(k) * (k - 1), b);
        const RankSumDifferenceDistribution dist(k, b);
        Worst worst;
        std::uint64_t beyond = 0;  // the count of D >= d
        for (int d = reach; d >= 1; --d) {
            beyond += counts[static_cast<std::size_t>(d + reach)];
            const auto want = static_cast<double>(2 * static_cast<long double>(beyond) / all);
            worst.see(dist.twoSided(d), want,
                      "(k, b, d) = " + at(k, b) + " d " + std::to_string(d));
            // A difference of tied rank sums between d - 1 and d counts as d.
            if (d > 1) {
                EXPECT_EQ(dist.twoSided(d - 0.5), dist.twoSided(d));
            }
        }
        EXPECT_LE(worst.error, 1e-13) << worst.row;
        EXPECT_EQ(dist.twoSided(0), 1);
        EXPECT_EQ(dist.twoSided(reach + 1), 0);
    }
}

}  // namespace
}  // namespace rankora::stats
