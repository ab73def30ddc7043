/*
 * Tests how a moment becomes a calendar period, and how that period is titled, shifted, given axis
 * ticks and summed up by days. Periods run from one local midnight to another, while rows and
 * ranges are kept in Unix seconds, so the difficult days are those on which the clocks change. The
 * BerlinTime tests therefore run under a fixed time zone and are built except on Windows. The gap
 * and statistics checks at the end use plain numbers and need no zone.
 */
#include "chart/history_range.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/test_support.h"

namespace {

#ifndef _WIN32
// Berlin's clock: summer time from 2024-03-31 02:00 to 2024-10-27 03:00.
class BerlinTime : public testing::Test {
 protected:
  // Turns a local wall-clock time into Unix seconds, so that expected values can be written as
  // calendar dates.
  static int64_t Local(int y, int mo, int d, int h = 0, int mi = 0) {
    return platform::UnixTimeOfLocal(LocalDateTime{y, mo, d, h, mi, 0, 0});
  }

 private:
  // As a member of the fixture it is constructed before each test body and destroyed after it, so
  // the zone holds for the whole test.
  ScopedTimeZone zone_{"Europe/Berlin"};
};

TEST_F(BerlinTime, LocalTimesAroundTheChanges) {
  // 2024-03-31 01:00 UTC is 03:00 summer time; 02:30 does not exist and reads as 03:30.
  EXPECT_EQ(Local(2024, 3, 31, 3, 0), 1711846800);
  EXPECT_EQ(Local(2024, 3, 31, 2, 30), Local(2024, 3, 31, 3, 30));
  // 02:30 on 2024-10-27 happens twice: the first, in summer time, counts.
  EXPECT_EQ(Local(2024, 10, 27, 2, 30), 1729989000);
  int offset = 0;
  // One hour after the first 02:30 the clock reads 02:30 again. The two moments differ just in the
  // offset, 7200 seconds in summer time and 3600 after it, so converting the second one to local
  // time and back would yield the first.
  EXPECT_EQ(platform::LocalTimeAt(1729989000 + 3600, &offset), (LocalDateTime{2024, 10, 27, 2, 30, 0, 0}));
  EXPECT_EQ(offset, 3600);
  platform::LocalTimeAt(1729989000, &offset);
  EXPECT_EQ(offset, 7200);
}

// An anchor somewhere inside a period, and the period expected around it. The start is included
// and the end is the start of the next period; the step is in seconds, one minute for days and
// weeks, one hour for months and years.
struct RangeCase {
  HistoryRangeKind kind;
  LocalDateTime anchor, from, to;
  int step;
  const char* title;
};

TEST_F(BerlinTime, CalendarPeriodsOfLocalTime) {
  // The anchors sit where a period could be missed: a leap day, the last minute of a day, the last
  // hour of a year, and a Sunday at 23:00, which still belongs to the week begun on Monday 26
  // February.
  const std::vector<RangeCase> cases = {
      {HistoryRangeKind::Day, {2024, 10, 27, 12}, {2024, 10, 27}, {2024, 10, 28}, 60, "Sunday, 27 October 2024"},
      {HistoryRangeKind::Day, {2024, 3, 31, 23, 59}, {2024, 3, 31}, {2024, 4, 1}, 60, "Sunday, 31 March 2024"},
      {HistoryRangeKind::Week, {2024, 2, 29, 8}, {2024, 2, 26}, {2024, 3, 4}, 60, "Week of 26 February 2024"},
      {HistoryRangeKind::Week, {2024, 3, 3, 23}, {2024, 2, 26}, {2024, 3, 4}, 60, "Week of 26 February 2024"},
      {HistoryRangeKind::Month, {2024, 2, 29, 8}, {2024, 2, 1}, {2024, 3, 1}, 3600, "February 2024"},
      {HistoryRangeKind::Month, {2024, 12, 31, 23}, {2024, 12, 1}, {2025, 1, 1}, 3600, "December 2024"},
      {HistoryRangeKind::Year, {2024, 7, 1}, {2024, 1, 1}, {2025, 1, 1}, 3600, "2024"},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.title);
    const int64_t anchor = platform::UnixTimeOfLocal(c.anchor);
    const HistoryRange r = HistoryRangeAt(c.kind, anchor);
    EXPECT_EQ(r.from, platform::UnixTimeOfLocal(c.from));
    EXPECT_EQ(r.to, platform::UnixTimeOfLocal(c.to));
    EXPECT_EQ(r.step, c.step);
    EXPECT_EQ(HistoryRangeTitle(r, LocaleFacts{}), c.title);
    // Going back and forth must return to the same start although neighbouring periods differ in
    // length, so a shift cannot simply add a number of seconds.
    EXPECT_EQ(ShiftHistoryRange(ShiftHistoryRange(r, -1), 1).from, r.from);
    EXPECT_EQ(ShiftHistoryRange(r, 1).from, r.to);
  }
  // The day on which summer time ends lasts 25 hours, and the one on which it begins lasts 23.
  EXPECT_EQ(HistoryRangeAt(HistoryRangeKind::Day, Local(2024, 10, 27, 12)).to - Local(2024, 10, 27), 25 * 3600);
  EXPECT_EQ(HistoryRangeAt(HistoryRangeKind::Day, Local(2024, 3, 31, 12)).to - Local(2024, 3, 31), 23 * 3600);
  // This kind takes its bounds from the first and last moments given, widened to whole local days:
  // 6 May 07:00 goes back to midnight, and 3 February 04:00 goes on to the midnight that begins 4
  // February.
  const HistoryRange all = HistoryRangeAt(HistoryRangeKind::All, 0, Local(2023, 5, 6, 7), Local(2024, 2, 3, 4));
  EXPECT_EQ(all.from, Local(2023, 5, 6));
  EXPECT_EQ(all.to, Local(2024, 2, 4));
  EXPECT_EQ(HistoryRangeTitle(all, LocaleFacts{}), "All since May 2023");
  // There is nothing before or after the whole record, so a shift leaves the range where it is.
  EXPECT_EQ(ShiftHistoryRange(all, -1).from, all.from);
}

std::vector<std::string> Labels(const std::vector<HistoryTick>& ticks) {
  std::vector<std::string> out;
  for (const auto& t : ticks)
    out.push_back(t.label);
  return out;
}

TEST_F(BerlinTime, TimeAxisLabelsEachLocalHourOnceOnTheDaysOfTheChanges) {
  const std::vector<std::string> hours = {"00:00", "03:00", "06:00", "09:00", "12:00", "15:00", "18:00", "21:00"};
  const auto autumn = HistoryTimeTicks(HistoryRangeAt(HistoryRangeKind::Day, Local(2024, 10, 27, 12)), {});
  EXPECT_EQ(Labels(autumn), hours);
  // From 00:00 to 03:00 four hours pass, because the hour from 02:00 is repeated. Ticks spaced by
  // a fixed 3 * 3600 seconds would show 02:00 here instead.
  EXPECT_EQ(autumn[1].at - autumn[0].at, 4 * 3600);
  const auto spring = HistoryTimeTicks(HistoryRangeAt(HistoryRangeKind::Day, Local(2024, 3, 31, 12)), {});
  EXPECT_EQ(Labels(spring), hours);
  EXPECT_EQ(spring[1].at - spring[0].at, 2 * 3600);
  EXPECT_EQ(Labels(HistoryTimeTicks(HistoryRangeAt(HistoryRangeKind::Week, Local(2024, 2, 29)), {})),
            (std::vector<std::string>{"Mon 26", "Tue 27", "Wed 28", "Thu 29", "Fri 1", "Sat 2", "Sun 3"}));
  const auto year = HistoryTimeTicks(HistoryRangeAt(HistoryRangeKind::Year, Local(2024, 2, 29)), {});
  ASSERT_EQ(year.size(), 12u);
  EXPECT_EQ(year[2].label, "Mar");
  EXPECT_EQ(year[2].at, Local(2024, 3, 1));
  const auto month = HistoryTimeTicks(HistoryRangeAt(HistoryRangeKind::Month, Local(2024, 2, 10)), {});
  // A tick for each of February's 29 days, though some carry an empty label: index 4 is the 5th
  // and is labelled, the 6th is not.
  EXPECT_EQ(month.size(), 29u);
  EXPECT_EQ(month[4].label, "5");
  EXPECT_EQ(month[5].label, "");
}

TEST_F(BerlinTime, DaysOfHoursFollowTheLocalCalendar) {
  std::vector<HistoryRow> hours;
  // 28 hours in all: two on the 26th, 25 on the 27th and one on the 28th. With 10 readings an hour
  // the days must count 20, 250 and 10.
  for (int64_t t = Local(2024, 10, 26, 22); t < Local(2024, 10, 28, 1); t += 3600)
    hours.push_back(HistoryRow{t, 3600, 10, 20, 19, 21, 50, 49, 51});
  // Index 5 is the second 02:00 hour of the 27th, so its maximum has to end up in the middle day.
  hours[5].temp_max = 30;
  const std::vector<HistoryRow> days = HistoryDays(hours);
  ASSERT_EQ(days.size(), 3u);
  EXPECT_EQ(days[1].start, Local(2024, 10, 27));
  EXPECT_EQ(days[1].seconds, 25 * 3600);
  EXPECT_EQ(days[1].count, 250);
  EXPECT_DOUBLE_EQ(days[1].temp_max, 30);
  EXPECT_EQ(days[0].count, 20);
  EXPECT_EQ(days[2].count, 10);
}
#endif

TEST(HistoryGaps, StretchesWithoutRowsInsideTheRange) {
  auto row = [](int64_t start, int32_t seconds) { return HistoryRow{start, seconds, 1, 0, 0, 0, 0, 0, 0}; };
  const std::vector<HistoryRow> rows = {row(60, 60), row(120, 60), row(300, 60), row(360, 60)};
  using Gaps = std::vector<std::pair<int64_t, int64_t>>;
  // Rows that touch, such as 60 to 120 and 120 to 180, leave no gap between them; the stretches
  // before the first row and after the last one count as gaps.
  EXPECT_EQ(HistoryGaps(rows, 0, 600), (Gaps{{0, 60}, {180, 300}, {420, 600}}));
  EXPECT_EQ(HistoryGaps(rows, 60, 420), (Gaps{{180, 300}}));
  // A gap is cut off at the end of the range, and the rows starting at 300 lie beyond it.
  EXPECT_EQ(HistoryGaps(rows, 60, 200), (Gaps{{180, 200}}));
  EXPECT_EQ(HistoryGaps({}, 0, 600), (Gaps{{0, 600}}));
  const HistoryStats s =
      SumHistory({HistoryRow{0, 60, 1, 10, 9, 11, 40, 39, 41}, HistoryRow{60, 60, 3, 14, 13, 20, 44, 30, 45}});
  EXPECT_EQ(s.readings, 4);
  EXPECT_EQ(s.covered_seconds, 120);
  // The mean is weighted by the number of readings: (1 * 10 + 3 * 14) / 4 = 13, where the plain
  // mean of the two rows would be 12.
  EXPECT_DOUBLE_EQ(s.temp_mean, 13);
  EXPECT_DOUBLE_EQ(s.temp_max, 20);
  EXPECT_DOUBLE_EQ(s.humi_min, 30);
  EXPECT_EQ(ParseHistoryRange("year"), HistoryRangeKind::Year);
  // Names are matched in lower case, and an unknown one gives no value instead of a default.
  EXPECT_EQ(ParseHistoryRange("Year"), std::nullopt);
}

}  // namespace
