#pragma once

#include <cstdint>
#include <string>

#include "common/clock.h"

/// A clock that only moves when a test says so.
class FakeClock : public Clock {
 public:
  uint64_t tick = 1000000;
  LocalDateTime now{2024, 3, 14, 10, 15, 0, 0};
  uint64_t TickMs() const override { return tick; }
  LocalDateTime Now() const override { return now; }
  void Advance(uint64_t ms);  ///< moves both the tick and the wall clock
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
