#pragma once

#include <cstddef>
#include <string_view>

/// One receive event reads at most this many bytes.
constexpr size_t kMaxRequestBytes = 262144;

/// What one receive event's data asks for. Tests run on an ASCII upper-cased copy; each event is
/// judged alone.
struct RequestMatch {
  bool get = false;    ///< "GET" anywhere: the connection is answered and closed
  bool page = false;   ///< "/ HTTP" (only with get)
  bool table = false;  ///< "TABLE.TXT HTTP" (only with get); built after the page, so it wins
  /// "/METRICS HTTP" (only with get); answered only when neither of the above matched.
  bool metrics = false;
};

RequestMatch MatchRequest(std::string_view data);
