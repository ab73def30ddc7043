#include "core/probe_thread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/platform.h"

struct ProbeThread::Shared {
  struct Job {
    std::function<void()> call;
    std::function<void()> done;
  };
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable idle;
  // Guarded by mutex. The thread may outlive its owner, so it holds this part itself.
  std::deque<Job> jobs;
  bool busy = false;
  bool stop = false;
  UiPoster* poster;
};

ProbeThread::ProbeThread(UiPoster& poster) : shared_(std::make_shared<Shared>()) {
  shared_->poster = &poster;
  thread_ = std::thread(Run, shared_);
}

ProbeThread::~ProbeThread() {
  bool hangs = false;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->stop = true;
    shared_->poster = nullptr;
    shared_->jobs.clear();
    hangs = shared_->busy;
  }
  shared_->wake.notify_one();
  // Joining a call that hangs would hang the end of the program with it.
  if (hangs)
    thread_.detach();
  else
    thread_.join();
}

void ProbeThread::Submit(std::function<void()> call, std::function<void()> done) {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->jobs.push_back({std::move(call), std::move(done)});
  }
  shared_->wake.notify_one();
}

bool ProbeThread::WaitIdle(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(shared_->mutex);
  return shared_->idle.wait_for(lock, timeout, [&] { return shared_->jobs.empty() && !shared_->busy; });
}

void ProbeThread::Run(std::shared_ptr<Shared> shared) {
  platform::NameThisThread("tavrel-probe");
  std::unique_lock<std::mutex> lock(shared->mutex);
  while (true) {
    shared->wake.wait(lock, [&] { return shared->stop || !shared->jobs.empty(); });
    if (shared->stop) return;
    Shared::Job job = std::move(shared->jobs.front());
    shared->jobs.pop_front();
    shared->busy = true;
    lock.unlock();
    // No catch: a driver that throws must not be taken for one that answered.
    job.call();
    job.call = nullptr;
    lock.lock();
    shared->busy = false;
    // Posted under the lock, so the owner's end cannot slip in between and leave a poster that is gone.
    if (job.done && shared->poster) shared->poster->Post(std::move(job.done));
    shared->idle.notify_all();
  }
}
