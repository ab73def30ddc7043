#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/datetime.h"
#include "common/launcher.h"

/// The four alarms, and the probe that stopped answering (lost) or answers again (ok).
enum class AlarmKind { TempHigh, TempLow, HumiHigh, HumiLow, ProbeLost, ProbeOk };

/// What an alarm start needs to name the files and fill in their arguments.
struct AlarmCommandContext {
  std::string ConfigDir;
  std::string ProbeSerial;
  float MeasuredTemp = 0;
  float MeasuredHumi = 0;
  LocalDateTime now;
  char time_separator = ':';
};

/// One file to start. Off Windows `program` runs directly with `args`; on Windows
/// `command_line` is handed to the system as it stands.
struct AlarmCommand {
  std::string program;
  std::vector<std::string> args;
  /// Absent when the serial cannot be passed safely (it holds a line break or NUL).
  std::optional<std::string> command_line;
  bool operator==(const AlarmCommand&) const = default;
};

/// "TEMP_HI 2346 4560": the kind word and both values in hundredths, each "%4.0f". The probe's
/// kinds are "PROBE_LOST" and "PROBE_OK".
std::string AlarmKindText(AlarmKind kind, float temp, float humi);

/// The serial quoted for the command interpreter so that it stays one argument and never starts
/// another command: quoted when it holds anything but letters, digits and #$*+-./:?@\_ (or is
/// empty), embedded quotes doubled, every % neutralised. Nothing when it holds CR, LF or NUL.
std::optional<std::string> EscapeBatchArgument(std::string_view arg);

/// "\"<ConfigDir>\\Alarm.bat\" <kind text> <serial> yyyy.mm.dd HH:NN:SS", the serial escaped.
std::optional<std::string> WindowsAlarmCommandLine(const std::string& config_dir, const std::string& kind_text,
                                                   const std::string& serial, const LocalDateTime& now,
                                                   char time_separator);

/// "Alarm.bat" with its six arguments, then the kind's own file without arguments ("PROBE_OK" has
/// none).
std::vector<AlarmCommand> BuildAlarmCommands(AlarmKind kind, const AlarmCommandContext& context);

/// The files whose start failed, each with the cause last said of it.
using AlarmStartFailures = std::map<std::string, std::string>;

/// Starts each command whose file exists, in order, without waiting for it; a missing file is
/// skipped silently. Returns "Cannot run <file>: <cause>" for each file that exists but could not
/// be started, unless `said` holds that very cause for it already: a user's broken script is told
/// once, not at every alarm. A file that starts again is forgotten, so a new failure is told.
std::vector<std::string> RunAlarmCommands(const std::vector<AlarmCommand>& commands, Launcher& launcher,
                                          AlarmStartFailures& said);
