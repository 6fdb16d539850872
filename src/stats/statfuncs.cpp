// Distribution functions for the Friedman test.
//
// The reports' T2 p-value is defined by these routines, so that a report
// reads the same wherever it is made and stays comparable with reports made
// before; their methods, constants and stopping rules are therefore fixed.
// Do not replace them by more accurate ones (distributions.h has those).
//
// lngamma: Lanczos' approximation with the six-term series (gamma = 5) of
//   Press, Teukolsky, Vetterling, Flannery, Numerical Recipes, ch. 6.1
//   (gammln), with the normalising factor sqrt(2 pi) given as 2.50662827465.
//   Absolute error within about 2.1e-10 for x >= 0.5; lngamma(1) is -3.4e-11.
//
// betacontfrac: the continued fraction for the incomplete beta function of
//   Numerical Recipes ch. 6.3 (betacf, first edition form): even and odd
//   steps of the fraction evaluated in turn and the convergents renormalised
//   each time. Stops at a relative change below 3e-7 or after 1000 rounds,
//   when the value reached is returned as it is. It converges quickly for
//   x < (a + 1)/(a + b + 2), in about sqrt(max(a, b)) rounds; for a or b of
//   the order of a million the limit can end it early.
//
// incbeta: I_x(a, b) = x^a (1-x)^b / (a B(a, b)) * fraction, taken directly
//   below x = (a + 1)/(a + b + 2) and through I_x(a, b) = 1 - I_{1-x}(b, a)
//   above it (Numerical Recipes, betai). Relative accuracy about 1e-7, set by
//   the fraction's tolerance.
//
// fprob: the tail of F(df1, df2) on F's side of 1 from
//   P(F' >= f) = I_{df2/(df2 + df1 f)}(df2/2, df1/2), with F < 1 mapped to
//   the upper tail of F(df2, df1) at 1/F. The tail is computed twice, once
//   from each side of the beta function, and the two are combined.
//
// tcritical: the program's own step search for the t whose two-sided tail
//   probability P(|T| >= t) = I_{df/(df + t^2)}(df/2, 1/2) is p: steps of 1
//   (of 10 for df <= 2) upward from t = 1, reversing and halving the step
//   each time the probability crosses p, until it lies within p/10000 of p.
//   The result is therefore a dyadic fraction (2.2281494140625 for df = 10,
//   p = 0.05), accurate to p/10000 in probability, not to a number of digits
//   in t.
//
// Arithmetic faults are reported as the program's trapped floating-point
// exceptions were: each public function runs its computation inside a FpCheck.
#include "stats/statfuncs.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "core/error.h"
#include "stats/fpcheck.h"

namespace rankora::stats {

namespace {

constexpr double kSeries[] = {76.18009173,  -86.50532033,  24.01409822,
                              -1.231739516, 0.00120858003, -0.00000536382};
constexpr double kSeriesOffset = 5.5;
constexpr double kNormalisingFactor = 2.50662827465;

constexpr double kFractionTolerance = 3e-7;
constexpr int kFractionRounds = 1000;

constexpr double kSearchStart = 1;
constexpr double kFirstStep = 1;
constexpr double kFirstStepFewDf = 10;  // for df of 1 or 2
constexpr double kStepFactor = -0.5;
constexpr double kStopDivisor = 10000;
// Far more steps than any target a table can ask for needs (a search within
// the domain takes a few dozen); reaching it means the target is so small that
// the walk in whole steps would take practically forever.
constexpr std::uint64_t kSearchStepLimit = 10'000'000;

double lngammaRaw(double x) {
    double y = x - 1;
    double tmp = y + kSeriesOffset;
    tmp = (y + 0.5) * std::log(tmp) - tmp;
    double ser = 1;
    for (const double c : kSeries) {
        y += 1;
        ser += c / y;
    }
    return tmp + std::log(kNormalisingFactor * ser);
}

double betacontfracRaw(double a, double b, double x) {
    double am = 1;
    double bm = 1;
    double az = 1;
    const double qab = a + b;
    const double qap = a + 1;
    const double qam = a - 1;
    double bz = 1 - qab * x / qap;
    for (int m = 1; m <= kFractionRounds; ++m) {
        const double em = m;
        const double tem = em + em;
        double d = em * (b - em) * x / ((qam + tem) * (a + tem));
        const double ap = az + d * am;
        const double bp = bz + d * bm;
        d = -(a + em) * (qab + em) * x / ((a + tem) * (qap + tem));
        const double app = ap + d * az;
        const double bpp = bp + d * bz;
        const double aold = az;
        am = ap / bpp;
        bm = bp / bpp;
        az = app / bpp;
        bz = 1;
        if (std::fabs(az - aold) < kFractionTolerance * std::fabs(az)) break;
    }
    return az;
}

double incbetaRaw(double a, double b, double x) {
    // Exact end points: no logarithm of 0 is taken.
    double bt = 0;
    if (x != 0 && x != 1) {
        bt = std::exp(lngammaRaw(a + b) - lngammaRaw(a) - lngammaRaw(b) + a * std::log(x) +
                      b * std::log(1 - x));
    }
    if (x < (a + 1) / (a + b + 2)) return bt * betacontfracRaw(a, b, x) / a;
    return 1 - bt * betacontfracRaw(b, a, 1 - x) / b;
}

double fprobRaw(std::int32_t df1, std::int32_t df2, std::int32_t tails, double f) {
    double n1 = df1;
    double n2 = df2;
    if (f < 1) {
        f = 1 / f;
        std::swap(n1, n2);
    }
    const double p1 = incbetaRaw(n2 / 2, n1 / 2, n2 / (n2 + n1 * f));
    const double p2 = incbetaRaw(n1 / 2, n2 / 2, n1 / (n1 + n2 / f));
    // p1 and 1 - p2 are the same tail, reached from either side of the
    // beta function; the sum is twice the tail.
    const double p = (p1 + 1) - p2;
    return tails == 1 ? p / 2 : p;
}

// Shortest text that reads back as the same double ("0.6", "1e-300", "nan").
std::string numberText(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

[[noreturn]] void throwSearchCannotEnd(std::uint32_t df, double p, const std::string& reason) {
    throw Error("The critical t cannot be found for alpha " + numberText(p) + " with " +
                std::to_string(df) + (df == 1 ? " degree" : " degrees") + " of freedom: " + reason);
}

// The targets for which the search ends: every p in (0, 1] for df >= 3 (the
// walk back reaches t = 0, where the tail is 1), and for df of 1 or 2 those
// below the tail at t = 1, the lowest t the first walk back from 11 examines.
[[noreturn]] void throwOutsideDomain(std::uint32_t df, double p) {
    std::string domain = "alpha must lie above 0 and ";
    if (df == 1) {
        domain += "below 0.5 for 1 degree of freedom";
    } else if (df == 2) {
        domain += "below 0.4226 for 2 degrees of freedom";
    } else {
        domain += "at most 1";
    }
    throwSearchCannotEnd(df, p, domain);
}

}  // namespace

double lngamma(double x) {
    return fpChecked([&] { return lngammaRaw(x); });
}

double betacontfrac(double a, double b, double x) {
    return fpChecked([&] { return betacontfracRaw(a, b, x); });
}

double incbeta(double a, double b, double x) {
    return fpChecked([&] { return incbetaRaw(a, b, x); });
}

double fprob(std::int32_t df1, std::int32_t df2, std::int32_t tails, double f) {
    return fpChecked([&] { return fprobRaw(df1, df2, tails, f); });
}

double tcritical(std::uint32_t df, double p) {
    // With no degrees of freedom the tail probability is 0/0.
    if (df == 0) throw FloatingPointError(kInvalidOperation);
    if (!(p > 0 && p <= 1)) throwOutsideDomain(df, p);

    FpCheck fp;
    const double n = df;
    const double a = n / 2;
    bool up = true;
    double t = kSearchStart;
    double step = df >= 3 ? kFirstStep : kFirstStepFewDf;
    for (std::uint64_t steps = 0;; ++steps) {
        if (steps == kSearchStepLimit) {
            fp.check();
            throwSearchCannotEnd(
                df, p,
                "the search did not end within " + std::to_string(kSearchStepLimit) + " steps");
        }
        t += step;
        // Below 0 the tail only shrinks as the walk goes on: it never ends.
        if (t < 0) {
            fp.check();
            throwOutsideDomain(df, p);
        }
        const double q = incbetaRaw(a, 0.5, n / (n + t * t));
        if (up && !(q >= p)) {
            step *= kStepFactor;
            up = false;
        }
        if (!up && q > p) {
            step *= kStepFactor;
            up = true;
        }
        if (p / kStopDivisor > std::fabs(q - p)) break;
    }
    return fp.check(t);
}

}  // namespace rankora::stats
