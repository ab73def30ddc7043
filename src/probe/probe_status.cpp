/*
 * Puts the probe's state into words; `none` outranks `lost`, whatever `lost` says.
 */
#include "probe/probe_status.h"

std::string ProbeStatusText(const ProbeStatus& status, const LocaleFacts& locale) {
  if (status.none) return "no probe";
  if (!status.lost) return "OK";
  return "lost since " + FormatDateTime("yyyy.mm.dd hh:nn:ss", status.since_time, locale);
}
