#pragma once

#include <cstdint>

/// One stretch of the long-term history of a probe: a minute, an hour or a day (`seconds` long,
/// from `start` on) and what its good readings were. Read from the history store, drawn by the
/// chart layer, served by the web layer.
struct HistoryRow {
  int64_t start = 0;  ///< seconds since 1970-01-01 00:00 UTC
  int32_t seconds = 60;
  int64_t count = 0;  ///< good readings
  double temp_mean = 0, temp_min = 0, temp_max = 0;
  double humi_mean = 0, humi_min = 0, humi_max = 0;
};
