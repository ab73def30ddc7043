#pragma once

#include <string>
#include <string_view>

// The pieces the JSON API writes its answers from. Numbers are written here, to the hundredth as
// the page shows them; strings go through nlohmann/json's escaping.

/// `text` as a JSON string; bytes that are not UTF-8 become U+FFFD.
void AppendJsonString(std::string& out, std::string_view text);

/// A finite value to the hundredth ("21.5", never a comma), anything else null.
void AppendJsonNumber(std::string& out, double value);

/// `"key":{"mean":…,"min":…,"max":…}` of one quantity.
void AppendJsonSpread(std::string& out, std::string_view key, double mean, double min, double max);

/// `"key":` for a key that needs no escaping.
void AppendJsonKey(std::string& out, std::string_view key);

/// A client's text in double quotes for a refusal's reason: enough to recognise it, never all of a
/// huge value (cut after 40 bytes).
std::string QuoteClientText(std::string_view text);

/// {"error":"<reason>"} and a line end: the body of every refused API request.
std::string JsonErrorBody(std::string_view reason);
