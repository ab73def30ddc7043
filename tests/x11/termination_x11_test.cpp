// The real program on the display ends at a termination signal whatever window is open (the user
// may have left any of them at logout or at `systemctl stop`), and saves its chart first. A second
// copy for the same probe says in a box that one runs already and ends with status 1.
#include <signal.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QRegularExpression>
#include <chrono>
#include <climits>
#include <ctime>
#include <filesystem>

#include "e2e/program_runner.h"
#include "x11/x11_fixture.h"

using namespace std::chrono_literals;

namespace {

QStringList VisibleWindows() {
  return RunX("xdotool", {"search", "--onlyvisible", "--name", ""}).split('\n', Qt::SkipEmptyParts);
}

QString WindowName(const QString& id) {
  return RunX("xdotool", {"getwindowname", id}).trimmed();
}

// The first visible window named like `title`, or any new one when `title` is empty.
QString NewWindow(const QStringList& before, const QString& title) {
  for (const QString& id : VisibleWindows()) {
    if (before.contains(id)) continue;
    if (title.isEmpty() || WindowName(id) == title) return id;
  }
  return {};
}

struct OpenWindow {
  const char* name;
  const char* menu;                // the menu's key, "" for none
  std::vector<QStringList> steps;  // keys pressed in the open menu, one call each
  const char* title;               // of the window that opens; "" for a box without one
  bool log_is_fifo = false;
};

void PrintTo(const OpenWindow& w, std::ostream* os) {
  *os << w.name;
}

class TerminationOnX : public OnXDisplay, public testing::WithParamInterface<OpenWindow> {};

}  // namespace

TEST_P(TerminationOnX, EndsWithinFiveSecondsWithTheChartSaved) {
  const OpenWindow& w = GetParam();
  TempDir home;
  ProgramRunner program(home.path());
  program.env["QT_QPA_PLATFORM"] = "xcb";
  program.env["DISPLAY"] = qgetenv("DISPLAY").toStdString();
  const std::string calls = home / "calls.txt";
  program.env["TAVREL_SIM_CALL_LOG"] = calls;
  program.WriteConfig("[Configuration]\nHttpPort=" + std::to_string(FreePort()) + "\n");
  if (w.log_is_fifo) {
    // "Force write to log file" then fails on this month's log in a box that does not wait.
    std::filesystem::create_directories(program.data_dir());
    const std::string month = QDateTime::currentDateTime().toString("yyyy-MM").toStdString();
    ASSERT_EQ(mkfifo((program.data_dir() + "/" + month + "_Tavrel_TSIM-2024-0815.txt").c_str(), 0644), 0);
  }
  const std::string chart = program.data_dir() + "/chart.temp/TSIM-2024-0815.thb4";
  program.Start();

  QString main_window;
  ASSERT_TRUE(WaitUntil([&] {
    const QStringList ids = RunX("xdotool", {"search", "--onlyvisible", "--name", "Tavrel readout by Quarvenn"})
                                .split('\n', Qt::SkipEmptyParts);
    if (!ids.isEmpty()) main_window = ids.front();
    return !main_window.isEmpty();
  })) << program.output();
  ASSERT_TRUE(WaitUntil([&] { return Reads(calls) >= 3; }, 30s)) << program.output();

  if (*w.menu) {
    QStringList before = VisibleWindows();
    RunX("xdotool", {"windowfocus", "--sync", main_window, "key", w.menu});
    // The menu is a window of its own; keys pressed before it is there would go elsewhere.
    EXPECT_TRUE(WaitUntil([&] { return VisibleWindows().size() > before.size(); }, 10s));
    for (const QStringList& keys : w.steps)
      RunX("xdotool", QStringList{"key"} + keys);
    QString opened;
    EXPECT_TRUE(WaitUntil([&] { return !(opened = NewWindow(before, w.title)).isEmpty(); }, 10s))
        << w.name << " did not open";
  }
  // The window is open and the program measures on.
  const long reads = Reads(calls);
  ASSERT_TRUE(WaitUntil([&] { return Reads(calls) > reads; }, 10s));

  const auto signalled = std::filesystem::file_time_type::clock::now();
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(5s), 0) << program.output();
  ASSERT_TRUE(std::filesystem::exists(chart)) << program.output();
  EXPECT_EQ(std::filesystem::file_size(chart), 128064u);
  // The kernel stamps files from a clock that advances once per tick, a few milliseconds behind
  // the one read here.
  EXPECT_GE(std::filesystem::last_write_time(chart), signalled - std::chrono::milliseconds(20))
      << "saved at the signal";
}

INSTANTIATE_TEST_SUITE_P(
    Windows, TerminationOnX,
    testing::Values(OpenWindow{"MainWindowOnly", "", {}, ""},
                    OpenWindow{"AlarmWindow", "alt+f", {{"Return"}}, "Temperature and Humidity alarm"},
                    OpenWindow{"ProbeInfoWindow", "alt+f", {{"Down", "Return"}}, "Probe information"},
                    OpenWindow{"ServerLogWindow", "alt+f", {{"Down", "Down", "Return"}}, "HTTP server log"},
                    OpenWindow{"InformationBox", "alt+p", {{"Down", "Return"}}, ""},
                    OpenWindow{"CloseQuestion", "alt+f", {{"x"}}, "Warning!"},
                    OpenWindow{"ErrorBox", "alt+p", {{"Down", "Down", "Return"}}, "", true}),
    [](const testing::TestParamInfo<OpenWindow>& info) { return std::string(info.param.name); });

using SecondCopyOnX = OnXDisplay;

TEST_F(SecondCopyOnX, SaysSoInABoxAndEndsWithStatusOne) {
  TempDir home;
  ProgramRunner first(home.path());
  const std::string calls = home / "calls.txt";
  first.env["TAVREL_SIM_CALL_LOG"] = calls;
  first.WriteConfig("[Configuration]\nHttpPort=0\n");
  first.Start({"/H"});
  ASSERT_TRUE(WaitUntil([&] { return Reads(calls) >= 2; }, 30s)) << first.output();

  ProgramRunner second(home.path());
  second.output_name = "second-output.txt";
  second.env["QT_QPA_PLATFORM"] = "xcb";
  second.env["DISPLAY"] = qgetenv("DISPLAY").toStdString();
  const QStringList before = VisibleWindows();
  second.Start();
  // Its window and the box, which waits for OK.
  QString box;
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (const QString& id : VisibleWindows()) {
          if (!before.contains(id) && !WindowName(id).contains("Tavrel readout")) box = id;
        }
        return !box.isEmpty();
      },
      20s))
      << second.output();
  EXPECT_EQ(second.Wait(500ms), INT_MIN) << "ended without waiting for the box";
  const std::string said = "Tavrel runs already for the probe TSIM-2024/0815 (process " + std::to_string(first.pid()) +
                           ") with the configuration in " + first.config_dir() + "; this copy ends";
  EXPECT_NE(second.output().find(said), std::string::npos) << second.output();
  RunX("xdotool", {"windowfocus", "--sync", box, "key", "Return"});
  EXPECT_EQ(second.Wait(10s), 1) << second.output();

  const long reads = Reads(calls);
  EXPECT_TRUE(WaitUntil([&] { return Reads(calls) > reads; }, 10s)) << "the first measures on";
  first.Signal(SIGTERM);
  EXPECT_EQ(first.Wait(10s), 0) << first.output();
}
