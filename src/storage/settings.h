#pragma once

#include <cstdint>
#include <string>

/// ProbeLostSeconds without a valid value in the file, and the largest value taken (one day).
inline constexpr int32_t kProbeLostSecondsDefault = 120;
inline constexpr int32_t kProbeLostSecondsMax = 86400;
/// Three readings' time (one every 2.2 s): a shorter wait takes a healthy probe for lost between
/// two readings.
inline constexpr int32_t kProbeLostSecondsMin = 7;
/// HistoryMinuteDays without a valid value in the file, and the longest it may be (100 years).
inline constexpr int32_t kHistoryMinuteDaysDefault = 400;
inline constexpr int32_t kHistoryMinuteDaysMax = 36500;

/// The settings of the configuration file, named after their keys. Floats are single precision.
/// `ChartVisible` and `StoreValues` live as menu check marks in the main window's state.
struct Settings {
  int32_t ChartUpdateTime = 0;
  std::string DataPath;
  std::string DecimalSeparator;
  float AlarmHumiLow = 0, AlarmHumiHigh = 0, AlarmTempLow = 0, AlarmTempHigh = 0;
  int32_t StoreMinute = 0;
  int32_t DefaultHttpPort = 0;
  bool ReadSaveChart = false;
  bool AlarmHumiEnabled = false;
  bool AlarmTempEnabled = false;
  bool ShowSVGchart = false;
  std::string ProbeName, ProbeDescription;
  float TempMul = 0, TempAdd = 0, HumiMul = 0, HumiAdd = 0;
  std::string CalInfo;
  int32_t WindowX = 0, WindowY = 0;  ///< keys Window-x, Window-y
  int32_t HttpPort = 0;
  /// [Configuration] HttpAddress, only set by editing; empty: all IPv4 addresses.
  std::string HttpAddress;
  /// [Configuration] ProbeLostSeconds: without a good reading for this long the probe counts as
  /// lost; 0 never.
  int32_t ProbeLostSeconds = 0;
  /// [Configuration] DerivedValuesVisible: the main window's line with the dew point and absolute
  /// humidity, a check item of the "Chart update" menu; off by default.
  bool DerivedValuesVisible = false;
  /// [Configuration] HistoryMinuteDays: days the history keeps its minute rows (hours stay).
  int32_t HistoryMinuteDays = 0;
  std::string ConfigDir;  ///< computed at every read, not a key
};
