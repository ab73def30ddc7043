/*
 * Tests the conversion between numbers and text with a decimal separator chosen by the caller.
 * Formatting rounds half away from zero on the exact binary value of the double, which is checked
 * on chosen cases and then against a slow reference on many random numbers. Parsing must take the
 * whole text or refuse it, and ClampToInt must give a result for values an int cannot hold.
 */
#include "common/format.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>

struct FormatCase {
  const char* pattern;
  std::initializer_list<double> values;
  char sep;
  const char* expected;
};

TEST(FormatF, PatternsOfTheProgram) {
  // Rounding goes by the stored value: 45.125 is an exact tie and gives 45.13, while 0.995 is
  // stored slightly below and gives 0.99. A negative value that rounds to zero keeps its sign, and
  // %f without a precision prints two decimals.
  const FormatCase cases[] = {
      {"%6.2f°C\n%6.2f%%RH", {21.456, 45.1}, '.', " 21.46°C\n 45.10%RH"},
      {"%6.2f°C\n%6.2f%%RH", {-5.5, 100}, ',', " -5,50°C\n100,00%RH"},
      {"%6.2fs", {-12.345}, '.', "-12.35s"},
      {"%6.2fs", {1234.5}, '.', "1234.50s"},
      {" %5.2f° / %5.2f%%", {-12.3, 45}, '.', " -12.30° / 45.00%"},
      {"TEMP_HI %4.0f %4.0f", {950, 4560}, '.', "TEMP_HI  950 4560"},
      {"TEMP_LO %4.0f %4.0f", {-525, 2345.5}, '.', "TEMP_LO -525 2346"},
      {"%.2f\t%.2f", {22.405, -0.001}, ',', "22,41\t-0,00"},
      {"%.2f|%.2f|%.0f|%.1f", {45.125, -45.125, 2.5, 9.95}, '.', "45.13|-45.13|3|9.9"},
      {"%.2f|%.0f", {0.995, 999.5}, '.', "0.99|1000"},
      {"%f° [%f°]", {1.5, 2}, '.', "1.50° [2.00°]"},
      {"%7.4f", {1}, ',', " 1,0000"},
      {"%-6.1f|", {2}, '.', "2.0   |"},
      {"no directives 100%", {}, '.', "no directives 100%"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatF(c.pattern, c.values, c.sep), c.expected) << c.pattern;
  }
}

TEST(FormatF, NonFiniteValuesPrintAsWords) {
  // The width applies to words as well: Nan is padded to five characters.
  EXPECT_EQ(FormatF("%5.2f", {std::nan("")}, '.'), "  Nan");
  EXPECT_EQ(FormatF("%.2f", {-std::numeric_limits<double>::infinity()}, '.'), "-Inf");
  // 301 digits before the point, the point and two decimals make 304, so long numbers must not be
  // cut by a fixed buffer.
  EXPECT_EQ(FormatF("%.2f", {1e300}, '.').size(), 304u);
}

TEST(FormatShortest, FifteenSignificantDigits) {
  // The float nearest to 35.1 shows its error once widened to double, and 15 digits are enough to
  // make it visible.
  EXPECT_EQ(FormatShortest(static_cast<float>(35.1), '.'), "35.0999984741211");
  EXPECT_EQ(FormatShortest(static_cast<float>(1.02), ','), "1,01999998092651");
  EXPECT_EQ(FormatShortest(-100, '.'), "-100");
  EXPECT_EQ(FormatShortest(1, '.'), "1");
  EXPECT_EQ(FormatShortest(0, '.'), "0");
}

// A settings file saved under one locale is read under another: the decimal separator may be any
// of those offered, but a number holds one at most (the files never hold thousands separators).
TEST(ParseNumbers, AnyOfTheOfferedSeparators) {
  struct Case {
    const char* text;
    const char* separators;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {"35,0999984741211", ".,", true, 35.0999984741211},
      {"35.0999984741211", ".,", true, 35.0999984741211},
      {"1,10000002384186", ".,", true, 1.10000002384186},
      {" -12,75 ", ".,", true, -12.75},
      {"-100", ".,", true, -100},
      {"1e3", ".,", true, 1000},
      {"2;5", ".,;", true, 2.5},
      {"2;5", ".,", false, 0},
      {"1.000,5", ".,", false, 0},
      {"1,000,5", ".,", false, 0},
      {"1.5", ",", false, 0},
      {"30.5 ; summer limit", ".,;", false, 0},
      {",", ".,", false, 0},
      {"1,5e", ".,", false, 0},
      // A separator that is part of a number's spelling never stands for the point.
      {"1e5", "e", true, 100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " with " + c.separators);
    double d = -1;
    EXPECT_EQ(ParseFloatWithSeparators(c.text, c.separators, &d), c.ok);
    // The output is compared after a success; nothing is asked of it when parsing fails.
    if (c.ok) {
      EXPECT_DOUBLE_EQ(d, c.value);
    }
  }
}

TEST(ParseNumbers, AcceptsOnlyWholeNumbersInTheSeparatorInForce) {
  double d = 0;
  EXPECT_TRUE(ParseFloat("35.0999984741211", '.', &d));
  EXPECT_DOUBLE_EQ(d, 35.0999984741211);
  EXPECT_TRUE(ParseFloat(" -1,5 ", ',', &d));
  EXPECT_DOUBLE_EQ(d, -1.5);
  // Includes spellings that strtod would accept, such as inf, nan and 0x10, and a point while the
  // comma is in force.
  for (const char* bad : {"", "1.5", "abc", "1,5x", "inf", "nan", "0x10", "1e", "--1"}) {
    EXPECT_FALSE(ParseFloat(bad, ',', &d)) << bad;
  }
  int32_t i = 0;
  EXPECT_TRUE(ParseInt32(" 59 ", &i));
  EXPECT_EQ(i, 59);
  EXPECT_TRUE(ParseInt32("-7", &i));
  EXPECT_EQ(i, -7);
  // 99999999999 does not fit 32 bits and must be refused, not wrapped.
  for (const char* bad : {"", "5.0", "99999999999", "1 2", "x"}) {
    EXPECT_FALSE(ParseInt32(bad, &i)) << bad;
  }
}

// Casting NaN or an out-of-range double to int is undefined in C++. Here NaN becomes 0, values too
// large stop at the limits, and the rest is cut towards zero.
TEST(ClampToInt, DefinedForEveryDouble) {
  EXPECT_EQ(ClampToInt(std::nan("")), 0);
  EXPECT_EQ(ClampToInt(1e300), std::numeric_limits<int>::max());
  EXPECT_EQ(ClampToInt(-std::numeric_limits<double>::infinity()), std::numeric_limits<int>::min());
  EXPECT_EQ(ClampToInt(-2.9), -2);
}

// Half away from zero on the exact decimal value of the double, the slow and obvious way.
std::string ReferenceFixed(double v, int precision) {
  static char buf[2000];
  // A double has at most 1074 decimals, so 1100 print it exactly and to_chars has nothing to
  // round.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1100);
  std::string d(buf, res.ptr);
  const size_t point = d.find('.');
  // The first dropped digit alone decides, because a tie goes away from zero. For 0.995 at two
  // decimals that digit is 4, so the result stays 0.99.
  const bool up = d[point + 1 + precision] >= '5';
  d.resize(precision == 0 ? point : point + 1 + precision);
  const bool negative = d[0] == '-';
  std::string digits = negative ? d.substr(1) : d;
  if (up) {
    size_t i = digits.size();
    // Adds one to the last kept digit and carries through nines, stepping over the point.
    while (i-- > 0) {
      if (digits[i] == '.') continue;
      if (digits[i] == '9') {
        digits[i] = '0';
        continue;
      }
      ++digits[i];
      break;
    }
    // When the carry runs past the first digit, i has wrapped around to the largest size_t: 999.5
    // at no decimals goes from 999 to 000 and gets its leading 1 here.
    if (i == static_cast<size_t>(-1)) digits = "1" + digits;
  }
  return (negative ? "-" : "") + digits;
}

TEST(FormatFixed, AgreesWithTheExactDecimalValueOnManyNumbers) {
  // The fixed seed repeats the same numbers on each run, so a failure can be reproduced.
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> wide(-1e6, 1e6);
  std::uniform_int_distribution<int> cents(-200000, 200000);
  for (int i = 0; i < 20000; ++i) {
    // Exact halves and quarters in binary are the ties where shortcuts go wrong.
    const double values[] = {wide(rng), cents(rng) / 8.0, static_cast<float>(wide(rng) / 1000),
                             cents(rng) / 1000.0 + 0.005};
    for (double v : values) {
      for (int precision : {0, 1, 2, 4}) {
        ASSERT_EQ(FormatFixed(v, precision, '.'), ReferenceFixed(v, precision)) << v << " " << precision;
      }
    }
  }
}

TEST(AppendHundredths, RoundsAsTheDisplayAndDropsTrailingZeros) {
  const std::pair<double, const char*> cases[] = {
      {21.456, "21.46"}, {21.5, "21.5"},  {21.0, "21"}, {-3.25, "-3.25"}, {-0.001, "0"},
      {0.004, "0"},      {0.005, "0.01"}, {100, "100"}, {-12.8, "-12.8"}, {1234.999, "1235"},
  };
  for (const auto& [value, expected] : cases) {
    // The text already there must survive, since the function appends.
    std::string out = "x";
    // Unlike FormatF, a value that rounds to zero loses its minus sign: -0.001 gives 0. Zeros are
    // dropped after the point but not before it, so 100 stays 100.
    AppendHundredths(out, value);
    EXPECT_EQ(out, std::string("x") + expected) << value;
  }
}
