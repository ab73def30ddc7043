#include <benchmark/benchmark.h>

#include "alarms/alarm_evaluation.h"
#include "storage/measurement_log.h"
#include "support/test_support.h"

namespace {

// The common case of every good reading: both alarms enabled, no threshold crossed.
void BM_EvaluateGoodReading(benchmark::State& state) {
  AlarmState alarms;
  AlarmCommandContext context;
  context.ConfigDir = "/home/u/.config/Quarvenn/Tavrel";
  context.ProbeSerial = "12/345";
  const AlarmLimits temp{true, 30, 10};
  const AlarmLimits humi{true, 70, 20};
  for (auto _ : state) {
    AlarmEvaluation t = EvaluateAlarm(AlarmQuantity::Temperature, temp, 21.5f, alarms, "\xC2\xAB", context);
    AlarmEvaluation h = EvaluateAlarm(AlarmQuantity::Humidity, humi, 45.0f, alarms, "\xC2\xAB", context);
    benchmark::DoNotOptimize(t);
    benchmark::DoNotOptimize(h);
  }
}
BENCHMARK(BM_EvaluateGoodReading);

// An alarm start builds four argument lists and two command texts.
void BM_EvaluateAlarmStart(benchmark::State& state) {
  AlarmCommandContext context;
  context.ConfigDir = "/home/u/.config/Quarvenn/Tavrel";
  context.ProbeSerial = "12/345";
  for (auto _ : state) {
    AlarmState alarms;
    AlarmEvaluation t = EvaluateAlarm(AlarmQuantity::Temperature, {true, 30, 10}, 31.5f, alarms, "xx", context);
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(BM_EvaluateAlarmStart);

// One record appended to an existing monthly file: open, write, close.
void BM_WriteMeasurementLog(benchmark::State& state) {
  TempDir dir;
  MeasurementLogContext context;
  context.DataPath = dir.path();
  context.ProbeSerial = "12/345";
  context.ProbeFileSerial = "12-345";
  LogAccumulators acc;
  acc.Add(21.5f, 45.0f);
  acc.Add(21.7f, 44.0f);
  const LocalDateTime now{2024, 3, 14, 10, 15, 1, 0};
  WriteMeasurementLog(acc, context, now);
  for (auto _ : state)
    benchmark::DoNotOptimize(WriteMeasurementLog(acc, context, now));
}
BENCHMARK(BM_WriteMeasurementLog);

}  // namespace
