#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <thread>

#include "mqtt/mqtt_link.h"

namespace {

// Takes every message and says connected at once, as a broker on a fast link would.
class InstantTransport : public MqttTransport {
 public:
  explicit InstantTransport(std::atomic<long>& published) : published_(published) {}
  bool Start(const MqttEndpoint&, MqttTransportEvents& events, std::string*) override {
    events.Connected();
    return true;
  }
  bool Publish(const std::string&, const std::string& payload) override {
    published_ += static_cast<long>(payload.size() > 0);
    return true;
  }
  bool Flush(std::chrono::milliseconds) override { return true; }
  void Stop() override {}

 private:
  std::atomic<long>& published_;
};

struct ConnectedLink {
  std::atomic<long> published{0};
  MqttLink link{[this] { return std::make_unique<InstantTransport>(published); }, [](const std::string&) {}};
  explicit ConnectedLink(int interval_s) {
    MqttConfig c;
    c.host = "127.0.0.1";
    c.topic = "tavrel/S";
    c.interval_s = interval_s;
    link.Configure(c, {"S", "Office", "Tavrel probe", "1", "bench"});
    while (!link.IsConnected())
      std::this_thread::yield();
  }
};

MqttReading Reading() {
  MqttReading r;
  r.temperature = 21.5f;
  r.humidity = 45.1f;
  r.unix_seconds = static_cast<int64_t>(std::time(nullptr));
  return r;
}

// What the cycle pays after most readings: the newest state into the slot, nothing due.
void BM_MqttOfferNotDue(benchmark::State& st) {
  ConnectedLink c(INT32_MAX);  // never due
  uint64_t tick = 1000;
  c.link.Offer(Reading(), tick);
  for (auto _ : st) {
    tick += 2200;
    c.link.Offer(Reading(), tick);
  }
}
BENCHMARK(BM_MqttOfferNotDue);

// A due state: the slot plus waking the publisher thread, which builds and sends the message.
void BM_MqttOfferDue(benchmark::State& st) {
  ConnectedLink c(1);
  uint64_t tick = 1000;
  for (auto _ : st) {
    tick += 1000;
    c.link.Offer(Reading(), tick);
  }
  st.counters["published"] = static_cast<double>(c.published.load());
}
BENCHMARK(BM_MqttOfferDue);

// MQTT not configured: the slot is still kept for a later "Read configuration from file".
void BM_MqttOfferOff(benchmark::State& st) {
  MqttLink link(MakeMqttTransport, [](const std::string&) {});
  uint64_t tick = 1000;
  for (auto _ : st) {
    tick += 2200;
    link.Offer(Reading(), tick);
  }
}
BENCHMARK(BM_MqttOfferOff);

// A client whose end waits on the network (a name lookup that hangs): what the caller pays for
// changing the settings (a new topic each time) and for switching MQTT off is the hand-over alone.
class HangingStopTransport : public InstantTransport {
 public:
  using InstantTransport::InstantTransport;
  void Stop() override { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }
};

void BM_MqttReconfigureWhileTheOldClientHangs(benchmark::State& st) {
  std::atomic<long> published{0};
  MqttLink link([&] { return std::make_unique<HangingStopTransport>(published); }, [](const std::string&) {});
  MqttConfig c;
  c.host = "127.0.0.1";
  long n = 0;
  for (auto _ : st) {
    c.topic = "tavrel/" + std::to_string(++n);
    link.Configure(c, {"S", "Office", "Tavrel probe", "1", "bench"});
    if (n % 2 == 0) link.Stop();
  }
  // After the timed loop: the clients' ends are not what is measured.
  link.WaitForEndedClients(std::chrono::seconds(60));
}
BENCHMARK(BM_MqttReconfigureWhileTheOldClientHangs)->Iterations(200);

}  // namespace
