/*
 * Checks that the alarm dialog's values and the settings are copied into each other unchanged, on
 * showing and on OK.
 */
#include "core/alarm_form.h"

#include <gtest/gtest.h>

namespace {

TEST(AlarmForm, ShowFillsEachControlFromItsOwnSetting) {
  Settings s;
  s.AlarmTempHigh = 35.1f;
  s.AlarmTempLow = -5.5f;
  s.AlarmHumiHigh = 80.25f;
  s.AlarmHumiLow = 20.0f;
  s.AlarmTempEnabled = true;
  s.AlarmHumiEnabled = false;
  AlarmFormValues v = AlarmFormShow(s);
  // 35.1 has no exact binary form, so it is written as the float it came from; the other limits
  // are exact in either precision.
  EXPECT_EQ(v, (AlarmFormValues{true, false, 35.1f, -5.5, 80.25, 20.0}));
}

TEST(AlarmForm, OkStoresSinglePrecisionWithoutChecks) {
  Settings s;
  s.ProbeName = "kept";
  AlarmFormOk({false, true, 10.0, 30.1, 50.0, 50.0}, s);  // high below low, equal humidity limits
  EXPECT_FALSE(s.AlarmTempEnabled);
  EXPECT_TRUE(s.AlarmHumiEnabled);
  EXPECT_EQ(s.AlarmTempHigh, 10.0f);
  EXPECT_EQ(s.AlarmTempLow, 30.1f);
  EXPECT_EQ(s.AlarmHumiHigh, 50.0f);
  EXPECT_EQ(s.AlarmHumiLow, 50.0f);
  EXPECT_EQ(s.ProbeName, "kept");
}

}  // namespace
