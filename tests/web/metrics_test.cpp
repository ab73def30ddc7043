/*
 * Checks the metrics text that AppendMetricsText builds from a WebInputs, and how HttpServer
 * recognises and answers a request for it. MetricsFixture adds counters, alarms and probe status
 * to the shared live state; a test changes these fields first and then calls Text(), which builds
 * a new text from their current values. Most checks search that text for a sample line, while one
 * compares it whole. The request tests give the same inputs to an HttpServer and compare what
 * Receive returns with text built directly.
 */
#include "web/metrics.h"

#include <gtest/gtest.h>

#include <limits>

#include "web/http_server.h"
#include "web/request.h"
#include "web_fixture.h"

namespace {

// The fixture's live state with the counters and alarms /metrics reads.
struct MetricsFixture : WebFixture {
  ReadingCounters counters;
  AlarmState alarms;
  ProbeStatus probe_status;
  // The result points into this fixture, so the fixture must outlive it and every server built
  // from it. The tests therefore declare the fixture before the server.
  WebInputs WithMetrics() {
    WebInputs in = Inputs();
    in.counters = &counters;
    in.alarms = &alarms;
    in.probe_status = &probe_status;
    return in;
  }
  // AppendMetricsText appends, so each call starts from an empty string. A test can change a field
  // and call this again to see only the new state.
  std::string Text() {
    std::string out;
    AppendMetricsText(out, WithMetrics());
    return out;
  }
};

// Compares the whole text, which also fixes the order of the metrics. The negative humidity is
// still reported, but no dew point or absolute humidity follows it.
TEST(Metrics, ExactTextWithReadingsAndOneEnabledAlarm) {
  MetricsFixture f;
  f.sep = ',';  // the page's separator never reaches the metrics
  f.temp = 21.3f;
  f.humi = -0.5f;
  // Twelve readings, one of them failed. The time is in milliseconds and comes out in seconds with
  // the fraction kept: 1710411300045 becomes 1710411300.045.
  f.counters = {12, 1, true, 1710411300045};
  f.settings.AlarmTempEnabled = true;
  f.settings.AlarmTempHigh = 30.5f;
  f.settings.AlarmTempLow = -10;
  f.settings.AlarmHumiHigh = 70;  // disabled: no threshold, no active state
  f.alarms.TempAlarmActive = true;
  f.alarms.TempAlarmHigh = true;
  // The humidity alarm is flagged as active and low but is not enabled in the settings, so both of
  // its samples must read 0.
  f.alarms.HumiAlarmActive = true;
  f.alarms.HumiAlarmLow = true;
  EXPECT_EQ(
      f.Text(),
      "# HELP tavrel_temperature_celsius Last good calibrated temperature.\n"
      "# TYPE tavrel_temperature_celsius gauge\n"
      "tavrel_temperature_celsius{serial=\"SN-1/23\"} 21.3\n"
      "# HELP tavrel_humidity_percent Last good calibrated relative humidity.\n"
      "# TYPE tavrel_humidity_percent gauge\n"
      "tavrel_humidity_percent{serial=\"SN-1/23\"} -0.5\n"
      "# HELP tavrel_last_reading_timestamp_seconds Unix time of the last good reading, 0 before the "
      "first.\n"
      "# TYPE tavrel_last_reading_timestamp_seconds gauge\n"
      "tavrel_last_reading_timestamp_seconds{serial=\"SN-1/23\"} 1710411300.045\n"
      "# HELP tavrel_probe_up 1 while the probe answers, 0 once it is lost (ProbeLostSeconds) or when none could be "
      "opened.\n"
      "# TYPE tavrel_probe_up gauge\n"
      "tavrel_probe_up{serial=\"SN-1/23\"} 1\n"
      "# HELP tavrel_readings_total Probe readings since start, failed ones included.\n"
      "# TYPE tavrel_readings_total counter\n"
      "tavrel_readings_total{serial=\"SN-1/23\"} 12\n"
      "# HELP tavrel_reading_errors_total Failed probe readings since start.\n"
      "# TYPE tavrel_reading_errors_total counter\n"
      "tavrel_reading_errors_total{serial=\"SN-1/23\"} 1\n"
      "# HELP tavrel_alarm_active 1 while the alarm is on.\n"
      "# TYPE tavrel_alarm_active gauge\n"
      "tavrel_alarm_active{serial=\"SN-1/23\",quantity=\"temperature\",limit=\"high\"} 1\n"
      "tavrel_alarm_active{serial=\"SN-1/23\",quantity=\"temperature\",limit=\"low\"} 0\n"
      "tavrel_alarm_active{serial=\"SN-1/23\",quantity=\"humidity\",limit=\"high\"} 0\n"
      "tavrel_alarm_active{serial=\"SN-1/23\",quantity=\"humidity\",limit=\"low\"} 0\n"
      "# HELP tavrel_alarm_threshold Threshold of an enabled alarm.\n"
      "# TYPE tavrel_alarm_threshold gauge\n"
      "tavrel_alarm_threshold{serial=\"SN-1/23\",quantity=\"temperature\",limit=\"high\"} 30.5\n"
      "tavrel_alarm_threshold{serial=\"SN-1/23\",quantity=\"temperature\",limit=\"low\"} -10\n"
      "# HELP tavrel_chart_points Chart points held.\n"
      "# TYPE tavrel_chart_points gauge\n"
      "tavrel_chart_points{serial=\"SN-1/23\"} 3\n"
      "# HELP tavrel_build_info The program's version.\n"
      "# TYPE tavrel_build_info gauge\n"
      "tavrel_build_info{serial=\"SN-1/23\",version=\"" +
          std::string(kTavrelVersion) + "\"} 1\n");
}

// A probe that never answered must still show up as stale: the reading time is there, at 0.
TEST(Metrics, BeforeTheFirstGoodReadingValuesAreAbsentAndTheTimeIsZero) {
  MetricsFixture f;
  // Three readings, all failed: the counters still report them, while the third member,
  // AnyGoodReading, is false and holds the values back.
  f.counters = {3, 3, false, 0};
  f.probe_status.lost = true;
  const std::string text = f.Text();
  // The bare name would also match the HELP and TYPE lines, so these checks prove that the whole
  // metric is absent and not just its sample.
  EXPECT_EQ(text.find("tavrel_temperature_celsius"), std::string::npos);
  EXPECT_EQ(text.find("tavrel_humidity_percent"), std::string::npos);
  EXPECT_EQ(text.find("tavrel_dew_point_celsius"), std::string::npos);
  EXPECT_EQ(text.find("tavrel_absolute_humidity"), std::string::npos);
  // The line ends on both sides pin the complete line: the sample starts a line, and nothing
  // follows the 0.
  EXPECT_NE(text.find("\ntavrel_last_reading_timestamp_seconds{serial=\"SN-1/23\"} 0\n"), std::string::npos);
  EXPECT_NE(text.find("\ntavrel_probe_up{serial=\"SN-1/23\"} 0\n"), std::string::npos);
  EXPECT_EQ(text.find("tavrel_alarm_threshold"), std::string::npos);
  EXPECT_NE(text.find("\ntavrel_reading_errors_total{serial=\"SN-1/23\"} 3\n"), std::string::npos);
  // The fixture's PublishedTemp is not 0, but nothing was published yet: it must not show.
  EXPECT_EQ(text.find("21.5"), std::string::npos);
}

TEST(Metrics, NoProbeIsDown) {
  MetricsFixture f;
  f.counters = {0, 0, false, 0};
  // Having no probe is enough to report 0; the lost flag stays unset here.
  f.probe_status.none = true;
  EXPECT_NE(f.Text().find("\ntavrel_probe_up{serial=\"SN-1/23\"} 0\n"), std::string::npos);
}

TEST(Metrics, DewPointAndAbsoluteHumidityFollowTheHumidity) {
  MetricsFixture f;
  f.sep = ',';
  f.counters = {1, 0, true, 1710411300000};
  f.temp = 20;
  f.humi = 50;
  const std::string text = f.Text();
  // One search string spans three metrics, so it also proves that the two derived ones come
  // directly after the humidity. At 20 degrees and 50 percent they are 9.26 and 8.62, with a point
  // although the separator is a comma.
  EXPECT_NE(text.find("tavrel_humidity_percent{serial=\"SN-1/23\"} 50\n"
                      "# HELP tavrel_dew_point_celsius Dew point of the last good reading.\n"
                      "# TYPE tavrel_dew_point_celsius gauge\n"
                      "tavrel_dew_point_celsius{serial=\"SN-1/23\"} 9.26\n"
                      "# HELP tavrel_absolute_humidity_grams_per_cubic_meter Water vapour in the air of the last good "
                      "reading, grams per cubic metre.\n"
                      "# TYPE tavrel_absolute_humidity_grams_per_cubic_meter gauge\n"
                      "tavrel_absolute_humidity_grams_per_cubic_meter{serial=\"SN-1/23\"} 8.62\n"),
            std::string::npos)
      << text;
  // A humidity of 0 or less has no dew point, so both derived metrics must disappear instead of
  // showing a meaningless number.
  for (float humi : {0.0f, -2.0f}) {
    f.humi = humi;
    EXPECT_EQ(f.Text().find("tavrel_dew_point_celsius"), std::string::npos) << humi;
    EXPECT_EQ(f.Text().find("tavrel_absolute_humidity"), std::string::npos) << humi;
  }
}

TEST(Metrics, WithoutCountersNothingWasReadAndNoAlarmIsOn) {
  WebFixture f;
  std::string text;
  // Plain Inputs() is used here, without the three pointers WithMetrics() sets. The reading total
  // is then 0, and the probe counts as up because nothing says it is lost or missing.
  AppendMetricsText(text, f.Inputs());
  EXPECT_NE(text.find("\ntavrel_readings_total{serial=\"SN-1/23\"} 0\n"), std::string::npos);
  EXPECT_NE(text.find("\ntavrel_probe_up{serial=\"SN-1/23\"} 1\n"), std::string::npos);
  EXPECT_EQ(text.find("} 1\ntavrel_alarm"), std::string::npos);
}

TEST(Metrics, NumbersTheFormatSpellsItsOwnWay) {
  struct Case {
    float value;
    const char* text;
  };
  // Finite values use the short decimal form of the float: 23.456f must not appear with the extra
  // digits it gains when widened to double. A very small value switches to an exponent of two
  // digits.
  const Case cases[] = {
      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {std::numeric_limits<float>::infinity(), "+Inf"},
      {-std::numeric_limits<float>::infinity(), "-Inf"},
      {23.456f, "23.456"},
      {0.0f, "0"},
      {1e-7f, "1e-07"},
  };
  for (const Case& c : cases) {
    MetricsFixture f;
    f.temp = c.value;
    // Without a good reading the temperature would be left out, and no case could match.
    f.counters.AnyGoodReading = true;
    EXPECT_NE(f.Text().find(std::string("tavrel_temperature_celsius{serial=\"SN-1/23\"} ") + c.text + "\n"),
              std::string::npos)
        << c.text;
  }
}

TEST(Metrics, ChartPointsCountTheValidPoints) {
  // ChartDepth is the index of the last valid point, so the count is one more: -1 gives 0 and 0
  // gives 1. The count stops at 4001, the points up to ChartStore[4000]. The largest int32_t is
  // included because adding 1 to it in 32 bits would overflow.
  const std::pair<int32_t, const char*> cases[] = {
      {-1, "0"}, {0, "1"}, {4000, "4001"}, {4001, "4001"}, {std::numeric_limits<int32_t>::max(), "4001"}};
  for (const auto& [depth, held] : cases) {
    MetricsFixture f;
    f.chart.ChartDepth = depth;
    EXPECT_NE(f.Text().find(std::string("tavrel_chart_points{serial=\"SN-1/23\"} ") + held + "\n"), std::string::npos)
        << depth;
  }
}

TEST(Metrics, LabelValuesStayOneEscapedValue) {
  struct Case {
    std::string serial;
    std::string label;
  };
  // The raw strings hold the expected backslashes literally, so a line end in the serial must
  // become a backslash and an n. Each byte that is not valid UTF-8 becomes one U+FFFD: the lone B0
  // gives one, the cut-off E2 82 gives two.
  const Case cases[] = {
      {"A\"B", R"("A\"B")"},
      {"C:\\probe\\1", R"("C:\\probe\\1")"},
      {"line\nbreak", R"("line\nbreak")"},
      {"\\\"\n", R"("\\\"\n")"},
      {"21\xC2\xB0", "\"21\xC2\xB0\""},                                  // UTF-8 stays as it is
      {"x\xB0y\xE2\x82", "\"x\xEF\xBF\xBDy\xEF\xBF\xBD\xEF\xBF\xBD\""},  // stray bytes do not
      {"", "\"\""},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendLabelValue(out, c.serial);
    EXPECT_EQ(out, c.label) << c.serial;

    MetricsFixture f;
    f.probe.serial = c.serial;
    const std::string text = f.Text();
    // Every sample is still one line that starts with a metric name.
    size_t start = 0;
    // An unescaped line end in the serial would leave a line starting with "break", which has
    // neither allowed prefix.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string line = text.substr(start, end - start);
      EXPECT_TRUE(line.starts_with("# ") || line.starts_with("tavrel_")) << line;
      if (line.starts_with("tavrel_")) {
        EXPECT_NE(line.find("{serial=" + c.label), std::string::npos) << line;
      }
    }
  }
}

TEST(MetricsRequest, AnsweredWithTheFormatsContentTypeAndLeavesTheLastResponse) {
  MetricsFixture f;
  HttpServer server(f.WithMetrics());
  std::string body;
  AppendMetricsText(body, f.WithMetrics());
  // The length counts the bytes of the body, and the body must equal the text built directly from
  // the same inputs.
  const std::string metrics =
      "HTTP/1.1 200 OK\r\nServer: Tavrel readout by Quarvenn\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\nContent-Type: text/plain; version=0.0.4; charset=utf-8\r\n\r\n" + body;
  EXPECT_EQ(server.Receive("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n", "127.0.0.1"), metrics);
  // Nothing was built before: an unknown GET still gets the 404.
  EXPECT_EQ(server.Receive("GET /favicon.ico HTTP/1.1", "127.0.0.1"), NotFoundResponse());

  // The page is requested first so that there is a last response for the metrics request to leave
  // alone.
  auto page = server.Receive("GET / HTTP/1.1", "127.0.0.1");
  ASSERT_TRUE(page);
  // Letter case, text before the method and bytes after the version do not matter to the match.
  EXPECT_EQ(server.Receive("xx get /Metrics http/1.0 junk\x01\xff", "127.0.0.1"), metrics);
  EXPECT_EQ(server.ResponseText(), *page);
  // An unknown GET now repeats the last response. It must be the page, not the metrics sent in
  // between.
  EXPECT_EQ(server.Receive("GET /favicon.ico HTTP/1.1", "127.0.0.1"), page);
}

TEST(MetricsRequest, PageAndTableRulesComeFirst) {
  struct Case {
    std::string data;
    RequestMatch want;
  };
  // The flags are get, page, table and metrics, in that order. The path only has to end in
  // /metrics before the space, so /a/metrics matches and /metricsx does not.
  const Case cases[] = {
      {"GET /metrics HTTP/1.1", {true, false, false, true}},
      {"get /METRICS http/1.0", {true, false, false, true}},
      {"GET /metrics/ HTTP/1.1", {true, true, false, false}},  // a page request by the old rule
      {"GET /metricsx HTTP/1.1", {true, false, false, false}},
      {"GET /a/metrics HTTP/1.1", {true, false, false, true}},
      {"HEAD /metrics HTTP/1.1", {false, false, false, false}},
      {"/metrics HTTP/1.1", {false, false, false, false}},  // the split-off second half of a request
      {"GET /met", {true, false, false, false}},            // its first half
  };
  for (const Case& c : cases) {
    const RequestMatch m = MatchRequest(c.data);
    EXPECT_EQ(m.get, c.want.get) << c.data;
    EXPECT_EQ(m.page, c.want.page) << c.data;
    EXPECT_EQ(m.table, c.want.table) << c.data;
    EXPECT_EQ(m.metrics, c.want.metrics) << c.data;
  }

  MetricsFixture f;
  HttpServer server(f.WithMetrics());
  // This request fits both the table and the metrics, and the table wins. The next one fits the
  // page as well, and the page wins.
  auto table = server.Receive("GET /metrics HTTP/1.1 TABLE.TXT HTTP", "127.0.0.1");
  ASSERT_TRUE(table);
  EXPECT_TRUE(table->starts_with(FrameResponse(ResponseKind::Table, server.PageText())));
  auto page = server.Receive("GET /metrics HTTP/1.1 / HTTP", "127.0.0.1");
  ASSERT_TRUE(page);
  EXPECT_NE(page->find("Content-Type: " + kPageContentType + "\r\n"), std::string::npos);
  // Without a GET there is no answer at all, even though a page was built before.
  EXPECT_EQ(server.Receive("/metrics HTTP/1.1", "127.0.0.1"), std::nullopt);
}

TEST(MetricsRequest, OnlyTheFirstReadOfAnOversizeRequestCounts) {
  MetricsFixture f;
  HttpServer server(f.WithMetrics());
  // The filler alone is kMaxRequestBytes long, so the second GET lies beyond the limit and must be
  // ignored. Only /x counts, and with nothing built yet it gets the 404.
  std::string data = "GET /x HTTP/1.1\r\nX: " + std::string(kMaxRequestBytes, 'a') + "\r\nGET /metrics HTTP/1.1";
  EXPECT_EQ(server.Receive(data, "127.0.0.1"), NotFoundResponse());
  // Here the metrics request is at the front, within the limit, so it is answered although the
  // whole data is too long.
  data = "GET /metrics HTTP/1.1\r\nX: " + std::string(kMaxRequestBytes, 'a');
  auto got = server.Receive(data, "127.0.0.1");
  ASSERT_TRUE(got);
  EXPECT_NE(got->find("version=0.0.4"), std::string::npos);
  // The stamp comes from the fixture's clock: 2024-12-14 10:15:00 is written as 241214101500.
  EXPECT_EQ(server.Log().Lines().back(), "241214101500 Request 127.0.0.1:0");
}

}  // namespace
