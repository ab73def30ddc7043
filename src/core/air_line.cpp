#include "core/air_line.h"

#include "common/air.h"
#include "common/format.h"

std::string AirLineText(bool current, float temperature, float humidity, char sep) {
  AirValues air;
  if (current) air = AirOf(temperature, humidity);
  std::string out = "Dew point ";
  out += air.dew_point ? FormatF("%.2f °C", {*air.dew_point}, sep) : "--";
  out += "   Abs. humidity ";
  out += air.absolute_humidity ? FormatF("%.2f g/m³", {*air.absolute_humidity}, sep) : "--";
  return out;
}
