/*
 * Drives HttpListener over real loopback sockets and checks the bytes sent, the log lines and the
 * open descriptors. Server and clients share one thread: Client uses non-blocking calls, and
 * between tries Pump or PumpUntil runs the Qt event loop in which the server makes progress. The
 * fixture starts a listener on a free port for each test, fed by a WebFixture whose settings,
 * template file and clock a test can change while the server runs. Logged times stay at 10:15:00
 * until a test advances that clock.
 */
#include "ui/adapters/http_listener.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "web/page_builder.h"
#include "web/response.h"
#include "web/web_fixture.h"

namespace {

// Runs the event loop for the full time whatever happens, for checks that something does not
// occur.
void Pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  // No exec loop is running here, so processEvents leaves deleteLater requests pending; they are
  // carried out by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// `done` is tried before the first turn of the loop and again after each one, and it may do work
// of its own, as the clients' sends and reads do. A timeout gives false.
bool PumpUntil(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return true;
}

// Counts the entries of /proc/self/fd, so it works on Linux only. The descriptor opendir itself
// uses is included, which cancels out when two counts are compared.
int OpenDescriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (dirent* e = readdir(d))
    n += e->d_name[0] != '.';
  closedir(d);
  return n;
}

/// A non-blocking loopback client driven from the test thread, which also runs the server.
class Client {
 public:
  explicit Client(uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Never blocks, even while the server's accept queue is full.
    fcntl(fd_, F_SETFL, O_NONBLOCK);
    // A connect still in progress counts as connected, so this says only that the attempt was
    // started.
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 || errno == EINPROGRESS;
    sockaddr_in me{};
    socklen_t len = sizeof me;
    // The system picks the local port during connect, so it can be read now; the server's Accept
    // line is expected to name it.
    getsockname(fd_, reinterpret_cast<sockaddr*>(&me), &len);
    local_port_ = ntohs(me.sin_port);
  }
  ~Client() { Close(); }
  bool connected() const { return connected_; }
  uint16_t local_port() const { return local_port_; }

  bool Send(const std::string& bytes) {
    size_t off = 0;
    // `off` lives outside the lambda, so each try continues where the last one stopped. A full
    // socket buffer gives false, and the event loop then lets the server read before the next try.
    return PumpUntil([&] {
      while (off < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would
        // end the test program.
        ssize_t n = send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return false;
        off += static_cast<size_t>(n);
      }
      return true;
    });
  }

  /// Everything until the server closes; false on timeout.
  bool ReadToEnd(std::string* out, int ms = 5000) {
    return PumpUntil([&] { return ReadSome(out) == 0; }, ms);
  }

  /// 0 at end of stream, -1 when nothing is there yet, else the bytes read.
  ssize_t ReadSome(std::string* out) {
    char buf[65536];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n > 0) out->append(buf, static_cast<size_t>(n));
    // An error other than EAGAIN, such as a reset, is reported as the end of the stream, so
    // ReadToEnd finishes instead of waiting for its timeout.
    if (n < 0 && errno != EAGAIN) return 0;
    return n;
  }

  /// The server's system has taken every byte sent: the peer acknowledged it, so it waits in the
  /// server's socket whether or not the server has read it.
  bool Delivered() const {
    int unacknowledged = 0;
    return ioctl(fd_, TIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0;
  }

  void ShutdownWrite() { shutdown(fd_, SHUT_WR); }

  /// Ends with a reset instead of a FIN.
  void Reset() {
    // Lingering switched on with a time of zero makes close drop unsent data and send a reset.
    linger l{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    Close();
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    // Makes a second Close harmless, such as the destructor's after Reset.
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  uint16_t local_port_ = 0;
};

// One whole exchange: the request goes out and everything up to the server's close comes back. A
// failure is recorded, but the bytes received so far are still returned.
std::string Get(uint16_t port, const std::string& request) {
  Client c(port);
  std::string out;
  EXPECT_TRUE(c.Send(request));
  EXPECT_TRUE(c.ReadToEnd(&out)) << request;
  return out;
}

// The exact head of a 200 answer. Tests compare it byte for byte, so header order and spelling
// count.
std::string Head(const std::string& type, size_t length) {
  return "HTTP/1.1 200 OK\r\nServer: Tavrel readout by Quarvenn\r\nContent-Length: " + std::to_string(length) +
         "\r\nContent-Type: " + type + "\r\n\r\n";
}

class HttpListenerTest : public ::testing::Test {
 protected:
  void SetUp() override { Make({}); }
  void Make(HttpListener::Options options, int32_t port = 0) {
    // The old listener goes first, along with its deferred deletions, so two never run on the same
    // fixture.
    server.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Port 0 lets the system choose; the tests read it back.
    server = std::make_unique<HttpListener>(f.Inputs(), port == 0 ? FreePort() : port, options);
    ASSERT_TRUE(server->IsListening());
    port_ = server->ServerPort();
  }

 public:
  // Binds to port 0, notes the number the system assigned and releases it. HttpListener refuses
  // port 0, so it has to be given a real number. Public because the plain tests further down use
  // it too.
  static uint16_t FreePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
  }

 protected:
  std::vector<std::string> LogLines() const {
    const auto& lines = server->Server().Log().Lines();
    return std::vector<std::string>(lines.begin(), lines.end());
  }

  // Declared before `server` and therefore destroyed after it: the listener's inputs refer to live
  // objects in the fixture.
  WebFixture f;
  std::unique_ptr<HttpListener> server;
  uint16_t port_ = 0;
};

TEST_F(HttpListenerTest, DefaultTemplatePageAndItsLogLines) {
  Client c(port_);
  ASSERT_TRUE(c.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
  std::string got;
  ASSERT_TRUE(c.ReadToEnd(&got));
  const std::string body =
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><html><head><title>Temperature and "
      "Humidity</title></head><body><br>10:15:00  14. December 2024<br> 21.50 &deg;C<br> 45.30%RH<br>SN-1/23"
      "</body></html>\r\n";
  // The 192 bytes of the built-in template lose 31 bytes of variable names and gain 54 of values:
  // 192 - 31 + 54 = 215.
  EXPECT_EQ(got, Head(kPageContentType, 215) + body);
  // Compares the complete log, including the empty line it starts with. No template file has been
  // written, so the error line falls between Request and Data sent. Only the Accept line carries
  // the client's port; the other two show 0.
  EXPECT_EQ(LogLines(), (std::vector<std::string>{
                            "",
                            "241214101500 Server Listen " + std::to_string(port_),
                            "241214101500 Accept 127.0.0.1:" + std::to_string(c.local_port()),
                            "241214101500 Request 127.0.0.1:0",
                            "Error opening file: " + f.template_path,
                            "241214101500 Data sent 127.0.0.1:0",
                        }));
}

TEST_F(HttpListenerTest, TemplateWithEveryVariableAndTheSvg) {
  // Changed after the listener was made; it takes effect because the inputs refer to the settings
  // instead of copying them.
  f.settings.ShowSVGchart = true;
  WriteWholeFile(f.template_path,
                 "<p>%time%;%date%;%temp%;%humi%;%probe%;%name%;%descr%;\r\n%svg%;%statt%;%stath%;%statd%</p>\r\n");
  std::string empty_head;
  // All but the newest three of the 361 records are empty. Their mean of 0 lies below the chart's
  // minimum and so lands under the frame, at 104 + 200 = 304.
  for (int x = 3; x <= 360; ++x)
    empty_head += std::to_string(x) + " 304.00, ";
  // The line ends written into the template are gone, while those BuildSvgText puts in remain.
  const std::string body = "<p>10:15:00;14. December 2024; 21.50 &deg;C; 45.30%RH;SN-1/23;Lab;north wall;" +
                           BuildSvgText(empty_head + "361  54.00, 362  89.00, 363   4.00",
                                        empty_head + "361  54.00, 362  76.50, 363   4.00") +
                           ";Max 31.00&deg;  Min -5.50&deg;  &Delta; 36.50;Max 61.00%  Min 45.00%  &Delta; 16.00;"
                           "1899.12.30 Saturday 00:00:00 >> 2024.12.14 Saturday 10:15:00</p>";
  EXPECT_EQ(Get(port_, "GET / HTTP/1.1\r\n\r\n"), Head(kPageContentType, body.size()) + body);
}

TEST_F(HttpListenerTest, TableThenRepeatsForUnrecognisedGets) {
  // Lower case on purpose: the table is matched on an upper-cased copy of the request.
  const std::string table = Get(port_, "get /table.txt http/1.0\r\n\r\n");
  ASSERT_GT(table.size(), 200u);
  const size_t body_at = table.find("\r\n\r\n") + 4;
  EXPECT_EQ(table.substr(0, body_at), Head(kTableContentType, table.size() - body_at));
  // The two header lines take 86 and 68 bytes, 154 together.
  EXPECT_EQ(table.substr(body_at, 154),
            ";Probe SN: SN-1/23\t Calibration date: 2024-01-02\t Name: Lab\t Descryption: north wall\r\n"
            ";date time\tmean_temp\tmean_humi\ttemp_max\ttemp_min\thumi_max\thumi_min\r\n");
  EXPECT_TRUE(table.ends_with("14/12/2024 10:15:00\t30.00\t60.00\t31.00\t29.00\t61.00\t59.00\r\n"));
  // A GET that matches nothing gets the last built answer again: the table here, and the page once
  // that has been requested.
  EXPECT_EQ(Get(port_, "GET /favicon.ico HTTP/1.1\r\n\r\n"), table);

  const std::string page = Get(port_, "GET / HTTP/1.1\r\n\r\n");
  EXPECT_EQ(Get(port_, "GET /favicon.ico HTTP/1.1\r\n\r\n"), page);
}

TEST_F(HttpListenerTest, ClientThatHalfClosesAfterItsRequestGetsThePage) {
  WriteWholeFile(f.template_path, std::string(20000, 'p'));
  Client c(port_);
  ASSERT_TRUE(c.Send("GET / HTTP/1.0\r\n\r\n"));
  // The server sees the end of the client's stream right behind the request and must still send
  // the whole answer.
  c.ShutdownWrite();
  std::string got;
  ASSERT_TRUE(c.ReadToEnd(&got));
  EXPECT_EQ(got, Head(kPageContentType, 20000) + std::string(20000, 'p'));
}

TEST_F(HttpListenerTest, UnrecognisedGetFirstIs404AndClosed) {
  // Nothing has been built on this fresh server, so there is no answer to repeat. The 404 is still
  // logged as data sent.
  EXPECT_EQ(Get(port_, "GET /favicon.ico HTTP/1.1\r\n\r\n"),
            "HTTP/1.1 404 Not Found\r\nServer: Tavrel readout by Quarvenn\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(LogLines().back(), "241214101500 Data sent 127.0.0.1:0");
}

TEST_F(HttpListenerTest, ContentLengthCountsBytesAbove127) {
  // A two-byte character, a three-byte one and a lone byte that is not UTF-8: six bytes, which a
  // count of characters would miss. They are expected back unchanged.
  WriteWholeFile(f.template_path, "\xc2\xb0\xe2\x80\x94\xff");
  EXPECT_EQ(Get(port_, "GET / HTTP/1.1\r\n\r\n"), Head(kPageContentType, 6) + "\xc2\xb0\xe2\x80\x94\xff");
}

TEST_F(HttpListenerTest, HeadGetsNoAnswerUntilTheIdleRuleClosesIt) {
  Client c(port_);
  // The data does not contain "GET", so nothing answers or closes the connection at once.
  ASSERT_TRUE(c.Send("HEAD / HTTP/1.1\r\n\r\n"));
  std::string got;
  Pump(300);
  EXPECT_EQ(c.ReadSome(&got), -1) << "still open, nothing sent";
  EXPECT_EQ(server->OpenConnections(), 1u);

  // Moves the fixture's clock instead of waiting; the Disconnect line is then stamped 30 seconds
  // later, at 10:15:30.
  f.clock.Advance(ConnectionPolicy::kIdleMs);
  ASSERT_TRUE(c.ReadToEnd(&got));
  EXPECT_EQ(got, "");
  EXPECT_EQ(LogLines().back(), "241214101530 Disconnect 127.0.0.1:" + std::to_string(c.local_port()));
  EXPECT_EQ(server->OpenConnections(), 0u);
}

TEST_F(HttpListenerTest, AtTheCapTheOldestIdleConnectionIsClosed) {
  Make({.max_open = 3});
  Client a(port_), b(port_), c(port_);
  // All three must be accepted before the fourth client connects, or it would not find the server
  // at its cap.
  ASSERT_TRUE(PumpUntil([&] { return server->OpenConnections() == 3; }));
  Client d(port_);
  std::string got;
  ASSERT_TRUE(a.ReadToEnd(&got));
  EXPECT_EQ(LogLines().back(), "241214101500 Disconnect 127.0.0.1:" + std::to_string(a.local_port()));
  EXPECT_EQ(server->OpenConnections(), 3u);
  // The newcomer is served.
  ASSERT_TRUE(d.Send("GET /favicon.ico HTTP/1.1\r\n\r\n"));
  ASSERT_TRUE(d.ReadToEnd(&got));
  EXPECT_TRUE(got.starts_with("HTTP/1.1 404"));
}

TEST_F(HttpListenerTest, MegabytePageArrivesWhole) {
  std::string big(1 << 20, 'x');
  // Line feeds at 0, 100, 200 and so on, to be dropped when the template's lines are joined.
  for (size_t i = 0; i < big.size(); i += 100)
    big[i] = '\n';
  WriteWholeFile(f.template_path, big + "%temp%");
  const std::string got = Get(port_, "GET / HTTP/1.1\r\n\r\n");
  // The loop wrote 10485 + 1 line feeds, which vanish, and "%temp%" becomes the 13 bytes of "
  // 21.50 &deg;C": 1048576 - 10486 + 13 = 1038103.
  const size_t body = (1 << 20) - (1 << 20) / 100 - 1 + 13;
  EXPECT_EQ(got.size(), Head(kPageContentType, body).size() + body);
  EXPECT_TRUE(got.ends_with("xx 21.50 &deg;C"));
}

TEST_F(HttpListenerTest, BadInputLeavesNoDescriptorsAndKeepsServing) {
  WriteWholeFile(f.template_path, std::string(1 << 20, 'y'));
  Get(port_, "GET / HTTP/1.1\r\n\r\n");  // let Qt open whatever it keeps for good
  ASSERT_TRUE(PumpUntil([&] { return server->OpenConnections() == 0; }));
  Pump(50);
  // Taken only after the first exchange is completely over, so that what stays open for good is
  // part of the baseline.
  const int baseline = OpenDescriptors();
  {
    Client empty(port_);  // connects, sends nothing, goes away
  }
  {
    Client huge(port_);  // one byte over a read: the first read holds the GET
    std::string got;
    // The request line with its CR LF is 16 bytes, so the total is 262145, one more than
    // kMaxRequestBytes.
    ASSERT_TRUE(huge.Send("GET / HTTP/1.1\r\n" + std::string(262144 + 1 - 16, 'h')));
    ASSERT_TRUE(huge.ReadToEnd(&got));
    EXPECT_EQ(got.size(), Head(kPageContentType, 1 << 20).size() + (1 << 20));
  }
  {
    Client binary(port_);
    std::string bytes;
    // Each byte value once in rising order, so "GET" cannot occur in it.
    for (int i = 0; i < 256; ++i)
      bytes += static_cast<char>(i);
    ASSERT_TRUE(binary.Send(bytes));
    Client pieces(port_);
    for (int i = 0; i < 50; ++i)
      ASSERT_TRUE(pieces.Send("xxxxxxxx"));
    Pump(100);
  }
  {
    std::vector<std::unique_ptr<Client>> many;
    for (int i = 0; i < 100; ++i)
      many.push_back(std::make_unique<Client>(port_));
    // More clients than the cap allows: the count has to settle at kMaxOpen. They all leave
    // together at the end of this block.
    ASSERT_TRUE(PumpUntil([&] { return server->OpenConnections() == ConnectionPolicy::kMaxOpen; }));
  }
  for (int i = 0; i < 5; ++i) {
    Client vanish(port_);  // leaves with a reset while a megabyte is on its way
    ASSERT_TRUE(vanish.Send("GET / HTTP/1.1\r\n\r\n"));
    std::string some;
    // Waits for the first bytes of the answer, so the reset arrives while the rest is still being
    // sent.
    ASSERT_TRUE(PumpUntil([&] { return vanish.ReadSome(&some) > 0; }));
    vanish.Reset();
  }
  ASSERT_TRUE(PumpUntil([&] { return server->OpenConnections() == 0; }));
  Pump(50);
  // Every connection above, however it ended, must have given its descriptor back.
  EXPECT_EQ(OpenDescriptors(), baseline);
  const std::string after = Get(port_, "GET / HTTP/1.1\r\n\r\n");
  EXPECT_EQ(after.size(), Head(kPageContentType, 1 << 20).size() + (1 << 20));
}

TEST_F(HttpListenerTest, ManySimultaneousRequestsAreAllServedWithoutDeepNesting) {
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 60; ++i) {
    clients.push_back(std::make_unique<Client>(port_));
    // Send turns the event loop whenever it has to wait, so the server may already be answering
    // earlier clients while later ones connect.
    ASSERT_TRUE(clients.back()->Send("GET /favicon.ico HTTP/1.1\r\n\r\n"));
  }
  for (auto& c : clients) {
    std::string got;
    ASSERT_TRUE(c->ReadToEnd(&got));
    EXPECT_TRUE(got.starts_with("HTTP/1.1 404 Not Found\r\n"));
  }
  // Each level is one receive in progress; a level per waiting client would grow without bound
  // under a steady stream of new connections.
  EXPECT_LE(server->DeepestReceiveNesting(), 2);
}

TEST_F(HttpListenerTest, WaitingRequestsTakeTurnsAndLeaveTheEventLoopFree) {
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 20; ++i)
    clients.push_back(std::make_unique<Client>(port_));
  ASSERT_TRUE(PumpUntil([&] { return server->OpenConnections() == 20; }));
  for (auto& c : clients)
    ASSERT_TRUE(c->Send("GET / HTTP/1.1\r\n\r\n"));
  // Every request with the server's system, without a turn of the event loop on the way.
  QElapsedTimer waited;
  waited.start();
  // Sleeps instead of pumping: the system takes in the bytes by itself, and the server must not
  // get to run before all requests are waiting.
  while (!std::all_of(clients.begin(), clients.end(), [](const auto& c) { return c->Delivered(); })) {
    ASSERT_LT(waited.elapsed(), 10000) << "the requests never reached the server";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Counts answers by their log lines. Twenty clients leave at most four lines each, well under
  // the log's limit of 200, so none is trimmed away.
  auto answered = [&] {
    const auto& lines = server->Server().Log().Lines();
    return std::count_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.find("Data sent") != std::string::npos; });
  };
  // In one turn of the event loop one request is served; the others wait for the pause to end
  // rather than being served back to back while the measurement timer waits.
  QCoreApplication::processEvents();
  EXPECT_EQ(answered(), 1);
  for (auto& c : clients) {
    std::string got;
    ASSERT_TRUE(c->ReadToEnd(&got));
    EXPECT_TRUE(got.starts_with("HTTP/1.1 200 OK\r\n"));
  }
  EXPECT_EQ(answered(), 20);
}

// How another socket occupies the port: with or without SO_REUSEADDR, and listening or merely
// bound.
struct Holder {
  bool reuse;
  bool listening;
};

TEST(HttpListenerListen, TakenPortLogsServerListenError) {
  // The last case never listens, yet holding the port by bind alone must be enough to make the
  // listener fail.
  for (Holder h : {Holder{false, true}, Holder{true, true}, Holder{false, false}}) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = h.reuse ? 1 : 0;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // The zeroed address means all IPv4 addresses and a port chosen by the system, which is read
    // back below.
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    if (h.listening) listen(s, 1);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    WebFixture f;
    HttpListener server(f.Inputs(), ntohs(a.sin_port));
    EXPECT_FALSE(server.IsListening()) << h.reuse << h.listening;
    EXPECT_EQ(server.Server().Log().Lines().back(), "Server listen Error");
    close(s);
  }
  // Numbers outside the usable range. 65536 would turn into 0 if it were cut to 16 bits.
  for (int32_t port : {0, -1, 65536}) {
    WebFixture f;
    HttpListener server(f.Inputs(), port);
    EXPECT_FALSE(server.IsListening()) << port;
    EXPECT_EQ(server.Server().Log().Lines().back(), "Server listen Error");
  }
}

TEST_F(HttpListenerTest, MetricsAreServedAndLoggedLikeAnyRequest) {
  Client c(port_);
  ASSERT_TRUE(c.Send("GET /metrics HTTP/1.1\r\nHost: x\r\nAccept: text/plain\r\n\r\n"));
  std::string got;
  ASSERT_TRUE(c.ReadToEnd(&got));
  EXPECT_TRUE(got.starts_with("HTTP/1.1 200 OK\r\nServer: Tavrel readout by Quarvenn\r\nContent-Length: "));
  EXPECT_NE(got.find("\r\nContent-Type: text/plain; version=0.0.4; charset=utf-8\r\n\r\n# HELP "), std::string::npos);
  EXPECT_TRUE(got.ends_with("\n")) << got;
  const std::vector<std::string> lines = LogLines();
  // The last three lines follow each other directly: with no template error between them, the page
  // was not built for this request.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{"241214101500 Accept 127.0.0.1:" + std::to_string(c.local_port()),
                                      "241214101500 Request 127.0.0.1:0", "241214101500 Data sent 127.0.0.1:0"}));
}

// Whether a blocking connect to `address` (IPv4 or IPv6 text) and `port` is accepted.
bool Connects(const std::string& address, uint16_t port) {
  // Large enough for either address family; the two pointers below view the same bytes, and only
  // the one matching the parsed text is filled in.
  sockaddr_storage storage{};
  socklen_t len = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    len = sizeof *v4;
  } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    len = sizeof *v6;
  } else {
    return false;
  }
  int fd = socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Succeeds without a turn of the event loop, since the system completes the handshake for a
  // listening socket by itself.
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&storage), len) == 0;
  close(fd);
  return ok;
}

bool HasIpv6Loopback() {
  int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  // Creating an IPv6 socket can work on a machine without the address ::1, so only a successful
  // bind counts.
  const bool ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  if (fd >= 0) close(fd);
  return ok;
}

// 127.0.0.2 is loopback too, so "all IPv4 addresses" and "only 127.0.0.1" tell apart without
// leaving the machine.
TEST(HttpListenerListen, HttpAddressChoosesWhereTheServerListens) {
  struct Case {
    std::string address;
    bool on_127_0_0_1, on_127_0_0_2, on_ipv6;
  };
  // An empty address means all IPv4 addresses, blanks around an address are ignored, and "::"
  // serves IPv4 clients as well.
  const Case cases[] = {
      {"", true, true, false},        {"127.0.0.1", true, false, false}, {" 127.0.0.1 ", true, false, false},
      {"0.0.0.0", true, true, false}, {"::", true, true, true},          {"::1", false, false, true},
  };
  const bool ipv6 = HasIpv6Loopback();
  for (const Case& c : cases) {
    // Without an IPv6 loopback the server could not listen on these, so they are left out instead
    // of failing.
    if ((c.address == "::1" || c.address == "::") && !ipv6) continue;
    WebFixture f;
    f.settings.HttpAddress = c.address;
    HttpListener server(f.Inputs(), HttpListenerTest::FreePort());
    ASSERT_TRUE(server.IsListening()) << c.address;
    const uint16_t port = server.ServerPort();
    EXPECT_EQ(server.Server().Log().Lines().back(), "241214101500 Server Listen " + std::to_string(port));
    EXPECT_EQ(Connects("127.0.0.1", port), c.on_127_0_0_1) << c.address;
    EXPECT_EQ(Connects("127.0.0.2", port), c.on_127_0_0_2) << c.address;
    if (ipv6) {
      EXPECT_EQ(Connects("::1", port), c.on_ipv6) << c.address;
    }
    // IPv4 clients are logged with their IPv4 address, also on a server that listens on "::".
    if (c.on_127_0_0_2) {
      // A reference to the live log, so each check inside PumpUntil sees the lines added since the
      // last one. The connection made above is accepted only now, when the event loop runs.
      const auto& lines = server.Server().Log().Lines();
      ASSERT_TRUE(PumpUntil([&] {
        return std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
                 return l.find(" Accept 127.0.0.2:") != std::string::npos;
               }) != lines.end();
      })) << c.address
          << ": " << [&] {
               // Joins the whole log into the failure message, so a missing Accept line can be
               // compared with what was logged.
               std::string all;
               for (const std::string& l : lines)
                 all += l + "|";
               return all;
             }();
    }
  }
  // Not an address, or one this machine does not have (a documentation address): as a taken port.
  for (const std::string bad : {"localhost", "999.1.1.1", "127.0.0.1:80", "junk", "192.0.2.1"}) {
    WebFixture f;
    f.settings.HttpAddress = bad;
    // Capturing surrounds the constructor alone, because the message is expected as soon as
    // listening fails.
    testing::internal::CaptureStderr();
    HttpListener server(f.Inputs(), HttpListenerTest::FreePort());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(server.IsListening()) << bad;
    EXPECT_EQ(server.Server().Log().Lines().back(), "Server listen Error") << bad;
    // The line on standard error says why and what follows.
    if (bad != "192.0.2.1") {
      EXPECT_NE(said.find(": HttpAddress " + bad +
                          " is not an IP address (for this machine alone write 127.0.0.1 or "
                          "::1); the web server stays off until the program starts again"),
                std::string::npos)
          << said;
    }
  }
}

}  // namespace
