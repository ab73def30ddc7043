#include "chart/chart_statistics.h"

#include <cmath>

#include "common/format.h"

namespace {

// Arithmetic in double, stored back as single like the values themselves.
float F(double v) {
  return static_cast<float>(v);
}

// "%5.2f" of a float, appended. The statistics run after every reading, and the general formatter
// costs more than the whole window loop. A float times 100 is exact in a double (24 + 7 bits), so
// rounding it gives the general formatter's digits.
void AppendNum(std::string& out, float v, char sep) {
  const double scaled = std::fabs(static_cast<double>(v) * 100.0);
  if (!(scaled < 1e15)) {  // also NaN and infinities
    std::string text = FormatFixed(v, 2, sep);
    if (text.size() < 5) out.append(5 - text.size(), ' ');
    out += text;
    return;
  }
  // Exact halves round away from zero, as the general formatter does.
  auto magnitude = static_cast<unsigned long long>(scaled);
  if (scaled - static_cast<double>(magnitude) >= 0.5) ++magnitude;
  char digits[24];
  char* end = digits + sizeof digits;
  char* p = end;
  *--p = static_cast<char>('0' + magnitude % 10);
  *--p = static_cast<char>('0' + magnitude / 10 % 10);
  *--p = sep;
  unsigned long long whole = magnitude / 100;
  do {
    *--p = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole > 0);
  if (std::signbit(v)) *--p = '-';
  if (end - p < 5) out.append(5 - (end - p), ' ');
  out.append(p, end);
}

}  // namespace

int StatisticsWindowStart(int32_t chart_depth) {
  int64_t start = static_cast<int64_t>(kNewestRecord) - chart_depth;
  if (start < kFirstShownRecord) start = kFirstShownRecord;
  return static_cast<int>(start);
}

ChartStatistics UpdateChartStatistics(const ChartState& chart, float measured_temp, float measured_humi, char sep) {
  ChartStatistics s;
  // A float sum rounds each step to single exactly as a wider sum stored back would; plain float
  // adds keep this loop, run after every reading, short.
  float temp_sum = 0, humi_sum = 0;
  int n = 0;
  float temp_max = -1000, temp_min = 1000, humi_max = -1000, humi_min = 1000;
  const ChartPoint* store = chart.ChartStore.get();
  const int start = StatisticsWindowStart(chart.ChartDepth);
  for (int i = kNewestRecord; i >= start; --i) {
    const ChartPoint& r = store[i];
    // Strict comparisons: a NaN never replaces a value.
    temp_max = r.TempMax > temp_max ? r.TempMax : temp_max;
    temp_min = r.TempMin < temp_min ? r.TempMin : temp_min;
    humi_max = r.HumiMax > humi_max ? r.HumiMax : humi_max;
    humi_min = r.HumiMin < humi_min ? r.HumiMin : humi_min;
    if (r.Stamp > 0) {
      temp_sum += r.TempMean;
      humi_sum += r.HumiMean;
      ++n;
    }
  }
  s.StatTempMax = temp_max;
  s.StatTempMin = temp_min;
  s.StatHumiMax = humi_max;
  s.StatHumiMin = humi_min;
  if (n > 0) {
    s.StatTempMean = F(static_cast<double>(temp_sum) / n);
    s.StatHumiMean = F(static_cast<double>(humi_sum) / n);
  } else {
    s.StatTempMean = -1000;
    s.StatHumiMean = -1000;
  }
  const float dt = F(static_cast<double>(temp_max) - temp_min);
  const float dh = F(static_cast<double>(humi_max) - humi_min);

  // Each number is formatted once for both the window's and the web page's texts.
  std::string nums[6];
  const float values[6] = {temp_max, temp_min, dt, humi_max, humi_min, dh};
  for (int i = 0; i < 6; ++i)
    AppendNum(nums[i], values[i], sep);
  std::string& line = s.StatisticsLine;
  line.reserve(112);
  s.StatTempHtml.reserve(64);
  s.StatHumiHtml.reserve(64);
  s.AppTitle.reserve(32);
  line.append("Max ").append(nums[0]).append("°  Min ").append(nums[1]).append("°  Δ ").append(nums[2]);
  line.append("   -   Max ").append(nums[3]).append("%  Min ").append(nums[4]).append("%  Δ ").append(nums[5]);
  s.StatTempHtml.append("Max ").append(nums[0]).append("&deg;  Min ").append(nums[1]);
  s.StatTempHtml.append("&deg;  &Delta; ").append(nums[2]);
  s.StatHumiHtml.append("Max ").append(nums[3]).append("%  Min ").append(nums[4]).append("%  &Delta; ").append(nums[5]);
  s.AppTitle += ' ';
  AppendNum(s.AppTitle, measured_temp, sep);
  s.AppTitle += "° / ";
  AppendNum(s.AppTitle, measured_humi, sep);
  s.AppTitle += "%";
  s.TempScale = dt > 0 ? F(100.0 / dt) : dt;
  s.HumiScale = dh > 0 ? F(100.0 / dh) : dh;
  return s;
}
