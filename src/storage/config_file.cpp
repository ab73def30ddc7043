#include "storage/config_file.h"

#include <cerrno>
#include <functional>

#include "storage/config_ini.h"

namespace {

constexpr const char* kConfiguration = "Configuration";
constexpr const char* kProbes = "Probes";

#ifdef _WIN32
constexpr int kErrorFileTooLarge = 223;  // ERROR_FILE_TOO_LARGE
constexpr int kErrorNoMemory = 8;        // ERROR_NOT_ENOUGH_MEMORY
#else
constexpr int kErrorFileTooLarge = EFBIG;
constexpr int kErrorNoMemory = ENOMEM;
#endif

// Reads the file into a fresh document, lets `change` set its keys and replaces the file with the
// result. Whatever the file holds besides those keys must survive, so a file that cannot be read
// in full is left alone and its error returned.
platform::FileResult UpdateConfigFile(const std::string& settings_file, const std::function<void(ConfigIni&)>& change) {
  std::string text;
  if (platform::FileExists(settings_file)) {
    bool too_large = false;
    platform::FileResult r = ReadConfigText(settings_file, &text, &too_large);
    if (!r.ok) return r;
    if (too_large) return {false, kErrorFileTooLarge};
  }
  std::string out;
  {
    ConfigIni ini;
    if (!ini.Load(text)) return {false, kErrorNoMemory};
    text.clear();
    change(ini);
    out = ini.Save();
  }
  return platform::WriteFileAtomic(settings_file, out);
}

}  // namespace

ConfigFileValues ReadConfigFile(const std::string& settings_file, const std::string& serial, char sep,
                                int builtin_http_port) {
  ConfigFileValues v;
  Settings& s = v.settings;
  std::string text;
  bool too_large = false;
  ReadConfigText(settings_file, &text, &too_large);  // unreadable reads as empty
  ConfigIni ini;
  ini.Load(text);
  text.clear();

  const char* c = kConfiguration;
  s.ChartUpdateTime = ini.GetInt(c, "ChartUpdateTime", 3);
  s.DataPath = ini.GetString(c, "DataPath", "");
  s.DecimalSeparator = ini.GetString(c, "DecimalSeparator", "");
  s.AlarmHumiLow = ini.GetFloat(c, "AlarmHumiLow", -100, sep);
  s.AlarmHumiHigh = ini.GetFloat(c, "AlarmHumiHigh", -100, sep);
  s.AlarmTempLow = ini.GetFloat(c, "AlarmTempLow", -100, sep);
  s.AlarmTempHigh = ini.GetFloat(c, "AlarmTempHigh", -100, sep);
  s.StoreMinute = ini.GetInt(c, "StoreMinute", 5);
  s.DefaultHttpPort = ini.GetInt(c, "HttpPort", builtin_http_port);
  s.ReadSaveChart = ini.GetBool(c, "ReadSaveChart", true);
  s.AlarmHumiEnabled = ini.GetBool(c, "AlarmHumiEnabled", false);
  s.AlarmTempEnabled = ini.GetBool(c, "AlarmTempEnabled", false);
  s.ShowSVGchart = ini.GetBool(c, "ShowSVGchart", false);
  s.HttpAddress = ini.GetString(c, "HttpAddress", "");
  v.chart_visible = ini.GetBool(c, "ChartVisible", true);
  v.store_values = ini.GetBool(c, "StoreValues", true);

  const char* p = kProbes;
  s.ProbeName = ini.GetString(p, serial + "name", "");
  s.ProbeDescription = ini.GetString(p, serial + "desrc", "");
  s.TempMul = ini.GetFloat(p, serial + "TempMul", 1, sep);
  s.TempAdd = ini.GetFloat(p, serial + "TempAdd", 0, sep);
  s.HumiMul = ini.GetFloat(p, serial + "HumiMul", 1, sep);
  s.HumiAdd = ini.GetFloat(p, serial + "HumiAdd", 0, sep);
  s.CalInfo = ini.GetString(p, serial + "CalInfo", "");
  s.WindowX = ini.GetInt(p, serial + "Window-x", 0);
  s.WindowY = ini.GetInt(p, serial + "Window-y", 0);
  s.HttpPort = ini.GetInt(p, serial + "HttpPort", s.DefaultHttpPort);

  if (s.StoreMinute < 1 || s.StoreMinute > 59) s.StoreMinute = 5;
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
