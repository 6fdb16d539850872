#include "core/localtime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace rankora::core {
namespace {

#ifndef _WIN32
// The clock's own zone, not UTC: the lock file says when in the user's hours.
TEST(LocalTimeText, WritesTheMomentInTheLocalZone) {
    const char* saved = std::getenv("TZ");
    const std::string before = saved != nullptr ? saved : "";
    ::setenv("TZ", "UTC-2", 1);  // POSIX: two hours east of Greenwich
    ::tzset();
    const std::time_t moment = 86400 * 365 + 3600 * 22 + 60 * 5;  // 1971-01-01 22:05 UTC
    EXPECT_EQ(localTimeText("%d.%m.%Y %H:%M", moment), "02.01.1971 00:05");
    EXPECT_EQ(localTimeText("%Y-%m-%d", moment), "1971-01-02");
    if (saved != nullptr)
        ::setenv("TZ", before.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}
#endif

}  // namespace
}  // namespace rankora::core
