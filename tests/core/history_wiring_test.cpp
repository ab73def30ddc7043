// The cycle and the history writer together: calibrated good readings per minute of UTC, failed
// ones left out, the last minute at the close; database files that are not ours or not free give
// one message, are never written, and the measuring goes on.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/fakes.h"
#include "storage/history_writer.h"

namespace {

using namespace std::chrono_literals;

HistoryWriter::Options Quick() {
  HistoryWriter::Options o;
  o.first_retry = 20ms;
  o.last_retry = 50ms;
  return o;
}

struct HistoryRun {
  ReaderFixture f;
  HistoryWriter writer{Quick()};
  HistoryRun() {
    f.clock.now = {2024, 3, 14, 10, 15, 0, 0};
    f.reader.SetHistory(&writer);
  }
  std::string Database() const { return f.DataDir() + NativePath("/chart.temp/Tavrel-history.sqlite"); }
  void RunFor(uint64_t ms) {
    for (uint64_t t = 0; t < ms; t += 200) {
      f.clock.Advance(200);
      f.reader.Timer1Timer();
    }
  }
  std::vector<HistoryRow> Minutes() {
    HistoryDb db;
    std::vector<HistoryRow> rows;
    EXPECT_TRUE(db.Open(Database(), false).ok());
    EXPECT_TRUE(db.ReadMinutes("AB/12", 0, 1LL << 40, &rows).ok());
    return rows;
  }
  std::vector<std::string> HistoryErrors() const {
    std::vector<std::string> out;
    for (const auto& e : f.view.errors)
      if (e.rfind("History database", 0) == 0) out.push_back(e);
    return out;
  }
};

TEST(HistoryWiring, CalibratedGoodReadingsGoInPerMinuteAndTheLastMinuteAtTheClose) {
  HistoryRun run;
  std::filesystem::create_directories(run.f.ConfigDir());
  WriteWholeFile(run.f.ConfigDir() + "/Tavrel.ini", "[Probes]\nAB/12TempMul=2\nAB/12HumiAdd=-5\n");
  run.f.Start();
  // 10:15:00 UTC clock: readings every 2.2 s; the second minute has failures in it.
  run.RunFor(60000);
  run.f.driver.read_result = 0;
  run.RunFor(20000);
  run.f.driver.read_result = 1;
  run.RunFor(30000);
  run.f.reader.FormClose();
  ASSERT_TRUE(run.writer.WaitIdle(10s));

  const std::vector<HistoryRow> rows = run.Minutes();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].start, 1710411300);
  EXPECT_EQ(rows[1].start, 1710411360);
  EXPECT_DOUBLE_EQ(rows[0].temp_mean, 43.0);
  EXPECT_DOUBLE_EQ(rows[0].temp_max, 43.0);
  EXPECT_DOUBLE_EQ(rows[0].humi_min, 40.25);
  // 2.2 s apart: 27 readings in the first minute (the first 2.2 s after the start); the second
  // lost those of 20 s, the 30 s after them came until the close at 10:16:50.
  EXPECT_EQ(rows[0].count, 27);
  EXPECT_GE(rows[1].count, 12);
  EXPECT_LE(rows[1].count, 14);
  EXPECT_TRUE(run.HistoryErrors().empty());
}

// Database files that are not ours to write, or not now.
struct BlockedCase {
  const char* name;
  const char* content;  ///< the file's bytes; null: made by `sql`
  const char* sql;      ///< null too: a database of ours in which another program holds a write
  const char* message;
};

class HistoryBlocked : public testing::TestWithParam<BlockedCase> {};

TEST_P(HistoryBlocked, OneMessageTheFileUntouchedAndTheMeasuringGoesOn) {
  const BlockedCase& c = GetParam();
  HistoryRun run;
  const std::string path = run.Database();
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  sqlite3* other = nullptr;
  if (c.content) {
    WriteWholeFile(path, c.content);
  } else if (c.sql) {
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, c.sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    other = nullptr;
  } else {
    ASSERT_TRUE(HistoryDb().Open(path, true).ok());
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(other, "BEGIN EXCLUSIVE; INSERT INTO probe (serial) VALUES ('other')", nullptr, nullptr, nullptr),
        SQLITE_OK);
  }
  const std::string before = ReadWholeFile(path);
  run.f.Start();
  // Past 10:20, the first log line.
  run.RunFor(330000);
  ASSERT_TRUE(run.writer.WaitIdle(10s));
  run.RunFor(1000);

  const std::vector<std::string> errors = run.HistoryErrors();
  ASSERT_EQ(errors.size(), 1u) << testing::PrintToString(run.f.view.errors);
  EXPECT_NE(errors[0].find(path), std::string::npos);
  EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
  EXPECT_EQ(ReadWholeFile(path), before);
  // The rest of the program: readings shown, the log written.
  EXPECT_EQ(run.f.view.main_display,
            " 21.50\xC2\xB0"
            "C\n 45.25%RH");
  EXPECT_TRUE(std::filesystem::exists(run.f.DataDir() + "/2024-03_Tavrel_AB-12.txt"));
  EXPECT_EQ(run.f.view.errors.size(), 1u);

  if (other) {
    // Once the other program lets go, the minutes that waited go in.
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    for (int i = 0; i < 300 && run.Minutes().size() < 3; ++i)
      run.RunFor(200);
    EXPECT_GE(run.Minutes().size(), 3u);
    EXPECT_EQ(run.HistoryErrors().size(), 1u);
  }
}

// Old minutes that cannot be deleted leave the minutes going in and are said in the status bar,
// once, not in a box. A trigger stands for whatever keeps the rows.
TEST(HistoryWiring, AFailedPruneGoesToTheStatusBar) {
  HistoryRun run;
  std::filesystem::create_directories(run.f.DataDir() + NativePath("/chart.temp"));
  const int64_t now = 1710411300;
  {
    HistoryWriter writer;
    writer.SetTarget(run.Database(), 1000);
    writer.Offer(HistoryMinute{"AB/12", now - 500 * 86400, 1, 20, 20, 20, 40, 40, 40});
    writer.Offer(HistoryMinute{"AB/12", now - 7200, 1, 20, 20, 20, 40, 40, 40});
    ASSERT_TRUE(writer.Stop(10s));
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(run.Database().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TRIGGER keep BEFORE DELETE ON minute BEGIN SELECT RAISE(ABORT, 'kept'); END",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  run.f.Start();
  run.RunFor(62000);
  ASSERT_TRUE(run.writer.WaitIdle(10s));
  run.RunFor(2000);  // the report is taken at the next tick
  EXPECT_EQ(run.Minutes().size(), 3u);
  EXPECT_TRUE(run.f.view.errors.empty()) << testing::PrintToString(run.f.view.errors);
  ASSERT_EQ(run.f.view.status_messages.size(), 1u) << testing::PrintToString(run.f.view.status_messages);
  EXPECT_EQ(run.f.view.status_messages[0].rfind("History database " + run.Database() + ": old minutes cannot", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, HistoryBlocked,
    testing::Values(BlockedCase{"not_sqlite", "serial;minute\nAB/12;28590190\n", nullptr, "no SQLite database"},
                    BlockedCase{"newer_schema", nullptr, "CREATE TABLE minute (x); PRAGMA user_version = 2;",
                                "newer version of the program"},
                    BlockedCase{"locked", nullptr, nullptr, "locked by another program"}),
    [](const testing::TestParamInfo<BlockedCase>& info) { return std::string(info.param.name); });

}  // namespace
