// The history database on a small real file system that goes read-only or full while the program
// measures: one message, the measuring goes on, the minutes wait in memory and are all written once
// the file system takes them again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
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

// A database made read-only for a while (chmod 444, then 644): SQLite makes its -wal and -shm
// files with the database's mode meanwhile, and those must not keep the writer out afterwards.
TEST(HistoryReadOnlyFile, WritingResumesOnceTheFileIsWritableAgainAndTheFilesAtFaultAreNamed) {
  TempDir dir;
  const std::string path = dir / "h.sqlite";
  HistoryWriter::Options quick;
  quick.first_retry = 20ms;
  quick.last_retry = 50ms;
  quick.idle_close = 30ms;
  HistoryWriter writer(quick);
  writer.SetTarget(path, 400);
  const int64_t minute = 1710410400;
  auto offer = [&](int i) { writer.Offer(HistoryMinute{"P", minute + 60 * i, 2, 21, 20, 22, 45, 44, 46}); };
  auto stored = [&] {
    HistoryDb db;
    std::vector<HistoryRow> rows;
    if (db.Open(path, false).ok()) db.ReadMinutes("P", 0, minute * 2, &rows);
    return rows.size();
  };
  offer(0);
  ASSERT_TRUE(writer.WaitIdle(10s));
  ASSERT_EQ(stored(), 1u);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  if (const int fd = ::open(path.c_str(), O_WRONLY); fd >= 0) {
    ::close(fd);
    ::chmod(path.c_str(), 0644);
    GTEST_SKIP() << "this process writes read-only files";
  }
  for (int i = 1; i <= 3; ++i) {
    offer(i);
    std::this_thread::sleep_for(100ms);
    stored();  // a reader meanwhile, as the window or the API would be
  }
  ASSERT_TRUE(WaitFor([&] { return writer.HasReports(); }, 10s));
  std::vector<HistoryReport> reports = writer.TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].kind, HistoryReport::Failed);
  // Each file at fault by name: here SQLite made its companions read-only too.
  EXPECT_NE(reports[0].text.find("(" + path + ", " + path + "-wal and " + path + "-shm are read-only)"),
            std::string::npos)
      << reports[0].text;

  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  EXPECT_TRUE(WaitFor([&] { return stored() == 4; }, 20s)) << stored();
  ASSERT_TRUE(WaitFor([&] { return writer.HasReports(); }, 10s));
  reports = writer.TakeReports();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().kind, HistoryReport::Resumed) << reports.back().text;
  offer(4);
  ASSERT_TRUE(writer.WaitIdle(10s));
  EXPECT_EQ(stored(), 5u);
  writer.Stop(10s);
}

}  // namespace
