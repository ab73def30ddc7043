#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/platform.h"

#ifndef _WIN32
namespace {

// Runs `body` under the POSIX zone string `tz` (no zone database needed) and restores TZ.
template <typename Body>
void InZone(const char* tz, Body body) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  setenv("TZ", tz, 1);
  tzset();
  body();
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace

TEST(UnixTimeOfLocal, FollowsTheZoneAndItsSummerTime) {
  // Central European: +1 in winter, +2 from the last Sunday of March 02:00 to that of October 03:00.
  InZone("CET-1CEST,M3.5.0,M10.5.0/3", [] {
    EXPECT_EQ(platform::UnixTimeOfLocal({2024, 3, 14, 10, 15, 7, 250}), 1710407707);  // 09:15:07Z
    EXPECT_EQ(platform::UnixTimeOfLocal({2024, 7, 1, 12, 0, 0, 0}), 1719828000);      // 10:00Z
    // The hour repeated in October at its first occurrence, the skipped one in March after it.
    EXPECT_EQ(platform::UnixTimeOfLocal({2024, 10, 27, 2, 30, 0, 0}), 1729989000);  // 00:30Z
    EXPECT_EQ(platform::UnixTimeOfLocal({2024, 3, 31, 2, 30, 0, 0}), 1711848600);   // 01:30Z, read as 03:30
  });
  InZone("XYZ+3:30", [] { EXPECT_EQ(platform::UnixTimeOfLocal({1970, 1, 1, 0, 0, 0, 0}), 12600); });
}
#endif
