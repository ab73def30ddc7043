#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

/// One chart point: six floats then a double, 32 bytes, no padding. The chart file is a byte
/// image of these records.
struct ChartPoint {
  float TempMin;
  float TempMax;
  float HumiMin;
  float HumiMax;
  float TempMean;
  float HumiMean;
  double Stamp;  ///< OLE date of the close; 0 marks an empty record
};
static_assert(sizeof(ChartPoint) == 32, "chart point must be 32 bytes");
static_assert(offsetof(ChartPoint, TempMin) == 0 && offsetof(ChartPoint, TempMax) == 4 &&
                  offsetof(ChartPoint, HumiMin) == 8 && offsetof(ChartPoint, HumiMax) == 12 &&
                  offsetof(ChartPoint, TempMean) == 16 && offsetof(ChartPoint, HumiMean) == 20 &&
                  offsetof(ChartPoint, Stamp) == 24,
              "chart point layout is fixed by the chart file");

constexpr int kChartRecords = 4002;  ///< indices 0..4001; 4001 is the spare record
constexpr int kNewestRecord = 4000;
constexpr int kFirstShownRecord = 3640;                                ///< the 361 newest records are shown
constexpr size_t kChartFileSize = kChartRecords * sizeof(ChartPoint);  // 128064

/// The chart store and its interval state.
struct ChartState {
  /// One array for the whole run, all zero at start; never reallocated.
  std::unique_ptr<ChartPoint[]> ChartStore{new ChartPoint[kChartRecords]()};
  int32_t ChartDepth = 0;

  int32_t PendingCount = 0;
  float PendingTempSum = 0, PendingHumiSum = 0;
  float PendingTempMax = -1000, PendingHumiMax = -1000;
  float PendingTempMin = 1000, PendingHumiMin = 1000;

  int32_t ChartUpdateTime = 0;
  uint64_t ChartInterval = 0;  ///< milliseconds; 0 until a choice 1..9 was applied
  uint64_t NextChartTick = 0;  ///< monotonic tick at or after which the pending point closes
};
