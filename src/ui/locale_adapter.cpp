/*
 * Reduces a QLocale to UTF-8 names and patterns and one-byte separators, with fallbacks where a
 * separator is not ASCII.
 */
#include "ui/locale_adapter.h"

#include "ui/adapters/text.h"

namespace {

// The first separator character between the letters of a pattern, e.g. ':' in "HH:mm:ss".
char SeparatorIn(const QString& pattern, char fallback) {
  bool seen_letter = false;
  for (QChar c : pattern) {
    if (c.isLetter()) {
      seen_letter = true;
    } else if (seen_letter && c != u' ' && c != u'\'' && c.unicode() < 0x80) {
      return static_cast<char>(c.unicode());
    }
  }
  return fallback;
}

}  // namespace

LocaleFacts LocaleFactsFrom(const QLocale& locale) {
  LocaleFacts f;
  const QString point = locale.decimalPoint();
  // A sign such as U+066B does not fit the single ASCII char and becomes '.'.
  f.decimal_separator = point.size() == 1 && point[0].unicode() < 0x80 ? static_cast<char>(point[0].unicode()) : '.';
  const QString date = locale.dateFormat(QLocale::ShortFormat);
  const QString time = locale.timeFormat(QLocale::LongFormat);
  f.short_date_pattern = FromQt(date);
  f.long_time_pattern = FromQt(time);
  f.date_separator = SeparatorIn(date, '/');
  f.time_separator = SeparatorIn(time, ':');
  // Both name arrays start at 0, with January and Sunday.
  for (int m = 1; m <= 12; ++m)
    f.month_names[m - 1] = FromQt(locale.monthName(m, QLocale::LongFormat));
  for (int d = 0; d < 7; ++d)  // Qt counts Monday as 1 and Sunday as 7
    f.day_names[d] = FromQt(locale.dayName(d == 0 ? 7 : d, QLocale::LongFormat));
  return f;
}
