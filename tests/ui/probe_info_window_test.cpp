#include "ui/probe_info_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include "support/test_support.h"

namespace {

void EnsureApp() {
  if (QApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "probe_info_window_test";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

class ProbeInfoWindowTest : public testing::Test {
 protected:
  ProbeInfoWindowTest() {
    EnsureApp();
    probe.handle = 1;
    probe.serial = "12/345";
    probe.cal_date = "2013-01-02";
    probe.driver_version = "1.0.4";
    settings.TempMul = 1.02f;
    settings.HumiMul = 1;
    settings.CalInfo = "checked";
    settings.ProbeName = "Lab";
    settings.ProbeDescription = "Nord\xC3\xA9";  // UTF-8 off Windows
    settings.HttpPort = 8080;
    ProbeInfoWindow::Services services;
    services.decimal_separator = [this] { return separator; };
    services.settings_file = [this] { return settings_file; };
    services.show_message = [this](const QString& text) { messages << text; };
    settings_file = dir / "Tavrel.ini";
    window = std::make_unique<ProbeInfoWindow>(probe, settings, services);
  }
  template <typename T>
  T* Find(const char* name) {
    T* w = window->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  TempDir dir;
  ProbeIdentity probe;
  Settings settings;
  char separator = ',';
  std::string settings_file;
  QStringList messages;
  std::unique_ptr<ProbeInfoWindow> window;
};

TEST_F(ProbeInfoWindowTest, ShowFillsEverythingAfresh) {
  EXPECT_EQ(window->objectName(), "ProbeInfof");
  EXPECT_EQ(window->windowTitle(), "Probe information");
  EXPECT_EQ(window->geometry(), QRect(475, 230, 513, 305));
  EXPECT_TRUE(Find<QPushButton>("Button2")->isDefault());
  EXPECT_EQ(Find<QGroupBox>("GroupBox1")->title(), " HTTP port ");
  EXPECT_EQ(Find<QLabel>("prbl")->font().family(), "DejaVu Sans Mono");

  window->show();
  EXPECT_EQ(window->focusWidget(), Find<QPushButton>("Button2"));
  EXPECT_TRUE(Find<QLabel>("prbl")->text().startsWith("Probe handle:   1\nSerial number:    12/345\n"));
  EXPECT_EQ(Find<QLabel>("prbcalinfol")->text(),
            "Probe calibration\nTemp. offset:  0,0000\nTemp. multi.:  1,0200\nHumi. offset:  0,0000\n"
            "Humi. multi.:  1,0000\n\nchecked");
  EXPECT_EQ(Find<QLineEdit>("LabeledEdit1")->text(), "Lab");
  EXPECT_EQ(Find<QLineEdit>("LabeledEdit2")->text(), QString::fromUtf8("Nord\xC3\xA9"));
  EXPECT_EQ(Find<QSpinBox>("webportu")->value(), 8080);

  // Unsaved edits are gone after closing and reopening; a port change is already in memory.
  Find<QLineEdit>("LabeledEdit1")->setText("typed");
  Find<QSpinBox>("webportu")->setValue(8181);
  QTest::mouseClick(Find<QPushButton>("Button2"), Qt::LeftButton);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(settings.HttpPort, 8181);
  EXPECT_EQ(settings.ProbeName, "Lab");
  window->show();
  EXPECT_EQ(Find<QLineEdit>("LabeledEdit1")->text(), "Lab");
}

TEST_F(ProbeInfoWindowTest, OpeningDoesNotChangeAPortOutsideTheFieldsRange) {
  settings.HttpPort = 0;
  window->show();
  EXPECT_EQ(Find<QSpinBox>("webportu")->value(), 1);
  EXPECT_EQ(settings.HttpPort, 0);
}

TEST_F(ProbeInfoWindowTest, SaveWritesAndUpdatesTheProbeLine) {
  QSignalSpy line(window.get(), &ProbeInfoWindow::probeLineChanged);
  window->show();
  Find<QLineEdit>("LabeledEdit1")->clear();
  QTest::keyClicks(Find<QLineEdit>("LabeledEdit1"), "Cellar");
  Find<QLineEdit>("LabeledEdit2")->setText("Shelf 2");
  QTest::mouseClick(Find<QPushButton>("Button1"), Qt::LeftButton);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(messages.isEmpty());
  ASSERT_EQ(line.count(), 1);
  EXPECT_EQ(line.at(0).at(0).toString(), "Probe: 12/345 - 2013-01-02 : Cellar - Shelf 2");
  EXPECT_EQ(settings.ProbeName, "Cellar");
  EXPECT_NE(ReadWholeFile(settings_file).find("12/345TempMul=1,01999998092651"), std::string::npos)
      << ReadWholeFile(settings_file);
}

TEST_F(ProbeInfoWindowTest, FailedSaveShowsTheReasonAndThePath) {
  WriteWholeFile(dir / "plain", "x");
  settings_file = dir / "plain/Tavrel.ini";
  QSignalSpy line(window.get(), &ProbeInfoWindow::probeLineChanged);
  window->show();
  Find<QLineEdit>("LabeledEdit1")->setText("Cellar");
  QTest::mouseClick(Find<QPushButton>("Button1"), Qt::LeftButton);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith("Error in file operation REWRITE: ")) << messages[0].toStdString();
  EXPECT_TRUE(messages[0].endsWith("\n" + QString::fromStdString(settings_file)));
  EXPECT_EQ(line.count(), 0);
  EXPECT_EQ(settings.ProbeName, "Cellar");
}

}  // namespace
