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
    Failed,     ///< writing stopped: once per spell, with what is wrong
    Resumed,    ///< writing goes on again after a failure
    Dropped,    ///< minutes waited so long that the oldest were given up
    Kept,       ///< at the end: what could not be written waits in a side file for the next start
    Lost,       ///< at the end: what could not be written could not be kept either
    NotPruned,  ///< old minutes could not be deleted: once, until a prune goes through
  } kind;
  std::string text;
};

/// The history writer: a thread of its own takes finished minutes from a queue and writes them,
/// so the measurement cycle never waits for the disk. While the database cannot be written the
/// minutes wait in memory (up to `max_waiting`) and the writer tries again, each time a little
/// later; the first failure and the recovery are reported once each. What still cannot be written
/// at the stop goes to a side file of each probe beside the database, which the next run merges in
/// before its first minutes of that probe.
///
/// Old minutes are pruned once a day of readings, counted by the readings' own time; but never
/// further than a day past the newest stored minute found at the first write, plus the time this
/// writer has run since: a clock set far ahead cannot prune away the minutes it jumped over.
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
  /// Writes what waits, or keeps it in side files when the database cannot take it, and ends the
  /// thread; reports Kept or Lost for what was not written. Waits at most `limit`: a write still
  /// running then is left to finish on its own; false then.
  bool Stop(std::chrono::milliseconds limit);

 private:
  struct Shared;
  static void Run(std::shared_ptr<Shared> shared);
  static void KeepAside(Shared& sh, const std::string& path, const std::vector<HistoryMinute>& waiting);
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};
