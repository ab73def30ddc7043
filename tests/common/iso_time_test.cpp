/*
 * Pins down how ISO date texts become a broken-down date and time and back, and how that form maps
 * to milliseconds since 1970. Parsing is checked from both sides: a table of texts with their
 * exact fields, and a list of near misses that must be refused whole. The writers append to one
 * shared string, so the final comparison also shows that earlier text is kept. The last test joins
 * the two UTC conversions, each undoing the other.
 */
#include "common/iso_time.h"

#include <gtest/gtest.h>

TEST(ParseIsoMoment, DatesTimesAndOffsets) {
  struct Case {
    const char* text;
    LocalDateTime dt;
    // Empty when the text names no offset, which is not the same as 0 for "Z". Otherwise minutes
    // with the sign on the whole: "-0930" gives -(9 * 60 + 30) = -570.
    std::optional<int> offset;
  };
  // Fractions are cut to milliseconds, not rounded: ",123456789" gives 123, and ".25" is 250, not
  // 25.
  const Case cases[] = {
      {"2024-03-14", {2024, 3, 14, 0, 0, 0, 0}, std::nullopt},
      {"2024-03-14T10:15", {2024, 3, 14, 10, 15, 0, 0}, std::nullopt},
      {"2024-03-14 10:15:07", {2024, 3, 14, 10, 15, 7, 0}, std::nullopt},
      {"2024-03-14T10:15:07.25Z", {2024, 3, 14, 10, 15, 7, 250}, 0},
      {"2024-03-14T10:15:07,123456789+01:00", {2024, 3, 14, 10, 15, 7, 123}, 60},
      {"2024-02-29T23:59:59-0930", {2024, 2, 29, 23, 59, 59, 0}, -570},
      {"2024-03-14T10:15-05", {2024, 3, 14, 10, 15, 0, 0}, -300},
  };
  for (const Case& c : cases) {
    const std::optional<IsoMoment> m = ParseIsoMoment(c.text);
    // Ends the test at a refused text, because the next lines dereference the result.
    ASSERT_TRUE(m) << c.text;
    EXPECT_EQ(m->dt, c.dt) << c.text;
    EXPECT_EQ(m->utc_offset_minutes, c.offset) << c.text;
  }
}

TEST(ParseIsoMoment, RefusesWhatIsNoRealMoment) {
  // Each text is one step from a valid one. Nine fraction digits pass above, ten fail here; a leap
  // second, hour 24 and blanks at either end are refused too.
  for (const char* text : {"",
                           "2024",
                           "2024-3-14",
                           "2023-02-29",
                           "2024-13-01",
                           "2024-04-31",
                           "0000-01-01",
                           "2024-03-14T24:00",
                           "2024-03-14T10:60",
                           "2024-03-14T10:15:60",
                           "2024-03-14T10",
                           "2024-03-14T10:15:07.",
                           "2024-03-14T10:15:07.1234567890",
                           "2024-03-14T10:15Zjunk",
                           "2024-03-14T10:15+24:00",
                           "2024-03-14T10:15+01:",
                           "2024-03-14T10:15+1",
                           "2024-03-14x",
                           " 2024-03-14",
                           "2024-03-14T10:15:07Z ",
                           "２０２４-03-14"})
    EXPECT_FALSE(ParseIsoMoment(text)) << text;
  // The explicit length keeps the zero byte in the view. As a plain C string the text would end
  // before it and be the valid "2024-03-14".
  EXPECT_FALSE(ParseIsoMoment(std::string_view("2024-03-14\0", 11)));
}

TEST(IsoText, WritesLocalWithOffsetAndUtcWithZ) {
  std::string out;
  // The offset is only written behind the fields, never added to them: 10:15:07 stays as it is
  // with +01:00. The 999 ms are dropped without rounding up.
  AppendIsoDateTime(out, {2024, 3, 14, 10, 15, 7, 999}, 60);
  out += ' ';
  AppendIsoDateTime(out, {2024, 1, 2, 3, 4, 5, 0}, -570);
  out += ' ';
  // A zero offset is still local time and gives "+00:00"; "Z" comes from AppendIsoUtc.
  AppendIsoDateTime(out, {2024, 1, 2, 3, 4, 5, 0}, 0);
  EXPECT_EQ(out, "2024-03-14T10:15:07+01:00 2024-01-02T03:04:05-09:30 2024-01-02T03:04:05+00:00");

  out.clear();
  AppendIsoUtc(out, 1710411307999);
  out += ' ';
  AppendIsoUtc(out, -1);  // before 1970: rounded down, not towards zero
  EXPECT_EQ(out, "2024-03-14T10:15:07Z 1969-12-31T23:59:59Z");
}

TEST(IsoText, UtcMillisecondsRoundTrip) {
  // Besides the epoch and the millisecond before it, the values cover the leap day 2000-02-29 and
  // a day well before 1970, 1899-12-30.
  for (int64_t ms : {int64_t{0}, int64_t{-1}, int64_t{951782400000}, int64_t{1710411307999}, int64_t{-2209161600000}})
    EXPECT_EQ(UtcMsOf(UtcDateTimeOf(ms)), ms) << ms;
  EXPECT_EQ(UtcMsOf({2024, 3, 14, 10, 15, 7, 999}), 1710411307999);
}
