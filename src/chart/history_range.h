#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/history_row.h"
#include "common/locale_facts.h"

/// The periods the history shows: calendar periods of local time (a day from midnight to
/// midnight, a week from Monday, a month, a year), or everything stored.
enum class HistoryRangeKind { Day, Week, Month, Year, All };

/// "day", "week", "month", "year", "all".
const char* HistoryRangeName(HistoryRangeKind kind);
std::optional<HistoryRangeKind> ParseHistoryRange(std::string_view name);

struct HistoryRange {
  HistoryRangeKind kind = HistoryRangeKind::Day;
  int64_t from = 0, to = 0;  ///< UTC seconds, `to` exclusive
  /// Seconds per stored row shown: minutes for a day or a week, hours for longer ranges.
  int32_t step = 60;
};

/// The period of `kind` that holds the moment `anchor` (UTC seconds). For All, `first` and `last`
/// are the stored data's extent (the day of `anchor` when there is none).
HistoryRange HistoryRangeAt(HistoryRangeKind kind, int64_t anchor, int64_t first = 0, int64_t last = 0);

/// The period before (direction < 0) or after (> 0) `range`, of the same kind. All stays as it is.
HistoryRange ShiftHistoryRange(const HistoryRange& range, int direction);

/// The range's title: "Thursday, 14 March 2024", "Week of 11 March 2024", "March 2024", "2024",
/// "All since March 2024", with the locale's day and month names.
std::string HistoryRangeTitle(const HistoryRange& range, const LocaleFacts& locale);

/// A mark on the time axis: its moment and its label in local time.
struct HistoryTick {
  int64_t at = 0;
  std::string label;
};

/// The time axis' marks of `range` at local midnights, hours, month starts or year starts.
std::vector<HistoryTick> HistoryTimeTicks(const HistoryRange& range, const LocaleFacts& locale);

/// The rows' stretches without readings inside [from, until): before the first row, between rows
/// that do not follow each other, after the last. Each pair is [start, end) in UTC seconds.
std::vector<std::pair<int64_t, int64_t>> HistoryGaps(const std::vector<HistoryRow>& rows, int64_t from, int64_t until);

/// What a range's rows sum up to.
struct HistoryStats {
  int64_t readings = 0;
  int64_t covered_seconds = 0;  ///< the rows' stretches added up
  double temp_mean = 0, temp_min = 0, temp_max = 0;
  double humi_mean = 0, humi_min = 0, humi_max = 0;
};
HistoryStats SumHistory(const std::vector<HistoryRow>& rows);

/// Rows of one local calendar day each, made from shorter rows (hours or minutes).
std::vector<HistoryRow> HistoryDays(const std::vector<HistoryRow>& rows);
