#pragma once

#include <string>
#include <string_view>
#include <vector>

// Texts for a paper: runs of styled text, and numbers in the style of the
// APA's publication manual (statistics with two decimals, no leading zero for
// quantities that cannot pass 1, p with three decimals or "< .001").
namespace rankora {

// A piece of text in one style. Statistics are set in italics; the 2 of χ²
// is a superscript.
struct TextRun {
    std::string text;  // UTF-8
    bool italic = false;
    bool superscript = false;
    bool operator==(const TextRun&) const = default;
};

using RichText = std::vector<TextRun>;

// Appends a run, merged into the last one when its style is the same.
void appendRun(RichText& text, std::string_view run, bool italic = false, bool superscript = false);
// The runs as one plain text: superscript digits and signs become their
// Unicode superscripts (χ² stays χ²), other superscripts are written as they are.
std::string plainText(const RichText& text);

// The value with exactly `decimals` decimals ("3.86", "-0.50"), as the
// fixed formats of the tables round it.
std::string apaNumber(double value, int decimals, char decimalSeparator);
// A quantity that cannot pass 1 in size (p, W, a correlation): without the
// leading zero (".56", "-.20", "1.00").
std::string apaProportion(double value, int decimals, char decimalSeparator);
// The relation and value of a p: "= .084", "= 1.000", "< .001".
std::string apaP(double p, char decimalSeparator);
// A significance level as given, with two decimals at least and no leading
// zero: ".05", ".10", ".001".
std::string apaAlpha(double alpha, char decimalSeparator);
// A value of the data (a median, a quartile) with at least three
// significant digits and two to six decimals: "1.60", "0.00120", "1234.50".
std::string apaValue(double value, char decimalSeparator);

}  // namespace rankora
