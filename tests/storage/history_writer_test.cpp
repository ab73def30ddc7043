#include "storage/history_writer.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;

constexpr int64_t kMinute = 1710410400;

HistoryMinute Minute(int64_t minute) {
  return HistoryMinute{"P", minute, 2, 21, 20, 22, 45, 44, 46};
}

size_t StoredMinutes(const std::string& path, int64_t to = kMinute * 2) {
  HistoryDb db;
  std::vector<HistoryRow> rows;
  if (!db.Open(path, false).ok() || !db.ReadMinutes("P", 0, to, &rows).ok()) return 0;
  return rows.size();
}

HistoryWriter::Options Quick() {
  HistoryWriter::Options o;
  o.first_retry = 20ms;
  o.last_retry = 40ms;
  return o;
}

TEST(HistoryWriter, WritesWhatIsHandedOverAndEverythingWaitingAtTheStop) {
  TempDir dir;
  const std::string path = dir / "h.sqlite";
  HistoryWriter writer;
  writer.SetTarget(path, 400);
  for (int i = 0; i < 100; ++i)
    writer.Offer(Minute(kMinute + 60 * i));
  ASSERT_TRUE(writer.WaitIdle(10s));
  EXPECT_EQ(StoredMinutes(path), 100u);
  for (int i = 100; i < 150; ++i)
    writer.Offer(Minute(kMinute + 60 * i));
  EXPECT_TRUE(writer.Stop(10s));
  EXPECT_EQ(StoredMinutes(path), 150u);
  EXPECT_TRUE(writer.TakeReports().empty());
}

#ifdef __linux__
TEST(HistoryWriter, ItsThreadIsNamed) {
  HistoryWriter writer;
  EXPECT_TRUE(ThreadNamedSoon("tavrel-history"));
}
#endif

// Old minutes that cannot be deleted are said once, not at every daily prune, and the minutes
// themselves still go in. A trigger stands for whatever keeps the rows.
TEST(HistoryWriter, AFailedPruneIsReportedOnce) {
  TempDir dir;
  const std::string path = dir / "h.sqlite";
  const int64_t old = kMinute - 10 * 86400;
  {
    HistoryWriter writer;
    writer.SetTarget(path, 400);
    writer.Offer(Minute(old - 3 * 86400));
    writer.Offer(Minute(old));
    ASSERT_TRUE(writer.Stop(10s));
  }
  auto sql = [&](const char* text) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, text, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  };
  sql("CREATE TRIGGER keep BEFORE DELETE ON minute BEGIN SELECT RAISE(ABORT, 'kept by a test'); END");
  {
    HistoryWriter writer;
    writer.SetTarget(path, 1);
    writer.Offer(Minute(old + 60));
    ASSERT_TRUE(writer.WaitIdle(10s));
    writer.Offer(Minute(old + 86400));  // the next day: pruned again, failing alike
    ASSERT_TRUE(writer.WaitIdle(10s));  // not at the stop, which prunes nothing
    ASSERT_TRUE(writer.Stop(10s));
    const std::vector<HistoryReport> reports = writer.TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].kind, HistoryReport::NotPruned);
    EXPECT_EQ(reports[0].text, "History database " + path +
                                   ": old minutes cannot be deleted (delete old minutes: kept by a test); they stay "
                                   "until the next day's prune goes through");
  }
  EXPECT_EQ(StoredMinutes(path), 4u);
  sql("DROP TRIGGER keep");
  {
    HistoryWriter writer;
    writer.SetTarget(path, 1);
    writer.Offer(Minute(old + 86400 + 60));
    ASSERT_TRUE(writer.WaitIdle(10s));
    ASSERT_TRUE(writer.Stop(10s));
    EXPECT_TRUE(writer.TakeReports().empty());
  }
  EXPECT_EQ(StoredMinutes(path), 3u);
}

// Between the minutes of a normal run the file is not held open, so a backup copies a whole
// database and the write-ahead log is folded in.
TEST(HistoryWriter, AnIdleWriterLetsGoOfTheDatabase) {
  TempDir dir;
  const std::string path = dir / "h.sqlite";
  HistoryWriter::Options o = Quick();
  o.idle_close = 50ms;
  HistoryWriter writer(o);
  writer.SetTarget(path, 400);
  // The last connection's close folds the log in and removes it; where /proc shows the process's
  // files, none of them is the database either.
  auto let_go = [&] {
    if (std::filesystem::exists(path + "-wal")) return false;
    std::error_code ec;
    if (!std::filesystem::exists("/proc/self/fd")) return true;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
      const std::filesystem::path target = std::filesystem::read_symlink(fd.path(), ec);
      if (!ec && target.string().rfind(path, 0) == 0) return false;
    }
    return true;
  };
  writer.Offer(Minute(kMinute));
  ASSERT_TRUE(writer.WaitIdle(10s));
  EXPECT_TRUE(WaitFor(let_go, 15s));
  writer.Offer(Minute(kMinute + 60));
  EXPECT_TRUE(writer.Stop(10s));
  EXPECT_EQ(StoredMinutes(path), 2u);
}

TEST(HistoryWriter, NoPathWritesNothing) {
  TempDir dir;
  HistoryWriter writer;
  writer.Offer(Minute(kMinute));
  ASSERT_TRUE(writer.WaitIdle(10s));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(HistoryWriter, AFailureIsReportedOnceTheMinutesWaitAndGoInWhenItIsGone) {
  TempDir dir;
  const std::string folder = dir / "not-yet";
  const std::string path = folder + "/h.sqlite";
  HistoryWriter writer(Quick());
  writer.SetTarget(path, 400);
  for (int i = 0; i < 5; ++i) {
    writer.Offer(Minute(kMinute + 60 * i));
    std::this_thread::sleep_for(30ms);
  }
  ASSERT_TRUE(writer.WaitIdle(10s));
  std::vector<HistoryReport> reports = writer.TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].kind, HistoryReport::Failed);
  EXPECT_NE(reports[0].text.find(path), std::string::npos);
  EXPECT_FALSE(writer.HasReports());

  std::filesystem::create_directory(folder);
  EXPECT_TRUE(WaitFor([&] { return writer.HasReports(); }, 15s));
  reports = writer.TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].kind, HistoryReport::Resumed);
  EXPECT_NE(reports[0].text.find("5 minutes that waited"), std::string::npos) << reports[0].text;
  EXPECT_EQ(StoredMinutes(path), 5u);
}

TEST(HistoryWriter, MinutesThatWaitTooLongAreGivenUpOldestFirstAndSaidOnce) {
  TempDir dir;
  const std::string folder = dir / "not-yet";
  HistoryWriter::Options o = Quick();
  o.max_waiting = 3;
  HistoryWriter writer(o);
  writer.SetTarget(folder + "/h.sqlite", 400);
  for (int i = 0; i < 6; ++i) {
    writer.Offer(Minute(kMinute + 60 * i));
    ASSERT_TRUE(writer.WaitIdle(10s));
  }
  std::vector<HistoryReport> reports = writer.TakeReports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].kind, HistoryReport::Dropped);
  std::filesystem::create_directory(folder);
  EXPECT_TRUE(WaitFor([&] { return writer.HasReports(); }, 15s));
  HistoryDb db;
  std::vector<HistoryRow> rows;
  ASSERT_TRUE(db.Open(folder + "/h.sqlite", false).ok());
  ASSERT_TRUE(db.ReadMinutes("P", 0, kMinute * 2, &rows).ok());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].start, kMinute + 180);
}

TEST(HistoryWriter, OldMinutesArePrunedByTheReadingsOwnTime) {
  TempDir dir;
  const std::string path = dir / "h.sqlite";
  HistoryWriter writer;
  writer.SetTarget(path, 2);
  writer.Offer(Minute(kMinute));
  writer.Offer(Minute(kMinute + 86400));
  ASSERT_TRUE(writer.WaitIdle(10s));
  EXPECT_EQ(StoredMinutes(path), 2u);
  writer.Offer(Minute(kMinute + 2 * 86400 + 60));
  ASSERT_TRUE(writer.WaitIdle(10s));
  EXPECT_EQ(StoredMinutes(path), 2u);
  HistoryDb db;
  std::vector<HistoryRow> hours;
  ASSERT_TRUE(db.Open(path, false).ok());
  ASSERT_TRUE(db.ReadHours("P", 0, kMinute * 2, &hours).ok());
  EXPECT_EQ(hours.size(), 3u);
}

// A clock set far ahead (a year, as a board without a real-time clock may be) must not prune the
// minutes it jumped over: pruning reaches no further than a day past what the database held at the
// first write, plus the time the writer has run since. Without a jump it prunes as before.
TEST(HistoryWriter, PruningNeverReachesFurtherThanADayPastWhatWasStored) {
  struct Case {
    const char* name;
    int64_t next;  ///< the next run's minute
    size_t kept;
  };
  // Two days of minutes are kept; the first run stores three, half a day apart.
  for (const Case& c : {Case{"a clock a year ahead", kMinute + 367 * 86400, 2},
                        Case{"a clock on time", kMinute + 86400 + 6 * 3600, 2}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "h.sqlite";
    {
      HistoryWriter run;
      run.SetTarget(path, 2);
      for (int half_day = 0; half_day < 3; ++half_day)
        run.Offer(Minute(kMinute + half_day * 43200));
      ASSERT_TRUE(run.Stop(10s));
    }
    ASSERT_EQ(StoredMinutes(path), 3u);
    HistoryWriter next;
    next.SetTarget(path, 2);
    next.Offer(Minute(c.next));
    ASSERT_TRUE(next.WaitIdle(10s));
    next.Offer(Minute(c.next + 86400));
    ASSERT_TRUE(next.WaitIdle(10s));
    EXPECT_EQ(StoredMinutes(path, INT64_MAX), c.kept + 2);
  }
}

std::string SideFileOf(const TempDir& dir) {
  return dir / "h-waiting-50.tsv";  // "P" in hexadecimal
}

// What the database cannot take at the stop waits in a side file, which the next run brings in
// with its first minutes of that probe and then deletes.
TEST(HistoryWriter, WhatCannotBeWrittenAtTheStopIsKeptAsideAndGoesInAtTheNextStart) {
  TempDir dir;
  const std::string path = dir / "h.sqlite";
  std::filesystem::create_directory(path);  // no database can be opened there
  {
    HistoryWriter run(Quick());
    run.SetTarget(path, 400);
    for (int i = 0; i < 3; ++i)
      run.Offer(HistoryMinute{"P", kMinute + 60 * i, 2 + i, 21.25f, -3.5f, 22, 45, 44, 46.75f});
    EXPECT_TRUE(run.Stop(10s));
    const std::vector<HistoryReport> reports = run.TakeReports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().kind, HistoryReport::Kept);
    EXPECT_NE(reports.back().text.find("the last 3 minutes could not be written; kept in " + SideFileOf(dir) +
                                       " for the next start"),
              std::string::npos)
        << reports.back().text;
  }
  ASSERT_TRUE(std::filesystem::exists(SideFileOf(dir)));
  std::filesystem::remove(path);

  HistoryWriter next(Quick());
  next.SetTarget(path, 400);
  next.Offer(Minute(kMinute + 600));
  ASSERT_TRUE(next.WaitIdle(10s));
  EXPECT_FALSE(std::filesystem::exists(SideFileOf(dir)));
  const std::vector<HistoryReport> reports = next.TakeReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].kind, HistoryReport::Resumed);
  EXPECT_NE(reports[0].text.find("3 minutes kept at the last end are in"), std::string::npos) << reports[0].text;
  HistoryDb db;
  std::vector<HistoryRow> rows;
  ASSERT_TRUE(db.Open(path, false).ok());
  ASSERT_TRUE(db.ReadMinutes("P", 0, INT64_MAX, &rows).ok());
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[2].start, kMinute + 120);
  EXPECT_EQ(rows[2].count, 4);
  EXPECT_DOUBLE_EQ(rows[2].temp_mean, 21.25);
  EXPECT_DOUBLE_EQ(rows[2].temp_min, -3.5);
  EXPECT_DOUBLE_EQ(rows[2].humi_max, 46.75);
}

// Where not even the side file can be written, the minutes are counted as lost in one report.
TEST(HistoryWriter, MinutesThatCannotBeKeptEitherAreReportedLost) {
  TempDir dir;
  const std::string path = dir / "missing/h.sqlite";
  HistoryWriter run(Quick());
  run.SetTarget(path, 400);
  run.Offer(Minute(kMinute));
  run.Offer(Minute(kMinute + 60));
  EXPECT_TRUE(run.Stop(10s));
  const std::vector<HistoryReport> reports = run.TakeReports();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().kind, HistoryReport::Lost);
  EXPECT_NE(reports.back().text.find("the last 2 minutes could not be written nor kept in " +
                                     dir / "missing/h-waiting-50.tsv"),
            std::string::npos)
      << reports.back().text;
  EXPECT_EQ(std::count_if(reports.begin(), reports.end(),
                          [](const HistoryReport& r) { return r.kind == HistoryReport::Lost; }),
            1);
}

}  // namespace
