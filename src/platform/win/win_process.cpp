#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: the shell header needs its types.
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win/command_line.h"

namespace platform {

// CreateProcessA may write into the command line, so it gets a copy of its own.
static bool Launch(const char* application, std::string command_line, WORD show) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = show;
  PROCESS_INFORMATION info{};
  // No handles are inherited: the child must not keep our files or sockets open.
  if (!CreateProcessA(application, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info)) {
    return false;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}

bool StartProgram(const std::string& program, const std::vector<std::string>& args) {
  std::string command_line;
  if (!win::BuildCommandLine(program, args, &command_line)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // The application name is given so that the program is never looked up on the search path.
  return Launch(program.c_str(), command_line, SW_SHOWNORMAL);
}

bool StartCommandLine(const std::string& command_line, bool show_window) {
  if (command_line.empty()) return false;
  return Launch(nullptr, command_line, show_window ? SW_SHOWNORMAL : SW_HIDE);
}

bool OpenWithDesktop(const std::string& target) {
  auto result =
      reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;
}

void* OpenLibrary(const std::string& path, std::string* error) {
  // A library with a missing dependency must not stop the program with a system dialog.
  DWORD old_mode = 0;
  SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old_mode);
  HMODULE lib = LoadLibraryA(path.c_str());
  DWORD err = GetLastError();
  SetThreadErrorMode(old_mode, nullptr);
  if (!lib && error) *error = SystemErrorText(static_cast<int>(err));
  return reinterpret_cast<void*>(lib);
}

void* LibrarySymbol(void* library, const char* name, std::string* error) {
  FARPROC sym = GetProcAddress(static_cast<HMODULE>(library), name);
  if (!sym && error) *error = std::string(name) + ": " + SystemErrorText(static_cast<int>(GetLastError()));
  return reinterpret_cast<void*>(sym);
}

void CloseLibrary(void* library) {
  if (library) FreeLibrary(static_cast<HMODULE>(library));
}

std::string DriverLibraryName() {
  return "RododiRover.dll";
}

std::vector<std::string> DriverLibraryCandidates() {
  return {ExecutableFolder() + DriverLibraryName(), DriverLibraryName()};
}

int DefaultHttpPort() {
  return 80;
}

}  // namespace platform
