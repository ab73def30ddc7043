#include "mqtt/mqtt_link.h"

#include "mqtt/mqtt_discovery_state.h"
#include "mqtt/mqtt_retry.h"
#include "platform/platform.h"

namespace {

constexpr auto kReconfigureWait = std::chrono::milliseconds(1000);
// How long an announcement waits for the broker to take the clearing of old configs before it
// leaves them remembered for the next connect.
constexpr auto kGhostConfirmWait = std::chrono::seconds(10);
constexpr auto kGhostConfirmSlice = std::chrono::milliseconds(100);

std::chrono::milliseconds Remaining(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

}  // namespace

// Passes a transport's events to the link until it is detached; after Detach returns none is
// under way and none comes, whatever the transport's thread still does.
class MqttLink::Sink : public MqttTransportEvents {
 public:
  explicit Sink(MqttLink* link) : link_(link) {}
  void Connected() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (link_) link_->Connected();
  }
  void Failed(MqttFailure failure, const std::string& reason) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (link_) link_->Failed(failure, reason);
  }
  void Detach() {
    std::lock_guard<std::mutex> lock(mutex_);
    link_ = nullptr;
  }

 private:
  std::mutex mutex_;
  MqttLink* link_;
};

// The clients still ending on threads of their own; shared with those threads, which may outlive
// the link at the end of the process.
struct MqttLink::Ending {
  std::mutex mutex;
  std::condition_variable done;
  int running = 0;
  /// Of those, the ones that were connected: they say "offline" and disconnect. One that was not
  /// has nothing to tell the broker, and the end of the program does not wait for it.
  int saying = 0;
};

MqttLink::MqttLink(TransportFactory factory, Report report)
    : factory_(std::move(factory)), report_(std::move(report)), ending_(std::make_shared<Ending>()) {}

MqttLink::~MqttLink() {
  const auto deadline = std::chrono::steady_clock::now() + kEndWait;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    quit_deadline_ = deadline;
  }
  wake_.notify_one();
  // The worker never waits on the network: it ends at once.
  if (worker_.joinable()) worker_.join();
  std::unique_lock<std::mutex> lock(ending_->mutex);
  ending_->done.wait_until(lock, deadline, [this] { return ending_->saying == 0; });
}

void MqttLink::Configure(const MqttConfig& config, const MqttDevice& device) {
  if (!config.enabled()) {
    bool was_on;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      was_on = wanted_.has_value();
    }
    Stop();
    if (was_on) Status(State::Off, "MQTT off");
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // While not connected, a read of the configuration is also the way to try again at once.
    if (wanted_ && connected_ && config == config_ && device == device_) return;
  }
  MqttEndpoint endpoint;
  endpoint.host = config.host;
  endpoint.port = config.port;
  endpoint.client_id = config.client_id;
  endpoint.username = config.username;
  endpoint.ca_file = config.ca_file;
  endpoint.will_topic = MqttAvailabilityTopic(config.topic);
  std::string problem = MqttConfigProblem(config);
  std::string error;
  if (problem.empty() && !config.password_file.empty()) {
    if (ReadMqttPassword(config.password_file, &endpoint.password, &error)) {
      endpoint.has_password = true;
      if (platform::ReadableByOthers(config.password_file) && warned_password_file_ != config.password_file) {
        warned_password_file_ = config.password_file;
        if (report_)
          report_("MQTT: the password file " + config.password_file +
                  " can be read by other users; it is used, but make it yours alone: chmod 600 " +
                  config.password_file);
      }
    } else {
      problem = "cannot read the password file " + config.password_file + ": " + error;
    }
  }
  if (problem.empty() && !config.ca_file.empty() && !CheckMqttCaFile(config.ca_file, &error))
    problem = "cannot use the CA file " + config.ca_file + ": " + error;
  if (!problem.empty()) {
    Stop();
    Status(State::Off, "MQTT stays off: " + problem + "; fix it, then Help > Read configuration from file");
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  config_ = config;
  device_ = device;
  wanted_ = std::move(endpoint);
  reconfigure_ = true;
  last_state_ = State::None;
  last_line_.clear();
  if (!worker_.joinable()) worker_ = std::thread([this] { Run(); });
  wake_.notify_one();
}

void MqttLink::Offer(const MqttReading& reading, uint64_t tick_ms) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    slot_ = reading;
    const bool alarm_changed =
        reading.alarm_temperature != last_due_alarm_[0] || reading.alarm_humidity != last_due_alarm_[1];
    const bool probe_changed = reading.probe_lost != last_due_probe_lost_;
    const uint64_t interval_ms = static_cast<uint64_t>(config_.interval_s) * 1000u;
    if (!have_reading_ || alarm_changed || probe_changed || tick_ms - last_due_tick_ >= interval_ms) {
      last_due_tick_ = tick_ms;
      last_due_alarm_[0] = reading.alarm_temperature;
      last_due_alarm_[1] = reading.alarm_humidity;
      last_due_probe_lost_ = reading.probe_lost;
      state_due_ = true;
      probe_due_ = probe_due_ || probe_changed;
      wake = connected_;
    }
    have_reading_ = true;
  }
  // Only a due state wakes the publisher: most readings cost the cycle no more than the copy.
  if (wake) wake_.notify_one();
}

void MqttLink::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!wanted_) return;
    wanted_.reset();
    reconfigure_ = true;
    config_ = MqttConfig{};
  }
  wake_.notify_one();
}

bool MqttLink::Idle() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return waiting_ && !WorkWaiting();
}

bool MqttLink::WorkWaiting() const {
  return quit_ || reconfigure_ || announce_ || ((state_due_ || probe_due_) && connected_);
}

bool MqttLink::IsConnected() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connected_;
}

bool MqttLink::WaitForEndedClients(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!handled_.wait_until(lock, deadline, [this] { return !reconfigure_; })) return false;
  }
  std::unique_lock<std::mutex> lock(ending_->mutex);
  return ending_->done.wait_until(lock, deadline, [this] { return ending_->running == 0; });
}

void MqttLink::Connected() {
  std::string broker;
  bool taken_in_turns;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connected_ = true;
    announce_ = true;
    broker = broker_;
    taken_in_turns = last_state_ == State::IdInUse;
  }
  wake_.notify_one();
  // While another client with our id takes the connection in turns, each return is no news.
  if (!taken_in_turns) Status(State::Connected, "MQTT connected to broker " + broker);
}

void MqttLink::Failed(MqttFailure failure, const std::string& reason) {
  std::string broker, client_id;
  bool client_id_set;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connected_ = false;
    announce_ = false;
    broker = broker_;
    client_id = client_id_;
    client_id_set = client_id_set_;
  }
  switch (failure) {
    case MqttFailure::Unreachable:
      Status(State::Unreachable,
             "MQTT cannot reach broker " + broker + ": " + reason + "; retrying with a growing pause");
      break;
    case MqttFailure::Refused:
      Status(State::Refused,
             "MQTT broker " + broker + " refused the connection: " + reason + "; retrying with a growing pause");
      break;
    case MqttFailure::Lost:
      Status(State::Lost, "MQTT connection to broker " + broker + " lost: " + reason + "; reconnecting");
      break;
    case MqttFailure::IdInUse:
      Status(State::IdInUse, "MQTT connection to broker " + broker +
                                 " dropped again and again within seconds: another client uses the client id " +
                                 client_id + "; set " + (client_id_set ? "ClientId" : "Node") +
                                 " in [MQTT]; retrying with a growing pause");
      break;
    case MqttFailure::Tls:
      Status(State::Tls, "MQTT cannot set up TLS with broker " + broker + ": " + reason + "; trying again every " +
                             std::to_string(kMqttTlsRetryPause.count()) +
                             " minutes, or at once after Help > Read configuration from file");
      break;
  }
}

void MqttLink::Status(State state, const std::string& line) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Retries in the same state say nothing new, whatever their reason's wording.
    if (state == last_state_ && (state != State::Off || line == last_line_)) return;
    last_state_ = state;
    last_line_ = line;
  }
  if (report_) report_(line);
}

void MqttLink::EndTransport(bool was_connected, std::chrono::milliseconds wait) {
  if (!transport_) return;
  sink_->Detach();
  {
    std::lock_guard<std::mutex> lock(ending_->mutex);
    ++ending_->running;
    if (was_connected) ++ending_->saying;
  }
  std::thread([transport = std::move(transport_), sink = std::move(sink_), ending = ending_, was_connected,
               topic = MqttAvailabilityTopic(active_config_.topic), wait]() mutable {
    platform::NameThisThread("tavrel-mqtt-end");
    if (was_connected && transport->Publish(topic, "offline")) transport->Flush(wait);
    transport->Stop();
    transport.reset();
    sink.reset();
    std::lock_guard<std::mutex> lock(ending->mutex);
    --ending->running;
    if (was_connected) --ending->saying;
    ending->done.notify_all();
  }).detach();
}

void MqttLink::PublishState(const MqttReading& reading) {
  transport_->Publish(MqttStateTopic(active_config_.topic),
                      MqttStateMessage(reading, active_device_.serial, MqttIsoLocalTime(reading.unix_seconds)));
}

bool MqttLink::Interrupted() {
  std::lock_guard<std::mutex> lock(mutex_);
  return quit_ || reconfigure_ || !connected_ || announce_;
}

void MqttLink::Announce(const MqttReading& reading, bool have_reading) {
  // After each connect: the broker may have lost what it held, and the state is the current one,
  // not what piled up while the broker was away. The probe topic comes before the discovery: an
  // entity is unavailable until every one of its topics has said "online".
  transport_->Publish(MqttAvailabilityTopic(active_config_.topic), "online");
  transport_->Publish(MqttProbeTopic(active_config_.topic), MqttProbePayload(reading.probe_lost));
  std::vector<MqttMessage> configs;
  if (active_config_.discovery) {
    const int32_t expire_after = MqttExpireAfter(active_config_.interval_s, active_config_.probe_lost_s);
    configs =
        MqttDiscoveryMessages(active_config_.discovery_prefix, active_config_.topic, active_device_, expire_after);
  }
  for (const MqttMessage& m : configs)
    transport_->Publish(m.topic, m.payload);
  if (have_reading) PublishState(reading);
  ClearGhosts(configs);
}

void MqttLink::ClearGhosts(const std::vector<MqttMessage>& configs) {
  const std::string& file = active_config_.discovery_state_file;
  if (file.empty()) return;
  std::vector<std::string> current;
  for (const MqttMessage& m : configs)
    current.push_back(m.topic);
  const std::optional<std::vector<std::string>> remembered = ReadMqttDiscoveryState(file);
  // Nothing remembered: an earlier version may have announced the probe under ids made from its
  // serial alone.
  const std::vector<std::string> before =
      remembered ? *remembered : MqttLegacyDiscoveryTopics(active_config_.discovery_prefix, active_device_.serial);
  const std::vector<std::string> ghosts = MqttGhostTopics(before, configs);
  if (ghosts.empty()) {
    if (remembered != current) WriteMqttDiscoveryState(file, current);
    return;
  }
  // Remembered until the broker has taken the clearing: a program that ends before that clears
  // them at its next connect.
  std::vector<std::string> pending = current;
  pending.insert(pending.end(), ghosts.begin(), ghosts.end());
  WriteMqttDiscoveryState(file, pending);
  for (const std::string& topic : ghosts)
    transport_->Publish(topic, "");
  const auto until = std::chrono::steady_clock::now() + kGhostConfirmWait;
  while (!Interrupted() && std::chrono::steady_clock::now() < until) {
    if (transport_->Flush(kGhostConfirmSlice)) {
      WriteMqttDiscoveryState(file, current);
      return;
    }
  }
}

void MqttLink::Run() {
  platform::NameThisThread("tavrel-mqtt");
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    waiting_ = true;
    wake_.wait(lock, [this] { return WorkWaiting(); });
    waiting_ = false;
    if (quit_ || reconfigure_) {
      const bool was_connected = connected_;
      const bool quit = quit_;
      const std::chrono::milliseconds wait = quit ? Remaining(quit_deadline_) : kReconfigureWait;
      lock.unlock();
      EndTransport(was_connected, wait);
      lock.lock();
      // Events of the old connection that came before it was detached count no more.
      connected_ = false;
      announce_ = false;
      reconfigure_ = false;
      handled_.notify_all();
      if (quit) break;
      if (!wanted_) continue;
      const MqttEndpoint endpoint = *wanted_;
      active_config_ = config_;
      active_device_ = device_;
      broker_ = endpoint.host + ":" + std::to_string(endpoint.port);
      client_id_ = endpoint.client_id;
      client_id_set_ = config_.client_id_set;
      lock.unlock();
      transport_ = factory_ ? factory_() : nullptr;
      std::string error;
      if (!transport_) {
        Status(State::Off, "MQTT stays off: this build of the program has no MQTT client");
      } else {
        sink_ = std::make_shared<Sink>(this);
        if (!transport_->Start(endpoint, *sink_, &error)) {
          transport_.reset();
          sink_.reset();
          Status(State::Off, "MQTT stays off: " + error + "; fix it, then Help > Read configuration from file");
        }
      }
      lock.lock();
      continue;
    }
    if (announce_) {
      announce_ = false;
      state_due_ = false;
      probe_due_ = false;
      const bool have_reading = have_reading_;
      const MqttReading reading = slot_;
      lock.unlock();
      Announce(reading, have_reading);
      lock.lock();
      continue;
    }
    const bool probe_due = probe_due_;
    const bool state_due = state_due_;
    probe_due_ = false;
    state_due_ = false;
    const MqttReading reading = slot_;
    lock.unlock();
    if (probe_due) transport_->Publish(MqttProbeTopic(active_config_.topic), MqttProbePayload(reading.probe_lost));
    if (state_due) PublishState(reading);
    lock.lock();
  }
}
