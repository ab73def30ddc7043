/*
 * Turns the live program state into labelled sample lines for a metrics scrape, appending straight
 * to the caller's string. AppendMetricsText fixes the order: for each family AppendFamily writes
 * the HELP and TYPE lines, AppendSampleStart the name and labels, and a number helper or a literal
 * the value. The helpers end no sample line, so the line feed after a value is up to
 * AppendMetricsText. Nothing is kept between calls, and optional inputs that are null are replaced
 * by default-constructed ones.
 */
#include "web/metrics.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "common/air.h"
#include "common/format.h"

#ifndef TAVREL_VERSION
// Has to be a string literal, not a bare number: tavrel_build_info pastes it between two other
// literals at compile time.
#define TAVREL_VERSION "0"
#endif
const char* const kTavrelVersion = TAVREL_VERSION;

namespace {

// Valid UTF-8 sequence length at the start of `s`, 0 when it is not one.
size_t Utf8Length(std::string_view s) {
  // Plain char may be signed; without the cast a byte such as 0xC3 would be negative and pass the
  // ASCII test below.
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  // The bounds test comes first, so a sequence cut off at the end of `s` counts as invalid instead
  // of being read past its end.
  const auto cont = [&](size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  // `s` must not be empty; the loop in AppendLabelValue calls this only while something is left.
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  // 0xC0 and 0xC1 could only begin overlong forms, so they fall through to the final 0, as stray
  // continuation bytes do.
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && b(1) < 0xA0) return 0;   // overlong
    if (c == 0xED && b(1) >= 0xA0) return 0;  // surrogates
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && b(1) < 0x90) return 0;
    if (c == 0xF4 && b(1) >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

void AppendFloat(std::string& out, double value) {
  // The exposition format spells these values NaN, +Inf and -Inf, which to_chars would not write.
  if (std::isnan(value)) {
    out += "NaN";
  } else if (std::isinf(value)) {
    out += value > 0 ? "+Inf" : "-Inf";
  } else {
    // The shortest form of a float has at most nine significant digits besides sign, point and
    // exponent, so it fits and r.ec need not be looked at.
    char buf[32];
    // Shortest text that reads back as the same single-precision value: 21.3, not 21.2999992.
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<float>(value));
    out.append(buf, r.ptr);
  }
}

template <typename Int>
void AppendInt(std::string& out, Int value) {
  // Room for the longest 64-bit value: twenty digits unsigned, or nineteen and a sign.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void AppendSeconds(std::string& out, int64_t unix_ms) {
  // Milliseconds exactly, without going through a double.
  int64_t seconds = unix_ms / 1000;
  int64_t millis = unix_ms % 1000;
  if (millis < 0) {
    millis += 1000;
    seconds -= 1;
  }
  AppendInt(out, seconds);
  out += '.';
  // Written digit by digit to keep leading zeros: 5007 ms gives 5 seconds and 7 millis, so "5.007"
  // and not "5.7".
  out += static_cast<char>('0' + millis / 100);
  out += static_cast<char>('0' + millis / 10 % 10);
  out += static_cast<char>('0' + millis % 10);
}

// `help` goes out unescaped, so it must hold no line feed or backslash, as the literals passed
// below hold none.
void AppendFamily(std::string& out, std::string_view name, std::string_view help, std::string_view type) {
  out += "# HELP ";
  out += name;
  out += ' ';
  out += help;
  out += "\n# TYPE ";
  out += name;
  out += ' ';
  out += type;
  out += '\n';
}

// Name, the serial label and the extra labels, up to the blank before the value. The serial is
// escaped afresh for each sample: no copy of it needs room of its own.
void AppendSampleStart(std::string& out, std::string_view name, std::string_view serial, std::string_view extra = {}) {
  out += name;
  out += "{serial=";
  AppendLabelValue(out, serial);
  // `extra` brings its own leading comma and quotes; when it is empty the label set closes right
  // after the serial.
  out += extra;
  out += "} ";
}

// One quantity and limit pair. The same rows feed both alarm families, so their label sets match.
// `labels` only views a string literal and owns nothing.
struct AlarmLine {
  std::string_view labels;
  bool enabled;
  bool active;
  float threshold;
};

}  // namespace

void AppendLabelValue(std::string& out, std::string_view value) {
  out += '"';
  while (!value.empty()) {
    const char c = value.front();
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      const size_t n = Utf8Length(value);
      if (n == 0) {
        out += "\xEF\xBF\xBD";
      } else {
        out.append(value.data(), n);
        value.remove_prefix(n);
        continue;
      }
    }
    // Escaped characters and invalid bytes both use up one byte. The byte after a bad one is
    // judged afresh: C3 28 becomes U+FFFD followed by "(".
    value.remove_prefix(1);
  }
  out += '"';
}

void AppendMetricsText(std::string& out, const WebInputs& in) {
  const std::string_view serial = in.probe.serial;

  const ReadingCounters none;
  const ReadingCounters& counters = in.counters ? *in.counters : none;
  if (counters.AnyGoodReading) {
    AppendFamily(out, "tavrel_temperature_celsius", "Last good calibrated temperature.", "gauge");
    AppendSampleStart(out, "tavrel_temperature_celsius", serial);
    AppendFloat(out, in.PublishedTemp);
    out += '\n';
    AppendFamily(out, "tavrel_humidity_percent", "Last good calibrated relative humidity.", "gauge");
    AppendSampleStart(out, "tavrel_humidity_percent", serial);
    AppendFloat(out, in.PublishedHumi);
    out += '\n';
    // Derived, so to the hundredth as the page shows them; none while the humidity is 0 or below.
    const AirValues air = AirOf(in.PublishedTemp, in.PublishedHumi);
    if (air.dew_point) {
      AppendFamily(out, "tavrel_dew_point_celsius", "Dew point of the last good reading.", "gauge");
      AppendSampleStart(out, "tavrel_dew_point_celsius", serial);
      AppendHundredths(out, *air.dew_point);
      out += '\n';
    }
    if (air.absolute_humidity) {
      AppendFamily(out, "tavrel_absolute_humidity_grams_per_cubic_meter",
                   "Water vapour in the air of the last good reading, grams per cubic metre.", "gauge");
      AppendSampleStart(out, "tavrel_absolute_humidity_grams_per_cubic_meter", serial);
      AppendHundredths(out, *air.absolute_humidity);
      out += '\n';
    }
  }
  // Present from the start, 0 before the first good reading: a probe that never answered is as
  // stale as one that stopped.
  AppendFamily(out, "tavrel_last_reading_timestamp_seconds", "Unix time of the last good reading, 0 before the first.",
               "gauge");
  AppendSampleStart(out, "tavrel_last_reading_timestamp_seconds", serial);
  if (counters.AnyGoodReading)
    AppendSeconds(out, counters.LastGoodReadingUnixMs);
  else
    out += '0';
  out += '\n';
  AppendFamily(out, "tavrel_probe_up",
               "1 while the probe answers, 0 once it is lost (ProbeLostSeconds) or when none could be opened.",
               "gauge");
  AppendSampleStart(out, "tavrel_probe_up", serial);
  // Without a probe status the probe counts as up, the same default the page uses.
  out += in.probe_status && (in.probe_status->lost || in.probe_status->none) ? "0\n" : "1\n";
  AppendFamily(out, "tavrel_readings_total", "Probe readings since start, failed ones included.", "counter");
  AppendSampleStart(out, "tavrel_readings_total", serial);
  AppendInt(out, counters.ReadingsTotal);
  out += '\n';
  AppendFamily(out, "tavrel_reading_errors_total", "Failed probe readings since start.", "counter");
  AppendSampleStart(out, "tavrel_reading_errors_total", serial);
  AppendInt(out, counters.ReadingErrorsTotal);
  out += '\n';

  const AlarmState off;
  const AlarmState& a = in.alarms ? *in.alarms : off;
  const Settings& s = in.settings;
  // A disabled alarm reports no active state, as its indicator shows none.
  const AlarmLine lines[] = {
      {R"(,quantity="temperature",limit="high")", s.AlarmTempEnabled, a.TempAlarmActive && a.TempAlarmHigh,
       s.AlarmTempHigh},
      {R"(,quantity="temperature",limit="low")", s.AlarmTempEnabled, a.TempAlarmActive && a.TempAlarmLow,
       s.AlarmTempLow},
      {R"(,quantity="humidity",limit="high")", s.AlarmHumiEnabled, a.HumiAlarmActive && a.HumiAlarmHigh,
       s.AlarmHumiHigh},
      {R"(,quantity="humidity",limit="low")", s.AlarmHumiEnabled, a.HumiAlarmActive && a.HumiAlarmLow, s.AlarmHumiLow},
  };
  AppendFamily(out, "tavrel_alarm_active", "1 while the alarm is on.", "gauge");
  for (const AlarmLine& l : lines) {
    AppendSampleStart(out, "tavrel_alarm_active", serial, l.labels);
    out += l.enabled && l.active ? "1\n" : "0\n";
  }
  // With both alarms off the whole family is skipped, so no HELP and TYPE lines stand without a
  // sample.
  if (s.AlarmTempEnabled || s.AlarmHumiEnabled) {
    AppendFamily(out, "tavrel_alarm_threshold", "Threshold of an enabled alarm.", "gauge");
    for (const AlarmLine& l : lines) {
      if (!l.enabled) continue;
      AppendSampleStart(out, "tavrel_alarm_threshold", serial, l.labels);
      AppendFloat(out, l.threshold);
      out += '\n';
    }
  }

  // ChartDepth is one less than the points held and counts on past the store's size.
  const int64_t held = std::min<int64_t>(std::max<int64_t>(int64_t{in.chart.ChartDepth} + 1, 0), kNewestRecord + 1);
  AppendFamily(out, "tavrel_chart_points", "Chart points held.", "gauge");
  AppendSampleStart(out, "tavrel_chart_points", serial);
  // `held` was widened to 64 bits before the addition and clamped: a ChartDepth of -1 gives 0, and
  // anything past the store gives kNewestRecord + 1.
  AppendInt(out, held);
  out += '\n';
  AppendFamily(out, "tavrel_build_info", "The program's version.", "gauge");
  // The version bypasses AppendLabelValue, so it must contain nothing that needs escaping.
  AppendSampleStart(out, "tavrel_build_info", serial, ",version=\"" TAVREL_VERSION "\"");
  out += "1\n";
}
