#include "storage/history_writer.h"

#include <gtest/gtest.h>

#include <chrono>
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

size_t StoredMinutes(const std::string& path) {
  HistoryDb db;
  std::vector<HistoryRow> rows;
  if (!db.Open(path, false).ok() || !db.ReadMinutes("P", 0, kMinute * 2, &rows).ok()) return 0;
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

}  // namespace
