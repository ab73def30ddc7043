#pragma once

#include <string>

#include "chart/chart_point.h"
#include "common/locale_facts.h"
#include "probe/probe.h"
#include "storage/settings.h"

/// The shown 361 chart records as tab-separated text in the log files' layout: the two header
/// lines, then one line per record from index 3640 to 4000 (empty records too), CR LF endings.
std::string BuildTableText(const ChartState& chart, const ProbeIdentity& probe, const Settings& settings,
                           const LocaleFacts& locale, char sep);
