#pragma once

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "platform/platform.h"

/// Polls `done` every 50 ms until it is true or `timeout` passes.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout);

#ifdef __linux__
/// The names of the threads of process `pid`, as `top -H` shows them.
std::vector<std::string> ThreadNames(const std::string& pid = "self");
/// True once a thread of this process is named `name`, within 10 s: a thread names itself only
/// once it runs.
bool ThreadNamedSoon(const std::string& name);
#endif

/// A clock that only moves when a test says so.
class FakeClock : public Clock {
 public:
  uint64_t tick = 1000000;
  LocalDateTime now{2024, 3, 14, 10, 15, 0, 0};
  int64_t unix_ms = 1710411300000;  ///< `now` read as UTC
  uint64_t TickMs() const override { return tick; }
  LocalDateTime Now() const override { return now; }
  int64_t UnixMs() const override { return unix_ms; }
  void Advance(uint64_t ms);  ///< moves the tick and both wall clocks
};

/// A fresh empty folder below the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadWholeFile(const std::string& path);

/// `folder` and `name` joined with the platform's delimiter.
inline std::string JoinPath(const std::string& folder, const std::string& name) {
  return folder + platform::PathDelimiter() + name;
}

#ifndef _WIN32
/// The machine's zone rules set to `zone` while it lives, then the old ones again.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> old_;
};
#endif

#ifndef _WIN32
/// What the sqlite3 tool answers to `sql` on the database at `path`, its trailing line ends
/// dropped; an independent look at a file the program wrote.
std::string SqliteToolAnswer(const std::string& path, const std::string& sql);
#endif

/// The history database and SQLite's files beside it, which share the chart files' folder.
inline bool IsHistoryDatabaseFile(const std::string& name) {
  return name.rfind("Tavrel-history.sqlite", 0) == 0;
}
#ifndef _WIN32
/// Runs `body` with the process's file size limit at `bytes` and SIGXFSZ ignored: writes beyond it
/// fail with EFBIG, as on a full disk, and as root too (who is not stopped by permissions).
void WithFileSizeLimit(size_t bytes, const std::function<void()>& body);
#endif

/// The names in a folder, sorted, without the lock files the program keeps beside its files.
std::vector<std::string> FilesBesideLocks(const std::string& folder);
void WriteWholeFile(const std::string& path, const std::string& bytes);

// The system's codes for the failures the tests provoke. Windows does not tell a missing folder
// from a regular file in its place, and opening a folder as a file is a denied access there.
#ifdef _WIN32
inline constexpr int kErrorMissingFolder = 3;   // ERROR_PATH_NOT_FOUND
inline constexpr int kErrorFileAsFolder = 3;    // ERROR_PATH_NOT_FOUND
inline constexpr int kErrorFolderAsFile = 5;    // ERROR_ACCESS_DENIED
inline constexpr int kErrorFileTooLarge = 223;  // ERROR_FILE_TOO_LARGE
inline constexpr int kErrorNotText = 1113;      // ERROR_NO_UNICODE_TRANSLATION
#else
inline constexpr int kErrorMissingFolder = ENOENT;
inline constexpr int kErrorFileAsFolder = ENOTDIR;
inline constexpr int kErrorFolderAsFile = EISDIR;
inline constexpr int kErrorFileTooLarge = EFBIG;
inline constexpr int kErrorNotText = EILSEQ;
#endif

// The content types of the page and the table, with the charset of the system's code page.
inline const std::string kPageContentType = "text/html; charset=" + platform::SystemCharset();
inline const std::string kTableContentType = "text/plain; charset=" + platform::SystemCharset();
