#pragma once

#include <algorithm>
#include <string_view>

namespace rankora {

// Whether two names of books, sheets or files are the same name: equal but
// for the case of ASCII letters, as spreadsheets compare sheet names and the
// file systems of Windows and macOS file names. Other bytes are compared as
// they are, whatever the locale.
inline bool sameName(std::string_view a, std::string_view b) {
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace rankora
