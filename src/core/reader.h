#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/launcher.h"
#include "core/app_state.h"
#include "core/main_view.h"
#include "core/probe_thread.h"
#include "platform/platform.h"
#include "probe/probe.h"

class MqttLink;
class HistoryWriter;

/// Hooks the main window provides for start-up steps that create or show windows.
class StartupHooks {
 public:
  virtual ~StartupHooks() = default;
  /// Creates the HTTP server window, which starts listening at once, and enables its menu item.
  virtual void CreateHttpServer(int port) = 0;
  virtual void HideMainWindow() = 0;
  /// Minimizes the application once start-up has finished.
  virtual void PostMinimizeRequest() = 0;
  virtual void RedrawChart() = 0;
  /// Moves the window's left or top edge when the saved position fits the screen.
  virtual void ApplySavedPosition(int x, int y) = 0;
  /// Start-up is through: the menu commands, which need the configuration, may run from now on.
  virtual void StartUpFinished() = 0;
};

/// The reader core: start-up, the measurement cycle, shutdown and the menu commands, on one
/// application state. Everything runs on the user-interface thread; only the driver's calls run on
/// `probe_calls`, whose results come back as events of that thread.
class Reader {
 public:
  Reader(AppState& state, MainView& view, StartupHooks& hooks, ProbeDriver& driver, ProbeCalls& probe_calls,
         const Clock& clock, Launcher& launcher, const FolderSource& folders);

  /// Initial state when the main window is created.
  void FormCreate();
  /// Start-up when the main window is first shown; `args` are the program's arguments. Shows
  /// "Waiting..." and opens the probe; the rest of start-up follows when its identity arrives.
  void FormShow(const std::vector<std::string>& args, int screen_width, int screen_height);
  /// The measurement cycle, every 200 ms. A reading that is due is asked for unless one is still on
  /// its way; its result is taken when it arrives.
  void Timer1Timer();
  /// One step of the exit countdown, every 500 ms after a failed open.
  void EndTimerTick();
  /// Shutdown after the close question was answered Yes (or at a termination signal). Waits at
  /// most 3 s for the driver; results that arrive later are not taken.
  void FormClose();
  /// The driver did not return in time at the close: its call still runs, so the program must end
  /// without unloading it.
  bool ProbeAbandoned() const { return probe_abandoned_; }
  /// The log-off handler: saves the chart when ReadSaveChart is set.
  void SessionEnding();

  void ReadConfiguration();
  /// Shows or hides the chart (menu item "Chart visible", double click on the value display).
  void ToggleChartVisible();
  /// Shows or hides the line with the dew point and absolute humidity (DerivedValuesVisible).
  void ToggleAirLine();
  /// Takes the window position into Window-x/Window-y and saves.
  void SaveConfiguration(int window_x, int window_y);

  // Menu commands that do their work here.
  void ChooseChartInterval(int choice);
  void ClearChart();
  void ForceSaveChart();
  void FillChartRandom();
  void ForceWriteLog();
  void RecreateAlarmBatchFiles();
  void ShowHtmlVariables();
  void OpenDataFolder();
  void OpenHelp();
  void OpenMakerPage();
  void ShowProgramPaths();
  bool ConfirmClose();

  AppState& state() { return state_; }
  /// The MQTT side, when the program has one: configured with the rest, handed every good reading,
  /// stopped at the close.
  void SetMqttLink(MqttLink* link) { mqtt_ = link; }
  /// The history writer, when the program keeps one: told the database at every configuration
  /// read, handed every finished minute of good readings, asked for its reports at every tick.
  void SetHistory(HistoryWriter* writer) { history_ = writer; }
  /// The history database of this data folder.
  std::string HistoryFile() const;
  std::string SettingsFile() const;
  /// The page template under the configuration folder, the user's folder looked up afresh.
  std::string PageTemplateFile() const;

 private:
  void ProbeStarted(const ProbeIdentity& identity, const std::vector<std::string>& args, int screen_width,
                    int screen_height);
  void RequestReading();
  void TakeReading(int16_t result, float temperature, float humidity);
  /// Calibrates the driver's raw values of a good reading and shows, evaluates and stores them.
  void ShowGoodReading(const LocalDateTime& now, float raw_temperature, float raw_humidity);
  /// Marks the probe lost once it has given no good reading for ProbeLostSeconds.
  void WatchProbe();
  void ProbeLost();
  void ProbeBack(const LocalDateTime& now);
  /// The indicators as the alarms stand, in place of the no-data ones.
  void ShowCurrentIndicators();
  void RunProbeCommands(AlarmKind kind, const LocalDateTime& now);
  /// Starts alarm scripts; one that exists but cannot start is said in the status bar, once per
  /// file and cause.
  void StartAlarmScripts(const std::vector<AlarmCommand>& commands);
  void ShowProbeLine();
  void ShowAirLine();
  void ShowTitle();
  /// "Probe <serial>", or what is known while the start-up open has not returned.
  std::string ProbeLabel() const;
  /// A failed folder or open in the status bar: `what`, the path and why. The program goes on.
  void SayWhenFailed(const FileResult& result, const std::string& what);
  void CloseProbeWithin(std::chrono::milliseconds limit);
  void EvaluateAlarm(AlarmQuantity quantity, float value, const LocalDateTime& now);
  void StoreBoundary(const LocalDateTime& now);
  void UpdateStatistics();
  void SaveChart();
  void LoadChart();
  void WriteLog();
  void ApplyChartInterval(int choice);
  std::string ChartFile() const;
  void RefreshCountdown();
  std::string Path(const std::string& folder, const std::string& name) const;
  /// The configuration folder below the user's application-data folder, looked up afresh.
  std::string ConfigFolder() const;
  /// One program per probe and configuration folder; false when another copy has it, after this
  /// one closed the probe and was told to end.
  bool TakeProbeLock();
  /// " (process N)" when another copy holds the lock of a probe with this configuration; empty
  /// when none does.
  std::string OtherCopyWithAProbe();
  void ConfigureMqtt();
  void OfferMqtt();
  /// Adds a good calibrated reading to its minute; a reading of another minute hands the
  /// finished one over first.
  void AddToHistory(int64_t unix_ms, float temperature, float humidity);
  /// Hands the minute over once the clock has left it (or at once with `all`, at the close).
  void FlushHistory(bool all);
  void ShowHistoryReports();
  /// At the end: the writer writes or keeps aside the last minutes, at most kHistoryEndWait.
  void EndHistory();
  static constexpr std::chrono::milliseconds kHistoryEndWait{5000};

  AppState& state_;
  MainView& view_;
  StartupHooks& hooks_;
  ProbeDriver& driver_;
  ProbeCalls& probe_calls_;
  const Clock& clock_;
  Launcher& launcher_;
  const FolderSource& folders_;
  MqttLink* mqtt_ = nullptr;
  HistoryWriter* history_ = nullptr;
  /// The minute of good readings being gathered for the history; count 0 while none.
  struct MinuteSums {
    int64_t minute = 0;
    int32_t count = 0;
    double temp_sum = 0, humi_sum = 0;
    float temp_min = 0, temp_max = 0, humi_min = 0, humi_max = 0;
  } history_minute_;
  bool reading_in_flight_ = false;
  /// The start-up open has not returned yet: the timer only watches for a lost probe.
  bool opening_ = false;
  /// PROBE_LOST ran for the current spell, so PROBE_OK is due when the probe is back.
  bool lost_commands_ran_ = false;
  bool closed_ = false;
  bool probe_abandoned_ = false;
  platform::FileLock probe_lock_;
};

/// "/M" and "/H", whole argument, any letter case; each occurrence acts.
enum class Switch { Minimize, Hide };
std::vector<Switch> ParseSwitches(const std::vector<std::string>& args);

/// The maker's product web page, opened by the right-aligned menu item, and its caption.
extern const char* const kMakerWebAddress;
extern const char* const kMakerWebCaption;
