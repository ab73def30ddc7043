#include "mqtt/mqtt_config.h"

#include <gtest/gtest.h>

#include "storage/config_file.h"
#include "storage/ini_line_ends.h"
#include "support/test_support.h"

TEST(MqttConfig, WithoutTheSectionMqttIsOff) {
  TempDir dir;
  WriteWholeFile(dir / "Tavrel.ini", "[Configuration]\nHttpPort=0\n");
  EXPECT_FALSE(ReadMqttConfig(dir / "Tavrel.ini", "S").enabled());
  EXPECT_FALSE(ReadMqttConfig(dir / "missing.ini", "S").enabled());
  WriteWholeFile(dir / "Tavrel.ini", "[MQTT]\nHost=\nPort=1884\n");
  EXPECT_FALSE(ReadMqttConfig(dir / "Tavrel.ini", "S").enabled());
}

TEST(MqttConfig, DefaultsComeFromTheProbesFileSerial) {
  TempDir dir;
  WriteWholeFile(dir / "Tavrel.ini", "[MQTT]\nHost=broker.local\n");
  const MqttConfig c = ReadMqttConfig(dir / "Tavrel.ini", "TSIM-2024-0815");
  EXPECT_TRUE(c.enabled());
  EXPECT_EQ(c.host, "broker.local");
  EXPECT_EQ(c.port, 1883);
  EXPECT_EQ(c.topic, "tavrel/TSIM-2024-0815");
  EXPECT_EQ(c.client_id, "tavrel-TSIM-2024-0815");
  EXPECT_EQ(c.username, "");
  EXPECT_EQ(c.password_file, "");
  EXPECT_EQ(c.ca_file, "");
  EXPECT_EQ(c.interval_s, 30);
  EXPECT_TRUE(c.discovery);
  EXPECT_EQ(c.discovery_prefix, "homeassistant");
}

TEST(MqttConfig, EveryKeyIsRead) {
  TempDir dir;
  WriteWholeFile(dir / "Tavrel.ini",
                 "[Configuration]\nHttpPort=0\n[mqtt]\nhost=10.0.0.2\nPort=8883\nTopic=home/office\n"
                 "ClientId=desk\nUsername=tavrel\nPasswordFile=/etc/tavrel/pw\nCAFile=/etc/ca.pem\n"
                 "Interval=5\nDiscovery=0\nDiscoveryPrefix=ha\n");
  const MqttConfig c = ReadMqttConfig(dir / "Tavrel.ini", "S");
  EXPECT_EQ(c.host, "10.0.0.2");
  EXPECT_EQ(c.port, 8883);
  EXPECT_EQ(c.topic, "home/office");
  EXPECT_EQ(c.client_id, "desk");
  EXPECT_EQ(c.username, "tavrel");
  EXPECT_EQ(c.password_file, "/etc/tavrel/pw");
  EXPECT_EQ(c.ca_file, "/etc/ca.pem");
  EXPECT_EQ(c.interval_s, 5);
  EXPECT_FALSE(c.discovery);
  EXPECT_EQ(c.discovery_prefix, "ha");
}

TEST(MqttConfig, BadValuesTakeTheDefaults) {
  struct Case {
    std::string lines;
    int port, interval;
    std::string topic, prefix;
  };
  const Case cases[] = {
      {"Port=0\nInterval=0\n", 1883, 30, "tavrel/a_b_c", "homeassistant"},
      {"Port=65536\nInterval=-4\n", 1883, 30, "tavrel/a_b_c", "homeassistant"},
      {"Port=-1\nInterval=x\n", 1883, 30, "tavrel/a_b_c", "homeassistant"},
      {"Port=65535\nInterval=1\n", 65535, 1, "tavrel/a_b_c", "homeassistant"},
      {"Port=1\nTopic=a/+/#\nDiscoveryPrefix=/\n", 1, 30, "a/_/_", "homeassistant"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    WriteWholeFile(dir / "Tavrel.ini", "[MQTT]\nHost=h\n" + c.lines);
    // A serial with wildcards and a quote: the default topic stays one valid level.
    const MqttConfig m = ReadMqttConfig(dir / "Tavrel.ini", "a+b\"c");
    EXPECT_EQ(m.port, c.port);
    EXPECT_EQ(m.interval_s, c.interval);
    EXPECT_EQ(m.topic, c.topic);
    EXPECT_EQ(m.discovery_prefix, c.prefix);
  }
}

TEST(MqttConfig, TheProgramsSavesLeaveTheSectionAsItIs) {
  TempDir dir;
  const std::string section = "[MQTT]\nHost=10.0.0.2\nPasswordFile=/etc/tavrel/pw\nInterval=5\n";
  WriteWholeFile(dir / "Tavrel.ini", section);
  Settings s;
  s.StoreMinute = 5;
  ASSERT_TRUE(SaveConfigFile(dir / "Tavrel.ini", s, true, true, "S", '.').ok);
  ASSERT_TRUE(SaveProbeInfoFile(dir / "Tavrel.ini", s, "S", '.').ok);
  const std::string text = ReadWholeFile(dir / "Tavrel.ini");
  // Its lines keep their own line ends.
  EXPECT_EQ(text.compare(0, section.size(), section), 0) << text;
  EXPECT_EQ(ReadMqttConfig(dir / "Tavrel.ini", "S").interval_s, 5);
}

TEST(MqttPassword, TheFirstLineWithoutItsLineEnd) {
  TempDir dir;
  const std::pair<std::string, std::string> cases[] = {
      {"s3cret\n", "s3cret"}, {"s3cret\r\nsecond\n", "s3cret"}, {"no line end", "no line end"}, {"", ""}};
  for (const auto& [bytes, want] : cases) {
    WriteWholeFile(dir / "pw", bytes);
    std::string password, error;
    EXPECT_TRUE(ReadMqttPassword(dir / "pw", &password, &error));
    EXPECT_EQ(password, want);
  }
  std::string password, error;
  EXPECT_FALSE(ReadMqttPassword(dir / "missing", &password, &error));
  EXPECT_FALSE(error.empty());
}
