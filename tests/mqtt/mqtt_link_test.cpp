#include "mqtt/mqtt_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "support/test_support.h"

using namespace std::chrono_literals;

namespace {

// What the fake transports of one test saw; the test plays the network thread through `events`.
struct FakeNetwork {
  std::mutex mutex;
  std::vector<MqttMessage> published;
  std::vector<MqttEndpoint> starts;
  int stops = 0;
  MqttTransportEvents* events = nullptr;

  MqttTransportEvents* Events() {
    std::lock_guard<std::mutex> lock(mutex);
    return events;
  }
  std::vector<MqttMessage> Published() {
    std::lock_guard<std::mutex> lock(mutex);
    return published;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex);
    published.clear();
  }
};

class FakeTransport : public MqttTransport {
 public:
  explicit FakeTransport(FakeNetwork& net) : net_(net) {}
  bool Start(const MqttEndpoint& endpoint, MqttTransportEvents& events, std::string*) override {
    std::lock_guard<std::mutex> lock(net_.mutex);
    net_.starts.push_back(endpoint);
    net_.events = &events;
    return true;
  }
  bool Publish(const std::string& topic, const std::string& payload) override {
    std::lock_guard<std::mutex> lock(net_.mutex);
    net_.published.push_back({topic, payload});
    return true;
  }
  bool Flush(std::chrono::milliseconds) override { return true; }
  void Stop() override {
    std::lock_guard<std::mutex> lock(net_.mutex);
    ++net_.stops;
    net_.events = nullptr;
  }

 private:
  FakeNetwork& net_;
};

bool WaitUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

MqttConfig Config() {
  MqttConfig c;
  c.host = "127.0.0.1";
  c.topic = "tavrel/S";
  c.client_id = "tavrel-S";
  c.interval_s = 30;
  return c;
}

const MqttDevice kDevice{"S", "Office", "Tavrel probe", "1.0.0.0"};

MqttReading Reading(float temp, MqttAlarm alarm = MqttAlarm::None) {
  MqttReading r;
  r.temperature = temp;
  r.humidity = 40;
  r.alarm_temperature = alarm;
  r.unix_seconds = 1710411300;
  return r;
}

class MqttLinkTest : public ::testing::Test {
 protected:
  MqttLink::TransportFactory Factory() {
    return [this] {
      ++made;
      return std::make_unique<FakeTransport>(net);
    };
  }
  void Connect() {
    ASSERT_TRUE(WaitUntil([&] { return net.Events() != nullptr; }));
    net.Events()->Connected();
    ASSERT_TRUE(WaitUntil([&] { return link.IsConnected(); }));
  }
  std::vector<std::string> States() {
    std::vector<std::string> out;
    for (const MqttMessage& m : net.Published())
      if (m.topic == "tavrel/S/state") out.push_back(m.payload);
    return out;
  }
  bool Has(const std::string& topic, const std::string& payload) {
    for (const MqttMessage& m : net.Published())
      if (m.topic == topic && m.payload == payload) return true;
    return false;
  }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(lines_mutex);
    return lines;
  }

  FakeNetwork net;
  std::atomic<int> made{0};
  std::mutex lines_mutex;
  std::vector<std::string> lines;
  MqttLink link{Factory(), [this](const std::string& line) {
                  std::lock_guard<std::mutex> lock(lines_mutex);
                  lines.push_back(line);
                }};
};

}  // namespace

TEST_F(MqttLinkTest, AnnouncesAfterConnectingAndSendsNoStateBeforeTheFirstReading) {
  link.Configure(Config(), kDevice);
  Connect();
  ASSERT_TRUE(WaitUntil([&] { return net.Published().size() == 6; }));
  const std::vector<MqttMessage> p = net.Published();
  EXPECT_EQ(p[0], (MqttMessage{"tavrel/S/availability", "online"}));
  EXPECT_EQ(p[1], (MqttMessage{"tavrel/S/probe", "online"})) << "before the entities that depend on it";
  EXPECT_EQ(p[2].topic, "homeassistant/sensor/tavrel_S_temperature/config");
  EXPECT_EQ(p[5].topic, "homeassistant/binary_sensor/tavrel_S_alarm_humidity/config");
  EXPECT_TRUE(States().empty());

  link.Offer(Reading(21.5f), 1000);
  ASSERT_TRUE(WaitUntil([&] { return States().size() == 1; }));
  EXPECT_NE(States()[0].find("\"temperature\":21.5"), std::string::npos) << States()[0];
  ASSERT_EQ(net.starts.size(), 1u);
  EXPECT_EQ(net.starts[0].will_topic, "tavrel/S/availability");
  EXPECT_FALSE(net.starts[0].has_password);
}

TEST_F(MqttLinkTest, StateAtMostOncePerIntervalAndAtOnceWhenAnAlarmStartsOrEnds) {
  link.Configure(Config(), kDevice);
  Connect();
  link.Offer(Reading(20.0f), 100000);
  ASSERT_TRUE(WaitUntil([&] { return States().size() == 1; }));
  for (uint64_t t = 102200; t < 130000; t += 2200)
    link.Offer(Reading(20.5f), t);
  link.Offer(Reading(21.0f), 130000);  // 30 s after the first
  ASSERT_TRUE(WaitUntil([&] { return States().size() == 2; }));
  link.Offer(Reading(31.0f, MqttAlarm::High), 132200);  // an alarm starts
  ASSERT_TRUE(WaitUntil([&] { return States().size() == 3; }));
  link.Offer(Reading(31.5f, MqttAlarm::High), 134400);
  link.Offer(Reading(25.0f), 136600);  // and ends
  ASSERT_TRUE(WaitUntil([&] { return States().size() == 4; }));
  link.Offer(Reading(25.5f), 138800);
  link.Stop();

  const std::vector<std::string> s = States();
  ASSERT_EQ(s.size(), 4u);
  EXPECT_NE(s[0].find("\"temperature\":20.0"), std::string::npos) << s[0];
  EXPECT_NE(s[1].find("\"temperature\":21.0"), std::string::npos) << s[1];
  EXPECT_NE(s[2].find("\"temperature\":31.0,"), std::string::npos) << s[2];
  EXPECT_NE(s[2].find("\"alarm_temperature\":\"high\""), std::string::npos) << s[2];
  EXPECT_NE(s[3].find("\"alarm_temperature\":\"none\""), std::string::npos) << s[3];
}

// The probe topic and the state change at once when the probe is lost or back, whatever the
// interval; the discovery's expiry follows the time after which the probe counts as lost.
TEST_F(MqttLinkTest, ProbeLostAndBackGoOutAtOnce) {
  MqttConfig c = Config();
  c.probe_lost_s = 300;
  link.Configure(c, kDevice);
  Connect();
  link.Offer(Reading(20.0f), 100000);
  ASSERT_TRUE(WaitUntil([&] { return States().size() == 1; }));
  for (const MqttMessage& m : net.Published()) {
    if (m.topic.find("/config") != std::string::npos) {
      EXPECT_NE(m.payload.find("\"expire_after\":300"), std::string::npos) << m.payload;
    }
  }
  net.Clear();

  MqttReading lost = Reading(20.0f);
  lost.probe_lost = true;
  lost.age_s = 300;
  link.Offer(lost, 102200);  // within the interval
  link.Offer(lost, 104400);  // nothing new
  ASSERT_TRUE(WaitUntil([&] { return States().size() == 1; }));
  link.Offer(Reading(21.0f), 106600);  // back
  ASSERT_TRUE(WaitUntil([&] { return States().size() == 2; }));
  link.Stop();
  const std::vector<MqttMessage> p = net.Published();
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(p[0], (MqttMessage{"tavrel/S/probe", "offline"}));
  EXPECT_NE(p[1].payload.find("\"probe\":\"lost\",\"age\":300}"), std::string::npos) << p[1].payload;
  EXPECT_EQ(p[2], (MqttMessage{"tavrel/S/probe", "online"}));
  EXPECT_NE(p[3].payload.find("\"temperature\":21.0,"), std::string::npos) << p[3].payload;
  EXPECT_NE(p[3].payload.find("\"probe\":\"ok\""), std::string::npos) << p[3].payload;
  EXPECT_EQ(p[4], (MqttMessage{"tavrel/S/availability", "offline"}));
}

TEST_F(MqttLinkTest, AfterReconnectingOnlyTheNewestStateGoesOut) {
  link.Configure(Config(), kDevice);
  Connect();
  link.Offer(Reading(20.0f), 0);
  ASSERT_TRUE(WaitUntil([&] { return States().size() == 1; }));
  net.Events()->Failed(MqttFailure::Lost, "The connection was lost.");
  ASSERT_TRUE(WaitUntil([&] { return !link.IsConnected(); }));
  net.Clear();
  // Due states pile up while the broker is away: an alarm, its end, an interval.
  link.Offer(Reading(31.0f, MqttAlarm::High), 2200);
  link.Offer(Reading(22.0f), 4400);
  link.Offer(Reading(23.0f), 40000);
  link.Offer(Reading(23.5f), 42200);
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(net.Published().empty());

  net.Events()->Connected();
  ASSERT_TRUE(WaitUntil([&] { return States().size() == 1; }));
  std::this_thread::sleep_for(50ms);
  const std::vector<MqttMessage> p = net.Published();
  ASSERT_EQ(p.size(), 7u);
  EXPECT_EQ(p[0], (MqttMessage{"tavrel/S/availability", "online"}));
  EXPECT_EQ(p[6].topic, "tavrel/S/state");
  EXPECT_NE(p[6].payload.find("\"temperature\":23.5"), std::string::npos) << p[6].payload;
}

TEST_F(MqttLinkTest, WithoutDiscoveryOnlyAvailabilityAndState) {
  MqttConfig c = Config();
  c.discovery = false;
  link.Offer(Reading(20.0f), 0);  // a reading before MQTT was on goes out at the connect
  link.Configure(c, kDevice);
  Connect();
  ASSERT_TRUE(WaitUntil([&] { return States().size() == 1; }));
  link.Stop();
  const std::vector<MqttMessage> p = net.Published();
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0].payload, "online");
  EXPECT_EQ(p[1], (MqttMessage{"tavrel/S/probe", "online"}));
  EXPECT_EQ(p[2].topic, "tavrel/S/state");
  EXPECT_EQ(p[3], (MqttMessage{"tavrel/S/availability", "offline"}));
}

TEST_F(MqttLinkTest, StatusLinesOncePerChangeOfTheConnectionsState) {
  link.Configure(Config(), kDevice);
  ASSERT_TRUE(WaitUntil([&] { return net.Events() != nullptr; }));
  net.Events()->Failed(MqttFailure::Unreachable, "Connection refused");
  net.Events()->Failed(MqttFailure::Unreachable, "Connection refused");
  net.Events()->Failed(MqttFailure::Refused, "Connection Refused: not authorised.");
  net.Events()->Failed(MqttFailure::Refused, "Connection Refused: not authorised.");
  Connect();
  net.Events()->Failed(MqttFailure::Lost, "The connection was lost.");
  net.Events()->Failed(MqttFailure::Unreachable, "Connection refused");
  net.Events()->Failed(MqttFailure::Unreachable, "Connection refused");
  net.Events()->Connected();
  link.Stop();
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "MQTT cannot reach broker 127.0.0.1:1883: Connection refused; retrying with a growing pause",
                         "MQTT broker 127.0.0.1:1883 refused the connection: Connection Refused: not authorised.; "
                         "retrying with a growing pause",
                         "MQTT connected to broker 127.0.0.1:1883",
                         "MQTT connection to broker 127.0.0.1:1883 lost: The connection was lost.; reconnecting",
                         "MQTT cannot reach broker 127.0.0.1:1883: Connection refused; retrying with a growing pause",
                         "MQTT connected to broker 127.0.0.1:1883",
                     }));
}

TEST_F(MqttLinkTest, ThePasswordComesFromItsFileAndIsNeverReported) {
  TempDir dir;
  WriteWholeFile(dir / "pw", "Sup3r-s3cret\n");
  MqttConfig c = Config();
  c.username = "tavrel";
  c.password_file = dir / "pw";
  link.Configure(c, kDevice);
  Connect();
  net.Events()->Failed(MqttFailure::Refused, "Connection Refused: not authorised.");
  link.Stop();
  ASSERT_EQ(net.starts.size(), 1u);
  EXPECT_EQ(net.starts[0].username, "tavrel");
  EXPECT_TRUE(net.starts[0].has_password);
  EXPECT_EQ(net.starts[0].password, "Sup3r-s3cret");
  for (const std::string& line : Lines())
    EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

TEST_F(MqttLinkTest, AnUnreadablePasswordOrCaFileKeepsMqttOffWithOneMessage) {
  TempDir dir;
  for (const char* key : {"PasswordFile", "CAFile"}) {
    SCOPED_TRACE(key);
    MqttConfig c = Config();
    (std::string(key) == "CAFile" ? c.ca_file : c.password_file) = dir / "missing";
    link.Configure(c, kDevice);
    link.Configure(c, kDevice);  // read again: no second message
    EXPECT_EQ(made, 0);
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0].find("MQTT stays off: cannot read the "), 0u) << Lines()[0];
    EXPECT_NE(Lines()[0].find(dir / "missing"), std::string::npos);
    std::lock_guard<std::mutex> lock(lines_mutex);
    lines.clear();
    link.Configure(MqttConfig{}, kDevice);
  }
}

TEST_F(MqttLinkTest, ReconnectsOnlyWhenTheSettingsChangedAndSaysOfflineFirst) {
  link.Configure(Config(), kDevice);
  Connect();
  ASSERT_TRUE(WaitUntil([&] { return net.Published().size() == 6; }));
  link.Configure(Config(), kDevice);  // "Read configuration from file" with nothing changed
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(made, 1);

  MqttConfig c = Config();
  c.topic = "home/office";
  link.Configure(c, kDevice);
  ASSERT_TRUE(WaitUntil([&] { return made == 2; }));
  EXPECT_TRUE(Has("tavrel/S/availability", "offline"));
  EXPECT_EQ(net.stops, 1);
  EXPECT_EQ(net.starts.back().will_topic, "home/office/availability");

  link.Configure(MqttConfig{}, kDevice);  // Host removed
  EXPECT_EQ(net.stops, 2);
  EXPECT_EQ(Lines().back(), "MQTT off");
}

TEST(MqttLinkWithoutClient, SaysThatMqttStaysOff) {
  std::vector<std::string> lines;
  std::mutex m;
  MqttLink link([] { return std::unique_ptr<MqttTransport>(); },
                [&](const std::string& line) {
                  std::lock_guard<std::mutex> lock(m);
                  lines.push_back(line);
                });
  link.Configure(Config(), kDevice);
  link.Offer(Reading(20.0f), 0);
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> lock(m);
    return !lines.empty();
  }));
  link.Stop();
  EXPECT_EQ(lines, (std::vector<std::string>{"MQTT stays off: this build of the program has no MQTT client"}));
}

TEST_F(MqttLinkTest, AfterAFailedTlsHandshakeTheNextReadOfTheSettingsTriesAgain) {
  link.Configure(Config(), kDevice);
  ASSERT_TRUE(WaitUntil([&] { return net.Events() != nullptr; }));
  net.Events()->Failed(MqttFailure::Tls, "certificate verify failed");
  ASSERT_TRUE(WaitUntil([&] { return !Lines().empty(); }));
  EXPECT_EQ(Lines()[0],
            "MQTT cannot set up TLS with broker 127.0.0.1:1883: certificate verify failed; trying again at the next "
            "read of the configuration");
  link.Configure(Config(), kDevice);  // unchanged, but not connected
  ASSERT_TRUE(WaitUntil([&] { return made == 2; }));
  EXPECT_EQ(net.stops, 1);
}
