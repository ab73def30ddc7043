#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "chart/chart_file.h"
#include "crash/generation.h"
#include "storage/config_file.h"
#include "support/test_support.h"

namespace {

const std::string kWriter = platform::ExecutableFolder() + "crash_writer";

pid_t StartWriter(const std::string& folder, int32_t first, long rounds) {
  const std::string first_text = std::to_string(first), rounds_text = std::to_string(rounds);
  pid_t pid = fork();
  if (pid == 0) {
    if (rounds < 0) {
      execl(kWriter.c_str(), kWriter.c_str(), folder.c_str(), first_text.c_str(), static_cast<char*>(nullptr));
    } else {
      execl(kWriter.c_str(), kWriter.c_str(), folder.c_str(), first_text.c_str(), rounds_text.c_str(),
            static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  return pid;
}

int TempFiles(const std::string& folder, const std::string& name) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string file = entry.path().filename().string();
    // The lock beside the settings stays; it is no temporary file.
    if (file.rfind("." + name + ".", 0) == 0 && file != "." + name + ".lock") ++n;
  }
  return n;
}

// Long enough that the file takes more than one block.
const std::string kDescription(6000, 'd');

struct Seen {
  int32_t chart, config;  ///< the generations on disk
};

// The files as a kill left them: each whole and of one generation, never older than before.
void CheckFiles(const std::string& folder, Seen& seen, int kill) {
  SCOPED_TRACE("after kill " + std::to_string(kill));
  const std::string chart_path = folder + "/CR-01.thb4";
  if (platform::FileExists(chart_path)) {
    const std::string bytes = ReadWholeFile(chart_path);
    ASSERT_EQ(bytes.size(), kChartFileSize);
    ChartState chart;
    ASSERT_TRUE(LoadChart(chart, chart_path).ok);
    const int32_t g = GenerationOfChart(chart);
    ChartState expected;
    FillGenerationChart(expected, g);
    ASSERT_EQ(bytes, ChartImage(expected)) << "chart of generation " << g << " is not that generation's image";
    ASSERT_GE(g, seen.chart);
    seen.chart = g;
  } else {
    FAIL() << "the chart file vanished";
  }

  const std::string ini_path = folder + "/Tavrel.ini";
  if (platform::FileExists(ini_path)) {
    ConfigFileValues v = ReadConfigFile(ini_path, kCrashSerial, '.', 8080);
    const int32_t g = static_cast<int32_t>(v.settings.AlarmTempHigh);
    Settings expected;
    FillGenerationSettings(expected, g);
    ASSERT_EQ(v.settings.ChartUpdateTime, expected.ChartUpdateTime);
    ASSERT_EQ(v.settings.StoreMinute, expected.StoreMinute);
    ASSERT_EQ(v.settings.AlarmHumiLow, expected.AlarmHumiLow);
    ASSERT_EQ(v.settings.WindowX, expected.WindowX);
    ASSERT_EQ(v.settings.WindowY, expected.WindowY);
    // Lines the save does not write are kept through every save.
    ASSERT_EQ(v.settings.ProbeDescription, kDescription);
    ASSERT_GE(g, seen.config);
    // A round saves its configuration after its chart.
    ASSERT_LE(g, seen.chart);
    seen.config = g;
  } else {
    FAIL() << "the configuration file vanished";
  }

  // At most the one temporary file the killed write was filling.
  EXPECT_LE(TempFiles(folder, "CR-01.thb4"), 1);
  EXPECT_LE(TempFiles(folder, "Tavrel.ini"), 1);
}

int Kills() {
  const char* text = std::getenv("TAVREL_CRASH_KILLS");
  return text && std::atoi(text) > 0 ? std::atoi(text) : 250;
}

TEST(CrashSafety, KilledWhileSavingLeavesWholeFilesAndNoTempFiles) {
  TempDir dir;
  const std::string folder = dir.path();
  Seen seen{0, 0};
  {
    ChartState chart;
    FillGenerationChart(chart, 0);
    ASSERT_TRUE(SaveChart(chart, folder + "/CR-01.thb4").ok);
    Settings settings;
    settings.ProbeDescription = kDescription;
    ASSERT_TRUE(SaveProbeInfoFile(folder + "/Tavrel.ini", settings, kCrashSerial, '.').ok);
    FillGenerationSettings(settings, 0);
    ASSERT_TRUE(SaveConfigFile(folder + "/Tavrel.ini", settings, true, true, kCrashSerial, '.').ok);
  }
  // Kill moments spread over the time two rounds take here and now, start-up included, so the
  // kills hit start-up, both writes and the renames whatever the speed of the disk.
  const auto started = std::chrono::steady_clock::now();
  pid_t timed = StartWriter(folder, 1, 2);
  int timed_status = 0;
  ASSERT_EQ(waitpid(timed, &timed_status, 0), timed);
  ASSERT_TRUE(WIFEXITED(timed_status) && WEXITSTATUS(timed_status) == 0);
  const auto two_rounds =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  CheckFiles(folder, seen, 0);
  std::mt19937 random(20241231);
  // Capped so a slow disk cannot stretch the run beyond a bounded time.
  std::uniform_int_distribution<long> delay_us(0, std::min<long>(two_rounds.count(), 150000));
  for (int kill = 1; kill <= Kills(); ++kill) {
    pid_t pid = StartWriter(folder, std::max(seen.chart, seen.config) + 1, -1);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself, status " << status;
    CheckFiles(folder, seen, kill);
    if (HasFatalFailure()) return;
  }
  std::printf("%d kills, %d rounds saved in full, two rounds took %ld us\n", Kills(), static_cast<int>(seen.chart),
              static_cast<long>(two_rounds.count()));
  EXPECT_GT(seen.chart, 2) << "no killed writer ever completed a round; the kills prove little";

  // A write that runs to the end clears what the killed ones left behind.
  pid_t pid = StartWriter(folder, seen.chart + 1, 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  CheckFiles(folder, seen, 0);
  EXPECT_EQ(TempFiles(folder, "CR-01.thb4"), 0);
  EXPECT_EQ(TempFiles(folder, "Tavrel.ini"), 0);
}

}  // namespace
