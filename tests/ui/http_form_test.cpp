#include "ui/http_form.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <memory>
#include <string>
#include <vector>

#include "ui/adapters/http_listener.h"
#include "ui/qt_free_port.h"
#include "web/web_fixture.h"

namespace {

/// The server and its log window, wired as the main window wires them.
class HttpFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server = std::make_unique<HttpListener>(f.Inputs(), FreePort());
    ASSERT_TRUE(server->IsListening());
    MakeForm();
  }
  void MakeForm() {
    form = std::make_unique<Thttpform>(server->LogLines());
    QObject::connect(server.get(), &HttpListener::LogChanged, form.get(), &Thttpform::ShowLogChange);
  }

  std::vector<std::string> MemoLines() const {
    auto* memo = form->findChild<QPlainTextEdit*>("Memo1");
    std::vector<std::string> lines;
    for (QTextBlock b = memo->document()->begin(); b.isValid(); b = b.next())
      lines.push_back(b.text().toStdString());
    return lines;
  }
  std::vector<std::string> LogLines() const {
    return std::vector<std::string>(server->LogLines().begin(), server->LogLines().end());
  }

  /// Sends `request` from a loopback client and runs the event loop until the server answered.
  bool Request(const std::string& request) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(server->ServerPort());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
              send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
    QElapsedTimer t;
    t.start();
    while (ok && server->LogLines().back().find(" Data sent ") == std::string::npos) {
      ok = t.elapsed() < 5000;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    close(fd);
    return ok;
  }

  WebFixture f;
  std::unique_ptr<HttpListener> server;
  std::unique_ptr<Thttpform> form;
};

TEST_F(HttpFormTest, WindowShowsTheServerLogTrimmedAndHidesOnClose) {
  EXPECT_EQ(form->objectName(), "httpform");
  EXPECT_EQ(form->windowTitle(), "HTTP server log");
  EXPECT_EQ(form->geometry(), QRect(493, 332, 413, 386));
  auto* memo = form->findChild<QPlainTextEdit*>("Memo1");
  ASSERT_NE(memo, nullptr);
  EXPECT_TRUE(memo->isReadOnly());
  form->layout()->activate();
  EXPECT_EQ(memo->geometry(), QRect(20, 17, 372, 349));
  // The lines from before the window was made, starting with the empty one.
  EXPECT_EQ(MemoLines(),
            (std::vector<std::string>{"", "241214101500 Server Listen " + std::to_string(server->ServerPort())}));

  for (int i = 0; i < 250; ++i)
    server->Server().Log().Add("line " + std::to_string(i));
  const std::vector<std::string> lines = MemoLines();
  ASSERT_EQ(lines.size(), 200u);
  EXPECT_EQ(lines.front(), "line 50");
  EXPECT_EQ(lines.back(), "line 249");
  EXPECT_EQ(lines, LogLines());
  // Trimmed lines are gone for good, not kept as undo steps.
  EXPECT_EQ(memo->document()->availableUndoSteps(), 0);

  form->ShowLog();
  EXPECT_TRUE(form->isVisible());
  form->close();
  EXPECT_FALSE(form->isVisible());
  ASSERT_TRUE(Request("GET /favicon.ico HTTP/1.1\r\n\r\n"));
  form->ShowLog();
  EXPECT_EQ(MemoLines().back(), "241214101500 Data sent 127.0.0.1:0");
  EXPECT_EQ(MemoLines(), LogLines());
}

TEST_F(HttpFormTest, WindowMadeAfterTheLogWasTrimmedShowsTheSameLines) {
  for (int i = 0; i < 250; ++i)
    server->AddLogLine(" MQTT line " + std::to_string(i));
  MakeForm();
  EXPECT_EQ(MemoLines(), LogLines());
  server->AddLogLine(" one more");
  EXPECT_EQ(MemoLines().back(), "241214101500 one more");
  EXPECT_EQ(MemoLines(), LogLines());
}

}  // namespace
