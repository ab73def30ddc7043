#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "chart/chart_file.h"
#include "chart/chart_statistics.h"
#include "chart/chart_store.h"
#include "support/test_support.h"

namespace {

ChartState FullChart() {
  ChartState chart;
  uint64_t last_read = 0;
  FillChartRandom(chart, last_read, 100000, {2024, 3, 14, 10, 15, 0, 0}, 5);
  return chart;
}

// The work of one good reading that closes a point: the block move and the statistics.
void BM_FeedChartClosingPointAndStatistics(benchmark::State& state) {
  ChartState chart = FullChart();
  SetChartInterval(chart, 1, 0);
  uint64_t tick = 0;
  const LocalDateTime now{2024, 3, 14, 10, 15, 0, 0};
  for (auto _ : state) {
    tick += 2200;
    benchmark::DoNotOptimize(FeedChart(chart, 21.5f, 45.25f, tick, now));
    ChartStatistics stats = UpdateChartStatistics(chart, 21.5f, 45.25f, '.');
    benchmark::DoNotOptimize(stats);
  }
}
BENCHMARK(BM_FeedChartClosingPointAndStatistics);

// The floor: the block move alone.
void BM_BareMemmove128000(benchmark::State& state) {
  std::vector<char> buffer(128064);
  for (auto _ : state) {
    std::memmove(buffer.data(), buffer.data() + 32, 128000);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BareMemmove128000);

void BM_SaveChart(benchmark::State& state) {
  const ChartState chart = FullChart();
  TempDir dir;
  const std::string path = dir / "bench.thb4";
  for (auto _ : state) {
    if (!SaveChart(chart, path).ok) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_SaveChart)->Unit(benchmark::kMicrosecond);

void BM_LoadChart(benchmark::State& state) {
  TempDir dir;
  const std::string path = dir / "bench.thb4";
  SaveChart(FullChart(), path);
  ChartState chart;
  for (auto _ : state) {
    if (!LoadChart(chart, path).ok) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(chart.ChartDepth);
  }
}
BENCHMARK(BM_LoadChart)->Unit(benchmark::kMicrosecond);

}  // namespace
