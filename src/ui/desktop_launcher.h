#pragma once

#include <string>

#include "platform/platform.h"

/// The system's launcher, whose desktop opener is Qt's: it knows the desktop the program runs on.
class DesktopLauncher : public platform::SystemLauncher {
 public:
  FileResult OpenWithDesktop(const std::string& target) override;
};
