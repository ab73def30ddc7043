#include "mqtt/mqtt_config.h"

#include "mqtt/mqtt_messages.h"
#include "platform/platform.h"
#include "storage/config_ini.h"

MqttConfig ReadMqttConfig(const std::string& settings_file, const std::string& file_serial) {
  std::string text;
  bool too_large = false;
  ReadConfigText(settings_file, &text, &too_large);  // unreadable reads as empty: MQTT off
  ConfigIni ini;
  ini.Load(text);

  const char* m = "MQTT";
  MqttConfig c;
  const std::string id = MqttIdPart(file_serial);
  c.host = ini.GetString(m, "Host", "");
  c.port = ini.GetInt(m, "Port", 1883);
  if (c.port < 1 || c.port > 65535) c.port = 1883;
  c.topic = MqttCleanTopic(ini.GetString(m, "Topic", ""), "tavrel/" + id);
  c.client_id = ini.GetString(m, "ClientId", "");
  if (c.client_id.empty()) c.client_id = "tavrel-" + id;
  c.username = ini.GetString(m, "Username", "");
  c.password_file = ini.GetString(m, "PasswordFile", "");
  c.ca_file = ini.GetString(m, "CAFile", "");
  c.interval_s = ini.GetInt(m, "Interval", 30);
  if (c.interval_s < 1) c.interval_s = 30;
  c.discovery = ini.GetBool(m, "Discovery", true);
  c.discovery_prefix = MqttCleanTopic(ini.GetString(m, "DiscoveryPrefix", ""), "homeassistant");
  return c;
}

bool ReadMqttPassword(const std::string& path, std::string* password, std::string* error) {
  std::string bytes;
  platform::FileResult r = platform::ReadFile(path, &bytes, 64 * 1024);
  if (!r.ok) {
    *error = platform::SystemErrorText(r.error);
    return false;
  }
  const size_t end = bytes.find_first_of("\r\n");
  *password = bytes.substr(0, end);
  return true;
}
