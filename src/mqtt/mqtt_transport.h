#pragma once

#include <chrono>
#include <memory>
#include <string>

/// Where and how to connect; the password is read from its file just before.
struct MqttEndpoint {
  std::string host;
  int port = 1883;
  std::string client_id;
  std::string username;
  std::string password;
  bool has_password = false;
  std::string ca_file;
  std::string will_topic;  ///< gets a retained "offline" from the broker when the connection dies
};

enum class MqttFailure {
  Unreachable,  ///< no connection to the broker
  Refused,      ///< the broker answered and refused (credentials, client id, protocol)
  Lost,         ///< an established connection ended
  /// Established connections end within seconds, again and again: another client connects with
  /// the same client id, and the broker drops the older connection for the newer one.
  IdInUse,
  /// The TLS set-up or handshake failed before the broker ever took a connection: most likely the
  /// settings; tried again only now and then. Once one was taken, such a failure is Lost (during a
  /// connection) or Unreachable.
  Tls,
};

/// What the transport reports, from its own network thread.
class MqttTransportEvents {
 public:
  virtual ~MqttTransportEvents() = default;
  virtual void Connected() = 0;
  virtual void Failed(MqttFailure failure, const std::string& reason) = 0;
};

/// An MQTT client connection with its own network thread, which connects and reconnects by itself
/// as MqttRetry says. Every message is retained and sent with QoS 1.
class MqttTransport {
 public:
  virtual ~MqttTransport() = default;
  /// Starts connecting in the background and returns at once: the name lookup happens on the
  /// network thread too. False with a reason when the settings cannot be used.
  virtual bool Start(const MqttEndpoint& endpoint, MqttTransportEvents& events, std::string* error) = 0;
  /// Queues one message; false when it was not taken.
  virtual bool Publish(const std::string& topic, const std::string& payload) = 0;
  /// Waits until every queued message was acknowledged or `timeout` passed; true when all were
  /// (not when a lost connection took some with it).
  virtual bool Flush(std::chrono::milliseconds timeout) = 0;
  /// Disconnects cleanly and ends the network thread; no events come after it returns. It may wait
  /// for a name lookup under way: never call it on the user-interface thread.
  virtual void Stop() = 0;
};

/// The libmosquitto transport, or null when the program was built without it.
std::unique_ptr<MqttTransport> MakeMqttTransport();
