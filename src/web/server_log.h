#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/locale_facts.h"

/// Words of the connection event lines.
inline constexpr std::string_view kWordAccept = " Accept ";
inline constexpr std::string_view kWordConnected = " Connected ";
inline constexpr std::string_view kWordDisconnect = " Disconnect ";
inline constexpr std::string_view kWordError = " Error ";
inline constexpr std::string_view kWordRequest = " Request ";
inline constexpr std::string_view kWordDataSent = " Data sent ";

/// The server's event log: oldest line first, starting with one empty line, trimmed to the newest
/// 200 lines after every addition. Kept in memory only.
class ServerLog {
 public:
  static constexpr size_t kMaxLines = 200;
  /// Told about every addition and how many lines left the top because of it.
  using Listener = std::function<void(const std::string& added, size_t dropped)>;

  ServerLog(const Clock& clock, const LocaleFacts& locale) : clock_(clock), locale_(locale) { lines_.emplace_back(); }

  /// Adds `line` at the bottom as it stands.
  void Add(std::string line);
  /// Adds the time prefix "yymmddhhnnss" + `text`.
  void AddTimed(std::string_view text);
  /// time + word + address + ":" + port.
  void AddEvent(std::string_view word, std::string_view address, uint16_t port);
  /// The outcome of listening: time + " Server Listen " + port, or "Server listen Error".
  void AddListen(bool ok, uint16_t port);

  const std::deque<std::string>& Lines() const { return lines_; }
  void SetListener(Listener listener) { listener_ = std::move(listener); }

 private:
  const Clock& clock_;
  const LocaleFacts& locale_;
  std::deque<std::string> lines_;
  Listener listener_;
};
