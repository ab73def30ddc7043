#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/history_row.h"

struct sqlite3;

/// One minute of good readings of one probe, as the measurement cycle hands it over.
struct HistoryMinute {
  std::string serial;
  int64_t minute = 0;  ///< start of the minute, seconds since 1970-01-01 00:00 UTC
  int32_t count = 0;   ///< good readings in it
  float temp_mean = 0, temp_min = 0, temp_max = 0;
  float humi_mean = 0, humi_min = 0, humi_max = 0;
};

/// Why the database could not be used; None when it could.
enum class HistoryFault { None, NotADatabase, NewerSchema, Locked, Full, ReadOnly, Other };

struct HistoryStatus {
  HistoryFault fault = HistoryFault::None;
  std::string message;  ///< for the user: the file and what is wrong with it
  std::string detail;   ///< what is wrong, without the file's path
  bool ok() const { return fault == HistoryFault::None; }
  /// For answers to the network: what failed, without paths or user names.
  std::string NetworkText() const { return "History database: " + detail; }
};

/// `data_path`/chart.temp/Tavrel-history.sqlite: beside the chart files.
std::string HistoryFilePath(const std::string& data_path, char delimiter);

/// The long-term history: an SQLite database of minute and hour rows of every probe, keyed by
/// serial. Not thread-safe; each thread opens a connection of its own.
class HistoryDb {
 public:
  /// Written into PRAGMA user_version; a file of a higher version is never written.
  static constexpr int kSchemaVersion = 1;
  /// 2020-01-01 00:00 UTC. A reading stamped before it comes from a clock that was never set (a
  /// board without a real-time clock at boot).
  static constexpr int64_t kEarliestMinute = 1577836800;

  HistoryDb() = default;
  ~HistoryDb();
  HistoryDb(const HistoryDb&) = delete;
  HistoryDb& operator=(const HistoryDb&) = delete;

  /// Opens the file, for writing creating it and its tables. A file that is no SQLite database or
  /// of a newer schema is left exactly as it is. Waits at most `busy_ms` for another program's
  /// lock.
  HistoryStatus Open(const std::string& path, bool for_writing, int busy_ms = 2000);
  void Close();
  bool IsOpen() const { return db_ != nullptr; }
  const std::string& Path() const { return path_; }

  /// Adds the minutes in one transaction and brings their hours up to date. A minute already
  /// stored (a restart within it, a clock set back) is merged with it. A minute from before
  /// kEarliestMinute, of a clock that was never set, goes to the table `aside` instead, where it
  /// neither makes hours nor is read. All or nothing.
  HistoryStatus Write(const std::vector<HistoryMinute>& minutes);
  /// Deletes the minute rows of every probe older than `before` (UTC seconds); hours stay. The
  /// pages freed go back to the file system.
  HistoryStatus PruneMinutes(int64_t before);
  /// The end of the newest stored minute or hour of any probe; false when none is stored.
  bool NewestStored(int64_t* end);

  /// Rows of `serial` with from <= start < to, oldest first: the stored minutes or hours.
  HistoryStatus ReadMinutes(const std::string& serial, int64_t from, int64_t to, std::vector<HistoryRow>* rows);
  HistoryStatus ReadHours(const std::string& serial, int64_t from, int64_t to, std::vector<HistoryRow>* rows);
  /// The start of the first stored hour of `serial` and the end of its last; false when it has none.
  bool Extent(const std::string& serial, int64_t* first, int64_t* last);
  std::vector<std::string> Serials();

 private:
  HistoryStatus Fail(int code, const char* what);
  /// The files of the database this process may not write, for a message; empty when none.
  std::string ReadOnlyFiles() const;
  /// Gives the -wal and -shm files left read-only by a spell of a read-only database the
  /// database's write permission back, so that they do not keep the writer out.
  void MendCompanions() const;
  HistoryStatus GiveBackSpace();
  HistoryStatus Exec(const char* sql);
  HistoryStatus CreateSchema();
  HistoryStatus ReadRows(const char* sql, int32_t seconds, const std::string& serial, int64_t from, int64_t to,
                         std::vector<HistoryRow>* rows);
  int64_t ProbeId(const std::string& serial, bool create, HistoryStatus* status);
  std::vector<std::pair<std::string, int64_t>> probe_ids_;

  sqlite3* db_ = nullptr;
  bool empty_ = false;  ///< opened for reading before any table was made
  bool writing_ = false;
  std::string path_;
};
