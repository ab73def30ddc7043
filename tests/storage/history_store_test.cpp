/*
 * Checks HistoryDb against real SQLite files in temporary folders: minutes handed to Write come
 * back through ReadMinutes, and merged into hours through ReadHours. Most tests start from Store,
 * which holds a fresh database opened for writing. Where the file itself matters, the test closes
 * HistoryDb first and looks at the file through the plain SQLite API, by Answer or a handle of its
 * own. Other tests open files that are foreign, locked, missing or empty and check the fault, the
 * message and what is left on disk.
 */
#include "storage/history_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

// Minimum and maximum are derived from the mean, one degree and two units of humidity to either
// side, so 20 and 40 give 19 to 21 and 38 to 42. Expected extremes in the tests follow from this.
HistoryMinute Minute(const std::string& serial, int64_t minute, int32_t count, float temp, float humi) {
  return HistoryMinute{serial, minute, count, temp, temp - 1, temp + 1, humi, humi - 2, humi + 2};
}

// What a query gives, rows on lines and columns between '|', as the sqlite3 tool prints them.
std::string Answer(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  std::string out;
  // A failed open or a failing query is not reported here: the text stays empty or ends at the
  // last row received, and the caller's comparison has to catch it.
  if (sqlite3_open(path.c_str(), &db) == SQLITE_OK) {
    sqlite3_exec(
        db, sql,
        [](void* text, int n, char** values, char**) {
          std::string& o = *static_cast<std::string*>(text);
          if (!o.empty()) o += '\n';
          for (int i = 0; i < n; ++i)
            o += (i ? "|" : "") + std::string(values[i] ? values[i] : "");
          // Anything but 0 would make sqlite3_exec stop after this row.
          return 0;
        },
        &out, nullptr);
  }
  sqlite3_close(db);
  return out;
}

// 2024-03-14 10:00 UTC.
constexpr int64_t kHour = 1710410400;

// Members are destroyed in reverse order, so the database is closed before the folder object goes.
// The constructor uses EXPECT because gtest's ASSERT macros return from the function, which a
// constructor does not allow.
struct Store {
  TempDir dir;
  std::string path = dir / "Tavrel-history.sqlite";
  HistoryDb db;
  Store() { EXPECT_TRUE(db.Open(path, true).ok()); }
};

TEST(HistoryStore, MinutesAndTheirHoursReadBackPerProbe) {
  Store s;
  // The first two minutes share an hour, the last one opens the next hour, and the other probe's
  // minute lies in the same hour as the first, so a mix-up of probes would show in the counts.
  ASSERT_TRUE(s.db.Write({Minute("AB/12", kHour, 3, 20, 40), Minute("AB/12", kHour + 60, 1, 24, 44),
                          Minute("CD-34", kHour, 2, 10, 80), Minute("AB/12", kHour + 3600, 2, 30, 50)})
                  .ok());
  std::vector<HistoryRow> rows;
  ASSERT_TRUE(s.db.ReadMinutes("AB/12", kHour, kHour + 7200, &rows).ok());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].start, kHour);
  EXPECT_EQ(rows[0].seconds, 60);
  EXPECT_EQ(rows[0].count, 3);
  EXPECT_DOUBLE_EQ(rows[0].temp_min, 19);
  EXPECT_DOUBLE_EQ(rows[0].humi_max, 42);

  // The same vector is used again: the three minute rows must be replaced by the hours, not added
  // to.
  ASSERT_TRUE(s.db.ReadHours("AB/12", kHour, kHour + 7200, &rows).ok());
  ASSERT_EQ(rows.size(), 2u);
  // Weighted by the readings: (3 x 20 + 1 x 24) / 4.
  EXPECT_EQ(rows[0].count, 4);
  EXPECT_EQ(rows[0].seconds, 3600);
  EXPECT_DOUBLE_EQ(rows[0].temp_mean, 21);
  // Extremes are those of the minutes, not of their means: 20 - 1 = 19 from the first and 24 + 1 =
  // 25 from the second.
  EXPECT_DOUBLE_EQ(rows[0].temp_min, 19);
  EXPECT_DOUBLE_EQ(rows[0].temp_max, 25);
  EXPECT_DOUBLE_EQ(rows[0].humi_mean, 41);
  EXPECT_EQ(rows[1].start, kHour + 3600);

  ASSERT_TRUE(s.db.ReadHours("CD-34", 0, kHour * 2, &rows).ok());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_DOUBLE_EQ(rows[0].humi_mean, 80);
  EXPECT_EQ(s.db.Serials(), (std::vector<std::string>{"AB/12", "CD-34"}));
  int64_t first = 0, last = 0;
  ASSERT_TRUE(s.db.Extent("AB/12", &first, &last));
  EXPECT_EQ(first, kHour);
  // The end is that of the last stored hour, not of the last minute: the minute at kHour + 3600
  // lies in the hour that ends at kHour + 7200.
  EXPECT_EQ(last, kHour + 7200);
  EXPECT_FALSE(s.db.Extent("nobody", &first, &last));
}

TEST(HistoryStore, AMinuteWrittenTwiceIsMergedAndItsHourFollows) {
  // A restart within a minute hands the minute over twice.
  Store s;
  ASSERT_TRUE(s.db.Write({Minute("P", kHour, 1, 20, 40)}).ok());
  // Merging weights by count: (1 x 20 + 3 x 24) / 4 = 23, with the minimum 19 from the first write
  // and the maximum 25 from the second.
  ASSERT_TRUE(s.db.Write({Minute("P", kHour, 3, 24, 44)}).ok());
  std::vector<HistoryRow> rows;
  ASSERT_TRUE(s.db.ReadMinutes("P", kHour, kHour + 60, &rows).ok());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].count, 4);
  EXPECT_DOUBLE_EQ(rows[0].temp_mean, 23);
  EXPECT_DOUBLE_EQ(rows[0].temp_min, 19);
  EXPECT_DOUBLE_EQ(rows[0].temp_max, 25);
  ASSERT_TRUE(s.db.ReadHours("P", kHour, kHour + 3600, &rows).ok());
  ASSERT_EQ(rows.size(), 1u);
  // The hour must not count the first reading again when the minute is merged; adding the merged 4
  // to the earlier 1 would give 5.
  EXPECT_EQ(rows[0].count, 4);
  EXPECT_DOUBLE_EQ(rows[0].temp_mean, 23);
}

TEST(HistoryStore, PruningDropsOldMinutesAndKeepsEveryHour) {
  Store s;
  ASSERT_TRUE(s.db.Write({Minute("P", kHour, 1, 20, 40), Minute("P", kHour + 3600, 1, 21, 41)}).ok());
  // The limit is exclusive: the minute that starts exactly there stays, the one an hour earlier
  // goes.
  ASSERT_TRUE(s.db.PruneMinutes(kHour + 3600).ok());
  std::vector<HistoryRow> rows;
  ASSERT_TRUE(s.db.ReadMinutes("P", 0, kHour * 2, &rows).ok());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].start, kHour + 3600);
  ASSERT_TRUE(s.db.ReadHours("P", 0, kHour * 2, &rows).ok());
  EXPECT_EQ(rows.size(), 2u);
}

TEST(HistoryStore, SchemaIsVersionedInWalModeAndQueryableThroughItsViews) {
  Store s;
  ASSERT_TRUE(s.db.Write({Minute("AB/12", kHour, 2, 20.5f, 40)}).ok());
  s.db.Close();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(s.path.c_str(), &db), SQLITE_OK);
  // Gives the first column of the first row, or an empty string if the query fails or has no row.
  // The queries below therefore join their columns into one with ||.
  auto text = [&](const char* sql) {
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    // The column text belongs to the statement, so it is copied into the string before the
    // statement is finalized.
    sqlite3_finalize(st);
    return out;
  };
  EXPECT_EQ(text("PRAGMA user_version"), "1");
  EXPECT_EQ(text("PRAGMA journal_mode"), "wal");
  // 20.5 has an exact binary form, so storing it as a float adds no stray digits to the printed
  // text.
  EXPECT_EQ(text("SELECT serial || ' ' || time_utc || ' ' || count || ' ' || temp_mean FROM minutes"),
            "AB/12 2024-03-14 10:00:00 2 20.5");
  EXPECT_EQ(text("SELECT serial || ' ' || time_utc || ' ' || minutes || ' ' || humi_max FROM hours"),
            "AB/12 2024-03-14 10:00:00 1 42.0");
  sqlite3_close(db);
}

// Files that are not ours to write: each is refused with its reason and left byte for byte.
struct ForeignFile {
  const char* name;
  const char* sql;  ///< made with this; null: `bytes` are the file
  const char* bytes;
  HistoryFault fault;
  const char* message;  ///< part of the message
};

class HistoryForeignFiles : public testing::TestWithParam<ForeignFile> {};

TEST_P(HistoryForeignFiles, AreLeftAsTheyAreWithAClearMessage) {
  const ForeignFile& c = GetParam();
  TempDir dir;
  const std::string path = dir / "Tavrel-history.sqlite";
  if (c.sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  } else {
    WriteWholeFile(path, c.bytes);
  }
  // Taken after the SQLite handle is closed, so that the bytes compared at the end are those of a
  // finished file.
  const std::string before = ReadWholeFile(path);
  // Both modes must refuse the file; opening for reading gets no milder check than opening for
  // writing.
  for (bool writing : {true, false}) {
    HistoryDb db;
    const HistoryStatus s = db.Open(path, writing);
    EXPECT_EQ(s.fault, c.fault);
    EXPECT_NE(s.message.find(path), std::string::npos) << s.message;
    EXPECT_NE(s.message.find(c.message), std::string::npos) << s.message;
    EXPECT_FALSE(db.IsOpen());
    // After a refused open, Write has to fail by its status and must not touch the file.
    EXPECT_FALSE(db.Write({Minute("P", kHour, 1, 20, 40)}).ok());
  }
  EXPECT_EQ(ReadWholeFile(path), before);
  EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
}

// The last argument turns the name field into the test's suffix, so names must be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryForeignFiles,
    testing::Values(ForeignFile{"text", nullptr, "time,temperature\n2024-03-14,21.5\n", HistoryFault::NotADatabase,
                                "no SQLite database"},
                    ForeignFile{"newer", "CREATE TABLE minute (x); PRAGMA user_version = 7;", nullptr,
                                HistoryFault::NewerSchema, "newer version of the program (schema 7"},
                    ForeignFile{"other_program",
                                "CREATE TABLE accounts (name, balance); INSERT INTO accounts VALUES ('a', 1);", nullptr,
                                HistoryFault::NotADatabase, "another program"}),
    [](const testing::TestParamInfo<ForeignFile>& info) { return std::string(info.param.name); });

TEST(HistoryStore, AFileLockedByAnotherProgramIsReportedAndWrittenOnceFree) {
  Store s;
  ASSERT_TRUE(s.db.Write({Minute("P", kHour, 1, 20, 40)}).ok());
  s.db.Close();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(s.path.c_str(), &other), SQLITE_OK);
  // In write-ahead mode this blocks other writers but still lets readers in, which is why the
  // reader further down may succeed or fail.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

  HistoryDb db;
  HistoryStatus status = db.Open(s.path, true, 50);
  // The lock may be met at the open or not until the write; the status keeps whichever failure
  // came first.
  if (status.ok()) status = db.Write({Minute("P", kHour + 60, 1, 20, 40)});
  EXPECT_EQ(status.fault, HistoryFault::Locked) << status.message;
  EXPECT_NE(status.message.find("locked by another program"), std::string::npos);

  // A reader is told what is wrong, not the writer's promise that the minutes wait.
  HistoryDb reader;
  HistoryStatus read = reader.Open(s.path, false, 50);
  std::vector<HistoryRow> none;
  if (read.ok()) read = reader.ReadMinutes("P", 0, kHour * 2, &none);
  if (!read.ok()) {
    EXPECT_EQ(read.fault, HistoryFault::Locked) << read.message;
    EXPECT_EQ(read.message.find("wait in memory"), std::string::npos) << read.message;
  }

  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  // If the lock was met at the write, the database may still be open and is used as it is; a
  // failed open has to be repeated.
  if (!db.IsOpen()) {
    ASSERT_TRUE(db.Open(s.path, true, 50).ok());
  }
  EXPECT_TRUE(db.Write({Minute("P", kHour + 60, 1, 20, 40)}).ok());
  std::vector<HistoryRow> rows;
  ASSERT_TRUE(db.ReadMinutes("P", 0, kHour * 2, &rows).ok());
  EXPECT_EQ(rows.size(), 2u);
}

// A board without a real-time clock starts in 1970 or 2000 until the network sets its clock:
// those minutes stay out of the hours, the range and every answer, kept in a table of their own.
TEST(HistoryStore, MinutesOfAClockNeverSetAreKeptAsideOutOfTheHistory) {
  Store s;
  const int64_t y2000 = 946684800;
  // Two minutes lie before kEarliestMinute and two count as history. The one exactly at the limit
  // is among the latter, so the limit is inclusive.
  ASSERT_TRUE(s.db.Write({Minute("P", y2000, 3, 20, 40), Minute("P", 60, 1, 20, 40), Minute("P", kHour, 2, 21, 41),
                          Minute("P", HistoryDb::kEarliestMinute, 1, 22, 42)})
                  .ok());
  int64_t first = 0, last = 0;
  ASSERT_TRUE(s.db.Extent("P", &first, &last));
  EXPECT_EQ(first, HistoryDb::kEarliestMinute);
  EXPECT_EQ(last, kHour + 3600);
  std::vector<HistoryRow> rows;
  // Even the widest possible range must not bring up the minutes set aside.
  ASSERT_TRUE(s.db.ReadMinutes("P", INT64_MIN, INT64_MAX, &rows).ok());
  EXPECT_EQ(rows.size(), 2u);
  ASSERT_TRUE(s.db.ReadHours("P", INT64_MIN, INT64_MAX, &rows).ok());
  EXPECT_EQ(rows.size(), 2u);
  s.db.Close();
  EXPECT_EQ(Answer(s.path, "SELECT minute, count FROM aside ORDER BY minute"), "60|1\n946684800|3");
}

// Pruning gives the freed pages back to the file system: at once in a file made by this version,
// and for a file made before, by rewriting it once.
TEST(HistoryStore, PruningGivesTheSpaceBack) {
  for (bool made_before : {false, true}) {
    SCOPED_TRACE(made_before ? "a file made before" : "a new file");
    Store s;
    std::vector<HistoryMinute> month;
    // 30 x 1440 = 43200 minutes, one after another from a full hour, which makes 720 whole hours.
    for (int64_t m = 0; m < 30 * 1440; ++m)
      month.push_back(Minute("P", kHour + 60 * m, 2, 20.0f + static_cast<float>(m % 7), 40));
    ASSERT_TRUE(s.db.Write(month).ok());
    // Closing the last connection folds the write-ahead log into the main file; without that the
    // size taken below would miss part of the data.
    s.db.Close();
    if (made_before) {
      ASSERT_EQ(Answer(s.path, "PRAGMA auto_vacuum=NONE; VACUUM; PRAGMA auto_vacuum"), "0");
    }
    const auto full = std::filesystem::file_size(s.path);
    ASSERT_TRUE(s.db.Open(s.path, true).ok());
    ASSERT_TRUE(s.db.PruneMinutes(kHour + 29 * 86400).ok());
    s.db.Close();
    // One day of minutes out of thirty and all the hours remain, so a third leaves ample room for
    // page overhead.
    EXPECT_LT(std::filesystem::file_size(s.path), full / 3) << full;
    // Mode 2 is SQLite's incremental vacuum, expected for both kinds of file. The last day leaves
    // 1440 minutes, while all 30 x 24 = 720 hours stay.
    EXPECT_EQ(Answer(s.path, "PRAGMA auto_vacuum; SELECT count(*) FROM minute; SELECT count(*) FROM hour"),
              "2\n1440\n720");
  }
}

TEST(HistoryStore, ReadingAFileNotMadeYetFailsAndAnEmptyOneGivesNothing) {
  TempDir dir;
  HistoryDb db;
  EXPECT_FALSE(db.Open(dir / "missing.sqlite", false).ok());
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.sqlite"));
  // SQLite takes a file of zero bytes as a valid database without tables, so this opens, unlike
  // the missing file, which reading must not create.
  WriteWholeFile(dir / "empty.sqlite", "");
  ASSERT_TRUE(db.Open(dir / "empty.sqlite", false).ok());
  // Starts with one row so that the check for emptiness proves that ReadHours clears the vector
  // even when there is nothing to read.
  std::vector<HistoryRow> rows{HistoryRow{}};
  EXPECT_TRUE(db.ReadHours("P", 0, kHour, &rows).ok());
  EXPECT_TRUE(rows.empty());
}

TEST(HistoryStore, FileSitsBesideTheChartFiles) {
  // The separator is added where the folder lacks it and not doubled where it is there, as in the
  // second case.
  EXPECT_EQ(HistoryFilePath("/data", '/'), "/data/chart.temp/Tavrel-history.sqlite");
  EXPECT_EQ(HistoryFilePath("C:\\Data\\", '\\'), "C:\\Data\\chart.temp\\Tavrel-history.sqlite");
}

}  // namespace
