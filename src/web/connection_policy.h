#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "common/clock.h"

/// Keeps idle peers from holding sockets until the program runs out of descriptors: a connection
/// that has not sent a GET within the idle time is closed, and at most `max_open` are open at
/// once. A connection that was answered is only closed when its client has taken nothing of the
/// response (or, after the response, has not closed) for the idle time.
class ConnectionPolicy {
 public:
  static constexpr uint64_t kIdleMs = 30000;
  static constexpr size_t kMaxOpen = 64;

  struct Closing {
    uint64_t id;
    bool answered;  ///< false: it never sent a GET
    bool operator==(const Closing&) const = default;
  };

  explicit ConnectionPolicy(const Clock& clock, uint64_t idle_ms = kIdleMs, size_t max_open = kMaxOpen)
      : clock_(clock), idle_ms_(idle_ms), max_open_(max_open) {}

  /// Registers a new connection. At the cap, names the one to close to make room: the one that has
  /// waited longest without a GET, else the answered one that has been quiet longest.
  std::optional<Closing> Admit(uint64_t id);
  /// It sent a GET and was answered.
  void Answered(uint64_t id);
  /// Its client took part of the response; restarts the quiet time of an answered connection.
  void Progress(uint64_t id);
  /// It was closed (by either side); no longer counted.
  void Forget(uint64_t id);
  /// The connections whose time is up, oldest first; they are forgotten.
  std::vector<Closing> Expired();

  size_t OpenCount() const { return open_.size(); }

 private:
  struct Entry {
    uint64_t since;  ///< accept time, or the last progress once answered
    bool answered;
  };
  const Clock& clock_;
  uint64_t idle_ms_;
  size_t max_open_;
  std::map<uint64_t, Entry> open_;
};
