// How the program ends when something other than the user asks: a close request to a copy started
// hidden (Windows' taskkill, Task Manager) and the end of the session. Both end it as a
// termination signal does: no question, the probe closed, the chart saved, the minute in progress
// stored, whatever box is open.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/fakes.h"
#include "storage/history_store.h"
#include "ui/main_window.h"

namespace {

enum class Request { Close, SessionEnd, SessionEndWhileAsking };

// The good readings stored for the probe's minute, or -1 when there is no such row.
int64_t StoredReadings(const std::string& history_file, int64_t unix_seconds) {
  HistoryDb db;
  if (!db.Open(history_file, false).ok()) return -1;
  std::vector<HistoryRow> rows;
  if (!db.ReadMinutes("AB/12", unix_seconds - 3600, unix_seconds + 60, &rows).ok() || rows.size() != 1) return -1;
  return rows[0].count;
}

TEST(CloseRequest, EndsWithoutWaitingForAnAnswerAndKeepsEverything) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Request request;
    /// The questions asked on the way (answered No, which must not keep the program running).
    std::vector<std::string> questions;
  };
  const Case cases[] = {
      {"hidden copy asked to close", {"/H"}, Request::Close, {}},
      {"hidden copy, the session ends", {"/H"}, Request::SessionEnd, {}},
      // The user's close question is open when the session ends: the box does not hold it up.
      {"visible copy, the session ends while it asks",
       {},
       Request::SessionEndWhileAsking,
       {"Warning!|Do you want to close?"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    FakeDriver driver;
    FakeProbeCalls calls;
    FakeClock clock;
    FakeLauncher launcher;
    FakeFolders folders{dir};
    const std::string config = dir.path() + "/config/Quarvenn/Tavrel";
    std::filesystem::create_directories(config);
    WriteWholeFile(config + "/Tavrel.ini", "[Configuration]\nHttpPort=0\n");
    QApplication::setQuitOnLastWindowClosed(false);
    auto window =
        std::make_unique<MainWindow>(MainWindow::Services{&driver, &clock, &launcher, &folders, &calls}, c.args);

    std::vector<std::string> asked;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&asked] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || box->property("answered").toBool()) return;
      box->setProperty("answered", true);
      asked.push_back((box->windowTitle() + "|" + box->text()).toStdString());
      box->button(QMessageBox::No)->click();
    });

    int64_t stored_when_the_session_end_returned = -2;
    auto end_session = [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        asked.push_back((box->windowTitle() + "|" + box->text()).toStdString());
      window->EndSession();
      // Nothing after the answer is sure to run: the minute is on disk by then.
      stored_when_the_session_end_returned = StoredReadings(window->reader().HistoryFile(), clock.UnixMs() / 1000);
    };
    window->Launch();
    QTimer::singleShot(0, window.get(), [&] {
      // Two readings in the minute that runs when the request comes.
      for (int i = 0; i < 2; ++i) {
        clock.Advance(2003);
        window->reader().Timer1Timer();
      }
      driver.calls.clear();
      switch (c.request) {
        case Request::Close:
          answer.start(10);
          window->close();
          break;
        case Request::SessionEnd:
          end_session();
          break;
        case Request::SessionEndWhileAsking:
          // The box is left open: the session's end comes while it waits.
          QTimer::singleShot(50, window.get(), end_session);
          window->close();
          break;
      }
    });
    // Only when the request did not end it.
    QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QApplication::exec(), 0);
    QApplication::setQuitOnLastWindowClosed(true);

    EXPECT_EQ(asked, c.questions);
    EXPECT_EQ(driver.calls, (std::vector<std::string>{"close h=1", "close h=1"}));
    std::error_code missing;
    EXPECT_EQ(std::filesystem::file_size(dir.path() + "/docs/Quarvenn/Tavrel/chart.temp/AB-12.thb4", missing), 128064u);
    if (c.request != Request::Close) {
      EXPECT_EQ(stored_when_the_session_end_returned, 2);
    }
    const std::string history = window->reader().HistoryFile();
    window.reset();
    EXPECT_EQ(StoredReadings(history, clock.UnixMs() / 1000), 2);
  }
}

}  // namespace
