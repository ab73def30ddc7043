/*
 * Turns the [MQTT] settings into a ready MqttConfig and checks what they name. ReadMqttConfig
 * reports no failure: whatever is missing or out of range falls back to a default, so an absent
 * file still yields a full config with an empty host. MqttConfigProblem then judges the text
 * values alone. The password and CA files are opened only by their own functions, which share
 * ReadMqttUserFile for the size limit and the error wording.
 */
#include "mqtt/mqtt_config.h"

#include "common/utf8.h"
#include "mqtt/mqtt_messages.h"
#include "platform/platform.h"
#include "storage/config_ini.h"

namespace {

constexpr size_t kPasswordFileMaxBytes = 64 * 1024;
// 4 shifted left by 20 bits is 4 MiB, or 4194304 bytes, room for a bundle of many certificates.
constexpr size_t kCaFileMaxBytes = 4u << 20;

}  // namespace

MqttConfig ReadMqttConfig(const std::string& settings_file, const std::string& file_serial,
                          const std::string& host_name) {
  std::string text;
  bool too_large = false;
  // Unreadable reads as empty: MQTT off. The settings read itself says why.
  (void)ReadConfigText(settings_file, &text, &too_large);
  ConfigIni ini;
  ini.Load(text);

  const char* m = "MQTT";
  MqttConfig c;
  c.host = ini.GetString(m, "Host", "");
  c.port = ini.GetInt(m, "Port", 1883);
  if (c.port < 1 || c.port > 65535) c.port = 1883;
  c.node = ini.GetString(m, "Node", "");
  // Must come before the id parts below, so that the default topic and client id carry the host
  // name too.
  if (c.node.empty()) c.node = host_name;
  const std::string node_part = MqttIdPart(c.node);
  const std::string serial_part = MqttIdPart(file_serial);
  c.topic = MqttCleanTopic(ini.GetString(m, "Topic", ""), "tavrel/" + node_part + "/" + serial_part);
  c.client_id = ini.GetString(m, "ClientId", "");
  // Noted before the default is filled in; afterwards the id is no longer empty and the flag would
  // be true for every config.
  c.client_id_set = !c.client_id.empty();
  if (!c.client_id_set) c.client_id = "tavrel-" + node_part + "-" + serial_part;
  c.username = ini.GetString(m, "Username", "");
  c.password_file = ini.GetString(m, "PasswordFile", "");
  c.ca_file = ini.GetString(m, "CAFile", "");
  c.interval_s = ini.GetInt(m, "Interval", 30);
  if (c.interval_s < 1) c.interval_s = 30;
  c.discovery = ini.GetBool(m, "Discovery", true);
  c.discovery_prefix = MqttCleanTopic(ini.GetString(m, "DiscoveryPrefix", ""), "homeassistant");
  return c;
}

std::string MqttConfigProblem(const MqttConfig& c) {
  // MQTT carries topics, the client id and the user name as UTF-8 only; the library would refuse
  // them later with a misleading word.
  const std::pair<const char*, const std::string*> texts[] = {{"ClientId", &c.client_id},
                                                              {"Topic", &c.topic},
                                                              {"Username", &c.username},
                                                              {"DiscoveryPrefix", &c.discovery_prefix}};
  // The first bad value in table order is the one reported.
  for (const auto& [key, value] : texts) {
    if (!IsUtf8(*value)) return std::string(key) + " in [MQTT] is not valid UTF-8 text";
  }
  return "";
}

bool ReadMqttUserFile(const std::string& path, size_t max_bytes, std::string* bytes, std::string* error) {
  platform::FileResult r = platform::ReadRegularFile(path, bytes, max_bytes);
  if (r.ok) return true;
  // The platform's reasons ("is a FIFO, not a regular file") follow a name.
  *error = r.reason.empty() ? platform::SystemErrorText(r.error) : "it " + r.reason;
  return false;
}

bool ReadMqttPassword(const std::string& path, std::string* password, std::string* error) {
  std::string bytes;
  if (!ReadMqttUserFile(path, kPasswordFileMaxBytes, &bytes, error)) return false;
  // Stops at either line-end character, so "abc\r\nnote" gives "abc". Without a line end the whole
  // file is the password, and an empty file gives an empty one with success.
  const size_t end = bytes.find_first_of("\r\n");
  *password = bytes.substr(0, end);
  return true;
}

bool CheckMqttCaFile(const std::string& path, std::string* error) {
  std::string bytes;
  if (!ReadMqttUserFile(path, kCaFileMaxBytes, &bytes, error)) return false;
  // "-----BEGIN CERTIFICATE-----", also "-----BEGIN TRUSTED CERTIFICATE-----".
  const size_t begin = bytes.find("-----BEGIN ");
  // Looks for the marker text only and decodes nothing. The second search runs on from the first
  // BEGIN, so a certificate that follows another PEM block is found as well.
  if (begin == std::string::npos || bytes.find("CERTIFICATE-----", begin) == std::string::npos) {
    *error = "it holds no certificate (PEM text with -----BEGIN CERTIFICATE-----)";
    return false;
  }
  return true;
}
