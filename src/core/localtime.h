#pragma once

#include <cstddef>
#include <ctime>
#include <string>

namespace rankora::core {

// A moment (by default the present one) in the local time of this machine,
// as std::strftime writes it with `format`: "%Y-%m-%d" for a report's date,
// "%d.%m.%Y %H:%M" for a lock file's. Texts of up to 63 characters.
inline std::string localTimeText(const char* format, std::time_t when = std::time(nullptr)) {
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &when);
#else
    localtime_r(&when, &tm);
#endif
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, format, &tm);
    return std::string(text, length);
}

}  // namespace rankora::core
