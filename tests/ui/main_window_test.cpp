#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <filesystem>

#include "core/fakes.h"
#include "ui/adapters/http_listener.h"
#include "ui/http_form.h"
#include "ui/qt_free_port.h"

namespace {

// A port nobody listens on right now, so no test depends on a fixed port being free.
// The configuration the window starts with: a server on a free port.
std::string WriteConfig(const TempDir& dir, int port) {
  const std::string config = dir.path() + "/config/Quarvenn/Tavrel";
  std::filesystem::create_directories(config);
  WriteWholeFile(config + "/Tavrel.ini", "[Configuration]\nHttpPort=" + std::to_string(port) + "\n");
  return config;
}

struct WindowFixture {
  TempDir dir;
  int port = FreePort();
  std::string config = WriteConfig(dir, port);
  FakeDriver driver;
  FakeProbeCalls calls;
  FakeClock clock;
  FakeLauncher launcher;
  FakeFolders folders{dir};
  MainWindow window{{&driver, &clock, &launcher, &folders, &calls}, {}};

  void Start() {
    window.show();
    QCoreApplication::processEvents();
  }
  template <typename T>
  T* Find(const char* name) {
    T* w = window.findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
};

// Answers the next message box with `button` as soon as it is open.
void AnswerNextBox(QMessageBox::StandardButton button, QString* text = nullptr) {
  QTimer::singleShot(0, [button, text] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    if (text) *text = box->windowTitle() + "|" + box->text();
    box->button(button)->click();
  });
}

std::vector<std::string> Items(QMenu* menu) {
  std::vector<std::string> out;
  for (QAction* a : menu->actions()) {
    std::string item = a->isSeparator() ? "-" : a->text().toStdString();
    if (!a->objectName().isEmpty()) item += "=" + a->objectName().toStdString();
    if (a->isCheckable()) item += a->isChecked() ? " [x]" : " [ ]";
    if (!a->isVisible()) item += " hidden";
    if (!a->isEnabled()) item += " disabled";
    out.push_back(item);
  }
  return out;
}

}  // namespace

TEST(MainWindowMenu, EveryItemInOrderWithItsStateAndName) {
  WindowFixture f;
  QMenuBar* bar = f.window.menuBar();
  std::vector<std::string> top;
  for (QAction* a : bar->actions())
    top.push_back(a->text().toStdString() + (a->isEnabled() ? "" : " disabled"));
  EXPECT_EQ(top, (std::vector<std::string>{"&File", "Chart &update", "Hel&p", " disabled"}));

  EXPECT_EQ(Items(f.Find<QMenu>("MenuItem1")),
            (std::vector<std::string>{"random=random hidden disabled", "Alarm=alarmenami", "Probe info=MenuItem13",
                                      "HTTP server=MenuItem25 disabled", "-", "Chart visible=chartvmi [x]",
                                      "Store all measured values to file=storeallmi [ ]",
                                      "Open folder with stored data=MenuItem20", "-",
                                      "Save configuration to file=MenuItem10", "-", "E&xit=itemexit"}));
  EXPECT_EQ(Items(f.Find<QMenu>("chartumi")),
            (std::vector<std::string>{"2 sec.=MenuItem4 [ ]", "10 sec.=MenuItem5 [ ]", "30 sec.=MenuItem6 [ ]",
                                      "1 min.=MenuItem7 [x]", "5 min.=MenuItem8 [ ]", "10 min.=MenuItem9 [ ]",
                                      "15 min.=MenuItem28 [ ]", "30 min.=MenuItem29 [ ]", "One hour=MenuItem30 [ ]",
                                      "-", "Clear chart=MenuItem22", "Force save chart=MenuItem24",
                                      "Log every measurement=LogEveryM [ ]",
                                      "Dew point and absolute humidity=airlinemi [ ]", "-", "History...=historymi"}));
  EXPECT_EQ(
      Items(f.Find<QMenu>("MenuItem11")),
      (std::vector<std::string>{"Help=helpmenu", "-", "HTML variables=MenuItem26", "Force write to log file=MenuItem14",
                                "Show program paths=MenuItem18", "Read configuration from file=MenuItem2",
                                "Recreate alarm batch files=MenuItem23"}));
  EXPECT_EQ(f.Find<QAction>("helpmenu")->shortcut(), QKeySequence(Qt::Key_F1));
  EXPECT_EQ(f.Find<QAction>("MenuItem24")->statusTip(), " save chart to binary file for load on start ");
  EXPECT_FALSE(f.Find<QLabel>("countd")->isEnabled());
}

TEST(MainWindowLayout, ControlsAtTheirPlacesWithCaptionsAndHints) {
  WindowFixture f;
  struct Case {
    const char* name;
    QRect geometry;
    const char* text;
    const char* hint;
  };
  const Case cases[] = {
      {"maindisplayst", {42, 17, 232, 80}, "", " last measurement "},
      {"StaticText2", {9, 96, 369, 17}, "", " probe serial number and info "},
      {"StaticText3", {8, 232, 384, 22}, "Chart Statistic", " statistic of chart data "},
      {"StatusBar1", {8, 258, 384, 20}, nullptr, nullptr},
      {"temptoggle", {296, 24, 82, 23}, "&Temperature", nullptr},
      {"humitoggle", {296, 56, 82, 23}, "&Humidity", nullptr},
  };
  for (const Case& c : cases) {
    QWidget* w = f.Find<QWidget>(c.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->geometry(), c.geometry) << c.name;
    if (auto* label = qobject_cast<QLabel*>(w)) {
      EXPECT_EQ(label->text().toStdString(), c.text) << c.name;
    }
    if (auto* button = qobject_cast<QPushButton*>(w)) {
      EXPECT_EQ(button->text().toStdString(), c.text);
      EXPECT_TRUE(button->isChecked()) << c.name << " starts down";
    }
    if (c.hint) {
      EXPECT_EQ(w->toolTip().toStdString(), c.hint) << c.name;
    }
  }
  EXPECT_EQ(f.window.centralWidget()->size(), QSize(400, 286));
  EXPECT_EQ(f.window.toolTip().toStdString(), " Red - Temperature, Blue - Humidity ");
}

TEST(MainWindowStartUp, ShowingTheWindowStartsTheProbeAndTheCycle) {
  WindowFixture f;
  f.Start();
  EXPECT_EQ(f.window.windowTitle(), "Tavrel readout by Quarvenn");
  EXPECT_EQ(f.Find<QLabel>("maindisplayst")->text(), "Status\n  info7");
  EXPECT_TRUE(f.Find<QAction>("MenuItem25")->isEnabled()) << "the server window exists";
  ASSERT_NE(f.window.HttpForm(), nullptr);
  ASSERT_NE(f.window.Http(), nullptr);
  EXPECT_TRUE(f.window.Http()->IsListening());
  EXPECT_EQ(f.window.Http()->ServerPort(), f.port);
  EXPECT_TRUE(f.Find<QTimer>("Timer1")->isActive());
  EXPECT_TRUE(f.Find<QAction>("storeallmi")->isChecked()) << "StoreValues defaults to true";
  f.window.EndWithoutQuestion();
}

TEST(MainWindowShutdown, CloseAsksAndOnlyYesClosesTheProbe) {
  WindowFixture f;
  f.Start();
  QString asked;
  AnswerNextBox(QMessageBox::No, &asked);
  f.window.close();
  EXPECT_EQ(asked, "Warning!|Do you want to close?");
  EXPECT_TRUE(f.window.isVisible());
  EXPECT_TRUE(f.Find<QTimer>("Timer1")->isActive());

  f.driver.calls.clear();
  AnswerNextBox(QMessageBox::Yes);
  f.Find<QAction>("itemexit")->trigger();
  EXPECT_FALSE(f.window.isVisible());
  EXPECT_FALSE(f.Find<QTimer>("Timer1")->isActive());
  EXPECT_EQ(f.driver.calls, (std::vector<std::string>{"close h=1", "close h=1"}));
}

TEST(MainWindowChart, HidingAndShowingResizesTheClientAreaAndItsControls) {
  WindowFixture f;
  f.Start();
  f.Find<QAction>("chartvmi")->trigger();
  EXPECT_EQ(f.window.centralWidget()->size(), QSize(266, 124));
  EXPECT_FALSE(f.Find<QAction>("chartvmi")->isChecked());
  for (const char* name : {"temptoggle", "humitoggle", "StaticText2", "StaticText3"})
    EXPECT_FALSE(f.Find<QWidget>(name)->isVisible()) << name;
  EXPECT_FALSE(f.Find<QMenu>("chartumi")->menuAction()->isVisible());
  EXPECT_FALSE(f.Find<QLabel>("countd")->isVisible());

  f.Find<QAction>("chartvmi")->trigger();
  EXPECT_EQ(f.window.centralWidget()->size(), QSize(400, 284));
  EXPECT_TRUE(f.Find<QWidget>("StaticText3")->isVisible());
  EXPECT_TRUE(f.Find<QLabel>("countd")->isVisible());
  f.window.EndWithoutQuestion();
}

TEST(MainWindowWeb, ThePageShowsTheLiveValuesOfTheWindow) {
  WindowFixture f;
  WriteWholeFile(f.config + "/Tavrel.html.template", "%temp%|%humi%|%probe%|%probestatus%|%age%");
  f.Start();
  f.clock.tick += 2003;
  f.window.reader().Timer1Timer();
  f.clock.tick += 7000;  // the age of that reading when the page is asked for

  QTcpSocket client;
  client.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(f.port));
  ASSERT_TRUE(client.waitForConnected(5000));
  client.write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  QByteArray answer;
  for (int i = 0; i < 200 && client.state() == QAbstractSocket::ConnectedState; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    client.waitForReadyRead(20);
    answer += client.readAll();
  }
  answer += client.readAll();
  const QByteArray body = " 21.50 &deg;C| 45.25%RH|AB/12|OK|7";
  EXPECT_EQ(answer.toStdString(),
            "HTTP/1.1 200 OK\r\nServer: Tavrel readout by Quarvenn\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\nContent-Type: " + kPageContentType + "\r\n\r\n" + body.toStdString());
  f.window.EndWithoutQuestion();
}
