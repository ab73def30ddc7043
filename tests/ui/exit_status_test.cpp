// A chart save that fails at the end is never silent: a user's close shows it in a modal box, a
// termination signal only on standard error, and both end with a non-zero status.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/fakes.h"
#include "ui/main_window.h"

namespace {

struct ExitFixture {
  TempDir dir;
  FakeDriver driver;
  FakeProbeCalls calls;
  FakeClock clock;
  FakeLauncher launcher;
  FakeFolders folders{dir};
  std::unique_ptr<MainWindow> window;
  ~ExitFixture() {
    window.reset();
    QApplication::setQuitOnLastWindowClosed(true);
  }

  // `chart_folder_blocked`: a file where the chart folder belongs, so the chart cannot be saved.
  explicit ExitFixture(bool chart_folder_blocked) {
    // The closed window would otherwise ask the shared application to quit, and every later
    // modal box in this test program would then end at once.
    QApplication::setQuitOnLastWindowClosed(false);
    const std::string config = dir.path() + "/config/Quarvenn/Tavrel";
    std::filesystem::create_directories(config);
    WriteWholeFile(config + "/Tavrel.ini", "[Configuration]\nHttpPort=0\n");
    const std::string data = dir.path() + "/docs/Quarvenn/Tavrel";
    std::filesystem::create_directories(data);
    if (chart_folder_blocked) WriteWholeFile(data + "/chart.temp", "in the way");
    window = std::make_unique<MainWindow>(MainWindow::Services{&driver, &clock, &launcher, &folders, &calls},
                                          std::vector<std::string>{});
    window->show();
    QCoreApplication::processEvents();
  }
};

// Answers every modal message box that opens while it lives with its Yes or OK button and keeps
// "title|text" of each, in order.
class BoxAnswerer {
 public:
  BoxAnswerer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || box == last_) return;
      last_ = box;
      seen.push_back((box->windowTitle() + "|" + box->text()).toStdString());
      QAbstractButton* yes = box->button(QMessageBox::Yes);
      (yes ? yes : box->button(QMessageBox::Ok))->click();
    });
    timer_.start(10);
  }
  std::vector<std::string> seen;

 private:
  QTimer timer_;
  QMessageBox* last_ = nullptr;
};

// Our own lines on standard error: those that begin with a time stamp (Qt's notes in this test
// program do not).
std::string StampedLines(const std::string& text) {
  static const std::regex stamp("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ");
  std::string out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (std::regex_search(line, stamp)) out += line + "\n";
  }
  return out;
}

struct ExitCase {
  const char* name;
  bool blocked;
  bool by_signal;
  int status;
};

TEST(ExitStatus, FailedChartSaveAtTheEndIsShownLoggedAndReported) {
  const ExitCase cases[] = {
      {"close, save works", false, false, 0},
      {"close, save fails", true, false, 1},
      {"signal, save fails", true, true, 1},
      {"signal, save works", false, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExitFixture f(c.blocked);
    BoxAnswerer answers;
    testing::internal::CaptureStderr();
    if (c.by_signal)
      f.window->EndWithoutQuestion();
    else
      f.window->close();
    const std::string err = StampedLines(testing::internal::GetCapturedStderr());
    EXPECT_EQ(f.window->ExitStatus(), c.status);

    std::vector<std::string> expected_boxes;
    if (!c.by_signal) expected_boxes.push_back("Warning!|Do you want to close?");
    const std::string chart = f.dir.path() + "/docs/Quarvenn/Tavrel/chart.temp";
    if (c.blocked) {
      // One line on standard error whatever ended the program, and a modal box after a close.
      ASSERT_NE(err.find("Error"), std::string::npos) << err;
      EXPECT_NE(err.find(chart), std::string::npos) << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
      if (!c.by_signal) {
        const std::string line = err.substr(20, err.size() - 21);  // after "yyyy-mm-dd hh:nn:ss "
        ASSERT_EQ(answers.seen.size(), 2u);
        std::string box = answers.seen[1];
        std::replace(box.begin(), box.end(), '\n', ' ');
        EXPECT_EQ(box, "|" + line);
        answers.seen.pop_back();
      }
    } else {
      EXPECT_EQ(err, "");
    }
    EXPECT_EQ(answers.seen, expected_boxes);
  }
}

}  // namespace
