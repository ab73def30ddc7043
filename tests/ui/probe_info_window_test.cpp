/*
 * Drives a probe information dialog through its child widgets, looked up by object name, and
 * compares labels, fields and geometry with exact expected values. A fixture owns the probe data,
 * the settings and the callbacks the window is built on, so a test can change one of them and
 * watch what the window does next. Opening fills the fields from the settings, saving stores the
 * edited texts and writes the file, and a signal carries the new probe line only when the write
 * succeeds. The layout tests measure the widgets after show(), with short texts, wide fonts and a
 * text no screen can hold.
 */
#include "ui/probe_info_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <optional>

#include "support/test_support.h"

namespace {

// Widgets cannot exist without a QApplication, so the first caller makes one and later callers
// find it. It is left undeleted so that it lasts for every test in the process.
void EnsureApp() {
  if (QApplication::instance()) return;
  // Must come before the constructor, which picks the platform plugin from this variable.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication keeps a reference to argc and uses argv for its whole life, so these are static
  // rather than locals.
  static int argc = 1;
  static char name[] = "probe_info_window_test";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

// Each test gets its own directory, settings and window. The callbacks capture this and read the
// members when called, so a test may change separator or settings_file after the window has been
// built.
class ProbeInfoWindowTest : public testing::Test {
 protected:
  ProbeInfoWindowTest() {
    EnsureApp();
    probe.handle = 1;
    probe.serial = "12/345";
    probe.cal_date = "2013-01-02";
    probe.driver_version = "1.0.4";
    // Not exactly representable as a float: it is shown as 1,0200 with four decimals but saved as
    // 1,01999998092651.
    settings.TempMul = 1.02f;
    settings.HumiMul = 1;
    settings.CalInfo = "checked";
    settings.ProbeName = "Lab";
    settings.ProbeDescription = "Nord\xC3\xA9";  // UTF-8 off Windows
    settings.HttpPort = 8080;
    services.decimal_separator = [this] { return separator; };
    services.settings_file = [this] { return settings_file; };
    services.show_message = [this](const QString& text) { messages << text; };
    settings_file = dir / "Tavrel.ini";
    // Built last, when the probe, the settings and the callbacks hold their values.
    window = std::make_unique<ProbeInfoWindow>(probe, settings, services);
  }
  // The search covers nested children too. A child that is absent or of another type fails the
  // test under the name that was looked for.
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
  ProbeInfoWindow::Services services;
  // Declared last and therefore destroyed first, while the settings and the members used by the
  // callbacks still exist.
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
  // The second show() refills the fields from the settings, which still hold "Lab" because nothing
  // was saved.
  window->show();
  EXPECT_EQ(Find<QLineEdit>("LabeledEdit1")->text(), "Lab");
}

// The columns take the room their texts need in the font the system gives: under Wine the fixed
// face falls back to a wider proportional one. A text that fits the screen is shown whole, and
// nothing runs into anything else.
TEST_F(ProbeInfoWindowTest, TextsThatFitTheScreenAreShownWhole) {
  // What Wine gives for the fixed face it lacks: lines with a leading, advances of fractional width.
  QFont wine_fallback("DejaVu Math TeX Gyre");
  wine_fallback.setPixelSize(13);
  QFont wide("DejaVu Serif");
  wide.setPixelSize(17);
  struct Case {
    const char* name;
    std::optional<QFont> font;  ///< none: the window's own
    std::string usb_version;
    // True when the label must hold the full text and need no tooltip; false when the label
    // shortens it and the tooltip carries the rest.
    bool whole;
  };
  const Case cases[] = {
      {"the simulated driver's texts", std::nullopt, "USB 2.0 full speed", true},
      {"Wine's fallback face", wine_fallback, "USB 2.0 full speed", true},
      {"a wide proportional face", wide, "USB 2.0 full speed", true},
      {"a text wider than the screen", std::nullopt, std::string(400, 'w'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    probe.driver_version = "TavrelSim driver 1.4.2";
    probe.variant = "TH-Sim room climate";
    probe.usb_version = c.usb_version;
    // A new window for every case, so no font or column width is carried over from the case
    // before.
    window = std::make_unique<ProbeInfoWindow>(probe, settings, services);
    QLabel* columns[] = {Find<QLabel>("prbl"), Find<QLabel>("prbcalinfol")};
    // Set before show(), so that the layout being measured is the one made for this font.
    if (c.font) {
      for (QLabel* label : columns)
        label->setFont(*c.font);
    }
    window->show();
    const QString usb = "USB port version: " + QString::fromStdString(c.usb_version);
    // The two checks are opposites: a line is either complete in the label or complete in the
    // tooltip. The 400 letters must leave the label, yet the driver line beside them has to
    // survive uncut.
    EXPECT_EQ(columns[0]->text().contains(usb), c.whole) << columns[0]->text().toStdString();
    EXPECT_EQ(columns[0]->toolTip().contains(usb), !c.whole);
    EXPECT_TRUE(columns[0]->text().contains("Driver version:   TavrelSim driver 1.4.2"));
    EXPECT_TRUE(columns[1]->text().endsWith("\nchecked")) << columns[1]->text().toStdString();
    EXPECT_EQ(columns[1]->toolTip(), QString());
    for (QLabel* label : columns) {
      // Without a word wrap flag the text breaks only at its own newlines, so the empty rectangle
      // still yields the full size the text needs.
      const QSize needed =
          QFontMetrics(label->font()).boundingRect(QRect(), Qt::AlignLeft | Qt::AlignTop, label->text()).size();
      EXPECT_TRUE(label->contentsRect().width() >= needed.width() && label->contentsRect().height() >= needed.height())
          << label->objectName().toStdString() << " is smaller than its text";
    }
    // Every control inside the window, none on another.
    const QList<QWidget*> controls = window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // geometry() is relative to the parent. Direct children share the window's coordinates and can
    // be compared; widgets inside the group box could not.
    for (QWidget* a : controls) {
      EXPECT_TRUE(window->rect().contains(a->geometry())) << a->objectName().toStdString();
      for (QWidget* b : controls) {
        if (a == b) continue;
        EXPECT_FALSE(a->geometry().intersects(b->geometry()))
            << a->objectName().toStdString() << " on " << b->objectName().toStdString();
      }
    }
    EXPECT_LE(window->frameGeometry().width(), window->screen()->availableGeometry().width());
  }
}

// The fixture's own texts are short enough that the columns must not grow or push the controls
// below and beside them.
TEST_F(ProbeInfoWindowTest, ShortTextsKeepTheDesignedLayout) {
  window->show();
  EXPECT_EQ(window->size(), QSize(513, 305));
  EXPECT_EQ(Find<QLabel>("prbl")->pos(), QPoint(22, 27));
  EXPECT_EQ(Find<QLabel>("prbcalinfol")->pos(), QPoint(280, 27));
  EXPECT_EQ(Find<QLabel>("prbcalinfol")->width(), 208);
  EXPECT_EQ(Find<QLineEdit>("LabeledEdit1")->geometry(), QRect(24, 168, 352, 21));
  EXPECT_EQ(Find<QPushButton>("Button2")->geometry(), QRect(304, 256, 120, 25));
}

// The spin box clamps 0 to its minimum of 1. Filling the field must not write that 1 back, or
// merely looking at the window would change the port.
TEST_F(ProbeInfoWindowTest, OpeningDoesNotChangeAPortOutsideTheFieldsRange) {
  settings.HttpPort = 0;
  window->show();
  EXPECT_EQ(Find<QSpinBox>("webportu")->value(), 1);
  EXPECT_EQ(settings.HttpPort, 0);
}

TEST_F(ProbeInfoWindowTest, SaveWritesAndUpdatesTheProbeLine) {
  QSignalSpy line(window.get(), &ProbeInfoWindow::probeLineChanged);
  window->show();
  // keyClicks() types into what is already there, so without clear() the name would still contain
  // "Lab".
  Find<QLineEdit>("LabeledEdit1")->clear();
  QTest::keyClicks(Find<QLineEdit>("LabeledEdit1"), "Cellar");
  Find<QLineEdit>("LabeledEdit2")->setText("Shelf 2");
  QTest::mouseClick(Find<QPushButton>("Button1"), Qt::LeftButton);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(messages.isEmpty());
  // Fatal on failure, because the next line reads the first recorded signal.
  ASSERT_EQ(line.count(), 1);
  EXPECT_EQ(line.at(0).at(0).toString(), "Probe: 12/345 - 2013-01-02 : Cellar - Shelf 2");
  EXPECT_EQ(settings.ProbeName, "Cellar");
  // The float 1.02 widened to a double and written with 15 significant digits. The decimal comma
  // matches the fixture's separator, and the serial number prefixes the key.
  EXPECT_NE(ReadWholeFile(settings_file).find("12/345TempMul=1,01999998092651"), std::string::npos)
      << ReadWholeFile(settings_file);
}

TEST_F(ProbeInfoWindowTest, FailedSaveShowsTheReasonAndThePath) {
  WriteWholeFile(dir / "plain", "x");
  // "plain" is a regular file, so no file can be created beneath it and the write must fail.
  settings_file = dir / "plain/Tavrel.ini";
  QSignalSpy line(window.get(), &ProbeInfoWindow::probeLineChanged);
  window->show();
  Find<QLineEdit>("LabeledEdit1")->setText("Cellar");
  QTest::mouseClick(Find<QPushButton>("Button1"), Qt::LeftButton);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith("Error in file operation REWRITE: ")) << messages[0].toStdString();
  EXPECT_TRUE(messages[0].endsWith("\n" + QString::fromStdString(settings_file)));
  EXPECT_EQ(line.count(), 0);
  // The edit reaches the settings in memory even though the file could not be written; only the
  // signal is held back.
  EXPECT_EQ(settings.ProbeName, "Cellar");
}

}  // namespace
