#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "mqtt/mqtt_config.h"
#include "mqtt/mqtt_messages.h"
#include "mqtt/mqtt_transport.h"

/// The program's MQTT side. The measurement cycle hands it each good reading through a guarded
/// slot and never waits; a thread of its own builds and publishes the messages, the transport's
/// thread does the network work. Status lines ("MQTT ...", never the password) go to `report`,
/// from any thread, once per change of the connection's state.
class MqttLink : private MqttTransportEvents {
 public:
  using TransportFactory = std::function<std::unique_ptr<MqttTransport>()>;
  using Report = std::function<void(const std::string& line)>;

  MqttLink(TransportFactory factory, Report report);
  ~MqttLink() override;
  MqttLink(const MqttLink&) = delete;
  MqttLink& operator=(const MqttLink&) = delete;

  /// Applies the settings read from the file; connects anew when they or the device changed, or
  /// when not connected.
  /// Reads the password file and checks the CA file here: when one cannot be read, one message and
  /// MQTT stays off.
  void Configure(const MqttConfig& config, const MqttDevice& device);

  /// The newest good reading, read at monotonic `tick_ms`, or the last one again when the probe is
  /// lost. The state goes out at the first reading, then at most once per Interval, and at once
  /// when an alarm starts or ends or the probe is lost or back; the probe topic at every connect
  /// and at once when the probe is lost or back.
  void Offer(const MqttReading& reading, uint64_t tick_ms);

  /// Normal end: "offline" to the availability topic, waits up to `wait` for the broker to take
  /// it, disconnects. Configure starts it again.
  void Stop(std::chrono::milliseconds wait = std::chrono::milliseconds(2000));

  /// Connected to the broker right now.
  bool IsConnected() const;

 private:
  void Connected() override;
  void Failed(MqttFailure failure, const std::string& reason) override;
  void Run();
  void Status(const std::string& line);
  /// Ends the current transport: "offline" first when connected, waiting up to `wait` for it.
  void EndTransport(bool was_connected, std::chrono::milliseconds wait);
  void PublishState(const MqttReading& reading);

  TransportFactory factory_;
  Report report_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  // Guarded by mutex_.
  MqttConfig config_;
  MqttDevice device_;
  std::optional<MqttEndpoint> wanted_;  ///< the connection the settings ask for
  bool reconfigure_ = false;
  bool stop_ = false;
  std::chrono::milliseconds stop_wait_{0};
  std::string broker_;  ///< "host:port" for the status lines
  bool connected_ = false;
  bool announce_ = false;
  bool state_due_ = false;
  bool probe_due_ = false;
  bool have_reading_ = false;
  MqttReading slot_;
  uint64_t last_due_tick_ = 0;
  MqttAlarm last_due_alarm_[2] = {MqttAlarm::None, MqttAlarm::None};
  bool last_due_probe_lost_ = false;
  std::string last_status_;

  // Only the worker thread touches these.
  std::unique_ptr<MqttTransport> transport_;
  MqttConfig active_config_;
  MqttDevice active_device_;

  std::thread worker_;
};
