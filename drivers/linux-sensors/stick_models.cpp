#include "stick_models.h"

#include <algorithm>

namespace {

// The reading reply of these carries temperature and humidity in hundredths, big-endian, in bytes
// 2-3 and 4-5. The same USB ids also serve sticks without humidity, so only the firmware name
// tells them apart; the README names the public description of each entry.
struct Model {
  const char* name;
  StickModel model;
};
constexpr Model kModels[] = {
    {"TEMPerHUM_V3.8", StickModel::kHumidity},         {"TEMPerHUM_V3.9", StickModel::kHumidity},
    {"TEMPerHUM_V4.1", StickModel::kHumidity},         {"TEMPerX_V3.1", StickModel::kHumidity},
    {"TEMPerX_V3.2", StickModel::kTemperatureOnly},    {"TEMPerX_V3.3", StickModel::kTemperatureOnly},
    {"TEMPer2_V3.7", StickModel::kTemperatureOnly},    {"TEMPer2_V3.9", StickModel::kTemperatureOnly},
    {"TEMPer2_V4.1", StickModel::kTemperatureOnly},    {"TEMPerGold_V3.1", StickModel::kTemperatureOnly},
    {"TEMPerGold_V3.3", StickModel::kTemperatureOnly}, {"TEMPerGold_V3.4", StickModel::kTemperatureOnly},
    {"TEMPerGold_V3.5", StickModel::kTemperatureOnly},
};

}  // namespace

StickModel ModelOf(const std::string& name) {
  for (const Model& m : kModels)
    if (name == m.name) return m.model;
  return StickModel::kUnknown;
}

std::string NameInAnswer(const std::string& bytes) {
  std::string name = bytes.substr(0, bytes.find('\0'));
  // Blanks pad the name; a few sticks repeat stale bytes after it.
  size_t begin = name.find_first_not_of(' ');
  if (begin == std::string::npos) return {};
  name = name.substr(begin);
  name = name.substr(0, name.find(' '));
  bool text = std::all_of(name.begin(), name.end(), [](char c) { return c > 0x20 && c < 0x7f; });
  return text ? name : std::string();
}

std::string SettledName(const std::vector<std::string>& answers) {
  for (size_t i = 0; i < answers.size(); ++i) {
    if (answers[i].empty()) continue;
    if (ModelOf(answers[i]) != StickModel::kUnknown) return answers[i];
    for (size_t j = 0; j < i; ++j)
      if (answers[j] == answers[i]) return answers[i];
  }
  return {};
}
