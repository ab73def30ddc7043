#include "storage/config_file.h"

#include <functional>
#include <vector>

#include "common/diagnostics.h"
#include "common/format.h"
#include "storage/config_ini.h"

namespace {

constexpr const char* kConfiguration = "Configuration";
constexpr const char* kProbes = "Probes";

// Another copy of the program (for another probe) saves the same file; it holds the lock for one
// read-modify-write, a few milliseconds.
constexpr int kSaveLockWaitMs = 3000;

// The lock beside the file: every save replaces the file itself, so a lock on it would guard
// nothing.
std::string SaveLockFile(const std::string& settings_file) {
  const size_t cut = settings_file.find_last_of("/\\");
  const size_t name = cut == std::string::npos ? 0 : cut + 1;
  return settings_file.substr(0, name) + "." + settings_file.substr(name) + ".lock";
}

// Reads the file into a fresh document, lets `change` set its keys and replaces the file with the
// result. Whatever the file holds besides those keys must survive, so a file that cannot be read
// in full is left alone and its error returned. Copies of the program for other probes share the
// file: the lock keeps one's save from dropping the keys the other has just written.
platform::FileResult ChangeConfigFile(const std::string& settings_file, const std::function<void(ConfigIni&)>& change) {
  platform::FileLock lock;
  platform::FileResult busy;
  // Without a lock file (a read-only folder) the save goes on and fails, if it does, for its own reason.
  if (lock.Lock(SaveLockFile(settings_file), kSaveLockWaitMs, &busy) == platform::FileLock::Outcome::Busy)
    return {false, busy.error, "is being saved by another copy of the program"};
  std::string text;
  bool too_large = false;
  platform::FileResult r = ReadConfigText(settings_file, &text, &too_large);
  // A missing file is created; a folder in its place is refused by the write.
  if (!r.ok && platform::FileExists(settings_file)) return r;
  if (too_large)
    return {false, platform::ErrorCode(platform::ErrorKind::FileTooLarge),
            "is larger than " + platform::SizeText(kConfigFileMaxBytes)};
  if (std::string problem = ConfigTextProblem(text); !problem.empty())
    return {false, platform::ErrorCode(platform::ErrorKind::NotText), problem};
  std::string out;
  {
    ConfigIni ini;
    if (!ini.Load(text)) return {false, platform::ErrorCode(platform::ErrorKind::NoMemory)};
    text.clear();
    change(ini);
    out = ini.Save();
  }
  return platform::WriteFileAtomic(settings_file, out);
}

platform::FileResult UpdateConfigFile(const std::string& settings_file, const std::function<void(ConfigIni&)>& change) {
  return AtPath(ChangeConfigFile(settings_file, change), settings_file);
}

std::string FileName(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

char ConfiguredDecimalSeparator(const std::string& value) {
  return !value.empty() && static_cast<unsigned char>(value[0]) < 0x80 ? value[0] : 0;
}

ConfigFileValues ReadConfigFile(const std::string& settings_file, const std::string& serial, char sep,
                                int builtin_http_port) {
  ConfigFileValues v;
  Settings& s = v.settings;
  const std::string name = FileName(settings_file);
  // `what` follows the file's name; `effect` says what the program does instead.
  auto said = [&](const std::string& what, const std::string& effect, const std::string& brief_effect) {
    v.problems.push_back({settings_file + what + "; " + effect, name + what + ": " + brief_effect});
  };
  std::string text;
  bool too_large = false;
  platform::FileResult r = ReadConfigText(settings_file, &text, &too_large);
  // A missing file is no problem: every key takes its default.
  if (!r.ok && (platform::FileExists(settings_file) || platform::FolderExists(settings_file))) {
    said(r.reason.empty() ? ": " + platform::SystemErrorText(r.error) : " " + r.reason,
         "all settings take their defaults", "defaults taken");
  } else if (too_large) {
    said(" is larger than " + platform::SizeText(kConfigFileMaxBytes), "the lines after that are not read",
         "the rest is not read");
  }
  if (std::string problem = ConfigTextProblem(text); problem == "is UTF-16") {
    said(" " + problem, "all settings take their defaults", "defaults taken");
  } else if (!problem.empty()) {
    said(" " + problem, "the lines from there on are not read", "the rest is not read");
  }
  ConfigIni ini;
  ini.Load(text);
  text.clear();
  ini.SetInvalidValueListener([&](const char* section, const std::string& key, const std::string& value,
                                  const char* expected, const std::string& default_text) {
    v.problems.push_back({settings_file + ": [" + section + "] " + key + " \"" + value + "\" is not " + expected +
                              "; the default " + default_text + " is taken",
                          name + ": " + key + " is not " + expected + ": " + default_text + " taken"});
  });

  const char* c = kConfiguration;
  s.ChartUpdateTime = ini.GetInt(c, "ChartUpdateTime", 3);
  s.DataPath = ini.GetString(c, "DataPath", "");
  s.DecimalSeparator = ini.GetString(c, "DecimalSeparator", "");
  // A save writes floats with the separator in force: the configured one, or the locale's.
  const char configured = ConfiguredDecimalSeparator(s.DecimalSeparator);
  const char in_force = configured != 0 ? configured : sep;
  s.AlarmHumiLow = ini.GetFloat(c, "AlarmHumiLow", -100, in_force);
  s.AlarmHumiHigh = ini.GetFloat(c, "AlarmHumiHigh", -100, in_force);
  s.AlarmTempLow = ini.GetFloat(c, "AlarmTempLow", -100, in_force);
  s.AlarmTempHigh = ini.GetFloat(c, "AlarmTempHigh", -100, in_force);
  s.StoreMinute = ini.GetInt(c, "StoreMinute", 5);
  s.DefaultHttpPort = ini.GetInt(c, "HttpPort", builtin_http_port);
  s.ReadSaveChart = ini.GetBool(c, "ReadSaveChart", true);
  s.AlarmHumiEnabled = ini.GetBool(c, "AlarmHumiEnabled", false);
  s.AlarmTempEnabled = ini.GetBool(c, "AlarmTempEnabled", false);
  s.ShowSVGchart = ini.GetBool(c, "ShowSVGchart", false);
  s.HttpAddress = ini.GetString(c, "HttpAddress", "");
  s.DerivedValuesVisible = ini.GetBool(c, "DerivedValuesVisible", false);
  v.chart_visible = ini.GetBool(c, "ChartVisible", true);
  v.store_values = ini.GetBool(c, "StoreValues", true);

  const char* p = kProbes;
  s.ProbeName = ini.GetString(p, serial + "name", "");
  s.ProbeDescription = ini.GetString(p, serial + "desrc", "");
  s.TempMul = ini.GetFloat(p, serial + "TempMul", 1, in_force);
  s.TempAdd = ini.GetFloat(p, serial + "TempAdd", 0, in_force);
  s.HumiMul = ini.GetFloat(p, serial + "HumiMul", 1, in_force);
  s.HumiAdd = ini.GetFloat(p, serial + "HumiAdd", 0, in_force);
  s.CalInfo = ini.GetString(p, serial + "CalInfo", "");
  s.WindowX = ini.GetInt(p, serial + "Window-x", 0);
  s.WindowY = ini.GetInt(p, serial + "Window-y", 0);
  s.HttpPort = ini.GetInt(p, serial + "HttpPort", s.DefaultHttpPort);

  if (s.StoreMinute < 1 || s.StoreMinute > 59) {
    said(": [Configuration] StoreMinute " + std::to_string(s.StoreMinute) + " is outside 1 to 59", "5 is taken",
         "5 taken");
    s.StoreMinute = 5;
  }
  // A probe that is never taken for lost by mistake, nor never at all: anything but 0 or a whole
  // number of kProbeLostSecondsMin to kProbeLostSecondsMax gives the default; 0 switches it off.
  s.ProbeLostSeconds = kProbeLostSecondsDefault;
  if (const std::string lost = ini.GetString(c, "ProbeLostSeconds", ""); !lost.empty()) {
    int32_t seconds = 0;
    if (ParseInt32(lost, &seconds) &&
        (seconds == 0 || (seconds >= kProbeLostSecondsMin && seconds <= kProbeLostSecondsMax))) {
      s.ProbeLostSeconds = seconds;
    } else {
      const std::string fallback = std::to_string(kProbeLostSecondsDefault);
      said(": [Configuration] ProbeLostSeconds \"" + lost + "\" is neither 0 nor a number of seconds from " +
               std::to_string(kProbeLostSecondsMin) + " to " + std::to_string(kProbeLostSecondsMax),
           fallback + " is taken", fallback + " taken");
    }
  }
  // Minute rows are never all deleted by mistake: anything but a whole number of days from 1 to
  // kHistoryMinuteDaysMax gives the default.
  s.HistoryMinuteDays = kHistoryMinuteDaysDefault;
  if (const std::string days = ini.GetString(c, "HistoryMinuteDays", ""); !days.empty()) {
    int32_t n = 0;
    if (ParseInt32(days, &n) && n >= 1 && n <= kHistoryMinuteDaysMax) {
      s.HistoryMinuteDays = n;
    } else {
      const std::string fallback = std::to_string(kHistoryMinuteDaysDefault);
      said(": [Configuration] HistoryMinuteDays \"" + days + "\" is no number of days from 1 to " +
               std::to_string(kHistoryMinuteDaysMax),
           fallback + " is taken", fallback + " taken");
    }
  }
  return v;
}

platform::FileResult SaveConfigFile(const std::string& settings_file, const Settings& s, bool chart_visible,
                                    bool store_values, const std::string& serial, char sep) {
  return UpdateConfigFile(settings_file, [&](ConfigIni& ini) {
    const char* c = kConfiguration;
    ini.SetInt(c, "ChartUpdateTime", s.ChartUpdateTime);
    ini.SetString(c, "_DataPath", "enter path for store measured values in \"DataPath\"");
    ini.SetString(c, "_DecimalSeparator", "define decimal separator in \"DecimalSeparator\"");
    ini.SetFloat(c, "AlarmHumiLow", s.AlarmHumiLow, sep);
    ini.SetFloat(c, "AlarmHumiHigh", s.AlarmHumiHigh, sep);
    ini.SetFloat(c, "AlarmTempLow", s.AlarmTempLow, sep);
    ini.SetFloat(c, "AlarmTempHigh", s.AlarmTempHigh, sep);
    ini.SetInt(c, "StoreMinute", s.StoreMinute);
    ini.SetInt(c, "HttpPort", s.DefaultHttpPort);
    ini.SetBool(c, "ReadSaveChart", s.ReadSaveChart);
    ini.SetBool(c, "AlarmHumiEnabled", s.AlarmHumiEnabled);
    ini.SetBool(c, "AlarmTempEnabled", s.AlarmTempEnabled);
    ini.SetBool(c, "ChartVisible", chart_visible);
    ini.SetBool(c, "StoreValues", store_values);
    ini.SetBool(c, "ShowSVGchart", s.ShowSVGchart);
    ini.SetInt(c, "ProbeLostSeconds", s.ProbeLostSeconds);
    ini.SetBool(c, "DerivedValuesVisible", s.DerivedValuesVisible);
    ini.SetInt(kProbes, serial + "Window-x", s.WindowX);
    ini.SetInt(kProbes, serial + "Window-y", s.WindowY);
  });
}

platform::FileResult SaveProbeInfoFile(const std::string& settings_file, const Settings& s, const std::string& serial,
                                       char sep) {
  return UpdateConfigFile(settings_file, [&](ConfigIni& ini) {
    const char* p = kProbes;
    ini.SetString(p, serial + "name", s.ProbeName);
    ini.SetString(p, serial + "desrc", s.ProbeDescription);
    ini.SetFloat(p, serial + "TempMul", s.TempMul, sep);
    ini.SetFloat(p, serial + "TempAdd", s.TempAdd, sep);
    ini.SetFloat(p, serial + "HumiMul", s.HumiMul, sep);
    ini.SetFloat(p, serial + "HumiAdd", s.HumiAdd, sep);
    ini.SetString(p, serial + "CalInfo", s.CalInfo);
    ini.SetInt(p, serial + "HttpPort", s.HttpPort);
  });
}
