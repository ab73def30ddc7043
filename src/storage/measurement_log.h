#pragma once

#include <optional>
#include <string>

#include "common/datetime.h"
#include "common/locale_facts.h"
#include "storage/log_accumulators.h"

/// What a log write reads besides the accumulators.
struct MeasurementLogContext {
  std::string DataPath;
  std::string ProbeSerial;
  std::string ProbeFileSerial;
  std::string ProbeCalDate;
  std::string ProbeName;
  std::string ProbeDescription;
  char decimal_separator = '.';  ///< the separator in force
  LocaleFacts locale;            ///< short date and long time of the record line
  char path_delimiter = '/';
};

struct MeasurementLogResult {
  bool written = false;
  std::string path;                  ///< the file name used; empty when nothing was due
  std::optional<std::string> error;  ///< the message box text of a failure
};

/// DataPath + delimiter (unless it ends in one) + "yyyy-mm" + "_Tavrel_" + file serial + ".txt".
std::string MeasurementLogFileName(const MeasurementLogContext& context, const LocalDateTime& now);

/// The two header lines, each ended by CR LF.
std::string MeasurementLogHeader(const std::string& serial, const std::string& cal_date, const std::string& name,
                                 const std::string& description);

/// Date text, TAB and the six values "%.2f" TAB-separated, ended by CR LF.
std::string MeasurementLogRecord(const LocalDateTime& when, double mean_temp, double mean_humi, double temp_max,
                                 double temp_min, double humi_max, double humi_min, char decimal_separator,
                                 const LocaleFacts& locale);

/// Appends one record line for the aggregate to this month's file, creating the file with its
/// header when it does not exist. Nothing happens while LogCount is 0. A failure leaves the file
/// as it was and gives the message "Error in file operation APPEND: " or "... REWRITE: ", the
/// system's reason, LF and the path. The accumulators are never changed.
MeasurementLogResult WriteMeasurementLog(const LogAccumulators& accumulators, const MeasurementLogContext& context,
                                         const LocalDateTime& now);
