#include "ui/alarm_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <functional>

namespace {

void EnsureApp() {
  if (QApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "alarm_window_test";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

class AlarmWindowTest : public testing::Test {
 protected:
  AlarmWindowTest() {
    EnsureApp();
    settings.AlarmTempEnabled = true;
    settings.AlarmHumiEnabled = false;
    settings.AlarmTempHigh = 35.1f;
    settings.AlarmTempLow = -5.0f;
    settings.AlarmHumiHigh = 80.0f;
    settings.AlarmHumiLow = 20.5f;
    window = std::make_unique<AlarmWindow>(settings);
  }
  template <typename T>
  T* Find(const char* name) {
    T* w = window->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QDoubleSpinBox* Field(const char* name) { return Find<QDoubleSpinBox>(name); }

  Settings settings;
  std::unique_ptr<AlarmWindow> window;
};

TEST_F(AlarmWindowTest, WindowAndControls) {
  EXPECT_EQ(window->objectName(), "Alarmf");
  EXPECT_EQ(window->windowTitle(), "Temperature and Humidity alarm");
  EXPECT_FALSE(window->isModal());
  EXPECT_EQ(window->geometry(), QRect(574, 214, 301, 274));
  for (const char* name : {"temphis", "templos", "humihis", "humilos"}) {
    QDoubleSpinBox* f = Field(name);
    EXPECT_EQ(f->decimals(), 1);
    EXPECT_EQ(f->singleStep(), 1.0);
    EXPECT_EQ(f->minimum(), -100.0);
    EXPECT_EQ(f->maximum(), 100.0);
  }
  EXPECT_EQ(Field("temphis")->geometry(), QRect(42, 96, 70, 21));
  EXPECT_EQ(Field("humilos")->geometry(), QRect(176, 144, 66, 21));
  EXPECT_EQ(Field("temphis")->toolTip(), "set temperature alarm high");
  EXPECT_EQ(Field("humilos")->statusTip(), "set humidity alarm low");
  EXPECT_EQ(Find<QCheckBox>("tempalcb")->text(), "&Enabled");
  EXPECT_EQ(Find<QCheckBox>("humialcb")->toolTip(), "enable humidity alarm");
  EXPECT_TRUE(Find<QPushButton>("cancelb")->isDefault());
  EXPECT_EQ(Find<QPushButton>("okb")->text(), "&OK");
  EXPECT_EQ(Find<QStatusBar>("StatusBar1")->currentMessage(), " Remeber to save configuration in File menu...");
}

TEST_F(AlarmWindowTest, ShowLoadsSettingsAndOkStoresThem) {
  QSignalSpy visibility(window.get(), &AlarmWindow::visibilityChanged);
  window->show();
  EXPECT_EQ(visibility.count(), 1);
  EXPECT_DOUBLE_EQ(Field("temphis")->value(), 35.1);
  EXPECT_DOUBLE_EQ(Field("templos")->value(), -5.0);
  EXPECT_DOUBLE_EQ(Field("humihis")->value(), 80.0);
  EXPECT_DOUBLE_EQ(Field("humilos")->value(), 20.5);
  EXPECT_TRUE(Find<QCheckBox>("tempalcb")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>("humialcb")->isChecked());
  EXPECT_EQ(window->focusWidget(), Find<QPushButton>("cancelb"));

  // High below low is stored as it is.
  Field("temphis")->setValue(10.0);
  Field("templos")->setValue(30.3);
  Field("humihis")->setValue(-100.0);
  QTest::mouseClick(Find<QCheckBox>("humialcb"), Qt::LeftButton);
  AlarmWindow::Thresholds entered = window->EnteredThresholds();
  EXPECT_DOUBLE_EQ(entered.temp_high, 10.0);
  EXPECT_DOUBLE_EQ(entered.temp_low, 30.3);
  EXPECT_EQ(settings.AlarmTempHigh, 35.1f);  // nothing stored before OK

  QTest::mouseClick(Find<QPushButton>("okb"), Qt::LeftButton);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(visibility.count(), 2);
  EXPECT_FALSE(visibility.last().at(0).toBool());
  EXPECT_EQ(settings.AlarmTempHigh, 10.0f);
  EXPECT_EQ(settings.AlarmTempLow, 30.3f);
  EXPECT_EQ(settings.AlarmHumiHigh, -100.0f);
  EXPECT_EQ(settings.AlarmHumiLow, 20.5f);
  EXPECT_TRUE(settings.AlarmTempEnabled);
  EXPECT_TRUE(settings.AlarmHumiEnabled);
}

TEST_F(AlarmWindowTest, EveryWayButOkLeavesSettingsAndTheNextShowReloads) {
  const std::pair<const char*, std::function<void(AlarmWindow&)>> ways[] = {
      {"cancel button",
       [](AlarmWindow& w) { QTest::mouseClick(w.findChild<QPushButton*>("cancelb"), Qt::LeftButton); }},
      {"escape", [](AlarmWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
      {"close button", [](AlarmWindow& w) { w.close(); }},
      // Enter on a number field goes to the default button, which is Cancel.
      {"enter in a field",
       [](AlarmWindow& w) { QTest::keyClick(w.findChild<QDoubleSpinBox*>("temphis"), Qt::Key_Return); }},
  };
  for (const auto& [name, dismiss] : ways) {
    SCOPED_TRACE(name);
    const Settings before = settings;
    window->show();
    Field("temphis")->setValue(99.0);
    Field("humilos")->setValue(-99.0);
    Find<QCheckBox>("tempalcb")->setChecked(false);
    dismiss(*window);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(settings.AlarmTempHigh, before.AlarmTempHigh);
    EXPECT_EQ(settings.AlarmHumiLow, before.AlarmHumiLow);
    EXPECT_EQ(settings.AlarmTempEnabled, before.AlarmTempEnabled);
    window->show();
    EXPECT_DOUBLE_EQ(Field("temphis")->value(), 35.1);
    EXPECT_TRUE(Find<QCheckBox>("tempalcb")->isChecked());
    window->hide();
  }
}

TEST_F(AlarmWindowTest, HintsShowInTheStatusBar) {
  window->show();
  QStatusBar* bar = Find<QStatusBar>("StatusBar1");
  QStatusTipEvent tip("set humidity alarm high");
  QApplication::sendEvent(Field("humihis"), &tip);
  EXPECT_EQ(bar->currentMessage(), "set humidity alarm high");
  QStatusTipEvent none{QString()};
  QApplication::sendEvent(Field("humihis"), &none);
  EXPECT_EQ(bar->currentMessage(), " Remeber to save configuration in File menu...");
}

}  // namespace
