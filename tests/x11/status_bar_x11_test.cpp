#include <QLabel>
#include <QStatusBar>

#include "chart/chart_cursor.h"
#include "x11/x11_fixture.h"

namespace {

struct Entry {
  const char* name;
  std::vector<QPoint> path;  // client coordinates; the first point lies outside the window
};

void PrintTo(const Entry& e, std::ostream* os) {
  *os << e.name;
}

class ChartReadoutOnX : public OnXDisplay, public testing::WithParamInterface<Entry> {};

}  // namespace

// Wherever the pointer comes from, over the chart the status bar shows the readout of the column
// under it, not the window's hint.
TEST_P(ChartReadoutOnX, IsWhatTheStatusBarShowsOverTheChart) {
  XWindowFixture f;
  ChartState& chart = f.window->state().chart;
  for (int i = kFirstShownRecord; i <= kNewestRecord; ++i) {
    const float v = static_cast<float>(i % 50);
    chart.ChartStore[i] = {v, v + 1, 40, 60, v + 0.5f, 50, 46000.25 + i / 1440.0};
  }
  chart.ChartDepth = 4000;
  f.window->RedrawChart();
  auto* bar = f.Find<QStatusBar>("StatusBar1");
  auto* text = f.Find<QLabel>("StatusBar1Text");

  for (const QPoint& p : GetParam().path)
    MovePointer(f.Screen(p));
  const QPoint last = GetParam().path.back();
  const QString expected = QString::fromStdString(
      ChartReadout(chart.ChartStore[3620 + last.x()], f.window->state().decimal_separator, f.window->state().locale));
  EXPECT_TRUE(WaitUntil([&] {
    return bar->currentMessage().isEmpty() && text->isVisible() && text->text() == expected;
  })) << "message \""
      << bar->currentMessage().toStdString() << "\", readout \"" << text->text().toStdString() << "\" (visible "
      << text->isVisible() << "), expected \"" << expected.toStdString() << "\"";

  // It stays while the pointer moves on over the chart; a control's hint still shows.
  MovePointer(f.Screen(last + QPoint(5, 3)));
  const QString next = QString::fromStdString(ChartReadout(
      chart.ChartStore[3620 + last.x() + 5], f.window->state().decimal_separator, f.window->state().locale));
  EXPECT_TRUE(WaitUntil([&] { return bar->currentMessage().isEmpty() && text->isVisible() && text->text() == next; }));
  MovePointer(f.Screen(QPoint(150, 60)));
  EXPECT_TRUE(WaitUntil([&] { return bar->currentMessage() == " last measurement "; }))
      << bar->currentMessage().toStdString();
  MovePointer(f.Screen(last));
  EXPECT_TRUE(WaitUntil([&] { return bar->currentMessage().isEmpty() && text->text() == expected; }));
}

INSTANTIATE_TEST_SUITE_P(Entries, ChartReadoutOnX,
                         testing::Values(Entry{"FromTheLeftEdge", {{-60, 170}, {200, 170}}},
                                         Entry{"FromTheRightEdge", {{470, 160}, {370, 160}}},
                                         Entry{"FromBelowAcrossTheStatusBar", {{200, 330}, {200, 268}, {210, 200}}},
                                         Entry{"AcrossTheToggleButton", {{337, -80}, {337, 35}, {330, 150}}},
                                         Entry{"FromTheValueDisplay", {{-60, 60}, {150, 60}, {100, 140}}}),
                         [](const testing::TestParamInfo<Entry>& info) { return std::string(info.param.name); });
