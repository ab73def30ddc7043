// A chart file of arbitrary bytes: load, statistics, drawing and the cursor readout.
#include <array>
#include <cstdlib>
#include <string>

#include "chart/chart_cursor.h"
#include "chart/chart_draw.h"
#include "chart/chart_file.h"
#include "chart/chart_statistics.h"
#include "chart/recording_surface.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzReader in(data, size);
  const uint8_t mode = in.Byte();
  const float measured_temp = in.Float(), measured_humi = in.Float();
  std::array<float, 4> limits{in.Float(), in.Float(), in.Float(), in.Float()};
  std::string_view body = in.Rest();

  // Short inputs also go in at the newest end, so the shown records see the fuzzer's bytes.
  std::string image(body);
  if ((mode & 1) && image.size() < kChartFileSize) image.insert(0, kChartFileSize - image.size(), '\0');
  const std::string path = WriteFuzzFile("chart.thb4", image);

  ChartState chart;
  chart.ChartDepth = -1;
  if (!LoadChart(chart, path).ok) std::abort();
  if (chart.ChartDepth < -1 || chart.ChartDepth > 4000) std::abort();
  // A depth beyond the store, as a long run leaves it.
  if (mode & 2) chart.ChartDepth += 5000;

  const char sep = (mode & 4) ? ',' : '.';
  ChartStatistics stats = UpdateChartStatistics(chart, measured_temp, measured_humi, sep);

  RecordingSurface surface;
  ChartDrawOptions options;
  options.temp_down = mode & 8;
  options.humi_down = mode & 16;
  if (mode & 32) options.alarm_limits = limits;
  int32_t cursor_x = 0;
  DrawChart(surface, chart, stats, options, cursor_x);

  LocaleFacts locale;
  for (int x : {0, 19, 20, 21, 200, 379, 380, 381, 1000}) {
    for (int y : {119, 120, 170, 220, 221})
      ShowChartCursor(surface, cursor_x, x, y, chart, sep, locale);
  }
  if (ChartImage(chart).size() != kChartFileSize) std::abort();
  return 0;
}
