#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "chart/chart_point.h"
#include "chart/chart_statistics.h"
#include "chart/surface.h"
#include "platform/pictograms.h"

struct ChartDrawOptions {
  bool chart_visible = true;
  bool temp_down = true;  ///< the temperature toggle button is down
  bool humi_down = true;
  /// Temperature low, temperature high, humidity low, humidity high as entered in the alarm
  /// settings window; present only while that window is visible.
  std::optional<std::array<float, 4>> alarm_limits;
};

namespace chart_geometry {
// The plot box's fill and frame, right and bottom edges exclusive.
constexpr int kBoxLeft = 19, kBoxTop = 119, kBoxRight = 381, kBoxBottom = 221;
constexpr int kFrameLeft = 19, kFrameTop = 118, kFrameRight = 382, kFrameBottom = 222;
/// The columns of records 3640 and 4000.
constexpr int kFirstColumn = 20, kLastColumn = 380;
constexpr uint32_t kFrameGrey = 0x808080;
constexpr uint32_t kTempBand = 0xFF8080, kTempLine = 0xFF0000, kTempPictogram = 0x800000;
constexpr uint32_t kHumiBand = 0x8080FF, kHumiLine = 0x0000FF, kHumiPictogram = 0x000080;
constexpr const char* kPictogramFont = platform::kNativePictograms.chart_font;
constexpr const char* kTempPictogramText = platform::kNativePictograms.temperature;
constexpr const char* kHumiPictogramText = platform::kNativePictograms.humidity;
}  // namespace chart_geometry

/// 218 - trunc((v - base) * scale), then above 222 -> 221 and below 118 -> 118.
int BandY(float v, float base, float scale);
/// 219 - trunc((v - base) * scale), not clamped beyond the int range.
int LineY(float v, float base, float scale);
/// A line y is drawn only strictly between the frame's top and bottom rows.
inline bool LineInside(int y) {
  return y > 118 && y < 222;
}

/// Paints the whole chart from the store and the statistics. Does nothing when the chart is
/// hidden; otherwise sets `cursor_x` to -1, since the redraw wipes the cursor line.
void DrawChart(Surface& surface, const ChartState& chart, const ChartStatistics& stats, const ChartDrawOptions& options,
               int32_t& cursor_x);

/// What the window shows after "Chart visible" was toggled: with the chart, the toggle buttons,
/// the probe line, the statistics line, the "Chart &update" menu and the countdown, at a client
/// area of 400 x 284; without them 266 x 124.
struct ChartVisibleLayout {
  bool chart_visible;
  int client_width, client_height;
};
ChartVisibleLayout ToggleChartVisible(bool& chart_visible);
