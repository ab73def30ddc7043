#pragma once

#include <optional>
#include <string_view>

#include "common/datetime.h"

/// A date-time as ISO 8601 writes it; without an offset it is a local time.
struct IsoMoment {
  LocalDateTime dt;
  std::optional<int> utc_offset_minutes;
};

/// "YYYY-MM-DD", optionally followed by "T" (or a blank) and "hh:mm", ":ss" and a fraction of a
/// second, then optionally "Z" or an offset "+hh:mm", "+hhmm" or "+hh" (also with "-"). Nothing
/// else, and only real calendar dates and times; the fraction counts to the millisecond.
std::optional<IsoMoment> ParseIsoMoment(std::string_view text);
