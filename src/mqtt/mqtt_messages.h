#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mqtt/mqtt_ids.h"

/// An alarm as the state message names it.
enum class MqttAlarm { None, High, Low };

/// "none", "high" or "low".
const char* MqttAlarmText(MqttAlarm alarm);

/// The alarm of one quantity: none while disabled or inactive; an alarm that started below `low`
/// is a low alarm (also when a high one started with it, as the indicator shows), any other a high one.
MqttAlarm MqttAlarmOf(bool enabled, bool active, float start, float low);

/// The newest good reading, as the cycle hands it over.
struct MqttReading {
  float temperature = 0;
  float humidity = 0;
  MqttAlarm alarm_temperature = MqttAlarm::None;
  MqttAlarm alarm_humidity = MqttAlarm::None;
  int64_t unix_seconds = 0;  ///< when it was read
  bool probe_lost = false;   ///< the probe has given no good reading for ProbeLostSeconds
  int64_t age_s = 0;         ///< seconds since the last good reading
};

/// A topic from the configuration: the wildcards "+" and "#", control bytes and leading or trailing
/// "/" are not allowed in a topic one publishes to; the wildcards and control bytes become "_", the
/// outer slashes go. `fallback` when nothing is left.
std::string MqttCleanTopic(std::string_view topic, const std::string& fallback);

/// ISO 8601 local date and time with its offset from UTC, e.g. "2024-03-14T10:15:00+01:00".
std::string MqttIsoTime(int year, int month, int day, int hour, int minute, int second, int utc_offset_minutes);
/// The same for a moment, in this machine's time zone.
std::string MqttIsoLocalTime(int64_t unix_seconds);

std::string MqttStateTopic(const std::string& base_topic);
std::string MqttAvailabilityTopic(const std::string& base_topic);
/// "<base>/probe": "online" while the probe answers, "offline" while it is lost.
std::string MqttProbeTopic(const std::string& base_topic);
/// The payload of the probe topic.
const char* MqttProbePayload(bool probe_lost);

/// Seconds after which Home Assistant takes a value that was not renewed for stale: three state
/// intervals, and no less than the time after which the probe counts as lost.
int32_t MqttExpireAfter(int32_t interval_s, int32_t probe_lost_s);

/// The state message: {"temperature","humidity","time","serial","alarm_temperature","alarm_humidity",
/// "probe","age","dew_point","absolute_humidity"}. Values are rounded to the hundredth as the
/// display shows them; a value that is not a number is null. "probe" is "ok" or "lost", "age" whole
/// seconds. The dew point and absolute humidity are left out while the humidity is 0 or below.
std::string MqttStateMessage(const MqttReading& reading, const std::string& serial, const std::string& iso_time);

struct MqttMessage {
  std::string topic;
  std::string payload;
  bool operator==(const MqttMessage&) const = default;
};

/// What the discovery configs say about the probe.
struct MqttDevice {
  std::string serial;
  std::string name;  ///< the probe's name; empty: "<serial> on <node>"
  std::string model;
  std::string sw_version;
  std::string node;  ///< the machine: [MQTT] Node, or the host name
  bool operator==(const MqttDevice&) const = default;
};

/// The name Home Assistant shows for the device.
std::string MqttDeviceName(const MqttDevice& device);

/// The six discovery configs (temperature, humidity, temperature alarm, humidity alarm, dew point,
/// absolute humidity), each under `<prefix>/<component>/<unique id>/config`, the unique ids made
/// from the node and the serial (MqttDeviceId). Each entity is available while both the program's
/// availability topic and the probe topic say "online", and its value expires after
/// `expire_after_s`.
std::vector<MqttMessage> MqttDiscoveryMessages(const std::string& prefix, const std::string& base_topic,
                                               const MqttDevice& device, int32_t expire_after_s);

/// The config topics earlier versions used for a serial under `prefix` (ids from the serial alone).
std::vector<std::string> MqttLegacyDiscoveryTopics(const std::string& prefix, const std::string& serial);
