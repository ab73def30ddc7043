#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>

#include "e2e/program_runner.h"
#include "ui/alarm_window.h"
#include "ui/http_form.h"
#include "ui/probe_info_window.h"
#include "x11/x11_fixture.h"

namespace {

using TitlesOnX = OnXDisplay;

}  // namespace

// The taskbar shows the main window's title: it carries the values; every other window keeps its
// caption exactly.
TEST_F(TitlesOnX, TheMainWindowCarriesTheValuesAndTheOthersTheirCaptions) {
  XWindowFixture f("[Configuration]\nHttpPort=" + std::to_string(FreePort()) + "\nReadSaveChart=0\n");
  f.Read(21.5f, 45.25f);
  const QString values = QString::fromUtf8("21.50° / 45.25% - Tavrel readout by Quarvenn");
  EXPECT_TRUE(WaitUntil([&] { return XTitle(f.window.get()) == values; })) << XTitle(f.window.get()).toStdString();
  f.Read(-3.5f, 100);
  const QString next = QString::fromUtf8("-3.50° / 100.00% - Tavrel readout by Quarvenn");
  EXPECT_TRUE(WaitUntil([&] { return XTitle(f.window.get()) == next; })) << XTitle(f.window.get()).toStdString();

  struct Window {
    const char* item;
    QWidget* window;
    const char* caption;
  };
  const Window windows[] = {
      {"alarmenami", f.window->findChild<AlarmWindow*>(), "Temperature and Humidity alarm"},
      {"MenuItem13", f.window->findChild<ProbeInfoWindow*>(), "Probe information"},
      {"MenuItem25", f.window->HttpForm(), "HTTP server log"},
  };
  for (const Window& w : windows) {
    ASSERT_NE(w.window, nullptr) << w.item;
    f.Find<QAction>(w.item)->trigger();
    EXPECT_TRUE(WaitUntil([&] { return w.window->windowHandle() && w.window->windowHandle()->isExposed(); }));
    EXPECT_TRUE(WaitUntil([&] { return XTitle(w.window) == w.caption; }))
        << w.item << ": \"" << XTitle(w.window).toStdString() << "\"";
    w.window->close();
  }

  // The close question, read while it waits for its answer.
  QString question;
  QTimer answer;
  answer.setInterval(50);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->windowHandle() || !box->windowHandle()->isExposed()) return;
    answer.stop();
    WaitUntil([&] { return XTitle(box) == "Warning!"; });
    question = XTitle(box);
    box->button(QMessageBox::No)->click();
  });
  answer.start();
  f.window->close();
  EXPECT_EQ(question.toStdString(), "Warning!");
}

namespace {

// Pixels of `label` as the screen shows it that differ from its top-left corner (the background).
int InkPixels(QLabel* label) {
  const QImage image = label->grab().toImage();
  const QRgb background = image.pixel(0, 0);
  int ink = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x)
      ink += image.pixel(x, y) != background;
  }
  return ink;
}

}  // namespace

// While the probe is lost no value stands in the title as if current, both indicators draw the
// no-data mark and the probe line says since when; the next good reading puts the values back.
TEST_F(TitlesOnX, ALostProbeTakesTheValuesOutOfTheTitleUntilItAnswers) {
  XWindowFixture f("[Configuration]\nHttpPort=0\nReadSaveChart=0\nProbeLostSeconds=7\n");
  f.Read(21.5f, 45.25f);
  const QString values = QString::fromUtf8("21.50° / 45.25% - Tavrel readout by Quarvenn");
  ASSERT_TRUE(WaitUntil([&] { return XTitle(f.window.get()) == values; })) << XTitle(f.window.get()).toStdString();
  auto* temp = f.Find<QLabel>("tempalarmst");
  auto* humi = f.Find<QLabel>("humialarmst");
  const QImage before = temp->grab().toImage();

  f.driver.read_result = 0;
  testing::internal::CaptureStderr();
  for (int i = 0; i < 4; ++i)
    f.Read(21.5f, 45.25f);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(WaitUntil([&] { return XTitle(f.window.get()) == "-- / -- - Tavrel readout by Quarvenn"; }))
      << XTitle(f.window.get()).toStdString();
  EXPECT_EQ(temp->text(), QString::fromUtf8(kNoDataSymbol));
  EXPECT_EQ(humi->text(), QString::fromUtf8(kNoDataSymbol));
  EXPECT_GT(InkPixels(temp), 10) << "the mark is drawn";
  EXPECT_GT(InkPixels(humi), 10);
  EXPECT_NE(temp->grab().toImage(), before);
  EXPECT_EQ(f.Find<QLabel>("StaticText2")->text().toStdString(), "AB/12 : probe lost since 2024.03.14 10:15:00");

  f.driver.read_result = 1;
  testing::internal::CaptureStderr();
  f.Read(22.5f, 45.25f);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(WaitUntil([&] {
    return XTitle(f.window.get()) == QString::fromUtf8("22.50° / 45.25% - Tavrel readout by Quarvenn");
  })) << XTitle(f.window.get()).toStdString();
  EXPECT_NE(temp->text(), QString::fromUtf8(kNoDataSymbol));
  EXPECT_EQ(f.Find<QLabel>("StaticText2")->text().toStdString(), "AB/12 :  - ");
}
