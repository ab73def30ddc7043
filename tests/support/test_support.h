#pragma once

#include <cerrno>
#include <cstdint>
#include <string>

#include "common/clock.h"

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

// The content types of the page and the table: texts are UTF-8 off Windows and say so; Windows
// sends the plain types.
#ifdef _WIN32
inline const std::string kPageContentType = "text/html";
inline const std::string kTableContentType = "text/plain";
#else
inline const std::string kPageContentType = "text/html; charset=utf-8";
inline const std::string kTableContentType = "text/plain; charset=utf-8";
#endif
