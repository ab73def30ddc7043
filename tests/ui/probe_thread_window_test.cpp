// The window with a probe thread of its own and a driver that hangs: the window, its page and its
// countdown go on; the close waits for the driver only so long.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMenuBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "core/fakes.h"
#include "ui/main_window.h"
#include "ui/qt_free_port.h"

namespace {

// A driver whose open and readings hang while the gate is shut.
class GatedDriver : public FakeDriver {
 public:
  // The lock is held only inside Enter() and Leave(), not during the fake's own work, so the test
  // thread can operate the gate while a call is in the driver.
  int16_t OpenUnit() override {
    Enter();
    const int16_t handle = FakeDriver::OpenUnit();
    Leave();
    return handle;
  }
  int16_t GetSingleValue(int16_t h, float* t, float* hu) override {
    Enter();
    const int16_t result = FakeDriver::GetSingleValue(h, t, hu);
    Leave();
    return result;
  }
  // Holds calls that enter from now on; one already past Enter() runs to its end. Nobody waits for
  // the gate to shut, so no notification is needed.
  void Shut() {
    std::lock_guard<std::mutex> lock(mutex_);
    shut_ = true;
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    shut_ = false;
    changed_.notify_all();
  }
  // Tells a test that a call has reached the shut gate. With the gate open, Enter() raises and
  // lowers the count under one hold of the mutex, so a call passing straight through is not seen
  // here.
  bool Waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_ > 0;
  }
  /// Opens the gate and waits until no call is inside the driver any more.
  void OpenAndDrain() {
    std::unique_lock<std::mutex> lock(mutex_);
    shut_ = false;
    changed_.notify_all();
    // Waiting releases the mutex, which Leave() needs to count down. The limit of 10 seconds keeps
    // a stuck call from blocking the test run for good.
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return inside_ == 0; });
  }

 private:
  void Enter() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Counted before the wait, so that OpenAndDrain() also waits for calls still held at the gate.
    ++inside_;
    ++waiting_;
    changed_.wait(lock, [&] { return !shut_; });
    --waiting_;
  }
  void Leave() {
    std::lock_guard<std::mutex> lock(mutex_);
    --inside_;
    // Held calls and OpenAndDrain() share one condition variable, so all waiters are woken and
    // each checks its own condition.
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  bool shut_ = false;
  // Both guarded by mutex_. A waiting call is also inside, so waiting_ never exceeds inside_.
  int inside_ = 0, waiting_ = 0;
};

// Events are handled while waiting, as the running program's loop does.
bool WaitUntil(const std::function<bool()>& done, int ms = 10000) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    // Returns as soon as no event is pending, or after about 20 ms of work, so done() is asked
    // again soon. Events queued by the probe thread are delivered here.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Writes a configuration with a free port and a page template of just the probe placeholder, then
// builds the window on the gated driver. The files must be in place before the window is.
struct ThreadedWindow {
  TempDir dir;
  int port = FreePort();
  GatedDriver driver;  // outlives the window and its thread
  FakeClock clock;
  FakeLauncher launcher;
  FakeFolders folders{dir};
  std::unique_ptr<MainWindow> window;

  ThreadedWindow() {
    const std::string config = dir.path() + "/config/Quarvenn/Tavrel";
    std::filesystem::create_directories(config);
    WriteWholeFile(config + "/Tavrel.ini",
                   "[Configuration]\nReadSaveChart=0\nHttpAddress=127.0.0.1\nHttpPort=" + std::to_string(port) + "\n");
    WriteWholeFile(config + "/Tavrel.html.template", "%probe%");
    window = std::make_unique<MainWindow>(MainWindow::Services{&driver, &clock, &launcher, &folders},
                                          std::vector<std::string>{});
  }
  ~ThreadedWindow() {
    if (window) window->EndWithoutQuestion();
    window.reset();
    // An abandoned probe thread may still be inside the driver. It has to leave before the members
    // are destroyed, or it would wake on a mutex that no longer exists.
    driver.OpenAndDrain();
  }
  bool Started() { return window->windowTitle() == "Tavrel readout by Quarvenn"; }
  QString Label(const char* name) { return window->findChild<QLabel*>(name)->text(); }

  /// The page body, read over a real socket while the event loop runs.
  std::string Page() {
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    if (!client.waitForConnected(5000)) return "no connection";
    client.write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    QByteArray answer;
    // The end of the answer is the closing of the connection, not a length header. If it stays
    // open, the wait gives up after 10 seconds and whatever arrived is used.
    WaitUntil([&] {
      client.waitForReadyRead(5);
      answer += client.readAll();
      return client.state() != QAbstractSocket::ConnectedState;
    });
    answer += client.readAll();
    const int body = answer.indexOf("\r\n\r\n");
    // Without a blank line after the headers the whole answer is returned, so a failed comparison
    // shows what came. The 4 skips the two line ends.
    return body < 0 ? answer.toStdString() : answer.mid(body + 4).toStdString();
  }
};

}  // namespace

TEST(ProbeThreadWindow, AHangingOpenShowsWaitingAndTheWindowStaysResponsive) {
  ThreadedWindow w;
  // Shut before show(), so that the first OpenUnit() is caught at the gate.
  w.driver.Shut();
  w.window->show();
  ASSERT_TRUE(WaitUntil([&] { return w.driver.Waiting(); }));
  bool timer_fired = false;
  QTimer::singleShot(50, [&] { timer_fired = true; });
  EXPECT_TRUE(WaitUntil([&] { return timer_fired; })) << "the event loop runs while the open hangs";
  EXPECT_EQ(w.window->windowTitle(), "Tavrel readout - Waiting...");
  EXPECT_FALSE(w.Started());
  EXPECT_FALSE(w.window->menuBar()->isEnabled()) << "no command on a configuration not read yet";

  w.driver.Open();
  ASSERT_TRUE(WaitUntil([&] { return w.Started(); })) << w.window->windowTitle().toStdString();
  EXPECT_EQ(w.Label("maindisplayst"), "Status\n  info7");
  EXPECT_TRUE(w.window->menuBar()->isEnabled());
}

TEST(ProbeThreadWindow, ThePageAndTheCountdownGoOnWhileAReadingHangsAndTheCloseWaitsAtMost3s) {
  ThreadedWindow w;
  w.window->show();
  ASSERT_TRUE(WaitUntil([&] { return w.Started(); }));
  // Shut only after the start, so the open has passed and the next reading is the call that hangs.
  w.driver.Shut();
  // The fake clock moves only by hand. Advancing it and calling the timer handler directly makes a
  // reading due without real waiting.
  w.clock.tick += 2003;
  w.window->reader().Timer1Timer();
  ASSERT_TRUE(WaitUntil([&] { return w.driver.Waiting(); }));

  EXPECT_EQ(w.Page(), "AB/12") << "the page is served while the driver hangs";
  const QString countdown = w.Label("countd");
  w.clock.tick += 1000;
  w.window->reader().Timer1Timer();
  EXPECT_NE(w.Label("countd"), countdown) << "the countdown changes";
  EXPECT_EQ(w.Label("maindisplayst"), "Status\n  info7") << "no reading came yet";

  // Returns although the driver still hangs: the wait is bounded, the thread not joined.
  testing::internal::CaptureStderr();
  w.window->EndWithoutQuestion();
  const std::string said = testing::internal::GetCapturedStderr();
  // A call is still held after the return, which proves that the close did not depend on the
  // driver. The destructor then calls EndWithoutQuestion() a second time, so that must remain
  // allowed.
  EXPECT_TRUE(w.driver.Waiting());
  EXPECT_TRUE(w.window->ProbeAbandoned());
  EXPECT_NE(said.find("the program ends without closing the probe"), std::string::npos) << said;
}

TEST(ProbeThreadWindow, AReadingThatReturnsReachesTheWindowAsAQueuedEvent) {
  ThreadedWindow w;
  w.window->show();
  ASSERT_TRUE(WaitUntil([&] { return w.Started(); }));
  w.clock.tick += 2003;
  w.window->reader().Timer1Timer();
  // The label can change only while WaitUntil() handles events, since the reading comes from
  // another thread.
  EXPECT_TRUE(WaitUntil([&] { return w.Label("maindisplayst") == QString::fromUtf8(" 21.50°C\n 45.25%RH"); }));
}
