#pragma once

#include <cstdint>
#include <string>

/// The [MQTT] section of the settings file with its defaults applied. The program only reads it.
struct MqttConfig {
  std::string host;  ///< empty: MQTT off
  int32_t port = 1883;
  std::string topic;  ///< base of the state and availability topics
  std::string client_id;
  std::string username;       ///< empty: no login
  std::string password_file;  ///< a file whose first line is the password; the password itself never stands here
  std::string ca_file;        ///< set: TLS, the broker's certificate checked against it
  int32_t interval_s = 30;    ///< seconds between state messages
  bool discovery = true;
  std::string discovery_prefix = "homeassistant";
  /// [Configuration] ProbeLostSeconds, set by the caller: the discovery configs' expire_after
  /// follows it.
  int32_t probe_lost_s = 0;

  bool enabled() const { return !host.empty(); }
  bool operator==(const MqttConfig&) const = default;
};

/// Reads [MQTT] of `settings_file` (missing or unreadable: MQTT off). `file_serial` gives the
/// defaults of Topic ("tavrel/<serial>") and ClientId ("tavrel-<serial>"); characters a topic or
/// an id cannot carry are replaced. A Port outside 1..65535 and an Interval below 1 take the
/// defaults.
MqttConfig ReadMqttConfig(const std::string& settings_file, const std::string& file_serial);

/// The password: the first line of `path` without its line end. False with the system's message in
/// `*error` when the file cannot be read.
bool ReadMqttPassword(const std::string& path, std::string* password, std::string* error);
