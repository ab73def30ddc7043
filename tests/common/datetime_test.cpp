/*
 * Tests the conversion between local calendar time and OLE dates, which count days from 30
 * December 1899 with the time of day as a fraction, and the two ways of writing a time: fixed
 * patterns and the patterns of a locale.
 */
#include "common/datetime.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(OleDate, RoundTripsAndKnownValues) {
  EXPECT_DOUBLE_EQ(ToOleDate({1899, 12, 30, 0, 0, 0, 0}), 0.0);
  EXPECT_DOUBLE_EQ(ToOleDate({1900, 1, 4, 0, 0, 0, 0}), 5.0);
  // 18:00 is three quarters of a day, hence the .75.
  EXPECT_DOUBLE_EQ(ToOleDate({2024, 12, 14, 18, 0, 0, 0}), 45640.75);
  LocalDateTime dt{2013, 3, 14, 10, 15, 1, 250};
  EXPECT_EQ(FromOleDate(ToOleDate(dt)), dt);
  // The last millisecond of a leap day: a rounding error in the fraction could push it into 1
  // March.
  EXPECT_EQ(FromOleDate(ToOleDate({2000, 2, 29, 23, 59, 59, 999})), (LocalDateTime{2000, 2, 29, 23, 59, 59, 999}));
}

TEST(OleDate, GarbageStampsGiveValidDates) {
  for (double v : {std::nan(""), double(INFINITY), -double(INFINITY), 1e300, -1e300, -0.5}) {
    LocalDateTime dt = FromOleDate(v);
    EXPECT_GE(dt.year, 1) << v;
    EXPECT_LE(dt.year, 9999) << v;
    EXPECT_GE(dt.month, 1);
    EXPECT_LE(dt.month, 12);
  }
}

TEST(FormatDateTime, PatternsOfTheProgram) {
  LocaleFacts en;
  // The separator replaces the colons of the pattern. Minutes are written nn, since mm stands for
  // the month.
  en.time_separator = '.';
  LocalDateTime dt{2024, 12, 14, 9, 5, 7, 0};
  EXPECT_EQ(FormatDateTime("yyyy.mm.dd HH:NN:SS", dt, en), "2024.12.14 09.05.07");
  EXPECT_EQ(FormatDateTime("dd. mmmm yyyy", dt, en), "14. December 2024");
  EXPECT_EQ(FormatDateTime("yyyy.mm.dd dddd hh:nn:ss", FromOleDate(0), LocaleFacts{}), "1899.12.30 Saturday 00:00:00");
  EXPECT_EQ(FormatDateTime("yymmddhhnnss", dt, en), "241214090507");
  EXPECT_EQ(FormatDateTime("yyyy-mm", dt, en), "2024-12");
}

TEST(FormatLocaleDateTime, ShortDateAndLongTimeOrDateAloneAtMidnight) {
  LocaleFacts de;
  de.short_date_pattern = "d.M.yyyy";
  de.long_time_pattern = "H:mm:ss";
  EXPECT_EQ(FormatLocaleDateTime({2013, 3, 14, 10, 15, 1, 0}, de), "14.3.2013 10:15:01");
  EXPECT_EQ(FormatLocaleDateTime({2013, 3, 14, 0, 0, 0, 0}, de), "14.3.2013");
  // One millisecond past midnight is enough to bring the time back, though it prints as 0:00:00.
  EXPECT_EQ(FormatLocaleDateTime({2013, 3, 14, 0, 0, 0, 1}, de), "14.3.2013 0:00:00");
  LocaleFacts us;
  us.short_date_pattern = "M/d/yy";
  // The t prints nothing, and the space before it goes too.
  us.long_time_pattern = "h:mm:ss AP t";
  EXPECT_EQ(FormatLocaleDateTime({2013, 3, 4, 13, 5, 9, 0}, us), "3/4/13 1:05:09 PM");
  us.long_time_pattern = "'at' HH'h'mm";
  EXPECT_EQ(FormatLocaleDateTime({2013, 3, 4, 13, 5, 9, 0}, us), "3/4/13 at 13h05");
}
