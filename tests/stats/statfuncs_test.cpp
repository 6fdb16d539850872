#include "stats/statfuncs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "core/error.h"

namespace rankora::stats {
namespace {

// One call of a distribution function with the value it must give. The call
// text names the row when it fails.
struct Call {
    std::string text;
    std::function<double()> run;
    double expected;
    double tolerance;  // 0: the very same double
};

std::ostream& operator<<(std::ostream& out, const Call& c) {
    return out << c.text;
}

// The digits of the method itself: its series, its fraction's stopping rule
// and its step search. These are the numbers the program has always shown.
class MethodNumbers : public testing::TestWithParam<Call> {};

TEST_P(MethodNumbers, ReproducesTheMethodsOwnResult) {
    const Call& c = GetParam();
    const double got = c.run();
    if (c.tolerance == 0) {
        EXPECT_EQ(got, c.expected) << c.text;
    } else {
        EXPECT_NEAR(got, c.expected, c.tolerance) << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Statfuncs, MethodNumbers,
    testing::Values(
        // Exact end points: no logarithm of 0, for any a, b > 0.
        Call{"incbeta(2.5, 4, 0)", [] { return incbeta(2.5, 4, 0); }, 0, 0},
        Call{"incbeta(2.5, 4, 1)", [] { return incbeta(2.5, 4, 1); }, 1, 0},
        Call{"incbeta(0.5, 0.5, 0)", [] { return incbeta(0.5, 0.5, 0); }, 0, 0},
        Call{"incbeta(0.5, 0.5, 1)", [] { return incbeta(0.5, 0.5, 1); }, 1, 0},
        Call{"incbeta(3000, 0.5, 0)", [] { return incbeta(3000, 0.5, 0); }, 0, 0},
        Call{"incbeta(3000, 0.5, 1)", [] { return incbeta(3000, 0.5, 1); }, 1, 0},
        Call{"incbeta(2, 3, 0.4)", [] { return incbeta(2, 3, 0.4); }, 0.524800000, 5e-10},
        // The exact value is 0.5; the last digit comes from the series.
        Call{"incbeta(0.5, 0.5, 0.5)", [] { return incbeta(0.5, 0.5, 0.5); }, 0.5000000005, 5e-11},
        Call{"lngamma(1)", [] { return lngamma(1); }, -3.41e-11, 5e-13},
        Call{"lngamma(2)", [] { return lngamma(2); }, -7.82e-11, 5e-13},
        // The exact value is 3.1780538303.
        Call{"lngamma(5)", [] { return lngamma(5); }, 3.1780538302, 5e-11},
        Call{"fprob(3, 12, 1, 3.49)", [] { return fprob(3, 12, 1, 3.49); }, 0.05001, 5e-6},
        Call{"fprob(3, 12, 2, 3.49)", [] { return fprob(3, 12, 2, 3.49); }, 0.10002, 5e-6},
        Call{"fprob(3, 12, 0, 3.49)", [] { return fprob(3, 12, 0, 3.49); }, 0.10002, 5e-6},
        Call{"fprob(3, 12, -7, 3.49)", [] { return fprob(3, 12, -7, 3.49); }, 0.10002, 5e-6},
        // Below 1 the tail below F: the lower tail of F(3, 12) at 0.2.
        Call{"fprob(3, 12, 1, 0.2)", [] { return fprob(3, 12, 1, 0.2); }, 0.1056, 5e-5},
        // The doubled tail is not folded back into [0, 1].
        Call{"fprob(10, 2, 2, 1)", [] { return fprob(10, 2, 2, 1); }, 1.196, 5e-4},
        Call{"fprob(10, 2, 1, 1)", [] { return fprob(10, 2, 1, 1); }, 0.598, 5e-4},
        Call{"tcritical(10, 0.05)", [] { return tcritical(10, 0.05); }, 2.2281494140625, 0},
        Call{"tcritical(1, 0.05)", [] { return tcritical(1, 0.05); }, 12.70654296875, 0},
        Call{"tcritical(2, 0.05)", [] { return tcritical(2, 0.05); }, 4.3026123046875, 0},
        Call{"tcritical(10, 0.025)", [] { return tcritical(10, 0.025); }, 2.6337890625, 0},
        Call{"tcritical(6, 0.1)", [] { return tcritical(6, 0.1); }, 1.943115234375, 0},
        // The walk back from 2 in steps of 0.5 lands on t = 0, whose tail is 1.
        Call{"tcritical(3, 1)", [] { return tcritical(3, 1); }, 0, 0},
        Call{"tcritical(1, 0.49)", [] { return tcritical(1, 0.49); }, 1.03204345703125, 0},
        Call{"tcritical(2, 0.42)", [] { return tcritical(2, 0.42); }, 1.006866455078125, 0},
        // A target at the tail of t = 1 (0.5000000005 by this method for
        // df = 1) is met at t = 1, before the walk could pass below 0.
        Call{"tcritical(1, 0.5)", [] { return tcritical(1, 0.5); }, 1, 0},
        // The first t examined is 1 + the first step: 2 for df >= 3 and 11
        // for df <= 2. With the target set to the tail there, the search
        // stops at once and returns it.
        Call{"tcritical(3, tail of 2 at df 3)",
             [] { return tcritical(3, incbeta(1.5, 0.5, 3.0 / (3 + 4))); }, 2, 0},
        Call{"tcritical(2, tail of 11 at df 2)",
             [] { return tcritical(2, incbeta(1, 0.5, 2.0 / (2 + 121))); }, 11, 0}));

// The method against exact values, computed with R 4.2.2 (lgamma, pbeta, pf,
// qt). This shows the method is sound; the looser tolerances are its accuracy.
struct Reference {
    std::string text;
    std::function<double()> run;
    double exact;
    double tolerance;
};

std::ostream& operator<<(std::ostream& out, const Reference& r) {
    return out << r.text;
}

class AgainstR : public testing::TestWithParam<Reference> {};

TEST_P(AgainstR, IsCloseToTheExactValue) {
    const Reference& r = GetParam();
    EXPECT_NEAR(r.run(), r.exact, r.tolerance) << r.text;
}

// lngamma: absolute error within 2.1e-10 for x >= 0.5 (plus rounding of the
// large values).
Reference lngammaRow(double x, double exact) {
    return {"lngamma(" + std::to_string(x) + ")", [x] { return lngamma(x); }, exact,
            2.1e-10 + 1e-15 * std::fabs(exact)};
}

// incbeta: relative accuracy about 1e-7.
Reference incbetaRow(double a, double b, double x, double exact) {
    return {
        "incbeta(" + std::to_string(a) + ", " + std::to_string(b) + ", " + std::to_string(x) + ")",
        [a, b, x] { return incbeta(a, b, x); }, exact, 1e-7 * exact};
}

// fprob (one tail): relative accuracy about 1e-7. R: pf(F, df1, df2,
// lower.tail = F >= 1).
Reference fprobRow(std::int32_t df1, std::int32_t df2, double f, double exact) {
    return {"fprob(" + std::to_string(df1) + ", " + std::to_string(df2) + ", 1, " +
                std::to_string(f) + ")",
            [df1, df2, f] { return fprob(df1, df2, 1, f); }, exact, 1e-7 * exact};
}

// tcritical: the search meets the target within p/10000 in probability,
// which is (p/10000) / (2 dt(t, df)) in t; R: qt(1 - p/2, df) and that width
// from dt, widened by a tenth for the curvature of the tail.
Reference tcriticalRow(std::uint32_t df, double p, double exact, double width) {
    return {"tcritical(" + std::to_string(df) + ", " + std::to_string(p) + ")",
            [df, p] { return tcritical(df, p); }, exact, 1.1 * width};
}

INSTANTIATE_TEST_SUITE_P(
    Lngamma, AgainstR,
    testing::Values(lngammaRow(0.5, 0.57236494292470008), lngammaRow(1, 0),
                    lngammaRow(1.5, -0.12078223763524518), lngammaRow(2.5, 0.28468287047291918),
                    lngammaRow(5, 3.1780538303479458), lngammaRow(10, 12.801827480081469),
                    lngammaRow(33.3, 82.603723581654933), lngammaRow(171, 706.57306224578747),
                    lngammaRow(1e5, 1051287.7089736569)));

INSTANTIATE_TEST_SUITE_P(Incbeta, AgainstR,
                         testing::Values(incbetaRow(2, 3, 0.4, 0.52480000000000004),
                                         incbetaRow(0.5, 0.5, 0.3, 0.36901011956554525),
                                         incbetaRow(5, 0.5, 0.9, 0.31664291502001218),
                                         incbetaRow(50, 60, 0.45, 0.46423529143060377),
                                         incbetaRow(1, 1, 0.37, 0.37),
                                         incbetaRow(0.5, 10, 0.01, 0.34207182484321563),
                                         incbetaRow(3500, 0.5, 0.999, 0.0081373135185527721),
                                         incbetaRow(0.5, 3500, 0.0002, 0.76328312887806116),
                                         incbetaRow(20, 20, 0.7, 0.99566306786521563)));

INSTANTIATE_TEST_SUITE_P(Fprob, AgainstR,
                         testing::Values(fprobRow(3, 12, 3.49, 0.050010966471776913),
                                         fprobRow(2, 6, 3.857, 0.083745468357729516),
                                         fprobRow(5, 50, 2.4, 0.050032800903371304),
                                         fprobRow(1, 1, 161.4, 0.050007348139564305),
                                         fprobRow(10, 2, 1, 0.5981224279835391),
                                         fprobRow(20, 1000, 1.57, 0.052679175718415697),
                                         fprobRow(99, 700299, 1.25, 0.046779163612140483),
                                         // Below 1: lower tails.
                                         fprobRow(3, 12, 0.2, 0.10562312876574367),
                                         fprobRow(4, 8, 0.5, 0.26272000000000006),
                                         fprobRow(2, 6, 0.25, 0.21347291761492945)));

INSTANTIATE_TEST_SUITE_P(Tcritical, AgainstR,
                         testing::Values(tcriticalRow(1, 0.05, 12.706204736174694, 0.00128),
                                         tcriticalRow(2, 0.05, 4.3026527297494619, 0.000232),
                                         tcriticalRow(3, 0.05, 3.1824463052837078, 0.00013),
                                         tcriticalRow(6, 0.1, 1.9431802805153024, 7.21e-05),
                                         tcriticalRow(10, 0.05, 2.2281388519862739, 5.9e-05),
                                         tcriticalRow(10, 0.025, 2.6337669157115999, 5.83e-05),
                                         tcriticalRow(30, 0.01, 2.7499956535672254, 4.12e-05),
                                         tcriticalRow(100, 0.05, 1.9839715185235516, 4.41e-05),
                                         tcriticalRow(5, 0.9, 0.13217517523168734, 0.00012),
                                         tcriticalRow(1, 0.3, 1.9626105055051501, 0.000229),
                                         tcriticalRow(2, 0.001, 31.599054576445365, 0.00158),
                                         tcriticalRow(65535, 0.05, 1.9600001837358949, 4.28e-05),
                                         // Degrees of freedom beyond 16 bits, as large tables give.
                                         tcriticalRow(65536, 0.05, 1.9600001831835292, 4.28e-05),
                                         tcriticalRow(700299, 0.05, 1.9599673720577577, 4.28e-05),
                                         tcriticalRow(700299, 0.001, 3.2905406252258591, 2.81e-05),
                                         tcriticalRow(4294967295u, 0.05, 1.9599639850923911,
                                                      4.28e-05)));

// A bad argument ends the computation with the arithmetic fault the program
// has always reported.
struct Fault {
    std::string text;
    std::function<double()> run;
    const char* message;
};

std::ostream& operator<<(std::ostream& out, const Fault& f) {
    return out << f.text;
}

class ArithmeticFaults : public testing::TestWithParam<Fault> {};

TEST_P(ArithmeticFaults, ThrowTheFaultsText) {
    const Fault& f = GetParam();
    try {
        const double got = f.run();
        ADD_FAILURE() << f.text << " returned " << got << " instead of failing with " << f.message;
    } catch (const FloatingPointError& e) {
        EXPECT_STREQ(e.what(), f.message) << f.text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Statfuncs, ArithmeticFaults,
    testing::Values(
        Fault{"fprob(3, 12, 1, 0)", [] { return fprob(3, 12, 1, 0); }, kDivisionByZero},
        Fault{"fprob(0, 12, 1, 2)", [] { return fprob(0, 12, 1, 2); }, kInvalidOperation},
        Fault{"fprob(3, 0, 1, 2)", [] { return fprob(3, 0, 1, 2); }, kInvalidOperation},
        Fault{"fprob(0, 12, 1, 0.5)", [] { return fprob(0, 12, 1, 0.5); }, kInvalidOperation},
        Fault{"fprob(3, 0, 2, 0.5)", [] { return fprob(3, 0, 2, 0.5); }, kInvalidOperation},
        Fault{"incbeta(2, 3, -0.1)", [] { return incbeta(2, 3, -0.1); }, kInvalidOperation},
        Fault{"incbeta(2, 3, 1.1)", [] { return incbeta(2, 3, 1.1); }, kInvalidOperation},
        Fault{"tcritical(0, 0.05)", [] { return tcritical(0, 0.05); }, kInvalidOperation},
        // df = 0 is found before the target is looked at.
        Fault{"tcritical(0, 0.6)", [] { return tcritical(0, 0.6); }, kInvalidOperation}));

// A target the step search cannot meet is refused with an error naming alpha
// and the degrees of freedom, instead of a search that never ends.
struct Unreachable {
    std::uint32_t df;
    double p;
    std::string message;
};

std::ostream& operator<<(std::ostream& out, const Unreachable& u) {
    return out << "tcritical(" << u.df << ", " << u.p << ")";
}

class UnreachableTarget : public testing::TestWithParam<Unreachable> {};

TEST_P(UnreachableTarget, IsRefusedWithAClearError) {
    const Unreachable& u = GetParam();
    try {
        const double got = tcritical(u.df, u.p);
        ADD_FAILURE() << "returned " << got;
    } catch (const FloatingPointError& e) {
        ADD_FAILURE() << "arithmetic fault instead: " << e.what();
    } catch (const Error& e) {
        EXPECT_EQ(e.what(), u.message);
    }
}

const std::string kCannot = "The critical t cannot be found for alpha ";
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Tcritical, UnreachableTarget,
    testing::Values(
        // df of 1 or 2: the walk back from 11 examines 6 and 1 and would go on
        // below 0 for ever.
        Unreachable{2, 0.6,
                    kCannot + "0.6 with 2 degrees of freedom: alpha must lie above 0 and below "
                              "0.4226 for 2 degrees of freedom"},
        Unreachable{2, 0.4227,
                    kCannot + "0.4227 with 2 degrees of freedom: alpha must lie above 0 and "
                              "below 0.4226 for 2 degrees of freedom"},
        Unreachable{1, 0.6,
                    kCannot + "0.6 with 1 degree of freedom: alpha must lie above 0 and below "
                              "0.5 for 1 degree of freedom"},
        Unreachable{1, 1,
                    kCannot + "1 with 1 degree of freedom: alpha must lie above 0 and below "
                              "0.5 for 1 degree of freedom"},
        // Targets that are no probability, refused before searching.
        Unreachable{3, 1.5,
                    kCannot + "1.5 with 3 degrees of freedom: alpha must lie above 0 and at "
                              "most 1"},
        Unreachable{700299, 0,
                    kCannot + "0 with 700299 degrees of freedom: alpha must lie above 0 and "
                              "at most 1"},
        Unreachable{10, -0.05,
                    kCannot + "-0.05 with 10 degrees of freedom: alpha must lie above 0 and "
                              "at most 1"},
        Unreachable{10, kNaN,
                    kCannot + "nan with 10 degrees of freedom: alpha must lie above 0 and at "
                              "most 1"},
        Unreachable{10, kInf,
                    kCannot + "inf with 10 degrees of freedom: alpha must lie above 0 and at "
                              "most 1"},
        Unreachable{2, 1.5,
                    kCannot + "1.5 with 2 degrees of freedom: alpha must lie above 0 and below "
                              "0.4226 for 2 degrees of freedom"},
        // A target so small that the walk in whole steps would take practically
        // for ever ends at the step limit.
        Unreachable{3, 1e-300,
                    kCannot + "1e-300 with 3 degrees of freedom: the search did not end "
                              "within 10000000 steps"}));

}  // namespace
}  // namespace rankora::stats
