/*
 * Tests the history chart without a screen. Rows of readings are put into a HistoryPicture,
 * DrawHistory paints it on a RecordingSurface, and the recorded operations are searched by colour,
 * pen style and position. Expected columns come from HistoryX, the same mapping from time to
 * pixels that belongs to the layout, so the checks do not depend on fixed coordinates. The
 * statistics line and the SVG output are compared as whole strings.
 */
#include "chart/history_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "chart/chart_draw.h"
#include "chart/recording_surface.h"
#include "chart/svg_surface.h"

namespace {

// A day of 1440 minutes drawn 800 pixels wide: minutes 300 to 600 out (a five-hour outage), two
// single minutes out at 900 and 901, and nothing after 1200 (now).
HistoryPicture Day() {
  HistoryPicture p;
  p.range = HistoryRange{HistoryRangeKind::Day, 0, 86400, 60};
  p.now = 1200 * 60;
  for (int m = 0; m < 1200; ++m) {
    if ((m >= 300 && m < 600) || m == 900 || m == 901) continue;
    // A sawtooth that climbs from 20 to 21.98 over 100 minutes and falls back; humidity mirrors
    // it. Minute 75, for example, has t = 21.5 with a band from 21 to 22, and humidity 28.5 with a
    // band from 27.5 to 29.5.
    const double t = 20 + (m % 100) / 50.0;
    p.rows.push_back(HistoryRow{m * 60, 60, 30, t, t - 0.5, t + 0.5, 50 - t, 49 - t, 51 - t});
  }
  return p;
}

TEST(HistoryDraw, MeanLinesNeverCrossAStretchWithoutReadingsAndEveryGapIsShaded) {
  const HistoryLayout l = HistoryLayoutFor(800, 360);
  const HistoryPicture p = Day();
  RecordingSurface s;
  DrawHistory(s, l, p);
  const int gap_from = HistoryX(l, p.range, 300 * 60), gap_to = HistoryX(l, p.range, 600 * 60);
  const int small_gap = HistoryX(l, p.range, 900 * 60);
  for (uint32_t colour : {chart_geometry::kTempLine, chart_geometry::kHumiLine}) {
    const std::vector<SurfaceOp> lines = s.Lines(colour, PenStyle::kSolid);
    // Without a minimum number of lines the checks in the loop would pass on an empty drawing.
    ASSERT_GT(lines.size(), 300u);
    for (const SurfaceOp& op : lines) {
      const int left = std::min(op.x1, op.x2), right = std::max(op.x1, op.x2);
      // Both comparisons are strict, so a line may end in the column where the outage begins or
      // start where it ends, but may not reach into it from either side.
      EXPECT_FALSE(left < gap_to && right > gap_from) << "line across the outage: " << left << ".." << right;
      // The two minutes fit in one column, where the next minute starts afresh.
      EXPECT_FALSE(left < small_gap && right >= small_gap) << "line across minutes 900 and 901";
      EXPECT_LT(right, HistoryX(l, p.range, p.now) + 1) << "a line into the future";
    }
  }
  // Shading: the night's outage, the two minutes (a pixel at least) and what is after now, not
  // the future beyond it.
  std::vector<std::pair<int, int>> shades;
  for (const SurfaceOp& op : s.ops)
    if (op.kind == SurfaceOp::kFill && op.y1 == l.top && op.y2 == l.bottom) shades.emplace_back(op.x1, op.x2);
  // Two and not three: the last row, minute 1199, ends exactly at now, so no stretch is left
  // between the readings and now, and the time after now gets no shading.
  ASSERT_EQ(shades.size(), 2u);
  EXPECT_EQ(shades[0], std::make_pair(gap_from, gap_to));
  // Two minutes are narrower than a column here (704 columns for 1440 minutes), so the shade is
  // held at a width of one pixel instead of vanishing.
  EXPECT_EQ(shades[1], std::make_pair(small_gap, small_gap + 1));
  // Bands come before the mean lines of each quantity, in the chart's colours.
  EXPECT_FALSE(s.Lines(chart_geometry::kTempBand, PenStyle::kSolid).empty());
  EXPECT_FALSE(s.Lines(chart_geometry::kHumiBand, PenStyle::kSolid).empty());
}

TEST(HistoryDraw, HoursManyToAColumnKeepTheirExtremes) {
  // A year of hours in 704 columns: each column takes the lowest and highest of its hours.
  HistoryPicture p;
  p.range = HistoryRange{HistoryRangeKind::Year, 0, 366 * 86400, 3600};
  p.now = p.range.to;
  // 8784 hours share 704 columns, about 12 to a column. A single hour, number 5000, dips to -5
  // among minima of 19; averaging or skipping hours would lose it.
  for (int h = 0; h < 366 * 24; ++h)
    p.rows.push_back(HistoryRow{h * 3600, 3600, 60, 20, h == 5000 ? -5.0 : 19.0, 21, 50, 49, 51});
  const HistoryScale scale = HistoryScaleOf(p.rows, true);
  EXPECT_LE(scale.low, -5);
  EXPECT_GE(scale.high, 21);
  RecordingSurface s;
  const HistoryLayout l = HistoryLayoutFor(800, 360);
  DrawHistory(s, l, p);
  const int x = HistoryX(l, p.range, 5000 * 3600);
  // Pixel rows grow downwards, so the lowest temperature is the largest y. Starting at 0 and
  // taking the maximum finds it.
  int lowest = 0;
  for (const SurfaceOp& op : s.Lines(chart_geometry::kTempBand, PenStyle::kSolid))
    if (op.x2 == x) lowest = std::max(lowest, std::max(op.y1, op.y2));
  // The scale's low end sits on the last pixel row inside the plot, bottom - 1, and its high end
  // on top; hence the one pixel less in the height.
  const double per_degree = (l.bottom - 1 - l.top) / (scale.high - scale.low);
  EXPECT_EQ(lowest, static_cast<int>(std::lround(l.bottom - 1 - (-5 - scale.low) * per_degree)));
}

TEST(HistoryDraw, TheStatisticsLineCountsItsReadings) {
  // A day's first hour with `readings` spread over its minutes, seen at its end.
  struct Case {
    int readings;
    const char* says;
  };
  for (const Case& c : {Case{0, "No readings in this range"},
                        Case{1,
                             "1 reading, 1.7% of the time  -  Mean 20.00\u00B0  Min 19.50\u00B0  Max 20.50\u00B0   -"
                             "   Mean 50.00%  Min 49.00%  Max 51.00%"},
                        Case{2,
                             "2 readings, 1.7% of the time  -  Mean 20.00\u00B0  Min 19.50\u00B0  Max 20.50\u00B0   -"
                             "   Mean 50.00%  Min 49.00%  Max 51.00%"}}) {
    HistoryPicture p;
    p.range = HistoryRange{HistoryRangeKind::Day, 0, 86400, 60};
    // The share of time is measured up to now, not over the whole day: one row of 60 seconds in
    // 3600 is 1.7%. Two readings in the same minute change the count and the plural but not the
    // share.
    p.now = 3600;
    if (c.readings) p.rows.push_back(HistoryRow{0, 60, c.readings, 20, 19.5, 20.5, 50, 49, 51});
    EXPECT_EQ(HistoryStatsText(p), c.says);
  }
}

TEST(SvgSurface, LinesOfOnePenBecomeOnePathAndTextIsEscaped) {
  SvgSurface s(20, 10);
  s.SetBrush(BrushStyle::kSolid, 0xE4E4E4);
  // Right and bottom are exclusive: from 1 to 4 is a width of 3, from 2 to 6 a height of 4.
  s.FillRect(1, 2, 4, 6);
  s.SetPenColour(0xFF0000);
  s.MoveTo(1, 1);
  s.LineTo(3, 1);
  s.LineTo(3, 4);
  // A move under the same pen stays in the same path as a further M command; the change of colour
  // below is what starts a new path.
  s.MoveTo(5, 5);
  // A line of no length must be kept. With square line caps it still paints a dot.
  s.LineTo(5, 5);
  s.SetPenColour(0x0000FF);
  s.SetPenStyle(PenStyle::kDotted);
  s.MoveTo(0, 9);
  s.LineTo(19, 9);
  // Nine points become 12 pixels, at 96 pixels to 72 points.
  s.SetFont("DejaVu Sans", 9, 0x000000);
  // The given y is the top of the text while SVG places text by its baseline, so 0 comes out as 9.
  // The string holds the characters that XML needs escaped, and a slash that passes unchanged.
  s.TextOut(2, 0, "AB/12 <\"a&b\">");
  EXPECT_EQ(s.Finish(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\" viewBox=\"0 0 20 10\">\n"
            "<g transform=\"translate(0.5,0.5)\" fill=\"none\" stroke-linecap=\"square\" "
            "shape-rendering=\"crispEdges\">\n"
            "<rect x=\"1\" y=\"2\" width=\"3\" height=\"4\" fill=\"#E4E4E4\" transform=\"translate(-0.5,-0.5)\"/>\n"
            "<path d=\"M1 1L3 1L3 4M5 5L5 5\" stroke=\"#FF0000\"/>\n"
            "<path d=\"M0 9L19 9\" stroke=\"#0000FF\" stroke-dasharray=\"1 1\"/>\n"
            "<text x=\"2\" y=\"9\" font-family=\"DejaVu Sans, sans-serif\" font-size=\"12\" fill=\"#000000\">"
            "AB/12 &lt;&quot;a&amp;b&quot;&gt;</text>\n"
            "</g>\n</svg>\n");
}

}  // namespace
