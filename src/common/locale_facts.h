#pragma once

#include <array>
#include <string>

/// What the user's locale says about numbers, dates and times. The UI layer fills it from the
/// desktop's locale; tests use fixed values. Nothing here consults the C library's locale.
struct LocaleFacts {
  char decimal_separator = '.';
  char date_separator = '/';
  char time_separator = ':';
  /// Short date and long time in the desktop's pattern letters (d dd M MM MMM MMMM yy yyyy,
  /// H HH h hh m mm s ss AP ap, quoted 'text'); a time-zone letter is never present.
  std::string short_date_pattern = "dd/MM/yyyy";
  std::string long_time_pattern = "HH:mm:ss";
  std::array<std::string, 12> month_names{"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
  /// Sunday first.
  std::array<std::string, 7> day_names{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
};
