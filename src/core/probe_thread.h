#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

/// Hands work to the user-interface thread. The window queues it on its event loop; tests keep it
/// in a queue they drain.
class UiPoster {
 public:
  virtual ~UiPoster() = default;
  /// Callable from any thread: `task` runs later on the user-interface thread, tasks in the order
  /// they were posted.
  virtual void Post(std::function<void()> task) = 0;
};

/// Where the driver's calls run: never on the user-interface thread, one at a time, in the order
/// they were handed over.
class ProbeCalls {
 public:
  virtual ~ProbeCalls() = default;
  /// Runs `call` once the calls before it have returned, then `done` (when set) on the
  /// user-interface thread. Never waits for the call.
  virtual void Submit(std::function<void()> call, std::function<void()> done) = 0;
  /// Waits at most `timeout` until every call handed over has returned; false when one still runs.
  /// Only for the end of the program.
  virtual bool WaitIdle(std::chrono::milliseconds timeout) = 0;
};

/// The probe thread. A driver call that throws ends the program, as it would on any thread.
class ProbeThread : public ProbeCalls {
 public:
  explicit ProbeThread(UiPoster& poster);
  /// Ends the thread. A call that has not returned is left running (the program is ending) and
  /// its result dropped; what the call uses must outlive it.
  ~ProbeThread() override;
  ProbeThread(const ProbeThread&) = delete;
  ProbeThread& operator=(const ProbeThread&) = delete;

  void Submit(std::function<void()> call, std::function<void()> done) override;
  bool WaitIdle(std::chrono::milliseconds timeout) override;

 private:
  struct Shared;
  static void Run(std::shared_ptr<Shared> shared);
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};
