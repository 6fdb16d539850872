#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/utf8.h"

// Walking UTF-8 one character at a time. Texts come from spreadsheet cells,
// so they may hold anything: a byte that does not start a well-formed
// character is taken as one U+FFFD.

namespace rankora::plot {

inline constexpr char32_t kReplacement = 0xFFFD;

// The character at text[pos] and the number of bytes it takes (at least 1).
inline char32_t decodeAt(std::string_view text, std::size_t pos, std::size_t& length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = byte(pos);
    length = 1;
    if (c < 0x80) return c;
    std::size_t n;
    char32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07u;
    } else {
        return kReplacement;
    }
    if (pos + n > text.size()) return kReplacement;
    for (std::size_t i = 1; i < n; ++i) {
        const unsigned char t = byte(pos + i);
        if ((t & 0xC0u) != 0x80u) return kReplacement;
        cp = (cp << 6) | (t & 0x3Fu);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return kReplacement;
    length = n;
    return cp;
}

using core::appendUtf8;

}  // namespace rankora::plot
