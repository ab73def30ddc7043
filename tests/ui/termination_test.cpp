// A termination request (SIGTERM, SIGINT, SIGHUP) ends the program whatever window is open: the
// server log, a window that refuses to close, a modal box waiting for its answer. The request does
// not ask the windows whether they may close.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QTcpServer>
#include <QTimer>
#include <filesystem>

#include "core/fakes.h"
#include "ui/http_form.h"
#include "ui/main_window.h"

namespace {

// Like a window whose close the user must confirm.
class StubbornWindow : public QWidget {
 protected:
  void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

TEST(Termination, EndsTheEventLoopWhateverWindowIsOpen) {
  TempDir dir;
  FakeDriver driver;
  FakeClock clock;
  FakeLauncher launcher;
  FakeFolders folders{dir};
  std::filesystem::create_directories(dir.path() + "/config/Quarvenn/Tavrel");
  WriteWholeFile(dir.path() + "/config/Quarvenn/Tavrel/Tavrel.ini", "[Configuration]\nHttpPort=0\nReadSaveChart=0\n");
  QApplication::setQuitOnLastWindowClosed(false);
  MainWindow window({&driver, &clock, &launcher, &folders}, {});
  window.show();
  window.state().settings.HttpAddress = "127.0.0.1";
  QTcpServer free_port;
  free_port.listen(QHostAddress::LocalHost, 0);
  const int port = free_port.serverPort();
  free_port.close();
  window.CreateHttpServer(port);
  window.HttpForm()->ShowLog();
  StubbornWindow stubborn;
  stubborn.show();

  bool box_returned = false;
  QTimer::singleShot(0, &window, [&] {
    QTimer::singleShot(100, &window, [&] { window.EndWithoutQuestion(); });
    QMessageBox box(QMessageBox::NoIcon, QString(), "waiting for OK", QMessageBox::Ok, &window);
    box.exec();
    box_returned = true;
  });
  // Only when the request did not end it.
  QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_TRUE(box_returned);
  EXPECT_EQ(driver.calls.back(), "close h=1") << "the shutdown work ran";
  QApplication::setQuitOnLastWindowClosed(true);
}

}  // namespace
