#include "chart/chart_statistics.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/format.h"

namespace {

constexpr double kStamp = 45365.4;  // 2024-03-14 09:36

// TempMin, TempMax, HumiMin, HumiMax, TempMean, HumiMean, Stamp
ChartPoint P(float t_min, float t_max, float h_min, float h_max, float t_mean, float h_mean, double stamp = kStamp) {
  return ChartPoint{t_min, t_max, h_min, h_max, t_mean, h_mean, stamp};
}

struct Quantity {
  float max, min, mean, scale;
};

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
    if (c.fill_all.Stamp != 0) {
      for (int i = 0; i <= 4000; ++i)
        chart.ChartStore[i] = c.fill_all;
    }
    for (const auto& [index, record] : c.records)
      chart.ChartStore[index] = record;
    const ChartStatistics s = UpdateChartStatistics(chart, 0, 0, '.');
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
  ChartStatistics s = UpdateChartStatistics(chart, 21.5f, 45, '.');
  EXPECT_EQ(s.AppTitle, " 21.50° / 45.00%");
  EXPECT_EQ(s.StatTempHtml, "Max 22.00&deg;  Min 20.50&deg;  &Delta;  1.50");
  EXPECT_EQ(s.StatHumiHtml, "Max 45.00%  Min 40.00%  &Delta;  5.00");

  s = UpdateChartStatistics(chart, -3.25f, 100, ',');
  EXPECT_EQ(s.AppTitle, " -3,25° / 100,00%");
  EXPECT_EQ(s.StatisticsLine, "Max 22,00°  Min 20,50°  Δ  1,50   -   Max 45,00%  Min 40,00%  Δ  5,00");
  EXPECT_EQ(s.StatHumiHtml, "Max 45,00%  Min 40,00%  &Delta;  5,00");
}

TEST(UpdateChartStatistics, NumbersPrintAsTheProgramsFormatterPrintsThem) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // Halves and near-halves, signs, the width of five, huge and non-finite values.
  const float values[] = {0,       -0.0f,  0.125f,  0.375f,  2.675f, 0.005f, 0.015f,   -0.001f,
                          -0.005f, 1.005f, 99.995f, 1234.5f, -12.3f, 1e10f,  9.99e12f, 1e13f,
                          3e38f,   -3e38f, nan,     inf,     -inf,   1e-30f, 21.455f,  45.125f};
  std::vector<float> all(std::begin(values), std::end(values));
  std::mt19937 rng(17);
  for (int i = 0; i < 5000; ++i) {
    all.push_back(std::bit_cast<float>(static_cast<uint32_t>(rng())));                 // any magnitude, NaNs too
    all.push_back(static_cast<float>(static_cast<int>(rng() % 40001) - 20000) / 200);  // near-halves
  }
  for (char sep : {'.', ','}) {
    for (float v : all) {
      ChartState chart;
      chart.ChartDepth = 0;
      chart.ChartStore[4000] = {v, v, -v, -v, v, v, 45000};
      const ChartStatistics s = UpdateChartStatistics(chart, v, -v, sep);
      EXPECT_EQ(s.AppTitle, FormatF(" %5.2f° / %5.2f%%", {v, -v}, sep)) << v;
      EXPECT_EQ(s.StatisticsLine, FormatF("Max %5.2f°  Min %5.2f°  Δ %5.2f   -   Max %5.2f%%  Min %5.2f%%  Δ %5.2f",
                                          {s.StatTempMax, s.StatTempMin, s.StatTempMax - s.StatTempMin, s.StatHumiMax,
                                           s.StatHumiMin, s.StatHumiMax - s.StatHumiMin},
                                          sep))
          << v;
    }
  }
}
