/*
 * Drives ShowChartCursor over a chart with three filled records and checks the text it returns and
 * the lines it records. The fixture keeps cursor_x between moves, because that value tells the
 * next call which line it has to erase. Each move starts with an empty operation list, so XorLines
 * reports the last move alone.
 */
#include "chart/chart_cursor.h"

#include <gtest/gtest.h>

#include "common/datetime.h"
#include "recording_surface.h"

namespace {

struct CursorFixture {
  ChartState chart;
  LocaleFacts locale;
  RecordingSurface surface;
  int32_t cursor_x = -1;
  CursorFixture() {
    // Column x shows record 3620 + x, so these three records lie under x 20, 380 and 80.
    chart.ChartStore[3640] = {21, 22, 44.5f, 46, 21.5f, 45.25f, ToOleDate({2024, 3, 14, 10, 15, 7, 0})};
    chart.ChartStore[4000] = {-12.345f, -1, 0, 100, -5.5f, 50, ToOleDate({2025, 1, 2, 23, 5, 59, 0})};
    chart.ChartStore[3700] = {1, 2, 3, 4, 5, 6, 5.0};  // 1900-01-04 00:00: not valid
  }
  std::optional<std::string> Move(int x, int y, char sep = '.') {
    surface.ops.clear();
    return ShowChartCursor(surface, cursor_x, x, y, chart, sep, locale);
  }
  /// The x of every cursor line drawn in the last move, in order.
  std::vector<int> XorLines() const {
    std::vector<int> xs;
    for (const auto& op : surface.ops) {
      if (op.kind != SurfaceOp::kLine) continue;
      EXPECT_EQ(op.mode, PenMode::kXor);
      EXPECT_EQ(op.colour, 0x808080u);
      // Drawing the same XOR line twice restores the pixels, so an erase must repeat the earlier
      // line in colour, mode and rows.
      EXPECT_EQ(std::tie(op.x1, op.y1, op.y2), std::make_tuple(op.x2, 120, 219));
      xs.push_back(op.x2);
    }
    return xs;
  }
};

}  // namespace

TEST(ShowChartCursor, ReadoutOfTheColumnUnderThePointer) {
  // The readout gives the mean first and then max and min in brackets, while a record stores min
  // before max and the means last.
  CursorFixture f;
  struct Case {
    int x;
    char sep;
    const char* text;
  } const cases[] = {
      {20, '.', "2024.03.14 10:15:07  21.50° [22.00° 21.00°]  -  45.25% [46.00% 44.50%]"},
      {380, ',', "2025.01.02 23:05:59  -5,50° [-1,00° -12,35°]  -  50,00% [100,00% 0,00%]"},
      {80, '.', " no data "},   // Stamp exactly 5
      {200, '.', " no data "},  // empty record
  };
  for (const auto& c : cases)
    EXPECT_EQ(f.Move(c.x, 150, c.sep), c.text) << c.x;
  f.locale.time_separator = '.';
  EXPECT_EQ(f.Move(20, 150)->substr(0, 19), "2024.03.14 10.15.07");
}

TEST(ShowChartCursor, OneLineFollowsThePointerAndLeavesOutsideTheBox) {
  CursorFixture f;
  ASSERT_TRUE(f.Move(100, 150));
  EXPECT_EQ(f.XorLines(), std::vector<int>{100});
  EXPECT_EQ(f.cursor_x, 100);
  ASSERT_TRUE(f.Move(101, 150));
  EXPECT_EQ(f.XorLines(), (std::vector<int>{100, 101}));  // erase, then draw
  EXPECT_EQ(f.cursor_x, 101);
  EXPECT_EQ(f.surface.ops.back().kind, SurfaceOp::kLine);

  // Outside columns 20..380 or rows 120..220: the line goes, the status text stays.
  for (auto [x, y] : {std::pair{19, 150}, {381, 150}, {200, 119}, {200, 221}}) {
    f.Move(101, 150);
    EXPECT_EQ(f.Move(x, y), std::nullopt) << x << "," << y;
    EXPECT_EQ(f.XorLines(), std::vector<int>{101});
    // -2 notes that the pointer has left and the line is gone, so the repeated move below draws
    // nothing.
    EXPECT_EQ(f.cursor_x, -2);
    EXPECT_EQ(f.Move(x, y), std::nullopt);
    EXPECT_TRUE(f.XorLines().empty());  // nothing left to erase
  }
}

TEST(ShowChartCursor, AfterARedrawNothingIsErased) {
  CursorFixture f;
  f.Move(100, 150);
  // Left at 100, the next move would XOR column 100 again and paint a stray line instead of
  // removing one.
  f.cursor_x = -1;  // a full redraw wiped the line
  f.Move(120, 150);
  EXPECT_EQ(f.XorLines(), std::vector<int>{120});
}
