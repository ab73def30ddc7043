#include "web/api_store.h"

#include <algorithm>
#include <climits>

#include "chart/history_range.h"
#include "platform/platform.h"
#include "storage/history_store.h"
#include "web/history_http.h"

namespace {

// Integer division rounding down and up, for times before 1970 too.
int64_t FloorDiv(int64_t a, int64_t b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}
int64_t CeilDiv(int64_t a, int64_t b) {
  return a / b + (a % b != 0 && (a < 0) == (b < 0) ? 1 : 0);
}

// The local midnight that starts the day of `t`, and the one that ends it.
int64_t DayStart(int64_t t) {
  return HistoryRangeAt(HistoryRangeKind::Day, t).from;
}
int64_t DayEnd(int64_t t) {
  return HistoryRangeAt(HistoryRangeKind::Day, t).to;
}

StoreAnswer Refusal(int status, std::string reason) {
  StoreAnswer a;
  a.status = status;
  a.error = std::move(reason);
  return a;
}

std::string TooMany(HistoryStep step, int64_t rows) {
  const std::string held = "too many rows: the range holds up to " + std::to_string(rows);
  switch (step) {
    case HistoryStep::Minute:
      return held + " minutes, at most " + std::to_string(kMaxStoreRows) +
             " (a week with both its ends) are read for one answer; narrow the range or use step=hour or step=day";
    case HistoryStep::Hour:
      return held + " hours, at most " + std::to_string(kMaxStoreRows) +
             " (420 days) are read for one answer; narrow the range or use step=day";
    case HistoryStep::Day:
      break;
  }
  return held + " days, at most " + std::to_string(kMaxStoreDays) +
         " (ten years) are read for one answer; narrow the range";
}

}  // namespace

StoreAnswer ReadStoreHistory(const std::string& path, const std::string& serial, const HistoryQuery& query) {
  StoreAnswer a;
  a.step = query.step.value_or(HistoryStep::Hour);
  // Rows start on whole seconds: these are the first and last start that belong.
  int64_t from = query.from_unix_ms ? CeilDiv(*query.from_unix_ms, 1000) : INT64_MIN;
  int64_t to = query.to_unix_ms ? FloorDiv(*query.to_unix_ms, 1000) : INT64_MAX;

  HistoryDb db;
  HistoryStatus s = db.Open(path, false, kHistoryReadBusyMs);
  if (!s.ok()) {
    // No file yet is an empty history, not a fault.
    if (!platform::FileExists(path)) return a;
    return Refusal(503, s.NetworkText());
  }
  int64_t first = 0, last = 0;
  if (!db.Extent(serial, &first, &last)) {
    // Nothing of this probe, or a file that cannot be read: an empty read tells which.
    std::vector<HistoryRow> none;
    s = db.ReadHours(serial, 0, 0, &none);
    return s.ok() ? a : Refusal(503, s.NetworkText());
  }
  // What is stored bounds an open range; days begin at the local midnight.
  from = std::max(from, a.step == HistoryStep::Day ? DayStart(first) : first);
  to = std::min(to, last - 1);
  if (from > to) return a;

  // The stored rows to read, [read_from, read_to): for days every hour of the days that begin in
  // the range.
  int64_t read_from = from, read_to = to + 1;
  if (a.step == HistoryStep::Day) {
    read_from = DayStart(from) == from ? from : DayEnd(from);
    read_to = DayEnd(to);
    if (read_from >= read_to) return a;
  }
  // Counted in what the answer lists; local days are 23 to 25 hours long.
  const bool days = a.step == HistoryStep::Day;
  const int64_t unit = a.step == HistoryStep::Minute ? 60 : 3600;
  const int64_t rows = days ? (read_to - read_from + 43200) / 86400 : CeilDiv(read_to, unit) - CeilDiv(read_from, unit);
  if (rows > (days ? kMaxStoreDays : kMaxStoreRows)) return Refusal(400, TooMany(a.step, rows));

  s = a.step == HistoryStep::Minute ? db.ReadMinutes(serial, read_from, read_to, &a.rows)
                                    : db.ReadHours(serial, read_from, read_to, &a.rows);
  if (!s.ok()) return Refusal(503, s.NetworkText());
  if (a.step == HistoryStep::Day) a.rows = HistoryDays(a.rows);
  return a;
}
