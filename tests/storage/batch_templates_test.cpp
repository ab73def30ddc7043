#include "storage/batch_templates.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "support/test_support.h"

#ifndef _WIN32
#include <sys/stat.h>

#include <cstdio>
#endif

namespace {

const char kWindowsAlarm[] =
    "@echo off\r\n"
    "echo.\r\n"
    "echo rename this file to Alarm.bat\r\n"
    "echo.\r\n"
    "Echo %1 %2 %3 %4 %5 %6 %7\r\n"
    "if \"%1\"==\"PROBE_LOST\" echo The probe %4 does not answer\r\n"
    "if \"%1\"==\"PROBE_OK\" echo The probe %4 answers again\r\n"
    "pause\r\n";
const char kWindowsOther[] = "@echo off\r\npause\r\n";

const char* const kNames[] = {"-Alarm.bat",          "-Alarm-TempHigh.bat", "-Alarm-TempLow.bat",
                              "-Alarm-HumiHigh.bat", "-Alarm-HumiLow.bat",  "-Alarm-ProbeLost.bat"};

TEST(BatchTemplates, WindowsBytesAreExact) {
  TempDir dir;
  ASSERT_FALSE(WriteAlarmBatchTemplates(dir.path(), '/', WindowsBatchTemplates(), false));
  EXPECT_EQ(ReadWholeFile(dir / kNames[0]), kWindowsAlarm);
  for (int i = 1; i < 6; ++i) {
    EXPECT_EQ(ReadWholeFile(dir / kNames[i]), kWindowsOther) << kNames[i];
    EXPECT_EQ(ReadWholeFile(dir / kNames[i]).size(), 18u);
  }
}

TEST(BatchTemplates, OverwritesTemplatesAndLeavesTheUsersFilesAlone) {
  TempDir dir;
  WriteWholeFile(dir / "Alarm.bat", "mine");
  WriteWholeFile(dir / "Alarm-TempHigh.bat", "also mine");
  WriteWholeFile(dir / "-Alarm.bat", std::string(500, 'x'));
  ASSERT_FALSE(WriteAlarmBatchTemplates(dir.path(), '/', WindowsBatchTemplates(), false));
  EXPECT_EQ(ReadWholeFile(dir / "Alarm.bat"), "mine");
  EXPECT_EQ(ReadWholeFile(dir / "Alarm-TempHigh.bat"), "also mine");
  EXPECT_EQ(ReadWholeFile(dir / "-Alarm.bat"), kWindowsAlarm);
}

TEST(BatchTemplates, UnwritableFolderReportsTheFirstFileAndWritesNothing) {
  TempDir dir;
  WriteWholeFile(dir / "plain", "x");
  std::optional<std::string> error = WriteAlarmBatchTemplates(dir / "plain", '/', WindowsBatchTemplates(), false);
  EXPECT_EQ(error, "Error file creat" + platform::SystemErrorText(kErrorFileAsFolder) + "\n" + dir.path() +
                       "/plain/-Alarm.bat");

  error = WriteAlarmBatchTemplates(dir / "missing", '/', WindowsBatchTemplates(), false);
  EXPECT_EQ(error, "Error file creat" + platform::SystemErrorText(kErrorMissingFolder) + "\n" + dir.path() +
                       "/missing/-Alarm.bat");
}

#ifndef _WIN32
TEST(BatchTemplates, ShellTemplatesRunAndShowTheirArguments) {
  TempDir dir;
  ASSERT_FALSE(WriteAlarmBatchTemplates(dir.path(), '/', ShellBatchTemplates(), true));
  for (const char* name : kNames) {
    struct stat st {};
    ASSERT_EQ(stat((dir / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u) << name;
    EXPECT_EQ(ReadWholeFile(dir / name).rfind("#!/bin/sh\n", 0), 0u) << name;
  }
  // Renamed as the closing message asks, and run the way an alarm runs it, without a terminal.
  ASSERT_EQ(std::rename((dir / "-Alarm.bat").c_str(), (dir / "Alarm.bat").c_str()), 0);
  struct Case {
    const char* args;
    const char* printed;
  };
  const Case cases[] = {
      {"TEMP_HI 2346 4560 '12/3 4*' 2024.03.14 10:15:01", "TEMP_HI 2346 4560 12/3 4* 2024.03.14 10:15:01 \n"},
      {"PROBE_LOST 0 0 S/1 2024.03.14 10:15:01",
       "PROBE_LOST 0 0 S/1 2024.03.14 10:15:01 \nThe probe S/1 does not answer\n"},
      {"PROBE_OK 2150 4525 S/1 2024.03.14 10:17:01",
       "PROBE_OK 2150 4525 S/1 2024.03.14 10:17:01 \nThe probe S/1 answers again\n"},
  };
  for (const Case& c : cases) {
    const std::string command = "'" + dir.path() + "/Alarm.bat' " + c.args + " </dev/null";
    std::FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string printed;
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof buf, out))
      printed.append(buf, n);
    EXPECT_EQ(pclose(out), 0);
    EXPECT_EQ(printed, std::string("\nrename this file to Alarm.bat\n\n") + c.printed);
  }
}
#endif

}  // namespace
