#pragma once

#include <string>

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
