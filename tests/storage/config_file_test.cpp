#include "storage/config_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

#include "ini_line_ends.h"
#include "support/test_support.h"

namespace {

const std::string kSerial = "12345/678";

Settings SampleSettings() {
  Settings s;
  s.ChartUpdateTime = 4;
  s.DataPath = "/not/written";
  s.DecimalSeparator = "not written";
  s.AlarmHumiLow = 35.1f;
  s.AlarmHumiHigh = -100;
  s.AlarmTempLow = 1;
  s.AlarmTempHigh = 1.02f;
  s.StoreMinute = 15;
  s.DefaultHttpPort = 8080;
  s.ReadSaveChart = true;
  s.AlarmHumiEnabled = false;
  s.AlarmTempEnabled = true;
  s.ShowSVGchart = false;
  s.ProbeName = "Office";
  s.ProbeDescription = "north wall, 1.5 m";
  s.TempMul = 1.02f;
  s.TempAdd = -0.5f;
  s.HumiMul = 1;
  s.HumiAdd = 35.1f;
  s.CalInfo = "checked 2024-03-01 \"salt\"";
  s.WindowX = -8;
  s.WindowY = 120;
  s.HttpPort = 8090;
  s.ProbeLostSeconds = 300;
  s.DerivedValuesVisible = true;
  return s;
}

TEST(SaveConfigFile, FreshFileHasTheKeysInSaveOrder) {
  struct Case {
    char sep;
    const char* expected;
  };
  const Case cases[] = {
      {'.',
       "[Configuration]\n"
       "ChartUpdateTime=4\n"
       "_DataPath=enter path for store measured values in \"DataPath\"\n"
       "_DecimalSeparator=define decimal separator in \"DecimalSeparator\"\n"
       "AlarmHumiLow=35.0999984741211\n"
       "AlarmHumiHigh=-100\n"
       "AlarmTempLow=1\n"
       "AlarmTempHigh=1.01999998092651\n"
       "StoreMinute=15\n"
       "HttpPort=8080\n"
       "ReadSaveChart=1\n"
       "AlarmHumiEnabled=0\n"
       "AlarmTempEnabled=1\n"
       "ChartVisible=0\n"
       "StoreValues=1\n"
       "ShowSVGchart=0\n"
       "ProbeLostSeconds=300\n"
       "DerivedValuesVisible=1\n"
       "\n\n"
       "[Probes]\n"
       "12345/678Window-x=-8\n"
       "12345/678Window-y=120\n"},
      {',',
       "[Configuration]\n"
       "ChartUpdateTime=4\n"
       "_DataPath=enter path for store measured values in \"DataPath\"\n"
       "_DecimalSeparator=define decimal separator in \"DecimalSeparator\"\n"
       "AlarmHumiLow=35,0999984741211\n"
       "AlarmHumiHigh=-100\n"
       "AlarmTempLow=1\n"
       "AlarmTempHigh=1,01999998092651\n"
       "StoreMinute=15\n"
       "HttpPort=8080\n"
       "ReadSaveChart=1\n"
       "AlarmHumiEnabled=0\n"
       "AlarmTempEnabled=1\n"
       "ChartVisible=0\n"
       "StoreValues=1\n"
       "ShowSVGchart=0\n"
       "ProbeLostSeconds=300\n"
       "DerivedValuesVisible=1\n"
       "\n\n"
       "[Probes]\n"
       "12345/678Window-x=-8\n"
       "12345/678Window-y=120\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string file = dir / "Tavrel.ini";
    platform::FileResult r = SaveConfigFile(file, SampleSettings(), false, true, kSerial, c.sep);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(ReadWholeFile(file), IniLines(c.expected)) << "separator " << c.sep;
  }
}

TEST(SaveProbeInfoFile, WritesOnlyProbeKeysInOrder) {
  struct Case {
    std::string serial;
    const char* expected;
  };
  const Case cases[] = {
      {kSerial,
       "[Probes]\n"
       "12345/678name=Office\n"
       "12345/678desrc=north wall, 1.5 m\n"
       "12345/678TempMul=1.01999998092651\n"
       "12345/678TempAdd=-0.5\n"
       "12345/678HumiMul=1\n"
       "12345/678HumiAdd=35.0999984741211\n"
       "12345/678CalInfo=checked 2024-03-01 \"salt\"\n"
       "12345/678HttpPort=8090\n"},
      // No probe connected: bare suffixes.
      {"",
       "[Probes]\n"
       "name=Office\n"
       "desrc=north wall, 1.5 m\n"
       "TempMul=1.01999998092651\n"
       "TempAdd=-0.5\n"
       "HumiMul=1\n"
       "HumiAdd=35.0999984741211\n"
       "CalInfo=checked 2024-03-01 \"salt\"\n"
       "HttpPort=8090\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string file = dir / "Tavrel.ini";
    ASSERT_TRUE(SaveProbeInfoFile(file, SampleSettings(), c.serial, '.').ok);
    EXPECT_EQ(ReadWholeFile(file), IniLines(c.expected)) << "serial '" << c.serial << "'";
  }
}

TEST(SaveConfigFile, KeepsWhatTheUserTypedAndOtherProbesKeys) {
  TempDir dir;
  const std::string file = dir / "Tavrel.ini";
  WriteWholeFile(file,
                 "[Configuration]\n"
                 "DataPath=/srv/climate data\n"
                 "StoreMinute=10\n"
                 "DecimalSeparator=.\n"
                 "Unknown=kept\n"
                 "\n"
                 "[Probes]\n"
                 "999name=Cellar\n"
                 "999Window-x=300\n"
                 "12345/678name=Office\n"
                 "12345/678Window-y=7\n"
                 "12345/678HttpPort=9000\n"
                 "\n"
                 "[Extra]\n"
                 "; the user's note\n"
                 "foo=bar\n");
  ASSERT_TRUE(SaveConfigFile(file, SampleSettings(), true, false, kSerial, '.').ok);
  // Existing keys change in place, missing ones are added after the last key of their section;
  // every other line keeps its bytes and its place.
  EXPECT_EQ(ReadWholeFile(file),
            "[Configuration]\n"
            "DataPath=/srv/climate data\n"
            "StoreMinute=15\n"
            "DecimalSeparator=.\n"
            "Unknown=kept\n"
            "ChartUpdateTime=4\n"
            "_DataPath=enter path for store measured values in \"DataPath\"\n"
            "_DecimalSeparator=define decimal separator in \"DecimalSeparator\"\n"
            "AlarmHumiLow=35.0999984741211\n"
            "AlarmHumiHigh=-100\n"
            "AlarmTempLow=1\n"
            "AlarmTempHigh=1.01999998092651\n"
            "HttpPort=8080\n"
            "ReadSaveChart=1\n"
            "AlarmHumiEnabled=0\n"
            "AlarmTempEnabled=1\n"
            "ChartVisible=1\n"
            "StoreValues=0\n"
            "ShowSVGchart=0\n"
            "ProbeLostSeconds=300\n"
            "DerivedValuesVisible=1\n"
            "\n"
            "[Probes]\n"
            "999name=Cellar\n"
            "999Window-x=300\n"
            "12345/678name=Office\n"
            "12345/678Window-y=120\n"
            "12345/678HttpPort=9000\n"
            "12345/678Window-x=-8\n"
            "\n"
            "[Extra]\n"
            "; the user's note\n"
            "foo=bar\n");
}

TEST(SaveProbeInfoFile, LeavesConfigurationAndOtherProbesAlone) {
  TempDir dir;
  const std::string file = dir / "Tavrel.ini";
  ASSERT_TRUE(SaveConfigFile(file, SampleSettings(), true, true, kSerial, '.').ok);
  const std::string config_part = ReadWholeFile(file);
  Settings other = SampleSettings();
  other.ProbeName = "Cellar";
  ASSERT_TRUE(SaveProbeInfoFile(file, other, "999", '.').ok);
  ASSERT_TRUE(SaveProbeInfoFile(file, SampleSettings(), kSerial, '.').ok);

  const std::string text = ReadWholeFile(file);
  EXPECT_EQ(text.substr(0, config_part.size()), config_part);
  ConfigFileValues office = ReadConfigFile(file, kSerial, '.', 8080);
  ConfigFileValues cellar = ReadConfigFile(file, "999", '.', 8080);
  EXPECT_EQ(office.settings.ProbeName, "Office");
  EXPECT_EQ(office.settings.WindowX, -8);
  EXPECT_EQ(cellar.settings.ProbeName, "Cellar");
  EXPECT_EQ(cellar.settings.WindowX, 0);
}

// Under the locale of the save or under another one, as when a file saved on the desktop (de_DE)
// is read by the service (C.UTF-8).
TEST(ConfigFile, SavedValuesReadBackUnchangedWhateverTheLocale) {
  for (char sep : {'.', ','})
    for (char read_sep : {'.', ','}) {
      SCOPED_TRACE(std::string("saved with ") + sep + ", read with " + read_sep);
      TempDir dir;
      const std::string file = dir / "Tavrel.ini";
      const Settings s = SampleSettings();
      ASSERT_TRUE(SaveConfigFile(file, s, false, false, kSerial, sep).ok);
      ASSERT_TRUE(SaveProbeInfoFile(file, s, kSerial, sep).ok);
      ConfigFileValues v = ReadConfigFile(file, kSerial, read_sep, 1);
      EXPECT_TRUE(v.problems.empty()) << v.problems.front().text;
      const Settings& r = v.settings;
      EXPECT_EQ(r.ChartUpdateTime, s.ChartUpdateTime);
      EXPECT_EQ(r.AlarmHumiLow, s.AlarmHumiLow) << sep;
      EXPECT_EQ(r.AlarmTempHigh, s.AlarmTempHigh) << sep;
      EXPECT_EQ(r.TempMul, s.TempMul) << sep;
      EXPECT_EQ(r.TempAdd, s.TempAdd) << sep;
      EXPECT_EQ(r.HumiAdd, s.HumiAdd) << sep;
      EXPECT_EQ(r.StoreMinute, s.StoreMinute);
      EXPECT_EQ(r.ProbeLostSeconds, s.ProbeLostSeconds);
      EXPECT_TRUE(r.DerivedValuesVisible);
      EXPECT_EQ(r.DefaultHttpPort, s.DefaultHttpPort);
      EXPECT_EQ(r.HttpPort, s.HttpPort);
      EXPECT_EQ(r.AlarmTempEnabled, true);
      EXPECT_FALSE(v.chart_visible);
      EXPECT_FALSE(v.store_values);
      EXPECT_EQ(r.ProbeName, s.ProbeName);
      EXPECT_EQ(r.ProbeDescription, s.ProbeDescription);
      EXPECT_EQ(r.CalInfo, s.CalInfo);
      EXPECT_EQ(r.WindowX, s.WindowX);
      EXPECT_EQ(r.WindowY, s.WindowY);
      EXPECT_EQ(r.DataPath, "");  // never written by a save
    }
}

TEST(SaveProbeInfoFile, LineBreakInANameCannotAddKeys) {
  TempDir dir;
  const std::string file = dir / "Tavrel.ini";
  Settings s = SampleSettings();
  s.ProbeName = "Lab\r\n[Configuration]\nHttpPort=1";
  ASSERT_TRUE(SaveProbeInfoFile(file, s, kSerial, '.').ok);
  ConfigFileValues v = ReadConfigFile(file, kSerial, '.', 8080);
  EXPECT_EQ(v.settings.ProbeName, "Lab  [Configuration] HttpPort=1");
  EXPECT_EQ(v.settings.DefaultHttpPort, 8080);
}

// A value that would make the probe lost at once, between readings or never, by mistake takes the default and says
// so in one line; 0 is the way to switch it off.
TEST(ReadConfigFile, ProbeLostSecondsOutsideItsRangeTakesTheDefaultWithOneLine) {
  struct Case {
    const char* value;
    int32_t want;
    bool complains;
  };
  const Case cases[] = {{"300", 300, false},
                        {"0", 0, false},
                        {"86400", 86400, false},
                        {"", 120, false},
                        {"-1", 120, true},
                        {"2 minutes", 120, true},
                        {"86401", 120, true},
                        {"99999999999", 120, true},
                        {"1e3", 120, true},
                        // Shorter than three readings' time: a healthy probe would be lost and back all the time.
                        {"7", 7, false},
                        {"6", 120, true},
                        {"1", 120, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    TempDir dir;
    WriteWholeFile(dir / "Tavrel.ini", std::string("[Configuration]\nProbeLostSeconds=") + c.value + "\n");
    const ConfigFileValues v = ReadConfigFile(dir / "Tavrel.ini", kSerial, '.', 8080);
    EXPECT_EQ(v.settings.ProbeLostSeconds, c.want);
    if (!c.complains) {
      EXPECT_TRUE(v.problems.empty()) << v.problems.front().text;
      continue;
    }
    ASSERT_EQ(v.problems.size(), 1u);
    EXPECT_EQ(v.problems.front().text, dir / "Tavrel.ini" + ": [Configuration] ProbeLostSeconds \"" + c.value +
                                           "\" is neither 0 nor a number of seconds from 7 to 86400; 120 is taken");
  }
}

struct ReadCase {
  const char* name;
  std::optional<std::string> file;  // nullopt: no file at all
  char sep;
  std::function<void(const ConfigFileValues&)> check;
};

TEST(ReadConfigFile, EdgeCases) {
  const std::string conf = "[Configuration]\n";
  const std::string probes = "[Probes]\n";
  const ReadCase cases[] = {
      {"no file gives every default", std::nullopt, '.',
       [](const ConfigFileValues& v) {
         const Settings& s = v.settings;
         EXPECT_EQ(s.ChartUpdateTime, 3);
         EXPECT_EQ(s.StoreMinute, 5);
         EXPECT_EQ(s.ProbeLostSeconds, 120);
         EXPECT_EQ(s.AlarmHumiLow, -100);
         EXPECT_EQ(s.AlarmHumiHigh, -100);
         EXPECT_EQ(s.AlarmTempLow, -100);
         EXPECT_EQ(s.AlarmTempHigh, -100);
         EXPECT_FALSE(s.AlarmHumiEnabled);
         EXPECT_FALSE(s.AlarmTempEnabled);
         EXPECT_TRUE(s.ReadSaveChart);
         EXPECT_FALSE(s.ShowSVGchart);
         EXPECT_FALSE(s.DerivedValuesVisible);
         EXPECT_TRUE(v.chart_visible);
         EXPECT_TRUE(v.store_values);
         EXPECT_EQ(s.DefaultHttpPort, 8081);
         EXPECT_EQ(s.HttpPort, 8081);
         EXPECT_EQ(s.TempMul, 1);
         EXPECT_EQ(s.HumiMul, 1);
         EXPECT_EQ(s.TempAdd, 0);
         EXPECT_EQ(s.HumiAdd, 0);
         EXPECT_EQ(s.DataPath, "");
         EXPECT_EQ(s.DecimalSeparator, "");
         EXPECT_EQ(s.ProbeName, "");
         EXPECT_EQ(s.CalInfo, "");
         EXPECT_EQ(s.WindowX, 0);
       }},
      {"StoreMinute=0", conf + "StoreMinute=0\n", '.',
       [](const ConfigFileValues& v) { EXPECT_EQ(v.settings.StoreMinute, 5); }},
      {"StoreMinute=60", conf + "StoreMinute=60\n", '.',
       [](const ConfigFileValues& v) { EXPECT_EQ(v.settings.StoreMinute, 5); }},
      {"StoreMinute=59", conf + "StoreMinute=59\n", '.',
       [](const ConfigFileValues& v) { EXPECT_EQ(v.settings.StoreMinute, 59); }},
      {"StoreMinute=1", conf + "StoreMinute=1\n", '.',
       [](const ConfigFileValues& v) { EXPECT_EQ(v.settings.StoreMinute, 1); }},
      {"ChartUpdateTime=10 is kept as read", conf + "ChartUpdateTime=10\n", '.',
       [](const ConfigFileValues& v) { EXPECT_EQ(v.settings.ChartUpdateTime, 10); }},
      {"bool true is not 1", conf + "AlarmTempEnabled=true\nAlarmHumiEnabled=1\nShowSVGchart=10\nChartVisible=yes\n",
       '.',
       [](const ConfigFileValues& v) {
         EXPECT_FALSE(v.settings.AlarmTempEnabled);
         EXPECT_TRUE(v.settings.AlarmHumiEnabled);
         EXPECT_TRUE(v.settings.ShowSVGchart);
         EXPECT_FALSE(v.chart_visible);
       }},
      {"per-probe HttpPort defaults to the configured one", conf + "HttpPort=8080\n", '.',
       [](const ConfigFileValues& v) {
         EXPECT_EQ(v.settings.DefaultHttpPort, 8080);
         EXPECT_EQ(v.settings.HttpPort, 8080);
       }},
      {"per-probe HttpPort wins", conf + "HttpPort=8080\n" + probes + "12345/678HttpPort=9000\n", '.',
       [](const ConfigFileValues& v) { EXPECT_EQ(v.settings.HttpPort, 9000); }},
      {"1,5 with comma", conf + "AlarmHumiLow=1,5\n" + probes + "12345/678TempMul=0,98\n", ',',
       [](const ConfigFileValues& v) {
         EXPECT_EQ(v.settings.AlarmHumiLow, 1.5f);
         EXPECT_EQ(v.settings.TempMul, 0.98f);
       }},
      // Saved under another locale: the file never holds thousands separators.
      {"1,5 with point", conf + "AlarmHumiLow=1,5\n" + probes + "12345/678TempMul=0,98\n", '.',
       [](const ConfigFileValues& v) {
         EXPECT_EQ(v.settings.AlarmHumiLow, 1.5f);
         EXPECT_EQ(v.settings.TempMul, 0.98f);
         EXPECT_TRUE(v.problems.empty());
       }},
      {"1.5 with comma", conf + "AlarmHumiLow=1.5\n", ',',
       [](const ConfigFileValues& v) { EXPECT_EQ(v.settings.AlarmHumiLow, 1.5f); }},
      {"a thousands separator is no number", conf + "AlarmHumiLow=1.000,5\n", ',',
       [](const ConfigFileValues& v) { EXPECT_EQ(v.settings.AlarmHumiLow, -100); }},
      {"float beyond single precision", conf + "AlarmHumiLow=1e39\nAlarmHumiHigh=-1e300\nAlarmTempLow=nan\n", '.',
       [](const ConfigFileValues& v) {
         EXPECT_EQ(v.settings.AlarmHumiLow, -100);
         EXPECT_EQ(v.settings.AlarmHumiHigh, -100);
         EXPECT_EQ(v.settings.AlarmTempLow, -100);
       }},
      {"empty values",
       conf + "ChartUpdateTime=\nStoreMinute=\nReadSaveChart=\nAlarmTempHigh=\nDataPath=\n" + probes +
           "12345/678TempMul=\n12345/678name=\n12345/678HttpPort=\n",
       '.',
       [](const ConfigFileValues& v) {
         EXPECT_EQ(v.settings.ChartUpdateTime, 3);
         EXPECT_EQ(v.settings.StoreMinute, 5);
         EXPECT_TRUE(v.settings.ReadSaveChart);
         EXPECT_EQ(v.settings.AlarmTempHigh, -100);
         EXPECT_EQ(v.settings.DataPath, "");
         EXPECT_EQ(v.settings.TempMul, 1);
         EXPECT_EQ(v.settings.ProbeName, "");
         EXPECT_EQ(v.settings.HttpPort, 8081);
       }},
      {"malformed integers", conf + "StoreMinute=12abc\nHttpPort=99999999999\nChartUpdateTime=0x4\n", '.',
       [](const ConfigFileValues& v) {
         EXPECT_EQ(v.settings.StoreMinute, 5);
         EXPECT_EQ(v.settings.DefaultHttpPort, 8081);
         EXPECT_EQ(v.settings.ChartUpdateTime, 3);
       }},
      {"strings unchanged", conf + "DataPath=/srv/climate data/\nDecimalSeparator=,x\n", '.',
       [](const ConfigFileValues& v) {
         EXPECT_EQ(v.settings.DataPath, "/srv/climate data/");
         EXPECT_EQ(v.settings.DecimalSeparator, ",x");
       }},
      {"only this probe's keys", probes + "999name=Cellar\nname=bare\n12345/678name=Office\n", '.',
       [](const ConfigFileValues& v) { EXPECT_EQ(v.settings.ProbeName, "Office"); }},
      {"keys in the wrong section are not read", probes + "StoreMinute=7\n" + conf + "12345/678name=Office\n", '.',
       [](const ConfigFileValues& v) {
         EXPECT_EQ(v.settings.StoreMinute, 5);
         EXPECT_EQ(v.settings.ProbeName, "");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = dir / "Tavrel.ini";
    if (c.file) WriteWholeFile(file, *c.file);
    c.check(ReadConfigFile(file, kSerial, c.sep, 8081));
    EXPECT_EQ(std::filesystem::exists(file), c.file.has_value()) << "a read never creates the file";
  }
}

TEST(ReadConfigFile, WithoutProbeReadsBareKeys) {
  TempDir dir;
  const std::string file = dir / "Tavrel.ini";
  WriteWholeFile(file, "[Probes]\nname=Spare\nTempMul=2\n12345/678name=Office\n");
  ConfigFileValues v = ReadConfigFile(file, "", '.', 8080);
  EXPECT_EQ(v.settings.ProbeName, "Spare");
  EXPECT_EQ(v.settings.TempMul, 2);
}

// Only set by editing: read, never written by either save, and a missing key is empty.
TEST(ConfigFile, HttpAddressIsReadAndLeftAsTyped) {
  TempDir dir;
  const std::string file = dir / "Tavrel.ini";
  EXPECT_EQ(ReadConfigFile(file, kSerial, '.', 8080).settings.HttpAddress, "");
  WriteWholeFile(file, "[Configuration]\nHttpAddress=127.0.0.1\n");
  Settings s = SampleSettings();
  s.HttpAddress = "::";
  ASSERT_TRUE(SaveConfigFile(file, s, true, true, kSerial, '.').ok);
  ASSERT_TRUE(SaveProbeInfoFile(file, s, kSerial, '.').ok);
  EXPECT_EQ(ReadConfigFile(file, kSerial, '.', 8080).settings.HttpAddress, "127.0.0.1");
  WriteWholeFile(file, "[Probes]\nHttpAddress=::\n");
  EXPECT_EQ(ReadConfigFile(file, kSerial, '.', 8080).settings.HttpAddress, "");
  std::filesystem::remove(file);
  ASSERT_TRUE(SaveConfigFile(file, s, true, true, kSerial, '.').ok);
  EXPECT_EQ(ReadWholeFile(file).find("HttpAddress"), std::string::npos);
}

}  // namespace
