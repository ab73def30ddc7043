#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "storage/settings.h"

/// Something a read could not take as written, said in one line: `text` names the file, the reason
/// and, for a value, the key and the default taken; `brief` says the same in the few words a status
/// bar has room for.
struct ConfigProblem {
  std::string text;
  std::string brief;
};

/// Everything one read of the configuration file yields. Missing or malformed values are the
/// keys' defaults. `settings.ConfigDir` is left untouched.
struct ConfigFileValues {
  Settings settings;
  bool chart_visible = true;  ///< key ChartVisible
  bool store_values = true;   ///< key StoreValues
  /// What could not be read: a file that is no regular file or cannot be opened, is UTF-16, holds
  /// a NUL byte or is larger than 4 MiB; a number that does not parse; a StoreMinute out of range.
  std::vector<ConfigProblem> problems;
};

/// The decimal separator a DecimalSeparator value sets: its first character when that is one byte
/// (our texts are byte strings), else 0 for none.
char ConfiguredDecimalSeparator(const std::string& value);

/// Reads `settings_file` (a missing or unreadable file reads as empty; of a huge file only the
/// complete lines within the first 4 MiB count) with its own INI object.
/// Section Configuration keys, then section Probes keys prefixed with `serial`. Floats take "." or
/// "," as their decimal separator, or the file's DecimalSeparator, so a file saved under any locale
/// reads back what the save wrote; `sep`, the separator in force, writes the defaults in messages.
/// `builtin_http_port` is the default of [Configuration] HttpPort. StoreMinute is clamped to 1..59
/// (else 5) at the end.
ConfigFileValues ReadConfigFile(const std::string& settings_file, const std::string& serial, char sep,
                                int builtin_http_port);

/// "Save configuration to file": writes the Configuration keys in their order, then
/// serial+"Window-x" and serial+"Window-y" in Probes; keeps every other line of the file. The file
/// is replaced atomically. A missing file is created (its folder is not). On failure nothing is
/// written and the system's code is returned, with a reason in words where the system has none; an
/// existing file that cannot be read in full (unreadable, larger than 4 MiB, UTF-16, holding a NUL
/// byte) fails too rather than lose what it holds. Copies of the program that save the same file
/// take turns (a lock beside it), so neither loses the keys the other wrote.
platform::FileResult SaveConfigFile(const std::string& settings_file, const Settings& settings, bool chart_visible,
                                    bool store_values, const std::string& serial, char sep);

/// "Save probe info": writes serial + name, desrc, TempMul, TempAdd, HumiMul, HumiAdd, CalInfo,
/// HttpPort in section Probes; keeps every other line. Fails as SaveConfigFile does.
platform::FileResult SaveProbeInfoFile(const std::string& settings_file, const Settings& settings,
                                       const std::string& serial, char sep);
