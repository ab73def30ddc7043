#include "mqtt/mqtt_discovery_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/test_support.h"

namespace {

const std::string kHeader = "# Tavrel: MQTT discovery configs published last\n";
const std::string kTemperature = "homeassistant/sensor/tavrel_kitchen_S_temperature/config";
const std::string kAlarm = "ha/x/binary_sensor/tavrel_kitchen_S_alarm_humidity/config";

}  // namespace

TEST(MqttDiscoveryState, WhatIsWrittenReadsBack) {
  TempDir dir;
  ASSERT_TRUE(WriteMqttDiscoveryState(dir / "S.mqtt-discovery", {kTemperature, kAlarm}));
  EXPECT_EQ(ReadWholeFile(dir / "S.mqtt-discovery"), kHeader + kTemperature + "\n" + kAlarm + "\n");
  EXPECT_EQ(ReadMqttDiscoveryState(dir / "S.mqtt-discovery"), (std::vector<std::string>{kTemperature, kAlarm}));
  ASSERT_TRUE(WriteMqttDiscoveryState(dir / "S.mqtt-discovery", {}));
  EXPECT_EQ(ReadMqttDiscoveryState(dir / "S.mqtt-discovery"), std::vector<std::string>{});
}

// A file that cannot be replaced for a moment (held by another program) is written on a later try;
// one that never can be gives false.
TEST(MqttDiscoveryState, AReplaceThatFailsForAMomentIsTriedAgain) {
  TempDir dir;
  const std::string path = dir / "S.mqtt-discovery";
  // A folder with a file in it where the state file belongs: no replace can take its place.
  std::filesystem::create_directories(path);
  WriteWholeFile(path + "/in-the-way", "x");
  std::thread mover([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    std::filesystem::remove_all(path);
  });
  const bool written = WriteMqttDiscoveryState(path, {kTemperature});
  mover.join();
  EXPECT_TRUE(written);
  EXPECT_EQ(ReadMqttDiscoveryState(path), std::vector<std::string>{kTemperature});

  std::filesystem::create_directories(dir / "always");
  WriteWholeFile(dir / "always/in-the-way", "x");
  EXPECT_FALSE(WriteMqttDiscoveryState(dir / "always", {kTemperature}));
}

// Whatever is wrong with the file, nothing counts as published before; and no line can make the
// program clear a config that is not one of its own.
TEST(MqttDiscoveryState, AnythingButSuchAFileMeansNothingPublishedBefore) {
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"no header", kTemperature + "\n"},
      {"another header", "# something\n" + kTemperature + "\n"},
      {"a wildcard", kHeader + "homeassistant/sensor/+/config\n"},
      {"not ours", kHeader + "homeassistant/sensor/boiler_temperature/config\n"},
      {"no config", kHeader + "tavrel/kitchen/S/state\n"},
      {"a control byte", kHeader + "homeassistant/sensor/tavrel_\x01/config\n"},
      {"not UTF-8", kHeader + "h\xFF/sensor/tavrel_S/config\n"},
      {"binary", std::string("\0\1\2\3", 4)},
  };
  TempDir dir;
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    WriteWholeFile(dir / "state", text);
    EXPECT_EQ(ReadMqttDiscoveryState(dir / "state"), std::nullopt);
  }
  EXPECT_EQ(ReadMqttDiscoveryState(dir / "missing"), std::nullopt);
  EXPECT_EQ(ReadMqttDiscoveryState(dir.path()), std::nullopt);  // a folder
  EXPECT_EQ(ReadMqttDiscoveryState(""), std::nullopt);
  WriteWholeFile(dir / "huge", kHeader + std::string(70 * 1024, '\n'));
  EXPECT_EQ(ReadMqttDiscoveryState(dir / "huge"), std::nullopt);
}

TEST(MqttDiscoveryState, GhostsAreTheTopicsPublishedBeforeThatAreNoLongerCarried) {
  const std::vector<MqttMessage> current = {{kTemperature, "{}"}, {kAlarm, "{}"}};
  const std::string old_prefix = "old/sensor/tavrel_kitchen_S_temperature/config";
  EXPECT_EQ(MqttGhostTopics({}, current), std::vector<std::string>{});
  EXPECT_EQ(MqttGhostTopics({kTemperature, kAlarm}, current), std::vector<std::string>{});
  EXPECT_EQ(MqttGhostTopics({old_prefix, kAlarm, old_prefix}, current), std::vector<std::string>{old_prefix});
  EXPECT_EQ(MqttGhostTopics({kTemperature, kAlarm}, {}), (std::vector<std::string>{kTemperature, kAlarm}));
}
