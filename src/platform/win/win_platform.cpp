#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: the shell header needs its types.
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "platform/platform.h"

// Texts go through the A functions: file names and messages are bytes in the system's ANSI code
// page, as the program's files are.
namespace platform {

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

char PathDelimiter() {
  return '\\';
}

std::string GetEnv(const char* name) {
  std::string value(256, '\0');
  for (;;) {
    DWORD n = GetEnvironmentVariableA(name, value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) return "";
    if (n < value.size()) {
      value.resize(n);
      return value;
    }
    value.resize(n);  // n counts the terminator when the buffer was too small
  }
}

static std::string ShellFolder(int csidl) {
  char buf[MAX_PATH + 1] = {};
  if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buf))) return "";
  std::string path = buf;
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
  std::string path(MAX_PATH, '\0');
  for (;;) {
    DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return ".\\";
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    if (path.size() >= 32768) return ".\\";
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.find_last_of("\\/") + 1);
}

static bool IsDelimiter(char c) {
  return c == '\\' || c == '/';
}

bool FolderExists(const std::string& path) {
  DWORD attr = GetFileAttributesA(path.c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FileExists(const std::string& path) {
  DWORD attr = GetFileAttributesA(path.c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Length of the part of `path` that can never be created: "C:\", "\\server\share\" or "\".
static size_t RootLength(const std::string& path) {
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

bool CreateFolders(const std::string& path) {
  if (path.empty()) return false;
  for (size_t pos = RootLength(path); pos <= path.size(); ++pos) {
    if (pos != path.size() && !IsDelimiter(path[pos])) continue;
    std::string part = path.substr(0, pos);
    if (part.empty() || IsDelimiter(part.back()) || FolderExists(part)) continue;
    if (!CreateDirectoryA(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return FolderExists(path);
}

int LastErrorCode() {
  return static_cast<int>(GetLastError());
}

std::string SystemErrorText(int code) {
  char buf[512] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(code), 0, buf, sizeof buf, nullptr);
  std::string text(buf, n);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  if (text.empty()) text = "Unknown error " + std::to_string(code);
  return text;
}

static std::string TempNameBeside(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  return path + "." + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter) + ".tmp";
}

// A writer killed between creating its temporary file and the rename leaves the file behind;
// without this, every such kill would leave one more of them for good. A temporary file that
// another process still has open cannot be deleted, so only abandoned ones go.
static void RemoveStaleTempFiles(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  const std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  const std::string prefix = path.substr(folder.size()) + ".";
  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileA((path + ".*-*.tmp").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = found.cFileName;
    if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0) continue;
    // The middle is TempNameBeside's "<process id>-<counter>".
    const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    const size_t dash = middle.find('-');
    const bool digits =
        std::all_of(middle.begin(), middle.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
    if (name.compare(name.size() - 4, 4, ".tmp") != 0 || !digits || dash == 0 || dash == std::string::npos ||
        dash + 1 == middle.size() || middle.find('-', dash + 1) != std::string::npos)
      continue;
    DeleteFileA((folder + name).c_str());
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

FileResult WriteFileAtomic(const std::string& path, const std::string& bytes) {
  RemoveStaleTempFiles(path);
  std::string tmp;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    tmp = TempNameBeside(path);
    file = CreateFileA(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) return {false, static_cast<int>(GetLastError())};
  DWORD err = 0;
  size_t done = 0;
  while (err == 0 && done < bytes.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr)) err = GetLastError();
    done += written;
  }
  if (err == 0 && !FlushFileBuffers(file)) err = GetLastError();
  if (!CloseHandle(file) && err == 0) err = GetLastError();
  if (err == 0 && !MoveFileExA(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    err = GetLastError();
  }
  if (err != 0) {
    DeleteFileA(tmp.c_str());
    return {false, static_cast<int>(err)};
  }
  return {};
}

FileResult ReadFile(const std::string& path, std::string* bytes, size_t max_bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {false, static_cast<int>(GetLastError())};
  bytes->clear();
  char buf[65536];
  DWORD err = 0;
  while (bytes->size() < max_bytes) {
    DWORD want = static_cast<DWORD>(std::min(sizeof buf, max_bytes - bytes->size()));
    DWORD got = 0;
    if (!::ReadFile(file, buf, want, &got, nullptr)) {
      err = GetLastError();
      break;
    }
    if (got == 0) break;
    bytes->append(buf, got);
  }
  CloseHandle(file);
  if (err != 0) return {false, static_cast<int>(err)};
  return {};
}

FileResult ReadRegularFile(const std::string& path, std::string* bytes, size_t max_bytes) {
  bytes->clear();
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {false, static_cast<int>(GetLastError())};
  LARGE_INTEGER size{};
  DWORD err = 0;
  if (GetFileType(file) != FILE_TYPE_DISK) {
    err = ERROR_BAD_FILE_TYPE;
  } else if (!GetFileSizeEx(file, &size)) {
    err = GetLastError();
  } else if (static_cast<unsigned long long>(size.QuadPart) > max_bytes) {
    err = ERROR_FILE_TOO_LARGE;
  }
  char buf[65536];
  while (err == 0) {
    DWORD got = 0;
    if (!::ReadFile(file, buf, sizeof buf, &got, nullptr)) {
      err = GetLastError();
      break;
    }
    if (got == 0) break;
    // It may have grown since the look.
    if (bytes->size() + got > max_bytes)
      err = ERROR_FILE_TOO_LARGE;
    else
      bytes->append(buf, got);
  }
  CloseHandle(file);
  if (err != 0) {
    bytes->clear();
    return {false, static_cast<int>(err)};
  }
  return {};
}

}  // namespace platform
