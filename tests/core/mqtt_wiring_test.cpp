// Each good reading reaches the MQTT side with the calibrated values and the alarms as they stand.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/fakes.h"
#include "core/reader.h"
#include "mqtt/mqtt_link.h"

namespace {

// Connects at once and keeps what was published.
class RecordingTransport : public MqttTransport {
 public:
  // The mutex and the list belong to the fixture, so what was published can still be read after
  // the link has ended its client.
  RecordingTransport(std::mutex& m, std::vector<MqttMessage>& out) : m_(m), out_(out) {}
  bool Start(const MqttEndpoint&, MqttTransportEvents& events, std::string*) override {
    // The connection is reported from inside Start, before it returns, so no test has to wait for
    // a broker.
    events.Connected();
    return true;
  }
  bool Publish(const std::string& topic, const std::string& payload) override {
    // The client publishes on its own thread while the test reads the list.
    std::lock_guard<std::mutex> lock(m_);
    out_.push_back({topic, payload});
    return true;
  }
  bool Flush(std::chrono::milliseconds) override { return true; }
  void Stop() override {}

 private:
  std::mutex& m_;
  std::vector<MqttMessage>& out_;
};

struct MqttFixture : ReaderFixture {
  std::mutex m;
  std::vector<MqttMessage> published;
  // Declared after the mutex and the list, and so destroyed before them: its transports hold
  // references to both.
  MqttLink link{[this] { return std::make_unique<RecordingTransport>(m, published); }, [](const std::string&) {}};

  // Copies the payloads in the order they were published, leaving out other topics such as
  // availability.
  std::vector<std::string> States() {
    std::lock_guard<std::mutex> lock(m);
    std::vector<std::string> out;
    for (const MqttMessage& msg : published)
      if (msg.topic == "tavrel/lab/AB-12/state") out.push_back(msg.payload);
    return out;
  }
  bool WaitForStates(size_t n) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (States().size() < n) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // 2003 ms is just enough for the cycle to ask for another reading, so one call gives one
  // reading.
  void Tick() {
    clock.tick += 2003;
    clock.now.second = 10;
    reader.Timer1Timer();
  }
};

}  // namespace

TEST(MqttWiring, CalibratedValuesAtOnceAndAgainWhenAnAlarmStarts) {
  MqttFixture f;
  std::filesystem::create_directories(f.ConfigDir());
  WriteWholeFile(f.ConfigDir() + NativePath("/Tavrel.ini"),
                 "[Configuration]\nAlarmTempEnabled=1\nAlarmTempHigh=30\nAlarmTempLow=10\n"
                 "[Probes]\nAB/12TempAdd=0.5\n[MQTT]\nHost=127.0.0.1\nNode=lab\n");
  f.reader.SetMqttLink(&f.link);
  f.Start();
  f.Tick();
  ASSERT_TRUE(f.WaitForStates(1));
  // The raw 21.5 plus TempAdd 0.5 gives 22.0; the humidity has no correction and stays 45.25.
  EXPECT_NE(f.States()[0].find("\"temperature\":22.0,\"humidity\":45.25,"), std::string::npos) << f.States()[0];
  EXPECT_NE(f.States()[0].find("\"serial\":\"AB/12\",\"alarm_temperature\":\"none\""), std::string::npos);

  f.Tick();  // within the interval: nothing new
  f.driver.raw_temp = 35;
  f.Tick();  // the high alarm starts: at once
  ASSERT_TRUE(f.WaitForStates(2));
  // 35 + 0.5 = 35.5, above the limit of 30. That this is the second state also shows that the tick
  // before it published none.
  EXPECT_NE(f.States()[1].find("\"temperature\":35.5,"), std::string::npos) << f.States()[1];
  EXPECT_NE(f.States()[1].find("\"alarm_temperature\":\"high\",\"alarm_humidity\":\"none\""), std::string::npos);

  f.reader.FormClose();
  // The close does not wait for the broker; the old client says offline on its own thread.
  ASSERT_TRUE(f.link.WaitForEndedClients(std::chrono::seconds(10)));
  EXPECT_EQ(f.States().size(), 2u);
  // Taken only after the last call of States(), which locks the same mutex and would deadlock
  // here.
  std::lock_guard<std::mutex> lock(f.m);
  EXPECT_EQ(f.published.back(), (MqttMessage{"tavrel/lab/AB-12/availability", "offline"}));
}
