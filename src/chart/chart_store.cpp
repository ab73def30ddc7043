#include "chart/chart_store.h"

#include <cstring>
#include <random>

#include "common/clock.h"
#include "common/format.h"

namespace {

constexpr uint64_t kIntervals[9] = {2000, 10000, 30000, 60000, 300000, 600000, 900000, 1800000, 3600000};

// Ticks are unsigned: an early tick must not wrap to a due time in the far future.
uint64_t TickBefore(uint64_t tick, uint64_t ms) {
  return tick > ms ? tick - ms : 0;
}

void ShiftOut(ChartPoint* store) {
  std::memmove(&store[0], &store[1], kNewestRecord * sizeof(ChartPoint));
}

}  // namespace

std::optional<uint64_t> ChartIntervalOf(int32_t choice) {
  if (choice < 1 || choice > 9) return std::nullopt;
  return kIntervals[choice - 1];
}

void ResetPendingPoint(ChartState& chart) {
  chart.PendingCount = 0;
  chart.PendingTempSum = 0;
  chart.PendingHumiSum = 0;
  chart.PendingTempMax = -1000;
  chart.PendingHumiMax = -1000;
  chart.PendingTempMin = 1000;
  chart.PendingHumiMin = 1000;
}

void AppendChartPoint(ChartState& chart, uint64_t read_tick, const LocalDateTime& now) {
  chart.NextChartTick = read_tick + chart.ChartInterval;
  ChartPoint* store = chart.ChartStore.get();
  ShiftOut(store);
  ChartPoint& p = store[kNewestRecord];
  // PendingCount is never 0 here: FeedChart counts the reading before it closes.
  const double n = chart.PendingCount > 0 ? chart.PendingCount : 1;
  p.TempMean = static_cast<float>(static_cast<double>(chart.PendingTempSum) / n);
  p.HumiMean = static_cast<float>(static_cast<double>(chart.PendingHumiSum) / n);
  p.Stamp = ToOleDate(now);
  p.TempMax = chart.PendingTempMax;
  p.TempMin = chart.PendingTempMin;
  p.HumiMax = chart.PendingHumiMax;
  p.HumiMin = chart.PendingHumiMin;
  // Unbounded in principle; saturate rather than overflow after two billion closes.
  if (chart.ChartDepth < INT32_MAX) ++chart.ChartDepth;
  ResetPendingPoint(chart);
}

bool FeedChart(ChartState& chart, float t, float h, uint64_t read_tick, const LocalDateTime& now) {
  ++chart.PendingCount;
  // Single-precision sums: each float add rounds once, as a wider add stored back would.
  chart.PendingTempSum += t;
  chart.PendingHumiSum += h;
  if (chart.PendingTempMax < t) chart.PendingTempMax = t;
  if (chart.PendingTempMin > t) chart.PendingTempMin = t;
  if (chart.PendingHumiMax < h) chart.PendingHumiMax = h;
  if (chart.PendingHumiMin > h) chart.PendingHumiMin = h;
  if (read_tick < chart.NextChartTick) return false;
  AppendChartPoint(chart, read_tick, now);
  return true;
}

std::optional<int32_t> SetChartInterval(ChartState& chart, int32_t choice, uint64_t now_tick) {
  chart.ChartUpdateTime = choice;
  std::optional<uint64_t> interval = ChartIntervalOf(choice);
  if (interval) chart.ChartInterval = *interval;
  chart.NextChartTick = now_tick + chart.ChartInterval;
  if (!interval) return std::nullopt;
  return choice;
}

void ClearChartRecords(ChartState& chart) {
  std::memset(static_cast<void*>(chart.ChartStore.get()), 0, kChartFileSize);
}

void FillChartRandom(ChartState& chart, uint64_t& last_read_tick, uint64_t now_tick, const LocalDateTime& now,
                     uint64_t seed) {
  std::mt19937_64 rng(seed);
  // 53 random bits: uniform in [0, 1), never 1.
  auto r = [&rng] { return static_cast<double>(rng() >> 11) * 0x1.0p-53; };
  ChartPoint* store = chart.ChartStore.get();
  const double stamp = ToOleDate(now);
  for (int i = 0; i <= kNewestRecord; ++i) {
    ShiftOut(store);
    ChartPoint& p = store[kNewestRecord];
    p.TempMean = static_cast<float>(120 * r() - 40);
    p.HumiMean = static_cast<float>(r() + 40);
    p.TempMax = static_cast<float>(120 * r() - 40);
    p.HumiMax = static_cast<float>(r() + 40);
    p.TempMin = static_cast<float>(50 * r() - 40);
    p.HumiMin = static_cast<float>(r() + 40);
    p.Stamp = stamp;
    last_read_tick = TickBefore(now_tick, 3000);
    if (i % 10 == 0) chart.NextChartTick = TickBefore(now_tick, 10);
    if (chart.ChartDepth < INT32_MAX) ++chart.ChartDepth;
  }
}

std::string CountdownCaption(const ChartState& chart, uint64_t now_tick, char sep) {
  return FormatF("%6.2fs", {static_cast<double>(TickDiff(chart.NextChartTick, now_tick)) / 1000.0}, sep);
}

void ArmFirstChartPoint(ChartState& chart, uint64_t last_read_tick) {
  ResetPendingPoint(chart);
  chart.NextChartTick = last_read_tick + 2000;
}
