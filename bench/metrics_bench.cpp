#include <benchmark/benchmark.h>

#include <string>

#include "support/live_state.h"
#include "support/test_support.h"
#include "web/http_server.h"
#include "web/metrics.h"

namespace {

// Every family present: readings taken, both alarms enabled, one of them on.
struct MetricsState : LiveState<FakeClock> {
  ReadingCounters counters{123456, 17, true, 1710411300045};
  AlarmState alarms;

  MetricsState() {
    temp = 21.37f;
    chart.ChartDepth = 4000;
    probe.serial = "TSIM-2024/0815";
    settings.AlarmTempEnabled = true;
    settings.AlarmTempHigh = 30.5f;
    settings.AlarmTempLow = 12;
    settings.AlarmHumiEnabled = true;
    settings.AlarmHumiHigh = 70;
    settings.AlarmHumiLow = 20;
    alarms.TempAlarmActive = true;
    alarms.TempAlarmHigh = true;
  }
  WebInputs Inputs() {
    WebInputs in = LiveState::Inputs();
    in.counters = &counters;
    in.alarms = &alarms;
    return in;
  }
};

// The body alone, into a string that keeps its room from one scrape to the next (as the server's).
void BM_BuildMetricsText(benchmark::State& state) {
  MetricsState live;
  const WebInputs in = live.Inputs();
  std::string out;
  for (auto _ : state) {
    out.clear();
    AppendMetricsText(out, in);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_BuildMetricsText);

// A whole request: recognition, the body and the framed response.
void BM_MetricsRequest(benchmark::State& state) {
  MetricsState live;
  HttpServer server(live.Inputs());
  for (auto _ : state) {
    auto response =
        server.Receive("GET /metrics HTTP/1.1\r\nHost: lab-pc:8080\r\nAccept: text/plain\r\n\r\n", "127.0.0.1");
    benchmark::DoNotOptimize(response);
  }
}
BENCHMARK(BM_MetricsRequest);

}  // namespace
