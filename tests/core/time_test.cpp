// Time as a long run meets it: the monotonic tick beyond 32 bits, wall-clock jumps and daylight
// saving changes, month and year ends. Readings, chart points and the countdown follow the tick;
// store boundaries, log files and the hourly chart save follow the wall clock.
//
// The rule for the wall clock: a boundary is taken at the first tick in second 1 of a boundary
// minute unless the last boundary taken had the same minute number. So after a jump back the
// repeated boundaries are taken again (the hourly chart save included, which writes the newer
// store), after a jump forward the skipped ones are not; either way every good reading lands in
// exactly one log line. A jump that lands in the very minute just taken is not taken twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/format.h"
#include "core/fakes.h"
#include "core/reader.h"

namespace {

constexpr uint64_t k32 = uint64_t{1} << 32;

std::string Stamp(const LocalDateTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

LocalDateTime ShiftHours(const LocalDateTime& t, int hours) {
  return FromOleDate(ToOleDate(t) + hours / 24.0);
}

struct Jump {
  uint64_t at_ms;  ///< elapsed run time at which the wall clock jumps
  int hours;
};

struct TimeCase {
  const char* name;
  uint64_t start_tick;
  LocalDateTime start;
  uint64_t run_ms;
  std::vector<Jump> jumps;
  /// Wall-clock time of every log line, per monthly file name prefix.
  std::map<std::string, std::vector<std::string>> lines;
  std::vector<std::string> chart_saves;
};

void PrintTo(const TimeCase& c, std::ostream* os) {
  *os << c.name;
}

struct LogLine {
  std::string when;
  double temp_max, temp_min;
};

// "dd/MM/yyyy HH:mm:ss" TAB mean TAB mean TAB max TAB min ..., after two header lines.
std::vector<LogLine> ReadLogLines(const std::string& path) {
  std::vector<LogLine> out;
  if (!platform::FileExists(path)) return out;
  std::istringstream in(ReadWholeFile(path));
  std::string line;
  for (int header = 0; header < 2 && std::getline(in, line); ++header) {
  }
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');)
      fields.push_back(cell);
    if (fields.size() < 5) ADD_FAILURE() << "short log line: " << line;
    if (fields.size() < 5) continue;
    const std::string& d = fields[0];  // dd/MM/yyyy HH:mm:ss
    out.push_back({d.substr(6, 4) + "-" + d.substr(3, 2) + "-" + d.substr(0, 2) + " " + d.substr(11, 8),
                   std::stod(fields[3]), std::stod(fields[4])});
  }
  return out;
}

class WallClockAndTick : public ::testing::TestWithParam<TimeCase> {};

TEST_P(WallClockAndTick, ReadingsStayOnTimeAndEveryReadingIsLoggedOnce) {
  const TimeCase& c = GetParam();
  ReaderFixture f;
  f.clock.tick = c.start_tick;
  f.clock.now = c.start;
  f.Start();
  f.reader.ChooseChartInterval(1);  // a point per reading, so every read shows in the chart

  // The start-up reading is not a measurement; count from the first reading of the cycle.
  const long first_read = f.driver.Reads();
  std::vector<uint64_t> read_ticks;
  std::vector<std::string> read_times, saves;
  std::vector<double> countdowns;
  size_t jump = 0;
  for (uint64_t elapsed = 0; elapsed < c.run_ms; elapsed += 200) {
    while (jump < c.jumps.size() && c.jumps[jump].at_ms == elapsed) {
      f.clock.now = ShiftHours(f.clock.now, c.jumps[jump].hours);
      ++jump;
    }
    f.clock.Advance(200);
    // Each reading carries its own index, so the log lines show which readings they hold.
    f.driver.raw_temp = static_cast<float>(f.driver.Reads() - first_read);
    f.view.main_display.clear();
    f.view.countdowns.clear();
    const uint64_t last_read = f.state.cycle.LastReadTick;
    f.reader.Timer1Timer();
    if (f.state.cycle.LastReadTick != last_read) {
      read_ticks.push_back(f.state.cycle.LastReadTick);
      read_times.push_back(Stamp(f.clock.now));
    }
    if (f.view.main_display == "Saving chart") saves.push_back(Stamp(f.clock.now));
    for (const auto& caption : f.view.countdowns) {
      double seconds = 0;
      ASSERT_TRUE(ParseFloat(caption.substr(0, 6), '.', &seconds)) << caption;
      countdowns.push_back(seconds);
    }
  }
  ASSERT_EQ(jump, c.jumps.size()) << "a jump lies off the 200 ms grid";

  // Readings: every 2200 ms by the tick, whatever the wall clock did.
  ASSERT_FALSE(read_ticks.empty());
  EXPECT_EQ(read_ticks.front(), c.start_tick + 2200);
  for (size_t i = 1; i < read_ticks.size(); ++i)
    ASSERT_EQ(read_ticks[i] - read_ticks[i - 1], 2200u) << i;
  EXPECT_EQ(f.state.chart.ChartDepth, static_cast<int32_t>(read_ticks.size()) - 1);
  EXPECT_EQ(f.state.chart.NextChartTick, read_ticks.back() + 2000);
  for (double seconds : countdowns) {
    EXPECT_GE(seconds, -0.2);
    EXPECT_LE(seconds, 2.0);
  }
  // The newest points carry the wall time of their reading, jumps included.
  for (size_t k = 0; k < 5 && k < read_times.size(); ++k) {
    const ChartPoint& p = f.state.chart.ChartStore[kNewestRecord - k];
    EXPECT_EQ(Stamp(FromOleDate(p.Stamp)), read_times[read_times.size() - 1 - k]);
    EXPECT_EQ(p.TempMean, static_cast<float>(read_times.size() - 1 - k));
  }

  // Store boundaries, the monthly files and the hourly chart save follow the wall clock.
  std::vector<LogLine> all;
  for (const auto& [month, expected] : c.lines) {
    const std::string path = f.DataDir() + NativePath("/" + month + "_Tavrel_AB-12.txt");
    std::vector<LogLine> lines = ReadLogLines(path);
    std::vector<std::string> when;
    for (const auto& l : lines)
      when.push_back(l.when);
    EXPECT_EQ(when, expected) << month;
    all.insert(all.end(), lines.begin(), lines.end());
  }
  EXPECT_EQ(saves, c.chart_saves);

  // Each line holds the readings since the one before: none lost, none twice.
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front().temp_min, 0);
  for (size_t i = 1; i < all.size(); ++i)
    EXPECT_EQ(all[i].temp_min, all[i - 1].temp_max + 1) << all[i].when;
  EXPECT_EQ(f.state.cycle.log.LogCount, static_cast<int32_t>(read_ticks.size() - (all.back().temp_max + 1)));
}

const LocalDateTime kMorning{2024, 3, 14, 10, 40, 30, 0};

INSTANTIATE_TEST_SUITE_P(
    Time, WallClockAndTick,
    ::testing::Values(
        TimeCase{"TickCrosses32Bits",
                 k32 - 300000,
                 kMorning,
                 12 * 60000,
                 {},
                 {{"2024-03", {"2024-03-14 10:45:01", "2024-03-14 10:50:01"}}},
                 {}},
        TimeCase{"TickFarBeyond32Bits",
                 5 * k32 + 12345,
                 {2024, 3, 14, 10, 58, 30, 0},
                 4 * 60000,
                 {},
                 {{"2024-03", {"2024-03-14 11:00:01"}}},
                 {"2024-03-14 11:00:01"}},
        // 10:47:30 -> 09:47:30: the hour repeats, so do its boundaries and its save at minute 0.
        TimeCase{
            "WallClockBackAnHour",
            k32 - 60000,
            kMorning,
            24 * 60000,
            {{7 * 60000, -1}},
            {{"2024-03", {"2024-03-14 10:45:01", "2024-03-14 09:50:01", "2024-03-14 09:55:01", "2024-03-14 10:00:01"}}},
            {"2024-03-14 10:00:01"}},
        // 10:47:30 -> 11:47:30: the skipped boundaries are not made up; the next line holds all.
        TimeCase{
            "WallClockForwardAnHour",
            1000000,
            kMorning,
            20 * 60000,
            {{7 * 60000, +1}},
            {{"2024-03", {"2024-03-14 10:45:01", "2024-03-14 11:50:01", "2024-03-14 11:55:01", "2024-03-14 12:00:01"}}},
            {"2024-03-14 12:00:01"}},
        // Back an hour within the second just handled: minute 0 is not taken twice in a row.
        TimeCase{"JumpBackWithinTheBoundarySecond",
                 1000000,
                 {2024, 3, 14, 9, 59, 30, 0},
                 6 * 60000,
                 {{31400, -1}},
                 {{"2024-03", {"2024-03-14 10:00:01", "2024-03-14 09:05:01"}}},
                 {"2024-03-14 10:00:01"}},
        // Daylight saving ends: 02:59:59.8 is followed by 02:00:00.
        TimeCase{"DaylightSavingEnds",
                 k32 - 5000,
                 {2024, 10, 27, 2, 50, 30, 0},
                 15 * 60000,
                 {{9 * 60000 + 29800, -1}},
                 {{"2024-10", {"2024-10-27 02:55:01", "2024-10-27 02:00:01", "2024-10-27 02:05:01"}}},
                 {"2024-10-27 02:00:01"}},
        // Daylight saving starts: 01:59:59.8 is followed by 03:00:00; minute 0 still comes.
        TimeCase{"DaylightSavingStarts",
                 1000000,
                 {2024, 3, 31, 1, 50, 30, 0},
                 15 * 60000,
                 {{9 * 60000 + 29800, +1}},
                 {{"2024-03", {"2024-03-31 01:55:01", "2024-03-31 03:00:01", "2024-03-31 03:05:01"}}},
                 {"2024-03-31 03:00:01"}},
        // The boundary at midnight writes December's last readings into January's new file.
        TimeCase{"YearEnd",
                 k32 - 100000,
                 {2024, 12, 31, 23, 50, 30, 0},
                 16 * 60000,
                 {},
                 {{"2024-12", {"2024-12-31 23:55:01"}}, {"2025-01", {"2025-01-01 00:00:01", "2025-01-01 00:05:01"}}},
                 {"2025-01-01 00:00:01"}},
        TimeCase{"MonthEndInALeapYear",
                 1000000,
                 {2024, 2, 29, 23, 56, 30, 0},
                 5 * 60000,
                 {},
                 {{"2024-02", {}}, {"2024-03", {"2024-03-01 00:00:01"}}},
                 {"2024-03-01 00:00:01"}}),
    [](const ::testing::TestParamInfo<TimeCase>& info) { return std::string(info.param.name); });

// Each new month's file starts with its two header lines.
TEST(TimeMonthFiles, NewMonthFileStartsWithTheHeader) {
  ReaderFixture f;
  f.clock.now = {2024, 12, 31, 23, 58, 30, 0};
  f.Start();
  for (int i = 0; i < 2 * 60 * 5; ++i) {
    f.clock.Advance(200);
    f.reader.Timer1Timer();
  }
  const std::string january = ReadWholeFile(f.DataDir() + NativePath("/2025-01_Tavrel_AB-12.txt"));
  EXPECT_FALSE(platform::FileExists(f.DataDir() + NativePath("/2024-12_Tavrel_AB-12.txt")));
  ASSERT_FALSE(january.empty());
  const size_t first = january.find("\r\n");
  const size_t second = january.find("\r\n", first + 2);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(january.substr(second + 2, 11), "01/01/2025 ");
  EXPECT_EQ(std::count(january.begin(), january.end(), '\n'), 3);
}

}  // namespace
