#include "mqtt/mqtt_link.h"

#include "platform/platform.h"

MqttLink::MqttLink(TransportFactory factory, Report report)
    : factory_(std::move(factory)), report_(std::move(report)) {}

MqttLink::~MqttLink() {
  Stop();
}

void MqttLink::Configure(const MqttConfig& config, const MqttDevice& device) {
  if (!config.enabled()) {
    const bool was_on = worker_.joinable();
    Stop();
    if (was_on) Status("MQTT off");
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // While not connected, a read of the configuration is also the way to try again at once.
    if (worker_.joinable() && connected_ && config == config_ && device.serial == device_.serial &&
        device.name == device_.name && device.model == device_.model && device.sw_version == device_.sw_version)
      return;
  }
  MqttEndpoint endpoint;
  endpoint.host = config.host;
  endpoint.port = config.port;
  endpoint.client_id = config.client_id;
  endpoint.username = config.username;
  endpoint.ca_file = config.ca_file;
  endpoint.will_topic = MqttAvailabilityTopic(config.topic);
  std::string error;
  if (!config.password_file.empty()) {
    if (!ReadMqttPassword(config.password_file, &endpoint.password, &error)) {
      Stop();
      Status("MQTT stays off: cannot read the password file " + config.password_file + ": " + error);
      return;
    }
    endpoint.has_password = true;
  }
  if (!config.ca_file.empty()) {
    std::string bytes;
    platform::FileResult r = platform::ReadFile(config.ca_file, &bytes, 1);
    if (!r.ok) {
      Stop();
      Status("MQTT stays off: cannot read the CA file " + config.ca_file + ": " + platform::SystemErrorText(r.error));
      return;
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  config_ = config;
  device_ = device;
  wanted_ = std::move(endpoint);
  reconfigure_ = true;
  last_status_.clear();
  if (!worker_.joinable()) {
    stop_ = false;
    worker_ = std::thread([this] { Run(); });
  }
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

void MqttLink::Stop(std::chrono::milliseconds wait) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!worker_.joinable()) return;
    stop_ = true;
    stop_wait_ = wait;
  }
  wake_.notify_one();
  worker_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  stop_ = false;
  reconfigure_ = false;
  connected_ = false;
  announce_ = false;
  config_ = MqttConfig{};
}

bool MqttLink::IsConnected() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connected_;
}

void MqttLink::Connected() {
  std::string broker;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connected_ = true;
    announce_ = true;
    broker = broker_;
  }
  wake_.notify_one();
  Status("MQTT connected to broker " + broker);
}

void MqttLink::Failed(MqttFailure failure, const std::string& reason) {
  std::string broker;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connected_ = false;
    announce_ = false;
    broker = broker_;
  }
  switch (failure) {
    case MqttFailure::Unreachable:
      Status("MQTT cannot reach broker " + broker + ": " + reason + "; retrying with a growing pause");
      break;
    case MqttFailure::Refused:
      Status("MQTT broker " + broker + " refused the connection: " + reason + "; retrying with a growing pause");
      break;
    case MqttFailure::Lost:
      Status("MQTT connection to broker " + broker + " lost: " + reason + "; reconnecting");
      break;
    case MqttFailure::Tls:
      Status("MQTT cannot set up TLS with broker " + broker + ": " + reason +
             "; trying again at the next read of the configuration");
      break;
  }
}

void MqttLink::Status(const std::string& line) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (line == last_status_) return;
    last_status_ = line;
  }
  if (report_) report_(line);
}

void MqttLink::EndTransport(bool was_connected, std::chrono::milliseconds wait) {
  if (!transport_) return;
  if (was_connected && transport_->Publish(MqttAvailabilityTopic(active_config_.topic), "offline"))
    transport_->Flush(wait);
  transport_->Stop();
  transport_.reset();
}

void MqttLink::PublishState(const MqttReading& reading) {
  transport_->Publish(MqttStateTopic(active_config_.topic),
                      MqttStateMessage(reading, active_device_.serial, MqttIsoLocalTime(reading.unix_seconds)));
}

void MqttLink::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    wake_.wait(lock,
               [this] { return stop_ || reconfigure_ || announce_ || ((state_due_ || probe_due_) && connected_); });
    if (stop_ || reconfigure_) {
      const bool was_connected = connected_;
      const std::chrono::milliseconds wait = stop_ ? stop_wait_ : std::chrono::milliseconds(1000);
      lock.unlock();
      EndTransport(was_connected, wait);
      lock.lock();
      // Events of the old connection that came before it ended count no more.
      connected_ = false;
      announce_ = false;
      if (stop_) break;
      reconfigure_ = false;
      const MqttEndpoint endpoint = *wanted_;
      active_config_ = config_;
      active_device_ = device_;
      broker_ = endpoint.host + ":" + std::to_string(endpoint.port);
      lock.unlock();
      transport_ = factory_ ? factory_() : nullptr;
      if (!transport_) {
        Status("MQTT stays off: this build of the program has no MQTT client");
      } else {
        std::string error;
        if (!transport_->Start(endpoint, *this, &error)) {
          transport_.reset();
          Status("MQTT stays off: " + error);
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
      // After each connect: the broker may have lost what it held, and the state is the current
      // one, not what piled up while the broker was away. The probe topic comes before the
      // discovery: an entity is unavailable until every one of its topics has said "online".
      transport_->Publish(MqttAvailabilityTopic(active_config_.topic), "online");
      transport_->Publish(MqttProbeTopic(active_config_.topic), MqttProbePayload(reading.probe_lost));
      if (active_config_.discovery) {
        const int32_t expire_after = MqttExpireAfter(active_config_.interval_s, active_config_.probe_lost_s);
        for (const MqttMessage& m :
             MqttDiscoveryMessages(active_config_.discovery_prefix, active_config_.topic, active_device_, expire_after))
          transport_->Publish(m.topic, m.payload);
      }
      if (have_reading) PublishState(reading);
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
