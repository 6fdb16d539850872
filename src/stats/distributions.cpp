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

}  // namespace rankora::stats
