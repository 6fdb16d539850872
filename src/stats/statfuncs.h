#pragma once

#include <cstdint>

// Distribution functions behind the Friedman test's p-value and the critical
// t of the multiple comparison. See statfuncs.cpp for methods and sources.
//
// Every function reports an arithmetic fault (invalid operation, division by
// zero, overflow) by throwing rankora::FloatingPointError with the fault's
// text; none returns an infinity or NaN it produced itself.
namespace rankora::stats {

// ln Γ(x) for x > 0, by a six-term series (absolute error about 2e-10 for x >= 0.5).
double lngamma(double x);

// The continued fraction of the incomplete beta function I_x(a, b).
double betacontfrac(double a, double b, double x);

// The regularized incomplete beta function I_x(a, b); a, b > 0, 0 <= x <= 1.
double incbeta(double a, double b, double x);

// One tail (tails == 1) or twice the tail (any other value) of F(df1, df2)
// on F's side of 1: P(F' >= f) for f >= 1, P(F' <= f) for f < 1.
double fprob(std::int32_t df1, std::int32_t df2, std::int32_t tails, double f);

// The t >= 0 whose two-sided tail probability for Student's t with df degrees
// of freedom equals p within p/10000, found by a step search. Throws
// rankora::Error naming p and df when the search cannot end (p outside
// (0, 1], or p at or above P(|T| >= 1) for df of 1 or 2) or would take
// practically for ever (more than 10 million steps: p below about 6e-9 for
// df = 1, far smaller for more degrees of freedom). df = 0 is an invalid
// operation (0/0), reported as FloatingPointError before p is looked at.
double tcritical(std::uint32_t df, double p);

}  // namespace rankora::stats
