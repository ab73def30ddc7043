#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/history_draw.h"
#include "chart/history_range.h"
#include "common/history_row.h"
#include "storage/history_store.h"

/// How long a reader of the database waits for another program's lock at most: the server runs
/// on the window's thread.
inline constexpr int kHistoryReadBusyMs = 200;

/// The size of the history picture the server sends.
inline constexpr int kHistorySvgWidth = 800, kHistorySvgHeight = 360;

/// The picture of `serial`'s history over `range` from the database at `path`: minutes or hours
/// as the range's step says. A database that cannot be read gives an empty picture and `status`.
HistoryPicture LoadHistoryPicture(const std::string& path, const std::string& serial, const HistoryRange& range,
                                  int64_t now, HistoryStatus* status);

/// The range of `kind` that holds `now`, All spanning what is stored of `serial`.
HistoryRange CurrentHistoryRange(const std::string& path, const std::string& serial, HistoryRangeKind kind,
                                 int64_t now);

/// The picture as an SVG document.
std::string HistorySvg(const HistoryPicture& picture, int width = kHistorySvgWidth, int height = kHistorySvgHeight);

/// How the CSV writes times: local with the offset from UTC (what a person exports from the
/// window), or UTC with "Z" (what the API answers, as its JSON does).
enum class CsvTimes { Local, Utc };

/// CSV with a header line: ISO 8601 time, serial, readings, mean, min and max of temperature and
/// humidity, "." as the decimal point, CR LF line ends. Without `with_readings` (rows of the
/// chart, which does not keep them) that field stays empty.
std::string HistoryCsv(const std::vector<HistoryRow>& rows, const std::string& serial, CsvTimes times = CsvTimes::Local,
                       bool with_readings = true);

/// The path of the history picture on the server.
constexpr std::string_view kHistorySvgPath = "/history.svg";

/// What the server needs to answer history requests.
struct HistoryRequestInputs {
  std::string path;  ///< the database; empty: the program keeps no history
  std::string serial;
  int64_t now = 0;
  LocaleFacts locale;
  char decimal_separator = '.';
};

/// The whole response to the request target "/history.svg?range=day|week|month|year|all": other
/// parameters are the asker's own (a cache breaker, say) and left alone.
std::string AnswerHistoryRequest(std::string_view target, const HistoryRequestInputs& in);
