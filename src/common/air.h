#pragma once

#include <optional>
#include <string>

// What a temperature and a relative humidity mean for the air: its dew point and how much water it
// holds. The Magnus form over water with the coefficients of Alduchov and Eskridge (1996).

/// Dew point in °C of air at `celsius` with `relative_humidity` percent; none when the humidity is
/// 0 or below or the result is no finite number.
std::optional<double> DewPoint(double celsius, double relative_humidity);

/// Water vapour in g/m³ of air at `celsius` with `relative_humidity` percent (ideal gas,
/// R_v = 461.5 J/(kg·K)); none as for DewPoint.
std::optional<double> AbsoluteHumidity(double celsius, double relative_humidity);

/// Both, for one good reading.
struct AirValues {
  std::optional<double> dew_point;
  std::optional<double> absolute_humidity;
};
AirValues AirOf(double celsius, double relative_humidity);
