#include <signal.h>

#include <QProcess>
#include <QRegularExpression>
#include <QWidget>

#include "e2e/program_runner.h"
#include "x11/x11_fixture.h"

namespace {

struct Start {
  const char* name;
  std::vector<std::string> args;
  bool mapped;
};

void PrintTo(const Start& s, std::ostream* os) {
  *os << s.name;
}

class StartSwitchesOnX : public OnXDisplay, public testing::WithParamInterface<Start> {};

int MapNotifies(const QString& events) {
  return static_cast<int>(events.count("MapNotify event"));
}

}  // namespace

// The real program on the display: with /H its window is never mapped, not even for a moment,
// whatever other switch comes with it; it measures all the same.
TEST_P(StartSwitchesOnX, HiddenMeansNeverMapped) {
  // Every window mapped on the display, as the X server reports it to a watcher of the root.
  QProcess watcher;
  // xev writes through stdio: line buffering, or nothing arrives until its buffer fills.
  watcher.start("stdbuf", {"-oL", "xev", "-root", "-event", "substructure"});
  ASSERT_TRUE(watcher.waitForStarted(30000)) << "xev (x11-utils) is needed";
  // A window of our own proves that the watcher listens before the program starts.
  // It is shown and hidden until the watcher reports it, then stays hidden.
  QWidget marker;
  marker.setGeometry(0, 0, 20, 20);
  QString events;
  ASSERT_TRUE(WaitUntil([&] {
    events += QString::fromUtf8(watcher.readAllStandardOutput());
    marker.setVisible(!marker.isVisible());
    return MapNotifies(events) > 0;
  }));
  marker.hide();
  ASSERT_TRUE(WaitUntil([&] {
    events += QString::fromUtf8(watcher.readAllStandardOutput());
    // Hiding also sends a synthetic unmap to the root; the server's own one is counted.
    return events.count(QRegularExpression("UnmapNotify event, serial \\d+, synthetic NO")) == MapNotifies(events);
  }));
  const int before = MapNotifies(events);

  TempDir home;
  ProgramRunner program(home.path());
  program.env["QT_QPA_PLATFORM"] = "xcb";
  program.env["DISPLAY"] = qgetenv("DISPLAY").toStdString();
  program.env["TAVREL_SIM_CALL_LOG"] = home.path() + "/calls.txt";
  program.WriteConfig("[Configuration]\nHttpPort=0\n");
  program.Start(GetParam().args);
  auto reads = [&] {
    int n = 0;
    for (const std::string& line : ReadLines(home.path() + "/calls.txt"))
      n += line == "read";
    return n;
  };
  // Three readings: start-up and the minimize request that follows it are long done.
  EXPECT_TRUE(WaitUntil([&] { return reads() >= 4; }, std::chrono::seconds(60))) << program.output();
  EXPECT_TRUE(WaitUntil(
      [&] {
        events += QString::fromUtf8(watcher.readAllStandardOutput());
        return (MapNotifies(events) > before) == GetParam().mapped;
      },
      std::chrono::seconds(GetParam().mapped ? 30 : 1)));
  events += QString::fromUtf8(watcher.readAllStandardOutput());
  EXPECT_EQ(MapNotifies(events) > before, GetParam().mapped) << events.toStdString();

  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(std::chrono::seconds(60)), 0) << program.output();
  watcher.kill();
  watcher.waitForFinished();
}

INSTANTIATE_TEST_SUITE_P(Switches, StartSwitchesOnX,
                         testing::Values(Start{"None", {}, true}, Start{"Minimized", {"/M"}, true},
                                         Start{"Hidden", {"/H"}, false},
                                         Start{"HiddenThenMinimized", {"/H", "/M"}, false},
                                         Start{"MinimizedThenHidden", {"/m", "/h"}, false}),
                         [](const testing::TestParamInfo<Start>& info) { return std::string(info.param.name); });
