#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/history_row.h"
#include "web/api_history.h"

/// The most minutes or hours one answer from the database may hold: a week of minutes with both
/// its ends, or 420 days of hours. About 1.5 MB of JSON at most; the server reads on the window's
/// thread, so a larger range is refused rather than read.
inline constexpr int64_t kMaxStoreRows = 10081;
/// The most days one answer may hold: ten years, made from their 87 840 hours in tens of
/// milliseconds.
inline constexpr int64_t kMaxStoreDays = 3660;

/// What the database gave for a history request.
struct StoreAnswer {
  int status = 200;   ///< 200; 400 when the range holds too many rows; 503 when the file is unreadable
  std::string error;  ///< the reason when not 200
  HistoryStep step = HistoryStep::Hour;
  std::vector<HistoryRow> rows;
};

/// The rows of `serial` in the database at `path` whose start lies in the query's range (both
/// ends belong to it), oldest first: minutes, hours (the default), or local calendar days made
/// from the hours (mean weighted by the readings, lowest minimum, highest maximum; an hour counts
/// to the day it starts in). An open end reaches to what is stored. A file that does not exist yet
/// holds no rows.
StoreAnswer ReadStoreHistory(const std::string& path, const std::string& serial, const HistoryQuery& query);
