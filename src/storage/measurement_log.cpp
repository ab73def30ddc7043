/*
 * Turns the aggregate of readings into one tab-separated text line and stores it in a file per
 * month and probe. WriteMeasurementLog drives the rest: it asks for the file name, formats the
 * record, then appends it, or writes header and record together when the file does not exist yet.
 * Since the name comes from `now`, the first write in a new month starts a new file with its own
 * header.
 */
#include "storage/measurement_log.h"

#include "common/format.h"
#include "platform/platform.h"

std::string MeasurementLogFileName(const MeasurementLogContext& context, const LocalDateTime& now) {
  std::string path = context.DataPath;
  // The empty test must come first, as back() on an empty string is undefined. "/data" and
  // "/data/" both lead to "/data/".
  if (path.empty() || path.back() != context.path_delimiter) path += context.path_delimiter;
  return path + FormatDateTime("yyyy-mm", now, context.locale) + "_Tavrel_" + context.ProbeFileSerial + ".txt";
}

std::string MeasurementLogHeader(const std::string& serial, const std::string& cal_date, const std::string& name,
                                 const std::string& description) {
  // The column names stand in the order in which MeasurementLogRecord puts its values; change both
  // together.
  return ";Probe SN: " + serial + "\t Calibration date: " + cal_date + "\t Name: " + name +
         "\t Descryption: " + description + "\r\n" + ";date time\t" +
         "mean_temp\tmean_humi\ttemp_max\ttemp_min\thumi_max\thumi_min" + "\r\n";
}

std::string MeasurementLogRecord(const LocalDateTime& when, double mean_temp, double mean_humi, double temp_max,
                                 double temp_min, double humi_max, double humi_min, char decimal_separator,
                                 const LocaleFacts& locale) {
  return FormatLocaleDateTime(when, locale) + "\t" +
         FormatF("%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f", {mean_temp, mean_humi, temp_max, temp_min, humi_max, humi_min},
                 decimal_separator) +
         "\r\n";
}

MeasurementLogResult WriteMeasurementLog(const LogAccumulators& acc, const MeasurementLogContext& context,
                                         const LocalDateTime& now) {
  MeasurementLogResult result;
  // Returning here keeps the means below from dividing by zero, and leaves `path` empty with no
  // error.
  if (acc.LogCount == 0) return result;
  result.path = MeasurementLogFileName(context, now);
  // As a double it makes both means divide in double precision: a sum of 64.5 over 3 readings
  // gives 21.5, written with two decimals.
  const double count = acc.LogCount;
  const std::string record =
      MeasurementLogRecord(now, acc.LogSumTemp / count, acc.LogSumHumi / count, acc.LogMaxTemp, acc.LogMinTemp,
                           acc.LogMaxHumi, acc.LogMinHumi, context.decimal_separator, context.locale);

  // A FIFO or a device of that name is refused by the writer, never waited on.
  if (platform::FileExists(result.path)) {
    platform::FileResult r = platform::AppendRegularFile(result.path, platform::ToSystemCodePage(record));
    if (!r.ok) {
      result.error = platform::FileOperationErrorText("APPEND", r);
      return result;
    }
  } else {
    // A failed write removes the new file: the next write would otherwise append to a file that
    // lacks its header.
    platform::FileResult r = platform::WriteRegularFile(
        result.path, platform::ToSystemCodePage(MeasurementLogHeader(context.ProbeSerial, context.ProbeCalDate,
                                                                     context.ProbeName, context.ProbeDescription) +
                                                record));
    if (!r.ok) {
      result.error = platform::FileOperationErrorText("REWRITE", r);
      return result;
    }
  }
  // Reached only after a successful append or create; a failure has returned with `path` and
  // `error` set.
  result.written = true;
  return result;
}
