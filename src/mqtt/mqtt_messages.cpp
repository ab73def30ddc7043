#include "mqtt/mqtt_messages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

namespace {

// Keys in the order they are written, so the messages read as documented.
using json = nlohmann::ordered_json;

// Texts from the probe or the INI may hold bytes that are not UTF-8; they are replaced rather than
// make the dump throw.
std::string Dump(const json& j) {
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

json Number(float value) {
  if (!std::isfinite(value)) return nullptr;
  return std::round(static_cast<double>(value) * 100.0) / 100.0;
}

}  // namespace

const char* MqttAlarmText(MqttAlarm alarm) {
  switch (alarm) {
    case MqttAlarm::High:
      return "high";
    case MqttAlarm::Low:
      return "low";
    case MqttAlarm::None:
      break;
  }
  return "none";
}

MqttAlarm MqttAlarmOf(bool enabled, bool active, float start, float low) {
  if (!enabled || !active) return MqttAlarm::None;
  return start < low ? MqttAlarm::Low : MqttAlarm::High;
}

std::string MqttIdPart(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if ((c & 0xC0) == 0x80) continue;  // the rest of a multi-byte character
    const bool keep =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    out += keep ? static_cast<char>(c) : '_';
  }
  return out.empty() ? "_" : out;
}

std::string MqttCleanTopic(std::string_view topic, const std::string& fallback) {
  std::string out;
  for (unsigned char c : topic)
    out += (c == '+' || c == '#' || c < 0x20 || c == 0x7F) ? '_' : static_cast<char>(c);
  while (!out.empty() && out.front() == '/')
    out.erase(out.begin());
  while (!out.empty() && out.back() == '/')
    out.pop_back();
  return out.empty() ? fallback : out;
}

std::string MqttIsoTime(int year, int month, int day, int hour, int minute, int second, int utc_offset_minutes) {
  const char sign = utc_offset_minutes < 0 ? '-' : '+';
  const int offset = std::abs(utc_offset_minutes);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", year, month, day, hour, minute, second,
                sign, offset / 60, offset % 60);
  return text;
}

std::string MqttIsoLocalTime(int64_t unix_seconds) {
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &t);
  std::tm copy = local;
  const long offset_seconds = static_cast<long>(_mkgmtime(&copy) - t);
#else
  localtime_r(&t, &local);
  const long offset_seconds = local.tm_gmtoff;
#endif
  return MqttIsoTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                     local.tm_sec > 59 ? 59 : local.tm_sec, static_cast<int>(offset_seconds / 60));
}

std::string MqttStateTopic(const std::string& base_topic) {
  return base_topic + "/state";
}
std::string MqttAvailabilityTopic(const std::string& base_topic) {
  return base_topic + "/availability";
}
std::string MqttProbeTopic(const std::string& base_topic) {
  return base_topic + "/probe";
}
const char* MqttProbePayload(bool probe_lost) {
  return probe_lost ? "offline" : "online";
}

int32_t MqttExpireAfter(int32_t interval_s, int32_t probe_lost_s) {
  const int64_t three = 3 * static_cast<int64_t>(std::max(interval_s, 1));
  return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(three, probe_lost_s), INT32_MAX));
}

std::string MqttStateMessage(const MqttReading& r, const std::string& serial, const std::string& iso_time) {
  json j = json::object();
  j["temperature"] = Number(r.temperature);
  j["humidity"] = Number(r.humidity);
  j["time"] = iso_time;
  j["serial"] = serial;
  j["alarm_temperature"] = MqttAlarmText(r.alarm_temperature);
  j["alarm_humidity"] = MqttAlarmText(r.alarm_humidity);
  j["probe"] = r.probe_lost ? "lost" : "ok";
  j["age"] = r.age_s;
  return Dump(j);
}

std::vector<MqttMessage> MqttDiscoveryMessages(const std::string& prefix, const std::string& base_topic,
                                               const MqttDevice& device, int32_t expire_after_s) {
  const std::string serial_id = MqttIdPart(device.serial);
  const json device_block = {{"identifiers", json::array({"tavrel_" + serial_id})},
                             {"name", device.name.empty() ? device.serial : device.name},
                             {"manufacturer", "Quarvenn"},
                             {"model", device.model},
                             {"sw_version", device.sw_version}};
  struct Entity {
    const char* component;
    const char* key;
    const char* name;
    const char* device_class;
  };
  const Entity entities[] = {{"sensor", "temperature", "Temperature", "temperature"},
                             {"sensor", "humidity", "Humidity", "humidity"},
                             {"binary_sensor", "alarm_temperature", "Temperature alarm", "problem"},
                             {"binary_sensor", "alarm_humidity", "Humidity alarm", "problem"}};
  // Unavailable when the program is gone and when it is there but its probe is lost.
  json availability = json::array();
  for (const std::string& topic : {MqttAvailabilityTopic(base_topic), MqttProbeTopic(base_topic)})
    availability.push_back({{"topic", topic}, {"payload_available", "online"}, {"payload_not_available", "offline"}});
  std::vector<MqttMessage> out;
  for (const Entity& e : entities) {
    const std::string id = "tavrel_" + serial_id + "_" + e.key;
    json config = {{"name", e.name},
                   {"unique_id", id},
                   {"object_id", id},
                   {"device_class", e.device_class},
                   {"state_topic", MqttStateTopic(base_topic)},
                   {"availability", availability},
                   {"availability_mode", "all"},
                   {"expire_after", expire_after_s},
                   {"device", device_block}};
    const std::string key = e.key;
    if (std::string_view(e.component) == "sensor") {
      config["state_class"] = "measurement";
      config["unit_of_measurement"] = key == "temperature" ? "\u00B0C" : "%";
      config["value_template"] = "{{ value_json." + key + " }}";
    } else {
      config["value_template"] = "{{ 'OFF' if value_json." + key + " == 'none' else 'ON' }}";
      config["payload_on"] = "ON";
      config["payload_off"] = "OFF";
    }
    out.push_back({prefix + "/" + e.component + "/" + id + "/config", Dump(config)});
  }
  return out;
}
