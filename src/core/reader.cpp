#include "core/reader.h"

#include <chrono>
#include <cmath>
#include <memory>

#include "alarms/alarm_commands.h"
#include "chart/chart_draw.h"
#include "chart/chart_file.h"
#include "chart/chart_statistics.h"
#include "chart/chart_store.h"
#include "common/diagnostics.h"
#include "common/format.h"
#include "core/air_line.h"
#include "mqtt/mqtt_link.h"
#include "platform/platform.h"
#include "storage/batch_templates.h"
#include "storage/config_file.h"
#include "storage/history_writer.h"
#include "storage/measurement_log.h"
#include "web/page_builder.h"

#ifndef TAVREL_MAKER_URL
#define TAVREL_MAKER_URL "https://www.quarvenn.com/tavrel"
#endif
#ifndef TAVREL_MAKER_CAPTION
#define TAVREL_MAKER_CAPTION "www.quarvenn.com"
#endif
const char* const kMakerWebAddress = TAVREL_MAKER_URL;
const char* const kMakerWebCaption = TAVREL_MAKER_CAPTION;

Reader::Reader(AppState& state, MainView& view, StartupHooks& hooks, ProbeDriver& driver, ProbeCalls& probe_calls,
               const Clock& clock, Launcher& launcher, const FolderSource& folders)
    : state_(state),
      view_(view),
      hooks_(hooks),
      driver_(driver),
      probe_calls_(probe_calls),
      clock_(clock),
      launcher_(launcher),
      folders_(folders) {}

std::vector<Switch> ParseSwitches(const std::vector<std::string>& args) {
  std::vector<Switch> out;
  for (const auto& arg : args) {
    std::string upper = arg;
    for (char& c : upper) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (upper == "/M") out.push_back(Switch::Minimize);
    if (upper == "/H") out.push_back(Switch::Hide);
  }
  return out;
}

std::string Reader::Path(const std::string& folder, const std::string& name) const {
  const char delim = platform::PathDelimiter();
  if (!folder.empty() && folder.back() == delim) return folder + name;
  return folder + delim + name;
}

std::string Reader::SettingsFile() const {
  return Path(state_.settings.ConfigDir, "Tavrel.ini");
}

// The program's folder below a user folder: <base>/Quarvenn/Tavrel.
static std::string ProgramFolderIn(const std::string& base) {
  const std::string d(1, platform::PathDelimiter());
  return base + d + "Quarvenn" + d + "Tavrel";
}

std::string Reader::ConfigFolder() const {
  return ProgramFolderIn(folders_.AppDataFolder());
}

std::string Reader::PageTemplateFile() const {
  return Path(ProgramFolderIn(folders_.AppDataFolder()), "Tavrel.html.template");
}

void Reader::FormCreate() {
  state_.cycle.ActivityGlyph = "xx";
  state_.alarms = AlarmState{};
  state_.cycle.LastStoreMinute = 66;
}

void Reader::FormShow(const std::vector<std::string>& args, int screen_width, int screen_height) {
  view_.SetApplicationTitle("Tavrel readout");
  view_.SetWindowCaption("Waiting...");

  // The open may take its time (or never end): the window stays "Waiting..." meanwhile, and a
  // probe whose open does not return is lost like one that stops answering.
  state_.settings.ConfigDir = ConfigFolder();
  state_.settings.ProbeLostSeconds =
      ReadConfigFile(SettingsFile(), "", state_.decimal_separator, platform::DefaultHttpPort())
          .settings.ProbeLostSeconds;
  state_.probe_status = ProbeStatus{false, clock_.TickMs(), clock_.Now(), clock_.UnixMs()};
  opening_ = true;
  view_.StartMeasurementTimer();
  auto identity = std::make_shared<ProbeIdentity>();
  ProbeDriver& driver = driver_;
  probe_calls_.Submit([&driver, identity] { *identity = StartProbe(driver); },
                      [this, identity, args, screen_width, screen_height] {
                        ProbeStarted(*identity, args, screen_width, screen_height);
                      });
}

void Reader::ProbeStarted(const ProbeIdentity& identity, const std::vector<std::string>& args, int screen_width,
                          int screen_height) {
  if (closed_) return;
  opening_ = false;
  state_.probe = identity;
  if (!TakeProbeLock()) return;
  view_.SetProbeLine("Handle: " + FormatInt(state_.probe.handle));
  if (state_.probe.handle < 1) {
    state_.probe_status.none = true;
    view_.SetMainDisplay("Open Error\n  " + state_.probe.status_text);
    // Nobody may see the window (hidden, or a service): say why the program is about to end.
    WriteDiagnosticLine("Open Error: " + state_.probe.status_text + " - no probe, the program ends in 30 seconds");
    state_.ExitCountdown = 60;
    view_.StopMeasurementTimer();
    view_.StartExitTimer();
  } else {
    view_.SetMainDisplay("Status\n  " + state_.probe.status_text);
    state_.chart.ChartDepth = -1;
    view_.StartMeasurementTimer();
    view_.SetWindowCaption(" Tavrel readout by Quarvenn");
    state_.ExitCountdown = -100;
  }

  ReadConfiguration();

  ResetPendingPoint(state_.chart);
  state_.cycle.log.Reset();
  // Until the first good reading the probe's silence counts from the start of the open, and no
  // indicator says all is well.
  view_.SetAlarmIndicator(AlarmQuantity::Temperature, NoDataIndicator());
  view_.SetAlarmIndicator(AlarmQuantity::Humidity, NoDataIndicator());
  if (state_.probe_status.lost) ShowTitle();
  state_.cycle.LastReadTick = clock_.TickMs();
  ArmFirstChartPoint(state_.chart, state_.cycle.LastReadTick);

  if (state_.settings.HttpPort > 0) hooks_.CreateHttpServer(state_.settings.HttpPort);
  if (state_.settings.ReadSaveChart) LoadChart();
  hooks_.RedrawChart();

  for (Switch s : ParseSwitches(args)) {
    if (s == Switch::Minimize) hooks_.PostMinimizeRequest();
    if (s == Switch::Hide) hooks_.HideMainWindow();
  }

  const int x = state_.settings.WindowX;
  const int y = state_.settings.WindowY;
  hooks_.ApplySavedPosition(x > 0 && x < screen_width - 20 ? x : -1, y > 0 && y < screen_height - 20 ? y : -1);
  hooks_.StartUpFinished();
}

void Reader::Timer1Timer() {
  const LocalDateTime now = clock_.Now();
  if (opening_) {
    WatchProbe();
    return;
  }
  CycleState& c = state_.cycle;
  // A reading still on its way is not asked for twice; the gate counts from its return.
  if (!reading_in_flight_ && TickDiff(clock_.TickMs(), c.LastReadTick) > 2002) RequestReading();
  WatchProbe();
  FlushHistory(false);
  ShowHistoryReports();
  if (now.second == 1 && state_.settings.StoreMinute > 0 && now.minute % state_.settings.StoreMinute == 0) {
    if (now.minute == c.LastStoreMinute) return;
    StoreBoundary(now);
  }
  RefreshCountdown();
}

void Reader::TakeReading(int16_t result, float temperature, float humidity) {
  if (closed_) return;
  reading_in_flight_ = false;
  CycleState& c = state_.cycle;
  c.ProbeResult = result;
  c.LastReadTick = clock_.TickMs();
  ++c.counters.ReadingsTotal;
  // A value that is no finite number is no measurement, whatever result the driver gave; the
  // calibrated values of the last good reading stay.
  if (c.ProbeResult < 1 || !std::isfinite(temperature) || !std::isfinite(humidity)) {
    ++c.counters.ReadingErrorsTotal;
    view_.SetMainDisplay("Error " + FormatInt(c.ProbeResult));
    return;
  }
  const bool first = !c.counters.AnyGoodReading;
  c.counters.AnyGoodReading = true;
  c.counters.LastGoodReadingUnixMs = clock_.UnixMs();
  const LocalDateTime now = clock_.Now();
  state_.probe_status.since_tick = c.LastReadTick;
  state_.probe_status.since_time = now;
  state_.probe_status.since_unix_ms = c.counters.LastGoodReadingUnixMs;
  if (first && !state_.probe_status.lost) ShowCurrentIndicators();
  ShowGoodReading(now, temperature, humidity);
  AddToHistory(c.counters.LastGoodReadingUnixMs, c.MeasuredTemp, c.MeasuredHumi);
}

void Reader::ShowGoodReading(const LocalDateTime& now, float raw_temperature, float raw_humidity) {
  CycleState& c = state_.cycle;
  const Settings& s = state_.settings;
  // Extended precision for the arithmetic, single precision for the result.
  c.MeasuredTemp = static_cast<float>(static_cast<long double>(s.TempMul) * raw_temperature + s.TempAdd);
  c.MeasuredHumi = static_cast<float>(static_cast<long double>(s.HumiMul) * raw_humidity + s.HumiAdd);
  c.PublishedTemp = c.MeasuredTemp;
  c.PublishedHumi = c.MeasuredHumi;
  if (state_.probe_status.lost) ProbeBack(now);
  view_.SetMainDisplay(FormatF("%6.2f°C\n%6.2f%%RH", {c.MeasuredTemp, c.MeasuredHumi}, state_.decimal_separator));
  ShowAirLine();

  // The temperature indicator of a disabled alarm thus shows the glyph of the previous reading.
  EvaluateAlarm(AlarmQuantity::Temperature, c.MeasuredTemp, now);
  c.ActivityGlyph = std::string("\xC2") + static_cast<char>(0xAB + (now.second / 2) % 4);
  EvaluateAlarm(AlarmQuantity::Humidity, c.MeasuredHumi, now);

  // A closing point is drawn with the statistics as they were; they are updated afterwards.
  if (FeedChart(state_.chart, c.MeasuredTemp, c.MeasuredHumi, c.LastReadTick, now)) hooks_.RedrawChart();
  UpdateStatistics();

  c.log.Add(c.MeasuredTemp, c.MeasuredHumi);
  if (state_.menu.log_every) WriteLog();
  OfferMqtt();
}

void Reader::EvaluateAlarm(AlarmQuantity quantity, float value, const LocalDateTime& now) {
  const Settings& s = state_.settings;
  const bool temp = quantity == AlarmQuantity::Temperature;
  const AlarmLimits limits = temp ? AlarmLimits{s.AlarmTempEnabled, s.AlarmTempHigh, s.AlarmTempLow}
                                  : AlarmLimits{s.AlarmHumiEnabled, s.AlarmHumiHigh, s.AlarmHumiLow};
  AlarmCommandContext context{
      s.ConfigDir, state_.probe.serial,         state_.cycle.MeasuredTemp, state_.cycle.MeasuredHumi,
      now,         state_.locale.time_separator};
  AlarmEvaluation result = ::EvaluateAlarm(quantity, limits, value, state_.alarms, state_.cycle.ActivityGlyph, context);
  if (result.indicator) view_.SetAlarmIndicator(quantity, *result.indicator);
  StartAlarmScripts(result.commands);
}

void Reader::StartAlarmScripts(const std::vector<AlarmCommand>& commands) {
  for (const std::string& text : RunAlarmCommands(commands, launcher_, state_.alarm_start_failures))
    view_.ShowStatusMessage(text, text);
}

void Reader::UpdateStatistics() {
  state_.stats = UpdateChartStatistics(state_.chart, state_.cycle.MeasuredTemp, state_.cycle.MeasuredHumi,
                                       state_.decimal_separator);
  view_.SetStatisticsLine(state_.stats.StatisticsLine);
  ShowTitle();
}

void Reader::StoreBoundary(const LocalDateTime& now) {
  state_.cycle.LastStoreMinute = now.minute;
  if (state_.menu.store_all) WriteLog();
  state_.cycle.log.Reset();
  if (now.minute == 0 && state_.settings.ReadSaveChart) SaveChart();
}

void Reader::WriteLog() {
  const Settings& s = state_.settings;
  MeasurementLogContext context{s.DataPath,
                                state_.probe.serial,
                                state_.probe.file_serial,
                                state_.probe.cal_date,
                                s.ProbeName,
                                s.ProbeDescription,
                                state_.decimal_separator,
                                state_.locale,
                                platform::PathDelimiter()};
  MeasurementLogResult result = WriteMeasurementLog(state_.cycle.log, context, clock_.Now());
  // Not modal: a box that waited here would let nested ticks reset the accumulators under us.
  if (result.error) view_.ShowError(*result.error);
}

std::string Reader::ChartFile() const {
  return ChartFilePath(state_.settings.DataPath, state_.probe.file_serial, platform::PathDelimiter());
}

void Reader::SaveChart() {
  // Without a probe there is no serial to name the file after, and nothing was measured.
  if (state_.probe_status.none) return;
  view_.SetMainDisplay("Saving chart");
  ChartFileResult result = ::SaveChart(state_.chart, ChartFile());
  if (!result.ok) view_.ShowError(result.message);
}

void Reader::LoadChart() {
  if (state_.probe_status.none) return;
  const std::string path = ChartFile();
  // Without a file the store and the statistics stay as they are.
  if (!platform::FileExists(path) && !platform::FolderExists(path)) return;
  ChartFileResult result = ::LoadChart(state_.chart, path);
  if (!result.ok) {
    view_.ShowError(result.message);
    return;
  }
  UpdateStatistics();
}

void Reader::RefreshCountdown() {
  view_.SetCountdownCaption(CountdownCaption(state_.chart, clock_.TickMs(), state_.decimal_separator));
}

void Reader::EndTimerTick() {
  view_.SetProbeLine("Exiting: " + FormatInt(state_.ExitCountdown));
  if (state_.ExitCountdown == 0) {
    view_.ExitProgram(0);
    return;
  }
  if (state_.ExitCountdown > 0) --state_.ExitCountdown;
}

bool Reader::ConfirmClose() {
  return view_.AskYesNo("Do you want to close?");
}

void Reader::FormClose() {
  view_.StopMeasurementTimer();
  closed_ = true;
  FlushHistory(true);
  CloseProbeWithin(std::chrono::seconds(3));
  if (state_.settings.ReadSaveChart) SaveChart();
  if (mqtt_) mqtt_->Stop();
  // The writer has been at the last minutes meanwhile; what it cannot write is kept or said.
  EndHistory();
  // Everything is written: a new copy for this probe may start.
  probe_lock_.Unlock();
}

void Reader::SessionEnding() {
  if (state_.settings.ReadSaveChart) SaveChart();
}

void Reader::ReadConfiguration() {
  Settings& s = state_.settings;
  s.ConfigDir = ConfigFolder();
  // The program goes on without it: the files in it say their own errors when they are written.
  SayWhenFailed(platform::CreateFolders(s.ConfigDir), "Cannot create the folder ");

  ConfigFileValues values =
      ReadConfigFile(SettingsFile(), state_.probe.serial, state_.decimal_separator, platform::DefaultHttpPort());
  values.settings.ConfigDir = s.ConfigDir;
  s = values.settings;
  ApplyChartInterval(s.ChartUpdateTime);
  ShowProbeLine();
  if (!values.chart_visible && state_.menu.chart_visible) ToggleChartVisible();
  state_.menu.store_all = values.store_values;
  view_.SetStoreAllChecked(values.store_values);
  for (const ConfigProblem& problem : values.problems)
    view_.ShowStatusMessage(problem.text, problem.brief);

  if (s.DataPath.empty()) s.DataPath = ProgramFolderIn(folders_.DocumentsFolder());
  SayWhenFailed(platform::CreateFolders(s.DataPath), "Cannot create the folder ");
  if (const char sep = ConfiguredDecimalSeparator(s.DecimalSeparator)) state_.decimal_separator = sep;
  if (history_) history_->SetTarget(HistoryFile(), s.HistoryMinuteDays);
  ShowAirLine();
  ConfigureMqtt();
}

void Reader::ToggleAirLine() {
  state_.settings.DerivedValuesVisible = !state_.settings.DerivedValuesVisible;
  ShowAirLine();
}

void Reader::ShowAirLine() {
  // Derived from the values the display shows, and like them no longer current once the probe is lost.
  const CycleState& c = state_.cycle;
  const bool current = c.counters.AnyGoodReading && !state_.probe_status.lost;
  view_.SetAirLine(state_.settings.DerivedValuesVisible,
                   AirLineText(current, c.PublishedTemp, c.PublishedHumi, state_.decimal_separator));
}

void Reader::ToggleChartVisible() {
  const ChartVisibleLayout layout = ::ToggleChartVisible(state_.menu.chart_visible);
  view_.ApplyChartVisible(layout.chart_visible, layout.client_width, layout.client_height);
}

void Reader::ApplyChartInterval(int choice) {
  std::optional<int32_t> item = SetChartInterval(state_.chart, choice, clock_.TickMs());
  state_.settings.ChartUpdateTime = state_.chart.ChartUpdateTime;
  // A choice outside 1..9 keeps the interval in force, and so the item that shows it (none while
  // the interval is still the 0 ms of the start).
  if (!item) {
    for (int c = 1; c <= 9; ++c) {
      if (ChartIntervalOf(c) == state_.chart.ChartInterval) item = c;
    }
  }
  view_.SetIntervalItemChecked(item.value_or(0));
}

void Reader::ChooseChartInterval(int choice) {
  ApplyChartInterval(choice);
  hooks_.RedrawChart();
}

void Reader::ClearChart() {
  if (!view_.AskYesNo("Do you want clear chart?")) return;
  ClearChartRecords(state_.chart);
  UpdateStatistics();
  hooks_.RedrawChart();
}

void Reader::ForceSaveChart() {
  SaveChart();
}

void Reader::FillChartRandom() {
  const uint64_t seed = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  ::FillChartRandom(state_.chart, state_.cycle.LastReadTick, clock_.TickMs(), clock_.Now(), seed);
  UpdateStatistics();
  hooks_.RedrawChart();
}

void Reader::ForceWriteLog() {
  WriteLog();
}

void Reader::RecreateAlarmBatchFiles() {
  if (!view_.AskYesNo("Do you want to really recreate alarm batch files in configuration directory?")) return;
  std::optional<std::string> error = WriteAlarmBatchTemplates(state_.settings.ConfigDir, platform::PathDelimiter());
  if (error) {
    view_.ShowInfo(*error);
    return;
  }
  view_.ShowInfo("Rename and modify files!");
  SayWhenFailed(launcher_.Open(platform::FolderOpening(state_.settings.ConfigDir)), "Cannot open ");
}

void Reader::ShowHtmlVariables() {
  view_.ShowInfo(HtmlVariablesText());
}

void Reader::SaveConfiguration(int window_x, int window_y) {
  state_.settings.WindowX = window_x;
  state_.settings.WindowY = window_y;
  const std::string path = SettingsFile();
  platform::FileResult r = SaveConfigFile(path, state_.settings, state_.menu.chart_visible, state_.menu.store_all,
                                          state_.probe.serial, state_.decimal_separator);
  if (!r.ok) view_.ShowInfo(platform::FileOperationErrorText("REWRITE", r));
}

void Reader::OpenDataFolder() {
  SayWhenFailed(launcher_.Open(platform::FolderOpening(state_.settings.DataPath)), "Cannot open ");
}

void Reader::OpenHelp() {
  SayWhenFailed(launcher_.Open(platform::HelpOpening(folders_.ProgramFolder())), "Cannot open ");
}

void Reader::OpenMakerPage() {
  SayWhenFailed(launcher_.Open(platform::WebOpening(kMakerWebAddress)), "Cannot open ");
}

void Reader::SayWhenFailed(const FileResult& result, const std::string& what) {
  if (result.ok) return;
  const std::string why = platform::FileErrorText(result);
  view_.ShowStatusMessage(what + result.path + ": " + why, what + result.path + ": " + why);
}

void Reader::ShowProgramPaths() {
  view_.ShowInfo("config: " + state_.settings.ConfigDir + "\ndata: " + state_.settings.DataPath);
}
