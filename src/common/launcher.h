#pragma once

#include <string>
#include <vector>

#include "common/file_result.h"

/// How a system opens something for the user: a command line to start (as it stands, its window
/// hidden or not), or, when that is empty, `target` handed to the desktop's opener.
struct Opening {
  std::string command_line;
  bool hidden = false;
  std::string target;
};

/// Starting other programs, as the logic needs it. The platform layer implements it; tests record
/// the calls.
class Launcher {
 public:
  virtual ~Launcher() = default;
  /// `program` with an argument list, no shell in between, without waiting; a failure (a missing
  /// file included) says why it could not be started.
  virtual FileResult StartProgram(const std::string& program, const std::vector<std::string>& args) = 0;
  /// Windows only: a command line as the system takes it, without waiting.
  virtual FileResult StartCommandLine(const std::string& command_line) = 0;
  /// Windows only: the same with the started program's window hidden. Where a launcher cannot
  /// hide it, the window shows.
  virtual FileResult StartHiddenCommandLine(const std::string& command_line) { return StartCommandLine(command_line); }
  /// True where a user's script starts through its command line (Windows: cmd runs a .bat), false
  /// where the file itself starts with an argument list.
  virtual bool StartsScriptsByCommandLine() const = 0;
  /// A folder, file or web address opened with the desktop's opener; fails when none could be
  /// started.
  virtual FileResult OpenWithDesktop(const std::string& target) = 0;
  /// An opening as the system names it. A started command line is not looked at afterwards; one
  /// that could not be started is a failure.
  FileResult Open(const Opening& opening) {
    if (opening.command_line.empty()) return OpenWithDesktop(opening.target);
    const FileResult started =
        opening.hidden ? StartHiddenCommandLine(opening.command_line) : StartCommandLine(opening.command_line);
    if (!started) return AtPath({false, started.error, "could not be started"}, opening.target);
    return AtPath({}, opening.target);
  }
};
