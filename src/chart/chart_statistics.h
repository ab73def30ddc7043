#pragma once

#include <cstdint>
#include <string>

#include "chart/chart_point.h"

/// What UpdateChartStatistics computes over the shown window; all zero and empty before the first
/// run.
struct ChartStatistics {
  float StatTempMax = 0, StatTempMin = 0, StatHumiMax = 0, StatHumiMin = 0;
  float StatTempMean = 0, StatHumiMean = 0;
  float TempScale = 0, HumiScale = 0;
  std::string StatisticsLine;  ///< caption of the statistics line under the chart
  std::string AppTitle;        ///< the application title with the latest values
  std::string StatTempHtml, StatHumiHtml;
};

/// First record of the statistics window: the newest ChartDepth + 1 records, at most the 361
/// shown ones; 4001 (an empty window) while ChartDepth is -1.
int StatisticsWindowStart(int32_t chart_depth);

/// Recomputes everything over the shown window. Every record of the window takes part in the
/// maxima and minima whatever its Stamp (zeroed records after clearing included); only records
/// with Stamp > 0 in the means. A spread that is not positive is kept as the scale.
ChartStatistics UpdateChartStatistics(const ChartState& chart, float measured_temp, float measured_humi, char sep);
