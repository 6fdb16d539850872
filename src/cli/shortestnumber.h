#pragma once

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

namespace rankora::cli {

// The shortest text that reads back as the same double, with the decimal
// separator given: what the JSON and the summary lines write.
inline void appendNumber(std::string& out, double value, char sep) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    if (sep != '.') std::replace(buffer, end, '.', sep);
    out.append(buffer, end);
}

// The same with a point, or JSON's null for no value.
inline std::string numberOrNull(const std::optional<double>& value) {
    if (!value) return "null";
    std::string s;
    appendNumber(s, *value, '.');
    return s;
}

}  // namespace rankora::cli
