#include "analysis/numtext.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "core/utf8.h"

namespace rankora {

namespace {

bool isDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// ---------------------------------------------------------------------------
// Text to number

// Beyond these decimal magnitudes a parsed value is certainly out of the range
// of doubles (largest about 1.8e308, smallest subnormal about 4.9e-324); in
// between, std::from_chars decides.
constexpr std::int64_t kOverflowMagnitude = 400;
constexpr std::int64_t kUnderflowMagnitude = -400;
// Exponents are read saturating at this value, far beyond any text length.
constexpr std::int64_t kExponentCap = 1'000'000'000'000;

// The digits of a decimal number as written: the integer digits and the
// fraction digits, with the decimal point between them.
struct DecimalText {
    std::string_view integerDigits;
    std::string_view fractionDigits;
    std::int64_t exponent = 0;
    bool negative = false;

    std::size_t digitCount() const noexcept { return integerDigits.size() + fractionDigits.size(); }
    char digit(std::size_t i) const noexcept {
        return i < integerDigits.size() ? integerDigits[i]
                                        : fractionDigits[i - integerDigits.size()];
    }
};

std::size_t skipBlanks(std::string_view text, std::size_t i) noexcept {
    while (i < text.size() && text[i] == ' ') ++i;
    return i;
}

std::size_t skipDigits(std::string_view text, std::size_t i) noexcept {
    while (i < text.size() && isDigit(text[i])) ++i;
    return i;
}

// Splits a text of the accepted form into its parts; false for any other text.
bool splitDecimal(std::string_view text, char decimalSeparator, DecimalText& parts) noexcept {
    std::size_t i = skipBlanks(text, 0);
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        parts.negative = text[i] == '-';
        ++i;
    }
    std::size_t begin = i;
    i = skipDigits(text, i);
    parts.integerDigits = text.substr(begin, i - begin);
    if (i < text.size() && text[i] == decimalSeparator) {
        begin = ++i;
        i = skipDigits(text, i);
        parts.fractionDigits = text.substr(begin, i - begin);
    }
    if (parts.digitCount() == 0) return false;

    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        if (i == text.size() || !isDigit(text[i])) return false;
        std::int64_t exponent = 0;
        for (; i < text.size() && isDigit(text[i]); ++i) {
            if (exponent < kExponentCap) exponent = exponent * 10 + (text[i] - '0');
        }
        parts.exponent = negativeExponent ? -exponent : exponent;
    }
    return skipBlanks(text, i) == text.size();
}

// The parts as a double: only the significant digits are handed to
// std::from_chars, in the form d.ddd…e±x, so that the conversion sees one
// canonical spelling whatever the text looked like.
bool decimalToDouble(const DecimalText& parts, double& value) noexcept {
    const double zero = parts.negative ? -0.0 : 0.0;
    const std::size_t count = parts.digitCount();
    std::size_t first = 0;
    while (first < count && parts.digit(first) == '0') ++first;
    if (first == count) {
        value = zero;
        return true;
    }
    std::size_t last = count - 1;
    while (parts.digit(last) == '0') --last;

    // Decimal exponent of the first significant digit.
    const std::int64_t magnitude = static_cast<std::int64_t>(parts.integerDigits.size()) - 1 -
                                   static_cast<std::int64_t>(first) + parts.exponent;
    if (magnitude > kOverflowMagnitude) return false;
    if (magnitude < kUnderflowMagnitude) {
        value = zero;
        return true;
    }

    // Sign, digits, point, 'e', exponent sign and at most three exponent digits.
    const std::size_t length = (last - first + 1) + 8;
    std::array<char, 128> small;
    std::string large;
    char* begin = small.data();
    if (length > small.size()) {
        large.resize(length);
        begin = large.data();
    }
    char* p = begin;
    if (parts.negative) *p++ = '-';
    *p++ = parts.digit(first);
    if (last > first) {
        *p++ = '.';
        for (std::size_t i = first + 1; i <= last; ++i) *p++ = parts.digit(i);
    }
    *p++ = 'e';
    p = std::to_chars(p, begin + length, magnitude).ptr;

    double result = 0.0;
    const auto [end, error] = std::from_chars(begin, p, result);
    if (error == std::errc::result_out_of_range) {
        // Too large is refused; too small is zero with its sign.
        if (magnitude > 0) return false;
        value = zero;
        return true;
    }
    if (error != std::errc() || end != p) return false;
    value = result;
    return true;
}

// ---------------------------------------------------------------------------
// Number to text

// Rounding is judged on this many significant digits of the value.
constexpr int kJudgedDigits = 18;
constexpr int kGeneralDigits = 15;
constexpr int kMaxFixedDigits = 1000;

// A positive value as a string of significant decimal digits: the value is
// 0.d[0]d[1]…d[count-1] × 10^(exponent + 1), that is d[0] stands at the place
// 10^exponent. count == 0 means zero.
struct Digits {
    std::array<char, kJudgedDigits> d{};  // digit values 0 … 9
    int count = 0;
    int exponent = 0;

    int at(int place) const noexcept {
        const int index = exponent - place;
        return index >= 0 && index < count ? d[static_cast<std::size_t>(index)] : 0;
    }
};

// The first 18 significant digits of a finite magnitude > 0, correctly rounded.
Digits judgedDigits(double magnitude) noexcept {
    // "d.ddddddddddddddddde±xxx"
    std::array<char, 32> text;
    const auto end = std::to_chars(text.data(), text.data() + text.size(), magnitude,
                                   std::chars_format::scientific, kJudgedDigits - 1)
                         .ptr;
    Digits digits;
    digits.count = kJudgedDigits;
    digits.d[0] = static_cast<char>(text[0] - '0');
    for (std::size_t i = 1; i < kJudgedDigits; ++i) {
        digits.d[i] = static_cast<char>(text[i + 1] - '0');
    }
    const char* e = text.data() + kJudgedDigits + 1;  // at 'e'
    ++e;
    const bool negative = *e == '-';
    ++e;
    int exponent = 0;
    for (; e != end; ++e) exponent = exponent * 10 + (*e - '0');
    digits.exponent = negative ? -exponent : exponent;
    return digits;
}

// Keeps the first `keep` digits, a half rounded away from zero, and drops
// trailing zeros. keep <= 0 rounds to a unit of the place 10^(exponent - keep + 1),
// which leaves either zero or a single 1 one place above the first digit.
void roundDigits(Digits& digits, int keep) noexcept {
    if (keep >= digits.count) {
        // Nothing to round.
    } else if (keep < 0) {
        digits.count = 0;
    } else if (keep == 0) {
        if (digits.d[0] >= 5) {
            digits.d[0] = 1;
            digits.count = 1;
            ++digits.exponent;
        } else {
            digits.count = 0;
        }
    } else {
        const bool up = digits.d[static_cast<std::size_t>(keep)] >= 5;
        digits.count = keep;
        if (up) {
            int i = keep - 1;
            while (i >= 0 && digits.d[static_cast<std::size_t>(i)] == 9) {
                digits.d[static_cast<std::size_t>(i)] = 0;
                --i;
            }
            if (i >= 0) {
                ++digits.d[static_cast<std::size_t>(i)];
            } else {
                digits.d[0] = 1;
                ++digits.exponent;
            }
        }
    }
    while (digits.count > 0 && digits.d[static_cast<std::size_t>(digits.count - 1)] == 0) {
        --digits.count;
    }
}

char digitChar(int digit) noexcept {
    return static_cast<char>('0' + digit);
}

// Writes the digits in plain notation: the integer part (at least "0") and,
// when there are any, `decimals` fraction digits. Returns the end.
char* writePlain(char* p, const Digits& digits, int decimals, char decimalSeparator) noexcept {
    for (int place = digits.exponent > 0 ? digits.exponent : 0; place >= 0; --place) {
        *p++ = digitChar(digits.at(place));
    }
    if (decimals > 0) {
        *p++ = decimalSeparator;
        for (int place = -1; place >= -decimals; --place) *p++ = digitChar(digits.at(place));
    }
    return p;
}

// Writes the digits in scientific notation: d[.ddd]E[-]x with at least
// `exponentDigits` exponent digits. Returns the end.
char* writeScientific(char* p, const Digits& digits, int exponentDigits,
                      char decimalSeparator) noexcept {
    *p++ = digitChar(digits.d[0]);
    if (digits.count > 1) {
        *p++ = decimalSeparator;
        for (std::size_t i = 1; i < static_cast<std::size_t>(digits.count); ++i) {
            *p++ = digitChar(digits.d[i]);
        }
    }
    *p++ = 'E';
    if (digits.exponent < 0) *p++ = '-';
    const int exponent = std::abs(digits.exponent);
    int width = 1;
    for (int x = exponent; x >= 10; x /= 10) ++width;
    for (; width < exponentDigits; ++width) *p++ = '0';
    return std::to_chars(p, p + 8, exponent).ptr;
}

const char* nonFiniteText(double value) noexcept {
    if (std::isnan(value)) return "NAN";
    return value > 0 ? "INF" : "-INF";
}

// The general format of a value that is neither an integer nor a half below
// the plain limit, into a buffer large enough for any result (32 characters).
char* writeGeneralSlow(char* p, double value, char decimalSeparator) noexcept {
    Digits digits = judgedDigits(std::fabs(value));
    roundDigits(digits, kGeneralDigits);
    if (std::signbit(value)) *p++ = '-';
    if (digits.exponent >= -4 && digits.exponent < kGeneralDigits) {
        const int decimals = digits.count - 1 - digits.exponent;
        return writePlain(p, digits, decimals, decimalSeparator);
    }
    return writeScientific(p, digits, 1, decimalSeparator);
}

}  // namespace

bool tryTextToFloat(std::string_view text, char decimalSeparator, double& value) noexcept {
    if (tryPlainDecimal(text, decimalSeparator, value)) return true;
    DecimalText parts;
    return splitDecimal(text, decimalSeparator, parts) && decimalToDouble(parts, value);
}

double textToFloat(std::string_view text, char decimalSeparator) {
    double value = 0.0;
    if (!tryTextToFloat(text, decimalSeparator, value)) {
        throw ConversionError(notAFloatMessage(text));
    }
    return value;
}

std::string notAFloatMessage(std::string_view text) {
    return '\'' + fieldExcerpt(text) + "' is not a valid floating point value";
}

std::string fieldExcerpt(std::string_view text) {
    constexpr std::size_t kShown = 80;
    std::string out;
    std::size_t chars = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (chars == kShown) {
            out += "\u2026";
            break;
        }
        char32_t cp;
        if (const std::size_t len = core::decodeUtf8(text, i, cp); len > 0) {
            out.append(text.substr(i, len));
            i += len;
        } else {
            const auto c = static_cast<unsigned char>(text[i]);
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
            ++i;
        }
        ++chars;
    }
    return out;
}

bool tryTextToInt32(std::string_view text, std::int32_t& value) noexcept {
    std::size_t i = skipBlanks(text, 0);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t begin = i;
    // The magnitude may reach 2^31 for a negative value; stop once past it.
    constexpr std::int64_t kLimit = std::int64_t{1} << 31;
    std::int64_t magnitude = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        if (magnitude <= kLimit) magnitude = magnitude * 10 + (text[i] - '0');
    }
    if (i == begin || skipBlanks(text, i) != text.size()) return false;
    if (magnitude > (negative ? kLimit : kLimit - 1)) return false;
    value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    return true;
}

std::int32_t textToInt32(std::string_view text) {
    std::int32_t value = 0;
    if (!tryTextToInt32(text, value)) {
        std::string message;
        message.reserve(text.size() + 32);
        message += '\'';
        message += text;
        message += "' is not a valid integer value";
        throw ConversionError(message);
    }
    return value;
}

namespace {

// A value that is the double nearest to m / 10^d for an integer m of at most
// 15 digits and d >= 0, with its magnitude from 0.0001 to below 1e15 (what
// a cell typed or saved with a few decimals holds): its general text is that
// decimal. The value lies within half an ulp of it, far less than half a
// unit of its 15th digit, so rounding to 15 digits gives the decimal back,
// and the decimal reads back as the value. Writes the text and returns its
// end, or null when the value is not such a decimal. m and d are found by
// scaling; the division checks them, so a value is never taken for another.
char* writeShortDecimal(char* p, double value, char decimalSeparator) noexcept {
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 1e-4 && magnitude < 1e15)) return nullptr;
    for (int d = 0; d <= 15; ++d) {
        const double scaled = std::nearbyint(magnitude * kPow10[d]);
        if (scaled >= 1e15) return nullptr;
        if (scaled / kPow10[d] != magnitude) continue;
        // m written with the separator d places from its right.
        std::array<char, 16> digits;
        char* end = std::to_chars(digits.data(), digits.data() + digits.size(),
                                  static_cast<std::int64_t>(scaled))
                        .ptr;
        const auto count = static_cast<int>(end - digits.data());
        if (value < 0) *p++ = '-';
        if (count <= d) {
            *p++ = '0';
            *p++ = decimalSeparator;
            for (int z = count; z < d; ++z) *p++ = '0';
            for (const char* q = digits.data(); q != end; ++q) *p++ = *q;
        } else {
            for (int i = 0; i < count; ++i) {
                if (i == count - d) *p++ = decimalSeparator;
                *p++ = digits[static_cast<std::size_t>(i)];
            }
        }
        return p;
    }
    return nullptr;
}

// The general text of a finite non-zero value; exact says whether it reads
// back as the value.
char* writeGeneral(char* p, char* bufferEnd, double value, char decimalSeparator,
                   bool& exact) noexcept {
    exact = true;
    const double magnitude = std::fabs(value);
    // Ranks are integers and halves: write them without decimal conversion.
    // Integers below 1e15 have at most 15 digits and halves below 1e14 at most
    // 15 significant digits, so they need no rounding.
    if (magnitude < 1e15) {
        const double integral = std::trunc(magnitude);
        const double fraction = magnitude - integral;  // exact below 2^52
        if (fraction == 0.0 || (fraction == 0.5 && magnitude < 1e14)) {
            if (value < 0) *p++ = '-';
            p = std::to_chars(p, bufferEnd, static_cast<std::int64_t>(integral)).ptr;
            if (fraction != 0.0) {
                *p++ = decimalSeparator;
                *p++ = '5';
            }
            return p;
        }
    }
    if (char* end = writeShortDecimal(p, value, decimalSeparator)) return end;
    if (magnitude >= 1e-4 && magnitude < 1e14) {
        // The shortest text that reads back as the value: when it has at most
        // 15 significant digits it is also the value rounded to 15 digits
        // (the value lies within half an ulp of it, far less than half a unit
        // of the 15th digit), so it is the general text as it stands.
        const auto [end, ec] = std::to_chars(p, bufferEnd, value, std::chars_format::fixed);
        if (ec == std::errc()) {
            int significant = 0;
            bool leading = true;
            for (char* q = p; q != end; ++q) {
                if (*q < '0' || *q > '9') continue;
                if (leading && *q == '0') continue;
                leading = false;
                ++significant;
            }
            if (significant <= 15) {
                for (char* q = p; q != end; ++q)
                    if (*q == '.') *q = decimalSeparator;
                return end;
            }
        }
    }
    char* const begin = p;
    p = writeGeneralSlow(p, value, decimalSeparator);
    double back = 0;
    exact = tryTextToFloat(std::string_view(begin, static_cast<std::size_t>(p - begin)),
                           decimalSeparator, back) &&
            back == value;
    return p;
}

}  // namespace

bool appendGeneralExact(std::string& out, double value, char decimalSeparator) {
    if (!std::isfinite(value)) {
        out += nonFiniteText(value);
        return false;
    }
    if (value == 0.0) {
        out += '0';
        return true;  // -0 reads back as 0, which ranks as -0 does
    }
    std::array<char, 32> buffer;
    bool exact = true;
    char* const end =
        writeGeneral(buffer.data(), buffer.data() + buffer.size(), value, decimalSeparator, exact);
    out.append(buffer.data(), end);
    return exact;
}

void appendGeneral(std::string& out, double value, char decimalSeparator) {
    (void)appendGeneralExact(out, value, decimalSeparator);
}

std::string formatGeneral(double value, char decimalSeparator) {
    std::string text;
    appendGeneral(text, value, decimalSeparator);
    return text;
}

std::string formatFixed(double value, int precision, int digits, char decimalSeparator) {
    if (precision < 1 || precision > kJudgedDigits || digits < 0 || digits > kMaxFixedDigits) {
        throw std::invalid_argument("formatFixed: precision must be 1 to 18 and digits 0 to 1000");
    }
    if (!std::isfinite(value)) return nonFiniteText(value);

    Digits rounded;  // zero
    if (value != 0.0) {
        rounded = judgedDigits(std::fabs(value));
        // The last digit kept is the P-th significant one or the one at the
        // place 10^-D, whichever comes first.
        const int keep = std::min(precision, rounded.exponent + 1 + digits);
        roundDigits(rounded, keep);
        if (rounded.count == 0) rounded = Digits{};
    }

    std::string text;
    if (rounded.count > 0 && rounded.exponent + 1 > precision) {
        // Too many integer digits for P: the general form with P digits.
        std::array<char, 40> buffer;
        char* p = buffer.data();
        if (value < 0) *p++ = '-';
        p = writeScientific(p, rounded, std::max(1, std::min(digits, 4)), decimalSeparator);
        text.assign(buffer.data(), p);
        return text;
    }
    // Integer part of at most P digits (or "0"), sign, separator and D digits.
    const int integerDigits = rounded.exponent > 0 ? rounded.exponent + 1 : 1;
    text.resize(static_cast<std::size_t>(integerDigits + digits + 2));
    char* begin = text.data();
    char* p = begin;
    if (value < 0 && rounded.count > 0) *p++ = '-';
    p = writePlain(p, rounded, digits, decimalSeparator);
    text.resize(static_cast<std::size_t>(p - begin));
    return text;
}

double roundedFixed(double value, int precision, int digits) {
    if (precision < 1 || precision > kJudgedDigits || digits < 0 || digits > kMaxFixedDigits) {
        throw std::invalid_argument("roundedFixed: precision must be 1 to 18 and digits 0 to 1000");
    }
    if (!std::isfinite(value) || value == 0.0) return value;
    Digits rounded = judgedDigits(std::fabs(value));
    roundDigits(rounded, std::min(precision, rounded.exponent + 1 + digits));
    if (rounded.count == 0) return 0.0;
    // The kept digits as a decimal in scientific form, converted correctly rounded.
    std::array<char, 48> text;
    char* p = text.data();
    for (int i = 0; i < rounded.count; ++i)
        *p++ = digitChar(rounded.d[static_cast<std::size_t>(i)]);
    *p++ = 'e';
    p = std::to_chars(p, text.data() + text.size(), rounded.exponent - (rounded.count - 1)).ptr;
    double magnitude = 0.0;
    std::from_chars(text.data(), p, magnitude);
    return value < 0 ? -magnitude : magnitude;
}

std::string formatInteger(std::int64_t value) {
    std::array<char, 24> buffer;
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
    return std::string(buffer.data(), end);
}

}  // namespace rankora
