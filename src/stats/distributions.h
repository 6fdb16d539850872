#pragma once

// Upper tails of Student's t, F and chi-square to nearly full double
// precision, for the analysis details (the unrounded p of the F form, pairwise p-values, the
// chi-square form of the statistic). See distributions.cpp for methods,
// sources and accuracy.
//
// These are not the routines of statfuncs.h: those give the program's
// reported digits by a fixed method (a continued fraction stopped at a
// relative change of 3e-7), so that every report reads the same on every
// machine. These aim at the exact value.
//
// Arguments outside the domain throw rankora::Error; inside it the results are
// finite and within [0, 1]. Results below the smallest double are 0.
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

}  // namespace rankora::stats
