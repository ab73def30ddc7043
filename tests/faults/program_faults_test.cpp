// The real program with its data folder on a small file system that is read-only, full or gone:
// it keeps reading the probe, answers the termination signal without waiting on its error box but
// with a failing exit status, leaves the chart file as it was, and saves again once the fault is
// gone.
#ifdef TAVREL_PROGRAM_TESTS
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>

#include "e2e/program_runner.h"
#include "faults/small_fs.h"
#include "support/test_support.h"

using namespace std::chrono_literals;

namespace {

// Runs the program until it has read `reads` more times, then ends it with SIGTERM, at which it
// saves the chart: its exit status is 1 when that save failed, and standard error then says why.
void RunAndTerminate(const TempDir& home, long reads, int status = 0) {
  ProgramRunner program(home.path());
  const std::string calls = home / "calls.txt";
  std::filesystem::remove(calls);
  program.env["TAVREL_SIM_CALL_LOG"] = calls;
  program.Start({"/H"});
  ASSERT_TRUE(WaitFor([&] { return Reads(calls) >= reads; }, 30s)) << program.output();
  program.Signal(SIGTERM);
  ASSERT_EQ(program.Wait(15s), status) << program.output();
  if (status != 0) {
    EXPECT_NE(program.output().find(" Error in file operation "), std::string::npos) << program.output();
  }
}

enum class ProgramFault { Missing, ReadOnly, Full };

const char* Name(ProgramFault f) {
  return f == ProgramFault::Missing ? "Missing" : f == ProgramFault::ReadOnly ? "ReadOnly" : "Full";
}
void PrintTo(ProgramFault f, std::ostream* os) {
  *os << Name(f);
}

class ProgramFolderFaults : public testing::TestWithParam<ProgramFault> {};

TEST_P(ProgramFolderFaults, KeepsReadingEndsCleanlyAndSavesAgainAfterwards) {
  if (!SmallFileSystem::Unavailable().empty()) GTEST_SKIP() << SmallFileSystem::Unavailable();
  TempDir home;
  ProgramRunner paths(home.path());
  std::filesystem::create_directories(paths.data_dir());
  SmallFileSystem small(paths.data_dir(), 1 << 20);
  ASSERT_TRUE(small.mounted()) << small.error();
  paths.WriteConfig("[Configuration]\nHttpPort=0\nChartUpdateTime=1\n");
  const std::string chart = paths.data_dir() + "/chart.temp/TSIM-2024-0815.thb4";

  RunAndTerminate(home, 3);
  const std::string saved = ReadWholeFile(chart);
  ASSERT_EQ(saved.size(), 128064u);

  switch (GetParam()) {
    case ProgramFault::Missing:
      std::filesystem::remove_all(paths.data_dir() + "/chart.temp");
      break;
    case ProgramFault::ReadOnly:
      ASSERT_TRUE(small.SetReadOnly(true)) << small.error();
      break;
    case ProgramFault::Full:
      ASSERT_TRUE(small.Fill()) << small.error();
      break;
  }
  // Six readings with the fault, the last save failing (a missing folder is made again).
  RunAndTerminate(home, 6, GetParam() == ProgramFault::Missing ? 0 : 1);
  if (GetParam() == ProgramFault::Missing) {
    EXPECT_EQ(ReadWholeFile(chart).size(), 128064u);
  } else {
    EXPECT_EQ(ReadWholeFile(chart), saved);
    for (const auto& e : std::filesystem::directory_iterator(paths.data_dir() + "/chart.temp")) {
      if (!IsHistoryDatabaseFile(e.path().filename().string())) {
        EXPECT_EQ(e.path().filename(), "TSIM-2024-0815.thb4");
      }
    }
  }

  if (GetParam() == ProgramFault::ReadOnly) {
    ASSERT_TRUE(small.SetReadOnly(false)) << small.error();
  }
  if (GetParam() == ProgramFault::Full) small.Unfill();
  const std::string before = ReadWholeFile(chart);
  RunAndTerminate(home, 3);
  const std::string after = ReadWholeFile(chart);
  EXPECT_EQ(after.size(), 128064u);
  EXPECT_NE(after, before);
}

INSTANTIATE_TEST_SUITE_P(Folders, ProgramFolderFaults,
                         testing::Values(ProgramFault::Missing, ProgramFault::ReadOnly, ProgramFault::Full),
                         [](const auto& info) { return std::string(Name(info.param)); });

}  // namespace
#endif
