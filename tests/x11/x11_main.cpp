// The window tests on a real X display: a private Xvfb, the windows on the xcb platform, and the
// pointer moved by xdotool as a person would move it.
#include <gmock/gmock.h>

#include <QApplication>
#include <cstdlib>
#include <cstring>

#include "x11/x_display.h"

namespace {
std::string no_display_reason;
}

const std::string& NoDisplayReason() {
  return no_display_reason;
}

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i)
    listing = listing || std::strncmp(argv[i], "--gtest_list", 12) == 0;
  XDisplay display;
  if (listing) {
    no_display_reason = "listing only";
  } else if (display.Start(&no_display_reason)) {
    setenv("DISPLAY", display.name().c_str(), 1);
  }
  qputenv("QT_QPA_PLATFORM", no_display_reason.empty() ? "xcb" : "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
