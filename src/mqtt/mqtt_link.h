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
#include <vector>

#include "mqtt/mqtt_config.h"
#include "mqtt/mqtt_messages.h"
#include "mqtt/mqtt_transport.h"

/// The program's MQTT side. The measurement cycle hands it each good reading through a guarded
/// slot and never waits; a thread of its own builds and publishes the messages, the transport's
/// thread does the network work, and a client that is ended finishes on a thread of its own.
/// Nothing here makes its caller wait, except the end of the object (at most kEndWait, at the end of
/// the process).
/// Status lines ("MQTT ...", never the password) go to `report`, from any thread, once per change
/// of the connection's state.
class MqttLink {
 public:
  using TransportFactory = std::function<std::unique_ptr<MqttTransport>()>;
  using Report = std::function<void(const std::string& line)>;

  /// The longest the end of the object waits for "offline" to reach the broker and for the
  /// connected clients it ended to disconnect. A client that was not connected is not waited for.
  static constexpr std::chrono::milliseconds kEndWait{2000};

  MqttLink(TransportFactory factory, Report report);
  ~MqttLink();
  MqttLink(const MqttLink&) = delete;
  MqttLink& operator=(const MqttLink&) = delete;

  /// Applies the settings read from the file; connects anew when they or the device changed, or
  /// when not connected. Reads the password file and checks the CA file here (regular files only,
  /// never waiting): when one cannot be used, one message and MQTT stays off. Returns at once.
  void Configure(const MqttConfig& config, const MqttDevice& device);

  /// The newest good reading, read at monotonic `tick_ms`, or the last one again when the probe is
  /// lost. The state goes out at the first reading, then at most once per Interval, and at once
  /// when an alarm starts or ends or the probe is lost or back; the probe topic at every connect
  /// and at once when the probe is lost or back.
  void Offer(const MqttReading& reading, uint64_t tick_ms);

  /// Ends the connection: the client sends "offline" to the availability topic and disconnects on
  /// a thread of its own. Returns at once; Configure starts anew.
  void Stop();

  /// Connected to the broker right now.
  bool IsConnected() const;

  /// Everything handed over so far is dealt with and the publisher waits for more: what is to go
  /// out has gone to the transport. Lets a caller know that what did not go out will not.
  bool Idle() const;
  /// Waits until the worker took up the last Stop or Configure and every client ended so far has
  /// finished, at most `timeout`; true when all have.
  bool WaitForEndedClients(std::chrono::milliseconds timeout);

 private:
  class Sink;
  struct Ending;
  enum class State { None, Connected, Unreachable, Refused, Lost, IdInUse, Tls, Off };

  void Connected();
  void Failed(MqttFailure failure, const std::string& reason);
  void Run();
  /// Something for the publisher to do. Needs mutex_.
  bool WorkWaiting() const;
  /// Reports `line` when the state changed (for Off: when the line did).
  void Status(State state, const std::string& line);
  /// Hands the current client to a thread of its own that says "offline" when it was connected,
  /// waits up to `wait` for the broker to take it, and disconnects. Called without the lock.
  void EndTransport(bool was_connected, std::chrono::milliseconds wait);
  void Announce(const MqttReading& reading, bool have_reading);
  /// Clears the discovery configs published before that the current set no longer has, and
  /// remembers the current set once the broker took the clearing.
  void ClearGhosts(const std::vector<MqttMessage>& configs);
  void PublishState(const MqttReading& reading);
  bool Interrupted();

  TransportFactory factory_;
  Report report_;
  std::shared_ptr<Ending> ending_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable handled_;  ///< the worker took up a stop or a change of settings
  // Guarded by mutex_.
  MqttConfig config_;
  MqttDevice device_;
  std::optional<MqttEndpoint> wanted_;  ///< the connection the settings ask for; none: off
  bool reconfigure_ = false;
  bool quit_ = false;
  std::chrono::steady_clock::time_point quit_deadline_;
  std::string broker_;  ///< "host:port" for the status lines
  std::string client_id_;
  bool client_id_set_ = false;  ///< ClientId stands in the settings: Node does not make it
  bool connected_ = false;
  bool announce_ = false;
  bool state_due_ = false;
  bool probe_due_ = false;
  bool have_reading_ = false;
  MqttReading slot_;
  uint64_t last_due_tick_ = 0;
  MqttAlarm last_due_alarm_[2] = {MqttAlarm::None, MqttAlarm::None};
  bool last_due_probe_lost_ = false;
  State last_state_ = State::None;
  std::string last_line_;
  std::string warned_password_file_;
  bool waiting_ = false;  ///< the publisher waits for work

  // Only the worker thread touches these.
  std::unique_ptr<MqttTransport> transport_;
  std::shared_ptr<Sink> sink_;
  MqttConfig active_config_;
  MqttDevice active_device_;

  std::thread worker_;
};
