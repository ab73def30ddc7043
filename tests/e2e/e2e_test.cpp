#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <climits>
#include <filesystem>

#include "e2e/program_runner.h"
#include "support/test_support.h"

using namespace std::chrono_literals;

namespace {

long Count(const std::vector<std::string>& lines, const std::string& what) {
  return std::count(lines.begin(), lines.end(), what);
}

}  // namespace

// The program reads the probe in its cycle and ends cleanly at a termination signal: the probe is
// closed twice and nothing asks a question.
class EndsCleanly : public ::testing::TestWithParam<int> {};

TEST_P(EndsCleanly, ReadsThenClosesTheProbeAtTheSignal) {
  TempDir home;
  ProgramRunner program(home.path());
  const std::string calls = home / "calls.txt";
  program.env["TAVREL_SIM_CALL_LOG"] = calls;
  program.Start();
  // The discarded reading at start-up plus at least two of the cycle, about 2.2 s apart.
  ASSERT_TRUE(WaitFor([&] { return Count(ReadLines(calls), "read") >= 3; }, 20s)) << program.output();
  program.Signal(GetParam());
  ASSERT_EQ(program.Wait(15s), 0) << program.output();

  std::vector<std::string> lines = ReadLines(calls);
  ASSERT_GE(lines.size(), 10u);
  const std::vector<std::string> start = {"info 0 h=0", "open",       "info 4 h=1", "info 5 h=1", "info 3 h=1",
                                          "info 2 h=1", "info 1 h=1", "info 7 h=1", "read"};
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 9), start);
  EXPECT_EQ(lines[lines.size() - 2], "close h=1");
  EXPECT_EQ(lines.back(), "close h=1");
  // Start-up creates both folders.
  EXPECT_TRUE(std::filesystem::is_directory(program.config_dir()));
  EXPECT_TRUE(std::filesystem::is_directory(program.data_dir()));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndsCleanly, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

TEST(WithoutProbe, CountsDownAndExitsWithCodeZero) {
  TempDir home;
  ProgramRunner program(home.path());
  const std::string calls = home / "calls.txt";
  program.env["TAVREL_SIM_CALL_LOG"] = calls;
  program.env["TAVREL_SIM_NO_PROBE"] = "1";
  const auto start = std::chrono::steady_clock::now();
  program.Start({"/h"});
  ASSERT_EQ(program.Wait(60s), 0) << program.output();
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GT(seconds, 29.0);
  // info 0, the open, info 7; never a reading, never a close.
  EXPECT_EQ(ReadLines(calls), (std::vector<std::string>{"info 0 h=0", "open", "info 7 h=0"}));
}

TEST(WithoutProbe, AnUnloadableDriverLeadsToTheCountdownToo) {
  TempDir home;
  ProgramRunner program(home.path());
  program.env["TAVREL_DRIVER"] = home / "missing-driver.so";
  program.Start({"/H"});
  // Still running after the first seconds: counting down, not crashed.
  EXPECT_EQ(program.Wait(3s), INT_MIN);
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(15s), 0) << program.output();
}
