#pragma once

#include <gtest/gtest.h>

#include <QWidget>
#include <QWindow>
#include <filesystem>
#include <memory>

#include "core/fakes.h"
#include "ui/main_window.h"
#include "x11/x_display.h"

/// Skips, saying why, where no X server could be started.
class OnXDisplay : public testing::Test {
 protected:
  void SetUp() override {
    if (!NoDisplayReason().empty()) GTEST_SKIP() << "no X display for the window tests: " << NoDisplayReason();
  }
};

/// The main window with a fake probe, on the screen at a known place.
struct XWindowFixture {
  TempDir dir;
  FakeDriver driver;
  FakeProbeCalls calls;
  FakeClock clock;
  FakeLauncher launcher;
  FakeFolders folders{dir};
  std::unique_ptr<MainWindow> window;

  explicit XWindowFixture(const std::string& ini = "[Configuration]\nHttpPort=0\nReadSaveChart=0\n") {
    const std::string config = dir.path() + "/config/Quarvenn/Tavrel";
    std::filesystem::create_directories(config);
    WriteWholeFile(config + "/Tavrel.ini", ini);
    window = std::make_unique<MainWindow>(MainWindow::Services{&driver, &clock, &launcher, &folders, &calls},
                                          std::vector<std::string>{});
    window->move(200, 150);
    window->Launch();
    EXPECT_TRUE(WaitUntil([this] {
      return window->windowHandle() && window->windowHandle()->isExposed() && window->windowTitle().contains("by");
    })) << "the window is on the screen and started";
  }
  ~XWindowFixture() { window->EndWithoutQuestion(); }

  void Read(float temp, float humi) {
    driver.raw_temp = temp;
    driver.raw_humi = humi;
    clock.tick += 2003;
    window->reader().Timer1Timer();
  }
  template <typename T>
  T* Find(const char* name) {
    T* w = window->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  /// A point of the client area on the screen.
  QPoint Screen(QPoint client) const { return window->centralWidget()->mapToGlobal(client); }
};

/// Moves the pointer as xdotool does: the X server sends the enter, leave and motion events.
inline void MovePointer(QPoint screen) {
  RunX("xdotool", {"mousemove", "--sync", QString::number(screen.x()), QString::number(screen.y())});
}

/// The title the X server holds for a window (what a taskbar or window list shows).
inline QString XTitle(const QWidget* w) {
  QString out = RunX("xprop", {"-id", QString::number(w->winId()), "-notype", "_NET_WM_NAME"}).trimmed();
  const int quote = out.indexOf('"');
  if (quote < 0 || !out.endsWith('"')) return out;
  return out.mid(quote + 1, out.size() - quote - 2);
}
