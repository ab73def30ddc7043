/*
 * Moves a vertical cursor line over the plot and returns the readout of the record under it.
 * Drawing the line twice in XOR mode restores the pixels, so the caller's cursor_x must hold the
 * column last drawn.
 */
#include "chart/chart_cursor.h"

#include "common/datetime.h"
#include "common/format.h"

namespace {

constexpr uint32_t kCursorGrey = 0x808080;

void XorLine(Surface& s, int x) {
  // The pen's width and style may be anything a previous draw left; the erase must hit the
  // same pixels as the draw.
  s.SetPenMode(PenMode::kXor);
  s.SetPenColour(kCursorGrey);
  s.SetPenWidth(1);
  s.SetPenStyle(PenStyle::kSolid);
  s.MoveTo(x, 120);
  s.LineTo(x, 219);
  s.SetPenMode(PenMode::kCopy);
}

}  // namespace

std::string ChartReadout(const ChartPoint& r, char sep, const LocaleFacts& locale) {
  // Written as a negation so that a NaN stamp also counts as no data.
  if (!(r.Stamp > 5)) return " no data ";
  return FormatDateTime("yyyy.mm.dd HH:NN:SS", FromOleDate(r.Stamp), locale) +
         FormatF("  %f° [%f° %f°]  -  %f%% [%f%% %f%%]",
                 {r.TempMean, r.TempMax, r.TempMin, r.HumiMean, r.HumiMax, r.HumiMin}, sep);
}

std::optional<std::string> ShowChartCursor(Surface& surface, int32_t& cursor_x, int x, int y, const ChartState& chart,
                                           char sep, const LocaleFacts& locale) {
  if (cursor_x > 0) {
    XorLine(surface, cursor_x);
    // Marks the line as gone, so a further call outside the plot does not draw it back.
    cursor_x = -2;
  }
  if (!(x > 19 && x < 381 && y > 119 && y < 221)) return std::nullopt;
  // Column 20 reads record 3640 and column 380 record 4000.
  std::string text = ChartReadout(chart.ChartStore[3620 + x], sep, locale);
  XorLine(surface, x);
  cursor_x = x;
  return text;
}
