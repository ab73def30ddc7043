#include "common/format.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

std::string ReplacePoint(std::string text, char sep) {
  if (sep != '.') {
    for (char& c : text) {
      if (c == '.') {
        c = sep;
        break;
      }
    }
  }
  return text;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

// Drops the digits from `cut` on and adds one unit in the last kept place when `up`.
std::string KeepDigits(std::string digits, size_t cut, bool up) {
  if (digits[cut - 1] == '.') --cut;  // no decimals: the point goes too
  digits.resize(cut);
  if (!up) return digits;
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] == '.' || digits[i] == '-') continue;
    if (digits[i] == '9') {
      digits[i] = '0';
      continue;
    }
    ++digits[i];
    return digits;
  }
  // Every digit carried over: one more place in front.
  const bool negative = digits[0] == '-';
  return (negative ? "-1" : "1") + digits.substr(negative ? 1 : 0);
}

// Fixed point rounded half away from zero, as people round (to_chars breaks exact ties to even).
std::string RoundHalfAway(double value, int precision) {
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision + 3);
  if (res.ec != std::errc()) return "";
  std::string wide(buf, res.ptr);
  const size_t cut = wide.size() - 3;
  // Three more digits than needed, correctly rounded, decide unless they read exactly 500.
  if (wide.compare(cut, 3, "500") != 0) {
    const bool up = wide[cut] >= '5';
    return KeepDigits(std::move(wide), cut, up);
  }
  // Possibly an exact tie: look at the exact decimal expansion of the double.
  static thread_local char exact[1600];
  res = std::to_chars(exact, exact + sizeof exact, value, std::chars_format::fixed, 1100);
  if (res.ec != std::errc()) return "";
  std::string digits(exact, res.ptr);
  const size_t exact_cut = digits.find('.') + 1 + static_cast<size_t>(precision);
  const bool up = digits[exact_cut] >= '5';
  return KeepDigits(std::move(digits), exact_cut, up);
}

// The common case, up to two decimals: with a 64-bit mantissa the double times 100 is exact, so
// rounding it half away from zero rounds the exact value. Writes backwards from the end of `buf`
// and returns where the text starts, or null when the case does not apply.
const char* FastFixed(double value, int precision, char sep, char (&buf)[32]) {
  if constexpr (std::numeric_limits<long double>::digits < 64) return nullptr;
  if (precision > 2 || !(std::fabs(value) < 1e15)) return nullptr;
  static constexpr long double kScale[] = {1.0L, 10.0L, 100.0L};
  static constexpr double kScaleDouble[] = {1.0, 10.0, 100.0};
  // A single-precision value times 100 is exact in double already, which is faster than long double.
  long long n = static_cast<double>(static_cast<float>(value)) == value
                    ? std::llround(std::fabs(value * kScaleDouble[precision]))
                    : std::llround(std::fabs(static_cast<long double>(value) * kScale[precision]));
  char* p = buf + sizeof buf;
  for (int i = 0; i < precision; ++i) {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  if (precision > 0) *--p = sep;
  do {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  if (std::signbit(value)) *--p = '-';  // like printf, a negative value keeps its sign at -0.00
  return p;
}

int ClampPrecision(int precision) {
  return precision < 0 ? 0 : precision > 50 ? 50 : precision;
}

}  // namespace

std::string FormatFixed(double value, int precision, char sep) {
  if (std::isnan(value)) return "Nan";
  if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
  precision = ClampPrecision(precision);
  char buf[32];
  if (const char* p = FastFixed(value, precision, sep, buf))
    return std::string(p, static_cast<const char*>(buf + sizeof buf));
  return ReplacePoint(RoundHalfAway(value, precision), sep);
}

void AppendFixed(std::string& out, double value, int precision, char sep) {
  char buf[32];
  if (const char* p = std::isfinite(value) ? FastFixed(value, ClampPrecision(precision), sep, buf) : nullptr) {
    out.append(p, static_cast<size_t>(buf + sizeof buf - p));
    return;
  }
  out += FormatFixed(value, precision, sep);
}

void AppendHundredths(std::string& out, double value) {
  const size_t start = out.size();
  AppendFixed(out, value, 2, '.');
  while (out.back() == '0' && out.find('.', start) != std::string::npos)
    out.pop_back();
  if (out.back() == '.') out.pop_back();
  if (out.compare(start, std::string::npos, "-0") == 0) out.erase(start, 1);
}

std::string FormatF(std::string_view pattern, std::initializer_list<double> values, char sep) {
  std::string out;
  out.reserve(pattern.size() + values.size() * 8);
  auto next = values.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool left = false;
    if (j < pattern.size() && pattern[j] == '-') {
      left = true;
      ++j;
    }
    size_t width = 0;
    while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9')
      width = width * 10 + (pattern[j++] - '0');
    int precision = 2;
    if (j < pattern.size() && pattern[j] == '.') {
      ++j;
      precision = 0;
      while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9')
        precision = precision * 10 + (pattern[j++] - '0');
    }
    if (j >= pattern.size() || pattern[j] != 'f') {  // not a directive we know: copy as it stands
      out += c;
      continue;
    }
    const double v = next != values.end() ? *next++ : 0.0;
    char buf[32];
    std::string slow;
    std::string_view num;
    if (const char* p = std::isfinite(v) ? FastFixed(v, ClampPrecision(precision), sep, buf) : nullptr) {
      num = std::string_view(p, static_cast<size_t>(buf + sizeof buf - p));
    } else {
      slow = FormatFixed(v, precision, sep);
      num = slow;
    }
    const size_t pad = num.size() < width ? width - num.size() : 0;
    if (!left) out.append(pad, ' ');
    out += num;
    if (left) out.append(pad, ' ');
    i = j;
  }
  return out;
}

std::string FormatShortest(double value, char sep) {
  if (std::isnan(value)) return "Nan";
  if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  return ReplacePoint(std::string(buf, res.ptr), sep);
}

std::string FormatInt(long long value) {
  return std::to_string(value);
}

bool ParseFloat(std::string_view text, char sep, double* out) {
  return ParseFloatWithSeparators(text, std::string_view(&sep, 1), out);
}

bool ParseFloatWithSeparators(std::string_view text, std::string_view separators, double* out) {
  text = Trim(text);
  if (text.empty() || text.size() > 100) return false;
  std::string s(text);
  bool seen = false;
  for (char& c : s) {
    const bool number_syntax = (c >= '0' && c <= '9') || c == '-' || c == '+' || c == 'e' || c == 'E';
    if (!number_syntax && separators.find(c) != std::string_view::npos) {
      // One decimal separator at most: "1.000,5" holds a thousands separator, which is no number here.
      if (seen) return false;
      seen = true;
      c = '.';
    } else if (c == '.') {
      return false;
    }
  }
  const char* first = s.data();
  const char* last = s.data() + s.size();
  if (*first == '+') ++first;
  // from_chars takes neither "inf"/"nan" spellings we do not want nor hex floats.
  for (const char* p = first; p != last; ++p) {
    char c = *p;
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
  }
  double v = 0;
  auto res = std::from_chars(first, last, v, std::chars_format::general);
  if (res.ec != std::errc() || res.ptr != last) return false;
  *out = v;
  return true;
}

bool ParseInt32(std::string_view text, int32_t* out) {
  text = Trim(text);
  if (text.empty()) return false;
  if (text.front() == '+') text.remove_prefix(1);
  int32_t v = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v, 10);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return false;
  *out = v;
  return true;
}

int ClampToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}
