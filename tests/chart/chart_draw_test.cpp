/*
 * Checks the chart painting by sending it to a RecordingSurface and comparing the recorded
 * operations. Values become rows in two ways: a clamped row for the min-to-max bands, and an
 * unclamped one for mean, reference and alarm lines, which are not drawn when they fall outside
 * the frame. The statistics come either from Scales, with a hand-picked base and scale, or from
 * UpdateChartStatistics, which covers both steps together. The cursor position handed to DrawChart
 * is reset by a visible draw and left alone by a hidden one.
 */
#include "chart/chart_draw.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "chart/chart_store.h"
#include "recording_surface.h"

using namespace chart_geometry;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// With base 0 and scale 1, a value equals its distance in pixels above the zero row. The means of
// -1000 then land on row 1219, so no dotted reference line gets in the way unless a test sets its
// own means.
ChartStatistics Scales(float temp_base, float temp_scale, float humi_base, float humi_scale) {
  ChartStatistics s;
  s.StatTempMin = temp_base;
  s.TempScale = temp_scale;
  s.StatHumiMin = humi_base;
  s.HumiScale = humi_scale;
  s.StatTempMean = s.StatHumiMean = -1000;
  return s;
}

void Draw(RecordingSurface& surface, const ChartState& chart, const ChartStatistics& stats,
          const ChartDrawOptions& options = {}) {
  // Starts from a real column so that the reset is visible. The -1 tells the cursor code that the
  // redraw wiped its line and nothing is left to erase.
  int32_t cursor_x = 150;
  DrawChart(surface, chart, stats, options, cursor_x);
  EXPECT_EQ(cursor_x, -1);
}

}  // namespace

TEST(ChartGeometry, BandIsClampedAndLineCountsInsideOnlyBetweenTheFrameRows) {
  struct Case {
    float v;
    int band, line;
  } const cases[] = {
      {0, 218, 219},
      {0.5f, 218, 219},
      {-0.5f, 218, 219},
      {1.9f, 217, 218},
      {100, 118, 119},
      {101, 118, 118},
      {-3, 221, 222},
      {-4, 222, 223},
      {-5, 221, 224},
      {-1000, 221, 1219},
      {1e30f, 118, std::numeric_limits<int>::min()},
      {-kInf, 221, std::numeric_limits<int>::max()},
      {std::nanf(""), 118, 0},
  };
  // Both functions subtract the truncated distance, from 218 for bands and from 219 for lines: 1.9
  // truncates to 1 and gives 217 and 218. Bands stop at 118 on top, but the lower limit is uneven:
  // row 222 (value -4) is kept, while 223 (value -5) becomes 221. In LineY huge values saturate to
  // the int limits and NaN gives 0, rows that LineInside rejects.
  for (const auto& c : cases) {
    EXPECT_EQ(BandY(c.v, 0, 1), c.band) << c.v;
    EXPECT_EQ(LineY(c.v, 0, 1), c.line) << c.v;
  }
  EXPECT_FALSE(LineInside(118));
  EXPECT_TRUE(LineInside(119));
  EXPECT_TRUE(LineInside(221));
  EXPECT_FALSE(LineInside(222));
}

TEST(DrawChart, BoxFrameAndPictograms) {
  ChartState chart;
  chart.ChartDepth = -1;
  RecordingSurface s;
  // Depth -1 leaves a base of 1000 and a scale of -2000. A zeroed mean then maps to row 219 -
  // 2,000,000 and the mean of -1000 to 219 - 4,000,000, both far above the frame.
  Draw(s, chart, UpdateChartStatistics(chart, 0, 0, '.'));
  ASSERT_GE(s.ops.size(), 2u);
  EXPECT_EQ(s.ops[0].kind, SurfaceOp::kFill);
  EXPECT_EQ(std::tie(s.ops[0].x1, s.ops[0].y1, s.ops[0].x2, s.ops[0].y2), std::make_tuple(19, 119, 381, 221));
  EXPECT_EQ(s.ops[1].kind, SurfaceOp::kRect);
  EXPECT_EQ(std::tie(s.ops[1].x1, s.ops[1].y1, s.ops[1].x2, s.ops[1].y2), std::make_tuple(19, 118, 382, 222));
  EXPECT_EQ(s.ops[1].colour, 0x808080u);
  EXPECT_EQ(s.ops[1].width, 2);
  // An empty store: the pen only moves, and the means of -1000 map far outside.
  for (const auto& op : s.ops)
    EXPECT_NE(op.kind, SurfaceOp::kLine);
  std::vector<SurfaceOp> texts;
  for (const auto& op : s.ops) {
    if (op.kind == SurfaceOp::kText) texts.push_back(op);
  }
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(std::tie(texts[0].x1, texts[0].y1, texts[0].colour, texts[0].width),
            std::make_tuple(23, 130, 0x800000u, 20));
  EXPECT_EQ(std::tie(texts[1].x1, texts[1].y1, texts[1].colour, texts[1].width),
            std::make_tuple(23, 180, 0x000080u, 20));
#ifdef _WIN32
  EXPECT_EQ(texts[0].font, "Webdings");
  EXPECT_EQ(texts[0].text, "\xEF\x83\xA1");  // U+F0E1, the thermometer's code in the font
#else
  EXPECT_EQ(texts[0].font, "DejaVu Sans");
#endif
}

TEST(DrawChart, BandsSpanMinToMaxForRecordsWithAPositiveStamp) {
  ChartState chart;
  // With base 0 and scale 1 the band rows are 218 minus the value, so 10 and 20 give 208 and 198.
  chart.ChartStore[3640] = {10, 20, 50, 60, 15, 55, 45000};  // x 20
  // A stamp of 0.5 is enough for a band, whereas the mean line joins a point only when its stamp
  // is above 5.
  chart.ChartStore[3700] = {-5, 150, 0, 0, 0, 0, 0.5};       // x 80: clamped both ways
  chart.ChartStore[3701] = {10, 20, 50, 60, 15, 55, 0};      // no stamp: no band
  chart.ChartStore[4000] = {-4, -3, 40, 45, 0, 0, 45000};    // x 380: 222 stays, 221
  RecordingSurface s;
  ChartDrawOptions temp_only;
  temp_only.humi_down = false;
  Draw(s, chart, Scales(0, 1, 0, 2), temp_only);
  const auto bands = s.Lines(kTempBand, PenStyle::kSolid);
  ASSERT_EQ(bands.size(), 3u);
  EXPECT_EQ(std::tie(bands[0].x1, bands[0].y1, bands[0].x2, bands[0].y2), std::make_tuple(20, 208, 20, 198));
  EXPECT_EQ(std::tie(bands[1].x1, bands[1].y1, bands[1].x2, bands[1].y2), std::make_tuple(80, 221, 80, 118));
  EXPECT_EQ(std::tie(bands[2].x1, bands[2].y1, bands[2].x2, bands[2].y2), std::make_tuple(380, 222, 380, 221));
  EXPECT_TRUE(s.Lines(kHumiBand, PenStyle::kSolid).empty());
}

TEST(DrawChart, MeanLineJoinsValidPointsAndOnlyMovesOverTheRest) {
  ChartState chart;
  auto mean = [&](int i, float v, double stamp) {
    chart.ChartStore[3640 + i].TempMean = v;
    chart.ChartStore[3640 + i].Stamp = stamp;
  };
  mean(0, 10, 45000);   // first column: moves
  mean(1, 12, 45000);   // joined
  mean(2, 14, 5);       // stamp not above 5: moves
  mean(3, 16, 45000);   // joined from the moved position
  mean(4, 150, 45000);  // outside: moves to the follower's y
  mean(5, 20, 45000);   // joined horizontally from column 24
  // -50 maps to row 269, which is outside, so the pen takes the row of the next record instead.
  // For column 380 that is the spare record 4001, whose 50 gives 219 - 50 = 169. The store must
  // therefore hold one record beyond the newest.
  mean(360, -50, 45000);
  chart.ChartStore[4001].TempMean = 50;  // the newest column's follower
  RecordingSurface s;
  ChartDrawOptions temp_only;
  temp_only.humi_down = false;
  Draw(s, chart, Scales(0, 1, 0, 1), temp_only);
  const auto ops = s.PenOps(kTempLine, PenStyle::kSolid);
  // There is one pen operation for each column from 20 to 380, whether it draws or only moves. A
  // skipped move would let a later line start from the wrong point.
  ASSERT_EQ(ops.size(), 361u);
  const std::vector<std::tuple<int, int, int>> head = {
      {SurfaceOp::kMove, 20, 209}, {SurfaceOp::kLine, 21, 207}, {SurfaceOp::kMove, 22, 205},
      {SurfaceOp::kLine, 23, 203}, {SurfaceOp::kMove, 24, 199}, {SurfaceOp::kLine, 25, 199},
      {SurfaceOp::kMove, 26, 219},  // zeroed records map onto 219: inside, but only moves
  };
  for (size_t i = 0; i < head.size(); ++i) {
    EXPECT_EQ(std::make_tuple(static_cast<int>(ops[i].kind), ops[i].x2, ops[i].y2), head[i]) << i;
  }
  EXPECT_EQ(ops[3].x1, 22);
  EXPECT_EQ(ops[3].y1, 205);
  EXPECT_EQ(ops[360].kind, SurfaceOp::kMove);
  EXPECT_EQ(std::tie(ops[360].x2, ops[360].y2), std::make_tuple(380, 169));
  // The joined columns are 21, 23 and 25.
  EXPECT_EQ(s.Lines(kTempLine, PenStyle::kSolid).size(), 3u);
}

TEST(DrawChart, ReferenceAndAlarmLinesOnlyWhenInside) {
  ChartState chart;
  ChartStatistics stats = Scales(0, 1, 0, 1);
  stats.StatTempMean = 99.5f;   // y 120
  stats.StatHumiMean = 100.5f;  // trunc gives 100: y 119, the top row inside
  ChartDrawOptions options;
  // The first two limits belong to temperature, the last two to humidity. Truncation turns -2.5
  // into -2, which lands on 221, the last row inside, while 101 and -3 miss the frame by one row
  // at the top and the bottom.
  options.alarm_limits = std::array<float, 4>{-2.5f, 101, -3, 0};  // y 221, 118, 222, 219
  RecordingSurface s;
  Draw(s, chart, stats, options);
  const auto temp_ref = s.Lines(kTempBand, PenStyle::kDotted);
  const auto humi_ref = s.Lines(kHumiBand, PenStyle::kDotted);
  ASSERT_EQ(temp_ref.size(), 1u);
  ASSERT_EQ(humi_ref.size(), 1u);
  EXPECT_EQ(std::tie(temp_ref[0].x1, temp_ref[0].y1, temp_ref[0].x2, temp_ref[0].y2),
            std::make_tuple(20, 120, 380, 120));
  EXPECT_EQ(humi_ref[0].y1, 119);
  const auto temp_alarm = s.Lines(kTempLine, PenStyle::kDashed);
  const auto humi_alarm = s.Lines(kHumiLine, PenStyle::kDashed);
  ASSERT_EQ(temp_alarm.size(), 1u);
  EXPECT_EQ(std::tie(temp_alarm[0].x1, temp_alarm[0].y1, temp_alarm[0].x2, temp_alarm[0].y2),
            std::make_tuple(20, 221, 380, 221));
  ASSERT_EQ(humi_alarm.size(), 1u);
  EXPECT_EQ(humi_alarm[0].y1, 219);

  // The toggles do not hide the alarm lines; without the alarm window there are none.
  RecordingSurface up;
  // Switching both quantities off takes away their pictograms, bands, mean lines and reference
  // lines, so the dashed alarm lines are the only lines left.
  options.temp_down = options.humi_down = false;
  Draw(up, chart, stats, options);
  for (const auto& op : up.ops) {
    EXPECT_NE(op.kind, SurfaceOp::kText);
    if (op.kind == SurfaceOp::kLine) {
      EXPECT_EQ(op.style, PenStyle::kDashed);
    }
  }
  EXPECT_EQ(up.Lines(kTempLine, PenStyle::kDashed).size(), 1u);
  RecordingSurface closed;
  options.alarm_limits.reset();
  Draw(closed, chart, stats, options);
  EXPECT_EQ(closed.ops.size(), 2u);  // box and frame
}

TEST(DrawChart, ClearedAndFlatChartsCollapseOntoTheBottom) {
  ChartState chart;
  chart.ChartDepth = 500;
  RecordingSurface cleared;
  // The zeroed records set min and max to 0, which makes the scale 0, and with no stamped record
  // the mean stays at -1000. The zero scale cancels the distance, so even that mean lands on row
  // 219, inside the frame, and is drawn.
  Draw(cleared, chart, UpdateChartStatistics(chart, 0, 0, '.'));
  EXPECT_EQ(cleared.Lines(kTempBand, PenStyle::kDotted)[0].y1, 219);
  EXPECT_EQ(cleared.Lines(kHumiBand, PenStyle::kDotted)[0].y1, 219);
  EXPECT_TRUE(cleared.Lines(kTempBand, PenStyle::kSolid).empty());
  EXPECT_TRUE(cleared.Lines(kTempLine, PenStyle::kSolid).empty());

  // These records cover the 361 visible columns. Min equals max, so the scale is 0 again and each
  // band shrinks to row 218 while the means lie on 219.
  for (int i = 3000; i <= 4000; ++i)
    chart.ChartStore[i] = {21, 21, 50, 50, 21, 50, 45000};
  RecordingSurface flat;
  Draw(flat, chart, UpdateChartStatistics(chart, 0, 0, '.'));
  for (const auto& op : flat.Lines(kTempBand, PenStyle::kSolid))
    EXPECT_EQ(std::tie(op.y1, op.y2), std::make_tuple(218, 218));
  const auto means = flat.Lines(kHumiLine, PenStyle::kSolid);
  // 361 columns give 360 joins, because the first column only moves the pen.
  ASSERT_EQ(means.size(), 360u);
  for (const auto& op : means)
    EXPECT_EQ(op.y2, 219);
}

TEST(DrawChart, HiddenChartDrawsNothingAndKeepsTheCursor) {
  ChartState chart;
  RecordingSurface s;
  ChartDrawOptions hidden;
  hidden.chart_visible = false;
  int32_t cursor_x = 150;
  // The old cursor value must survive: the reset to -1 belongs to a draw that really repaints the
  // chart.
  DrawChart(s, chart, ChartStatistics{}, hidden, cursor_x);
  EXPECT_TRUE(s.ops.empty());
  EXPECT_EQ(cursor_x, 150);
}

TEST(ToggleChartVisible, ClientSizesOfBothStates) {
  bool visible = true;
  // The call flips the flag in place and returns the layout for the new state, so a second call
  // brings the first state back.
  const ChartVisibleLayout hidden = ToggleChartVisible(visible);
  EXPECT_FALSE(visible);
  EXPECT_EQ(std::tie(hidden.chart_visible, hidden.client_width, hidden.client_height),
            std::make_tuple(false, 266, 124));
  const ChartVisibleLayout shown = ToggleChartVisible(visible);
  EXPECT_TRUE(visible);
  EXPECT_EQ(std::tie(shown.chart_visible, shown.client_width, shown.client_height), std::make_tuple(true, 400, 284));
}
