#include "fuzz_support.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {
struct Folder {
  std::string path;
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavrel-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};
}  // namespace

const std::string& FuzzFolder() {
  static Folder folder;
  return folder.path;
}

std::string WriteFuzzFile(const std::string& name, std::string_view bytes) {
  std::string path = FuzzFolder() + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  if (std::fclose(f) != 0) std::abort();
  return path;
}

FuzzLiveState::FuzzLiveState() {
  probe.serial = "SN-1/23";
  probe.cal_date = "2024-01-02";
  settings.ProbeName = "Lab";
  settings.ProbeDescription = "north wall";
  settings.ShowSVGchart = true;
  chart.ChartStore[3998] =
      ChartPoint{24.0f, 26.0f, 49.0f, 51.0f, 25.0f, 50.0f, ToOleDate({2024, 12, 14, 10, 13, 0, 0})};
  chart.ChartStore[3999] = ChartPoint{-5.5f, 22.0f, 45.0f, 46.0f, 21.5f, 45.5f, ToOleDate({2024, 12, 14, 0, 0, 0, 0})};
  chart.ChartStore[4000] =
      ChartPoint{29.0f, 31.0f, 59.0f, 61.0f, 30.0f, 60.0f, ToOleDate({2024, 12, 14, 10, 15, 0, 0})};
  chart.ChartDepth = 2;
  stats = UpdateChartStatistics(chart, temp, humi, sep);
  template_path = FuzzFolder() + "/missing.template";
}

uint8_t FuzzReader::Byte() {
  return pos_ < size_ ? data_[pos_++] : 0;
}

float FuzzReader::Float() {
  uint8_t b[4] = {Byte(), Byte(), Byte(), Byte()};
  float f;
  std::memcpy(&f, b, sizeof f);
  return f;
}

std::string_view FuzzReader::Rest() {
  std::string_view rest(reinterpret_cast<const char*>(data_) + pos_, size_ - pos_);
  pos_ = size_;
  return rest;
}
