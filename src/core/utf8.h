#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8, both ways. Texts come from spreadsheet cells, files and the command
// line, so they may hold any bytes: the decoder accepts exactly the
// well-formed characters (RFC 3629) and leaves what to do with the rest to
// its caller, who may escape the byte, take it as Latin-1 or show U+FFFD.
namespace rankora::core {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Whether a byte continues a character of several bytes (10xxxxxx) rather
// than starts one: a text may be cut before it, never after.
constexpr bool isUtf8Continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U;
}

// The well-formed character that starts at text[pos] (pos < text.size()):
// its length in bytes, 1 to 4, with its code point in cp. 0 when none starts
// there: a continuation byte, a byte that starts no character (C0, C1,
// F5 … FF), a character cut short, an overlong form, a surrogate or a value
// beyond U+10FFFF; cp is then left as it was.
inline std::size_t decodeUtf8(std::string_view text, std::size_t pos, char32_t& cp) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = byte(pos);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    std::size_t n;
    char32_t value;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        value = c & 0x1FU;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        value = c & 0x0FU;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        value = c & 0x07U;
    } else {
        return 0;
    }
    if (n > text.size() - pos) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if (!isUtf8Continuation(text[pos + i])) return 0;
        value = (value << 6) | (byte(pos + i) & 0x3FU);
    }
    if ((n == 3 && value < 0x800) || (n == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
        (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    cp = value;
    return n;
}

// As decodeUtf8(), with a byte that starts no well-formed character taken as
// one U+FFFD of length 1: how a picture shows a cell's text whatever it holds.
inline char32_t decodeUtf8OrReplacement(std::string_view text, std::size_t pos,
                                        std::size_t& length) {
    char32_t cp = kReplacementCharacter;
    length = decodeUtf8(text, pos, cp);
    if (length == 0) length = 1;
    return cp;
}

// Appends the UTF-8 form of a code point (the caller has checked that it is
// one: at most U+10FFFF, no surrogate).
inline void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace rankora::core
