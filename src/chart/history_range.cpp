#include "chart/history_range.h"

#include <algorithm>
#include <cstdio>

#include "common/datetime.h"
#include "platform/platform.h"

namespace {

constexpr const char* kRangeNames[] = {"day", "week", "month", "year", "all"};

LocalDateTime Date(int year, int month, int day) {
  return LocalDateTime{year, month, day, 0, 0, 0, 0};
}

// The calendar date `days` after `date` (its time of day dropped).
LocalDateTime AddDays(const LocalDateTime& date, int days) {
  LocalDateTime d = FromOleDate(ToOleDate(Date(date.year, date.month, date.day)) + days);
  return Date(d.year, d.month, d.day);
}

int64_t Midnight(const LocalDateTime& date) {
  return platform::UnixTimeOfLocal(Date(date.year, date.month, date.day));
}

std::string Text(const char* format, int a, int b = 0) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, a, b);
  return buf;
}

std::string Short(const std::string& name) {
  // Names are UTF-8; three letters of a Latin name are three bytes, others are kept whole.
  for (unsigned char c : name.substr(0, 3))
    if (c >= 0x80) return name;
  return name.substr(0, 3);
}

void Merge(HistoryRow& into, const HistoryRow& row) {
  const double n = static_cast<double>(into.count + row.count);
  if (n > 0) {
    into.temp_mean = (into.temp_mean * into.count + row.temp_mean * row.count) / n;
    into.humi_mean = (into.humi_mean * into.count + row.humi_mean * row.count) / n;
  }
  into.temp_min = std::min(into.temp_min, row.temp_min);
  into.temp_max = std::max(into.temp_max, row.temp_max);
  into.humi_min = std::min(into.humi_min, row.humi_min);
  into.humi_max = std::max(into.humi_max, row.humi_max);
  into.count += row.count;
}

}  // namespace

const char* HistoryRangeName(HistoryRangeKind kind) {
  return kRangeNames[static_cast<int>(kind)];
}

std::optional<HistoryRangeKind> ParseHistoryRange(std::string_view name) {
  for (int i = 0; i < 5; ++i)
    if (name == kRangeNames[i]) return static_cast<HistoryRangeKind>(i);
  return std::nullopt;
}

HistoryRange HistoryRangeAt(HistoryRangeKind kind, int64_t anchor, int64_t first, int64_t last) {
  HistoryRange r;
  r.kind = kind;
  r.step = kind == HistoryRangeKind::Day || kind == HistoryRangeKind::Week ? 60 : 3600;
  const LocalDateTime at = platform::LocalTimeAt(anchor);
  switch (kind) {
    case HistoryRangeKind::Day:
      r.from = Midnight(at);
      r.to = Midnight(AddDays(at, 1));
      break;
    case HistoryRangeKind::Week: {
      const LocalDateTime monday = AddDays(at, -((DayOfWeek(at) + 6) % 7));
      r.from = Midnight(monday);
      r.to = Midnight(AddDays(monday, 7));
      break;
    }
    case HistoryRangeKind::Month:
      r.from = Midnight(Date(at.year, at.month, 1));
      r.to = Midnight(at.month == 12 ? Date(at.year + 1, 1, 1) : Date(at.year, at.month + 1, 1));
      break;
    case HistoryRangeKind::Year:
      r.from = Midnight(Date(at.year, 1, 1));
      r.to = Midnight(Date(at.year + 1, 1, 1));
      break;
    case HistoryRangeKind::All:
      if (last > first) {
        r.from = Midnight(platform::LocalTimeAt(first));
        r.to = Midnight(AddDays(platform::LocalTimeAt(last - 1), 1));
      } else {
        r.from = Midnight(at);
        r.to = Midnight(AddDays(at, 1));
      }
      break;
  }
  return r;
}

HistoryRange ShiftHistoryRange(const HistoryRange& range, int direction) {
  if (range.kind == HistoryRangeKind::All || direction == 0) return range;
  return HistoryRangeAt(range.kind, direction < 0 ? range.from - 1 : range.to);
}

std::string HistoryRangeTitle(const HistoryRange& range, const LocaleFacts& locale) {
  const LocalDateTime d = platform::LocalTimeAt(range.from);
  const std::string& month = locale.month_names[d.month - 1];
  switch (range.kind) {
    case HistoryRangeKind::Day:
      return locale.day_names[DayOfWeek(d)] + ", " + Text("%d ", d.day) + month + Text(" %d", d.year);
    case HistoryRangeKind::Week:
      return "Week of " + Text("%d ", d.day) + month + Text(" %d", d.year);
    case HistoryRangeKind::Month:
      return month + Text(" %d", d.year);
    case HistoryRangeKind::Year:
      return Text("%d", d.year);
    case HistoryRangeKind::All:
      return "All since " + month + Text(" %d", d.year);
  }
  return {};
}

std::vector<HistoryTick> HistoryTimeTicks(const HistoryRange& range, const LocaleFacts& locale) {
  std::vector<HistoryTick> ticks;
  if (range.kind == HistoryRangeKind::Day) {
    // Real hours, labelled by the local clock: a repeated or skipped hour changes nothing.
    for (int64_t t = range.from; t < range.to; t += 3600) {
      const LocalDateTime l = platform::LocalTimeAt(t);
      if (l.minute == 0 && l.hour % 3 == 0) ticks.push_back({t, Text("%02d:00", l.hour)});
    }
    return ticks;
  }
  const LocalDateTime first = platform::LocalTimeAt(range.from);
  const int64_t span_days = (range.to - range.from) / 86400;
  if (range.kind == HistoryRangeKind::Week || range.kind == HistoryRangeKind::Month) {
    for (LocalDateTime d = Date(first.year, first.month, first.day);; d = AddDays(d, 1)) {
      const int64_t t = Midnight(d);
      if (t >= range.to) break;
      std::string label;
      if (range.kind == HistoryRangeKind::Week)
        label = Short(locale.day_names[DayOfWeek(d)]) + Text(" %d", d.day);
      else if (d.day == 1 || d.day % 5 == 0)
        label = Text("%d", d.day);
      ticks.push_back({t, label});
    }
    return ticks;
  }
  // Year and All: month starts, or year starts over more than three years.
  const bool years = span_days > 3 * 366;
  for (LocalDateTime d = Date(first.year, years ? 1 : first.month, 1);;
       d = years ? Date(d.year + 1, 1, 1) : (d.month == 12 ? Date(d.year + 1, 1, 1) : Date(d.year, d.month + 1, 1))) {
    const int64_t t = Midnight(d);
    if (t >= range.to) break;
    if (t < range.from) continue;
    std::string label = years ? Text("%d", d.year) : Short(locale.month_names[d.month - 1]);
    if (!years && range.kind == HistoryRangeKind::All && d.month == 1) label += Text(" %d", d.year);
    ticks.push_back({t, label});
  }
  return ticks;
}

std::vector<std::pair<int64_t, int64_t>> HistoryGaps(const std::vector<HistoryRow>& rows, int64_t from, int64_t until) {
  std::vector<std::pair<int64_t, int64_t>> gaps;
  int64_t covered = from;
  for (const HistoryRow& r : rows) {
    if (r.start >= until) break;
    if (r.start > covered) gaps.emplace_back(covered, r.start);
    covered = std::max(covered, r.start + r.seconds);
  }
  if (until > covered) gaps.emplace_back(covered, until);
  return gaps;
}

HistoryStats SumHistory(const std::vector<HistoryRow>& rows) {
  HistoryStats s;
  if (rows.empty()) return s;
  HistoryRow all = rows.front();
  all.count = 0;
  for (const HistoryRow& r : rows) {
    Merge(all, r);
    s.covered_seconds += r.seconds;
  }
  s.readings = all.count;
  s.temp_mean = all.temp_mean;
  s.temp_min = all.temp_min;
  s.temp_max = all.temp_max;
  s.humi_mean = all.humi_mean;
  s.humi_min = all.humi_min;
  s.humi_max = all.humi_max;
  return s;
}

std::vector<HistoryRow> HistoryDays(const std::vector<HistoryRow>& rows) {
  std::vector<HistoryRow> days;
  for (const HistoryRow& r : rows) {
    // The rows come oldest first: the local time is worked out once a day, not for every hour.
    if (!days.empty() && r.start >= days.back().start && r.start < days.back().start + days.back().seconds) {
      Merge(days.back(), r);
      continue;
    }
    const LocalDateTime l = platform::LocalTimeAt(r.start);
    const int64_t start = Midnight(l);
    if (days.empty() || days.back().start != start) {
      HistoryRow day = r;
      day.start = start;
      day.seconds = static_cast<int32_t>(Midnight(AddDays(l, 1)) - start);
      days.push_back(day);
    } else {
      Merge(days.back(), r);
    }
  }
  return days;
}
