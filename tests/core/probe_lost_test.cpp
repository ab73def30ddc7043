// A probe that stops answering is noticed once, and its return once: scripts, indicators, the
// probe line, the title and the state every other part reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "core/fakes.h"
#include "core/reader.h"

namespace {

// A reader whose probe counts as lost after 10 s, with the user's scripts for it in place.
struct LostFixture : ReaderFixture {
  explicit LostFixture(const std::string& configuration = "ProbeLostSeconds=10\n", bool open_hangs = false) {
    std::filesystem::create_directories(ConfigDir());
    WriteWholeFile(ConfigDir() + NativePath("/Tavrel.ini"), "[Configuration]\n" + configuration);
    for (const char* name : {"Alarm.bat", "Alarm-ProbeLost.bat", "Alarm-TempHigh.bat"})
      WriteWholeFile(Script(name), "");
    calls.hold = open_hangs;
    Start();
  }
  std::string Script(const std::string& name) const { return ConfigDir() + NativePath("/") + name; }
  /// One reading 2003 ms after the last, with the driver's result.
  void Reading(int16_t result) {
    driver.read_result = result;
    clock.Advance(2003);
    reader.Timer1Timer();
  }
  /// What Alarm.bat got for values in hundredths: off Windows the argument list, on Windows the
  /// command line.
  std::string AlarmBat(const std::string& kind, int temp, int humi, const std::string& time,
                       const std::string& serial = "AB/12") const {
#ifdef _WIN32
    char values[32];
    std::snprintf(values, sizeof values, "%4d %4d", temp, humi);
    const std::string argument = serial.empty() ? "\"\"" : serial;
    return "cmd \"" + Script("Alarm.bat") + "\" " + kind + " " + values + " " + argument + " 2024.03.14 " + time;
#else
    return "start " + Script("Alarm.bat") + " [" + kind + "] [" + std::to_string(temp) + "] [" + std::to_string(humi) +
           "] [" + serial + "] [2024.03.14] [" + time + "]";
#endif
  }
  std::string Run(const std::string& name) const {
#ifdef _WIN32
    return "cmd \"" + Script(name) + "\"";
#else
    return "start " + Script(name);
#endif
  }
};

}  // namespace

TEST(ProbeLost, OnceAfterProbeLostSecondsAndBackOnceAtTheNextGoodReading) {
  LostFixture f;
  f.Reading(1);  // 10:15:02, the last good one
  testing::internal::CaptureStderr();
  for (int i = 0; i < 4; ++i)
    f.Reading(0);  // 8 s without a good reading
  EXPECT_FALSE(f.state.probe_status.lost);
  EXPECT_TRUE(f.launcher.calls.empty());
  f.Reading(0);  // 10.015 s
  EXPECT_TRUE(f.state.probe_status.lost);
  EXPECT_EQ(f.launcher.calls,
            (std::vector<std::string>{f.AlarmBat("PROBE_LOST", 2150, 4525, "10:15:12"), f.Run("Alarm-ProbeLost.bat")}));
  EXPECT_EQ(f.view.temp_indicator, NoDataIndicator());
  EXPECT_EQ(f.view.humi_indicator, NoDataIndicator());
  EXPECT_EQ(f.view.probe_line, "AB/12 : probe lost since 2024.03.14 10:15:02");
  EXPECT_EQ(f.view.app_title, "-- / --");
  EXPECT_EQ(f.view.main_display, "Error 0") << "the failed readings still show as always";

  for (int i = 0; i < 60; ++i)
    f.Reading(-110);  // two more minutes: nothing again
  f.reader.ReadConfiguration();
  EXPECT_EQ(f.view.probe_line, "AB/12 : probe lost since 2024.03.14 10:15:02") << "a read keeps the lost line";
  EXPECT_EQ(f.launcher.calls.size(), 2u);

  f.driver.raw_temp = 22.5f;
  f.Reading(1);
  EXPECT_FALSE(f.state.probe_status.lost);
  ASSERT_EQ(f.launcher.calls.size(), 3u);
  EXPECT_EQ(f.launcher.calls[2], f.AlarmBat("PROBE_OK", 2250, 4525, "10:17:14"));
  EXPECT_EQ(f.view.probe_line, "AB/12 :  - ");
  EXPECT_EQ(f.view.app_title, " 22.50° / 45.25%");
  EXPECT_NE(f.view.temp_indicator, NoDataIndicator());
  EXPECT_NE(f.view.humi_indicator, NoDataIndicator());
  f.Reading(0);
  f.Reading(1);
  EXPECT_EQ(f.launcher.calls.size(), 3u) << "back only once";

  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find(" Probe AB/12 lost since 2024.03.14 10:15:02: no good reading for 10 seconds\n"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find(" Probe AB/12 answers again\n"), std::string::npos) << said;
}

// Counted from the start of measuring when the probe never answered; the values are 0 and 0.
TEST(ProbeLost, AProbeThatNeverAnsweredIsLostTooWithZeroValues) {
  LostFixture f;
  testing::internal::CaptureStderr();
  for (int i = 0; i < 4; ++i)
    f.Reading(-5);
  EXPECT_FALSE(f.state.probe_status.lost);
  f.Reading(-5);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(f.state.probe_status.lost);
  EXPECT_EQ(f.launcher.calls,
            (std::vector<std::string>{f.AlarmBat("PROBE_LOST", 0, 0, "10:15:10"), f.Run("Alarm-ProbeLost.bat")}));
  EXPECT_EQ(f.view.probe_line, "AB/12 : probe lost since 2024.03.14 10:15:00");
}

// An open that does not return is a probe that never answered: lost with no serial known yet,
// and still lost once the open comes back without a good reading.
TEST(ProbeLost, AnOpenThatDoesNotReturnIsLostAndTheProbeComesBackLater) {
  LostFixture f("ProbeLostSeconds=10\n", true);
  EXPECT_EQ(f.view.caption, "Waiting...");
  testing::internal::CaptureStderr();
  for (int i = 0; i < 49; ++i) {
    f.clock.Advance(200);
    f.reader.Timer1Timer();
  }
  EXPECT_FALSE(f.state.probe_status.lost);
  f.clock.Advance(200);
  f.reader.Timer1Timer();
  EXPECT_TRUE(f.state.probe_status.lost);
  EXPECT_EQ(f.launcher.calls,
            (std::vector<std::string>{f.AlarmBat("PROBE_LOST", 0, 0, "10:15:10", ""), f.Run("Alarm-ProbeLost.bat")}));
  EXPECT_EQ(f.view.temp_indicator, NoDataIndicator());
  EXPECT_EQ(f.view.probe_line, "Still opening : probe lost since 2024.03.14 10:15:00");
  EXPECT_EQ(f.view.app_title, "-- / --");
  EXPECT_TRUE(f.driver.calls.empty()) << "nothing more is asked of the driver while its open hangs";

  f.calls.hold = false;
  f.calls.Release();  // the open returns; no reading yet
  EXPECT_TRUE(f.state.probe_status.lost);
  EXPECT_EQ(f.view.probe_line, "AB/12 : probe lost since 2024.03.14 10:15:00");
  EXPECT_EQ(f.view.temp_indicator, NoDataIndicator());
  EXPECT_EQ(f.view.humi_indicator, NoDataIndicator());
  EXPECT_EQ(f.view.app_title, "-- / --");
  EXPECT_EQ(f.launcher.calls.size(), 2u);

  f.Reading(1);
  EXPECT_FALSE(f.state.probe_status.lost);
  ASSERT_EQ(f.launcher.calls.size(), 3u);
  EXPECT_EQ(f.launcher.calls[2], f.AlarmBat("PROBE_OK", 2150, 4525, "10:15:12"));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find(" The probe (its open has not returned) lost since 2024.03.14 10:15:00: no good reading for 10 "
                      "seconds\n"),
            std::string::npos)
      << said;
}

// A second copy whose open waits for the device another copy holds: lost for this copy, but no
// PROBE_LOST for a probe the other copy reads well, and so no PROBE_OK either when it comes back.
TEST(ProbeLost, AnOpenThatWaitsWhileAnotherCopyReadsAProbeRunsNoScripts) {
  LostFixture f("ProbeLostSeconds=10\n", true);
  platform::FileLock other_copy;
  ASSERT_EQ(other_copy.Lock(f.ConfigDir() + NativePath("/.probe-CD-34.lock"), 0), platform::FileLock::Outcome::Held);
  ASSERT_TRUE(other_copy.WriteNote("4242\n").ok);
  testing::internal::CaptureStderr();
  for (int i = 0; i < 50; ++i) {
    f.clock.Advance(200);
    f.reader.Timer1Timer();
  }
  EXPECT_TRUE(f.state.probe_status.lost);
  EXPECT_EQ(f.view.probe_line, "Still opening : probe lost since 2024.03.14 10:15:00");
  EXPECT_TRUE(f.launcher.calls.empty()) << f.launcher.calls.front();

  f.calls.hold = false;
  f.calls.Release();
  f.Reading(1);
  EXPECT_FALSE(f.state.probe_status.lost);
  EXPECT_TRUE(f.launcher.calls.empty()) << f.launcher.calls.front();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find(": no good reading for 10 seconds; another copy (process 4242) reads a probe with this "
                      "configuration, so this copy runs no PROBE_LOST\n"),
            std::string::npos)
      << said;
}

// The limit itself counts: exactly ProbeLostSeconds without a good reading is lost.
TEST(ProbeLost, ExactlyAtTheLimitAndNeverWhenSwitchedOff) {
  struct Case {
    const char* configuration;
    uint64_t silent_ms;
    bool lost;
  };
  const Case cases[] = {
      {"ProbeLostSeconds=10\n", 9999, false},
      {"ProbeLostSeconds=10\n", 10000, true},
      {"", 119999, false},  // the default, 120 s
      {"", 120000, true},
      {"ProbeLostSeconds=0\n", 86400000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.configuration << c.silent_ms);
    LostFixture f(c.configuration);
    testing::internal::CaptureStderr();
    f.calls.hold = true;  // one reading that never returns
    f.clock.Advance(c.silent_ms);
    f.reader.Timer1Timer();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(f.state.probe_status.lost, c.lost);
    EXPECT_EQ(f.launcher.calls.size(), c.lost ? 2u : 0u);
  }
}

// A call that hangs is noticed by the cycle, not by the call: lost while it hangs, back when it
// returns with a good reading.
TEST(ProbeLost, AHangingCallIsLostWhileItHangsAndBackWhenItReturns) {
  LostFixture f;
  f.Reading(1);
  f.calls.hold = true;
  testing::internal::CaptureStderr();
  f.Reading(1);  // this one hangs
  for (int i = 0; i < 50; ++i) {
    f.clock.Advance(200);
    f.reader.Timer1Timer();
  }
  EXPECT_TRUE(f.state.probe_status.lost);
  EXPECT_EQ(f.launcher.calls.size(), 2u);
  f.calls.Release();
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(f.state.probe_status.lost);
  EXPECT_EQ(f.launcher.calls.size(), 3u);
  EXPECT_EQ(f.view.main_display, " 21.50°C\n 45.25%RH");
}

// What the indicators showed before comes back with the probe: an alarm still on shows as on.
TEST(ProbeLost, IndicatorsComeBackAsTheAlarmsStand) {
  LostFixture f("ProbeLostSeconds=10\nAlarmTempEnabled=1\nAlarmTempHigh=20\nAlarmTempLow=-50\n");
  f.Reading(1);  // 21.5 > 20: a high temperature alarm starts
  const AlarmIndicator high = f.view.temp_indicator;
  EXPECT_EQ(high, (AlarmIndicator{kHighAlarmSymbol, IndicatorColour::Red}));
  testing::internal::CaptureStderr();
  for (int i = 0; i < 5; ++i)
    f.Reading(0);
  ASSERT_TRUE(f.state.probe_status.lost);
  EXPECT_EQ(f.view.temp_indicator, NoDataIndicator());
  f.Reading(1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(f.view.temp_indicator, high) << "the alarm is still on";
  EXPECT_EQ(f.view.humi_indicator.text, ActivityIndicatorText(f.state.cycle.ActivityGlyph)) << "disabled";
}
