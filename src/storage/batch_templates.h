#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

/// One alarm batch template: its file name (with the leading "-") and its bytes.
struct BatchTemplate {
  std::string_view name;
  std::string_view bytes;
};

using BatchTemplateSet = std::array<BatchTemplate, 6>;

/// The command interpreter's templates, CR LF line ends: Alarm.bat (which also names the probe's
/// kinds), the four alarms' own files and Alarm-ProbeLost.bat, each of those 18 bytes.
const BatchTemplateSet& WindowsBatchTemplates();

/// /bin/sh counterparts of the same lines, LF line ends, written with the run bit.
const BatchTemplateSet& ShellBatchTemplates();

/// The set this platform writes.
const BatchTemplateSet& NativeBatchTemplates();

/// Writes the six templates into `config_dir`, each truncated and written whole; files without
/// the leading "-" are never touched. Returns "Error file creat" + the system's reason + LF + path
/// for the first file that cannot be written, and then writes no further file.
std::optional<std::string> WriteAlarmBatchTemplates(const std::string& config_dir, char path_delimiter,
                                                    const BatchTemplateSet& templates = NativeBatchTemplates(),
                                                    bool executable = true);
