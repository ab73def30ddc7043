// A whole leap year of the real measurement cycle in Berlin's time zone, on a clock that jumps from
// one timer tick to the next: two changes of summer time, 29 February, a three-hour outage of the
// probe and a restart of the program. Checks the monthly log files, the hourly chart saves, the
// history database's minute and hour rows and the year view's data.
#include <gtest/gtest.h>
#include <sqlite3.h>

#ifndef _WIN32
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "chart/history_range.h"
#include "core/fakes.h"
#include "storage/history_store.h"
#include "storage/history_writer.h"
#include "support/test_support.h"

namespace {

// Local time of a UTC moment, as the program's own clock reads it.
class ZoneClock : public Clock {
 public:
  int64_t unix_ms = 0;
  uint64_t TickMs() const override { return static_cast<uint64_t>(unix_ms - kBase) + 1000000; }
  LocalDateTime Now() const override {
    LocalDateTime dt = platform::LocalTimeAt(unix_ms / 1000);
    dt.millisecond = static_cast<int>(unix_ms % 1000);
    return dt;
  }
  int64_t UnixMs() const override { return unix_ms; }

  static constexpr int64_t kBase = 1700000000000;
};

// The view of the fixtures that keeps no list of every countdown (a year is 1.6 million ticks)
// and notes when the chart was saved.
class YearView : public FakeView {
 public:
  explicit YearView(const ZoneClock& clock) : clock_(clock) {}
  std::vector<int64_t> saves;  ///< UTC seconds
  void SetCountdownCaption(const std::string&) override {}
  void SetMainDisplay(const std::string& t) override {
    if (t == "Saving chart") saves.push_back(clock_.UnixMs() / 1000);
  }

 private:
  const ZoneClock& clock_;
};

int64_t Local(int y, int mo, int d, int h, int mi, int s = 0) {
  return platform::UnixTimeOfLocal(LocalDateTime{y, mo, d, h, mi, s, 0});
}

// The folder of the run on a memory file system where there is one: the hourly chart saves flush
// to disk, which a real disk makes slow.
std::string RunFolderParent() {
  std::error_code ec;
  return std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path().string();
}

struct Db {
  sqlite3* db = nullptr;
  explicit Db(const std::string& path) { sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr); }
  ~Db() { sqlite3_close(db); }
  int64_t Int(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    int64_t v = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return v;
  }
};

// One program run inside the year: a reader and its history writer on the shared folders and
// clock.
struct ProgramRun {
  ProgramRun(const TempDir& dir, ZoneClock& clock)
      : view(clock), folders(dir), reader(state, view, view, driver, calls, clock, launcher, folders) {
    reader.SetHistory(&writer);
    reader.FormCreate();
    reader.FormShow({}, 1920, 1080);
  }
  /// Closes the program once its writer has caught up with the year's pace.
  void Close() {
    EXPECT_TRUE(writer.WaitIdle(std::chrono::minutes(2)));
    reader.FormClose();
  }
  HistoryWriter writer;
  AppState state;
  YearView view;
  FakeDriver driver;
  FakeProbeCalls calls;
  FakeLauncher launcher;
  FakeFolders folders;
  Reader reader;
};

TEST(SimulatedYear, LogsChartSavesAndHistoryOfALeapYearInBerlin) {
  ScopedTimeZone zone("Europe/Berlin");
  const int64_t start = Local(2024, 1, 1, 0, 0);
  const int64_t end = Local(2025, 1, 1, 0, 0);
  const int64_t outage_from = Local(2024, 6, 12, 10, 0), outage_to = Local(2024, 6, 12, 13, 0);
  const int64_t close_at = Local(2024, 9, 15, 14, 2, 30), restart_at = Local(2024, 9, 15, 14, 10);
  ASSERT_EQ(end - start, 366 * 86400) << "the time zone is not Berlin's";
  ASSERT_EQ(Local(2024, 3, 31, 3, 0) - Local(2024, 3, 31, 1, 0), 3600) << "no spring change";

  std::filesystem::path parent = RunFolderParent();
  const char* tmp = std::getenv("TMPDIR");
  const std::string old_tmp = tmp ? tmp : "";
  setenv("TMPDIR", parent.c_str(), 1);
  TempDir dir;
  if (old_tmp.empty())
    unsetenv("TMPDIR");
  else
    setenv("TMPDIR", old_tmp.c_str(), 1);

  ZoneClock clock;
  clock.unix_ms = start * 1000;
  auto run = std::make_unique<ProgramRun>(dir, clock);
  std::vector<int64_t> saves;
  const auto started = std::chrono::steady_clock::now();

  // Three ticks a minute, at seconds 1, 21 and 41: each reads the probe (the gate is long open),
  // the first is also the store boundary.
  for (int64_t minute = start; minute < end; minute += 60) {
    for (int second : {1, 21, 41}) {
      const int64_t t = minute + second;
      if (run && t > close_at && t < restart_at) {
        clock.unix_ms = close_at * 1000;
        run->Close();
        saves.insert(saves.end(), run->view.saves.begin(), run->view.saves.end());
        run.reset();
      }
      if (!run) {
        if (t < restart_at) continue;
        clock.unix_ms = restart_at * 1000;
        run = std::make_unique<ProgramRun>(dir, clock);
      }
      clock.unix_ms = t * 1000;
      // The temperature climbs through each minute; the humidity falls through the day.
      run->driver.raw_temp = 20.0f + static_cast<float>(second) / 10.0f;
      run->driver.raw_humi = 60.0f - static_cast<float>((t - start) % 86400 / 3600);
      run->driver.read_result = t >= outage_from && t < outage_to ? 0 : 1;
      run->reader.Timer1Timer();
    }
  }
  clock.unix_ms = end * 1000;
  run->Close();
  saves.insert(saves.end(), run->view.saves.begin(), run->view.saves.end());
  // The writer's reports of the last run too.
  EXPECT_TRUE(run->view.errors.empty()) << run->view.errors.front();
  const std::string data = run->state.settings.DataPath;
  run.reset();
  const double cycle_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  // Twelve log files, each with its two header lines and one line every 5 minutes of its month
  // in which readings came: 288 a day, 276 on the spring day, 300 on the autumn day. Not written:
  // the start's own boundary (no reading yet), 35 in the outage, and 14:05 and 14:10 of the
  // restart day (the program was closed, then had no reading yet).
  const std::map<std::string, long> expected_lines = {
      {"2024-01", 31 * 288 - 1}, {"2024-02", 29 * 288},      {"2024-03", 31 * 288 - 12}, {"2024-04", 30 * 288},
      {"2024-05", 31 * 288},     {"2024-06", 30 * 288 - 35}, {"2024-07", 31 * 288},      {"2024-08", 31 * 288},
      {"2024-09", 30 * 288 - 2}, {"2024-10", 31 * 288 + 12}, {"2024-11", 30 * 288},      {"2024-12", 31 * 288}};
  std::map<std::string, long> lines;
  for (const auto& e : std::filesystem::directory_iterator(data)) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file()) continue;
    const std::string text = ReadWholeFile(e.path().string());
    long n = 0;
    for (size_t i = text.find("\r\n"); i != std::string::npos; i = text.find("\r\n", i + 2))
      ++n;
    lines[name.substr(0, 7)] = n - 2;
    EXPECT_EQ(name.substr(7), "_Tavrel_AB-12.txt");
  }
  EXPECT_EQ(lines, expected_lines);

  // A chart save at second 1 of every hour the program ran, none twice, and one at each close.
  std::set<int64_t> expected_saves = {close_at, end};
  for (int64_t h = start; h < end; h += 3600)
    if (h + 1 < close_at || h + 1 >= restart_at) expected_saves.insert(h + 1);
  EXPECT_EQ(saves.size(), expected_saves.size());
  EXPECT_EQ(std::set<int64_t>(saves.begin(), saves.end()), expected_saves);
  EXPECT_EQ(expected_saves.size(), 366u * 24 + 2);

  // One minute row for every minute with readings, 3 readings each but at the start and around
  // the restart; the outage's 180 minutes and the 7 minutes the program was closed are missing.
  const std::string db_path = HistoryFilePath(data, '/');
  Db db(db_path);
  const int64_t minutes = 366 * 1440;
  EXPECT_EQ(db.Int("SELECT count(*) FROM minute"), minutes - 180 - 7);
  EXPECT_EQ(db.Int("SELECT count(*) FROM minute WHERE count <> 3"), 3);
  EXPECT_EQ(db.Int("SELECT sum(count) FROM minute"), (minutes - 180 - 7) * 3 - 3);
  EXPECT_EQ(db.Int("SELECT count(*) FROM minute WHERE minute >= " + std::to_string(outage_from) + " AND minute < " +
                   std::to_string(outage_to)),
            0);
  EXPECT_EQ(db.Int("SELECT count(*) FROM minute WHERE minute % 60 <> 0 OR minute < " + std::to_string(start) +
                   " OR minute >= " + std::to_string(end)),
            0);
  // The autumn day has 25 hours: its repeated hour is two hours of minutes, not one merged.
  const int64_t autumn = Local(2024, 10, 27, 0, 0), autumn_end = Local(2024, 10, 28, 0, 0);
  EXPECT_EQ(autumn_end - autumn, 25 * 3600);
  EXPECT_EQ(db.Int("SELECT count(*) FROM minute WHERE minute >= " + std::to_string(autumn) + " AND minute < " +
                   std::to_string(autumn_end) + " AND count = 3"),
            25 * 60);
  // Each full minute: 20.1, 22.1 and 24.1 degrees.
  EXPECT_EQ(db.Int("SELECT count(*) FROM minutes WHERE count = 3 AND (abs(temp_min - 20.1) > 1e-5 OR "
                   "abs(temp_max - 24.1) > 1e-5 OR abs(temp_mean - 22.1) > 1e-5)"),
            0);

  // Hours: every hour but the outage's three; the restart's hour lacks its 7 minutes.
  EXPECT_EQ(db.Int("SELECT count(*) FROM hour"), 366 * 24 - 3);
  EXPECT_EQ(db.Int("SELECT count(*) FROM hour WHERE minutes <> 60"), 1);
  EXPECT_EQ(db.Int("SELECT minutes FROM hour WHERE hour = " + std::to_string(Local(2024, 9, 15, 14, 0))), 53);
  EXPECT_EQ(db.Int("SELECT sum(count) FROM hour"), db.Int("SELECT sum(count) FROM minute"));
  EXPECT_EQ(db.Int("PRAGMA user_version"), HistoryDb::kSchemaVersion);

  // The year view: hours from the hourly table, the outage its only gap.
  HistoryDb reader;
  ASSERT_TRUE(reader.Open(db_path, false).ok());
  const HistoryRange year = HistoryRangeAt(HistoryRangeKind::Year, Local(2024, 7, 1, 12, 0));
  EXPECT_EQ(year.from, start);
  EXPECT_EQ(year.to, end);
  std::vector<HistoryRow> rows;
  ASSERT_TRUE(reader.ReadHours("AB/12", year.from, year.to, &rows).ok());
  EXPECT_EQ(rows.size(), 366u * 24 - 3);
  const auto gaps = HistoryGaps(rows, year.from, year.to);
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_EQ(gaps[0], std::make_pair(outage_from, outage_to));
  const HistoryStats stats = SumHistory(rows);
  EXPECT_NEAR(stats.temp_mean, 22.1, 1e-4);
  EXPECT_NEAR(stats.temp_min, 20.1, 1e-5);
  EXPECT_NEAR(stats.humi_max, 60.0, 1e-5);
  EXPECT_NEAR(stats.humi_min, 37.0, 1e-5);

  const auto size = std::filesystem::file_size(db_path);
  std::printf("a year in %.1f s; history database %.1f MB for %lld minutes\n", cycle_seconds, size / 1e6,
              static_cast<long long>(db.Int("SELECT count(*) FROM minute")));
}

}  // namespace
#endif
