#include "common/air.h"

#include <cmath>

namespace {

constexpr double kMagnusHpa = 6.1094;
constexpr double kMagnusA = 17.625;
constexpr double kMagnusB = 243.04;                // °C
constexpr double kWaterVapourGasConstant = 461.5;  // J/(kg·K)
constexpr double kZeroCelsius = 273.15;            // K

// Below -B the form has a pole and says nothing about real air.
bool Usable(double celsius, double relative_humidity) {
  return std::isfinite(celsius) && std::isfinite(relative_humidity) && relative_humidity > 0 && celsius > -kMagnusB;
}

std::optional<double> Finite(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

std::optional<double> DewPoint(double celsius, double relative_humidity) {
  if (!Usable(celsius, relative_humidity)) return std::nullopt;
  const double gamma = std::log(relative_humidity / 100.0) + kMagnusA * celsius / (kMagnusB + celsius);
  return Finite(kMagnusB * gamma / (kMagnusA - gamma));
}

std::optional<double> AbsoluteHumidity(double celsius, double relative_humidity) {
  if (!Usable(celsius, relative_humidity)) return std::nullopt;
  const double saturation_hpa = kMagnusHpa * std::exp(kMagnusA * celsius / (kMagnusB + celsius));
  const double vapour_pa = relative_humidity / 100.0 * saturation_hpa * 100.0;
  // kg/m³ from the ideal gas law, reported in g/m³.
  return Finite(vapour_pa / (kWaterVapourGasConstant * (celsius + kZeroCelsius)) * 1000.0);
}

AirValues AirOf(double celsius, double relative_humidity) {
  return {DewPoint(celsius, relative_humidity), AbsoluteHumidity(celsius, relative_humidity)};
}
