/*
 * Tests the HTTP server from the inside out: how raw request text is classified, how a body is
 * framed with headers and charset, how the server chooses and remembers its answers, and how its
 * log is kept. Requests go in as strings through Receive, so no socket is involved. The server
 * remembers the last page or table it built and repeats it for a GET it does not recognise, so the
 * order of requests within a test matters.
 */
#include "web/http_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "web/request.h"
#include "web_fixture.h"

namespace {

// want gives get, page and table in that order; api keeps its default and is not compared here.
struct MatchCase {
  const char* data;
  RequestMatch want;
};

TEST(MatchRequest, UpperCasedSubstringTests) {
  // After upper-casing, the page test looks for "/ HTTP" and the table test for "TABLE.TXT HTTP"
  // anywhere in the text, and neither counts without a GET. So /archive/ asks for the page, but
  // /?a=1 does not. In the last row 0xC5 is E (0x45) with the top bit set; dropping that bit would
  // produce a false GET.
  const MatchCase cases[] = {
      {"GET / HTTP/1.1\r\n\r\n", {true, true, false}},
      {"GET /TABLE.TXT HTTP/1.1", {true, false, true}},
      {"get /table.txt http/1.0", {true, false, true}},
      {"GET /archive/ HTTP/1.1", {true, true, false}},
      {"GET /?a=1 HTTP/1.1", {true, false, false}},
      {"GET /favicon.ico HTTP/1.1", {true, false, false}},
      {"xxgetxx", {true, false, false}},
      {"GET /table.txt/ HTTP/1.1 TABLE.TXT HTTP", {true, true, true}},
      {"HEAD / HTTP/1.1", {false, false, false}},
      {"/ HTTP TABLE.TXT HTTP", {false, false, false}},
      {"", {false, false, false}},
      // Only ASCII letters change case: a byte above 127 never turns into a letter.
      {"G\xc5T / HTTP", {false, false, false}},
  };
  for (const auto& c : cases) {
    RequestMatch m = MatchRequest(c.data);
    EXPECT_EQ(m.get, c.want.get) << c.data;
    EXPECT_EQ(m.page, c.want.page) << c.data;
    EXPECT_EQ(m.table, c.want.table) << c.data;
  }
}

TEST(Framing, ExactStatusHeadersAndBody) {
  EXPECT_EQ(FrameResponse(ResponseKind::Page, "<p>x</p>"),
            "HTTP/1.1 200 OK\r\nServer: Tavrel readout by Quarvenn\r\nContent-Length: 8\r\n"
            "Content-Type: " +
                kPageContentType + "\r\n\r\n<p>x</p>");
  EXPECT_EQ(FrameResponse(ResponseKind::Table, ""),
            "HTTP/1.1 200 OK\r\nServer: Tavrel readout by Quarvenn\r\nContent-Length: 0\r\n"
            "Content-Type: " +
                kTableContentType + "\r\n\r\n");
  EXPECT_EQ(NotFoundResponse(),
            "HTTP/1.1 404 Not Found\r\nServer: Tavrel readout by Quarvenn\r\nContent-Length: 0\r\n\r\n");
}

// The body goes out in the charset the header names, its length counted in those bytes: the
// month names of the locale and what the user typed alike.
TEST(Framing, BodyInTheCharsetItNames) {
  // The literal is split because a hex escape takes in all hex digits that follow: joined up, the
  // c of "cembre" would become part of the escape.
  const std::string utf8 =
      "d\xC3\xA9"
      "cembre 21\xC2\xB0 \xC5\x81";
  struct Case {
    ResponseKind kind;
    std::string body;
  };
  // The last character is U+0141, decimal 321, which windows-1252 lacks. The page can carry it as
  // &#321;, while the plain text table has to fall back to a question mark.
  std::vector<Case> cases;
  if (platform::SystemCharset() == "utf-8")
    cases = {{ResponseKind::Page, utf8}, {ResponseKind::Table, utf8}};
  else if (platform::SystemCharset() == "windows-1252")
    cases = {{ResponseKind::Page,
              "d\xE9"
              "cembre 21\xB0 &#321;"},
             {ResponseKind::Table,
              "d\xE9"
              "cembre 21\xB0 ?"}};
  else
    GTEST_SKIP() << "code page " << platform::SystemCharset();
  // The same input has a different length in each form: 17 bytes in UTF-8, 19 for the windows-1252
  // page and 14 for its table. Content-Length must follow the converted body, not the input.
  for (const Case& c : cases) {
    const std::string type = c.kind == ResponseKind::Page ? kPageContentType : kTableContentType;
    EXPECT_EQ(FrameResponse(c.kind, utf8), "HTTP/1.1 200 OK\r\nServer: Tavrel readout by Quarvenn\r\nContent-Length: " +
                                               std::to_string(c.body.size()) + "\r\nContent-Type: " + type +
                                               "\r\n\r\n" + c.body);
  }
}

class HttpServerTest : public ::testing::Test {
 protected:
  // Must stay above server, which is initialised from its inputs.
  WebFixture f;
  HttpServer server{f.Inputs()};
};

TEST_F(HttpServerTest, UnrecognisedGetBeforeAnyBuildGets404) {
  EXPECT_EQ(server.Receive("GET /favicon.ico HTTP/1.1\r\n\r\n", "127.0.0.1"), NotFoundResponse());
  EXPECT_EQ(server.ResponseText(), "");
}

TEST_F(HttpServerTest, UnrecognisedGetRepeatsTheLastResponse) {
  WriteWholeFile(f.template_path, "<b>%temp%</b>");
  auto page = server.Receive("GET / HTTP/1.1\r\n\r\n", "127.0.0.1");
  ASSERT_TRUE(page);
  EXPECT_EQ(*page,
            "HTTP/1.1 200 OK\r\nServer: Tavrel readout by Quarvenn\r\nContent-Length: 20\r\n"
            "Content-Type: " +
                kPageContentType + "\r\n\r\n<b> 21.50 &deg;C</b>");
  f.temp = 30;  // a repeat is not rebuilt
  EXPECT_EQ(server.Receive("GET /favicon.ico HTTP/1.1", "127.0.0.1"), page);

  auto table = server.Receive("get /table.txt http/1.0", "127.0.0.1");
  ASSERT_TRUE(table);
  EXPECT_EQ(*table, "HTTP/1.1 200 OK\r\nServer: Tavrel readout by Quarvenn\r\nContent-Length: 15352\r\nContent-Type: " +
                        kTableContentType + "\r\n\r\n" + FixtureTableText());
  // The table has replaced the page as the last response, so this unrecognised GET now repeats the
  // table.
  EXPECT_EQ(server.Receive("GET /?a=1 HTTP/1.1", "127.0.0.1"), table);
}

TEST_F(HttpServerTest, BothTestsMatchedServesTheTableAfterBuildingThePage) {
  // One request line that passes both tests: "/ HTTP" after x, and "/TABLE.TXT HTTP" at its end.
  auto r = server.Receive("GET /x/ HTTP/1.1 /TABLE.TXT HTTP", "127.0.0.1");
  ASSERT_TRUE(r);
  EXPECT_NE(r->find("text/plain"), std::string::npos);
  // The page was built first: the missing template was logged.
  EXPECT_EQ(server.Log().Lines().back(), "Error opening file: " + f.template_path);
}

TEST_F(HttpServerTest, NoGetNoAnswerButLogged) {
  EXPECT_FALSE(server.Receive("HEAD / HTTP/1.1\r\n\r\n", "10.1.2.3"));
  EXPECT_FALSE(server.Receive("", "10.1.2.3"));
  // The log starts with an empty line, and each request adds one, even when it holds no data. The
  // stamp is year, month, day, hour, minute and second in two digits each, here 2024-12-14
  // 10:15:00.
  ASSERT_EQ(server.Log().Lines().size(), 3u);
  EXPECT_EQ(server.Log().Lines()[0], "");
  EXPECT_EQ(server.Log().Lines()[1], "241214101500 Request 10.1.2.3:0");
}

TEST_F(HttpServerTest, ContentLengthCountsBytes) {
  // Two degree signs of two bytes each and one stray byte make 5; a count of characters would give
  // 3.
  WriteWholeFile(f.template_path, "\xc2\xb0\xc2\xb0\xff");
  auto r = server.Receive("GET / HTTP/1.1", "127.0.0.1");
  ASSERT_TRUE(r);
  EXPECT_NE(r->find("Content-Length: 5\r\n"), std::string::npos);
}

TEST(ServerLog, LinesAndTrimToNewest200) {
  FakeClock clock;
  clock.now = LocalDateTime{2009, 1, 2, 3, 4, 5, 0};
  LocaleFacts locale;
  locale.time_separator = '.';  // the prefix has no separators at all
  ServerLog log(clock, locale);
  size_t dropped_total = 0;
  log.SetListener([&](const std::string&, size_t dropped) { dropped_total += dropped; });
  // A successful listen is logged with a stamp and the port, a failed one as a fixed text with
  // neither.
  log.AddListen(true, 8080);
  log.AddListen(false, 8080);
  log.AddEvent(kWordAccept, "127.0.0.1", 65535);
  log.AddEvent(kWordDisconnect, "", 0);
  EXPECT_EQ(log.Lines(),
            (std::deque<std::string>{"", "090102030405 Server Listen 8080", "Server listen Error",
                                     "090102030405 Accept 127.0.0.1:65535", "090102030405 Disconnect :0"}));
  for (int i = 0; i < 300; ++i)
    log.Add("line " + std::to_string(i));
  ASSERT_EQ(log.Lines().size(), 200u);
  EXPECT_EQ(log.Lines().front(), "line 100");
  EXPECT_EQ(log.Lines().back(), "line 299");
  EXPECT_EQ(dropped_total, 105u);
}

}  // namespace
