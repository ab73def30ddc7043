// The real program's JSON API beside its page and /metrics: the same values to the digit, JSON
// numbers with a point whatever the separator, the chart's points in UTC and refusals as JSON.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "e2e/program_runner.h"
#include "storage/history_store.h"
#include "support/test_support.h"

using namespace std::chrono_literals;
using nlohmann::json;

namespace {

struct ApiProgram {
  TempDir home;
  ProgramRunner program{home.path()};
  int port = FreePort();

  // With `stored`, two minutes of 2024-12-14 wait in the history database before the start; the
  // minutes are kept for the longest time allowed, or the first minute the program writes would
  // prune them away as older than the default.
  explicit ApiProgram(bool stored = false) {
    if (stored) {
      const std::string folder = program.data_dir() + "/chart.temp";
      std::filesystem::create_directories(folder);
      HistoryDb db;
      EXPECT_TRUE(db.Open(folder + "/Tavrel-history.sqlite", true).ok());
      EXPECT_TRUE(db.Write({HistoryMinute{"TSIM-2024/0815", 1734163200, 30, 20.5f, 20, 21, 40, 39, 41},
                            HistoryMinute{"TSIM-2024/0815", 1734163260, 10, 24.5f, 24, 25, 50, 49, 51}})
                      .ok());
    }
    program.env = {{"TAVREL_SIM_TEMP", "22.75"}, {"TAVREL_SIM_HUMI", "55.25"}};
    // A comma on the page; a chart point every 2 s.
    program.WriteConfig("[Configuration]\nHttpPort=" + std::to_string(port) +
                        "\nHttpAddress=127.0.0.1\nReadSaveChart=0\nDecimalSeparator=,\nChartUpdateTime=1\n"
                        "HistoryMinuteDays=36500\n");
    WriteWholeFile(program.config_dir() + "/Tavrel.html.template", "%temp%|%humi%|%dew%|%abshum%");
    program.Start({"/H"});
  }
  std::string Get(const std::string& path, const std::string& extra = "") const {
    return Capture("curl -s --max-time 2 " + extra + " 'http://127.0.0.1:" + std::to_string(port) + path + "'");
  }
  // The sample of one metric, as written.
  std::string Metric(const std::string& metrics, const std::string& name) const {
    const std::string start = "\n" + name + "{serial=\"TSIM-2024/0815\"} ";
    const size_t at = metrics.find(start);
    if (at == std::string::npos) return "";
    const size_t from = at + start.size();
    return metrics.substr(from, metrics.find('\n', from) - from);
  }
};

// The page's number in its field, with the point JSON writes.
std::string PageNumber(const std::string& field) {
  std::string out;
  for (char c : field) {
    if (c == ',') out += '.';
    if ((c >= '0' && c <= '9') || c == '-') out += c;
    if (c == ' ' && !out.empty()) break;
  }
  return out;
}

}  // namespace

TEST(ApiE2e, CurrentValuesMatchThePageAndMetricsToTheDigit) {
  ApiProgram p;
  json current;
  ASSERT_TRUE(WaitFor(
      [&] {
        current = json::parse(p.Get("/api/v1/current"), nullptr, false);
        return current.is_object() && current["temperature"].is_number();
      },
      20s))
      << p.program.output();
  const std::string raw = p.Get("/api/v1/current");
  EXPECT_EQ(raw.find(','), raw.find(",\""));  // every comma separates members: no decimal comma
  EXPECT_EQ(current["serial"], "TSIM-2024/0815");
  EXPECT_EQ(current["probe"], "ok");
  EXPECT_EQ(current["alarms"], json::parse(R"({"temperature":"none","humidity":"none"})"));
  EXPECT_EQ(current["time"].get<std::string>().size(), 25u) << current["time"];  // with its offset

  const std::string metrics = p.Get("/metrics");
  const std::string page = p.Get("/");
  std::vector<std::string> fields;
  for (size_t from = 0;;) {
    const size_t bar = page.find('|', from);
    fields.push_back(page.substr(from, bar - from));
    if (bar == std::string::npos) break;
    from = bar + 1;
  }
  ASSERT_EQ(fields.size(), 4u) << page;
  EXPECT_EQ(fields[2], " 13,31 &deg;C");
  EXPECT_EQ(fields[3], " 11,17 g/m&sup3;");
  const std::pair<const char*, const char*> keys[] = {
      {"temperature", "tavrel_temperature_celsius"},
      {"humidity", "tavrel_humidity_percent"},
      {"dew_point", "tavrel_dew_point_celsius"},
      {"absolute_humidity", "tavrel_absolute_humidity_grams_per_cubic_meter"},
  };
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(keys[i].first);
    const std::string api = current[keys[i].first].dump();
    EXPECT_EQ(api, p.Metric(metrics, keys[i].second)) << metrics;
    EXPECT_EQ(json::parse(api).get<double>(), std::stod(PageNumber(fields[i]))) << fields[i];
  }
  p.program.Signal(SIGTERM);
  EXPECT_EQ(p.program.Wait(15s), 0) << p.program.output();
}

TEST(ApiE2e, HistoryListsTheChartInUtcAndRefusalsAreJson) {
  ApiProgram p(true);
  json history;
  ASSERT_TRUE(WaitFor(
      [&] {
        history = json::parse(p.Get("/api/v1/history"), nullptr, false);
        return history.is_object() && !history["points"].empty();
      },
      20s))
      << p.program.output();
  const json& point = history["points"].front();
  EXPECT_EQ(point["temperature"]["mean"], 22.75);
  EXPECT_EQ(point["humidity"]["max"], 55.25);
  const std::string time = point["time"];
  EXPECT_EQ(time.size(), 20u);
  EXPECT_EQ(time.back(), 'Z');
  // The point's own time as both ends gives it alone.
  const json one = json::parse(p.Get("/api/v1/history?from=" + time + "&to=" + time));
  ASSERT_EQ(one["points"].size(), 1u) << one.dump();
  EXPECT_EQ(one["points"][0]["time"], time);

  EXPECT_EQ(p.Get("/api/v1/history?from=2024-01-02&to=2024-01-01", "-o /dev/null -w '%{http_code} %{content_type}'"),
            "400 application/json");
  EXPECT_EQ(json::parse(p.Get("/api/v1/history?from=2024-01-02&to=2024-01-01"))["error"], "from is after to");
  EXPECT_EQ(p.Get("/api/v1/nothing", "-o /dev/null -w '%{http_code}'"), "404");

  // The database's hours and minutes of a past day, as JSON and as CSV.
  const json hours = json::parse(p.Get("/api/v1/history?source=store&to=2025-01-01T00:00:00Z"));
  EXPECT_EQ(hours["step"], "hour");
  ASSERT_EQ(hours["points"].size(), 1u) << hours.dump();
  EXPECT_EQ(hours["points"][0]["time"], "2024-12-14T08:00:00Z");
  EXPECT_EQ(hours["points"][0]["count"], 40);
  EXPECT_EQ(hours["points"][0]["temperature"]["mean"], 21.5);
  const std::string csv = "/api/v1/history.csv?source=store&step=minute&to=2024-12-15T00:00:00Z";
  EXPECT_EQ(p.Get(csv, "-o /dev/null -w '%{http_code} %{content_type}'"), "200 text/csv; charset=utf-8");
  EXPECT_EQ(p.Get(csv),
            "time,serial,readings,temp_mean,temp_min,temp_max,humi_mean,humi_min,humi_max\r\n"
            "2024-12-14T08:00:00Z,TSIM-2024/0815,30,20.50,20.00,21.00,40.00,39.00,41.00\r\n"
            "2024-12-14T08:01:00Z,TSIM-2024/0815,10,24.50,24.00,25.00,50.00,49.00,51.00\r\n");
  p.program.Signal(SIGTERM);
  EXPECT_EQ(p.program.Wait(15s), 0) << p.program.output();
}
