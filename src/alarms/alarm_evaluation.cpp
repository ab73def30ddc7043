/*
 * Decides from one reading whether a quantity's alarm starts, goes on or ends, and what its
 * indicator shows. EvaluateAlarm changes the caller's AlarmState and hands the commands back
 * instead of running them. CurrentAlarmIndicator derives the indicator from that same state
 * without changing it.
 */
#include "alarms/alarm_evaluation.h"

#include <cmath>

std::string ActivityIndicatorText(const std::string& activity_glyph) {
  const char* const* kSteps = platform::kNativePictograms.activity;
  if (activity_glyph.size() == 2 && static_cast<unsigned char>(activity_glyph[0]) == 0xC2) {
    unsigned char second = static_cast<unsigned char>(activity_glyph[1]);
    // U+00AB to U+00AE are the bytes C2 AB to C2 AE in UTF-8, so the second byte gives the index:
    // AD selects step 2.
    if (second >= 0xAB && second <= 0xAE) return kSteps[second - 0xAB];
  }
  return activity_glyph;
}

AlarmIndicator CurrentAlarmIndicator(AlarmQuantity quantity, bool enabled, const AlarmState& state,
                                     const std::string& activity_glyph) {
  const bool temperature = quantity == AlarmQuantity::Temperature;
  if (!enabled) return {ActivityIndicatorText(activity_glyph), IndicatorColour::GreyText};
  if (!(temperature ? state.TempAlarmActive : state.HumiAlarmActive)) return NoAlarmIndicator();
  const bool low = temperature ? state.TempAlarmLow : state.HumiAlarmLow;
  return {low ? kLowAlarmSymbol : kHighAlarmSymbol, temperature ? IndicatorColour::Red : IndicatorColour::Blue};
}

AlarmEvaluation EvaluateAlarm(AlarmQuantity quantity, const AlarmLimits& limits, float x, AlarmState& state,
                              const std::string& activity_glyph, const AlarmCommandContext& context) {
  const bool temperature = quantity == AlarmQuantity::Temperature;
  // References into the caller's state let one body serve both quantities, each touching only its
  // own fields.
  bool& active = temperature ? state.TempAlarmActive : state.HumiAlarmActive;
  float& start = temperature ? state.TempAlarmStart : state.HumiAlarmStart;
  bool& high = temperature ? state.TempAlarmHigh : state.HumiAlarmHigh;
  bool& low = temperature ? state.TempAlarmLow : state.HumiAlarmLow;
  const IndicatorColour alarm_colour = temperature ? IndicatorColour::Red : IndicatorColour::Blue;

  AlarmEvaluation result;
  // A disabled alarm leaves the state as it is, so one that was active is still active when
  // enabled again.
  if (!limits.enabled) {
    result.indicator = AlarmIndicator{ActivityIndicatorText(activity_glyph), IndicatorColour::GreyText};
    return result;
  }

  auto start_alarm = [&](AlarmKind kind, const char* symbol, bool& limit) {
    active = true;
    start = x;
    limit = true;
    result.indicator = AlarmIndicator{symbol, alarm_colour};
    std::vector<AlarmCommand> commands = BuildAlarmCommands(kind, context);
    result.commands.insert(result.commands.end(), commands.begin(), commands.end());
  };

  if (!active) {
    high = false;
    low = false;
    if (x > limits.high) start_alarm(temperature ? AlarmKind::TempHigh : AlarmKind::HumiHigh, kHighAlarmSymbol, high);
    // Also after a high start: with low above high both alarms start in one evaluation.
    if (x < limits.low) start_alarm(temperature ? AlarmKind::TempLow : AlarmKind::HumiLow, kLowAlarmSymbol, low);
  }

  // Ending takes both a return past the limit and a distance of more than 1.0 from the starting
  // value, which stops flicker around the limit. With a high limit of 30 and a start at 30.5, 29.8
  // keeps the alarm and 29.4 ends it. In the evaluation that starts an alarm the distance is 0.
  if (active && std::fabs(static_cast<double>(x) - static_cast<double>(start)) > 1.0) {
    bool ended = false;
    if (start > limits.high && x < limits.high) ended = true;
    if (start < limits.low && x > limits.low) ended = true;
    if (ended) {
      active = false;
      high = false;
      low = false;
      result.indicator = NoAlarmIndicator();
    }
  }
  return result;
}
