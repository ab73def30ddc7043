#include "chart/chart_file.h"

#include <bit>
#include <cstring>

#include "platform/platform.h"

namespace {

// The file is the store's byte image; every platform we build for stores numbers little-endian.
static_assert(std::endian::native == std::endian::little, "the chart file is a little-endian byte image");

}  // namespace

std::string FileNameSerial(const std::string& file_serial, char delimiter) {
  std::string name = file_serial;
  for (char& c : name) {
    if (c == delimiter || c == '/') c = '-';
  }
  return name;
}

std::string ChartFilePath(const std::string& data_path, const std::string& file_serial, char delimiter) {
  std::string folder = data_path;
  if (folder.empty() || folder.back() != delimiter) folder += delimiter;
  folder += "chart.temp";
  // A folder that cannot be made is not said here: the chart file's own open then fails and says why.
  (void)platform::CreateFolders(folder);
  return folder + delimiter + FileNameSerial(file_serial, delimiter) + ".thb4";
}

std::string ChartImage(const ChartState& chart) {
  return std::string(reinterpret_cast<const char*>(chart.ChartStore.get()), kChartFileSize);
}

ChartFileResult SaveChart(const ChartState& chart, const std::string& path) {
  platform::FileResult r = platform::WriteFileAtomic(path, ChartImage(chart));
  if (r.ok) return {};
  return {false, platform::FileOperationErrorText("REWRITE Tmp", r)};
}

ChartFileResult LoadChart(ChartState& chart, const std::string& path) {
  // A folder in the file's place is no missing file: the reader says what it is.
  if (!platform::FileExists(path) && !platform::FolderExists(path)) return {};
  std::string bytes;
  bool longer = false;  // a longer file is read as far as the store goes
  platform::FileResult r = platform::ReadRegularFile(path, &bytes, kChartFileSize, &longer);
  if (!r.ok) return {false, platform::FileOperationErrorText("RESET", r)};
  // A short file fills records from 0 up; a trailing part of a record overwrites only its leading bytes.
  std::memcpy(static_cast<void*>(chart.ChartStore.get()), bytes.data(), bytes.size());
  chart.ChartDepth = CountChartDepth(chart);
  return {};
}

int32_t CountChartDepth(const ChartState& chart) {
  int32_t depth = -1;
  for (int i = kNewestRecord; i >= 0; --i) {
    if (chart.ChartStore[i].Stamp > 5) ++depth;
  }
  return depth;
}
