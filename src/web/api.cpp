#include "web/api.h"

#include <cmath>
#include <cstdlib>

#include "common/air.h"
#include "web/api_history.h"
#include "web/api_store.h"
#include "web/history_http.h"
#include "web/json_text.h"
#include "web/request.h"

namespace {

constexpr std::string_view kCurrentPath = "/api/v1/current";
constexpr std::string_view kHistoryPath = "/api/v1/history";
constexpr std::string_view kHistoryCsvPath = "/api/v1/history.csv";

const char* AlarmText(bool enabled, bool active, bool low) {
  // Both thresholds crossed at once shows as low, as the indicator does.
  if (!enabled || !active) return "none";
  return low ? "low" : "high";
}

// The local time's offset from UTC, from the wall clock read with it.
int OffsetMinutes(const LocalDateTime& local, int64_t unix_ms, const LocalToUnixMsFn& to_unix_ms) {
  int64_t offset_ms = UtcMsOf(local) - unix_ms;
  // Read at once, the two differ by whole minutes give or take a few milliseconds; a clock that
  // jumped in between gives no offset any zone has, so the zone's rules answer.
  constexpr int64_t kLargestOffsetMs = 18LL * 3600 * 1000;
  if (std::llabs(offset_ms) > kLargestOffsetMs) offset_ms = UtcMsOf(local) - to_unix_ms(local);
  const int64_t half_minute = offset_ms < 0 ? -30000 : 30000;
  return static_cast<int>((offset_ms + half_minute) / 60000);
}

void AppendValue(std::string& out, std::string_view key, bool known, double value) {
  out += ',';
  AppendJsonKey(out, key);
  AppendJsonNumber(out, known ? value : NAN);
}

}  // namespace

std::string CurrentJson(const WebInputs& in) {
  const bool read = in.counters && in.counters->AnyGoodReading;
  const ProbeStatus answering;
  const ProbeStatus& status = in.probe_status ? *in.probe_status : answering;
  const double temp = in.PublishedTemp;
  const double humi = in.PublishedHumi;

  std::string out = "{";
  AppendJsonKey(out, "serial");
  AppendJsonString(out, in.probe.serial);
  out += ',';
  AppendJsonKey(out, "name");
  AppendJsonString(out, in.settings.ProbeName);
  out += ',';
  AppendJsonKey(out, "time");
  if (read) {
    // The moment the values were read, as the probe's status keeps it.
    out += '"';
    AppendIsoDateTime(out, status.since_time, OffsetMinutes(status.since_time, status.since_unix_ms, in.LocalToUnixMs));
    out += '"';
  } else {
    out += "null";
  }
  AppendValue(out, "temperature", read, temp);
  AppendValue(out, "humidity", read, humi);
  const AirValues air = AirOf(temp, humi);
  if (!read || air.dew_point) AppendValue(out, "dew_point", read, air.dew_point.value_or(0));
  if (!read || air.absolute_humidity) AppendValue(out, "absolute_humidity", read, air.absolute_humidity.value_or(0));
  out += ",\"probe\":";
  out += status.none ? "\"none\"" : status.lost ? "\"lost\"" : "\"ok\"";
  out += ",\"age\":";
  out += std::to_string(in.probe_status ? ProbeAgeSeconds(status, in.clock.TickMs()) : 0);

  const AlarmState off;
  const AlarmState& a = in.alarms ? *in.alarms : off;
  const Settings& s = in.settings;
  out += ",\"alarms\":{\"temperature\":\"";
  out += AlarmText(s.AlarmTempEnabled, a.TempAlarmActive, a.TempAlarmLow);
  out += "\",\"humidity\":\"";
  out += AlarmText(s.AlarmHumiEnabled, a.HumiAlarmActive, a.HumiAlarmLow);
  out += "\"}}\n";
  return out;
}

ApiAnswer AnswerApi(std::string_view target, const WebInputs& in) {
  const std::string_view path = TargetPath(target);
  const std::string_view query = TargetQuery(target);
  std::string error;
  if (path == kCurrentPath) {
    const std::vector<QueryParameter> parameters = SplitQuery(query, &error);
    if (error.empty() && !parameters.empty())
      error = "unknown parameter: " + QuoteClientText(parameters.front().key) + " (none known)";
    if (!error.empty()) return {400, JsonErrorBody(error)};
    return {200, CurrentJson(in)};
  }
  if (path == kHistoryPath || path == kHistoryCsvPath) {
    const bool csv = path == kHistoryCsvPath;
    const HistoryQuery q = ParseHistoryQuery(query, in.LocalToUnixMs, &error);
    if (!error.empty()) return {400, JsonErrorBody(error)};
    if (q.source == HistorySource::Chart) {
      const std::vector<HistoryPoint> points = ListHistoryPoints(in.chart, q, in.LocalToUnixMs);
      if (csv) return {200, HistoryCsv(ChartRows(points), in.probe.serial, CsvTimes::Utc, false), true};
      return {200, HistoryJson(in.probe.serial, points)};
    }
    if (!in.HistoryFile) return {404, JsonErrorBody("no history is kept")};
    const StoreAnswer store = ReadStoreHistory(in.HistoryFile(), in.probe.serial, q);
    if (store.status != 200) return {store.status, JsonErrorBody(store.error)};
    if (csv) return {200, HistoryCsv(store.rows, in.probe.serial, CsvTimes::Utc), true};
    return {200, HistoryRowsJson(in.probe.serial, store.step, store.rows)};
  }
  return {404, JsonErrorBody("no such address: " + QuoteClientText(path) + " (known: " + std::string(kCurrentPath) +
                             ", " + std::string(kHistoryPath) + ", " + std::string(kHistoryCsvPath) + ")")};
}
