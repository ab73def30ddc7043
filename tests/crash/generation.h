#pragma once

#include <cstdint>
#include <string>

#include "chart/chart_point.h"
#include "storage/settings.h"

// What the writer saves in generation g, so the checker can tell each file's generation from its
// content and rebuild the exact bytes it must hold.

inline void FillGenerationChart(ChartState& chart, int32_t g) {
  for (int i = 0; i < kChartRecords; ++i) {
    const float v = static_cast<float>(g);
    chart.ChartStore[i] =
        ChartPoint{v, v + 1, static_cast<float>(i), v + 2, v, static_cast<float>(i), 45000.0 + g + i / 8192.0};
  }
}

/// The generation a chart file holds: record 0's mean temperature.
inline int32_t GenerationOfChart(const ChartState& chart) {
  return static_cast<int32_t>(chart.ChartStore[0].TempMean);
}

/// The keys "Save configuration to file" writes; the generation is AlarmTempHigh.
inline void FillGenerationSettings(Settings& s, int32_t g) {
  s.ChartUpdateTime = 1 + g % 9;
  s.StoreMinute = 1 + g % 59;
  s.AlarmTempHigh = static_cast<float>(g);
  s.AlarmHumiLow = static_cast<float>(g) / 4;
  s.WindowX = g;
  s.WindowY = -g;
}

inline const char* const kCrashSerial = "CR/01";
