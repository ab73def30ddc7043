// The real program with settings saved under another locale, settings it cannot read, and FIFOs,
// devices and folders where its own files belong: it keeps the user's values, says on standard
// error what it cannot read, never hangs on such a file and ends at SIGTERM within seconds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <functional>

#include "e2e/program_runner.h"
#include "support/test_support.h"

using namespace std::chrono_literals;

namespace {

// A script that notes every run, as a user's alarm script would act.
void WriteAlarmScript(const std::string& path, const std::string& marker) {
  WriteWholeFile(path, "#!/bin/sh\necho \"$0 $*\" >> '" + marker + "'\n");
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

}  // namespace

// Saved on the desktop under de_DE, started by the service under C.UTF-8: the thresholds and the
// calibration are the user's, so no alarm starts and the shown value is calibrated.
TEST(SettingsAcrossLocales, ADecimalCommaFileKeepsItsValuesUnderCUtf8) {
  TempDir home;
  ProgramRunner program(home.path());
  const int port = FreePort();
  program.env["TAVREL_SIM_TEMP"] = "23";
  program.env["TAVREL_SIM_HUMI"] = "40";
  const std::string calls = home / "calls.txt";
  program.env["TAVREL_SIM_CALL_LOG"] = calls;
  program.WriteConfig(
      "[Configuration]\nChartUpdateTime=3\nAlarmHumiLow=-100\nAlarmHumiHigh=-100\nAlarmTempLow=10,5\n"
      "AlarmTempHigh=35,0999984741211\nStoreMinute=5\nHttpPort=" +
      std::to_string(port) +
      "\nReadSaveChart=1\nAlarmHumiEnabled=0\nAlarmTempEnabled=1\n"
      "[Probes]\nTSIM-2024/0815TempMul=1,10000002384186\nTSIM-2024/0815TempAdd=-0,5\n");
  WriteWholeFile(program.config_dir() + "/Tavrel.html.template", "%temp%");
  const std::string marker = home / "alarm-ran.txt";
  for (const char* script : {"Alarm.bat", "Alarm-TempHigh.bat", "Alarm-TempLow.bat"})
    WriteAlarmScript(program.config_dir() + "/" + script, marker);
  program.Start({"/H"});
  ASSERT_TRUE(WaitFor([&] { return Reads(calls) >= 4; }, 30s)) << program.output();

  // 23 × 1.1 - 0.5, with the point of C.UTF-8.
  EXPECT_EQ(Capture("curl -s --max-time 10 http://127.0.0.1:" + std::to_string(port) + "/"), " 24.80 &deg;C");
  EXPECT_FALSE(std::filesystem::exists(marker)) << ReadWholeFile(marker);
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(15s), 0) << program.output();
  EXPECT_EQ(program.output(), "") << "nothing to say about these settings";
}

TEST(SettingsAcrossLocales, AValueThatDoesNotParseIsNamedOnStandardError) {
  TempDir home;
  ProgramRunner program(home.path());
  const std::string calls = home / "calls.txt";
  program.env["TAVREL_SIM_CALL_LOG"] = calls;
  program.WriteConfig("[Configuration]\nHttpPort=0\nAlarmTempHigh=30.5 ; summer limit\n");
  program.Start({"/H"});
  ASSERT_TRUE(WaitFor([&] { return Reads(calls) >= 2; }, 30s)) << program.output();
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(15s), 0);
  EXPECT_NE(program.output().find(" " + program.config_dir() +
                                  "/Tavrel.ini: [Configuration] AlarmTempHigh \"30.5 ; summer limit\" is not a "
                                  "number; the default -100 is taken\n"),
            std::string::npos)
      << program.output();
}

namespace {

enum class Place { Settings, Chart, Log };
enum class Kind { Fifo, Device, Folder };

struct OddCase {
  Place place;
  Kind kind;
};

std::string Name(const OddCase& c) {
  const char* places[] = {"Settings", "Chart", "Log"};
  const char* kinds[] = {"Fifo", "Device", "Folder"};
  return std::string(places[static_cast<int>(c.place)]) + kinds[static_cast<int>(c.kind)];
}

void PrintTo(const OddCase& c, std::ostream* os) {
  *os << Name(c);
}

class OddFilesInPlace : public testing::TestWithParam<OddCase> {};

}  // namespace

// The clock starts seconds before a log boundary (libfaketime, loaded into the program itself so
// that the signal reaches it), so the log is written within the test.
TEST_P(OddFilesInPlace, NeverHangAndAreSaidAloud) {
  if (Capture("command -v faketime").empty()) GTEST_SKIP() << "faketime (Debian package faketime) is missing";
  const OddCase c = GetParam();
  TempDir home;
  ProgramRunner program(home.path());
  const std::string calls = home / "calls.txt";
  program.env["TAVREL_SIM_CALL_LOG"] = calls;
  program.env["LD_PRELOAD"] = "/usr/$LIB/faketime/libfaketimeMT.so.1";
  program.env["FAKETIME"] = "@2025-03-14 10:04:44";
  program.env["FAKETIME_DONT_FAKE_MONOTONIC"] = "1";
  program.env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
  program.WriteConfig("[Configuration]\nHttpPort=0\nStoreMinute=5\n");
  std::filesystem::create_directories(program.data_dir() + "/chart.temp");
  const std::string path = c.place == Place::Settings ? program.config_dir() + "/Tavrel.ini"
                           : c.place == Place::Chart  ? program.data_dir() + "/chart.temp/TSIM-2024-0815.thb4"
                                                      : program.data_dir() + "/2025-03_Tavrel_TSIM-2024-0815.txt";
  std::filesystem::remove(path);
  switch (c.kind) {
    case Kind::Fifo:
      ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
      break;
    case Kind::Device:
      // Reading it never ends.
      std::filesystem::create_symlink("/dev/zero", path);
      break;
    case Kind::Folder:
      std::filesystem::create_directory(path);
      break;
  }
  const std::string what = c.kind == Kind::Fifo     ? "is a FIFO, not a regular file"
                           : c.kind == Kind::Device ? "is a device, not a regular file"
                                                    : "is a folder, not a regular file";
  // Standard error folds a message's line break into a blank.
  const std::string said = c.place == Place::Settings ? path + " " + what + "; all settings take their defaults"
                           : c.place == Place::Chart  ? "Error in file operation RESET: " + what + " " + path
                           : c.kind == Kind::Folder   ? "Error in file operation REWRITE: " + what + " " + path
                                                      : "Error in file operation APPEND: " + what + " " + path;
  program.Start({"/H"});

  // The log's lines wait for the boundary at 10:05 and a good reading before it, time enough
  // for a slow start-up under the sanitizers.
  ASSERT_TRUE(WaitFor([&] { return program.output().find(said) != std::string::npos; }, 45s)) << program.output();
  const long reads = Reads(calls);
  EXPECT_TRUE(WaitFor([&] { return Reads(calls) > reads; }, 10s)) << "measures on";
  program.Signal(SIGTERM);
  // The chart cannot be saved in the place of what is there: the end says so with status 1.
  EXPECT_EQ(program.Wait(15s), c.place == Place::Chart ? 1 : 0) << program.output();
  if (c.place == Place::Chart) {
    EXPECT_NE(program.output().find("Error in file operation REWRITE Tmp: " + what + " " + path), std::string::npos)
        << program.output();
  }
  struct stat st {};
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(c.kind == Kind::Fifo     ? S_ISFIFO(st.st_mode)
              : c.kind == Kind::Device ? S_ISLNK(st.st_mode)
                                       : S_ISDIR(st.st_mode))
      << "left as it was";
}

INSTANTIATE_TEST_SUITE_P(Places, OddFilesInPlace,
                         testing::Values(OddCase{Place::Settings, Kind::Fifo}, OddCase{Place::Settings, Kind::Device},
                                         OddCase{Place::Settings, Kind::Folder}, OddCase{Place::Chart, Kind::Fifo},
                                         OddCase{Place::Chart, Kind::Device}, OddCase{Place::Chart, Kind::Folder},
                                         OddCase{Place::Log, Kind::Fifo}, OddCase{Place::Log, Kind::Device},
                                         OddCase{Place::Log, Kind::Folder}),
                         [](const testing::TestParamInfo<OddCase>& info) { return Name(info.param); });
