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

// The windows the X server reports as mapped, by id.
QStringList MappedWindows(const QString& events) {
  static const QRegularExpression map("MapNotify event[^\\n]*\\n\\s*event 0x[0-9a-f]+, window (0x[0-9a-f]+)");
  QStringList out;
  for (auto it = map.globalMatch(events); it.hasNext();)
    out << it.next().captured(1);
  return out;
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
  const QString marker_id = "0x" + QString::number(marker.winId(), 16);
  QString events;
  ASSERT_TRUE(WaitUntil([&] {
    events += QString::fromUtf8(watcher.readAllStandardOutput());
    marker.setVisible(!marker.isVisible());
    return MappedWindows(events).contains(marker_id);
  }));
  marker.hide();
  auto program_maps = [&] {
    events += QString::fromUtf8(watcher.readAllStandardOutput());
    QStringList maps = MappedWindows(events);
    maps.removeAll(marker_id);
    return maps.size();
  };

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
  // Either way the answer is bounded: a window maps within seconds of start-up.
  EXPECT_TRUE(WaitUntil([&] { return (program_maps() > 0) == GetParam().mapped; }, std::chrono::seconds(30)));
  EXPECT_EQ(program_maps() > 0, GetParam().mapped) << events.toStdString();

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
