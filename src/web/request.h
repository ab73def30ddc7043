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
  /// `target` when it lies under "/api/" (method and path as written, case-sensitive); answered
  /// before all the others, which it leaves unbuilt. Empty when there is none.
  std::string_view api = {};
  /// The whole target of a "GET <target> HTTP/" first line; empty when the first line is not one.
  std::string_view target = {};
};

RequestMatch MatchRequest(std::string_view data);

/// The target of a "GET <target> HTTP/..." first line, exactly as sent; empty for anything else.
std::string_view RequestTarget(std::string_view data);
/// A request target's path: all before its query.
std::string_view TargetPath(std::string_view target);
/// A request target's query: all after the first "?"; empty when there is none.
std::string_view TargetQuery(std::string_view target);
