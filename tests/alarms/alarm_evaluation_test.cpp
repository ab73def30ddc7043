/*
 * Checks the alarm decision for one reading of temperature or humidity. EvaluateAlarm compares the
 * reading with the limits, updates that quantity's fields in an AlarmState, and returns an
 * optional indicator and the commands to run. A table makes single calls from a prepared state; a
 * second test sends a series of readings through one state, because a start in one call decides
 * how later calls end the alarm. The last test covers the activity glyphs, which are what a
 * disabled alarm shows.
 */
#include "alarms/alarm_evaluation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

const AlarmIndicator kHighRed{kHighAlarmSymbol, IndicatorColour::Red};
const AlarmIndicator kLowRed{kLowAlarmSymbol, IndicatorColour::Red};
const AlarmIndicator kHighBlue{kHighAlarmSymbol, IndicatorColour::Blue};
const AlarmIndicator kLowBlue{kLowAlarmSymbol, IndicatorColour::Blue};
const AlarmIndicator kNoAlarm{kNoAlarmSymbol, IndicatorColour::GreyText};
#ifdef _WIN32
// What the step "\xC2\xAB", passed in by the table test, turns into; the disabled cases expect it
// in grey.
const char* const kFirstActivityStep = "\uF0AB";
#else
const char* const kFirstActivityStep = "\u25F4";
#endif

struct Case {
  const char* name;
  AlarmQuantity quantity;
  // In order: enabled, high threshold, low threshold.
  AlarmLimits limits;
  bool active_before;
  float start_before;
  float x;
  bool active_after;
  float start_after;
  // No value means the evaluation gives no new indicator; kNoAlarm is a value, given when an alarm
  // ends.
  std::optional<AlarmIndicator> indicator;
  std::vector<std::string> commands;  // file name, and the kind word for Alarm.bat
};

constexpr auto T = AlarmQuantity::Temperature;
constexpr auto H = AlarmQuantity::Humidity;

// Starting needs a reading strictly beyond a threshold; the start value of 1000 shows that nothing
// is written otherwise. With high 20 and low 30, a reading of 25 is beyond both: both sets of
// commands come, high first, and the low indicator wins. An alarm begun at 30.4 stays at 29.5,
// only 0.9 away, and ends at 29.39, 1.01 away and under 30. One begun at 35 stays at 30.0, since
// the threshold itself is not past it. A reading of 5 ends a high alarm without starting the low
// one in the same call.
const Case kCases[] = {
    {"EqualToHighStartsNothing", T, {true, 30, 10}, false, 1000, 30.0f, false, 1000, std::nullopt, {}},
    {"EqualToLowStartsNothing", T, {true, 30, 10}, false, 1000, 10.0f, false, 1000, std::nullopt, {}},
    {"BetweenThresholdsNothing", T, {true, 30, 10}, false, 1000, 20.0f, false, 1000, std::nullopt, {}},
    {"AboveHighStartsHigh",
     T,
     {true, 30, 10},
     false,
     1000,
     30.5f,
     true,
     30.5f,
     kHighRed,
     {"Alarm.bat TEMP_HI", "Alarm-TempHigh.bat"}},
    {"BelowLowStartsLow",
     T,
     {true, 30, 10},
     false,
     1000,
     9.5f,
     true,
     9.5f,
     kLowRed,
     {"Alarm.bat TEMP_LO", "Alarm-TempLow.bat"}},
    {"LowAboveHighStartsBoth",
     T,
     {true, 20, 30},
     false,
     1000,
     25.0f,
     true,
     25.0f,
     kLowRed,
     {"Alarm.bat TEMP_HI", "Alarm-TempHigh.bat", "Alarm.bat TEMP_LO", "Alarm-TempLow.bat"}},
    {"EqualThresholdsStartNothing", T, {true, 20, 20}, false, 1000, 20.0f, false, 1000, std::nullopt, {}},
    {"HumidityHighIsBlue",
     H,
     {true, 60, 30},
     false,
     1000,
     61.0f,
     true,
     61.0f,
     kHighBlue,
     {"Alarm.bat HUMI_HI", "Alarm-HumiHigh.bat"}},
    {"HumidityLowIsBlue",
     H,
     {true, 60, 30},
     false,
     1000,
     29.0f,
     true,
     29.0f,
     kLowBlue,
     {"Alarm.bat HUMI_LO", "Alarm-HumiLow.bat"}},
    // Hysteresis: more than 1 away from the start value and back past the threshold.
    {"StartedAt30_4StaysAt29_5", T, {true, 30, 10}, true, 30.4f, 29.5f, true, 30.4f, std::nullopt, {}},
    {"StartedAt30_4StaysAt29_4", T, {true, 30, 10}, true, 30.4f, 29.4f, true, 30.4f, std::nullopt, {}},
    {"StartedAt30_4EndsBelow29_4", T, {true, 30, 10}, true, 30.4f, 29.39f, false, 30.4f, kNoAlarm, {}},
    {"StartedAt35StaysAtThreshold", T, {true, 30, 10}, true, 35.0f, 30.0f, true, 35.0f, std::nullopt, {}},
    {"StartedAt35EndsBelowThreshold", T, {true, 30, 10}, true, 35.0f, 29.9f, false, 35.0f, kNoAlarm, {}},
    {"LowEndsAboveLow", H, {true, 60, 30}, true, 25.0f, 30.5f, false, 25.0f, kNoAlarm, {}},
    {"LowStaysAtLow", H, {true, 60, 30}, true, 25.0f, 30.0f, true, 25.0f, std::nullopt, {}},
    {"HighEndsFarBelowLowWithoutLowStart", T, {true, 30, 10}, true, 35.0f, 5.0f, false, 35.0f, kNoAlarm, {}},
    {"StillBeyondStartsNoSecondRun", T, {true, 30, 10}, true, 35.0f, 40.0f, true, 35.0f, std::nullopt, {}},
    // The thresholds moved so that the start value lies beyond neither: the alarm never ends.
    {"MovedThresholdsNeverEndLow", T, {true, 30, 20}, true, 25.0f, 10.0f, true, 25.0f, std::nullopt, {}},
    {"MovedThresholdsNeverEndHigh", T, {true, 30, 20}, true, 25.0f, 50.0f, true, 25.0f, std::nullopt, {}},
    // Disabled: the activity glyph in grey, the state as it was.
    {"DisabledShowsGlyph",
     T,
     {false, 30, 10},
     false,
     1000,
     99.0f,
     false,
     1000,
     AlarmIndicator{kFirstActivityStep, IndicatorColour::GreyText},
     {}},
    {"DisabledKeepsActiveAlarm",
     H,
     {false, 60, 30},
     true,
     70.0f,
     40.0f,
     true,
     70.0f,
     AlarmIndicator{kFirstActivityStep, IndicatorColour::GreyText},
     {}},
};

class AlarmEvaluationTest : public testing::TestWithParam<Case> {};

// Cuts each program to its file name, after either delimiter, and adds the first argument, the
// kind word. Scripts without arguments stay a bare name.
std::vector<std::string> Describe(const std::vector<AlarmCommand>& commands) {
  std::vector<std::string> out;
  for (const AlarmCommand& c : commands) {
    std::string text = c.program.substr(c.program.find_last_of("/\\") + 1);
    if (!c.args.empty()) text += " " + c.args[0];
    out.push_back(text);
  }
  return out;
}

TEST_P(AlarmEvaluationTest, Evaluates) {
  const Case& c = GetParam();
  AlarmState state;
  AlarmState other;  // the other quantity's fields must not move
  // References into state, so the checks after the call see what EvaluateAlarm wrote, and one body
  // serves both quantities. The High and Low flags keep their defaults here, so the side of an
  // active alarm must follow from its start value.
  bool& active = c.quantity == T ? state.TempAlarmActive : state.HumiAlarmActive;
  float& start = c.quantity == T ? state.TempAlarmStart : state.HumiAlarmStart;
  active = c.active_before;
  start = c.start_before;
  AlarmCommandContext context;
  context.ConfigDir = "/cfg";
  context.ProbeSerial = "12/345";

  AlarmEvaluation result = EvaluateAlarm(c.quantity, c.limits, c.x, state, "\xC2\xAB", context);

  EXPECT_EQ(active, c.active_after);
  EXPECT_EQ(start, c.start_after);
  EXPECT_EQ(result.indicator, c.indicator);
  EXPECT_EQ(Describe(result.commands), c.commands);
  if (c.quantity == T) {
    EXPECT_EQ(state.HumiAlarmActive, other.HumiAlarmActive);
    EXPECT_EQ(state.HumiAlarmStart, other.HumiAlarmStart);
  } else {
    EXPECT_EQ(state.TempAlarmActive, other.TempAlarmActive);
    EXPECT_EQ(state.TempAlarmStart, other.TempAlarmStart);
  }
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, AlarmEvaluationTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Which threshold an active alarm crossed stays known until it ends, also after the thresholds
// move; both are set when high and low start together.
TEST(AlarmEvaluation, RemembersWhichThresholdStartedTheAlarm) {
  struct Step {
    AlarmLimits limits;
    float x;
    bool active, high, low;
  };
  // Step 3 ends the alarm because 28.9 is more than 1 from the start at 31 and below 30 again;
  // both flags are then clear. In the last step 15 is above 10 and below 20, so both are set.
  const Step steps[] = {
      {{true, 30, 10}, 31, true, true, false},       // high starts
      {{true, 40, 35}, 31, true, true, false},       // moved thresholds: still the high alarm
      {{true, 30, 10}, 28.9f, false, false, false},  // ends
      {{true, 30, 10}, 9, true, false, true},        // low starts
      {{true, 30, 10}, 11, false, false, false},     // ends
      {{true, 10, 20}, 15, true, true, true},        // low above high: both at once
  };
  // Carried through the steps, so their order matters: the start at 31 from step 1 is what step 3
  // measures against.
  AlarmState state;
  AlarmCommandContext context;
  for (const Step& s : steps) {
    EvaluateAlarm(AlarmQuantity::Humidity, s.limits, s.x, state, "xx", context);
    EXPECT_EQ(state.HumiAlarmActive, s.active) << s.x;
    EXPECT_EQ(state.HumiAlarmHigh, s.high) << s.x;
    EXPECT_EQ(state.HumiAlarmLow, s.low) << s.x;
    EXPECT_FALSE(state.TempAlarmHigh || state.TempAlarmLow);
  }
}

TEST(AlarmEvaluation, ActivityGlyphStepsStayApart) {
  // The four steps, U+00AB to U+00AE in UTF-8, must map to four different glyphs in order: off
  // Windows, the quarter circles going clockwise from the upper left.
  const std::vector<std::string> glyphs = {"\xC2\xAB", "\xC2\xAC", "\xC2\xAD", "\xC2\xAE"};
  std::vector<std::string> shown;
  for (const std::string& g : glyphs)
    shown.push_back(ActivityIndicatorText(g));
#ifdef _WIN32
  EXPECT_EQ(shown, (std::vector<std::string>{"\uF0AB", "\uF0AC", "\uF0AD", "\uF0AE"}));
#else
  EXPECT_EQ(shown, (std::vector<std::string>{"\u25F4", "\u25F7", "\u25F6", "\u25F5"}));
#endif
  // Text that is not one of the steps comes back unchanged.
  EXPECT_EQ(ActivityIndicatorText("xx"), "xx");
}

}  // namespace
