// The measurement cycle hands each good reading on in a fixed order: alarms, chart, statistics,
// log accumulators, log file; the store boundary writes the log and once an hour the chart file.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/fakes.h"
#include "core/reader.h"

namespace {

// Moves two independent clocks: the millisecond tick, which drives the chart interval, and the
// wall clock, which gives log times and store boundaries. Only minute and second are set, so a
// test that crosses an hour sets the hour itself.
void Tick(ReaderFixture& f, int minute, int second) {
  f.clock.tick += 2003;
  f.clock.now.minute = minute;
  f.clock.now.second = second;
  f.reader.Timer1Timer();
}

// The serial number "AB/12" appears as "AB-12", because a slash cannot stand in a file name. The
// month comes from the fake clock's date.
std::string LogFile(const ReaderFixture& f) {
  return f.DataDir() + NativePath("/2024-03_Tavrel_AB-12.txt");
}

}  // namespace

TEST(CycleWiring, FirstGoodReadingClosesTheFirstPointAndUpdatesStatisticsAndTitle) {
  ReaderFixture f;
  f.Start();
  // -1 means no point yet; the first closed point makes the depth 0 and is found at index 4000.
  EXPECT_EQ(f.state.chart.ChartDepth, -1);
  // Starting may already have redrawn the chart, so only the increase is checked.
  const int redraws = f.view.redraws;
  Tick(f, 15, 2);
  EXPECT_EQ(f.state.chart.ChartDepth, 0);
  EXPECT_EQ(f.state.chart.ChartStore[4000].TempMean, 21.5f);
  EXPECT_EQ(f.state.chart.ChartStore[4000].HumiMax, 45.25f);
  EXPECT_EQ(f.view.redraws, redraws + 1);
  EXPECT_EQ(f.view.app_title, " 21.50° / 45.25%");
  // rfind with position 0 is a test for the beginning of the line; what follows the humidity
  // maximum is not compared.
  EXPECT_EQ(f.view.statistics_line.rfind("Max 21.50°  Min 21.50°  Δ  0.00   -   Max 45.25%", 0), 0u)
      << f.view.statistics_line;
  // The next reading falls inside the 30 s interval: accumulated, no new point.
  Tick(f, 15, 4);
  EXPECT_EQ(f.state.chart.ChartDepth, 0);
  EXPECT_EQ(f.state.chart.PendingCount, 1);
}

TEST(CycleWiring, FailedReadingLeavesAnOverduePointOpen) {
  ReaderFixture f;
  f.Start();
  f.driver.read_result = 0;
  // 60 s is past the 30 s interval, so the point is due. With a failed reading it must not close,
  // and the countdown runs on below zero.
  f.clock.tick += 60000;
  f.reader.Timer1Timer();
  EXPECT_EQ(f.state.chart.ChartDepth, -1);
  EXPECT_EQ(f.view.countdown.front(), '-');
}

TEST(CycleWiring, AlarmCommandsRunTemperatureFirstThenHumidity) {
  ReaderFixture f;
  f.Start();
  Settings& s = f.state.settings;
  s.AlarmTempEnabled = s.AlarmHumiEnabled = true;
  // The fake reading of 21.5 °C and 45.25 % lies above 20 and below 50, which raises the high
  // temperature and low humidity alarms. The limits -100 and 100 keep the opposite alarms out.
  s.AlarmTempHigh = 20;
  s.AlarmTempLow = -100;
  s.AlarmHumiHigh = 100;
  s.AlarmHumiLow = 50;
  const std::string dir = f.ConfigDir() + NativePath("/");
  for (const char* name : {"Alarm.bat", "Alarm-TempHigh.bat", "Alarm-HumiLow.bat"})
    WriteWholeFile(dir + name, "");
  // A one-digit hour, minute and second show that the time argument is padded to 09:05:07.
  f.clock.now.hour = 9;
  Tick(f, 5, 7);
#ifdef _WIN32
  // One command line each, the batch file quoted, its arguments as the batch file's %1..%7.
  const std::vector<std::string> expected = {"cmd \"" + dir + "Alarm.bat\" TEMP_HI 2150 4525 AB/12 2024.03.14 09:05:07",
                                             "cmd \"" + dir + "Alarm-TempHigh.bat\"",
                                             "cmd \"" + dir + "Alarm.bat\" HUMI_LO 2150 4525 AB/12 2024.03.14 09:05:07",
                                             "cmd \"" + dir + "Alarm-HumiLow.bat\""};
#else
  // Each alarm starts the general script first and then its own. Readings are passed as
  // hundredths, 21.5 as 2150, and the serial number keeps its slash here.
  const std::vector<std::string> expected = {
      "start " + dir + "Alarm.bat [TEMP_HI] [2150] [4525] [AB/12] [2024.03.14] [09:05:07]",
      "start " + dir + "Alarm-TempHigh.bat",
      "start " + dir + "Alarm.bat [HUMI_LO] [2150] [4525] [AB/12] [2024.03.14] [09:05:07]",
      "start " + dir + "Alarm-HumiLow.bat"};
#endif
  EXPECT_EQ(f.launcher.calls, expected);
  EXPECT_EQ(f.view.temp_indicator.colour, IndicatorColour::Red);
  EXPECT_EQ(f.view.humi_indicator.colour, IndicatorColour::Blue);
}

// A script that exists but cannot start goes to the status bar (and standard error), naming the
// file, once: Alarm.bat fails for both alarms of a tick and at the next alarms again, said once.
TEST(CycleWiring, AlarmScriptThatCannotStartIsSaidOnce) {
  ReaderFixture f;
  f.Start();
  // Forces the route through StartProgram on every system, because the fake looks up program_fails
  // only there.
  f.launcher.by_command_line = false;
  Settings& s = f.state.settings;
  s.AlarmTempEnabled = s.AlarmHumiEnabled = true;
  s.AlarmTempHigh = 20;
  s.AlarmTempLow = -100;
  s.AlarmHumiHigh = 100;
  s.AlarmHumiLow = 50;
  const std::string dir = f.ConfigDir() + NativePath("/");
  for (const char* name : {"Alarm.bat", "Alarm-HumiLow.bat"})
    WriteWholeFile(dir + name, "");
  f.launcher.program_fails[dir + "Alarm.bat"] = "Permission denied";
  const std::vector<std::string> said = {"Cannot run " + dir + "Alarm.bat: Permission denied"};

  Tick(f, 5, 7);
  // Alarm.bat is tried for both alarms and Alarm-HumiLow.bat once. Alarm-TempHigh.bat was not
  // created, so no start is attempted for it.
  EXPECT_EQ(f.launcher.calls.size(), 3u);
  EXPECT_EQ(f.view.status_messages, said);
  EXPECT_EQ(f.view.status_briefs, said);

  // Without this the alarms would still count as raised and the next tick would start no script,
  // leaving the silence unproved.
  f.state.alarms = {};  // both alarms start anew
  Tick(f, 5, 9);
  EXPECT_EQ(f.launcher.calls.size(), 6u);
  EXPECT_EQ(f.view.status_messages, said);

  // Same file, new reason: the message is held back only while its text stays the same, so this
  // one is shown.
  f.launcher.program_fails[dir + "Alarm.bat"] = "its interpreter /bin/nosh cannot be started";
  f.state.alarms = {};
  Tick(f, 5, 11);
  ASSERT_EQ(f.view.status_messages.size(), 2u);
  EXPECT_EQ(f.view.status_messages[1], "Cannot run " + dir + "Alarm.bat: its interpreter /bin/nosh cannot be started");
}

TEST(CycleWiring, StoreBoundaryAtMinuteZeroWritesTheLogLineThenSavesTheChart) {
  ReaderFixture f;
  f.Start();
  ASSERT_TRUE(f.state.menu.store_all);
  // Two seconds before the hour is no boundary: the reading is only accumulated and no log file
  // appears yet.
  Tick(f, 59, 58);
  EXPECT_FALSE(std::filesystem::exists(LogFile(f)));
  // Has to come before the tick, which sets only minute and second; otherwise the line would carry
  // the old hour.
  f.clock.now.hour = 11;
  Tick(f, 0, 1);  // the reading of this tick is part of the line
  const std::string log = ReadWholeFile(LogFile(f));
  EXPECT_EQ(log,
            ";Probe SN: AB/12\t Calibration date: info5\t Name: \t Descryption: \r\n"
            ";date time\tmean_temp\tmean_humi\ttemp_max\ttemp_min\thumi_max\thumi_min\r\n"
            "14/03/2024 11:00:01\t21.50\t45.25\t21.50\t21.50\t45.25\t45.25\r\n");
  EXPECT_EQ(std::filesystem::file_size(ChartFile(f)), 128064u);
  EXPECT_EQ(f.view.main_display, "Saving chart");
  // Zero shows that the written aggregate was reset, so the next line starts from fresh readings.
  EXPECT_EQ(f.state.cycle.log.LogCount, 0);
}

TEST(CycleWiring, LogEveryMeasurementWritesTheRunningAggregateWithoutResetting) {
  ReaderFixture f;
  f.Start();
  f.state.menu.log_every = true;
  f.state.menu.store_all = false;
  Tick(f, 16, 10);
  f.driver.raw_temp = 22.5f;
  Tick(f, 16, 12);
  EXPECT_EQ(f.state.cycle.log.LogCount, 2);
  const std::string log = ReadWholeFile(LogFile(f));
  // The second line covers both readings so far: mean (21.5 + 22.5) / 2 = 22.00, maximum 22.50,
  // minimum 21.50.
  EXPECT_NE(log.find("14/03/2024 10:16:12\t22.00\t45.25\t22.50\t21.50\t45.25\t45.25\r\n"), std::string::npos) << log;
  // At the boundary the aggregate restarts without a line.
  const auto size = log.size();
  Tick(f, 20, 1);
  EXPECT_EQ(f.state.cycle.log.LogCount, 0);
  // The file grows by exactly one line, this tick's own, with the mean (21.5 + 22.5 + 22.5) / 3 =
  // 22.17. A further line for the boundary would make it longer.
  EXPECT_EQ(ReadWholeFile(LogFile(f)).size(),
            size + std::string("14/03/2024 10:20:01\t22.17\t45.25\t22.50\t21.50\t45.25\t45.25\r\n").size());
}

TEST(CycleWiring, TheChartSurvivesARestart) {
  // Declared outside the block so that the folder outlives the first reader and the second finds
  // its files.
  TempDir shared;
  {
    ReaderFixture f;
    f.folders.root = shared.path();
    f.Start();
    Tick(f, 15, 2);
    // Closing is what saves the chart here, as the hourly save at minute zero was not reached.
    f.reader.FormClose();
  }
  ReaderFixture g;
  g.folders.root = shared.path();
  g.Start();
  EXPECT_EQ(g.state.chart.ChartDepth, 0);
  EXPECT_EQ(g.state.chart.ChartStore[4000].TempMean, 21.5f);
  EXPECT_EQ(g.view.app_title, "Tavrel readout") << "no reading yet: no numbers, whatever the loaded chart gives";
}

TEST(CycleWiring, ForceSaveIgnoresReadSaveChartAndClearChartAsksFirst) {
  ReaderFixture f;
  f.Start();
  // Keeps FormClose from writing the chart, so the file found afterwards can only come from
  // ForceSaveChart.
  f.state.settings.ReadSaveChart = false;
  Tick(f, 15, 2);
  f.reader.FormClose();
  EXPECT_FALSE(std::filesystem::exists(ChartFile(f)));
  f.reader.ForceSaveChart();
  EXPECT_TRUE(std::filesystem::exists(ChartFile(f)));

  // Answering no must leave the points alone; only the second call, answered yes, zeroes them.
  f.view.answer = false;
  f.reader.ClearChart();
  EXPECT_EQ(f.state.chart.ChartStore[4000].TempMean, 21.5f);
  f.view.answer = true;
  f.reader.ClearChart();
  EXPECT_EQ(f.view.questions.back(), "Do you want clear chart?");
  EXPECT_EQ(f.state.chart.ChartStore[4000].Stamp, 0.0);
  EXPECT_EQ(f.state.chart.ChartDepth, 0) << "kept, so zeroed records still count";
}

TEST(CycleWiring, IntervalChoiceFromTheFileAndTheMenu) {
  ReaderFixture f;
  std::filesystem::create_directories(f.ConfigDir());
  WriteWholeFile(f.ConfigDir() + NativePath("/Tavrel.ini"), "[Configuration]\nChartUpdateTime=10\n");
  f.Start();
  // FakeView starts with -1 here, so 0 shows that the reader really cleared the check.
  EXPECT_EQ(f.view.interval_item, 0) << "no item for a choice outside 1..9";
  EXPECT_EQ(f.state.settings.ChartUpdateTime, 10);
  f.reader.ChooseChartInterval(9);
  EXPECT_EQ(f.view.interval_item, 9);
  EXPECT_EQ(f.state.chart.ChartInterval, 3600000u);
  EXPECT_EQ(f.state.settings.ChartUpdateTime, 9) << "saved with the next save";

  // Read again from a file with a choice outside 1..9: the hour stays, and so does its check.
  f.view.interval_item = -1;
  // The menu choice 9 was never saved, so the file still says 10. The view's item was set to -1
  // just before, so finding 9 again proves that the check is set anew.
  f.reader.ReadConfiguration();
  EXPECT_EQ(f.state.settings.ChartUpdateTime, 10);
  EXPECT_EQ(f.state.chart.ChartInterval, 3600000u);
  EXPECT_EQ(f.view.interval_item, 9);
}

TEST(CycleWiring, RecreateAlarmBatchFilesAsksWritesAndOpensTheFolder) {
  ReaderFixture f;
  f.Start();
  f.view.answer = false;
  f.reader.RecreateAlarmBatchFiles();
  EXPECT_FALSE(std::filesystem::exists(f.ConfigDir() + NativePath("/-Alarm.bat")));
  f.view.answer = true;
  f.reader.RecreateAlarmBatchFiles();
  // The leading "-" keeps these files from matching the names the alarms start, so they stay idle
  // until the user renames them.
  EXPECT_TRUE(std::filesystem::exists(f.ConfigDir() + NativePath("/-Alarm-HumiLow.bat")));
  EXPECT_EQ(f.view.infos.back(), "Rename and modify files!");
#ifdef _WIN32
  // Opening the folder is the last launch, made with Explorer here and through the desktop's
  // opener elsewhere.
  EXPECT_EQ(f.launcher.calls.back(), "cmd explorer.exe " + f.ConfigDir());
#else
  EXPECT_EQ(f.launcher.calls.back(), "open " + f.ConfigDir());
#endif
}
