/*
 * Builds the topics and JSON payloads of the MQTT side; sending them is left to the caller. The
 * state, availability and probe topics hang off one base topic, and the discovery configs point
 * back at those same topics. The value templates in the configs read the keys that
 * MqttStateMessage writes, so a key in kEntities and its twin there have to change together.
 */
#include "mqtt/mqtt_messages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "common/air.h"
#include "platform/platform.h"

namespace {

// Keys in the order they are written, so the messages read as documented.
using json = nlohmann::ordered_json;

// Texts from the probe or the INI may hold bytes that are not UTF-8; they are replaced rather than
// make the dump throw.
std::string Dump(const json& j) {
  // An indent of -1 keeps the message on one line, and the false leaves valid UTF-8 such as the
  // degree sign unescaped.
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

json Number(double value) {
  // JSON has no NaN or infinity, so these go out as null.
  if (!std::isfinite(value)) return nullptr;
  // A float widened to 21.3999996 is written as 21.4, without its tail.
  return std::round(value * 100.0) / 100.0;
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

// The kind of an active alarm follows from the order of `start` and `low` alone: 5 and 10 give
// Low, 30 and 10 give High, and so do equal values.
MqttAlarm MqttAlarmOf(bool enabled, bool active, float start, float low) {
  if (!enabled || !active) return MqttAlarm::None;
  return start < low ? MqttAlarm::Low : MqttAlarm::High;
}

// "+" and "#" are wildcards for subscribers and not allowed in a topic that is published to.
// Slashes go at the ends only, as the topic builders add their own: "/home/+/" gives "home/_".
// `fallback` is returned as it is, without this cleaning.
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
  // The sign is taken before the division, which would lose it for offsets under an hour: -30 / 60
  // is 0, yet the text must end in "-00:30".
  const char sign = utc_offset_minutes < 0 ? '-' : '+';
  const int offset = std::abs(utc_offset_minutes);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", year, month, day, hour, minute, second,
                sign, offset / 60, offset % 60);
  return text;
}

std::string MqttIsoLocalTime(int64_t unix_seconds) {
  int offset_seconds = 0;
  const LocalDateTime local = platform::LocalTimeAt(unix_seconds, &offset_seconds);
  return MqttIsoTime(local.year, local.month, local.day, local.hour, local.minute, local.second, offset_seconds / 60);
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
// The same two words MqttLink sends on the availability topic; the discovery configs name them for
// both topics.
const char* MqttProbePayload(bool probe_lost) {
  return probe_lost ? "offline" : "online";
}

// Three intervals, but at least `probe_lost_s`: 60 and 120 give 180, 10 and 120 give 120. An
// interval below 1 counts as 1. The product is taken in 64 bits, where it cannot overflow, and
// capped before it is narrowed.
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
  // The alarm templates in the discovery configs compare with "none"; any other word here shows as
  // ON.
  j["alarm_temperature"] = MqttAlarmText(r.alarm_temperature);
  j["alarm_humidity"] = MqttAlarmText(r.alarm_humidity);
  j["probe"] = r.probe_lost ? "lost" : "ok";
  j["age"] = r.age_s;
  // None while the humidity is 0 or below: the keys are left out then.
  const AirValues air = AirOf(r.temperature, r.humidity);
  // Each value is tested by itself; the rows of kEntities with may_be_absent are the ones whose
  // key can be missing here.
  if (air.dew_point) j["dew_point"] = Number(*air.dew_point);
  if (air.absolute_humidity) j["absolute_humidity"] = Number(*air.absolute_humidity);
  return Dump(j);
}

namespace {

// One row per entity: another entity is another row.
struct Entity {
  const char* component;
  const char* key;  ///< the state message's field
  const char* name;
  const char* device_class;    ///< null: none
  const char* unit = nullptr;  ///< sensors only
  bool may_be_absent = false;  ///< left out of the state while there is no value
};

// The first four rows must stay first and in place: MqttLegacyDiscoveryTopics takes them by index.
// A key is also part of the unique id and the config topic, so renaming one makes a new entity and
// leaves the old topic to be cleared.
constexpr Entity kEntities[] = {{"sensor", "temperature", "Temperature", "temperature", "\u00B0C"},
                                {"sensor", "humidity", "Humidity", "humidity", "%"},
                                {"binary_sensor", "alarm_temperature", "Temperature alarm", "problem"},
                                {"binary_sensor", "alarm_humidity", "Humidity alarm", "problem"},
                                {"sensor", "dew_point", "Dew point", "temperature", "\u00B0C", true},
                                {"sensor", "absolute_humidity", "Absolute humidity", nullptr, "g/m\u00B3", true}};

std::string ConfigTopic(const std::string& prefix, const Entity& e, const std::string& object_id) {
  return prefix + "/" + e.component + "/" + object_id + "/config";
}

}  // namespace

std::string MqttDeviceName(const MqttDevice& device) {
  return device.name.empty() ? device.serial + " on " + device.node : device.name;
}

std::vector<MqttMessage> MqttDiscoveryMessages(const std::string& prefix, const std::string& base_topic,
                                               const MqttDevice& device, int32_t expire_after_s) {
  // Shared by all the configs, so Home Assistant groups their entities under one device.
  const std::string device_id = MqttDeviceId(device.node, device.serial);
  const json device_block = {{"identifiers", json::array({device_id})},
                             {"name", MqttDeviceName(device)},
                             {"manufacturer", "Quarvenn"},
                             {"model", device.model},
                             {"serial_number", device.serial},
                             {"sw_version", device.sw_version}};
  const json origin = {{"name", "Tavrel"}, {"sw_version", device.sw_version}};
  // Unavailable when the program is gone and when it is there but its probe is lost.
  json availability = json::array();
  for (const std::string& topic : {MqttAvailabilityTopic(base_topic), MqttProbeTopic(base_topic)})
    availability.push_back({{"topic", topic}, {"payload_available", "online"}, {"payload_not_available", "offline"}});
  std::vector<MqttMessage> out;
  for (const Entity& e : kEntities) {
    const std::string id = device_id + "_" + e.key;
    const std::string key = e.key;
    json config = {{"name", e.name},
                   {"unique_id", id},
                   {"default_entity_id", std::string(e.component) + "." + MqttEntitySlug(id)},
                   {"device_class", e.device_class ? json(e.device_class) : json()},
                   {"state_topic", MqttStateTopic(base_topic)},
                   {"availability", availability},
                   {"availability_mode", "all"},
                   {"expire_after", expire_after_s},
                   {"device", device_block},
                   {"origin", origin}};
    // The null only held the place in the ordered keys; without a class the key is left out
    // altogether.
    if (!e.device_class) config.erase("device_class");
    // Compared as a string_view, since == on two char pointers would compare addresses.
    if (std::string_view(e.component) == "sensor") {
      config["state_class"] = "measurement";
      config["unit_of_measurement"] = e.unit;
      // An absent key renders as none, which Home Assistant takes for "unknown", not as an error.
      config["value_template"] = "{{ value_json." + key + (e.may_be_absent ? " | default(none)" : "") + " }}";
    } else {
      // "high" and "low" both give ON; which of the two it was stands only in the state message.
      config["value_template"] = "{{ 'OFF' if value_json." + key + " == 'none' else 'ON' }}";
      config["payload_on"] = "ON";
      config["payload_off"] = "OFF";
    }
    // The unique id doubles as a topic level: prefix "homeassistant", node "pc" and serial "12"
    // give "homeassistant/sensor/tavrel_pc_12_temperature/config".
    out.push_back({ConfigTopic(prefix, e, id), Dump(config)});
  }
  return out;
}

// These ids hold the serial but no node: "12" gives "tavrel_12_temperature". MqttLink::ClearGhosts
// takes them as the topics published before when it has no remembered list.
std::vector<std::string> MqttLegacyDiscoveryTopics(const std::string& prefix, const std::string& serial) {
  std::vector<std::string> out;
  // Earlier versions had the first four entities only.
  for (size_t i = 0; i < 4; ++i)
    out.push_back(ConfigTopic(prefix, kEntities[i], "tavrel_" + MqttLegacyIdPart(serial) + "_" + kEntities[i].key));
  return out;
}
