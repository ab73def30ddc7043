#include "storage/config_file.h"

#include <cerrno>
#include <cmath>
#include <functional>

#include "common/diagnostics.h"
#include "storage/config_ini.h"

namespace {

constexpr const char* kConfiguration = "Configuration";
constexpr const char* kProbes = "Probes";

#ifdef _WIN32
constexpr int kErrorFileTooLarge = 223;  // ERROR_FILE_TOO_LARGE
constexpr int kErrorNoMemory = 8;        // ERROR_NOT_ENOUGH_MEMORY
constexpr int kErrorNotText = 1113;      // ERROR_NO_UNICODE_TRANSLATION
#else
constexpr int kErrorFileTooLarge = EFBIG;
constexpr int kErrorNoMemory = ENOMEM;
constexpr int kErrorNotText = EILSEQ;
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
    if (!ConfigTextIsRewritable(text)) return {false, kErrorNotText};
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

// A save writes floats with the separator in force then: the configured one, or the locale's when
// none is configured. The read runs before the configured one takes effect, so it accepts both.
float GetFloatEither(const ConfigIni& ini, const char* section, const std::string& key, float def, char configured,
                     char sep) {
  if (configured != 0 && configured != sep) {
    const float v = ini.GetFloat(section, key, std::nanf(""), configured);
    if (!std::isnan(v)) return v;
  }
  return ini.GetFloat(section, key, def, sep);
}

// A probe that is never taken for lost by mistake, nor never at all: a value that is no whole
// number of 0 to kProbeLostSecondsMax gives the default and says so.
int32_t ReadProbeLostSeconds(const ConfigIni& ini) {
  const std::string text = ini.GetString(kConfiguration, "ProbeLostSeconds", "");
  if (text.empty()) return kProbeLostSecondsDefault;
  const int32_t v = ini.GetInt(kConfiguration, "ProbeLostSeconds", -1);
  if (v >= 0 && v <= kProbeLostSecondsMax) return v;
  WriteDiagnosticLine("ProbeLostSeconds=" + text + " is no number of seconds from 0 to " +
                      std::to_string(kProbeLostSecondsMax) + ": using " + std::to_string(kProbeLostSecondsDefault));
  return kProbeLostSecondsDefault;
}

}  // namespace

char ConfiguredDecimalSeparator(const std::string& value) {
  return !value.empty() && static_cast<unsigned char>(value[0]) < 0x80 ? value[0] : 0;
}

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
  const char configured = ConfiguredDecimalSeparator(s.DecimalSeparator);
  s.AlarmHumiLow = GetFloatEither(ini, c, "AlarmHumiLow", -100, configured, sep);
  s.AlarmHumiHigh = GetFloatEither(ini, c, "AlarmHumiHigh", -100, configured, sep);
  s.AlarmTempLow = GetFloatEither(ini, c, "AlarmTempLow", -100, configured, sep);
  s.AlarmTempHigh = GetFloatEither(ini, c, "AlarmTempHigh", -100, configured, sep);
  s.StoreMinute = ini.GetInt(c, "StoreMinute", 5);
  s.DefaultHttpPort = ini.GetInt(c, "HttpPort", builtin_http_port);
  s.ReadSaveChart = ini.GetBool(c, "ReadSaveChart", true);
  s.AlarmHumiEnabled = ini.GetBool(c, "AlarmHumiEnabled", false);
  s.AlarmTempEnabled = ini.GetBool(c, "AlarmTempEnabled", false);
  s.ShowSVGchart = ini.GetBool(c, "ShowSVGchart", false);
  s.HttpAddress = ini.GetString(c, "HttpAddress", "");
  s.ProbeLostSeconds = ReadProbeLostSeconds(ini);
  v.chart_visible = ini.GetBool(c, "ChartVisible", true);
  v.store_values = ini.GetBool(c, "StoreValues", true);

  const char* p = kProbes;
  s.ProbeName = ini.GetString(p, serial + "name", "");
  s.ProbeDescription = ini.GetString(p, serial + "desrc", "");
  s.TempMul = GetFloatEither(ini, p, serial + "TempMul", 1, configured, sep);
  s.TempAdd = GetFloatEither(ini, p, serial + "TempAdd", 0, configured, sep);
  s.HumiMul = GetFloatEither(ini, p, serial + "HumiMul", 1, configured, sep);
  s.HumiAdd = GetFloatEither(ini, p, serial + "HumiAdd", 0, configured, sep);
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
    ini.SetInt(c, "ProbeLostSeconds", s.ProbeLostSeconds);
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
