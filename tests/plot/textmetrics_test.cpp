#include "plot/textmetrics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/utf8.h"

namespace rankora::plot {
namespace {

bool validUtf8(const std::string& s) {
    for (std::size_t pos = 0; pos < s.size();) {
        char32_t cp;
        const std::size_t n = core::decodeUtf8(s, pos, cp);
        if (n == 0) return false;
        pos += n;
    }
    return true;
}

TEST(ElideMiddle, KeepsBothEndsWithinTheWidth) {
    const std::string name = "Gradient boosting tuned by cross-validation on split B";
    EXPECT_EQ(elideMiddle(name, 11, false, 1000), name);
    for (double width : {40.0, 80.0, 130.0, 200.0}) {
        const std::string label = elideMiddle(name, 11, false, width);
        EXPECT_LE(textWidth(label, 11), width) << label;
        EXPECT_GE(textWidth(label, 11), width - 2 * 11) << "fills the room: " << label;
        EXPECT_TRUE(label.starts_with("G")) << label;
        EXPECT_TRUE(label.ends_with("B")) << label;
        EXPECT_NE(label.find("\xE2\x80\xA6"), std::string::npos);
    }
}

TEST(ElideMiddle, CutsBetweenWordsWhereThatFillsTheRoom) {
    const std::string ellipsis = "\xE2\x80\xA6";
    const std::string label =
        elideMiddle("Random forest tuned by cross-validation", 11, false, 210);
    EXPECT_EQ(label, "Random forest " + ellipsis + " by cross-validation");
    // A long word that leaves too little room whole is cut within.
    const std::string word =
        elideMiddle("Pneumonoultramicroscopicsilicovolcanoconiosis", 11, false, 150);
    EXPECT_GE(textWidth(word, 11), 150 - 11) << word;
}

TEST(ElideMiddle, NeverCutsInsideACharacter) {
    const std::string name = "Ärztliche Überweisung — 名前の長いグループ — Ωmega 😀 é";
    for (double width = 10; width < 300; width += 7) {
        const std::string label = elideMiddle(name, 11, true, width);
        EXPECT_TRUE(validUtf8(label)) << width;
        EXPECT_LE(textWidth(label, 11, true), std::max(width, textWidth("\xE2\x80\xA6", 11, true)));
    }
}

TEST(WrapWords, BreaksAtBlanksWithinTheWidth) {
    const auto lines = wrapWords("one two three four five six seven", 10, 60);
    ASSERT_GT(lines.size(), 1u);
    std::string joined;
    for (const auto& l : lines) {
        EXPECT_LE(textWidth(l, 10), 60) << l;
        joined += (joined.empty() ? "" : " ") + l;
    }
    EXPECT_EQ(joined, "one two three four five six seven");
    EXPECT_EQ(wrapWords("unbreakablewordthatislong", 10, 20).size(), 1u);
}

}  // namespace
}  // namespace rankora::plot
