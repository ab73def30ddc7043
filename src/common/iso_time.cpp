#include "common/iso_time.h"

namespace {

bool IsLeapYear(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// Reads exactly `n` decimal digits.
bool Digits(std::string_view& text, size_t n, int* value) {
  if (text.size() < n) return false;
  int v = 0;
  for (size_t i = 0; i < n; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  text.remove_prefix(n);
  *value = v;
  return true;
}

bool Take(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

bool Fraction(std::string_view& text, int* millisecond) {
  size_t n = 0;
  int scale = 100;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') {
    *millisecond += (text[n] - '0') * scale;
    scale /= 10;
    ++n;
  }
  text.remove_prefix(n);
  return n >= 1 && n <= 9;
}

bool Offset(std::string_view& text, int* minutes_out) {
  const bool negative = text.front() == '-';
  if (!Take(text, '+') && !Take(text, '-')) return false;
  int hours = 0, minutes = 0;
  if (!Digits(text, 2, &hours)) return false;
  const bool colon = Take(text, ':');
  if ((colon || !text.empty()) && !Digits(text, 2, &minutes)) return false;
  if (hours > 23 || minutes > 59) return false;
  *minutes_out = (negative ? -1 : 1) * (hours * 60 + minutes);
  return true;
}

}  // namespace

std::optional<IsoMoment> ParseIsoMoment(std::string_view text) {
  IsoMoment m;
  LocalDateTime& dt = m.dt;
  if (!Digits(text, 4, &dt.year) || !Take(text, '-') || !Digits(text, 2, &dt.month) || !Take(text, '-') ||
      !Digits(text, 2, &dt.day))
    return std::nullopt;
  if (dt.year < 1 || dt.month < 1 || dt.month > 12 || dt.day < 1 || dt.day > DaysInMonth(dt.year, dt.month))
    return std::nullopt;
  dt.hour = dt.minute = dt.second = dt.millisecond = 0;
  if (text.empty()) return m;
  if (!Take(text, 'T') && !Take(text, ' ')) return std::nullopt;
  if (!Digits(text, 2, &dt.hour) || !Take(text, ':') || !Digits(text, 2, &dt.minute)) return std::nullopt;
  if (Take(text, ':')) {
    if (!Digits(text, 2, &dt.second)) return std::nullopt;
    if ((Take(text, '.') || Take(text, ',')) && !Fraction(text, &dt.millisecond)) return std::nullopt;
  }
  if (dt.hour > 23 || dt.minute > 59 || dt.second > 59) return std::nullopt;
  if (text.empty()) return m;
  int offset = 0;
  if (!Take(text, 'Z') && !Offset(text, &offset)) return std::nullopt;
  if (!text.empty()) return std::nullopt;
  m.utc_offset_minutes = offset;
  return m;
}
