#include "stats/fpcheck.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>

#include "core/error.h"
#include "stats/statfuncs.h"

namespace rankora {
namespace {

// Inputs the compiler cannot see through, so the arithmetic happens at run time.
volatile double gZero = 0;
volatile double gOne = 1;
volatile double gHuge = 1e300;
volatile double gTiny = 1e-300;

struct Arithmetic {
    std::string text;
    std::function<double()> run;
    const char* fault;  // nullptr: no fault
};

std::ostream& operator<<(std::ostream& out, const Arithmetic& a) {
    return out << a.text;
}

class FpChecked : public testing::TestWithParam<Arithmetic> {};

TEST_P(FpChecked, ReportsTheFaultATrapWouldHaveReported) {
    const Arithmetic& a = GetParam();
    try {
        const double got = fpChecked(a.run);
        if (a.fault != nullptr) ADD_FAILURE() << a.text << " gave " << got << ", not " << a.fault;
    } catch (const FloatingPointError& e) {
        if (a.fault == nullptr) {
            ADD_FAILURE() << a.text << " failed with " << e.what();
        } else {
            EXPECT_STREQ(e.what(), a.fault) << a.text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FpChecked,
    testing::Values(
        Arithmetic{"1 / 0", [] { return gOne / gZero; }, kDivisionByZero},
        Arithmetic{"1e300 * 1e300", [] { return gHuge * gHuge; }, kOverflow},
        Arithmetic{"0 / 0", [] { return gZero / gZero; }, kInvalidOperation},
        Arithmetic{"sqrt(-1)", [] { return std::sqrt(-gOne); }, kInvalidOperation},
        Arithmetic{"log(-1)", [] { return std::log(-gOne); }, kInvalidOperation},
        // Where one fault leads to another, the first one is named.
        Arithmetic{"1/0 - 1/0", [] { return gOne / gZero - gOne / gZero; }, kDivisionByZero},
        Arithmetic{"1e300^2 - 1e300^2", [] { return gHuge * gHuge - gHuge * gHuge; }, kOverflow},
        // Underflow and rounding are no faults.
        Arithmetic{"1e-300 * 1e-300", [] { return gTiny * gTiny; }, nullptr},
        Arithmetic{"1 / 3", [] { return gOne / 3; }, nullptr}));

TEST(FpCheck, ANestedCheckKeepsTheCallersFaults) {
    FpCheck outer;
    const double nan = gZero / gZero;
    // fprob runs its own check inside; the fault above must survive it.
    const double p = stats::fprob(3, 12, 1, 3.49);
    EXPECT_NEAR(p, 0.05001, 5e-6);
    try {
        outer.check(nan);
        ADD_FAILURE() << "the invalid operation before fprob was lost";
    } catch (const FloatingPointError& e) {
        EXPECT_STREQ(e.what(), kInvalidOperation);
    }
}

TEST(FpCheck, LeavesTheFlagsAsTheCallerHadThem) {
    std::feclearexcept(FpCheck::kFaults);
    std::feraiseexcept(FE_OVERFLOW);
    {
        FpCheck inner;
        EXPECT_EQ(std::fetestexcept(FpCheck::kFaults), 0);
        FpCheck::settle(gOne / gZero);
    }
    EXPECT_EQ(std::fetestexcept(FpCheck::kFaults), FE_OVERFLOW);
    std::feclearexcept(FpCheck::kFaults);
}

}  // namespace
}  // namespace rankora
