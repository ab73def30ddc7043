#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "support/test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

TEST(HostName, IsTheKernelsNodeName) {
  char name[256] = {};
  ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
  EXPECT_EQ(platform::HostName(), name);
  EXPECT_FALSE(platform::HostName().empty());
}

TEST(ReadableByOthers, FollowsTheGroupAndOthersReadBits) {
  TempDir dir;
  WriteWholeFile(dir / "f", "x");
  const std::pair<mode_t, bool> cases[] = {{0600, false}, {0400, false}, {0640, true},
                                           {0604, true},  {0644, true},  {0620, false}};
  for (const auto& [mode, want] : cases) {
    ASSERT_EQ(chmod((dir / "f").c_str(), mode), 0);
    EXPECT_EQ(platform::ReadableByOthers(dir / "f"), want) << std::oct << mode;
  }
  EXPECT_FALSE(platform::ReadableByOthers(dir / "missing"));
}
#else
TEST(HostName, IsNamed) {
  EXPECT_FALSE(platform::HostName().empty());
}
#endif
