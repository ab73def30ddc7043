/*
 * Tests the chart store by driving it with a fake clock, so due times are exact to the millisecond
 * and nothing waits. Readings go through FeedChart, which gathers them in a pending point and,
 * once NextChartTick is reached, closes that point into record 4000 after moving the older records
 * down by one. ChartDepth starts at -1 and rises with each closed point. The remaining tests cover
 * the interval choices, clearing, the random fill and the countdown text, mostly by reading the
 * fields of ChartState directly.
 */
#include "chart/chart_store.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/test_support.h"

namespace {

// After start-up: a probe is open, the first point closes at the first good read.
struct StartedChart {
  ChartState chart;
  FakeClock clock;
  // The order matters: SetChartInterval puts the due time a whole interval ahead, and
  // ArmFirstChartPoint then pulls it in to 2000 ms. Swapped, a chart with choice 9 would wait an
  // hour for its first point.
  explicit StartedChart(int32_t choice) {
    chart.ChartDepth = -1;
    SetChartInterval(chart, choice, clock.tick);
    ArmFirstChartPoint(chart, clock.tick);
  }
  bool Feed(float t, float h) { return FeedChart(chart, t, h, clock.tick, clock.now); }
};

// Compares bytes, not values, so a field holding negative zero would count as not zero.
bool IsZero(const ChartPoint& p) {
  static const ChartPoint zero{};
  return std::memcmp(&p, &zero, sizeof p) == 0;
}

}  // namespace

TEST(FeedChart, ShiftsOldestOutAndNeverWritesTheSpareRecord) {
  StartedChart s(1);
  // Seven different marks in the record past the newest one, so that a shift running one record
  // too far shows up at the end of the test.
  s.chart.ChartStore[4001] = ChartPoint{1, 2, 3, 4, 5, 6, 7};
  // Choice 1 is a 2000 ms interval, so with steps of 2200 ms each read closes a point. After 4001
  // of them the depth has gone from -1 to 4000, and record i holds reading i.
  for (int i = 0; i < 4001; ++i) {
    s.clock.Advance(2200);
    ASSERT_TRUE(s.Feed(static_cast<float>(i), 50));
  }
  EXPECT_EQ(s.chart.ChartDepth, 4000);
  for (int i = 0; i <= 4000; ++i) {
    ASSERT_EQ(s.chart.ChartStore[i].TempMean, static_cast<float>(i)) << i;
    ASSERT_GT(s.chart.ChartStore[i].Stamp, 5);
  }
  // One more point than records 0 to 4000 can hold: reading 0 drops out, reading 1 becomes the
  // oldest, and the depth goes on to 4001.
  s.clock.Advance(2200);
  ASSERT_TRUE(s.Feed(4001, 50));
  EXPECT_EQ(s.chart.ChartDepth, 4001);
  EXPECT_EQ(s.chart.ChartStore[0].TempMean, 1);
  EXPECT_EQ(s.chart.ChartStore[4000].TempMean, 4001);
  EXPECT_EQ(s.chart.ChartStore[4000].Stamp, ToOleDate(s.clock.now));
  EXPECT_EQ(s.chart.ChartStore[4001].Stamp, 7);
  EXPECT_EQ(s.chart.ChartStore[4001].TempMin, 1);
}

TEST(FeedChart, FirstPointClosesAtFirstReadWithThatSingleMeasurement) {
  // Choice 9 is an hour, which shows that the first point follows the 2000 ms of the arming and
  // not the chosen interval.
  StartedChart s(9);
  EXPECT_TRUE(IsZero(s.chart.ChartStore[4000]));
  s.clock.Advance(1999);
  EXPECT_FALSE(s.Feed(20, 40));  // not yet due: accumulated
  s.clock.Advance(1);
  EXPECT_TRUE(s.Feed(22.5f, 41));
  const ChartPoint& p = s.chart.ChartStore[4000];
  EXPECT_EQ(s.chart.ChartDepth, 0);
  // The early read counts too: (20 + 22.5) / 2 = 21.25, and (40 + 41) / 2 = 40.5 for humidity.
  EXPECT_FLOAT_EQ(p.TempMean, 21.25f);
  EXPECT_EQ(p.TempMax, 22.5f);
  EXPECT_EQ(p.TempMin, 20);
  EXPECT_FLOAT_EQ(p.HumiMean, 40.5f);
  EXPECT_EQ(p.HumiMax, 41);
  EXPECT_EQ(p.HumiMin, 40);
  EXPECT_TRUE(IsZero(s.chart.ChartStore[3999]));
  // The next interval counts from this read, and the pending point starts empty.
  EXPECT_EQ(s.chart.NextChartTick, s.clock.tick + 3600000);
  EXPECT_EQ(s.chart.PendingCount, 0);
  // The empty extremes lie far outside real readings, so the next measurement replaces both of
  // them.
  EXPECT_EQ(s.chart.PendingTempMax, -1000);
  EXPECT_EQ(s.chart.PendingTempMin, 1000);

  // With a single measurement the mean, maximum and minimum coincide. A negative value also shows
  // that the maximum does not start from 0.
  StartedChart single(1);
  single.clock.Advance(2200);
  ASSERT_TRUE(single.Feed(-3.25f, 60));
  const ChartPoint& q = single.chart.ChartStore[4000];
  EXPECT_EQ(q.TempMean, -3.25f);
  EXPECT_EQ(q.TempMax, -3.25f);
  EXPECT_EQ(q.TempMin, -3.25f);
}

TEST(FeedChart, LateReadsCloseOnceAndDoNotCatchUp) {
  StartedChart s(3);
  s.clock.Advance(2000);
  ASSERT_TRUE(s.Feed(20, 40));
  s.clock.Advance(95000);  // the probe failed for three intervals
  // The first close at 2000 set the next due time to 32000; the clock now stands at 97000, so the
  // point is 65 seconds overdue.
  EXPECT_EQ(CountdownCaption(s.chart, s.clock.tick, '.'), "-65.00s");
  EXPECT_TRUE(s.Feed(21, 41));
  // The late read closed one point and restarted the interval from its own tick. Were the due time
  // advanced by 30000 from the old one, this read would close another point.
  s.clock.Advance(2200);
  EXPECT_FALSE(s.Feed(21, 41));
  EXPECT_EQ(s.chart.ChartDepth, 1);
}

TEST(SetChartInterval, ChoicesAndOutOfRangeValues) {
  struct Case {
    int32_t choice;
    std::optional<int32_t> checked;
    uint64_t interval;
  };
  const Case cases[] = {{1, 1, 2000},    {2, 2, 10000},   {3, 3, 30000},    {4, 4, 60000},
                        {5, 5, 300000},  {6, 6, 600000},  {7, 7, 900000},   {8, 8, 1800000},
                        {9, 9, 3600000}, {0, {}, 600000}, {10, {}, 600000}, {-1, {}, 600000}};
  for (const auto& c : cases) {
    ChartState chart;
    // Starts from choice 6, so a refused choice can be seen to leave the interval at 600000.
    SetChartInterval(chart, 6, 0);
    EXPECT_EQ(SetChartInterval(chart, c.choice, 5000), c.checked) << c.choice;
    // The choice is stored as given even when it is refused; the empty return value is what tells
    // the caller. The due time is counted anew in both cases.
    EXPECT_EQ(chart.ChartUpdateTime, c.choice);
    EXPECT_EQ(chart.ChartInterval, c.interval) << c.choice;
    EXPECT_EQ(chart.NextChartTick, 5000 + c.interval) << c.choice;
  }
  // A hand-edited value at start-up leaves the interval at 0: every read closes a point.
  StartedChart s(12);
  EXPECT_EQ(s.chart.ChartInterval, 0u);
  for (int i = 0; i < 3; ++i) {
    s.clock.Advance(2200);
    EXPECT_TRUE(s.Feed(20, 40));
  }
}

TEST(SetChartInterval, PendingPointSurvivesAChange) {
  StartedChart s(9);
  s.clock.Advance(2000);
  ASSERT_TRUE(s.Feed(10, 40));
  s.clock.Advance(2200);
  EXPECT_FALSE(s.Feed(30, 40));
  // Replaces the hour still running by 2000 ms from now, while the 30 already gathered stays in
  // the pending point.
  SetChartInterval(s.chart, 1, s.clock.tick);
  s.clock.Advance(1999);
  EXPECT_FALSE(s.Feed(20, 40));
  s.clock.Advance(1);
  EXPECT_TRUE(s.Feed(40, 40));
  // Mean of the three reads since the last close: (30 + 20 + 40) / 3 = 30.
  EXPECT_EQ(s.chart.ChartStore[4000].TempMean, 30);
  EXPECT_EQ(s.chart.ChartStore[4000].TempMin, 20);
  EXPECT_EQ(s.chart.ChartStore[4000].TempMax, 40);
}

TEST(ClearChartRecords, ZeroesAllRecordsButKeepsDepthAndPendingPoint) {
  StartedChart s(1);
  // Feeding does not write record 4001, so without this mark it would be zero before the clear.
  s.chart.ChartStore[4001].Stamp = 9;
  for (int i = 0; i < 3; ++i) {
    s.clock.Advance(2200);
    s.Feed(20, 40);
  }
  // The last close made the next point due 2000 ms later; the extra 5000 ms keep the following
  // read pending, with a count of 1 and a sum of 25.
  s.chart.NextChartTick += 5000;  // pending point open
  s.Feed(25, 45);
  const int32_t depth = s.chart.ChartDepth, count = s.chart.PendingCount;
  const float sum = s.chart.PendingTempSum;
  const uint64_t next = s.chart.NextChartTick;
  ClearChartRecords(s.chart);
  for (int i = 0; i < kChartRecords; ++i)
    ASSERT_TRUE(IsZero(s.chart.ChartStore[i])) << i;
  EXPECT_EQ(s.chart.ChartDepth, depth);
  EXPECT_EQ(s.chart.PendingCount, count);
  EXPECT_EQ(s.chart.PendingTempSum, sum);
  EXPECT_EQ(s.chart.NextChartTick, next);
}

TEST(FillChartRandom, FillsEveryShiftedRecordWithinItsRanges) {
  ChartState chart;
  chart.ChartDepth = -1;
  chart.ChartStore[4001].Stamp = 9;
  FakeClock clock;
  uint64_t last_read = clock.tick;
  FillChartRandom(chart, last_read, clock.tick, clock.now, 42);
  EXPECT_EQ(chart.ChartDepth, 4000);
  // The fill also moves the caller's last read 3000 ms back and makes the next point 10 ms
  // overdue.
  EXPECT_EQ(last_read, clock.tick - 3000);
  EXPECT_EQ(chart.NextChartTick, clock.tick - 10);
  EXPECT_EQ(chart.ChartStore[4001].Stamp, 9);
  for (int i = 0; i <= 4000; ++i) {
    const ChartPoint& p = chart.ChartStore[i];
    ASSERT_EQ(p.Stamp, ToOleDate(clock.now)) << i;
    ASSERT_TRUE(p.TempMean >= -40 && p.TempMean < 80) << i;
    ASSERT_TRUE(p.TempMax >= -40 && p.TempMax < 80) << i;
    ASSERT_TRUE(p.TempMin >= -40 && p.TempMin < 10) << i;
    ASSERT_TRUE(p.HumiMean >= 40 && p.HumiMean < 41 && p.HumiMax >= 40 && p.HumiMin < 41) << i;
  }
  // Guards against one random record being copied into all the places.
  EXPECT_NE(chart.ChartStore[0].TempMean, chart.ChartStore[1].TempMean);

  // Early in the machine's uptime the ticks must not wrap into the far future.
  uint64_t early_read = 0;
  // At tick 5, subtracting 3000 or 10 from an unsigned value would wrap, so both results have to
  // stop at 0.
  FillChartRandom(chart, early_read, 5, clock.now, 1);
  EXPECT_EQ(early_read, 0u);
  EXPECT_EQ(chart.NextChartTick, 0u);
}

// The difference has to be signed although ticks are unsigned: 100000 - 112345 gives -12.345 s,
// shown as -12.35. The number is padded to six characters, and longer ones such as -3900,00 are
// not cut.
TEST(CountdownCaption, SignedSecondsWithTheSeparatorInForce) {
  ChartState chart;
  chart.NextChartTick = 100000;
  struct Case {
    uint64_t now;
    char sep;
    const char* text;
  } const cases[] = {
      {70000, '.', " 30.00s"},  {99995, ',', "  0,01s"}, {100000, '.', "  0.00s"},
      {112345, '.', "-12.35s"}, {0, '.', "100.00s"},     {4000000, ',', "-3900,00s"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CountdownCaption(chart, c.now, c.sep), c.text) << c.now;
}
