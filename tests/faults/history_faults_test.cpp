// The history database on a small real file system that goes read-only or full while the program
// measures: one message, the measuring goes on, the minutes wait in memory and are all written once
// the file system takes them again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "core/fakes.h"
#include "faults/small_fs.h"
#include "storage/history_writer.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;

enum class DbFault { ReadOnly, Full };

struct HistoryFaultCase {
  const char* name;
  DbFault fault;
  const char* message;
};

void PrintTo(const HistoryFaultCase& c, std::ostream* os) {
  *os << c.name;
}

class HistoryFaults : public testing::TestWithParam<HistoryFaultCase> {};

TEST_P(HistoryFaults, OneMessageMeasuringGoesOnAndEveryMinuteIsWrittenOnceThereIsRoom) {
  if (!SmallFileSystem::Unavailable().empty()) GTEST_SKIP() << SmallFileSystem::Unavailable();
  const HistoryFaultCase& c = GetParam();
  ReaderFixture f;
  SmallFileSystem small{f.dir.path(), 1 << 20};
  ASSERT_TRUE(small.mounted()) << small.error();
  HistoryWriter::Options quick;
  quick.first_retry = 20ms;
  quick.last_retry = 50ms;
  // Linux refuses to make a file system read-only while a file on it is open for writing.
  quick.idle_close = 0ms;
  HistoryWriter writer(quick);
  f.reader.SetHistory(&writer);
  f.clock.now = {2024, 3, 14, 10, 15, 0, 0};
  const std::string db_path = f.DataDir() + "/chart.temp/Tavrel-history.sqlite";
  auto run_for = [&](uint64_t ms) {
    for (uint64_t t = 0; t < ms; t += 200) {
      f.clock.Advance(200);
      f.reader.Timer1Timer();
    }
  };
  auto stored = [&] {
    HistoryDb db;
    std::vector<HistoryRow> rows;
    if (db.Open(db_path, false).ok()) db.ReadMinutes("AB/12", 0, 1LL << 40, &rows);
    return rows.size();
  };
  auto history_errors = [&] {
    return std::count_if(f.view.errors.begin(), f.view.errors.end(),
                         [](const std::string& e) { return e.rfind("History database", 0) == 0; });
  };

  f.Start();
  // Three whole minutes: the tick at 10:18:00 hands over 10:17.
  run_for(180000);
  ASSERT_TRUE(writer.WaitIdle(10s));
  ASSERT_EQ(stored(), 3u);

  if (c.fault == DbFault::ReadOnly)
    ASSERT_TRUE(small.SetReadOnly(true)) << small.error();
  else
    ASSERT_TRUE(small.Fill()) << small.error();
  const long reads = f.driver.Reads();
  for (int minute = 0; minute < 10; ++minute) {
    run_for(60000);
    ASSERT_TRUE(writer.WaitIdle(10s));
  }
  run_for(1000);
  EXPECT_GE(f.driver.Reads() - reads, 600000 / 2200);
  EXPECT_EQ(f.view.main_display,
            " 21.50\xC2\xB0"
            "C\n 45.25%RH");
  EXPECT_EQ(history_errors(), 1) << testing::PrintToString(f.view.errors);
  const auto first = std::find_if(f.view.errors.begin(), f.view.errors.end(),
                                  [](const std::string& e) { return e.rfind("History database", 0) == 0; });
  ASSERT_NE(first, f.view.errors.end());
  EXPECT_NE(first->find(db_path), std::string::npos);
  EXPECT_NE(first->find(c.message), std::string::npos) << *first;

  if (c.fault == DbFault::ReadOnly)
    ASSERT_TRUE(small.SetReadOnly(false)) << small.error();
  else
    small.Unfill();
  // The minutes go on while the writer's retries run on the real clock, a loaded machine's too.
  EXPECT_TRUE(WaitFor(
      [&] {
        run_for(1000);
        return stored() >= 12;
      },
      std::chrono::seconds(20)));
  EXPECT_GE(stored(), 12u);
  EXPECT_EQ(history_errors(), 1);
  writer.Stop(10s);
}

INSTANTIATE_TEST_SUITE_P(Folders, HistoryFaults,
                         testing::Values(HistoryFaultCase{"ReadOnly", DbFault::ReadOnly, "cannot be written"},
                                         HistoryFaultCase{"Full", DbFault::Full, "the disk is full"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
