#include "chart/chart_file.h"

#include <bit>
#include <cstring>

#include "platform/platform.h"

namespace {

template <typename T, typename U>
void PutLittle(char* out, T value) {
  U bits = std::bit_cast<U>(value);
  for (size_t i = 0; i < sizeof(U); ++i)
    out[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
}

template <typename T, typename U>
T GetLittle(const char* in) {
  U bits = 0;
  for (size_t i = 0; i < sizeof(U); ++i)
    bits |= static_cast<U>(static_cast<unsigned char>(in[i])) << (8 * i);
  return std::bit_cast<T>(bits);
}

void RecordToBytes(const ChartPoint& p, char* out) {
  const float floats[6] = {p.TempMin, p.TempMax, p.HumiMin, p.HumiMax, p.TempMean, p.HumiMean};
  for (int i = 0; i < 6; ++i)
    PutLittle<float, uint32_t>(out + 4 * i, floats[i]);
  PutLittle<double, uint64_t>(out + 24, p.Stamp);
}

void BytesToRecord(const char* in, ChartPoint& p) {
  float* floats[6] = {&p.TempMin, &p.TempMax, &p.HumiMin, &p.HumiMax, &p.TempMean, &p.HumiMean};
  for (int i = 0; i < 6; ++i)
    *floats[i] = GetLittle<float, uint32_t>(in + 4 * i);
  p.Stamp = GetLittle<double, uint64_t>(in + 24);
}

// A trailing part of a record overwrites only its own leading bytes, as a raw read would.
void CopyIntoStore(ChartPoint* store, const std::string& bytes) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(static_cast<void*>(store), bytes.data(), bytes.size());
  } else {
    const size_t whole = bytes.size() / sizeof(ChartPoint);
    for (size_t i = 0; i < whole; ++i)
      BytesToRecord(bytes.data() + i * sizeof(ChartPoint), store[i]);
    if (const size_t rest = bytes.size() % sizeof(ChartPoint); rest > 0) {
      char record[sizeof(ChartPoint)];
      RecordToBytes(store[whole], record);
      std::memcpy(record, bytes.data() + whole * sizeof(ChartPoint), rest);
      BytesToRecord(record, store[whole]);
    }
  }
}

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
  std::string bytes(kChartFileSize, '\0');
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(bytes.data(), static_cast<const void*>(chart.ChartStore.get()), kChartFileSize);
  } else {
    for (int i = 0; i < kChartRecords; ++i)
      RecordToBytes(chart.ChartStore[i], bytes.data() + i * sizeof(ChartPoint));
  }
  return bytes;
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
  CopyIntoStore(chart.ChartStore.get(), bytes);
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
