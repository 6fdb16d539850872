// Upper tails of t, F and chi-square to nearly full double precision.
//
// Stirling's correction: mu(x) = ln Gamma(x) - ((x - 1/2) ln x - x + ln sqrt(2 pi)),
//   by its asymptotic series in the Bernoulli numbers (Abramowitz & Stegun
//   6.1.40) to the term in x^-15, used from x = 8 on (truncation below 1e-16
//   absolute there, below 1e-18 from x = 10 on).
//
// ln B(a, b): as R's nmath lbeta.c does, with mu for the large arguments, so
//   that the large terms of ln Gamma cancel on paper and not in the floating
//   point: for a, b >= 10 entirely from mu, log and log1p; for only the larger
//   one >= 10 with ln Gamma of the smaller one; else from logGamma (std::lgamma,
//   without its global sign, so safe on several threads).
//
// I_x(a, b) = x^a y^b / (a B(a, b)) * K, K the continued fraction of
//   Numerical Recipes (3rd ed., 6.4, betacf) evaluated by the modified Lentz
//   method (Lentz 1976; Thompson & Barnett 1986) to a relative change below
//   1e-15, taken for I_x(a, b) below x = (a + 1)/(a + b + 2) and for
//   I_y(b, a) = 1 - I_x(a, b) above it, so the fraction converges and the tail
//   it gives is the smaller one or near it. The front factor x^a y^b / B(a, b)
//   is, for a, b >= 8, the form of DiDonato & Morris (ACM TOMS 708, 1992,
//   brcomp) through lambda = a - (a + b) x and rlog1(u) = u - ln(1 + u), free of
//   the cancellation of a ln x against ln B(a, b) for large a and b; else
//   exp(a ln x + b ln y - ln B(a, b)) with ln x taken as log1p(-y) near x = 1.
//
// P(a, x) and Q(a, x): the series (x < a + 1) and the continued fraction by
//   Lentz's method (x >= a + 1) of Numerical Recipes (3rd ed., 6.2, gser and
//   gcf), to a relative change below 1e-15. The front factor x^a e^-x / Gamma(a)
//   is, for a >= 10, Loader's saddle-point form (C. Loader, Fast and accurate
//   computation of binomial probabilities, 2000; R's dpois_raw): a
//   exp(-mu(a) - bd0(a, x)) / sqrt(2 pi a), bd0(a, x) = a ln(a/x) + x - a by
//   its series where a and x are close.
//
// I_x(a, b) for a >= 15, b <= 1 and x near 1 (Student's t with more than 30
//   degrees of freedom): there the odd steps of the fraction nearly cancel and
//   it loses digits, so the asymptotic expansion of DiDonato & Morris (TOMS
//   708, bgrat, after Temme) in incomplete gamma functions is used instead,
//   where TOMS 708 uses it.
//
// Accuracy, checked against R 4.2 (pbeta, pt, pf, pchisq, pgamma, lbeta; see
// tests/stats/distributions_test.cpp): relative error below 1e-11 over the
// tested range (parameters from 0.5 to 1e7, tails down to 1e-300), mostly a
// few units in the 15th digit; the largest errors, about 5e-12, are those of
// F with both degrees of freedom large near the centre, where the fraction's
// odd steps cancel too. The fractions take O(sqrt(max(a, b))) rounds near the
// centre of the distribution and a handful in the tails.
#include "stats/distributions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/error.h"
#include "stats/loggamma.h"

namespace rankora::stats {

namespace {

constexpr double kLnSqrt2Pi = 0.918938533204672741780329736406;  // ln sqrt(2 pi)
constexpr double kSqrt2Pi = 2.50662827463100050241576528481;
constexpr double kTolerance = 1e-15;
constexpr double kTiny = 1e-300;  // keeps Lentz's quotients away from 0

// Stirling's correction mu(x), x >= 8.
double stirlingCorrection(double x) {
    const double x2 = 1 / (x * x);
    return (1.0 / 12 - x2 * (1.0 / 360 -
                             x2 * (1.0 / 1260 -
                                   x2 * (1.0 / 1680 -
                                         x2 * (1.0 / 1188 -
                                               x2 * (691.0 / 360360 -
                                                     x2 * (1.0 / 156 - x2 * 3617.0 / 122400))))))) /
           x;
}

// u - ln(1 + u), u > -1, without the cancellation of the two near u = 0:
// with r = u/(2 + u), ln(1 + u) = 2 atanh(r), so u - ln(1 + u) = r u - 2(r^3/3 + r^5/5 + ...).
double rlog1(double u) {
    if (std::fabs(u) > 0.1) return u - std::log1p(u);
    const double r = u / (2 + u);
    const double r2 = r * r;
    double power = r2;
    double series = 0;
    for (int n = 3;; n += 2) {
        const double term = power / n;
        series += term;
        if (term <= 1e-18 * series) break;
        power *= r2;
    }
    return r * u - 2 * r * series;
}

// a ln(a/x) + x - a, the deviance term of Loader's form.
double bd0(double a, double x) {
    if (std::fabs(a - x) < 0.1 * (a + x)) {
        double v = (a - x) / (a + x);
        double s = (a - x) * v;
        double ej = 2 * a * v;
        v *= v;
        for (int j = 1; j < 1000; ++j) {
            ej *= v;
            const double next = s + ej / (2 * j + 1);
            if (next == s) return next;
            s = next;
        }
        return s;
    }
    return a * std::log(a / x) + x - a;
}

// x^a y^b / B(a, b), y = 1 - x.
double betaFront(double a, double b, double x, double y) {
    if (x == 0 || y == 0) return 0;
    if (a >= 8 && b >= 8) {
        const double n = a + b;
        const double x0 = a / n;
        const double lambda = a <= b ? a - n * x : n * y - b;
        const double e = a * rlog1(-lambda / a) + b * rlog1(lambda / b);
        const double corr = stirlingCorrection(a) + stirlingCorrection(b) - stirlingCorrection(n);
        return std::exp(-e - corr) * std::sqrt(b * x0) / kSqrt2Pi;
    }
    const double lnx = x <= 0.5 ? std::log(x) : std::log1p(-y);
    const double lny = y <= 0.5 ? std::log(y) : std::log1p(-x);
    return std::exp(a * lnx + b * lny - logBeta(a, b));
}

int roundLimit(double a, double b) {
    return 1000 + static_cast<int>(std::min(20 * std::sqrt(std::max(a, b)), 1e7));
}

// The continued fraction K of I_x(a, b) = x^a y^b / (a B(a, b)) K.
double betaFraction(double a, double b, double x) {
    const double qab = a + b;
    const double qap = a + 1;
    const double qam = a - 1;
    double c = 1;
    double d = 1 - qab * x / qap;
    if (std::fabs(d) < kTiny) d = kTiny;
    d = 1 / d;
    double h = d;
    const int limit = roundLimit(a, b);
    for (int m = 1; m <= limit; ++m) {
        const double em = m;
        const double m2 = 2 * em;
        double aa = em * (b - em) * x / ((qam + m2) * (a + m2));
        d = 1 + aa * d;
        if (std::fabs(d) < kTiny) d = kTiny;
        c = 1 + aa / c;
        if (std::fabs(c) < kTiny) c = kTiny;
        d = 1 / d;
        h *= d * c;
        aa = -(a + em) * (qab + em) * x / ((a + m2) * (qap + m2));
        d = 1 + aa * d;
        if (std::fabs(d) < kTiny) d = kTiny;
        c = 1 + aa / c;
        if (std::fabs(c) < kTiny) c = kTiny;
        d = 1 / d;
        const double del = d * c;
        h *= del;
        if (std::fabs(del - 1) < kTolerance) break;
    }
    return h;
}

// x^a e^-x / Gamma(a).
double gammaFront(double a, double x) {
    if (x == 0) return 0;
    if (a < 10) return std::exp(a * std::log(x) - x - logGamma(a));
    return a * std::exp(-stirlingCorrection(a) - bd0(a, x)) / (kSqrt2Pi * std::sqrt(a));
}

// P(a, x) = x^a e^-x / Gamma(a) * sum_{n >= 0} x^n / (a (a + 1) ... (a + n)).
double gammaSeries(double a, double x) {
    const int limit = roundLimit(a, x);
    double term = 1 / a;
    double sum = term;
    for (int n = 1; n <= limit; ++n) {
        term *= x / (a + n);
        sum += term;
        if (term < sum * kTolerance) break;
    }
    return sum;
}

// Q(a, x) = x^a e^-x / Gamma(a) * H, H the continued fraction of the upper
// incomplete gamma function, for x >= a + 1.
double gammaFraction(double a, double x) {
    const int limit = roundLimit(a, x);
    double bb = x + 1 - a;
    double c = 1 / kTiny;
    double d = 1 / bb;
    double h = d;
    for (int i = 1; i <= limit; ++i) {
        const double an = -i * (i - a);
        bb += 2;
        d = an * d + bb;
        if (std::fabs(d) < kTiny) d = kTiny;
        c = bb + an / c;
        if (std::fabs(c) < kTiny) c = kTiny;
        d = 1 / d;
        const double del = d * c;
        h *= del;
        if (std::fabs(del - 1) < kTolerance) break;
    }
    return h;
}

// ln(Gamma(a) / Gamma(a + b)) for a >= 8.
double logGammaRatio(double a, double b) {
    return (a - 0.5) * std::log1p(-b / (a + b)) - b * std::log(a + b) + b + stirlingCorrection(a) -
           stirlingCorrection(a + b);
}

// I_x(a, b) for a >= 15 and b <= 1 with x near 1, by the asymptotic expansion
// of DiDonato & Morris (TOMS 708, bgrat; Temme's expansion in incomplete gamma
// functions): there the continued fraction loses digits, each of its odd
// steps nearly cancelling.
double largeSmallBeta(double a, double b, double x, double y) {
    const double bm1 = b - 1;
    const double nu = a + bm1 * 0.5;
    const double lnx = y > 0.375 ? std::log(x) : std::log1p(-y);
    const double z = -nu * lnx;
    // u = e^-z z^b / Gamma(b) * Gamma(a + b) / (Gamma(a) nu^b)
    const double logU = b * std::log(z) - z - logGamma(b) - logGammaRatio(a, b) - b * std::log(nu);
    // J_0 = Q(b, z) / (e^-z z^b / Gamma(b))
    double j = z >= b + 1 ? gammaFraction(b, z)
                          : (1 - gammaFront(b, z) * gammaSeries(b, z)) / gammaFront(b, z);
    const double v = 0.25 / (nu * nu);
    const double t2 = 0.25 * lnx * lnx;
    double sum = j;
    double t = 1;
    double cn = 1;
    double n2 = 0;
    double c[30];
    double d[30];
    for (int n = 1; n <= 30; ++n) {
        const double bp2n = b + n2;
        j = (bp2n * (bp2n + 1) * j + (z + bp2n + 1) * t) * v;
        n2 += 2;
        t *= t2;
        cn /= n2 * (n2 + 1);
        c[n - 1] = cn;
        double s = 0;
        double coef = b - n;
        for (int i = 1; i < n; ++i) {
            s += coef * c[i - 1] * d[n - 1 - i];
            coef += b;
        }
        d[n - 1] = bm1 * cn + s / n;
        const double dj = d[n - 1] * j;
        sum += dj;
        if (std::fabs(dj) <= kTolerance * sum) break;
    }
    return std::exp(logU) * sum;
}

// Where the expansion serves: the small parameter's variable below 0.29, and
// not so small that the fraction converges at once (TOMS 708's choice).
bool expansionServes(double large, double small, double smallSide) {
    return small <= 1 && large >= 15 && smallSide < 0.29 &&
           !(smallSide < 0.1 && std::pow(smallSide * large, small) <= 0.7);
}

// Beyond this |t| the square of t is not formed: it could overflow.
constexpr double kHugeT = 1e150;

// The density of Student's t with df degrees of freedom at t.
double studentDensity(double t, double df) {
    const double a = std::fabs(t);
    // ln(1 + t²/df); for a huge t the 1 is far below the last digit.
    const double lnz = a > kHugeT ? 2 * std::log(a) - std::log(df) : std::log1p(a * a / df);
    return std::exp(-(df + 1) / 2 * lnz - logBeta(df / 2, 0.5)) / std::sqrt(df);
}

[[noreturn]] void domainError(const char* what) {
    throw Error(std::string("Distribution function called outside its domain: ") + what);
}

}  // namespace

double logBeta(double a, double b) {
    if (!(a > 0 && b > 0)) domainError("ln B(a, b) needs a, b > 0");
    const double p = std::min(a, b);
    const double q = std::max(a, b);
    if (p >= 10) {
        const double corr =
            stirlingCorrection(p) + stirlingCorrection(q) - stirlingCorrection(p + q);
        return -0.5 * std::log(q) + kLnSqrt2Pi + corr + (p - 0.5) * std::log(p / (p + q)) +
               q * std::log1p(-p / (p + q));
    }
    if (q >= 10) {
        const double corr = stirlingCorrection(q) - stirlingCorrection(p + q);
        return logGamma(p) + corr + p - p * std::log(p + q) + (q - 0.5) * std::log1p(-p / (p + q));
    }
    return logGamma(p) + logGamma(q) - logGamma(p + q);
}

BetaTails incompleteBeta(double a, double b, double x, double y) {
    if (!(a > 0 && b > 0)) domainError("I_x(a, b) needs a, b > 0");
    if (!(x >= 0 && y >= 0 && x <= 1 && y <= 1 && std::fabs(x + y - 1) <= 1e-12))
        domainError("I_x(a, b) needs 0 <= x <= 1 and y = 1 - x");
    if (x == 0) return {0, 1};
    if (y == 0) return {1, 0};
    if (expansionServes(a, b, y)) {
        const double lower = largeSmallBeta(a, b, x, y);
        return {lower, 1 - lower};
    }
    if (expansionServes(b, a, x)) {
        const double upper = largeSmallBeta(b, a, y, x);
        return {1 - upper, upper};
    }
    const double front = betaFront(a, b, x, y);
    if (x * (a + b + 2) < a + 1) {
        const double lower = front * betaFraction(a, b, x) / a;
        return {lower, 1 - lower};
    }
    const double upper = front * betaFraction(b, a, y) / b;
    return {1 - upper, upper};
}

GammaTails incompleteGamma(double a, double x) {
    if (!(a > 0)) domainError("P(a, x) needs a > 0");
    if (!(x >= 0)) domainError("P(a, x) needs x >= 0");
    if (x == 0) return {0, 1};
    if (std::isinf(x)) return {1, 0};
    const double front = gammaFront(a, x);
    if (x < a + 1) {
        const double lower = front * gammaSeries(a, x);
        return {lower, 1 - lower};
    }
    const double upper = front * gammaFraction(a, x);
    return {1 - upper, upper};
}

double studentTwoSided(double t, double df) {
    if (!(df > 0)) domainError("Student's t needs df > 0");
    if (std::isnan(t)) domainError("Student's t needs a number");
    const double a = std::fabs(t);
    if (a == 0) return 1;
    if (std::isinf(a)) return 0;
    // P(|T| >= t) = I_x(df/2, 1/2), x = df/(df + t^2). For a huge t, x is
    // df/t², below 1e-300 unless df is too, and I_x(a, b) is x^a/(a B(a, b)) to
    // the last digit; in logarithms, since x itself may be below every double.
    if (a > kHugeT) {
        const double half = df / 2;
        const double lnx = std::log(df) - 2 * std::log(a);
        if (lnx < -690) return std::exp(half * lnx - std::log(half) - logBeta(half, 0.5));
        const double x = std::exp(lnx);
        return incompleteBeta(half, 0.5, x, 1 - x).lower;
    }
    const double tt = a * a;
    const double x = df / (df + tt);
    const double y = tt / (df + tt);
    return incompleteBeta(df / 2, 0.5, x, y).lower;
}

double studentTwoSidedQuantile(double p, double df) {
    if (!(df > 0)) domainError("the quantile of Student's t needs df > 0");
    if (!(p > 0 && p <= 1)) domainError("the quantile of Student's t needs 0 < p <= 1");
    constexpr double kLargest = std::numeric_limits<double>::max();
    if (p == 1) return 0;
    // A bracket [lo, hi] with P(lo) >= p > P(hi), by doubling from 1.
    double lo = 0;
    double hi = 1;
    while (studentTwoSided(hi, df) >= p) {
        if (hi > kLargest / 2) return kLargest;  // p below the tail of every double
        lo = hi;
        hi *= 2;
    }
    // Newton's method on ln P(t) - ln p, which is nearly straight in the tails
    // where P itself bends sharply. A step that would leave the bracket halves
    // it instead (geometrically once lo > 0, for a bracket over decades).
    const double lnp = std::log(p);
    constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
    double t = lo > 0 ? std::sqrt(lo) * std::sqrt(hi) : hi / 2;
    for (int round = 0; round < 2000; ++round) {
        const double q = studentTwoSided(t, df);
        if (q == p) return t;
        (q > p ? lo : hi) = t;
        const double density = q > 0 ? studentDensity(t, df) : 0;
        double next = density > 0 ? t + (std::log(q) - lnp) * (q / (2 * density)) : hi;
        if (!(next > lo && next < hi))
            next = lo > 0 && hi > 2 * lo ? std::sqrt(lo) * std::sqrt(hi) : lo + (hi - lo) / 2;
        if (std::fabs(next - t) <= 4 * kEpsilon * t) return next;
        if (next <= lo || next >= hi) return t;  // the bracket is down to neighbouring doubles
        t = next;
    }
    return t;
}

double fUpperTail(double f, double df1, double df2) {
    if (!(df1 > 0 && df2 > 0)) domainError("F needs df1, df2 > 0");
    if (std::isnan(f)) domainError("F needs a number");
    if (f <= 0) return 1;
    if (std::isinf(f)) return 0;
    // df1 F/(df1 F + df2) has the Beta(df1/2, df2/2) distribution.
    const double m = df1 * f;
    return incompleteBeta(df1 / 2, df2 / 2, m / (m + df2), df2 / (m + df2)).upper;
}

double chiSquareUpperTail(double x, double df) {
    if (!(df > 0)) domainError("chi-square needs df > 0");
    if (std::isnan(x)) domainError("chi-square needs a number");
    if (x <= 0) return 1;
    return incompleteGamma(df / 2, x / 2).upper;
}

// ---- the normal distribution, the range of normals, the binomial ------------
//
// Normal tails: 0.5 erfc(z/sqrt 2) from the C library, whose erfc keeps its
//   relative accuracy in the upper tail (glibc: within an ulp or two); the
//   quantile by Newton's method on ln Q(z) from the start of Abramowitz &
//   Stegun 26.2.23 (error below 4.5e-4), to a few ulps in four or five steps.
//
// The range W of k standard normals (the studentized range of k means with
//   infinite degrees of freedom; Hartley 1942, Pearson & Hartley's tables, the
//   outer integral of Copenhaver & Holland 1988):
//
//       P(W < w)  = k ∫ φ(z) [Φ(z) - Φ(z - w)]^(k-1) dz,
//       P(W >= w) = k ∫ φ(z) {Φ(z)^(k-1) - [Φ(z) - Φ(z - w)]^(k-1)} dz.
//
//   Both integrands are positive, and each tail is integrated as itself, so
//   neither is the small difference of two numbers near 1: the bracket of the
//   upper tail is Φ(z)^(k-1) (1 - (1 - c)^(k-1)), c = Φ(z - w)/Φ(z), formed
//   with expm1 and log1p, and Φ(z) - Φ(z - w) is a difference of the smaller
//   tails. Each integrand has a single peak (found on a grid of step 1/2
//   from z = -9 to 9 + w/2, then by golden-section search); the integral
//   runs out from it on both sides until the integrand is below 1e-18 of the
//   peak, by 20-point Gauss-Legendre on intervals of three widths of the
//   peak (from the curvature of its logarithm; at most 1/2), which leaves
//   the rule's error below the rounding. Checked against the closed form for
//   k = 2 (P(W >= w) = erfc(w/2)) and against the same integrals summed by R
//   on a grid of step 1e-5: relative error below 1e-12, mostly about 1e-15
//   (tests/stats/posthoc_distributions_test.cpp). R's own ptukey is off by
//   up to 1e-6 relative near the centre for large k and by 1e-2 in the far
//   tail (ptukey(10, 2, Inf, lower.tail = FALSE) is 1.553e-12, erfc(5) is
//   1.537e-12). About 25 microseconds a tail (k = 1000).
//
// The difference of two rank sums: see RankSumDifferenceDistribution in the
//   header; checked against exact counts (enumerated, or convolved in 64-bit
//   integers) to 1e-15 relative.
//
// Binomial(n, 1/2): P(X <= x) = I_{1/2}(n - x, x + 1), the incomplete beta
//   function above.
//
// The signed-rank distribution: the number of subsets of {1, …, n} with sum v
//   by the recursion over n, kept as probabilities (each step halves a sum of
//   two of them, exact while the counts fit in 53 bits: n <= 49 and beyond).

namespace {

constexpr double kSqrt1_2 = 0.707106781186547524400844362104849;  // 1/sqrt(2)
constexpr double kLnSqrt2PiRange = 0.918938533204672741780329736406;

double upperNormal(double z) {
    return 0.5 * std::erfc(z * kSqrt1_2);
}
double normalDensity(double z) {
    return std::exp(-0.5 * z * z - kLnSqrt2PiRange);
}

// The nodes and weights of n-point Gauss-Legendre on [-1, 1], by Newton's
// method on the Legendre polynomial from the usual cosine starts.
struct GaussLegendre {
    static constexpr int kPoints = 20;
    double node[kPoints];
    double weight[kPoints];
    GaussLegendre() {
        const int n = kPoints;
        for (int i = 0; i < (n + 1) / 2; ++i) {
            double x = std::cos(3.14159265358979323846 * (i + 0.75) / (n + 0.5));
            double dp = 0;
            for (int round = 0; round < 100; ++round) {
                double p0 = 1, p1 = 0;
                for (int j = 1; j <= n; ++j) {
                    const double p2 = p1;
                    p1 = p0;
                    p0 = ((2.0 * j - 1) * x * p1 - (j - 1.0) * p2) / j;
                }
                dp = n * (x * p0 - p1) / (x * x - 1);
                const double step = p0 / dp;
                x -= step;
                if (std::fabs(step) <= 1e-16) break;
            }
            node[i] = -x;
            node[n - 1 - i] = x;
            weight[i] = weight[n - 1 - i] = 2 / ((1 - x * x) * dp * dp);
        }
    }
};

const GaussLegendre& gaussLegendre() {
    static const GaussLegendre rule;
    return rule;
}

// Both tails of the normal distribution at z from one erfc: the smaller
// one as computed, the larger as 1 less it.
struct NormalTails {
    double lower;  // Φ(z)
    double upper;  // 1 - Φ(z)
    explicit NormalTails(double z) {
        const double small = 0.5 * std::erfc(std::fabs(z) * kSqrt1_2);
        lower = z < 0 ? small : 1 - small;
        upper = z < 0 ? 1 - small : small;
    }
};

// The integrands above at z, for w > 0 (m = k - 1).
double rangeIntegrand(bool upper, double z, double w, double k) {
    const double m = k - 1;
    const NormalTails at(z);
    const NormalTails below(z - w);
    // Φ(z) - Φ(z - w) as a difference of the smaller tails.
    const double inside = z - w >= 0 ? below.upper - at.upper
                          : z <= 0   ? at.lower - below.lower
                                     : 1 - at.upper - below.lower;
    const double front = -0.5 * z * z - kLnSqrt2PiRange;
    if (!upper) return inside > 0 ? k * std::exp(front + m * std::log(inside)) : 0;
    const double a = at.lower;
    const double c = below.lower;
    if (a == 0 || c == 0) return 0;
    const double lnA = z < 0 ? std::log(a) : std::log1p(-at.upper);
    // 1 - (1 - c/a)^m, with ln(1 - c/a) from the interval where c/a is near 1.
    const double ratio = c / a;
    double bracket = 1;
    if (ratio < 0.5)
        bracket = -std::expm1(m * std::log1p(-ratio));
    else if (inside > 0)
        bracket = -std::expm1(m * (std::log(inside) - lnA));
    return k * std::exp(front + m * lnA) * bracket;
}

double rangeIntegral(bool upper, double w, int groups) {
    const auto k = static_cast<double>(groups);
    const auto f = [&](double z) { return rangeIntegrand(upper, z, w, k); };
    // The peak: the best point of a grid of step 1/2, then golden-section
    // search around it (the integrands have a single peak).
    constexpr double kGrid = 0.5;
    const double from = -9;
    const double to = 9 + 0.5 * w;
    double best = from, top = 0;
    for (double z = from; z <= to; z += kGrid) {
        const double v = f(z);
        if (v > top) {
            top = v;
            best = z;
        }
    }
    if (top == 0) return 0;
    constexpr double kGolden = 0.381966011250105152;
    double lo = best - kGrid, hi = best + kGrid;
    double z1 = lo + kGolden * (hi - lo), z2 = hi - kGolden * (hi - lo);
    double f1 = f(z1), f2 = f(z2);
    for (int round = 0; round < 40; ++round) {
        if (f1 < f2) {
            lo = z1;
            z1 = z2;
            f1 = f2;
            z2 = hi - kGolden * (hi - lo);
            f2 = f(z2);
        } else {
            hi = z2;
            z2 = z1;
            f2 = f1;
            z1 = lo + kGolden * (hi - lo);
            f1 = f(z1);
        }
    }
    const double peakAt = f1 > f2 ? z1 : z2;
    const double peak = std::max({f1, f2, top});
    // Its width from the curvature of ln f there: the lower tail's integrand
    // narrows as 1/sqrt(k) where that tail is small. Intervals of up to
    // three widths (at most 1/2) take the 20-point rule to the rounding.
    constexpr double kProbe = 1e-3;
    double width = kGrid;
    const double left = f(peakAt - kProbe), right = f(peakAt + kProbe);
    if (left > 0 && right > 0) {
        const double curvature =
            -(std::log(left) - 2 * std::log(peak) + std::log(right)) / (kProbe * kProbe);
        if (curvature > 0) width = std::min(kGrid, 3 / std::sqrt(curvature));
    }
    // Out from the peak, interval by interval, while the integrand at an
    // interval's far end is above 1e-18 of the peak (where it falls further).
    constexpr double kFloor = 1e-18;
    const GaussLegendre& rule = gaussLegendre();
    const double half = width / 2;
    const auto interval = [&](double start) {
        const double centre = start + half;
        double part = 0;
        for (int j = 0; j < GaussLegendre::kPoints; ++j)
            part += rule.weight[j] * f(centre + half * rule.node[j]);
        return part * half;
    };
    double sum = 0;
    for (double z = peakAt;; z += width) {
        sum += interval(z);
        if (f(z + width) < peak * kFloor || z > to + 40) break;
    }
    for (double z = peakAt - width;; z -= width) {
        sum += interval(z);
        if (f(z) < peak * kFloor || z < from - 40) break;
    }
    return std::min(sum, 1.0);
}

void checkGroups(int groups) {
    if (groups < 2) domainError("the range of normals needs at least two groups");
}

// The Chebyshev points of an interval and barycentric interpolation through
// them (Berrut & Trefethen, SIAM Review 46, 2004): x_j = cos(j pi / n),
// weights (-1)^j, halved at both ends.
constexpr int kChebyshevDegree = 16;
constexpr int kNodes = kChebyshevDegree + 1;

double chebyshevPoint(int j) {
    return std::cos(3.14159265358979323846 * j / kChebyshevDegree);
}

}  // namespace

double normalUpperTail(double z) {
    if (std::isnan(z)) domainError("the normal distribution needs a number");
    return upperNormal(z);
}

double normalTwoSided(double z) {
    if (std::isnan(z)) domainError("the normal distribution needs a number");
    return std::erfc(std::fabs(z) * kSqrt1_2);
}

double normalUpperQuantile(double p) {
    if (!(p > 0 && p < 1)) domainError("the normal quantile needs 0 < p < 1");
    if (p > 0.5) return -normalUpperQuantile(1 - p);  // 1 - p is exact from 0.5 on
    if (p == 0.5) return 0;
    const double t = std::sqrt(-2 * std::log(p));
    double z = t - (2.515517 + t * (0.802853 + t * 0.010328)) /
                       (1 + t * (1.432788 + t * (0.189269 + t * 0.001308)));
    const double lnp = std::log(p);
    constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
    for (int round = 0; round < 50; ++round) {
        const double q = upperNormal(z);
        if (q == 0) break;
        // d ln Q / dz = -φ(z)/Q(z)
        const double step = (std::log(q) - lnp) * q / normalDensity(z);
        z += step;
        if (std::fabs(step) <= 4 * kEpsilon * std::fabs(z)) break;
    }
    return z;
}

double rangeUpperTail(double w, int groups) {
    checkGroups(groups);
    if (std::isnan(w)) domainError("the range of normals needs a number");
    if (w <= 0) return 1;
    if (std::isinf(w)) return 0;
    return rangeIntegral(true, w, groups);
}

double rangeLowerTail(double w, int groups) {
    checkGroups(groups);
    if (std::isnan(w)) domainError("the range of normals needs a number");
    if (w <= 0) return 0;
    if (std::isinf(w)) return 1;
    return rangeIntegral(false, w, groups);
}

double rangeUpperQuantile(double p, int groups) {
    checkGroups(groups);
    if (!(p > 0 && p < 1)) domainError("the quantile of the range of normals needs 0 < p < 1");
    // A bracket [lo, hi] with P(W >= lo) >= p > P(W >= hi), then the secant
    // on ln P(W >= w) - ln p, which is nearly straight, bisecting when a step
    // would leave the bracket or gain too little (the Illinois rule's effect).
    double lo = 0, hi = 1;
    double gLo = -std::log(p);
    double gHi = std::log(rangeUpperTail(hi, groups)) - std::log(p);
    while (gHi >= 0) {
        lo = hi;
        gLo = gHi;
        hi *= 2;
        if (hi > 1e3) return hi;  // p below every tail a double holds
        const double tail = rangeUpperTail(hi, groups);
        gHi = tail > 0 ? std::log(tail) - std::log(p) : -1e300;
    }
    constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
    int side = 0;
    for (int round = 0; round < 200 && hi - lo > 4 * kEpsilon * hi; ++round) {
        double w = lo + (hi - lo) * gLo / (gLo - gHi);
        if (!(w > lo && w < hi)) w = lo + (hi - lo) / 2;
        const double tail = rangeUpperTail(w, groups);
        const double g = tail > 0 ? std::log(tail) - std::log(p) : -1e300;
        if (g == 0) return w;
        if (g > 0) {
            lo = w;
            gLo = g;
            if (side == 1) gHi /= 2;
            side = 1;
        } else {
            hi = w;
            gHi = g;
            if (side == -1) gLo /= 2;
            side = -1;
        }
    }
    return lo + (hi - lo) / 2;
}

RangeUpperTailTable::RangeUpperTailTable(int groups, double wMax) : groups_(groups) {
    checkGroups(groups);
    if (!(wMax >= 0 && std::isfinite(wMax))) domainError("the table of the range needs wMax >= 0");
    width_ = 0.5;
    const auto intervals = std::max(1, static_cast<int>(std::ceil(wMax / width_)));
    wMax_ = intervals * width_;
    logTail_.resize(static_cast<std::size_t>(intervals) * kNodes);
    direct_.assign(static_cast<std::size_t>(intervals), false);
    for (int i = 0; i < intervals; ++i)
        for (int j = 0; j < kNodes; ++j) {
            const double w = width_ * (i + 0.5 + 0.5 * chebyshevPoint(j));
            const double tail = rangeUpperTail(w, groups);
            // Where the tail leaves the doubles the logarithm is not smooth
            // any more: such an interval is left to the integral.
            if (tail < 1e-290) direct_[static_cast<std::size_t>(i)] = true;
            logTail_[static_cast<std::size_t>(i) * kNodes + static_cast<std::size_t>(j)] =
                tail > 0 ? std::log(tail) : 0;
        }
}

double RangeUpperTailTable::operator()(double w) const {
    if (!(w > 0)) return 1;
    if (w > wMax_) return rangeUpperTail(w, groups_);
    const auto i = std::min(static_cast<std::size_t>(w / width_), direct_.size() - 1);
    if (direct_[i]) return rangeUpperTail(w, groups_);
    const double x = 2 * (w / width_ - static_cast<double>(i)) - 1;
    const double* values = &logTail_[i * kNodes];
    double numerator = 0, denominator = 0;
    for (int j = 0; j < kNodes; ++j) {
        const double d = x - chebyshevPoint(j);
        if (d == 0) return std::exp(values[j]);
        double weight = (j % 2 == 0 ? 1.0 : -1.0) / d;
        if (j == 0 || j == kChebyshevDegree) weight /= 2;
        numerator += weight * values[j];
        denominator += weight;
    }
    return std::exp(numerator / denominator);
}

double binomialHalfTwoSided(std::int64_t x, std::int64_t n) {
    if (!(n >= 1 && x >= 0 && x <= n)) domainError("the binomial test needs 0 <= x <= n, n >= 1");
    if (2 * x == n) return 1;
    const std::int64_t low = std::min(x, n - x);
    // P(X <= low) = I_{1/2}(n - low, low + 1)
    const double tail =
        incompleteBeta(static_cast<double>(n - low), static_cast<double>(low) + 1, 0.5, 0.5).lower;
    return std::min(1.0, 2 * tail);
}

SignedRankDistribution::SignedRankDistribution(int n) : n_(n) {
    if (n < 0 || n > kMost) domainError("the signed-rank distribution needs 0 <= n <= 400");
    const auto top = static_cast<std::size_t>(n) * static_cast<std::size_t>(n + 1) / 2;
    std::vector<double> p(top + 1, 0.0);
    p[0] = 1;
    std::size_t reach = 0;
    for (std::size_t m = 1; m <= static_cast<std::size_t>(n); ++m) {
        reach += m;
        for (std::size_t v = reach; v >= m; --v) p[v] = 0.5 * (p[v] + p[v - m]);
        for (std::size_t v = std::min(m, reach + 1); v-- > 0;) p[v] *= 0.5;
    }
    cumulative_.resize(top + 1);
    double sum = 0;
    for (std::size_t v = 0; v <= top; ++v) {
        sum += p[v];
        cumulative_[v] = sum;
    }
}

double SignedRankDistribution::lowerTail(double v) const {
    const auto top = static_cast<double>(cumulative_.size() - 1);
    if (v < 0) return 0;
    if (v >= top) return 1;
    return cumulative_[static_cast<std::size_t>(std::floor(v + 1e-7))];
}

double SignedRankDistribution::twoSided(double v) const {
    const auto top = static_cast<double>(cumulative_.size() - 1);
    // P(V >= v) = P(V <= top - v) by the symmetry of V about top/2.
    const double tail = v > top / 2 ? lowerTail(top - v) : lowerTail(v);
    return std::min(1.0, 2 * tail);
}

RankSumDifferenceDistribution::RankSumDifferenceDistribution(int groups, int blocks) {
    if (groups < 2 || blocks < 1)
        domainError("the difference of two rank sums needs two groups and a block");
    const auto k = static_cast<std::ptrdiff_t>(groups);
    constexpr double kNegligible = 1e-300;
    const double pairs = static_cast<double>(groups) * (groups - 1);
    // f[x] = P(D = x) for x = 0 … reach (D is symmetric about 0); one block first.
    std::vector<double> f(static_cast<std::size_t>(k), 0.0);
    for (std::ptrdiff_t x = 1; x < k; ++x)
        f[static_cast<std::size_t>(x)] = static_cast<double>(k - x) / pairs;
    std::ptrdiff_t reach = k - 1;
    std::vector<double> ring, g;
    // Room for the last reach at once: the two buffers take turns, and
    // growing them step by step would map fresh pages for every block.
    // Beyond about 37.5 standard deviations (sqrt(b k(k + 1)/6)) the
    // probabilities are below 1e-300.
    const double most =
        std::min(static_cast<double>(blocks) * static_cast<double>(k - 1),
                 37.5 * std::sqrt(static_cast<double>(blocks) * static_cast<double>(k) *
                                  static_cast<double>(k + 1) / 6) +
                     2 * static_cast<double>(k));
    f.reserve(static_cast<std::size_t>(most) + 2);
    g.reserve(static_cast<std::size_t>(most) + 2);
    for (int block = 1; block < blocks; ++block) {
        // The next block's difference adds to D: P(D' = x) is the sum over
        // |d| < k of (k - |d|) P(D = x - d), less its term for d = 0, over
        // k(k - 1). The weights k - |d| are two boxes of k ones one after
        // the other, so with S(y) = P(D >= y), H(y) = S(y) - S(y + k) =
        // P(y <= D < y + k) and T(y) the sum of H from y on, the sum is
        // T(x - k + 1) - T(x + 1). One pass from the far tail inward makes
        // S, H, T and the new P(D' = x) together; every sum grows from the
        // tail, so a small tail probability is never the difference of two
        // large ones. Index i stands for y = i - (k - 1).
        // S and T are read k places after they are written: rings of k
        // values hold them, so the pass touches little memory besides f and
        // the new probabilities.
        const std::ptrdiff_t next = reach + k - 1;
        ring.assign(2 * static_cast<std::size_t>(k), 0.0);  // S(y + k), T(y + k) at slot y mod k
        g.assign(static_cast<std::size_t>(next) + 1, 0.0);
        double* R = ring.data();
        const double* F = f.data();
        double* G = g.data();
        const auto kk = static_cast<double>(k);
        const double share = 1 / pairs;
        double sNow = 0, tNow = 0;
        std::ptrdiff_t slot = (reach + k - 1) % k;
        for (std::ptrdiff_t y = reach; y >= 1 - k; --y) {
            const std::ptrdiff_t x = y + k - 1;  // index i of y, and the x made
            const double atY = F[y < 0 ? -y : y];
            const double atX = x <= reach ? F[x] : 0.0;
            double* at = R + 2 * slot;
            sNow += atY;
            const double sLater = at[0];
            const double tLater = at[1];
            tNow += sNow - sLater;
            at[0] = sNow;
            at[1] = tNow;
            G[x] = std::max(0.0, (tNow - tLater - kk * atX) * share);
            slot = slot == 0 ? k - 1 : slot - 1;
        }
        while (g.size() > 1 && g.back() < kNegligible) g.pop_back();
        reach = static_cast<std::ptrdiff_t>(g.size()) - 1;
        f.swap(g);
    }
    upper_.assign(static_cast<std::size_t>(reach) + 2, 0.0);
    for (std::size_t x = static_cast<std::size_t>(reach) + 1; x-- > 0;)
        upper_[x] = upper_[x + 1] + f[x];
}

double RankSumDifferenceDistribution::twoSided(double d) const {
    if (std::isnan(d)) domainError("the difference of two rank sums needs a number");
    const double x = std::ceil(std::fabs(d) - 1e-9);
    if (x <= 0) return 1;
    if (x >= static_cast<double>(upper_.size())) return 0;
    return std::min(1.0, 2 * upper_[static_cast<std::size_t>(x)]);
}

}  // namespace rankora::stats
