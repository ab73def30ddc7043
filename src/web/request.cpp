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
  }
  return m;
}
