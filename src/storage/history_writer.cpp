#include "storage/history_writer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>

#include "storage/settings.h"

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
  bool busy = false;
  bool finished = false;
  std::atomic<bool> has_reports{false};
  std::vector<HistoryReport> reports;

  void Report(HistoryReport::Kind kind, std::string text) {
    std::lock_guard<std::mutex> lock(mutex);
    reports.push_back({kind, std::move(text)});
    has_reports = true;
  }
};

HistoryWriter::HistoryWriter(Options options) : shared_(std::make_shared<Shared>(options)) {
  thread_ = std::thread(Run, shared_);
}

HistoryWriter::~HistoryWriter() {
  Stop(std::chrono::seconds(3));
}

void HistoryWriter::SetTarget(const std::string& path, int32_t minute_days) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  if (path == shared_->path && minute_days == shared_->minute_days) return;
  shared_->path = path;
  shared_->minute_days = minute_days;
  shared_->target_changed = true;
  shared_->wake.notify_one();
}

void HistoryWriter::Offer(HistoryMinute minute) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->queue.push_back(std::move(minute));
  shared_->wake.notify_one();
}

std::vector<HistoryReport> HistoryWriter::TakeReports() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->has_reports = false;
  return std::move(shared_->reports);
}

bool HistoryWriter::HasReports() const {
  return shared_->has_reports.load(std::memory_order_relaxed);
}

bool HistoryWriter::WaitIdle(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(shared_->mutex);
  return shared_->idle.wait_for(lock, timeout, [&] {
    return shared_->finished || (shared_->queue.empty() && !shared_->busy && !shared_->target_changed);
  });
}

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
  Shared& sh = *shared;
  HistoryDb db;
  std::vector<HistoryMinute> waiting;  // taken from the queue, not yet written
  std::string path;
  int32_t minute_days = kHistoryMinuteDaysDefault;
  bool failing = false;
  bool dropped = false;
  std::chrono::milliseconds delay = sh.options.first_retry;
  int64_t pruned_day = std::numeric_limits<int64_t>::min();

  for (;;) {
    bool stopping = false;
    {
      std::unique_lock<std::mutex> lock(sh.mutex);
      sh.busy = false;
      sh.idle.notify_all();
      const auto ready = [&] { return !sh.queue.empty() || sh.stopping || sh.target_changed; };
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
        sh.wake.wait(lock, ready);
      }
      stopping = sh.stopping;
      if (sh.target_changed) {
        if (sh.path != path) db.Close();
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
    if (path.empty()) waiting.clear();
    if (!waiting.empty()) {
      HistoryStatus s;
      if (!db.IsOpen()) s = db.Open(path, true);
      if (s.ok()) s = db.Write(waiting);
      if (s.ok()) {
        int64_t newest = waiting.front().minute;
        for (const HistoryMinute& m : waiting)
          newest = std::max(newest, m.minute);
        // Old minutes go once a day of readings, counted by the readings' own time.
        if (newest / 86400 != pruned_day) {
          pruned_day = newest / 86400;
          db.PruneMinutes(newest - int64_t{minute_days} * 86400);
        }
        if (failing) {
          sh.Report(HistoryReport::Resumed, "History database " + path + ": written again, " +
                                                std::to_string(waiting.size()) + " minutes that waited are in");
        }
        failing = false;
        dropped = false;
        delay = sh.options.first_retry;
        waiting.clear();
        if (sh.options.idle_close.count() == 0) db.Close();
      } else {
        db.Close();
        if (!failing) {
          sh.Report(HistoryReport::Failed, s.message);
          delay = sh.options.first_retry;
        } else {
          delay = std::min(delay * 2, sh.options.last_retry);
        }
        failing = true;
        if (waiting.size() > sh.options.max_waiting) {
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
    if (stopping) break;
  }
  db.Close();
  std::lock_guard<std::mutex> lock(sh.mutex);
  sh.busy = false;
  sh.finished = true;
  sh.idle.notify_all();
}
