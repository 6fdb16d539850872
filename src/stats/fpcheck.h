#pragma once

#include <cfenv>
#include <cmath>
#include <type_traits>

#include "core/error.h"

// Arithmetic faults as errors.
//
// Rankora's arithmetic behaves as if the floating-point exceptions for invalid
// operation, division by zero and overflow trapped: a computation that meets
// one of them ends with rankora::FloatingPointError carrying the fault's text
// instead of going on with an infinity or NaN. Traps themselves are not used
// (they are not portable and end the process on Linux); instead a computation
// runs with the status flags of <cfenv> cleared and the flags are tested when
// it is done. Underflow and inexact results are not faults.
//
// Two ways to use it:
//
//     rankora::FpCheck fp;          // clears the three fault flags
//     double t2 = (b1 - c1) * (b - 1) / (a1 - b1);
//     fp.check(t2);                 // throws if a fault was flagged since
//
//     double cd = rankora::fpChecked([&] { return std::sqrt((a1 - b1) * 2 * b / df2) * t; });
//
// When several faults were flagged, the error names the division by zero
// first, then the overflow, then the invalid operation (an invalid operation
// usually follows from an infinity made earlier, which is the fault a trap
// would have reported).
//
// Scopes nest: a FpCheck keeps the caller's flags aside while it lives and puts
// them back when it ends, so the functions of statfuncs.h (which use one each)
// can be called inside a caller's own FpCheck without hiding its faults.
//
// The flags only mean something if the compiler keeps the arithmetic between
// the clearing and the test and does not fold or drop faulting operations:
// never build with -ffast-math (or -ffinite-math-only, -fno-trapping-math).
// rankora::stats passes the needed options on to everything that links it.
namespace rankora {

class FpCheck {
  public:
    // The flags that stand for a trapped fault.
    static constexpr int kFaults = FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID;

    // Keeps the caller's fault flags aside and clears them.
    FpCheck() noexcept : saved_(std::fetestexcept(kFaults)) { std::feclearexcept(kFaults); }

    // Puts the caller's fault flags back as they were. Cleared and raised
    // again rather than with fesetexceptflag, which in MinGW-w64's runtime
    // also unmasks exceptions in the SSE control register: the next division
    // by zero would then end the program instead of setting a flag.
    ~FpCheck() {
        std::feclearexcept(kFaults);
        if (saved_ != 0) std::feraiseexcept(saved_);
    }

    FpCheck(const FpCheck&) = delete;
    FpCheck& operator=(const FpCheck&) = delete;

    // Throws FloatingPointError if a fault was flagged since construction.
    void check() const {
        const int raised = std::fetestexcept(kFaults);
        if (raised & FE_DIVBYZERO) throw FloatingPointError(kDivisionByZero);
        if (raised & FE_OVERFLOW) throw FloatingPointError(kOverflow);
        if (raised & FE_INVALID) throw FloatingPointError(kInvalidOperation);
    }

    // As check(), after making sure `result` has really been computed (so the
    // compiler cannot move its arithmetic past the test); returns it. A NaN
    // result is an invalid operation also where the library left the flag
    // alone: MinGW-w64's runtime on Windows gives log and sqrt of a negative
    // number as NaN without flagging it.
    template <class T>
    const T& check(const T& result) const {
        settle(result);
        check();
        if constexpr (std::is_floating_point_v<T>) {
            if (std::isnan(result)) throw FloatingPointError(kInvalidOperation);
        }
        return result;
    }

    // Forces `value` to be computed at this point of the program.
    template <class T>
    static void settle(const T& value) noexcept {
#if defined(__GNUC__) || defined(__clang__)
        asm volatile("" : : "m"(value) : "memory");
#else
        static_assert(std::is_trivially_copyable_v<T>);
        volatile T sink = value;
        static_cast<void>(sink);
#endif
    }

  private:
    int saved_;
};

// Runs `compute` inside a FpCheck and returns its result; throws
// FloatingPointError if its arithmetic flagged a fault.
template <class F>
auto fpChecked(F&& compute) -> std::invoke_result_t<F&> {
    using Result = std::invoke_result_t<F&>;
    FpCheck fp;
    if constexpr (std::is_void_v<Result>) {
        compute();
        fp.check();
    } else {
        Result result = compute();
        fp.check(result);
        return result;
    }
}

}  // namespace rankora
