/*
 * Reads stored history and renders it as an SVG picture or as CSV text. For a picture request, the
 * query is checked first, then the range is worked out, the rows are loaded and the drawing is
 * framed as an HTTP response. Each database access opens its own short-lived HistoryDb, so no
 * state is kept between requests. Times are Unix seconds throughout, except where the UTC
 * formatter needs milliseconds.
 */
#include "web/history_http.h"

#include <cstdio>

#include "chart/svg_surface.h"
#include "common/datetime.h"
#include "common/format.h"
#include "platform/platform.h"
#include "web/api_history.h"
#include "web/json_text.h"
#include "web/request.h"
#include "web/response.h"

namespace {

std::string IsoTime(int64_t unix_seconds) {
  int offset = 0;
  const LocalDateTime l = platform::LocalTimeAt(unix_seconds, &offset);
  // The sign is taken before dividing, since an offset of -1800 seconds has zero whole hours and
  // would lose it. An offset of -12600 gives 210 minutes, written as "-03:30".
  const char sign = offset < 0 ? '-' : '+';
  const int minutes = (offset < 0 ? -offset : offset) / 60;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", l.year, l.month, l.day, l.hour, l.minute,
                l.second, sign, minutes / 60, minutes % 60);
  return buf;
}

// A serial is the device's own text: quoted whenever it holds what CSV gives a meaning.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    out += c;
    // A quote inside a quoted field is doubled, so a"b becomes "a""b".
    if (c == '"') out += '"';
  }
  return out + "\"";
}

}  // namespace

HistoryRange CurrentHistoryRange(const std::string& path, const std::string& serial, HistoryRangeKind kind,
                                 int64_t now) {
  int64_t first = 0, last = 0;
  if (kind == HistoryRangeKind::All) {
    HistoryDb db;
    // If the open fails, both ends stay 0 and HistoryRangeAt still gets defined values. The other
    // kinds need only `now` and skip the database.
    if (db.Open(path, false, kHistoryReadBusyMs).ok()) db.Extent(serial, &first, &last);
  }
  return HistoryRangeAt(kind, now, first, last);
}

HistoryPicture LoadHistoryPicture(const std::string& path, const std::string& serial, const HistoryRange& range,
                                  int64_t now, HistoryStatus* status) {
  HistoryPicture p;
  p.range = range;
  p.now = now;
  HistoryDb db;
  HistoryStatus s = db.Open(path, false, kHistoryReadBusyMs);
  if (s.ok()) {
    // Steps of an hour or more read the hour rows; shorter ones need minutes. On failure the
    // picture still carries its range and time, so it can be drawn empty.
    s = range.step >= 3600 ? db.ReadHours(serial, range.from, range.to, &p.rows)
                           : db.ReadMinutes(serial, range.from, range.to, &p.rows);
  }
  if (status) *status = s;
  return p;
}

std::string HistorySvg(const HistoryPicture& picture, int width, int height) {
  SvgSurface svg(width, height);
  DrawHistory(svg, HistoryLayoutFor(width, height), picture);
  return svg.Finish();
}

std::string HistoryCsv(const std::vector<HistoryRow>& rows, const std::string& serial, CsvTimes times,
                       bool with_readings) {
  std::string out = "time,serial,readings,temp_mean,temp_min,temp_max,humi_mean,humi_min,humi_max\r\n";
  // Reserves an estimated 80 bytes per row plus the serial, to spare repeated growth in long
  // exports.
  out.reserve(out.size() + rows.size() * (80 + serial.size()));
  const std::string field = CsvField(serial);
  for (const HistoryRow& r : rows) {
    if (times == CsvTimes::Utc)
      AppendIsoUtc(out, r.start * 1000);
    else
      out += IsoTime(r.start);
    out += ',';
    out += field;
    out += ',';
    // The commas around the count are written either way, so every row keeps nine columns.
    if (with_readings) out += FormatInt(r.count);
    for (double v : {r.temp_mean, r.temp_min, r.temp_max, r.humi_mean, r.humi_min, r.humi_max}) {
      out += ',';
      AppendFixed(out, v, 2, '.');
    }
    out += "\r\n";
  }
  return out;
}

std::string AnswerHistoryRequest(std::string_view target, const HistoryRequestInputs& in) {
  std::string error;
  std::string range = "day";
  bool given = false;
  // Other keys are skipped, but a malformed part anywhere in the query still sets `error` and
  // refuses the request.
  for (const QueryParameter& p : SplitQuery(TargetQuery(target), &error)) {
    if (p.key != "range") continue;
    if (given) error = "parameter given twice: " + QuoteClientText(p.key);
    range = p.value;
    given = true;
  }
  const std::optional<HistoryRangeKind> kind = ParseHistoryRange(range);
  // An earlier error keeps its own text. Past the next check `kind` is known to hold a value,
  // which the dereference below relies on.
  if (error.empty() && !kind) error = "range must be day, week, month, year or all";
  if (!error.empty()) return FrameTypedResponse("400 Bad Request", "text/plain; charset=utf-8", error + "\n");
  if (in.path.empty()) return FrameTypedResponse("404 Not Found", "text/plain; charset=utf-8", "no history is kept\n");
  HistoryStatus status;
  HistoryPicture picture =
      LoadHistoryPicture(in.path, in.serial, CurrentHistoryRange(in.path, in.serial, *kind, in.now), in.now, &status);
  // A failed read with no file present falls through and draws an empty picture with status 200;
  // an existing file that fails gives 503.
  if (!status.ok()) {
    // No file yet is an empty history, not a fault.
    if (platform::FileExists(in.path))
      return FrameTypedResponse("503 Service Unavailable", "text/plain; charset=utf-8", status.NetworkText() + "\n");
  }
  picture.locale = in.locale;
  picture.decimal_separator = in.decimal_separator;
  picture.title = in.serial + "  " + HistoryRangeTitle(picture.range, in.locale);
  return FrameTypedResponse("200 OK", "image/svg+xml", HistorySvg(picture));
}
