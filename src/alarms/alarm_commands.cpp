/*
 * Turns an alarm into the batch files to start, and starts them. BuildAlarmCommands prepares the
 * first file in two forms, a program with separate arguments and a single quoted command line, and
 * RunAlarmCommands asks the launcher which form it takes. Both forms draw on the same formatting
 * helpers, so they carry the same values. Failed starts are kept in the caller's map, which has to
 * live on between calls for a repeated cause to stay quiet.
 */
#include "alarms/alarm_commands.h"

#include "common/format.h"
#include "platform/platform.h"

namespace {

struct KindInfo {
  const char* word;
  const char* second_file;  ///< null: Alarm.bat alone
};

KindInfo Info(AlarmKind kind) {
  switch (kind) {
    case AlarmKind::TempHigh:
      return {"TEMP_HI", "Alarm-TempHigh.bat"};
    case AlarmKind::TempLow:
      return {"TEMP_LO", "Alarm-TempLow.bat"};
    case AlarmKind::HumiHigh:
      return {"HUMI_HI", "Alarm-HumiHigh.bat"};
    case AlarmKind::ProbeLost:
      return {"PROBE_LOST", "Alarm-ProbeLost.bat"};
    case AlarmKind::ProbeOk:
      return {"PROBE_OK", nullptr};
    case AlarmKind::HumiLow:
      break;
  }
  // HumiLow leaves the switch to arrive here, so every path returns a value; a kind without its
  // own case would also be reported as HUMI_LO.
  return {"HUMI_LO", "Alarm-HumiLow.bat"};
}

// The width of four pads on the left: 23.46 gives "2346", but 5.0 gives " 500". The command line
// keeps that blank, while the argument list has it trimmed.
std::string Hundredths(float value) {
  return FormatF("%4.0f", {100.0 * static_cast<double>(value)}, '.');
}

std::string TrimBlanks(std::string text) {
  size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

// The other facts keep their defaults, so the caller's locale reaches the commands through this
// one character alone.
LocaleFacts WithTimeSeparator(char time_separator) {
  LocaleFacts facts;
  facts.time_separator = time_separator;
  return facts;
}

bool IsAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::string AlarmKindText(AlarmKind kind, float temp, float humi) {
  return std::string(Info(kind).word) + " " + Hundredths(temp) + " " + Hundredths(humi);
}

std::optional<std::string> EscapeBatchArgument(std::string_view arg) {
  // A line break would end the command line early inside the batch file.
  if (arg.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return std::nullopt;
  static constexpr std::string_view kSafe = "#$*+-./:?@\\_";
  bool quote = arg.empty() || arg.back() == '\\';
  for (unsigned char c : arg) {
    bool control = c < 0x20 || c == 0x7F;
    // Bytes from 0x80 up, as in UTF-8 text, do not force quotes by themselves.
    if (control || (c < 0x80 && !IsAsciiAlnum(c) && kSafe.find(static_cast<char>(c)) == std::string_view::npos))
      quote = true;
  }
  std::string out;
  if (quote) out += '"';
  // Length of the backslash run directly before the current character. Backslashes matter only in
  // front of a quote, so any other character resets the count.
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
    } else {
      if (c == '"') {
        // The run is already in the output once; adding it again doubles it, so a\"b becomes
        // "a\\""b".
        out.append(backslashes, '\\');
        out += '"';
      } else if (c == '%') {
        // An empty substring expansion between the two percent signs keeps cmd from seeing a
        // variable name.
        out += "%%cd:~,";
      }
      backslashes = 0;
    }
    out += c;
  }
  if (quote) {
    out.append(backslashes, '\\');
    out += '"';
  }
  return out;
}

std::optional<std::string> WindowsAlarmCommandLine(const std::string& config_dir, const std::string& kind_text,
                                                   const std::string& serial, const LocalDateTime& now,
                                                   char time_separator) {
  std::optional<std::string> escaped = EscapeBatchArgument(serial);
  if (!escaped) return std::nullopt;
  // The blank that opens the date format separates the date from the serial.
  return "\"" + config_dir + "\\Alarm.bat\" " + kind_text + " " + *escaped +
         FormatDateTime(" yyyy.mm.dd HH:NN:SS", now, WithTimeSeparator(time_separator));
}

std::vector<AlarmCommand> BuildAlarmCommands(AlarmKind kind, const AlarmCommandContext& context) {
  const std::string folder = context.ConfigDir + platform::PathDelimiter();
  const LocaleFacts facts = WithTimeSeparator(context.time_separator);
  KindInfo info = Info(kind);

  AlarmCommand first;
  first.program = folder + "Alarm.bat";
  first.args = {info.word,
                TrimBlanks(Hundredths(context.MeasuredTemp)),
                TrimBlanks(Hundredths(context.MeasuredHumi)),
                context.ProbeSerial,
                FormatDateTime("yyyy.mm.dd", context.now, facts),
                FormatDateTime("HH:NN:SS", context.now, facts)};
  first.command_line =
      WindowsAlarmCommandLine(context.ConfigDir, AlarmKindText(kind, context.MeasuredTemp, context.MeasuredHumi),
                              context.ProbeSerial, context.now, context.time_separator);

  if (!info.second_file) return {first};
  // Its arguments stay empty and its command line holds no serial, so this file can still be
  // started by command line when the first one's serial was refused.
  AlarmCommand second;
  second.program = folder + info.second_file;
  second.command_line = "\"" + context.ConfigDir + "\\" + info.second_file + "\"";
  return {first, second};
}

std::vector<std::string> RunAlarmCommands(const std::vector<AlarmCommand>& commands, Launcher& launcher,
                                          AlarmStartFailures& said) {
  std::vector<std::string> to_say;
  for (const AlarmCommand& command : commands) {
    if (!platform::FileExists(command.program)) continue;
    FileResult started;
    if (!launcher.StartsScriptsByCommandLine())
      started = launcher.StartProgram(command.program, command.args);
    else if (command.command_line)
      started = launcher.StartCommandLine(*command.command_line);
    else
      started = {false, 0, "the probe's serial cannot be passed on its command line safely"};
    if (started) {
      said.erase(command.program);
      continue;
    }
    const std::string cause = platform::FileErrorText(started);
    // An existing entry is left untouched here, so its old cause can still be compared with the
    // new one. Causes A, A, B in a row give a message for the first and the third.
    auto [known, added] = said.try_emplace(command.program, cause);
    if (!added && known->second == cause) continue;
    known->second = cause;
    to_say.push_back("Cannot run " + command.program + ": " + cause);
  }
  return to_say;
}
