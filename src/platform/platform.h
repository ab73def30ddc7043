#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/clock.h"

// Operating-system services behind one header; posix/ and win/ implement it.
namespace platform {

/// The monotonic tick and the local wall clock of this machine.
class SystemClock : public Clock {
 public:
  uint64_t TickMs() const override;
  LocalDateTime Now() const override;
};

/// "\" on Windows, "/" elsewhere.
char PathDelimiter();

/// The user's application-data folder (CSIDL_APPDATA; $XDG_CONFIG_HOME or ~/.config), no
/// trailing delimiter; empty when it cannot be named.
std::string AppDataFolder();

/// The user's documents folder (CSIDL_PERSONAL; the XDG documents folder or ~/Documents).
std::string DocumentsFolder();

/// The folder of the running program, with a trailing delimiter.
std::string ExecutableFolder();

/// Creates `path` with its missing parents; true when it exists as a folder afterwards.
bool CreateFolders(const std::string& path);

bool FileExists(const std::string& path);    ///< a regular file (or anything but a folder)
bool FolderExists(const std::string& path);

/// The code of the last failed call of this thread (errno / GetLastError).
int LastErrorCode();

/// The system's message text for an error code.
std::string SystemErrorText(int code);

/// Outcome of a file operation: `error` is the system's code when `ok` is false.
struct FileResult {
  bool ok = true;
  int error = 0;
};

/// Writes `bytes` to a temporary file in the folder of `path`, flushes it to disk and renames it
/// over `path`, so that `path` holds either its old or its new content, never a part.
FileResult WriteFileAtomic(const std::string& path, const std::string& bytes);

/// Reads a whole file. Fails with the system's code when it cannot be opened.
FileResult ReadFile(const std::string& path, std::string* bytes, size_t max_bytes = SIZE_MAX);

/// Starts `program` with `args` as its argument list (no shell in between) without waiting. The
/// child is reaped by the system, never left as a zombie. False when it could not be started.
bool StartProgram(const std::string& program, const std::vector<std::string>& args);

/// Windows only: starts a command line as CreateProcess takes it, without waiting. Elsewhere false.
bool StartCommandLine(const std::string& command_line, bool show_window);

/// Opens a folder, file or web address with the desktop's opener.
bool OpenWithDesktop(const std::string& target);

/// A loaded shared library, or null with the loader's reason in `error`.
void* OpenLibrary(const std::string& path, std::string* error);
void* LibrarySymbol(void* library, const char* name, std::string* error);
void CloseLibrary(void* library);

/// The platform's file name of the probe driver library.
std::string DriverLibraryName();

/// Where the probe driver is looked for when TAVREL_DRIVER is not set: beside the executable,
/// then the plain name for the loader's own search path.
std::vector<std::string> DriverLibraryCandidates();

/// The value of an environment variable, empty when unset.
std::string GetEnv(const char* name);

/// The HTTP port used when the configuration names none: 80 on Windows, 8080 elsewhere (ports
/// below 1024 need privileges there).
int DefaultHttpPort();

}  // namespace platform

#include "common/launcher.h"

namespace platform {
/// Launcher over the functions above.
class SystemLauncher : public Launcher {
 public:
  bool StartProgram(const std::string& program, const std::vector<std::string>& args) override {
    return platform::StartProgram(program, args);
  }
  bool StartCommandLine(const std::string& command_line) override {
    return platform::StartCommandLine(command_line, true);
  }
  bool StartHiddenCommandLine(const std::string& command_line) override {
    return platform::StartCommandLine(command_line, false);
  }
  bool OpenWithDesktop(const std::string& target) override { return platform::OpenWithDesktop(target); }
};
}  // namespace platform
