#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/chart_point.h"
#include "common/datetime.h"
#include "common/history_row.h"

/// Turns a local date and time into Unix milliseconds by the machine's zone rules.
using LocalToUnixMsFn = std::function<int64_t(const LocalDateTime&)>;

/// One parameter of a query string, percent-decoded.
struct QueryParameter {
  std::string key;
  std::string value;
};

/// Splits a query string at "&" (empty parts are skipped) into key=value pairs and decodes "%XX".
/// "+" stays "+". A part without "=", a bad escape or a control character after decoding gives the
/// reason in `error`.
std::vector<QueryParameter> SplitQuery(std::string_view query, std::string* error);

/// Where history answers come from: the chart's points, or the rows of the history database.
enum class HistorySource { Chart, Store };
/// The stored rows a store answer lists: minutes, hours, or local calendar days made from hours.
enum class HistoryStep { Minute, Hour, Day };

/// "minute", "hour", "day".
const char* HistoryStepName(HistoryStep step);

/// What GET /api/v1/history asks for. Both ends belong to the range.
struct HistoryQuery {
  std::optional<int64_t> from_unix_ms;
  std::optional<int64_t> to_unix_ms;
  HistorySource source = HistorySource::Chart;
  /// Only with the store (the chart has one interval of its own); hours when not given.
  std::optional<HistoryStep> step;
};

/// Reads the query string of a history request: "from" and "to" as ISO 8601 date-times (without
/// an offset: the machine's local time, converted by `to_unix_ms`), "source" (chart or store) and
/// "step" (minute, hour or day; store only), each at most once. Unknown keys or values, repeated
/// keys, bad dates, a "from" after "to" and a step for the chart give the reason in `error`.
HistoryQuery ParseHistoryQuery(std::string_view query, const LocalToUnixMsFn& to_unix_ms, std::string* error);

/// A chart point as the API lists it: its close in Unix milliseconds, to the whole second.
struct HistoryPoint {
  int64_t unix_ms = 0;
  const ChartPoint* point = nullptr;
};

/// The chart's points (records 0 to 4000 that hold one, oldest first) whose close lies in the
/// query's range. Their local stamps are converted with `to_unix_ms`, asked only where the offset
/// from UTC may change.
std::vector<HistoryPoint> ListHistoryPoints(const ChartState& chart, const HistoryQuery& query,
                                            const LocalToUnixMsFn& to_unix_ms);

/// The body of GET /api/v1/history: {"serial","source":"chart","points":[...]} with one point per
/// line, each {"time" (UTC),"temperature":{"mean","min","max"},"humidity":{...}}.
std::string HistoryJson(std::string_view serial, const std::vector<HistoryPoint>& points);

/// The body of a history answer, one point per line: {"serial","source":"chart","points":[...]}
/// without `step`, {"serial","source":"store","step",...} with it, where each point also tells its
/// "count" of readings. A point's "time" is its row's start in UTC.
std::string HistoryRowsJson(std::string_view serial, std::optional<HistoryStep> step,
                            const std::vector<HistoryRow>& rows);

/// The points as rows for the JSON and CSV writers: starting at their close, their readings unknown (0).
std::vector<HistoryRow> ChartRows(const std::vector<HistoryPoint>& points);
