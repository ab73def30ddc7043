#pragma once

#include <cstdint>

/// The aggregate of good readings since the last store boundary.
struct LogAccumulators {
  float LogSumTemp = 0, LogSumHumi = 0;
  float LogMaxTemp = -1000, LogMinTemp = 1000;
  float LogMaxHumi = -1000, LogMinHumi = 1000;
  int32_t LogCount = 0;

  void Reset() { *this = LogAccumulators{}; }
  /// Sums rounded to single precision; strict comparisons for the extremes.
  void Add(float temp, float humi) {
    LogSumTemp = static_cast<float>(static_cast<double>(LogSumTemp) + temp);
    LogSumHumi = static_cast<float>(static_cast<double>(LogSumHumi) + humi);
    if (temp > LogMaxTemp) LogMaxTemp = temp;
    if (temp < LogMinTemp) LogMinTemp = temp;
    if (humi > LogMaxHumi) LogMaxHumi = humi;
    if (humi < LogMinHumi) LogMinHumi = humi;
    ++LogCount;
  }
};
