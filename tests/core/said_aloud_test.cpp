// The reader tells what it cannot do as the user set it up: a second copy for the same probe ends
// and says why, settings it cannot read are named in the status bar, refused saves say why, and
// so do folders it cannot make and openers it cannot start.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "core/fakes.h"

namespace {

std::string Pid() {
  return std::to_string(platform::CurrentProcessId());
}

TEST(ProbeLock, OneCopyPerProbeAndConfigurationFolder) {
  ReaderFixture first;
  first.Start();
  ASSERT_EQ(first.view.exit_code, -1);

  ReaderFixture second;
  second.folders.root = first.dir.path();
  second.Start();
  EXPECT_EQ(second.view.exit_code, 1);
  ASSERT_FALSE(second.view.infos.empty());
  EXPECT_EQ(second.view.infos.back(), "Tavrel runs already for the probe AB/12 (process " + Pid() +
                                          ") with the configuration in " + first.ConfigDir() + "; this copy ends");
  // It closed the probe it opened and started nothing: no timer, no server, no settings read.
  EXPECT_EQ(std::vector<std::string>(second.driver.calls.end() - 2, second.driver.calls.end()),
            (std::vector<std::string>{"close h=1", "close h=1"}));
  EXPECT_FALSE(second.view.timer_running);
  EXPECT_FALSE(second.view.timer_running_at_exit) << "readings of a closed probe while the box waits";
  EXPECT_EQ(second.view.http_port, 0);
  EXPECT_TRUE(second.view.status_messages.empty());

  // Another probe with the same folder runs side by side.
  ReaderFixture other;
  other.folders.root = first.dir.path();
  other.driver.serial = "CD/34";
  other.Start();
  EXPECT_EQ(other.view.exit_code, -1);
  EXPECT_TRUE(other.view.timer_running);

  // Once the first has ended, the probe is free again.
  EXPECT_TRUE(first.view.timer_running);
  first.reader.FormClose();
  ReaderFixture next;
  next.folders.root = first.dir.path();
  next.Start();
  EXPECT_EQ(next.view.exit_code, -1);
  EXPECT_TRUE(next.view.timer_running);
}

TEST(ReadConfiguration, TellsWhatItCouldNotRead) {
  ReaderFixture f;
  std::filesystem::create_directories(f.ConfigDir());
  const std::string ini = f.ConfigDir() + NativePath("/Tavrel.ini");
  WriteWholeFile(ini, "[Configuration]\nAlarmTempHigh=30.5 ; summer limit\nAlarmTempEnabled=1\n");
  f.Start();
  EXPECT_EQ(f.state.settings.AlarmTempHigh, -100);
  ASSERT_EQ(f.view.status_messages.size(), 1u);
  EXPECT_EQ(f.view.status_messages[0],
            ini + ": [Configuration] AlarmTempHigh \"30.5 ; summer limit\" is not a number; the default -100 is taken");
  EXPECT_EQ(f.view.status_briefs[0], "Tavrel.ini: AlarmTempHigh is not a number: -100 taken");

  // Read again from the menu, after the user mended it: nothing more to say.
  WriteWholeFile(ini, "[Configuration]\nAlarmTempHigh=30.5\n");
  f.reader.ReadConfiguration();
  EXPECT_EQ(f.state.settings.AlarmTempHigh, 30.5f);
  EXPECT_EQ(f.view.status_messages.size(), 1u);
}

// The status bar names the folder and why; the program goes on, and whatever it writes there
// later says its own error.
TEST(ReadConfiguration, FoldersItCannotMakeAreNamedAndTheProgramGoesOn) {
  ReaderFixture f;
  const std::string file = f.dir / "file";
  WriteWholeFile(file, "x");
  f.folders.root = file;  // the configuration and documents folders lie below a file
  f.Start();
  EXPECT_TRUE(f.view.timer_running);
  const std::string config = file + NativePath("/config/Quarvenn/Tavrel");
  const std::string data = file + NativePath("/docs/Quarvenn/Tavrel");
  auto said = [&](const std::string& start) {
    return std::count_if(f.view.status_messages.begin(), f.view.status_messages.end(),
                         [&](const std::string& m) { return m.rfind(start, 0) == 0 && m.size() > start.size(); });
  };
  EXPECT_EQ(said("Cannot create the folder " + config + ": "), 1);
  EXPECT_EQ(said("Cannot create the folder " + data + ": "), 1);
  // The lock cannot be taken either; the folder's own error says why.
  EXPECT_EQ(said(config + ": "), 1);
}

// A command line is not looked at once started; an opener that could not be started is named.
TEST(MenuCommands, AnOpenerThatCannotStartIsNamedInTheStatusBar) {
  ReaderFixture f;
  f.Start();
  f.launcher.open_fails = true;
  f.view.answer = true;
  const std::function<void()> commands[] = {[&] { f.reader.OpenDataFolder(); }, [&] { f.reader.OpenHelp(); },
                                            [&] { f.reader.OpenMakerPage(); },
                                            [&] { f.reader.RecreateAlarmBatchFiles(); }};
  for (const auto& command : commands) {
    const size_t before = f.view.status_messages.size();
    command();
    ASSERT_FALSE(f.launcher.calls.empty());
    const std::string call = f.launcher.calls.back();
    SCOPED_TRACE(call);
    if (call.rfind("open ", 0) != 0) {
      EXPECT_EQ(f.view.status_messages.size(), before);
      continue;
    }
    ASSERT_EQ(f.view.status_messages.size(), before + 1);
    EXPECT_EQ(f.view.status_messages.back(), "Cannot open " + call.substr(5) + ": no program to open it");
  }
  EXPECT_EQ(f.view.exit_code, -1);
}

// Where the system opens things by a command line, one that cannot be started is a failure that
// names the target, never a quiet success.
TEST(MenuCommands, ACommandLineThatCannotStartIsAFailureNamingTheTarget) {
  FakeLauncher launcher;
  for (const bool hidden : {false, true}) {
    SCOPED_TRACE(hidden ? "hidden" : "shown");
    const Opening opening{"explorer.exe C:\\Data", hidden, "C:\\Data"};
    launcher.start_fails = false;
    EXPECT_TRUE(launcher.Open(opening).ok);
    launcher.start_fails = true;
    const FileResult failed = launcher.Open(opening);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.path, "C:\\Data");
    EXPECT_EQ(platform::FileErrorText(failed), "could not be started");
  }
  EXPECT_EQ(launcher.calls,
            (std::vector<std::string>{"cmd explorer.exe C:\\Data", "cmd explorer.exe C:\\Data",
                                      "cmd hidden explorer.exe C:\\Data", "cmd hidden explorer.exe C:\\Data"}));
}

TEST(SaveConfiguration, ARefusedSaveSaysWhyInWords) {
  ReaderFixture f;
  std::filesystem::create_directories(f.ConfigDir());
  const std::string ini = f.ConfigDir() + NativePath("/Tavrel.ini");
  const std::string utf16("\xFF\xFE[\0C\0]\0\r\0\n\0", 12);
  WriteWholeFile(ini, utf16);
  f.Start();
  f.reader.SaveConfiguration(10, 20);
  ASSERT_FALSE(f.view.infos.empty());
  EXPECT_EQ(f.view.infos.back(), "Error in file operation REWRITE: is UTF-16\n" + ini);
  EXPECT_EQ(ReadWholeFile(ini), utf16);
}

}  // namespace
