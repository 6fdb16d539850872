#pragma once

#include <cmath>

namespace rankora {

// Sums of many terms with Neumaier's compensation: the sums of squares of
// ranks have exact terms (multiples of 1/4) but may pass 2^53.
class CompensatedSum {
  public:
    void add(double x) {
        const double t = sum_ + x;
        if (std::fabs(sum_) >= std::fabs(x))
            carry_ += (sum_ - t) + x;
        else
            carry_ += (x - t) + sum_;
        sum_ = t;
    }
    double value() const { return sum_ + carry_; }

  private:
    double sum_ = 0;
    double carry_ = 0;
};

}  // namespace rankora
