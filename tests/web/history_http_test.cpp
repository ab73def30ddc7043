/*
 * Checks the history picture and the CSV export. The fixture writes an hour of minute rows into a
 * database file in a temporary directory, and the tests then ask for /history.svg, first through
 * AnswerHistoryRequest and then through HttpServer, which must pass on only requests whose first
 * line names that path. The CSV test needs no database and formats a row given directly.
 */
#include "web/history_http.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/live_state.h"
#include "support/test_support.h"
#include "web/http_server.h"

namespace {

// 2024-03-14 00:00 UTC.
constexpr int64_t kDay = 1710374400;

#ifndef _WIN32
class UtcHistory : public testing::Test {
 protected:
  void SetUp() override {
    std::vector<HistoryMinute> minutes;
    // Sixty rows with equal values, from 01:00 up to but not including 02:00 UTC.
    for (int64_t t = kDay + 3600; t < kDay + 7200; t += 60)
      minutes.push_back(HistoryMinute{"AB/12", t, 27, 21.5f, 21, 22, 45, 44, 46});
    // Local to SetUp, so the tests see what reached the file and not what this object holds.
    HistoryDb db;
    ASSERT_TRUE(db.Open(path, true).ok());
    ASSERT_TRUE(db.Write(minutes).ok());
  }
  // The time passed is 10:00 UTC on the day of the rows, so they lie in the current day, week,
  // month and year.
  HistoryRequestInputs Inputs() { return HistoryRequestInputs{path, "AB/12", kDay + 10 * 3600, LocaleFacts{}, '.'}; }
  // The expected dates and hour labels are in local time, so they hold only with the zone fixed.
  ScopedTimeZone zone_{"UTC"};
  // Must stay above path, whose initialiser uses it.
  TempDir dir;
  std::string path = dir / "Tavrel-history.sqlite";
};

// Returns what follows the blank line after the headers. The response must contain that line:
// otherwise npos + 4 wraps round to 3 and the cut falls inside the text.
std::string Body(const std::string& response) {
  return response.substr(response.find("\r\n\r\n") + 4);
}

TEST_F(UtcHistory, TheDayAsSvgWithItsTitleLinesAndTimeAxis) {
  const std::string r = AnswerHistoryRequest("/history.svg?range=day", Inputs());
  EXPECT_EQ(r.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_NE(r.find("\r\nContent-Type: image/svg+xml\r\n"), std::string::npos);
  const std::string body = Body(r);
  EXPECT_NE(r.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
  EXPECT_EQ(body.rfind("<?xml", 0), 0u);
  EXPECT_NE(body.find(">AB/12  Thursday, 14 March 2024</text>"), std::string::npos);
  EXPECT_NE(body.find(">03:00</text>"), std::string::npos);
  EXPECT_NE(body.find("stroke=\"#FF0000\""), std::string::npos);
  EXPECT_NE(body.find("stroke=\"#8080FF\""), std::string::npos);
  EXPECT_NE(body.find("fill=\"#E4E4E4\""), std::string::npos);
  // Seven bytes are the closing tag and its newline, so nothing may follow the picture.
  EXPECT_EQ(body.substr(body.size() - 7), "</svg>\n");
}

TEST_F(UtcHistory, RangesAndErrors) {
  struct Case {
    const char* target;
    const char* status;
    const char* says;  ///< the body of a 400
  };
  // A missing range is accepted and an unknown parameter is ignored, unlike in the JSON API. The
  // value is decoded before it is compared, %61 being a, but its case counts.
  for (const Case& c : {
           Case{"/history.svg", "200 OK", ""},
           Case{"/history.svg?range=week", "200 OK", ""},
           Case{"/history.svg?x=1&range=year", "200 OK", ""},
           Case{"/history.svg?range=%61ll", "200 OK", ""},
           Case{"/history.svg?range=decade", "400 Bad Request", "range must be day, week, month, year or all\n"},
           Case{"/history.svg?range=Day", "400 Bad Request", "range must be day, week, month, year or all\n"},
           Case{"/history.svg?range=day&range=year", "400 Bad Request", "parameter given twice: \"range\"\n"},
           Case{"/history.svg?range=d%6", "400 Bad Request", "bad percent-encoding in \"d%6\"\n"},
       }) {
    SCOPED_TRACE(c.target);
    const std::string r = AnswerHistoryRequest(c.target, Inputs());
    EXPECT_EQ(r.rfind(std::string("HTTP/1.1 ") + c.status + "\r\n", 0), 0u) << r;
    // An empty text marks the 200 cases, whose body is not compared.
    if (*c.says) {
      EXPECT_EQ(Body(r), c.says);
    }
  }
  HistoryRequestInputs none = Inputs();
  none.path.clear();
  EXPECT_EQ(AnswerHistoryRequest("/history.svg", none).rfind("HTTP/1.1 404", 0), 0u);
  // No database yet: an empty picture.
  HistoryRequestInputs fresh = Inputs();
  fresh.path = dir / "none.sqlite";
  EXPECT_EQ(AnswerHistoryRequest("/history.svg", fresh).rfind("HTTP/1.1 200", 0), 0u);
  // A request only reads, so it must not leave a database behind where there was none. The same
  // path is then filled with plain text for the next case.
  EXPECT_FALSE(std::filesystem::exists(fresh.path));
  // A file that is not ours: the reason, not a picture.
  WriteWholeFile(fresh.path, "this is not an SQLite database, it is a text file of some length.........");
  const std::string r = AnswerHistoryRequest("/history.svg", fresh);
  EXPECT_EQ(r.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u);
  EXPECT_NE(r.find("no SQLite database"), std::string::npos);
  EXPECT_EQ(r.find(fresh.path), std::string::npos) << "no path in an answer to the network: " << r;
}

TEST_F(UtcHistory, TheServerAnswersItWithTheProbesHistory) {
  LiveState<FakeClock> live;
  live.probe.serial = "AB/12";
  WebInputs in = live.Inputs();
  // The lambda holds the fixture's address, so the fixture must outlive each server built from
  // these inputs.
  in.HistoryFile = [this] { return path; };
  HttpServer server(in);
  const std::optional<std::string> r = server.Receive("GET /history.svg?range=month HTTP/1.1\r\n\r\n", "127.0.0.1");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_NE(r->find("AB/12  March 2024"), std::string::npos);
  // Only the first line's path asks for the picture. Each on a new server, which would otherwise
  // answer an unknown address with the last page it made.
  struct Case {
    const char* request;
    const char* answer;  ///< what the answer holds; null: none
  };
  for (const Case& c : {
           Case{"GET / HTTP/1.1\r\n\r\n", "Content-Type: text/html"},
           Case{"GET /?x=/history.svg HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found\r\n"},
           Case{"GET /history.svgx HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found\r\n"},
           Case{"GET /x HTTP/1.1\r\nReferer: http://h/history.svg\r\n\r\n", "HTTP/1.1 404 Not Found\r\n"},
           Case{"POST /history.svg HTTP/1.1\r\n\r\n", nullptr},
       }) {
    SCOPED_TRACE(c.request);
    // The temporary server is gone after this statement; the answer is a string of its own and
    // stays valid.
    const std::optional<std::string> answer = HttpServer(in).Receive(c.request, "127.0.0.1");
    ASSERT_EQ(answer.has_value(), c.answer != nullptr);
    if (answer) {
      EXPECT_NE(answer->find(c.answer), std::string::npos) << answer->substr(0, 200);
    }
  }
}
#endif

TEST(HistoryCsv, IsoTimesPointDecimalsAndAHeader) {
  const std::vector<HistoryRow> rows = {HistoryRow{0, 3600, 1234, 21.456, -3.5, 30, 45.1, 44, 46.999}};
  const std::string csv = HistoryCsv(rows, "a,\"b\"");
  const std::string header = "time,serial,readings,temp_mean,temp_min,temp_max,humi_mean,humi_min,humi_max\r\n";
  EXPECT_EQ(csv.substr(0, header.size()), header);
  // The serial holds a comma and quotes, so it is wrapped in quotes and its own are doubled.
  // Numbers get exactly two decimals: 21.456 becomes 21.46, 46.999 becomes 47.00 and -3.5 becomes
  // -3.50. The time holds no comma, so the first one found ends it.
  const std::string line = csv.substr(header.size());
  // The time is local with its offset: only the part after the offset is fixed here.
  EXPECT_EQ(line.substr(line.find(',')), ",\"a,\"\"b\"\"\",1234,21.46,-3.50,30.00,45.10,44.00,47.00\r\n");
  // Date, T and time to the second fill 19 characters, so index 19 is the sign of the offset. A
  // machine set to UTC must get a sign there too, not a Z.
  EXPECT_EQ(line[4], '-');
  EXPECT_EQ(line[10], 'T');
  EXPECT_TRUE(line[19] == '+' || line[19] == '-');
}

}  // namespace
