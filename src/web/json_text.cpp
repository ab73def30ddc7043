/*
 * Appends JSON fragments to a caller's string, so an answer grows in one buffer. Only
 * AppendJsonString escapes; keys are copied as they are, and the caller places the commas between
 * members.
 */
#include "web/json_text.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "common/format.h"

void AppendJsonString(std::string& out, std::string_view text) {
  // With the library's default handler, invalid UTF-8 would throw here instead of being replaced.
  out += nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void AppendJsonNumber(std::string& out, double value) {
  // JSON has no notation for NaN or infinity.
  if (std::isfinite(value))
    AppendHundredths(out, value);
  else
    out += "null";
}

void AppendJsonSpread(std::string& out, std::string_view key, double mean, double min, double max) {
  AppendJsonKey(out, key);
  out += "{\"mean\":";
  AppendJsonNumber(out, mean);
  out += ",\"min\":";
  AppendJsonNumber(out, min);
  out += ",\"max\":";
  AppendJsonNumber(out, max);
  out += '}';
}

void AppendJsonKey(std::string& out, std::string_view key) {
  out += '"';
  out += key;
  out += "\":";
}

std::string QuoteClientText(std::string_view text) {
  constexpr size_t kMax = 40;
  // Appended piece by piece: "literal" + std::string trips a false -Wrestrict of GCC 12 at -O3.
  std::string out = "\"";
  out.append(text.substr(0, kMax));
  // A 41-byte text shows its first 40 bytes and then "...".
  if (text.size() > kMax) out += "...";
  out += '"';
  return out;
}

std::string JsonErrorBody(std::string_view reason) {
  std::string out = "{";
  AppendJsonKey(out, "error");
  // Escaping here keeps the quotes added by QuoteClientText from ending the string early.
  AppendJsonString(out, reason);
  out += "}\n";
  return out;
}
