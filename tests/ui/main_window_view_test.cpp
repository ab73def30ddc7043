// What the main window shows: titles, texts that fit their controls, indicator colours, the
// reason a start failed, the chart after an expose, and the question after a cancelled log-off.
#include <gtest/gtest.h>

#include <QApplication>
#include <QExposeEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <filesystem>

#include "chart/chart_draw.h"
#include "chart/chart_statistics.h"
#include "common/datetime.h"
#include "core/air_line.h"
#include "core/fakes.h"
#include "ui/main_window.h"
#include "ui/qpainter_surface.h"

namespace {

struct ViewFixture {
  TempDir dir;
  FakeDriver driver;
  FakeProbeCalls calls;
  FakeClock clock;
  FakeLauncher launcher;
  FakeFolders folders{dir};
  std::unique_ptr<MainWindow> window;

  explicit ViewFixture(ProbeDriver* other = nullptr) {
    const std::string config = dir.path() + "/config/Quarvenn/Tavrel";
    std::filesystem::create_directories(config);
    WriteWholeFile(config + "/Tavrel.ini", "[Configuration]\nHttpPort=0\nReadSaveChart=0\n");
    window = std::make_unique<MainWindow>(
        MainWindow::Services{other ? other : &driver, &clock, &launcher, &folders, &calls}, std::vector<std::string>{});
    window->show();
    QCoreApplication::processEvents();
  }
  ~ViewFixture() { window->EndWithoutQuestion(); }

  template <typename T>
  T* Find(const char* name) {
    T* w = window->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void Read(float temp, float humi) {
    driver.raw_temp = temp;
    driver.raw_humi = humi;
    clock.tick += 2003;
    window->reader().Timer1Timer();
  }
  // Every shown column holds the same point.
  void FillChart(const ChartPoint& p) {
    ChartState& chart = window->state().chart;
    for (int i = kFirstShownRecord; i <= kNewestRecord; ++i)
      chart.ChartStore[i] = p;
    chart.ChartDepth = 4000;
  }
};

// Lines that a label shows whole: each as wide as its metrics say, no wider than the label.
void ExpectShownWhole(const QLabel* label) {
  const QFontMetrics metrics(label->font());
  const QRect box = label->contentsRect();
  for (const QString& line : label->text().split('\n')) {
    EXPECT_LE(metrics.horizontalAdvance(line), box.width())
        << label->objectName().toStdString() << ": \"" << line.toStdString() << "\" in " << metrics.height() << " px";
  }
  EXPECT_LE(metrics.lineSpacing() * label->text().count('\n') + metrics.height(), box.height())
      << label->objectName().toStdString();
  EXPECT_GE(QFontInfo(label->font()).pixelSize(), 8) << "still readable";
}

// Counts the pixels of an indicator that are clearly red, clearly blue, and neutral grey glyph.
struct Tints {
  int red = 0, blue = 0, grey = 0;
};
Tints TintsOf(QLabel* label) {
  const QImage image = label->grab().toImage();
  const QColor background = label->palette().color(QPalette::Window);
  Tints t;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c == background) continue;
      if (c.red() - std::max(c.green(), c.blue()) > 60)
        ++t.red;
      else if (c.blue() - std::max(c.red(), c.green()) > 60)
        ++t.blue;
      else if (std::abs(c.red() - c.green()) < 12 && std::abs(c.green() - c.blue()) < 12)
        ++t.grey;
    }
  }
  return t;
}

}  // namespace

TEST(MainWindowTitle, CarriesTheValuesAfterEveryStatisticsUpdate) {
  ViewFixture f;
  EXPECT_EQ(f.window->windowTitle().toStdString(), "Tavrel readout by Quarvenn");
  f.Read(21.5f, 45.25f);
  EXPECT_EQ(f.window->windowTitle().toStdString(), "21.50° / 45.25% - Tavrel readout by Quarvenn");
  f.Read(-5.25f, 100);
  EXPECT_EQ(f.window->windowTitle().toStdString(), "-5.25° / 100.00% - Tavrel readout by Quarvenn");
  EXPECT_TRUE(QGuiApplication::applicationDisplayName() == QCoreApplication::applicationName())
      << "no application name that the platform would append to the other windows' captions";
}

TEST(MainWindowTitle, WithoutProbeItIsTheStartCaption) {
  struct NoProbe : FakeDriver {
    NoProbe() { handle = 0; }
  } driver;
  ViewFixture f(&driver);
  EXPECT_EQ(f.window->windowTitle().toStdString(), "Tavrel readout - Waiting...");
}

TEST(MainWindowTexts, TheWidestReadoutAndStatisticsAreShownWhole) {
  struct Case {
    const char* name;
    ChartPoint point;  // TempMin, TempMax, HumiMin, HumiMax, TempMean, HumiMean, Stamp
    float temp, humi;  // the reading that closes the newest point
  };
  const double stamp = ToOleDate({2028, 12, 28, 20, 28, 28, 0});
  const Case cases[] = {
      {"negative temperatures, full humidity", {-40, -40, 100, 100, -40, 100, stamp}, -40, 100},
      {"spreads of three digits", {-48.88f, -10, 0, 100, -40.5f, 100, stamp}, 100, 0},
      {"no data", {0, 0, 0, 0, 0, 0, 0}, -12.34f, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewFixture f;
    f.FillChart(c.point);
    f.Read(c.temp, c.humi);
    auto* client = f.window->centralWidget();
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 170), client->mapToGlobal(QPointF(200, 170)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(client, &move);
    auto* readout = f.Find<QLabel>("StatusBar1Text");
    auto* statistics = f.Find<QLabel>("StaticText3");
    EXPECT_NE(readout->text().toStdString(), "Tavrel") << "the pointer over the chart shows the readout";
    EXPECT_TRUE(statistics->text().startsWith("Max "));
    ExpectShownWhole(readout);
    ExpectShownWhole(statistics);
    ExpectShownWhole(f.Find<QLabel>("maindisplayst"));
  }
}

TEST(MainWindowIndicators, GreyAgainAfterAnAlarmEndsAndWhileDisabled) {
  ViewFixture f;
  Settings& s = f.window->state().settings;
  s.AlarmTempEnabled = s.AlarmHumiEnabled = true;
  s.AlarmTempHigh = 30;
  s.AlarmTempLow = 0;
  s.AlarmHumiHigh = 80;
  s.AlarmHumiLow = 20;
  auto* temp = f.Find<QLabel>("tempalarmst");
  auto* humi = f.Find<QLabel>("humialarmst");
  struct Step {
    const char* what;
    float temp, humi;
    bool temp_enabled, humi_enabled;
    bool temp_red, humi_blue;
  };
  const Step steps[] = {
      {"both alarms start", 35, 90, true, true, true, true},
      {"both end", 20, 50, true, true, false, false},
      {"both start again", 35, 10, true, true, true, true},
      {"disabled while active: the activity glyph", 35, 10, false, false, false, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    s.AlarmTempEnabled = step.temp_enabled;
    s.AlarmHumiEnabled = step.humi_enabled;
    f.Read(step.temp, step.humi);
    const Tints t = TintsOf(temp);
    const Tints h = TintsOf(humi);
    EXPECT_EQ(t.red > 0, step.temp_red) << t.red;
    EXPECT_EQ(h.blue > 0, step.humi_blue) << h.blue;
    if (!step.temp_red) {
      EXPECT_GT(t.grey, 0) << "painted in grey";
    }
    if (!step.humi_blue) {
      EXPECT_GT(h.grey, 0) << "painted in grey";
    }
    EXPECT_EQ(t.blue, 0);
    EXPECT_EQ(h.red, 0);
  }
  const QColor grey = QApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
  EXPECT_EQ(temp->palette().color(QPalette::WindowText), grey);
  EXPECT_EQ(humi->palette().color(QPalette::WindowText), grey);
}

TEST(MainWindowStartFailure, TheWholeReasonIsShownInTheMainDisplay) {
  struct Unloadable : FakeDriver {
    Unloadable() { handle = 0; }
    std::string LoadFailure() const override {
      return "Cannot load probe driver /usr/lib/x86_64-linux-gnu/tavrel/libRododiRover.so: "
             "/usr/lib/x86_64-linux-gnu/tavrel/libRododiRover.so: cannot open shared object file: "
             "No such file or directory";
    }
  } driver;
  ViewFixture f(&driver);
  auto* display = f.Find<QLabel>("maindisplayst");
  QString shown = display->text();
  EXPECT_TRUE(shown.startsWith("Open Error\n"));
  QString reason = "Open Error" + QString::fromStdString(driver.LoadFailure());
  EXPECT_EQ(shown.remove('\n').remove(' ').toStdString(), reason.remove(' ').toStdString())
      << "every character of the reason";
  ExpectShownWhole(display);

  // The values that follow a good start are in the large type again.
  ViewFixture good;
  good.Read(-12.5f, 100);
  auto* values = good.Find<QLabel>("maindisplayst");
  EXPECT_EQ(values->text().toStdString(), "-12.50°C\n100.00%RH");
  EXPECT_GE(QFontInfo(values->font()).pixelSize(), 32) << "the large type";
  ExpectShownWhole(values);
}

TEST(MainWindowChart, AnExposedWindowIsPaintedWithTheCurrentStatistics) {
  ViewFixture f;
  ChartState& chart = f.window->state().chart;
  f.FillChart({20, 22, 40, 50, 21, 45, 1000});
  f.window->state().stats = UpdateChartStatistics(chart, 21, 45, '.');
  f.window->RedrawChart();
  // A new spread that no redraw has taken in yet, as after a reading that closed no point.
  chart.ChartStore[kNewestRecord] = {10, 30, 20, 80, 25, 60, 1001};
  f.window->state().stats = UpdateChartStatistics(chart, 21, 45, '.');

  auto expected = [&] {
    QImage image(f.window->centralWidget()->size(), QImage::Format_RGB32);
    image.fill(f.window->palette().color(QPalette::Window));
    QPainterSurface surface(image);
    ChartDrawOptions options;
    int32_t cursor = 0;
    DrawChart(surface, chart, f.window->state().stats, options, cursor);
    return image.copy(19, 118, 364, 105);
  };
  auto shown = [&] {
    return f.window->centralWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(19, 118, 364, 105);
  };
  ASSERT_NE(shown(), expected()) << "the stale chart differs, or the test shows nothing";
  QExposeEvent expose(QRegion(f.window->rect()));
  QCoreApplication::sendEvent(f.window->windowHandle(), &expose);
  QCoreApplication::processEvents();
  EXPECT_EQ(shown(), expected());
}

TEST(MainWindowShutdown, ACancelledLogOffLeavesTheCloseQuestion) {
  ViewFixture f;
  QStringList asked;
  QTimer answer;
  answer.setInterval(20);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      asked << box->windowTitle() + "|" + box->text();
      box->button(QMessageBox::No)->click();
    }
  });
  answer.start();

  f.window->CommitSessionData();  // the session manager asks to save; the user then cancels
  f.window->close();
  EXPECT_EQ(asked, QStringList{"Warning!|Do you want to close?"});
  EXPECT_TRUE(f.window->isVisible());

  // The log-off that goes ahead ends with the session's quit: no question then.
  f.driver.calls.clear();
  QEvent quit(QEvent::Quit);
  QCoreApplication::sendEvent(qApp, &quit);
  QCoreApplication::processEvents();
  EXPECT_EQ(asked.size(), 1);
  EXPECT_FALSE(f.window->isVisible());
  EXPECT_EQ(f.driver.calls, (std::vector<std::string>{"close h=1", "close h=1"}));
}

namespace {

// Pixels of `widget`'s part of its parent's picture that differ from the window's background.
int InkIn(QWidget* widget) {
  QWidget* parent = widget->parentWidget();
  const QImage image = parent->grab().toImage().copy(widget->geometry());
  const QColor background = parent->palette().color(QPalette::Window);
  int ink = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      ink += image.pixelColor(x, y) != background;
  return ink;
}

}  // namespace

// The check item in "Chart update" shows a small line under the values; the values make room in
// their box, and the line stays whole in the small window without the chart.
TEST(MainWindowAirLine, TheItemShowsTheLineUnderTheValuesWhole) {
  ViewFixture f;
  f.Read(20, 50);
  auto* line = f.Find<QLabel>("airlinest");
  auto* values = f.Find<QLabel>("maindisplayst");
  auto* item = f.Find<QAction>("airlinemi");
  EXPECT_FALSE(line->isVisible());
  EXPECT_FALSE(item->isChecked());
  const QRect box = values->geometry();

  item->trigger();
  QCoreApplication::processEvents();
  EXPECT_TRUE(item->isChecked());
  EXPECT_TRUE(f.window->state().settings.DerivedValuesVisible);
  ASSERT_TRUE(line->isVisible());
  const char sep = f.window->state().decimal_separator;
  EXPECT_EQ(line->text().toStdString(), AirLineText(true, 20, 50, sep));
  EXPECT_NE(line->text().indexOf("9" + QString(sep) + "26 °C"), -1) << line->text().toStdString();
  ExpectShownWhole(line);
  ExpectShownWhole(values);
  EXPECT_EQ(line->geometry().bottom(), box.bottom()) << "nothing else in the window moves";
  EXPECT_LE(values->geometry().bottom(), line->geometry().top());
  EXPECT_GT(InkIn(line), 50) << "the text is drawn";

  f.Find<QAction>("chartvmi")->trigger();  // the small window
  QCoreApplication::processEvents();
  const int room = line->parentWidget()->width() - line->x();
  EXPECT_LE(QFontMetrics(line->font()).horizontalAdvance(line->text()), room);
  EXPECT_GE(QFontInfo(line->font()).pixelSize(), 7) << "still readable";
  f.Find<QAction>("chartvmi")->trigger();
  QCoreApplication::processEvents();

  item->trigger();
  QCoreApplication::processEvents();
  EXPECT_FALSE(line->isVisible());
  EXPECT_EQ(values->geometry(), box);
  EXPECT_FALSE(f.window->state().settings.DerivedValuesVisible);
}
