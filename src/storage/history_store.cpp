/*
 * Keeps the probes' minute and hour values in an SQLite file and reads them back as rows. Open
 * turns away foreign and newer files before it writes to the database, then sets up the journal
 * and the tables; a reader may open a file that has none yet. Write merges a batch of minutes in
 * one transaction and sums the touched hours up from the minute table, so that PruneMinutes can
 * later delete old minutes while the hours stay. Statement holds a prepared statement for the
 * length of a scope, and Fail turns SQLite's result codes into a HistoryStatus with words for the
 * user.
 */
#include "storage/history_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <set>

#include "platform/platform.h"

namespace {

// The tables, and views that show them with serial numbers, readable times and values. The tables
// keep the calibrated values as whole hundredths of a degree Celsius and of a percent relative
// humidity: two bytes a value instead of eight halve the file.
constexpr const char* kSchema = R"SQL(
CREATE TABLE probe (
  id INTEGER PRIMARY KEY,
  serial TEXT NOT NULL UNIQUE
);
CREATE TABLE minute (
  probe INTEGER NOT NULL REFERENCES probe(id),
  minute INTEGER NOT NULL,
  count INTEGER NOT NULL,
  temp_mean INTEGER NOT NULL, temp_min INTEGER NOT NULL, temp_max INTEGER NOT NULL,
  humi_mean INTEGER NOT NULL, humi_min INTEGER NOT NULL, humi_max INTEGER NOT NULL,
  PRIMARY KEY (probe, minute)
) WITHOUT ROWID;
CREATE TABLE hour (
  probe INTEGER NOT NULL REFERENCES probe(id),
  hour INTEGER NOT NULL,
  minutes INTEGER NOT NULL,
  count INTEGER NOT NULL,
  temp_mean INTEGER NOT NULL, temp_min INTEGER NOT NULL, temp_max INTEGER NOT NULL,
  humi_mean INTEGER NOT NULL, humi_min INTEGER NOT NULL, humi_max INTEGER NOT NULL,
  PRIMARY KEY (probe, hour)
) WITHOUT ROWID;
CREATE VIEW minutes AS
  SELECT p.serial, m.minute, datetime(m.minute, 'unixepoch') AS time_utc, m.count,
         m.temp_mean / 100.0 AS temp_mean, m.temp_min / 100.0 AS temp_min, m.temp_max / 100.0 AS temp_max,
         m.humi_mean / 100.0 AS humi_mean, m.humi_min / 100.0 AS humi_min, m.humi_max / 100.0 AS humi_max
  FROM minute m JOIN probe p ON p.id = m.probe;
CREATE VIEW hours AS
  SELECT p.serial, h.hour, datetime(h.hour, 'unixepoch') AS time_utc, h.minutes, h.count,
         h.temp_mean / 100.0 AS temp_mean, h.temp_min / 100.0 AS temp_min, h.temp_max / 100.0 AS temp_max,
         h.humi_mean / 100.0 AS humi_mean, h.humi_min / 100.0 AS humi_min, h.humi_max / 100.0 AS humi_max
  FROM hour h JOIN probe p ON p.id = h.probe;
)SQL";

// A minute stored already (a restart within it, a clock set back) takes the new readings in.
// TABLE stands for minute or aside.
constexpr const char* kInsertMinute = R"SQL(
INSERT INTO TABLE (probe, minute, count, temp_mean, temp_min, temp_max, humi_mean, humi_min, humi_max)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)
ON CONFLICT (probe, minute) DO UPDATE SET
  temp_mean = round((temp_mean * count + excluded.temp_mean * excluded.count) * 1.0 / (count + excluded.count)),
  humi_mean = round((humi_mean * count + excluded.humi_mean * excluded.count) * 1.0 / (count + excluded.count)),
  temp_min = min(temp_min, excluded.temp_min), temp_max = max(temp_max, excluded.temp_max),
  humi_min = min(humi_min, excluded.humi_min), humi_max = max(humi_max, excluded.humi_max),
  count = count + excluded.count
)SQL";

// An hour is summed up from its minutes afresh, so it never drifts from them.
constexpr const char* kUpdateHour = R"SQL(
INSERT OR REPLACE INTO hour (probe, hour, minutes, count, temp_mean, temp_min, temp_max, humi_mean, humi_min, humi_max)
SELECT probe, ?2, count(*), sum(count), round(sum(temp_mean * count) * 1.0 / sum(count)), min(temp_min), max(temp_max),
       round(sum(humi_mean * count) * 1.0 / sum(count)), min(humi_min), max(humi_max)
FROM minute WHERE probe = ?1 AND minute >= ?2 AND minute < ?2 + 3600
GROUP BY probe
)SQL";

// A value as the tables keep it; far outside any probe's range it is held at the edge.
int64_t Hundredths(float value) {
  // 21.537 becomes 2153.7 and is kept as 2154. The clamp makes the rounded value fit into 64 bits.
  // NaN passes through it, since it compares false with both edges, and is stored as 0.
  const double v = std::clamp(static_cast<double>(value) * 100.0, -1e12, 1e12);
  return std::isnan(v) ? 0 : std::llround(v);
}

// A prepared statement that is finalized with its scope, on early returns too. code() gives the
// result of the prepare until the first Step, and of the latest Step after that. A failed prepare
// leaves a null statement, for which SQLite answers a Step with SQLITE_MISUSE, so callers that
// look only after stepping still notice.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { code_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  int code() const { return code_; }
  sqlite3_stmt* get() { return stmt_; }
  void Bind(int i, int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
  void Bind(int i, double v) { sqlite3_bind_double(stmt_, i, v); }
  void Bind(int i, const std::string& v) {
    // SQLite takes a copy of the text, so the string may be gone before the statement is stepped.
    sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  /// SQLITE_ROW or SQLITE_DONE when all is well.
  int Step() { return code_ = sqlite3_step(stmt_); }
  // Needed between two runs of one statement: SQLite refuses new bindings on a statement that was
  // stepped and not reset. code() keeps the result of the last step.
  void Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int code_ = SQLITE_OK;
};

// A good prepare answers SQLITE_OK and a good step SQLITE_ROW or SQLITE_DONE; this one test serves
// both.
bool Failed(int code) {
  return code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE;
}

// Minutes of a clock that was never set, kept out of the history and out of its range, in a
// table like the minutes' own; dropped with DELETE FROM aside.
std::string AsideSchema() {
  const std::string schema = kSchema;
  // The search text repeats kSchema word for word, so a change to the table's heading there has to
  // be made here too; changed columns are taken over without it. The definition has no semicolon
  // inside, so the cut ends just before the one that closes it.
  const size_t from = schema.find("CREATE TABLE minute (");
  const size_t to = schema.find(';', from);
  std::string aside = schema.substr(from, to - from);
  // Open runs this at every opening for writing, when the table is often there already.
  aside.replace(0, std::string("CREATE TABLE minute").size(), "CREATE TABLE IF NOT EXISTS aside");
  return aside;
}

// Puts the table's name in place of the first TABLE in kInsertMinute. For a minute stored already,
// that statement weighs the means by their counts: 2150 from 10 readings and 2160 from 5 give
// (21500 + 10800) / 15, rounded to 2153, with a count of 15. SQLite computes the new values from
// the row as it was, so the order of the assignments does not matter.
std::string InsertInto(const char* table) {
  std::string sql = kInsertMinute;
  sql.replace(sql.find("TABLE"), 5, table);
  return sql;
}

// "a is read-only", "a and b are read-only".
std::string ReadOnlyText(const std::vector<std::string>& files) {
  std::string text;
  // An empty list would still give " are read-only", so ReadOnlyFiles asks for the text only when
  // it has found a file.
  for (size_t i = 0; i < files.size(); ++i)
    text += (i == 0 ? "" : i + 1 == files.size() ? " and " : ", ") + files[i];
  return text + (files.size() == 1 ? " is read-only" : " are read-only");
}

}  // namespace

// "/data" and "/data/" lead to the same file, since the delimiter is added only where it is
// absent. The folder itself is not created here.
std::string HistoryFilePath(const std::string& data_path, char delimiter) {
  std::string folder = data_path;
  if (folder.empty() || folder.back() != delimiter) folder += delimiter;
  return folder + "chart.temp" + delimiter + "Tavrel-history.sqlite";
}

HistoryDb::~HistoryDb() {
  Close();
}

// Does no harm when nothing is open. With sqlite3_close_v2, Open may close while one of its
// Statements is still in scope: SQLite frees the connection once the last of them is finalized.
// The remembered ids hold for this file only and go with it; path_ stays for later messages.
void HistoryDb::Close() {
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
  empty_ = false;
  probe_ids_.clear();
}

// Sorts a result code into a fault and words it. The text and the system's error come from the
// connection's latest failure, so this has to run before a Close, Reset or ROLLBACK. Without a
// connection the text comes from the code alone.
HistoryStatus HistoryDb::Fail(int code, const char* what) {
  HistoryStatus s;
  // Extended codes carry the primary one in their low byte: 517, SQLITE_BUSY_SNAPSHOT, gives 5,
  // SQLITE_BUSY.
  const int primary = code & 0xFF;
  // Tells a full disk or a refused access apart where SQLite itself reports just a general I/O or
  // open error.
  const int system = db_ ? sqlite3_system_errno(db_) : 0;
  std::string detail = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
  // Only the writer keeps minutes waiting; a reader is told what is wrong and nothing more.
  const auto waiting = [&](const char* until) {
    // HistoryWriter::Run cuts the detail at "; the minutes wait" when pruning fails, so a change
    // of this wording has to be made there too.
    return writing_ ? std::string("; the minutes wait in memory ") + until : std::string();
  };
  if (primary == SQLITE_NOTADB) {
    s.fault = HistoryFault::NotADatabase;
    detail = "it is no SQLite database; it is left as it is and no history is written";
  } else if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
    s.fault = HistoryFault::Locked;
    detail = "it is locked by another program" + waiting("until it is free");
  } else if (primary == SQLITE_FULL || system == ENOSPC) {
    s.fault = HistoryFault::Full;
    detail = "the disk is full" + waiting("until there is room");
  } else if (primary == SQLITE_READONLY || system == EROFS || system == EACCES || system == EPERM) {
    s.fault = HistoryFault::ReadOnly;
    const std::string files = ReadOnlyFiles();
    // SQLite's own text is used when none of the three files is found to be read-only.
    detail = "it cannot be written (" + (files.empty() ? detail : files) + ")" + waiting("until it can");
  } else {
    s.fault = HistoryFault::Other;
    detail = std::string(what) + ": " + detail;
  }
  // Has to come before the next line, which moves the detail away.
  s.message = "History database " + path_ + ": " + detail;
  s.detail = std::move(detail);
  return s;
}

std::string HistoryDb::ReadOnlyFiles() const {
  std::vector<std::string> files;
  // In WAL mode a read-only -wal or -shm file keeps a writer out even when the database file is
  // writable, so all three are looked at.
  for (const char* suffix : {"", "-wal", "-shm"})
    if (platform::ReadOnlyFile(path_ + suffix)) files.push_back(path_ + suffix);
  return files.empty() ? std::string() : ReadOnlyText(files);
}

void HistoryDb::MendCompanions() const {
  // The companions are given the database's own permission, so a database that is absent or
  // read-only has none to pass on.
  if (!platform::FileExists(path_) || platform::ReadOnlyFile(path_)) return;
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::string companion = path_ + suffix;
    // Another user's file stays as it is; the message names it.
    if (platform::ReadOnlyFile(companion)) platform::TakeWritePermissionOf(path_, companion);
  }
}

HistoryStatus HistoryDb::Exec(const char* sql) {
  const int code = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) return Fail(code, sql);
  return {};
}

HistoryStatus HistoryDb::Open(const std::string& path, bool for_writing, int busy_ms) {
  Close();
  path_ = path;
  writing_ = for_writing;
  // Has to happen before the open, since SQLite uses the companions as it finds them.
  if (for_writing) MendCompanions();
  const int flags = for_writing ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
  // Without SQLite's own mutex the connection may serve only one thread at a time. A reader's
  // flags do not create an absent file; its Open fails instead.
  int code = sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code != SQLITE_OK) {
    // SQLite usually hands out a connection even when the open fails. Fail takes the error from it
    // first, then Close releases it.
    HistoryStatus s = Fail(code, "open");
    Close();
    return s;
  }
  sqlite3_busy_timeout(db_, busy_ms);
  sqlite3_extended_result_codes(db_, 1);

  // Read before anything is written: a foreign or newer file must stay as it is.
  int version = 0;
  int tables = 0;
  {
    // SQLite reads the file only now, so one that is no database is found out here with
    // SQLITE_NOTADB and not at the open.
    Statement st(db_, "PRAGMA user_version");
    if (st.code() == SQLITE_OK && st.Step() == SQLITE_ROW) version = sqlite3_column_int(st.get(), 0);
    if (Failed(st.code())) {
      HistoryStatus s = Fail(st.code(), "read the schema version");
      Close();
      return s;
    }
    // Version 0 alone does not tell a fresh file from a foreign one. Version 0 with no entries is
    // fresh and may be set up, version 0 with five entries belongs to another program, and version
    // 1 is taken as a history.
    Statement count(db_, "SELECT count(*) FROM sqlite_master");
    if (count.code() == SQLITE_OK && count.Step() == SQLITE_ROW) tables = sqlite3_column_int(count.get(), 0);
    if (Failed(count.code())) {
      HistoryStatus s = Fail(count.code(), "read the tables");
      Close();
      return s;
    }
  }
  HistoryStatus s;
  if (version > kSchemaVersion) {
    s.fault = HistoryFault::NewerSchema;
    s.detail = "it was written by a newer version of the program (schema " + std::to_string(version) +
               ", this one knows up to " + std::to_string(kSchemaVersion) +
               "); it is left as it is and no history is written";
    s.message = "History database " + path + ": " + s.detail;
  } else if (version == 0 && tables > 0) {
    s.fault = HistoryFault::NotADatabase;
    s.detail = "it is an SQLite database of another program; it is left as it is and no history is written";
    s.message = "History database " + path + ": " + s.detail;
  }
  if (!s.ok()) {
    Close();
    return s;
  }
  if (!for_writing) {
    // Version 0 with tables was turned away above, so here it means a file without any. The read
    // methods then return nothing instead of failing on a table that does not exist.
    empty_ = version == 0;
    return {};
  }
  // Pages freed by pruning go back to the file system; only a file without tables takes it.
  if (version == 0) s = Exec("PRAGMA auto_vacuum=INCREMENTAL");
  // auto_vacuum has to be set before this, since the switch to WAL already writes to a new file.
  // In WAL mode readers can go on while a writer commits.
  if (s.ok()) s = Exec("PRAGMA journal_mode=WAL");
  // In WAL mode this syncs at checkpoints instead of at each commit: a power cut can cost the last
  // commits but does not corrupt the file.
  if (s.ok()) s = Exec("PRAGMA synchronous=NORMAL");
  if (s.ok() && version == 0) s = CreateSchema();
  // Has to follow CreateSchema. If aside were made first and the program ended in between, the
  // file would have a table but version 0, and the next Open would refuse it as foreign.
  if (s.ok()) s = Exec(AsideSchema().c_str());
  if (!s.ok()) Close();
  return s;
}

HistoryStatus HistoryDb::CreateSchema() {
  // Takes the write lock at once, waiting up to the busy time for it, so the version read below
  // cannot change before the commit.
  HistoryStatus s = Exec("BEGIN IMMEDIATE");
  if (!s.ok()) return s;
  // Another instance may have made the tables while this one waited for the lock.
  int version = 0;
  {
    Statement st(db_, "PRAGMA user_version");
    if (st.Step() == SQLITE_ROW) version = sqlite3_column_int(st.get(), 0);
  }
  if (version == 0) {
    s = Exec(kSchema);
    // Belongs in the same transaction as the tables, so that an interrupted setup never leaves
    // tables with version 0.
    if (s.ok()) s = Exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
  }
  if (s.ok()) s = Exec("COMMIT");
  // Also needed after a failed COMMIT, which can leave the transaction open. Its own result is
  // ignored, because s already holds the cause.
  if (!s.ok()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  return s;
}

// Looks among the remembered ids, then in the table, and adds the serial if create is set. A
// result of 0 means there is no id: on a failure status is set, for a serial that is merely
// unknown it stays untouched. Write calls this inside its transaction, so a new probe is committed
// or rolled back together with its minutes.
int64_t HistoryDb::ProbeId(const std::string& serial, bool create, HistoryStatus* status) {
  for (const auto& [s, id] : probe_ids_)
    if (s == serial) return id;
  Statement find(db_, "SELECT id FROM probe WHERE serial = ?1");
  find.Bind(1, serial);
  int64_t id = 0;
  if (find.Step() == SQLITE_ROW) {
    id = sqlite3_column_int64(find.get(), 0);
  } else if (Failed(find.code())) {
    *status = Fail(find.code(), "find the probe");
    return 0;
  } else if (create) {
    Statement add(db_, "INSERT INTO probe (serial) VALUES (?1)");
    add.Bind(1, serial);
    if (Failed(add.Step())) {
      *status = Fail(add.code(), "add the probe");
      return 0;
    }
    // id is an INTEGER PRIMARY KEY and therefore the rowid that SQLite has just given out.
    id = sqlite3_last_insert_rowid(db_);
  } else {
    return 0;
  }
  // Only ids that are committed may be remembered; Write forgets them when it rolls back.
  probe_ids_.emplace_back(serial, id);
  return id;
}

HistoryStatus HistoryDb::Write(const std::vector<HistoryMinute>& minutes) {
  if (!db_) return Fail(SQLITE_MISUSE, "write");
  if (minutes.empty()) return {};
  // The batch must go in whole or not at all. Merging adds up counts, so the minutes of a
  // half-written batch would count twice when the writer hands them over again.
  HistoryStatus s = Exec("BEGIN IMMEDIATE");
  if (!s.ok()) return s;
  // A set, so that 60 minutes of one probe within an hour lead to one summing up and not to 60.
  std::set<std::pair<int64_t, int64_t>> hours;
  {
    const std::string minute_sql = InsertInto("minute");
    const std::string aside_sql = InsertInto("aside");
    Statement minute(db_, minute_sql.c_str());
    Statement aside(db_, aside_sql.c_str());
    // Weighs each minute's mean by its readings: 2100 from 10 and 2200 from 30 give (21000 +
    // 66000) / 40 = 2175, not the plain average of 2150. The factor 1.0 in the SQL prevents an
    // integer division, which would drop the fraction before round sees it.
    Statement hour(db_, kUpdateHour);
    for (Statement* st : {&minute, &aside, &hour})
      if (s.ok() && Failed(st->code())) s = Fail(st->code(), "prepare");
    for (const HistoryMinute& m : minutes) {
      if (!s.ok()) break;
      // A minute without readings has no mean to weigh; skipped this early, it does not add its
      // probe either.
      if (m.count <= 0) continue;
      const int64_t probe = ProbeId(m.serial, true, &s);
      if (!s.ok()) break;
      const bool unset_clock = m.minute < kEarliestMinute;
      Statement& insert = unset_clock ? aside : minute;
      insert.Bind(1, probe);
      insert.Bind(2, m.minute);
      insert.Bind(3, int64_t{m.count});
      // The order has to match the parameters ?4 to ?9 of kInsertMinute.
      const float values[6] = {m.temp_mean, m.temp_min, m.temp_max, m.humi_mean, m.humi_min, m.humi_max};
      for (int i = 0; i < 6; ++i)
        insert.Bind(4 + i, Hundredths(values[i]));
      if (Failed(insert.Step())) s = Fail(insert.code(), "add a minute");
      // Comes after Fail, which still needs the step's error, and frees the statement for the next
      // minute.
      insert.Reset();
      if (unset_clock) continue;
      // Floor division: minutes before 1970 belong to the hour that starts before them.
      const int64_t h = m.minute - ((m.minute % 3600) + 3600) % 3600;
      hours.insert({probe, h});
    }
    // Runs after all the minutes are in, because the sums are read back from the minute table
    // within the same transaction.
    for (const auto& [probe, h] : hours) {
      if (!s.ok()) break;
      hour.Bind(1, probe);
      hour.Bind(2, h);
      if (Failed(hour.Step())) s = Fail(hour.code(), "update an hour");
      hour.Reset();
    }
  }
  if (s.ok()) s = Exec("COMMIT");
  if (!s.ok()) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    probe_ids_.clear();
  }
  return s;
}

// Each delete commits by itself, so a failure midway leaves the earlier probes pruned, and a
// repeated call simply goes on from there. A failure to give the space back is returned too,
// although the rows are gone by then. The table aside is not touched.
HistoryStatus HistoryDb::PruneMinutes(int64_t before) {
  if (!db_) return Fail(SQLITE_MISUSE, "prune");
  std::vector<int64_t> probes;
  {
    // The ids are collected first, so that no read is still open while rows are deleted.
    Statement ids(db_, "SELECT id FROM probe");
    while (ids.Step() == SQLITE_ROW)
      probes.push_back(sqlite3_column_int64(ids.get(), 0));
    if (Failed(ids.code())) return Fail(ids.code(), "list the probes");
  }
  // One probe at a time, so that each delete is a range of the primary key, not a scan.
  Statement st(db_, "DELETE FROM minute WHERE probe = ?1 AND minute < ?2");
  for (int64_t probe : probes) {
    st.Bind(1, probe);
    st.Bind(2, before);
    if (Failed(st.Step())) return Fail(st.code(), "delete old minutes");
    st.Reset();
  }
  return GiveBackSpace();
}

HistoryStatus HistoryDb::GiveBackSpace() {
  int64_t mode = 0, pages = 0, free_pages = 0;
  for (auto [sql, value] : {std::pair<const char*, int64_t*>{"PRAGMA auto_vacuum", &mode},
                            {"PRAGMA page_count", &pages},
                            {"PRAGMA freelist_count", &free_pages}}) {
    Statement st(db_, sql);
    if (st.Step() == SQLITE_ROW) *value = sqlite3_column_int64(st.get(), 0);
  }
  if (mode == 2) return Exec("PRAGMA incremental_vacuum");
  // A file made before pages were given back is rewritten once, when pruning left much of it free.
  if (free_pages < 16 || free_pages * 4 < pages) return {};
  // Reached with at least 16 free pages that make up a quarter of the file: of 1000 pages, 250
  // free ones are enough and 249 are not. On a file with tables the new mode takes effect through
  // the VACUUM, so the order matters.
  HistoryStatus s = Exec("PRAGMA auto_vacuum=INCREMENTAL");
  if (s.ok()) s = Exec("VACUUM");
  return s;
}

// The newest minute of all probes counts, and the newest hour only when no minute is left. A
// newest minute of 1700000040 gives 1700000100; with the minutes pruned, an hour of 1699999200
// gives 1700002800.
bool HistoryDb::NewestStored(int64_t* end) {
  if (!db_ || empty_) return false;
  // Per probe, so that each maximum is the last key of its range.
  Statement st(db_,
               "SELECT coalesce(max((SELECT max(minute) FROM minute WHERE probe = p.id)) + 60, "
               "max((SELECT max(hour) FROM hour WHERE probe = p.id)) + 3600) FROM probe p");
  // An aggregate without GROUP BY returns a row even for empty tables, so "none stored" shows as
  // NULL and not as an absent row.
  if (st.Step() != SQLITE_ROW || sqlite3_column_type(st.get(), 0) == SQLITE_NULL) return false;
  *end = sqlite3_column_int64(st.get(), 0);
  return true;
}

// Runs the query of ReadMinutes or ReadHours. The SQL has to take the serial, from and to as ?1 to
// ?3 and return the start, the count and the six values in that order. An unknown serial gives no
// rows and no fault. After a failure midway, rows keeps what was read until then.
HistoryStatus HistoryDb::ReadRows(const char* sql, int32_t seconds, const std::string& serial, int64_t from, int64_t to,
                                  std::vector<HistoryRow>* rows) {
  rows->clear();
  if (!db_) return Fail(SQLITE_MISUSE, "read");
  if (empty_) return {};
  Statement st(db_, sql);
  if (Failed(st.code())) return Fail(st.code(), "prepare a read");
  st.Bind(1, serial);
  st.Bind(2, from);
  st.Bind(3, to);
  while (st.Step() == SQLITE_ROW) {
    sqlite3_stmt* r = st.get();
    HistoryRow row;
    row.start = sqlite3_column_int64(r, 0);
    row.seconds = seconds;
    row.count = sqlite3_column_int64(r, 1);
    // The order has to match the columns from the third on in both queries.
    double* values[6] = {&row.temp_mean, &row.temp_min, &row.temp_max, &row.humi_mean, &row.humi_min, &row.humi_max};
    for (int i = 0; i < 6; ++i)
      *values[i] = static_cast<double>(sqlite3_column_int64(r, 2 + i)) / 100.0;
    rows->push_back(row);
  }
  // The loop ends at the last row and on an error alike; only the code tells them apart.
  if (Failed(st.code())) return Fail(st.code(), "read rows");
  return {};
}

// The end is left out, so two ranges that meet at one time share no row.
HistoryStatus HistoryDb::ReadMinutes(const std::string& serial, int64_t from, int64_t to,
                                     std::vector<HistoryRow>* rows) {
  return ReadRows(
      "SELECT m.minute, m.count, m.temp_mean, m.temp_min, m.temp_max, m.humi_mean, m.humi_min, m.humi_max "
      "FROM minute m JOIN probe p ON p.id = m.probe WHERE p.serial = ?1 AND m.minute >= ?2 AND m.minute < ?3 "
      "ORDER BY m.minute",
      60, serial, from, to, rows);
}

// An hour is chosen by its start: one that began before from is left out even when it reaches past
// it.
HistoryStatus HistoryDb::ReadHours(const std::string& serial, int64_t from, int64_t to, std::vector<HistoryRow>* rows) {
  return ReadRows(
      "SELECT h.hour, h.count, h.temp_mean, h.temp_min, h.temp_max, h.humi_mean, h.humi_min, h.humi_max "
      "FROM hour h JOIN probe p ON p.id = h.probe WHERE p.serial = ?1 AND h.hour >= ?2 AND h.hour < ?3 "
      "ORDER BY h.hour",
      3600, serial, from, to, rows);
}

// Reads the hours because they outlive the pruned minutes. first and last are left untouched when
// the result is false.
bool HistoryDb::Extent(const std::string& serial, int64_t* first, int64_t* last) {
  if (!db_ || empty_) return false;
  Statement st(db_, "SELECT min(h.hour), max(h.hour) FROM hour h JOIN probe p ON p.id = h.probe WHERE p.serial = ?1");
  st.Bind(1, serial);
  if (st.Step() != SQLITE_ROW || sqlite3_column_type(st.get(), 0) == SQLITE_NULL) return false;
  *first = sqlite3_column_int64(st.get(), 0);
  *last = sqlite3_column_int64(st.get(), 1) + 3600;
  return true;
}

std::vector<std::string> HistoryDb::Serials() {
  std::vector<std::string> out;
  if (!db_ || empty_) return out;
  Statement st(db_, "SELECT serial FROM probe ORDER BY serial");
  // The text belongs to SQLite only until the next step, so each serial is copied into the list at
  // once. The column is NOT NULL, so there is text for every row.
  while (st.Step() == SQLITE_ROW)
    out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)));
  return out;
}
