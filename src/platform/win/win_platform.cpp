/*
 * Answers the program's questions about time, sockets, environment, folders and system errors
 * through Win32 calls. Text is widened on the way in and narrowed on the way out, so callers see
 * UTF-8 only. Where the length of a result is not known beforehand, the buffer grows until the
 * system's answer fits. Apart from the thread-naming function, which is looked up once and kept,
 * the code here holds no state between calls.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
// winsock2.h before windows.h, which would bring the old socket header.
#include <windows.h>
// windows.h first: the shell header needs its types.
#include <shlobj.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "platform/platform.h"
#include "platform/win/wide.h"

// Paths and messages are UTF-8 inside the program; they meet the system through the W functions.
namespace platform {

using win::Narrow;
using win::Widen;

uint64_t SystemClock::TickMs() const {
  return GetTickCount64();
}

LocalDateTime SystemClock::Now() const {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  LocalDateTime dt;
  dt.year = st.wYear;
  dt.month = st.wMonth;
  dt.day = st.wDay;
  dt.hour = st.wHour;
  dt.minute = st.wMinute;
  dt.second = st.wSecond;
  dt.millisecond = st.wMilliseconds;
  return dt;
}

LocalDateTime LocalTimeAt(int64_t unix_seconds, int* utc_offset_seconds) {
  const __time64_t t = unix_seconds;
  tm parts{};
  _localtime64_s(&parts, &t);
  if (utc_offset_seconds) {
    // _mkgmtime64 reads the local fields as if they were UTC, so the difference is the offset:
    // 7200 for a zone two hours ahead. It may rewrite its argument, hence the copy.
    tm copy = parts;
    *utc_offset_seconds = static_cast<int>(_mkgmtime64(&copy) - t);
  }
  return LocalDateTime{parts.tm_year + 1900,
                       parts.tm_mon + 1,
                       parts.tm_mday,
                       parts.tm_hour,
                       parts.tm_min,
                       parts.tm_sec > 59 ? 59 : parts.tm_sec,
                       0};
}

// Windows asks a program to end with window messages, which Qt delivers.
int WatchTerminationRequests() {
  return -1;
}

void TakeTerminationRequests(int) {}

void StopWatchingTerminationRequests() {}

void ShutdownSending(intptr_t socket) {
  ::shutdown(static_cast<SOCKET>(socket), SD_SEND);
}

bool SocketConnectionEnded(intptr_t socket, int* error) {
  *error = 0;
  // The timeout of 0 makes this a look at the present state, without waiting. A failed poll counts
  // as "not ended".
  WSAPOLLFD p{static_cast<SOCKET>(socket), POLLRDNORM, 0};
  if (WSAPoll(&p, 1, 0) != 1 || !(p.revents & (POLLHUP | POLLERR))) return false;
  int size = sizeof *error;
  // Fetches the reason for the end. `error` stays 0 when the socket has no pending error, so true
  // with 0 is a possible result.
  if (getsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(error), &size) != 0)
    *error = 0;
  return true;
}

const char* TextLineEnd() {
  return "\r\n";
}

int ErrorCode(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::FileTooLarge:
      return ERROR_FILE_TOO_LARGE;
    case ErrorKind::NoMemory:
      return ERROR_NOT_ENOUGH_MEMORY;
    case ErrorKind::NotText:
      break;
  }
  return ERROR_NO_UNICODE_TRANSLATION;
}

char PathDelimiter() {
  return '\\';
}

std::string GetEnv(const char* name) {
  const std::wstring wide_name = Widen(name);
  std::wstring value(256, L'\0');
  for (;;) {
    // On success n leaves out the terminator and is below the buffer size. A value of 300
    // characters first gives 301, the buffer grows to that, and the next call gives 300. Looping
    // also covers a value that grows between two calls. Unset and empty variables both end as "".
    DWORD n = GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) return "";
    if (n < value.size()) {
      value.resize(n);
      return Narrow(value);
    }
    value.resize(n);  // n counts the terminator when the buffer was too small
  }
}

static std::string ShellFolder(int csidl) {
  wchar_t buf[MAX_PATH + 1] = {};
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buf))) return "";
  std::string path = Narrow(buf);
  // A drive root comes back as "C:\"; every other folder without a delimiter.
  while (path.size() > 3 && (path.back() == '\\' || path.back() == '/'))
    path.pop_back();
  return path;
}

std::string AppDataFolder() {
  return ShellFolder(CSIDL_APPDATA);
}

std::string DocumentsFolder() {
  return ShellFolder(CSIDL_PERSONAL);
}

std::string ExecutableFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return ".\\";
    // A cut-off path fills the buffer and n equals its size, so only a smaller n means the whole
    // path arrived.
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    // Ends the doubling: from 260 the buffer reaches 33280, and if even that is too small the
    // current folder is the answer.
    if (path.size() >= 32768) return ".\\";
    path.resize(path.size() * 2);
  }
  // Keeps the last delimiter, so callers can append a file name directly.
  return Narrow(path.substr(0, path.find_last_of(L"\\/") + 1));
}

static bool IsDelimiter(char c) {
  return c == '\\' || c == '/';
}

bool FolderExists(const std::string& path) {
  DWORD attr = GetFileAttributesW(Widen(path).c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FileExists(const std::string& path) {
  DWORD attr = GetFileAttributesW(Widen(path).c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Length of the part of `path` that can never be created: "C:\", "\\server\share\" or "\".
static size_t RootLength(const std::string& path) {
  // For "\\server\share\dir" the loop steps over "server\" and then "share\" and returns 15, the
  // index of "dir". A path that ends early returns its full length.
  if (path.size() >= 2 && IsDelimiter(path[0]) && IsDelimiter(path[1])) {
    size_t pos = 2;
    for (int part = 0; part < 2 && pos < path.size(); ++part) {
      while (pos < path.size() && !IsDelimiter(path[pos]))
        ++pos;
      if (pos < path.size()) ++pos;
    }
    return pos;
  }
  if (path.size() >= 2 && path[1] == ':') return path.size() >= 3 && IsDelimiter(path[2]) ? 3 : 2;
  return !path.empty() && IsDelimiter(path[0]) ? 1 : 0;
}

FileResult CreateFolders(const std::string& path) {
  if (path.empty()) return AtPath({false, ERROR_PATH_NOT_FOUND}, path);
  // Creates the missing folders from the top down, since CreateDirectoryW makes just one level.
  // For "C:\a\b" the scan starts at 3 and tries "C:\a" at position 4 and "C:\a\b" at 6, the end of
  // the path. Doubled or trailing delimiters yield a part ending in a delimiter, which is skipped.
  for (size_t pos = RootLength(path); pos <= path.size(); ++pos) {
    if (pos != path.size() && !IsDelimiter(path[pos])) continue;
    std::string part = path.substr(0, pos);
    if (part.empty() || IsDelimiter(part.back()) || FolderExists(part)) continue;
    // ERROR_ALREADY_EXISTS is let through because another process may have made the folder since
    // the check. A file of that name gives the same error; the check after the loop catches it.
    if (!CreateDirectoryW(Widen(part).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      return AtPath({false, static_cast<int>(GetLastError())}, path);
    }
  }
  if (!FolderExists(path)) return AtPath({false, ERROR_DIRECTORY, "something else of that name is in the way"}, path);
  return AtPath({}, path);
}

int LastErrorCode() {
  return static_cast<int>(GetLastError());
}

std::string SystemErrorText(int code) {
  wchar_t buf[512] = {};
  // IGNORE_INSERTS leaves placeholders such as %1 as they are, since no arguments are passed to
  // fill them. System messages usually end in a line break, which is trimmed below. On failure n
  // is 0 and the text falls back to the number.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(code), 0, buf, sizeof buf / sizeof buf[0], nullptr);
  std::string text = Narrow(std::wstring_view(buf, n));
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  if (text.empty()) text = "Unknown error " + std::to_string(code);
  return text;
}

void NameThisThread(const char* name) {
  // Loaded by name: Windows before 10 (1607) and older mingw headers lack it.
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto set_description = reinterpret_cast<SetDescription>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (set_description) set_description(GetCurrentThread(), win::Widen(std::string(name).substr(0, 15)).c_str());
}

}  // namespace platform
