#pragma once

#include <sys/types.h>

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <string>

/// A private Xvfb display for the tests of this program, started with -displayfd so that tests
/// running side by side never share one.
class XDisplay {
 public:
  XDisplay() = default;
  ~XDisplay();
  /// Starts Xvfb and waits for it; false with the reason when it cannot be started.
  bool Start(std::string* why);
  const std::string& name() const { return name_; }  ///< ":N"

 private:
  pid_t pid_ = -1;
  std::string name_;
};

/// Why the tests cannot run on a display here; empty when one was started.
const std::string& NoDisplayReason();

/// Runs a program (xdotool, xprop, ...) on the test display while the Qt event loop goes on;
/// its standard output, or an empty string when it failed or did not end within 30 s.
QString RunX(const QString& program, const QStringList& args);

/// Processes Qt events until `done` is true or `timeout` passes.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20));
