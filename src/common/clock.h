#pragma once

#include <cstdint>

#include "common/datetime.h"

/// Time as the program sees it: a monotonic millisecond count that never wraps, and the local
/// date and time. Passed to the logic so tests can drive it.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint64_t TickMs() const = 0;
  virtual LocalDateTime Now() const = 0;
  /// Milliseconds since 1970-01-01 00:00 UTC (wall clock, may jump).
  virtual int64_t UnixMs() const = 0;
};

/// Signed difference a - b of two tick counts.
inline int64_t TickDiff(uint64_t a, uint64_t b) {
  return static_cast<int64_t>(a - b);
}
