// The probe thread with a real thread: calls leave the caller's thread, results come back in
// order through the poster, and a call that never returns holds nobody but itself.
#include "core/probe_thread.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/fakes.h"

using namespace std::chrono_literals;

namespace {

// Runs the next posted task here, as the user-interface thread would.
bool RunNext(QueuePoster& poster, std::chrono::milliseconds timeout = 10s) {
  std::function<void()> task = poster.Take(timeout);
  if (!task) return false;
  task();
  return true;
}

// A driver call that does not return until the test opens the gate.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false, entered = false, left = false;
  void Pass() {
    std::unique_lock<std::mutex> lock(mutex);
    entered = true;
    changed.notify_all();
    changed.wait(lock, [&] { return open; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    changed.notify_all();
  }
  bool WaitEntered() {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return entered; });
  }
  void Leave() {
    std::lock_guard<std::mutex> lock(mutex);
    left = true;
    changed.notify_all();
  }
  bool WaitLeft() {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return left; });
  }
};

}  // namespace

TEST(ProbeThread, CallsRunOneAtATimeOffTheCallersThreadAndResultsComeBackInOrder) {
  QueuePoster poster;
  ProbeThread thread(poster);
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<int> done;
  std::vector<std::thread::id> ran_on(3);
  for (int i = 0; i < 3; ++i)
    thread.Submit([&ran_on, i] { ran_on[i] = std::this_thread::get_id(); }, [&done, i] { done.push_back(i); });
  thread.Submit([] {}, nullptr);  // no result to hand back
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(RunNext(poster));
  EXPECT_TRUE(thread.WaitIdle(10s));
  EXPECT_EQ(done, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(poster.Waiting(), 0u);
  for (const std::thread::id& id : ran_on) {
    EXPECT_NE(id, caller);
    EXPECT_EQ(id, ran_on[0]);
  }
}

#ifdef __linux__
TEST(ProbeThread, ItsThreadIsNamed) {
  QueuePoster poster;
  ProbeThread thread(poster);
  EXPECT_TRUE(ThreadNamedSoon("tavrel-probe"));
}
#endif

TEST(ProbeThread, WaitingForACallThatHangsIsBounded) {
  QueuePoster poster;
  Gate gate;
  ProbeThread thread(poster);
  thread.Submit([&] { gate.Pass(); }, [] {});
  ASSERT_TRUE(gate.WaitEntered());
  EXPECT_FALSE(thread.WaitIdle(50ms));
  EXPECT_EQ(poster.Waiting(), 0u);
  gate.Open();
  EXPECT_TRUE(thread.WaitIdle(10s));
  EXPECT_TRUE(RunNext(poster));
}

// The program's end must not wait for a driver that never answers: the thread is left to its call,
// and what the call returns later goes nowhere.
TEST(ProbeThread, EndingWhileACallHangsReturnsAtOnceAndDropsTheResult) {
  QueuePoster poster;
  auto gate = std::make_shared<Gate>();
  bool later_call_ran = false;
  {
    ProbeThread thread(poster);
    thread.Submit(
        [gate] {
          gate->Pass();
          gate->Leave();
        },
        [] { ADD_FAILURE() << "a result after the end was taken"; });
    thread.Submit([&] { later_call_ran = true; }, nullptr);
    ASSERT_TRUE(gate->WaitEntered());
  }
  gate->Open();
  ASSERT_TRUE(gate->WaitLeft());
  EXPECT_FALSE(RunNext(poster, 100ms));
  EXPECT_FALSE(later_call_ran);
}

#if GTEST_HAS_DEATH_TEST && !defined(_WIN32)
// A driver that throws must not look like one that answered.
TEST(ProbeThreadDeathTest, ACallThatThrowsEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        QueuePoster poster;
        ProbeThread thread(poster);
        thread.Submit([] { throw std::runtime_error("driver fault"); }, [] {});
        thread.WaitIdle(10s);
        std::this_thread::sleep_for(10s);
      },
      "driver fault");
}
#endif
