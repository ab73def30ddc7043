#include <QLabel>
#include <QScreen>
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
using StatusBarOnX = OnXDisplay;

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

// A setting that does not read as written is named in the status bar where the user looks: the
// short form, drawn in full within the bar, and the whole line as its hint.
TEST_F(StatusBarOnX, ASettingItCannotReadIsNamedInTheStatusBar) {
  XWindowFixture f("[Configuration]\nHttpPort=0\nReadSaveChart=0\nAlarmTempHigh=30.5 ; summer limit\n");
  auto* text = f.Find<QLabel>("StatusBar1Text");
  const QString brief = "Tavrel.ini: AlarmTempHigh is not a number: -100 taken";
  MovePointer(QPoint(5, 5));  // away from the window: no hint covers the bar
  EXPECT_TRUE(WaitUntil([&] { return text->isVisible() && text->text() == brief; })) << text->text().toStdString();
  EXPECT_LE(QFontMetrics(text->font()).horizontalAdvance(text->text()), text->contentsRect().width());
  EXPECT_TRUE(
      text->toolTip().endsWith("Tavrel.ini: [Configuration] AlarmTempHigh \"30.5 ; summer limit\" is not a "
                               "number; the default -100 is taken"))
      << text->toolTip().toStdString();
  // On the screen: the X server holds dark text pixels where the label is.
  const QRect area(text->mapToGlobal(QPoint(0, 0)), text->size());
  QImage shown;
  EXPECT_TRUE(WaitUntil([&] {
    shown = text->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    return !shown.isNull();
  }));
  int dark = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      dark += qGray(shown.pixel(x, y)) < 100;
  EXPECT_GT(dark, 50);
}
