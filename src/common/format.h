#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// Number formatting and parsing with an explicit decimal separator. None of it depends on the
// C library's locale, which Qt sets from the environment on Unix.

/// Fixed point with `precision` decimals, correctly rounded, `sep` as the decimal separator.
std::string FormatFixed(double value, int precision, char sep);

/// FormatFixed appended to `out`, without a temporary for the common cases.
void AppendFixed(std::string& out, double value, int precision, char sep);

/// A finite `value` rounded to the hundredth, as the display rounds it, with a point and without
/// trailing zeros ("21.5", "21", "-3.25"; never "-0"): the number as JSON and the metrics write it.
void AppendHundredths(std::string& out, double value);

/// printf-like formatting of doubles: "%W.Pf" (W and P optional; "%f" has 2 decimals), "%-W.Pf",
/// "%.0f", "%%". Each directive takes the next value; missing values print as 0. Other text is
/// copied unchanged.
std::string FormatF(std::string_view pattern, std::initializer_list<double> values, char sep);

/// The shortest general form with at most 15 significant digits ("%.15g"), `sep` for the point.
std::string FormatShortest(double value, char sep);

/// Decimal integer text.
std::string FormatInt(long long value);

/// A float written with `sep` as its decimal separator (a point is refused when `sep` is another
/// character). Blanks around are allowed; anything else makes it fail.
bool ParseFloat(std::string_view text, char sep, double* out);

/// A float whose decimal separator is any one of `separators` (at most one of them in the text; a
/// point that is not among them is refused). Blanks around are allowed.
bool ParseFloatWithSeparators(std::string_view text, std::string_view separators, double* out);

/// A decimal 32-bit integer with an optional sign; blanks around are allowed.
bool ParseInt32(std::string_view text, int32_t* out);

/// Clamps a double into the range of int before converting: NaN gives 0.
int ClampToInt(double value);
