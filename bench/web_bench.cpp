#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "chart/chart_point.h"
#include "chart/chart_statistics.h"
#include "common/datetime.h"
#include "support/live_state.h"
#include "support/test_support.h"
#include "web/http_server.h"
#include "web/page_builder.h"
#include "web/table_export.h"

namespace {

// A full store: a slow wave over the whole shown window, as a day of readings gives.
struct FullStore : LiveState<FakeClock> {
  TempDir dir;

  FullStore() {
    template_path = dir / "Tavrel.html.template";
    const double start = ToOleDate({2024, 12, 14, 0, 0, 0, 0});
    for (int i = 0; i <= kNewestRecord; ++i) {
      const float t = 21.0f + 3.0f * static_cast<float>(std::sin(i / 40.0));
      const float h = 45.0f + 8.0f * static_cast<float>(std::cos(i / 55.0));
      chart.ChartStore[i] = ChartPoint{t - 0.2f, t + 0.2f, h - 0.5f, h + 0.5f, t, h, start + i / 1440.0};
    }
    chart.ChartDepth = kNewestRecord;
    stats.StatTempMin = 17.8f;
    stats.StatTempMax = 24.2f;
    stats.TempScale = 100.0f / 6.4f;
    stats.StatHumiMin = 36.5f;
    stats.StatHumiMax = 53.5f;
    stats.HumiScale = 100.0f / 17.0f;
    stats.StatTempHtml = "Max 24,20&deg;  Min 17,80&deg;  &Delta;  6,40";
    stats.StatHumiHtml = "Max 53,50%  Min 36,50%  &Delta; 17,00";
    probe.serial = "12/345";
    settings.ProbeName = "Lab";
    settings.ProbeDescription = "north wall";
    settings.ShowSVGchart = true;
    // The shipped sample template, found from this file's place in the source tree.
    std::string source = __FILE__;
    source = source.substr(0, source.rfind("/bench/"));
    std::string sample = ReadWholeFile(source + "/docs/web-template-sample.html");
    if (sample.empty()) {
      sample =
          "<html><body>%time% %date% %temp% %humi% %probe% %name% %descr% %svg% %statt% %stath% %statd%</body></html>";
    }
    WriteWholeFile(template_path, sample);
  }
};

// A page request as served: the template read from disk, the SVG rebuilt, the variables filled.
void BM_BuildPageTextWithSvg(benchmark::State& state) {
  FullStore s;
  WebInputs in = s.Inputs();
  ServerLog log(s.clock, s.locale);
  PageBuilder builder;
  size_t bytes = 0;
  for (auto _ : state) {
    std::string page = builder.BuildPageText(in, log);
    bytes = page.size();
    benchmark::DoNotOptimize(page);
  }
  state.counters["page_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BuildPageTextWithSvg);

void BM_BuildTableText(benchmark::State& state) {
  FullStore s;
  for (auto _ : state) {
    std::string table = BuildTableText(s.chart, s.probe, s.settings, s.locale, s.sep);
    benchmark::DoNotOptimize(table);
  }
}
BENCHMARK(BM_BuildTableText);

// The whole logic of one receive event: recognition, page, framing, log lines.
void BM_ReceivePageRequest(benchmark::State& state) {
  FullStore s;
  HttpServer server(s.Inputs());
  for (auto _ : state) {
    auto response = server.Receive("GET / HTTP/1.1\r\nHost: localhost\r\n\r\n", "127.0.0.1");
    benchmark::DoNotOptimize(response);
  }
}
BENCHMARK(BM_ReceivePageRequest);

}  // namespace
