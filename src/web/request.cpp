/*
 * Decides from the raw bytes of one receive event what the client asks for. MatchRequest searches
 * loosely for substrings anywhere in the data, while RequestTarget parses the first line strictly.
 * The views handed out point into the caller's data, which has to outlive them.
 */
#include "web/request.h"

#include <string>

RequestMatch MatchRequest(std::string_view data) {
  std::string upper(data);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  RequestMatch m;
  m.get = upper.find("GET") != std::string::npos;
  if (m.get) {
    m.page = upper.find("/ HTTP") != std::string::npos;
    m.table = upper.find("TABLE.TXT HTTP") != std::string::npos;
    m.metrics = upper.find("/METRICS HTTP") != std::string::npos;
    // Taken from `data`, not `upper`: it keeps the case, and a view of the local copy would
    // dangle.
    m.target = RequestTarget(data);
    if (m.target.substr(0, 5) == "/api/") m.api = m.target;
  }
  return m;
}

std::string_view RequestTarget(std::string_view data) {
  constexpr std::string_view kGet = "GET ";
  if (data.substr(0, kGet.size()) != kGet) return {};
  const std::string_view line = data.substr(0, data.find_first_of("\r\n"));
  const size_t end = line.find(' ', kGet.size());
  if (end == std::string_view::npos || line.compare(end, 6, " HTTP/") != 0) return {};
  return line.substr(kGet.size(), end - kGet.size());
}

std::string_view TargetPath(std::string_view target) {
  return target.substr(0, target.find('?'));
}

std::string_view TargetQuery(std::string_view target) {
  const size_t mark = target.find('?');
  return mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
}
