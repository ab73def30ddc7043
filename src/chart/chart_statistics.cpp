#include "chart/chart_statistics.h"

#include "common/format.h"

namespace {

// Arithmetic in double, stored back as single like the values themselves.
float F(double v) {
  return static_cast<float>(v);
}

}  // namespace

int StatisticsWindowStart(int32_t chart_depth) {
  int64_t start = static_cast<int64_t>(kNewestRecord) - chart_depth;
  if (start < kFirstShownRecord) start = kFirstShownRecord;
  return static_cast<int>(start);
}

ChartStatistics UpdateChartStatistics(const ChartState& chart, float measured_temp, float measured_humi, char sep) {
  ChartStatistics s;
  float temp_sum = 0, humi_sum = 0;
  int n = 0;
  s.StatTempMax = -1000;
  s.StatTempMin = 1000;
  s.StatHumiMax = -1000;
  s.StatHumiMin = 1000;
  const ChartPoint* store = chart.ChartStore.get();
  for (int i = kNewestRecord; i >= StatisticsWindowStart(chart.ChartDepth); --i) {
    const ChartPoint& r = store[i];
    if (r.TempMax > s.StatTempMax) s.StatTempMax = r.TempMax;
    if (r.TempMin < s.StatTempMin) s.StatTempMin = r.TempMin;
    if (r.HumiMax > s.StatHumiMax) s.StatHumiMax = r.HumiMax;
    if (r.HumiMin < s.StatHumiMin) s.StatHumiMin = r.HumiMin;
    if (r.Stamp > 0) {
      temp_sum = F(static_cast<double>(temp_sum) + r.TempMean);
      humi_sum = F(static_cast<double>(humi_sum) + r.HumiMean);
      ++n;
    }
  }
  if (n > 0) {
    s.StatTempMean = F(static_cast<double>(temp_sum) / n);
    s.StatHumiMean = F(static_cast<double>(humi_sum) / n);
  } else {
    s.StatTempMean = -1000;
    s.StatHumiMean = -1000;
  }
  const float dt = F(static_cast<double>(s.StatTempMax) - s.StatTempMin);
  const float dh = F(static_cast<double>(s.StatHumiMax) - s.StatHumiMin);
  s.StatisticsLine = FormatF("Max %5.2f°  Min %5.2f°  Δ %5.2f   -   Max %5.2f%%  Min %5.2f%%  Δ %5.2f",
                             {s.StatTempMax, s.StatTempMin, dt, s.StatHumiMax, s.StatHumiMin, dh}, sep);
  s.AppTitle = FormatF(" %5.2f° / %5.2f%%", {measured_temp, measured_humi}, sep);
  s.StatTempHtml = FormatF("Max %5.2f&deg;  Min %5.2f&deg;  &Delta; %5.2f", {s.StatTempMax, s.StatTempMin, dt}, sep);
  s.StatHumiHtml = FormatF("Max %5.2f%%  Min %5.2f%%  &Delta; %5.2f", {s.StatHumiMax, s.StatHumiMin, dh}, sep);
  s.TempScale = dt > 0 ? F(100.0 / dt) : dt;
  s.HumiScale = dh > 0 ? F(100.0 / dh) : dh;
  return s;
}
