/*
 * Drives the reader by hand, calling its timer, form and menu methods against a fake clock, probe
 * driver, view and launcher, then checks the shared state and what the view was told. A case
 * builds its own ReaderFixture, so no state passes from one to the next, and the start-up sequence
 * has to run before any timer call. Two times matter separately: clock.tick opens the gate between
 * probe readings, while the wall clock picks the store boundary and the activity glyph. A test
 * therefore moves only the one it is about and holds the other still.
 */
#include "core/reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <limits>

#include "core/fakes.h"

namespace {

// Puts the wall clock at hh:mm:ss.ms of the fixture's day without moving the tick.
void SetTime(FakeClock& clock, int hour, int minute, int second, int ms = 0) {
  clock.now.hour = hour;
  clock.now.minute = minute;
  clock.now.second = second;
  clock.now.millisecond = ms;
}

}  // namespace

// The limit is exclusive: 2002 ms after the last reading the probe is still left alone, 2003 ms is
// the first value that reads.
TEST(MeasurementCycle, PollGateReadsOnlyAfterMoreThan2002Ms) {
  struct Case {
    uint64_t elapsed;
    bool reads;
  };
  // A fresh fixture per value is needed because a reading moves LastReadTick, which would shift
  // the gate for the next case.
  for (Case c : {Case{0, false}, Case{200, false}, Case{2002, false}, Case{2003, true}, Case{2200, true}}) {
    ReaderFixture f;
    f.Start();
    const long before = f.driver.Reads();  // the discarded reading of start-up
    f.clock.tick += c.elapsed;
    f.reader.Timer1Timer();
    EXPECT_EQ(f.driver.Reads() - before, c.reads ? 1 : 0) << c.elapsed;
    if (c.reads) {
      // The gate is measured from the reading just made, not from a fixed grid.
      EXPECT_EQ(f.state.cycle.LastReadTick, f.clock.tick);
    }
  }
}

TEST(MeasurementCycle, GoodReadingIsCalibratedPublishedShownAndAccumulated) {
  ReaderFixture f;
  f.Start();
  // The driver's raw values are 21.5 and 45.25, so the results are 21.5 * 2 + 0.5 = 43.5 and 45.25
  // * 1 - 0.125 = 45.125. All of these are exact in binary, which is why the floats can be
  // compared with EXPECT_EQ.
  f.state.settings.TempMul = 2;
  f.state.settings.TempAdd = 0.5f;
  f.state.settings.HumiMul = 1;
  f.state.settings.HumiAdd = -0.125f;
  f.clock.tick += 2003;
  // Second 5 keeps clear of second 1, where a store boundary could reset the log before LogCount
  // is checked.
  SetTime(f.clock, 10, 15, 5);
  f.reader.Timer1Timer();
  EXPECT_EQ(f.state.cycle.MeasuredTemp, 43.5f);
  EXPECT_EQ(f.state.cycle.PublishedTemp, 43.5f);
  EXPECT_EQ(f.state.cycle.PublishedHumi, 45.125f);
  // 45.125 is an exact tie and must appear as 45.13, so the half is rounded away from zero. Plain
  // printf rounding to even would give 45.12. Numbers are padded on the left to six characters.
  EXPECT_EQ(f.view.main_display, " 43.50°C\n 45.13%RH");
  EXPECT_EQ(f.state.cycle.log.LogCount, 1);
  EXPECT_EQ(f.state.cycle.log.LogMaxTemp, 43.5f);
  EXPECT_EQ(f.state.cycle.log.LogMinHumi, 45.125f);
}

// Guards against calibrating in float arithmetic, which would round after the multiplication and
// again after the addition and could end on a neighbouring float.
TEST(MeasurementCycle, CalibrationRoundsOnceToSinglePrecision) {
  ReaderFixture f;
  f.Start();
  f.state.settings.TempMul = 1.1f;
  f.state.settings.TempAdd = 0.1f;
  f.driver.raw_temp = 3.3f;
  f.clock.tick += 2003;
  f.reader.Timer1Timer();
  // The cast makes the whole expression wider than float. Two 24-bit significands multiply into at
  // most 48 bits, and adding 0.1f still fits a double, so nothing is lost before the single
  // rounding to float below, even where long double is no wider than double.
  const long double exact = static_cast<long double>(1.1f) * 3.3f + 0.1f;
  EXPECT_EQ(f.state.cycle.MeasuredTemp, static_cast<float>(exact));
}

TEST(MeasurementCycle, FailedReadingChangesOnlyTheDisplay) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    int16_t result;
    float temp, humi;
  };
  // A value that is no finite number fails the reading whatever the driver's result says.
  const Case cases[] = {{0, 99, 45}, {-3, 99, 45}, {1, nan, 45}, {1, 21, inf}, {5, -inf, 45}, {1, nan, nan}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.result << " " << c.temp << " " << c.humi);
    ReaderFixture f;
    f.Start();
    f.state.settings.AlarmTempEnabled = f.state.settings.AlarmHumiEnabled = true;
    // The good values 21.5 and 45.25 lie within -50 to 50, while 99 and the infinities lie
    // outside. A failed value that reached the alarm check would therefore raise an alarm and be
    // noticed.
    f.state.settings.AlarmTempHigh = f.state.settings.AlarmHumiHigh = 50;
    f.state.settings.AlarmTempLow = f.state.settings.AlarmHumiLow = -50;
    f.state.menu.log_every = true;
    f.clock.tick += 2003;
    f.reader.Timer1Timer();  // one good reading first
    // Has to be a copy: a reference would follow the second reading and compare the state with
    // itself.
    const CycleState before = f.state.cycle;
    const int32_t pending_before = f.state.chart.PendingCount;
    // The braces become a default-constructed directory_iterator, which is the end iterator.
    // Counting after the good reading includes whatever file that one wrote.
    const size_t log_files = std::distance(std::filesystem::directory_iterator(f.DataDir()), {});
    f.driver.read_result = c.result;
    f.driver.raw_temp = c.temp;
    f.driver.raw_humi = c.humi;
    f.clock.tick += 2003;
    // Second 7 would select the glyph ending in \xAE if the failed reading stepped it, and it is
    // no store second, so the log is not reset either.
    SetTime(f.clock, 10, 15, 7);
    f.reader.Timer1Timer();
    // The driver's own result is shown even when it reports success: the case {1, nan, 45} gives
    // "Error 1".
    EXPECT_EQ(f.view.main_display, "Error " + std::to_string(c.result));
    EXPECT_EQ(f.state.cycle.PublishedTemp, before.PublishedTemp);
    EXPECT_EQ(f.state.cycle.PublishedHumi, before.PublishedHumi);
    EXPECT_EQ(f.state.cycle.ActivityGlyph, before.ActivityGlyph);
    EXPECT_EQ(f.state.cycle.log.LogCount, before.log.LogCount);
    EXPECT_EQ(f.state.cycle.log.LogSumTemp, before.log.LogSumTemp);
    EXPECT_EQ(f.state.chart.PendingCount, pending_before);
    EXPECT_FALSE(f.state.alarms.TempAlarmActive);
    EXPECT_FALSE(f.state.alarms.HumiAlarmActive);
    EXPECT_TRUE(f.launcher.calls.empty());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.DataDir()), {}), log_files);
    EXPECT_EQ(f.state.cycle.LastReadTick, f.clock.tick) << "the next try comes after the gate";
  }
}

// A driver that answers success but writes no values has measured nothing: the values stay those
// of the last good reading (none before it), never the last calibrated values calibrated again.
TEST(MeasurementCycle, SuccessWithoutValuesIsAFailedReading) {
  for (const bool good_first : {true, false}) {
    SCOPED_TRACE(good_first ? "after a good reading" : "before any good reading");
    ReaderFixture f;
    f.Start();
    // With these factors a repeated calibration shows quickly: the good reading gives 21.5 * 1.1 +
    // 1 = 24.65, and feeding that back gives about 28.1, then 31.9, which passes the alarm limit
    // of 30 set below. Three rounds are enough to reach it.
    f.state.settings.TempMul = 1.1f;
    f.state.settings.TempAdd = 1;
    f.state.settings.AlarmTempEnabled = true;
    f.state.settings.AlarmTempHigh = 30;
    f.state.settings.AlarmTempLow = -50;
    if (good_first) {
      f.clock.tick += 2003;
      f.reader.Timer1Timer();
    }
    const float temp = f.state.cycle.PublishedTemp;
    const uint64_t errors = f.state.cycle.counters.ReadingErrorsTotal;
    // The result stays 1, so the failure has to be recognised from the missing values alone, and
    // the display reads "Error 1".
    f.driver.writes_values = false;
    for (int i = 0; i < 3; ++i) {
      f.clock.tick += 2003;
      f.reader.Timer1Timer();
      EXPECT_EQ(f.view.main_display, "Error 1");
      EXPECT_EQ(f.state.cycle.PublishedTemp, temp);
      EXPECT_EQ(f.state.cycle.MeasuredTemp, temp);
    }
    EXPECT_EQ(f.state.cycle.counters.ReadingErrorsTotal, errors + 3);
    EXPECT_EQ(f.state.cycle.counters.AnyGoodReading, good_first);
    EXPECT_FALSE(f.state.alarms.TempAlarmActive);
    EXPECT_TRUE(f.launcher.calls.empty());
  }
}

// Nothing was measured yet: the title carries no numbers and no indicator says all is well, until
// the first good reading shows its values and the alarms' state.
TEST(MeasurementCycle, BeforeTheFirstGoodReadingTheTitleAndIndicatorsShowNoValues) {
  ReaderFixture f;
  f.Start();
  f.state.settings.AlarmTempEnabled = f.state.settings.AlarmHumiEnabled = true;
  // The limits enclose both default readings, so the indicators must change from no data to no
  // alarm once values exist.
  f.state.settings.AlarmTempHigh = f.state.settings.AlarmHumiHigh = 90;
  f.state.settings.AlarmTempLow = f.state.settings.AlarmHumiLow = -40;
  EXPECT_EQ(f.view.app_title, "Tavrel readout");
  EXPECT_EQ(f.view.temp_indicator, NoDataIndicator());
  EXPECT_EQ(f.view.humi_indicator, NoDataIndicator());
  f.driver.read_result = 0;
  f.clock.tick += 2003;
  f.reader.Timer1Timer();
  // Recomputing the statistics is a second path that could write to the title, hence the check
  // that it still carries no numbers.
  f.reader.ClearChart();  // statistics of nothing measured
  EXPECT_EQ(f.view.app_title, "Tavrel readout") << "a failed reading and the statistics change nothing of it";
  EXPECT_EQ(f.view.temp_indicator, NoDataIndicator());
  f.driver.read_result = 1;
  f.clock.tick += 2003;
  f.reader.Timer1Timer();
  EXPECT_NE(f.view.app_title.find("21.50"), std::string::npos) << f.view.app_title;
  EXPECT_EQ(f.view.temp_indicator, NoAlarmIndicator());
  EXPECT_EQ(f.view.humi_indicator, NoAlarmIndicator());
}

// The discarded reading of start-up is no reading of the cycle; a failure leaves the time of the
// last good one alone.
TEST(MeasurementCycle, CountersForMetrics) {
  ReaderFixture f;
  f.Start();
  EXPECT_EQ(f.state.cycle.counters.ReadingsTotal, 0u);
  f.driver.read_result = 0;
  f.clock.Advance(2003);
  f.reader.Timer1Timer();
  EXPECT_FALSE(f.state.cycle.counters.AnyGoodReading);
  f.driver.read_result = 1;
  f.clock.Advance(2003);
  // Taken before the timer call, at the moment the good reading is made; the later failure must
  // not replace it.
  const int64_t good_at = f.clock.unix_ms;
  f.reader.Timer1Timer();
  f.clock.Advance(1000);
  f.reader.Timer1Timer();  // behind the gate: no reading
  f.driver.read_result = -5;
  // 1000 + 1003 = 2003 ms since the good reading. The gated call in between must not have moved
  // LastReadTick, or this one would be held back too and ReadingsTotal would stay at 2.
  f.clock.Advance(1003);
  f.reader.Timer1Timer();
  const ReadingCounters& c = f.state.cycle.counters;
  EXPECT_EQ(c.ReadingsTotal, 3u);
  EXPECT_EQ(c.ReadingErrorsTotal, 2u);
  EXPECT_TRUE(c.AnyGoodReading);
  EXPECT_EQ(c.LastGoodReadingUnixMs, good_at);
}

TEST(MeasurementCycle, ActivityGlyphStepsEveryTwoSecondsThroughFourCharacters) {
  // These are the second bytes of a two-byte UTF-8 character whose first byte is \xC2. The index
  // is the second modulo 8, two seconds per character: second 21 gives 21 % 8 = 5, so \xAD.
  const char expected[8] = {'\xAB', '\xAB', '\xAC', '\xAC', '\xAD', '\xAD', '\xAE', '\xAE'};
  for (int second = 0; second < 16; ++second) {
    ReaderFixture f;
    f.Start();
    // The reading made during start-up does not step the glyph; it keeps its initial text until
    // the cycle's first good reading.
    EXPECT_EQ(f.state.cycle.ActivityGlyph, "xx");
    f.clock.tick += 2003;
    SetTime(f.clock, 10, 15, second + 2 * 8);  // seconds 16..31 wrap the same way
    f.reader.Timer1Timer();
    // The std::string is needed: adding a char to a bare literal would move a pointer instead of
    // joining text.
    EXPECT_EQ(f.state.cycle.ActivityGlyph, std::string("\xC2") + expected[second % 8]) << second;
  }
}

// The minute of the hour is tested for divisibility, not the time since the last boundary. With
// StoreMinute 7 the last one falls at minute 56 and the next at minute 0, only four minutes later.
TEST(StoreBoundary, TakenOnceInSecondOneOfMinutesThatAreMultiplesOfStoreMinute) {
  struct Case {
    int store_minute, minute, second;
    bool taken;
  };
  const Case cases[] = {
      {7, 0, 1, true},   {7, 7, 1, true},  {7, 14, 1, true}, {7, 56, 1, true}, {7, 5, 1, false},
      {7, 59, 1, false}, {7, 7, 0, false}, {7, 7, 2, false}, {5, 20, 1, true}, {1, 33, 1, true},
  };
  for (const Case& c : cases) {
    ReaderFixture f;
    f.Start();
    f.state.settings.StoreMinute = c.store_minute;
    // One entry put in by hand makes the reset visible. The tick does not move, so the gate stays
    // shut and no reading adds a second one.
    f.state.cycle.log.Add(20, 40);
    SetTime(f.clock, 10, c.minute, c.second);
    f.reader.Timer1Timer();
    EXPECT_EQ(f.state.cycle.log.LogCount, c.taken ? 0 : 1) << c.store_minute << " " << c.minute << ":" << c.second;
    // 66 is what the field holds while no boundary has been taken; no minute of an hour can equal
    // it.
    EXPECT_EQ(f.state.cycle.LastStoreMinute, c.taken ? c.minute : 66);
  }
}

TEST(StoreBoundary, FiveTicksInSecondOneActOnceAndTheOthersSkipTheCountdown) {
  ReaderFixture f;
  f.Start();
  f.state.settings.StoreMinute = 5;
  SetTime(f.clock, 10, 20, 0, 900);
  f.reader.Timer1Timer();
  const size_t countdowns = f.view.countdowns.size();
  for (int i = 0; i < 5; ++i) {
    // The ticks fall at 0, 200, 400, 600 and 800 ms, all within the same second 1 of minute 20.
    SetTime(f.clock, 10, 20, 1, i * 200);
    f.state.cycle.log.Add(20, 40);
    f.reader.Timer1Timer();
    // An entry is added before each tick. The first is cleared at once, leaving 0; after that they
    // pile up, so tick i ends with i entries.
    EXPECT_EQ(f.state.cycle.log.LogCount, i == 0 ? 0 : i) << "only the first tick resets";
  }
  EXPECT_EQ(f.view.countdowns.size(), countdowns + 1);
}

TEST(Countdown, SecondsToTheNextChartPointWithTheSeparatorInForce) {
  ReaderFixture f;
  f.Start();
  f.state.chart.NextChartTick = f.clock.tick + 27350;
  f.reader.Timer1Timer();
  EXPECT_EQ(f.view.countdown, " 27.35s");
  f.state.decimal_separator = ',';
  // 12345 ms past the mark is -12.345 s, shown as -12,35: two decimals, the half rounded away from
  // zero, and the comma now in force.
  f.clock.tick = f.state.chart.NextChartTick + 12345;
  f.state.cycle.LastReadTick = f.clock.tick;  // no reading in this tick
  f.reader.Timer1Timer();
  EXPECT_EQ(f.view.countdown, "-12,35s") << "negative while a close is overdue";
}

TEST(StartUp, WithProbeReadsIdentityStartsTimerAndReadsConfiguration) {
  ReaderFixture f;
  f.Start();
  // The whole list is compared, so order and number of calls both count: one query before the
  // probe is opened, the rest with its handle, and the discarded reading last.
  EXPECT_EQ(f.driver.calls, (std::vector<std::string>{"info 0 h=0", "open", "info 4 h=1", "info 5 h=1", "info 3 h=1",
                                                      "info 2 h=1", "info 1 h=1", "info 7 h=1", "read"}));
  EXPECT_EQ(f.view.main_display, "Status\n  info7");
  EXPECT_EQ(f.view.caption, " Tavrel readout by Quarvenn");
  EXPECT_EQ(f.view.app_title, "Tavrel readout");
  EXPECT_TRUE(f.view.timer_running);
  EXPECT_EQ(f.state.ExitCountdown, -100);
  // The slash of the serial AB/12 would split a path, so file names use AB-12 while the display
  // keeps the original.
  EXPECT_EQ(f.state.probe.file_serial, "AB-12");
  EXPECT_EQ(f.view.probe_line, "AB/12 :  - ");
  // The start-up reading already sets the gate, so the cycle's first own reading comes more than
  // 2002 ms later.
  EXPECT_EQ(f.state.cycle.LastReadTick, f.clock.tick);
  EXPECT_EQ(f.state.chart.NextChartTick, f.clock.tick + 2000);
  EXPECT_TRUE(std::filesystem::is_directory(f.ConfigDir()));
  EXPECT_TRUE(std::filesystem::is_directory(f.DataDir()));
  EXPECT_EQ(f.state.settings.DataPath, f.DataDir());
  EXPECT_GT(f.view.http_port, 0) << "a server is created for the default port";
}

TEST(StartUp, WithoutProbeCountsDownFrom60AndExitsWithZero) {
  ReaderFixture f;
  f.driver.handle = 0;
  f.Start();
  // Text 7 is asked for even without a handle, since the display shows it under "Open Error". No
  // identity is queried and nothing is read.
  EXPECT_EQ(f.driver.calls, (std::vector<std::string>{"info 0 h=0", "open", "info 7 h=0"}));
  EXPECT_EQ(f.view.main_display, "Open Error\n  info7");
  EXPECT_EQ(f.view.caption, "Waiting...");
  EXPECT_FALSE(f.view.timer_running);
  EXPECT_TRUE(f.view.exit_timer_running);
  for (int shown = 60; shown >= 0; --shown) {
    // Checked before each tick, so the exit can come only from the tick that shows 0. Counting 60
    // down to 0 takes 61 ticks.
    EXPECT_EQ(f.view.exit_code, -1);
    f.reader.EndTimerTick();
    EXPECT_EQ(f.view.probe_line, "Exiting: " + std::to_string(shown));
  }
  EXPECT_EQ(f.view.exit_code, 0);
}

// Without a probe there is no serial to name a chart file after, and nothing was measured: an end
// during the countdown (a termination signal, a log-off) writes no chart file, and the status says
// there is no probe.
TEST(StartUp, WithoutProbeNoChartFileIsWrittenAndTheStatusIsNoProbe) {
  ReaderFixture f;
  f.driver.handle = 0;
  f.Start();
  EXPECT_TRUE(f.state.probe_status.none);
  EXPECT_EQ(ProbeStatusText(f.state.probe_status, f.state.locale), "no probe");
  // Both ways of ending run one after the other, and neither may leave a chart file.
  f.reader.SessionEnding();
  f.reader.FormClose();
  EXPECT_FALSE(std::filesystem::exists(f.DataDir() + NativePath("/chart.temp"))) << "no chart file for no probe";
  EXPECT_NE(f.view.main_display, "Saving chart");
}

// A switch must match completely apart from its case: "/Mx" is too long and "-m" lacks the slash,
// so both are ignored. Repeats are carried out again, in the order given.
TEST(StartUp, SwitchesActWholeInAnyCaseAndEachTime) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {{"/m"}, {"minimize"}},
      {{"/H"}, {"hide"}},
      {{"/h", "/M", "/h"}, {"hide", "minimize", "hide"}},
      {{"/Mx", "-m", "M", "/", "x"}, {}},
  };
  for (const Case& c : cases) {
    ReaderFixture f;
    f.Start(c.args);
    EXPECT_EQ(f.view.events, c.events) << c.args.front();
  }
}

TEST(StartUp, SavedPositionIsUsedOnlyInsideTheScreen) {
  struct Case {
    int saved, expected;
  };
  // On a screen 1080 high, 1059 is accepted and 1060 is not, so the position must stay more than
  // 20 below the edge; 0 and negative values are refused too. The view keeps -1 when no position
  // is set.
  for (Case c : {Case{0, -1}, Case{-5, -1}, Case{1, 1}, Case{1059, 1059}, Case{1060, -1}, Case{5000, -1}}) {
    ReaderFixture f;
    std::filesystem::create_directories(f.ConfigDir());
    // The file has to exist before FormCreate and FormShow run. Its keys carry the serial with the
    // slash, unlike file names.
    WriteWholeFile(f.ConfigDir() + NativePath("/Tavrel.ini"), "[Probes]\nAB/12Window-x=" + std::to_string(c.saved) +
                                                                  "\nAB/12Window-y=" + std::to_string(c.saved) + "\n");
    f.reader.FormCreate();
    f.reader.FormShow({}, 1900, 1080);
    EXPECT_EQ(f.view.pos_y, c.expected) << c.saved;
    // Each coordinate is judged on its own: 1060 is too low for the height of 1080 but fits the
    // width of 1900, so x is used while y is not.
    EXPECT_EQ(f.view.pos_x, c.saved == 1060 ? 1060 : c.expected) << c.saved;
  }
}

TEST(Configuration, ReadAppliesSeparatorAtTheEndAndTheChartAndStoreMarks) {
  ReaderFixture f;
  std::filesystem::create_directories(f.ConfigDir());
  WriteWholeFile(f.ConfigDir() + NativePath("/Tavrel.ini"),
                 "[Configuration]\nDecimalSeparator=,x\nChartVisible=0\nStoreValues=0\nAlarmTempHigh=30.5\n"
                 "[Probes]\nAB/12name=Lab\nAB/12desrc=North wall\n");
  f.Start();
  // Only the first character of ",x" is taken.
  EXPECT_EQ(f.state.decimal_separator, ',');
  EXPECT_FLOAT_EQ(f.state.settings.AlarmTempHigh, 30.5f) << "parsed with the point in force before the read";
  EXPECT_FALSE(f.view.chart_visible);
  EXPECT_FALSE(f.state.menu.chart_visible);
  EXPECT_FALSE(f.view.store_all);
  EXPECT_EQ(f.view.probe_line, "AB/12 : Lab - North wall");
  // A second read while the chart is hidden keeps it hidden.
  f.reader.ReadConfiguration();
  // The menu mark must be set from the file, not toggled; a toggle would show the chart again on
  // this second read.
  EXPECT_FALSE(f.state.menu.chart_visible);
}

TEST(Configuration, SaveFailureShowsTheReasonAndPathAndKeepsSettings) {
  ReaderFixture f;
  f.Start();
  // A folder where the settings file should be makes the save fail even for root. (The
  // configuration folder itself stays: the running program holds its probe lock in it.)
  const std::string ini = f.ConfigDir() + NativePath("/Tavrel.ini");
  std::filesystem::remove(ini);
  std::filesystem::create_directories(ini);
  f.state.settings.AlarmTempHigh = 31;
  f.reader.SaveConfiguration(10, 20);
  ASSERT_EQ(f.view.infos.size(), 1u);
  // rfind with position 0 tests the beginning only. The system's reason that follows differs
  // between platforms and is not compared.
  EXPECT_EQ(f.view.infos[0].rfind("Error in file operation REWRITE: ", 0), 0u) << f.view.infos[0];
  EXPECT_NE(f.view.infos[0].find("\n" + f.ConfigDir() + NativePath("/Tavrel.ini")), std::string::npos);
  // The value changed in memory survives the failed save, so the user does not lose it.
  EXPECT_EQ(f.state.settings.AlarmTempHigh, 31);
}

TEST(Shutdown, ClosesTheProbeTwiceAfterTheQuestion) {
  ReaderFixture f;
  f.Start();
  f.view.answer = false;
  // Only the answer is returned here; closing the probe is left to the separate FormClose call
  // below.
  EXPECT_FALSE(f.reader.ConfirmClose());
  EXPECT_EQ(f.view.questions, std::vector<std::string>{"Do you want to close?"});
  // Drops the start-up calls so that the comparison sees only what FormClose does.
  f.driver.calls.clear();
  f.reader.FormClose();
  EXPECT_FALSE(f.view.timer_running);
  // Both calls carry the same handle 1; it is not zeroed after the first.
  EXPECT_EQ(f.driver.calls, (std::vector<std::string>{"close h=1", "close h=1"}));
}

TEST(MenuCommands, OpenersAndProgramPaths) {
  ReaderFixture f;
  f.Start();
  f.reader.OpenDataFolder();
  f.reader.OpenHelp();
  f.reader.OpenMakerPage();
  const std::string program_folder = f.dir.path() + NativePath("/bin/");
#ifdef _WIN32
  // Command lines as they stand, the paths unquoted.
  const std::vector<std::string> expected = {"cmd explorer.exe " + f.DataDir(),
                                             "cmd hh.exe " + program_folder + "tavrel.chm",
                                             std::string("cmd hidden cmd.exe /c start ") + kMakerWebAddress};
#else
  const std::vector<std::string> expected = {"open " + f.DataDir(), "open " + program_folder + "tavrel.html",
                                             std::string("open ") + kMakerWebAddress};
#endif
  // Comparing the complete list shows that each command starts exactly one thing, in the order
  // called.
  EXPECT_EQ(f.launcher.calls, expected);
  f.reader.ShowProgramPaths();
  EXPECT_EQ(f.view.infos.back(), "config: " + f.ConfigDir() + "\ndata: " + f.DataDir());
}
