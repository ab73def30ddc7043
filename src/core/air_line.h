#pragma once

#include <string>

/// The main window's small line under the values: "Dew point 9.26 °C   Abs. humidity 8.62 g/m³"
/// with the decimal separator in force; "--" for each value while there is none (before the first
/// good reading, while the probe is lost, at a humidity of 0 or below).
std::string AirLineText(bool current, float temperature, float humidity, char sep);
