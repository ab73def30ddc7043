#include "mqtt/mqtt_config.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "storage/config_file.h"
#include "storage/ini_line_ends.h"
#include "support/test_support.h"

TEST(MqttConfig, WithoutTheSectionMqttIsOff) {
  TempDir dir;
  WriteWholeFile(dir / "Tavrel.ini", "[Configuration]\nHttpPort=0\n");
  EXPECT_FALSE(ReadMqttConfig(dir / "Tavrel.ini", "S", "kitchen").enabled());
  EXPECT_FALSE(ReadMqttConfig(dir / "missing.ini", "S", "kitchen").enabled());
  WriteWholeFile(dir / "Tavrel.ini", "[MQTT]\nHost=\nPort=1884\n");
  EXPECT_FALSE(ReadMqttConfig(dir / "Tavrel.ini", "S", "kitchen").enabled());
}

TEST(MqttConfig, DefaultsComeFromTheHostNameAndTheProbesFileSerial) {
  TempDir dir;
  WriteWholeFile(dir / "Tavrel.ini", "[MQTT]\nHost=broker.local\n");
  const MqttConfig c = ReadMqttConfig(dir / "Tavrel.ini", "TSIM-2024-0815", "kitchen");
  EXPECT_TRUE(c.enabled());
  EXPECT_EQ(c.host, "broker.local");
  EXPECT_EQ(c.port, 1883);
  EXPECT_EQ(c.node, "kitchen");
  EXPECT_EQ(c.topic, "tavrel/kitchen/TSIM-2024-0815");
  EXPECT_EQ(c.client_id, "tavrel-kitchen-TSIM-2024-0815");
  EXPECT_FALSE(c.client_id_set);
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
                 "Interval=5\nDiscovery=0\nDiscoveryPrefix=ha\nNode=cellar\n");
  const MqttConfig c = ReadMqttConfig(dir / "Tavrel.ini", "S", "kitchen");
  EXPECT_EQ(c.host, "10.0.0.2");
  EXPECT_EQ(c.port, 8883);
  EXPECT_EQ(c.topic, "home/office");
  EXPECT_EQ(c.client_id, "desk");
  EXPECT_TRUE(c.client_id_set) << "Node no longer makes it";
  EXPECT_EQ(c.username, "tavrel");
  EXPECT_EQ(c.password_file, "/etc/tavrel/pw");
  EXPECT_EQ(c.ca_file, "/etc/ca.pem");
  EXPECT_EQ(c.interval_s, 5);
  EXPECT_FALSE(c.discovery);
  EXPECT_EQ(c.discovery_prefix, "ha");
  EXPECT_EQ(c.node, "cellar");
}

TEST(MqttConfig, BadValuesTakeTheDefaults) {
  struct Case {
    std::string lines;
    int port, interval;
    std::string topic, prefix;
  };
  const Case cases[] = {
      {"Port=0\nInterval=0\n", 1883, 30, "tavrel/h/a_b_c_61225592", "homeassistant"},
      {"Port=65536\nInterval=-4\n", 1883, 30, "tavrel/h/a_b_c_61225592", "homeassistant"},
      {"Port=-1\nInterval=x\n", 1883, 30, "tavrel/h/a_b_c_61225592", "homeassistant"},
      {"Port=65535\nInterval=1\n", 65535, 1, "tavrel/h/a_b_c_61225592", "homeassistant"},
      {"Port=1\nTopic=a/+/#\nDiscoveryPrefix=/\n", 1, 30, "a/_/_", "homeassistant"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    WriteWholeFile(dir / "Tavrel.ini", "[MQTT]\nHost=h\n" + c.lines);
    // A serial with wildcards and a quote: the default topic stays one valid level.
    const MqttConfig m = ReadMqttConfig(dir / "Tavrel.ini", "a+b\"c", "h");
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
  EXPECT_EQ(ReadMqttConfig(dir / "Tavrel.ini", "S", "kitchen").interval_s, 5);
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

// Node stands for the machine in every identity: sanitised as the serial is, and never two nodes
// one.
TEST(MqttConfig, NodeOverridesTheHostNameAndOddValuesStayDistinct) {
  struct Case {
    std::string line, host, node, topic, client_id;
  };
  const Case cases[] = {
      {"", "vm", "vm", "tavrel/vm/S", "tavrel-vm-S"},
      {"Node=\n", "vm", "vm", "tavrel/vm/S", "tavrel-vm-S"},  // empty: the host name
      {"Node=room-2\n", "vm", "room-2", "tavrel/room-2/S", "tavrel-room-2-S"},
      {"Node=room/1\n", "vm", "room/1", "tavrel/room_1_d28070da/S", "tavrel-room_1_d28070da-S"},
      {"Node=room+1\n", "vm", "room+1", "tavrel/room_1_3a768736/S", "tavrel-room_1_3a768736-S"},
      {"Node=#\n", "vm", "#", "tavrel/__260c9112/S", "tavrel-__260c9112-S"},
      {"Node=K\xC3\xBC"
       "che\n",
       "vm",
       "K\xC3\xBC"
       "che",
       "tavrel/K_che_34b78e81/S", "tavrel-K_che_34b78e81-S"},
      {"", "", "", "tavrel/_811c9dc5/S", "tavrel-_811c9dc5-S"},  // no host name to be had
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + c.host);
    WriteWholeFile(dir / "Tavrel.ini", "[MQTT]\nHost=b\n" + c.line);
    const MqttConfig m = ReadMqttConfig(dir / "Tavrel.ini", "S", c.host);
    EXPECT_EQ(m.node, c.node);
    EXPECT_EQ(m.topic, c.topic);
    EXPECT_EQ(m.client_id, c.client_id);
  }
}

TEST(MqttConfig, TextsMqttCannotCarryKeepItOffNamingTheKey) {
  MqttConfig c;
  c.host = "h";
  c.topic = "t";
  c.client_id = "id";
  EXPECT_EQ(MqttConfigProblem(c), "");
  const std::pair<std::string MqttConfig::*, std::string> keys[] = {{&MqttConfig::client_id, "ClientId"},
                                                                    {&MqttConfig::topic, "Topic"},
                                                                    {&MqttConfig::username, "Username"},
                                                                    {&MqttConfig::discovery_prefix, "DiscoveryPrefix"}};
  for (const auto& [member, key] : keys) {
    MqttConfig bad = c;
    bad.*member = "caf\xE9";  // Latin-1, as an editor may save it
    EXPECT_EQ(MqttConfigProblem(bad), key + " in [MQTT] is not valid UTF-8 text");
  }
}

TEST(MqttFiles, OnlyRegularFilesAreReadAndTheCaFileMustHoldACertificate) {
  TempDir dir;
  WriteWholeFile(dir / "ca.pem", "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");
  WriteWholeFile(dir / "empty.pem", "");
  WriteWholeFile(dir / "key.pem", "-----BEGIN PRIVATE KEY-----\nMIIB\n-----END PRIVATE KEY-----\n");
  std::string error;
  EXPECT_TRUE(CheckMqttCaFile(dir / "ca.pem", &error)) << error;
  for (const char* name : {"empty.pem", "key.pem"}) {
    EXPECT_FALSE(CheckMqttCaFile(dir / name, &error)) << name;
    EXPECT_EQ(error, "it holds no certificate (PEM text with -----BEGIN CERTIFICATE-----)");
  }
  EXPECT_FALSE(CheckMqttCaFile(dir / "missing.pem", &error));
  EXPECT_FALSE(error.empty());
  std::string password;
  std::vector<std::pair<std::string, std::string>> odd = {{dir.path(), "it is a folder, not a regular file"}};
#ifndef _WIN32
  // A FIFO would wait for a writer: refused without opening it.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  odd.push_back({dir / "fifo", "it is a FIFO, not a regular file"});
#endif
  for (const auto& [path, said] : odd) {
    EXPECT_FALSE(ReadMqttPassword(path, &password, &error)) << path;
    EXPECT_EQ(error, said) << path;
    EXPECT_FALSE(CheckMqttCaFile(path, &error)) << path;
  }
  WriteWholeFile(dir / "huge", std::string(65 * 1024, 'x'));
  EXPECT_FALSE(ReadMqttPassword(dir / "huge", &password, &error));
  EXPECT_EQ(error, "it is larger than 64 KiB");
}
