#pragma once

#include <string>
#include <string_view>

#include "web/web_inputs.h"

/// The body of GET /metrics: the text exposition format 0.0.4, every sample labelled with the
/// probe's serial, numbers always with a point. Temperature and humidity (and the dew point and
/// absolute humidity, which also need a humidity above 0) are left out until the first good reading (the reading time
/// is 0 until then); a threshold only while its alarm is enabled. Appended to `out`, which allocates nothing once it
/// has room for the text.
void AppendMetricsText(std::string& out, const WebInputs& in);

/// `value` as a label value between double quotes: backslash, double quote and line feed escaped,
/// bytes that are not UTF-8 replaced by U+FFFD (the format's label values are UTF-8).
void AppendLabelValue(std::string& out, std::string_view value);

/// The program's version, as tavrel_build_info reports it.
extern const char* const kTavrelVersion;
