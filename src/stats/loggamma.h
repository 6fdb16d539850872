#pragma once

#include <cmath>

namespace rankora::stats {

// ln |Gamma(x)|, as std::lgamma gives it. std::lgamma also sets the global
// signgam (POSIX), so two threads calling it race on that variable; tables
// analysed on several threads call it at once. lgamma_r hands the sign to
// the caller instead.
inline double logGamma(double x) {
#if defined(__GLIBC__) || defined(__APPLE__)
    int sign = 0;
    return ::lgamma_r(x, &sign);
#else
    return std::lgamma(x);
#endif
}

}  // namespace rankora::stats
