#include "chart/chart_file.h"

#include <bit>
#include <cstring>

#include "platform/platform.h"

namespace {

// The file is the store's byte image; every platform we build for stores numbers little-endian.
static_assert(std::endian::native == std::endian::little, "the chart file is a little-endian byte image");

std::string FailureText(const char* operation, int error, const std::string& path) {
  return std::string(operation) + platform::SystemErrorText(error) + "\n" + path;
}

}  // namespace

std::string ChartFilePath(const std::string& data_path, const std::string& file_serial, char delimiter) {
  std::string folder = data_path;
  if (folder.empty() || folder.back() != delimiter) folder += delimiter;
  folder += "chart.temp";
  platform::CreateFolders(folder);
  std::string name = file_serial;
  for (char& c : name) {
    if (c == delimiter || c == '/') c = '-';
  }
  return folder + delimiter + name + ".thb4";
}

std::string ChartImage(const ChartState& chart) {
  return std::string(reinterpret_cast<const char*>(chart.ChartStore.get()), kChartFileSize);
}

ChartFileResult SaveChart(const ChartState& chart, const std::string& path) {
  platform::FileResult r = platform::WriteFileAtomic(path, ChartImage(chart));
  if (r.ok) return {};
  return {false, FailureText("Error in file operation REWRITE Tmp: ", r.error, path)};
}

ChartFileResult LoadChart(ChartState& chart, const std::string& path) {
  if (!platform::FileExists(path)) return {};
  std::string bytes;
  platform::FileResult r = platform::ReadFile(path, &bytes, kChartFileSize);
  if (!r.ok) return {false, FailureText("Error in file operation RESET: ", r.error, path)};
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
