/*
 * Paints the plot with one pixel column per record, placing values by the minimum and scale from
 * the statistics. DrawChart works in layers: box and frame, bands, mean levels and lines, alarm
 * limits, then pictograms, with later ones on top. The helpers set no pen themselves, so colour,
 * width and style must be right before each call.
 */
#include "chart/chart_draw.h"

#include <cmath>

#include "common/format.h"

using namespace chart_geometry;

namespace {

// Garbage from a chart file (NaN, inf, 1e38) must give a defined pixel: stay in double and
// clamp before converting.
int OffsetY(int origin, float v, float base, float scale) {
  // The fraction is cut off, not rounded: with origin 219, base 20 and scale 10, 25.57 scales to
  // 55.7 and lands on row 164.
  const double scaled = (static_cast<double>(v) - static_cast<double>(base)) * static_cast<double>(scale);
  return ClampToInt(static_cast<double>(origin) - std::trunc(scaled));
}

void DrawBand(Surface& s, const ChartPoint* store, float ChartPoint::*low, float ChartPoint::*high, float base,
              float scale) {
  for (int i = 0; i <= kNewestRecord - kFirstShownRecord; ++i) {
    const ChartPoint& r = store[kFirstShownRecord + i];
    if (!(r.Stamp > 0)) continue;
    s.MoveTo(kFirstColumn + i, BandY(r.*low, base, scale));
    s.LineTo(kFirstColumn + i, BandY(r.*high, base, scale));
  }
}

void DrawMeanLine(Surface& s, const ChartPoint* store, float ChartPoint::*field, float base, float scale) {
  for (int i = 0; i <= kNewestRecord - kFirstShownRecord; ++i) {
    const ChartPoint& r = store[kFirstShownRecord + i];
    const int x = kFirstColumn + i;
    const int y = LineY(r.*field, base, scale);
    // A point outside the plot is not drawn. The pen waits at the next record's height instead, so
    // the line resumes there without a stroke from beyond the frame.
    if (LineInside(y)) {
      // The first column has no predecessor to connect to, and a record without data breaks the
      // line.
      if (r.Stamp > 5 && i > 0) {
        s.LineTo(x, y);
      } else {
        s.MoveTo(x, y);
      }
    } else {
      // The follower of the newest column is the spare record 4001.
      s.MoveTo(x, LineY(store[kFirstShownRecord + i + 1].*field, base, scale));
    }
  }
}

void DrawLevel(Surface& s, float v, float base, float scale) {
  const int y = LineY(v, base, scale);
  // A level outside the plot is left out, not moved to the edge.
  if (!LineInside(y)) return;
  s.MoveTo(kFirstColumn, y);
  s.LineTo(kLastColumn, y);
}

}  // namespace

int BandY(float v, float base, float scale) {
  // Unlike LineY, this pulls values back to the plot's edge, so a band reaching beyond it is cut
  // off there: a scaled offset of -10 gives 228, which becomes 221.
  int y = OffsetY(218, v, base, scale);
  if (y > 222) y = 221;
  if (y < 118) y = 118;
  return y;
}

int LineY(float v, float base, float scale) {
  return OffsetY(219, v, base, scale);
}

void DrawChart(Surface& s, const ChartState& chart, const ChartStatistics& stats, const ChartDrawOptions& options,
               int32_t& cursor_x) {
  if (!options.chart_visible) return;
  const ChartPoint* store = chart.ChartStore.get();
  s.SetPenMode(PenMode::kCopy);
  // Tells ShowChartCursor that there is no line to erase; an XOR stroke on the fresh chart would
  // draw one instead. A hidden chart returns earlier and keeps the old value.
  cursor_x = -1;

  s.SetBrush(BrushStyle::kSolid, 0xFFFFFF);
  s.FillRect(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom);
  s.SetPenColour(kFrameGrey);
  s.SetPenWidth(2);
  s.SetPenStyle(PenStyle::kSolid);
  s.Rectangle(kFrameLeft, kFrameTop, kFrameRight, kFrameBottom);
  // Only the frame is two pixels wide; everything below relies on a width of one.
  s.SetPenWidth(1);

  if (options.temp_down) {
    s.SetPenColour(kTempBand);
    DrawBand(s, store, &ChartPoint::TempMin, &ChartPoint::TempMax, stats.StatTempMin, stats.TempScale);
  }
  if (options.humi_down) {
    s.SetPenStyle(PenStyle::kSolid);
    s.SetPenColour(kHumiBand);
    DrawBand(s, store, &ChartPoint::HumiMin, &ChartPoint::HumiMax, stats.StatHumiMin, stats.HumiScale);
    s.SetPenStyle(PenStyle::kDotted);
    DrawLevel(s, stats.StatHumiMean, stats.StatHumiMin, stats.HumiScale);
    s.SetPenColour(kHumiLine);
    s.SetPenStyle(PenStyle::kSolid);
    DrawMeanLine(s, store, &ChartPoint::HumiMean, stats.StatHumiMin, stats.HumiScale);
  }
  // Comes after the humidity layers, so the temperature line lies on top where they cross,
  // although its band was painted first.
  if (options.temp_down) {
    s.SetPenColour(kTempBand);
    s.SetPenStyle(PenStyle::kDotted);
    DrawLevel(s, stats.StatTempMean, stats.StatTempMin, stats.TempScale);
    s.SetPenColour(kTempLine);
    s.SetPenStyle(PenStyle::kSolid);
    DrawMeanLine(s, store, &ChartPoint::TempMean, stats.StatTempMin, stats.TempScale);
  }
  // The limits do not depend on the toggle buttons, but they use the same scales as the curves, so
  // a limit outside the plotted range does not appear.
  if (options.alarm_limits) {
    const auto& a = *options.alarm_limits;
    s.SetPenColour(kTempLine);
    s.SetPenStyle(PenStyle::kDashed);
    DrawLevel(s, a[0], stats.StatTempMin, stats.TempScale);
    DrawLevel(s, a[1], stats.StatTempMin, stats.TempScale);
    s.SetPenColour(kHumiLine);
    DrawLevel(s, a[2], stats.StatHumiMin, stats.HumiScale);
    DrawLevel(s, a[3], stats.StatHumiMin, stats.HumiScale);
  }

  s.SetPenStyle(PenStyle::kSolid);
  s.SetBrush(BrushStyle::kClear, 0xFFFFFF);
  if (options.temp_down) {
    s.SetFont(kPictogramFont, 20, kTempPictogram);
    s.TextOut(23, 130, kTempPictogramText);
  }
  if (options.humi_down) {
    s.SetFont(kPictogramFont, 20, kHumiPictogram);
    s.TextOut(23, 180, kHumiPictogramText);
  }
}

ChartVisibleLayout ToggleChartVisible(bool& chart_visible) {
  // The caller's flag is flipped first and the size follows its new value: hiding a shown chart
  // gives 266 x 124.
  chart_visible = !chart_visible;
  if (chart_visible) return {true, 400, 284};
  return {false, 266, 124};
}
