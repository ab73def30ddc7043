#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "alarms/alarm_evaluation.h"
#include "chart/chart_point.h"
#include "chart/chart_statistics.h"
#include "common/clock.h"
#include "common/locale_facts.h"
#include "platform/platform.h"
#include "probe/probe.h"
#include "probe/probe_status.h"
#include "storage/settings.h"

/// The template's full path under the configuration folder, with the application-data folder
/// looked up afresh on each call.
std::string DefaultPageTemplateFile();

/// What the measurement cycle counts for /metrics.
struct ReadingCounters {
  uint64_t ReadingsTotal = 0;       ///< every reading call since start, failed ones included
  uint64_t ReadingErrorsTotal = 0;  ///< calls whose result was below 1
  bool AnyGoodReading = false;
  int64_t LastGoodReadingUnixMs = 0;  ///< wall clock right after the last good reading
};

/// The live program state the page and the table are built from. Everything is referenced, not
/// copied, so each request sees the values as they are at that moment.
struct WebInputs {
  const ChartState& chart;
  const ChartStatistics& stats;
  const float& PublishedTemp;
  const float& PublishedHumi;
  const ProbeIdentity& probe;
  const Settings& settings;  ///< ProbeName, ProbeDescription, ShowSVGchart
  const LocaleFacts& locale;
  const char& decimal_separator;  ///< the separator in force
  const Clock& clock;
  std::function<std::string()> PageTemplateFile = DefaultPageTemplateFile;
  /// Read by /metrics only; without them it reports no readings and no active alarm.
  const ReadingCounters* counters = nullptr;
  const AlarmState* alarms = nullptr;
  /// Lost or answering; without it the probe counts as answering, with age 0.
  const ProbeStatus* probe_status = nullptr;
  /// The machine's zone rules: chart stamps are local times, the API speaks UTC.
  std::function<int64_t(const LocalDateTime&)> LocalToUnixMs = [](const LocalDateTime& dt) {
    return platform::UnixTimeOfLocal(dt) * 1000 + dt.millisecond;
  };
  /// The history database of the data folder, looked up at each request; unset: no history.
  std::function<std::string()> HistoryFile = nullptr;
};
