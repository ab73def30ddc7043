#include "mqtt/mqtt_discovery_state.h"

#include <algorithm>
#include <chrono>
#include <regex>
#include <thread>

#include "common/utf8.h"
#include "mqtt/mqtt_config.h"
#include "platform/platform.h"

namespace {

constexpr const char* kHeader = "# Tavrel: MQTT discovery configs published last";
constexpr size_t kMaxBytes = 64 * 1024;

// Only what this program publishes: "<prefix>/<component>/tavrel_<id>/config". An edited or broken
// file can never make the program clear someone else's configs.
bool IsOwnConfigTopic(const std::string& topic) {
  static const std::regex own(R"(([^+#/]+/)*[a-z_]+/tavrel_[A-Za-z0-9_-]+/config)");
  if (!IsUtf8(topic)) return false;
  for (unsigned char c : topic)
    if (c < 0x20 || c == 0x7F) return false;
  return std::regex_match(topic, own);
}

}  // namespace

std::optional<std::vector<std::string>> ReadMqttDiscoveryState(const std::string& path) {
  std::string bytes, error;
  if (path.empty() || !ReadMqttUserFile(path, kMaxBytes, &bytes, &error)) return std::nullopt;
  std::vector<std::string> topics;
  size_t at = 0;
  bool header = true;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    const std::string line = bytes.substr(at, end - at);
    at = end + 1;
    if (header) {
      if (line != kHeader) return std::nullopt;
      header = false;
    } else if (!line.empty()) {
      if (!IsOwnConfigTopic(line)) return std::nullopt;
      topics.push_back(line);
    }
  }
  if (header) return std::nullopt;
  return topics;
}

bool WriteMqttDiscoveryState(const std::string& path, const std::vector<std::string>& topics) {
  std::string text = std::string(kHeader) + "\n";
  for (const std::string& topic : topics)
    text += topic + "\n";
  // Another program reading the file just then (a backup, a virus scanner, an editor) makes a
  // replace fail on Windows; a few short tries on the MQTT thread get past it.
  for (int attempt = 0;; ++attempt) {
    if (platform::WriteFileAtomic(path, text).ok) return true;
    if (attempt == 4) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(25 << attempt));
  }
}

std::vector<std::string> MqttGhostTopics(const std::vector<std::string>& before,
                                         const std::vector<MqttMessage>& current) {
  std::vector<std::string> out;
  for (const std::string& topic : before) {
    const bool again =
        std::any_of(current.begin(), current.end(), [&](const MqttMessage& m) { return m.topic == topic; });
    if (!again && std::find(out.begin(), out.end(), topic) == out.end()) out.push_back(topic);
  }
  return out;
}
