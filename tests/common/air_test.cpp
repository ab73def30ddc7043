/*
 * Checks the dew point and absolute humidity derived from temperature and relative humidity. AirOf
 * yields both as optional values, and the tests cover known pairs, saturated air and input for
 * which no value exists.
 */
#include "common/air.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Air, DewPointAndAbsoluteHumidityMatchTheCheckValues) {
  struct Case {
    double celsius, humidity, dew_point, absolute_humidity;
  };
  const Case cases[] = {
      {20, 50, 9.26, 8.62},
      {-10, 80, -12.80, 1.89},
      {35, 90, 33.11, 35.55},
      {0, 100, 0.00, 4.85},
  };
  for (const Case& c : cases) {
    const AirValues air = AirOf(c.celsius, c.humidity);
    // Stops the test before the optionals are dereferenced below.
    ASSERT_TRUE(air.dew_point && air.absolute_humidity) << c.celsius << " " << c.humidity;
    EXPECT_NEAR(*air.dew_point, c.dew_point, 0.01) << c.celsius << " °C " << c.humidity << " %";
    EXPECT_NEAR(*air.absolute_humidity, c.absolute_humidity, 0.01) << c.celsius << " °C " << c.humidity << " %";
  }
}

TEST(Air, SaturatedAirHasItsOwnTemperatureAsDewPoint) {
  // At 100 % the logarithm of the relative humidity is 0, so the formula must give back the
  // temperature itself, hence the much tighter tolerance.
  for (double t : {-40.0, -5.5, 12.25, 60.0})
    EXPECT_NEAR(*DewPoint(t, 100), t, 1e-9) << t;
}

TEST(Air, NoValuesWithoutHumidityOrANumber) {
  struct Case {
    double celsius, humidity;
  };
  // Humidity 0 or below has no dew point (the logarithm); below -243.04 °C the form has a pole.
  const Case cases[] = {{20, 0}, {20, -0.0}, {20, -5}, {NAN, 50}, {20, NAN}, {INFINITY, 50}, {-250, 50}, {-243.04, 50}};
  for (const Case& c : cases) {
    const AirValues air = AirOf(c.celsius, c.humidity);
    // Both values have to be missing together, even if one alone could be computed.
    EXPECT_FALSE(air.dew_point) << c.celsius << " " << c.humidity;
    EXPECT_FALSE(air.absolute_humidity) << c.celsius << " " << c.humidity;
  }
  // The smallest humidity above 0 still has values, however dry.
  EXPECT_TRUE(DewPoint(20, 0.01));
  EXPECT_LT(*AbsoluteHumidity(20, 0.01), 0.01);
}
