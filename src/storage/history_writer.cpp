/*
 * Writes finished minutes to the history database on a thread of its own, so that a slow disk or a
 * lock does not hold up the caller. Offer and SetTarget leave their work in Shared under its mutex
 * and wake Run, which takes it over, writes with the mutex released and leaves reports for
 * TakeReports. Minutes that cannot be written stay with Run and are tried again after growing
 * delays. At the stop Run makes one last attempt, and KeepAside puts what is left into a text file
 * per probe, which a later run merges in.
 */
#include "storage/history_writer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <set>

#include "platform/platform.h"
#include "storage/settings.h"

namespace {

// Other programs' locks are waited for this long while minutes are written, and at the stop,
// where the side file follows, only briefly.
constexpr int kBusyMs = 2000;
constexpr int kBusyAtStopMs = 500;

// The leading # makes ParseSide pass this line over.
constexpr const char* kSideHeader = "# minute\tcount\ttemp_mean\ttemp_min\ttemp_max\thumi_mean\thumi_min\thumi_max";

// Beside the database, one per probe: its serial in hexadecimal, so that no serial makes a path.
std::string SideFile(const std::string& db_path, const std::string& serial) {
  std::string base = db_path;
  const std::string extension = ".sqlite";
  // "/d/Tavrel-history.sqlite" and the serial "A1" give "/d/Tavrel-history-waiting-4131.tsv". A
  // path with another ending keeps it in the name.
  if (base.size() > extension.size() && base.compare(base.size() - extension.size(), extension.size(), extension) == 0)
    base.resize(base.size() - extension.size());
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  // Unsigned, since a negative char would index before the start of kHex.
  for (unsigned char c : serial) {
    hex += kHex[c >> 4];
    hex += kHex[c & 15];
  }
  return base + "-waiting-" + hex + ".tsv";
}

// Whole hundredths, as the database keeps them: no locale's decimal point, nothing lost.
int64_t Hundredths(float v) {
  // 21.53 is written as 2153, read back by ParseSide as 21.53 and rounded by the database to 2153
  // again.
  return std::llround(std::clamp(static_cast<double>(v) * 100.0, -1e12, 1e12));
}

// ParseSide reads the fields by position, so their order here and there has to stay the same.
std::string SideText(const std::vector<const HistoryMinute*>& minutes) {
  std::string text = std::string(kSideHeader) + "\n";
  for (const HistoryMinute* m : minutes) {
    text += std::to_string(m->minute) + '\t' + std::to_string(m->count);
    for (float v : {m->temp_mean, m->temp_min, m->temp_max, m->humi_mean, m->humi_min, m->humi_max})
      text += '\t' + std::to_string(Hundredths(v));
    text += '\n';
  }
  return text;
}

// The minutes of a side file; a line that is not one is passed over.
std::vector<HistoryMinute> ParseSide(const std::string& text, const std::string& serial) {
  std::vector<HistoryMinute> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // A last line without a line break is still read.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.empty() || line[0] == '#') continue;
    int64_t fields[8];
    const char* p = line.c_str();
    int n = 0;
    for (; n < 8; ++n) {
      char* next = nullptr;
      errno = 0;
      fields[n] = std::strtoll(p, &next, 10);
      // A field has to end at a tab, and the eighth at the end of the line: "21.5" stops at the
      // point, and the whole line is passed over. An empty field leaves next at p, and a number
      // beyond 64 bits sets errno, which is why it is cleared before each call.
      if (next == p || errno != 0 || (*next != (n == 7 ? '\0' : '\t'))) break;
      // The eighth field ends at the string's terminator, which must not be stepped over.
      p = next + (n == 7 ? 0 : 1);
    }
    // The upper limit guards the cast to 32 bits below; a count of zero or less would be skipped
    // by Write as well.
    if (n != 8 || fields[1] <= 0 || fields[1] > std::numeric_limits<int32_t>::max()) continue;
    HistoryMinute m;
    m.serial = serial;
    m.minute = fields[0];
    m.count = static_cast<int32_t>(fields[1]);
    float* values[6] = {&m.temp_mean, &m.temp_min, &m.temp_max, &m.humi_mean, &m.humi_min, &m.humi_max};
    for (int i = 0; i < 6; ++i)
      *values[i] = static_cast<float>(static_cast<double>(fields[2 + i]) / 100.0);
    out.push_back(std::move(m));
  }
  return out;
}

std::string MinutesText(size_t n) {
  return std::to_string(n) + (n == 1 ? " minute" : " minutes");
}

}  // namespace

// What the callers' side and the thread have in common. Both own it through a shared_ptr, so it
// outlives a HistoryWriter whose thread had to be detached. The mutex guards the fields except
// options, which never changes, and has_reports, which is atomic.
struct HistoryWriter::Shared {
  explicit Shared(Options o) : options(o) {}
  const Options options;
  std::mutex mutex;
  std::condition_variable wake;  ///< the writer: minutes, a new target or the stop
  std::condition_variable idle;  ///< waiters: the writer has nothing in hand
  std::deque<HistoryMinute> queue;
  std::string path;
  int32_t minute_days = kHistoryMinuteDaysDefault;
  bool target_changed = false;
  bool stopping = false;
  // True from the moment Run takes the queue over until it is back at the top of its loop.
  bool busy = false;
  // Set last of all, after the side files are written and their reports are in.
  bool finished = false;
  std::atomic<bool> has_reports{false};
  std::vector<HistoryReport> reports;

  // Takes the mutex itself, so calling it with the mutex held would deadlock; Run and KeepAside
  // call it with the mutex released.
  void Report(HistoryReport::Kind kind, std::string text) {
    std::lock_guard<std::mutex> lock(mutex);
    reports.push_back({kind, std::move(text)});
    has_reports = true;
  }
};

HistoryWriter::HistoryWriter(Options options) : shared_(std::make_shared<Shared>(options)) {
  // The thread gets its own shared_ptr and no pointer to this object, so it may run on after the
  // object is gone.
  thread_ = std::thread(Run, shared_);
}

HistoryWriter::~HistoryWriter() {
  Stop(std::chrono::seconds(3));
}

// An unchanged target is ignored, because a change makes Run prune again at its next write.
// Several changes before Run wakes up count as one, and the last wins.
void HistoryWriter::SetTarget(const std::string& path, int32_t minute_days) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  if (path == shared_->path && minute_days == shared_->minute_days) return;
  shared_->path = path;
  shared_->minute_days = minute_days;
  shared_->target_changed = true;
  shared_->wake.notify_one();
}

// Run holds the mutex to take the queue over but not while it writes, so this does not wait for
// the disk.
void HistoryWriter::Offer(HistoryMinute minute) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->queue.push_back(std::move(minute));
  shared_->wake.notify_one();
}

std::vector<HistoryReport> HistoryWriter::TakeReports() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  // Lowered under the same lock that empties the list, so a report added afterwards raises it
  // again.
  shared_->has_reports = false;
  return std::move(shared_->reports);
}

// Does without the mutex. A new report may be noticed one call later, which is harmless, since
// TakeReports reads the list itself under the lock.
bool HistoryWriter::HasReports() const {
  return shared_->has_reports.load(std::memory_order_relaxed);
}

// Minutes that Run holds back for another try do not count as work: between two attempts this
// returns true. False means the time ran out.
bool HistoryWriter::WaitIdle(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(shared_->mutex);
  return shared_->idle.wait_for(lock, timeout, [&] {
    return shared_->finished || (shared_->queue.empty() && !shared_->busy && !shared_->target_changed);
  });
}

// Asks the thread to finish and waits at most limit for it. A false result means the thread is
// still at work and was detached; once joined or detached, there is nothing left to wait for.
bool HistoryWriter::Stop(std::chrono::milliseconds limit) {
  if (!thread_.joinable()) return true;
  bool finished = false;
  {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    shared_->stopping = true;
    shared_->wake.notify_one();
    finished = shared_->idle.wait_for(lock, limit, [&] { return shared_->finished; });
  }
  if (finished) {
    thread_.join();
  } else {
    // The thread keeps the shared state alive and ends on its own.
    thread_.detach();
  }
  return finished;
}

void HistoryWriter::Run(std::shared_ptr<Shared> shared) {
  platform::NameThisThread("tavrel-history");
  Shared& sh = *shared;
  HistoryDb db;
  std::vector<HistoryMinute> waiting;  // taken from the queue, not yet written
  std::string path;
  int32_t minute_days = kHistoryMinuteDaysDefault;
  bool failing = false;
  bool dropped = false;
  std::chrono::milliseconds delay = sh.options.first_retry;
  // No real day has this number, so the first successful write prunes.
  int64_t pruned_day = std::numeric_limits<int64_t>::min();
  // Pruning's bound: the newest stored time found at the first write, and when it was found.
  bool bound_read = false;
  bool have_bound = false;
  int64_t bound = 0;
  std::chrono::steady_clock::time_point bound_at;
  // Side files of the last run: read once per probe, deleted once their minutes are in.
  std::set<std::string> sides_read;
  std::vector<std::string> sides_merged;
  size_t side_minutes = 0;
  std::string last_failure;
  std::string last_prune_failure;

  for (;;) {
    bool stopping = false;
    {
      std::unique_lock<std::mutex> lock(sh.mutex);
      sh.busy = false;
      sh.idle.notify_all();
      const auto ready = [&] { return !sh.queue.empty() || sh.stopping || sh.target_changed; };
      // New minutes do not cut the delay short: Offer wakes the thread, but this condition does
      // not look at the queue. They go in with the next attempt.
      if (failing && !waiting.empty()) {
        // Try again after the delay, or at once for a new target or the stop.
        sh.wake.wait_for(lock, delay, [&] { return sh.stopping || sh.target_changed; });
      } else if (db.IsOpen() && !sh.wake.wait_for(lock, sh.options.idle_close, ready)) {
        // Closed outside the lock: a checkpoint must not hold up Offer on the cycle's thread.
        sh.busy = true;
        lock.unlock();
        db.Close();
        continue;
      } else {
        // Returns at once when the timed wait above ended with work to do. With the database
        // closed, it waits without a limit.
        sh.wake.wait(lock, ready);
      }
      stopping = sh.stopping;
      // Another path also needs its own pruning bound and side files. If only the days changed,
      // the database stays open, and the new limit applies after the next successful write.
      if (sh.target_changed) {
        if (sh.path != path) {
          db.Close();
          bound_read = false;
          sides_read.clear();
          sides_merged.clear();
          side_minutes = 0;
        }
        path = sh.path;
        minute_days = sh.minute_days;
        sh.target_changed = false;
        pruned_day = std::numeric_limits<int64_t>::min();
      }
      for (HistoryMinute& m : sh.queue)
        waiting.push_back(std::move(m));
      sh.queue.clear();
      sh.busy = true;
    }
    // Without a target there is nowhere to write, so minutes offered until then are discarded.
    if (path.empty()) waiting.clear();
    // What the last run could not write goes in with the first minutes of its probe.
    std::vector<HistoryMinute> from_sides;
    for (const HistoryMinute& m : waiting) {
      // The insert fails for a serial seen before, so a side file is read once and not again at
      // every retry.
      if (!sides_read.insert(m.serial).second) continue;
      const std::string side = SideFile(path, m.serial);
      std::string text;
      if (!platform::FileExists(side) || !platform::ReadRegularFile(side, &text, 64 << 20)) continue;
      std::vector<HistoryMinute> minutes = ParseSide(text, m.serial);
      side_minutes += minutes.size();
      from_sides.insert(from_sides.end(), minutes.begin(), minutes.end());
      sides_merged.push_back(side);
    }
    // Put in front because they are older: the list is cut from its front when it grows too long.
    waiting.insert(waiting.begin(), from_sides.begin(), from_sides.end());
    if (!waiting.empty()) {
      HistoryStatus s;
      if (!db.IsOpen()) s = db.Open(path, true, stopping ? kBusyAtStopMs : kBusyMs);
      // Has to be read before the first Write, or a minute with a wrong time would raise the very
      // bound that is meant to hold it.
      if (s.ok() && !bound_read) {
        bound_read = true;
        have_bound = db.NewestStored(&bound);
        bound_at = std::chrono::steady_clock::now();
      }
      if (s.ok()) s = db.Write(waiting);
      if (s.ok()) {
        int64_t newest = waiting.front().minute;
        for (const HistoryMinute& m : waiting)
          newest = std::max(newest, m.minute);
        if (have_bound) {
          const auto ran =
              std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - bound_at);
          // Keeps a clock set far ahead from pruning everything. With stored data up to 1700000000
          // and 600 seconds passed since, a minute stamped 1900000000 counts as 1700087000 at
          // most. The steady clock does not follow changes of the system's time.
          newest = std::min(newest, bound + 86400 + static_cast<int64_t>(ran.count()));
        }
        // Old minutes go once a day of readings; not at the stop, which must stay short.
        if (!stopping && newest / 86400 != pruned_day) {
          // Set before the attempt, so that a failing prune is not repeated with every minute.
          pruned_day = newest / 86400;
          const HistoryStatus pruned = db.PruneMinutes(newest - int64_t{minute_days} * 86400);
          if (pruned.ok()) {
            last_prune_failure.clear();
          } else if (pruned.detail != last_prune_failure) {
            last_prune_failure = pruned.detail;
            // The minutes themselves are in: only the store's "they wait" would mislead here.
            const std::string why = pruned.detail.substr(0, pruned.detail.find("; the minutes wait"));
            sh.Report(HistoryReport::NotPruned, "History database " + path + ": old minutes cannot be deleted (" + why +
                                                    "); they stay until the next day's prune goes through");
          }
        }
        if (failing) {
          sh.Report(HistoryReport::Resumed, "History database " + path + ": written again, " +
                                                MinutesText(waiting.size()) + " that waited are in");
        }
        for (const std::string& side : sides_merged) {
          // Only now that the transaction is committed may the file go; deleted earlier, its
          // minutes would be lost if the write failed.
          const FileResult removed = platform::RemoveFile(side);
          sh.Report(removed ? HistoryReport::Resumed : HistoryReport::Failed,
                    removed
                        ? "History database " + path + ": " + MinutesText(side_minutes) + " kept at the last end are in"
                        : "History database " + path + ": the minutes of " + side +
                              " are in, but it cannot be deleted (" + platform::FileErrorText(removed) +
                              "); delete it, or its minutes count twice at the next start");
          side_minutes = 0;
        }
        sides_merged.clear();
        failing = false;
        dropped = false;
        last_failure.clear();
        delay = sh.options.first_retry;
        waiting.clear();
        if (sh.options.idle_close.count() == 0) db.Close();
      } else {
        // The next attempt opens the file afresh and so checks it again, also when it was replaced
        // in the meantime.
        db.Close();
        // Once per spell, and again when the cause changes; at the stop the side file speaks.
        if (!stopping && s.message != last_failure) {
          sh.Report(HistoryReport::Failed, s.message);
          last_failure = s.message;
        }
        // Must be worked out before failing is set, since the first failure of a spell starts at
        // first_retry. With 10 and 60 seconds as the limits, the delays are 10, 20, 40, 60 and 60
        // again.
        delay = failing ? std::min(delay * 2, sh.options.last_retry) : sh.options.first_retry;
        failing = true;
        if (waiting.size() > sh.options.max_waiting) {
          // With a limit of 1000 and 1003 minutes waiting, the first three go.
          waiting.erase(waiting.begin(), waiting.end() - static_cast<ptrdiff_t>(sh.options.max_waiting));
          if (!dropped) {
            sh.Report(HistoryReport::Dropped, "History database " + path + ": the oldest minutes waited too long " +
                                                  "and are given up; the newest " +
                                                  std::to_string(sh.options.max_waiting) + " still wait");
          }
          dropped = true;
        }
      }
    }
    // Checked after the write, so that a stop still makes one last attempt with everything taken
    // over.
    if (stopping) break;
  }
  db.Close();
  KeepAside(sh, path, waiting);
  // Locked only after KeepAside, whose reports take the mutex themselves.
  std::lock_guard<std::mutex> lock(sh.mutex);
  sh.busy = false;
  sh.finished = true;
  sh.idle.notify_all();
}

// Sorts the unwritten minutes by probe and writes one side file for each. The map holds pointers
// into waiting, which must not change meanwhile.
void HistoryWriter::KeepAside(Shared& sh, const std::string& path, const std::vector<HistoryMinute>& waiting) {
  if (waiting.empty()) return;
  std::map<std::string, std::vector<const HistoryMinute*>> by_probe;
  for (const HistoryMinute& m : waiting)
    by_probe[m.serial].push_back(&m);
  for (const auto& [serial, minutes] : by_probe) {
    const std::string side = SideFile(path, serial);
    // Run has read a probe's earlier side file into waiting before it first tried to write its
    // minutes, so the new text covers those still waiting from it as well.
    const FileResult kept = platform::WriteFileAtomic(side, SideText(minutes));
    const std::string n = MinutesText(minutes.size());
    if (kept) {
      sh.Report(HistoryReport::Kept, "History database " + path + ": the last " + n +
                                         " could not be written; kept in " + side + " for the next start");
    } else {
      sh.Report(HistoryReport::Lost, "History database " + path + ": the last " + n +
                                         " could not be written nor kept in " + side + " (" +
                                         platform::FileErrorText(kept) + "): lost");
    }
  }
}
