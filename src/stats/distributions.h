#pragma once

// Upper tails of Student's t, F and chi-square to nearly full double
// precision, for the analysis details (the unrounded p of the F form, pairwise p-values, the
// chi-square form of the statistic), and the distributions of the comparisons
// after a rank test (the normal, the range of normals, the binomial with
// p = 1/2, the signed-rank statistic, the difference of two rank sums). See
// distributions.cpp for methods, sources and accuracy.
//
// These are not the routines of statfuncs.h: those give the program's
// reported digits by a fixed method (a continued fraction stopped at a
// relative change of 3e-7), so that every report reads the same on every
// machine. These aim at the exact value.
//
// Arguments outside the domain throw rankora::Error; inside it the results are
// finite and within [0, 1]. Results below the smallest double are 0.
#include <cstdint>
#include <vector>

namespace rankora::stats {

// ln B(a, b) for a, b > 0.
double logBeta(double a, double b);

// The regularized incomplete beta function I_x(a, b) and its complement
// 1 - I_x(a, b). y = 1 - x is given by the caller, computed without the
// subtraction where x is near 1, so that neither tail loses digits.
struct BetaTails {
    double lower;  // I_x(a, b)
    double upper;  // 1 - I_x(a, b)
};
BetaTails incompleteBeta(double a, double b, double x, double y);

// The regularized incomplete gamma functions P(a, x) and Q(a, x) = 1 - P(a, x).
struct GammaTails {
    double lower;  // P(a, x)
    double upper;  // Q(a, x)
};
GammaTails incompleteGamma(double a, double x);

// P(|T| >= |t|) for Student's t with df > 0 degrees of freedom.
double studentTwoSided(double t, double df);

// The t >= 0 whose two-sided tail P(|T| >= t) for Student's t with df > 0
// degrees of freedom is p, 0 < p <= 1: R's qt(1 - p/2, df), to a few units in
// the last place of the tail studentTwoSided() gives. Found from
// studentTwoSided() itself, so that t and the tail it has agree.
double studentTwoSidedQuantile(double p, double df);

// P(F' >= f) for F' with the F(df1, df2) distribution; 1 for f <= 0.
double fUpperTail(double f, double df1, double df2);

// P(X >= x) for X with the chi-square distribution of df > 0 degrees of
// freedom; 1 for x <= 0.
double chiSquareUpperTail(double x, double df);

// --- the normal distribution, the range of normals, the binomial ---------------
// For the comparisons after a rank test: Dunn's z, Nemenyi's studentized
// range, the sign test and the signed-rank test.

// P(Z >= z) for a standard normal Z; accurate in both tails.
double normalUpperTail(double z);
// P(|Z| >= |z|): R's 2 * pnorm(-abs(z)).
double normalTwoSided(double z);
// The z with P(Z >= z) = p, 0 < p < 1: R's qnorm(p, lower.tail = FALSE), to a
// few units in the last place of the tail normalUpperTail() gives.
double normalUpperQuantile(double p);

// The range W of `groups` >= 2 independent standard normals: the studentized
// range with infinitely many degrees of freedom. P(W >= w), R's
// ptukey(w, groups, Inf, lower.tail = FALSE), and P(W < w), its lower tail;
// 1 and 0 for w <= 0. Each one numerical integral, some tens of microseconds.
double rangeUpperTail(double w, int groups);
double rangeLowerTail(double w, int groups);
// The w with P(W >= w) = p, 0 < p < 1: R's qtukey(1 - p, groups, Inf), to
// about 1e-13 relative (R's own qtukey stops at four decimals).
double rangeUpperQuantile(double p, int groups);

// rangeUpperTail() for many arguments in [0, wMax]: built once from the
// integral at the Chebyshev points of short intervals (the logarithm of the
// tail is smooth and nearly quadratic), then about 0.1 microseconds a value,
// within about 1e-13 relative of rangeUpperTail(). For the p-values of every
// pair of many groups.
class RangeUpperTailTable {
  public:
    RangeUpperTailTable(int groups, double wMax);
    double operator()(double w) const;
    double wMax() const { return wMax_; }

  private:
    int groups_;
    double wMax_;
    double width_;                 // of one interval
    std::vector<double> logTail_;  // kNodes values of ln P(W >= w) an interval
    std::vector<bool> direct_;     // intervals whose tail leaves the doubles
};

// Binomial(n, 1/2) with n >= 1 and 0 <= x <= n: the two-sided p of R's
// binom.test(x, n) (p = 1/2), that is min(1, 2 P(X <= min(x, n - x))), and 1
// for x = n/2.
double binomialHalfTwoSided(std::int64_t x, std::int64_t n);

// The exact null distribution of the difference D = R_i - R_j of two rank
// sums of a Friedman layout without ties (Eisinga, Heskes, Pelzer & Te
// Grotenhuis, Exact p-values for pairwise comparison of Friedman rank sums,
// BMC Bioinformatics 18:68, 2017): in each of `blocks` blocks the two ranks
// are two different values of a random order of 1 … groups, so the block's
// difference d has P(d) = (groups - |d|) / (groups (groups - 1)) for
// 1 <= |d| <= groups - 1, and D is the sum of `blocks` of them. Built by
// adding one block at a time, O(blocks² × groups) at most (the reach of D is
// cut where its probabilities fall below 1e-300, about 37 standard deviations
// out, which bounds the work by O(blocks^1.5 × groups) for many blocks).
class RankSumDifferenceDistribution {
  public:
    RankSumDifferenceDistribution(int groups, int blocks);
    // P(|D| >= |d|); for a d between two integers (rank sums of tied data
    // are multiples of 1/2), P(|D| >= ceil |d|). 1 for d = 0, 0 beyond the
    // reach.
    double twoSided(double d) const;

  private:
    std::vector<double> upper_;  // P(D >= x), x = 0 … the reach
};

// The exact null distribution of Wilcoxon's signed-rank statistic V (the sum
// of the ranks of the positive differences among n without ties or zeros),
// R's psignrank: every one of the 2^n sign patterns equally likely. Built in
// O(n³) time and O(n²) room, so n is at most kMost; up to n = 49, where
// wilcox.test uses it, every probability and tail is exact in doubles.
class SignedRankDistribution {
  public:
    static constexpr int kMost = 400;
    explicit SignedRankDistribution(int n);
    int n() const { return n_; }
    // P(V <= v); 0 below 0, 1 from n(n + 1)/2 on.
    double lowerTail(double v) const;
    // The two-sided p of wilcox.test(exact = TRUE) for an observed V:
    // min(1, 2 P(V >= v)) when v > n(n + 1)/4, else min(1, 2 P(V <= v)).
    double twoSided(double v) const;

  private:
    int n_;
    std::vector<double> cumulative_;  // P(V <= v), v = 0 ... n(n + 1)/2
};

}  // namespace rankora::stats
