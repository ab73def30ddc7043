/*
 * Renders the chart and its cursor into an in-memory image through the painter surface and checks
 * single pixels. One test compares frame, bands, reference line and pictograms with fixed
 * coordinates. The other moves an XOR cursor and requires that every pixel off its line stays as
 * it was. Each surface lives in a scope of its own, so painting has ended before the image is
 * read.
 */
#include "ui/qpainter_surface.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include "chart/chart_cursor.h"
#include "chart/chart_draw.h"
#include "chart/chart_store.h"

namespace {

// Alpha is FF throughout, because pixel() reports an RGB32 image as opaque.
constexpr QRgb kBackground = 0xFFF0F0F0;
constexpr QRgb kWhite = 0xFFFFFFFF, kGrey = 0xFF808080, kTempBand = 0xFFFF8080, kHumiBand = 0xFF8080FF;

// Fonts need a GUI application; offscreen is enough. Other tests of this program may have made
// one already.
void App() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "qpainter_surface_test";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  new QGuiApplication(argc, argv);
}

QImage Canvas() {
  QImage image(400, 286, QImage::Format_RGB32);
  // A new QImage holds uninitialised memory, so it is filled before anything is drawn.
  image.fill(kBackground);
  return image;
}

ChartStatistics Scales() {
  ChartStatistics s;
  s.TempScale = s.HumiScale = 1;
  // Far outside the plotted values, which keeps the temperature reference line away from the
  // sampled pixels.
  s.StatTempMean = -1000;
  s.StatHumiMean = 0;  // dotted reference line on row 219
  return s;
}

void Draw(QImage& image, const ChartState& chart, const ChartStatistics& stats) {
  QPainterSurface surface(image);
  int32_t cursor_x = 0;
  DrawChart(surface, chart, stats, ChartDrawOptions{}, cursor_x);
}

}  // namespace

TEST(QPainterSurface, ChartPixelsLieWhereTheGeometrySays) {
  App();
  ChartState chart;
  // Column x is the index minus 3620, and at scale 1 a value v lies on row 218 - v: 20 gives 198
  // and 10 gives 208. The values of 500 fall outside the plot.
  chart.ChartStore[3700] = {10, 20, 500, 500, 500, 500, 45000};  // x 80: band rows 198..208
  chart.ChartStore[3701] = {0, 0, 500, 500, 500, 500, 45000};    // x 81: a band of no height
  QImage image = Canvas();
  Draw(image, chart, Scales());

  struct Pixel {
    // Samples sit on both sides of each edge, so a shift by one pixel fails. The left frame, for
    // example, is grey at x 18 and 19, between background at 17 and white at 20.
    int x, y;
    QRgb colour;
  } const pixels[] = {
      {17, 150, kBackground},  {18, 150, kGrey},     {19, 150, kGrey},     {20, 150, kWhite},
      {380, 150, kWhite},      {381, 150, kGrey},    {382, 150, kGrey},    {383, 150, kBackground},
      {200, 116, kBackground}, {200, 117, kGrey},    {200, 118, kGrey},    {200, 119, kWhite},
      {200, 220, kWhite},      {200, 221, kGrey},    {200, 222, kGrey},    {200, 223, kBackground},
      {80, 197, kWhite},       {80, 198, kTempBand}, {80, 208, kTempBand}, {80, 209, kWhite},
      {81, 217, kWhite},       {81, 218, kTempBand}, {20, 219, kHumiBand},
  };
  for (const auto& p : pixels) {
    EXPECT_EQ(image.pixel(p.x, p.y), p.colour) << p.x << "," << p.y << " is " << std::hex << image.pixel(p.x, p.y);
  }
  int gaps = 0;  // the reference line is dotted
  for (int x = 20; x <= 380; ++x)
    gaps += image.pixel(x, 219) == kWhite;
  EXPECT_GT(gaps, 100);

  // Counts clearly red or blue pixels instead of comparing shapes; white and grey have equal
  // channels and do not count. The areas end before the band at x 80 and the reference line on row
  // 219.
  int temp_pictogram = 0, humi_pictogram = 0;
  for (int y = 130; y < 170; ++y) {
    for (int x = 23; x < 60; ++x)
      temp_pictogram += qRed(image.pixel(x, y)) > qBlue(image.pixel(x, y)) + 60;
  }
  for (int y = 180; y < 218; ++y) {
    for (int x = 23; x < 60; ++x)
      humi_pictogram += qBlue(image.pixel(x, y)) > qRed(image.pixel(x, y)) + 60;
  }
  EXPECT_GT(temp_pictogram, 20);
  EXPECT_GT(humi_pictogram, 20);
}

TEST(QPainterSurface, XorCursorRestoresTheChartAndRepaintsOnlyItsStrips) {
  App();
  ChartState chart;
  uint64_t last_read = 0;
  FillChartRandom(chart, last_read, 100000, {2024, 3, 14, 10, 15, 0, 0}, 11);
  QImage image = Canvas();
  Draw(image, chart, UpdateChartStatistics(chart, 20, 40, '.'));
  // The reference for later comparisons, taken before any cursor is drawn.
  const QImage chart_only = image.copy();

  LocaleFacts locale;
  // No cursor is drawn yet. Each call gets the column left by the one before, which it must XOR
  // again to erase.
  int32_t cursor_x = -1;
  {
    QPainterSurface surface(image);
    ASSERT_TRUE(ShowChartCursor(surface, cursor_x, 100, 150, chart, '.', locale));
  }
  QRegion dirty;
  {
    QPainterSurface surface(image);
    ASSERT_TRUE(ShowChartCursor(surface, cursor_x, 101, 150, chart, '.', locale));
    dirty = surface.Dirty();
  }
  // The old column and the new one, rows 120 to 219 each, and nothing between or around them.
  EXPECT_EQ(dirty, QRegion(100, 120, 1, 100) + QRegion(101, 120, 1, 100));
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const bool on_line = x == 101 && y >= 120 && y <= 219;
      // Checked both ways: each pixel on the line must differ from the chart, and each pixel off
      // it must not.
      ASSERT_EQ(image.pixel(x, y) != chart_only.pixel(x, y), on_line) << x << "," << y;
    }
  }
  {
    QPainterSurface surface(image);
    // Row 221 belongs to the frame, outside the plot: no cursor is shown there, and the old one is
    // erased.
    EXPECT_FALSE(ShowChartCursor(surface, cursor_x, 101, 221, chart, '.', locale));
  }
  EXPECT_EQ(image, chart_only);
}
