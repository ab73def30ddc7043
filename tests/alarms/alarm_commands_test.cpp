/*
 * Pins down how an alarm turns into user scripts being started. BuildAlarmCommands makes Alarm.bat
 * with six arguments, plus an argument-free script for the kinds that have one; each command
 * carries a program with arguments and a separate Windows text. RunAlarmCommands hands these to a
 * Launcher in the form it asks for and returns the messages to show. The tests go from the built
 * data, through a recording launcher over files in a temporary folder, to a shell script started
 * by the system launcher off Windows.
 */
#include "alarms/alarm_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>
#endif

namespace {

using Args = std::vector<std::string>;

const LocalDateTime kNow{2024, 3, 14, 10, 15, 1, 0};

// The batch files below Context's ConfigDir, joined with the platform's delimiter.
#ifdef _WIN32
const std::string kFolder = "/home/u/.config/Quarvenn/Tavrel\\";
#else
const std::string kFolder = "/home/u/.config/Quarvenn/Tavrel/";
#endif

AlarmCommandContext Context(float temp, float humi, const std::string& serial) {
  AlarmCommandContext c;
  c.ConfigDir = "/home/u/.config/Quarvenn/Tavrel";
  c.ProbeSerial = serial;
  c.MeasuredTemp = temp;
  c.MeasuredHumi = humi;
  c.now = kNow;
  return c;
}

struct ArgsCase {
  AlarmKind kind;
  float temp, humi;
  Args args;            // what Alarm.bat receives off Windows
  std::string windows;  // the command interpreter's text on Windows
  const char* second;   // the second file, if any
};

TEST(AlarmCommands, ArgumentsAndWindowsText) {
  const std::string dir = "C:\\Users\\u\\AppData\\Roaming\\Quarvenn\\Tavrel";
  // Readings travel as hundredths, rounded to whole numbers: 23.456 gives 2346, 99.999 gives 10000
  // and 0.04 gives 4. The Windows text pads them to four places, so 0 stands there as three blanks
  // and a 0, while the argument list holds the bare digits.
  const ArgsCase cases[] = {
      {AlarmKind::TempHigh,
       23.456f,
       45.6f,
       {"TEMP_HI", "2346", "4560", "12/345", "2024.03.14", "10:15:01"},
       "\"" + dir + "\\Alarm.bat\" TEMP_HI 2346 4560 12/345 2024.03.14 10:15:01",
       "Alarm-TempHigh.bat"},
      // "%4.0f" pads 950 with a blank that splitting drops; -525 stays one argument.
      {AlarmKind::TempLow,
       9.5f,
       5.0f,
       {"TEMP_LO", "950", "500", "12/345", "2024.03.14", "10:15:01"},
       "\"" + dir + "\\Alarm.bat\" TEMP_LO  950  500 12/345 2024.03.14 10:15:01",
       "Alarm-TempLow.bat"},
      {AlarmKind::HumiHigh,
       -5.25f,
       99.999f,
       {"HUMI_HI", "-525", "10000", "12/345", "2024.03.14", "10:15:01"},
       "\"" + dir + "\\Alarm.bat\" HUMI_HI -525 10000 12/345 2024.03.14 10:15:01",
       "Alarm-HumiHigh.bat"},
      {AlarmKind::HumiLow,
       0.0f,
       0.04f,
       {"HUMI_LO", "0", "4", "12/345", "2024.03.14", "10:15:01"},
       "\"" + dir + "\\Alarm.bat\" HUMI_LO    0    4 12/345 2024.03.14 10:15:01",
       "Alarm-HumiLow.bat"},
      // The probe's kinds in the same shape, with the last good values (0 and 0 before the first).
      {AlarmKind::ProbeLost,
       0.0f,
       0.0f,
       {"PROBE_LOST", "0", "0", "12/345", "2024.03.14", "10:15:01"},
       "\"" + dir + "\\Alarm.bat\" PROBE_LOST    0    0 12/345 2024.03.14 10:15:01",
       "Alarm-ProbeLost.bat"},
      {AlarmKind::ProbeOk,
       21.5f,
       45.25f,
       {"PROBE_OK", "2150", "4525", "12/345", "2024.03.14", "10:15:01"},
       "\"" + dir + "\\Alarm.bat\" PROBE_OK 2150 4525 12/345 2024.03.14 10:15:01",
       nullptr},
  };
  for (const ArgsCase& c : cases) {
    SCOPED_TRACE(c.windows);
    std::vector<AlarmCommand> commands = BuildAlarmCommands(c.kind, Context(c.temp, c.humi, "12/345"));
    // An assertion rather than an expectation, because a short vector would make the indexing
    // below read past its end. ProbeOk, the one kind with no second file here, must yield exactly
    // one command.
    ASSERT_EQ(commands.size(), c.second ? 2u : 1u);
    EXPECT_EQ(commands[0].program, kFolder + "Alarm.bat");
    EXPECT_EQ(commands[0].args, c.args);
    EXPECT_EQ(WindowsAlarmCommandLine(dir, AlarmKindText(c.kind, c.temp, c.humi), "12/345", kNow, ':'), c.windows);
    if (!c.second) continue;
    EXPECT_EQ(commands[1].program, kFolder + c.second);
    EXPECT_EQ(commands[1].args, Args{});
  }
}

// The separator changes the time alone, giving 10.15.01, and the folder is joined with a backslash
// whatever the host's delimiter is.
TEST(AlarmCommands, WindowsTextOfBothCommands) {
  AlarmCommandContext c = Context(23.456f, 45.6f, "12/345");
  c.ConfigDir = "C:\\Cfg";
  c.time_separator = '.';
  std::vector<AlarmCommand> commands = BuildAlarmCommands(AlarmKind::HumiLow, c);
  EXPECT_EQ(commands[0].command_line, "\"C:\\Cfg\\Alarm.bat\" HUMI_LO 2346 4560 12/345 2024.03.14 10.15.01");
  EXPECT_EQ(commands[1].command_line, "\"C:\\Cfg\\Alarm-HumiLow.bat\"");
}

TEST(AlarmCommands, SerialEscapedForTheCommandInterpreter) {
  const struct {
    std::string serial;
    // No value means the serial cannot be written on a command line at all, as with a line feed, a
    // carriage return or a NUL. The NUL case passes its length, because the literal would
    // otherwise be cut at the NUL.
    std::optional<std::string> escaped;
  } cases[] = {
      {"12/345-AB_c.d", "12/345-AB_c.d"},
      {"A 1", "\"A 1\""},
      {"a\"b", "\"a\"\"b\""},
      {"a&b|c;d<e>f^g(h)", "\"a&b|c;d<e>f^g(h)\""},
      {"%PATH%", "\"%%cd:~,%PATH%%cd:~,%\""},
      {"$x", "$x"},
      {"x\\", "\"x\\\\\""},
      {"a\\\"b", "\"a\\\\\"\"b\""},
      {"", "\"\""},
      {"tab\there", "\"tab\there\""},
      {"a\nb", std::nullopt},
      {"a\rb", std::nullopt},
      {std::string("a\0b", 3), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serial);
    EXPECT_EQ(EscapeBatchArgument(c.serial), c.escaped);
  }
}

TEST(AlarmCommands, RefusedSerialDropsOnlyTheWindowsTextOfAlarmBat) {
  const std::string serial = "S \"q\" &|;<>^%$()\nrm";
  std::vector<AlarmCommand> commands = BuildAlarmCommands(AlarmKind::TempHigh, Context(20, 50, serial));
  // The line feed in the serial leaves no text for Alarm.bat. The second script takes no serial,
  // so its text is still there.
  EXPECT_FALSE(commands[0].command_line.has_value());
  EXPECT_EQ(commands[0].args[3], serial);  // still one argument off Windows
  EXPECT_TRUE(commands[1].command_line.has_value());
}

// Records what would start, either way a system starts a user's script; a program in `fails`
// does not start, for that reason.
class RecordingLauncher : public Launcher {
 public:
  explicit RecordingLauncher(bool by_command_line) : by_command_line_(by_command_line) {}
  std::vector<std::string> started;
  std::map<std::string, std::string> fails;
  // Notes the attempt before looking at fails, so started also counts scripts that did not start.
  // The brackets keep argument boundaries visible: one argument with a blank looks different from
  // two.
  FileResult StartProgram(const std::string& program, const Args& args) override {
    std::string line = program;
    for (const std::string& a : args)
      line += " [" + a + "]";
    started.push_back(line);
    if (fails.count(program)) return AtPath({false, 13, fails[program]}, program);
    return AtPath({}, program);
  }
  // The cmd prefix tells this route from StartProgram in started. It reports success whatever the
  // text, so failures can be simulated only on the other route.
  FileResult StartCommandLine(const std::string& command_line) override {
    started.push_back("cmd " + command_line);
    return AtPath({}, command_line);
  }
  bool StartsScriptsByCommandLine() const override { return by_command_line_; }
  FileResult OpenWithDesktop(const std::string& target) override { return AtPath({false, 2}, target); }

 private:
  bool by_command_line_;
};

// Missing files are skipped silently; a serial that cannot be passed safely keeps Alarm.bat from
// starting only where it would go through a command line, and that is said.
TEST(AlarmCommands, StartsTheScriptsThatExistTheWayTheSystemStartsThem) {
  TempDir dir;
  WriteWholeFile(dir / "Alarm-TempLow.bat", "");
  const std::string folder = dir.path() + platform::PathDelimiter();
  struct Case {
    bool by_command_line;
    bool alarm_bat;
    const char* serial;
    std::vector<std::string> started;
    std::vector<std::string> said = {};
  };
  // The command-line texts use a backslash even where folder ends in a slash. In the last case the
  // line feed removes only Alarm.bat's text, so the other script still starts and one message is
  // returned.
  const Case cases[] = {
      {false, false, "12/345", {folder + "Alarm-TempLow.bat"}},
      {true, false, "12/345", {"cmd \"" + dir.path() + "\\Alarm-TempLow.bat\""}},
      {false,
       true,
       "12/345",
       {folder + "Alarm.bat [TEMP_LO] [950] [500] [12/345] [2024.03.14] [10:15:01]", folder + "Alarm-TempLow.bat"}},
      {true,
       true,
       "12/345",
       {"cmd \"" + dir.path() + "\\Alarm.bat\" TEMP_LO  950  500 12/345 2024.03.14 10:15:01",
        "cmd \"" + dir.path() + "\\Alarm-TempLow.bat\""}},
      {true,
       true,
       "12\n345",
       {"cmd \"" + dir.path() + "\\Alarm-TempLow.bat\""},
       {"Cannot run " + folder + "Alarm.bat: the probe's serial cannot be passed on its command line safely"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.by_command_line << " " << c.alarm_bat << " " << c.serial);
    // The folder is shared by the cases, so an Alarm.bat from the one before must go first; remove
    // does not mind if there is none.
    std::filesystem::remove(dir / "Alarm.bat");
    if (c.alarm_bat) WriteWholeFile(dir / "Alarm.bat", "");
    AlarmCommandContext context = Context(9.5f, 5.0f, c.serial);
    context.ConfigDir = dir.path();
    RecordingLauncher launcher(c.by_command_line);
    AlarmStartFailures said;
    EXPECT_EQ(RunAlarmCommands(BuildAlarmCommands(AlarmKind::TempLow, context), launcher, said), c.said);
    EXPECT_EQ(launcher.started, c.started);
  }
}

// A script that cannot start is tried at every alarm, but told once per file and cause: again
// only when the cause changes, or after it has started in between.
TEST(AlarmCommands, SaysAScriptThatCannotStartOncePerFileAndCause) {
  TempDir dir;
  WriteWholeFile(dir / "Alarm.bat", "");
  WriteWholeFile(dir / "Alarm-TempLow.bat", "");
  const std::string folder = dir.path() + platform::PathDelimiter();
  const std::string alarm = folder + "Alarm.bat", low = folder + "Alarm-TempLow.bat";
  struct Step {
    std::map<std::string, std::string> fails;
    std::vector<std::string> said;
  };
  // Step 3 speaks only of Alarm.bat, whose cause changed. In step 4 it starts, which forgets its
  // cause, so step 5 tells the same bad interpreter again; step 6 repeats that failure and stays
  // silent.
  const Step steps[] = {
      {{{alarm, "no run bit"}, {low, "no run bit"}},
       {"Cannot run " + alarm + ": no run bit", "Cannot run " + low + ": no run bit"}},
      {{{alarm, "no run bit"}, {low, "no run bit"}}, {}},
      {{{alarm, "bad interpreter"}, {low, "no run bit"}}, {"Cannot run " + alarm + ": bad interpreter"}},
      {{{low, "no run bit"}}, {}},
      {{{alarm, "bad interpreter"}}, {"Cannot run " + alarm + ": bad interpreter"}},
      {{{alarm, "bad interpreter"}}, {}},
  };
  AlarmCommandContext context = Context(9.5f, 5.0f, "12/345");
  context.ConfigDir = dir.path();
  // Holds what was already told and must outlive the steps, unlike the launcher, which is new each
  // time so that started counts one alarm.
  AlarmStartFailures said;
  int n = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(++n);
    RecordingLauncher launcher(false);
    launcher.fails = step.fails;
    EXPECT_EQ(RunAlarmCommands(BuildAlarmCommands(AlarmKind::TempLow, context), launcher, said), step.said);
    EXPECT_EQ(launcher.started.size(), 2u);  // tried at every alarm all the same
  }
}

#ifndef _WIN32

// The real launcher: the serial must reach the script as one argument and never run a command.
TEST(AlarmCommands, ScriptGetsSixArgumentsAndNoChildIsLeft) {
  TempDir dir;
  // The script writes to args.tmp and renames it at the end, so args.out appears only once
  // complete; the loop below waits for the name alone and could otherwise read half the output.
  const std::string script =
      "#!/bin/sh\n"
      "d=$(dirname \"$0\")\n"
      "for a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$d/args.tmp\"\n"
      "mv \"$d/args.tmp\" \"$d/args.out\"\n";
  WriteWholeFile(dir / "Alarm.bat", script);
  chmod((dir / "Alarm.bat").c_str(), 0755);
  const std::string serial = "S 1 \"q\" 'x' &|;<>^%$(touch pwned)`touch pwned2`\nnext";
  AlarmCommandContext c = Context(23.456f, -5.25f, serial);
  c.ConfigDir = dir.path();
  platform::SystemLauncher launcher;
  AlarmStartFailures said;
  EXPECT_EQ(RunAlarmCommands(BuildAlarmCommands(AlarmKind::HumiHigh, c), launcher, said), Args{});

  // The script may still be running when RunAlarmCommands returns, hence the polling. The 20
  // seconds bound the wait if it never writes its file.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!platform::FileExists(dir / "args.out") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ReadWholeFile(dir / "args.out"), "[HUMI_HI][2346][-525][" + serial + "][2024.03.14][10:15:01]");
  EXPECT_FALSE(platform::FileExists(dir / "pwned"));
  EXPECT_FALSE(platform::FileExists(dir / "pwned2"));
  EXPECT_FALSE(platform::FileExists("pwned"));
  // Every child of ours has been reaped: nothing is left to wait for.
  errno = 0;
  // With WNOHANG a child still running would give 0 and an unreaped one its process id; -1 with
  // ECHILD means there is no child.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

#endif

}  // namespace
