#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTcpServer>
#include <filesystem>

#include "core/fakes.h"
#include "ui/http_form.h"
#include "ui/main_window.h"

namespace {

int FreeLoopbackPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

}  // namespace

// What the MQTT side has to say stands in the server log window, as the user opens it.
TEST(MqttStatusInTheServerLog, TheWindowShowsWhyMqttIsNotConnected) {
  struct Case {
    std::string keys;
    std::string shown;
  };
  const int nobody = FreeLoopbackPort();
  const Case cases[] = {
      {"Port=" + std::to_string(nobody) + "\n",
       " MQTT cannot reach broker 127.0.0.1:" + std::to_string(nobody) + ": Connection refused"},
      {"PasswordFile=/nonexistent/mqtt-password\n",
       " MQTT stays off: cannot read the password file /nonexistent/mqtt-password: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    TempDir dir;
    const std::string config = dir.path() + "/config/Quarvenn/Tavrel";
    std::filesystem::create_directories(config);
    WriteWholeFile(config + "/Tavrel.ini", "[Configuration]\nHttpPort=" + std::to_string(FreeLoopbackPort()) +
                                               "\n[MQTT]\nHost=127.0.0.1\n" + c.keys);
    FakeDriver driver;
    FakeProbeCalls calls;
    FakeClock clock;
    FakeLauncher launcher;
    FakeFolders folders{dir};
    MainWindow window{{&driver, &clock, &launcher, &folders, &calls}, {}};
    window.show();
    QElapsedTimer waited;
    waited.start();
    QPlainTextEdit* memo = nullptr;
    while (waited.elapsed() < 10000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      if (!memo && window.HttpForm()) memo = window.HttpForm()->findChild<QPlainTextEdit*>("Memo1");
      if (memo && memo->toPlainText().contains(QString::fromStdString(c.shown))) break;
    }
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->toPlainText().contains(QString::fromStdString(c.shown))) << memo->toPlainText().toStdString();
    window.EndWithoutQuestion();
  }
}
