#include "common/diagnostics.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

void WriteDiagnosticLine(std::string_view text) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  {
    // std::localtime hands out one shared result; lines come from several threads.
    static std::mutex shared_result;
    std::lock_guard<std::mutex> lock(shared_result);
    local = *std::localtime(&now);
  }
  char stamp[32];
  std::size_t stampLength = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
  std::string line(stamp, stampLength);
  line.reserve(stampLength + text.size() + 1);
  for (char c : text) {
    line += (c == '\n' || c == '\r') ? ' ' : c;
  }
  line += '\n';
  // One call on the whole line: stdio locks the stream per call, so lines from threads never interleave.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}
