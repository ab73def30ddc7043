/*
 * Compares the host name, the read permission query and thread naming with what the system itself
 * reports through gethostname, chmod and /proc. Where there is no such source to compare with, the
 * host name only has to be non-empty.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "support/test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

TEST(HostName, IsTheKernelsNodeName) {
  // Zeroed and passed one byte short, so the name is terminated even if it was cut.
  char name[256] = {};
  ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
  EXPECT_EQ(platform::HostName(), name);
  EXPECT_FALSE(platform::HostName().empty());
}

TEST(ReadableByOthers, FollowsTheGroupAndOthersReadBits) {
  TempDir dir;
  WriteWholeFile(dir / "f", "x");
  // Only read bits count: 0640 and 0604 qualify, while 0620 gives the group write access alone.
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

#ifdef __linux__
// The name is the calling thread's alone, cut to the 15 bytes Linux keeps rather than refused.
TEST(NameThisThread, NamesTheCallingThreadOnlyCutToWhatLinuxKeeps) {
  const std::string main_name = ReadWholeFile("/proc/self/comm");
  // The first promise holds the check back until the name is set; the second keeps the thread
  // alive while the names are listed.
  std::promise<void> named, done;
  std::thread thread([&] {
    platform::NameThisThread("tavrel-a-long-name");
    named.set_value();
    done.get_future().wait();
  });
  named.get_future().wait();
  const std::vector<std::string> names = ThreadNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "tavrel-a-long-n"), 1) << ::testing::PrintToString(names);
  EXPECT_EQ(ReadWholeFile("/proc/self/comm"), main_name);
  done.set_value();
  thread.join();
}
#endif
