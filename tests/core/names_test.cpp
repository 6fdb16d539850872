#include "core/names.h"

#include <gtest/gtest.h>

namespace rankora {
namespace {

TEST(SameName, IgnoresTheCaseOfAsciiLettersOnly) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"Sheet1", "SHEET1", true},
        {"data.XLSX", "Data.xlsx", true},
        {"", "", true},
        {"Sheet1", "Sheet1 ", false},
        {"Sheet", "Sheet1", false},
        // Pairs that differ in the bit that tells case apart, but are no letters.
        {"[1]", "{1}", false},
        {"@", "`", false},
        // Beyond ASCII, bytes are compared as they are: UTF-8 É and é, then
        // Latin-1 É and é, which a Latin-1 locale's tolower would take as one.
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", false},
        {"\xC9", "\xE9", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sameName(c.a, c.b), c.same) << "'" << c.a << "' and '" << c.b << "'";
        EXPECT_EQ(sameName(c.b, c.a), c.same) << "'" << c.b << "' and '" << c.a << "'";
    }
}

}  // namespace
}  // namespace rankora
