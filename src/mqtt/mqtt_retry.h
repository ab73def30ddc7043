#pragma once

#include <chrono>

#include "mqtt/mqtt_transport.h"

/// The pause before the first retry after a connection that held.
constexpr std::chrono::seconds kMqttFirstPause{1};
constexpr std::chrono::seconds kMqttLongestPause{30};
/// How often a TLS set-up that failed before the broker ever took the connection is tried again:
/// it is most likely a fault of the settings, which a retry now and then finds mended.
constexpr std::chrono::minutes kMqttTlsRetryPause{10};
/// A connection the broker drops sooner than this after taking it counts as dropped at once.
constexpr std::chrono::seconds kMqttShortSession{5};
/// So many of those in a row, with no failed attempt between them, mean that another client
/// connects with the same client id: the broker drops the older of the two for the newer.
constexpr int kMqttIdInUseRun = 3;
/// A connection that holds this long ends that suspicion; it outlasts the longest pause, which is
/// about how long two clients with one id each keep the connection once they wait that long.
constexpr std::chrono::seconds kMqttSteadySession{60};
/// How long an attempt waits for the broker's answer to its connect before it is given up; it
/// doubles after each attempt given up that way (a slow link), up to the keep-alive.
constexpr std::chrono::seconds kMqttFirstConnackWait{10};
constexpr std::chrono::seconds kMqttLongestConnackWait{30};

/// How the client goes on when a connection ends or an attempt fails: the pause before the next
/// attempt, what it tells the link, and how long the next attempt may wait for an answer. The
/// caller passes the time.
class MqttRetry {
 public:
  using Clock = std::chrono::steady_clock;
  struct Next {
    MqttFailure failure;  ///< what to report
    std::chrono::seconds pause;
  };

  /// The broker took the connection at `now`.
  void Connected(Clock::time_point now);
  /// A connection or an attempt ended at `now`, as the network saw it: Lost when the broker had
  /// taken it, Tls for a failed TLS set-up or handshake, Unreachable or Refused otherwise.
  /// `no_answer`: the attempt was given up after ConnackWait() without an answer.
  Next Ended(MqttFailure seen, Clock::time_point now, bool no_answer = false);
  std::chrono::seconds ConnackWait() const { return connack_wait_; }

 private:
  std::chrono::seconds pause_ = kMqttFirstPause;
  std::chrono::seconds connack_wait_ = kMqttFirstConnackWait;
  Clock::time_point connected_at_;
  bool ever_connected_ = false;
  int short_run_ = 0;  ///< connections dropped at once, in a row
};
