// The history API answered from the database: minutes, hours and local days as JSON and CSV, the
// range's ends, the row cap, and files that cannot be read.
#include "web/api_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

#include "storage/history_store.h"
#include "support/test_support.h"
#include "web/api.h"
#include "web/http_server.h"
#include "web_fixture.h"

namespace {

using json = nlohmann::json;

// UTC seconds of a UTC date and time.
int64_t Utc(int year, int month, int day, int hour = 0, int minute = 0) {
  return UtcMsOf(LocalDateTime{year, month, day, hour, minute, 0, 0}) / 1000;
}

HistoryMinute Minute(const std::string& serial, int64_t at, int32_t count, float temp, float temp_min, float temp_max,
                     float humi, float humi_min, float humi_max) {
  return HistoryMinute{serial, at, count, temp, temp_min, temp_max, humi, humi_min, humi_max};
}

// The fixture's live state with a history database beside it.
struct StoreFixture : WebFixture {
  std::string path = dir / "Tavrel-history.sqlite";

  WebInputs In() {
    WebInputs in = Inputs();
    in.HistoryFile = [this] { return path; };
    return in;
  }
  ApiAnswer Get(const std::string& target) { return AnswerApi(target, In()); }
  void Write(const std::vector<HistoryMinute>& minutes) {
    HistoryDb db;
    ASSERT_TRUE(db.Open(path, true).ok());
    ASSERT_TRUE(db.Write(minutes).ok());
  }
  // Two minutes in the 08:00 hour, one at 09:30, and another probe's minute.
  void WriteTwoHours() {
    const int64_t eight = Utc(2024, 12, 14, 8);
    Write({Minute("SN-1/23", eight, 10, 20, 19, 21, 40, 39, 41),
           Minute("SN-1/23", eight + 60, 30, 24, 23.5f, 26, 50, 48, 52),
           Minute("SN-1/23", eight + 90 * 60, 5, -1.25f, -2, 0, 60, 59, 61),
           Minute("OTHER", eight, 7, 99, 99, 99, 99, 99, 99)});
  }
};

std::vector<std::string> Times(const std::string& body) {
  std::vector<std::string> out;
  const json j = json::parse(body);
  for (const json& p : j["points"])
    out.push_back(p["time"]);
  return out;
}

TEST(ApiStore, ExactJsonOfMinutesAndHours) {
  StoreFixture f;
  f.WriteTwoHours();
  const ApiAnswer minutes = f.Get("/api/v1/history?source=store&step=minute");
  EXPECT_EQ(minutes.status, 200);
  EXPECT_EQ(minutes.body,
            "{\"serial\":\"SN-1/23\",\"source\":\"store\",\"step\":\"minute\",\"points\":[\n"
            "{\"time\":\"2024-12-14T08:00:00Z\",\"count\":10,\"temperature\":{\"mean\":20,\"min\":19,\"max\":21},"
            "\"humidity\":{\"mean\":40,\"min\":39,\"max\":41}},\n"
            "{\"time\":\"2024-12-14T08:01:00Z\",\"count\":30,\"temperature\":{\"mean\":24,\"min\":23.5,\"max\":26},"
            "\"humidity\":{\"mean\":50,\"min\":48,\"max\":52}},\n"
            "{\"time\":\"2024-12-14T09:30:00Z\",\"count\":5,\"temperature\":{\"mean\":-1.25,\"min\":-2,\"max\":0},"
            "\"humidity\":{\"mean\":60,\"min\":59,\"max\":61}}\n"
            "]}\n");
  // Hours are the default step; their means are weighted by the readings.
  const ApiAnswer hours = f.Get("/api/v1/history?source=store");
  EXPECT_EQ(hours.body,
            "{\"serial\":\"SN-1/23\",\"source\":\"store\",\"step\":\"hour\",\"points\":[\n"
            "{\"time\":\"2024-12-14T08:00:00Z\",\"count\":40,\"temperature\":{\"mean\":23,\"min\":19,\"max\":26},"
            "\"humidity\":{\"mean\":47.5,\"min\":39,\"max\":52}},\n"
            "{\"time\":\"2024-12-14T09:00:00Z\",\"count\":5,\"temperature\":{\"mean\":-1.25,\"min\":-2,\"max\":0},"
            "\"humidity\":{\"mean\":60,\"min\":59,\"max\":61}}\n"
            "]}\n");
  EXPECT_EQ(f.Get("/api/v1/history?source=store&step=hour").body, hours.body);
}

TEST(ApiStore, RangeEndsMatchEachRowsStart) {
  StoreFixture f;
  f.WriteTwoHours();
  struct Case {
    const char* query;
    std::vector<std::string> times;
  };
  const Case cases[] = {
      {"step=minute&from=2024-12-14T08:01:00Z", {"2024-12-14T08:01:00Z", "2024-12-14T09:30:00Z"}},
      {"step=minute&from=2024-12-14T08:00:00.001Z&to=2024-12-14T09:30:00Z",
       {"2024-12-14T08:01:00Z", "2024-12-14T09:30:00Z"}},
      {"step=minute&to=2024-12-14T08:00:59.999Z", {"2024-12-14T08:00:00Z"}},
      {"step=minute&from=2024-12-14T09:00:00%2B01:00&to=2024-12-14T09:01:00%2B01:00",
       {"2024-12-14T08:00:00Z", "2024-12-14T08:01:00Z"}},
      {"step=hour&from=2024-12-14T08:30:00Z", {"2024-12-14T09:00:00Z"}},  // an hour is listed by its start
      {"step=hour&from=2024-12-14T09:00:00Z&to=2024-12-14T09:00:00Z", {"2024-12-14T09:00:00Z"}},
      {"step=hour&from=2020-01-01T00:00:00Z&to=2024-12-14T07:59:59Z", {}},
      {"step=minute&from=2030-01-01T00:00:00Z", {}},
  };
  for (const Case& c : cases) {
    const ApiAnswer a = f.Get(std::string("/api/v1/history?source=store&") + c.query);
    ASSERT_EQ(a.status, 200) << c.query << a.body;
    EXPECT_EQ(Times(a.body), c.times) << c.query << a.body;
  }
}

TEST(ApiStore, CsvOfTheStoreAndOfTheChartInUtc) {
  StoreFixture f;
  f.WriteTwoHours();
  const std::string header = "time,serial,readings,temp_mean,temp_min,temp_max,humi_mean,humi_min,humi_max\r\n";
  const ApiAnswer hours = f.Get("/api/v1/history.csv?source=store");
  EXPECT_EQ(hours.status, 200);
  EXPECT_TRUE(hours.csv);
  EXPECT_EQ(hours.body, header +
                            "2024-12-14T08:00:00Z,SN-1/23,40,23.00,19.00,26.00,47.50,39.00,52.00\r\n"
                            "2024-12-14T09:00:00Z,SN-1/23,5,-1.25,-2.00,0.00,60.00,59.00,61.00\r\n");
  EXPECT_EQ(f.Get("/api/v1/history.csv?source=store&step=minute&from=2024-12-14T09:00:00Z").body,
            header + "2024-12-14T09:30:00Z,SN-1/23,5,-1.25,-2.00,0.00,60.00,59.00,61.00\r\n");
  // The chart keeps no readings count: that field stays empty. The fixture's zone is UTC.
  f.chart = ChartState{};
  f.chart.ChartStore[4000] =
      ChartPoint{29.0f, 31.0f, 59.0f, 61.0f, 30.0f, 60.5f, ToOleDate({2024, 12, 14, 10, 15, 0, 0})};
  WebInputs in = f.In();
  in.LocalToUnixMs = [](const LocalDateTime& dt) { return UtcMsOf(dt); };
  EXPECT_EQ(AnswerApi("/api/v1/history.csv", in).body,
            header + "2024-12-14T10:15:00Z,SN-1/23,,30.00,29.00,31.00,60.50,59.00,61.00\r\n");

  HttpServer server(in);
  const std::optional<std::string> r = server.Receive("GET /api/v1/history.csv?source=store HTTP/1.1\r\n\r\n", "x");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "HTTP/1.1 200 OK\r\nServer: Tavrel readout by Quarvenn\r\nContent-Length: " +
                    std::to_string(hours.body.size()) + "\r\nContent-Type: text/csv; charset=utf-8\r\n\r\n" +
                    hours.body);
  // A refused CSV request is answered in JSON like the rest of the API.
  const std::optional<std::string> bad = server.Receive("GET /api/v1/history.csv?step=day HTTP/1.1\r\n\r\n", "x");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u);
  EXPECT_NE(bad->find("application/json\r\n\r\n{\"error\":\"step needs source=store"), std::string::npos) << *bad;
}

// The limits count what an answer lists: a week of minutes with both its ends, 420 days of hours,
// ten years of days.
TEST(ApiStore, AtMostAWeekOfMinutesAndTenYearsOfDaysAreReadForOneAnswer) {
  StoreFixture f;
  const int64_t start = Utc(2024, 12, 1);
  f.Write({Minute("SN-1/23", Utc(2022, 1, 1), 1, 19, 19, 19, 50, 50, 50),
           Minute("SN-1/23", start, 1, 20, 20, 20, 50, 50, 50),
           Minute("SN-1/23", start + 9 * 86400, 1, 21, 21, 21, 50, 50, 50)});
  struct Case {
    std::string query;
    int status;
    const char* reason;
  };
  const Case cases[] = {
      {"step=minute", 400, "at most 10081 (a week with both its ends)"},  // an open range reaches over all stored
      {"step=minute&from=2024-12-01T00:00:00Z&to=2024-12-08T00:00:00Z", 200, ""},  // a week, both ends: 10081
      {"step=minute&from=2024-12-01T00:00:00Z&to=2024-12-08T00:01:00Z", 400, "narrow the range or use step=hour"},
      {"step=minute&from=2024-12-09T12:00:00Z", 200, ""},  // stored hours bound the open end
      {"step=hour", 400, "at most 10081 (420 days) are read for one answer; narrow the range or use step=day"},
      {"step=hour&from=2024-01-01T00:00:00Z&to=2030-01-01T00:00:00Z", 200, ""},  // cut to what is stored
      {"step=day", 200, ""},                                                     // three years of days
  };
  for (const Case& c : cases) {
    const ApiAnswer a = f.Get("/api/v1/history?source=store&" + c.query);
    EXPECT_EQ(a.status, c.status) << c.query << a.body;
    if (c.status != 200) {
      EXPECT_NE(json::parse(a.body)["error"].get<std::string>().find(c.reason), std::string::npos) << a.body;
    }
  }
  EXPECT_EQ(
      Times(f.Get("/api/v1/history?source=store&step=minute&from=2024-12-01T00:00:00Z&to=2024-12-08T00:00:00Z").body),
      std::vector<std::string>{"2024-12-01T00:00:00Z"});
  EXPECT_EQ(Times(f.Get("/api/v1/history?source=store&step=day").body).size(), 3u);

  StoreFixture eleven_years;
  eleven_years.Write({Minute("SN-1/23", Utc(2020, 1, 1), 1, 19, 19, 19, 50, 50, 50),
                      Minute("SN-1/23", Utc(2031, 1, 1), 1, 20, 20, 20, 50, 50, 50)});
  const ApiAnswer all = eleven_years.Get("/api/v1/history?source=store&step=day");
  EXPECT_EQ(all.status, 400);
  EXPECT_NE(all.body.find("4019 days, at most 3660 (ten years) are read for one answer"), std::string::npos)
      << all.body;
  EXPECT_EQ(eleven_years.Get("/api/v1/history?source=store&step=day&from=2021-01-01").status, 200);
}

TEST(ApiStore, FilesThatCannotBeReadAre503AndStayAsTheyAre) {
  StoreFixture f;
  // No file yet: nothing stored, and nothing made.
  EXPECT_EQ(f.Get("/api/v1/history?source=store").body,
            "{\"serial\":\"SN-1/23\",\"source\":\"store\",\"step\":\"hour\",\"points\":[]}\n");
  EXPECT_FALSE(std::filesystem::exists(f.path));
  // Another probe's rows only: nothing of this one.
  f.Write({Minute("OTHER", Utc(2024, 12, 14, 8), 7, 1, 1, 1, 1, 1, 1)});
  EXPECT_EQ(json::parse(f.Get("/api/v1/history?source=store&step=day").body)["points"], json::array());
  std::filesystem::remove(f.path);

  const std::string text = "this is not an SQLite database, it is a text file of some length.........";
  WriteWholeFile(f.path, text);
  for (const char* target : {"/api/v1/history?source=store", "/api/v1/history.csv?source=store&step=minute"}) {
    const ApiAnswer a = f.Get(target);
    EXPECT_EQ(a.status, 503) << target;
    EXPECT_FALSE(a.csv);
    EXPECT_NE(json::parse(a.body)["error"].get<std::string>().find("no SQLite database"), std::string::npos) << a.body;
    // Whoever reaches the port learns what failed, not where the user keeps files.
    EXPECT_EQ(a.body.find(f.path), std::string::npos) << a.body;
  }
  EXPECT_EQ(ReadWholeFile(f.path), text);
  HttpServer server(f.In());
  EXPECT_EQ(server.Receive("GET /api/v1/history?source=store HTTP/1.1\r\n\r\n", "x")
                ->rfind("HTTP/1.1 503 Service Unavailable\r\n", 0),
            0u);

  // Locked by another program: refused after the short wait, never waited for.
  std::filesystem::remove(f.path);
  f.WriteTwoHours();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(f.path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; INSERT INTO probe (serial) VALUES ('x');",
                   nullptr, nullptr, nullptr),
      SQLITE_OK);
  const ApiAnswer locked = f.Get("/api/v1/history?source=store");
  EXPECT_EQ(locked.status, 503);
  EXPECT_NE(locked.body.find("locked by another program"), std::string::npos) << locked.body;
  EXPECT_EQ(locked.body.find(f.path), std::string::npos) << locked.body;
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(f.Get("/api/v1/history?source=store").status, 200);

  // No history kept at all.
  WebInputs none = f.Inputs();
  const ApiAnswer a = AnswerApi("/api/v1/history?source=store", none);
  EXPECT_EQ(a.status, 404);
  EXPECT_EQ(a.body, "{\"error\":\"no history is kept\"}\n");
}

#ifndef _WIN32

// Days in a zone with summer time: a day of 23 hours in spring, of 25 in autumn.
class BerlinDays : public testing::Test {
 protected:
  ScopedTimeZone zone_{"Europe/Berlin"};
};

TEST_F(BerlinDays, DaysFollowTheLocalCalendarAcrossSummerTime) {
  StoreFixture f;
  std::vector<HistoryMinute> minutes;
  // One minute at the start of every hour from 30 March 21:00 to 1 April 03:00 local, and from
  // 27 October 00:00 to 28 October 00:00 local.
  for (int64_t t = Utc(2024, 3, 30, 20); t <= Utc(2024, 4, 1, 1); t += 3600)
    minutes.push_back(Minute("SN-1/23", t, 1, 10, 10, 10, 50, 50, 50));
  for (int64_t t = Utc(2024, 10, 26, 22); t <= Utc(2024, 10, 27, 23); t += 3600)
    minutes.push_back(Minute("SN-1/23", t, 2, 15, 15, 15, 55, 55, 55));
  // Three readings of 30 °C in the short day: its mean is weighted.
  minutes.push_back(Minute("SN-1/23", Utc(2024, 3, 31, 12) + 60, 3, 30, 5, 31, 40, 40, 40));
  f.Write(minutes);

  const json days = json::parse(f.Get("/api/v1/history?source=store&step=day").body);
  EXPECT_EQ(days["step"], "day");
  struct Day {
    std::string time;
    int count;
    double mean;
  };
  const Day expected[] = {
      {"2024-03-29T23:00:00Z", 3, 10},      // 30 March from 21:00
      {"2024-03-30T23:00:00Z", 26, 12.31},  // 31 March: 23 hours, (23 * 10 + 3 * 30) / 26
      {"2024-03-31T22:00:00Z", 4, 10},      // 1 April to 03:00
      {"2024-10-26T22:00:00Z", 50, 15},     // 27 October: 25 hours
      {"2024-10-27T23:00:00Z", 2, 15},
  };
  ASSERT_EQ(days["points"].size(), std::size(expected)) << days.dump();
  for (size_t i = 0; i < std::size(expected); ++i) {
    const json& p = days["points"][i];
    EXPECT_EQ(p["time"], expected[i].time);
    EXPECT_EQ(p["count"], expected[i].count) << expected[i].time;
    EXPECT_NEAR(p["temperature"]["mean"].get<double>(), expected[i].mean, 0.005) << expected[i].time;
  }
  EXPECT_EQ(days["points"][1]["temperature"]["min"], 5);
  EXPECT_EQ(days["points"][1]["temperature"]["max"], 31);
  EXPECT_EQ(days["points"][1]["humidity"]["min"], 40);

  // The sqlite3 tool, summing the hours by the local date on its own, agrees.
  if (std::system("sqlite3 -version >/dev/null 2>&1") == 0) {
    EXPECT_EQ(SqliteToolAnswer(
                  f.path,
                  "SELECT group_concat(d || '=' || n, ' ') FROM (SELECT date(hour, 'unixepoch', 'localtime') AS d, "
                  "sum(count) AS n FROM hours WHERE serial = 'SN-1/23' GROUP BY d ORDER BY d)"),
              "2024-03-30=3 2024-03-31=26 2024-04-01=4 2024-10-27=50 2024-10-28=2");
  }

  // A day is listed when its start lies in the range; its hours all count. Local ends.
  struct Case {
    const char* query;
    std::vector<std::string> times;
  };
  const Case cases[] = {
      {"from=2024-03-31&to=2024-03-31T23:59", {"2024-03-30T23:00:00Z"}},
      {"from=2024-03-30T12:00&to=2024-04-01", {"2024-03-30T23:00:00Z", "2024-03-31T22:00:00Z"}},
      {"from=2024-10-27T00:00:00%2B02:00&to=2024-10-27T23:00:00Z", {"2024-10-26T22:00:00Z", "2024-10-27T23:00:00Z"}},
      {"to=2024-03-30T23:59", {"2024-03-29T23:00:00Z"}},
      {"from=2024-04-01T00:00:01", {"2024-10-26T22:00:00Z", "2024-10-27T23:00:00Z"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Times(f.Get(std::string("/api/v1/history?source=store&step=day&") + c.query).body), c.times) << c.query;
  const std::string csv = f.Get("/api/v1/history.csv?source=store&step=day&to=2024-03-31").body;
  EXPECT_NE(csv.find("\r\n2024-03-30T23:00:00Z,SN-1/23,26,12.31,5.00,31.00,"), std::string::npos) << csv;
}
#endif

}  // namespace
