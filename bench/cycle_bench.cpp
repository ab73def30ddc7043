#include <benchmark/benchmark.h>

#include "core/fakes.h"
#include "core/reader.h"

namespace {

// A view and hooks that only keep the last texts, as the window would.
class QuietView : public MainView, public StartupHooks {
 public:
  std::string last;
  void SetMainDisplay(const std::string& t) override { last = t; }
  void SetProbeLine(const std::string& t) override { last = t; }
  void SetStatisticsLine(const std::string& t) override { last = t; }
  void SetApplicationTitle(const std::string& t) override { last = t; }
  void SetWindowCaption(const std::string& t) override { last = t; }
  void SetCountdownCaption(const std::string& t) override { last = t; }
  void SetIntervalItemChecked(int) override {}
  void SetStoreAllChecked(bool) override {}
  void SetAirLine(bool, const std::string& t) override { last = t; }
  void ApplyChartVisible(bool, int, int) override {}
  void SetAlarmIndicator(AlarmQuantity, const AlarmIndicator& i) override { last = i.text; }
  void StartMeasurementTimer() override {}
  void StopMeasurementTimer() override {}
  void StartExitTimer() override {}
  void ExitProgram(int) override {}
  void ShowInfo(const std::string&) override {}
  void ShowError(const std::string&) override {}
  bool AskYesNo(const std::string&) override { return false; }
  void ShowStatusMessage(const std::string&, const std::string& brief) override { last = brief; }
  void ExitWithMessage(const std::string&, int) override {}
  void CreateHttpServer(int) override {}
  void HideMainWindow() override {}
  void PostMinimizeRequest() override {}
  void RedrawChart() override {}
  void ApplySavedPosition(int, int) override {}
  void StartUpFinished() override {}
};

struct Bench {
  TempDir dir;
  AppState state;
  QuietView view;
  FakeDriver driver;
  FakeProbeCalls calls;
  FakeClock clock;
  FakeLauncher launcher;
  FakeFolders folders{dir};
  Reader reader{state, view, view, driver, calls, clock, launcher, folders};
  Bench() {
    reader.FormCreate();
    reader.FormShow({}, 1920, 1080);
    state.settings.AlarmTempEnabled = state.settings.AlarmHumiEnabled = true;
    state.settings.AlarmTempHigh = 30;
    state.settings.AlarmTempLow = 10;
    state.settings.AlarmHumiHigh = 70;
    state.settings.AlarmHumiLow = 20;
    state.menu.store_all = false;
    clock.now.second = 30;  // never a store boundary
  }
};

// Most ticks: the gate says no, the countdown is refreshed.
void BM_TickWithoutReading(benchmark::State& st) {
  Bench b;
  for (auto _ : st)
    b.reader.Timer1Timer();
}
BENCHMARK(BM_TickWithoutReading);

// A good reading with a 30 s chart interval (no point closes): calibration, display, both alarms,
// accumulation into the pending point, statistics over the shown window, log accumulators.
void BM_GoodReading(benchmark::State& st) {
  Bench b;
  for (auto _ : st) {
    b.clock.tick += 2003;
    b.reader.Timer1Timer();
  }
}
BENCHMARK(BM_GoodReading);

// The same with the "2 sec." interval: every reading also closes a point and moves the store.
void BM_GoodReadingClosingAPoint(benchmark::State& st) {
  Bench b;
  b.reader.ChooseChartInterval(1);
  for (auto _ : st) {
    b.clock.tick += 2003;
    b.reader.Timer1Timer();
  }
}
BENCHMARK(BM_GoodReadingClosingAPoint);

}  // namespace
