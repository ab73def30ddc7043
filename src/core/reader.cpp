#include "core/reader.h"

#include "common/format.h"
#include "platform/platform.h"
#include "storage/config_file.h"

#ifndef TAVREL_MAKER_URL
#define TAVREL_MAKER_URL "https://www.quarvenn.com/tavrel"
#endif
#ifndef TAVREL_MAKER_CAPTION
#define TAVREL_MAKER_CAPTION "www.quarvenn.com"
#endif
const char* const kMakerWebAddress = TAVREL_MAKER_URL;
const char* const kMakerWebCaption = TAVREL_MAKER_CAPTION;

Reader::Reader(AppState& state, MainView& view, StartupHooks& hooks, ProbeDriver& driver, const Clock& clock,
               Launcher& launcher, const FolderSource& folders)
    : state_(state),
      view_(view),
      hooks_(hooks),
      driver_(driver),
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

std::string Reader::SettingsFile() const { return Path(state_.settings.ConfigDir, "Tavrel.ini"); }

void Reader::FormCreate() {
  state_.cycle.ActivityGlyph = "xx";
  state_.cycle.LastStoreMinute = 66;
}

void Reader::FormShow(const std::vector<std::string>& args, int screen_width, int screen_height) {
  view_.SetApplicationTitle("Tavrel readout");
  view_.SetWindowCaption("Waiting...");

  state_.probe = StartProbe(driver_);
  view_.SetProbeLine("Handle: " + FormatInt(state_.probe.handle));
  if (state_.probe.handle < 1) {
    view_.SetMainDisplay("Open Error\n  " + state_.probe.status_text);
    state_.ExitCountdown = 60;
    view_.StartExitTimer();
  } else {
    view_.SetMainDisplay("Status\n  " + state_.probe.status_text);
    state_.chart.ChartDepth = -1;
    view_.StartMeasurementTimer();
    view_.SetWindowCaption(" Tavrel readout by Quarvenn");
    state_.ExitCountdown = -100;
  }

  ReadConfiguration();

  state_.cycle.log.Reset();
  view_.ResetAlarmIndicators();
  state_.cycle.LastReadTick = clock_.TickMs();
  state_.chart.NextChartTick = state_.cycle.LastReadTick + 2000;

  if (state_.settings.HttpPort > 0) hooks_.CreateHttpServer(state_.settings.HttpPort);
  hooks_.RedrawChart();

  for (Switch s : ParseSwitches(args)) {
    if (s == Switch::Minimize) hooks_.PostMinimizeRequest();
    if (s == Switch::Hide) hooks_.HideMainWindow();
  }

  const int x = state_.settings.WindowX;
  const int y = state_.settings.WindowY;
  hooks_.ApplySavedPosition(x > 0 && x < screen_width - 20 ? x : -1, y > 0 && y < screen_height - 20 ? y : -1);
}

void Reader::Timer1Timer() {
  const LocalDateTime now = clock_.Now();
  CycleState& c = state_.cycle;
  if (TickDiff(clock_.TickMs(), c.LastReadTick) > 2002) {
    c.ProbeResult = driver_.GetSingleValue(state_.probe.handle, &c.MeasuredTemp, &c.MeasuredHumi);
    c.LastReadTick = clock_.TickMs();
    if (c.ProbeResult < 1) {
      view_.SetMainDisplay("Error " + FormatInt(c.ProbeResult));
    } else {
      ShowGoodReading();
      c.ActivityGlyph = std::string("\xC2") + static_cast<char>(0xAB + (now.second / 2) % 4);
      c.log.Add(c.MeasuredTemp, c.MeasuredHumi);
    }
  }
  if (now.second == 1 && state_.settings.StoreMinute > 0 && now.minute % state_.settings.StoreMinute == 0) {
    if (now.minute == c.LastStoreMinute) return;
    StoreBoundary(now);
  }
  RefreshCountdown();
}

void Reader::ShowGoodReading() {
  CycleState& c = state_.cycle;
  const Settings& s = state_.settings;
  // Extended precision for the arithmetic, single precision for the result.
  c.MeasuredTemp = static_cast<float>(static_cast<long double>(s.TempMul) * c.MeasuredTemp + s.TempAdd);
  c.MeasuredHumi = static_cast<float>(static_cast<long double>(s.HumiMul) * c.MeasuredHumi + s.HumiAdd);
  c.PublishedTemp = c.MeasuredTemp;
  c.PublishedHumi = c.MeasuredHumi;
  view_.SetMainDisplay(FormatF("%6.2f°C\n%6.2f%%RH", {c.MeasuredTemp, c.MeasuredHumi}, state_.decimal_separator));
}

void Reader::StoreBoundary(const LocalDateTime& now) {
  state_.cycle.LastStoreMinute = now.minute;
  state_.cycle.log.Reset();
}

void Reader::RefreshCountdown() {
  const double seconds = static_cast<double>(TickDiff(state_.chart.NextChartTick, clock_.TickMs())) / 1000.0;
  view_.SetCountdownCaption(FormatF("%6.2fs", {seconds}, state_.decimal_separator));
}

void Reader::EndTimerTick() {
  view_.SetProbeLine("Exiting: " + FormatInt(state_.ExitCountdown));
  if (state_.ExitCountdown == 0) {
    view_.ExitProgram(0);
    return;
  }
  if (state_.ExitCountdown > 0) --state_.ExitCountdown;
}

bool Reader::ConfirmClose() { return view_.AskYesNo("Do you want to close?"); }

void Reader::FormClose() {
  view_.StopMeasurementTimer();
  CloseProbe(driver_, state_.probe.handle);
}

void Reader::SessionEnding() {}

void Reader::ReadConfiguration() {
  const char delim = platform::PathDelimiter();
  Settings& s = state_.settings;
  s.ConfigDir = folders_.AppDataFolder() + delim + "Quarvenn" + delim + "Tavrel";
  platform::CreateFolders(s.ConfigDir);

  ConfigFileValues values =
      ReadConfigFile(SettingsFile(), state_.probe.serial, state_.decimal_separator, platform::DefaultHttpPort());
  values.settings.ConfigDir = s.ConfigDir;
  s = values.settings;
  view_.SetProbeLine(state_.probe.serial + " : " + s.ProbeName + " - " + s.ProbeDescription);
  if (!values.chart_visible && state_.menu.chart_visible) ToggleChartVisible();
  state_.menu.store_all = values.store_values;
  view_.SetStoreAllChecked(values.store_values);

  if (s.DataPath.empty()) s.DataPath = folders_.DocumentsFolder() + delim + "Quarvenn" + delim + "Tavrel";
  platform::CreateFolders(s.DataPath);
  // Only a one-byte character can serve as the separator of our byte texts.
  if (!s.DecimalSeparator.empty() && static_cast<unsigned char>(s.DecimalSeparator[0]) < 0x80)
    state_.decimal_separator = s.DecimalSeparator[0];
}

void Reader::ToggleChartVisible() {
  state_.menu.chart_visible = !state_.menu.chart_visible;
  view_.ApplyChartVisible(state_.menu.chart_visible);
}

void Reader::SaveConfiguration(int window_x, int window_y) {
  state_.settings.WindowX = window_x;
  state_.settings.WindowY = window_y;
  const std::string path = SettingsFile();
  platform::FileResult r = SaveConfigFile(path, state_.settings, state_.menu.chart_visible, state_.menu.store_all,
                                          state_.probe.serial, state_.decimal_separator);
  if (!r.ok)
    view_.ShowInfo("Error in file operation REWRITE: " + platform::SystemErrorText(r.error) + "\n" + path);
}

void Reader::OpenDataFolder() {
#ifdef _WIN32
  launcher_.StartCommandLine("explorer.exe " + state_.settings.DataPath);
#else
  launcher_.OpenWithDesktop(state_.settings.DataPath);
#endif
}

void Reader::OpenHelp() {
#ifdef _WIN32
  launcher_.StartCommandLine("hh.exe " + folders_.ProgramFolder() + "tavrel.chm");
#else
  launcher_.OpenWithDesktop(folders_.ProgramFolder() + "tavrel.html");
#endif
}

void Reader::OpenMakerPage() { launcher_.OpenWithDesktop(kMakerWebAddress); }

void Reader::ShowProgramPaths() {
  view_.ShowInfo("config: " + state_.settings.ConfigDir + "\ndata: " + state_.settings.DataPath);
}
