#pragma once

#include <optional>
#include <string>
#include <vector>

#include "alarms/alarm_commands.h"
#include "platform/pictograms.h"

/// Alarm state of both quantities; the values the main window starts with.
struct AlarmState {
  bool TempAlarmActive = false;
  bool HumiAlarmActive = false;
  float TempAlarmStart = 1000;
  float HumiAlarmStart = 1000;
  /// Which threshold the active alarm crossed at its start (both when both started together).
  bool TempAlarmHigh = false, TempAlarmLow = false;
  bool HumiAlarmHigh = false, HumiAlarmLow = false;
};

/// One quantity's settings, read afresh for every evaluation.
struct AlarmLimits {
  bool enabled = false;
  float high = 0;
  float low = 0;
};

enum class AlarmQuantity { Temperature, Humidity };

/// GreyText is the platform's colour for disabled text.
enum class IndicatorColour { GreyText, Red, Blue };

struct AlarmIndicator {
  std::string text;  ///< UTF-8
  IndicatorColour colour = IndicatorColour::GreyText;
  bool operator==(const AlarmIndicator&) const = default;
};

inline constexpr const char* kIndicatorFont = platform::kNativePictograms.indicator_font;
inline constexpr const char* kHighAlarmSymbol = platform::kNativePictograms.high_alarm;
inline constexpr const char* kLowAlarmSymbol = platform::kNativePictograms.low_alarm;
inline constexpr const char* kNoAlarmSymbol = platform::kNativePictograms.no_alarm;
inline constexpr const char* kNoDataSymbol = platform::kNativePictograms.no_data;

/// What the indicators show at start-up.
inline AlarmIndicator NoAlarmIndicator() {
  return {kNoAlarmSymbol, IndicatorColour::GreyText};
}

/// What both indicators show while the probe is lost: there is nothing to judge an alarm by.
inline AlarmIndicator NoDataIndicator() {
  return {kNoDataSymbol, IndicatorColour::GreyText};
}

/// The indicator text for the activity glyph: its four steps U+00AB..U+00AE become four visibly
/// different symbols (one of them is a soft hyphen, which draws nothing): the Wingdings pictograms
/// of those codes on Windows, quarter circles elsewhere; any other text ("xx" before the first
/// reading) is shown as it is.
std::string ActivityIndicatorText(const std::string& activity_glyph);

/// What the quantity's indicator shows for the state as it stands: the activity glyph while the
/// alarm is disabled, the symbol of an active alarm (the low one when both started together), or no
/// alarm.
AlarmIndicator CurrentAlarmIndicator(AlarmQuantity quantity, bool enabled, const AlarmState& state,
                                     const std::string& activity_glyph);

struct AlarmEvaluation {
  std::optional<AlarmIndicator> indicator;  ///< absent when the indicator keeps its text
  std::vector<AlarmCommand> commands;       ///< to run in this order
};

/// One evaluation of value `x` for `quantity` after a good reading. Updates the quantity's part of
/// `state`; a start yields the two commands of its kind (four when a high and a low alarm start in
/// the same evaluation). `context` carries the values the commands need.
AlarmEvaluation EvaluateAlarm(AlarmQuantity quantity, const AlarmLimits& limits, float x, AlarmState& state,
                              const std::string& activity_glyph, const AlarmCommandContext& context);
