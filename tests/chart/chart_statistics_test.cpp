/*
 * Checks how UpdateChartStatistics reduces the newest records to bounds, means, scales and
 * ready-made texts. The window ends at record 4000, its length follows ChartDepth, and it covers
 * at most 361 records. Bounds take in the records of the window whether stamped or not, while
 * means use just those with a positive stamp. The texts are compared literally, so number width,
 * rounding, signs and the decimal separator are fixed here as well.
 */
#include "chart/chart_statistics.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kStamp = 45365.4;  // 2024-03-14 09:36

// TempMin, TempMax, HumiMin, HumiMax, TempMean, HumiMean, Stamp
ChartPoint P(float t_min, float t_max, float h_min, float h_max, float t_mean, float h_mean, double stamp = kStamp) {
  // The default stamp is positive, so a record built without one counts in the means.
  return ChartPoint{t_min, t_max, h_min, h_max, t_mean, h_mean, stamp};
}

// The scale is 100 divided by max - min, which spreads the range over 100 pixels. When the
// difference is not positive, the scale is the difference itself: 0 for equal values and -2000 for
// an empty store.
struct Quantity {
  float max, min, mean, scale;
};

// A depth of n puts records 4000 - n to 4000 in use, up to the window limit, so 0 means one point
// and -1 means none.
struct StatsCase {
  const char* name;
  int32_t depth;
  std::vector<std::pair<int, ChartPoint>> records;  ///< index, record; others stay zero
  ChartPoint fill_all;                              ///< written to 0..4000 first when its Stamp != 0
  Quantity temp, humi;
  const char* line;
};

}  // namespace

TEST(UpdateChartStatistics, WindowsOfTheStore) {
  // Max and mean start at -1000 and min at 1000, and these values remain when no record replaces
  // them. The 361 case puts extreme values at 3639, one before the window; a single 25 among 360
  // means of 22 then gives 22 + 3/361. With one new point, the zeroed records hold min at 0 but
  // stay out of the mean, hence a mean of 22 and a scale of 100 / 25 = 4.
  const ChartPoint none{};
  // clang-format off
  const StatsCase cases[] = {
      {"empty store", -1, {}, none,
       {-1000, 1000, -1000, -2000}, {-1000, 1000, -1000, -2000},
       "Max -1000.00°  Min 1000.00°  Δ -2000.00   -   Max -1000.00%  Min 1000.00%  Δ -2000.00"},
      {"one point", 0, {{4000, P(20.5f, 22, 40, 45, 21, 42.5f)}}, none,
       {22, 20.5f, 21, 100 / 1.5f}, {45, 40, 42.5f, 20},
       "Max 22.00°  Min 20.50°  Δ  1.50   -   Max 45.00%  Min 40.00%  Δ  5.00"},
      {"equal values", 9, {}, P(21, 21, 50, 50, 21, 50),
       {21, 21, 21, 0}, {50, 50, 50, 0},
       "Max 21.00°  Min 21.00°  Δ  0.00   -   Max 50.00%  Min 50.00%  Δ  0.00"},
      {"only the newest 361 count", 5000,
       {{3639, P(-50, 100, 0, 100, 90, 90)}, {3640, P(20, 26, 40, 45, 25, 42)}}, P(20, 25, 40, 45, 22, 42),
       {26, 20, 22 + 3.0f / 361, 100 / 6.0f}, {45, 40, 42, 20},
       "Max 26.00°  Min 20.00°  Δ  6.00   -   Max 45.00%  Min 40.00%  Δ  5.00"},
      {"cleared with depth 500", 500, {}, none,
       {0, 0, -1000, 0}, {0, 0, -1000, 0},
       "Max  0.00°  Min  0.00°  Δ  0.00   -   Max  0.00%  Min  0.00%  Δ  0.00"},
      {"zeroed records and one new point", 500, {{4000, P(20, 25, 40, 50, 22, 42)}}, none,
       {25, 0, 22, 4}, {50, 0, 42, 2},
       "Max 25.00°  Min  0.00°  Δ 25.00   -   Max 50.00%  Min  0.00%  Δ 50.00"},
      {"negative temperatures, any positive stamp in the means", 1,
       {{3999, P(-12.3f, -5, 40, 41, -6, 40.5f, 0.5)}, {4000, P(-8, -1, 40, 42, -4, 41)}}, none,
       {-1, -12.3f, -5, 100 / 11.3f}, {42, 40, 40.75f, 50},
       "Max -1.00°  Min -12.30°  Δ 11.30   -   Max 42.00%  Min 40.00%  Δ  2.00"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChartState chart;
    chart.ChartDepth = c.depth;
    // The fill has to come before the single records, which it would otherwise overwrite.
    if (c.fill_all.Stamp != 0) {
      for (int i = 0; i <= 4000; ++i)
        chart.ChartStore[i] = c.fill_all;
    }
    for (const auto& [index, record] : c.records)
      chart.ChartStore[index] = record;
    // The two readings of 0 do not enter the bounds: the one-point case still expects a min of
    // 20.5.
    const ChartStatistics s = UpdateChartStatistics(chart, 0, 0, '.');
    // The maxima must match exactly, while means and scales come out of float arithmetic and are
    // compared with the tolerance of 4 ULPs that EXPECT_FLOAT_EQ allows.
    EXPECT_EQ(s.StatTempMax, c.temp.max);
    EXPECT_FLOAT_EQ(s.StatTempMin, c.temp.min);
    EXPECT_FLOAT_EQ(s.StatTempMean, c.temp.mean);
    EXPECT_FLOAT_EQ(s.TempScale, c.temp.scale);
    EXPECT_EQ(s.StatHumiMax, c.humi.max);
    EXPECT_EQ(s.StatHumiMin, c.humi.min);
    EXPECT_FLOAT_EQ(s.StatHumiMean, c.humi.mean);
    EXPECT_FLOAT_EQ(s.HumiScale, c.humi.scale);
    EXPECT_EQ(s.StatisticsLine, c.line);
  }
}

TEST(UpdateChartStatistics, TitleAndWebTextsWithTheSeparatorInForce) {
  ChartState chart;
  chart.ChartDepth = 0;
  chart.ChartStore[4000] = P(20.5f, 22, 40, 45, 21, 42.5f);
  // The title shows the readings passed in here, not the newest record, whose means are 21 and
  // 42.5.
  ChartStatistics s = UpdateChartStatistics(chart, 21.5f, 45, '.');
  EXPECT_EQ(s.AppTitle, " 21.50° / 45.00%");
  // The HTML texts use entities for the degree sign and the delta, and keep the two quantities
  // apart instead of joining them. Numbers are padded to five characters, so 1.50 gets one more
  // space than 22.00.
  EXPECT_EQ(s.StatTempHtml, "Max 22.00&deg;  Min 20.50&deg;  &Delta;  1.50");
  EXPECT_EQ(s.StatHumiHtml, "Max 45.00%  Min 40.00%  &Delta;  5.00");

  // The chart is unchanged, so the bounds stay the same and just their separator differs, while
  // the title follows the new readings.
  s = UpdateChartStatistics(chart, -3.25f, 100, ',');
  EXPECT_EQ(s.AppTitle, " -3,25° / 100,00%");
  EXPECT_EQ(s.StatisticsLine, "Max 22,00°  Min 20,50°  Δ  1,50   -   Max 45,00%  Min 40,00%  Δ  5,00");
  EXPECT_EQ(s.StatHumiHtml, "Max 45,00%  Min 40,00%  &Delta;  5,00");
}

TEST(UpdateChartStatistics, NumbersPrintFixedRoundedAwayFromZeroFromTheFloatsExactValue) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // Using -v for the humidity runs each value through both signs. Halves round away from zero,
  // judged on the exact float: 0.125f is a true half and gives 0.13, while 0.015f lies just below
  // one and gives 0.01. Starting bounds can remain: 1234.5 is above the initial min of 1000, so
  // that min stays and Δ is 234.50. Near 1e10f floats are 1024 apart, so 1e10 - 1000 becomes
  // 9999998976.
  struct Case {
    float v;  ///< the measured temperature and one record; the humidity is -v
    const char* title;
    const char* line;
  };
  // Halves and near-halves (2.675f is 2.67499..., 0.125f is an exact half), signs kept on zero,
  // values wider than five, huge and non-finite ones (a NaN never replaces a bound).
  // clang-format off
  const Case cases[] = {
      {0, "  0.00° / -0.00%",
       "Max  0.00°  Min  0.00°  Δ  0.00   -   Max -0.00%  Min -0.00%  Δ  0.00"},
      {-0.0f, " -0.00° /  0.00%",
       "Max -0.00°  Min -0.00°  Δ  0.00   -   Max  0.00%  Min  0.00%  Δ  0.00"},
      {0.125f, "  0.13° / -0.13%",
       "Max  0.13°  Min  0.13°  Δ  0.00   -   Max -0.13%  Min -0.13%  Δ  0.00"},
      {0.375f, "  0.38° / -0.38%",
       "Max  0.38°  Min  0.38°  Δ  0.00   -   Max -0.38%  Min -0.38%  Δ  0.00"},
      {2.675f, "  2.67° / -2.67%",
       "Max  2.67°  Min  2.67°  Δ  0.00   -   Max -2.67%  Min -2.67%  Δ  0.00"},
      {0.005f, "  0.00° / -0.00%",
       "Max  0.00°  Min  0.00°  Δ  0.00   -   Max -0.00%  Min -0.00%  Δ  0.00"},
      {0.015f, "  0.01° / -0.01%",
       "Max  0.01°  Min  0.01°  Δ  0.00   -   Max -0.01%  Min -0.01%  Δ  0.00"},
      {-0.001f, " -0.00° /  0.00%",
       "Max -0.00°  Min -0.00°  Δ  0.00   -   Max  0.00%  Min  0.00%  Δ  0.00"},
      {-0.005f, " -0.00° /  0.00%",
       "Max -0.00°  Min -0.00°  Δ  0.00   -   Max  0.00%  Min  0.00%  Δ  0.00"},
      {1.005f, "  1.00° / -1.00%",
       "Max  1.00°  Min  1.00°  Δ  0.00   -   Max -1.00%  Min -1.00%  Δ  0.00"},
      {99.995f, " 100.00° / -100.00%",
       "Max 100.00°  Min 100.00°  Δ  0.00   -   Max -100.00%  Min -100.00%  Δ  0.00"},
      {1234.5f, " 1234.50° / -1234.50%",
       "Max 1234.50°  Min 1000.00°  Δ 234.50   -   Max -1000.00%  Min -1234.50%  Δ 234.50"},
      {-12.3f, " -12.30° / 12.30%",
       "Max -12.30°  Min -12.30°  Δ  0.00   -   Max 12.30%  Min 12.30%  Δ  0.00"},
      {1e10f, " 10000000000.00° / -10000000000.00%",
       "Max 10000000000.00°  Min 1000.00°  Δ 9999998976.00   -   Max -1000.00%  Min -10000000000.00%  Δ 9999998976.00"},
      {9.99e12f, " 9989999558656.00° / -9989999558656.00%",
       "Max 9989999558656.00°  Min 1000.00°  Δ 9989999558656.00   -   Max -1000.00%  Min -9989999558656.00%  Δ 9989999558656.00"},
      {1e13f, " 9999999827968.00° / -9999999827968.00%",
       "Max 9999999827968.00°  Min 1000.00°  Δ 9999999827968.00   -   Max -1000.00%  Min -9999999827968.00%  Δ 9999999827968.00"},
      {3e38f, " 300000000549775575777803994281145270272.00° / -300000000549775575777803994281145270272.00%",
       "Max 300000000549775575777803994281145270272.00°  Min 1000.00°  Δ 300000000549775575777803994281145270272.00   -   Max -1000.00%  Min -300000000549775575777803994281145270272.00%  Δ 300000000549775575777803994281145270272.00"},
      {nan, "   Nan° /   Nan%",
       "Max -1000.00°  Min 1000.00°  Δ -2000.00   -   Max -1000.00%  Min 1000.00%  Δ -2000.00"},
      {inf, "   Inf° /  -Inf%",
       "Max   Inf°  Min 1000.00°  Δ   Inf   -   Max -1000.00%  Min  -Inf%  Δ   Inf"},
      {-inf, "  -Inf° /   Inf%",
       "Max -1000.00°  Min  -Inf°  Δ   Inf   -   Max   Inf%  Min 1000.00%  Δ   Inf"},
      {1e-30f, "  0.00° / -0.00%",
       "Max  0.00°  Min  0.00°  Δ  0.00   -   Max -0.00%  Min -0.00%  Δ  0.00"},
      {21.455f, " 21.45° / -21.45%",
       "Max 21.45°  Min 21.45°  Δ  0.00   -   Max -21.45%  Min -21.45%  Δ  0.00"},
      {45.125f, " 45.13° / -45.13%",
       "Max 45.13°  Min 45.13°  Δ  0.00   -   Max -45.13%  Min -45.13%  Δ  0.00"},
  };
  // clang-format on
  for (const Case& c : cases) {
    ChartState chart;
    chart.ChartDepth = 0;
    // Min and max get the same value, so a Δ other than 0 means that a starting bound was not
    // replaced, as with NaN, where both stay and give -1000 - 1000 = -2000.
    chart.ChartStore[4000] = {c.v, c.v, -c.v, -c.v, c.v, c.v, 45000};
    const ChartStatistics s = UpdateChartStatistics(chart, c.v, -c.v, '.');
    EXPECT_EQ(s.AppTitle, c.title) << c.v;
    EXPECT_EQ(s.StatisticsLine, c.line) << c.v;
  }
  ChartState chart;
  chart.ChartDepth = 0;
  // The humidity bounds are reversed here and are not swapped, so Δ is negative: 2.675 - 99.995 =
  // -97.32. Δ is formed before rounding: 1234.5 + 0.005 prints as 1234,51, although the printed
  // bounds would suggest 1234,50.
  chart.ChartStore[4000] = {-0.005f, 1234.5f, 99.995f, 2.675f, 0, 0, 45000};
  const ChartStatistics s = UpdateChartStatistics(chart, 0.125f, -1e10f, ',');
  // Five characters is a minimum width, so a longer number is printed in full and without digit
  // grouping.
  EXPECT_EQ(s.AppTitle, "  0,13° / -10000000000,00%");
  EXPECT_EQ(s.StatisticsLine, "Max 1234,50°  Min -0,00°  Δ 1234,51   -   Max  2,67%  Min 100,00%  Δ -97,32");
}
