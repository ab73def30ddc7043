#include "ui/history_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "core/fakes.h"
#include "storage/history_store.h"
#include "ui/main_window.h"

namespace {

// 2024-03-14 00:00 UTC; the test reads every time in UTC.
constexpr int64_t kDay = 1710374400;

struct HistoryFixture {
  ScopedTimeZone zone{"UTC"};
  TempDir dir;
  FakeDriver driver;
  FakeProbeCalls calls;
  FakeClock clock;  // 2024-03-14 10:15 UTC
  FakeLauncher launcher;
  FakeFolders folders{dir};
  std::string db_path = dir.path() + "/docs/Quarvenn/Tavrel/chart.temp/Tavrel-history.sqlite";
  MainWindow window{{&driver, &clock, &launcher, &folders, &calls}, {}};

  HistoryFixture() {
    // Minutes from 06:00 to 10:14 with none from 08:00 to 09:00: the probe was out.
    std::filesystem::create_directories(std::filesystem::path(db_path).parent_path());
    HistoryDb db;
    EXPECT_TRUE(db.Open(db_path, true).ok());
    std::vector<HistoryMinute> minutes;
    for (int64_t t = kDay + 6 * 3600; t < kDay + 10 * 3600 + 15 * 60; t += 60) {
      if (t >= kDay + 8 * 3600 && t < kDay + 9 * 3600) continue;
      minutes.push_back(HistoryMinute{"AB/12", t, 27, 21, 20, 22, 45, 44, 48});
    }
    EXPECT_TRUE(db.Write(minutes).ok());
    window.show();
    QCoreApplication::processEvents();
  }

  HistoryWindow* Open() {
    QAction* item = window.findChild<QAction*>("historymi");
    EXPECT_NE(item, nullptr);
    item->trigger();
    QCoreApplication::processEvents();
    return window.History();
  }
};

std::string Text(QWidget* parent, const char* name) {
  auto* label = parent->findChild<QLabel*>(name);
  return label ? label->text().toStdString() : "(missing " + std::string(name) + ")";
}

bool ColumnHas(const QImage& image, int x, int top, int bottom, QRgb colour) {
  for (int y = top; y < bottom; ++y)
    if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
  return false;
}

TEST(HistoryWindow, ShowsTheDayWithItsGapReadoutStatisticsAndExports) {
  HistoryFixture f;
  HistoryWindow* w = f.Open();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowTitle().toStdString(), "History - AB/12");
  EXPECT_TRUE(w->findChild<QPushButton*>("historyday")->isChecked());
  EXPECT_FALSE(w->findChild<QPushButton*>("historyforward")->isEnabled());
  // 195 minutes of 27 readings; 10:15 is now, so 6:00 to 10:15 less the hour out is 195 of 615.
  EXPECT_EQ(Text(w, "historystatistics"),
            "5265 readings, 31.7% of the time  -  Mean 21.00\u00B0  Min 20.00\u00B0  Max 22.00\u00B0   -   "
            "Mean 45.00%  Min 44.00%  Max 48.00%");

  HistoryPlot* plot = w->plot();
  const HistoryLayout& l = plot->layout();
  const QImage shown = plot->grab().toImage();
  auto x_at = [&](int hour, int minute) {
    return HistoryX(l, w->form().picture().range, kDay + hour * 3600 + minute * 60);
  };
  // Data at 07:00: bands and mean lines in the chart's colours.
  EXPECT_TRUE(ColumnHas(shown, x_at(7, 0), l.top, l.bottom, 0xFF0000));
  EXPECT_TRUE(ColumnHas(shown, x_at(7, 0), l.top, l.bottom, 0x0000FF));
  EXPECT_TRUE(ColumnHas(shown, x_at(7, 0), l.top, l.bottom, 0xFF8080));
  // The hour out is shaded, and no line crosses it.
  for (int x = x_at(8, 0) + 1; x < x_at(9, 0) - 1; ++x) {
    SCOPED_TRACE(x);
    EXPECT_EQ(shown.pixel(x, (l.top + l.bottom) / 2) & 0xFFFFFF, 0xE4E4E4u);
    EXPECT_FALSE(ColumnHas(shown, x, l.top, l.bottom, 0xFF0000));
    EXPECT_FALSE(ColumnHas(shown, x, l.top, l.bottom, 0x0000FF));
  }
  // The night before the first reading is a gap too; the future after 10:15 is left white.
  EXPECT_EQ(shown.pixel(x_at(3, 0), l.top + 5) & 0xFFFFFF, 0xE4E4E4u);
  EXPECT_EQ(shown.pixel(x_at(18, 0), l.top + 5) & 0xFFFFFF, 0xFFFFFFu);

  auto point_at = [&](int x) {
    const QPointF at(x, (l.top + l.bottom) / 2);
    QMouseEvent move(QEvent::MouseMove, at, plot->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(plot, &move);
  };
  point_at(x_at(7, 0) + 1);
  // A pixel spans about two minutes of the day.
  EXPECT_EQ(Text(w, "historyreadout").substr(0, 15), "2024-03-14 07:0");
  EXPECT_EQ(Text(w, "historyreadout").substr(16), "  21.00\u00B0 [20.00\u00B0 22.00\u00B0]  -  45.00% [44.00% 48.00%]");
  point_at(x_at(8, 30));
  EXPECT_EQ(Text(w, "historyreadout").substr(0, 14), "2024-03-14 08:");
  EXPECT_NE(Text(w, "historyreadout").find("no data"), std::string::npos);

  ASSERT_TRUE(w->ExportCsv(QString::fromStdString(f.dir / "day.csv")));
  const std::string csv = ReadWholeFile(f.dir / "day.csv");
  EXPECT_EQ(csv.substr(0, csv.find("\r\n", csv.find("\r\n") + 2) + 2),
            "time,serial,readings,temp_mean,temp_min,temp_max,humi_mean,humi_min,humi_max\r\n"
            "2024-03-14T06:00:00+00:00,AB/12,27,21.00,20.00,22.00,45.00,44.00,48.00\r\n");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 196);
  ASSERT_TRUE(w->SavePng(QString::fromStdString(f.dir / "day.png")));
  QImage png(QString::fromStdString(f.dir / "day.png"));
  EXPECT_EQ(png.size(), QSize(800, 360));
  EXPECT_EQ(png.pixel(x_at(8, 30), (l.top + l.bottom) / 2) & 0xFFFFFF, 0xE4E4E4u);

  // Back a day: nothing then; forward again; the year holds the day's hours.
  w->findChild<QPushButton*>("historyback")->click();
  EXPECT_EQ(w->form().picture().range.from, kDay - 86400);
  EXPECT_EQ(Text(w, "historystatistics"), "No readings in this range");
  EXPECT_TRUE(w->findChild<QPushButton*>("historyforward")->isEnabled());
  w->findChild<QPushButton*>("historyforward")->click();
  EXPECT_EQ(w->form().picture().range.from, kDay);
  w->findChild<QPushButton*>("historyyear")->click();
  EXPECT_EQ(w->form().picture().range.step, 3600);
  EXPECT_EQ(w->form().picture().rows.size(), 4u);
  EXPECT_EQ(w->form().SuggestedFileName(".csv"), "AB-12_year_2024-01-01.csv");
}

TEST(HistoryWindow, ADatabaseThatIsNoSqliteFileSaysSoInTheWindow) {
  HistoryFixture f;
  for (const char* end : {"", "-wal", "-shm"})
    std::filesystem::remove(f.db_path + end);
  WriteWholeFile(f.db_path, "not a database at all, but long enough to have a header of its own......");
  HistoryWindow* w = f.Open();
  ASSERT_NE(w, nullptr);
  EXPECT_NE(Text(w, "historystatistics").find("no SQLite database"), std::string::npos) << Text(w, "historystatistics");
}

}  // namespace
