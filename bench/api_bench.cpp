#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "chart/chart_point.h"
#include "common/datetime.h"
#include "support/live_state.h"
#include "support/test_support.h"
#include "web/api.h"
#include "web/http_server.h"

namespace {

// A full chart, one point every `minutes` up to 2024-12-14, under a zone with summer time so the
// hourly chart spans a change of offset; the zone's rules are the machine's own (mktime).
struct FullChart : LiveState<FakeClock> {
  ReadingCounters counters;
  ProbeStatus probe_status;

  explicit FullChart(int minutes) {
#ifndef _WIN32
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
#endif
    const double end = ToOleDate({2024, 12, 14, 0, 0, 0, 0});
    for (int i = 0; i <= kNewestRecord; ++i) {
      const float t = 21.0f + 3.0f * static_cast<float>(std::sin(i / 40.0));
      const float h = 45.0f + 8.0f * static_cast<float>(std::cos(i / 55.0));
      const double stamp = end - (kNewestRecord - i) * minutes / 1440.0;
      chart.ChartStore[i] = ChartPoint{t - 0.2f, t + 0.2f, h - 0.5f, h + 0.5f, t, h, stamp};
    }
    probe.serial = "12/345";
    settings.ProbeName = "Lab";
    counters.AnyGoodReading = true;
    probe_status.since_time = clock.now;
    probe_status.since_unix_ms = clock.unix_ms;
    template_path = "/nonexistent/Tavrel.html.template";  // the built-in page
  }
  WebInputs In() {
    WebInputs in = Inputs();
    in.counters = &counters;
    in.probe_status = &probe_status;
    return in;
  }
};

// The whole chart as JSON: 4001 points, each stamp converted to UTC.
void BM_ApiHistoryFullChart(benchmark::State& state) {
  FullChart c(static_cast<int>(state.range(0)));
  const WebInputs in = c.In();
  size_t bytes = 0;
  for (auto _ : state) {
    ApiAnswer a = AnswerApi("/api/v1/history", in);
    bytes = a.body.size();
    benchmark::DoNotOptimize(a);
  }
  state.counters["body_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ApiHistoryFullChart)->ArgName("minutes")->Arg(1)->Arg(60)->Unit(benchmark::kMicrosecond);

// One receive event, recognition and framing included: the values as JSON (0) against the
// built-in page with the same values (1).
void BM_ReceiveCurrentValues(benchmark::State& state) {
  FullChart c(1);
  HttpServer server(c.In());
  const char* request = state.range(0) == 0 ? "GET /api/v1/current HTTP/1.1\r\n\r\n" : "GET / HTTP/1.1\r\n\r\n";
  for (auto _ : state)
    benchmark::DoNotOptimize(server.Receive(request, "127.0.0.1"));
}
BENCHMARK(BM_ReceiveCurrentValues)->ArgName("page")->Arg(0)->Arg(1);

}  // namespace
