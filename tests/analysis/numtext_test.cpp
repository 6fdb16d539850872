#include "analysis/numtext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace rankora {
namespace {

constexpr char kSeparators[] = {'.', ','};
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The tables are written with '.'; under ',' every '.' becomes ','.
std::string withSeparator(std::string text, char separator) {
    std::replace(text.begin(), text.end(), '.', separator);
    return text;
}

// Shows the exact double of a failing row.
std::string hex(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%a", value);
    return buffer;
}

struct GeneralCase {
    double value;
    const char* text;
};

const GeneralCase kGeneralCases[] = {
    // Ranks: integers and halves.
    {1.0, "1"},
    {2.5, "2.5"},
    {12.0, "12"},
    {-0.5, "-0.5"},
    {0.0, "0"},
    {-0.0, "0"},
    // 15 significant digits, half away from zero, no trailing zeros.
    {0.1, "0.1"},
    {0.1 + 0.2, "0.3"},
    {1.0 / 3.0, "0.333333333333333"},
    {2.0 / 3.0, "0.666666666666667"},
    {-2.0 / 3.0, "-0.666666666666667"},
    {123456.789, "123456.789"},
    {99999999999999.5, "99999999999999.5"},
    {100000000000000.5, "100000000000001"},
    {-100000000000000.5, "-100000000000001"},
    {999999999999999.0, "999999999999999"},
    {999999999999999.5, "1E15"},
    // Plain from 0.0001 up to below 1e15, judged after rounding.
    {1e15, "1E15"},
    {-2.5e20, "-2.5E20"},
    {123456789012345680.0, "1.23456789012346E17"},
    {1e100, "1E100"},
    {0.0001, "0.0001"},
    {-0.00012345, "-0.00012345"},
    {0.00009999999999999999, "0.0001"},
    {0.000099999999999999, "9.9999999999999E-5"},
    {0.000015, "1.5E-5"},
    {std::numeric_limits<double>::max(), "1.79769313486232E308"},
    {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
    // Exactly 1000.00000039595499856…, below the half at the 15th digit, but
    // its first 18 digits are 1000.00000039595500: the half goes up.
    {0x1.f4000003524e9p+9, "1000.00000039596"},
    // 1.00000000071271499813…, 18 digits 1.00000000071271500.
    {0x1.000000030fa37p+0, "1.00000000071272"},
    {kInf, "INF"},
    {-kInf, "-INF"},
    {kNaN, "NAN"},
};

TEST(FormatGeneral, Table) {
    for (const char separator : kSeparators) {
        for (const auto& row : kGeneralCases) {
            EXPECT_EQ(formatGeneral(row.value, separator), withSeparator(row.text, separator))
                << "value " << hex(row.value) << ", separator '" << separator << "'";
        }
    }
}

TEST(FormatGeneral, AppendsToWhatIsThere) {
    std::string text = "rank ";
    appendGeneral(text, 2.5, ',');
    text += ' ';
    appendGeneral(text, 1.0 / 3.0, ',');
    EXPECT_EQ(text, "rank 2,5 0,333333333333333");
}

// The general format as its definition says, from the value's first 18
// significant digits (printf's, correctly rounded): rounded half away from
// zero to 15, trailing zeros dropped, plain from 1e-4 to below 1e15.
std::string generalByDefinition(double value) {
    if (value == 0.0) return "0";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17e", std::fabs(value));
    std::string digits;
    for (const char* p = buffer; *p != 'e'; ++p)
        if (*p != '.') digits += *p;
    int exponent = std::atoi(std::strchr(buffer, 'e') + 1);
    const bool up = digits[15] >= '5';
    digits.resize(15);
    if (up) {
        int i = 14;
        while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9')
            digits[static_cast<std::size_t>(i--)] = '0';
        if (i < 0) {
            digits.insert(digits.begin(), '1');
            digits.pop_back();
            ++exponent;
        } else {
            ++digits[static_cast<std::size_t>(i)];
        }
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string text = value < 0 ? "-" : "";
    if (exponent >= -4 && exponent < 15) {
        if (exponent < 0)
            return text + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        const auto whole = static_cast<std::size_t>(exponent + 1);
        if (digits.size() <= whole) return text + digits + std::string(whole - digits.size(), '0');
        return text + digits.substr(0, whole) + "." + digits.substr(whole);
    }
    text += digits.substr(0, 1);
    if (digits.size() > 1) text += "." + digits.substr(1);
    return text + "E" + std::to_string(exponent);
}

// Over values as cells hold them (a few decimals, at every magnitude),
// integers and halves, values near the powers of ten and the plain bounds,
// and random doubles: the general text is the definition's, and it is said
// to read back as the value exactly when it does.
TEST(FormatGeneral, MatchesTheDefinitionAndSaysWhetherItReadsBack) {
    std::mt19937_64 random(24);
    std::vector<double> values;
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t bits = random();
        const int decimals = static_cast<int>(bits % 8);
        const double scale = std::pow(10.0, static_cast<int>((bits >> 3) % 24) - 8);
        values.push_back(static_cast<double>((bits >> 8) % 10000000) / std::pow(10.0, decimals) *
                         scale);
        values.push_back(-static_cast<double>((bits >> 16) % 100000) / 1000.0);
        values.push_back(static_cast<double>(bits >> 12) / 2.0);
        double any = 0.0;
        std::memcpy(&any, &bits, sizeof any);
        if (std::isfinite(any)) values.push_back(any);
    }
    for (int e = -6; e <= 16; ++e)
        for (const double v : {std::pow(10.0, e), 0.999999999999999 * std::pow(10.0, e),
                               std::nextafter(std::pow(10.0, e), 0.0), 1.5 * std::pow(10.0, e)})
            values.push_back(v);
    for (const double value : values) {
        std::string text;
        const bool exact = appendGeneralExact(text, value, '.');
        ASSERT_EQ(text, generalByDefinition(value)) << hex(value);
        double back = 0.0;
        ASSERT_TRUE(tryTextToFloat(text, '.', back)) << text;
        ASSERT_EQ(exact, back == value) << hex(value) << " as " << text;
    }
}

struct FixedCase {
    double value;
    int precision;
    int digits;
    const char* text;
};

const FixedCase kFixedCases[] = {
    // The result fields and rank table.
    {5.0, 8, 1, "5.0"},
    {1.25, 8, 2, "1.25"},
    {2.0, 8, 2, "2.00"},
    {27.0 / 7.0, 8, 3, "3.857"},
    {0.25, 8, 3, "0.250"},
    {0.0, 8, 3, "0.000"},
    {0.083740, 6, 4, "0.0837"},
    {1.04943, 6, 4, "1.0494"},
    {0.790123, 6, 4, "0.7901"},
    {1.0, 6, 4, "1.0000"},
    {1.0 / 7776.0, 6, 4, "0.0001"},
    {0.25, 6, 4, "0.2500"},
    // Halves away from zero, judged on the double's first 18 digits.
    {0.03125, 6, 4, "0.0313"},
    {0.125, 8, 2, "0.13"},
    {-0.125, 8, 2, "-0.13"},
    {2.675, 8, 2, "2.67"},  // 2.67499999999999982236…
    {1.005, 8, 2, "1.00"},  // 1.00499999999999989342…
    {0.00005, 6, 4, "0.0001"},
    {0.0000499, 6, 4, "0.0000"},
    {2.5, 8, 0, "3"},
    {-2.5, 8, 0, "-3"},
    // Exactly 1000.00499999999999545…, 18 digits 1000.00500000000000.
    {0x1.f400a3d70a3d7p+9, 8, 2, "1000.01"},
    // Exactly 0.01404999999999999998889…, 18 digits 0.0140500000000000000.
    {0x1.cc63f141205bcp-7, 6, 4, "0.0141"},
    // P binds before D.
    {12345678.94, 8, 2, "12345679.00"},
    {123.456789, 6, 4, "123.4570"},
    {-0.000123456, 8, 6, "-0.000123"},
    // A value that rounds to zero has no sign.
    {-0.00004, 6, 4, "0.0000"},
    {-0.0, 8, 3, "0.000"},
    {-0.4, 8, 0, "0"},
    // Integer part longer than P, after rounding: general form with P digits.
    {123456789.0, 8, 1, "1.2345679E8"},
    {123456789.0, 8, 2, "1.2345679E08"},
    {-123456789.0, 8, 3, "-1.2345679E008"},
    {1234567.0, 6, 4, "1.23457E0006"},
    {1234567.0, 6, 0, "1.23457E6"},
    {1e9, 8, 4, "1E0009"},
    {1e20, 8, 1, "1E20"},
    {99999999.96, 8, 2, "1E08"},
    {99999999.4, 8, 2, "99999999.00"},
    {999999.5, 6, 4, "1E0006"},
    {kInf, 8, 3, "INF"},
    {-kInf, 8, 3, "-INF"},
    {kNaN, 6, 4, "NAN"},
};

TEST(FormatFixed, Table) {
    for (const char separator : kSeparators) {
        for (const auto& row : kFixedCases) {
            EXPECT_EQ(formatFixed(row.value, row.precision, row.digits, separator),
                      withSeparator(row.text, separator))
                << "fixed(" << row.precision << ", " << row.digits << ") of " << hex(row.value)
                << ", separator '" << separator << "'";
        }
    }
}

TEST(FormatFixed, RefusesPrecisionAndDigitsOutOfRange) {
    EXPECT_THROW(formatFixed(1.0, 0, 2, '.'), std::invalid_argument);
    EXPECT_THROW(formatFixed(1.0, 19, 2, '.'), std::invalid_argument);
    EXPECT_THROW(formatFixed(1.0, 8, -1, '.'), std::invalid_argument);
}

TEST(FormatInteger, PlainDecimal) {
    EXPECT_EQ(formatInteger(0), "0");
    EXPECT_EQ(formatInteger(6), "6");
    EXPECT_EQ(formatInteger(-65535), "-65535");
    EXPECT_EQ(formatInteger(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

struct ParseCase {
    const char* text;
    double value;
};

const ParseCase kAccepted[] = {
    {"1.5", 1.5},
    {"  -1.5  ", -1.5},
    {"+1.5", 1.5},
    {"5.", 5.0},
    {".5", 0.5},
    {"-.5e1", -5.0},
    {"007", 7.0},
    {"1E3", 1000.0},
    {"1e+3", 1000.0},
    {"2.5E-3", 0.0025},
    {"1e0000000000000000000000003", 1000.0},
    {"0.1", 0.1},
    {"0.30000000000000004", 0.1 + 0.2},
    {"9007199254740993", 9007199254740992.0},  // a tie, to even
    {"1.7976931348623157e308", std::numeric_limits<double>::max()},
    {"4.9e-324", std::numeric_limits<double>::denorm_min()},
    {"2.4703282292062328e-324", std::numeric_limits<double>::denorm_min()},  // above half
    {"2.4703282292062327e-324", 0.0},                                        // below half
    {"1e-400", 0.0},
    {"0.000000000000000000000000000000000000000001e42", 1.0},
};

TEST(TextToFloat, Accepted) {
    for (const char separator : kSeparators) {
        for (const auto& row : kAccepted) {
            const std::string text = withSeparator(row.text, separator);
            double value = -1.0;
            EXPECT_TRUE(tryTextToFloat(text, separator, value)) << "'" << text << "'";
            EXPECT_EQ(value, row.value) << "'" << text << "': " << hex(value);
        }
    }
}

TEST(TextToFloat, KeepsTheSignOfZero) {
    for (const char* text : {"-0", " -0.000 ", "-1e-400", "-0e999999"}) {
        double value = 1.0;
        ASSERT_TRUE(tryTextToFloat(text, '.', value)) << text;
        EXPECT_EQ(value, 0.0) << text;
        EXPECT_TRUE(std::signbit(value)) << text;
    }
}

TEST(TextToFloat, Refused) {
    // clang-format off
    const char* refused[] = {
        "", " ", "  ",                                            // nothing
        "nan", "NaN", "inf", "-inf", "infinity", "0x1A", "1d5",   // other notations
        "1e", "1e+", "e5", ".", "-", "+", "--1", "+-1", "1e5.5",  // incomplete or doubled
        "1.5.2", "1 000", "1 .5", "\t1", "1\n", "1.5 x",           // stray characters
        "1e400", "-1e400", "1.8e308", "1e9999999999999999999999", // beyond the doubles
    };
    // clang-format on
    for (const char separator : kSeparators) {
        for (const char* row : refused) {
            const std::string text = withSeparator(row, separator);
            double value = 42.0;
            EXPECT_FALSE(tryTextToFloat(text, separator, value)) << "'" << text << "'";
            EXPECT_EQ(value, 42.0) << "'" << text << "'";
        }
    }
    // The other separator, and thousands separators.
    double value = 0.0;
    EXPECT_FALSE(tryTextToFloat("1,5", '.', value));
    EXPECT_FALSE(tryTextToFloat("1.5", ',', value));
    EXPECT_FALSE(tryTextToFloat("1,000.5", '.', value));
    EXPECT_FALSE(tryTextToFloat("1.000,5", ',', value));
}

TEST(TextToFloat, ErrorNamesTheTextUnchanged) {
    for (const char* text : {"", " abc ", "1,5"}) {
        try {
            textToFloat(text, '.');
            ADD_FAILURE() << "no error for '" << text << "'";
        } catch (const ConversionError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "'" + std::string(text) + "' is not a valid floating point value");
        }
    }
    EXPECT_EQ(textToFloat(" 7,25 ", ','), 7.25);
}

TEST(TextToFloat, GeneralTextsReadBackToTheSameText) {
    std::mt19937_64 random(20140901);
    std::vector<double> values = {0.1, 1.0 / 3.0, 2.5, 1e15, 1e-5, 0.0001, 123456789012345.6};
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t bits = random();
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value)) values.push_back(value);
        values.push_back(static_cast<double>(bits % 2000000) / 1000.0);
    }
    for (const char separator : kSeparators) {
        for (const double value : values) {
            const std::string text = formatGeneral(value, separator);
            double back = 0.0;
            ASSERT_TRUE(tryTextToFloat(text, separator, back)) << text;
            EXPECT_EQ(formatGeneral(back, separator), text) << hex(value);
        }
    }
}

// The number a fixed text shows equals the text read back, over values near
// the halves where the rounding turns.
TEST(RoundedFixed, IsTheNumberTheFixedTextShows) {
    const double values[] = {0.04996,  0.049949999, 0.05,    0.08374023, -0.00004, 123.456789,
                             1.0e-300, 2.5e-5,      0.99995, 0.0,        -0.0,     9999999.5};
    for (const double value : values)
        for (const auto& [precision, digits] : {std::pair{6, 4}, {8, 2}, {8, 3}, {3, 1}}) {
            const std::string text = formatFixed(value, precision, digits, '.');
            EXPECT_EQ(roundedFixed(value, precision, digits), textToFloat(text, '.'))
                << value << " as " << text;
        }
    EXPECT_EQ(roundedFixed(0.04996, 6, 4), 0.05);
}

struct IntCase {
    const char* text;
    std::int32_t value;
};

TEST(TextToInt32, AcceptedAndRefused) {
    const IntCase accepted[] = {
        {"7", 7},
        {" -3 ", -3},
        {"+12", 12},
        {"0007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
    };
    for (const auto& row : accepted) {
        std::int32_t value = 0;
        EXPECT_TRUE(tryTextToInt32(row.text, value)) << "'" << row.text << "'";
        EXPECT_EQ(value, row.value) << "'" << row.text << "'";
    }
    for (const char* text : {"", " ", "-", "--1", "1.0", "1e3", "0x10", "1 2", "2147483648",
                             "-2147483649", "3000000000", "99999999999999999999"}) {
        std::int32_t value = 42;
        EXPECT_FALSE(tryTextToInt32(text, value)) << "'" << text << "'";
        EXPECT_EQ(value, 42) << "'" << text << "'";
    }
    try {
        textToInt32("3000000000");
        ADD_FAILURE() << "no error";
    } catch (const ConversionError& error) {
        EXPECT_STREQ(error.what(), "'3000000000' is not a valid integer value");
    }
}

}  // namespace
}  // namespace rankora
