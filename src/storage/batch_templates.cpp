#include "storage/batch_templates.h"

#include "platform/platform.h"

namespace {

constexpr std::string_view kWindowsAlarm =
    "@echo off\r\necho.\r\n"
    "echo rename this file to Alarm.bat\r\n"
    "echo.\r\nEcho %1 %2 %3 %4 %5 %6 %7\r\n"
    "if \"%1\"==\"PROBE_LOST\" echo The probe %4 does not answer\r\n"
    "if \"%1\"==\"PROBE_OK\" echo The probe %4 answers again\r\n"
    "pause\r\n";
constexpr std::string_view kWindowsOther = "@echo off\r\npause\r\n";

// The alarm starts these without a terminal; waiting for Enter only makes sense with one.
constexpr std::string_view kShellAlarm =
    "#!/bin/sh\n"
    "echo\n"
    "echo rename this file to Alarm.bat\n"
    "echo\n"
    "echo \"$1\" \"$2\" \"$3\" \"$4\" \"$5\" \"$6\" \"$7\"\n"
    "case \"$1\" in\n"
    "PROBE_LOST) echo \"The probe $4 does not answer\" ;;\n"
    "PROBE_OK) echo \"The probe $4 answers again\" ;;\n"
    "esac\n"
    "if [ -t 0 ]; then printf 'Press Enter to continue . . . '; read -r reply; fi\n";
constexpr std::string_view kShellOther =
    "#!/bin/sh\n"
    "if [ -t 0 ]; then printf 'Press Enter to continue . . . '; read -r reply; fi\n";

constexpr std::string_view kNames[6] = {"-Alarm.bat",          "-Alarm-TempHigh.bat", "-Alarm-TempLow.bat",
                                        "-Alarm-HumiHigh.bat", "-Alarm-HumiLow.bat",  "-Alarm-ProbeLost.bat"};

}  // namespace

const BatchTemplateSet& WindowsBatchTemplates() {
  static const BatchTemplateSet set = {
      BatchTemplate{kNames[0], kWindowsAlarm}, BatchTemplate{kNames[1], kWindowsOther},
      BatchTemplate{kNames[2], kWindowsOther}, BatchTemplate{kNames[3], kWindowsOther},
      BatchTemplate{kNames[4], kWindowsOther}, BatchTemplate{kNames[5], kWindowsOther}};
  return set;
}

const BatchTemplateSet& ShellBatchTemplates() {
  static const BatchTemplateSet set = {BatchTemplate{kNames[0], kShellAlarm}, BatchTemplate{kNames[1], kShellOther},
                                       BatchTemplate{kNames[2], kShellOther}, BatchTemplate{kNames[3], kShellOther},
                                       BatchTemplate{kNames[4], kShellOther}, BatchTemplate{kNames[5], kShellOther}};
  return set;
}

const BatchTemplateSet& NativeBatchTemplates() {
  // What the system starts a script with decides what a script must be written in.
  return platform::StartsScriptsByCommandLine() ? WindowsBatchTemplates() : ShellBatchTemplates();
}

std::optional<std::string> WriteAlarmBatchTemplates(const std::string& config_dir, char path_delimiter,
                                                    const BatchTemplateSet& templates, bool executable) {
  for (const BatchTemplate& t : templates) {
    const std::string path = config_dir + path_delimiter + std::string(t.name);
    platform::FileResult r = platform::WriteRegularFile(path, std::string(t.bytes), executable);
    if (!r.ok) return "Error file creat" + platform::FileErrorText(r) + "\n" + path;
  }
  return std::nullopt;
}
