#pragma once

#include <string>
#include <vector>

/// Starting other programs, as the logic needs it. The platform layer implements it; tests record
/// the calls.
class Launcher {
 public:
  virtual ~Launcher() = default;
  /// `program` with an argument list, no shell in between, without waiting; false when it could
  /// not be started (a missing file included).
  virtual bool StartProgram(const std::string& program, const std::vector<std::string>& args) = 0;
  /// Windows only: a command line as the system takes it, without waiting.
  virtual bool StartCommandLine(const std::string& command_line) = 0;
  /// Windows only: the same with the started program's window hidden. Where a launcher cannot
  /// hide it, the window shows.
  virtual bool StartHiddenCommandLine(const std::string& command_line) { return StartCommandLine(command_line); }
  /// A folder, file or web address opened with the desktop's opener.
  virtual bool OpenWithDesktop(const std::string& target) = 0;
};
