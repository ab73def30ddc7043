// The local-time reading that only needs the C library, the same on every system.
#include <time.h>

#include <algorithm>

#include "platform/platform.h"

namespace platform {

int64_t UnixTimeOfLocal(const LocalDateTime& local) {
  tm parts{};
  parts.tm_year = local.year - 1900;
  parts.tm_mon = local.month - 1;
  parts.tm_mday = local.day;
  parts.tm_hour = local.hour;
  parts.tm_min = local.minute;
  parts.tm_sec = local.second;
  // Winter time first, alone where the zone keeps one offset for half a year either side: mktime
  // asked for a summer time the zone does not have searches long (tens of microseconds a call).
  parts.tm_isdst = 0;
  tm winter = parts;
  const time_t as_winter = mktime(&winter);
  const bool winter_held = winter.tm_isdst == 0 && winter.tm_hour == local.hour;
  if (winter_held) {
    int offset = 0;
    LocalTimeAt(as_winter, &offset);
    bool one_offset = true;
    for (int64_t shift : {-183 * 86400, -86400, 86400, 183 * 86400}) {
      int other = 0;
      LocalTimeAt(as_winter + shift, &other);
      one_offset = one_offset && other == offset;
    }
    if (one_offset) return as_winter;
  }
  // Summer time: of a repeated hour that is the earlier reading.
  parts.tm_isdst = 1;
  tm summer = parts;
  const time_t as_summer = mktime(&summer);
  // The reading whose own flag held names the time; when both hold (a repeated hour) the earlier.
  const bool summer_held = summer.tm_isdst > 0 && summer.tm_hour == local.hour;
  if (summer_held && winter_held) return std::min<int64_t>(as_summer, as_winter);
  if (summer_held) return as_summer;
  if (winter_held) return as_winter;
  // A skipped time: mktime has moved it past the change.
  return std::max<int64_t>(as_summer, as_winter);
}

}  // namespace platform
