#include "storage/measurement_log.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/format.h"
#include "platform/platform.h"

namespace {

std::string FailureText(const char* operation, int code, const std::string& path) {
  return std::string("Error in file operation ") + operation + ": " + platform::SystemErrorText(code) + "\n" + path;
}

// Writes all of `bytes` and closes; the system's code of the first failure, 0 on success.
int WriteAndClose(std::FILE* file, const std::string& bytes) {
  int error = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fflush(file) != 0) {
    error = platform::LastErrorCode();
    if (error == 0) error = EIO;
  }
  if (std::fclose(file) != 0 && error == 0) {
    error = platform::LastErrorCode();
    if (error == 0) error = EIO;
  }
  return error;
}

}  // namespace

std::string MeasurementLogFileName(const MeasurementLogContext& context, const LocalDateTime& now) {
  std::string path = context.DataPath;
  if (path.empty() || path.back() != context.path_delimiter) path += context.path_delimiter;
  return path + FormatDateTime("yyyy-mm", now, context.locale) + "_Tavrel_" + context.ProbeFileSerial + ".txt";
}

std::string MeasurementLogHeader(const std::string& serial, const std::string& cal_date, const std::string& name,
                                 const std::string& description) {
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
  if (acc.LogCount == 0) return result;
  result.path = MeasurementLogFileName(context, now);
  const double count = acc.LogCount;
  const std::string record =
      MeasurementLogRecord(now, acc.LogSumTemp / count, acc.LogSumHumi / count, acc.LogMaxTemp, acc.LogMinTemp,
                           acc.LogMaxHumi, acc.LogMinHumi, context.decimal_separator, context.locale);

  if (platform::FileExists(result.path)) {
    std::error_code ec;
    const auto old_size = std::filesystem::file_size(result.path, ec);
    std::FILE* file = std::fopen(result.path.c_str(), "ab");
    if (!file) {
      result.error = FailureText("APPEND", platform::LastErrorCode(), result.path);
      return result;
    }
    if (int error = WriteAndClose(file, record)) {
      // A torn record would glue the next line onto it; a full disk must not damage the file.
      if (!ec) std::filesystem::resize_file(result.path, old_size, ec);
      result.error = FailureText("APPEND", error, result.path);
      return result;
    }
  } else {
    std::FILE* file = std::fopen(result.path.c_str(), "wb");
    if (!file) {
      result.error = FailureText("REWRITE", platform::LastErrorCode(), result.path);
      return result;
    }
    const std::string bytes =
        MeasurementLogHeader(context.ProbeSerial, context.ProbeCalDate, context.ProbeName, context.ProbeDescription) +
        record;
    if (int error = WriteAndClose(file, bytes)) {
      // Without this the next write would append to a file that lacks its header.
      std::error_code ignored;
      std::filesystem::remove(result.path, ignored);
      result.error = FailureText("REWRITE", error, result.path);
      return result;
    }
  }
  result.written = true;
  return result;
}
