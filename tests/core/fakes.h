#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/main_view.h"
#include "core/reader.h"
#include "platform/platform.h"
#include "probe/probe.h"
#include "support/test_support.h"

/// Records what the logic shows; answers questions with `answer`.
class FakeView : public MainView, public StartupHooks {
 public:
  std::string main_display, probe_line, statistics_line, app_title, caption, countdown;
  std::vector<std::string> countdowns, infos, errors, questions, events;
  std::vector<std::string> status_messages, status_briefs;
  int interval_item = -1;
  bool store_all = false, chart_visible = true, timer_running = false, exit_timer_running = false;
  bool started = false;
  std::string air_line;
  bool air_line_visible = false;
  int exit_code = -1;
  bool answer = true;
  int http_port = 0;
  int redraws = 0;
  int pos_x = -2, pos_y = -2;
  int client_width = 400, client_height = 286;
  AlarmIndicator temp_indicator{"design", IndicatorColour::Red}, humi_indicator{"design", IndicatorColour::Blue};

  void SetMainDisplay(const std::string& t) override { main_display = t; }
  void SetProbeLine(const std::string& t) override { probe_line = t; }
  void SetStatisticsLine(const std::string& t) override { statistics_line = t; }
  void SetApplicationTitle(const std::string& t) override { app_title = t; }
  void SetWindowCaption(const std::string& t) override { caption = t; }
  void SetCountdownCaption(const std::string& t) override {
    countdown = t;
    countdowns.push_back(t);
  }
  void SetIntervalItemChecked(int c) override { interval_item = c; }
  void SetStoreAllChecked(bool c) override { store_all = c; }
  void SetAirLine(bool visible, const std::string& text) override {
    air_line_visible = visible;
    air_line = text;
  }
  void ApplyChartVisible(bool v, int w, int h) override {
    chart_visible = v;
    client_width = w;
    client_height = h;
  }
  void SetAlarmIndicator(AlarmQuantity q, const AlarmIndicator& i) override {
    (q == AlarmQuantity::Temperature ? temp_indicator : humi_indicator) = i;
  }
  void StartMeasurementTimer() override { timer_running = true; }
  void StopMeasurementTimer() override { timer_running = false; }
  void StartExitTimer() override { exit_timer_running = true; }
  void ExitProgram(int code) override { exit_code = code; }
  void ShowInfo(const std::string& t) override { infos.push_back(t); }
  void ShowError(const std::string& t) override { errors.push_back(t); }
  bool AskYesNo(const std::string& t) override {
    questions.push_back(t);
    return answer;
  }
  void ShowStatusMessage(const std::string& t, const std::string& brief) override {
    status_messages.push_back(t);
    status_briefs.push_back(brief);
  }
  /// Whether the measurement timer still ran when the exit's box came up.
  bool timer_running_at_exit = false;
  void ExitWithMessage(const std::string& t, int code) override {
    infos.push_back(t);
    exit_code = code;
    timer_running_at_exit = timer_running;
  }
  void CreateHttpServer(int port) override { http_port = port; }
  void HideMainWindow() override { events.push_back("hide"); }
  void PostMinimizeRequest() override { events.push_back("minimize"); }
  void RedrawChart() override { ++redraws; }
  void ApplySavedPosition(int x, int y) override {
    pos_x = x;
    pos_y = y;
  }
  void StartUpFinished() override { started = true; }
};

/// A driver with scripted answers that records every call.
class FakeDriver : public ProbeDriver {
 public:
  int16_t handle = 1;
  int16_t read_result = 1;
  float raw_temp = 21.5f, raw_humi = 45.25f;
  bool writes_values = true;  ///< false: a reading leaves the caller's variables alone
  std::string serial = "AB/12";
  std::vector<std::string> calls;

  int16_t OpenUnit() override {
    calls.push_back("open");
    return handle;
  }
  int16_t GetUnitInfo(int16_t h, char* buffer, int32_t, int32_t index) override {
    calls.push_back("info " + std::to_string(index) + " h=" + std::to_string(h));
    std::string text = index == 4 ? serial : "info" + std::to_string(index);
    std::snprintf(buffer, 30, "%s", text.c_str());
    return 1;
  }
  int16_t GetSingleValue(int16_t, float* t, float* h) override {
    calls.push_back("read");
    if (writes_values) {
      *t = raw_temp;
      *h = raw_humi;
    }
    return read_result;
  }
  int16_t CloseUnit(int16_t h) override {
    calls.push_back("close h=" + std::to_string(h));
    return 0;
  }
  long Reads() const;
};

inline long FakeDriver::Reads() const {
  long n = 0;
  for (const auto& c : calls)
    n += c == "read";
  return n;
}

/// The driver's calls on the test's own thread: at once with their results, as a quick probe
/// thread would hand them over, or held while `hold` is set, as by a driver that does not return,
/// until the test lets them return.
class FakeProbeCalls : public ProbeCalls {
 public:
  struct Job {
    std::function<void()> call, done;
  };
  bool hold = false;
  std::deque<Job> held;
  int waits = 0;

  void Submit(std::function<void()> call, std::function<void()> done) override {
    if (hold) {
      held.push_back({std::move(call), std::move(done)});
      return;
    }
    call();
    if (done) done();
  }
  bool WaitIdle(std::chrono::milliseconds) override {
    ++waits;
    return held.empty();
  }
  /// The oldest held call returns; its result is taken.
  void Release() {
    Job job = std::move(held.front());
    held.pop_front();
    job.call();
    if (job.done) job.done();
  }
};

/// The user-interface thread's queue as a test sees it: tasks posted from any thread wait until the
/// test takes them.
class QueuePoster : public UiPoster {
 public:
  void Post(std::function<void()> task) override {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
    posted_.notify_all();
  }
  /// The next task, waiting at most `timeout` for it (a lost result fails a test, never hangs it);
  /// empty when none came.
  std::function<void()> Take(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!posted_.wait_for(lock, timeout, [&] { return !tasks_.empty(); })) return {};
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    return task;
  }
  size_t Waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return tasks_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> tasks_;
};

class FakeLauncher : public Launcher {
 public:
  std::vector<std::string> calls;
  /// Why a program of that name does not start; every other one starts.
  std::map<std::string, std::string> program_fails;
  FileResult StartProgram(const std::string& program, const std::vector<std::string>& args) override {
    std::string line = "start " + program;
    for (const auto& a : args)
      line += " [" + a + "]";
    calls.push_back(line);
    auto fails = program_fails.find(program);
    if (fails != program_fails.end()) return AtPath({false, 13, fails->second}, program);
    return AtPath({}, program);
  }
  /// Whether a command line fails to start, as when the system cannot find its program.
  bool start_fails = false;
  FileResult StartCommandLine(const std::string& text) override {
    calls.push_back("cmd " + text);
    return Started(text);
  }
  FileResult StartHiddenCommandLine(const std::string& text) override {
    calls.push_back("cmd hidden " + text);
    return Started(text);
  }
  /// As the system this runs on does it, unless a test says otherwise.
  bool by_command_line = platform::StartsScriptsByCommandLine();
  bool StartsScriptsByCommandLine() const override { return by_command_line; }
  /// What an open gives; a failure as no opener installed.
  bool open_fails = false;
  FileResult Started(const std::string& text) const {
    return AtPath(start_fails ? FileResult{false, 2, "cannot find the program"} : FileResult{}, text);
  }
  FileResult OpenWithDesktop(const std::string& target) override {
    calls.push_back("open " + target);
    if (open_fails) return AtPath({false, 2, "no program to open it"}, target);
    return AtPath({}, target);
  }
};

/// `path` with each '/' as the platform's path delimiter, the way the program joins its paths.
inline std::string NativePath(std::string path) {
  for (char& c : path)
    if (c == '/') c = platform::PathDelimiter();
  return path;
}

class FakeFolders : public FolderSource {
 public:
  explicit FakeFolders(const TempDir& dir) : root(dir.path()) {}
  std::string root;
  std::string AppDataFolder() const override { return root + NativePath("/config"); }
  std::string DocumentsFolder() const override { return root + NativePath("/docs"); }
  std::string ProgramFolder() const override { return root + NativePath("/bin/"); }
};

/// A reader on fakes, started with a probe unless the test changes the driver first.
struct ReaderFixture {
  TempDir dir;
  AppState state;
  FakeView view;
  FakeDriver driver;
  FakeProbeCalls calls;
  FakeClock clock;
  FakeLauncher launcher;
  FakeFolders folders{dir};
  Reader reader{state, view, view, driver, calls, clock, launcher, folders};

  std::string ConfigDir() const { return dir.path() + NativePath("/config/Quarvenn/Tavrel"); }
  std::string DataDir() const { return dir.path() + NativePath("/docs/Quarvenn/Tavrel"); }
  void Start(const std::vector<std::string>& args = {}) {
    reader.FormCreate();
    reader.FormShow(args, 1920, 1080);
  }
};

/// The chart file of the fixture's probe.
inline std::string ChartFile(const ReaderFixture& f) {
  return f.DataDir() + NativePath("/chart.temp/AB-12.thb4");
}
