// Hands a minute to the history writer every PACE_MS milliseconds once the one before is
// written, as the cycle does once a minute, and prints the number of each minute right before
// handing it over: the writer may store a minute before a print after the hand-over got out, and
// a stored minute the test never heard of would look like one from nowhere.
//   history_crash_writer DATABASE FIRST_MINUTE PACE_MS   (until killed)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "storage/history_writer.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: history_crash_writer DATABASE FIRST_MINUTE PACE_MS\n");
    return 2;
  }
  const int64_t first = std::atoll(argv[2]);
  const int pace = std::atoi(argv[3]);
  HistoryWriter writer;
  writer.SetTarget(argv[1], 400);
  for (int64_t k = first;; ++k) {
    const float t = static_cast<float>(k % 100) / 10.0f;
    const std::string line = std::to_string(k) + "\n";
    if (write(1, line.data(), line.size()) < 0) return 1;
    writer.Offer(HistoryMinute{"CR/01", k * 60, 30, 20 + t, 19 + t, 21 + t, 45, 44, 46});
    // A minute comes once a minute, long after the one before is written; a busy test machine
    // must not turn the pace into a backlog.
    writer.WaitIdle(std::chrono::seconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(pace));
  }
}
