#include "common/datetime.h"

#include <cmath>
#include <cstdio>

namespace {

// Days from 1970-01-01 for a proleptic Gregorian date (H. Hinnant's algorithm).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int* y, int* m, int* d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(yoe + era * 400 + (*m <= 2));
}

const long long kOleEpoch = DaysFromCivil(1899, 12, 30);
const double kMinOle = static_cast<double>(DaysFromCivil(1, 1, 1) - kOleEpoch);
const double kMaxOle = static_cast<double>(DaysFromCivil(9999, 12, 31) - kOleEpoch) + 0.99999999;

// Zero-padded fields of dates, often written: no printf machinery.
void AppendTwo(std::string& out, int v) {
  if (v < 0 || v > 99) {
    out += std::to_string(v);
    return;
  }
  out += static_cast<char>('0' + v / 10);
  out += static_cast<char>('0' + v % 10);
}

void AppendFour(std::string& out, int v) {
  if (v < 0 || v > 9999) {
    out += std::to_string(v);
    return;
  }
  AppendTwo(out, v / 100);
  AppendTwo(out, v % 100);
}

size_t RunLength(std::string_view s, size_t i) {
  size_t n = 1;
  while (i + n < s.size() && s[i + n] == s[i])
    ++n;
  return n;
}

}  // namespace

double ToOleDate(const LocalDateTime& dt) {
  const double days = static_cast<double>(DaysFromCivil(dt.year, dt.month, dt.day) - kOleEpoch);
  const double frac = (dt.hour * 3600000.0 + dt.minute * 60000.0 + dt.second * 1000.0 + dt.millisecond) / 86400000.0;
  // Before the epoch the whole part is negative while the fraction still counts forward.
  return days >= 0 ? days + frac : days - frac;
}

LocalDateTime FromOleDate(double ole) {
  if (std::isnan(ole)) return LocalDateTime{};
  if (ole < kMinOle) ole = kMinOle;
  if (ole > kMaxOle) ole = kMaxOle;
  double whole = std::trunc(ole);
  double frac = std::fabs(ole - whole);
  long long ms = std::llround(frac * 86400000.0);
  if (ms >= 86400000) {
    ms -= 86400000;
    whole += ole >= 0 ? 1 : -1;
  }
  LocalDateTime dt;
  CivilFromDays(static_cast<long long>(whole) + kOleEpoch, &dt.year, &dt.month, &dt.day);
  dt.hour = static_cast<int>(ms / 3600000);
  dt.minute = static_cast<int>(ms / 60000 % 60);
  dt.second = static_cast<int>(ms / 1000 % 60);
  dt.millisecond = static_cast<int>(ms % 1000);
  return dt;
}

int DayOfWeek(const LocalDateTime& dt) {
  long long days = DaysFromCivil(dt.year, dt.month, dt.day);  // 1970-01-01 was a Thursday
  return static_cast<int>(((days % 7) + 11) % 7);
}

std::string FormatDateTime(std::string_view pattern, const LocalDateTime& dt, const LocaleFacts& locale) {
  std::string out;
  for (size_t i = 0; i < pattern.size();) {
    char c = pattern[i];
    size_t n = RunLength(pattern, i);
    char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (c == 'y' && n >= 4) {
      AppendFour(out, dt.year);
      i += 4;
    } else if (c == 'y' && n >= 2) {
      AppendTwo(out, dt.year % 100);
      i += 2;
    } else if (c == 'm' && n >= 4) {
      out += locale.month_names[(dt.month - 1) % 12];
      i += 4;
    } else if (c == 'm' && n >= 2) {
      AppendTwo(out, dt.month);
      i += 2;
    } else if (c == 'd' && n >= 4) {
      out += locale.day_names[DayOfWeek(dt)];
      i += 4;
    } else if (c == 'd' && n >= 2) {
      AppendTwo(out, dt.day);
      i += 2;
    } else if (lower == 'h' && n >= 2) {
      AppendTwo(out, dt.hour);
      i += 2;
    } else if (lower == 'n' && n >= 2) {
      AppendTwo(out, dt.minute);
      i += 2;
    } else if (lower == 's' && n >= 2) {
      AppendTwo(out, dt.second);
      i += 2;
    } else if (c == ':') {
      out += locale.time_separator;
      ++i;
    } else if (c == '/') {
      out += locale.date_separator;
      ++i;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

namespace {

// Appends the pattern's text to `out` (no trailing blanks trimmed here).
void AppendLocalePattern(std::string& out, std::string_view pattern, const LocalDateTime& dt,
                         const LocaleFacts& locale) {
  for (size_t i = 0; i < pattern.size();) {
    char c = pattern[i];
    size_t n = RunLength(pattern, i);
    if (c == '\'') {  // quoted text; '' is a single quote
      size_t j = i + 1;
      if (j < pattern.size() && pattern[j] == '\'') {
        out += '\'';
        i += 2;
        continue;
      }
      while (j < pattern.size()) {
        if (pattern[j] == '\'') {
          if (j + 1 < pattern.size() && pattern[j + 1] == '\'') {
            out += '\'';
            j += 2;
            continue;
          }
          break;
        }
        out += pattern[j++];
      }
      i = j + 1;
      continue;
    }
    int hour12 = dt.hour % 12 == 0 ? 12 : dt.hour % 12;
    switch (c) {
      case 'd':
        if (n >= 4)
          out += locale.day_names[DayOfWeek(dt)];
        else if (n == 3)
          out += locale.day_names[DayOfWeek(dt)].substr(0, 3);
        else if (n == 2)
          AppendTwo(out, dt.day);
        else
          out += std::to_string(dt.day);
        break;
      case 'M':
        if (n >= 4)
          out += locale.month_names[(dt.month - 1) % 12];
        else if (n == 3)
          out += locale.month_names[(dt.month - 1) % 12].substr(0, 3);
        else if (n == 2)
          AppendTwo(out, dt.month);
        else
          out += std::to_string(dt.month);
        break;
      case 'y':
        if (n >= 4)
          AppendFour(out, dt.year);
        else if (n >= 2)
          AppendTwo(out, dt.year % 100);
        else
          out += std::to_string(dt.year);
        break;
      case 'H':
        if (n >= 2)
          AppendTwo(out, dt.hour);
        else
          out += std::to_string(dt.hour);
        break;
      case 'h':
        if (n >= 2)
          AppendTwo(out, hour12);
        else
          out += std::to_string(hour12);
        break;
      case 'm':
        if (n >= 2)
          AppendTwo(out, dt.minute);
        else
          out += std::to_string(dt.minute);
        break;
      case 's':
        if (n >= 2)
          AppendTwo(out, dt.second);
        else
          out += std::to_string(dt.second);
        break;
      case 'z':
        break;
      case 'A':
      case 'a':
        if (i + 1 < pattern.size() && (pattern[i + 1] == 'P' || pattern[i + 1] == 'p')) {
          std::string ap = dt.hour < 12 ? "AM" : "PM";
          if (c == 'a') ap = dt.hour < 12 ? "am" : "pm";
          out += ap;
          i += 2;
          continue;
        }
        out.append(n, c);
        break;
      case 't':  // time-zone names never appear in our texts
        break;
      default:
        out.append(n, c);
    }
    i += n;
  }
}

void TrimTrailingBlanks(std::string& out, size_t keep) {
  // A dropped time-zone letter may leave a trailing blank.
  while (out.size() > keep && out.back() == ' ')
    out.pop_back();
}

}  // namespace

std::string FormatLocalePattern(std::string_view pattern, const LocalDateTime& dt, const LocaleFacts& locale) {
  std::string out;
  AppendLocalePattern(out, pattern, dt, locale);
  TrimTrailingBlanks(out, 0);
  return out;
}

void AppendLocaleDateTime(std::string& out, const LocalDateTime& dt, const LocaleFacts& locale) {
  const size_t start = out.size();
  AppendLocalePattern(out, locale.short_date_pattern, dt, locale);
  TrimTrailingBlanks(out, start);
  if (dt.hour == 0 && dt.minute == 0 && dt.second == 0 && dt.millisecond == 0) return;
  out += ' ';
  const size_t time_start = out.size();
  AppendLocalePattern(out, locale.long_time_pattern, dt, locale);
  TrimTrailingBlanks(out, time_start);
}

std::string FormatLocaleDateTime(const LocalDateTime& dt, const LocaleFacts& locale) {
  std::string out;
  AppendLocaleDateTime(out, dt, locale);
  return out;
}

int64_t UtcMsOf(const LocalDateTime& dt) {
  const long long days = DaysFromCivil(dt.year, static_cast<unsigned>(dt.month), static_cast<unsigned>(dt.day));
  return ((days * 24 + dt.hour) * 60 + dt.minute) * 60000 + int64_t{dt.second} * 1000 + dt.millisecond;
}

LocalDateTime UtcDateTimeOf(int64_t unix_ms) {
  constexpr int64_t kDayMs = 86400000;
  int64_t days = unix_ms / kDayMs;
  int64_t ms = unix_ms % kDayMs;
  if (ms < 0) {
    ms += kDayMs;
    --days;
  }
  LocalDateTime dt;
  CivilFromDays(days, &dt.year, &dt.month, &dt.day);
  dt.hour = static_cast<int>(ms / 3600000);
  dt.minute = static_cast<int>(ms / 60000 % 60);
  dt.second = static_cast<int>(ms / 1000 % 60);
  dt.millisecond = static_cast<int>(ms % 1000);
  return dt;
}

namespace {

void AppendIsoFields(std::string& out, const LocalDateTime& dt) {
  AppendFour(out, dt.year);
  out += '-';
  AppendTwo(out, dt.month);
  out += '-';
  AppendTwo(out, dt.day);
  out += 'T';
  AppendTwo(out, dt.hour);
  out += ':';
  AppendTwo(out, dt.minute);
  out += ':';
  AppendTwo(out, dt.second);
}

}  // namespace

void AppendIsoDateTime(std::string& out, const LocalDateTime& dt, int utc_offset_minutes) {
  AppendIsoFields(out, dt);
  out += utc_offset_minutes < 0 ? '-' : '+';
  const int offset = utc_offset_minutes < 0 ? -utc_offset_minutes : utc_offset_minutes;
  AppendTwo(out, offset / 60);
  out += ':';
  AppendTwo(out, offset % 60);
}

void AppendIsoUtc(std::string& out, int64_t unix_ms) {
  AppendIsoFields(out, UtcDateTimeOf(unix_ms));
  out += 'Z';
}
