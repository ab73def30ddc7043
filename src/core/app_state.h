#pragma once

#include <cstdint>
#include <string>

#include "alarms/alarm_evaluation.h"
#include "chart/chart_point.h"
#include "chart/chart_statistics.h"
#include "common/locale_facts.h"
#include "probe/probe.h"
#include "probe/probe_status.h"
#include "storage/log_accumulators.h"
#include "storage/settings.h"
#include "web/web_inputs.h"

/// What the measurement cycle keeps between ticks.
struct CycleState {
  float MeasuredTemp = 0, MeasuredHumi = 0;    ///< calibrated, of the last good reading
  float PublishedTemp = 0, PublishedHumi = 0;  ///< the last good calibrated values; 0 before the first
  int16_t ProbeResult = 0;
  uint64_t LastReadTick = 0;
  LogAccumulators log;
  int32_t LastStoreMinute = 66;      ///< 66: the first boundary is always taken
  std::string ActivityGlyph = "xx";  ///< from the first good reading on, one of U+00AB..U+00AE
  /// Counted for /metrics.
  ReadingCounters counters;
};

/// Check marks and radio items of the main menu that the logic reads or sets.
struct MenuState {
  bool chart_visible = true;  ///< chartvmi
  bool store_all = false;     ///< storeallmi
  bool log_every = false;     ///< LogEveryM: unchecked at every start, never saved
  bool temp_down = true;      ///< temptoggle
  bool humi_down = true;      ///< humitoggle
};

/// The one application state, owned by the main window for the whole run.
struct AppState {
  ProbeIdentity probe;
  /// Lost or answering, since when; kept by the measurement cycle.
  ProbeStatus probe_status;
  Settings settings;
  CycleState cycle;
  ChartState chart;
  ChartStatistics stats;
  AlarmState alarms;
  AlarmStartFailures alarm_start_failures;
  MenuState menu;
  LocaleFacts locale;
  /// The decimal separator in force: the first character of DecimalSeparator when set, else the
  /// locale's.
  char decimal_separator = '.';
  int32_t ExitCountdown = 0;
  int32_t CursorX = -1;
};
