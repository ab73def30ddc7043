#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chart/history_range.h"
#include "chart/surface.h"
#include "common/history_row.h"
#include "common/locale_facts.h"

namespace history_geometry {
constexpr uint32_t kGapShade = 0xE4E4E4;  ///< stretches without readings
constexpr uint32_t kGrid = 0xC8C8C8;
constexpr uint32_t kText = 0x000000;
constexpr int kLeftMargin = 48, kRightMargin = 48, kTopMargin = 26, kBottomMargin = 22;
}  // namespace history_geometry

/// Where the plot box lies in a picture of `width` x `height` pixels (right and bottom exclusive).
struct HistoryLayout {
  int width = 0, height = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
};
HistoryLayout HistoryLayoutFor(int width, int height);

/// What one picture of the history shows.
struct HistoryPicture {
  HistoryRange range;
  std::vector<HistoryRow> rows;  ///< oldest first, inside the range
  int64_t now = 0;               ///< stretches without readings are shaded up to here, not beyond
  std::string title;
  bool temp = true, humi = true;
  LocaleFacts locale;
  char decimal_separator = '.';
};

/// The x of moment `t`, and the moment at the left edge of column `x`.
int HistoryX(const HistoryLayout& layout, const HistoryRange& range, int64_t t);
int64_t HistoryTimeAt(const HistoryLayout& layout, const HistoryRange& range, int x);

/// The vertical scale of one quantity: the rows' lowest minimum and highest maximum, widened to
/// whole steps of the axis labels.
struct HistoryScale {
  double low = 0, high = 1, step = 1;
};
HistoryScale HistoryScaleOf(const std::vector<HistoryRow>& rows, bool temperature);

/// Paints the whole picture: frame, shaded gaps, time axis with local dates and times, the two
/// value axes, min/max bands and mean lines that never cross a stretch without readings.
void DrawHistory(Surface& surface, const HistoryLayout& layout, const HistoryPicture& picture);

/// The row whose stretch holds moment `t`, or null.
const HistoryRow* HistoryRowAt(const std::vector<HistoryRow>& rows, int64_t t);

/// The readout of the pointer at column `x`: the local time of the row under it, its mean, min and
/// max of both quantities, or the time and "no data".
std::string HistoryCursorText(const HistoryLayout& layout, const HistoryPicture& picture, int x);

/// The range's statistics in one line: readings, share of the time covered, mean, min and max.
std::string HistoryStatsText(const HistoryPicture& picture);
