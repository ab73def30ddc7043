// The real program, killed with SIGKILL at random moments around the termination signal at which
// it saves its chart.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "chart/chart_point.h"
#include "e2e/program_runner.h"
#include "platform/platform.h"
#include "support/test_support.h"

using namespace std::chrono_literals;

namespace {

constexpr size_t kRecord = sizeof(ChartPoint);

// A save writes the loaded store with n new points appended: records n..4000 moved down by n,
// the new ones after them, the spare record unchanged.
bool ExtendsBy(const std::string& old_image, const std::string& new_image, int n) {
  const size_t kept = (kNewestRecord + 1 - n) * kRecord;
  const size_t spare = (kNewestRecord + 1) * kRecord;
  return new_image.compare(0, kept, old_image, n * kRecord, kept) == 0 &&
         new_image.compare(spare, kRecord, old_image, spare, kRecord) == 0;
}

int Runs() {
  const char* text = std::getenv("TAVREL_CRASH_PROGRAM_RUNS");
  return text && std::atoi(text) > 0 ? std::atoi(text) : 5;
}

TEST(ProgramKilledAroundTermination, ChartFileIsTheOldOrTheNewImage) {
  TempDir home;
  std::mt19937 random(7);
  std::uniform_int_distribution<int> reads(1, 2);
  std::uniform_int_distribution<int> delay_us(0, 20000);
  std::string previous(kChartFileSize, '\0');  // no file yet: the program starts with an empty store
  bool file_seen = false;
  int completed = 0;
  for (int run = 1; run <= Runs(); ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ProgramRunner program(home.path());
    const std::string calls = home / "calls.txt";
    std::filesystem::remove(calls);
    program.env["TAVREL_SIM_CALL_LOG"] = calls;
    program.WriteConfig("[Configuration]\nHttpPort=0\nChartUpdateTime=1\n");
    program.Start({"/H"});
    const long want = 1 + reads(random);  // the start-up reading plus one or two of the cycle
    ASSERT_TRUE(WaitFor([&] { return Reads(calls) >= want; }, 20s)) << program.output();
    program.Signal(SIGTERM);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    program.Signal(SIGKILL);
    const int status = program.Wait(15s);
    ASSERT_NE(status, INT_MIN);
    if (status == 0) ++completed;

    const std::string folder = program.data_dir() + "/chart.temp";
    const std::string path = folder + "/TSIM-2024-0815.thb4";
    if (!platform::FileExists(path)) {
      ASSERT_FALSE(file_seen) << "the chart file vanished";
      continue;
    }
    const std::string image = ReadWholeFile(path);
    ASSERT_EQ(image.size(), kChartFileSize);
    bool extends = false;
    for (int n = 0; n <= 4 && !extends; ++n)
      extends = ExtendsBy(previous, image, n);
    ASSERT_TRUE(extends) << "the chart file is neither the old image nor the old one with new points";
    previous = image;
    file_seen = true;
    int chart_files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (IsHistoryDatabaseFile(name)) continue;
      ++chart_files;
      EXPECT_TRUE(name == "TSIM-2024-0815.thb4" || name.rfind(".TSIM-2024-0815.thb4.", 0) == 0) << name;
    }
    EXPECT_LE(chart_files, 2);
  }
  std::printf("%d runs, %d ended by themselves before the kill\n", Runs(), completed);
}

}  // namespace
