#include "mqtt/mqtt_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>

#include "platform/platform.h"
#ifndef _WIN32
#include <sys/stat.h>
#endif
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
  std::mutex gate;  ///< held by a test, it keeps every publish waiting
  std::atomic<int> at_gate{0};
  bool flush_result = true;
  // While set, a transport's Stop waits for it: a client that takes its time to end.
  std::shared_future<void> stop_gate;

  MqttTransportEvents* Events() {
    std::lock_guard<std::mutex> lock(mutex);
    return events;
  }
  std::vector<MqttMessage> Published() {
    std::lock_guard<std::mutex> lock(mutex);
    return published;
  }
  int Stops() {
    std::lock_guard<std::mutex> lock(mutex);
    return stops;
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
    mine_ = &events;
    return true;
  }
  bool Publish(const std::string& topic, const std::string& payload) override {
    ++net_.at_gate;
    std::lock_guard<std::mutex> open(net_.gate);
    std::lock_guard<std::mutex> lock(net_.mutex);
    net_.published.push_back({topic, payload});
    return true;
  }
  bool Flush(std::chrono::milliseconds) override {
    std::lock_guard<std::mutex> lock(net_.mutex);
    return net_.flush_result;
  }
  void Stop() override {
    std::shared_future<void> gate;
    {
      std::lock_guard<std::mutex> lock(net_.mutex);
      gate = net_.stop_gate;
    }
    if (gate.valid()) gate.wait();
    std::lock_guard<std::mutex> lock(net_.mutex);
    ++net_.stops;
    if (net_.events == mine_) net_.events = nullptr;
  }

 private:
  FakeNetwork& net_;
  MqttTransportEvents* mine_ = nullptr;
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

const MqttDevice kLinkDevice{"S", "Office", "Tavrel probe", "1.0.0.0", "kitchen"};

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
  // A client that was not connected ends after the link without being waited for; it uses `net`.
  ~MqttLinkTest() override {
    link.Stop();
    link.WaitForEndedClients(10s);
  }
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
  // The `n`th client started (its events are the ones in `net`) and connects.
  void ConnectNth(size_t n) {
    ASSERT_TRUE(WaitUntil([&] {
      std::lock_guard<std::mutex> lock(net.mutex);
      return net.starts.size() == n;
    }));
    Connect();
  }
  std::vector<std::string> FileLines(const std::string& path) {
    std::vector<std::string> out;
    // Through the program's reader, which lets others replace the file while it reads: a test's
    // own polling must not make the link's replace of it fail on Windows.
    std::string text;
    (void)platform::ReadFile(path, &text);
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\n', at);
      out.push_back(text.substr(at, end - at));
      at = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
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
  // Stop returns at once; the client says "offline" and ends on a thread of its own.
  void StopAndWait() {
    link.Stop();
    ASSERT_TRUE(link.WaitForEndedClients(10s));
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
  link.Configure(Config(), kLinkDevice);
  Connect();
  ASSERT_TRUE(WaitUntil([&] { return net.Published().size() == 8; }));
  const std::vector<MqttMessage> p = net.Published();
  EXPECT_EQ(p[0], (MqttMessage{"tavrel/S/availability", "online"}));
  EXPECT_EQ(p[1], (MqttMessage{"tavrel/S/probe", "online"})) << "before the entities that depend on it";
  EXPECT_EQ(p[2].topic, "homeassistant/sensor/tavrel_kitchen_S_temperature/config");
  EXPECT_EQ(p[5].topic, "homeassistant/binary_sensor/tavrel_kitchen_S_alarm_humidity/config");
  EXPECT_EQ(p[7].topic, "homeassistant/sensor/tavrel_kitchen_S_absolute_humidity/config");
  EXPECT_TRUE(States().empty());

  link.Offer(Reading(21.5f), 1000);
  ASSERT_TRUE(WaitUntil([&] { return States().size() == 1; }));
  EXPECT_NE(States()[0].find("\"temperature\":21.5"), std::string::npos) << States()[0];
  ASSERT_EQ(net.starts.size(), 1u);
  EXPECT_EQ(net.starts[0].will_topic, "tavrel/S/availability");
  EXPECT_FALSE(net.starts[0].has_password);
}

TEST_F(MqttLinkTest, StateAtMostOncePerIntervalAndAtOnceWhenAnAlarmStartsOrEnds) {
  link.Configure(Config(), kLinkDevice);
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
  StopAndWait();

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
  link.Configure(c, kLinkDevice);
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
  StopAndWait();
  const std::vector<MqttMessage> p = net.Published();
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(p[0], (MqttMessage{"tavrel/S/probe", "offline"}));
  EXPECT_NE(p[1].payload.find("\"probe\":\"lost\",\"age\":300,"), std::string::npos) << p[1].payload;
  EXPECT_EQ(p[2], (MqttMessage{"tavrel/S/probe", "online"}));
  EXPECT_NE(p[3].payload.find("\"temperature\":21.0,"), std::string::npos) << p[3].payload;
  EXPECT_NE(p[3].payload.find("\"probe\":\"ok\""), std::string::npos) << p[3].payload;
  EXPECT_EQ(p[4], (MqttMessage{"tavrel/S/availability", "offline"}));
}

TEST_F(MqttLinkTest, AfterReconnectingOnlyTheNewestStateGoesOut) {
  link.Configure(Config(), kLinkDevice);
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
  ASSERT_TRUE(WaitUntil([&] { return link.Idle(); }));
  EXPECT_TRUE(net.Published().empty());

  net.Events()->Connected();
  ASSERT_TRUE(WaitUntil([&] { return States().size() == 1; }));
  // Nothing is left to go out once the publisher waits: a piled-up state would have gone by then.
  ASSERT_TRUE(WaitUntil([&] { return link.Idle(); }));
  const std::vector<MqttMessage> p = net.Published();
  ASSERT_EQ(p.size(), 9u);
  EXPECT_EQ(p[0], (MqttMessage{"tavrel/S/availability", "online"}));
  EXPECT_EQ(p[8].topic, "tavrel/S/state");
  EXPECT_NE(p[8].payload.find("\"temperature\":23.5"), std::string::npos) << p[8].payload;
}

TEST_F(MqttLinkTest, IdleOnlyOnceEverythingDueHasGoneToTheTransport) {
  link.Configure(Config(), kLinkDevice);
  ASSERT_TRUE(WaitUntil([&] { return net.Events() != nullptr; }));
  ASSERT_TRUE(WaitUntil([&] { return link.Idle(); }));  // not connected: nothing to send
  std::unique_lock<std::mutex> held(net.gate);
  net.Events()->Connected();
  EXPECT_FALSE(link.Idle()) << "the announcement is due";
  ASSERT_TRUE(WaitUntil([&] { return net.at_gate > 0; }));
  EXPECT_FALSE(link.Idle()) << "the announcement is on its way";
  held.unlock();
  ASSERT_TRUE(WaitUntil([&] { return link.Idle(); }));
  EXPECT_EQ(net.Published().size(), 8u) << "availability, probe and six configs";
}

TEST_F(MqttLinkTest, WithoutDiscoveryOnlyAvailabilityAndState) {
  MqttConfig c = Config();
  c.discovery = false;
  link.Offer(Reading(20.0f), 0);  // a reading before MQTT was on goes out at the connect
  link.Configure(c, kLinkDevice);
  Connect();
  ASSERT_TRUE(WaitUntil([&] { return States().size() == 1; }));
  StopAndWait();
  const std::vector<MqttMessage> p = net.Published();
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0].payload, "online");
  EXPECT_EQ(p[1], (MqttMessage{"tavrel/S/probe", "online"}));
  EXPECT_EQ(p[2].topic, "tavrel/S/state");
  EXPECT_EQ(p[3], (MqttMessage{"tavrel/S/availability", "offline"}));
}

TEST_F(MqttLinkTest, StatusLinesOncePerChangeOfTheConnectionsState) {
  link.Configure(Config(), kLinkDevice);
  ASSERT_TRUE(WaitUntil([&] { return net.Events() != nullptr; }));
  net.Events()->Failed(MqttFailure::Unreachable, "Connection refused");
  // Retries whose reason is worded otherwise are still the same state.
  net.Events()->Failed(MqttFailure::Unreachable, "no answer from the broker within 10 s");
  net.Events()->Failed(MqttFailure::Refused, "Connection Refused: not authorised.");
  net.Events()->Failed(MqttFailure::Refused, "Connection Refused: not authorised.");
  Connect();
  net.Events()->Failed(MqttFailure::Lost, "The connection was lost.");
  net.Events()->Failed(MqttFailure::Unreachable, "Connection refused");
  net.Events()->Failed(MqttFailure::Unreachable, "Connection refused");
  net.Events()->Connected();
  StopAndWait();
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

// Another client with the same id takes the connection in turns. Said once, naming the id and
// the key that changes it; the returns in between are no news, though each connect still announces
// (the other client's configs may differ). A loss of another kind is news again.
TEST_F(MqttLinkTest, AnotherClientWithTheSameIdIsNamedOnce) {
  const std::string head =
      "MQTT connection to broker 127.0.0.1:1883 dropped again and again within seconds: another client uses the "
      "client id tavrel-S; set ";
  for (const bool client_id_set : {false, true}) {
    SCOPED_TRACE(client_id_set);
    MqttConfig c = Config();
    c.client_id_set = client_id_set;
    link.Configure(c, kLinkDevice);
    Connect();
    for (int round = 0; round < 3; ++round) {
      net.Events()->Failed(round == 0 ? MqttFailure::Lost : MqttFailure::IdInUse, "The connection was lost.");
      ASSERT_TRUE(WaitUntil([&] { return !link.IsConnected(); }));
      net.Clear();
      Connect();
      ASSERT_TRUE(WaitUntil([&] { return Has("tavrel/S/availability", "online"); })) << round;
    }
    net.Events()->Failed(MqttFailure::Lost, "The connection was lost.");
    Connect();
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "MQTT connected to broker 127.0.0.1:1883",
                           "MQTT connection to broker 127.0.0.1:1883 lost: The connection was lost.; reconnecting",
                           "MQTT connected to broker 127.0.0.1:1883",
                           head + (client_id_set ? "ClientId" : "Node") + " in [MQTT]; retrying with a growing pause",
                           "MQTT connection to broker 127.0.0.1:1883 lost: The connection was lost.; reconnecting",
                           "MQTT connected to broker 127.0.0.1:1883",
                       }));
    link.Configure(MqttConfig{}, kLinkDevice);
    ASSERT_TRUE(link.WaitForEndedClients(10s));
    std::lock_guard<std::mutex> lock(lines_mutex);
    lines.clear();
  }
}

TEST_F(MqttLinkTest, ThePasswordComesFromItsFileAndIsNeverReported) {
  TempDir dir;
  WriteWholeFile(dir / "pw", "Sup3r-s3cret\n");
  MqttConfig c = Config();
  c.username = "tavrel";
  c.password_file = dir / "pw";
  link.Configure(c, kLinkDevice);
  Connect();
  net.Events()->Failed(MqttFailure::Refused, "Connection Refused: not authorised.");
  StopAndWait();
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
    link.Configure(c, kLinkDevice);
    link.Configure(c, kLinkDevice);  // read again: no second message
    EXPECT_EQ(made, 0);
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0].find("MQTT stays off: cannot "), 0u) << Lines()[0];
    EXPECT_NE(Lines()[0].find(dir / "missing"), std::string::npos);
    // What happens next: nothing until the configuration is read again.
    EXPECT_NE(Lines()[0].find("; fix it, then Help > Read configuration from file"), std::string::npos);
    std::lock_guard<std::mutex> lock(lines_mutex);
    lines.clear();
    link.Configure(MqttConfig{}, kLinkDevice);
  }
}

TEST_F(MqttLinkTest, ReconnectsOnlyWhenTheSettingsChangedAndSaysOfflineFirst) {
  link.Configure(Config(), kLinkDevice);
  Connect();
  ASSERT_TRUE(WaitUntil([&] { return net.Published().size() == 8; }));
  link.Configure(Config(), kLinkDevice);  // "Read configuration from file" with nothing changed
  ASSERT_TRUE(WaitUntil([&] { return link.Idle(); }));
  EXPECT_EQ(made, 1);

  MqttConfig c = Config();
  c.topic = "home/office";
  link.Configure(c, kLinkDevice);
  ASSERT_TRUE(WaitUntil([&] { return made == 2; }));
  ASSERT_TRUE(link.WaitForEndedClients(10s));
  EXPECT_TRUE(Has("tavrel/S/availability", "offline"));
  EXPECT_EQ(net.Stops(), 1);
  EXPECT_EQ(net.starts.back().will_topic, "home/office/availability");

  link.Configure(MqttConfig{}, kLinkDevice);  // Host removed
  ASSERT_TRUE(link.WaitForEndedClients(10s));
  EXPECT_EQ(net.Stops(), 2);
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
  link.Configure(Config(), kLinkDevice);
  link.Offer(Reading(20.0f), 0);
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> lock(m);
    return !lines.empty();
  }));
  link.Stop();
  EXPECT_EQ(lines, (std::vector<std::string>{"MQTT stays off: this build of the program has no MQTT client"}));
}

TEST_F(MqttLinkTest, AfterAFailedTlsHandshakeTheNextReadOfTheSettingsTriesAgain) {
  link.Configure(Config(), kLinkDevice);
  ASSERT_TRUE(WaitUntil([&] { return net.Events() != nullptr; }));
  net.Events()->Failed(MqttFailure::Tls, "certificate verify failed");
  net.Events()->Failed(MqttFailure::Tls, "certificate verify failed");  // the slow retry: nothing new
  ASSERT_TRUE(WaitUntil([&] { return !Lines().empty(); }));
  EXPECT_EQ(Lines(), std::vector<std::string>{"MQTT cannot set up TLS with broker 127.0.0.1:1883: certificate verify "
                                              "failed; trying again every 10 minutes, or at once after Help > Read "
                                              "configuration from file"});
  link.Configure(Config(), kLinkDevice);  // unchanged, but not connected
  ASSERT_TRUE(WaitUntil([&] { return made == 2; }));
  ASSERT_TRUE(link.WaitForEndedClients(10s));
  EXPECT_EQ(net.Stops(), 1);
}

TEST_F(MqttLinkTest, SettingsMqttCannotCarryKeepItOffInWords) {
  MqttConfig c = Config();
  c.client_id = "caf\xE9";
  link.Configure(c, kLinkDevice);
  EXPECT_EQ(made, 0);
  EXPECT_EQ(Lines(),
            std::vector<std::string>{"MQTT stays off: ClientId in [MQTT] is not valid UTF-8 text; fix it, then "
                                     "Help > Read configuration from file"});
}

#ifndef _WIN32
TEST_F(MqttLinkTest, APasswordFileOthersCanReadIsUsedWithOneWarning) {
  TempDir dir;
  WriteWholeFile(dir / "pw", "s3cret\n");
  ASSERT_EQ(chmod((dir / "pw").c_str(), 0644), 0);
  MqttConfig c = Config();
  c.password_file = dir / "pw";
  link.Configure(c, kLinkDevice);
  Connect();
  link.Configure(c, kLinkDevice);  // read again: said once
  c.topic = "other";
  link.Configure(c, kLinkDevice);
  ASSERT_TRUE(WaitUntil([&] { return made == 2; }));
  const std::string warning = "MQTT: the password file " + (dir / "pw") +
                              " can be read by other users; it is used, but make it yours alone: chmod 600 " +
                              (dir / "pw");
  EXPECT_EQ(Lines(), (std::vector<std::string>{warning, "MQTT connected to broker 127.0.0.1:1883"}));
  EXPECT_TRUE(net.starts[0].has_password);

  ASSERT_EQ(chmod((dir / "pw").c_str(), 0600), 0);
  TempDir other;
  WriteWholeFile(other / "pw", "s3cret\n");
  ASSERT_EQ(chmod((other / "pw").c_str(), 0600), 0);
  c.password_file = other / "pw";
  link.Configure(c, kLinkDevice);
  ASSERT_TRUE(WaitUntil([&] { return made == 3; }));
  EXPECT_EQ(Lines().size(), 2u);
}
#endif

// Nothing the link does waits for a client to end: a client whose end takes long (a name lookup
// under way) ends on a thread of its own, and the end of the link waits for it no longer than
// kEndWait. The gate opens only after the calls returned: had they waited, the test would hang.
TEST_F(MqttLinkTest, StoppingAndReconfiguringNeverWaitForTheOldClient) {
  std::promise<void> gate;
  net.stop_gate = gate.get_future().share();
  link.Configure(Config(), kLinkDevice);
  Connect();
  MqttConfig c = Config();
  c.topic = "home/office";
  link.Configure(c, kLinkDevice);  // the old client cannot end yet
  ConnectNth(2);                   // the new one works meanwhile
  ASSERT_TRUE(WaitUntil([&] { return Has("home/office/availability", "online"); }));
  link.Stop();
  link.Configure(MqttConfig{}, kLinkDevice);
  EXPECT_EQ(net.Stops(), 0);
  EXPECT_FALSE(link.WaitForEndedClients(50ms));
  gate.set_value();
  EXPECT_TRUE(link.WaitForEndedClients(10s));
  EXPECT_EQ(net.Stops(), 2);
}

#ifdef __linux__
// The link's own thread, and the one on which an old client ends (held here in its end).
TEST_F(MqttLinkTest, ItsThreadsAreNamed) {
  std::promise<void> gate;
  net.stop_gate = gate.get_future().share();
  link.Configure(Config(), kLinkDevice);
  Connect();
  EXPECT_TRUE(ThreadNamedSoon("tavrel-mqtt"));
  link.Stop();
  EXPECT_TRUE(ThreadNamedSoon("tavrel-mqtt-end"));
  gate.set_value();
  EXPECT_TRUE(link.WaitForEndedClients(10s));
}
#endif

TEST(MqttLinkEnd, WaitsForAClientThatCannotEndNoLongerThanTheBound) {
  FakeNetwork net;
  std::promise<void> gate;
  net.stop_gate = gate.get_future().share();
  {
    MqttLink link([&net] { return std::make_unique<FakeTransport>(net); }, nullptr);
    link.Configure(Config(), kLinkDevice);
    ASSERT_TRUE(WaitUntil([&] { return net.Events() != nullptr; }));
    net.Events()->Connected();
    ASSERT_TRUE(WaitUntil([&] { return link.IsConnected(); }));
  }
  // The link is gone; its client still ends on its own thread and may report nothing to it.
  EXPECT_EQ(net.Stops(), 0);
  const std::vector<MqttMessage> published = net.Published();
  EXPECT_TRUE(std::any_of(published.begin(), published.end(), [](const MqttMessage& m) {
    return m == MqttMessage{"tavrel/S/availability", "offline"};
  }));
  gate.set_value();
  EXPECT_TRUE(WaitUntil([&] { return net.Stops() == 1; }));
}

namespace {

std::vector<std::string> ConfigTopicsOf(const std::string& node) {
  std::vector<std::string> out;
  for (const char* e : {"sensor/tavrel_%s_S_temperature", "sensor/tavrel_%s_S_humidity",
                        "binary_sensor/tavrel_%s_S_alarm_temperature", "binary_sensor/tavrel_%s_S_alarm_humidity",
                        "sensor/tavrel_%s_S_dew_point", "sensor/tavrel_%s_S_absolute_humidity"}) {
    std::string t = std::string("homeassistant/") + e + "/config";
    t.replace(t.find("%s"), 2, node);
    out.push_back(t);
  }
  return out;
}

}  // namespace

// The topics of the configs published last are remembered beside the chart file; once connected,
// the ones a change left behind get an empty retained message, which Home Assistant takes as
// "remove this entity".
TEST_F(MqttLinkTest, ConfigsAChangeLeftBehindAreClearedOnceConnected) {
  TempDir dir;
  const std::string file = dir / "S.mqtt-discovery";
  const std::string header = "# Tavrel: MQTT discovery configs published last\n";
  MqttConfig c = Config();
  c.discovery_state_file = file;
  auto cleared = [&] {
    std::vector<std::string> out;
    for (const MqttMessage& m : net.Published())
      if (m.payload.empty()) out.push_back(m.topic);
    return out;
  };
  auto remembered = [&] {
    std::vector<std::string> topics;
    for (const std::string& line : FileLines(file))
      if (line.rfind('#', 0) != 0) topics.push_back(line);
    return topics;
  };

  // Nothing remembered: what earlier versions published, under ids from the serial alone, goes.
  link.Configure(c, kLinkDevice);
  Connect();
  const std::vector<std::string> legacy = MqttLegacyDiscoveryTopics("homeassistant", "S");
  ASSERT_TRUE(WaitUntil([&] { return remembered() == ConfigTopicsOf("kitchen"); }));
  EXPECT_EQ(cleared(), legacy);
  net.Clear();

  // Another node: another device; the old one's configs go.
  MqttDevice moved = kLinkDevice;
  moved.node = "cellar";
  link.Configure(c, moved);
  ConnectNth(2);
  ASSERT_TRUE(WaitUntil([&] { return remembered() == ConfigTopicsOf("cellar"); }));
  EXPECT_EQ(cleared(), ConfigTopicsOf("kitchen"));
  net.Clear();

  // The broker does not take the clearing: the old topics stay remembered, for the next connect.
  {
    std::lock_guard<std::mutex> lock(net.mutex);
    net.flush_result = false;
  }
  c.discovery = false;
  link.Configure(c, moved);
  ConnectNth(3);
  ASSERT_TRUE(WaitUntil([&] { return cleared() == ConfigTopicsOf("cellar"); }));
  EXPECT_EQ(remembered(), ConfigTopicsOf("cellar"));
  net.Events()->Failed(MqttFailure::Lost, "gone");
  ASSERT_TRUE(WaitUntil([&] { return !link.IsConnected(); }));
  net.Clear();
  net.Events()->Connected();
  ASSERT_TRUE(WaitUntil([&] { return cleared() == ConfigTopicsOf("cellar"); }));
  {
    std::lock_guard<std::mutex> lock(net.mutex);
    net.flush_result = true;
  }
  ASSERT_TRUE(WaitUntil([&] { return remembered().empty(); }));
  EXPECT_EQ(ReadWholeFile(file), header);
  net.Clear();

  // A file that is not such a file counts as nothing published before.
  WriteWholeFile(file, "homeassistant/sensor/boiler/config\n");
  c.discovery = true;
  link.Configure(c, kLinkDevice);
  ConnectNth(4);
  ASSERT_TRUE(WaitUntil([&] { return remembered() == ConfigTopicsOf("kitchen"); }));
  EXPECT_EQ(cleared(), legacy);
}
