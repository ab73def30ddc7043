// The data and configuration folders on a small real file system that goes missing, read-only or
// full while the program measures: every failed write shows its message, the readings go on,
// the files that were there stay intact (a full disk tears no log line), no temporary file is
// left, and writing resumes once the fault is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/fakes.h"
#include "faults/small_fs.h"

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

Files AllFiles(const std::string& root) {
  Files out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().filename() != "filler")
      out[e.path().lexically_relative(root).string()] = ReadWholeFile(e.path().string());
  return out;
}

// Log lines after the two header lines: each complete, with a time and six values.
void ExpectWholeRecords(const std::string& text) {
  ASSERT_TRUE(text.empty() || text.substr(text.size() - 2) == "\r\n") << "torn last line: " << text;
  std::istringstream in(text);
  std::string line;
  for (int n = 0; std::getline(in, line); ++n) {
    if (n < 2) continue;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 6) << line;
  }
}

struct FaultRun {
  ReaderFixture f;
  SmallFileSystem small{f.dir.path(), 1 << 20};  // unmounted before the folder below is removed

  std::string LogFile() const { return f.DataDir() + "/2024-03_Tavrel_AB-12.txt"; }
  std::string ChartFile() const { return f.DataDir() + "/chart.temp/AB-12.thb4"; }
  std::string ConfigFile() const { return f.ConfigDir() + "/Tavrel.ini"; }

  void RunFor(uint64_t ms) {
    for (uint64_t t = 0; t < ms; t += 200) {
      f.clock.Advance(200);
      f.reader.Timer1Timer();
    }
  }
};

enum class Fault { Missing, ReadOnly, Full };

struct FaultCase {
  const char* name;
  Fault fault;
  const char* log_error;     ///< operation and system text of the failed log write
  const char* chart_error;   ///< the same of the chart save; empty: the save succeeds
  const char* config_error;  ///< the same of the configuration save
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class FolderFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(FolderFaults, MeasuringGoesOnFilesStayIntactAndWritingResumes) {
  if (!SmallFileSystem::Unavailable().empty()) GTEST_SKIP() << SmallFileSystem::Unavailable();
  const FaultCase& c = GetParam();
  FaultRun run;
  ASSERT_TRUE(run.small.mounted()) << run.small.error();
  ReaderFixture& f = run.f;
  f.clock.now = {2024, 3, 14, 10, 55, 0, 0};
  f.Start();
  f.state.settings.StoreMinute = 1;
  f.state.menu.log_every = true;  // a line at every reading, so a full disk is met within minutes

  run.RunFor(60000);
  f.reader.ForceSaveChart();
  f.reader.SaveConfiguration(5, 5);
  ASSERT_TRUE(f.view.errors.empty() && f.view.infos.empty());
  const Files before = AllFiles(f.dir.path());
  ASSERT_EQ(before.count("docs/Quarvenn/Tavrel/2024-03_Tavrel_AB-12.txt"), 1u);
  ASSERT_EQ(before.at("docs/Quarvenn/Tavrel/chart.temp/AB-12.thb4").size(), 128064u);

  switch (c.fault) {
    case Fault::Missing:
      fs::remove_all(f.DataDir());
      fs::remove_all(f.ConfigDir());
      break;
    case Fault::ReadOnly:
      ASSERT_TRUE(run.small.SetReadOnly(true)) << run.small.error();
      break;
    case Fault::Full:
      ASSERT_TRUE(run.small.Fill()) << run.small.error();
      break;
  }

  // Five minutes with the hourly chart save at 11:00:01, then a saved chart and configuration.
  const long reads_before = f.driver.Reads();
  run.RunFor(300000);
  EXPECT_GE(f.driver.Reads() - reads_before, 300000 / 2200);
  EXPECT_EQ(f.view.main_display,
            " 21.50\xC2\xB0"
            "C\n 45.25%RH");
  f.reader.ForceSaveChart();
  f.reader.SaveConfiguration(7, 7);

  auto message = [](const char* what, const std::string& path) {
    return std::string("Error in file operation ") + what + "\n" + path;
  };
  EXPECT_NE(std::find(f.view.errors.begin(), f.view.errors.end(), message(c.log_error, run.LogFile())),
            f.view.errors.end())
      << testing::PrintToString(f.view.errors);
  const std::string chart_message = message(c.chart_error, run.ChartFile());
  EXPECT_EQ(std::count(f.view.errors.begin(), f.view.errors.end(), chart_message), *c.chart_error ? 2 : 0);
  EXPECT_EQ(f.view.infos, std::vector<std::string>{message(c.config_error, run.ConfigFile())});

  const Files during = AllFiles(f.dir.path());
  for (const auto& [name, bytes] : during) {
    EXPECT_EQ(name.find(".XXXXXX"), std::string::npos);
    EXPECT_TRUE(before.count(name) || c.fault == Fault::Missing) << "new file " << name;
  }
  switch (c.fault) {
    case Fault::Missing:
      // The chart save makes its folder with the missing parents; the log then starts afresh.
      EXPECT_EQ(during.count("config/Quarvenn/Tavrel/Tavrel.ini"), 0u);
      EXPECT_EQ(during.at("docs/Quarvenn/Tavrel/chart.temp/AB-12.thb4").size(), 128064u);
      EXPECT_EQ(during.at("docs/Quarvenn/Tavrel/2024-03_Tavrel_AB-12.txt").rfind(";Probe SN: AB/12", 0), 0u);
      break;
    case Fault::ReadOnly:
      EXPECT_EQ(during, before);
      break;
    case Fault::Full: {
      // Lines that fitted were written whole; the one that did not left no trace.
      const std::string& log = during.at("docs/Quarvenn/Tavrel/2024-03_Tavrel_AB-12.txt");
      const std::string& old_log = before.at("docs/Quarvenn/Tavrel/2024-03_Tavrel_AB-12.txt");
      EXPECT_EQ(log.rfind(old_log, 0), 0u);
      ExpectWholeRecords(log);
      Files others = during, old_others = before;
      others.erase("docs/Quarvenn/Tavrel/2024-03_Tavrel_AB-12.txt");
      old_others.erase("docs/Quarvenn/Tavrel/2024-03_Tavrel_AB-12.txt");
      EXPECT_EQ(others, old_others);
      break;
    }
  }

  switch (c.fault) {
    case Fault::Missing:
      fs::create_directories(f.ConfigDir());
      break;
    case Fault::ReadOnly:
      ASSERT_TRUE(run.small.SetReadOnly(false)) << run.small.error();
      break;
    case Fault::Full:
      run.small.Unfill();
      break;
  }
  const size_t errors = f.view.errors.size();
  const std::string log_so_far = ReadWholeFile(run.LogFile());
  run.RunFor(10000);
  f.reader.ForceSaveChart();
  f.reader.SaveConfiguration(9, 9);
  EXPECT_EQ(f.view.errors.size(), errors) << f.view.errors.back();
  EXPECT_EQ(f.view.infos.size(), 1u);

  const std::string log = ReadWholeFile(run.LogFile());
  EXPECT_EQ(log.rfind(log_so_far, 0), 0u);
  EXPECT_GE(std::count(log.begin() + static_cast<long>(log_so_far.size()), log.end(), '\n'), 4);
  ExpectWholeRecords(log);
  EXPECT_NE(ReadWholeFile(run.ChartFile()), before.at("docs/Quarvenn/Tavrel/chart.temp/AB-12.thb4"));
  EXPECT_NE(ReadWholeFile(run.ConfigFile()).find("AB/12Window-x=9"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, FolderFaults,
    testing::Values(FaultCase{"Missing", Fault::Missing, "REWRITE: No such file or directory", "",
                              "REWRITE: No such file or directory"},
                    FaultCase{"ReadOnly", Fault::ReadOnly, "APPEND: Read-only file system",
                              "REWRITE Tmp: Read-only file system", "REWRITE: Read-only file system"},
                    FaultCase{"Full", Fault::Full, "APPEND: No space left on device",
                              "REWRITE Tmp: No space left on device", "REWRITE: No space left on device"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
