// Saves the chart and the configuration over and over, each round with the next generation's
// content, as the program does at its hourly save and at "Save configuration to file".
//   crash_writer FOLDER FIRST_GENERATION [ROUNDS]   (no ROUNDS: until killed)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "chart/chart_file.h"
#include "generation.h"
#include "storage/config_file.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: crash_writer FOLDER FIRST_GENERATION [ROUNDS]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int32_t first = std::atoi(argv[2]);
  const long rounds = argc > 3 ? std::atol(argv[3]) : -1;
  ChartState chart;
  Settings settings;
  for (long r = 0; rounds < 0 || r < rounds; ++r) {
    const int32_t g = first + static_cast<int32_t>(r);
    FillGenerationChart(chart, g);
    ChartFileResult saved = SaveChart(chart, folder + "/CR-01.thb4");
    if (!saved.ok) {
      std::fprintf(stderr, "%s\n", saved.message.c_str());
      return 1;
    }
    FillGenerationSettings(settings, g);
    if (!SaveConfigFile(folder + "/Tavrel.ini", settings, true, true, kCrashSerial, '.').ok) {
      std::fprintf(stderr, "configuration not saved\n");
      return 1;
    }
  }
  return 0;
}
