#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

#include "chart/chart_draw.h"
#include "chart/chart_store.h"
#include "ui/qpainter_surface.h"

namespace {

void EnsureApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "chart_draw_qtbench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  new QGuiApplication(argc, argv);
}

// A full redraw of a full window: 4 x 361 short lines, the reference lines and both pictograms.
void BM_DrawChartIntoImage(benchmark::State& state) {
  EnsureApp();
  ChartState chart;
  uint64_t last_read = 0;
  FillChartRandom(chart, last_read, 100000, {2024, 3, 14, 10, 15, 0, 0}, 9);
  const ChartStatistics stats = UpdateChartStatistics(chart, 20, 40, '.');
  ChartDrawOptions options;
  options.alarm_limits = std::array<float, 4>{0, 30, 40, 41};
  QImage image(400, 286, QImage::Format_RGB32);
  image.fill(Qt::lightGray);
  int32_t cursor_x = 0;
  for (auto _ : state) {
    QPainterSurface surface(image);
    DrawChart(surface, chart, stats, options, cursor_x);
  }
}
BENCHMARK(BM_DrawChartIntoImage)->Unit(benchmark::kMicrosecond);

}  // namespace
