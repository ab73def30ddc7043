#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <cmath>

#include "chart/history_draw.h"
#include "ui/qpainter_surface.h"
#include "web/history_http.h"

namespace {

void EnsureApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "history_draw_qtbench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  new QGuiApplication(argc, argv);
}

// The year view as the window draws it: 8784 hour rows of 2024 into the window's picture.
void BM_DrawHistoryYearIntoImage(benchmark::State& state) {
  EnsureApp();
  HistoryPicture p;
  p.range = HistoryRangeAt(HistoryRangeKind::Year, 1718000000);
  p.now = p.range.to + 86400;
  p.title = "2024";
  for (int64_t t = p.range.from; t < p.range.to; t += 3600) {
    const double v = std::sin(static_cast<double>(t) / 86400.0);
    p.rows.push_back(HistoryRow{t, 3600, 1800, 20 + v, 19 + v, 21 + v, 45 - v, 43 - v, 47 - v});
  }
  QImage image(kHistorySvgWidth, kHistorySvgHeight, QImage::Format_RGB32);
  const HistoryLayout layout = HistoryLayoutFor(kHistorySvgWidth, kHistorySvgHeight);
  for (auto _ : state) {
    QPainterSurface surface(image);
    DrawHistory(surface, layout, p);
  }
  state.counters["rows"] = static_cast<double>(p.rows.size());
}
BENCHMARK(BM_DrawHistoryYearIntoImage)->Unit(benchmark::kMillisecond);

}  // namespace
