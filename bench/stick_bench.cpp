// How long one call of the Linux sensors driver takes beside two USB sticks that never answer:
// emulated sticks on pseudo-terminals behind a sysfs tree. The longest call of a run is the
// counter that matters ("max_ms"); the driver promises at most 1.2 s whatever the sticks do.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "probe/probe.h"
#include "sensors/stick_emulator.h"
#include "support/test_support.h"

namespace {

const Report kReading = {0x80, 0x20, 0x09, 0x01, 0x11, 0x93, 0, 0};

// The driver over a tree of its own: the stick it reads as hidraw1 and two silent ones.
struct Bench {
  explicit Bench(const std::string& silent_serial) {
    Plug(1, StickTree::Stick().Port("1-2").Serial("A1"), FirmwareBytes("TEMPerHUM_V4.1"));
    for (int n : {2, 3}) {
      Plug(n, StickTree::Stick().Port("1-" + std::to_string(n + 1)).Serial(silent_serial), "");
    }
    setenv("TAVREL_SYSFS_ROOT", sys.c_str(), 1);
    setenv("TAVREL_DEV_ROOT", dev.c_str(), 1);
    setenv("TAVREL_SENSOR_DEVICE", "hidraw1", 1);
  }
  ~Bench() {
    driver->CloseUnit(handle);
    unsetenv("TAVREL_SYSFS_ROOT");
    unsetenv("TAVREL_DEV_ROOT");
    unsetenv("TAVREL_SENSOR_DEVICE");
  }
  void Plug(int n, const StickTree::Stick& stick, const std::string& firmware) {
    sticks.push_back(std::make_unique<StickEmulator>(firmware, kReading));
    tree.Add(n, stick, *sticks.back());
  }
  void Open() { handle = driver->OpenUnit(); }
  int16_t Read() {
    float t = 0, h = 0;
    return driver->GetSingleValue(handle, &t, &h);
  }

  TempDir dir;
  std::string sys = dir / "sys", dev = dir / "dev";
  StickTree tree{sys, dev};
  std::vector<std::unique_ptr<StickEmulator>> sticks;
  std::unique_ptr<ProbeDriver> driver =
      LoadProbeDriverFrom(platform::ExecutableFolder() + "libtavrel_linux_sensors.so");
  int16_t handle = 0;
};

// Times `call` once per iteration and keeps the longest.
template <typename Call>
void TimeCalls(benchmark::State& state, Call call) {
  double longest = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    call();
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    longest = std::max(longest, ms);
    state.SetIterationTime(ms / 1000);
  }
  state.counters["max_ms"] = longest;
}

// The open asks all sticks for their names at once.
void BM_OpenBesideTwoSilentSticks(benchmark::State& state) {
  Bench b("S1");
  TimeCalls(state, [&] {
    b.driver->CloseUnit(b.handle);
    b.Open();
  });
  if (b.handle != 1) state.SkipWithError("no stick opened");
}
BENCHMARK(BM_OpenBesideTwoSilentSticks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The stick read is pulled out; the silent ones are other sticks (other serial numbers).
void BM_ReadWhileTheStickIsGone(benchmark::State& state) {
  Bench b("S1");
  b.Open();
  b.sticks[0]->Unplug();
  b.tree.Remove(1);
  TimeCalls(state, [&] { b.Read(); });
}
BENCHMARK(BM_ReadWhileTheStickIsGone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// As above, but both silent sticks carry the lost stick's serial number: both are asked each call.
void BM_ReadWhileTheStickIsGoneAndTwoLookAlikesAreSilent(benchmark::State& state) {
  Bench b("A1");
  b.Open();
  b.sticks[0]->Unplug();
  b.tree.Remove(1);
  TimeCalls(state, [&] { b.Read(); });
}
BENCHMARK(BM_ReadWhileTheStickIsGoneAndTwoLookAlikesAreSilent)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The stick read stops answering too: timeouts, the reopen at the third and the reset at the tenth.
void BM_ReadAStuckStickBesideTwoSilentSticks(benchmark::State& state) {
  Bench b("S1");
  b.Open();
  b.sticks[0]->GetStuck(StickEmulator::Wake::kNever);
  TimeCalls(state, [&] { b.Read(); });
}
BENCHMARK(BM_ReadAStuckStickBesideTwoSilentSticks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);

}  // namespace
