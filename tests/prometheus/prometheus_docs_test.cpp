#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>

#include "support/test_support.h"
#include "web/metrics.h"
#include "web/web_inputs.h"

namespace {

const std::string kDocs = std::string(TAVREL_SOURCE_DIR) + "/docs/prometheus/";

// Every family the program can serve: a state with readings and both alarms enabled.
std::set<std::string> ExportedMetrics() {
  ChartState chart;
  ChartStatistics stats;
  float temp = 20, humi = 50;
  ProbeIdentity probe;
  Settings settings;
  settings.AlarmTempEnabled = true;
  settings.AlarmHumiEnabled = true;
  LocaleFacts locale;
  char sep = '.';
  FakeClock clock;
  ReadingCounters counters{1, 0, true, 1};
  AlarmState alarms;
  WebInputs in{chart, stats, temp, humi, probe, settings, locale, sep, clock};
  in.counters = &counters;
  in.alarms = &alarms;
  std::string text;
  AppendMetricsText(text, in);
  std::set<std::string> names;
  const std::regex type_line("# TYPE (\\S+) ");
  for (std::sregex_iterator it(text.begin(), text.end(), type_line), end; it != end; ++it)
    names.insert((*it)[1]);
  return names;
}

// The metric names a text mentions.
std::set<std::string> MentionedMetrics(const std::string& text) {
  std::set<std::string> names;
  const std::regex name("tavrel_[a-z_]+");
  for (std::sregex_iterator it(text.begin(), text.end(), name), end; it != end; ++it)
    names.insert(it->str());
  return names;
}

TEST(PrometheusDocs, DashboardIsJsonWhoseQueriesNameOnlyServedMetrics) {
  const std::set<std::string> exported = ExportedMetrics();
  ASSERT_EQ(exported.size(), 12u);  // with the dew point and absolute humidity

  const nlohmann::json dashboard = nlohmann::json::parse(ReadWholeFile(kDocs + "tavrel-dashboard.json"));
  ASSERT_TRUE(dashboard.at("panels").is_array());
  std::string queries;
  std::set<int> ids;
  for (const nlohmann::json& panel : dashboard.at("panels")) {
    EXPECT_TRUE(ids.insert(panel.at("id").get<int>()).second) << panel.at("title");
    EXPECT_EQ(panel.at("datasource").at("type"), "prometheus") << panel.at("title");
    ASSERT_FALSE(panel.at("targets").empty()) << panel.at("title");
    for (const nlohmann::json& target : panel.at("targets")) {
      const std::string expr = target.at("expr");
      EXPECT_FALSE(MentionedMetrics(expr).empty()) << expr;
      queries += expr + "\n";
      // The same kind of sensor in two rooms may have one serial: the machine tells them apart.
      const std::string legend = target.at("legendFormat");
      EXPECT_NE(legend.find("{{serial}}"), std::string::npos) << panel.at("title");
      EXPECT_NE(legend.find("{{instance}}"), std::string::npos) << panel.at("title");
      EXPECT_NE(expr.find("instance=~\"$instance\""), std::string::npos) << expr;
    }
  }
  for (const nlohmann::json& variable : dashboard.at("templating").at("list")) {
    if (variable.at("type") == "query") queries += variable.at("definition").get<std::string>() + "\n";
  }
  const std::set<std::string> used = MentionedMetrics(queries);
  for (const std::string& name : used)
    EXPECT_TRUE(exported.count(name)) << name << " is not served";
  for (const char* shown : {"tavrel_temperature_celsius", "tavrel_humidity_percent",
                            "tavrel_last_reading_timestamp_seconds", "tavrel_probe_up", "tavrel_alarm_active"})
    EXPECT_TRUE(used.count(shown)) << shown << " has no panel";
}

TEST(PrometheusDocs, RulesAndScrapeConfigurationNameOnlyServedMetrics) {
  const std::set<std::string> exported = ExportedMetrics();
  for (const char* file : {"tavrel-rules.yml", "prometheus.yml"}) {
    const std::string text = ReadWholeFile(kDocs + file);
    ASSERT_FALSE(text.empty()) << file;
    for (const std::string& name : MentionedMetrics(text))
      EXPECT_TRUE(exported.count(name)) << name << " in " << file << " is not served";
  }
}

}  // namespace
