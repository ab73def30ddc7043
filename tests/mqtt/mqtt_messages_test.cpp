#include "mqtt/mqtt_messages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

const MqttDevice kDevice{"TSIM-2024/0815", "Office", "Tavrel probe", "1.0.0.0"};

json Parse(const std::string& text) {
  return json::parse(text);
}

}  // namespace

TEST(MqttStateMessage, CarriesTheValuesAsJsonNumbersRoundedToTheHundredth) {
  MqttReading r;
  r.temperature = 21.5f;
  r.humidity = 45.1f;  // not exact in single precision: 45.099998...
  r.alarm_temperature = MqttAlarm::High;
  r.alarm_humidity = MqttAlarm::None;
  EXPECT_EQ(MqttStateMessage(r, "TSIM-2024/0815", "2024-03-14T10:15:00+01:00"),
            R"({"temperature":21.5,"humidity":45.1,"time":"2024-03-14T10:15:00+01:00","serial":"TSIM-2024/0815",)"
            R"("alarm_temperature":"high","alarm_humidity":"none","probe":"ok","age":0})");
}

TEST(MqttStateMessage, ALostProbeSaysSoWithTheAgeOfItsLastValues) {
  MqttReading r;
  r.temperature = std::nanf("");  // lost before it ever answered
  r.humidity = std::nanf("");
  r.probe_lost = true;
  r.age_s = 125;
  const json j = Parse(MqttStateMessage(r, "S", "t"));
  EXPECT_EQ(j["probe"], "lost");
  EXPECT_EQ(j["age"], 125);
  EXPECT_TRUE(j["temperature"].is_null());
}

TEST(MqttStateMessage, NegativeAndNotANumberValues) {
  MqttReading r;
  r.temperature = -5.255f;
  r.humidity = std::nanf("");
  const json j = Parse(MqttStateMessage(r, "S", "t"));
  EXPECT_DOUBLE_EQ(j["temperature"].get<double>(), -5.26);
  EXPECT_TRUE(j["humidity"].is_null());
}

TEST(MqttStateMessage, OddSerialsStayValidJson) {
  const std::string serial = "a\"b\\c/d+e#f\xC3\xA4g\x01";
  const json j = Parse(MqttStateMessage(MqttReading{}, serial, "t"));
  EXPECT_EQ(j["serial"], serial);
  // Bytes that are not UTF-8 are replaced, never a thrown dump.
  const json bad = Parse(MqttStateMessage(MqttReading{}, "x\xFF\xFEy", "t"));
  EXPECT_EQ(bad["serial"], "x\uFFFD\uFFFDy");
}

TEST(MqttAlarmOf, NamesTheAlarmAsTheIndicatorShowsIt) {
  struct Case {
    bool enabled, active;
    float start, low;
    MqttAlarm want;
  };
  const Case cases[] = {
      {true, false, 1000, 10, MqttAlarm::None},  // never started
      {false, true, 35, 10, MqttAlarm::None},    // disabled while active
      {true, true, 35, 10, MqttAlarm::High},    {true, true, 5, 10, MqttAlarm::Low},
      {true, true, 25, 30, MqttAlarm::Low},  // low above high: both started, the low one shows
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MqttAlarmOf(c.enabled, c.active, c.start, c.low), c.want) << c.start;
  }
  EXPECT_STREQ(MqttAlarmText(MqttAlarm::None), "none");
  EXPECT_STREQ(MqttAlarmText(MqttAlarm::High), "high");
  EXPECT_STREQ(MqttAlarmText(MqttAlarm::Low), "low");
}

TEST(MqttIds, OnlyLettersDigitsUnderscoreAndHyphenSurvive) {
  const std::pair<std::string, std::string> cases[] = {
      {"TSIM-2024/0815", "TSIM-2024_0815"},
      {"a+b#c", "a_b_c"},
      {"q\"u\\o te.", "q_u_o_te_"},
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       "Gr__e"},  // one "_" per character, not per byte
      {"\xE2\x82\xAC", "_"},
      {"", "_"},
  };
  for (const auto& [in, want] : cases)
    EXPECT_EQ(MqttIdPart(in), want) << in;
}

TEST(MqttTopics, ConfiguredTopicsLoseWildcardsAndOuterSlashes) {
  const std::pair<std::string, std::string> cases[] = {
      {"home/office/tavrel", "home/office/tavrel"},
      {"/home/+/#/", "home/_/_"},
      {"a\tb", "a_b"},
      {"///", "fallback"},
      {"", "fallback"},
  };
  for (const auto& [in, want] : cases)
    EXPECT_EQ(MqttCleanTopic(in, "fallback"), want) << in;
  EXPECT_EQ(MqttStateTopic("tavrel/x"), "tavrel/x/state");
  EXPECT_EQ(MqttAvailabilityTopic("tavrel/x"), "tavrel/x/availability");
  EXPECT_EQ(MqttProbeTopic("tavrel/x"), "tavrel/x/probe");
  EXPECT_STREQ(MqttProbePayload(false), "online");
  EXPECT_STREQ(MqttProbePayload(true), "offline");
}

TEST(MqttExpireAfter, ThreeIntervalsAndNoLessThanTheTimeToLost) {
  struct Case {
    int32_t interval, lost, want;
  };
  const Case cases[] = {{30, 120, 120}, {60, 120, 180}, {30, 0, 90}, {1, 0, 3}, {0, 0, 3}, {1, 86400, 86400}};
  for (const Case& c : cases)
    EXPECT_EQ(MqttExpireAfter(c.interval, c.lost), c.want) << c.interval << " " << c.lost;
}

TEST(MqttTime, IsoWithTheOffsetFromUtc) {
  EXPECT_EQ(MqttIsoTime(2024, 3, 14, 10, 15, 0, 60), "2024-03-14T10:15:00+01:00");
  EXPECT_EQ(MqttIsoTime(2024, 12, 1, 0, 0, 9, -570), "2024-12-01T00:00:09-09:30");
  EXPECT_EQ(MqttIsoTime(2024, 1, 1, 23, 59, 59, 0), "2024-01-01T23:59:59+00:00");
}

#ifndef _WIN32
TEST(MqttTime, LocalTimeOfAMomentFollowsTheTimeZone) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  // POSIX zone strings need no zone database: "XYZ-2" is two hours east of UTC.
  setenv("TZ", "XYZ-2", 1);
  tzset();
  EXPECT_EQ(MqttIsoLocalTime(1710411300), "2024-03-14T12:15:00+02:00");
  setenv("TZ", "XYZ+3:30", 1);
  tzset();
  EXPECT_EQ(MqttIsoLocalTime(1710411300), "2024-03-14T06:45:00-03:30");
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}
#endif

TEST(MqttDiscovery, OneRetainableConfigPerEntityPointingAtTheStateAndAvailability) {
  const std::vector<MqttMessage> messages =
      MqttDiscoveryMessages("homeassistant", "tavrel/TSIM-2024-0815", kDevice, 120);
  ASSERT_EQ(messages.size(), 4u);
  struct Want {
    std::string topic, device_class, unit, key;
  };
  const Want want[] = {
      {"homeassistant/sensor/tavrel_TSIM-2024_0815_temperature/config", "temperature", "\u00B0C", "temperature"},
      {"homeassistant/sensor/tavrel_TSIM-2024_0815_humidity/config", "humidity", "%", "humidity"},
      {"homeassistant/binary_sensor/tavrel_TSIM-2024_0815_alarm_temperature/config", "problem", "",
       "alarm_temperature"},
      {"homeassistant/binary_sensor/tavrel_TSIM-2024_0815_alarm_humidity/config", "problem", "", "alarm_humidity"},
  };
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(want[i].topic);
    EXPECT_EQ(messages[i].topic, want[i].topic);
    const json c = Parse(messages[i].payload);
    EXPECT_EQ(c["device_class"], want[i].device_class);
    EXPECT_EQ(c["unique_id"], "tavrel_TSIM-2024_0815_" + want[i].key);
    EXPECT_EQ(c["state_topic"], "tavrel/TSIM-2024-0815/state");
    // Available only while the program runs and its probe answers; a value not renewed expires.
    EXPECT_FALSE(c.contains("availability_topic"));
    EXPECT_EQ(c["availability"],
              json::parse(R"([{"topic":"tavrel/TSIM-2024-0815/availability","payload_available":"online",)"
                          R"("payload_not_available":"offline"},)"
                          R"({"topic":"tavrel/TSIM-2024-0815/probe","payload_available":"online",)"
                          R"("payload_not_available":"offline"}])"));
    EXPECT_EQ(c["availability_mode"], "all");
    EXPECT_EQ(c["expire_after"], 120);
    EXPECT_NE(c["value_template"].get<std::string>().find("value_json." + want[i].key), std::string::npos);
    EXPECT_EQ(c["device"]["identifiers"], json::array({"tavrel_TSIM-2024_0815"}));
    EXPECT_EQ(c["device"]["name"], "Office");
    EXPECT_EQ(c["device"]["model"], "Tavrel probe");
    EXPECT_EQ(c["device"]["sw_version"], "1.0.0.0");
    if (want[i].unit.empty()) {
      EXPECT_FALSE(c.contains("unit_of_measurement"));
      EXPECT_FALSE(c.contains("state_class"));
    } else {
      EXPECT_EQ(c["unit_of_measurement"], want[i].unit);
      EXPECT_EQ(c["state_class"], "measurement");
    }
  }
}

TEST(MqttDiscovery, OddNamesAndSerialsKeepTopicsAndIdsValid) {
  const MqttDevice device{"x/y+z#\"\xC3\xA4", "Caf\xC3\xA9 \"main\" \\ room", "m", "v"};
  for (const MqttMessage& m : MqttDiscoveryMessages("ha", "t", device, 90)) {
    SCOPED_TRACE(m.topic);
    EXPECT_EQ(m.topic.find_first_of("+#\"\\"), std::string::npos);
    EXPECT_EQ(m.topic.compare(0, 3, "ha/"), 0);
    const json c = Parse(m.payload);
    EXPECT_EQ(c["unique_id"].get<std::string>().find_first_not_of(
                  "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-"),
              std::string::npos);
    EXPECT_EQ(c["device"]["name"], "Caf\xC3\xA9 \"main\" \\ room");
  }
  // Without a name the device is called by its serial.
  const json c = Parse(MqttDiscoveryMessages("ha", "t", {"S/1", "", "m", "v"}, 90)[0].payload);
  EXPECT_EQ(c["device"]["name"], "S/1");
}
