/*
 * Checks the JSON API at two levels: the answers AnswerApi builds, and the same answers once
 * HttpServer has recognised the request and added the HTTP headers. Most tests create an
 * ApiFixture, change its members and call Get, which gathers the inputs anew, so a change made
 * between two calls shows in the second answer. Some compare whole bodies byte for byte, which
 * pins key order, rounding and line breaks; others parse the body and look only at values.
 * Parsing, range selection and request matching are also called directly where the body alone
 * would not show enough.
 */
#include "web/api.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "web/api_history.h"
#include "web/http_server.h"
#include "web/request.h"
#include "web/response.h"
#include "web_fixture.h"

namespace {

using json = nlohmann::json;

// One hour in milliseconds. Offsets here are local time minus UTC, so a zone to the east is
// positive.
constexpr int64_t kHourMs = 3600000;

// The fixture's live state with what the API reads, in a zone one hour east of UTC all year.
struct ApiFixture : WebFixture {
  ReadingCounters counters;
  AlarmState alarms;
  ProbeStatus probe_status;
  // Subtracted from local time to get UTC: with this default, 10:14:30 local is 09:14:30Z.
  int64_t offset_ms = kHourMs;

  ApiFixture() {
    sep = ',';  // the page's separator never reaches JSON
    temp = 20;
    humi = 50;
    counters.AnyGoodReading = true;
    // 30.5 seconds ago, which the answers give as an age of 30: the part second is dropped.
    probe_status.since_tick = clock.tick - 30500;
    probe_status.since_time = {2024, 12, 14, 10, 14, 30, 0};
    // The 3 ms leave 3599997 ms between the local and the UTC reading. The offset is still
    // expected as +01:00, while cutting that difference to whole minutes would give +00:59.
    probe_status.since_unix_ms = UtcMsOf(probe_status.since_time) - offset_ms + 3;  // read a moment apart
    chart = ChartState{};
  }
  // Adds to the base inputs pointers into this fixture and a lambda that holds its address, so the
  // fixture must outlive the result and whatever is built from it. The lambda reads offset_ms when
  // it is called, so a later change of the zone reaches inputs that were handed out before.
  WebInputs In() {
    WebInputs in = Inputs();
    in.counters = &counters;
    in.alarms = &alarms;
    in.probe_status = &probe_status;
    in.LocalToUnixMs = [this](const LocalDateTime& dt) { return UtcMsOf(dt) - offset_ms; };
    return in;
  }
  ApiAnswer Get(std::string_view target) { return AnswerApi(target, In()); }
  // Writes one chart record with its extremes set around the means, temperature by 1 and humidity
  // by 2: means of 21.5 and 45.25 give 20.5 to 22.5 and 43.25 to 47.25. The closing time is local.
  void Point(int record, LocalDateTime close, float temp_mean, float humi_mean) {
    chart.ChartStore[record] =
        ChartPoint{temp_mean - 1, temp_mean + 1, humi_mean - 2, humi_mean + 2, temp_mean, humi_mean, ToOleDate(close)};
  }
};

TEST(ApiCurrent, ExactBytesForAReadingAndItsAlarms) {
  ApiFixture f;
  f.settings.AlarmTempEnabled = true;
  f.alarms.TempAlarmActive = true;
  f.alarms.TempAlarmHigh = true;
  f.alarms.HumiAlarmActive = true;  // its alarm is disabled: none
  f.alarms.HumiAlarmLow = true;
  const ApiAnswer a = f.Get("/api/v1/current");
  EXPECT_EQ(a.status, 200);
  // Whole numbers are printed without decimals, others with at most two, and the body ends in a
  // newline.
  EXPECT_EQ(a.body,
            "{\"serial\":\"SN-1/23\",\"name\":\"Lab\",\"time\":\"2024-12-14T10:14:30+01:00\",\"temperature\":20,"
            "\"humidity\":50,\"dew_point\":9.26,\"absolute_humidity\":8.62,\"probe\":\"ok\",\"age\":30,"
            "\"alarms\":{\"temperature\":\"high\",\"humidity\":\"none\"}}\n");

  // The humidity alarm has been active and low since the first part, so enabling it is all that
  // turns its "none" into "low".
  f.settings.AlarmHumiEnabled = true;
  f.probe_status.lost = true;
  f.temp = -10.004f;
  f.humi = 80;
  // Nine and a half hours west, which tests both the sign and the minutes of the offset.
  // since_unix_ms was computed with the old offset, so it has to be set again.
  f.offset_ms = -9 * kHourMs - 30 * 60000;
  f.probe_status.since_unix_ms = UtcMsOf(f.probe_status.since_time) - f.offset_ms;
  const json j = json::parse(f.Get("/api/v1/current").body);
  EXPECT_EQ(j["time"], "2024-12-14T10:14:30-09:30");
  // Equality holds only because -10.004 is rounded to two decimals before it is printed.
  EXPECT_EQ(j["temperature"], -10.0);
  EXPECT_NEAR(j["dew_point"].get<double>(), -12.8, 0.01);
  EXPECT_NEAR(j["absolute_humidity"].get<double>(), 1.89, 0.01);
  EXPECT_EQ(j["probe"], "lost");
  EXPECT_EQ(j["alarms"]["humidity"], "low");
}

TEST(ApiCurrent, NullBeforeTheFirstReadingAndNoDerivedValuesWithoutHumidity) {
  ApiFixture f;
  // temp and humi still hold 20 and 50 from the fixture, so the nulls must follow from this flag
  // and not from the numbers. The keys stay in place, and probe and age are still reported.
  f.counters.AnyGoodReading = false;
  EXPECT_EQ(f.Get("/api/v1/current").body,
            "{\"serial\":\"SN-1/23\",\"name\":\"Lab\",\"time\":null,\"temperature\":null,\"humidity\":null,"
            "\"dew_point\":null,\"absolute_humidity\":null,\"probe\":\"ok\",\"age\":30,"
            "\"alarms\":{\"temperature\":\"none\",\"humidity\":\"none\"}}\n");

  f.counters.AnyGoodReading = true;
  // With a reading but a humidity of zero or less, the derived keys are left out, unlike the nulls
  // above. The humidity itself is passed on as it is; 0 and -0.5 are exact in a float, so plain
  // equality works.
  for (float humi : {0.0f, -0.5f}) {
    f.humi = humi;
    const json j = json::parse(f.Get("/api/v1/current").body);
    EXPECT_EQ(j["humidity"], humi);
    EXPECT_FALSE(j.contains("dew_point")) << humi;
    EXPECT_FALSE(j.contains("absolute_humidity")) << humi;
  }
}

// A script that checks "probe" must not be told "ok" when no probe could be opened.
TEST(ApiCurrent, NoProbeIsNoneNeverOk) {
  ApiFixture f;
  f.counters.AnyGoodReading = false;
  f.probe_status.none = true;
  const json j = json::parse(f.Get("/api/v1/current").body);
  EXPECT_EQ(j["probe"], "none");
  EXPECT_TRUE(j["temperature"].is_null());
}

TEST(ApiCurrent, NamesAreEscapedJsonStrings) {
  ApiFixture f;
  f.settings.ProbeName = "Cellar \"B\"\\\n\xb0";  // the last byte is no UTF-8
  f.probe.serial = "<x>";
  const json j = json::parse(f.Get("/api/v1/current").body);
  // The quotes, the backslash and the line feed survive the round trip. The stray 0xB0 has become
  // EF BF BD, which is U+FFFD in UTF-8; left as it was, it would make the parser throw.
  EXPECT_EQ(j["name"], "Cellar \"B\"\\\n\xef\xbf\xbd");
  EXPECT_EQ(j["serial"], "<x>");
}

TEST(ApiHistory, ExactBytesOldestFirstInUtcWithoutEmptyRecords) {
  ApiFixture f;
  // A higher record index is newer, so listing by rising index gives the oldest point first.
  f.Point(3997, {2024, 12, 14, 9, 0, 0, 0}, 21.5f, 45.25f);
  // The 999 ms are cut off: the answer has 09:00:00Z, not 09:00:01Z. -3.125 is exact in binary and
  // lies halfway between two results, so it shows that halves go away from zero: -3.13, with -4.13
  // and -2.13 as its extremes.
  f.Point(3999, {2024, 12, 14, 10, 0, 0, 999}, -3.125f, 60);  // 3998 stays empty
  // 0.004 rounds to a plain 0, and its humidity minimum of -1.996 to -2.
  f.Point(4000, {2024, 12, 14, 11, 0, 0, 0}, 0, 0.004f);
  const ApiAnswer a = f.Get("/api/v1/history");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body,
            "{\"serial\":\"SN-1/23\",\"source\":\"chart\",\"points\":[\n"
            "{\"time\":\"2024-12-14T08:00:00Z\",\"temperature\":{\"mean\":21.5,\"min\":20.5,\"max\":22.5},"
            "\"humidity\":{\"mean\":45.25,\"min\":43.25,\"max\":47.25}},\n"
            "{\"time\":\"2024-12-14T09:00:00Z\",\"temperature\":{\"mean\":-3.13,\"min\":-4.13,\"max\":-2.13},"
            "\"humidity\":{\"mean\":60,\"min\":58,\"max\":62}},\n"
            "{\"time\":\"2024-12-14T10:00:00Z\",\"temperature\":{\"mean\":0,\"min\":-1,\"max\":1},"
            "\"humidity\":{\"mean\":0,\"min\":-2,\"max\":2}}\n"
            "]}\n");

  // A fresh chart holds only empty records: none is listed, none reads as 0 °C in 1899.
  f.chart = ChartState{};
  // An empty list closes at once, without the line breaks that surround the points of a filled
  // one.
  EXPECT_EQ(f.Get("/api/v1/history").body, "{\"serial\":\"SN-1/23\",\"source\":\"chart\",\"points\":[]}\n");
}

TEST(ApiHistory, RangeEndsBelongToItAndOffsetsAreHonoured) {
  ApiFixture f;
  // Points at 10:00 to 15:00 local, which is 09:00Z to 14:00Z. The mean temperature is the loop
  // index, so the lists expected below name the points themselves.
  for (int h = 0; h < 6; ++h)
    f.Point(3995 + h, {2024, 12, 14, 10 + h, 0, 0, 0}, float(h), 50);
  struct Case {
    const char* query;
    std::vector<double> means;
  };
  // A time with Z or an offset is an instant, one without is local. 10:00Z to 12:00Z is 11:00 to
  // 13:00 local and gives 1, 2 and 3; 10:00-01:00 is 11:00Z, or 12:00 local, and gives 2 alone. A
  // bare date stands for its midnight, and empty parts between ampersands are skipped.
  const Case cases[] = {
      {"", {0, 1, 2, 3, 4, 5}},
      {"?from=2024-12-14T11:00:00%2B01:00", {1, 2, 3, 4, 5}},
      {"?from=2024-12-14T10:00:00Z&to=2024-12-14T12:00:00Z", {1, 2, 3}},
      {"?to=2024-12-14T12:00", {0, 1, 2}},           // local time, as the chart shows it
      {"?from=2024-12-14T12:00:00.001", {3, 4, 5}},  // a fraction counts
      {"?to=2024-12-14T08:59:59Z", {}},
      {"?from=2024-12-14T07:30:00-01:00&to=2024-12-14T07:59:59-01:00", {}},
      {"?from=2024-12-14T10:00:00-01:00&to=2024-12-14T10:00:00-01:00", {2}},  // both ends belong
      {"?&from=2024-12-14&&", {0, 1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    const ApiAnswer a = f.Get(std::string("/api/v1/history") + c.query);
    ASSERT_EQ(a.status, 200) << c.query << a.body;
    std::vector<double> means;
    const json j = json::parse(a.body);
    for (const json& p : j["points"])
      means.push_back(p["temperature"]["mean"]);
    EXPECT_EQ(means, c.means) << c.query;
  }
}

TEST(ApiHistory, PointsAcrossAChangeOfOffsetEachGetTheirOwn) {
  ApiFixture f;
  // Summer time ends at 2024-10-27 03:00 local (+2 before, +1 after).
  const LocalToUnixMsFn zone = [](const LocalDateTime& dt) {
    // Local times before 03:00 on the 27th count as summer. 02:00 thus becomes 00:00Z and 03:00
    // becomes 02:00Z, so these two neighbouring points lie two hours apart in UTC.
    const bool summer = dt.month < 10 || (dt.month == 10 && (dt.day < 27 || (dt.day == 27 && dt.hour < 3)));
    return UtcMsOf(dt) - (summer ? 2 : 1) * kHourMs;
  };
  for (int i = 0; i <= kNewestRecord; ++i) {
    // One point an hour, ending a few days after the change.
    const int64_t local_ms = UtcMsOf({2024, 10, 30, 0, 0, 0, 0}) - int64_t(kNewestRecord - i) * kHourMs;
    f.chart.ChartStore[i] = ChartPoint{1, 1, 1, 1, 1, 1, ToOleDate(UtcDateTimeOf(local_ms))};
  }
  const std::vector<HistoryPoint> points = ListHistoryPoints(f.chart, {}, zone);
  ASSERT_EQ(points.size(), size_t(kNewestRecord + 1));
  // Each point is compared with the zone applied to its own stamp; one offset for the whole chart
  // would put the points on one side of the change an hour out. The division and multiplication by
  // 1000 drop the milliseconds, as the listing does.
  for (const HistoryPoint& p : points)
    EXPECT_EQ(p.unix_ms, zone(FromOleDate(p.point->Stamp)) / 1000 * 1000) << p.unix_ms;
}

TEST(ApiRequests, BadQueriesAre400WithAJsonReason) {
  ApiFixture f;
  // Long enough that echoing it whole would break the size limit checked in the loop.
  const std::string huge(10000, '1');
  struct Case {
    std::string target;
    std::string reason_part;
  };
  // Names are decoded before they are compared, so fr%6Fm is from, and a value is quoted in its
  // decoded form. step is refused without source=store, also when no source is given, since chart
  // is the default. The last target needs its explicit length of 20: a plain C string would end at
  // the zero byte and lose the "=1".
  const Case cases[] = {
      {"/api/v1/history?since=2024-01-01", "unknown parameter: \"since\""},
      {"/api/v1/history?from=2024-01-01&from=2024-01-02", "parameter given twice: \"from\""},
      {"/api/v1/history?from=2024-13-01", "bad date for from"},
      {"/api/v1/history?to=yesterday", "bad date for to"},
      {"/api/v1/history?from=2024-01-02&to=2024-01-01", "from is after to"},
      {"/api/v1/history?from=" + huge, "\"1111111111111111111111111111111111111111...\""},
      {"/api/v1/history?" + huge + "=1", "unknown parameter"},
      {"/api/v1/history?from=2024-01-01%00", "control character"},
      {"/api/v1/history?from=2024-01-01%0a", "control character"},
      {"/api/v1/history?from=%zz", "bad percent-encoding"},
      {"/api/v1/history?from=2024-01-01%2", "bad percent-encoding"},
      {"/api/v1/history?from", "parameter without a value"},
      {"/api/v1/history?fr%6Fm=2024-01-01%2B", "bad date for from: \"2024-01-01+\""},
      {"/api/v1/history?step=hour", "step needs source=store"},
      {"/api/v1/history?source=chart&step=day", "step needs source=store"},
      {"/api/v1/history.csv?step=minute", "step needs source=store"},
      {"/api/v1/history?source=Store", "bad source: \"Store\" (known: chart, store)"},
      {"/api/v1/history?source=", "bad source: \"\""},
      {"/api/v1/history?source=store&step=week", "bad step: \"week\" (known: minute, hour, day)"},
      {"/api/v1/history?source=store&step=hours", "bad step"},
      {"/api/v1/history?source=store&step=hour&step=day", "parameter given twice: \"step\""},
      {"/api/v1/history?source=store&source=chart", "parameter given twice: \"source\""},
      {"/api/v1/history.csv?from=2024-01-02&to=2024-01-01&source=store", "from is after to"},
      {"/api/v1/current?x=1", "unknown parameter: \"x\""},
      {std::string("/api/v1/current?x\0=1", 20), "control character"},
  };
  for (const Case& c : cases) {
    const ApiAnswer a = f.Get(c.target);
    EXPECT_EQ(a.status, 400) << c.target.substr(0, 60);
    const json j = json::parse(a.body);  // throws on anything but JSON
    // Checked first because get<std::string> throws on a value that is not a string.
    ASSERT_TRUE(j["error"].is_string()) << a.body;
    EXPECT_NE(j["error"].get<std::string>().find(c.reason_part), std::string::npos) << a.body;
    EXPECT_LT(a.body.size(), 200u);  // a huge value is never echoed whole
  }
}

TEST(ApiRequests, SourceAndStepCombinations) {
  struct Case {
    const char* query;
    HistorySource source;
    std::optional<HistoryStep> step;
  };
  // Parameters may come in either order, and their values are decoded before matching: %6F is o
  // and %64 is d.
  const Case cases[] = {
      {"", HistorySource::Chart, std::nullopt},
      {"source=chart", HistorySource::Chart, std::nullopt},
      {"source=store", HistorySource::Store, std::nullopt},
      {"source=store&step=minute", HistorySource::Store, HistoryStep::Minute},
      {"step=hour&source=store", HistorySource::Store, HistoryStep::Hour},
      {"from=2024-01-01&step=day&source=store&to=2024-02-01", HistorySource::Store, HistoryStep::Day},
      {"source=st%6Fre&step=%64ay", HistorySource::Store, HistoryStep::Day},
  };
  const LocalToUnixMsFn utc = [](const LocalDateTime& dt) { return UtcMsOf(dt); };
  for (const Case& c : cases) {
    // Starts non-empty to show that a successful parse clears it, so that an empty error is enough
    // to tell success.
    std::string error = "stale";
    const HistoryQuery q = ParseHistoryQuery(c.query, utc, &error);
    EXPECT_EQ(error, "") << c.query;
    EXPECT_EQ(q.source, c.source) << c.query;
    // With source=store and no step, the step stays unset: the parser fills in no default of its
    // own.
    EXPECT_EQ(q.step, c.step) << c.query;
  }
  // The chart is answered as it was before the parameters came.
  ApiFixture f;
  f.Point(4000, {2024, 12, 14, 11, 0, 0, 0}, 21, 45);
  EXPECT_EQ(f.Get("/api/v1/history?source=chart").body, f.Get("/api/v1/history").body);
}

TEST(ApiRequests, UnknownAddressesAre404AndOnlyTheApiPrefixIsTheApi) {
  ApiFixture f;
  // A path has to match whole and in its exact case, so a capital letter, a trailing slash or
  // another version number is enough to miss.
  for (const char* target : {"/api/", "/api/v1", "/api/v1/Current", "/api/v2/current", "/api/v1/current/"}) {
    const ApiAnswer a = f.Get(target);
    EXPECT_EQ(a.status, 404) << target;
    EXPECT_NE(json::parse(a.body)["error"].get<std::string>().find("no such address"), std::string::npos);
  }
  const std::pair<const char*, const char*> requests[] = {
      {"GET /api/v1/current HTTP/1.1\r\nHost: x\r\n\r\n", "/api/v1/current"},
      {"GET /api/v1/history?from=2024-01-01 HTTP/1.0", "/api/v1/history?from=2024-01-01"},
      {"get /api/v1/current HTTP/1.1", ""},  // methods and paths are case-sensitive here
      {"GET /API/v1/current HTTP/1.1", ""},
      {"POST /api/v1/current HTTP/1.1", ""},
      {"GET /api/v1/current", ""},
      {"GET /x HTTP/1.1\r\nGET /api/v1/current HTTP/1.1", ""},  // only the first line counts
  };
  // api holds the target together with its query, and is empty when the request is not for the
  // API. The request line must name an HTTP version, but its line end may be missing.
  for (const auto& [data, target] : requests)
    EXPECT_EQ(MatchRequest(data).api, target) << data;
}

TEST(ApiRequests, TheServerFramesAnswersAsJson) {
  ApiFixture f;
  // The server's inputs point into f, so f is declared first and is destroyed last.
  HttpServer server(f.In());
  const std::optional<std::string> ok = server.Receive("GET /api/v1/current HTTP/1.1\r\n\r\n", "127.0.0.1");
  ASSERT_TRUE(ok);
  // Built apart from the server's answer and still expected to be identical, which works because
  // neither the clock nor the state changes in between.
  const std::string body = CurrentJson(f.In());
  EXPECT_EQ(*ok, "HTTP/1.1 200 OK\r\nServer: Tavrel readout by Quarvenn\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\nContent-Type: application/json\r\n\r\n" + body);
  const std::optional<std::string> bad = server.Receive("GET /api/v1/history?to=x HTTP/1.1\r\n\r\n", "127.0.0.1");
  ASSERT_TRUE(bad);
  // rfind with position 0 can match only at the very start, so this tests a prefix.
  EXPECT_EQ(bad->rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << *bad;
  const std::optional<std::string> missing = server.Receive("GET /api/nothing HTTP/1.1\r\n\r\n", "127.0.0.1");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u);
  EXPECT_NE(missing->find("Content-Type: application/json\r\n\r\n{\"error\":"), std::string::npos);
  // The query is the API's even where it looks like the page's or the table's address.
  const std::optional<std::string> slash = server.Receive("GET /api/v1/current?x=/ HTTP/1.1\r\n\r\n", "127.0.0.1");
  // This request contains "/ HTTP", which the page test looks for, and the next one "TABLE.TXT
  // HTTP", which the table test looks for. Both must still be refused as API queries.
  ASSERT_TRUE(slash);
  EXPECT_EQ(slash->rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u);
  const std::optional<std::string> table = server.Receive("GET /api/v1/history?to=TABLE.TXT HTTP/1.1", "127.0.0.1");
  ASSERT_TRUE(table);
  EXPECT_NE(table->find("{\"error\":\"bad date for to: \\\"TABLE.TXT\\\""), std::string::npos) << *table;
  // An API answer is no page: the next unknown request still has nothing to repeat.
  EXPECT_EQ(server.Receive("GET /favicon.ico HTTP/1.1\r\n\r\n", "127.0.0.1"), NotFoundResponse());
}

}  // namespace
