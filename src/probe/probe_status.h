#pragma once

#include <cstdint>
#include <string>

#include "common/datetime.h"
#include "common/locale_facts.h"

/// Whether the probe answers, as the measurement cycle sees it; read by the window, the page,
/// /metrics and MQTT.
struct ProbeStatus {
  /// No good reading for ProbeLostSeconds; set once, cleared by the next good reading.
  bool lost = false;
  /// The last good reading, or the start of measuring while none came yet: monotonic tick,
  /// local time and wall clock of that moment.
  uint64_t since_tick = 0;
  LocalDateTime since_time;
  int64_t since_unix_ms = 0;
  /// No probe could be opened (no driver, no device): the program counts down to its end.
  bool none = false;
};

/// Whole seconds from the last good reading (or the start of measuring) to `tick`; never negative.
inline int64_t ProbeAgeSeconds(const ProbeStatus& status, uint64_t tick) {
  return tick > status.since_tick ? static_cast<int64_t>((tick - status.since_tick) / 1000) : 0;
}

/// "OK", "lost since yyyy.mm.dd hh:nn:ss" with the local time of the last good reading, or
/// "no probe".
std::string ProbeStatusText(const ProbeStatus& status, const LocaleFacts& locale);
