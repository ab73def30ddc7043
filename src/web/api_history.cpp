#include "web/api_history.h"

#include <climits>
#include <cmath>

#include "common/iso_time.h"
#include "web/json_text.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding. Control bytes are refused whether they came encoded or not: no key or value
// of ours holds one.
bool Decode(std::string_view text, std::string* out, std::string* why) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      const int hi = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
      const int lo = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
      if (hi < 0 || lo < 0) {
        *why = "bad percent-encoding in " + QuoteClientText(text);
        return false;
      }
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      *why = "control character in " + QuoteClientText(text);
      return false;
    }
    out->push_back(c);
  }
  return true;
}

bool ParseMoment(const QueryParameter& p, const LocalToUnixMsFn& to_unix_ms, std::optional<int64_t>* out,
                 std::string* error) {
  const std::optional<IsoMoment> m = ParseIsoMoment(p.value);
  if (!m) {
    *error = "bad date for " + p.key + ": " + QuoteClientText(p.value) +
             " is no ISO 8601 date-time like 2024-03-14T10:15:00Z";
    return false;
  }
  if (m->utc_offset_minutes)
    *out = UtcMsOf(m->dt) - int64_t{*m->utc_offset_minutes} * 60000;
  else
    *out = to_unix_ms(m->dt);
  return true;
}

// Chart points worth listing: closed after 1900-01-04, as the chart file counts them.
bool HoldsPoint(const ChartPoint& p) {
  return std::isfinite(p.Stamp) && p.Stamp > 5;
}

// Whole seconds, rounded down also before 1970.
int64_t WholeSeconds(int64_t ms) {
  const int64_t s = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
  return s * 1000;
}

// A zone changes its offset from UTC at most a few times a year, never twice within this span:
// two points this close with the same offset have none between them.
constexpr int64_t kSteadySpanMs = 14LL * 24 * 3600 * 1000;

// Offsets (local minus UTC) of the points from `lo` to `hi`, whose ends are known: looked up only
// where they may differ.
void FillOffsets(const std::vector<int64_t>& local_ms, std::vector<int64_t>& offsets, size_t lo, size_t hi,
                 bool in_order, const std::function<int64_t(size_t)>& lookup) {
  if (hi - lo <= 1) return;
  if (in_order && offsets[lo] == offsets[hi] && local_ms[hi] - local_ms[lo] <= kSteadySpanMs) {
    for (size_t i = lo + 1; i < hi; ++i)
      offsets[i] = offsets[lo];
    return;
  }
  const size_t mid = lo + (hi - lo) / 2;
  offsets[mid] = lookup(mid);
  FillOffsets(local_ms, offsets, lo, mid, in_order, lookup);
  FillOffsets(local_ms, offsets, mid, hi, in_order, lookup);
}

}  // namespace

const char* HistoryStepName(HistoryStep step) {
  switch (step) {
    case HistoryStep::Minute:
      return "minute";
    case HistoryStep::Day:
      return "day";
    case HistoryStep::Hour:
      break;
  }
  return "hour";
}

std::vector<QueryParameter> SplitQuery(std::string_view query, std::string* error) {
  std::vector<QueryParameter> out;
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view part = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (part.empty()) continue;
    const size_t eq = part.find('=');
    if (eq == std::string_view::npos) {
      *error = "parameter without a value: " + QuoteClientText(part);
      return {};
    }
    QueryParameter p;
    if (!Decode(part.substr(0, eq), &p.key, error) || !Decode(part.substr(eq + 1), &p.value, error)) return {};
    out.push_back(std::move(p));
  }
  return out;
}

HistoryQuery ParseHistoryQuery(std::string_view query, const LocalToUnixMsFn& to_unix_ms, std::string* error) {
  HistoryQuery q;
  error->clear();
  const std::vector<QueryParameter> parameters = SplitQuery(query, error);
  if (!error->empty()) return q;
  for (size_t i = 0; i < parameters.size(); ++i) {
    const QueryParameter& p = parameters[i];
    for (size_t j = 0; j < i; ++j) {
      if (parameters[j].key == p.key) {
        *error = "parameter given twice: " + QuoteClientText(p.key);
        return q;
      }
    }
    bool ok = false;
    if (p.key == "from") {
      ok = ParseMoment(p, to_unix_ms, &q.from_unix_ms, error);
    } else if (p.key == "to") {
      ok = ParseMoment(p, to_unix_ms, &q.to_unix_ms, error);
    } else if (p.key == "source") {
      ok = p.value == "chart" || p.value == "store";
      if (ok) q.source = p.value == "store" ? HistorySource::Store : HistorySource::Chart;
      if (!ok) *error = "bad source: " + QuoteClientText(p.value) + " (known: chart, store)";
    } else if (p.key == "step") {
      for (HistoryStep step : {HistoryStep::Minute, HistoryStep::Hour, HistoryStep::Day})
        if (p.value == HistoryStepName(step)) q.step = step;
      ok = q.step.has_value();
      if (!ok) *error = "bad step: " + QuoteClientText(p.value) + " (known: minute, hour, day)";
    } else {
      *error = "unknown parameter: " + QuoteClientText(p.key) + " (known: from, to, source, step)";
    }
    if (!ok) return q;
  }
  if (q.from_unix_ms && q.to_unix_ms && *q.from_unix_ms > *q.to_unix_ms) {
    *error = "from is after to";
  } else if (q.step && q.source == HistorySource::Chart) {
    // The chart's points come at its own update interval; only the database has steps.
    *error = "step needs source=store: the chart has one interval of its own";
  }
  return q;
}

std::vector<HistoryPoint> ListHistoryPoints(const ChartState& chart, const HistoryQuery& query,
                                            const LocalToUnixMsFn& to_unix_ms) {
  std::vector<const ChartPoint*> held;
  std::vector<LocalDateTime> local;
  std::vector<int64_t> local_ms;
  held.reserve(kNewestRecord + 1);
  local.reserve(kNewestRecord + 1);
  local_ms.reserve(kNewestRecord + 1);
  bool in_order = true;
  for (int i = 0; i <= kNewestRecord; ++i) {
    const ChartPoint& p = chart.ChartStore[i];
    if (!HoldsPoint(p)) continue;
    held.push_back(&p);
    local.push_back(FromOleDate(p.Stamp));
    local_ms.push_back(UtcMsOf(local.back()));
    // A clock set back leaves later points with earlier stamps; then every offset is looked up.
    if (local_ms.size() > 1 && local_ms.back() < local_ms[local_ms.size() - 2]) in_order = false;
  }

  std::vector<int64_t> offsets(held.size());
  const auto lookup = [&](size_t i) { return local_ms[i] - to_unix_ms(local[i]); };
  if (!held.empty()) {
    offsets.front() = lookup(0);
    offsets.back() = lookup(held.size() - 1);
    FillOffsets(local_ms, offsets, 0, held.size() - 1, in_order, lookup);
  }

  const int64_t from = query.from_unix_ms.value_or(INT64_MIN);
  const int64_t to = query.to_unix_ms.value_or(INT64_MAX);
  std::vector<HistoryPoint> out;
  out.reserve(held.size());
  for (size_t i = 0; i < held.size(); ++i) {
    const int64_t t = WholeSeconds(local_ms[i] - offsets[i]);
    if (t >= from && t <= to) out.push_back({t, held[i]});
  }
  return out;
}

std::string HistoryJson(std::string_view serial, const std::vector<HistoryPoint>& points) {
  return HistoryRowsJson(serial, std::nullopt, ChartRows(points));
}

std::string HistoryRowsJson(std::string_view serial, std::optional<HistoryStep> step,
                            const std::vector<HistoryRow>& rows) {
  std::string out;
  out.reserve(200 + rows.size() * 160);
  out += '{';
  AppendJsonKey(out, "serial");
  AppendJsonString(out, serial);
  if (step) {
    out += ",\"source\":\"store\",\"step\":\"";
    out += HistoryStepName(*step);
    out += "\",\"points\":[";
  } else {
    out += ",\"source\":\"chart\",\"points\":[";
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    const HistoryRow& r = rows[i];
    out += i == 0 ? "\n{" : ",\n{";
    AppendJsonKey(out, "time");
    out += '"';
    AppendIsoUtc(out, r.start * 1000);
    out += "\",";
    if (step) {
      AppendJsonKey(out, "count");
      out += std::to_string(r.count);
      out += ',';
    }
    AppendJsonSpread(out, "temperature", r.temp_mean, r.temp_min, r.temp_max);
    out += ',';
    AppendJsonSpread(out, "humidity", r.humi_mean, r.humi_min, r.humi_max);
    out += '}';
  }
  out += rows.empty() ? "]}\n" : "\n]}\n";
  return out;
}

std::vector<HistoryRow> ChartRows(const std::vector<HistoryPoint>& points) {
  std::vector<HistoryRow> rows;
  rows.reserve(points.size());
  for (const HistoryPoint& hp : points) {
    const ChartPoint& p = *hp.point;
    HistoryRow r;
    r.start = hp.unix_ms / 1000;
    r.count = 0;
    r.temp_mean = p.TempMean;
    r.temp_min = p.TempMin;
    r.temp_max = p.TempMax;
    r.humi_mean = p.HumiMean;
    r.humi_min = p.HumiMin;
    r.humi_max = p.HumiMax;
    rows.push_back(r);
  }
  return rows;
}
