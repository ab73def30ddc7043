/*
 * Pins the exact text that goes out over MQTT: state payloads, ids, topics, expiry times,
 * timestamps and Home Assistant discovery configs. Most tests call one function with fixed input
 * and compare whole strings, or parse the payload back and compare values. The parts build on each
 * other: cleaned node and serial form the device id, which goes into the discovery topics, unique
 * ids and entity slugs. The discovery configs must also name the topics and JSON keys that the
 * state side uses, so a key renamed on one side alone breaks the link. The time zone test changes
 * the process environment and has to put it back.
 */
#include "mqtt/mqtt_messages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// The fields are serial, name, model, software version and node, in that order. The slash in the
// serial is deliberate: it forces the replaced-and-hashed form of the id in the discovery tests.
const MqttDevice kDevice{"TSIM-2024/0815", "Office", "Tavrel probe", "1.0.0.0", "kitchen"};

// json::parse throws on malformed text, so a payload that is not valid JSON fails the calling test
// by itself.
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
  // Comparing the whole string pins key order and number format too. The float 45.1f widened to
  // double would print as 45.09999..., so the rounding has to happen in double. "probe":"ok" and
  // "age":0 come from the defaults of MqttReading, as the test sets neither.
  EXPECT_EQ(MqttStateMessage(r, "TSIM-2024/0815", "2024-03-14T10:15:00+01:00"),
            R"({"temperature":21.5,"humidity":45.1,"time":"2024-03-14T10:15:00+01:00","serial":"TSIM-2024/0815",)"
            R"("alarm_temperature":"high","alarm_humidity":"none","probe":"ok","age":0,"dew_point":9.1,)"
            R"("absolute_humidity":8.49})");
}

TEST(MqttStateMessage, DerivedValuesOnlyWithAHumidityAboveZero) {
  MqttReading r;
  r.temperature = -10;
  r.humidity = 80;
  const json j = Parse(MqttStateMessage(r, "S", "t"));
  EXPECT_DOUBLE_EQ(j["dew_point"].get<double>(), -12.8);
  EXPECT_DOUBLE_EQ(j["absolute_humidity"].get<double>(), 1.89);
  // A dew point needs the logarithm of the humidity, which has no finite value at zero or below.
  // NaN compares false with everything, so a check written as "greater than zero" rejects it while
  // "skip if at most zero" would let it through.
  for (float humidity : {0.0f, -1.5f, std::nanf("")}) {
    r.humidity = humidity;
    const json k = Parse(MqttStateMessage(r, "S", "t"));
    // The derived keys must be absent, not null, unlike humidity itself, which stays in the
    // payload as null when it is NaN.
    EXPECT_FALSE(k.contains("dew_point")) << humidity;
    EXPECT_FALSE(k.contains("absolute_humidity")) << humidity;
  }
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
  // JSON has no NaN, so the value is sent as null and the key stays present.
  EXPECT_TRUE(j["temperature"].is_null());
}

TEST(MqttStateMessage, NegativeAndNotANumberValues) {
  MqttReading r;
  // In single precision this is about -5.2550001, just past the half, so rounding to the hundredth
  // gives -5.26. Truncating would give -5.25.
  r.temperature = -5.255f;
  r.humidity = std::nanf("");
  const json j = Parse(MqttStateMessage(r, "S", "t"));
  EXPECT_DOUBLE_EQ(j["temperature"].get<double>(), -5.26);
  EXPECT_TRUE(j["humidity"].is_null());
}

TEST(MqttStateMessage, OddSerialsStayValidJson) {
  // A quote, a backslash and a control character each need escaping in JSON, while the two-byte
  // UTF-8 letter must survive. Parsing has to give back exactly the same bytes.
  const std::string serial = "a\"b\\c/d+e#f\xC3\xA4g\x01";
  const json j = Parse(MqttStateMessage(MqttReading{}, serial, "t"));
  EXPECT_EQ(j["serial"], serial);
  // Bytes that are not UTF-8 are replaced, never a thrown dump.
  const json bad = Parse(MqttStateMessage(MqttReading{}, "x\xFF\xFEy", "t"));
  // Each invalid byte becomes its own U+FFFD: two bad bytes, two replacement characters, with the
  // valid text around them kept.
  EXPECT_EQ(bad["serial"], "x\uFFFD\uFFFDy");
}

TEST(MqttAlarmOf, NamesTheAlarmAsTheIndicatorShowsIt) {
  struct Case {
    bool enabled, active;
    float start, low;
    MqttAlarm want;
  };
  // For an enabled, active alarm the start value is compared with the low limit: 35 against 10 is
  // high, 5 against 10 is low, and 25 against 30 is low as well. Either flag being false gives
  // None whatever the numbers are.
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

TEST(MqttIds, ReplacedCharactersAddTheHashOfTheOriginalSoNoTwoTextsBecomeOne) {
  // "A_B" gets a hash although it looks harmless, because "_" is also the replacement character.
  // Text kept as it is therefore holds no "_", and cannot equal the hashed form of some other
  // text. The empty text becomes "_" plus the hash of nothing, so an id part is not empty. The
  // literal with the umlaut is split because the "e" would otherwise be read as part of the hex
  // escape.
  const std::pair<std::string, std::string> cases[] = {
      {"sht3x-i2c-1-0044", "sht3x-i2c-1-0044"},  // nothing replaced: as it is
      {"TSIM-2024/0815", "TSIM-2024_0815_6ea91144"},
      // These three were one id before.
      {"A+B", "A_B_9660c2a5"},
      {"A_B", "A_B_9d8fceb1"},
      {"A B", "A_B_546d26b2"},
      {"TEMPerHUM_V4.1-usb-1-2", "TEMPerHUM_V4_1-usb-1-2_a4c4b8f6"},
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       "Gr__e_b8226e38"},  // one "_" per character, not per byte
      {"x\xFF", "x__d262ace8"},
      {"", "_811c9dc5"},
  };
  for (const auto& [in, want] : cases)
    EXPECT_EQ(MqttIdPart(in), want) << in;
  // The hash is FNV-1a with 32 bits, as its published test vectors show.
  EXPECT_EQ(MqttFnv1a32(""), 0x811C9DC5u);
  // One round by hand: 0x811C9DC5 xor 0x61 is 0x811C9DA4, and times the prime 0x01000193, kept to
  // 32 bits, is 0xE40C292C. Multiplying before the xor would be FNV-1 and give other ids.
  EXPECT_EQ(MqttFnv1a32("a"), 0xE40C292Cu);
  EXPECT_EQ(MqttFnv1a32("foobar"), 0xBF9CF968u);
}

TEST(MqttIds, DeviceIdsCarryTheNodeAndEntityIdsAreHomeAssistantSlugs) {
  EXPECT_EQ(MqttDeviceId("kitchen", "sht3x-i2c-1-0044"), "tavrel_kitchen_sht3x-i2c-1-0044");
  // Node and serial are cleaned separately, so the hash follows the part it belongs to: "room/1"
  // gets one, "S" does not.
  EXPECT_EQ(MqttDeviceId("room/1", "S"), "tavrel_room_1_d28070da_S");
  // Both nodes read "room_1" after replacement; only the hash keeps them apart.
  EXPECT_NE(MqttDeviceId("room/1", "S"), MqttDeviceId("room+1", "S"));
  EXPECT_NE(MqttDeviceId("kitchen", "S"), MqttDeviceId("cellar", "S"));
  // A slug is lower case, each run of other characters shrinks to one "_", and those at the ends
  // are dropped. If nothing remains, as with "-_-", the result is "tavrel".
  const std::pair<std::string, std::string> slugs[] = {
      {"tavrel_kitchen_sht3x-i2c-1-0044_temperature", "tavrel_kitchen_sht3x_i2c_1_0044_temperature"},
      {"tavrel_Room_1_d28070da_S", "tavrel_room_1_d28070da_s"},
      {"__a--b__", "a_b"},
      {"-_-", "tavrel"},
  };
  for (const auto& [in, want] : slugs)
    EXPECT_EQ(MqttEntitySlug(in), want) << in;
  // What earlier versions made of a serial, to find what they left behind.
  EXPECT_EQ(MqttLegacyIdPart("TSIM-2024/0815"), "TSIM-2024_0815");
  // The old form replaced characters one for one but added no hash, and gave "_" for an empty
  // serial. It must stay as it is, or the old topics are no longer found.
  EXPECT_EQ(MqttLegacyIdPart("Gr\xC3\xBC\xC3\x9F"
                             "e"),
            "Gr__e");
  EXPECT_EQ(MqttLegacyIdPart(""), "_");
}

TEST(MqttTopics, ConfiguredTopicsLoseWildcardsAndOuterSlashes) {
  // "+" and "#" are wildcards for subscribers and not allowed in a topic that is published to.
  // "/home/+/#/" loses its outer slashes and becomes "home/_/_"; a topic of slashes alone has
  // nothing left and yields the fallback.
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
  // The argument says whether the probe is lost, so true gives "offline".
  EXPECT_STREQ(MqttProbePayload(false), "online");
  EXPECT_STREQ(MqttProbePayload(true), "offline");
}

TEST(MqttExpireAfter, ThreeIntervalsAndNoLessThanTheTimeToLost) {
  struct Case {
    int32_t interval, lost, want;
  };
  // The result is the larger of three intervals and the time to lost: 30 and 120 give max(90, 120)
  // = 120, 60 and 120 give 180. An interval of 0 still gives 3, so the expiry does not drop to
  // zero.
  const Case cases[] = {{30, 120, 120}, {60, 120, 180}, {30, 0, 90}, {1, 0, 3}, {0, 0, 3}, {1, 86400, 86400}};
  for (const Case& c : cases)
    EXPECT_EQ(MqttExpireAfter(c.interval, c.lost), c.want) << c.interval << " " << c.lost;
}

TEST(MqttTime, IsoWithTheOffsetFromUtc) {
  EXPECT_EQ(MqttIsoTime(2024, 3, 14, 10, 15, 0, 60), "2024-03-14T10:15:00+01:00");
  // The offset is in minutes: 570 is 9 hours and 30 minutes. Division and remainder of -570 are
  // both negative in C++, so the sign has to be written once and the digits taken from the
  // absolute value.
  EXPECT_EQ(MqttIsoTime(2024, 12, 1, 0, 0, 9, -570), "2024-12-01T00:00:09-09:30");
  EXPECT_EQ(MqttIsoTime(2024, 1, 1, 23, 59, 59, 0), "2024-01-01T23:59:59+00:00");
}

#ifndef _WIN32
TEST(MqttTime, LocalTimeOfAMomentFollowsTheTimeZone) {
  const char* old = std::getenv("TZ");
  // Copied, because setenv may invalidate the pointer getenv returned.
  const std::string saved = old ? old : "";
  // POSIX zone strings need no zone database: "XYZ-2" is two hours east of UTC.
  setenv("TZ", "XYZ-2", 1);
  // The C library keeps the zone it read before; tzset makes it read TZ again.
  tzset();
  // The moment is 10:15 UTC, so 12:15 two hours east, and 06:45 in the zone below, three and a
  // half hours west. POSIX zone strings count west as positive, the reverse of the ISO offset.
  EXPECT_EQ(MqttIsoLocalTime(1710411300), "2024-03-14T12:15:00+02:00");
  setenv("TZ", "XYZ+3:30", 1);
  tzset();
  EXPECT_EQ(MqttIsoLocalTime(1710411300), "2024-03-14T06:45:00-03:30");
  // An unset TZ is not the same as an empty one, so the two are restored differently. The checks
  // above are EXPECT, not ASSERT, so that a failure still gets here.
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}
#endif

TEST(MqttDiscovery, OneRetainableConfigPerEntityPointingAtTheStateAndAvailability) {
  const std::vector<MqttMessage> messages =
      MqttDiscoveryMessages("homeassistant", "tavrel/kitchen/TSIM-2024-0815", kDevice, 120);
  // Fatal, because the loop below indexes six messages.
  ASSERT_EQ(messages.size(), 6u);
  const std::string id = "tavrel_kitchen_TSIM-2024_0815_6ea91144";
  struct Want {
    std::string component, device_class, unit, key;
  };
  // The order matters: entry i is compared with message i. An empty device class or unit means the
  // key must be missing from the config.
  const Want want[] = {
      {"sensor", "temperature", "\u00B0C", "temperature"},   {"sensor", "humidity", "%", "humidity"},
      {"binary_sensor", "problem", "", "alarm_temperature"}, {"binary_sensor", "problem", "", "alarm_humidity"},
      {"sensor", "temperature", "\u00B0C", "dew_point"},     {"sensor", "", "g/m\u00B3", "absolute_humidity"},
  };
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(want[i].key);
    EXPECT_EQ(messages[i].topic, "homeassistant/" + want[i].component + "/" + id + "_" + want[i].key + "/config");
    const json c = Parse(messages[i].payload);
    if (want[i].device_class.empty())
      EXPECT_FALSE(c.contains("device_class"));  // none: a plain number with its unit
    else
      EXPECT_EQ(c["device_class"], want[i].device_class);
    EXPECT_EQ(c["unique_id"], id + "_" + want[i].key);
    // The slug form of the same id: lower case, with the hyphens turned into "_", while unique_id
    // keeps both.
    EXPECT_EQ(c["default_entity_id"], want[i].component + ".tavrel_kitchen_tsim_2024_0815_6ea91144_" + want[i].key);
    EXPECT_FALSE(c.contains("object_id"));
    EXPECT_EQ(c["state_topic"], "tavrel/kitchen/TSIM-2024-0815/state");
    // Available only while the program runs and its probe answers; a value not renewed expires.
    EXPECT_FALSE(c.contains("availability_topic"));
    EXPECT_EQ(c["availability"],
              json::parse(R"([{"topic":"tavrel/kitchen/TSIM-2024-0815/availability","payload_available":"online",)"
                          R"("payload_not_available":"offline"},)"
                          R"({"topic":"tavrel/kitchen/TSIM-2024-0815/probe","payload_available":"online",)"
                          R"("payload_not_available":"offline"}])"));
    // With "all", both topics must say online; one of them going offline makes the entity
    // unavailable.
    EXPECT_EQ(c["availability_mode"], "all");
    EXPECT_EQ(c["expire_after"], 120);
    // The template must read the key that MqttStateMessage writes.
    EXPECT_NE(c["value_template"].get<std::string>().find("value_json." + want[i].key), std::string::npos);
    // Identical in all six configs, which is how Home Assistant groups the entities under one
    // device. The serial appears here as given, not in its cleaned form.
    EXPECT_EQ(c["device"], json::parse(R"({"identifiers":["tavrel_kitchen_TSIM-2024_0815_6ea91144"],"name":"Office",)"
                                       R"("manufacturer":"Quarvenn","model":"Tavrel probe",)"
                                       R"("serial_number":"TSIM-2024/0815","sw_version":"1.0.0.0"})"));
    EXPECT_EQ(c["origin"], json::parse(R"({"name":"Tavrel","sw_version":"1.0.0.0"})"));
    if (want[i].unit.empty()) {
      EXPECT_FALSE(c.contains("unit_of_measurement"));
      EXPECT_FALSE(c.contains("state_class"));
    } else {
      EXPECT_EQ(c["unit_of_measurement"], want[i].unit);
      EXPECT_EQ(c["state_class"], "measurement");
    }
  }
}

// The same sensor in two rooms: two devices, whatever else their settings share.
TEST(MqttDiscovery, TheSameSerialOnTwoNodesGivesTwoDevicesWithDistinctIds) {
  // Only the node differs, and both calls get the same base topic, so the differences below have
  // to come from the id.
  MqttDevice other = kDevice;
  other.node = "cellar";
  const std::vector<MqttMessage> a = MqttDiscoveryMessages("homeassistant", "t", kDevice, 90);
  const std::vector<MqttMessage> b = MqttDiscoveryMessages("homeassistant", "t", other, 90);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_NE(a[i].topic, b[i].topic);
    EXPECT_NE(Parse(a[i].payload)["unique_id"], Parse(b[i].payload)["unique_id"]);
    EXPECT_NE(Parse(a[i].payload)["device"]["identifiers"], Parse(b[i].payload)["device"]["identifiers"]);
  }
}

TEST(MqttDiscovery, OddNamesAndSerialsKeepTopicsAndIdsValid) {
  const MqttDevice device{"x/y+z#\"\xC3\xA4", "Caf\xC3\xA9 \"main\" \\ room", "m", "v",
                          "n\xC3\xB6"
                          "de/+#"};
  for (const MqttMessage& m : MqttDiscoveryMessages("ha", "t", device, 90)) {
    SCOPED_TRACE(m.topic);
    // Slashes are legal in a topic, so only wildcards, quotes and backslashes are searched for
    // here; the unique_id check below catches a slash that slipped into the id.
    EXPECT_EQ(m.topic.find_first_of("+#\"\\"), std::string::npos);
    EXPECT_EQ(m.topic.compare(0, 3, "ha/"), 0);
    const json c = Parse(m.payload);
    EXPECT_EQ(c["unique_id"].get<std::string>().find_first_not_of(
                  "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-"),
              std::string::npos);
    const std::string entity = c["default_entity_id"];
    // Only the part after the dot is checked, as the dot itself separates the component from the
    // slug. Capitals and hyphens, fine in unique_id, are not accepted here.
    EXPECT_EQ(entity.substr(entity.find('.') + 1).find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"),
              std::string::npos)
        << entity;
    // The name is for display, so it goes through unchanged; JSON escaping alone takes care of the
    // quotes and the backslash.
    EXPECT_EQ(c["device"]["name"], "Caf\xC3\xA9 \"main\" \\ room");
  }
  // Without a name the device is called by its serial and its machine.
  const json c = Parse(MqttDiscoveryMessages("ha", "t", {"S/1", "", "m", "v", "kitchen"}, 90)[0].payload);
  EXPECT_EQ(c["device"]["name"], "S/1 on kitchen");
}

TEST(MqttDiscovery, TheTopicsEarlierVersionsUsedComeFromTheSerialAlone) {
  // No node and no hash, and just four entities: dew point and absolute humidity are not among
  // them.
  EXPECT_EQ(MqttLegacyDiscoveryTopics("homeassistant", "TSIM-2024/0815"),
            (std::vector<std::string>{
                "homeassistant/sensor/tavrel_TSIM-2024_0815_temperature/config",
                "homeassistant/sensor/tavrel_TSIM-2024_0815_humidity/config",
                "homeassistant/binary_sensor/tavrel_TSIM-2024_0815_alarm_temperature/config",
                "homeassistant/binary_sensor/tavrel_TSIM-2024_0815_alarm_humidity/config",
            }));
}
