#include "analysis/apa.h"

#include <algorithm>
#include <cmath>

#include "analysis/numtext.h"

namespace rankora {

void appendRun(RichText& text, std::string_view run, bool italic, bool superscript) {
    if (run.empty()) return;
    if (!text.empty() && text.back().italic == italic && text.back().superscript == superscript) {
        text.back().text += run;
        return;
    }
    text.push_back({std::string(run), italic, superscript});
}

std::string plainText(const RichText& text) {
    static const char* const kDigits[] = {"\u2070", "\u00b9", "\u00b2", "\u00b3", "\u2074",
                                          "\u2075", "\u2076", "\u2077", "\u2078", "\u2079"};
    std::string out;
    for (const TextRun& run : text) {
        if (!run.superscript) {
            out += run.text;
            continue;
        }
        for (const char c : run.text) {
            if (c >= '0' && c <= '9')
                out += kDigits[c - '0'];
            else if (c == '+')
                out += "\u207a";
            else if (c == '-')
                out += "\u207b";
            else
                out += c;
        }
    }
    return out;
}

std::string apaNumber(double value, int decimals, char sep) {
    return formatFixed(value, 15, decimals, sep);
}

std::string apaProportion(double value, int decimals, char sep) {
    std::string s = apaNumber(value, decimals, sep);
    const std::size_t digit = s[0] == '-' ? 1 : 0;
    if (s.size() > digit + 1 && s[digit] == '0' && s[digit + 1] == sep) s.erase(digit, 1);
    return s;
}

std::string apaP(double p, char sep) {
    if (p < 0.001) return "< " + apaProportion(0.001, 3, sep);
    return "= " + apaProportion(p, 3, sep);
}

std::string apaAlpha(double alpha, char sep) {
    std::string a = formatGeneral(alpha, sep);
    const std::size_t at = a.find(sep);
    if (at != std::string::npos && a.size() - at == 2) a += '0';
    if (a.size() > 1 && a[0] == '0' && a[1] == sep) a.erase(0, 1);
    return a;
}

std::string apaValue(double value, char sep) {
    int decimals = 2;
    if (std::isfinite(value) && value != 0)
        decimals = std::clamp(2 - static_cast<int>(std::floor(std::log10(std::fabs(value)))), 2, 6);
    return apaNumber(value, decimals, sep);
}

}  // namespace rankora
