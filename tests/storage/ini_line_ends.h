#pragma once

#include <string>

/// `text` with each "\n" as the INI writer ends its lines on this system: CR LF on Windows.
inline std::string IniLines(const std::string& text) {
#ifdef _WIN32
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
#else
  return text;
#endif
}
