#include "core/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace rankora::core {
namespace {

struct Sequence {
    const char* what;
    std::string_view bytes;
    std::size_t length;  // 0: no character starts at the first byte
    char32_t cp;
};

// The edges of each length, and every way a sequence can fail to be a character.
TEST(DecodeUtf8, TakesExactlyTheWellFormedCharacters) {
    const Sequence cases[] = {
        {"ASCII", "A", 1, 0x41},
        {"NUL", std::string_view("\0", 1), 1, 0},
        {"two bytes, lowest", "\xC2\x80", 2, 0x80},
        {"two bytes, highest", "\xDF\xBF", 2, 0x7FF},
        {"three bytes, lowest", "\xE0\xA0\x80", 3, 0x800},
        {"just below the surrogates", "\xED\x9F\xBF", 3, 0xD7FF},
        {"just above the surrogates", "\xEE\x80\x80", 3, 0xE000},
        {"U+FFFF", "\xEF\xBF\xBF", 3, 0xFFFF},
        {"four bytes, lowest", "\xF0\x90\x80\x80", 4, 0x10000},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
        {"a continuation byte", "\x80", 0, 0},
        {"overlong in two bytes", "\xC1\xBF", 0, 0},
        {"C0", "\xC0\x80", 0, 0},
        {"overlong in three bytes", "\xE0\x9F\xBF", 0, 0},
        {"overlong in four bytes", "\xF0\x8F\xBF\xBF", 0, 0},
        {"a surrogate", "\xED\xA0\x80", 0, 0},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
        {"F5", "\xF5\x80\x80\x80", 0, 0},
        {"FF", "\xFF", 0, 0},
        {"cut short by the end", "\xE2\x82", 0, 0},
        {"cut short by an ASCII byte", "\xE2\x82\x41", 0, 0},
        {"cut short by a lead byte", "\xF0\x9F\xC3\xA9", 0, 0},
    };
    for (const Sequence& c : cases) {
        char32_t cp = 0x2A;
        EXPECT_EQ(decodeUtf8(c.bytes, 0, cp), c.length) << c.what;
        EXPECT_EQ(cp, c.length > 0 ? c.cp : 0x2A) << c.what;  // left alone when none
        std::size_t length = 0;
        EXPECT_EQ(decodeUtf8OrReplacement(c.bytes, 0, length),
                  c.length > 0 ? c.cp : kReplacementCharacter)
            << c.what;
        EXPECT_EQ(length, c.length > 0 ? c.length : 1) << c.what;
    }
    // From a position within the text, ending at its end.
    char32_t cp = 0;
    EXPECT_EQ(decodeUtf8("ab\xC3\xA9", 2, cp), 2U);
    EXPECT_EQ(cp, 0xE9U);
    EXPECT_EQ(decodeUtf8("ab\xC3\xA9", 3, cp), 0U);
}

// Every code point that is not a surrogate survives the encoder and the decoder.
TEST(DecodeUtf8, ReadsBackWhatTheEncoderWrites) {
    std::string text;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp == 0xD800) cp = 0xE000;
        text.clear();
        appendUtf8(text, cp);
        char32_t back = 0;
        ASSERT_EQ(decodeUtf8(text, 0, back), text.size())
            << std::hex << static_cast<std::uint32_t>(cp);
        ASSERT_EQ(back, cp) << std::hex << static_cast<std::uint32_t>(cp);
        for (std::size_t i = 1; i < text.size(); ++i)
            ASSERT_TRUE(isUtf8Continuation(text[i])) << std::hex << static_cast<std::uint32_t>(cp);
        ASSERT_FALSE(isUtf8Continuation(text[0])) << std::hex << static_cast<std::uint32_t>(cp);
    }
}

}  // namespace
}  // namespace rankora::core
