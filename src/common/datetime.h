#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/locale_facts.h"

/// A local calendar date and time of day.
struct LocalDateTime {
  int year = 1899;
  int month = 12;
  int day = 30;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  bool operator==(const LocalDateTime&) const = default;
};

/// Days since 1899-12-30 00:00 with the time of day as the fraction (OLE Automation dates; before
/// that day the fraction still counts forward from midnight).
double ToOleDate(const LocalDateTime& dt);

/// The inverse of ToOleDate, rounded to the millisecond. NaN, infinities and dates outside the
/// years 1 to 9999 give the nearest end of that range (NaN gives 1899-12-30 00:00).
LocalDateTime FromOleDate(double ole);

/// 0 = Sunday.
int DayOfWeek(const LocalDateTime& dt);

/// The program's own date-time patterns: yyyy yy mm dd mmmm dddd, hh/HH nn/NN ss/SS, ":" the
/// locale's time separator, "/" its date separator; every other character is copied.
std::string FormatDateTime(std::string_view pattern, const LocalDateTime& dt, const LocaleFacts& locale);

/// The locale's short date and long time joined by a blank; the date alone when the time of day
/// is exactly 00:00:00.000.
std::string FormatLocaleDateTime(const LocalDateTime& dt, const LocaleFacts& locale);

/// FormatLocaleDateTime appended to `out`.
void AppendLocaleDateTime(std::string& out, const LocalDateTime& dt, const LocaleFacts& locale);

/// The desktop's pattern letters (see LocaleFacts) applied to `dt`.
std::string FormatLocalePattern(std::string_view pattern, const LocalDateTime& dt, const LocaleFacts& locale);

/// Milliseconds from 1970-01-01 00:00 to `dt`, its date and time read as UTC.
int64_t UtcMsOf(const LocalDateTime& dt);

/// The UTC calendar date and time of `unix_ms`.
LocalDateTime UtcDateTimeOf(int64_t unix_ms);

/// ISO 8601 "2024-03-14T10:15:00+01:00": `dt` to the second with its offset from UTC.
void AppendIsoDateTime(std::string& out, const LocalDateTime& dt, int utc_offset_minutes);

/// ISO 8601 "2024-03-14T09:15:00Z": `unix_ms` to the whole second, rounded down.
void AppendIsoUtc(std::string& out, int64_t unix_ms);
