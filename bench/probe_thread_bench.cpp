// Handing a driver call to the probe thread and its result back: what it costs the user-interface
// thread (the measurement cycle), and how long the round trip takes.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>

#include "core/fakes.h"
#include "core/probe_thread.h"
#include "core/reader.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// CPU time of the calling thread: what the cycle itself spends, whatever else runs on the machine.
double ThreadCpuSeconds() {
#ifdef _WIN32
  return Seconds(Clock::now().time_since_epoch());
#else
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
#endif
}

// The cycle's share of one reading: handing the call over and taking the result; the wait for the
// probe thread in between is not the cycle's time. Wall time of those two steps, or with
// `cpu` the user-interface thread's own CPU time in them (the wall time also holds what other
// programs on a busy machine take from it).
void HandOverCost(benchmark::State& st, bool cpu) {
  QueuePoster poster;
  ProbeThread thread(poster);
  FakeDriver driver;
  const auto now = [cpu] { return cpu ? ThreadCpuSeconds() : Seconds(Clock::now().time_since_epoch()); };
  for (auto _ : st) {
    auto result = std::make_shared<float[2]>();
    int16_t code = 0;
    const double a = now();
    thread.Submit([&driver, result] { driver.GetSingleValue(1, &result[0], &result[1]); },
                  [&code, result] { code = result[0] > 0 ? 1 : 0; });
    const double b = now();
    std::function<void()> done = poster.Take();
    const double c = now();
    done();
    const double d = now();
    benchmark::DoNotOptimize(code);
    st.SetIterationTime((b - a) + (d - c));
    driver.calls.clear();
  }
}
void BM_HandOverCostOnTheCycle(benchmark::State& st) {
  HandOverCost(st, false);
}
BENCHMARK(BM_HandOverCostOnTheCycle)->UseManualTime();
void BM_HandOverCpuOnTheCycle(benchmark::State& st) {
  HandOverCost(st, true);
}
BENCHMARK(BM_HandOverCpuOnTheCycle)->UseManualTime();

// From handing the call over to its result running on the cycle's thread: two thread wake-ups.
void BM_HandOverRoundTrip(benchmark::State& st) {
  QueuePoster poster;
  ProbeThread thread(poster);
  for (auto _ : st) {
    thread.Submit([] {}, [] {});
    poster.Take()();
  }
}
BENCHMARK(BM_HandOverRoundTrip)->UseRealTime();

// A whole good reading through the probe thread, as the running program takes it: the tick that
// asks for it plus the handling of its result (calibration, display, alarms, chart, statistics,
// log accumulators), without the wait between them. Compare BM_GoodReading, which takes the result
// in the same tick.
void BM_GoodReadingThroughTheProbeThread(benchmark::State& st) {
  TempDir dir;
  AppState state;
  FakeView view;
  FakeDriver driver;
  FakeProbeCalls inline_calls;
  FakeClock clock;
  FakeLauncher launcher;
  FakeFolders folders{dir};
  QueuePoster poster;
  ProbeThread thread(poster);
  {
    Reader starter{state, view, view, driver, inline_calls, clock, launcher, folders};
    starter.FormCreate();
    starter.FormShow({}, 1920, 1080);
  }
  Reader reader{state, view, view, driver, thread, clock, launcher, folders};
  clock.now.second = 30;  // never a store boundary
  for (auto _ : st) {
    clock.tick += 2003;
    const Clock::time_point a = Clock::now();
    reader.Timer1Timer();
    const Clock::time_point b = Clock::now();
    std::function<void()> done = poster.Take();
    const Clock::time_point c = Clock::now();
    done();
    const Clock::time_point d = Clock::now();
    st.SetIterationTime(Seconds((b - a) + (d - c)));
    driver.calls.clear();
    view.countdowns.clear();
  }
}
BENCHMARK(BM_GoodReadingThroughTheProbeThread)->UseManualTime();

}  // namespace
