// Debian's own Prometheus scrapes the running program on 127.0.0.1 and is asked through its HTTP
// API what arrived.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "e2e/program_runner.h"
#include "support/test_support.h"

using namespace std::chrono_literals;
using nlohmann::json;

namespace {

constexpr const char* kPrometheus = "/usr/bin/prometheus";

/// A started program that is always ended: SIGTERM, then SIGKILL when it does not go in time.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::string& output) {
    pid_ = fork();
    if (pid_ == 0) {
      FILE* f = freopen(output.c_str(), "w", stdout);
      (void)f;
      dup2(fileno(stdout), fileno(stderr));
      std::vector<char*> args;
      std::vector<std::string> copy = argv;
      for (auto& a : copy)
        args.push_back(a.data());
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
  }
  ~Child() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    const bool ended = WaitFor([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, 10s);
    if (!ended) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

 private:
  pid_t pid_ = -1;
};

class PrometheusApi {
 public:
  explicit PrometheusApi(int port) : base_("http://127.0.0.1:" + std::to_string(port)) {}

  /// The result vector of an instant query; empty when Prometheus does not answer (yet).
  json Query(const std::string& promql) const {
    return Get("/api/v1/query", "--data-urlencode 'query=" + promql + "'").value("result", json::array());
  }
  /// The value of the only series of `promql`, when there is exactly one.
  std::optional<double> Value(const std::string& promql) const {
    const json result = Query(promql);
    if (result.size() != 1) return std::nullopt;
    return std::stod(result[0]["value"][1].get<std::string>());
  }
  json ActiveTargets() const { return Get("/api/v1/targets", "").value("activeTargets", json::array()); }

 private:
  json Get(const std::string& path, const std::string& args) const {
    const std::string out = Capture("curl -s --max-time 5 -G " + args + " " + base_ + path);
    const json reply = json::parse(out, nullptr, false);
    if (reply.is_discarded() || reply.value("status", "") != "success") return json::object();
    return reply["data"];
  }
  std::string base_;
};

// The command line of a prometheus that scrapes the program on `tavrel_port` every second and
// keeps its files in `home`.
std::vector<std::string> PrometheusArgs(const TempDir& home, int tavrel_port, int api_port) {
  const std::string config = home / "prometheus.yml";
  WriteWholeFile(config,
                 "global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n  evaluation_interval: 1s\n"
                 "scrape_configs:\n  - job_name: tavrel\n    static_configs:\n      - targets: ['127.0.0.1:" +
                     std::to_string(tavrel_port) + "']\n");
  std::filesystem::create_directories(home / "tsdb");
  return {kPrometheus, "--config.file=" + config, "--storage.tsdb.path=" + (home / "tsdb"),
          "--web.listen-address=127.0.0.1:" + std::to_string(api_port), "--log.level=warn"};
}

/// Debian's prometheus on a free port, scraping the program; its log is home/prometheus.log.
struct Scraper {
  Scraper(const TempDir& home, int tavrel_port)
      : child(PrometheusArgs(home, tavrel_port, api_port), home / "prometheus.log"), api(api_port) {}
  int api_port = FreePort();
  Child child;
  PrometheusApi api;
};

TEST(Prometheus, ScrapesValuesLabelsAndAdvancingReadingTime) {
  ASSERT_TRUE(std::filesystem::exists(kPrometheus))
      << "Debian's prometheus is missing: ./scripts/test installs it (apt-get install prometheus)";
  TempDir home;
  ProgramRunner program(home.path());
  const int tavrel_port = FreePort();
  // A serial with every character the label format escapes.
  const std::string serial = "Lab \"A\"\\1\nx";
  program.env["TAVREL_SIM_SERIAL"] = serial;
  program.env["TAVREL_SIM_TEMP"] = "23.456";
  program.env["TAVREL_SIM_HUMI"] = "41.5";
  program.env["TAVREL_SIM_FAIL_EVERY"] = "3";
  const std::string calls = home / "calls.txt";
  program.env["TAVREL_SIM_CALL_LOG"] = calls;
  program.WriteConfig("[Configuration]\nHttpPort=" + std::to_string(tavrel_port) +
                      "\nHttpAddress=127.0.0.1\nChartUpdateTime=1\nAlarmTempEnabled=1\nAlarmTempHigh=20\n"
                      "AlarmTempLow=-10\n");
  program.Start({"/H"});
  ASSERT_TRUE(WaitFor([&] { return ReadLines(calls).size() >= 9; }, 20s)) << program.output();

  const Scraper scraper(home, tavrel_port);
  const PrometheusApi& api = scraper.api;
  const auto log = [&] { return ReadWholeFile(home / "prometheus.log") + program.output(); };

  // Up, with the values and at least one failed reading (every third one fails).
  ASSERT_TRUE(WaitFor([&] { return api.Value("up{job=\"tavrel\"}") == 1.0; }, 30s)) << log();
  ASSERT_TRUE(WaitFor([&] { return api.Value("tavrel_reading_errors_total").value_or(0) >= 1; }, 30s)) << log();

  // The last scrape's health; one scrape of a loaded machine may run past the 1 s timeout.
  json targets;
  EXPECT_TRUE(WaitFor(
      [&] {
        targets = api.ActiveTargets();
        return targets.size() == 1 && targets[0].value("health", "") == "up" &&
               targets[0].value("lastError", "?").empty();
      },
      15s))
      << targets.dump();

  const json temperature = api.Query("tavrel_temperature_celsius");
  ASSERT_EQ(temperature.size(), 1u) << temperature.dump();
  EXPECT_EQ(temperature[0]["metric"]["serial"], serial);
  EXPECT_EQ(temperature[0]["metric"]["instance"], "127.0.0.1:" + std::to_string(tavrel_port));
  EXPECT_EQ(temperature[0]["value"][1], "23.456");
  EXPECT_EQ(api.Value("tavrel_humidity_percent"), 41.5);
  // Failed readings count among all readings: good ones are the difference.
  EXPECT_GE(api.Value("tavrel_readings_total - tavrel_reading_errors_total").value_or(0), 1);
  EXPECT_GE(api.Value("tavrel_chart_points").value_or(0), 1);
  EXPECT_EQ(api.Value("tavrel_alarm_active{quantity=\"temperature\",limit=\"high\"}"), 1.0);
  EXPECT_EQ(api.Value("sum(tavrel_alarm_active)"), 1.0);
  EXPECT_EQ(api.Value("tavrel_alarm_threshold{quantity=\"temperature\",limit=\"high\"}"), 20.0);
  EXPECT_EQ(api.Query("tavrel_alarm_threshold{quantity=\"humidity\"}").size(), 0u);
  EXPECT_EQ(api.Query("tavrel_build_info{version!=\"\"}").size(), 1u);

  // The reading time is the wall clock, and it moves on with the readings.
  const std::optional<double> first = api.Value("tavrel_last_reading_timestamp_seconds");
  ASSERT_TRUE(first);
  EXPECT_LT(std::abs(*api.Value("vector(time())") - *first), 30.0);
  EXPECT_TRUE(WaitFor([&] { return api.Value("tavrel_last_reading_timestamp_seconds").value_or(0) > *first; }, 15s))
      << log();
  EXPECT_EQ(api.Value("sum(scrape_samples_scraped)"), api.Value("count({job=\"tavrel\",__name__=~\"tavrel_.*\"})"))
      << "every scraped sample is one of the program's";

  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(15s), 0) << program.output();
}

// A probe that does not answer from the start: Prometheus sees the reading time at 0 and the probe
// down, then both come right when it answers.
TEST(Prometheus, SeesAProbeThatNeverAnsweredLostAndThenBack) {
  ASSERT_TRUE(std::filesystem::exists(kPrometheus))
      << "Debian's prometheus is missing: ./scripts/test installs it (apt-get install prometheus)";
  TempDir home;
  ProgramRunner program(home.path());
  const int tavrel_port = FreePort();
  program.env["TAVREL_SIM_FAIL_FROM"] = "2";  // every reading of the cycle, until the eighth
  program.env["TAVREL_SIM_FAIL_COUNT"] = "7";
  program.WriteConfig("[Configuration]\nHttpPort=" + std::to_string(tavrel_port) +
                      "\nHttpAddress=127.0.0.1\nProbeLostSeconds=7\nReadSaveChart=0\n");
  program.Start({"/H"});

  const Scraper scraper(home, tavrel_port);
  const PrometheusApi& api = scraper.api;
  const auto log = [&] { return ReadWholeFile(home / "prometheus.log") + program.output(); };

  ASSERT_TRUE(WaitFor([&] { return api.Value("tavrel_probe_up") == 0.0; }, 30s)) << log();
  EXPECT_EQ(api.Value("tavrel_last_reading_timestamp_seconds"), 0.0) << "present, and 0 before the first reading";
  EXPECT_EQ(api.Query("tavrel_temperature_celsius").size(), 0u);
  ASSERT_TRUE(WaitFor([&] { return api.Value("tavrel_probe_up") == 1.0; }, 30s)) << log();
  EXPECT_GT(api.Value("tavrel_last_reading_timestamp_seconds").value_or(0), 1e9);
  EXPECT_EQ(api.Value("min_over_time(tavrel_probe_up[5m])"), 0.0);

  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(15s), 0) << program.output();
}

}  // namespace
