#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// The [MQTT] section of the settings file with its defaults applied. The program only reads it.
struct MqttConfig {
  std::string host;  ///< empty: MQTT off
  int32_t port = 1883;
  std::string node;   ///< the machine in every identity: Node, or the host name
  std::string topic;  ///< base of the state, availability and probe topics
  std::string client_id;
  bool client_id_set = false;  ///< ClientId stands in the file: Node does not make the client id
  std::string username;        ///< empty: no login
  std::string password_file;   ///< a file whose first line is the password; the password itself never stands here
  std::string ca_file;         ///< set: TLS, the broker's certificate checked against it
  int32_t interval_s = 30;     ///< seconds between state messages
  bool discovery = true;
  std::string discovery_prefix = "homeassistant";
  /// [Configuration] ProbeLostSeconds, set by the caller: the discovery configs' expire_after
  /// follows it.
  int32_t probe_lost_s = 0;
  /// Set by the caller: the file that remembers the topics of the discovery configs published
  /// last (beside the chart file); empty: none is kept.
  std::string discovery_state_file;

  bool enabled() const { return !host.empty(); }
  bool operator==(const MqttConfig&) const = default;
};

/// Reads [MQTT] of `settings_file` (missing or unreadable: MQTT off). Node defaults to
/// `host_name`; Topic to "tavrel/<node>/<file serial>" and ClientId to "tavrel-<node>-<file
/// serial>", both parts as MqttIdPart makes them. Wildcards and outer slashes leave the configured
/// topics. A Port outside 1..65535 and an Interval below 1 take the defaults.
MqttConfig ReadMqttConfig(const std::string& settings_file, const std::string& file_serial,
                          const std::string& host_name);

/// What keeps these settings from being used, in words naming the key ("ClientId in [MQTT] is not
/// valid UTF-8 text"); empty when nothing does. The files are not looked at here.
std::string MqttConfigProblem(const MqttConfig& config);

/// A file the user named in [MQTT]: only a regular file of at most `max_bytes` is read, never
/// waiting on a FIFO or touching a device. False with the reason in words in `*error`.
bool ReadMqttUserFile(const std::string& path, size_t max_bytes, std::string* bytes, std::string* error);

/// The password: the first line of `path` without its line end. False with the reason in `*error`
/// when the file cannot be read.
bool ReadMqttPassword(const std::string& path, std::string* password, std::string* error);

/// False with the reason in `*error` when the CA file cannot be read or holds no PEM certificate.
bool CheckMqttCaFile(const std::string& path, std::string* error);
