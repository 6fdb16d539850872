#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"

// Number texts: how numbers become the texts of the tables and fields, and
// how texts become numbers again. Both directions take the decimal separator
// as a parameter ('.' or ','), so nothing here depends on the process locale.
namespace rankora {

// A text that is not a number where a number is required. The message is the
// one users see: "'<text>' is not a valid floating point value".
class ConversionError : public Error {
  public:
    using Error::Error;
};

// Text to number. Accepts optional blanks, an optional sign, digits with at
// most one decimal separator (at least one digit in all), an optional
// exponent (E or e, optional sign, digits) and optional blanks; nothing else.
// Blanks are spaces. The conversion is correctly rounded. A value beyond the
// range of doubles is refused too; one too small for a double gives zero with
// the sign written ("-0" and "-1e-400" give -0.0). The separator is '.' or ','.
bool tryTextToFloat(std::string_view text, char decimalSeparator, double& value) noexcept;

// The common case of tryTextToFloat, which it tries first: "-12.345", with
// at most 15 digits in all, no blanks and no exponent. The digits form an
// integer below 2^53 and the power of ten is exact, so one division gives
// the correctly rounded value. False for any other text (which
// tryTextToFloat may still take). Inline, for readers that parse every cell.
inline bool tryPlainDecimal(std::string_view text, char decimalSeparator, double& value) noexcept {
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* p = text.data();
    const char* const end = p + text.size();
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    // Digits, one separator at most, digits: the mantissa of all of them
    // (wrapping past 19 digits, which are refused below anyway).
    std::uint64_t mantissa = 0;
    const char* const first = p;
    for (; p != end && static_cast<unsigned char>(*p - '0') < 10; ++p)
        mantissa = mantissa * 10 + static_cast<unsigned char>(*p - '0');
    std::ptrdiff_t digits = p - first;
    std::ptrdiff_t decimals = 0;
    if (p != end && *p == decimalSeparator) {
        const char* const fraction = ++p;
        for (; p != end && static_cast<unsigned char>(*p - '0') < 10; ++p)
            mantissa = mantissa * 10 + static_cast<unsigned char>(*p - '0');
        decimals = p - fraction;
        digits += decimals;
    }
    if (p != end || digits == 0 || digits > 15) return false;
    // Below 2^53, so the conversion is exact.
    const double v = static_cast<double>(static_cast<std::int64_t>(mantissa)) / kPow10[decimals];
    value = negative ? -v : v;
    return true;
}

// As tryTextToFloat, throwing ConversionError when the text is not a number.
double textToFloat(std::string_view text, char decimalSeparator);

// "'<text>' is not a valid floating point value", the text as fieldExcerpt gives it.
std::string notAFloatMessage(std::string_view text);

// A field as an error message quotes it: at most 80 characters, then "…"
// when there is more; bytes that are not valid UTF-8 written as \xHH.
std::string fieldExcerpt(std::string_view text);

// Text to a 32-bit integer: optional blanks, optional sign, decimal digits,
// optional blanks; values outside the 32-bit range are refused.
bool tryTextToInt32(std::string_view text, std::int32_t& value) noexcept;

// As tryTextToInt32, throwing ConversionError "'<text>' is not a valid integer value".
std::int32_t textToInt32(std::string_view text);

// The general format: the value rounded to 15 significant digits (a half
// rounded away from zero, judged on the first 18 significant digits), no
// trailing zeros, plain notation for magnitudes from 0.0001 to below 1e15,
// scientific notation otherwise ("1.5E-5", "1E15"). Zero, -0 included, is
// "0"; infinities and NaN are "INF", "-INF" and "NAN".
std::string formatGeneral(double value, char decimalSeparator);
// As formatGeneral, appending to `out`. Integers and halves (ranks) take a
// path without decimal conversion; nothing is allocated besides `out` growing.
void appendGeneral(std::string& out, double value, char decimalSeparator);
// As appendGeneral; true when the text appended reads back (tryTextToFloat)
// as a double equal to `value`, false when it is the value rounded to 15
// digits and reads back as another double (or is no number: INF, NAN).
bool appendGeneralExact(std::string& out, double value, char decimalSeparator);

// The fixed(P, D) format: the value rounded once to at most P significant
// digits and at most D decimals (a half away from zero, judged on the first 18
// significant digits), written with exactly D decimals. When the rounded
// value's integer part has more than P digits it is written in the general
// form with P significant digits and an exponent of at least D digits
// (D up to 4, at least 1) instead: fixed(8, 2) of 123456789 is "1.2345679E08".
// A value that rounds to zero is written without a sign ("0.000", never
// "-0.000"); infinities and NaN are "INF", "-INF" and "NAN". precision must
// be 1 to 18 and digits 0 to 1000, else std::invalid_argument.
std::string formatFixed(double value, int precision, int digits, char decimalSeparator);

// The number that formatFixed(value, precision, digits) shows, as the
// nearest double: 0.04996 at fixed(6, 4) is 0.05. Infinities and NaN stay.
double roundedFixed(double value, int precision, int digits);

// Integers as plain decimal texts.
std::string formatInteger(std::int64_t value);

}  // namespace rankora
