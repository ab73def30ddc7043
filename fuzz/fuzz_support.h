#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "chart/chart_point.h"
#include "chart/chart_statistics.h"
#include "common/clock.h"
#include "common/locale_facts.h"
#include "probe/probe.h"
#include "storage/settings.h"
#include "support/live_state.h"
#include "web/web_inputs.h"

/// A private folder for the files a target hands to the code under test, removed at exit.
const std::string& FuzzFolder();

/// Writes `bytes` to `name` in FuzzFolder() and returns the path; aborts when that fails, since
/// every later result would be meaningless.
std::string WriteFuzzFile(const std::string& name, std::string_view bytes);

/// A clock that stands still.
class FixedClock : public Clock {
 public:
  uint64_t TickMs() const override { return 5000000; }
  LocalDateTime Now() const override { return {2024, 12, 31, 23, 59, 58, 0}; }
  int64_t UnixMs() const override { return 1735689598000; }
};

/// A live state like the running program's: a few points at the newest end of the store and
/// statistics computed from them.
struct FuzzLiveState : LiveState<FixedClock> {
  FuzzLiveState();
};

/// Reads values off the front of the fuzz input; past the end everything reads as zero.
class FuzzReader {
 public:
  FuzzReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte();
  float Float();
  std::string_view Rest();

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};
