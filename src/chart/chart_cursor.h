#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "chart/chart_point.h"
#include "chart/surface.h"
#include "common/locale_facts.h"

/// The readout of one record: its close and mean [max min] of both quantities, or " no data "
/// for a record with Stamp <= 5.
std::string ChartReadout(const ChartPoint& record, char sep, const LocaleFacts& locale);

/// Erases the cursor line at `cursor_x` (if > 0) by drawing it again with the XOR pen, then,
/// over columns 20..380 and rows 120..220, draws a new one at `x` and returns the status text
/// of the record in that column. Outside that area returns nullopt: the status bar keeps its
/// text. Never redraws the chart.
std::optional<std::string> ShowChartCursor(Surface& surface, int32_t& cursor_x, int x, int y, const ChartState& chart,
                                           char sep, const LocaleFacts& locale);
