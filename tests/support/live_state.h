#pragma once

#include <string>

#include "chart/chart_point.h"
#include "chart/chart_statistics.h"
#include "common/locale_facts.h"
#include "probe/probe.h"
#include "storage/settings.h"
#include "web/web_inputs.h"

/// The running program's state as its pages read it: the chart store and its statistics, the
/// published values, the probe, the settings, the locale, a clock and the page template's path.
/// Tests, benchmarks and fuzz targets each fill it as their cases need.
template <typename ClockType>
struct LiveState {
  ChartState chart;
  ChartStatistics stats;
  float temp = 21.5f, humi = 45.25f;
  ProbeIdentity probe;
  Settings settings;
  LocaleFacts locale;
  char sep = ',';
  ClockType clock;
  std::string template_path;

  WebInputs Inputs() {
    return WebInputs{.chart = chart,
                     .stats = stats,
                     .PublishedTemp = temp,
                     .PublishedHumi = humi,
                     .probe = probe,
                     .settings = settings,
                     .locale = locale,
                     .decimal_separator = sep,
                     .clock = clock,
                     .PageTemplateFile = [this] { return template_path; }};
  }
};
