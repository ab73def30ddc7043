#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "storage/history_store.h"

/// What the writer has to tell the user-interface thread.
struct HistoryReport {
  enum Kind {
    Failed,   ///< writing stopped: once per spell, with what is wrong
    Resumed,  ///< writing goes on again after a failure
    Dropped,  ///< minutes waited so long that the oldest were given up
  } kind;
  std::string text;
};

/// The history writer: a thread of its own takes finished minutes from a queue and writes them,
/// so the measurement cycle never waits for the disk. While the database cannot be written the
/// minutes wait in memory (up to `max_waiting`) and the writer tries again, each time a little
/// later; the first failure and the recovery are reported once each.
class HistoryWriter {
 public:
  struct Options {
    std::chrono::milliseconds first_retry{1000};
    std::chrono::milliseconds last_retry{30000};
    size_t max_waiting = 14 * 1440;  ///< two weeks of one probe's minutes
    /// The database is closed once no minute came for this long, so between the minutes of a
    /// normal run no file is held open and the write-ahead log is folded in; 0: after each write.
    std::chrono::milliseconds idle_close{10000};
  };
  HistoryWriter() : HistoryWriter(Options{}) {}
  explicit HistoryWriter(Options options);
  /// Stops with a bounded wait (see Stop).
  ~HistoryWriter();
  HistoryWriter(const HistoryWriter&) = delete;
  HistoryWriter& operator=(const HistoryWriter&) = delete;

  /// The database file, and how many days minute rows are kept. Empty path: nothing is written.
  /// A changed path is opened with the next minutes.
  void SetTarget(const std::string& path, int32_t minute_days);
  /// Hands a finished minute over. Never waits for the disk.
  void Offer(HistoryMinute minute);
  /// Reports since the last call, oldest first.
  std::vector<HistoryReport> TakeReports();
  /// True while reports wait: a cheap check for every tick.
  bool HasReports() const;
  /// Waits at most `timeout` until every minute handed over is written or failed; for tests and
  /// the end of the program.
  bool WaitIdle(std::chrono::milliseconds timeout);
  /// Writes what waits (within `limit`) and ends the thread. A write still running after `limit`
  /// is left to finish on its own; false then.
  bool Stop(std::chrono::milliseconds limit);

 private:
  struct Shared;
  static void Run(std::shared_ptr<Shared> shared);
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};
