#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "chart/chart_point.h"
#include "common/datetime.h"

/// Interval in milliseconds of the menu choices 1..9; nullopt for any other choice.
std::optional<uint64_t> ChartIntervalOf(int32_t choice);

/// Accumulates one good reading into the pending point and, when `read_tick` has reached
/// NextChartTick, appends it as the newest record. True when a point was appended: the caller
/// then redraws and only afterwards updates the statistics.
bool FeedChart(ChartState& chart, float t, float h, uint64_t read_tick, const LocalDateTime& now);

/// Drops record 0 and closes the pending point into record 4000; record 4001 stays untouched.
void AppendChartPoint(ChartState& chart, uint64_t read_tick, const LocalDateTime& now);

/// Puts the pending point into its empty state (maxima -1000, minima 1000, sums and count 0).
void ResetPendingPoint(ChartState& chart);

/// Applies a menu choice. Returns the choice whose radio item is to be checked, or nullopt for a
/// choice outside 1..9, which keeps the interval but is still stored in ChartUpdateTime.
std::optional<int32_t> SetChartInterval(ChartState& chart, int32_t choice, uint64_t now_tick);

/// Zeroes all 4002 records; ChartDepth, the pending point and NextChartTick keep their values.
void ClearChartRecords(ChartState& chart);

/// Shifts 4001 random points into the store; makes the next timer tick read (`last_read_tick`)
/// and the next good reading close the pending point.
void FillChartRandom(ChartState& chart, uint64_t& last_read_tick, uint64_t now_tick, const LocalDateTime& now,
                     uint64_t seed);

/// Seconds to the next close as "%6.2fs"; negative while a close is overdue.
std::string CountdownCaption(const ChartState& chart, uint64_t now_tick, char sep);

/// Start-up: the first point closes at the first good reading about 2 s after `last_read_tick`,
/// whatever the chosen interval, and holds that single measurement.
void ArmFirstChartPoint(ChartState& chart, uint64_t last_read_tick);
