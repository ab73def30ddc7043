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
#include "platform/win/wide.h"

namespace platform {

using win::Widen;

// CreateProcessW may write into the command line, so it gets a copy of its own.
static FileResult Launch(const std::wstring* application, const std::string& command_line, WORD show) {
  std::wstring line = Widen(command_line);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = show;
  PROCESS_INFORMATION info{};
  // No handles are inherited: the child must not keep our files or sockets open.
  if (!CreateProcessW(application ? application->c_str() : nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &info)) {
    return {false, static_cast<int>(GetLastError())};
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return {};
}

FileResult StartProgram(const std::string& program, const std::vector<std::string>& args) {
  std::string command_line;
  if (!win::BuildCommandLine(program, args, &command_line))
    return AtPath({false, ERROR_INVALID_PARAMETER, "it or an argument cannot be passed on a command line safely"},
                  program);
  // The application name is given so that the program is never looked up on the search path.
  const std::wstring application = Widen(program);
  return AtPath(Launch(&application, command_line, SW_SHOWNORMAL), program);
}

FileResult StartCommandLine(const std::string& command_line, bool show_window) {
  if (command_line.empty()) return {false, ERROR_INVALID_PARAMETER, "the command line is empty"};
  return AtPath(Launch(nullptr, command_line, show_window ? SW_SHOWNORMAL : SW_HIDE), command_line);
}

// Command lines as they stand, the paths unquoted.
Opening FolderOpening(const std::string& folder) {
  return {"explorer.exe " + folder, false, folder};
}

Opening HelpOpening(const std::string& program_folder) {
  return {"hh.exe " + program_folder + "tavrel.chm", false, program_folder + "tavrel.chm"};
}

Opening WebOpening(const std::string& address) {
  return {"cmd.exe /c start " + address, true, address};
}

bool StartsScriptsByCommandLine() {
  return true;
}

FileResult OpenWithDesktop(const std::string& target) {
  auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", Widen(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result > 32) return AtPath({}, target);
  // Below 33 ShellExecute gives an error number of its own; the thread's last error holds the system's.
  return AtPath({false, static_cast<int>(GetLastError())}, target);
}

void* OpenLibrary(const std::string& path, std::string* error) {
  // A library with a missing dependency must not stop the program with a system dialog.
  DWORD old_mode = 0;
  SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old_mode);
  HMODULE lib = LoadLibraryW(Widen(path).c_str());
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
