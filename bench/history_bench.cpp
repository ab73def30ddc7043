#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "chart/history_range.h"
#include "storage/history_store.h"
#include "storage/history_writer.h"
#include "support/live_state.h"
#include "support/test_support.h"
#include "web/api_store.h"
#include "web/history_http.h"
#include "web/http_server.h"

namespace {

// 2024-01-01 00:00 UTC: a leap year, 527 040 minutes.
constexpr int64_t kYearStart = 1704067200;
constexpr int64_t kMinutes = 525600;
const char* const kSerial = "BENCH-1";

HistoryMinute MinuteAt(int64_t i) {
  const float t = 20.0f + 3.0f * static_cast<float>(std::sin(static_cast<double>(i) / 1440.0 * 6.283));
  const float h = 45.0f + 10.0f * static_cast<float>(std::cos(static_cast<double>(i) / 10080.0 * 6.283));
  return HistoryMinute{kSerial, kYearStart + i * 60, 30, t, t - 0.2f, t + 0.2f, h, h - 1, h + 1};
}

// One database with a year of minutes of one probe, made once for every benchmark here.
struct YearDatabase {
  TempDir dir;
  std::string path = dir / "Tavrel-history.sqlite";
  YearDatabase() {
    HistoryDb db;
    if (!db.Open(path, true).ok()) return;
    std::vector<HistoryMinute> day;
    for (int64_t i = 0; i < kMinutes; ++i) {
      day.push_back(MinuteAt(i));
      if (day.size() == 1440) {
        db.Write(day);
        day.clear();
      }
    }
    if (!day.empty()) db.Write(day);
  }
};

const YearDatabase& Year() {
  static const YearDatabase year;
  return year;
}

// The year view's data: a year of hour rows read from the hourly table.
void BM_HistoryYearViewFromHours(benchmark::State& state) {
  const std::string& path = Year().path;
  const HistoryRange range = HistoryRangeAt(HistoryRangeKind::Year, kYearStart + 200 * 86400);
  size_t rows = 0;
  for (auto _ : state) {
    HistoryStatus status;
    HistoryPicture p = LoadHistoryPicture(path, kSerial, range, kYearStart + 400 * 86400, &status);
    rows = p.rows.size();
    benchmark::DoNotOptimize(p);
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK(BM_HistoryYearViewFromHours)->Unit(benchmark::kMillisecond);

// The day view's data: 1440 minute rows.
void BM_HistoryDayViewFromMinutes(benchmark::State& state) {
  const std::string& path = Year().path;
  const HistoryRange range = HistoryRangeAt(HistoryRangeKind::Day, kYearStart + 200 * 86400 + 43200);
  for (auto _ : state) {
    HistoryStatus status;
    HistoryPicture p = LoadHistoryPicture(path, kSerial, range, kYearStart + 400 * 86400, &status);
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_HistoryDayViewFromMinutes)->Unit(benchmark::kMillisecond);

// What the measurement cycle pays for a finished minute: the queue hand-off only.
void BM_HistoryWriterOffer(benchmark::State& state) {
  TempDir dir;
  HistoryWriter writer;
  writer.SetTarget(dir / "Tavrel-history.sqlite", 400);
  int64_t i = 0;
  for (auto _ : state)
    writer.Offer(MinuteAt(i++));
  writer.Stop(std::chrono::seconds(30));
}
BENCHMARK(BM_HistoryWriterOffer)->Unit(benchmark::kMicrosecond);

// Writing one minute the way the writer does: one transaction with its hour.
void BM_HistoryWriteOneMinute(benchmark::State& state) {
  TempDir dir;
  HistoryDb db;
  db.Open(dir / "Tavrel-history.sqlite", true);
  int64_t i = 0;
  for (auto _ : state)
    db.Write({MinuteAt(i++)});
}
BENCHMARK(BM_HistoryWriteOneMinute)->Unit(benchmark::kMicrosecond);

// The largest answer the API gives from the database, a week of minutes (the row cap), as one
// receive event of the server: JSON (0) and CSV (1), reading, formatting and framing included.
void BM_ApiStoreWeekOfMinutes(benchmark::State& state) {
  const std::string& path = Year().path;
  LiveState<FakeClock> live;
  live.probe.serial = kSerial;
  WebInputs in = live.Inputs();
  in.HistoryFile = [&path] { return path; };
  HttpServer server(in);
  const std::string request = std::string("GET /api/v1/history") + (state.range(0) ? ".csv" : "") +
                              "?source=store&step=minute&from=2024-07-01T00:00Z&to=2024-07-07T23:59Z HTTP/1.1\r\n\r\n";
  size_t bytes = 0;
  for (auto _ : state) {
    std::optional<std::string> answer = server.Receive(request, "127.0.0.1");
    bytes = answer ? answer->size() : 0;
    benchmark::DoNotOptimize(answer);
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ApiStoreWeekOfMinutes)->ArgName("csv")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// step=day over a year: the hours read and made into local days, in a zone without summer
// time (0: UTC) and one with it (1: Europe/Berlin).
void BM_ApiStoreDaysOfAYear(benchmark::State& state) {
  ScopedTimeZone zone(state.range(0) ? "Europe/Berlin" : "UTC");
  const std::string& path = Year().path;
  HistoryQuery query;
  query.step = HistoryStep::Day;
  size_t rows = 0;
  for (auto _ : state) {
    StoreAnswer answer = ReadStoreHistory(path, kSerial, query);
    rows = answer.rows.size();
    benchmark::DoNotOptimize(answer);
  }
  state.counters["days"] = static_cast<double>(rows);
}
BENCHMARK(BM_ApiStoreDaysOfAYear)->ArgName("berlin")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The daily prune of a year of minutes: its oldest day (0), or down to its last month (1), the
// space given back included; the file's size after it is a counter.
void BM_HistoryPrune(benchmark::State& state) {
  const int64_t keep_from = state.range(0) ? kYearStart + kMinutes * 60 - 31 * 86400 : kYearStart + 86400;
  TempDir dir;
  const std::string copy = dir / "copy.sqlite";
  double size_after = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::copy_file(Year().path, copy, std::filesystem::copy_options::overwrite_existing);
    HistoryDb db;
    db.Open(copy, true);
    state.ResumeTiming();
    db.PruneMinutes(keep_from);
    db.Close();
    state.PauseTiming();
    size_after = static_cast<double>(std::filesystem::file_size(copy)) / 1e6;
    state.ResumeTiming();
  }
  state.counters["file_MB_before"] = static_cast<double>(std::filesystem::file_size(Year().path)) / 1e6;
  state.counters["file_MB_after"] = size_after;
}
BENCHMARK(BM_HistoryPrune)->ArgName("to_a_month")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
