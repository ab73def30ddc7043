#pragma once

#include <functional>
#include <string>

#include "chart/chart_point.h"
#include "chart/chart_statistics.h"
#include "common/clock.h"
#include "common/locale_facts.h"
#include "probe/probe.h"
#include "storage/settings.h"

/// The template's full path under the configuration folder, with the application-data folder
/// looked up afresh on each call.
std::string DefaultPageTemplateFile();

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
};
